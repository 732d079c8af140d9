// The windows the program keeps for the whole run (made on first use, hidden when closed and shown again) open a
// second and a third time as they did the first, and close each time: by the Escape key, by their own button and
// by the window manager's close, pressed as the user presses them.

#include "exchange/BookingUnit.h"
#include "exchange/ExchangeServices.h"
#include "pages/FrameKeysUnit.h"
#include "pages/PagesUnit.h"
#include "platform/Dialogs.h"
#include "shell/ImportServices.h"
#include "shell/MorvekForm.h"
#include "shell/PageServices.h"
#include "shell/PersonServices.h"
#include "shell/PrintServices.h"
#include "shell/ToolServices.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "shell/ViewServices.h"
#include "shell/WindowFrameUnit.h"
#include "store/RunStateUnit.h"
#include "tests/mainroad/MainWindowSession.h"
#include "tests/pages/PagesTestSupport.h"
#include "tools/BasketGridUnit.h"
#include "tools/BasketTableUnit.h"
#include "tools/BasketWinUnit.h"
#include "tools/ToolsUnit.h"
#include "views/KeysHoldersUnit.h"
#include "views/ViewsUnit.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>
#include <functional>

using morvek::test::KeysFixture;

namespace {

enum class Closing
{
    EscapeKey,
    OwnButton,
    WindowManager,
};

const char* nameOf(Closing how)
{
    switch (how) {
    case Closing::EscapeKey:
        return "Escape";
    case Closing::OwnButton:
        return "its button";
    default:
        return "the window manager";
    }
}

// The shown top-level window of that name.
QWidget* shownWindow(const char* name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == QLatin1String(name))
            return w;
    return nullptr;
}

// What the user's close reaches: the key goes to the widget holding the focus (else the window), the click to the
// button, the window manager's close to the window, as the platform delivers it.
void closeAsUser(QWidget* window, Closing how, const char* button)
{
    switch (how) {
    case Closing::EscapeKey: {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus && window->isAncestorOf(focus) ? focus : window, Qt::Key_Escape);
        break;
    }
    case Closing::OwnButton:
        if (auto* b = window->findChild<QPushButton*>(QLatin1String(button)); b && b->isVisible())
            QTest::mouseClick(b, Qt::LeftButton);
        else
            ADD_FAILURE() << "no button " << button;
        break;
    case Closing::WindowManager: {
        QCloseEvent close;
        QSpontaneKeyEvent::setSpontaneous(&close);
        // To the window's native side, as the platform sends it (sendEvent would take the window system's mark
        // off); the window then closes the widget as it does on the window manager's request.
        QApplication::instance()->notify(window->windowHandle(), &close);
        break;
    }
    }
}

// Closes the window once it is up, from inside the loop the opening runs; a window that does not come up, or does not
// close before it is taken for hung, is closed by force afterwards (the test would wait for ever) and the failure
// recorded.
class Closer : public QObject
{
public:
    Closer(std::function<QWidget*()> find, Closing how, const char* button)
        : m_find(std::move(find)), m_how(how), m_button(button)
    {
        m_poll.setInterval(5);
        QObject::connect(&m_poll, &QTimer::timeout, this, [this] { step(); });
        m_poll.start();
        m_clock.start();
    }
    bool sawWindow() const { return m_seen; }
    bool closedByUser() const { return m_closed; }
    bool done() const { return !m_poll.isActive(); }

    // The window's own way out when the user's did nothing.
    std::function<void(QWidget*)> forceClose = [](QWidget* w) { w->hide(); };
    // What the test checks of the window once it is up.
    std::function<void(QWidget*)> onShown;

private:
    void step()
    {
        if (!m_seen) {
            QWidget* w = m_find();
            if (!w) {
                if (m_clock.elapsed() > morvek::test::HangMs)
                    m_poll.stop();
                return;
            }
            m_seen = true;
            m_window = w;
            if (onShown)
                onShown(w);
            closeAsUser(w, m_how, m_button);
            m_clock.restart();
            return;
        }
        if (!m_window || !m_window->isVisible()) {
            m_closed = true;
            m_poll.stop();
        } else if (m_clock.elapsed() > morvek::test::HangMs) {
            m_poll.stop();
            forceClose(m_window);
        }
    }

    std::function<QWidget*()> m_find;
    Closing m_how;
    const char* m_button;
    QTimer m_poll;
    QElapsedTimer m_clock;
    QPointer<QWidget> m_window;
    bool m_seen = false;
    bool m_closed = false;
};

class KeptWindowsTest : public KeysFixture
{
protected:
    void SetUp() override
    {
        KeysFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(morvek::test::showOnKeysPage(form, dialogs, user));
        form.activateWindow();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        morvek::test::emptyBasket();
        form.hide();
        morvek::test::removeProgramServices();
        shell::setImportServices(nullptr);
        platform::setDialogs(&m_ui->dialogs);
        KeysFixture::TearDown();
    }

    // The user's key for the command, pressed in the main window where the keyboard is (the window manager gives
    // it back to the main window when a window closed; the offscreen platform does not).
    void press(const QKeySequence& keys)
    {
        if (!QApplication::activeModalWidget() && QApplication::activeWindow() != &form)
            QApplication::setActiveWindow(&form);
        QWidget* focus = QApplication::focusWidget();
        QWidget* target = focus && focus->window() == &form ? focus : &form;
        QTest::keySequence(target, keys);
    }

    // A window of its own belongs to the main window: the window manager keeps it in front of the main window
    // (also when that is activated) and takes it along, which it does only for a window of a dialog kind with the
    // main window as its transient parent.
    void expectOwnedByMainWindow(QWidget* window)
    {
        ASSERT_TRUE(window && window->isWindow());
        const QWindow* handle = window->windowHandle();
        ASSERT_NE(handle, nullptr) << window->objectName().toStdString();
        EXPECT_EQ(handle->transientParent(), form.windowHandle()) << window->objectName().toStdString();
        EXPECT_TRUE(handle->type() == Qt::Dialog || handle->type() == Qt::Tool)
            << window->objectName().toStdString() << " is of kind " << int(handle->type());
    }

    platform::ScriptedDialogs dialogs;
    TMorvekForm form;
};

struct TKeptWindow
{
    const char* name;
    // The menu item that opens it; its shortcut is pressed where it has one.
    const char* menuItem;
    std::function<QWidget*(TMorvekForm&)> find;
    const char* closeButton;
    bool framed = false;
};

std::vector<TKeptWindow> keptWindows()
{
    const auto topLevel = [](const char* name) { return [name](TMorvekForm&) { return shownWindow(name); }; };
    return {
        {"locking plan", "Plan1", topLevel("PlanForm"), "CloseBtn"},
        {"stock list", "KeyBox1", topLevel("KeyBoxForm"), "EscBtn"},
        {"barcode search", "Barcode1", topLevel("BarcodeForm"), "CancelBtn"},
        {"floor plan", "Floorplan1", topLevel("FloorplanForm"), "CloseBtn"},
        {"relations", "Relations1", topLevel("RelationsForm"), "CloseBtn"},
        {"change log", "ChangeLog1", topLevel("ChangeLogForm"), "CloseBtn"},
        {"search", "Seek1", topLevel("FindForm"), "CancelBtn"},
        {"keys and holders", "KeysAndHoldersMenu1",
         [](TMorvekForm& form) -> QWidget* {
             for (auto* frame : form.findChildren<TKeysAndHoldersFrame*>())
                 if (frame->isVisible() && frame->hostWindowFrame())
                     return frame->hostWindowFrame();
             return nullptr;
         },
         "WindowCloseBtn", true},
    };
}

TEST_F(KeptWindowsTest, EachKeptWindowOpensAndClosesThreeTimesInOneRun)
{
    for (const TKeptWindow& kept : keptWindows()) {
        QAction* item = form.menuAction(QString::fromLatin1(kept.menuItem));
        ASSERT_NE(item, nullptr) << kept.menuItem;
        for (int opening = 1; opening <= 3; ++opening) {
            // A framed window lives inside the main window: the window manager cannot close it on its own.
            const Closing how = opening == 1 ? Closing::EscapeKey
                                : opening == 2 || kept.framed ? Closing::OwnButton
                                                              : Closing::WindowManager;
            SCOPED_TRACE(std::string(kept.name) + ", opening " + std::to_string(opening) + ", closed by " +
                         nameOf(how));
            Closer closer([&] { return kept.find(form); }, how, kept.closeButton);
            if (!kept.framed)
                closer.onShown = [this](QWidget* w) { expectOwnedByMainWindow(w); };
            closer.forceClose = [](QWidget* w) {
                if (auto* dialog = qobject_cast<QDialog*>(w))
                    dialog->reject();
                else if (auto* frame = qobject_cast<TWindowFrame*>(w))
                    frame->closeWithResult(wrClose);
            };
            if (item->shortcut().isEmpty())
                item->trigger();
            else
                press(item->shortcut());
            ASSERT_TRUE(QTest::qWaitFor([&] { return closer.done(); }, 15000));
            EXPECT_TRUE(closer.sawWindow()) << "the window did not open";
            EXPECT_TRUE(closer.closedByUser()) << "the window stayed open";
            QApplication::processEvents();
            // The main window takes the user's input again.
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        }
    }
}

// A window the user moved opens where he left it, by its frame: the stock list was centred anew by a guess of its
// frame at each opening, which put it lower than it was left.
TEST_F(KeptWindowsTest, TheStockListOpensAgainWhereItWasLeft)
{
    QAction* item = form.menuAction(QStringLiteral("KeyBox1"));
    ASSERT_NE(item, nullptr);
    QPoint left, opened;
    for (int opening = 1; opening <= 3; ++opening) {
        SCOPED_TRACE(opening);
        Closer closer([] { return shownWindow("KeyBoxForm"); }, Closing::OwnButton, "EscBtn");
        closer.onShown = [&](QWidget* w) {
            if (opening == 1) {
                // Moved as the window manager moves it: the platform window goes, the widget learns of it.
                left = w->frameGeometry().topLeft() - QPoint(37, 23);
                w->windowHandle()->setFramePosition(left);
                EXPECT_TRUE(QTest::qWaitFor([&] { return w->frameGeometry().topLeft() == left; }, 2000));
            }
            opened = w->frameGeometry().topLeft();
        };
        press(item->shortcut());
        ASSERT_TRUE(QTest::qWaitFor([&] { return closer.done(); }, 15000));
        ASSERT_TRUE(closer.closedByUser());
        if (opening > 1) {
            EXPECT_EQ(opened, left);
        }
    }
}

// The basket is no modal window: F9 shows and hides it, the window manager's close hides it too, and it comes back
// each time.
TEST_F(KeptWindowsTest, TheBasketShowsAndHidesThreeTimesInOneRun)
{
    for (int opening = 1; opening <= 3; ++opening) {
        SCOPED_TRACE(opening);
        press(Qt::Key_F9);
        ASSERT_TRUE(QTest::qWaitFor([] { return BasketWinUnit::basketShown(); }, 2000));
        if (opening == 2)
            closeAsUser(BasketWinUnit::BasketForm(), Closing::WindowManager, nullptr);
        else
            press(Qt::Key_F9);
        EXPECT_TRUE(QTest::qWaitFor([] { return !BasketWinUnit::basketShown(); }, 2000));
    }
}

// "Remember" shows the basket in front of the main window and gives the keyboard back to the main window; the
// basket stays the main window's own window when F9 hides and shows it again. So does the sample data window.
TEST_F(KeptWindowsTest, TheBasketAndTheSampleDataWindowBelongToTheMainWindow)
{
    form.switchToPage(shell::pgKeys, true);
    auto* keys = dynamic_cast<TFrameKeys*>(UnitMorvek100Win::getFrameOfPage(shell::pgKeys));
    ASSERT_NE(keys, nullptr);
    keys->showRecord(key);
    press(QKeySequence(Qt::CTRL | Qt::Key_M));
    ASSERT_TRUE(QTest::qWaitFor([] { return BasketWinUnit::basketShown(); }, 2000));
    TBasketForm* basket = BasketWinUnit::BasketForm();
    ASSERT_TRUE(basket->Grid->hasAnyItems());
    expectOwnedByMainWindow(basket);
    EXPECT_EQ(QApplication::activeWindow(), &form) << "the keyboard stays in the main window";
    for (int f9 = 0; f9 < 2; ++f9)
        press(Qt::Key_F9);
    ASSERT_TRUE(BasketWinUnit::basketShown());
    expectOwnedByMainWindow(basket);

    form.menuAction(QStringLiteral("RandomData1"))->trigger();
    QWidget* generator = shownWindow("DemoDataForm");
    ASSERT_NE(generator, nullptr);
    expectOwnedByMainWindow(generator);
    generator->close();
}

// The import's Bookings window is kept too; the locking plan opened right after it closed takes the user's keys.
TEST_F(KeptWindowsTest, TheLockingPlanRightAfterTheBookingsWindowCloses)
{
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        Closer bookings([] { return shownWindow("BookingForm"); }, Closing::OwnButton, "CancelBtn");
        bookings.onShown = [this](QWidget* w) { expectOwnedByMainWindow(w); };
        BookingUnit::showBookings({QStringLiteral("Datum\tAktion"), QStringLiteral("2026-12-01\tAusgabe")});
        ASSERT_TRUE(QTest::qWaitFor([&] { return bookings.done(); }, 5000));
        ASSERT_TRUE(bookings.closedByUser());
        Closer plan([] { return shownWindow("PlanForm"); }, Closing::EscapeKey, "CloseBtn");
        plan.forceClose = [](QWidget* w) { static_cast<QDialog*>(w)->reject(); };
        press(Qt::Key_F7);
        ASSERT_TRUE(QTest::qWaitFor([&] { return plan.done(); }, 15000));
        EXPECT_TRUE(plan.sawWindow());
        EXPECT_TRUE(plan.closedByUser()) << "the locking plan stayed open";
    }
}

} // namespace
