/*
 * Checks how the keys page names and filters its list, reacts to typing and resizing, and passes
 * requests on to other tools. The view chosen for the list decides which value appears beside a
 * key; it is stored per user under "KeyName" and read when a page is made, so several tests
 * rebuild the page or the store to see it again. Menu actions are triggered and event handlers
 * called directly, without opening a menu or moving the focus. The KeysHolders functions behind
 * the views, the typing check and the key types are also tested alone.
 */
#include "pages/FrameKeysHoldersLogic.h"
#include "pages/FrameKeysUnit.h"
#include "pages/ListingFrameUnit.h"
#include "shell/ToolServices.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "tests/pages/KeysPageFixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QTabWidget>

using morvek::test::KeysPageFixture;

namespace {

class FrameKeysViewsTest : public KeysPageFixture
{
protected:
    void SetUp() override
    {
        KeysPageFixture::SetUp();
        // A failed ASSERT in the base set-up returns only from that function, so the check keeps
        // this one from using a store or page that was never made.
        if (HasFatalFailure())
            return;
        UnitMorvek100::refreshVocabulary();
        // The area is stored before the page is made a second time, so the page that the tests use
        // is built with it.
        db().setValue(key, "area", "Nordflügel");
        page = makePage();
    }
    // Reads the key's row text from the list model. An empty string stands for a key that is not
    // listed, since rowOf then gives a negative row that must not be used as an index.
    QString keyListText()
    {
        const int row = page->ListingFrame->model()->rowOf(key);
        return row < 0 ? QString() : page->ListingFrame->model()->entries()[static_cast<size_t>(row)].text;
    }
    // Sends the key press straight to the widget, so the page need not be visible or have the
    // focus.
    void type(QWidget* w, Qt::Key k, const QString& text)
    {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
        QApplication::sendEvent(w, &press);
    }
};

} // namespace

TEST(KeysViews, StoredViewsTypingKeysAndKeyTypesInNames)
{
    // The vocabulary is loaded first because keyTypeFromName compares names with the key types in
    // it.
    UnitMorvek100::refreshVocabulary();
    // Leading digits count and the rest is ignored, so "2x" is view 2, while a number outside the
    // views, such as "5", falls back to view 0.
    const struct
    {
        const char* stored;
        int view;
    } views[] = {{"", 0}, {"0", 0}, {"1", 1}, {"2", 2}, {"2x", 2}, {"5", 0}, {"x", 0}};
    for (const auto& c : views)
        EXPECT_EQ(KeysHolders::storedListView(c.stored), c.view) << c.stored;

    for (const char* typing : {"a", "Z", "5", " "})
        EXPECT_TRUE(KeysHolders::isTypingKey(QString::fromLatin1(typing))) << typing;
    // A plus sign does not count as typing, and neither do control characters, an empty text or
    // more than one character.
    for (const char* other : {"+", "", "\t", "ab"})
        EXPECT_FALSE(KeysHolders::isTypingKey(QString::fromLatin1(other))) << other;

    // Only the first word decides, after any leading blanks: "GHS Verwaltung" gives 5, but the
    // same word at the end gives 0.
    EXPECT_EQ(KeysHolders::keyTypeFromName(QStringLiteral("GHS Verwaltung")), 5);
    EXPECT_EQ(KeysHolders::keyTypeFromName(QStringLiteral("  HS  Ost")), 4);
    EXPECT_EQ(KeysHolders::keyTypeFromName(QStringLiteral("Verwaltung GHS")), 0);
    EXPECT_EQ(KeysHolders::keyTypeFromName(QString()), 0);
}

TEST_F(FrameKeysViewsTest, AViewRelabelsTheKeysAndIsStoredForTheUser)
{
    EXPECT_TRUE(page->ViewKeyKS1->isChecked());
    EXPECT_FALSE(keyListText().contains(QStringLiteral("4711")));

    // Triggering the action switches the view, relabels the rows and stores "1" for the user in
    // one go.
    page->ViewKeyLock1->trigger();
    EXPECT_TRUE(page->ViewKeyLock1->isChecked());
    EXPECT_TRUE(keyListText().contains(QStringLiteral("4711")));
    EXPECT_EQ(db().getIniValue(user, "KeyName"), QByteArray("1"));
    // The locking number can be searched for in this view.
    page->ListingFrame->seekCombo()->setEditText(QStringLiteral("4711"));
    page->ListingFrame->fillList();
    EXPECT_EQ(page->ListingFrame->count(), 1);
    page->ListingFrame->seekCombo()->setEditText(QString());

    // The active view again changes and stores nothing.
    ASSERT_TRUE(db().setIniValue(user, "KeyName", "9"));
    page->setListView(1, true, true);
    EXPECT_EQ(db().getIniValue(user, "KeyName"), QByteArray("9"));

    page->ViewKeyArea1->trigger();
    EXPECT_TRUE(keyListText().contains(QString::fromUtf8("Nordflügel")));

    // The user's next start of the page shows the stored view.
    page.reset();
    page = makePage();
    EXPECT_TRUE(page->ViewKeyArea1->isChecked());
    EXPECT_TRUE(keyListText().contains(QString::fromUtf8("Nordflügel")));
    shoot(QStringLiteral("area-view"));

    // A login with a new main store (here where the last one stood) shows the stored view too.
    page.reset();
    // The page goes before the store it works on. The fixture's pointer is then set to the new
    // store, which opens the same folder and so finds the stored view again.
    UnitMorvek100::freeMainDB();
    m_db = &UnitMorvek100::createMainDB();
    ASSERT_TRUE(m_db->open(folder(), QStringLiteral("Data"), QStringLiteral("Morvek")));
    page = makePage();
    EXPECT_TRUE(page->ViewKeyArea1->isChecked());
    EXPECT_TRUE(keyListText().contains(QString::fromUtf8("Nordflügel")));
}

TEST_F(FrameKeysViewsTest, SortingByLockingShowsAndStoresTheLockingView)
{
    ASSERT_TRUE(page->ViewKeyKS1->isChecked());
    // What the main menu's "by locking" asks of the page before it sorts.
    page->prepareLockingSortKeys();
    EXPECT_TRUE(page->ViewKeyLock1->isChecked());
    EXPECT_EQ(db().getIniValue(user, "KeyName"), QByteArray("1"));
    page->refreshPage();
    EXPECT_TRUE(keyListText().contains(QStringLiteral("4711")));
}

TEST_F(FrameKeysViewsTest, TheListPopupFiltersAndCounts)
{
    // The handler brings the menu's texts and states up to date. With no key shown yet, editing is
    // disabled.
    page->KeysPopupPopup();
    EXPECT_TRUE(page->Count1->text().contains(QStringLiteral("2")));
    EXPECT_FALSE(page->KeyEd1->isEnabled());
    EXPECT_FALSE(page->Split1->isVisible());

    page->ShowOnlyBunches1->trigger();
    EXPECT_EQ(page->ListingFrame->count(), 1);
    page->KeysPopupPopup();
    EXPECT_EQ(page->Count1->text(), QString::fromUtf8("Info: In dieser Liste wird 1 Eintrag angezeigt"));
    // The action is a switch: the second trigger takes the filter off, and the list goes from 1
    // back to 2 entries.
    page->ShowOnlyBunches1->trigger();
    EXPECT_EQ(page->ListingFrame->count(), 2);

    ASSERT_TRUE(db().deactivateRecord(key));
    page->refreshPage();
    EXPECT_EQ(page->ListingFrame->count(), 1);
    // Of key and bunch, the deactivated key had dropped out, leaving 1; with deleted entries shown
    // it is back, can be selected, and offers reactivation.
    page->ShowDeletedEntries1->trigger();
    EXPECT_EQ(page->ListingFrame->count(), 2);
    ASSERT_TRUE(page->ListingFrame->selectId(key));
    page->KeysPopupPopup();
    EXPECT_TRUE(page->ReactivateEntry1->isEnabled());
    EXPECT_TRUE(page->KeyEd1->isEnabled());
}

TEST_F(FrameKeysViewsTest, TypingIntoABrowsedFieldSaysTheFormIsNotEditing)
{
    page->showRecord(key);
    m_ui->dialogs.clear();
    type(page->KeyNameEd, Qt::Key_A, QStringLiteral("a"));
    // Typing a letter into a field that is only being browsed brings one message. The plus sign
    // after it adds none, and neither does typing during an edit, so the count stays at 1.
    ASSERT_EQ(m_ui->dialogs.shown().size(), 1);
    type(page->KeyTotalEd, Qt::Key_Plus, QStringLiteral("+"));
    EXPECT_EQ(m_ui->dialogs.shown().size(), 1);

    ASSERT_TRUE(page->startEdit());
    type(page->KeyNameEd, Qt::Key_B, QStringLiteral("b"));
    EXPECT_EQ(m_ui->dialogs.shown().size(), 1);
    page->cancelEdit();
}

TEST_F(FrameKeysViewsTest, LeavingTheNameOfANewKeyTakesItsKeyType)
{
    ASSERT_TRUE(page->newRecord(4));
    page->KeyNameEd->setText(QStringLiteral("Verwaltung"));
    // Calls the handler for leaving the name field directly. "Verwaltung" starts with no key type,
    // so the combo stays at 0; "GHS" then sets 5.
    page->KeyNameEdExit();
    EXPECT_EQ(page->KeyTypeCombo->currentIndex(), 0);
    page->KeyNameEd->setText(QStringLiteral("GHS Verwaltung"));
    page->KeyNameEdExit();
    EXPECT_EQ(page->KeyTypeCombo->currentIndex(), 5);
    page->KeyNameEd->setText(QStringLiteral("HS Ost")); // a chosen type stays
    page->KeyNameEdExit();
    EXPECT_EQ(page->KeyTypeCombo->currentIndex(), 5);
    page->cancelEdit();
}

TEST_F(FrameKeysViewsTest, GrowingTheFrameSharesTheWidthBetweenListAndRecord)
{
    page->show();
    QApplication::processEvents();
    QWidget* right = page->findChild<QWidget*>(QStringLiteral("RightPanel"));
    ASSERT_NE(right, nullptr);
    // The sizes are taken before the page grows, since the checks compare differences and not
    // fixed widths.
    const int listWidth = page->ListingFrame->width();
    const int tabsWidth = page->LinkPageControl->width();
    const int rightWidth = right->width();
    const int rightX = right->mapTo(page.get(), QPoint()).x();
    const int buttonsWidth = page->KeyBtnPanel->width();
    page->resize(1480, 800);
    QApplication::processEvents();
    // List side and record side are each to gain 100 pixels, with 2 allowed for rounding. The
    // record side also moves right by 100, because the list beside it has grown by that much.
    EXPECT_NEAR(page->ListingFrame->width() - listWidth, 100, 2);
    EXPECT_NEAR(page->LinkPageControl->width() - tabsWidth, 100, 2);
    EXPECT_NEAR(right->width() - rightWidth, 100, 2);
    EXPECT_NEAR(right->mapTo(page.get(), QPoint()).x() - rightX, 100, 2);
    EXPECT_NEAR(page->KeyBtnPanel->width() - buttonsWidth, 100, 2);
}

namespace {
// Stands in for the tools and notes each call as text, in order, so that one comparison covers the
// calls, their arguments and their number.
class StockTools : public shell::ToolServices
{
public:
    void showKeyStockFor(int64_t system, const QString& search) override
    {
        calls << QStringLiteral("stock %1 %2").arg(system).arg(search);
    }
    void showDoubleLock(int64_t keyId) override { calls << QStringLiteral("double %1").arg(keyId); }
    QStringList calls;
};
} // namespace

TEST_F(FrameKeysViewsTest, LabelsAndListItemsOpenTheToolsForTheShownKey)
{
    StockTools tools;
    // The services are set globally while the object is local, so they are set back to null before
    // the test ends.
    shell::setToolServices(&tools);
    page->showRecord(key);
    // A press is sent straight to the label, without a release, so the press alone must open the
    // key stock.
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(page->LockLabel, &click);
    page->DoubleLock1->trigger();
    page->clearRecord();
    page->DoubleLock1->trigger(); // nothing without a key
    shell::setToolServices(nullptr);
    // The whole list is compared: the second trigger, made after clearRecord, would show up as a
    // third entry. The lock number arrives in quotes as the search text.
    EXPECT_EQ(tools.calls, (QStringList{QStringLiteral("stock 0 \"4711\""), QStringLiteral("double %1").arg(key)}));
}
