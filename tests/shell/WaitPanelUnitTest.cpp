#include "shell/WaitPanelUnit.h"

#include "shell/ContentFormUnit.h"
#include "shell/MouseOverUnit.h"
#include "shell/WindowFrameUnit.h"
#include "platform/desktop/QtDialogs.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WhenModalShows.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

TEST(WaitPanel, ProgressBarAppearsOnTheFirstPositiveMaximum)
{
    QWidget window;
    window.resize(800, 600);
    TWaitPanel* panel = WaitPanelUnit::showWaitPanel(&window, QStringLiteral("Importing keys"), QString());
    EXPECT_EQ(panel->cancelButton(), nullptr);
    panel->setProgressMax(0);
    EXPECT_EQ(panel->progressBar(), nullptr);
    panel->setProgressPos(-4);
    EXPECT_EQ(panel->progressPos(), 0);
    panel->setProgressMax(-3);
    EXPECT_EQ(panel->progressMax(), 0);
    EXPECT_EQ(panel->progressBar(), nullptr);
    panel->setProgressMax(50);
    ASSERT_NE(panel->progressBar(), nullptr);
    panel->setProgressPos(20);
    EXPECT_EQ(panel->progressBar()->value(), 20);
    EXPECT_GE(panel->progressBar()->width(), 200);
    EXPECT_EQ(panel->progressBar()->x(), 30);
    EXPECT_GE(panel->width(), 260);
    // Centred in the parent.
    EXPECT_EQ(panel->x(), (800 - panel->width()) / 2);
    EXPECT_EQ(panel->y(), (600 - panel->height()) / 2);
}

namespace {
// Counts the paint events a widget gets.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};
} // namespace

// A long action's bar moves by small steps, each far below the width Qt's bar waits for before it repaints itself:
// every step is painted, so a slow action's bar still visibly moves.
TEST(WaitPanel, EverySmallStepOfTheBarIsPainted)
{
    QWidget window;
    window.resize(800, 600);
    window.show();
    TWaitPanel* panel = WaitPanelUnit::showWaitPanel(&window, QStringLiteral("Packing"), QStringLiteral("Cancel"));
    panel->setProgressMax(5000);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    PaintCounter counter;
    panel->progressBar()->installEventFilter(&counter);
    for (int position = 1; position <= 3; ++position) {
        const int before = counter.paints;
        panel->setProgressPos(position);
        EXPECT_TRUE(QTest::qWaitFor([&] { return counter.paints > before; }, 1000)) << position;
    }
    const int settled = counter.paints;
    panel->setProgressPos(3);
    QTest::qWait(30);
    EXPECT_EQ(counter.paints, settled) << "an unchanged position paints nothing";
}

TEST(WaitPanel, ShortMessageWithCancelIsAtLeastButtonWide)
{
    QWidget window;
    window.resize(800, 600);
    TWaitPanel* panel = WaitPanelUnit::showWaitPanel(&window, QStringLiteral("."), QStringLiteral("Abbrechen"));
    QPushButton* button = panel->cancelButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->width(), QFontMetrics(button->font()).horizontalAdvance(button->text()) + 20);
    EXPECT_GE(panel->width(), button->width() + 60);
    EXPECT_GE(button->x(), 30);
    EXPECT_EQ(panel->height(), button->geometry().bottom() + 1 + 30);
    EXPECT_FALSE(panel->cancelled());
    button->click();
    EXPECT_TRUE(panel->cancelled());
    EXPECT_FALSE(button->isEnabled());
}

TEST(WaitPanel, PresenterServesTheLowerLayers)
{
    QWidget window;
    window.resize(640, 480);
    TWaitPanelPresenter presenter;
    presenter.setHost(&window);
    platform::setWaitPanel(&presenter);
    platform::waitPanel().show(QStringLiteral("Waiting for the data file"), true);
    ASSERT_NE(presenter.panel(), nullptr);
    EXPECT_EQ(presenter.panel()->parentWidget(), &window);
    presenter.panel()->cancelButton()->click();
    EXPECT_TRUE(platform::waitPanel().cancelled());
    platform::waitPanel().hide();
    EXPECT_EQ(presenter.panel(), nullptr);
    EXPECT_FALSE(platform::waitPanel().cancelled());
    platform::setWaitPanel(nullptr);
}

// A message asked while an action shows its panel is read without the panel: under the box the panel would
// stay on the screen until the answer, over a booking that already stopped. An action still running after the
// answer has its panel back; one that took it down keeps it down.
TEST(WaitPanel, StepsAsideWhileADialogAsks)
{
    QWidget window;
    window.resize(640, 480);
    window.show();
    TWaitPanelPresenter presenter;
    presenter.setHost(&window);
    platform::setWaitPanel(&presenter);
    platform::QtDialogs dialogs;
    platform::setDialogs(&dialogs);
    platform::waitPanel().show(QStringLiteral("Booking"), false);
    ASSERT_NE(presenter.panel(), nullptr);
    ASSERT_TRUE(presenter.panel()->isVisible());
    for (const bool actionEndsMeanwhile : {false, true}) {
        SCOPED_TRACE(actionEndsMeanwhile ? "action ends while the box shows" : "action goes on");
        bool panelShownUnderTheBox = true;
        morvek::test::whenModalShows([&](QWidget* box) {
            panelShownUnderTheBox = presenter.panel() && presenter.panel()->isVisible();
            if (actionEndsMeanwhile)
                platform::waitPanel().hide();
            QTest::keyClick(box, Qt::Key_Return);
        });
        platform::MessageRequest request;
        request.text = QStringLiteral("Nothing was booked.");
        platform::dialogs().showMessage(request);
        EXPECT_FALSE(panelShownUnderTheBox);
        if (actionEndsMeanwhile) {
            EXPECT_EQ(presenter.panel(), nullptr);
        } else {
            ASSERT_NE(presenter.panel(), nullptr);
            EXPECT_TRUE(presenter.panel()->isVisible());
        }
    }
    platform::setDialogs(nullptr);
    platform::setWaitPanel(nullptr);
}

// Work that runs before any window exists (the setup maker) still shows its panel, with the bar and Cancel.
TEST(WaitPanel, WithoutAnyWindowThePanelIsAWindowOfItsOwn)
{
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    TWaitPanelPresenter presenter;
    platform::setWaitPanel(&presenter);
    platform::waitPanel().show(QStringLiteral("Please wait"), true);
    ASSERT_NE(presenter.panel(), nullptr);
    TWaitPanel* panel = presenter.panel();
    EXPECT_TRUE(panel->isWindow());
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->messageLabel()->text(), QStringLiteral("Please wait"));
    platform::ProgressSteps steps(4);
    EXPECT_TRUE(steps.step());
    ASSERT_NE(panel->progressBar(), nullptr);
    EXPECT_EQ(panel->progressBar()->value(), 1);
    EXPECT_TRUE(panel->geometry().contains(panel->cancelButton()->geometry().translated(panel->pos())));
    panel->cancelButton()->click();
    EXPECT_FALSE(steps.step());
    platform::waitPanel().hide();
    EXPECT_EQ(presenter.panel(), nullptr);
    platform::setWaitPanel(nullptr);
}

// Right after a modal dialog closes, the window manager has not yet handed the activation back: no window
// is active, and the panel of the action the dialog started must still be seen over the program's window.
TEST(WaitPanel, PresenterWithoutAnActiveWindowUsesTheShownProgramWindow)
{
    TContentForm hiddenWindow;
    QWidget otherWindow;
    otherWindow.show();
    TContentForm window;
    window.resize(640, 480);
    window.show();
    QApplication::processEvents();
    if (QApplication::activeWindow())
        QApplication::setActiveWindow(nullptr);
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    TWaitPanelPresenter presenter;
    presenter.show(QStringLiteral("Converting the picture"), false);
    ASSERT_NE(presenter.panel(), nullptr);
    EXPECT_EQ(presenter.panel()->parentWidget(), &window);
    presenter.hide();
    window.hide();
    QApplication::processEvents();
    if (QApplication::activeWindow())
        QApplication::setActiveWindow(nullptr);
    // With the program's window gone too, the panel is a window of its own.
    presenter.show(QStringLiteral("Nothing shown to lay it over"), false);
    ASSERT_NE(presenter.panel(), nullptr);
    EXPECT_TRUE(presenter.panel()->isWindow());
    presenter.hide();
}

TEST(WaitPanel, StepsOfALongActionMoveTheBarAndMeetCancelArrivingAsAnEvent)
{
    QWidget window;
    window.resize(640, 480);
    TWaitPanelPresenter presenter;
    presenter.setHost(&window);
    platform::setWaitPanel(&presenter);
    platform::waitPanel().show(QStringLiteral("Exporting"), true);
    platform::ProgressSteps steps(10);
    EXPECT_TRUE(steps.step());
    ASSERT_NE(presenter.panel()->progressBar(), nullptr);
    EXPECT_EQ(presenter.panel()->progressBar()->maximum(), 10);
    EXPECT_EQ(presenter.panel()->progressBar()->value(), 1);
    // The click is queued as the user's would be: only the steps' pumping delivers it.
    QMetaObject::invokeMethod(presenter.panel()->cancelButton(), &QPushButton::click, Qt::QueuedConnection);
    QElapsedTimer timer;
    timer.start();
    bool going = true;
    while (going && timer.elapsed() < morvek::test::HangMs)
        going = steps.step();
    EXPECT_FALSE(going);
    EXPECT_TRUE(steps.cancelled());
    EXPECT_FALSE(steps.step());
    EXPECT_EQ(presenter.panel()->progressBar()->value(), 10);
    platform::waitPanel().hide();
    platform::setWaitPanel(nullptr);
}

// While a long action lets the windows breathe, what the user does reaches only the panel and windows opened
// after it (a question the action asks): a click or key on the window below would change the rows the action
// still reads.
TEST(WaitPanel, WhileShownOnlyThePanelAndLaterWindowsTakeInput)
{
    TContentForm form;
    form.resize(640, 480);
    auto* below = new QPushButton(QStringLiteral("Sort"), &form);
    below->setGeometry(10, 10, 100, 30);
    auto* oldFrame = new TWindowFrame(&form);
    auto* inOldFrame = new QPushButton(QStringLiteral("Refresh"), oldFrame);
    form.show();
    oldFrame->show();
    int clicks = 0;
    for (QPushButton* b : {below, inOldFrame})
        QObject::connect(b, &QPushButton::clicked, [&clicks] { ++clicks; });

    TWaitPanelPresenter presenter;
    presenter.setHost(&form);
    presenter.show(QStringLiteral("Exporting"), true);
    ASSERT_NE(presenter.panel(), nullptr);
    QTest::mouseClick(below, Qt::LeftButton);
    QTest::keyClick(below, Qt::Key_Space);
    QTest::mouseClick(inOldFrame, Qt::LeftButton);
    EXPECT_EQ(clicks, 0);

    // A question asked meanwhile, as a window of its own or framed inside the form, is answered.
    QWidget dialog;
    auto* answer = new QPushButton(QStringLiteral("Yes"), &dialog);
    dialog.show();
    auto* newFrame = new TWindowFrame(&form);
    auto* inNewFrame = new QPushButton(QStringLiteral("No"), newFrame);
    newFrame->show();
    int answers = 0;
    for (QPushButton* b : {answer, inNewFrame})
        QObject::connect(b, &QPushButton::clicked, [&answers] { ++answers; });
    QTest::mouseClick(answer, Qt::LeftButton);
    QTest::mouseClick(inNewFrame, Qt::LeftButton);
    EXPECT_EQ(answers, 2);

    QTest::mouseClick(presenter.panel()->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(presenter.cancelled());
    presenter.hide();
    QTest::mouseClick(below, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    delete newFrame;
}

// A kept window (made once, hidden when closed) that the action opens again is the action's own window: it takes
// the user's clicks, keys and close, or the user could never close it. A window shown below the panel and
// closed and opened again meanwhile is opened by the action too.
TEST(WaitPanel, AKeptWindowOpenedAgainUnderThePanelTakesInput)
{
    TContentForm form;
    form.resize(640, 480);
    form.show();
    QDialog kept(&form);
    auto* inKept = new QPushButton(QStringLiteral("Close"), &kept);
    auto* keptFrame = new TWindowFrame(&form);
    auto* inKeptFrame = new QPushButton(QStringLiteral("OK"), keptFrame);
    QDialog reopened(&form);
    auto* inReopened = new QPushButton(QStringLiteral("Go"), &reopened);
    reopened.show();
    auto* below = new QPushButton(QStringLiteral("Sort"), &form);
    below->setGeometry(10, 10, 100, 30);
    below->show();
    int clicks = 0;
    for (QPushButton* b : {inKept, inKeptFrame, inReopened, below})
        QObject::connect(b, &QPushButton::clicked, [&clicks] { ++clicks; });

    TWaitPanelPresenter presenter;
    presenter.setHost(&form);
    presenter.show(QStringLiteral("Building the plan"), false);
    ASSERT_NE(presenter.panel(), nullptr);
    kept.show();
    keptFrame->show();
    reopened.hide();
    reopened.show();
    QTest::mouseClick(inKept, Qt::LeftButton);
    QTest::mouseClick(inKeptFrame, Qt::LeftButton);
    QTest::mouseClick(inReopened, Qt::LeftButton);
    EXPECT_EQ(clicks, 3);
    QTest::keyClick(&kept, Qt::Key_Escape);
    EXPECT_FALSE(kept.isVisible()) << "Escape did not reach the kept window";
    // What was below and stayed so is still kept from the user.
    QTest::mouseClick(below, Qt::LeftButton);
    EXPECT_EQ(clicks, 3);
    presenter.hide();
    delete keptFrame;
}

TEST(WaitPanel, RestoreEnablesOnlyWhatWasDisabled)
{
    QWidget container;
    auto* edit = new QLineEdit(&container);
    auto* alreadyOff = new QPushButton(&container);
    alreadyOff->setEnabled(false);
    auto* panel = new QFrame(&container);
    auto* inner = new QCheckBox(panel);
    std::unique_ptr<TControlList> list;
    WaitPanelUnit::disableControls(&container, list);
    ASSERT_TRUE(list);
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_FALSE(inner->isEnabled());
    EXPECT_TRUE(panel->isEnabled()); // panels are walked into, not disabled
    EXPECT_EQ(list->size(), 2);
    WaitPanelUnit::restoreControls(&container, list, true);
    EXPECT_FALSE(list);
    EXPECT_TRUE(edit->isEnabled());
    EXPECT_TRUE(inner->isEnabled());
    EXPECT_FALSE(alreadyOff->isEnabled());
}

namespace {

class HintTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        form.resize(500, 300);
        first = new QLabel(QStringLiteral("Holder"), &form);
        first->setGeometry(10, 10, 100, 20);
        second = new QLabel(QStringLiteral("Door"), &form);
        second->setGeometry(10, 40, 100, 20);
        form.show();
    }
    void TearDown() override { MouseEvents().hideHint(); }

    QWidget form;
    QLabel* first = nullptr;
    QLabel* second = nullptr;
};

void moveOver(QWidget* w, QPoint at)
{
    QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &move);
}

} // namespace

TEST_F(HintTest, LeaveOfTheFirstRunsBeforeEnterOfTheNext)
{
    QStringList calls;
    TMouseEventsControls manager;
    auto enter = [&](QWidget* w) { calls << QStringLiteral("enter ") + static_cast<QLabel*>(w)->text(); };
    auto leave = [&](QWidget* w) { calls << QStringLiteral("leave ") + static_cast<QLabel*>(w)->text(); };
    manager.addEnterLeave(first, enter, leave);
    manager.addEnterLeave(second, enter, leave);
    EXPECT_EQ(manager.addControl(first), manager.findInfo(first));
    moveOver(first, {5, 5});
    moveOver(first, {6, 5});
    moveOver(second, {5, 5});
    EXPECT_EQ(calls, QStringList({"enter Holder", "leave Holder", "enter Door"}));

    TMouseEventsControls::linkEnter(second);
    EXPECT_TRUE(second->font().underline());
    EXPECT_EQ(second->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    TMouseEventsControls::linkLeave(second);
    EXPECT_FALSE(second->font().underline());
    EXPECT_EQ(second->palette().color(QPalette::WindowText), QColor(0, 0, 128));
}

TEST_F(HintTest, ThreeLineHintIsThreeLineHeightsHigh)
{
    TMouseEventsControls& manager = MouseEvents();
    manager.setHintText(first, QStringLiteral("Key K-1\nHolder Berg\nSince 2024"));
    moveOver(first, {5, 5});
    QFrame* panel = TMouseEventsControls::hintPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(TMouseEventsControls::hintOwner(), first);
    const int lineHeight = QFontMetrics(panel->font()).height();
    EXPECT_EQ(TMouseEventsControls::hintLabel()->height(), 3 * lineHeight);
    EXPECT_EQ(panel->height(), 3 * lineHeight + 1 + 2);
    EXPECT_EQ(panel->y(), 10 + 5 + 20);

    // Near the right edge the hint ends at the form's edge.
    moveOver(first, {95, 5});
    manager.showHint(first, 495, 5, QStringLiteral("Key K-1\nHolder Berg\nSince 2024"));
    EXPECT_EQ(panel->geometry().right() + 1, 500);

    manager.setHintText(first, QStringLiteral("New text"));
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(TMouseEventsControls::hintOwner(), nullptr);
    moveOver(first, {5, 5});
    EXPECT_EQ(TMouseEventsControls::hintLabel()->text(), QStringLiteral("New text"));
}
