/*
 * Tests making a sandbox, which is a copy of the data in a folder named after the current time and
 * registered as a client, and closing it, which deletes folder and entry. Each test has a
 * temporary directory with a data root and a sibling folder whose file must survive. createSandbox
 * takes its data from the open main store and the history callback, while closeSandbox goes by the
 * current client, so tests set that client before closing. Much of this state is global, so the
 * fixture prepares it before each test and resets it afterwards.
 */
#include "store/UnitMorvek100/Sandboxes.h"

#include "foundation/PgmSetUnit.h"
#include "platform/Registry.h"
#include "store/AccessProtectUnit.h"
#include "store/ItemLockUnit.h"
#include "store/MandantUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RegistryUnit.h"
#include "store/RunStateUnit.h"
#include "store/SettingsStoreUnit.h"
#include "store/UnitMorvek100/HistoryFiles.h"
#include "store/UnitMorvek100/MainStore.h"
#include "tests/store/StoreTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace morvek::test;

namespace {

// The time is written with dots in place of colons, so 14:07:09 becomes 14.07.09.
const QString SandboxName = QStringLiteral("Sandbox 2024-03-05 14.07.09"); // the manual clock's moment

class SandboxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        savedPgmSet = PgmSet();
        PgmSet().registryKey = QStringLiteral("\\Software\\Velmo\\Morvek");
        SettingsStoreUnit::resetStores();
        AccessProtectUnit::setRetryPolicy(10, 300);
        ItemLockUnit::setUserIdentity(QByteArrayLiteral("tester@pc1"));
        RunStateUnit::runState() = TRunState();
        MandantUnit::dataRoot() = root();
        ASSERT_TRUE(QDir().mkpath(root()));
        ASSERT_TRUE(QDir().mkpath(outside()));
        writeFile(outside() + QStringLiteral("precious.txt"), "keep me");
        // The first callback stays empty; the second stands in for copying the history files. It
        // notes the target folder and, unless told to fail, leaves one small log there. It
        // captures this fixture, so TearDown has to take it out before the fixture is destroyed.
        UnitMorvek100::setHistoryFileOps({{}, [this](const QString& folder) {
                                              copiedTo = folder;
                                              if (failHistoryCopy)
                                                  return false;
                                              writeFile(folder + QStringLiteral("Log2024.vlg"), "history");
                                              return true;
                                          }});
    }
    void TearDown() override
    {
        UnitMorvek100::freeMainDB();
        UnitMorvek100::setHistoryFileOps({});
        MandantUnit::dataRoot().clear();
        MandantUnit::currentClient().reset();
        MandantUnit::clientsRegister().clear();
        PgmSet() = savedPgmSet;
        SettingsStoreUnit::resetStores();
        platform::setCommonRegistryFolder({});
    }
    QString root() const { return dir.path() + QStringLiteral("/Root/"); }
    QString outside() const { return dir.path() + QStringLiteral("/Outside/"); }
    QString sandbox() const { return root() + SandboxName + u'/'; }
    // Opens the main store in the data root and adds one record, whose id is kept in anna so that
    // a test can look for the same record in a copy.
    TMiniDB& openMain(const QString& name)
    {
        TMiniDB& db = UnitMorvek100::createMainDB();
        EXPECT_TRUE(db.open(root(), name, QStringLiteral("Morvek")));
        TUpdateBracket bracket(db);
        anna = db.newNamedRecord(3, "Anna", {});
        return db;
    }
    // With nothing registered the result is empty. With one entry registered it has two elements,
    // and the entry is at index 1.
    TMandantInfosArray automaticRegister() const
    {
        TMandantInfosArray reg;
        MandantUnit::readRegister(false, reg);
        return reg;
    }
    // Registers a sandbox entry for folder and makes it the current client.
    TMandantInfoRec useSandbox(const QString& folder)
    {
        TMandantInfoRec entry;
        entry.title = QStringLiteral("SANDKASTEN");
        entry.path = folder;
        entry.isSandbox = true;
        EXPECT_TRUE(MandantUnit::registerClient(entry, false));
        MandantUnit::currentClient() = entry;
        return entry;
    }
    bool outsideIntact() const { return readFile(outside() + QStringLiteral("precious.txt")) == "keep me"; }

    ScopedUi ui; // now: 2024-03-05 14:07:09
    ScopedHome home;
    QTemporaryDir dir;
    TPgmSet savedPgmSet;
    int64_t anna = 0;
    QString copiedTo;
    bool failHistoryCopy = false;
};

TEST_F(SandboxTest, ASandboxIsACopyOfTheDataRegisteredAsTheClientToOpen)
{
    TMandantInfoRec nord;
    nord.name = QStringLiteral("Nord");
    nord.title = QStringLiteral("North");
    MandantUnit::currentClient() = nord;
    openMain(QStringLiteral("Data-Nord"));

    ASSERT_TRUE(UnitMorvek100::createSandbox());

    EXPECT_EQ(copiedTo, sandbox());
    EXPECT_EQ(readFile(sandbox() + QStringLiteral("Log2024.vlg")), "history");
    TMiniDB copy;
    ASSERT_TRUE(copy.open(sandbox(), QStringLiteral("Data-Nord"), QStringLiteral("Morvek")));
    EXPECT_EQ(copy.getName(anna), "Anna");
    const TMandantInfosArray reg = automaticRegister();
    ASSERT_EQ(reg.size(), 2u);
    EXPECT_EQ(reg[1].name, QStringLiteral("Nord"));
    EXPECT_EQ(reg[1].path, sandbox());
    EXPECT_TRUE(reg[1].isSandbox);
    QString last;
    RegistryUnit::readRegString(last, false, QStringLiteral("LastSubscriber"));
    // Name and path share one value with a tab between them, and the path is that of the sandbox,
    // not of the data root.
    EXPECT_EQ(last, QStringLiteral("Nord\t") + sandbox());
    EXPECT_FALSE(UnitMorvek100::mainDB()->hasWriteAccess()) << "the lock is released";
}

TEST_F(SandboxTest, FailedCopiesReportFalseAndRegisterNothing)
{
    EXPECT_FALSE(UnitMorvek100::copyDataToFolder(sandbox())) << "no open main store";
    // The folder is made before the copy is tried, so a failed call leaves it behind, but without
    // an entry in the register.
    EXPECT_FALSE(UnitMorvek100::createSandbox());
    EXPECT_TRUE(QFileInfo(sandbox()).isDir()) << "the folder stays in place";
    EXPECT_EQ(automaticRegister().size(), 0u);

    // The clock has not moved, so the next attempt works out the same folder name; the leftover is
    // removed to give it a fresh start.
    QDir(sandbox()).removeRecursively();
    openMain(QStringLiteral("Data"));
    failHistoryCopy = true;
    EXPECT_FALSE(UnitMorvek100::createSandbox());
    EXPECT_EQ(automaticRegister().size(), 0u);

    MandantUnit::dataRoot().clear();
    EXPECT_FALSE(UnitMorvek100::createSandbox()) << "no data root, no sandbox folder";
}

TEST_F(SandboxTest, ClosingDeletesTheSandboxAndItsEntry)
{
    openMain(QStringLiteral("Data"));
    ASSERT_TRUE(UnitMorvek100::createSandbox());
    UnitMorvek100::freeMainDB();
    // A file in a subfolder shows that the deletion goes below the top level.
    writeFile(sandbox() + QStringLiteral("Images/door.jpg"), "jpeg");
    // closeSandbox finds its folder through the current client, so the registered entry of the
    // sandbox has to be put there first.
    MandantUnit::currentClient() = automaticRegister().at(1);

    EXPECT_TRUE(UnitMorvek100::closeSandbox());

    EXPECT_FALSE(QFileInfo::exists(sandbox()));
    EXPECT_FALSE(QFileInfo::exists(root() + QStringLiteral("automaticRegister.csv"))) << "only the title row was left";
    EXPECT_TRUE(QFileInfo::exists(root() + QStringLiteral("Data.vdb")));
}

TEST_F(SandboxTest, ClosingWhileTheRealDataIsOpenDoesNothing)
{
    openMain(QStringLiteral("Data"));
    UnitMorvek100::freeMainDB();
    ASSERT_TRUE(QDir().mkpath(sandbox()));
    // isSandbox keeps its default here. Closing then reports success but leaves the folder alone,
    // because a fitting path is not enough without the flag.
    TMandantInfoRec main;
    main.path = sandbox(); // even a path that looks like a sandbox
    MandantUnit::currentClient() = main;
    EXPECT_TRUE(UnitMorvek100::closeSandbox());
    EXPECT_TRUE(QFileInfo(sandbox()).isDir());
    EXPECT_TRUE(QFileInfo::exists(root() + QStringLiteral("Data.vdb")));
}

TEST_F(SandboxTest, OnlyAFolderTheProgramMadeForASandboxIsDeleted)
{
    // Each row gives the entry's folder and an action that builds the scene on disk just before
    // the row is checked. The entry is flagged as a sandbox in all rows, so the refusal has to
    // come from the folder itself: it must lie directly in the data root, bear a generated name
    // and hold no links, not even one level down as with sub/x.
    const struct
    {
        const char* what;
        QString folder; // the entry's path
        std::function<void()> plant;
    } cases[] = {
        {"the sandbox folder is a link", sandbox(), [&] { ASSERT_TRUE(QFile::link(outside(), root() + SandboxName)); }},
        {"a link to a folder inside it", sandbox(),
         [&] {
             ASSERT_TRUE(QDir().mkpath(sandbox()));
             ASSERT_TRUE(QFile::link(outside(), sandbox() + QStringLiteral("Images")));
         }},
        {"a link to a file inside it", sandbox(),
         [&] {
             writeFile(sandbox() + QStringLiteral("sub/Data.vdb"), "data");
             ASSERT_TRUE(QFile::link(outside() + QStringLiteral("precious.txt"), sandbox() + QStringLiteral("sub/x")));
         }},
        {"outside the data root", outside() + SandboxName + u'/',
         [&] { writeFile(outside() + SandboxName + QStringLiteral("/Data.vdb"), "data"); }},
        {"below a folder of the data root", root() + QStringLiteral("deeper/") + SandboxName + u'/',
         [&] { writeFile(root() + QStringLiteral("deeper/") + SandboxName + QStringLiteral("/Data.vdb"), "data"); }},
        {"out of the data root by ..", root() + QStringLiteral("../Outside/") + SandboxName + u'/',
         [&] { writeFile(outside() + SandboxName + QStringLiteral("/Data.vdb"), "data"); }},
        {"a name the program does not make", root() + QStringLiteral("Sandbox old/"),
         [&] { writeFile(root() + QStringLiteral("Sandbox old/Data.vdb"), "data"); }},
        {"the data root itself", root(), [] {}},
    };
    writeFile(root() + QStringLiteral("Data.vdb"), "real data");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.plant();
        const TMandantInfoRec entry = useSandbox(c.folder);
        // QDir::System also lists links whose target is gone, so the comparison after the call
        // would notice a changed link too.
        const QStringList before = QDir(c.folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);

        EXPECT_FALSE(UnitMorvek100::closeSandbox());

        EXPECT_TRUE(outsideIntact());
        EXPECT_EQ(readFile(root() + QStringLiteral("Data.vdb")), "real data");
        // cleanPath drops the trailing slash and folds the "..", so Root/../Outside/ is looked up
        // as Outside/.
        EXPECT_TRUE(QFileInfo(QDir::cleanPath(c.folder)).exists());
        EXPECT_EQ(QDir(c.folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), before);
        EXPECT_EQ(automaticRegister().size(), 2u) << "the entry is kept";

        // The register has to be empty again, as the next row expects two elements after
        // registering its own entry.
        EXPECT_TRUE(MandantUnit::unregisterClient(entry, false));
        // In the first row the sandbox path is itself a link. It has to go before the recursive
        // removal, which would otherwise work through it and empty the outside folder; removing
        // the link leaves its target alone.
        QFile::remove(root() + SandboxName); // a planted link
        QDir(sandbox()).removeRecursively();
        QDir(outside() + SandboxName).removeRecursively();
    }
}

// Another local user swaps the data folder with a link to a folder of theirs, as fast as they can, while sandboxes
// are made: whichever moment a swap hits, the sandbox folder, the copy in it and the register entry are made in
// the data folder the program keeps open, and nothing in their folder is made or changed.
TEST_F(SandboxTest, ASandboxIsMadeInTheKeptDataFolderWhileTheFolderIsSwapped)
{
    openMain(QStringLiteral("Data"));
    // The fixture's callback writes by path, and a swap at that moment could send its file into
    // the outside folder and spoil the comparison below. This one only reports success.
    UnitMorvek100::setHistoryFileOps({{}, [](const QString&) { return true; }});
    const std::string outsideBefore = treeContents(outside());
    FolderSwapper swapper;
    // The trailing slash is cut off so that each path names the folder itself, the thing to be
    // swapped.
    ASSERT_TRUE(swapper.begin(root().chopped(1), outside().chopped(1)));
    const QDateTime start = ui.clock.now();
    int made = 0;
    for (int round = 0; round < 20; ++round) {
        // One second per round gives each sandbox its own name: round 3 makes the one ending in
        // 14.07.12.
        ui.clock.setNow(start.addSecs(round));
        swapper.start();
        made += UnitMorvek100::createSandbox() ? 1 : 0;
        ASSERT_TRUE(swapper.stop()) << round;
    }
    EXPECT_EQ(swapper.finish(), 0);
    EXPECT_EQ(treeContents(outside()), outsideBefore);
    // A swap the store meets refuses its saves from then on (and with them the copy): every sandbox folder made
    // is in the data folder, and every copy that was made is whole.
    const QStringList sandboxes =
        QDir(root()).entryList({QStringLiteral("Sandbox *")}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // A failed attempt can leave its folder behind, so there may be more folders than successes
    // but not fewer: 20 rounds with 12 successes may leave 20 folders.
    EXPECT_GE(sandboxes.size(), made);
    EXPECT_FALSE(sandboxes.isEmpty());
    for (const QString& name : sandboxes) {
        // Without a store file this is the folder of an attempt whose copy failed, so there is
        // nothing to open.
        if (!QFileInfo::exists(root() + name + QStringLiteral("/Data.vdb")))
            continue;
        TMiniDB copy;
        ASSERT_TRUE(copy.open(root() + name, QStringLiteral("Data"), QStringLiteral("Morvek"))) << name.toStdString();
        EXPECT_EQ(copy.getName(anna), "Anna") << name.toStdString();
    }
}

} // namespace
