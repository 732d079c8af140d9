/*
 * Checks windows framed inside a content form: their results, modal loop, backdrop, placement and
 * body. The fixture gives a test a fresh form of known size and colour. openWindow() fits a frame
 * around a small content frame, and runModal() queues an action on a timer before it enters the
 * window's loop, so that the action clicks, closes or deletes while the loop is running. Closing a
 * window only hides it, so a test deletes its windows itself unless the form or a release request
 * has already freed them. The backdrop belongs to the form and is shared by its windows, which is
 * why tests look at the form as well as the window after a close.
 */
#include "shell/WindowFrameUnit.h"

#include "foundation/LngUnit.h"
#include "platform/MessagePump.h"
#include "shell/ContentFormUnit.h"
#include "shell/FrameSwitchUnit.h"
#include "shell/WaitPanelUnit.h"
#include "shell/WordWrapUnit.h"
#include "store/UnitMorvek100Win/StandardMessages.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The colour a backdrop pixel should have: the grey value is pulled halfway towards 127, then
// averaged with the original channel. For FormColour, g is 380 / 3 = 126, flat is -1 / 2 + 127 =
// 127 because the division rounds towards zero, and the result is (83, 123, 173).
QColor faded(QColor c)
{
    const int g = (c.red() + c.green() + c.blue()) / 3;
    const int flat = (g - 127) / 2 + 127;
    return QColor((flat + c.red()) >> 1, (flat + c.green()) >> 1, (flat + c.blue()) >> 1);
}

// Three different channels, so a backdrop that is plain grey or not faded at all cannot match the
// expected colour.
const QColor FormColour(40, 120, 220);

class WindowFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        form = std::make_unique<TContentForm>();
        form->resize(800, 600);
        form->setAutoFillBackground(true);
        QPalette p = form->palette();
        p.setColor(QPalette::Window, FormColour);
        form->setPalette(p);
        // Stands for the form's own controls: tests read its visibility to learn whether a
        // backdrop has hidden them or given them back.
        label = new QLabel(QStringLiteral("Keys on loan"), form.get());
        label->setGeometry(500, 500, 200, 30);
        form->show();
    }
    // The termination test installs a callback that refers to one of its local variables. Clearing
    // the services here keeps later tests from calling it after that variable is gone.
    void TearDown() override { UnitMorvek100Win::setMessageWindowServices({}); }

    // A framed window with a content frame of 300 x 200, its content fitted.
    TWindowFrame* openWindow(bool backdrop = true)
    {
        auto* content = new TContentFrame(form.get());
        content->setDesignSize(300, 200);
        // With a backdrop wanted, the form has it as soon as this returns, before the window is
        // shown. The caller gets the window and has to delete it.
        TWindowFrame* window = content->showInWindowFrame(form.get(), 2, backdrop);
        window->setTitle(QStringLiteral("Key return"), langEnglish);
        return window;
    }

    // Runs the window modally and acts on it from inside the loop.
    int runModal(TWindowFrame* window, std::function<void()> action)
    {
        // The timer cannot fire before events are processed, so the action runs inside
        // showModal(). With the form as context, Qt drops the call if the form is destroyed first.
        QTimer::singleShot(20, form.get(), std::move(action));
        return window->showModal();
    }

    // Held by a smart pointer so that a test can destroy the form from inside a running loop.
    std::unique_ptr<TContentForm> form;
    // Owned by the form, so it must not be used once the form has been reset.
    QLabel* label = nullptr;
};

} // namespace

TEST_F(WindowFrameTest, DisabledControlsKeepTheirGreyText)
{
    auto* window = new TWindowFrame(form.get());
    auto* enabled = new QLabel(QStringLiteral("Excel"), window);
    auto* disabled = new QLabel(QStringLiteral("Word"), window);
    disabled->setEnabled(false);
    const QPalette& p = disabled->palette();
    EXPECT_EQ(enabled->palette().color(QPalette::Active, QPalette::WindowText), QColor(Qt::black));
    // A frame that set its text colour for the disabled group too would make these equal, and a
    // disabled caption would look like an enabled one.
    EXPECT_NE(p.color(QPalette::Disabled, QPalette::WindowText), p.color(QPalette::Active, QPalette::WindowText));
    delete window;
}

TEST_F(WindowFrameTest, ButtonsKeysAndCloseGiveTheirResults)
{
    struct Case
    {
        const char* name;
        std::function<void(TWindowFrame*)> act;
        int result;
    };
    // The last case uses a number that none of the buttons gives, to show that requestClose()
    // hands a content's own result through showModal() unchanged.
    const Case cases[] = {
        {"ok", [](TWindowFrame* w) { w->okButton()->click(); }, wrOk},
        {"cancel", [](TWindowFrame* w) { w->cancelButton()->click(); }, wrCancel},
        {"close", [](TWindowFrame* w) { w->closeButton()->click(); }, wrClose},
        {"escape", [](TWindowFrame* w) { QTest::keyClick(w, Qt::Key_Escape); }, wrCancel},
        {"content result", [](TWindowFrame* w) { w->requestClose(7); }, 7},
    };
    for (const Case& c : cases) {
        TWindowFrame* window = openWindow();
        int depthInside = 0;
        const int result = runModal(window, [&] {
            // Read inside the action because the depth is above zero only while messages are being
            // processed; after the loops it has to be back at 0.
            depthInside = platform::processMessagesDepth();
            c.act(window);
        });
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_GT(depthInside, 0) << c.name;
        EXPECT_TRUE(window->isHidden());
        // Checked before the delete: closing alone must already take the backdrop away.
        EXPECT_EQ(form->backdrop(), nullptr) << c.name;
        EXPECT_EQ(form->topFrame(), nullptr);
        delete window;
    }
    EXPECT_EQ(platform::processMessagesDepth(), 0);
    EXPECT_EQ(form->windowFrameCount(), 0);
}

TEST_F(WindowFrameTest, CloseQueryMayRefuseAndEscapeNeedsAVisibleCancel)
{
    TWindowFrame* window = openWindow(false);
    int asked = 0;
    // Refuses Cancel and allows other results. The counter tells a refused close from one that was
    // never asked for: a hidden Cancel button or a switched-off Escape must leave it unchanged.
    window->onCloseQuery = [&](TWindowFrame*, int requested, bool& mayClose) {
        ++asked;
        mayClose = requested != wrCancel;
    };
    window->show();
    window->cancelButton()->click();
    EXPECT_FALSE(window->isHidden());
    window->cancelButton()->hide();
    EXPECT_FALSE(window->handleKey(Qt::Key_Escape));
    EXPECT_EQ(asked, 1);
    window->cancelButton()->show();
    window->setCancelIsEscape(false);
    EXPECT_FALSE(window->handleKey(Qt::Key_Escape));
    window->setCancelIsEscape(true);
    // True means that the key was taken, not that the window closed: the query is asked a second
    // time and refuses again, so the window stays open until OK.
    EXPECT_TRUE(window->handleKey(Qt::Key_Escape));
    EXPECT_EQ(asked, 2);
    window->okButton()->click();
    EXPECT_TRUE(window->isHidden());
    EXPECT_EQ(window->modalResult(), wrOk);
    delete window;
}

TEST_F(WindowFrameTest, LoopEndsWithCloseWhenAHandlerFreesTheWindow)
{
    TWindowFrame* window = openWindow();
    bool closeCalled = false;
    window->onClose = [&](TWindowFrame*) { closeCalled = true; };
    // The window is deleted under its own running loop, which must still return wrClose. Deleting
    // is not closing, so onClose stays silent, and the pointer must not be used afterwards.
    EXPECT_EQ(runModal(window, [&] { delete window; }), wrClose);
    EXPECT_FALSE(closeCalled);
    EXPECT_EQ(form->topFrame(), nullptr);
    EXPECT_EQ(form->backdrop(), nullptr);
    EXPECT_TRUE(label->isVisible());
}

TEST_F(WindowFrameTest, LoopEndsWithCloseWhenTheFormIsDestroyed)
{
    TWindowFrame* window = openWindow();
    TWindowFrame* inner = nullptr;
    int innerResult = -1;
    // A second window runs modally over the first; freeing the form ends both loops.
    const int result = runModal(window, [&] {
        inner = openWindow();
        // Resetting the form takes both frames with it while their two loops are still on the
        // stack. That is why neither window is deleted here and nothing after the loops touches
        // the form or the label.
        innerResult = runModal(inner, [&] { form.reset(); });
    });
    EXPECT_EQ(innerResult, wrClose);
    EXPECT_EQ(result, wrClose);
}

TEST_F(WindowFrameTest, LoopEndsWithCloseWhenTheProgramTerminates)
{
    bool terminating = false;
    UnitMorvek100Win::TMessageWindowServices services;
    services.isTerminating = [&] { return terminating; };
    UnitMorvek100Win::setMessageWindowServices(services);
    TWindowFrame* window = openWindow();
    // The action only sets the flag and closes nothing; the loop has to ask isTerminating by
    // itself and end with wrClose.
    EXPECT_EQ(runModal(window, [&] { terminating = true; }), wrClose);
    EXPECT_EQ(window->modalResult(), wrClose);
    EXPECT_EQ(window->showModal(), wrClose); // no loop at all while terminating
    delete window;
}

// An open window waiting for the user sleeps: over a second in which nothing happens its loop wakes for the
// painting after it shows and the timer that closes it, where a poll wakes every few milliseconds.
TEST_F(WindowFrameTest, AnOpenWindowSleepsUntilSomethingHappens)
{
    TWindowFrame* window = openWindow();
    int wakeUps = 0;
    // Counts how often the event dispatcher wakes from waiting. It is disconnected after the loop
    // because the lambda refers to a local variable while the form lives on.
    const QMetaObject::Connection counting = QObject::connect(
        QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, form.get(), [&] { ++wakeUps; });
    QElapsedTimer open;
    open.start();
    QTimer::singleShot(1000, form.get(), [&] { window->okButton()->click(); });
    EXPECT_EQ(window->showModal(), wrOk);
    QObject::disconnect(counting);
    EXPECT_GE(open.elapsed(), 1000);
    // A poll every 10 ms would wake about 100 times in this second; 30 leaves room for the
    // painting and the closing timer.
    EXPECT_LT(wakeUps, 30);
    delete window;
}

TEST_F(WindowFrameTest, BackdropIsFadedSharedAndFreedWithItsWindow)
{
    auto* menu = new QMenuBar(form.get());
    QAction* file = menu->addAction(QStringLiteral("File"));
    QAction* off = menu->addAction(QStringLiteral("Tools"));
    // Disabled before the backdrop comes, so the end of the test can show that only the entries
    // the backdrop had disabled are enabled again.
    off->setEnabled(false);
    menu->setGeometry(0, 0, 800, 24);
    menu->show();

    TWindowFrame* first = openWindow();
    TUnsharpImage* picture = form->backdrop();
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(picture->frozen());
    EXPECT_EQ(first->backdropId(), picture->pictureId());
    EXPECT_EQ(picture->geometry().top(), form->clientRect().top());
    // The point lies on bare form background, well away from the label at (500, 500), so its
    // colour is that of the faded form alone.
    EXPECT_EQ(picture->picture().pixelColor(10, 10), faded(FormColour));
    EXPECT_FALSE(label->isVisible());
    EXPECT_FALSE(file->isEnabled());

    TWindowFrame* second = openWindow();
    EXPECT_EQ(form->backdrop(), picture);
    EXPECT_EQ(second->backdropId(), first->backdropId());

    // With this set, closing the first window leaves the picture standing for the second. Closing
    // the second then removes it and brings back the label and the menu entry.
    first->setKeepBackdrop(true);
    first->show();
    first->closeWithResult(wrOk);
    EXPECT_EQ(form->backdrop(), picture);
    second->show();
    second->closeWithResult(wrOk);
    EXPECT_EQ(form->backdrop(), nullptr);
    EXPECT_EQ(second->backdropId(), 0u);
    EXPECT_TRUE(label->isVisible());
    EXPECT_TRUE(file->isEnabled());
    EXPECT_FALSE(off->isEnabled());

    // Released windows are freed when the next one is made.
    first->setReleaseRequested(true);
    // Becomes null when the window is destroyed, so the check never touches freed memory. The
    // first window is freed by the next openWindow() and must not be deleted below.
    QPointer<TWindowFrame> firstGuard(first);
    TWindowFrame* third = openWindow(false);
    EXPECT_TRUE(firstGuard.isNull());
    EXPECT_EQ(third->backdropId(), 0u);
    delete second;
    delete third;
}

TEST_F(WindowFrameTest, BackdropHidesOnceTheFormIsTenPixelsLarger)
{
    TWindowFrame* window = openWindow();
    TUnsharpImage* picture = form->backdrop();
    ASSERT_NE(picture, nullptr);
    // Nine pixels more in both directions still keep the picture; ten in the width alone, as in
    // the next step, are enough to hide it. It is hidden, not freed, and returns with the old
    // size.
    form->resize(809, 609);
    EXPECT_TRUE(picture->isVisible());
    form->resize(810, 600);
    EXPECT_FALSE(picture->isVisible());
    form->resize(800, 600);
    EXPECT_TRUE(picture->isVisible());
    EXPECT_FALSE(label->isVisible()); // the form's own controls wait for the picture to go
    delete window;
    EXPECT_EQ(form->backdrop(), nullptr);
    EXPECT_TRUE(label->isVisible());
}

TEST_F(WindowFrameTest, DragKeepsSeventyPixelsInsideAndSnapsTheTop)
{
    TWindowFrame* window = openWindow(false);
    window->show();
    TWindowBar* bar = window->windowBar();
    // Calls the bar's handlers directly with global points. The start is worked out anew for each
    // drag because the previous one moved the window.
    auto drag = [&](QPoint by) {
        const QPoint start = bar->mapToGlobal(QPoint(40, 10));
        window->windowBarMouseDown(start);
        window->windowBarMouseMove(start + by, Qt::LeftButton);
        window->windowBarMouseUp(start + by);
    };
    window->move(100, 100);
    drag({0, -111});
    EXPECT_EQ(window->pos(), QPoint(100, 0)); // more than 10 pixels above: snaps to 0
    window->move(100, 100);
    drag({0, -110});
    EXPECT_EQ(window->pos(), QPoint(100, -10));
    drag({2000, 2000});
    EXPECT_EQ(window->pos(), QPoint(800 - 70, 600 - 70));
    // The window is 308 wide, so its left edge stops at 70 - 308 = -238 and 70 pixels remain in
    // reach at the form's left side.
    drag({-3000, 0});
    EXPECT_EQ(window->x(), 70 - window->width());
    EXPECT_FALSE(window->dragging());
    window->move(300, 300);
    window->windowBarMouseMove(bar->mapToGlobal(QPoint(0, 0)) + QPoint(50, 50), Qt::LeftButton);
    EXPECT_EQ(window->pos(), QPoint(300, 300)); // no drag without a press
    delete window;
}

TEST_F(WindowFrameTest, FullSizeAndBack)
{
    TWindowFrame* window = openWindow(false);
    window->show();
    window->setAutoCenter();
    const QRect before = window->geometry();
    window->fullscreenButton()->show();
    window->fullscreenButton()->click();
    EXPECT_EQ(window->geometry(), form->clientRect());
    EXPECT_EQ(window->placementMode(), pmFill);
    form->resize(900, 700);
    EXPECT_EQ(window->geometry(), form->clientRect());
    window->windowBarDblClick();
    EXPECT_EQ(window->placementMode(), pmCentred);
    EXPECT_EQ(window->size(), before.size());
    // The old size comes back but not the old position: centring is worked out for the enlarged
    // form. A 308 x 298 window goes to (296, 201) instead of its earlier (246, 151).
    EXPECT_EQ(window->pos(), QPoint((900 - before.width()) / 2, (700 - before.height()) / 2));

    // Without remembered bounds restoring does nothing.
    TWindowFrame* other = openWindow(false);
    // Set directly instead of through the full-size button, so no earlier bounds have been stored
    // for restoreSize() to use.
    other->setPlacementMode(pmFill);
    const QRect geometry = other->geometry();
    other->restoreSize();
    EXPECT_EQ(other->geometry(), geometry);
    EXPECT_EQ(other->placementMode(), pmFill);
    delete other;
    delete window;
}

TEST_F(WindowFrameTest, SizingRules)
{
    TWindowFrame* window = openWindow(false);
    // The body is the content's size: the frame adds the bevel, the title bar and the foot.
    EXPECT_EQ(window->size(), QSize(300 + 8, 200 + 8 + 34 + 56));
    EXPECT_EQ(window->pos(), QPoint((800 - 308) / 2, (600 - 298) / 2));
    // The wished width of 2000 is cut to 760, 40 less than the form's 800, while the height of 300
    // fits and is kept.
    window->setSizeWithin(2000, 300);
    EXPECT_EQ(window->geometry(), QRect(0, 0, 760, 300));
    EXPECT_EQ(window->windowBar()->text(), QStringLiteral("  Key return"));

    TContentFrame frame;
    frame.setDesignSize(200, 100);
    frame.setMaxSize(150, 400);
    EXPECT_EQ(frame.size(), QSize(150, 100));
    frame.setPreferredSize(500, 500);
    EXPECT_EQ(frame.size(), QSize(150, 400));
    // The limits cut only the size in use: the preferred 500 x 500 was remembered while 150 x 400
    // was shown, and comes back when the limits go.
    frame.setMaxSize(TContentFrame::Unlimited, TContentFrame::Unlimited);
    EXPECT_EQ(frame.size(), QSize(500, 500));
    delete window;
}

TEST_F(WindowFrameTest, ChildFramesStackAndTheSwitcherShowsOne)
{
    TContentFrame parent;
    auto* top = new TContentFrame(&parent);
    top->resize(100, 40);
    auto* middle = new TContentFrame(&parent);
    middle->resize(100, 30);
    middle->setPendingHeight(55);
    auto* bottom = new QFrame(&parent);
    bottom->resize(100, 20);
    // Applies the pending height and stacks the children: middle starts below top at 40 and grows
    // from 30 to 55, so bottom, a plain QFrame, lands at 40 + 55 = 95.
    parent.notifyChildFrames(true);
    EXPECT_EQ(middle->geometry(), QRect(0, 40, 100, 55));
    EXPECT_EQ(bottom->y(), 95);
    EXPECT_EQ(middle->pendingHeight(), 0);

    TFrameSwitcher switcher(form.get());
    switcher.setBounds(10, 20, 300, 200);
    switcher.switchTo(top);
    ASSERT_NE(switcher.area(), nullptr);
    EXPECT_EQ(switcher.area()->parentWidget(), form.get());
    // mapTo() needs the form among the frame's ancestors, so switchTo() must have moved top out of
    // its former parent.
    EXPECT_EQ(QRect(top->mapTo(form.get(), QPoint(0, 0)), top->size()), QRect(10, 20, 300, 200));
    switcher.switchTo(middle);
    EXPECT_TRUE(top->isHidden());
    switcher.setVisible(false);
    EXPECT_TRUE(middle->isHidden());
    EXPECT_TRUE(switcher.area()->isHidden());
    switcher.setVisible(true);
    switcher.setBounds(0, 0, 50, 50);
    QApplication::processEvents();
    EXPECT_EQ(middle->size(), QSize(50, 50));
}

TEST_F(WindowFrameTest, CloseAllEndsEveryStackedWindow)
{
    TWindowFrame* window = openWindow();
    int inner = -1;
    const int outer = runModal(window, [&] {
        TWindowFrame* second = openWindow();
        // Called in the inner loop, it ends both. The inner one returns first, so the second
        // window is deleted while the outer loop is still on the stack.
        inner = runModal(second, [&] { form->closeAllWindowFrames(); });
        delete second;
    });
    EXPECT_EQ(inner, wrClose);
    EXPECT_EQ(outer, wrClose);
    delete window;
    EXPECT_EQ(form->backdrop(), nullptr);
}

TEST_F(WindowFrameTest, BodyPartsAndHostLinks)
{
    TWindowFrame* window = openWindow(false);
    TContentFrame* content = window->contentFrame();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->hostWindowFrame(), window);
    EXPECT_EQ(window->getHostForm(), form.get());
    EXPECT_EQ(content->getHostForm(), form.get()) << "through the window's panel";
    QWidget plain;
    EXPECT_EQ(TContentFrame(&plain).getHostForm(), nullptr) << "in no content form";
    // Answers true while the window is still enabled and false when it is disabled already, as the
    // second call shows.
    EXPECT_TRUE(content->setHostWindowEnabled(false));
    EXPECT_FALSE(window->isEnabled());
    EXPECT_FALSE(content->setHostWindowEnabled(false));
    content->setHostWindowEnabled(true);

    window->show();
    QWidget* panel = window->addPanelBelowTitle();
    QPlainTextEdit* memo = window->addMemo();
    window->resize(400, 400);
    QCoreApplication::processEvents();
    EXPECT_EQ(panel->y(), window->windowBar()->geometry().bottom() + 1 + 4);
    EXPECT_LE(memo->geometry().bottom(), window->footPanel()->y());
    EXPECT_GT(memo->height(), 0);

    // Deleting the content first checks that the window forgets its pointer instead of keeping one
    // to a freed frame.
    delete content;
    EXPECT_EQ(window->contentFrame(), nullptr);
    delete window;
}

// Pictures of a framed window over the faded backdrop, for looking at by eye; written only when asked.
TEST_F(WindowFrameTest, HarnessPictures)
{
    const QString folder = qEnvironmentVariable("MORVEK_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "set MORVEK_SCREENSHOT_DIR to write the pictures";
    for (QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        form->resize(size);
        auto* grid = new TStringGrid(form.get());
        grid->setGeometry(20, 20, size.width() / 2, size.height() - 80);
        grid->setColCount(4);
        grid->setRowCount(30);
        for (int r = 0; r < 30; ++r)
            for (int c = 0; c < 4; ++c)
                grid->setCell(c, r,
                              r == 0 ? QStringLiteral("Column %1").arg(c) : QStringLiteral("K-%1/%2").arg(r).arg(c));
        WordWrapUnit::autoSizeGridColumns(grid, true, 300);
        // The grid has to be filled and shown before the window is opened, because the backdrop is
        // a frozen picture of the form as it was then.
        grid->show();
        auto* content = new TContentFrame(form.get());
        content->setDesignSize(480, 220);
        content->addGradientBackground();
        TWindowFrame* window = content->showInWindowFrame(form.get(), 2, true);
        TTextArea area;
        area.setup(content, content->font(), 16, 16, 440);
        area.addMultiLineText(QStringLiteral("The key K-17 is handed back by Anna Berg & Sohn. Its holder list and the "
                                             "history log are updated when you confirm.\nPrint a receipt afterwards?"));
        window->setTitle(QStringLiteral("Key return"), langEnglish);
        window->addFootGradient();
        window->fullscreenButton()->show();
        // The picture is taken inside the loop, since window and backdrop are gone from the form
        // after the close; the OK click then ends the loop.
        runModal(window, [&] {
            form->grab().save(
                QDir(folder).filePath(QStringLiteral("framed-window-%1x%2.png").arg(size.width()).arg(size.height())));
            window->okButton()->click();
        });
        delete window;
        TWaitPanel* wait = WaitPanelUnit::showWaitPanel(form.get(), QStringLiteral("Importing 1,200 keys ..."),
                                                        QStringLiteral("Abbrechen"));
        wait->setProgressMax(100);
        wait->setProgressPos(40);
        form->grab().save(
            QDir(folder).filePath(QStringLiteral("wait-panel-%1x%2.png").arg(size.width()).arg(size.height())));
        delete wait;
        // Removed before the next size, or the old grid would still be on the form in the second
        // set of pictures.
        delete grid;
    }
}
