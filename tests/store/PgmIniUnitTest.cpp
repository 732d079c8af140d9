/*
 * Checks how settings are found, read and written through the command line, ini files and a
 * registry value holding ini text. Each fixture test points the global program settings at
 * temporary folders, drives PgmIniUnit, then compares the value read back with the exact bytes on
 * disk or in the registry. The settings stores keep loaded text in memory between calls, so a test
 * that swaps a file under a loaded store resets the stores before it reads again. Later tests
 * cover refused writes, run modes, the age limit of the registry copy, and the checking of data
 * folders.
 */
#include "store/PgmIniUnit.h"

#include "foundation/BasicsUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/ParamsUnit.h"
#include "foundation/PgmSetUnit.h"
#include "platform/Registry.h"
#include "store/RegistryUnit.h"
#include "tests/support/StoreWorker.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using morvek::test::readFile;
using morvek::test::writeFile;

namespace {

// Gives each test its own program and data folders and puts the global state back afterwards.
// TearDown runs before the members are destroyed, so the stores are dropped while the temporary
// folders still exist.
class PgmIniTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both copies must be taken before the lines below overwrite the globals, since TearDown
        // restores from them.
        saved = PgmSet();
        savedParams = ParamsUnit::pgmParams();
        // The folder strings carry their trailing slash: programIni() and dataIni() append the
        // file name directly, and the expected paths are built the same way.
        PgmSet().programFolder = root.path() + QStringLiteral("/Program/");
        PgmSet().dataFolder = root.path() + QStringLiteral("/Data/");
        PgmSet().registryKey = QStringLiteral("\\Software\\Velmo\\Morvek");
        PgmSet().systemFilesPresent = true;
        QDir().mkpath(PgmSet().programFolder);
        QDir().mkpath(PgmSet().dataFolder);
        // An empty argument list keeps parameters of the test run from overriding the ini values,
        // because the command line takes precedence.
        ParamsUnit::pgmParams() = TPgmParams(QStringList());
        // Drops whatever an earlier test loaded; otherwise reads could be answered from memory
        // instead of from the new folders.
        SettingsStoreUnit::resetStores();
        PgmIniUnit::setRunModes(false, false);
    }
    void TearDown() override
    {
        PgmSet() = saved;
        ParamsUnit::pgmParams() = savedParams;
        SettingsStoreUnit::resetStores();
        PgmIniUnit::setRunModes(false, false);
        platform::setCommonRegistryFolder({});
    }

    QString programIni() const { return PgmSet().programFolder + QStringLiteral("Morvek.ini"); }
    QString dataIni() const { return PgmSet().dataFolder + QStringLiteral("Morvek.ini"); }
    QString appDataIni() const { return home.path() + QStringLiteral("/.qttest/config/Velmo/Morvek/Morvek.ini"); }
    // Starts from an empty string, so an unknown name compares equal to QString() in the tests.
    QString read(bool dataFolder, const QString& name)
    {
        QString v;
        PgmIniUnit::readIniValue(v, dataFolder, name);
        return v;
    }
    // Asks with both flags on. The last one admits the ini file recorded in the registry; with it
    // off, that candidate is passed over.
    QString iniFile()
    {
        QString path;
        PgmIniUnit::programIniFile(path, true, true);
        return path;
    }

    // Members are built in this order and destroyed in reverse, so the home is set up first and
    // released last.
    morvek::test::ScopedHome home;
    morvek::test::ScopedUi ui;
    QTemporaryDir root;
    TPgmSet saved;
    // Holds only a placeholder until SetUp copies the real parameters into it.
    TPgmParams savedParams{QStringList()};
};

} // namespace

TEST_F(PgmIniTest, CommandLineWinsOverTheIniFile)
{
    writeFile(programIni(), "DataPath=/srv/fromIni\r\nLng=7\r\n");
    // Covers two spellings of a parameter: a leading dash with "=", and a leading slash with ":".
    // Names match in any letter case. The relative path is resolved against the program folder and
    // *UserName* is replaced by the user's name.
    ParamsUnit::pgmParams() = TPgmParams({QStringLiteral("-datapath=Clients/*UserName*"), QStringLiteral("/Lng:9")});
    EXPECT_EQ(read(false, QStringLiteral("DataPath")),
              PgmSet().programFolder + QStringLiteral("Clients/") + PgmSetUnit::getUserName());
    EXPECT_EQ(read(false, QStringLiteral("lng")), QStringLiteral("9"));
    EXPECT_EQ(SettingsStoreUnit::programIniStore().state, TSettingsStore::NeverLoaded); // no file was read

    // A parameter also works without a prefix, and an absolute path comes back unchanged.
    ParamsUnit::pgmParams() = TPgmParams({QStringLiteral("DataPath=/abs/path")});
    EXPECT_EQ(read(false, QStringLiteral("DataPath")), QStringLiteral("/abs/path"));
    // With the parameters gone, the same names fall through to the file, which is loaded only now,
    // so no reset is needed.
    ParamsUnit::pgmParams() = TPgmParams(QStringList());
    EXPECT_EQ(read(false, QStringLiteral("DATAPATH")), QStringLiteral("/srv/fromIni"));
    EXPECT_EQ(read(false, QStringLiteral("Lng")), QStringLiteral("7"));
}

// Beside the program, then the user's application data, then the ini beside the program file the registry
// recorded.
TEST_F(PgmIniTest, TheProgramsIniFileIsFoundInItsOrder)
{
    // The candidates are added from the lowest rank to the highest, so each new file has to
    // displace the one found before it. Only the ini file is created in Old; the recorded program
    // file itself need not exist.
    const QString recordedExe = root.path() + QStringLiteral("/Old/Morvek.exe");
    const QString recordedIni = root.path() + QStringLiteral("/Old/Morvek.ini");
    writeFile(recordedIni, "DataPath=fromRegistry\r\n");
    EXPECT_EQ(iniFile(), QString()); // nothing recorded yet
    ASSERT_TRUE(RegistryUnit::writeRegString(false, QStringLiteral("Exec"), recordedExe));
    EXPECT_EQ(iniFile(), recordedIni);
    EXPECT_FALSE(PgmIniUnit::iniBesideProgram());
    // Preset to "x" to show that the call empties its output when it finds nothing, rather than
    // leaving the old text.
    QString withoutRegistry = QStringLiteral("x");
    PgmIniUnit::programIniFile(withoutRegistry, true, false);
    EXPECT_EQ(withoutRegistry, QString());
    EXPECT_EQ(read(false, QStringLiteral("DataPath")), root.path() + QStringLiteral("/Old/fromRegistry"));

    writeFile(appDataIni(), "DataPath=fromAppData\r\n");
    EXPECT_EQ(iniFile(), appDataIni());
    // The read above loaded the recorded ini file. The search notices the new file at once, but
    // the values in memory would still be the old ones.
    SettingsStoreUnit::resetStores();
    // Relative to the ini file's own folder, not the program folder.
    EXPECT_EQ(read(false, QStringLiteral("DataPath")),
              home.path() + QStringLiteral("/.qttest/config/Velmo/Morvek/fromAppData"));

    // Blanks are stripped both outside and inside the quotes: the tab and spaces go first, then
    // the quotes, then the spaces around /srv/beside.
    writeFile(programIni(), "DataPath= \t\" /srv/beside \" \r\n");
    EXPECT_EQ(iniFile(), programIni());
    EXPECT_TRUE(PgmIniUnit::iniBesideProgram());
    SettingsStoreUnit::resetStores();
    EXPECT_EQ(read(false, QStringLiteral("DataPath")), QStringLiteral("/srv/beside"));
    QString folder;
    PgmIniUnit::iniFolder(folder);
    EXPECT_EQ(folder, PgmSet().programFolder);

    QString unchecked;
    PgmIniUnit::programIniFile(unchecked, false, false);
    EXPECT_EQ(unchecked, programIni());
}

TEST_F(PgmIniTest, DataFolderIniIsCreatedOnFirstWriteAndNotRewrittenForTheSameValue)
{
    EXPECT_EQ(read(true, QStringLiteral("DocPath")), QString());
    ASSERT_TRUE(PgmIniUnit::writeIniValue(true, QStringLiteral("DocPath"), QStringLiteral("Docs")));
    EXPECT_EQ(readFile(dataIni()), QByteArray("DocPath=Docs\r\n"));
    // The file keeps the relative text "Docs"; the data folder is put in front only on reading.
    EXPECT_EQ(read(true, QStringLiteral("docpath")), PgmSet().dataFolder + QStringLiteral("Docs"));
    ASSERT_TRUE(PgmIniUnit::writeIniValue(true, QStringLiteral("BackupInterval"), QStringLiteral("7")));
    EXPECT_EQ(readFile(dataIni()), QByteArray("DocPath=Docs\r\nBackupInterval=7\r\n"));

    // The same text again does not touch the file.
    ASSERT_TRUE(QFile::remove(dataIni()));
    // The file was removed as a probe: a real write would bring it back. An unchanged value still
    // counts as success.
    EXPECT_TRUE(PgmIniUnit::writeIniValue(true, QStringLiteral("BackupInterval"), QStringLiteral("7")));
    EXPECT_FALSE(QFile::exists(dataIni()));

    // DataPath always goes to the program's ini file, whatever the caller asks.
    writeFile(programIni(), "");
    ASSERT_TRUE(PgmIniUnit::writeIniValue(true, QStringLiteral("DataPath"), QStringLiteral("/srv/d")));
    EXPECT_EQ(readFile(programIni()), QByteArray("DataPath=/srv/d\r\n"));
    // Lists every file in the folder, so a leftover under any name would fail the comparison.
    QStringList left = QDir(PgmSet().programFolder).entryList(QDir::Files);
    EXPECT_EQ(left, QStringList{QStringLiteral("Morvek.ini")}); // no temporary file stays behind
}

// Run without an installation, no ini file exists anywhere: the first setting written makes it in the user's own
// application-data folder, never beside a program that others start too, and the next start reads it from there.
TEST_F(PgmIniTest, WithoutAnyIniFileTheFirstWriteMakesItInTheUsersOwnFolder)
{
    ASSERT_EQ(iniFile(), QString());
    EXPECT_EQ(read(false, QStringLiteral("Lng")), QString());
    ASSERT_TRUE(PgmIniUnit::writeIniValue(false, QStringLiteral("Lng"), QStringLiteral("DE")));
    EXPECT_EQ(readFile(appDataIni()), QByteArray("Lng=DE\r\n"));
    EXPECT_TRUE(QDir(PgmSet().programFolder).entryList(QDir::Files).isEmpty());

    SettingsStoreUnit::resetStores(); // the next start
    EXPECT_EQ(iniFile(), appDataIni());
    EXPECT_EQ(read(false, QStringLiteral("Lng")), QStringLiteral("DE"));
    // The data shipped beside the program are still found with the user's own ini file elsewhere.
    writeFile(PgmSet().programFolder + QStringLiteral("DemoData/Data.vdb"), "");
    QString shipped;
    PgmIniUnit::defaultDataFolder(shipped);
    EXPECT_EQ(shipped, PgmSet().programFolder + QStringLiteral("DemoData/"));

    // A first write that fails leaves no file behind and keeps the value for the run.
    ASSERT_TRUE(QFile::remove(appDataIni()));
    // Without this reset the store would still hold Lng=DE from the removed file, and the next
    // write would not be a first one.
    SettingsStoreUnit::resetStores();
    // The Polish letters have no place in the ini file's code page, so the write is refused before
    // a file remains.
    EXPECT_FALSE(PgmIniUnit::writeIniValue(false, QStringLiteral("PersonsTerm"), QStringLiteral("Łódź")));
    EXPECT_EQ(read(false, QStringLiteral("PersonsTerm")), QStringLiteral("Łódź"));
    EXPECT_TRUE(QDir(QFileInfo(appDataIni()).path()).entryList(QDir::Files).isEmpty());
}

// Two users start one program folder, each with a home of their own: the second, who has no settings file, picks a
// language; the first user's next start still opens the data folder and speaks the language of the first user's
// own file, and the second user's choice stays in the second user's file.
TEST_F(PgmIniTest, OneUsersLanguageLeavesAnotherUsersSettingsAlone)
{
    const QString program = PgmSet().programFolder;
    const QString first = root.path() + QStringLiteral("/home/first");
    const QString second = root.path() + QStringLiteral("/home/second");
    const QString shared = root.path() + QStringLiteral("/Shared/Data");
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_TRUE(QDir().mkpath(second));
    const QString firstIni = first + QStringLiteral("/.config/Velmo/Morvek/Morvek.ini");
    writeFile(firstIni, ("DataPath=" + shared + "\r\nLng=EN\r\n").toUtf8());
    // The line a worker answers with at its start: the data folder, with a slash added, and the
    // language in force.
    const QByteArray firstStart = "root=" + shared.toUtf8() + "/ lng=EN";
    {
        // The inner blocks end each worker before the next step, so the second user starts after
        // the first has gone.
        morvek::test::StoreWorker firstUser;
        EXPECT_EQ(firstUser.start(program, {QStringLiteral("start"), first}), firstStart);
    }
    {
        morvek::test::StoreWorker secondUser;
        // The third argument is the language to store. The start line is still without a language
        // because it tells the state before that choice is written.
        EXPECT_TRUE(
            secondUser.start(program, {QStringLiteral("start"), second, QStringLiteral("DE")}).endsWith(" lng="));
        // Waiting for "done" and the exit code ensures the write is over before the files are
        // examined below.
        EXPECT_EQ(secondUser.nextLine(), "done");
        EXPECT_EQ(secondUser.finish(), 0);
    }
    EXPECT_TRUE(QDir(program).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(readFile(second + QStringLiteral("/.config/Velmo/Morvek/Morvek.ini")), "Lng=DE\r\n");
    {
        // Here both workers are alive at once, sharing the program folder but each reading the ini
        // file of its own home.
        morvek::test::StoreWorker firstUser;
        EXPECT_EQ(firstUser.start(program, {QStringLiteral("start"), first}), firstStart);
        morvek::test::StoreWorker secondUser;
        EXPECT_TRUE(secondUser.start(program, {QStringLiteral("start"), second}).endsWith(" lng=DE"));
    }
    EXPECT_EQ(readFile(firstIni), "DataPath=" + shared.toUtf8() + "\r\nLng=EN\r\n");
}

TEST_F(PgmIniTest, WithoutSystemFilesAMissingIniIsNotCreatedButTheValueHoldsForTheRun)
{
    // This flag alone turns the creation of a missing ini file into a failure; the values are then
    // served from memory.
    PgmSet().systemFilesPresent = false;
    EXPECT_FALSE(PgmIniUnit::writeIniValue(false, QStringLiteral("Lng"), QStringLiteral("9")));
    EXPECT_FALSE(PgmIniUnit::writeIniValue(true, QStringLiteral("WebLinks"), QStringLiteral("1")));
    EXPECT_FALSE(QFile::exists(programIni()));
    EXPECT_FALSE(QFile::exists(dataIni()));
    EXPECT_EQ(read(false, QStringLiteral("Lng")), QStringLiteral("9"));
    EXPECT_EQ(read(true, QStringLiteral("WebLinks")), QStringLiteral("1"));
    EXPECT_FALSE(PgmIniUnit::writeIniValue(false, QString(), QStringLiteral("x")));
}

TEST_F(PgmIniTest, AFailedWriteLeavesTheFileAsItWas)
{
    writeFile(dataIni(), "WebLinks=1\r\n");
    // The ini file is ANSI: a character outside the code page must not be written as a substitute.
    EXPECT_FALSE(PgmIniUnit::writeIniValue(true, QStringLiteral("PersonsTerm"), QStringLiteral("Łódź")));
    EXPECT_EQ(readFile(dataIni()), QByteArray("WebLinks=1\r\n"));
    EXPECT_EQ(read(true, QStringLiteral("PersonsTerm")), QStringLiteral("Łódź"));
    // The listing also catches a temporary file left by the refused write.
    QStringList left = QDir(PgmSet().dataFolder).entryList(QDir::Files);
    EXPECT_EQ(left, QStringList{QStringLiteral("Morvek.ini")});
}

TEST_F(PgmIniTest, SandboxAndTimeTravelWriteNothing)
{
    writeFile(dataIni(), "WebLinks=1\r\n");
    // Takes each mode on its own, so neither can hide behind the other.
    for (auto [sandbox, timeTravel] : {std::pair{true, false}, std::pair{false, true}}) {
        PgmIniUnit::setRunModes(sandbox, timeTravel);
        // Reports success although nothing is stored. Unlike after a failed write, the new value
        // is not kept in memory either: the read below still gives 1.
        EXPECT_TRUE(PgmIniUnit::writeIniValue(true, QStringLiteral("WebLinks"), QStringLiteral("0")));
        EXPECT_EQ(readFile(dataIni()), QByteArray("WebLinks=1\r\n"));
        EXPECT_EQ(read(true, QStringLiteral("WebLinks")), QStringLiteral("1"));
    }
    PgmIniUnit::setRunModes(true, false);
    EXPECT_TRUE(PgmIniUnit::writeRegistryIniValue(QStringLiteral("WindowState"), QStringLiteral("1")));
    QString v;
    RegistryUnit::readRegString(v, false, QStringLiteral("ini"));
    EXPECT_EQ(v, QString());
    PgmIniUnit::setRunModes(false, true); // time travel still keeps the window state
    EXPECT_TRUE(PgmIniUnit::writeRegistryIniValue(QStringLiteral("WindowState"), QStringLiteral("1")));
    RegistryUnit::readRegString(v, false, QStringLiteral("ini"));
    // The whole ini text lives in one registry string named "ini", with each line ended by CR LF.
    EXPECT_EQ(v, QStringLiteral("WindowState=1\r\n"));
}

TEST_F(PgmIniTest, RegistryStoreIsReadAgainOnlyWhenFiveSecondsOld)
{
    ASSERT_TRUE(RegistryUnit::writeRegString(false, QStringLiteral("ini"), QStringLiteral("WindowState=a\r\nX=1")));
    QString v;
    PgmIniUnit::readRegistryIniValue(v, QStringLiteral("windowstate"));
    EXPECT_EQ(v, QStringLiteral("a"));
    EXPECT_EQ(PgmIniUnit::registryIniStore(false).fileName, QStringLiteral("ini"));

    // Written past the store, as another program instance would do, so the copy in memory does not
    // learn of it.
    ASSERT_TRUE(RegistryUnit::writeRegString(false, QStringLiteral("ini"), QStringLiteral("WindowState=b")));
    ui.clock.setNow(ui.clock.now().addSecs(4));
    PgmIniUnit::readRegistryIniValue(v, QStringLiteral("WindowState"));
    EXPECT_EQ(v, QStringLiteral("a")); // the copy in memory is still fresh
    // Now 4 + 1 = 5 seconds old: the limit itself already counts as stale, and the text is read
    // again.
    ui.clock.setNow(ui.clock.now().addSecs(1));
    PgmIniUnit::readRegistryIniValue(v, QStringLiteral("WindowState"));
    EXPECT_EQ(v, QStringLiteral("b"));

    // X=1 is absent from the result because the reload replaced the whole text with the single
    // line WindowState=b. Writing also adds the line end that the string lacked.
    EXPECT_TRUE(PgmIniUnit::writeRegistryIniValue(QStringLiteral("WindowState"), QStringLiteral("c")));
    RegistryUnit::readRegString(v, false, QStringLiteral("ini"));
    EXPECT_EQ(v, QStringLiteral("WindowState=c\r\n"));

    // Without the program's key nothing reaches the registry, yet the run keeps the new value.
    PgmSet().registryKey.clear();
    EXPECT_FALSE(PgmIniUnit::writeRegistryIniValue(QStringLiteral("WindowState"), QStringLiteral("d")));
    PgmIniUnit::readRegistryIniValue(v, QStringLiteral("WindowState"));
    EXPECT_EQ(v, QStringLiteral("d"));
}

TEST_F(PgmIniTest, DataPathSettingIsCheckedAndCreated)
{
    QString folder;
    writeFile(appDataIni(), "DataPath=/nonexistent/morvek-test\r\n");
    // With false the folder is only returned, with its slash added, whether or not it exists.
    PgmIniUnit::getDataPathSetting(folder, false);
    EXPECT_EQ(folder, QStringLiteral("/nonexistent/morvek-test/"));
    PgmIniUnit::getDataPathSetting(folder, true); // not beside the program and missing: silently nothing
    EXPECT_EQ(folder, QString());
    EXPECT_TRUE(ui.dialogs.shown().isEmpty());

    // Neither New nor Data exists yet, so both levels must be created. This ini file lies beside
    // the program, where a missing folder is made instead of being passed over.
    const QString wanted = root.path() + QStringLiteral("/New/Data");
    writeFile(programIni(), ("DataPath=" + wanted + "\r\n").toUtf8());
    SettingsStoreUnit::resetStores();
    PgmIniUnit::getDataPathSetting(folder, true);
    EXPECT_EQ(folder, wanted + QLatin1Char('/'));
    EXPECT_TRUE(QFileInfo(wanted).isDir());

    // A plain file stands where a folder is needed. From Program/, "../file/Data" leads below that
    // file, so creating the folder must fail.
    writeFile(root.path() + QStringLiteral("/file"), "x");
    writeFile(programIni(), "DataPath=../file/Data\r\n");
    SettingsStoreUnit::resetStores();
    PgmIniUnit::getDataPathSetting(folder, true);
    // The output still held the folder of the previous step, so this also shows that a failure
    // clears it.
    EXPECT_EQ(folder, QString());
    ASSERT_EQ(ui.dialogs.shown().size(), 1);
    EXPECT_EQ(ui.dialogs.shown()[0].kind, platform::MessageKind::Error);
    // The dialog continues after the carriage return, while the status log entry checked below
    // holds the first line alone.
    EXPECT_TRUE(ui.dialogs.lastText().startsWith(QStringLiteral("Cannot create DATA folder\r")));
    const TStatusEntry* e = StatusLog()->entry(StatusLog()->count() - 1);
    EXPECT_EQ(e->code, rCannotCreateFolder);
    EXPECT_EQ(e->text, QStringLiteral("Cannot create DATA folder"));
}

// An empty Data.vdb is enough to mark a folder as shipped data. DemoData is set up first, so that
// Data must win over a candidate already found.
TEST_F(PgmIniTest, ShippedDataFolder)
{
    QString folder;
    PgmIniUnit::defaultDataFolder(folder);
    EXPECT_EQ(folder, QString());
    writeFile(PgmSet().programFolder + QStringLiteral("DemoData/Data.vdb"), "");
    PgmIniUnit::defaultDataFolder(folder);
    EXPECT_EQ(folder, PgmSet().programFolder + QStringLiteral("DemoData/"));
    writeFile(PgmSet().programFolder + QStringLiteral("Data/Data.vdb"), "");
    PgmIniUnit::defaultDataFolder(folder);
    EXPECT_EQ(folder, PgmSet().programFolder + QStringLiteral("Data/"));
}

TEST(PgmIniUnquoteTest, RemovesOnePairOfEnclosingQuotes)
{
    // Only one outer pair is removed: ""x"" becomes "x". A lone quote stays, since it cannot be
    // both the opening and the closing one, and so does an opening quote without its partner.
    const std::pair<const char*, const char*> cases[] = {
        {"\"a b\"", "a b"}, {"\"\"x\"\"", "\"x\""}, {"\"", "\""}, {"\"a", "\"a"}, {"", ""}, {"ab", "ab"}};
    for (const auto& [in, out] : cases) {
        QString got;
        PgmIniUnit::unquote(got, QString::fromUtf8(in));
        // Prints the input on failure, as the loop would otherwise not tell which case broke.
        EXPECT_EQ(got, QString::fromUtf8(out)) << in;
    }
}
