/*
 * Drives the real main window, TMorvekForm, through its start, page switches, menu commands, login
 * and logout, with fake pages and services that record the calls reaching them. Plain tests feed
 * the layout and rule functions tables of inputs and results. The fixtures build on each other:
 * the first starts the window with no user data, LoginCycleTest puts it over a data folder holding
 * one user, and SwapTest and HelpPageTest add to that. A form is started with afterFormCreate1,
 * which places the window, and then afterFormCreate2, which makes the first page. Much of what the
 * code touches is global (program settings, run state, parameters, language, hooks), so a test
 * that changes such a value puts it back itself or leaves it to TearDown.
 */
#include "shell/MorvekForm.h"

#include "foundation/FileCtrl2.h"
#include "foundation/LngUnit.h"
#include "foundation/LngUnitForms.h"
#include "foundation/ParamsUnit.h"
#include "foundation/PgmSetUnit.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/PowerEvents.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ContentFrameUnit.h"
#include "shell/MorvekMain.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "shell/WaitPanelUnit.h"
#include "shell/WindowFrameUnit.h"
#include "shell/wmCopyDataUnit.h"
#include "store/HistoryUnit.h"
#include "store/ItemLockUnit.h"
#include "store/LogFilesUnit.h"
#include "store/MandantUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RegistryUnit.h"
#include "store/RunStateUnit.h"
#include "store/SettingsStoreUnit.h"
#include "store/UnitMorvek100/Documents.h"
#include "store/UnitMorvek100/HistoryFiles.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/ViewSort.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "store/UserAuthUnit.h"
#include "store/UserCommandUnit.h"
#include "tests/shell/fakes/ServiceFakes.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/ScopedLanguage.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMap>
#include <QMenuBar>
#include <QScreen>
#include <QStandardPaths>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace morvek::test;
using MorvekFormLayout::pageAreaOf;
using MorvekFormLayout::placementOfState;

namespace {

// One stored window state and the placement it must give inside a work area. With centre set,
// bounds is not compared, because the state then gives no position to check.
struct PlacementCase
{
    const char* state;
    QRect workArea;
    QRect bounds;
    bool maximise;
    bool centre;
};

TEST(MorvekFormLayoutTest, StoredStatesPlaceTheWindowWithinItsLimits)
{
    // Sizes are raised to 789 x 533 and cut to the work area, then the window is moved inside it.
    // "3000;0;900;600" on 1920 x 1080 goes to x 1020, which is 1920 - 900, and a number that
    // cannot be read, as "abc", counts as 0. "1" and the empty state maximise, with normal bounds
    // 100 in from each side: 1920 - 200 = 1720 wide. On 800 x 600 that would leave 600 x 400, so
    // the least size wins and the window moves to (800 - 789, 600 - 533) = (11, 67).
    const PlacementCase cases[] = {
        {"10;20;500;300", {0, 0, 800, 600}, {10, 20, 789, 533}, false, false},
        {"3000;0;900;600", {0, 0, 1920, 1080}, {1020, 0, 900, 600}, false, false},
        {"-4;abc;1000;2000", {0, 0, 1920, 1080}, {0, 0, 1000, 1080}, false, false},
        {"100;900;900;600", {0, 0, 1920, 1080}, {100, 480, 900, 600}, false, false},
        // A panel above the work area: the title bar stands below it, never above the screen's top.
        {"0;0;1280;800", {0, 30, 1280, 770}, {0, 30, 1280, 770}, false, false},
        {"10;20;900", {0, 0, 1920, 1080}, {}, false, true},
        {"1", {0, 0, 1920, 1080}, {100, 100, 1720, 880}, true, false},
        {"", {0, 30, 1280, 770}, {100, 130, 1080, 570}, true, false},
        {"", {0, 0, 800, 600}, {11, 67, 789, 533}, true, false},
    };
    for (const PlacementCase& c : cases) {
        const auto p = placementOfState(QString::fromLatin1(c.state), c.workArea);
        EXPECT_EQ(p.maximise, c.maximise) << c.state;
        EXPECT_EQ(p.centre, c.centre) << c.state;
        if (!c.centre) {
            EXPECT_EQ(p.bounds, c.bounds) << c.state;
        }
    }
}

// Three layouts are told apart: narrower than the pages' least width, with no margins at all; at
// the least size, with the tabs centred; and roomy, with a margin of 10 at each side and 15 at the
// top.
TEST(MorvekFormLayoutTest, PageAreaFillsTheWindowAboveItsLeastSize)
{
    // Below the pages' least size the area is the window's: an area beyond its edge cut the pages' lowest rows off.
    const auto narrow = pageAreaOf(700, 500);
    // At a width of 700 the tab row takes the full width. The frames start at 42, right under it,
    // and keep one pixel free at the left, the right and the bottom: 700 - 2 = 698 and 500 - 42 -
    // 1 = 457.
    EXPECT_EQ(narrow.pageControl, QRect(0, 0, 700, 42));
    EXPECT_EQ(narrow.frames, QRect(1, 42, 698, 500 - 43));
    EXPECT_EQ(narrow.bevel, QRect(0, 40, 700, 500 - 40));
    EXPECT_EQ(narrow.bottomPanelHeight, 0);
    // The least window (801 x 533) below its menu bar: the tabs at the top, the pages down to the window's edge.
    const auto least = pageAreaOf(801, 512);
    // The 789 wide tab row is centred in 801, so (801 - 789) / 2 = 6 is left on both sides. The
    // frames lie one pixel further in, at 7 with a width of 787.
    EXPECT_EQ(least.pageControl, QRect(6, 0, 789, 42));
    EXPECT_EQ(least.frames, QRect(7, 42, 787, 512 - 42 - 1));
    // QRect::bottom() is top + height - 1, so 511 is the last pixel row of a 512 high area.
    EXPECT_EQ(least.bevel.bottom(), 511);

    const auto wide = pageAreaOf(1280, 770);
    // Of the 770 rows 15 stay free above and 15 below, which leaves a box of 740. The coloured
    // area begins 48 below the top of that box, at 15 + 48 = 63, and is 740 - 48 = 692 high.
    EXPECT_EQ(wide.pageControl, QRect(10, 15, 1260, 42));
    EXPECT_EQ(wide.colourImage, QRect(0, 63, 1280, 740 - 48));
    EXPECT_EQ(wide.bottomPanelHeight, 770 - 15 - 740);

    // A large window is filled: no box of a fixed size in its middle.
    const auto huge = pageAreaOf(2000, 1400);
    // The same margins as at 1280 x 770, so the extra room goes to the pages: 2000 - 20 = 1980
    // wide, and the bevel is 1400 - 30 - 40 = 1330 high.
    EXPECT_EQ(huge.pageControl.width(), 2000 - 20);
    EXPECT_EQ(huge.bevel.height(), 1400 - 30 - 40);
    EXPECT_EQ(huge.pageControl.topLeft(), QPoint(10, 15));
}

// Fixture for the bare window: fake pages, a home folder of its own and no data folder set by the
// fixture. Tests build the form themselves, so that they can write a stored state or parameters
// before afterFormCreate1 reads them.
class MorvekFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The whole settings record is copied before the first change, so TearDown undoes whatever
        // a test sets in it, not just the registry key.
        m_saved = PgmSet();
        PgmSet().registryKey = QStringLiteral("Software\\Velmo\\Morvek");
    }
    void TearDown() override
    {
        PgmSet() = m_saved;
        MandantUnit::dataRoot().clear();
        ParamsUnit::pgmParams() = TPgmParams(QStringList());
    }
    TPgmSet m_saved;

    // The order of these members matters: scopedPages refers to pages and so has to come after it,
    // and on destruction it goes first, while the fake pages still exist. All of them are ready
    // before SetUp runs and outlive TearDown.
    ScopedUi ui;
    ScopedHome home;
    FakePageServices pages;
    ScopedPageServices scopedPages{pages};
};

// Follows the list of made pages and the calls each fake page records. A page is made when it is
// first asked for, and a later switch to it finds the same page without another initPage.
TEST_F(MorvekFormTest, PagesAreMadeOnceOnFirstUseWithTheirSetUp)
{
    TMorvekForm form;
    form.afterFormCreate1();
    ASSERT_TRUE(form.afterFormCreate2(nullptr));
    EXPECT_EQ(pages.made, QList<int>{0});
    EXPECT_EQ(form.loginPage(), pages.page(0));
    EXPECT_EQ(form.frameSwitcher().current(), pages.page(0));
    EXPECT_TRUE(pages.page(0)->isVisible());
    // The start language captions the login page again.
    EXPECT_EQ(pages.page(0)->calls, (QStringList{"initLayout", "translateTexts"}));
    // The loop stops at 11 because page 12, the help, keeps its tab before the login.
    for (int page = 1; page < 12; ++page)
        EXPECT_FALSE(form.PageControl->isTabVisible(page)) << page;

    // A hidden tab is shown only with force; the page is made either way.
    form.switchToPage(shell::pgKeys, false);
    // Page 5 was made and set up although its tab is hidden, but the tab widget and the visible
    // page stay at the login.
    EXPECT_EQ(form.PageControl->currentIndex(), 0);
    EXPECT_EQ(pages.made, (QList<int>{0, 5}));
    EXPECT_EQ(pages.page(5)->calls, (QStringList{"initPage", "setBrowseState:4", "refreshPage"}));
    form.switchToPage(shell::pgKeys, true);
    EXPECT_EQ(form.PageControl->currentIndex(), 5);
    EXPECT_TRUE(pages.page(5)->isVisible());
    EXPECT_FALSE(pages.page(0)->isVisible());

    // Through the registry the pages and tools reach the window.
    UnitMorvek100Win::OnSwitchToPage(shell::pgHelp, true);
    UnitMorvek100Win::OnSwitchToPage(shell::pgDoors, true);
    // PreviousPage takes the page that was left, except when that page is the help. Going 5, help,
    // doors leaves 5 in it, and going doors, help, keys below leaves 2, the doors page.
    EXPECT_EQ(UnitMorvek100Win::PreviousPage, 5);
    UnitMorvek100Win::OnSwitchToPage(shell::pgHelp, true);
    form.PageControl->setCurrentIndex(shell::pgKeys);
    EXPECT_EQ(UnitMorvek100Win::PreviousPage, 2);
    EXPECT_EQ(form.frameSwitcher().current(), pages.page(5));

    form.PageControl->setCurrentIndex(shell::pgCyls);
    EXPECT_EQ(UnitMorvek100Win::PreviousPage, 5);
    // The list keeps the order of first use: login, keys, help, doors, cylinders. The repeated
    // visits to help and keys in between added nothing.
    EXPECT_EQ(pages.made, (QList<int>{0, 5, 12, 2, 3}));
    EXPECT_EQ(pages.page(3)->calls, (QStringList{"initPage", "refreshPage"}));
    EXPECT_EQ(pages.page(5)->calls.count("initPage"), 1);

    UnitMorvek100Win::OnSetPagesVisible(false);
    EXPECT_FALSE(form.PageControl->isVisible());
    // Hiding the pages takes the current page away together with the tab row, and showing them
    // again brings back the same page without a switch.
    EXPECT_FALSE(pages.page(3)->isVisible());
    UnitMorvek100Win::OnSetPagesVisible(true);
    EXPECT_TRUE(pages.page(3)->isVisible());
}

TEST_F(MorvekFormTest, PageAreaFollowsTheClientArea)
{
    TMorvekForm form;
    form.afterFormCreate1();
    ASSERT_TRUE(form.afterFormCreate2(nullptr));
    // With no stored state the start maximises the window, so it has to be made normal before a
    // geometry of the test's own can hold.
    form.showNormal();
    form.setGeometry(0, 0, 700, 500);
    // The client area begins below whatever the window has at its top, so expected positions are
    // moved down by top and the height left for the pages is 500 - top.
    const int top = form.clientRect().top();
    EXPECT_EQ(form.PageControl->geometry(), QRect(0, top, 700, 42));
    const QWidget* login = pages.page(0);
    // The login page's place is mapped into the form's coordinates, because its own geometry() is
    // relative to its parent and would not show where it lies in the window.
    EXPECT_EQ(QRect(login->mapTo(&form, QPoint(0, 0)), login->size()), QRect(1, top + 42, 698, 500 - top - 43));
}

// The menu bar comes at the login, after the pages were laid out and with no resize to follow: from the start the
// tabs lie below it as the page layout places them in the client area under the menu, never under the menu, at
// the least size, maximised and where a stored state put the window.
TEST_F(MorvekFormTest, TheTabsLieBelowTheMenuFromTheStartWithoutAResize)
{
    for (const char* state : {"0;0;801;533", "1", "10;10;780;580"}) {
        SCOPED_TRACE(state);
        // Written before the form is made, since afterFormCreate1 reads it to place the window.
        // "10;10;780;580" is narrower than the least width, so this turn also passes through the
        // raise to 789.
        ASSERT_TRUE(RegistryUnit::writeRegString(false, QStringLiteral("WindowState"), QString::fromLatin1(state)));
        TMorvekForm form;
        form.afterFormCreate1();
        ASSERT_TRUE(form.afterFormCreate2(nullptr));
        QApplication::processEvents();
        ASSERT_TRUE(form.MainMenu1->isVisible());
        const int below = form.MainMenu1->geometry().bottom() + 1;
        // A menu bar without height would put below at 1 or less, and the comparisons that follow
        // would then prove nothing about the room under it.
        ASSERT_GT(below, 1);
        // The expected layout is worked out by the same function the form uses, for the height
        // that is left under the menu, and then moved down by that menu's height.
        const MorvekFormLayout::TPageArea area = pageAreaOf(form.width(), form.height() - below);
        EXPECT_EQ(form.PageControl->geometry(), area.pageControl.translated(0, below));
        EXPECT_GE(form.PageControl->geometry().top(), below);
        EXPECT_EQ(form.frameSwitcher().current()->mapTo(&form, QPoint(0, 0)).y(), area.frames.top() + below);

        // Hidden and shown again, the menu gives its room to the pages and takes it back at once.
        form.MainMenu1->hide();
        // Compared with no event processing in between: the layout has to be done by the time
        // hide() and show() return.
        EXPECT_EQ(form.PageControl->geometry(), pageAreaOf(form.width(), form.height()).pageControl);
        form.MainMenu1->show();
        EXPECT_EQ(form.PageControl->geometry(), area.pageControl.translated(0, below));
    }
}

// Where the page tabs outgrow the window, the row scrolled to bring the current page's tab into view and showed the
// first tab cut at its left edge ("chließgruppen" after a booking had passed the transfer page): at the least window
// size, with every page offered and the longest captions the record-class words give, every tab stays whole and
// within the row whichever page is shown.
TEST_F(MorvekFormTest, EveryPageTabStaysWholeAtTheLeastWindowSize)
{
    // 801 x 533 is the narrowest window in these tests, so if the captions fit here, the row needs
    // no scrolling at this size.
    ASSERT_TRUE(RegistryUnit::writeRegString(false, QStringLiteral("WindowState"), QStringLiteral("0;0;801;533")));
    TMorvekForm form;
    form.afterFormCreate1();
    ASSERT_TRUE(form.afterFormCreate2(nullptr));
    UnitMorvek100Win::OnSetPagesVisible(true);
    const char* const captions[] = {"Login",    "Gebäude",           "Türen",       "Schließzylinder", "Schließgruppen",
                                    "Schlüssel", "Schlüsselschränke", "Mitarbeiter", "Übergabe",        "Fristen",
                                    "Protokoll", "Benutzer",          "Hilfe"};
    for (int page = 0; page < shell::PageCount; ++page) {
        form.PageControl->setTabText(page, QString::fromUtf8(captions[page]));
        // Twelve tabs are offered at once, all but the login, which is the set that takes the most
        // room after a login.
        form.PageControl->setTabVisible(page, page != shell::pgLogin);
    }
    const QTabBar* bar = form.PageControl->tabBar();
    for (const int shown : {int(shell::pgTransfer), int(shell::pgKeys), int(shell::pgHelp), int(shell::pgBuildings),
                            int(shell::pgUsers), int(shell::pgGroups)}) {
        SCOPED_TRACE(shown);
        // A booking shows the transfer page and then the keys page again: the page switch ends in the tab widget.
        form.PageControl->setCurrentIndex(shown);
        QApplication::processEvents();
        // A form that grew to make room for its tabs would pass the checks below without fitting
        // them, so the width is held to the stored one first.
        ASSERT_LE(form.width(), 801);
        // The space beside a caption is asked of the bar's own style, which may give less than
        // usual when the tabs are squeezed. A caption is whole when its text width is at most the
        // tab's width less this space.
        const int margin = bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar);
        const QFontMetrics metrics(bar->font());
        // Shrinking the font is one way to make the tabs fit, and 7 points is the least at which
        // they still count as readable here.
        EXPECT_GE(bar->font().pointSizeF(), 7.0);
        for (int page = shell::pgLogin + 1; page < shell::PageCount; ++page) {
            SCOPED_TRACE(captions[page]);
            const QRect tab = bar->tabRect(page);
            EXPECT_GE(tab.left(), 0);
            EXPECT_LE(tab.right(), bar->width() - 1);
            // The right edge is also measured in the form's coordinates, because a bar wider than
            // the tab widget would pass the check against its own width and still be cut by the
            // window.
            EXPECT_LE(bar->mapTo(&form, tab.topRight()).x(), form.PageControl->geometry().right());
            EXPECT_LE(metrics.horizontalAdvance(bar->tabText(page)), tab.width() - margin);
        }
    }

    // With room for them the tabs look as the style draws them again.
    form.showNormal();
    form.setGeometry(0, 0, 1280, 800);
    QApplication::processEvents();
    // At 1280 wide any narrowing has to be taken back: the font is the tab widget's again, and the
    // spacing equals that of a plain QTabWidget no one has adjusted.
    EXPECT_EQ(bar->font(), form.PageControl->font());
    QTabWidget plain;
    EXPECT_EQ(bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar),
              plain.tabBar()->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, plain.tabBar()));
    // The login tab is hidden, so the buildings tab is the first in the row and starts at 0 when
    // nothing has scrolled.
    EXPECT_EQ(bar->tabRect(shell::pgBuildings).left(), 0);
}

TEST_F(MorvekFormTest, WindowStateIsSavedAtCloseAndAppliedAtTheNextStart)
{
    {
        // The first window lives in a block of its own, so it is closed and destroyed before the
        // second one reads what it stored.
        TMorvekForm form;
        form.afterFormCreate1();
        EXPECT_TRUE(form.isMaximized());
        ASSERT_TRUE(form.afterFormCreate2(nullptr));
        form.showNormal();
        // The position is the frame's, the size the inside's.
        form.applyWindowState(QStringLiteral("4;5;500;300"));
        // 500 x 300 is below the least size and becomes 789 x 533 at the same position. The state
        // saved at close is therefore "4;5;789;533", not the text that was applied.
        EXPECT_EQ(QRect(form.pos(), form.size()), QRect(4, 5, 789, 533));
        EXPECT_TRUE(form.close());
    }
    QString stored;
    RegistryUnit::readRegString(stored, false, QStringLiteral("WindowState"));
    EXPECT_EQ(stored, QStringLiteral("4;5;789;533"));

    TMorvekForm again;
    again.afterFormCreate1();
    EXPECT_EQ(again.storedWindowState(), stored);
    EXPECT_EQ(QRect(again.pos(), again.size()), QRect(4, 5, 789, 533));
    // A maximised window is stored as the single figure "1", without a position or size.
    again.setWindowState(Qt::WindowMaximized);
    EXPECT_EQ(again.getWindowStateText(), QStringLiteral("1"));

    // A state without its height centres the window, at least at the size its pages need.
    again.showNormal();
    // Made smaller than the least size first, so that the two checks below can pass only if
    // applying the state enlarged it.
    again.resize(300, 200);
    again.applyWindowState(QStringLiteral("10;20;900"));
    EXPECT_GE(again.width(), MorvekFormLayout::MinWidth);
    EXPECT_GE(again.height(), MorvekFormLayout::MinHeight);
}

TEST_F(MorvekFormTest, ASecondStartBringsTheWindowBackAsItWasLeftAndWhollyOnTheScreen)
{
    TMorvekForm form;
    form.afterFormCreate1();
    ASSERT_TRUE(form.isMaximized());
    TReceiveForm receiver;
    // The receiver hands its messages to the form just as a second start of the program would
    // cause it to, so no second process is needed.
    receiver.setCallback([&form](TReceiveForm& r) { form.onCommReceived(r); });
    // Both flags are set at once: the window was maximised when it was minimised. Coming back has
    // to clear the minimised flag alone.
    form.setWindowState(Qt::WindowMaximized | Qt::WindowMinimized);
    receiver.receive(wmCopyDataUnit::KindOtherInstance, {});
    EXPECT_TRUE(form.isMaximized());
    EXPECT_FALSE(form.isMinimized());

    // A window whose title bar went above the screen comes back whole, and is stored as it will be shown.
    const QRect work = form.screen()->availableGeometry();
    form.setWindowState(Qt::WindowNoState);
    // 30 to the left of the work area and 25 above it. The stored text gives the corner of the
    // work area instead and keeps 600 x 400, so the least size is not forced on it here.
    form.setGeometry(QRect(work.topLeft() - QPoint(30, 25), QSize(600, 400)));
    EXPECT_EQ(form.getWindowStateText(), QStringLiteral("%1;%2;600;400").arg(work.left()).arg(work.top()));
    form.setWindowState(Qt::WindowMinimized);
    receiver.receive(wmCopyDataUnit::KindOtherInstance, {});
    EXPECT_FALSE(form.isMinimized());
    // The frame's corner is compared, not the inside's, because the title bar is what has to be
    // within reach. The size is that of the inside and stays 600 x 400.
    EXPECT_EQ(form.frameGeometry().topLeft(), work.topLeft());
    EXPECT_EQ(form.size(), QSize(600, 400));
}

TEST_F(MorvekFormTest, SmallWindowIsCentredAndItsStateNeverSaved)
{
    // The parameters have to be in place before afterFormCreate1, which chooses between the small
    // window and the stored or maximised one.
    ParamsUnit::pgmParams() = TPgmParams(QStringList{QStringLiteral("window=small")});
    TMorvekForm form;
    form.afterFormCreate1();
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_FALSE(form.isMaximized());
    // The small window is at most 1350 x 1130, and on a smaller screen at most the work area. The
    // centre may be off by 3 pixels, which leaves room for rounding and the frame.
    EXPECT_LE(form.width(), 1350);
    EXPECT_LE(form.height(), 1130);
    EXPECT_LE(form.width(), work.width());
    EXPECT_LE(form.height(), work.height());
    EXPECT_NEAR(form.geometry().center().x(), work.center().x(), 3);
    ASSERT_TRUE(form.afterFormCreate2(nullptr));
    EXPECT_TRUE(form.close());
    QString stored;
    RegistryUnit::readRegString(stored, false, QStringLiteral("WindowState"));
    // The home folder is the test's own and starts without a stored state, so an empty text shows
    // that the close wrote none.
    EXPECT_TRUE(stored.isEmpty());
}

// The real window with fake pages over a data folder holding one user.
class LoginCycleTest : public MainStoreFixture
{
protected:
    void SetUp() override
    {
        // The base fixture comes first because it makes the data folder and store that the next
        // lines use. The settings are saved after it, and TearDown runs the other way round, with
        // the base last.
        MainStoreFixture::SetUp();
        m_saved = PgmSet();
        anna = add(1, "anna");
        // The store is closed so that the form opens the data itself, as a program start does. The
        // folder and withLoginPage have to be set before afterFormCreate2, which makes the login
        // page and opens the data.
        db().close();
        PgmSet().dataFolder = folder() + QStringLiteral("/");
        pages.withLoginPage = true;
        form.afterFormCreate1();
        ASSERT_TRUE(form.afterFormCreate2(nullptr));
    }
    void TearDown() override
    {
        PgmSet() = m_saved;
        MandantUnit::dataRoot().clear();
        MandantUnit::currentClient().reset();
        ParamsUnit::pgmParams() = TPgmParams(QStringList());
        // A test that ends the program may leave the terminating mark set, and it is global, so it
        // would carry over into the next test.
        platform::setTerminating(false);
        MainStoreFixture::TearDown();
    }
    // Does what the login page does once a user is accepted: it fills in the run state and then
    // calls the page's onLogin, which the form has set. The failing ASSERT leaves just this
    // helper, not the test that called it.
    void logIn()
    {
        RunStateUnit::runState().LoggedIn = true;
        RunStateUnit::runState().LoggedUserId = anna;
        ASSERT_TRUE(pages.loginPage()->onLogin);
        pages.loginPage()->onLogin();
    }
    // The visible tabs as page numbers in ascending order, so a test can compare the whole set at
    // once and also notices a tab too many.
    QList<int> visibleTabs() const
    {
        QList<int> tabs;
        for (int page = 0; page < shell::PageCount; ++page)
            if (form.PageControl->isTabVisible(page))
                tabs << page;
        return tabs;
    }

    ScopedHome home;
    FakePageServices pages;
    ScopedPageServices scopedPages{pages};
    TMorvekForm form;
    // Record number of the one user, set in SetUp. Tests use it as the logged-in user and as the
    // owner of stored user settings.
    int64_t anna = 0;

private:
    TPgmSet m_saved;
};

TEST_F(LoginCycleTest, WithoutClientsTheDataOpensAndLoginLeadsToTheStartPage)
{
    // The order is the rule: the page is laid out, then asked to prepare the login, and its login
    // box starts last, after the data could be opened.
    EXPECT_EQ(pages.loginPage()->calls, (QStringList{"initLayout", "prepareLogin", "startLoginBox"}));
    ASSERT_NE(UnitMorvek100::openMainDB(), nullptr);
    EXPECT_EQ(form.PageControl->currentIndex(), shell::pgLogin);
    EXPECT_EQ(visibleTabs(), (QList<int>{0, 12}));

    logIn();
    // Default view tabs "111100": buildings, doors, deadlines, history; keys, persons and transfers always.
    EXPECT_EQ(visibleTabs(), (QList<int>{1, 2, 5, 7, 8, 9, 10, 12}));
    EXPECT_EQ(form.PageControl->currentIndex(), shell::pgKeys);
    EXPECT_TRUE(pages.loginPage()->calls.contains("freeNoticePanels"));

    ASSERT_TRUE(form.logout(false));
    EXPECT_FALSE(RunStateUnit::runState().LoggedIn);
    EXPECT_EQ(RunStateUnit::runState().LoggedUserId, 0);
    EXPECT_EQ(form.PageControl->currentIndex(), shell::pgLogin);
    EXPECT_EQ(visibleTabs(), (QList<int>{0, 12}));
    // The first call came at the start in SetUp, the second from this logout, so going back to the
    // login page runs the same preparation again.
    EXPECT_EQ(pages.loginPage()->calls.count("prepareLogin"), 2);
    // The data of the next login is opened again.
    EXPECT_EQ(pages.loginPage()->calls.count("startLoginBox"), 2);
}

TEST_F(LoginCycleTest, BlockedChangesHideTheTransferTab)
{
    // Set before the login, because the tabs are chosen while onLogin runs.
    RunStateUnit::runState().ChangesBlocked = true;
    logIn();
    EXPECT_FALSE(form.PageControl->isTabVisible(shell::pgTransfer));
}

TEST_F(LoginCycleTest, LogoutIsRefusedWhileEditingUnlessForced)
{
    logIn();
    FakePage* keys = pages.page(shell::pgKeys);
    ASSERT_NE(keys, nullptr);
    // An edit state other than 0 marks the page as being edited. An unforced logout then gives
    // false and changes nothing, while a forced one cancels the edit and goes through.
    keys->setEditState(1);
    EXPECT_FALSE(form.logout(false));
    EXPECT_TRUE(RunStateUnit::runState().LoggedIn);
    EXPECT_EQ(form.PageControl->currentIndex(), shell::pgKeys);

    EXPECT_TRUE(form.logout(true));
    EXPECT_TRUE(keys->calls.contains("cancelEdit"));
    EXPECT_FALSE(RunStateUnit::runState().LoggedIn);
}

TEST_F(LoginCycleTest, LastItemsAreShownAfterLoginAndClearedAtLogout)
{
    const int64_t key = add(4, "K1");
    {
        // The bracket is declared after the write access and so ends before it, while writing is
        // still allowed. Both end with this block, before the logout.
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        db().setValue(anna, "LastItems", QByteArray::number(static_cast<qint64>(key)));
    }
    ASSERT_TRUE(form.logout(true));
    logIn();
    // The page takes the record from LastItems after the login, which also shows that the logout
    // before it left the field as it was written.
    EXPECT_EQ(pages.page(shell::pgKeys)->currentId(), key);
    const qint64 stamp = QFileInfo(dataPath()).lastModified().toMSecsSinceEpoch();
    ASSERT_TRUE(form.logout(false));
    // A store object of its own reads the file, so the check sees what was saved and not what the
    // form still holds in memory.
    auto store = std::make_unique<TMiniDB>();
    ASSERT_TRUE(store->open(folder(), QStringLiteral("Data"), QStringLiteral("Morvek")));
    EXPECT_TRUE(store->getValue(anna, "LastItems").isEmpty());
    store->close();

    // Already empty: the file is not written again.
    logIn();
    const qint64 before = QFileInfo(dataPath()).lastModified().toMSecsSinceEpoch();
    ASSERT_TRUE(form.logout(false));
    // An equal modification time shows that a logout with nothing to clear leaves the file alone.
    // The time is taken after the login, so anything written there does not count.
    EXPECT_EQ(QFileInfo(dataPath()).lastModified().toMSecsSinceEpoch(), before);
    EXPECT_GE(before, stamp);
}

TEST_F(LoginCycleTest, UnwritableDataFolderBlocksChanges)
{
    ASSERT_TRUE(form.logout(true));
    // A folder that cannot take a test file (tests may run as root, so none is made read-only).
    PgmSet().dataFolder = folder() + QStringLiteral("/missing/");
    form.openClientData();
    // A folder that cannot be written is no reason to end: the program goes on with changes
    // blocked.
    EXPECT_FALSE(platform::terminating());
    EXPECT_TRUE(RunStateUnit::runState().ChangesBlocked);
    // The login page says the same as the message, in place of a login.
    EXPECT_EQ(pages.loginPage()->unavailableReason, Unit1::getTextParam(2, PgmSet().dataFolder));
    EXPECT_EQ(static_cast<platform::ScriptedDialogs&>(platform::dialogs()).lastText(),
              pages.loginPage()->unavailableReason);
}

// A data file refused for what stands in its place (a link planted there) is told once, and the login page names
// that reason in place of a login, not a missing right to write a folder that may be written.
TEST_F(LoginCycleTest, ARefusedDataFileIsNamedForWhatItIs)
{
    ASSERT_TRUE(form.logout(true));
    // The logout went back to the login page and opened the data again, so the store has to be
    // closed before its file is moved away.
    db().close();
    const QString elsewhere = folder() + QStringLiteral("/elsewhere.vdb");
    ASSERT_TRUE(QFile::rename(dataPath(), elsewhere));
    ASSERT_TRUE(QFile::link(elsewhere, dataPath()));
    auto& dialogs = static_cast<platform::ScriptedDialogs&>(platform::dialogs());
    // Emptied right before the open, so that the count of 1 below covers this one refusal.
    dialogs.clear();
    form.openClientData();
    EXPECT_FALSE(platform::terminating());
    EXPECT_TRUE(RunStateUnit::runState().ChangesBlocked);
    EXPECT_EQ(pages.loginPage()->unavailableReason, FileCtrl2::placeRefusalText(dataPath(), false));
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.lastText(), pages.loginPage()->unavailableReason);
    // The link is removed and the real file put back under its name, because the base TearDown
    // still works with that folder.
    QFile::remove(dataPath());
    ASSERT_TRUE(QFile::rename(elsewhere, dataPath()));
}

// A language change renews the texts of the tour and the basket, and a resize places the tour's panel.
void allowLanguageAndLayoutCalls(MockToolServices& tools)
{
    EXPECT_CALL(tools, translateDemoTour()).Times(::testing::AnyNumber());
    EXPECT_CALL(tools, translateBasket()).Times(::testing::AnyNumber());
    EXPECT_CALL(tools, placeDemoTourPanel()).Times(::testing::AnyNumber());
}

// Text of the last message box. The cast holds as long as the scripted dialogs are installed, as
// they are in the fixtures here.
QString lastMessage()
{
    return static_cast<platform::ScriptedDialogs&>(platform::dialogs()).lastText();
}

TEST_F(LoginCycleTest, MenuKeepsTheItemsHiddenAtDesignHidden)
{
    for (const char* name : {"ImportBigKey1", "Transfer1", "SPECIALWEMO1", "DBAdmin1", "ErrMsgMenu", "HelpPDF1"}) {
        // The name is checked first: the visibility check would otherwise go through a null
        // pointer if an item were renamed.
        ASSERT_NE(form.menuAction(QString::fromLatin1(name)), nullptr) << name;
        EXPECT_FALSE(form.menuAction(QString::fromLatin1(name))->isVisible()) << name;
    }
    EXPECT_FALSE(form.menuAction("defectCyl1")->isEnabled());
    EXPECT_EQ(form.menuAction("Print1")->shortcut(), QKeySequence("Ctrl+P"));
    EXPECT_EQ(form.menuAction("Logout1")->shortcut(), QKeySequence("F10"));
}

TEST_F(LoginCycleTest, PageCommandsReachTheActivePageBehindTheGate)
{
    // Before login the gate refuses.
    form.switchToPage(shell::pgDoors, true);
    form.menuAction("New1")->trigger();
    EXPECT_FALSE(pages.page(shell::pgDoors)->calls.contains("runCommand:N"));

    logIn();
    form.switchToPage(shell::pgBuildings, true);
    // A letter stands for the command that reaches the page: N, D and E for New1, Dup1 and Ed1.
    // Buildings cannot be duplicated, so D stops at the form there while E goes through, and on
    // the doors page D arrives.
    form.menuAction("Dup1")->trigger();
    form.menuAction("Ed1")->trigger();
    EXPECT_FALSE(pages.page(shell::pgBuildings)->calls.contains("runCommand:D"));
    EXPECT_TRUE(pages.page(shell::pgBuildings)->calls.contains("runCommand:E"));
    form.switchToPage(shell::pgDoors, true);
    form.menuAction("Dup1")->trigger();
    EXPECT_TRUE(pages.page(shell::pgDoors)->calls.contains("runCommand:D"));
}

TEST_F(LoginCycleTest, EscapeCancelsAnEditOrGoesBack)
{
    logIn();
    form.switchToPage(shell::pgDoors, true);
    // Escape has two meanings, and the edit comes first: with one open, the key cancels it and the
    // page stays.
    pages.page(shell::pgDoors)->setEditState(1);
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_TRUE(pages.page(shell::pgDoors)->calls.contains("cancelEdit"));
    EXPECT_EQ(form.PageControl->currentIndex(), shell::pgDoors);

    // The fake's edit state is set back by hand, so that the next Escape finds no edit and goes
    // back from the deadlines page to the doors page shown before it.
    pages.page(shell::pgDoors)->setEditState(0);
    form.switchToPage(shell::pgLimits, true);
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_EQ(form.PageControl->currentIndex(), shell::pgDoors);
}

TEST_F(LoginCycleTest, PrintOnPagesWithoutListsSaysSo)
{
    logIn();
    // These three pages have Print switched on but no list, so the command answers with a message,
    // unlike the buildings page below, where the item itself is off.
    for (int page : {shell::pgGroups, shell::pgCabinet, shell::pgUsers}) {
        form.switchToPage(page, true);
        form.menuAction("Print1")->trigger();
        EXPECT_EQ(lastMessage(), Unit1::getText(14)) << page;
    }
    // The buildings page prints no list: Print is off there and reaches nothing.
    form.switchToPage(shell::pgBuildings, true);
    EXPECT_FALSE(form.menuAction("Print1")->isEnabled());
    form.menuAction("Print1")->trigger();
    // "printList:0" is a print and "printList:1" an export, so one page call serves both commands.
    EXPECT_FALSE(pages.page(shell::pgBuildings)->calls.contains("printList:0"));
    form.switchToPage(shell::pgDoors, true);
    EXPECT_TRUE(form.menuAction("Print1")->isEnabled());
    form.menuAction("Print1")->trigger();
    EXPECT_TRUE(pages.page(shell::pgDoors)->calls.contains("printList:0"));
}

// Info > "Check deadlines at system start" puts a desktop entry named by the due-keys heading into the autostart
// folder, in either language; where it cannot, an error names the file.
TEST_F(LoginCycleTest, TheDeadlineCheckGoesIntoTheAutostartOrSaysWhyNot)
{
    logIn();
    const QString autostart =
        QStandardPaths::writableLocation(QStandardPaths::ConfigLocation) + QStringLiteral("/autostart");
    const struct
    {
        uint8_t language;
        const char* file;
    } cases[] = {{langGerman, "Fällige Schlüsselrückgaben.desktop"}, {langEnglish, "Keys due for return.desktop"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Destroyed at the end of each turn, so the second language starts from the fixture's own
        // state. The file name has to follow the language that is set when the command runs.
        ScopedLanguage language(c.language, langGerman);
        ASSERT_TRUE(language.loaded());
        form.menuAction("DeadlineCheckToAutostart1")->trigger();
        EXPECT_EQ(lastMessage(), Unit1::getText(12));
        const QByteArray entry = readFile(autostart + QLatin1Char('/') + QString::fromUtf8(c.file));
        // The entry has to start the program with DeadlineCheck as its last argument, so the text
        // is looked for with the line end right after it.
        EXPECT_TRUE(entry.contains(" DeadlineCheck\n")) << entry.constData();
    }

    // The folder is replaced by a plain file of the same name, so neither the folder nor the entry
    // in it can be made. This works whatever rights the test runs with.
    ASSERT_TRUE(QDir(autostart).removeRecursively());
    writeFile(autostart, "a file where the folder belongs");
    ScopedLanguage language(langEnglish, langGerman);
    form.menuAction("DeadlineCheckToAutostart1")->trigger();
    EXPECT_EQ(lastMessage(), Unit1::getTextParam(45, autostart + QStringLiteral("/Keys due for return.desktop")));
}

TEST_F(LoginCycleTest, ExportOpensTheSaveDialogInTheDataFolderItNamesWithANewName)
{
    logIn();
    // An earlier export elsewhere, under a name of its own.
    platform::FileDialogRequest& dialog = BasicsWinUnit::getExportSaveDialog();
    dialog.initialDir = home.path();
    dialog.fileName = home.path() + QStringLiteral("/Altes Export.xlsx");
    for (const auto& [action, page] :
         {std::pair{"ExportPersons1", int(shell::pgPersons)}, std::pair{"ExportKeys1", int(shell::pgKeys)}}) {
        m_ui->dialogs.clear();
        form.menuAction(action)->trigger();
        EXPECT_TRUE(pages.page(page)->calls.contains("printList:1")) << action;
        EXPECT_TRUE(lastMessage().endsWith(PgmSet().dataFolder)) << action;
        EXPECT_EQ(dialog.initialDir, PgmSet().dataFolder) << action;
        EXPECT_FALSE(dialog.fileName.contains(QStringLiteral("Altes"))) << action;
        // The suggested name ends with today's date in ISO form, and after the loop, with the keys
        // exported last, it is seen to start with the keys' caption.
        EXPECT_TRUE(dialog.fileName.endsWith(platform::now().date().toString(Qt::ISODate))) << action;
    }
    EXPECT_TRUE(dialog.fileName.startsWith(UnitMorvek100::getClassCaption(UnitMorvek100::mainDB(), 4, true).text));
}

TEST_F(LoginCycleTest, SortByLockingOnlyForKeysAndCylinders)
{
    logIn();
    // CompareModes is global and indexed by record class, here 3 for doors and 4 for keys. It is
    // cleared before and after, so the sort order of other tests does not matter.
    UnitMorvek100::CompareModes.fill(0);
    form.switchToPage(shell::pgDoors, true);
    form.menuAction("SortLock1")->trigger();
    // Sorting by locking does not apply to doors, so the command leaves their mode at 0.
    EXPECT_EQ(UnitMorvek100::CompareModes[3], 0);
    form.Sort1Click();
    EXPECT_TRUE(form.menuAction("SortPos1")->text().startsWith(Unit1::getText(22) + " ("));
    EXPECT_FALSE(form.menuAction("SortLock1")->isEnabled());

    // Opening the menu sets its items for the page.
    form.switchToPage(shell::pgKeys, true);
    form.Sort1Click();
    form.menuAction("SortLock1")->trigger();
    // The item is a switch: the first click sets mode 2 for the keys, and the second one below
    // goes back to 0.
    EXPECT_EQ(UnitMorvek100::CompareModes[4], 2);
    form.Sort1Click();
    EXPECT_EQ(form.menuAction("SortPos1")->text(), Unit1::getText(22));
    EXPECT_TRUE(form.menuAction("SortLock1")->isChecked());
    form.menuAction("SortLock1")->trigger();
    EXPECT_EQ(UnitMorvek100::CompareModes[4], 0);
    UnitMorvek100::CompareModes.fill(0);
}

TEST_F(LoginCycleTest, LogoutKeyWithoutLoginOrClientsEndsTheProgram)
{
    // Shown first, so that the invisible window at the end is the result of the logout key. With
    // nobody logged in and no clients to choose from, there is no login page to return to and the
    // key closes the window.
    form.show();
    ASSERT_FALSE(RunStateUnit::runState().LoggedIn);
    form.menuAction("Logout1")->trigger();
    EXPECT_FALSE(form.isVisible());
}

TEST_F(LoginCycleTest, ChangeTableOnlyOutsideTimeTravel)
{
    // A client whose folder is the data root: its "TimeTravel" folder can be named.
    MandantUnit::currentClient() = TMandantInfoRec();
    MandantUnit::dataRoot() = folder() + QStringLiteral("/");
    form.openClientData();
    EXPECT_NE(db().changeLog(), nullptr);
    EXPECT_EQ(form.modeColour(), 0xC0C0B8u);
    db().close();

    RunStateUnit::runState().TimeTravelMode = true;
    // Mode and date belong together and are set before the open, which reads them to open the data
    // as a past state: no change table, no autosave and a history that can only be read.
    RunStateUnit::runState().TimeTravelDate = QDateTime::currentDateTimeUtc();
    form.openClientData();
    EXPECT_EQ(db().changeLog(), nullptr);
    EXPECT_EQ(db().state(), TMiniDB::StateTimeTravel);
    EXPECT_EQ(form.modeColour(), 0x12CFDEu);
    EXPECT_FALSE(db().autosave());
    EXPECT_TRUE(HistoryUnit::historyLogs().readOnly());
    // The history logs are shared by the whole run, and a past state leaves them read-only, so
    // they are made writable again for the tests that follow.
    HistoryUnit::historyLogs().setWritable(true);
}

TEST_F(LoginCycleTest, SuspendForcesTheLogoutUnlessChangesAreBlocked)
{
    logIn();
    // A resume must not log out. A suspend does, but with changes blocked there is nothing to lose
    // and the login stays.
    platform::handlePowerEvent(platform::pwResume);
    EXPECT_TRUE(RunStateUnit::runState().LoggedIn);
    RunStateUnit::runState().ChangesBlocked = true;
    platform::handlePowerEvent(platform::pwSuspend);
    EXPECT_TRUE(RunStateUnit::runState().LoggedIn);

    RunStateUnit::runState().ChangesBlocked = false;
    // A suspend cannot wait for an answer, so the logout is forced: the open edit is cancelled
    // instead of holding it up.
    pages.page(shell::pgKeys)->setEditState(1);
    platform::handlePowerEvent(platform::pwSuspend);
    EXPECT_FALSE(RunStateUnit::runState().LoggedIn);
    EXPECT_TRUE(pages.page(shell::pgKeys)->calls.contains("cancelEdit"));
    EXPECT_EQ(form.PageControl->currentIndex(), shell::pgLogin);
}

TEST_F(LoginCycleTest, ScreenshotOfThePageAreaIsSavedAsJpeg)
{
    logIn();
    form.show();
    const QString path = folder() + QStringLiteral("/shot.jpg");
    auto& dialogs = static_cast<platform::ScriptedDialogs&>(platform::dialogs());
    // Queued before the command, because the save dialog takes its answer from the queue while the
    // command runs.
    dialogs.queueFileName(path);
    form.menuAction("Screenshot1")->trigger();
    ASSERT_FALSE(dialogs.fileDialogs().isEmpty());
    EXPECT_EQ(dialogs.fileDialogs().last().fileName, QStringLiteral("Screenshot Morvek"));
    QFile shot(path);
    ASSERT_TRUE(shot.open(QIODevice::ReadOnly));
    // A JPEG file starts with the bytes FF D8, so this checks the format itself and not just the
    // file's extension.
    EXPECT_TRUE(shot.read(3).startsWith("\xFF\xD8"));
    // The picture covers the page area, so it is as wide as the tab widget.
    EXPECT_EQ(QImage(path).width(), form.PageControl->width());

    form.menuAction("SmallWinSize1")->trigger();
    EXPECT_EQ(form.size(), QSize(795, 583));
}

class SwapTest : public LoginCycleTest
{
protected:
    // Adds a person with a department and a number. Both fields are written under one write
    // access, which has ended when the function returns, so the commands under test can take it
    // for themselves.
    int64_t person(const QString& department, const QString& number)
    {
        const int64_t id = add(5, "P");
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        db().setValueW(id, "Abt", department);
        db().setValueW(id, "Nr", number);
        return id;
    }
    QString stored(int64_t id, const QByteArray& key)
    {
        auto store = std::make_unique<TMiniDB>();
        // An ASSERT needs a function without a result, so a failed open is reported with EXPECT
        // here. Reading through a new store shows what is in the file.
        EXPECT_TRUE(store->open(folder(), QStringLiteral("Data"), QStringLiteral("Morvek")));
        return store->getValueW(id, key);
    }
    platform::ScriptedDialogs& dialogs() { return static_cast<platform::ScriptedDialogs&>(platform::dialogs()); }
};

TEST_F(SwapTest, DepartmentAndNumberOfEveryPersonAreSwappedInOneSave)
{
    const int64_t a = person(QString::fromUtf8("Küche"), "17");
    // The empty department has to be swapped as well: this person ends with department 42 and an
    // empty number, so an empty field is not skipped.
    const int64_t b = person("", "42");
    logIn();
    form.show();
    // The first messages the swap lets through see whether the window tells to wait.
    QString waitText;
    // A timer of 0 fires as soon as events are processed, which first happens inside the swap. It
    // can therefore look at the wait panel while the command has not yet returned.
    QTimer::singleShot(0, &form, [&] {
        if (const auto* panel = form.findChild<TWaitPanel*>(); panel && panel->isVisible())
            waitText = panel->messageLabel()->text();
    });
    dialogs().queueAnswer(platform::drYes);
    form.menuAction("SpecialQuib1")->trigger();
    EXPECT_EQ(waitText, UnitMorvek100::getText(45));
    EXPECT_EQ(form.findChild<TWaitPanel*>(), nullptr);
    EXPECT_EQ(lastMessage(), LngEnv()->translateText(QStringLiteral("Fertig"), langGerman).text);
    EXPECT_EQ(stored(a, "Abt"), "17");
    EXPECT_EQ(stored(a, "Nr"), QString::fromUtf8("Küche"));
    EXPECT_EQ(stored(b, "Abt"), "42");
    EXPECT_EQ(stored(b, "Nr"), "");
    // The command gives its write access back at the end. Kept, it would stop other workstations
    // from saving.
    EXPECT_FALSE(db().hasWriteAccess());
}

TEST_F(SwapTest, AnotherWorkstationsRecordLockStopsTheSwapAndIsNamed)
{
    const int64_t a = person("Lager", "5");
    logIn();
    // A second process holds a lock on the person's record under the name anna@pc2. The message
    // takes the computer from the part behind the @.
    StoreWorker editor;
    ASSERT_EQ(editor.start(folder(), {QStringLiteral("lock-record"), QString::number(a), QStringLiteral("anna@pc2")}),
              QByteArray("ready"));
    dialogs().queueAnswer(platform::drYes);
    form.menuAction("SpecialQuib1")->trigger();
    EXPECT_TRUE(lastMessage().contains(QStringLiteral(" pc2"))) << lastMessage().toStdString();
    // One locked record stops the whole swap before anything is written, so no person is left half
    // swapped. The write access and the wait panel are gone as well.
    EXPECT_EQ(stored(a, "Abt"), "Lager");
    EXPECT_FALSE(db().hasWriteAccess());
    EXPECT_EQ(form.findChild<TWaitPanel*>(), nullptr);
    // The worker gives up its lock and ends with 0 when all went well on its side.
    EXPECT_EQ(editor.finish(), 0);
}

TEST_F(LoginCycleTest, AutoImportRunsUnattendedAndEndsTheProgram)
{
    ::testing::StrictMock<MockImportServices> import;
    ScopedImportServices scopedImport{import};
    int ends = 0;
    // The hook replaces the end of the program with a counter. It is cleared before the checks,
    // because it refers to a local variable and is itself global.
    UnitMorvek100Win::OnTerminateApplication = [&ends] { ++ends; };
    ParamsUnit::pgmParams() = TPgmParams(QStringList{QStringLiteral("autoImport=Nightly")});
    EXPECT_CALL(import, runAutoImport(QStringLiteral("Nightly"), true));
    logIn();
    UnitMorvek100Win::OnTerminateApplication = nullptr;
    EXPECT_EQ(ends, 1);
    // The parameter is used up by the import, so a later login in the same run would not start it
    // again.
    EXPECT_TRUE(ParamsUnit::pgmParams().getParamValue(QStringLiteral("autoImport")).isEmpty());
}

TEST_F(LoginCycleTest, WindowsOfOtherPartsOpenOnlyBehindTheGate)
{
    ::testing::StrictMock<MockToolServices> tools;
    ScopedToolServices scopedTools{tools};
    allowLanguageAndLayoutCalls(tools);
    // Nobody is logged in yet and the strict mock expects no call, so the test fails if this
    // reaches the key stock window.
    form.menuAction("KeyBox1")->trigger();

    logIn();
    EXPECT_CALL(tools, showKeyStock());
    EXPECT_CALL(tools, showBarcodeWindow(0)).WillOnce(::testing::Return(0));
    form.menuAction("KeyBox1")->trigger();
    form.menuAction("Barcode1")->trigger();

    form.menuAction("NewBunch1")->trigger();
    EXPECT_EQ(form.PageControl->currentIndex(), shell::pgKeys);
    // A new bunch is a record of class 14 made on the keys page, so the command first switches to
    // that page and then asks it for the new record.
    EXPECT_TRUE(pages.page(shell::pgKeys)->calls.contains("newRecord:14"));
    form.menuAction("Users1")->trigger();
    EXPECT_EQ(form.PageControl->currentIndex(), shell::pgUsers);
    // The command opens the users page at the record of the user who is logged in.
    EXPECT_EQ(pages.page(shell::pgUsers)->currentId(), anna);
}

TEST_F(LoginCycleTest, OpeningMenusSetsTheirItemsByPageAndMode)
{
    logIn();
    form.switchToPage(shell::pgBuildings, true);
    // Calls the slot directly that runs when the menu opens. The items keep their former state
    // until then, so a test has to call it after each change of page or mode.
    form.Edit1Click();
    EXPECT_FALSE(form.menuAction("Dup1")->isEnabled());
    EXPECT_FALSE(form.menuAction("NewBunch1")->isVisible());
    EXPECT_FALSE(form.menuAction("AddLinkedFile1")->isEnabled());
    form.switchToPage(shell::pgKeys, true);
    // A linked file needs a record to belong to. Any number other than 0 will do, since the fake
    // page does not look it up.
    pages.page(shell::pgKeys)->setCurrentId(7);
    form.Edit1Click();
    EXPECT_TRUE(form.menuAction("Dup1")->isEnabled());
    EXPECT_TRUE(form.menuAction("NewBunch1")->isVisible());
    EXPECT_TRUE(form.menuAction("AddLinkedFile1")->isEnabled());
    // Items hidden at design stay hidden.
    EXPECT_FALSE(form.menuAction("ImportBigKey1")->isVisible());

    RunStateUnit::runState().SandboxMode = true;
    form.File1Click();
    EXPECT_FALSE(form.menuAction("SelDBFile1")->isEnabled());
    // The item for leaving the sandbox has to stay on while in one, although choosing another data
    // file is off.
    EXPECT_TRUE(form.menuAction("Sandbox1")->isEnabled());
    RunStateUnit::runState().SandboxMode = false;
}

TEST_F(LoginCycleTest, TabsAndMenuItemsTakeTheRecordClassWords)
{
    // Makes the doors page before the login, so the end of the test can tell whether the login
    // handled a page that already existed.
    form.pageChanged(shell::pgDoors);
    logIn();
    EXPECT_EQ(form.PageControl->tabText(shell::pgKeys), UnitMorvek100::getDefaultClassCaption(4, true).text);
    EXPECT_EQ(form.PageControl->tabText(shell::pgDoors), UnitMorvek100::getDefaultClassCaption(3, true).text);
    EXPECT_EQ(form.menuAction("Users1")->text(), UnitMorvek100::getDefaultClassCaption(1, true).text + " ...");
    // The page the run made before is made anew at the login and takes its words in its own set-up, as on first
    // use.
    EXPECT_TRUE(pages.page(shell::pgDoors)->calls.contains("initPage"));
}

TEST_F(LoginCycleTest, APageMadeOnFirstUseShowsTheChosenLanguage)
{
    ASSERT_NE(LngEnv()->loadFile(QStringLiteral(MORVEK_SOURCE_DIR) + "/System/Languages/Morvek.lng"), nullptr);
    LngEnv()->setLanguage(langEnglish, langEnglish);
    form.pageChanged(shell::pgDoors);
    const TFormTranslator* t = LngUnit::findFormTranslator(*LngEnv(), pages.page(shell::pgDoors));
    // A translator is found for the page only if the page was registered when it was made, and its
    // language then has to be the one chosen before.
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->currentLanguage(), langEnglish);
    LngEnv()->unloadFiles();
}

TEST_F(LoginCycleTest, EveryMenuCaptionIsEnglishInEnglish)
{
    ASSERT_NE(LngEnv()->loadFile(QStringLiteral(MORVEK_SOURCE_DIR) + "/System/Languages/Morvek.lng"), nullptr);
    // Every caption of the menu bar, its menus and their items, shown or hidden, as the form holds them.
    const auto captions = [this] {
        QMap<QString, QString> texts;
        for (const QAction* action : form.findChildren<QAction*>()) {
            QString text = action->text();
            // Accelerator marks are taken out, since they may differ between the languages and are
            // no part of the text. Separators and unnamed actions have no caption to check, and
            // the entries under Language1 are left out too.
            text.remove(QLatin1Char('&'));
            if (!text.trimmed().isEmpty() && !action->isSeparator() && !action->objectName().isEmpty() &&
                action->parent()->objectName() != QLatin1String("Language1"))
                texts.insert(action->objectName(), text);
        }
        return texts;
    };
    // Switched as the language menu switches.
    Unit1::applyLanguage(langGerman);
    logIn();
    const QMap<QString, QString> german = captions();
    Unit1::applyLanguage(langEnglish);
    const QMap<QString, QString> english = captions();
    // Guards against a search that finds next to nothing, in which case the loop below would pass
    // without checking anything.
    ASSERT_GT(english.size(), 80);
    // A caption is English when the file knows it in its English column; one that only the German column
    // knows, or that stayed as it reads in German, was left untranslated.
    QStringList untranslated;
    for (auto it = english.cbegin(); it != english.cend(); ++it) {
        const bool inEnglish = LngUnit::findGroupOfText(LngEnv(), nullptr, it.value(), langEnglish, false, nullptr);
        const bool inGerman = LngUnit::findGroupOfText(LngEnv(), nullptr, it.value(), langGerman, false, nullptr);
        // A caption the file does not know in either language passes as long as it changed with
        // the switch. That covers captions put together from several words, which have no entry of
        // their own.
        if (!inEnglish && (inGerman || german.value(it.key()) == it.value()))
            untranslated << it.key() + QStringLiteral(": ") + it.value();
    }
    EXPECT_TRUE(untranslated.isEmpty()) << untranslated.join(QLatin1Char('\n')).toStdString();
    Unit1::applyLanguage(langGerman);
    LngEnv()->unloadFiles();
}

TEST_F(LoginCycleTest, QtsOwnDialogsSpeakTheProgramsLanguage)
{
    ASSERT_NE(LngEnv()->loadFile(QStringLiteral(MORVEK_SOURCE_DIR) + "/System/Languages/Morvek.lng"), nullptr);
    // Asks for one of Qt's own texts in the context its platform dialogs use. With no translator
    // installed the source text comes back, so "Cancel" stands for English and for none at all.
    const auto cancel = [] { return QCoreApplication::translate("QPlatformTheme", "Cancel"); };
    Unit1::applyLanguage(langGerman);
    EXPECT_EQ(cancel(), QStringLiteral("Abbrechen")) << "the distribution's Qt translations are installed";
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Suchen in:"));
    Unit1::applyLanguage(langEnglish);
    EXPECT_EQ(cancel(), QStringLiteral("Cancel"));
    // False is the normal answer for English, which needs no translation file. An empty language
    // loads nothing either, but still takes the German texts away again.
    EXPECT_FALSE(Unit1::loadQtTranslations(QStringLiteral("EN")));
    EXPECT_TRUE(Unit1::loadQtTranslations(QStringLiteral("DE")));
    EXPECT_FALSE(Unit1::loadQtTranslations(QString()));
    EXPECT_EQ(cancel(), QStringLiteral("Cancel")) << "each language replaces the one before";
    Unit1::applyLanguage(langGerman);
    Unit1::loadQtTranslations(QString());
    LngEnv()->unloadFiles();
}

// Windows that caption themselves do so on the language change event: every switch brings it to them, also one
// that changes none of Qt's own translations.
TEST_F(LoginCycleTest, EverySwitchOfTheLanguageTellsTheWindows)
{
    ASSERT_NE(LngEnv()->loadFile(QStringLiteral(MORVEK_SOURCE_DIR) + "/System/Languages/Morvek.lng"), nullptr);
    // Counts the language change events it gets and passes them on to QWidget, which has work of
    // its own to do on them.
    class TCaptionedWindow : public QWidget
    {
    public:
        int changes = 0;

    protected:
        void changeEvent(QEvent* event) override
        {
            if (event->type() == QEvent::LanguageChange)
                ++changes;
            QWidget::changeEvent(event);
        }
    };
    TCaptionedWindow window;
    // English comes twice in a row on purpose: a switch to the language already set has to reach
    // the windows like any other.
    for (const uint8_t lang : {langEnglish, langEnglish, langGerman, langEnglish}) {
        // Events left from the turn before are delivered before the count goes back to 0. Those of
        // this switch are delivered by the second call, and then there must be exactly one.
        QApplication::processEvents();
        window.changes = 0;
        Unit1::applyLanguage(lang);
        QApplication::processEvents();
        EXPECT_EQ(window.changes, 1) << int(lang);
    }
    Unit1::loadQtTranslations(QString());
    LngEnv()->unloadFiles();
}

// Choosing English where the user's country writes American English tells nothing of missing texts: English is
// the language every text has.
TEST_F(LoginCycleTest, ChoosingEnglishAsAmericanUsersWriteItNeedsNoNotice)
{
    ASSERT_NE(LngEnv()->loadFile(QStringLiteral(MORVEK_SOURCE_DIR) + "/System/Languages/Morvek.lng"), nullptr);
    const LngUnit::UserLanguage before = LngUnit::userLanguage();
    // English with sub-language 1 turns the choice of EN into langUsEnglish. The user language is
    // global, so it was read first and is put back at the end.
    LngUnit::setUserLanguage(langEnglish, 1);
    auto& dialogs = static_cast<platform::ScriptedDialogs&>(platform::dialogs());
    // The number of boxes before the choice is kept, so boxes shown during the start do not
    // matter.
    const qsizetype shown = dialogs.shown().size();
    TRootLanguage english;
    english.code = QStringLiteral("EN");
    english.id = langEnglish;
    form.languageMenuClick(english);
    EXPECT_EQ(LngEnv()->effectiveLanguage(), langUsEnglish);
    EXPECT_EQ(dialogs.shown().size(), shown) << dialogs.lastText().toStdString();
    LngUnit::setUserLanguage(before.primary, before.sub);
    Unit1::loadQtTranslations(QString());
    LngEnv()->setLanguage(langGerman, langEnglish);
    LngEnv()->unloadFiles();
}

// File system types of the program's and the data's folder, and whether the warning is due for
// that pair.
struct FileSystemCase
{
    const char* program;
    const char* data;
    bool warn;
};

TEST(MorvekFormRulesTest, NetworkPathWarningOnlyForAProgramOnAShareWithLocalData)
{
    // The warning needs the program on a network file system and the data on one that is not. Case
    // does not matter, and an empty type, where the file system is not known, gives no warning on
    // either side.
    const FileSystemCase cases[] = {
        {"nfs", "ext4", true},   {"nfs4", "xfs", true},   {"cifs", "btrfs", true}, {"smb3", "ext4", true},
        {"CIFS", "ext4", true},  {"ext4", "ext4", false}, {"ext4", "nfs", false},  {"nfs", "cifs", false},
        {"smb3", "nfs4", false}, {"nfs", "", false},      {"", "ext4", false},
    };
    for (const FileSystemCase& c : cases)
        EXPECT_EQ(MorvekFormRules::networkPathWarningDue(c.program, c.data), c.warn) << c.program << " " << c.data;
}

TEST(MorvekFormRulesTest, LanguageSettingAndHelpPageNames)
{
    EXPECT_EQ(MorvekFormRules::languageOfSetting(QStringLiteral("DE")), langGerman);
    // The setting is trimmed and read without regard to case. Anything unknown, the empty text
    // included, gives 0 for no language.
    EXPECT_EQ(MorvekFormRules::languageOfSetting(QStringLiteral(" en ")), langEnglish);
    EXPECT_EQ(MorvekFormRules::languageOfSetting(QStringLiteral("xx")), 0);
    EXPECT_EQ(MorvekFormRules::languageOfSetting(QString()), 0);
    EXPECT_EQ(MorvekFormRules::helpPageOf(shell::pgLogin), QStringLiteral("index.html"));
    EXPECT_EQ(MorvekFormRules::helpPageOf(shell::pgKeys), QStringLiteral("key.html"));
    EXPECT_EQ(MorvekFormRules::helpPageOf(shell::pgHistory), QStringLiteral("logfile.html"));
    // The transfer page has no help file of its own, and an empty name says so. Login and help
    // both lead to the start page of the help.
    EXPECT_TRUE(MorvekFormRules::helpPageOf(shell::pgTransfer).isEmpty());
    EXPECT_EQ(MorvekFormRules::helpPageOf(shell::pgHelp), QStringLiteral("index.html"));
}

// A run killed after its booking's save and before its lines: the next start's open alone writes what the data file
// owes the history and the change table, before any save of its own, so every page and print finds the booking.
TEST_F(LoginCycleTest, TheOpenWritesTheLinesTheDataFileOwes)
{
    ASSERT_TRUE(form.logout(true));
    int64_t key = 0;
    int64_t person = 0;
    {
        // The store and its write access live in this block, so the records are saved and the file
        // is released before the worker process opens it.
        TMiniDB data;
        ASSERT_TRUE(data.open(folder(), QStringLiteral("Data"), QStringLiteral("Morvek")));
        TWriteAccess access(data, ProgramOwnWrite);
        TUpdateBracket bracket(data);
        key = data.newNamedRecord(4, "K1", {});
        person = data.newNamedRecord(5, "Berta", {});
        const int64_t cabinet = data.newNamedRecord(8, "Schrank", {});
        // Five keys in all and five in the cabinet, so the worker has stock to book out to the
        // person.
        data.setValue(key, "cnt", "5");
        data.setValue(key, "total", "5");
        data.link(key, cabinet, 4, 8);
        data.setLinkAttribute(key, cabinet, "ct", "5");
        data.setLinkAttribute(key, cabinet, "tl", "5");
    }
    const QString year = QString::number(QDate::currentDate().year());
    const QString history = folder() + QStringLiteral("/Log") + year + QStringLiteral(".vlg");
    // Adds up the sizes of the change tables in all folders below TimeTravel, so growth is seen
    // whichever table the lines go to.
    const auto tables = [&] {
        qint64 size = 0;
        for (QDirIterator it(folder() + QStringLiteral("/TimeTravel"), {QStringLiteral("*.tbl")}, QDir::Files,
                             QDirIterator::Subdirectories);
             it.hasNext();)
            size += QFileInfo(it.next()).size();
        return size;
    };
    // The worker inherits the environment when it is started and kills itself at the named step,
    // after the new data file has taken its place. The variable is removed right after the start,
    // so later workers run normally.
    qputenv("MORVEK_WORKER_KILL_AT", "after-rename");
    StoreWorker run;
    const QByteArray ready = run.start(folder(), {QStringLiteral("churn"), QString::number(key),
                                                  QString::number(person), QStringLiteral("1"),
                                                  QStringLiteral("w@pc2")});
    qunsetenv("MORVEK_WORKER_KILL_AT");
    ASSERT_EQ(ready, "ready");
    // -2 is the result of a run that was killed, so this makes sure the worker died and did not
    // end in the usual way, which would have written its lines.
    ASSERT_EQ(run.finish(), -2);
    // A file that does not exist counts as size 0, so the comparison below also holds when the
    // open is the first to create the history file.
    const qint64 historyBefore = QFileInfo(history).size();
    const qint64 tablesBefore = tables();
    const QByteArray dataBefore = readFile(dataPath());
    // The saved data file itself carries what is still to be written to the logs. Without this
    // mark the open would have nothing to make up for.
    ASSERT_TRUE(dataBefore.contains("OwedLog="));

    // A start of its own: nothing of the test's earlier opens set the logs' folders.
    HistoryUnit::setHistoryFolder(QString());
    form.openClientData();
    EXPECT_GT(QFileInfo(history).size(), historyBefore);
    EXPECT_GT(tables(), tablesBefore);
    EXPECT_EQ(readFile(dataPath()), dataBefore) << "written by the open, with no save of its own";
}

TEST_F(LoginCycleTest, DataFolderSettingsAreReadWhenTheDataOpens)
{
    ASSERT_TRUE(form.logout(true));
    const QString docs = folder() + QStringLiteral("/Docs");
    ASSERT_EQ(FileCtrl2::writeFileAtomic(folder() + QStringLiteral("/Morvek.ini"),
                                         "WebLinks=0\r\nSomeViews=ABCDEFGHIJ\r\nBackupInterval=7\r\nDocPath=" +
                                             docs.toUtf8() + "\r\nAltBlocking=1\r\n"),
              rOk);
    // The settings are loaded once and then kept, so the store is marked as never loaded to make
    // the next open read the file just written.
    SettingsStoreUnit::dataIniStore().state = TSettingsStore::NeverLoaded;
    const QByteArray identity = ItemLockUnit::userIdentity();
    form.openClientData();
    EXPECT_FALSE(UnitMorvek100Win::WebLinksAllowed);
    // The view letters are cut to seven, from ABCDEFGHIJ to ABCDEFG, and the document path gets a
    // slash at its end, so that file names can be put right behind it.
    EXPECT_EQ(UnitMorvek100::SomeViews, QStringLiteral("ABCDEFG"));
    EXPECT_TRUE(MorvekFormRules::BackupIntervalActive);
    EXPECT_EQ(UnitMorvek100::DocPathSetting, docs + QStringLiteral("/"));
    // Two instances of one user now lock against each other.
    EXPECT_TRUE(ItemLockUnit::userIdentity().contains("@@"));

    // A folder without them: links open again; the backup, once on, stays on for the run.
    ASSERT_TRUE(QFile::remove(folder() + QStringLiteral("/Morvek.ini")));
    SettingsStoreUnit::dataIniStore().state = TSettingsStore::NeverLoaded;
    form.openClientData();
    EXPECT_TRUE(UnitMorvek100Win::WebLinksAllowed);
    EXPECT_TRUE(UnitMorvek100::SomeViews.isEmpty());
    EXPECT_TRUE(UnitMorvek100::DocPathSetting.isEmpty());
    EXPECT_TRUE(MorvekFormRules::BackupIntervalActive);

    // The identity and the other values are global and would otherwise change how later tests lock
    // records and find documents.
    ItemLockUnit::setUserIdentity(identity);
    MorvekFormRules::BackupIntervalActive = false;
    UnitMorvek100::DocPathSetting.clear();
    SettingsStoreUnit::dataIniStore().state = TSettingsStore::NeverLoaded;
}

TEST_F(LoginCycleTest, ANewDataFileSortsNumbersByValueAndGetsItsMainRecords)
{
    logIn();
    EXPECT_EQ(UnitMorvek100::NaturalSortFlags[4], 0);
    const QString fresh = folder() + QStringLiteral("/Fresh/Data.vdb");
    ASSERT_TRUE(QDir().mkpath(folder() + QStringLiteral("/Fresh")));
    // The named file does not exist yet but its folder does. The logout goes back to the login
    // page, which opens the data named by the parameter and so makes the file.
    ParamsUnit::pgmParams() = TPgmParams(QStringList{QStringLiteral("datafile=") + fresh});
    ASSERT_TRUE(form.logout(true));
    ASSERT_TRUE(QFileInfo::exists(fresh));
    logIn();
    for (size_t recordClass : {3, 4, 6})
        EXPECT_EQ(UnitMorvek100::NaturalSortFlags[recordClass], 1) << recordClass;
    TMiniDB* db = UnitMorvek100::openMainDB();
    ASSERT_NE(db, nullptr);
    EXPECT_NE(db->firstOfClass(2), 0);
    // The main records were saved when the file was made, so the store is not left with changes
    // that a later close would have to deal with.
    EXPECT_FALSE(db->modified());
    UnitMorvek100::NaturalSortFlags.fill(0);
}

TEST_F(LoginCycleTest, SettingsOfTheUserAreReadAtLogin)
{
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        // The entry reads class 4, value 12, and comes out as natural sorting 1 and compare mode 2
        // for the keys. "0" for SigPad means the pad is off.
        db().setIniValue(anna, "ViewSort", "4=12\t");
        db().setIniValue(anna, "SigPad", "0");
    }
    // The logout makes the form open the data again, and the login then reads the user's settings
    // from them.
    ASSERT_TRUE(form.logout(true));
    MorvekMain::programSettings().sigPadOff = false;
    logIn();
    EXPECT_EQ(UnitMorvek100::NaturalSortFlags[4], 1);
    EXPECT_EQ(UnitMorvek100::CompareModes[4], 2);
    EXPECT_TRUE(MorvekMain::programSettings().sigPadOff);
    MorvekMain::programSettings().sigPadOff = false;
    UnitMorvek100::NaturalSortFlags.fill(0);
    UnitMorvek100::CompareModes.fill(0);
}

// Each login sets the signature-pad switch from that user's own setting alone; only the program's setting keeps it
// off for the whole run.
TEST_F(LoginCycleTest, EachLoginSetsThePadSwitchFromThatUsersSetting)
{
    // The empty user value stands for a user without a setting of his own. In the second case the
    // switch left on by the user before has to go back to false, and in the third the program's
    // setting outweighs it.
    const struct
    {
        const char* name;
        bool offForRun;
        QByteArray userValue;
        bool offBefore;
        bool offAfter;
    } cases[] = {
        {"the user switched it off", false, "0", false, true},
        {"the user before had switched it off", false, "", true, false},
        {"the program switched it off for the run", true, "", false, true},
    };
    // The store is opened anew after a logout, so the pointer is fetched again at the end of each
    // turn and not kept from the first.
    TMiniDB* main = &db();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            TWriteAccess access(*main, ProgramOwnWrite);
            TUpdateBracket bracket(*main);
            main->setIniValue(anna, "SigPad", c.userValue);
        }
        ASSERT_TRUE(form.logout(true));
        MorvekMain::programSettings().sigPadOffForRun = c.offForRun;
        MorvekMain::programSettings().sigPadOff = c.offBefore;
        logIn();
        EXPECT_EQ(MorvekMain::programSettings().sigPadOff, c.offAfter);
        main = UnitMorvek100::openMainDB();
        ASSERT_NE(main, nullptr);
    }
    MorvekMain::programSettings().sigPadOffForRun = false;
    MorvekMain::programSettings().sigPadOff = false;
}

// Help files of both languages below a program folder of the test's own.
class HelpPageTest : public LoginCycleTest
{
protected:
    void SetUp() override
    {
        // The settings are saved inside the base SetUp, before the program folder is changed, so
        // the base TearDown puts that back as well.
        LoginCycleTest::SetUp();
        pages.withHelpPage = true;
        PgmSet().programFolder = folder() + QStringLiteral("/Program/");
        for (const char* language : {"de", "en"}) {
            const QString help = PgmSet().programFolder + QStringLiteral("System/Languages/%1/Help/").arg(language);
            ASSERT_TRUE(QDir().mkpath(help));
            // Just the start page and the keys page get a file. The doors page is left without
            // one, which the F1 test relies on.
            for (const char* name : {"index.html", "key.html"})
                ASSERT_EQ(FileCtrl2::writeFileAtomic(help + QString::fromLatin1(name), "<html></html>"), rOk);
        }
    }
};

TEST_F(HelpPageTest, F1ShowsThePagesHelpOnTheHelpTab)
{
    logIn();
    ASSERT_NE(pages.helpPage(), nullptr);
    // After the login the help page has loaded its start page. Its list of loaded addresses grows
    // with each load, so last() is the page now shown.
    EXPECT_TRUE(pages.helpPage()->loaded.last().endsWith(QStringLiteral("/Help/index.html")));
    form.switchToPage(shell::pgKeys, true);
    form.menuAction("HelpF1")->trigger();
    EXPECT_TRUE(pages.helpPage()->loaded.last().endsWith(QStringLiteral("/Help/key.html")));
    EXPECT_EQ(form.PageControl->currentIndex(), shell::pgHelp);
    // Back from the help goes to the page before it, never to the help itself.
    EXPECT_EQ(UnitMorvek100Win::PreviousPage, shell::pgKeys);

    // A page without its own help file keeps the page shown, and the tab still comes up.
    form.switchToPage(shell::pgDoors, true);
    const int loads = pages.helpPage()->loaded.size();
    form.HelpF1Click();
    // An equal count shows that nothing was loaded for the doors page, so the help tab comes up
    // with the key help still in it.
    EXPECT_EQ(pages.helpPage()->loaded.size(), loads);
    EXPECT_EQ(form.PageControl->currentIndex(), shell::pgHelp);

    // The transfer page has its own help: the tab shows it and says so.
    form.switchToPage(shell::pgTransfer, true);
    form.HelpF1Click();
    // This is the one case where the help tab does not come up: the current tab stays, and a
    // message tells the user where to look.
    EXPECT_EQ(form.PageControl->currentIndex(), shell::pgTransfer);
    EXPECT_EQ(lastMessage(), Unit1::getText(5));
}

TEST_F(HelpPageTest, LanguageChangeShowsTheSamePageInTheNewLanguage)
{
    ASSERT_NE(LngEnv()->loadFile(QStringLiteral(MORVEK_SOURCE_DIR) + "/System/Languages/Morvek.lng"), nullptr);
    LngEnv()->setLanguage(langGerman, langEnglish);
    logIn();
    form.switchToPage(shell::pgKeys, true);
    form.HelpF1Click();
    const QString before = pages.helpPage()->loaded.last();
    // The help folder depends on which language is in force, so the test reads it from the loaded
    // address and switches to the other one.
    const bool german = before.contains(QStringLiteral("/de/"));
    LngEnv()->setLanguage(german ? langEnglish : langGerman, langEnglish);
    form.translateTexts();
    const QString after = pages.helpPage()->loaded.last();
    EXPECT_TRUE(after.endsWith(QStringLiteral("/key.html")));
    EXPECT_NE(after, before);
    // Nothing new to load when the path stays the same.
    const int loads = pages.helpPage()->loaded.size();
    form.translateTexts();
    EXPECT_EQ(pages.helpPage()->loaded.size(), loads);
    LngEnv()->unloadFiles();
}

// One menu command and the service call it must reach once the gate lets it through.
struct GatedCommand
{
    const char* action;
    std::function<void(MockToolServices&, MockViewServices&, MockImportServices&)> expect;
};

TEST_F(LoginCycleTest, MenuCommandsReachTheirServicesOnlyBehindTheGate)
{
    using ::testing::_;
    using ::testing::Return;
    ::testing::StrictMock<MockToolServices> tools;
    ::testing::StrictMock<MockViewServices> views;
    ::testing::StrictMock<MockImportServices> import;
    // The mocks are declared before the objects that install them, so they are removed from the
    // program before they are destroyed.
    ScopedToolServices scopedTools{tools};
    ScopedViewServices scopedViews{views};
    ScopedImportServices scopedImport{import};
    allowLanguageAndLayoutCalls(tools);
    const std::vector<GatedCommand> commands = {
        {"ImportPlan1", [](auto&, auto&, auto& i) { EXPECT_CALL(i, showPlanImport()); }},
        // Run straight from their menu items, these imports are refused naming the item.
        {"ImportKWD1",
         [](auto&, auto&, auto& i) {
             EXPECT_CALL(i, showKwdImport()).WillOnce([] {
                 // Checked inside the call, because the command's name is in force just while the
                 // command runs and could not be read afterwards.
                 EXPECT_EQ(UserCommandUnit::current(), QStringLiteral("KWD-Datei importieren"));
                 return false;
             });
         }},
        {"ImportXML1",
         [](auto&, auto&, auto& i) {
             EXPECT_CALL(i, showXmlImport()).WillOnce([] {
                 EXPECT_EQ(UserCommandUnit::current(), QStringLiteral("XML-Datei importieren"));
                 return false;
             });
         }},
        {"ImportKeys1", [](auto&, auto&, auto& i) { EXPECT_CALL(i, runImport(4)).WillOnce(Return(false)); }},
        {"ImportPersons1", [](auto&, auto&, auto& i) { EXPECT_CALL(i, runImport(5)).WillOnce(Return(false)); }},
        {"ImportDoors1", [](auto&, auto&, auto& i) { EXPECT_CALL(i, runImport(3)).WillOnce(Return(false)); }},
        {"ImportTransfer1", [](auto&, auto&, auto& i) { EXPECT_CALL(i, runImport(15)).WillOnce(Return(false)); }},
        {"ImportNew1", [](auto&, auto&, auto& i) { EXPECT_CALL(i, runImport(0)).WillOnce(Return(false)); }},
        {"ImportInventoryTaking1", [](auto&, auto& v, auto&) { EXPECT_CALL(v, importInventoryCounts()); }},
        {"DBExport1", [](auto& t, auto&, auto&) { EXPECT_CALL(t, showDBExport()); }},
        {"KeysAndHoldersMenu1",
         [](auto&, auto& v, auto&) { EXPECT_CALL(v, showKeysAndHolders(_, _)).WillOnce(Return(false)); }},
        {"Seek1", [](auto&, auto& v, auto&) { EXPECT_CALL(v, showFindWindow(_)).WillOnce(Return(0)); }},
        {"Plan1", [](auto&, auto& v, auto&) { EXPECT_CALL(v, showPlan()).WillOnce(Return(0)); }},
        {"Floorplan1", [](auto&, auto& v, auto&) { EXPECT_CALL(v, showFloorplan(_)); }},
        {"ChangeLog1",
         [](auto&, auto& v, auto&) {
             EXPECT_CALL(v, prepareChangeLog());
             EXPECT_CALL(v, showChangeLog());
         }},
        {"DemoTour1", [](auto& t, auto&, auto&) { EXPECT_CALL(t, startDemoTour()).WillOnce(Return(false)); }},
        {"Settings1", [](auto& t, auto&, auto&) { EXPECT_CALL(t, showSettings(_, 0)); }},
        {"SettingsPrintTemplates1", [](auto& t, auto&, auto&) { EXPECT_CALL(t, showSettings(_, 1)); }},
    };
    // Before the login none of them reaches its service (the strict mocks fail on any call).
    for (const GatedCommand& c : commands)
        form.menuAction(QString::fromLatin1(c.action))->trigger();

    logIn();
    // Logging out may close the basket and stop a tour; both are harmless here.
    EXPECT_CALL(tools, hideBasket()).Times(::testing::AnyNumber());
    EXPECT_CALL(tools, stopDemoTour()).Times(::testing::AnyNumber());
    for (const GatedCommand& c : commands) {
        // The expectation is set right before its command and verified right after it, so a
        // failure belongs to this command and a late call cannot count for the next one.
        c.expect(tools, views, import);
        form.menuAction(QString::fromLatin1(c.action))->trigger();
        ::testing::Mock::VerifyAndClearExpectations(&tools);
        ::testing::Mock::VerifyAndClearExpectations(&views);
        ::testing::Mock::VerifyAndClearExpectations(&import);
        allowLanguageAndLayoutCalls(tools);
        // Commands that open a window may hide the pages meanwhile, and they have to be back when
        // the command is done.
        EXPECT_TRUE(form.PageControl->isVisible()) << c.action;
    }
}

// The locking plan opens under a wait panel of its own over the main window, gone once the plan closed.
TEST_F(LoginCycleTest, TheLockingPlanOpensUnderAWaitPanelOverTheMainWindow)
{
    ::testing::StrictMock<MockViewServices> views;
    ScopedViewServices scopedViews{views};
    logIn();
    form.show();
    QString shownWithThePlan;
    // The mock stands in the place where the plan would be open, so it can see whether the panel
    // is up at that moment. The result 0 names no record to go to.
    EXPECT_CALL(views, showPlan()).WillOnce([&] {
        if (const auto* panel = form.findChild<TWaitPanel*>(); panel && panel->isVisible())
            shownWithThePlan = panel->messageLabel()->text();
        return int64_t{0};
    });
    form.menuAction("Plan1")->trigger();
    EXPECT_EQ(shownWithThePlan, UnitMorvek100::getText(45));
    EXPECT_EQ(form.findChild<TWaitPanel*>(), nullptr);
}

TEST_F(LoginCycleTest, ImportOnAnEditingPageAsksToFinishTheInputFirst)
{
    ::testing::StrictMock<MockImportServices> import;
    // No import is expected at all, so the strict mock fails the test if either command gets past
    // the open edit.
    ScopedImportServices scopedImport{import};
    logIn();
    form.pageChanged(shell::pgKeys);
    pages.page(shell::pgKeys)->setEditState(1);
    form.menuAction("ImportKeys1")->trigger();
    EXPECT_EQ(form.PageControl->currentIndex(), shell::pgKeys);
    // A key being edited also holds back the transfer import, which would book on it.
    form.menuAction("ImportTransfer1")->trigger();
    EXPECT_EQ(form.PageControl->currentIndex(), shell::pgKeys);
    pages.page(shell::pgKeys)->setEditState(0);
}

TEST_F(LoginCycleTest, LinkedFilesNeedARecordAndShowThePersonsLine)
{
    using ::testing::_;
    ::testing::StrictMock<MockViewServices> views;
    ScopedViewServices scopedViews{views};
    logIn();
    form.switchToPage(shell::pgKeys, true);
    form.menuAction("ShowLinkedFiles1")->trigger();
    // The keys page has no current record yet, so the command ends with a message and no service
    // is called.
    EXPECT_EQ(lastMessage(), LngUnit::lngTextById(187));

    const int64_t key = add(4, "K9");
    pages.page(shell::pgKeys)->setCurrentId(key);
    // Not direct: a direct link would replace the record's own file.
    EXPECT_CALL(views, linkFileToRecord(key, QString(), QString(), false)).WillOnce(::testing::Return(0));
    form.menuAction("AddLinkedFile1")->trigger();
    ::testing::Mock::VerifyAndClearExpectations(&views);
    // With a linked file as the result, here 55, the list of the record's files opens over the
    // form, headed with the record's name K9.
    EXPECT_CALL(views, linkFileToRecord(key, _, _, false)).WillOnce(::testing::Return(55));
    EXPECT_CALL(views, showLinkedFiles(&form, key, QStringLiteral("K9")));
    form.menuAction("AddLinkedFile1")->trigger();
}

TEST_F(LoginCycleTest, CarriedProgramFilesThatCannotBeUnpackedEndTheStart)
{
    ::testing::NiceMock<MockInstallServices> install;
    ScopedInstallServices scopedInstall{install};
    ON_CALL(install, carriesProgramFiles()).WillByDefault(::testing::Return(true));
    EXPECT_CALL(install, unpackProgramFiles()).WillOnce(::testing::Return(false));
    int ends = 0;
    UnitMorvek100Win::OnTerminateApplication = [&ends] { ++ends; };
    // A second form is used because the fixture's own is already started. The failed unpacking has
    // to end its start with false and ask for the end of the program once.
    TMorvekForm second;
    EXPECT_FALSE(second.afterFormCreate2(nullptr));
    UnitMorvek100Win::OnTerminateApplication = nullptr;
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(lastMessage(),
              LngEnv()->translateText(QStringLiteral("Fehler beim Extrahieren von Dateien"), langGerman).text);
}

TEST_F(LoginCycleTest, TabPopupRenamesOnlyBuildingsDoorsAndPersons)
{
    ::testing::StrictMock<MockToolServices> tools;
    ScopedToolServices scopedTools{tools};
    allowLanguageAndLayoutCalls(tools);
    logIn();
    form.switchToPage(shell::pgDoors, true);
    form.TabPopupPopup();
    EXPECT_TRUE(form.RenameTabMenu->isEnabled());
    EXPECT_TRUE(form.RenameTabMenu->text().startsWith(UnitMorvek100::getDefaultClassCaption(3, true).text + ": "));
    // The calls recorded so far are dropped, so the translateTexts found below comes from the
    // renaming and not from the page's set-up.
    pages.page(shell::pgDoors)->calls.clear();
    EXPECT_CALL(tools, editTerms(&form, 3)).WillOnce(::testing::Return(true));
    form.RenameTabMenu->trigger();
    // The changed words reach every made page.
    EXPECT_TRUE(pages.page(shell::pgDoors)->calls.contains("translateTexts"));
    ::testing::Mock::VerifyAndClearExpectations(&tools);

    form.switchToPage(shell::pgKeys, true);
    form.TabPopupPopup();
    EXPECT_FALSE(form.RenameTabMenu->isEnabled());
    // Calls the slot although its item is off. No editor is expected for the keys page, so the
    // strict mock reports one that opens.
    form.RenameTabMenuClick();
}

// Renaming a tab asks no right of the user, only the menu's gate: the print-only user is offered it on the persons
// tab and comes to the editor. Where the data take no change (a past state) it is not offered, and pressed anyway
// it is refused with the state before any name is typed.
TEST_F(LoginCycleTest, TabRenamingAsksNoRightAndRefusesBeforeTheNamesAreTyped)
{
    ::testing::StrictMock<MockToolServices> tools;
    ScopedToolServices scopedTools{tools};
    allowLanguageAndLayoutCalls(tools);
    logIn();
    TUserAuth& auth = UserAuthUnit::CurrentUserAuth();
    // All rights are taken away first and the one for printing is given back, so the item cannot
    // be on because of some other right.
    auth.setAll(UaNo);
    auth.rights[UserCanPrint] = UaYesAll;
    form.switchToPage(shell::pgPersons, true);
    form.TabPopupPopup();
    EXPECT_TRUE(form.RenameTabMenu->isEnabled());
    EXPECT_CALL(tools, editTerms(&form, 5)).WillOnce(::testing::Return(false));
    form.RenameTabMenu->trigger();
    ::testing::Mock::VerifyAndClearExpectations(&tools);

    const ScopedLanguage language(langEnglish, langGerman);
    // The state of the store and the blocked changes go together in a past state, and the test
    // sets both by hand without opening one. They are put back at the end.
    db().setState(TMiniDB::StateTimeTravel);
    RunStateUnit::runState().ChangesBlocked = true;
    QString pastState;
    // The text is read after the language was switched, as the message is, so that the two can be
    // compared.
    db().getAccessStateText(pastState);
    ASSERT_FALSE(pastState.isEmpty());
    form.TabPopupPopup();
    EXPECT_FALSE(form.RenameTabMenu->isEnabled());
    form.RenameTabMenuClick();
    EXPECT_EQ(lastMessage(), pastState);
    db().setState(TMiniDB::StateNormal);
    RunStateUnit::runState().ChangesBlocked = false;
}

TEST_F(LoginCycleTest, PictureOfTheWindowCarriesTheListOfRecordPagesOnly)
{
    logIn();
    const struct
    {
        int page;
        bool list;
    } cases[] = {{shell::pgBuildings, true},
                 {shell::pgPersons, true},
                 {shell::pgUsers, true},
                 {shell::pgTransfer, false},
                 {shell::pgLimits, false}};
    for (const auto& c : cases) {
        form.switchToPage(c.page, true);
        FakePage* page = pages.page(c.page);
        ASSERT_NE(page, nullptr);
        // Emptied after the switch, so that only what the picture itself asks of the page is
        // looked at.
        page->calls.clear();
        QImage picture;
        form.paintToBitmap(picture);
        EXPECT_FALSE(picture.isNull());
        EXPECT_EQ(page->calls.contains("paintListToBitmap:1"), c.list) << c.page;
        // The two coloured parts have to be in place after the picture was taken, whatever the
        // painting did with them meanwhile.
        EXPECT_FALSE(form.LeftColorImage->isHidden());
        EXPECT_FALSE(form.BottomColorPanel->isHidden());
    }
}

TEST_F(LoginCycleTest, AnOwnRecordLockLeftByAnEarlierRunBlocksChanges)
{
    // With 9 the login page shows the clients register, so the open to be tested is the one called
    // below.
    pages.loginPage()->prepareAnswer = 9;
    ASSERT_TRUE(form.logout(true));
    // As a killed run leaves them: its line, and its mark that nobody holds, with the line's name in it.
    const QByteArray ended = ItemLockUnit::userIdentity() + "@@1F";
    const QString wpi = folder() + QStringLiteral("/Data.wpi");
    ASSERT_EQ(FileCtrl2::writeFileAtomic(wpi, ended + "=12,13\r\n"), rOk);
    const QString mark = TItemsLock::runMarkPath(wpi, ended);
    writeFile(mark, ended);
    ASSERT_TRUE(QFile::setPermissions(mark, QFile::ReadOwner | QFile::WriteOwner));
    form.openClientData();
    // The locks of a run that is no longer there mean that it ended in the middle of an edit. The
    // program tells this and goes on without changes.
    EXPECT_TRUE(RunStateUnit::runState().ChangesBlocked);
    EXPECT_TRUE(lastMessage().startsWith(Unit1::getText(25) + "\r" + Unit1::getText(26)));
    EXPECT_FALSE(platform::terminating());
    RunStateUnit::runState().ChangesBlocked = false;
}

// The same user started again on this computer while the first run still edits: the first run's locks are no
// crash's, so nothing is told, changes stay open, and the locks stay where they are.
TEST_F(LoginCycleTest, TheRecordLocksOfARunStillLiveAreNoCrash)
{
    pages.loginPage()->prepareAnswer = 9;
    ASSERT_TRUE(form.logout(true));
    const QString wpi = folder() + QStringLiteral("/Data.wpi");
    const QByteArray identity = ItemLockUnit::userIdentity();
    StoreWorker first;
    ASSERT_EQ(first.start(folder(), {QStringLiteral("lock-record"), QStringLiteral("12"), QString::fromUtf8(identity)}),
              QByteArray("ready"));
    // The last message so far is kept, so that the unchanged text below shows that the open had
    // nothing to tell.
    const QString before = lastMessage();
    form.openClientData();
    EXPECT_FALSE(RunStateUnit::runState().ChangesBlocked);
    EXPECT_EQ(lastMessage(), before);
    const QByteArray line = readFile(wpi);
    EXPECT_TRUE(line.startsWith(identity + "@@") && line.endsWith("=12\r\n")) << line.constData();
    EXPECT_EQ(first.finish(), 0);
    // The worker takes its line out when it ends, which leaves the file empty. The start in
    // between must not have touched it.
    EXPECT_EQ(readFile(wpi), QByteArray());
}

// A live run's mark renamed away: whether that run still edits cannot be told, so its locks stay, and the start
// says which mark and why, without blocking the changes of this run.
TEST_F(LoginCycleTest, LocksKeptForAMarkThatCannotBeJudgedAreTold)
{
    pages.loginPage()->prepareAnswer = 9;
    ASSERT_TRUE(form.logout(true));
    const QString wpi = folder() + QStringLiteral("/Data.wpi");
    StoreWorker first;
    ASSERT_EQ(first.start(folder(), {QStringLiteral("lock-record"), QStringLiteral("12"),
                                     QString::fromUtf8(ItemLockUnit::userIdentity())}),
              QByteArray("ready"));
    const QByteArray line = readFile(wpi);
    // What stands before the equals sign names the run, and the path of its mark is worked out
    // from that name.
    const qsizetype eq = line.indexOf('=');
    ASSERT_GT(eq, 0);
    const QString mark = TItemsLock::runMarkPath(wpi, line.left(eq));
    // The worker keeps running and still holds the mark, but under its own name the file can no
    // longer be found.
    ASSERT_TRUE(QFile::rename(mark, mark + QStringLiteral(".moved")));
    form.openClientData();
    EXPECT_FALSE(RunStateUnit::runState().ChangesBlocked);
    EXPECT_EQ(lastMessage(), Unit1::getTextParam(60, mark + QLatin1Char('\r') + Unit1::getText(61)));
    EXPECT_TRUE(readFile(wpi).contains(line)) << readFile(wpi).constData();
    EXPECT_EQ(first.finish(), 0);
}

// The title line says which data is in front of the user and who works on it, and the application's title (the
// task bar's, and the one every box of the run carries) names the data too: a run started with a name of its own
// and a client, the logged-in user, a language switch, the logout, and a past state that names its moment.
TEST_F(LoginCycleTest, TheTitleLineNamesTheDataAndTheUser)
{
    ScopedLanguage language(langGerman, langEnglish);
    ASSERT_TRUE(language.loaded());
    pages.loginPage()->prepareAnswer = 9;
    ASSERT_TRUE(form.logout(true));
    const QString german = UnitMorvek100Win::getText(8);
    EXPECT_TRUE(german.contains(QStringLiteral("Schlüsselverwaltung")));
    EXPECT_EQ(form.windowTitle(), german);
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("Morvek"));

    // The client Nord uses a data file with its name in it, Data-Nord.vdb, so a copy is made for
    // the open to find.
    ASSERT_TRUE(QFile::copy(folder() + QStringLiteral("/Data.vdb"), folder() + QStringLiteral("/Data-Nord.vdb")));
    ParamsUnit::pgmParams() = TPgmParams(QStringList{QStringLiteral("multistart=Zweiter")});
    TMandantInfoRec client;
    client.name = QStringLiteral("Nord");
    MandantUnit::currentClient() = client;
    form.openClientData();
    // The parts are joined with the same separator throughout: the name given at the start, the
    // client, the program's title and at the end the user. Those without a value are left out
    // together with their separator.
    const QString data = QStringLiteral("Zweiter  -  Nord");
    EXPECT_EQ(form.windowTitle(), data + QStringLiteral("  -  ") + german);
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("Morvek  -  ") + data);

    // The name has to be there before the login, since the title is put together while onLogin
    // runs.
    RunStateUnit::runState().LoggedInUserName = QStringLiteral("Anna Berg");
    logIn();
    EXPECT_EQ(form.windowTitle(), data + QStringLiteral("  -  ") + german + QStringLiteral("  -  Anna Berg"));

    Unit1::applyLanguage(langEnglish);
    const QString english = UnitMorvek100Win::getText(8);
    EXPECT_TRUE(english.contains(QStringLiteral("Key management"))) << english.toStdString();
    EXPECT_EQ(form.windowTitle(), data + QStringLiteral("  -  ") + english + QStringLiteral("  -  Anna Berg"));

    ASSERT_TRUE(form.logout(true));
    // The logout drops the client and the user but keeps the name of the start, which belongs to
    // the run and not to the data.
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Zweiter  -  ") + english);
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("Morvek  -  Zweiter"));

    TRunState& run = RunStateUnit::runState();
    run.TimeTravelMode = true;
    run.TimeTravelDate = QDateTime(QDate(2026, 3, 25), QTime(8, 30), Qt::UTC);
    MandantUnit::currentClient() = client;
    form.openClientData();
    // The moment is kept in UTC and shown in local time. In a past state it takes the place of the
    // start name and the client, though both are still set.
    const QDateTime local = ParamsUnit::utcToLocal(run.TimeTravelDate);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Time travel to the database state ") +
                                      QLocale().toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                                      QLocale().toString(local.time(), QLocale::ShortFormat) +
                                      QStringLiteral("  -  ") + english);
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("Morvek  -  Time travel"));
    run.TimeTravelMode = false;
    run.TimeTravelDate = QDateTime();
    HistoryUnit::historyLogs().setWritable(true);
    Unit1::loadQtTranslations(QString());
}

TEST_F(LoginCycleTest, ADataFileThatCannotBeOpenedEndsTheProgram)
{
    pages.loginPage()->prepareAnswer = 9;
    ASSERT_TRUE(form.logout(true));
    // A data file named without its folder cannot be opened: it would be whatever the working folder holds.
    ParamsUnit::pgmParams() = TPgmParams(QStringList{QStringLiteral("datafile=Elsewhere/Data.vdb")});
    int ends = 0;
    UnitMorvek100Win::OnTerminateApplication = [&ends] { ++ends; };
    form.openClientData();
    UnitMorvek100Win::OnTerminateApplication = nullptr;
    // The program is asked to end exactly once, and the message names the data folder.
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(lastMessage(), Unit1::getTextParam(4, PgmSet().dataFolder));
}

TEST_F(LoginCycleTest, RecordsOfTheCommandLineComeBeforeTheLastShown)
{
    const int64_t first = add(4, "K1");
    const int64_t second = add(4, "K2");
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        db().setValue(anna, "LastItems", QByteArray::number(static_cast<qint64>(first)));
    }
    // Both sources name a key, K1 as the last shown and K2 on the command line. The page has to
    // end at K2.
    ParamsUnit::pgmParams() = TPgmParams(QStringList{QStringLiteral("currentItems=%1").arg(second)});
    ASSERT_TRUE(form.logout(true));
    logIn();
    EXPECT_EQ(pages.page(shell::pgKeys)->currentId(), second);
}

TEST_F(LoginCycleTest, DueDeadlinesOpenTheDeadlinesPage)
{
    pages.deadlinesDue = 0;
    // The page is made before the first login, so the loop also covers a page that exists already
    // and has to be renewed.
    form.pageChanged(shell::pgLimits);
    ASSERT_NE(pages.deadlinesPage(), nullptr);
    for (int due : {0, 3}) {
        SCOPED_TRACE(due);
        // The login makes the page anew, which then finds that many due.
        pages.deadlinesDue = due;
        logIn();
        // With deadlines due the login ends on their page, otherwise on the keys page as usual,
        // and the page's information panel stays hidden.
        EXPECT_EQ(form.PageControl->currentIndex(), due > 0 ? shell::pgLimits : shell::pgKeys);
        if (due == 0) {
            ASSERT_NE(pages.deadlinesPage(), nullptr);
            EXPECT_TRUE(pages.deadlinesPage()->infoPanel()->isHidden());
        }
        ASSERT_TRUE(form.logout(true));
    }
}

TEST_F(LoginCycleTest, TheSandboxIsOfferedForDeletionOnlyAtAnOrdinaryLogout)
{
    logIn();
    RunStateUnit::runState().SandboxMode = true;
    const int shown = static_cast<platform::ScriptedDialogs&>(platform::dialogs()).shown().size();
    ASSERT_TRUE(form.logout(true));
    // An unchanged number of boxes shows that a forced logout asks nothing, as nobody may be there
    // to answer.
    EXPECT_EQ(static_cast<platform::ScriptedDialogs&>(platform::dialogs()).shown().size(), shown);

    logIn();
    RunStateUnit::runState().SandboxMode = true;
    static_cast<platform::ScriptedDialogs&>(platform::dialogs()).queueAnswer(platform::drNo);
    ASSERT_TRUE(form.logout(false));
    EXPECT_EQ(lastMessage(), Unit1::getText(44));
}

TEST_F(LoginCycleTest, AStoreThatIsNotPlainEndsTheProgramAtLogout)
{
    logIn();
    int ends = 0;
    UnitMorvek100Win::OnTerminateApplication = [&ends] { ++ends; };
    // Puts the open store into a past state without reopening it. Such data cannot simply be
    // followed by another login, so the logout ends the program.
    UnitMorvek100::openMainDB()->setState(TMiniDB::StateTimeTravel);
    ASSERT_TRUE(form.logout(false));
    UnitMorvek100Win::OnTerminateApplication = nullptr;
    EXPECT_EQ(ends, 1);
    // It does not go back to the login page.
    EXPECT_EQ(pages.loginPage()->calls.count("prepareLogin"), 1);
}

TEST_F(LoginCycleTest, TransferTabNeedsTheRightToIssueOrToReturn)
{
    const struct
    {
        TUserAuthorisation issue;
        TUserAuthorisation giveBack;
        bool shown;
    } cases[] = {{UaNo, UaNo, false}, {UaYesAll, UaNo, true}, {UaNo, UaYesAll, true}};
    // Stored rights count while this switch is on. It is set before the first login and taken back
    // at the end.
    RunStateUnit::runState().RightsInUse = true;
    for (const auto& c : cases) {
        TUserAuthArray rights;
        // Everything else is allowed, so the tab depends on the two rights for issue and return
        // alone. One of them is enough.
        rights.fill(UaYesAll);
        rights[UserCanKeyIssue] = c.issue;
        rights[UserCanKeyReturn] = c.giveBack;
        {
            // Fetched in each turn, because the forced logout at its end opens the data anew.
            TMiniDB& store = *UnitMorvek100::openMainDB();
            TWriteAccess access(store, ProgramOwnWrite);
            TUpdateBracket bracket(store);
            ASSERT_TRUE(UserAuthUnit::storeUserAuths(store, anna, rights));
        }
        logIn();
        EXPECT_EQ(form.PageControl->isTabVisible(shell::pgTransfer), c.shown) << c.issue << " " << c.giveBack;
        ASSERT_TRUE(form.logout(true));
    }
    RunStateUnit::runState().RightsInUse = false;
}

TEST_F(HelpPageTest, TheHelpIsNeverThePageToGoBackTo)
{
    logIn();
    form.switchToPage(shell::pgDoors, true);
    form.HelpF1Click();
    ASSERT_EQ(form.PageControl->currentIndex(), shell::pgHelp);
    form.switchToPage(shell::pgKeys, true);
    // From doors to help to keys: the help is passed over when it is left, so the doors page stays
    // the one to go back to.
    EXPECT_EQ(UnitMorvek100Win::PreviousPage, shell::pgDoors);
    // A tab clicked on the help page leaves the last page as it was, too.
    form.switchToPage(shell::pgHelp, true);
    form.PageControl->setCurrentIndex(shell::pgPersons);
    EXPECT_EQ(UnitMorvek100Win::PreviousPage, shell::pgKeys);
}

TEST_F(LoginCycleTest, AWindowOverTheWholeFormClosesBeforeTheForm)
{
    TWindowFrame* window = form.newWindowFrame(false);
    ASSERT_NE(window, nullptr);
    // A window that fills the form hides it, so a close meant for the form has to go to that
    // window first.
    window->setPlacementMode(pmFill);
    window->show();
    form.pushFrame(window);
    EXPECT_FALSE(form.close());
    // The window gets the result of a close, while the form refuses its own and stays. A second
    // close would then be the form's.
    EXPECT_EQ(window->modalResult(), wrClose);
    EXPECT_TRUE(form.isVisible());
}

TEST_F(LoginCycleTest, TheLoaderTimerRunsOnceAfterTheStart)
{
    auto* timer = form.findChild<QTimer*>(QStringLiteral("LoaderEndTimer"));
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 100);
    // The slot is called directly instead of waiting 100 ms. It has to stop the timer, which would
    // otherwise fire again and again.
    form.loaderEndTimerTimer();
    EXPECT_FALSE(timer->isActive());
}

TEST_F(LoginCycleTest, SandboxItemLeavesASandboxAndIsRefusedInThePast)
{
    auto& scripted = static_cast<platform::ScriptedDialogs&>(platform::dialogs());
    logIn();
    // The mode is set without opening a past state, because the item looks at the mode and refuses
    // before anything else.
    RunStateUnit::runState().TimeTravelMode = true;
    form.menuAction("Sandbox1")->trigger();
    EXPECT_EQ(lastMessage(), UnitMorvek100::getText(75));
    EXPECT_TRUE(RunStateUnit::runState().LoggedIn);
    RunStateUnit::runState().TimeTravelMode = false;

    // Leaving a sandbox is an ordinary logout, which then offers to delete it.
    RunStateUnit::runState().SandboxMode = true;
    // The first question asks whether to leave the sandbox, and Cancel keeps the login. Yes logs
    // out, and the second question, whether to delete it, is answered with No.
    scripted.queueAnswer(platform::drCancel);
    form.menuAction("Sandbox1")->trigger();
    EXPECT_TRUE(RunStateUnit::runState().LoggedIn);
    scripted.queueAnswer(platform::drYes);
    scripted.queueAnswer(platform::drNo);
    form.menuAction("Sandbox1")->trigger();
    EXPECT_FALSE(RunStateUnit::runState().LoggedIn);
    EXPECT_EQ(lastMessage(), Unit1::getText(44));
}

// The logout after a sandbox is made lets the login open it as a sandbox only where the login offers the clients
// register. Where the command line names the data, that data would open again and be taken for the sandbox:
// the user is told, and nothing is made and nobody logged out.
TEST_F(LoginCycleTest, ASandboxOpensAsOneOrIsRefusedWhereTheStartNamesTheData)
{
    auto& scripted = static_cast<platform::ScriptedDialogs&>(platform::dialogs());
    // Looks for sandbox folders in the data folder on each call, so the same expression serves
    // before and after one is made.
    const auto sandboxes = [&] { return QDir(folder()).entryList({QStringLiteral("Sandbox *")}, QDir::Dirs); };
    // Both ways of naming the data at the start are tried, by folder and by file. The answer Yes
    // is queued for the question before the refusal, and what is left in the queue is cleared in
    // each turn.
    for (const QString& start : {QStringLiteral("datapath=") + folder(), QStringLiteral("datafile=") + dataPath()}) {
        SCOPED_TRACE(start.toStdString());
        ParamsUnit::pgmParams() = TPgmParams(QStringList{start});
        logIn();
        scripted.queueAnswer(platform::drYes);
        form.menuAction("Sandbox1")->trigger();
        EXPECT_EQ(lastMessage(), Unit1::getText(35) + QStringLiteral("\r\r") + Unit1::getText(46));
        EXPECT_TRUE(RunStateUnit::runState().LoggedIn);
        EXPECT_TRUE(sandboxes().isEmpty());
        scripted.clear();
        ASSERT_TRUE(form.logout(true));
    }

    ParamsUnit::pgmParams() = TPgmParams(QStringList());
    pages.loginPage()->prepareAnswer = 9; // the login page shows the clients register
    // The history writer's copy is its own (and tested there); here it has nothing to copy.
    UnitMorvek100::setHistoryFileOps({{}, [](const QString&) { return true; }});
    // The file operations are global. The guard takes the test's own out again even when a failing
    // ASSERT leaves the test early.
    const auto ownHistory = qScopeGuard([] { UnitMorvek100::setHistoryFileOps({}); });
    logIn();
    scripted.queueAnswer(platform::drYes);
    form.menuAction("Sandbox1")->trigger();
    EXPECT_FALSE(RunStateUnit::runState().LoggedIn);
    ASSERT_EQ(sandboxes().size(), 1);
    // The user picks the sandbox the register now offers.
    MandantUnit::loadClientsRegister();
    for (const TMandantInfoRec& client : MandantUnit::clientsRegister())
        if (client.isSandbox)
            MandantUnit::currentClient() = client;
    ASSERT_TRUE(MandantUnit::currentClient());
    // Runs what the login page runs once a client is picked, which opens that client's data. Just
    // then does the login find a sandbox.
    pages.loginPage()->onClientChosen();
    logIn();
    EXPECT_TRUE(RunStateUnit::runState().SandboxMode);
    EXPECT_EQ(form.modeColour(), 0x0000FFu);
    EXPECT_EQ(lastMessage(), Unit1::getText(28) + QStringLiteral("\r\r") + Unit1::getText(29) +
                                 QStringLiteral("\r\r") + Unit1::getText(30));
    // The path of the open store has to lie in the new folder. The mode alone could also be set
    // with the ordinary data open.
    EXPECT_TRUE(UnitMorvek100::openMainDB()->path().contains(sandboxes().first()));
    ASSERT_TRUE(form.logout(true));
    RunStateUnit::runState().SandboxMode = false;
}

TEST_F(LoginCycleTest, LoadedHistoryFilesAreDroppedOnlyWhenTheLoginPageComesBack)
{
    int drops = 0;
    // The first operation drops the loaded history files and is counted here. The second, the
    // copy, is not needed and stays empty.
    UnitMorvek100::setHistoryFileOps({[&drops] { ++drops; }, {}});
    logIn();
    ASSERT_TRUE(form.logout(false));
    EXPECT_EQ(drops, 1);

    // A logout that ends the program keeps them for the final flush.
    logIn();
    // An empty hook keeps the test running where the program would end. The count below has to
    // stay at 1.
    UnitMorvek100Win::OnTerminateApplication = [] {};
    UnitMorvek100::openMainDB()->setState(TMiniDB::StateTimeTravel);
    ASSERT_TRUE(form.logout(false));
    UnitMorvek100Win::OnTerminateApplication = nullptr;
    EXPECT_EQ(drops, 1);
    // The counter is a local variable, so the operations are taken out before it goes.
    UnitMorvek100::setHistoryFileOps({});
}

TEST_F(LoginCycleTest, WebPagesOfTheMenuFollowTheLinkSetting)
{
    ASSERT_NE(LngEnv()->loadFile(QStringLiteral(MORVEK_SOURCE_DIR) + "/System/Languages/Morvek.lng"), nullptr);
    LngEnv()->setLanguage(langEnglish, langEnglish);
    // With links not allowed the address is told in a message instead of being opened, which lets
    // the test read it and keeps any browser closed.
    UnitMorvek100Win::WebLinksAllowed = false;
    // Built after the language was set, because the addresses come from the language texts and may
    // differ between languages.
    const struct
    {
        const char* action;
        QString address;
    } cases[] = {{"HomepageInstallTips1", LngUnit::lngTextById(280)},
                 {"HomepageInstallTips2", LngUnit::lngTextById(280)},
                 {"Prices2", LngUnit::lngTextById(40)},
                 {"UpdateHomepage1", UnitMorvek100::getText(67) + QStringLiteral("update.html")}};
    for (const auto& c : cases) {
        EXPECT_TRUE(c.address.startsWith(QStringLiteral("https://"))) << c.action;
        form.menuAction(QString::fromLatin1(c.action))->trigger();
        EXPECT_TRUE(lastMessage().endsWith(c.address)) << c.action;
    }
    UnitMorvek100Win::WebLinksAllowed = true;
    LngEnv()->unloadFiles();
}

TEST_F(LoginCycleTest, InstallingLogsOutFirstAndEndsTheProgramOnceInstalled)
{
    ::testing::StrictMock<MockInstallServices> install;
    ScopedInstallServices scopedInstall{install};
    logIn();
    RunStateUnit::runState().SandboxMode = true;
    form.menuAction("InstallPgmMenu")->trigger();
    // Installing is refused from within a sandbox before the user is logged out or any service is
    // called.
    EXPECT_EQ(lastMessage(), UnitMorvek100::getText(75));
    RunStateUnit::runState().SandboxMode = false;

    // An edit that is still open keeps the user logged in and nothing is installed.
    pages.page(shell::pgKeys)->setEditState(1);
    // The logout comes first and is not forced, so the open edit stops it. The strict mock shows
    // that the install window was not reached.
    form.menuAction("InstallPgmMenu")->trigger();
    EXPECT_TRUE(RunStateUnit::runState().LoggedIn);
    pages.page(shell::pgKeys)->setEditState(0);

    int ends = 0;
    UnitMorvek100Win::OnTerminateApplication = [&ends] { ++ends; };
    EXPECT_CALL(install, carriesProgramFiles()).WillRepeatedly(::testing::Return(false));
    // True from the install window means that the program was installed, and the running one then
    // has to end.
    EXPECT_CALL(install, runInstallWindow(::testing::_)).WillOnce(::testing::Return(true));
    form.menuAction("InstallPgmMenu")->trigger();
    UnitMorvek100Win::OnTerminateApplication = nullptr;
    EXPECT_FALSE(RunStateUnit::runState().LoggedIn);
    EXPECT_EQ(ends, 1);
}

} // namespace
