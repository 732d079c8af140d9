/*
 * Runs the main store's functions against real files in a temporary folder, from start-up and
 * opening on demand to default records, log files, registry values and a start-up message. That
 * code keeps its state in process-wide settings, so the fixture saves or resets these around each
 * test. A test first sets folder and client, since the first ensureDatabaseOpen settles the file's
 * path from them, and later calls leave an open store alone. Saved results are read back through a
 * second store object on the same file, which tells what reached the disk from what exists only in
 * memory.
 */
#include "store/UnitMorvek100/MainStore.h"

#include "foundation/ParamsUnit.h"
#include "foundation/PgmSetUnit.h"
#include "store/AccessProtectUnit.h"
#include "store/HistoryUnit.h"
#include "store/ItemLockUnit.h"
#include "store/LogFilesUnit.h"
#include "store/MandantUnit.h"
#include "store/MiniDBUnit.h"
#include "store/PgmIniUnit.h"
#include "store/RegistryUnit.h"
#include "store/RunStateUnit.h"
#include "store/UnitMorvek100/EventLogs.h"
#include "store/UnitMorvek100/ProgramInfo.h"
#include "store/UnitMorvek100/ViewSort.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "tests/store/StoreTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

using namespace morvek::test;
using namespace UnitMorvek100;

namespace {

// A data folder of its own, no client chosen, no data root, and the user's folders in a private home.
class MainStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_savedPgmSet = PgmSet();
        m_savedParams = ParamsUnit::pgmParams();
        AccessProtectUnit::setRetryPolicy(2, 300);
        ItemLockUnit::setUserIdentity(QByteArrayLiteral("tester@pc1"));
        RunStateUnit::runState() = TRunState();
        freeMainDB();
        resetClients();
        // Folder settings carry a trailing slash, because file names are joined to them directly:
        // "/Root/" gives "/Root/Data.vdb" in a test below.
        PgmSet().dataFolder = folder() + QLatin1Char('/');
        PgmSet().registryKey = ProgramRegistryKey;
    }
    void TearDown() override
    {
        HistoryUnit::setHistoryFolder({});
        HistoryUnit::setHistoryPrefix({});
        // The history holds a plain pointer to the store's lock object, so it is dropped before
        // the store that hands it out is freed.
        HistoryUnit::historyLogs().setProtection(nullptr);
        freeMainDB();
        resetClients();
        ErrorLogPath.clear();
        SuccessLogPath.clear();
        RunStateUnit::runState() = TRunState();
        // Forget an ini file a test put beside the program.
        PgmSet().programFolder = folder() + QStringLiteral("/NoProgram/");
        QString ini;
        // Called for its side effect, not for the name it returns. It has to run while
        // programFolder points to the folder without an ini file, so before the saved settings
        // come back.
        PgmIniUnit::programIniFile(ini, true, false);
        PgmSet() = m_savedPgmSet;
        ParamsUnit::pgmParams() = m_savedParams;
    }
    // With no client chosen the store counts as the main client's and opens Data.vdb, the state
    // each test starts from.
    static void resetClients()
    {
        MandantUnit::dataRoot().clear();
        MandantUnit::currentClient().reset();
    }
    QString folder() const { return m_dir.path(); }
    // Takes effect only if called before the store is opened, since ensureDatabaseOpen does not
    // look at the client again once a store is open. "Nord" then leads to Data-Nord.vdb.
    static void chooseClient(const QString& name)
    {
        TMandantInfoRec client;
        client.name = name;
        MandantUnit::currentClient() = client;
    }
    // Another workstation's view of the main store's file.
    std::unique_ptr<TMiniDB> otherStore() const
    {
        auto other = std::make_unique<TMiniDB>();
        // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and so
        // cannot be used in a function that returns one.
        EXPECT_TRUE(other->openPath(mainDB()->path(), ProgramName));
        return other;
    }
    // Asks for active ids only, so deactivated records are left out. Tests compare the whole list,
    // which checks the number of records as well as their names.
    static QList<QByteArray> activeNames(TMiniDB& db, int recordClass)
    {
        TItemList ids;
        db.getActiveIdsOfClass(recordClass, &ids);
        QList<QByteArray> names;
        for (int64_t id : ids.ids())
            names.append(db.getName(id));
        return names;
    }

    ScopedHome m_home;
    // Replaces the clock and the message dialogs. The clock stands at 2024-03-05 14:07:09 until a
    // test calls setNow, which is why log names and lines below contain fixed dates; dialogs are
    // recorded, so a test can prove that none appeared.
    ScopedUi m_ui;
    QTemporaryDir m_dir;
    TPgmSet m_savedPgmSet;
    TPgmParams m_savedParams;
};

// The name expected for the default record of class 2, taken from the vocabulary so that the tests
// do not depend on its wording. It is UTF-8 because record names are byte arrays.
QList<QByteArray> building()
{
    return {getText(116).toUtf8()};
}
// The same for the default record of class 8.
QList<QByteArray> cabinet()
{
    return {getText(117).toUtf8()};
}

// ---------------------------------------------------------------- start-up

TEST_F(MainStoreTest, StartUpClearsTheTablesNamesTheProgramAndMakesAClosedStoreWithFormatters)
{
    // Each value is first set to something other than its default; otherwise the checks after
    // initializeUnit would pass even if it cleared nothing.
    LockingSystemNames[3] = QStringLiteral("Old site");
    NaturalSortFlags[4] = 1;
    CompareModes[6] = 2;
    SortKeyBuilder = positionSortKey;
    HolderTerm.text = QStringLiteral("Mieter");
    ParamsUnit::pgmParams() = TPgmParams(QStringList{QStringLiteral("/remind")});

    initializeUnit();

    EXPECT_TRUE(LockingSystemNames[3].isEmpty());
    EXPECT_EQ(NaturalSortFlags[4], 0);
    EXPECT_EQ(CompareModes[6], 0);
    EXPECT_EQ(SortKeyBuilder, &defaultSortKey);
    EXPECT_TRUE(HolderTerm.text.isEmpty());
    EXPECT_TRUE(RemindMode);
    EXPECT_EQ(PgmSet().productName, QStringLiteral("Morvek"));
    EXPECT_EQ(PgmSet().version, QStringLiteral("2024-04"));
    EXPECT_EQ(PgmSet().registryKey, QStringLiteral("\\Software\\Velmo\\Morvek"));
    ASSERT_NE(mainDB(), nullptr);
    EXPECT_FALSE(mainDB()->isOpen());
    // mainDB() gives the store object even while it is closed, whereas openMainDB() gives null
    // until a file is open. Callers that need records must go by the second.
    EXPECT_EQ(openMainDB(), nullptr);
    for (int recordClass : {3, 4, 5, 6, 7})
        EXPECT_TRUE(mainDB()->setDisplayTextFunc(recordClass, {})) << "class " << recordClass;

    // A second start-up without the argument shows that RemindMode is worked out afresh each time
    // and does not stay on from the run before.
    ParamsUnit::pgmParams() = TPgmParams(QStringList());
    initializeUnit();
    EXPECT_FALSE(RemindMode);
}

// ---------------------------------------------------------------- opening on demand

TEST_F(MainStoreTest, OpensTheCurrentClientsFileAndPointsTheHistoryAtItsOwnYearlyLog)
{
    chooseClient(QStringLiteral("Nord"));
    ASSERT_TRUE(ensureDatabaseOpen());
    TMiniDB* db = openMainDB();
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(QFileInfo(db->path()).fileName(), QStringLiteral("Data-Nord.vdb"));
    EXPECT_EQ(QFileInfo(db->path()).absolutePath(), QFileInfo(folder()).absoluteFilePath());

    HistoryUnit::historyLogs().setProtection(db->accessProtection());
    HistoryUnit::logLogin(1, 3, "Anna");
    HistoryUnit::historyLogs().flushAll(true, false);
    // The client's name goes in front of the year taken from the test clock. The check after it
    // makes sure that the entry did not go to the main client's log, which lies in the same
    // folder.
    EXPECT_TRUE(QFileInfo::exists(folder() + QStringLiteral("/Log-Nord 2024.vlg")));
    EXPECT_FALSE(QFileInfo::exists(folder() + QStringLiteral("/Log2024.vlg")));

    // Open already: nothing is done again, not even the work after opening.
    HistoryUnit::setHistoryFolder(folder() + QStringLiteral("/elsewhere"));
    EXPECT_TRUE(ensureDatabaseOpen());
    EXPECT_EQ(openMainDB(), db);
    // Opening would have set the history folder anew, so the marker folder still being there
    // proves that the second call returned early.
    EXPECT_EQ(HistoryUnit::historyFolder(), folder() + QStringLiteral("/elsewhere"));
}

TEST_F(MainStoreTest, TheMainClientOpensDataAndWritesToThePlainYearlyLog)
{
    ASSERT_TRUE(ensureDatabaseOpen());
    EXPECT_EQ(QFileInfo(mainDB()->path()).fileName(), QStringLiteral("Data.vdb"));
    HistoryUnit::historyLogs().setProtection(mainDB()->accessProtection());
    HistoryUnit::logLogin(1, 3, "Anna");
    HistoryUnit::historyLogs().flushAll(true, false);
    EXPECT_TRUE(QFileInfo::exists(folder() + QStringLiteral("/Log2024.vlg")));
}

TEST_F(MainStoreTest, AStoreMadeAnewForAnotherFolderLocksTheHistoryWithItsOwnLockFile)
{
    ASSERT_TRUE(ensureDatabaseOpen());
    ASSERT_EQ(HistoryUnit::historyLogs().protection(), mainDB()->accessProtection());
    // Freeing the store ends the lock object that the history was using. The next opening must
    // hand over the new one, or the history would be left with a pointer to a freed object.
    freeMainDB();
    const QString second = folder() + QStringLiteral("/second/");
    ASSERT_TRUE(QDir().mkpath(second));
    PgmSet().dataFolder = second;
    ASSERT_TRUE(ensureDatabaseOpen());
    TAccessProtection* lock = HistoryUnit::historyLogs().protection();
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(lock, mainDB()->accessProtection());
    // The lock's path is checked too, since the history must lock in the folder where the new
    // store lives.
    EXPECT_TRUE(lock->path().startsWith(second)) << lock->path().toStdString();
}

TEST_F(MainStoreTest, WithoutADataFolderTheDataRootBecomesIt)
{
    // The folder is looked for in steps: dataFolder if set, else the data root, else a root made
    // in the user's application data. Whichever is found is written back to dataFolder, so later
    // code sees the folder in use.
    PgmSet().dataFolder.clear();
    MandantUnit::dataRoot() = folder() + QStringLiteral("/Root/");
    ASSERT_TRUE(ensureDatabaseOpen());
    EXPECT_EQ(PgmSet().dataFolder, folder() + QStringLiteral("/Root/"));
    EXPECT_EQ(mainDB()->path(), folder() + QStringLiteral("/Root/Data.vdb"));
}

TEST_F(MainStoreTest, WithoutADataRootOneIsMadeInTheUsersApplicationData)
{
    PgmSet().dataFolder.clear();
    ASSERT_TRUE(ensureDatabaseOpen());
    const QString expected =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Velmo/Morvek/Data/");
    // Confirms that the folder lies in the private home, so the test has not written to the user's
    // real data.
    ASSERT_TRUE(expected.startsWith(m_home.path()));
    EXPECT_EQ(MandantUnit::dataRoot(), expected);
    EXPECT_EQ(PgmSet().dataFolder, expected);
    EXPECT_EQ(mainDB()->path(), expected + QStringLiteral("Data.vdb"));
}

TEST_F(MainStoreTest, FailsWhenNoDataRootCanBeMadeOrTheFileCannotBeOpened)
{
    // The application-data folder's place is taken by a file.
    PgmSet().dataFolder.clear();
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    ASSERT_TRUE(config.startsWith(m_home.path()));
    // A plain file named Velmo makes it impossible to create Velmo/Morvek/Data/ below it, so the
    // search for a data root fails before any store is opened.
    writeFile(config + QStringLiteral("/Velmo"), "not a folder");
    EXPECT_FALSE(ensureDatabaseOpen());
    EXPECT_EQ(openMainDB(), nullptr);
    EXPECT_TRUE(PgmSet().dataFolder.isEmpty());

    // The data folder's place is taken by a file: the store cannot open and the history stays where it was.
    writeFile(folder() + QStringLiteral("/Taken"), "not a folder");
    PgmSet().dataFolder = folder() + QStringLiteral("/Taken/");
    HistoryUnit::setHistoryFolder(folder() + QStringLiteral("/before"));
    EXPECT_FALSE(ensureDatabaseOpen());
    EXPECT_EQ(openMainDB(), nullptr);
    // The history folder may change only after the file has opened; a failed opening must not
    // redirect the log.
    EXPECT_EQ(HistoryUnit::historyFolder(), folder() + QStringLiteral("/before"));
}

// ---------------------------------------------------------------- default records

TEST_F(MainStoreTest, ANewFileGetsOneBuildingAndOneCabinetSavedOnce)
{
    ASSERT_TRUE(ensureDatabaseOpen());
    TMiniDB& db = *mainDB();
    ASSERT_TRUE(db.isNewFile());
    ASSERT_TRUE(ensureMainRecords(true));
    // With true the new records are written at once, so no unsaved change remains and the second
    // store finds them in the file.
    EXPECT_FALSE(db.modified());
    EXPECT_EQ(activeNames(*otherStore(), 2), building());
    EXPECT_EQ(activeNames(*otherStore(), 8), cabinet());

    // Again, and again after opening the file anew: nothing more.
    ASSERT_TRUE(ensureMainRecords(true));
    freeMainDB();
    ASSERT_TRUE(ensureDatabaseOpen());
    // Guards the point of this part: the file is now an existing one, so the call after it has to
    // find the saved records and not rely on the new-file state.
    ASSERT_FALSE(mainDB()->isNewFile());
    ASSERT_TRUE(ensureMainRecords(true));
    EXPECT_EQ(activeNames(*mainDB(), 2), building());
    EXPECT_EQ(activeNames(*mainDB(), 8), cabinet());
    EXPECT_EQ(activeNames(*otherStore(), 2), building());
}

TEST_F(MainStoreTest, DefaultRecordsAnotherWorkstationSavedMeanwhileAreNotMadeTwice)
{
    ASSERT_TRUE(ensureDatabaseOpen());
    {
        auto other = otherStore();
        // The order of these two objects matters. They are destroyed in reverse, so the update
        // bracket closes while write access is still held, and access is released last.
        TWriteAccess access(*other, ProgramOwnWrite);
        TUpdateBracket bracket(*other);
        other->newNamedRecord(2, "Their building", {});
        other->newNamedRecord(8, "Their cabinet", {});
    }
    ASSERT_EQ(mainDB()->firstOfClass(2), 0) << "this store has not read the file again yet";
    // Memory still says that there is no building, so this passes only if the function takes in
    // the file's present state before it decides. Otherwise each workstation would add its own
    // default records.
    ASSERT_TRUE(ensureMainRecords(true));
    EXPECT_EQ(activeNames(*mainDB(), 2), QList<QByteArray>{"Their building"});
    EXPECT_EQ(activeNames(*otherStore(), 8), QList<QByteArray>{"Their cabinet"});
}

TEST_F(MainStoreTest, WithoutSaveANewFileStaysUnwritten)
{
    ASSERT_TRUE(ensureDatabaseOpen());
    ASSERT_TRUE(ensureMainRecords(false));
    // Without saving, the records exist in memory only, and not even an empty file is created.
    EXPECT_FALSE(QFileInfo::exists(mainDB()->path()));
    EXPECT_EQ(mainDB()->countOfClass(2), 1);
    EXPECT_EQ(mainDB()->countOfClass(8), 1);
}

TEST_F(MainStoreTest, OnlyTheMissingRecordIsMadeAndWithoutSaveNothingIsWritten)
{
    ASSERT_TRUE(ensureDatabaseOpen());
    TMiniDB& db = *mainDB();
    {
        TWriteAccess access(db, ProgramOwnWrite);
        TUpdateBracket bracket(db);
        db.newNamedRecord(2, "Nordflügel", {});
        db.newNamedRecord(8, "Alter Schrank", {});
    }
    {
        // A separate update, so that the cabinet is saved as active first and then as inactive.
        // The file ends up with one active building and a cabinet that must not satisfy the
        // search.
        TWriteAccess access(db, ProgramOwnWrite);
        TUpdateBracket bracket(db);
        db.deactivateRecord(db.firstOfClass(8));
    }
    ASSERT_FALSE(db.modified());
    // Kept byte for byte, to prove below that making the missing cabinet left the file untouched.
    const QByteArray before = readFile(db.path());

    ASSERT_TRUE(ensureMainRecords(false));
    // Either sign of an unsaved change is accepted, as the test does not depend on which of the
    // two the store uses.
    EXPECT_TRUE(db.modified() || db.cacheChanged());
    EXPECT_EQ(readFile(db.path()), before);
    EXPECT_EQ(db.countOfClass(2), 1);
    EXPECT_EQ(activeNames(db, 8), cabinet()) << "an inactive cabinet does not count";
    EXPECT_EQ(activeNames(db, 2), QList<QByteArray>{"Nordflügel"});
}

TEST_F(MainStoreTest, DefaultRecordsFailWithoutAnOpenStoreOrWriteAccess)
{
    EXPECT_FALSE(ensureMainRecords(true));
    ASSERT_TRUE(ensureDatabaseOpen());
    StoreWorker holder;
    // The helper takes the write lock and reports "ready" once it holds it. Waiting for that word
    // keeps the attempt below from running before the lock is in place.
    ASSERT_EQ(holder.start(folder(), {QStringLiteral("hold-wpf")}), QByteArray("ready"));
    EXPECT_FALSE(ensureMainRecords(true));
    // A refused write must leave no record behind in memory either, or the later attempt would
    // take it for an existing building.
    EXPECT_EQ(mainDB()->firstOfClass(2), 0);
    EXPECT_EQ(holder.finish(), 0);
    EXPECT_TRUE(ensureMainRecords(true));
    EXPECT_EQ(activeNames(*otherStore(), 2), building());
}

// ---------------------------------------------------------------- client name and printable user name

TEST_F(MainStoreTest, ClientNameAndPrintableUserName)
{
    RunStateUnit::runState().LoggedInUserName = QStringLiteral("anna");
    EXPECT_TRUE(getClientName().isEmpty());
    // Without a store there is no user record to ask, so the login name is the fallback.
    EXPECT_EQ(getNiceSetting(), QStringLiteral("anna"));

    ASSERT_TRUE(ensureDatabaseOpen());
    TMiniDB& db = *mainDB();
    EXPECT_TRUE(getClientName().isEmpty());
    ASSERT_TRUE(db.setSetting("MandantName", QStringLiteral("Stadtwerke Süd").toUtf8(), ProgramOwnWrite));
    EXPECT_EQ(getClientName(), QStringLiteral("Stadtwerke Süd"));

    int64_t user = 0;
    int64_t person = 0;
    {
        TWriteAccess access(db, ProgramOwnWrite);
        TUpdateBracket bracket(db);
        user = db.newNamedRecord(1, "anna", {});
        person = db.newNamedRecord(5, "Anna", {});
        // This record has a "nice" value but is of class 5, not the user class 1. It serves at the
        // end to show that the value is ignored when the logged-in id does not belong to a user.
        db.setValue(person, "nice", "Not a user");
    }
    RunStateUnit::runState().LoggedUserId = user;
    // The user record exists but has no "nice" value yet, so the login name is still used.
    EXPECT_EQ(getNiceSetting(), QStringLiteral("anna"));
    {
        TWriteAccess access(db, ProgramOwnWrite);
        TUpdateBracket bracket(db);
        db.setValueW(user, "nice", QStringLiteral("Anna Müller"));
    }
    EXPECT_EQ(getNiceSetting(), QStringLiteral("Anna Müller"));
    RunStateUnit::runState().LoggedUserId = person;
    EXPECT_EQ(getNiceSetting(), QStringLiteral("anna"));
}

// ---------------------------------------------------------------- error and success logs

TEST_F(MainStoreTest, LogLinesAreAppendedWithTimeKindTextAndDetail)
{
    // The folders logs/deep do not exist yet; appending has to create them.
    ErrorLogPath = folder() + QStringLiteral("/logs/deep/errors.txt");
    SuccessLogPath = folder() + QStringLiteral("/ok.txt");
    EXPECT_TRUE(appendErrorLogLine(QStringLiteral("Login failed"), QStringLiteral("Jürgen")));
    logFileNotLoaded(QStringLiteral("/data/Fields.csv"));
    EXPECT_TRUE(appendSuccessLogLine(QStringLiteral("Import successful"), QString()));
    m_ui.clock.setNow(QDateTime(QDate(2024, 3, 5), QTime(14, 8, 0)));
    EXPECT_TRUE(appendSuccessLogLine(QStringLiteral("Import successful"), QStringLiteral("keys.csv")));

    // A line has four fields separated by tabs (time, kind, text, detail) and ends in CR LF. An
    // empty detail keeps its tab, so "Import successful" without one ends in a tab before the line
    // end and the number of fields stays the same.
    EXPECT_EQ(readFile(ErrorLogPath), QStringLiteral("2024-03-05 14:07:09\tError\tLogin failed\tJürgen\r\n"
                                                     "2024-03-05 14:07:09\tError\tFile could not be loaded:\t"
                                                     "/data/Fields.csv\r\n")
                                          .toUtf8());
    EXPECT_EQ(readFile(SuccessLogPath), QByteArray("2024-03-05 14:07:09\tOK\tImport successful\t\r\n"
                                                   "2024-03-05 14:08:00\tOK\tImport successful\tkeys.csv\r\n"));
    EXPECT_TRUE(m_ui.dialogs.shown().isEmpty());
}

TEST_F(MainStoreTest, LogLinesAreDroppedSilentlyWhenNothingIsNamedOrTheFileCannotBeWritten)
{
    const QString log = folder() + QStringLiteral("/log.txt");
    EXPECT_FALSE(appendErrorLogLine(QStringLiteral("text"), QStringLiteral("detail"))) << "no log set";
    ErrorLogPath = log;
    EXPECT_FALSE(appendErrorLogLine(QString(), QStringLiteral("detail")));
    EXPECT_FALSE(appendEventLogLine(log, QString(), QStringLiteral("text"), {}));
    // Lines without a text or a kind are refused before the log is touched, so no empty file is
    // left behind.
    EXPECT_FALSE(QFileInfo::exists(log));

    writeFile(folder() + QStringLiteral("/file"), "x");
    ErrorLogPath = folder() + QStringLiteral("/file/log.txt"); // its folder cannot be made
    EXPECT_FALSE(appendErrorLogLine(QStringLiteral("text"), {}));
    ErrorLogPath = folder(); // a folder, not a file
    EXPECT_FALSE(appendErrorLogLine(QStringLiteral("text"), {}));
    if (QFileInfo::exists(QStringLiteral("/dev/full"))) {
        ErrorLogPath = folder() + QStringLiteral("/full.txt"); // every write fails: the disk is full
        // On Linux /dev/full can be opened, but writing to it fails with "no space left". The link
        // thus tests that a failed write is reported, not only a failed opening.
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), ErrorLogPath));
        EXPECT_FALSE(appendErrorLogLine(QStringLiteral("text"), {}));
    }
    // Logging must not disturb the user: a failure shows in the return value alone and opens no
    // dialog.
    EXPECT_TRUE(m_ui.dialogs.shown().isEmpty());
}

// ---------------------------------------------------------------- registry values and the missing-files message

TEST_F(MainStoreTest, RegistryValuesAtLogin)
{
    QString value;
    PgmSet().programFolder = folder() + QStringLiteral("/Program/");
    PgmSet().exeFile = PgmSet().programFolder + QStringLiteral("Morvek");
    PgmIniUnit::programIniFile(value, true, false); // no ini file beside the program
    ASSERT_FALSE(PgmIniUnit::iniBesideProgram());
    // The program's path and version are written only if an ini file lies beside the program, so
    // here the value read back stays empty.
    writeRegistryExecAndVersion();
    RegistryUnit::readRegString(value, false, QStringLiteral("Exec"));
    EXPECT_TRUE(value.isEmpty());

    writeFile(PgmSet().programFolder + QStringLiteral("Morvek.ini"), "[Main]\n");
    // Creating the file is not enough; the lookup has to be repeated before iniBesideProgram()
    // reports it.
    PgmIniUnit::programIniFile(value, true, false);
    ASSERT_TRUE(PgmIniUnit::iniBesideProgram());
    writeRegistryExecAndVersion();
    RegistryUnit::readRegString(value, false, QStringLiteral("Exec"));
    EXPECT_EQ(value, PgmSet().exeFile);
    RegistryUnit::readRegString(value, false, QStringLiteral("Ver"));
    EXPECT_EQ(value, QStringLiteral("2024-04"));

    writeRegistryLoginDate();
    // The date is packed into one number, with the year above bit 16, the month above bit 8 and
    // the day lowest. 5 March 2024 gives 132644864 + 768 + 5 = 132645637, and a later date gives a
    // larger number.
    EXPECT_EQ(LastLoginDate, (2024 << 16) + (3 << 8) + 5);
    RegistryUnit::readRegString(value, false, QStringLiteral("LoginDate"));
    EXPECT_EQ(value, QString::number(LastLoginDate));

    // Without the program's key nothing can be written; that is no error for the user.
    PgmSet().registryKey.clear();
    m_ui.clock.setNow(QDateTime(QDate(2025, 1, 2), QTime(8, 0)));
    writeRegistryLoginDate();
    // The date in memory moves on even though the registry value could not be written.
    EXPECT_EQ(LastLoginDate, (2025 << 16) + (1 << 8) + 2);
    EXPECT_TRUE(m_ui.dialogs.shown().isEmpty());
}

TEST_F(MainStoreTest, MissingProgramFilesMessageInEachLanguage)
{
    const QString english = QStringLiteral("Some program files were not found. Possibly the program was not installed "
                                           "correctly. Please reinstall the program.");
    const struct
    {
        int language;
        const char* start;
        // True where the English text must follow the translation after a carriage return.
        // Languages 9 and 33 get the English text itself, so it must not be added a second time.
        bool englishAfter;
    } cases[] = {
        {7, "Einige Programmdateien wurden nicht gefunden.", false},
        {12, "Certains fichiers de programme n'ont pas été trouvés.", false},
        {16, "Alcuni file di programma non sono stati trovati.", false},
        {10, "No se encontraron algunos archivos de programa.", false},
        {22, "Alguns ficheiros de programas não foram encontrados.", false},
        {25, "Некоторые программные файлы не были найдены.", true},
        {4, "有些程序文件没有找到。", true},
        {9, "Some program files were not found.", false},
        {33, "Some program files were not found.", false},
    };
    for (const auto& c : cases) {
        const QString text = missingProgramFilesText(c.language);
        EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.start))) << c.language;
        // Compared with the flag and not just tested for true, so an English text added where it
        // does not belong fails as well.
        EXPECT_EQ(text.endsWith(QLatin1Char('\r') + english), c.englishAfter) << c.language;
    }
    EXPECT_EQ(missingProgramFilesText(9), english);

    showMissingProgramFilesMessage(25);
    // ASSERT stops the test here if no dialog was shown, since last() on an empty list is not
    // allowed.
    ASSERT_EQ(m_ui.dialogs.shown().size(), 1);
    EXPECT_EQ(m_ui.dialogs.shown().last().kind, platform::MessageKind::Error);
    EXPECT_EQ(m_ui.dialogs.lastText(), missingProgramFilesText(25));
}

} // namespace
