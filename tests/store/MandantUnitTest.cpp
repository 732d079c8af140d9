/*
 * Exercises the register of clients: reading it from text and spreadsheet files, writing it back,
 * deriving a client's folders and key, and finding the data root. The code under test keeps its
 * state in globals, so the fixture clears them before and after each test and restores the program
 * settings it replaced. Most tests point those globals at files below a temporary folder, call one
 * or two functions and compare entries, file bytes or dialogs. Reading a register appends to the
 * array passed in, so an array used twice still holds the earlier entries.
 */
#include "store/MandantUnit.h"

#include "foundation/ParamsUnit.h"
#include "foundation/PgmSetUnit.h"
#include "platform/Registry.h"
#include "store/PgmIniUnit.h"
#include "store/RegistryUnit.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using morvek::test::readFile;
using morvek::test::writeFile;

namespace {

// Gives each test its own program folder and data root. The members outlive TearDown, so the
// temporary folder still exists while the globals are put back.
class MandantTest : public ::testing::Test
{
protected:
    // The current settings are copied before they are overwritten, since TearDown has only these
    // copies to restore from.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        savedPgmSet = PgmSet();
        savedParams = ParamsUnit::pgmParams();
        PgmSet().programFolder = dir.path() + QStringLiteral("/Program/");
        PgmSet().registryKey = QStringLiteral("\\Software\\Velmo\\Morvek");
        QDir().mkpath(PgmSet().programFolder);
        // An empty parameter list keeps the test runner's own command line from naming a data
        // folder or a setting.
        ParamsUnit::pgmParams() = TPgmParams(QStringList());
        // Comes after the program folder and parameters are replaced, so that no store opened with
        // the former ones stays in use.
        SettingsStoreUnit::resetStores();
        resetGlobals();
        // Must follow resetGlobals(), which clears the data root.
        MandantUnit::dataRoot() = root();
        QDir().mkpath(root());
    }
    void TearDown() override
    {
        resetGlobals();
        PgmSet() = savedPgmSet;
        ParamsUnit::pgmParams() = savedParams;
        SettingsStoreUnit::resetStores();
        // Finding the data root can move the common registry folder, as DataRootIsTakenInItsOrder
        // shows; without this the next test would inherit a folder that is gone.
        platform::setCommonRegistryFolder({});
    }
    static void resetGlobals()
    {
        MandantUnit::dataRoot().clear();
        MandantUnit::explicitRegisterFile().clear();
        MandantUnit::clientsRegister().clear();
        MandantUnit::currentClient().reset();
        // A test's reader may capture its local variables by reference, so it must not stay
        // installed once the test is over.
        MandantUnit::setSpreadsheetReader({});
    }
    // Ends in a slash, so file and folder names are appended to it directly.
    QString root() const { return dir.path() + QStringLiteral("/Root/"); }
    QString automaticRegister() const { return root() + QStringLiteral("automaticRegister.csv"); }
    // Leaves the other text fields empty and the sandbox flag off: client("Nord") is written as
    // the name, "Nord title", three empty columns and a 0.
    static TMandantInfoRec client(const QString& name, const QString& path = {})
    {
        TMandantInfoRec c;
        c.name = name;
        c.title = name + QStringLiteral(" title");
        c.path = path;
        return c;
    }
    // The title row and the main client both have an empty name, so each shows up as an empty
    // string and only its position tells which it is.
    static QStringList names(const TMandantInfosArray& reg)
    {
        QStringList list;
        for (const TMandantInfoRec& c : reg)
            list.append(c.name);
        return list;
    }

    morvek::test::ScopedUi ui;
    morvek::test::ScopedHome home;
    QTemporaryDir dir;
    TPgmSet savedPgmSet;
    TPgmParams savedParams;
};

TEST_F(MandantTest, ClientNames)
{
    // The length limit lies between the 31 and 32 character cases. An empty name is valid because
    // the main client has none. Letters with an umlaut pass, while other characters above ASCII
    // fail even where the code page has them.
    const struct
    {
        QString name;
        bool valid;
    } cases[] = {
        {QString(), true},
        {QStringLiteral("Nord-2.a"), true},
        {QString(31, QLatin1Char('x')), true},
        {QString(32, QLatin1Char('x')), false},
        {QStringLiteral("M\u00fcller\u00c4"), true}, // 252 and 196 in the ANSI code page
        {QStringLiteral("a b"), false},
        {QStringLiteral("a_b"), false},
        {QStringLiteral("a/b"), false},
        {QStringLiteral("\u00a7"), false}, // 167
        {QStringLiteral("\u20ac"), false}, // 128
        {QStringLiteral("\u4e2d"), false}, // not in the code page at all
    };
    for (const auto& c : cases)
        EXPECT_EQ(MandantUnit::isValidClientName(c.name), c.valid) << c.name.toStdString();
}

TEST_F(MandantTest, TabRegisterWithTitleRowQuotesAndInvalidNames)
{
    MandantUnit::explicitRegisterFile() = dir.path() + QStringLiteral("/clients.txt");
    // The first line is skipped and the second becomes the title row, even with "ID" in the name
    // column. The blank line and the three rows with invalid names are dropped without failing the
    // read. The last row has no name and is kept as the main client, which makes four entries.
    writeFile(MandantUnit::explicitRegisterFile(), "ignored first line\tx\r\n"
                                                   "ID\tTitle\tPlace\r\n"
                                                   "Nord\tNorth office\tKiel\t\tnord\t0\r\n"
                                                   "\r\n"
                                                   "  Sued \t\"South; quoted\"\t\t\t/abs/sued\t1  \r\n"
                                                   "bad name\tx\r\n"
                                                   "bad_name\tx\r\n"
                                                   "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\tthirty-two\r\n"
                                                   "\tmain only title\r\n");
    TMandantInfosArray reg;
    ASSERT_EQ(MandantUnit::readRegister(true, reg), rOk);
    ASSERT_EQ(names(reg),
              (QStringList{QStringLiteral("ID"), QStringLiteral("Nord"), QStringLiteral("Sued"), QString()}));
    EXPECT_EQ(reg[0].title, QStringLiteral("Title"));
    EXPECT_EQ(reg[0].text2, QStringLiteral("Place"));
    EXPECT_EQ(reg[1].text2, QStringLiteral("Kiel"));
    EXPECT_EQ(reg[1].path, QStringLiteral("nord"));
    EXPECT_FALSE(reg[1].isSandbox);
    EXPECT_TRUE(reg[1].fromExplicitRegister);
    // The quotes are removed, and the semicolon stays part of the text because this file separates
    // its columns by tabs.
    EXPECT_EQ(reg[2].title, QStringLiteral("South; quoted"));
    EXPECT_EQ(reg[2].path, QStringLiteral("/abs/sued"));
    // The blanks around the row do no harm: the flag "1" is still recognised with two spaces after
    // it, as the name is with two before it.
    EXPECT_TRUE(reg[2].isSandbox);
    EXPECT_EQ(reg[3].title, QStringLiteral("main only title"));

    // A second register adds its clients but not its title row.
    writeFile(automaticRegister(), "\nTITLE\tT\nWest\tW\n");
    // The array still holds the four entries from above, so West becomes the fifth. This file has
    // bare LF line ends, which are read just as well.
    ASSERT_EQ(MandantUnit::readRegister(false, reg), rOk);
    EXPECT_EQ(reg.size(), 5u);
    EXPECT_EQ(reg.back().name, QStringLiteral("West"));
    // The flag is set per entry by the register it was read from, so it stays meaningful after two
    // registers are merged.
    EXPECT_FALSE(reg.back().fromExplicitRegister);
}

TEST_F(MandantTest, SemicolonRegisterFromASpreadsheetProgramReadsLikeATabOne)
{
    MandantUnit::explicitRegisterFile() = dir.path() + QStringLiteral("/clients.csv");
    // UTF-8 without a mark, LF line ends and quotes holding the separator.
    writeFile(MandantUnit::explicitRegisterFile(),
              QStringLiteral(";;;\n;Title;;;;\n\"N\u00f6rd\";'Nord; Kiel';x;y;nord;0\n").toUtf8());
    TMandantInfosArray reg;
    ASSERT_EQ(MandantUnit::readRegister(true, reg), rOk);
    // The line of separators is skipped and the next is the title row, which leaves one client.
    // Its title is in single quotes, which protect the separator just as double quotes do.
    ASSERT_EQ(reg.size(), 2u);
    EXPECT_EQ(reg[1].name, QStringLiteral("N\u00f6rd"));
    EXPECT_EQ(reg[1].title, QStringLiteral("Nord; Kiel"));
    // Columns run name, title, text2, text3, path, sandbox flag, so "y" in fourth place is text3.
    EXPECT_EQ(reg[1].text3, QStringLiteral("y"));
}

TEST_F(MandantTest, ReadFailuresAndATitleOnlyRegister)
{
    TMandantInfosArray reg;
    EXPECT_EQ(MandantUnit::readRegister(true, reg), rFileNotFound); // no explicit register named
    EXPECT_EQ(MandantUnit::readRegister(false, reg), rFileNotFound);
    writeFile(automaticRegister(), "\r\n\tTitle\t\t\t\t0\r\n");
    // A register without clients reads successfully but adds nothing, not even its title row.
    EXPECT_EQ(MandantUnit::readRegister(false, reg), rOk);
    EXPECT_TRUE(reg.empty());
    // The length is given because a plain C string would end at the zero byte: 10 bytes for the
    // first two lines, then "Nord", the zero, "x" and the line end make 18.
    writeFile(automaticRegister(), QByteArray("\r\n\tTitle\r\nNord\0x\r\n", 18));
    EXPECT_EQ(MandantUnit::readRegister(false, reg), rDataContainsZeros);
    // One zero byte rejects the whole file; no entry read before it is handed over.
    EXPECT_TRUE(reg.empty());
    MandantUnit::dataRoot().clear();
    // The automatic register lies in the data root, so without a root there is no file to look
    // for, although one still exists on disk.
    EXPECT_EQ(MandantUnit::readRegister(false, reg), rFileNotFound);
}

TEST_F(MandantTest, SpreadsheetRegistersGoThroughTheAdapterAndExcelOnesAreNotWritten)
{
    // The extension is in capitals to show that its case does not matter.
    MandantUnit::explicitRegisterFile() = dir.path() + QStringLiteral("/clients.XLSX");
    TMandantInfosArray reg;
    // The file does not exist either, but the missing adapter is what gets reported.
    EXPECT_EQ(MandantUnit::readRegister(true, reg), rCannotOpenFile); // no adapter installed
    QString asked;
    // The adapter delivers tab-separated lines laid out like a text register, including the first
    // line that is skipped. It gets the file name as set and never needs the file to exist.
    MandantUnit::setSpreadsheetReader([&](const QString& name, QStringList& lines) {
        asked = name;
        lines << QString() << QStringLiteral("\tTitle") << QStringLiteral("Nord\tNorth");
        return true;
    });
    ASSERT_EQ(MandantUnit::readRegister(true, reg), rOk);
    EXPECT_EQ(asked, MandantUnit::explicitRegisterFile());
    EXPECT_EQ(names(reg), (QStringList{QString(), QStringLiteral("Nord")}));

    // Writing is refused with a message before anything is created, so a workbook cannot be
    // replaced by plain text.
    EXPECT_FALSE(MandantUnit::writeRegister(reg, true));
    EXPECT_EQ(ui.dialogs.lastText(), QStringLiteral("An Excel file cannot be saved."));
    EXPECT_FALSE(QFileInfo::exists(MandantUnit::explicitRegisterFile()));
}

TEST_F(MandantTest, ClientFilesAndFolders)
{
    const TMandantInfoRec nord = client(QStringLiteral("Nord"));
    QString text;
    // The result goes into the first argument and replaces what it held, so one variable serves
    // all the calls.
    MandantUnit::dataFolderName(text, &nord);
    EXPECT_EQ(text, QStringLiteral("Data-Nord"));
    MandantUnit::dataFolderName(text, nullptr);
    EXPECT_EQ(text, QStringLiteral("Data"));
    // A client without a path shares the data root with the others; the "-Nord" suffix on its
    // folder names keeps its data apart.
    MandantUnit::clientBaseFolder(text, &nord);
    EXPECT_EQ(text, root());
    // Delimiters around the folder name are stripped, backslashes included, and the result gets
    // one closing slash.
    MandantUnit::clientFolder(text, &nord, QStringLiteral("\\Images\\"));
    EXPECT_EQ(text, root() + QStringLiteral("Images-Nord/"));
    // An empty folder name gives the base folder itself, without a client suffix.
    MandantUnit::clientFolder(text, &nord, QString());
    EXPECT_EQ(text, root());
    const TMandantInfoRec main;
    MandantUnit::clientFolder(text, &main, QStringLiteral("TimeTravel"));
    EXPECT_EQ(text, root() + QStringLiteral("TimeTravel/"));

    const TMandantInfoRec sub = client(QStringLiteral("Sued"), QStringLiteral("clients/sued"));
    // A relative path is resolved against the data root and gets a closing slash.
    MandantUnit::clientBaseFolder(text, &sub);
    EXPECT_EQ(text, root() + QStringLiteral("clients/sued/"));
    MandantUnit::clientKey(text, &sub);
    // The key is the name, a tab and the folder. Here the path lacks a closing slash because it is
    // joined as stored; a client without a path gets the data root with its slash.
    EXPECT_EQ(text, QStringLiteral("Sued\t") + root() + QStringLiteral("clients/sued"));
    MandantUnit::clientKey(text, &nord);
    EXPECT_EQ(text, QStringLiteral("Nord\t") + root());
    MandantUnit::clientKey(text, nullptr);
    EXPECT_EQ(text, QString());

    MandantUnit::dataRoot().clear();
    MandantUnit::clientBaseFolder(text, &sub); // still relative
    // A relative path without a data root has nothing to be resolved against, so the result is
    // empty instead of a folder relative to the working directory.
    EXPECT_EQ(text, QString());
}

TEST_F(MandantTest, ClientsDifferingOnlyInAsciiCaseAreOne)
{
    TMandantInfosArray reg;
    // The title entry takes index 0, so the first client lands at 1.
    MandantUnit::addTitleEntry(reg);
    int index = -1;
    EXPECT_TRUE(MandantUnit::addClient(client(QStringLiteral("Berlin")), reg, index));
    EXPECT_EQ(index, 1);
    // A refused client still sets the index, to the entry that is already there.
    EXPECT_FALSE(MandantUnit::addClient(client(QStringLiteral("BERLIN")), reg, index));
    EXPECT_EQ(index, 1);
    // Name and path together identify a client: the same name with another path is a second one,
    // and the path too is compared without regard to ASCII case.
    EXPECT_TRUE(MandantUnit::addClient(client(QStringLiteral("Berlin"), QStringLiteral("other")), reg, index));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(MandantUnit::addClient(client(QStringLiteral("bERLIN"), QStringLiteral("OTHER")), reg, index));
    EXPECT_EQ(index, 2);
    // The stored path is compared as written: a trailing delimiter makes another key.
    EXPECT_TRUE(MandantUnit::addClient(client(QStringLiteral("Berlin"), QStringLiteral("other/")), reg, index));

    // The title row never counts as a client.
    TMandantInfosArray titled{TMandantInfoRec{}};
    // The title row has the same empty name and path as the client being added. It is skipped in
    // the comparison, so the main client is added at 1.
    EXPECT_TRUE(MandantUnit::addClient(TMandantInfoRec{}, titled, index));
    EXPECT_EQ(index, 1);
    MandantUnit::addMainEntry(titled);
    // A main client is already present, so no second one is added; into an empty array both a
    // title row and a main client go.
    EXPECT_EQ(titled.size(), 2u);
    TMandantInfosArray empty;
    MandantUnit::addMainEntry(empty);
    ASSERT_EQ(empty.size(), 2u);
    EXPECT_EQ(empty[0].title, QStringLiteral("Title"));
    EXPECT_EQ(empty[1].title, QStringLiteral("Original-Datenbank"));
}

TEST_F(MandantTest, RegisteringWritesTheRegisterAndUnregisteringDeletesItWhenEmpty)
{
    ASSERT_TRUE(MandantUnit::registerClient(client(QStringLiteral("Nord")), false));
    // The file starts with an empty line because readers skip the first one; the title row and the
    // clients follow.
    EXPECT_EQ(readFile(automaticRegister()), QByteArray("\r\n\tTitle\t\t\t\t0\r\nNord\tNord title\t\t\t\t0\r\n"));
    EXPECT_FALSE(MandantUnit::registerClient(client(QStringLiteral("nord")), false)); // already there
    TMandantInfoRec sued = client(QStringLiteral("Sued"), QStringLiteral("s\u00fcd"));
    sued.title = QStringLiteral("Gr\u00fc\u00dfe");
    ASSERT_TRUE(MandantUnit::registerClient(sued, false));
    // The literal is split after the escapes because a hex escape takes in every hex digit that
    // follows: "\xdfe" would be one escape, not a byte and the letter e.
    EXPECT_TRUE(readFile(automaticRegister())
                    .endsWith("Sued\tGr\xfc\xdf"
                              "e\t\t\ts\xfc"
                              "d\t0\r\n")); // ANSI
    // No temporary or backup file may stay beside the register.
    EXPECT_EQ(QDir(root()).entryList(QDir::Files), QStringList{QStringLiteral("automaticRegister.csv")});

    MandantUnit::loadClientsRegister();
    // Without entries from an explicit register the main client is appended at the end: title row,
    // Nord, Sued, main client.
    EXPECT_EQ(names(MandantUnit::clientsRegister()),
              (QStringList{QString(), QStringLiteral("Nord"), QStringLiteral("Sued"), QString()}));
    EXPECT_EQ(MandantUnit::clientsRegister().back().title, QStringLiteral("Original-Datenbank"));
    EXPECT_EQ(MandantUnit::clientsRegister()[2].title, QStringLiteral("Gr\u00fc\u00dfe"));

    // Removing a client that is not found counts as success, so the true here does not mean that
    // an entry went; the next line shows Nord still in the file.
    EXPECT_TRUE(MandantUnit::unregisterClient(client(QStringLiteral("NORD")), false)); // keys compare exactly here
    EXPECT_TRUE(readFile(automaticRegister()).contains("Nord\t"));
    EXPECT_TRUE(MandantUnit::unregisterClient(client(QStringLiteral("Nord")), false));
    EXPECT_FALSE(readFile(automaticRegister()).contains("Nord\t"));
    EXPECT_TRUE(MandantUnit::unregisterClient(sued, false));
    EXPECT_FALSE(QFileInfo::exists(automaticRegister()));    // only the title row was left
    EXPECT_TRUE(MandantUnit::unregisterClient(sued, false)); // no register at all
}

TEST_F(MandantTest, RegisterFailuresKeepTheFileAsItWas)
{
    // A register with a zero byte is not replaced by a register of one client.
    const QByteArray damaged("\r\n\tTitle\r\nNord\0\r\n", 17);
    writeFile(automaticRegister(), damaged);
    // Both calls read the register first and give up when that fails; going on would write back a
    // register without the clients that could not be read.
    EXPECT_FALSE(MandantUnit::registerClient(client(QStringLiteral("West")), false));
    EXPECT_FALSE(MandantUnit::unregisterClient(client(QStringLiteral("Nord")), false));
    EXPECT_EQ(readFile(automaticRegister()), damaged);

    // A path the ANSI code page cannot hold fails rather than being written with losses; the old file stays.
    const QByteArray good("\r\n\tTitle\t\t\t\t0\r\nNord\tN\t\t\t\t0\r\n");
    writeFile(automaticRegister(), good);
    EXPECT_FALSE(MandantUnit::registerClient(client(QStringLiteral("East"), QStringLiteral("\u4e2d")), false));
    EXPECT_EQ(readFile(automaticRegister()), good);
    // The failed write leaves no partly written file behind either.
    EXPECT_EQ(QDir(root()).entryList(QDir::Files), QStringList{QStringLiteral("automaticRegister.csv")});

    // A write that cannot be done is reported.
    MandantUnit::explicitRegisterFile() = dir.path() + QStringLiteral("/missing/clients.txt");
    // The folder "missing" does not exist and is not made for the register, so the write fails and
    // the call says so.
    EXPECT_FALSE(MandantUnit::registerClient(client(QStringLiteral("West")), true));
    EXPECT_FALSE(MandantUnit::writeRegister({}, true));
    MandantUnit::explicitRegisterFile().clear();
    EXPECT_FALSE(MandantUnit::writeRegister({}, true)); // no file name
}

TEST_F(MandantTest, AnExplicitRegisterReceivesItsOwnEntries)
{
    MandantUnit::explicitRegisterFile() = dir.path() + QStringLiteral("/clients.txt");
    // The second argument chooses the register: true writes to the explicit file, which is created
    // here, and not to the one in the data root.
    ASSERT_TRUE(MandantUnit::registerClient(client(QStringLiteral("Nord")), true));
    EXPECT_EQ(readFile(MandantUnit::explicitRegisterFile()),
              QByteArray("\r\n\tTitle\t\t\t\t0\r\nNord\tNord title\t\t\t\t0\r\n"));
    MandantUnit::loadClientsRegister(); // explicit gave entries: no main client added
    EXPECT_EQ(names(MandantUnit::clientsRegister()), (QStringList{QString(), QStringLiteral("Nord")}));
}

TEST_F(MandantTest, SandboxFolderIsRegisteredAndRemembered)
{
    QString folder;
    MandantUnit::makeSandboxFolder(folder);
    // The name holds the current time to the second, with dots in place of colons; the test runs
    // on a fixed clock, so it can be spelled out.
    EXPECT_EQ(folder, root() + QStringLiteral("Sandbox 2024-03-05 14.07.09/"));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    QString again;
    MandantUnit::makeSandboxFolder(again); // the same second: the folder exists already
    // An existing folder is not reused: the name comes back empty, so two sandboxes can never
    // share one.
    EXPECT_EQ(again, QString());

    MandantUnit::currentClient() = client(QStringLiteral("Nord"));
    // The current client comes from the explicit register, yet its sandbox entry goes to the
    // automatic one, as the read below shows.
    MandantUnit::currentClient()->fromExplicitRegister = true;
    ASSERT_TRUE(MandantUnit::rememberClientFolder(folder));
    TMandantInfosArray reg;
    ASSERT_EQ(MandantUnit::readRegister(false, reg), rOk);
    ASSERT_EQ(reg.size(), 2u);
    EXPECT_EQ(reg[1].name, QStringLiteral("Nord"));
    // The entry is a copy of the current client with a marked title, the new folder as its path
    // and the sandbox flag set.
    EXPECT_EQ(reg[1].title, QStringLiteral("Nord title SANDKASTEN"));
    EXPECT_EQ(reg[1].path, folder);
    EXPECT_TRUE(reg[1].isSandbox);
    QString last;
    RegistryUnit::readRegString(last, false, QStringLiteral("LastSubscriber"));
    // The last client is remembered by its key, name and folder, which tells the sandbox from the
    // original client of the same name.
    EXPECT_EQ(last, QStringLiteral("Nord\t") + folder);
    EXPECT_FALSE(MandantUnit::rememberClientFolder(folder)); // registered already

    MandantUnit::dataRoot().clear();
    MandantUnit::makeSandboxFolder(folder);
    EXPECT_EQ(folder, QString());
}

TEST_F(MandantTest, DataRootIsTakenInItsOrder)
{
    const QString cmdFolder = dir.path() + QStringLiteral("/cmd/");
    const QString iniFolder = dir.path() + QStringLiteral("/ini/");
    // The test mode of Qt's standard paths puts its folders below ".qttest" in the home folder.
    const QString userFolder = home.path() + QStringLiteral("/.qttest/share/Velmo/Morvek/Data/");
    // Where earlier versions put the data root, below the settings' folder.
    const QString olderFolder = home.path() + QStringLiteral("/.qttest/config/Velmo/Morvek/Data/");
    const QString shipped = PgmSet().programFolder + QStringLiteral("Data/");
    writeFile(PgmSet().programFolder + QStringLiteral("Morvek.ini"), ("DataPath=" + iniFolder + "\r\n").toUtf8());
    QDir().mkpath(cmdFolder);
    // Each call starts afresh: a data root already set would be kept, and settings stores opened
    // earlier would still answer with the former arguments.
    auto find = [&](const QStringList& args, bool check = true, bool create = false) {
        MandantUnit::dataRoot().clear();
        ParamsUnit::pgmParams() = TPgmParams(args);
        SettingsStoreUnit::resetStores();
        return MandantUnit::findDataRoot(check, create) ? MandantUnit::dataRoot() : QStringLiteral("(none)");
    };

    // The folder from the ini file is accepted although nothing has created it; the check for a
    // data file does not apply to this source.
    EXPECT_EQ(find({}), iniFolder);
    // datapath without "Data.vdb" is passed over when checking, but as a setting given on the command line it
    // is also the "DataPath" setting that follows.
    EXPECT_EQ(find({QStringLiteral("datapath=") + cmdFolder}), cmdFolder);
    writeFile(cmdFolder + QStringLiteral("Data.vdb"), "x");
    // A leading dash is allowed, and the missing closing slash is added.
    EXPECT_EQ(find({QStringLiteral("-datapath=") + cmdFolder.chopped(1)}), cmdFolder);
    EXPECT_EQ(find({QStringLiteral("datafile=") + cmdFolder + QStringLiteral("Data.vdb")}), cmdFolder);
    // A data file that does not exist is passed over and the ini setting is next in line.
    EXPECT_EQ(find({QStringLiteral("datafile=") + cmdFolder + QStringLiteral("None.vdb")}), iniFolder);
    // A relative path counts from the program folder. With checking off it is accepted although
    // the folder does not exist.
    EXPECT_EQ(find({QStringLiteral("datapath=cmd")}, false), PgmSet().programFolder + QStringLiteral("cmd/"));
    // The data path from the command line also takes the machine-wide registry file into that
    // folder.
    EXPECT_EQ(platform::registryFile(platform::RegistryRoot::LocalMachine),
              PgmSet().programFolder + QStringLiteral("cmd/Registry.ini"));

    // Without the ini setting: the user's application-data folder when it holds data, then the shipped one.
    QFile::remove(PgmSet().programFolder + QStringLiteral("Morvek.ini"));
    EXPECT_EQ(find({}), QStringLiteral("(none)"));
    writeFile(shipped + QStringLiteral("Data.vdb"), "x");
    EXPECT_EQ(find({}), shipped);
    // An existing user's data in the older place are still found, and the new place wins once it holds data.
    writeFile(olderFolder + QStringLiteral("Data.vdb"), "x");
    EXPECT_EQ(find({}), olderFolder);
    writeFile(userFolder + QStringLiteral("Data.vdb"), "x");
    EXPECT_EQ(find({}), userFolder);
    QDir(olderFolder).removeRecursively();
    QFile::remove(userFolder + QStringLiteral("Data.vdb"));
    QFile::remove(shipped + QStringLiteral("Data.vdb"));
    QDir(userFolder).removeRecursively();
    // All folders with data are gone by now, so the search finds nothing and, with create on,
    // makes the user's folder.
    EXPECT_EQ(find({}, true, true), userFolder); // no common application-data folder here
    EXPECT_TRUE(QFileInfo(userFolder).isDir());
    EXPECT_FALSE(QFileInfo::exists(olderFolder)) << "nothing is made below the settings' folder";

    // A known data root is kept.
    ParamsUnit::pgmParams() = TPgmParams({QStringLiteral("datapath=") + cmdFolder});
    // The root is not cleared this time. The command line names a folder that holds data, and
    // still the root from the previous search stays.
    EXPECT_TRUE(MandantUnit::findDataRoot(true, false));
    EXPECT_EQ(MandantUnit::dataRoot(), userFolder);
}

TEST_F(MandantTest, AMissingDataPathIsNamedBeforeTheUsualFolderOpens)
{
    const QString usual = home.path() + QStringLiteral("/.qttest/config/Velmo/Morvek/Data/");
    writeFile(usual + QStringLiteral("Data.vdb"), "x");
    const QString aFile = dir.path() + QStringLiteral("/plain.txt");
    writeFile(aFile, "x");
    const QString dangling = dir.path() + QStringLiteral("/dangling");
    // The link's target is never created, so the path exists as a directory entry but leads
    // nowhere.
    ASSERT_TRUE(QFile::link(dir.path() + QStringLiteral("/gone"), dangling));
    const QString empty = dir.path() + QStringLiteral("/empty/");
    QDir().mkpath(empty);
    struct Case
    {
        QString path;
        bool named;
        QString root;
    };
    // Each case gives the path passed as datapath, whether a message must name it, and the root
    // expected in the end. A missing folder, a plain file and a dangling link are all named and
    // then passed over for the usual folder.
    const Case cases[] = {
        {dir.path() + QStringLiteral("/missing"), true, usual},
        {aFile, true, usual},
        {dangling, true, usual},
        {empty, false, empty}, // a folder without a data file is no mistake: it is the setting that follows
    };
    for (const Case& c : cases) {
        MandantUnit::dataRoot().clear();
        // Cleared for each case, so that the count below covers this search alone.
        ui.dialogs.clear();
        ParamsUnit::pgmParams() = TPgmParams({QStringLiteral("datapath=") + c.path});
        SettingsStoreUnit::resetStores();
        ASSERT_TRUE(MandantUnit::findDataRoot(true, false)) << c.path.toStdString();
        EXPECT_EQ(MandantUnit::dataRoot(), c.root) << c.path.toStdString();
        // Fatal on a mismatch, because the next check reads the last dialog and needs one to be
        // there.
        ASSERT_EQ(ui.dialogs.shown().size(), c.named ? 1 : 0) << c.path.toStdString();
        if (c.named) {
            EXPECT_TRUE(ui.dialogs.lastText().contains(c.path)) << ui.dialogs.lastText().toStdString();
        }
    }
}

TEST_F(MandantTest, StartClassDefaultsToTheKeysPage)
{
    // Without a client there is no start class to look up, and the default is returned.
    EXPECT_EQ(MandantUnit::getStartClass(nullptr), 4);
}

} // namespace
