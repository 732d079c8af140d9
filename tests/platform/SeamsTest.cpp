/*
 * Covers the replaceable edges between the program and the system: dialogs, process starts, power
 * events and the clock. The first three are driven through scripted answers, a recording launcher
 * and an installed handler, so no user or real suspend is needed. Launcher and handler are
 * process-wide and are put back to null before the locals they refer to go away. The clock test
 * runs against the real system time.
 */
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/PowerEvents.h"
#include "platform/Processes.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <thread>

TEST(SeamsTest, StrictScriptedDialogsRecordWhatNobodyAnswered)
{
    platform::ScriptedDialogs dialogs;
    dialogs.setStrict(true);
    dialogs.queueAnswer(platform::drYes);
    platform::MessageRequest question;
    question.text = QStringLiteral("Proceed?");
    question.defaultResult = platform::drNone;
    EXPECT_EQ(dialogs.showMessage(question), platform::drYes);
    EXPECT_TRUE(dialogs.unexpected().isEmpty());
    question.text = QStringLiteral("Again?");
    // The single queued answer is used up, so this question falls back to drNone and is noted as
    // unexpected.
    EXPECT_EQ(dialogs.showMessage(question), platform::drNone);

    platform::FileDialogRequest file;
    file.title = QStringLiteral("Open");
    file.fileName = QStringLiteral("preset.xlsx");
    dialogs.queueFileName(QStringLiteral("/data/keys.xlsx"));
    EXPECT_TRUE(dialogs.runFileDialog(file));
    EXPECT_EQ(file.fileName, QStringLiteral("/data/keys.xlsx"));
    // An empty queued name plays a cancelled dialog: it returns false but counts as answered. The
    // call after it finds the queue empty, so "Open" is listed once although two calls failed.
    dialogs.queueFileName(QString());
    EXPECT_FALSE(dialogs.runFileDialog(file));
    EXPECT_FALSE(dialogs.runFileDialog(file));
    EXPECT_EQ(dialogs.unexpected(), (QStringList{QStringLiteral("Again?"), QStringLiteral("Open")}));
    EXPECT_EQ(dialogs.fileDialogs().size(), 3);
}

TEST(SeamsTest, LauncherStartsFromAnArgumentListAndCanBeReplaced)
{
    platform::RecordingProcessLauncher launcher;
    platform::setProcessLauncher(&launcher);
    EXPECT_TRUE(platform::startProgram(QStringLiteral("/opt/morvek/morvek"),
                                       {QStringLiteral("a b"), QStringLiteral("\"q\"")}, false));
    // An empty program name is refused before it reaches the launcher, which is why just one start
    // is recorded below.
    EXPECT_FALSE(platform::startProgram(QString(), {}, false));
    platform::setProcessLauncher(nullptr);
    ASSERT_EQ(launcher.started().size(), 1);
    EXPECT_EQ(launcher.started().first(),
              (QStringList{QStringLiteral("/opt/morvek/morvek"), QStringLiteral("a b"), QStringLiteral("\"q\"")}));
    // The real one runs a program and waits for it when asked.
    EXPECT_TRUE(platform::startProgram(QStringLiteral("/bin/true"), {}, true));
    EXPECT_FALSE(platform::startProgram(QStringLiteral("/no/such/program"), {}, true));
}

TEST(SeamsTest, PowerEventsReachTheInstalledHandler)
{
    QList<int> kinds;
    platform::handlePowerEvent(platform::pwSuspend); // nobody listens yet
    platform::setPowerEventHandler([&](int kind) { kinds << kind; });
    platform::handlePowerEvent(platform::pwSuspend);
    platform::handlePowerEvent(platform::pwResume);
    // The handler captures a local list by reference, so it must be removed before the test
    // returns; the suspend that follows must add nothing.
    platform::setPowerEventHandler(nullptr);
    platform::handlePowerEvent(platform::pwSuspend);
    // Plain numbers pin the values of pwSuspend and pwResume, so renumbering the constants fails
    // here.
    EXPECT_EQ(kinds, (QList<int>{4, 7}));
}

// The clock is asked thousands of times a second in bulk work: each answer is still the local time of the
// moment asked, to the millisecond, in every thread.
TEST(SeamsTest, TheSystemClockTellsTheLocalTimeOfEachMomentAskedInEveryThread)
{
    // Misses are counted and returned, so each thread reports one number instead of up to 20000
    // failures.
    const auto askOften = [] {
        int wrong = 0;
        qint64 previous = 0;
        for (int i = 0; i < 20000; ++i) {
            const qint64 before = QDateTime::currentMSecsSinceEpoch();
            const QDateTime now = platform::now();
            const qint64 after = QDateTime::currentMSecsSinceEpoch();
            const qint64 ms = now.toMSecsSinceEpoch();
            // The answer must lie between the two readings around it: with before 1000 and after
            // 1001, only 1000 or 1001 passes. It must also not run behind the previous answer,
            // which assumes the system time is not set back during the loop.
            if (now.timeSpec() != Qt::LocalTime || ms < before || ms > after || ms < previous ||
                now != QDateTime::fromMSecsSinceEpoch(ms))
                ++wrong;
            previous = ms;
        }
        return wrong;
    };
    // Starts at -1 so that a thread that never stored its count cannot pass for one without
    // misses.
    int wrongInThread = -1;
    std::thread other([&] { wrongInThread = askOften(); });
    EXPECT_EQ(askOften(), 0);
    // The join must come before the count is read, since the other thread writes it without a
    // lock.
    other.join();
    EXPECT_EQ(wrongInThread, 0);
}
