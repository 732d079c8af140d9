#include "shell/MorvekMain.h"

#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/PgmSetUnit.h"
#include "platform/Processes.h"
#include "shell/MorvekForm.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "store/MandantUnit.h"
#include "store/RunStateUnit.h"
#include "store/UnitMorvek100/ProgramInfo.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "tests/shell/fakes/ServiceFakes.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace morvek::test;
using ::testing::_;
using ::testing::DoAll;
using ::testing::Return;
using ::testing::SetArgReferee;

namespace {

// Records every sleep instead of sleeping.
class SleepLog : public platform::ManualClock
{
public:
    // Keeps the length of each wait in call order, then passes the call on, so the base clock
    // still handles the sleep in its own way.
    void sleepMs(int ms) override
    {
        sleeps << ms;
        ManualClock::sleepMs(ms);
    }
    QList<int> sleeps;
};

// The settings, run state and language files are globals shared by all tests in the process, so
// whatever a test changes there has to be undone by TearDown or by the test itself.
class StartTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must come before the first change to the settings, because TearDown restores from this
        // copy.
        m_saved = PgmSet();
        ui.dialogs.setStrict(true);
        platform::setClock(&clock);
        platform::setProcessLauncher(&launcher);
        // The slash at the end matters: the folders in the settings are joined with file names by
        // plain concatenation.
        const QString program = dir.path() + QStringLiteral("/Program/");
        QDir().mkpath(program + QStringLiteral("System/Languages"));
        // The real language file is needed because a normal start loads it. QFile::copy creates no
        // folders, hence the mkpath before it.
        QFile::copy(QStringLiteral(MORVEK_SOURCE_DIR "/System/Languages/Morvek.lng"),
                    program + QStringLiteral("System/Languages/Morvek.lng"));
        PgmSet().exeFile = program + QStringLiteral("morvek");
        PgmSet().programFolder = program;
        PgmSet().baseFolder = program;
        PgmSet().dataFolder = dir.path() + QStringLiteral("/Data/");
        // Without this, files loaded by an earlier test would satisfy the checks on fileCount()
        // even if the start loaded nothing.
        LngEnv()->unloadFiles();
        RunStateUnit::runState() = TRunState();
    }
    void TearDown() override
    {
        // Dialogs that no test prepared for are collected rather than lost, and fail the test here
        // with their texts.
        EXPECT_TRUE(ui.dialogs.unexpected().isEmpty()) << ui.dialogs.unexpected().join('|').toStdString();
        PgmSet() = m_saved;
        // The launcher and clock are members of the fixture and die after TearDown, so the global
        // pointers to them must be dropped first.
        platform::setProcessLauncher(nullptr);
        platform::setClock(nullptr);
        RunStateUnit::runState() = TRunState();
        LngEnv()->unloadFiles();
        ParamsUnit::pgmParams() = TPgmParams(QStringList());
    }

    // Starts the program with the given arguments and returns its exit code. It may be called
    // several times in one test; loops then adds up over the runs, while title and page flag hold
    // what the latest loop saw.
    int run(const QStringList& args)
    {
        MorvekMain::TStartServices services;
        services.commWindowName = channelName;
        services.runEventLoop = [this] {
            ++loops;
            // Window and page are looked at from inside the loop because the form no longer exists
            // once runMain has returned.
            windowTitle = MorvekForm() ? MorvekForm()->windowTitle() : QString();
            loginPageMade = pages.page(0) != nullptr;
            return 0;
        };
        return MorvekMain::runMain(args, services);
    }
    // Creates an empty file: the uninstall branch needs the log to exist, and no test gives it
    // content. The System folder must already be there, since opening a file does not create it.
    void writeInstallLog()
    {
        QFile log(PgmSet().baseFolder + QStringLiteral("System/install.log"));
        ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    }

    ScopedUi ui;
    ScopedHome home;
    SleepLog clock;
    QTemporaryDir dir;
    platform::RecordingProcessLauncher launcher;
    ::testing::NiceMock<MockInstallServices> install;
    // Declared after the mock it refers to, so it is destroyed before it. The page services below
    // depend on the same order.
    ScopedInstallServices scopedInstall{install};
    FakePageServices pages;
    ScopedPageServices scopedPages{pages};
    QString channelName = QStringLiteral("MorvekStartTest");
    int loops = 0;
    QString windowTitle;
    bool loginPageMade = false;

private:
    TPgmSet m_saved;
};

} // namespace

TEST_F(StartTest, NormalStartShowsTheMainWindowAndEndsWithTheLoop)
{
    EXPECT_EQ(run({}), 0);
    EXPECT_EQ(loops, 1);
    // Nobody logged in, no client chosen: the program's own long title.
    EXPECT_EQ(windowTitle, UnitMorvek100Win::buildLongTitle(QString()));
    EXPECT_TRUE(windowTitle.startsWith(QStringLiteral("Morvek  -  "))) << windowTitle.toStdString();
    EXPECT_TRUE(loginPageMade);
    EXPECT_EQ(MorvekForm(), nullptr);
    EXPECT_GT(LngEnv()->fileCount(), 0);
}

TEST_F(StartTest, ClosingTheMainWindowEndsTheLoopWithZero)
{
    // No runEventLoop is set here, unlike in run(), so that closing the window is tested against
    // the program's real loop.
    MorvekMain::TStartServices services;
    services.commWindowName = channelName;
    // The start processes messages before the window is shown, so the closer waits until it is; a loop that
    // does not end fails the test instead of hanging it.
    QTimer closer;
    QElapsedTimer waited;
    waited.start();
    QObject::connect(&closer, &QTimer::timeout, [&] {
        // Code 3 differs from the expected 0, so running out of time shows up as a failed
        // comparison below.
        if (waited.elapsed() > morvek::test::HangMs)
            QCoreApplication::exit(3);
        else if (MorvekForm() && MorvekForm()->isVisible())
            MorvekForm()->close();
    });
    closer.start(20);
    EXPECT_EQ(MorvekMain::runMain({}, services), 0);
    // Nothing asks the user once the program ends.
    EXPECT_TRUE(platform::terminating());
    // The flag is global and TearDown does not touch it; left set, it would leak into later tests.
    platform::setTerminating(false);
}

TEST_F(StartTest, MakeSetupWinsOverEverySwitch)
{
    // The language is there for the maker's wait panel, and the user is asked nothing.
    bool languageLoaded = false;
    // The language is checked during the call, since a check after the run could not tell whether
    // it was loaded in time.
    EXPECT_CALL(install, makeSetup()).WillOnce([&] {
        languageLoaded = LngEnv()->fileCount() > 0;
        return true;
    });
    EXPECT_CALL(install, uninstall()).Times(0);
    // With the log present, the uninstall argument would have taken effect on its own, so the
    // Times(0) above really tests precedence.
    writeInstallLog();
    EXPECT_EQ(run({"MakeSetup", "action=uninstall", "DeadlineCheck", "remind"}), 0);
    EXPECT_EQ(loops, 0);
    EXPECT_TRUE(languageLoaded);
    EXPECT_TRUE(ui.dialogs.lastText().isEmpty()) << ui.dialogs.lastText().toStdString();
}

TEST_F(StartTest, UninstallComparesItsValueInLowerCaseAndAsksFirst)
{
    writeInstallLog();
    EXPECT_CALL(install, uninstall()).Times(1);
    ui.dialogs.queueAnswer(platform::drYes);
    EXPECT_EQ(run({"action=UNINSTALL"}), 0);
    EXPECT_EQ(ui.dialogs.lastText(), QStringLiteral("Uninstall Morvek now?"));
    ::testing::Mock::VerifyAndClearExpectations(&install);

    EXPECT_CALL(install, uninstall()).Times(0);
    // The question is asked again, but Cancel must keep uninstall() from being called.
    ui.dialogs.queueAnswer(platform::drCancel);
    EXPECT_EQ(run({"action=uninstall"}), 0);
    QFile::remove(PgmSet().baseFolder + QStringLiteral("System/install.log"));
    EXPECT_EQ(run({"action=uninstall"}), 0); // no log: not even the question
    // Three runs but two dialogs: Yes, Cancel, and none for the run without the log.
    EXPECT_EQ(ui.dialogs.shown().size(), 2);
    EXPECT_EQ(loops, 0);
}

TEST_F(StartTest, InstallOrderOnlyWithTheExactValue)
{
    // This value is compared with its case, unlike the one for uninstalling, so capitals do not
    // start an installation.
    EXPECT_CALL(install, installFromOrder(_, _, _)).Times(0);
    EXPECT_EQ(run({"action=INSTALL.CS", "install.cs=ABC"}), 0);
    EXPECT_EQ(loops, 1); // not an install run: the program starts normally
    ::testing::Mock::VerifyAndClearExpectations(&install);

    EXPECT_CALL(install, installFromOrder(QString("ABC"), _, _))
        .WillOnce(DoAll(SetArgReferee<2>(false), Return(true)))
        .WillOnce(DoAll(SetArgReferee<1>(QString("Decode error #1")), Return(false)));
    ui.dialogs.queueAnswer(platform::drOk);
    ui.dialogs.queueAnswer(platform::drOk);
    EXPECT_EQ(run({"action=install.cs", "install.cs=ABC"}), 0);
    EXPECT_EQ(ui.dialogs.lastText(), QStringLiteral("The program has been successfully installed."));
    EXPECT_EQ(run({"action=install.cs", "install.cs=ABC"}), 0);
    EXPECT_EQ(ui.dialogs.lastText(),
              QStringLiteral("Unfortunately the installation was not successful.\rDecode error #1"));
    EXPECT_EQ(loops, 1);
}

TEST_F(StartTest, RemindEndsWithoutWindow)
{
    EXPECT_EQ(run({"remind"}), 0);
    EXPECT_EQ(loops, 0);
}

// The number is in seconds and capped at ten: 3 gives 12 sleeps of 250 ms, 25 gives 10 s / 250 ms
// = 40. Text, zero, negative numbers and a missing value give no sleep at all.
TEST_F(StartTest, WaitSleepsQuarterSecondsUpToTenSeconds)
{
    const struct
    {
        const char* arg;
        int rounds;
    } cases[] = {{"wait=25", 40}, {"wait=3", 12}, {"wait=x", 0}, {"wait=0", 0}, {"wait=-2", 0}, {"wait", 0}};
    for (const auto& c : cases) {
        // All cases share one clock, so sleeps of the previous case would be counted again.
        clock.sleeps.clear();
        // The second argument makes the run end without a window once the waiting is over.
        EXPECT_EQ(run({c.arg, "remind"}), 0);
        EXPECT_EQ(clock.sleeps.size(), c.rounds) << c.arg;
        // Compares with a list of that many entries of 250, so the length of every single sleep is
        // checked too.
        EXPECT_EQ(clock.sleeps, QList<int>(c.rounds, 250)) << c.arg;
    }
}

TEST_F(StartTest, TimeTravelSetsItsFlagsEvenForAnInvalidDate)
{
    EXPECT_EQ(run({"timetravel=zz!"}), 0);
    EXPECT_TRUE(RunStateUnit::runState().TimeTravelMode);
    EXPECT_TRUE(RunStateUnit::runState().ChangesBlocked);
    EXPECT_EQ(ParamsUnit::utcToDateTimeDouble(RunStateUnit::runState().TimeTravelDate), 0.0);

    // The first run left the flags set; without a reset the next checks could pass on old values.
    RunStateUnit::runState() = TRunState();
    const double when = 45123.25;
    // The argument carries the date as base-32 text of a double; the fraction in the sample shows
    // that more than the whole part survives the round trip.
    EXPECT_EQ(run({"timetravel=" + QString::fromLatin1(MsgDlgUnit::floatToBase32(when))}), 0);
    EXPECT_DOUBLE_EQ(ParamsUnit::utcToDateTimeDouble(RunStateUnit::runState().TimeTravelDate), when);

    RunStateUnit::runState() = TRunState();
    // Without an equals sign and value the argument does not switch the mode on.
    EXPECT_EQ(run({"timetravel"}), 0);
    EXPECT_FALSE(RunStateUnit::runState().TimeTravelMode);
}

TEST_F(StartTest, MissingLanguageFileShowsTheProgramFilesMessageAndEnds)
{
    // Takes the language file away together with its folder, leaving the start nothing to load
    // from disk.
    QDir(PgmSet().programFolder + QStringLiteral("System")).removeRecursively();
    ui.dialogs.queueAnswer(platform::drOk);
    EXPECT_EQ(run({}), 0);
    EXPECT_EQ(loops, 0);
    EXPECT_EQ(ui.dialogs.lastText(), UnitMorvek100::missingProgramFilesText(0));
    EXPECT_FALSE(PgmSet().systemFilesPresent);
}

TEST_F(StartTest, LanguageFileCarriedInTheProgramComesFirst)
{
    // With the folder gone, the language text can come only from the bytes the mock returns.
    QDir(PgmSet().programFolder + QStringLiteral("System")).removeRecursively();
    EXPECT_CALL(install, readEmbeddedFile(QString("System\\Languages\\Morvek.lng")))
        .WillOnce(Return(QByteArray("// ID=5\r\nDE=Eingebettet\r\nEN=Embedded\r\n")));
    EXPECT_TRUE(MorvekMain::LoadLanguageFile());
    EXPECT_FALSE(LngUnit::lngTextById(5).isEmpty());
}

TEST_F(StartTest, LanguageFileBelowTheBaseFolder)
{
    const QString base = dir.path() + QStringLiteral("/Base/");
    QDir().rename(PgmSet().programFolder + QStringLiteral("System"), base + QStringLiteral("System"));
    // Renaming does not create folders, so the target must exist before System can be moved into
    // it.
    QDir().mkpath(base);
    QDir().rename(PgmSet().programFolder + QStringLiteral("System"), base + QStringLiteral("System"));
    PgmSet().baseFolder = base;
    EXPECT_TRUE(MorvekMain::LoadLanguageFile());
    // Loading from the base folder succeeds, yet the flag stays false.
    EXPECT_FALSE(PgmSet().systemFilesPresent);
}

TEST_F(StartTest, DeadlineCheckListsTenClientsAndMore)
{
    MandantUnit::dataRoot() = PgmSet().dataFolder;
    QDir().mkpath(PgmSet().dataFolder);
    QList<std::pair<QString, QString>> clients;
    for (int i = 1; i <= 12; ++i) {
        // Pads to two digits, C01 to C12, so the names have equal length.
        const QString name = QStringLiteral("C%1").arg(i, 2, 10, QLatin1Char('0'));
        clients.append({name, name});
    }
    ASSERT_TRUE(writeClientsRegister(clients));
    pages.dueCounts = QList<int>(12, 3);
    ui.dialogs.queueAnswer(platform::drYes);
    EXPECT_EQ(run({"DeadlineCheck"}), 0);
    EXPECT_EQ(loops, 0);
    // Ten clients get a line; one more due client is enough to know that "..." is needed, so the
    // twelfth is never counted.
    EXPECT_EQ(pages.countCalls, 11); // the eleventh due client ends the list
    const QStringList lines = ui.dialogs.lastText().split('\r');
    // Asserted rather than expected, because the fixed positions below would run past the end of a
    // shorter list.
    ASSERT_GE(lines.size(), 14);
    EXPECT_EQ(lines.at(0), LngUnit::lngTextById(17));
    EXPECT_EQ(lines.at(2), QStringLiteral("C01: ") + LngUnit::lngTextByIdInt(16, 3));
    // The client lines start at index 2, so the tenth is at 2 + 9 = 11 and the dots follow at 12.
    EXPECT_EQ(lines.at(11), QStringLiteral("C10: ") + LngUnit::lngTextByIdInt(16, 3));
    EXPECT_EQ(lines.at(12), QStringLiteral("..."));
    EXPECT_EQ(lines.last(), LngUnit::lngTextById(14));
    ASSERT_EQ(launcher.started().size(), 1); // Yes starts the program anew, without arguments
    EXPECT_EQ(launcher.started().first(), QStringList{PgmSet().exeFile});
    // TearDown does not reset the client globals, so each test that fills them clears them itself.
    MandantUnit::dataRoot().clear();
    MandantUnit::clientsRegister().clear();
    MandantUnit::currentClient().reset();
}

TEST_F(StartTest, DeadlineCheckNamesTheMainClientByItsTitle)
{
    MandantUnit::dataRoot() = PgmSet().dataFolder;
    QDir().mkpath(PgmSet().dataFolder);
    ASSERT_TRUE(writeClientsRegister({{QStringLiteral("Nord"), QStringLiteral("Werk Nord")}}));
    // Two counts: one for the registered client, one for the main client, which is checked without
    // being in the register.
    pages.dueCounts = QList<int>(2, 4);
    ui.dialogs.queueAnswer(platform::drNo);
    EXPECT_EQ(run({"DeadlineCheck"}), 0);
    const QStringList lines = ui.dialogs.lastText().split('\r');
    // The main client has no name of its own: its line begins with its title, never with the colon.
    EXPECT_TRUE(lines.contains(QStringLiteral("Nord: ") + LngUnit::lngTextByIdInt(16, 4))) << lines.join('|').toStdString();
    EXPECT_TRUE(lines.contains(UnitMorvek100::getText(123) + QStringLiteral(": ") + LngUnit::lngTextByIdInt(16, 4)))
        << lines.join('|').toStdString();
    MandantUnit::dataRoot().clear();
    MandantUnit::clientsRegister().clear();
    MandantUnit::currentClient().reset();
}

// One due key is said in the singular.
TEST_F(StartTest, DeadlineCheckSaysOneDueKeyInTheSingular)
{
    MandantUnit::dataRoot() = PgmSet().dataFolder;
    QDir().mkpath(PgmSet().dataFolder);
    ASSERT_TRUE(writeClientsRegister({{QStringLiteral("Nord"), QStringLiteral("Werk Nord")}}));
    pages.dueCounts = QList<int>(2, 1);
    ui.dialogs.queueAnswer(platform::drNo);
    EXPECT_EQ(run({"DeadlineCheck"}), 0);
    const QStringList lines = ui.dialogs.lastText().split('\r');
    // The German sentence itself is the key for the translation; the count is filled in
    // afterwards.
    const QString one = LngUnit::translateGerman("%1 Schlüssel ist fällig oder überfällig.").replace("%1", "1");
    // Makes sure the two wordings differ, otherwise the check below would also accept the plural.
    EXPECT_NE(one, LngUnit::lngTextByIdInt(16, 1));
    EXPECT_TRUE(lines.contains(QStringLiteral("Nord: ") + one)) << lines.join('|').toStdString();
    MandantUnit::dataRoot().clear();
    MandantUnit::clientsRegister().clear();
    MandantUnit::currentClient().reset();
}

TEST_F(StartTest, DeadlineCheckWithNothingDueAsksNothing)
{
    MandantUnit::dataRoot() = PgmSet().dataFolder;
    QDir().mkpath(PgmSet().dataFolder);
    EXPECT_EQ(run({"DeadlineCheck"}), 0);
    // No register was written, so the one count is for the main client; its zero result suppresses
    // both the question and the new start.
    EXPECT_EQ(pages.countCalls, 1);
    EXPECT_TRUE(ui.dialogs.shown().isEmpty());
    EXPECT_TRUE(launcher.started().isEmpty());
    MandantUnit::dataRoot().clear();
}

// A printed date and a date in a grid look the same when no order was chosen. The separator comes from the
// system's dates, so this fails only where they are not written with "/"; ctest runs it under German dates.
TEST_F(StartTest, WithoutAChosenDateOrderEveryDateLooksTheSame)
{
    const QString savedOrder = ParamsUnit::dateOrderPattern();
    // The date order is global, and the guard restores it however the test ends.
    const auto restoreOrder = qScopeGuard([&] { ParamsUnit::setDateOrder(savedOrder); });
    MorvekMain::readProgramSettings();
    QString typed;
    QString iso;
    QString listed;
    // Formats today directly, as for print; the next two calls take the detour over ISO text, as
    // for a grid. Both must give the same string.
    ParamsUnit::formatYmd(typed, ParamsUnit::todayYmd());
    ParamsUnit::ymdToIsoText(iso, ParamsUnit::todayYmd());
    ParamsUnit::isoToDisplayDate(listed, iso);
    EXPECT_EQ(typed, listed);
    EXPECT_EQ(ParamsUnit::dateOrderLetter(), u'D');
}
