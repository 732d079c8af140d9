/*
 * Sets up the stores the tests run on, and helpers that change the data folder from outside. Each
 * fixture needs its temporary folder first, then the dialogs, clock and lock settings, and only
 * then opens the store. The main store's records are written under write access, through the store
 * itself or a second one on the same file. Folder swapping runs in a worker process and goes
 * begin, start, stop, finish.
 */
#include "tests/store/StoreTestSupport.h"

#include "store/AccessProtectUnit.h"
#include "store/HolderUnit.h"
#include "store/ItemLockUnit.h"
#include "store/MandantUnit.h"
#include "store/RunStateUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "tests/support/UndoAfterEachTest.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace morvek::test {

namespace {
// The first lock file a test opens would stay the log files' lock after its folder is gone.
[[maybe_unused]] const bool defaultLockUndone =
    (undoAfterEachTest([] { AccessProtectUnit::releaseDefaultProtection(); }), true);
// Which unreadable holder entries were told: each test is a run of its own.
[[maybe_unused]] const bool toldUndone = (undoAfterEachTest(&HolderUnit::forgetToldUnreadable), true);

// What every store test starts from: its own dialogs and clock, quick lock retries, a fresh run state.
std::unique_ptr<ScopedUi> prepareStoreTest()
{
    auto ui = std::make_unique<ScopedUi>();
    AccessProtectUnit::setRetryPolicy(10, 300);
    ItemLockUnit::setUserIdentity(QByteArrayLiteral("tester@pc1"));
    RunStateUnit::runState() = TRunState();
    return ui;
}
} // namespace

void StoreFixture::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    m_ui = prepareStoreTest();
    m_db = openStore();
}

void StoreFixture::TearDown()
{
    // The store goes while its dialogs still stand; the folder, a member, is deleted later. After
    // a failed SetUp both pointers may be null, which reset() accepts.
    m_db.reset();
    m_ui.reset();
}

std::unique_ptr<TMiniDB> StoreFixture::openStore()
{
    auto db = std::make_unique<TMiniDB>();
    // Not ASSERT, which cannot leave a function that returns a value: a failed open fails the
    // test, yet the store is returned.
    EXPECT_TRUE(db->open(m_dir.path(), QStringLiteral("Data"), QStringLiteral("Morvek")));
    return db;
}

int64_t StoreFixture::record(int recordClass, const QList<std::pair<QByteArray, QString>>& values)
{
    const int64_t id = m_db->newRecord(recordClass);
    for (const auto& [key, value] : values)
        m_db->setValueW(id, key, value);
    m_db->flushCache();
    return id;
}

void MainStoreFixture::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    m_ui = prepareStoreTest();
    UnitMorvek100::freeMainDB();
    m_db = &UnitMorvek100::createMainDB();
    ASSERT_TRUE(m_db->open(m_dir.path(), QStringLiteral("Data"), QStringLiteral("Morvek")));
}

void MainStoreFixture::TearDown()
{
    UnitMorvek100::freeMainDB();
    m_db = nullptr;
    RunStateUnit::runState() = TRunState();
    m_ui.reset();
}

int64_t MainStoreFixture::add(int recordClass, const QByteArray& name, int32_t system)
{
    TWriteAccess access(*m_db, ProgramOwnWrite);
    // Declared after the access and so destroyed before it: the bracket ends while write access is
    // still held.
    TUpdateBracket bracket(*m_db);
    const int64_t id = m_db->newNamedRecord(recordClass, name, {});
    if (system != 0)
        m_db->setKeySystemId(id, system);
    return id;
}

void MainStoreFixture::link(int64_t a, int64_t b)
{
    TWriteAccess access(*m_db, ProgramOwnWrite);
    m_db->link(a, b, m_db->classOfId(a), m_db->classOfId(b));
}

bool MainStoreFixture::changeElsewhere(const std::function<void(TMiniDB&)>& change)
{
    TMiniDB second;
    if (!second.open(folder(), QStringLiteral("Data"), QStringLiteral("Morvek")))
        return false;
    TWriteAccess access(second, ProgramOwnWrite);
    // Reloading under the write access lets the change start from what the file holds now; a
    // result of 3 or more gives up before anything is changed.
    if (!access.granted() || second.reloadDB() >= 3)
        return false;
    TUpdateBracket bracket(second);
    change(second);
    // Closed explicitly, because a destructor could not hand the result to the caller.
    return bracket.close();
}

bool writeClientsRegister(const QList<std::pair<QString, QString>>& clients)
{
    TMandantInfosArray reg;
    MandantUnit::addTitleEntry(reg);
    for (const auto& [name, title] : clients) {
        TMandantInfoRec client;
        client.name = name;
        client.title = title;
        reg.push_back(client);
    }
    return MandantUnit::writeRegister(reg, false);
}

std::string treeContents(const QString& dir)
{
    QStringList entries;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo e(it.next());
        // Links are tested first because isDir() follows them: a link to a folder would read
        // "folder" and a changed target would go unnoticed.
        const QByteArray what = e.isSymLink() ? QFile::encodeName(e.symLinkTarget())
                                : e.isDir()   ? QByteArray("folder")
                                              : readFile(e.filePath());
        entries << QDir(dir).relativeFilePath(e.filePath()) + QLatin1Char('=') +
                       QString::fromLatin1(QCryptographicHash::hash(what, QCryptographicHash::Sha1).toHex().left(8));
    }
    // QDirIterator promises no order, so equal trees could otherwise give different texts.
    entries.sort();
    return entries.join(QLatin1Char(' ')).toStdString();
}

bool FolderSwapper::begin(const QString& name, const QString& other)
{
    m_link = name + QStringLiteral(".link");
    return m_worker.start(name, {QStringLiteral("swap"), other}) == "ready";
}

bool FolderSwapper::stop()
{
    // The worker takes lines in turns as start and stop, so this one ends the swapping only after
    // a start().
    m_worker.release();
    return m_worker.nextLine() == "still";
}

int FolderSwapper::finish()
{
    const int code = m_worker.finish();
    // Removed only after the worker has ended, when no exchange can still put the real folder
    // under this name.
    QFile::remove(m_link);
    return code;
}

} // namespace morvek::test
