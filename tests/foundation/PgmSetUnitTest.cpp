/*
 * Checks the settings object behind PgmSet() and the PgmSetUnit functions that rewrite paths,
 * arguments and command lines or start programs, and finally the route of a debug message to the
 * dialogs. The settings, the status log and the priority counter outlive a single test. Tests
 * therefore compare counts with a value read beforehand, and change the data folder through
 * DataFolder, which restores it at the end of its scope.
 */
#include "foundation/PgmSetUnit.h"

#include "foundation/BasicsUnit.h"
#include "tests/support/TestSupport.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace {
// Sets the data folder for one test and puts the old one back.
struct DataFolder
{
    // The old folder is saved in the initializer list, before the body overwrites it.
    explicit DataFolder(const QString& folder) : old(PgmSet().dataFolder) { PgmSet().dataFolder = folder; }
    ~DataFolder() { PgmSet().dataFolder = old; }
    QString old;
};
} // namespace

TEST(PgmSetUnit, StartFieldsDescribeThisProcess)
{
    const TPgmSet& s = PgmSet();
    EXPECT_TRUE(QFileInfo(s.exeFile).isExecutable());
    EXPECT_TRUE(s.programFolder.endsWith('/'));
    EXPECT_TRUE(s.exeFile.startsWith(s.programFolder));
    EXPECT_EQ(s.baseFolder, s.programFolder);
    EXPECT_FALSE(s.runGuid.isNull());
}

TEST(PgmSetUnit, DataPathPlaceholderBothWays)
{
    DataFolder d("/srv/Data/");
    // The folder matches in any case, and its closing slash stays as the separator behind the
    // placeholder. "/srv/Dat" is shorter than the folder and stays as it is.
    const std::pair<const char*, const char*> toPlaceholder[] = {
        {"/SRV/DATA/Docs/a.pdf", "*DataPath*/Docs/a.pdf"},
        {"/srv/Data/x.pdf", "*DataPath*/x.pdf"},
        {"/other/a.pdf", "/other/a.pdf"},
        {"/srv/Dat", "/srv/Dat"},
    };
    for (const auto& [in, out] : toPlaceholder)
        EXPECT_EQ(PgmSetUnit::dataPathToPlaceholder(in), out) << in;

    // The separator behind the placeholder, slash or backslash, is dropped because the folder
    // already ends in one; later backslashes stay.
    const std::pair<const char*, const char*> back[] = {
        {"*datapath*\\Docs\\a.pdf", "/srv/Data/Docs\\a.pdf"},
        {"*DATAPATH*/Docs/a.pdf", "/srv/Data/Docs/a.pdf"},
        {"*DataPath*", "/srv/Data/"},
        {"/plain/path", "/plain/path"},
        {"*DataPat", "*DataPat"},
    };
    for (const auto& [in, out] : back)
        EXPECT_EQ(PgmSetUnit::placeholderToDataPath(in), out) << in;
    EXPECT_TRUE(PgmSetUnit::hasDataPathPlaceholder("*dAtApAtH*x"));
    EXPECT_FALSE(PgmSetUnit::hasDataPathPlaceholder("x*DataPath*"));
}

TEST(PgmSetUnit, PlaceholderWithoutDataFolderGivesEmptyText)
{
    // An empty folder is a prefix of any path, so without a special case "/a.pdf" would gain a
    // placeholder.
    DataFolder d("");
    EXPECT_EQ(PgmSetUnit::placeholderToDataPath("*DataPath*\\a.pdf"), "");
    EXPECT_EQ(PgmSetUnit::dataPathToPlaceholder("/a.pdf"), "/a.pdf");
}

TEST(PgmSetUnit, RestartAddsMultistartOnlyAsAWholeArgument)
{
    EXPECT_EQ(PgmSetUnit::restartArguments({"/datafile=x"}, true), (QStringList{"/datafile=x", "multistart"}));
    EXPECT_EQ(PgmSetUnit::restartArguments({"MultiStart"}, true), (QStringList{"MultiStart"}));
    EXPECT_EQ(PgmSetUnit::restartArguments({"-multistart"}, true), (QStringList{"-multistart"}));
    // A value that merely contains the word is no such switch.
    EXPECT_EQ(PgmSetUnit::restartArguments({"/datafile=/x/multistart.vdb"}, true),
              (QStringList{"/datafile=/x/multistart.vdb", "multistart"}));
    EXPECT_EQ(PgmSetUnit::restartArguments({"a"}, false), (QStringList{"a"}));
}

TEST(PgmSetUnit, ProgramsStartFromArgumentListsWithoutAShell)
{
    QTemporaryDir dir;
    // A shell would end the first command at the semicolon; passed as one argument, the whole text
    // is the file name.
    const QString marker = dir.filePath("out; touch injected");
    // The argument would run a second command if a shell ever saw it.
    EXPECT_TRUE(PgmSetUnit::runProgram("/usr/bin/touch", {marker}, PgmSetUnit::ShowCommand::Normal, true));
    // This holds only if runProgram has waited for touch to finish.
    EXPECT_TRUE(QFileInfo::exists(marker));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("injected")));
    EXPECT_FALSE(PgmSetUnit::runProgram("", {}, PgmSetUnit::ShowCommand::Normal, true));
    EXPECT_FALSE(PgmSetUnit::runProgram(dir.filePath("missing"), {}, PgmSetUnit::ShowCommand::Normal, true));
}

TEST(PgmSetUnit, ElevationIsReportedUnavailable)
{
    const int before = StatusLog()->count();
    EXPECT_FALSE(PgmSetUnit::runProgramElevated("/usr/bin/true", {}));
    EXPECT_EQ(StatusLog()->count(), before + 1);
}

TEST(PgmSetUnit, PriorityIsSetOnlyWhenItChanges)
{
    // Calls 1, 3 and 5 change the priority and 2 and 4 repeat it, which gives 3. The first call
    // has to count as a change too, so normal priority must not have been set this way before.
    const int before = PgmSetUnit::prioritySystemCalls();
    PgmSetUnit::setNormalPriority();
    PgmSetUnit::setNormalPriority();
    PgmSetUnit::setHighPriority();
    PgmSetUnit::setHighPriority();
    PgmSetUnit::setNormalPriority();
    EXPECT_EQ(PgmSetUnit::prioritySystemCalls(), before + 3);
}

TEST(PgmSetUnit, AppendCmdLineParam)
{
    // The empty parameter adds nothing, not even a space; text already in quotes gets no second
    // pair.
    QString line = "prog";
    PgmSetUnit::appendCmdLineParam(line, "");
    PgmSetUnit::appendCmdLineParam(line, "a b");
    PgmSetUnit::appendCmdLineParam(line, "\"q r\"");
    PgmSetUnit::appendCmdLineParam(line, "plain");
    EXPECT_EQ(line, "prog \"a b\" \"q r\" plain");
}

TEST(PgmSetUnit, UserNameExpands)
{
    QString t = "/home/*username*/x";
    PgmSetUnit::expandUserName(t);
    const QString name = PgmSetUnit::getUserName();
    // Without a name there is no expected path to compare with.
    if (name.isEmpty())
        GTEST_SKIP() << "no user name on this machine";
    EXPECT_EQ(t, "/home/" + name + "/x");
}

TEST(DebugUnit, MessageGoesToTheDialogSeam)
{
    morvek::test::ScopedUi ui;
    EXPECT_EQ(DebugUnit::debugState(), "gDebug:OFF\r");
    DebugUnit::debugMessage("clock before 2022");
    EXPECT_EQ(ui.dialogs.lastText(), "clock before 2022");
}
