#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "platform/Dialogs.h"
#include "platform/MessagePump.h"
#include "shell/ContentFormUnit.h"
#include "shell/WindowFrameUnit.h"
#include "store/AccessProtectUnit.h"
#include "tests/support/TestSupport.h"

#include <QDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using namespace morvek::test;

namespace {

// Holds what a workstation's write access holds for the object's life: the telling boxes.
class Hold
{
public:
    Hold() { platform::holdTellingBoxes(); }
    ~Hold() { platform::releaseTellingBoxes(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
};

class DialogGuardTest : public ::testing::Test
{
protected:
    ScopedUi ui;
    ExpectWaitsUnderLock expected;
};

int shownCount(const ScopedUi& ui)
{
    return static_cast<int>(ui.dialogs.shown().size() + ui.dialogs.asked().size() + ui.dialogs.fileDialogs().size());
}

} // namespace

// Under the write access a box that only tells waits for the release, each once; anything that waits for an answer
// is a fault of its caller, recorded, and still asked (after what was kept back), as the user's answer is his.
TEST_F(DialogGuardTest, TellingBoxesWaitForTheReleaseAndQuestionsAreRecorded)
{
    const struct
    {
        const char* what;
        std::function<void()> ask;
        bool question;
    } cases[] = {
        {"information", [] { MsgDlgUnit::showInfo(QStringLiteral("Gebucht.")); }, false},
        {"error", [] { MsgDlgUnit::showError(QStringLiteral("Nicht gebucht.")); }, false},
        {"value to copy",
         [] { MsgDlgUnit::showTextToCopy(QStringLiteral("Error in data line."), QStringLiteral("E1;x")); }, false},
        {"yes/no", [] { MsgDlgUnit::askYesNo(QStringLiteral("Weiter?")); }, true},
        {"ok/cancel", [] { MsgDlgUnit::askOkCancel(QStringLiteral("Weiter?")); }, true},
        {"three buttons",
         [] {
             MsgDlgUnit::askCustomButtons(QStringLiteral("Welche?"), QStringLiteral("A"), QStringLiteral("B"), {},
                                          true);
         },
         true},
        {"check box", [] { MsgDlgUnit::showInfoDontShowAgain(QStringLiteral("Hinweis")); }, true},
        {"editable input",
         [] {
             QString value = QStringLiteral("1");
             MsgDlgUnit::inputText(QStringLiteral("Anzahl"), value, true);
         },
         true},
        {"file dialog",
         [] {
             platform::FileDialogRequest request;
             request.title = QStringLiteral("Datei wählen");
             platform::dialogs().runFileDialog(request);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ui.dialogs.clear();
        platform::clearWaitsUnderLock();
        {
            const Hold hold;
            c.ask();
            c.ask();
            EXPECT_EQ(shownCount(ui), c.question ? 2 : 0);
            EXPECT_EQ(platform::waitsUnderLock().size(), c.question ? 2 : 0);
        }
        EXPECT_EQ(shownCount(ui), c.question ? 2 : 1) << "a telling box is told once, after the release";
        c.ask();
        EXPECT_EQ(platform::waitsUnderLock().size(), c.question ? 2 : 0) << "nothing is recorded outside the hold";
    }
}

// A question asked from inside a nested loop under the write access (a click the guarded message processing hands
// to a handler) is recorded as well; a hold taken twice is held until the last release, and what a box told in
// there waits for that.
TEST_F(DialogGuardTest, NestedLoopsAndNestedHoldsPassTheSameGuard)
{
    {
        const Hold outer;
        {
            const Hold inner;
            QTimer::singleShot(0, [] {
                MsgDlgUnit::showInfo(QStringLiteral("Gespeichert."));
                MsgDlgUnit::askYesNo(QStringLiteral("Auch die Tochter?"));
            });
            for (int pass = 0; pass < 20 && platform::waitsUnderLock().isEmpty(); ++pass)
                platform::processMessagesGuarded();
        }
        EXPECT_EQ(platform::waitsUnderLock(), QStringList{QStringLiteral("Auch die Tochter?")});
        MsgDlgUnit::showInfo(QStringLiteral("Noch gehalten."));
        ASSERT_EQ(ui.dialogs.shown().size(), 2) << "the kept box is told before the question";
        EXPECT_EQ(ui.dialogs.shown().at(0).text, QStringLiteral("Gespeichert."));
    }
    ASSERT_EQ(ui.dialogs.shown().size(), 3);
    EXPECT_EQ(ui.dialogs.lastText(), QStringLiteral("Noch gehalten."));
}

// A modal window, a dialog run by exec() or a framed window's own loop, that opens under the write access keeps
// every other workstation out until the user closes it: recorded, and not outside the hold.
TEST_F(DialogGuardTest, AModalWindowUnderTheWriteAccessIsRecorded)
{
    const struct
    {
        const char* what;
        std::function<void()> run;
    } cases[] = {
        {"dialog",
         [] {
             QDialog dialog;
             dialog.setWindowTitle(QStringLiteral("Schlüsselschrank"));
             QTimer::singleShot(0, &dialog, &QDialog::reject);
             dialog.exec();
         }},
        {"framed window",
         [] {
             TContentForm form;
             form.resize(600, 400);
             form.show();
             auto* content = new TContentFrame(&form);
             content->setDesignSize(300, 200);
             TWindowFrame* window = content->showInWindowFrame(&form, 2, false);
             window->setTitle(QStringLiteral("Rückgabe"), langGerman);
             QTimer::singleShot(0, window, [window] { window->requestClose(wrCancel); });
             window->showModal();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::clearWaitsUnderLock();
        c.run();
        EXPECT_TRUE(platform::waitsUnderLock().isEmpty());
        {
            const Hold hold;
            c.run();
        }
        ASSERT_EQ(platform::waitsUnderLock().size(), 1);
        EXPECT_TRUE(platform::waitsUnderLock().first().startsWith(QStringLiteral("modal window")));
    }
}

// The hold is the write access itself: from taking the lock file to giving its last ticket back.
TEST_F(DialogGuardTest, TheWriteAccessHoldsTheBoxes)
{
    QTemporaryDir dir;
    TAccessProtection* protection = nullptr;
    AccessProtectUnit::acquire(dir.filePath(QStringLiteral("Data.wpf")), protection);
    ASSERT_NE(protection, nullptr);
    int32_t first = 0, second = 0;
    ASSERT_TRUE(TAccessProtection::Start(protection, false, first, true));
    ASSERT_TRUE(TAccessProtection::Start(protection, false, second, true));
    MsgDlgUnit::askYesNo(QStringLiteral("Weiter?"));
    MsgDlgUnit::showTextToCopy(QStringLiteral("Error in data line."), QStringLiteral("E1;x"));
    protection->Stop(first);
    EXPECT_TRUE(platform::holdingTellingBoxes());
    EXPECT_TRUE(ui.dialogs.asked().isEmpty());
    protection->Stop(second);
    EXPECT_FALSE(platform::holdingTellingBoxes());
    EXPECT_EQ(ui.dialogs.asked().size(), 1);
    EXPECT_EQ(platform::waitsUnderLock(), QStringList{QStringLiteral("Weiter?")});
    AccessProtectUnit::release(protection);
}

namespace {
void askUnderTheLock()
{
    ScopedUi ui;
    const Hold hold;
    MsgDlgUnit::askYesNo(QStringLiteral("Weiter?"));
}
} // namespace

// The test programs fail every test that asks under the write access.
TEST(DialogGuardRunnerTest, AQuestionUnderTheWriteAccessFailsTheTest)
{
    EXPECT_NONFATAL_FAILURE(askUnderTheLock(), "Weiter?");
    platform::clearWaitsUnderLock();
}
