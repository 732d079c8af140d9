/*
 * Sets up and clears the surroundings of the page tests: a private copy of the data file opened as
 * the main store, plus history, lock identity, run state and user rights held in shared objects.
 * These objects outlive a single test, so TearDown detaches the history, frees the store and
 * resets the login state and rights. KeysFixture runs the base set-up first and then adds records
 * through the opened store. The helpers work on that store and on files in the same folder.
 */
#include "tests/pages/PagesTestSupport.h"

#include "foundation/PgmSetUnit.h"
#include "pages/FrameKeysUnit.h"
#include "platform/Clock.h"
#include "shell/UnitMorvek100Win/RecordLists.h"
#include "store/AccessProtectUnit.h"
#include "store/HistoryUnit.h"
#include "store/ItemLockUnit.h"
#include "store/LogFilesUnit.h"
#include "store/RunStateUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Passwords.h"
#include "store/UserAuthUnit.h"

#include <QDate>
#include <QFile>

namespace morvek::test {

void PagesFixture::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    m_home = std::make_unique<ScopedHome>();
    m_ui = std::make_unique<ScopedUi>();
    AccessProtectUnit::setRetryPolicy(2, 10);
    ItemLockUnit::setUserIdentity(QByteArrayLiteral("tester@pc1"));
    UnitMorvek100::setPasswordHashLimits(1, 8192);
    PgmSet().registryKey = QStringLiteral("\\Software\\Velmo\\Morvek");
    ASSERT_TRUE(QFile::copy(dataFile(QStringLiteral("pages/Data.vdb")), folder() + QStringLiteral("/Data.vdb")));
    // QFile::copy carries the source's permissions over, so a read-only original would give a copy
    // that cannot be written.
    QFile::setPermissions(folder() + QStringLiteral("/Data.vdb"), QFile::ReadOwner | QFile::WriteOwner);
    UnitMorvek100::freeMainDB();
    m_db = &UnitMorvek100::createMainDB();
    ASSERT_TRUE(m_db->open(folder(), QStringLiteral("Data"), QStringLiteral("Morvek")));
    // Needs the opened store, whose access protection the history logs use from here on.
    HistoryUnit::historyLogs().setProtection(m_db->accessProtection());
    HistoryUnit::setHistoryPrefix(QStringLiteral("Log"));
    HistoryUnit::setHistoryFolder(folder());
    HistoryUnit::setHistoryUserText({});
    // The fresh state has to be assigned before LoggedIn is set, or it would wipe the flag.
    RunStateUnit::runState() = TRunState();
    RunStateUnit::runState().LoggedIn = true;
    UserAuthUnit::CurrentUserAuth().setAll(UaYesAll);
}

void PagesFixture::TearDown()
{
    HistoryUnit::setHistoryFolder({});
    // The logs let go of the store's protection object before the store is freed.
    HistoryUnit::historyLogs().setProtection(nullptr);
    UnitMorvek100::freeMainDB();
    m_db = nullptr;
    RunStateUnit::runState() = TRunState();
    // A login in a test fills the hidden systems and buildings too: the whole of the user's rights go.
    UserAuthUnit::CurrentUserAuth() = TUserAuth();
    UnitMorvek100::resetPasswordHashLimits();
    // The locking-system list is filled once from the store and the system names of the moment: a test that
    // names other systems must not meet the list of the test before.
    UnitMorvek100Win::keySystemList().clear();
    m_ui.reset();
    m_home.reset();
}

int64_t PagesFixture::idOf(int recordClass, const QString& name)
{
    TItemList ids;
    m_db->getIdsOfClass(recordClass, &ids);
    // With duplicate names the first id found wins. A missing name records a non-fatal failure, so
    // the calling test carries on with id 0.
    for (int64_t id : ids.ids())
        if (QString::fromUtf8(m_db->getName(id)) == name)
            return id;
    ADD_FAILURE() << "no record " << name.toStdString() << " of class " << recordClass;
    return 0;
}

void PagesFixture::lockByOtherProcess(int64_t id)
{
    QFile wpi(folder() + QStringLiteral("/Data.wpi"));
    // WriteOnly truncates the file, so a second call replaces the earlier entry. For id 11 the
    // file reads "other@pc9=11", an owner other than the tester@pc1 set in SetUp.
    ASSERT_TRUE(wpi.open(QIODevice::WriteOnly));
    wpi.write("other@pc9=" + QByteArray::number(id) + "\r\n");
}

QList<QByteArray> PagesFixture::historyLines()
{
    // Writes out pending lines first, as the file is read directly below. In 2024, say, that file
    // would be Log2024.vlg; if it cannot be opened the result is an empty list.
    HistoryUnit::historyLogs().flushAll(true, false);
    const QString path =
        folder() + QStringLiteral("/Log") + QString::number(platform::now().date().year()) + QStringLiteral(".vlg");
    QList<QByteArray> lines;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (QByteArray l : file.readAll().split('\n')) {
        l.chop(l.endsWith('\r') ? 1 : 0);
        if (!l.isEmpty())
            lines.append(LogFilesUnit::decodeLineText(l).toUtf8());
    }
    return lines;
}

void KeysFixture::SetUp()
{
    constexpr int KeyClass = 4, BunchClass = 14, CabinetClass = 8;
    PagesFixture::SetUp();
    // A failed ASSERT leaves just the base SetUp, not this one, and m_db may still be null then.
    if (HasFatalFailure())
        return;
    key = db().newNamedRecord(KeyClass, "K 17", {});
    db().setValue(key, "kt", "3");
    db().setValue(key, "k603", "4711");
    db().setValue(key, "total", "4");
    db().setValue(key, "r", KeysLogic::remarkToField({QStringLiteral("a"), QStringLiteral("b c")}));
    bunch = db().newNamedRecord(BunchClass, "Bund Hausmeister", {});
    db().link(bunch, key, BunchClass, KeyClass);
    cabA = db().newNamedRecord(CabinetClass, "Schrank A", {});
    cabB = db().newNamedRecord(CabinetClass, "Schrank B", {});
    user = db().firstOfClass(1);
    RunStateUnit::runState().LoggedUserId = user;
}

} // namespace morvek::test
