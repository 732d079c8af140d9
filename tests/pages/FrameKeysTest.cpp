/*
 * Checks the page that lists keys and key bunches, shows one of them with its links, and edits,
 * creates and saves them. The two KeysLogic tests call pure conversion functions; the others drive
 * a real page over a test store and compare widgets, store locks and dialogs. Tests on
 * KeysPageFixture get a finished page, while those on KeysPageAsMadeTest build a TFrameKeys
 * themselves and call initPage first. CurrentKeyId, KeysEditMode, the locking system names, the
 * user's rights and the language environment live outside the page, so tests that change them must
 * not leave them altered for the next one.
 */
#include "foundation/LngUnit.h"
#include "foundation/LngUnitForms.h"
#include "pages/CabInFrameUnit.h"
#include "pages/FrameCabinetUnit.h"
#include "pages/FrameKeysUnit.h"
#include "pages/LinkingFrameUnit.h"
#include "pages/ListingFrameUnit.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "shell/UnitMorvek100Win/RecordLists.h"
#include "store/ItemLockUnit.h"
#include "store/RunStateUnit.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UserAuthUnit.h"
#include "tests/pages/KeysPageFixture.h"
#include "tests/support/ScopedLanguage.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <optional>

using morvek::test::KeysFixture;
using morvek::test::KeysPageFixture;

namespace {

// Record classes as the store takes them: the argument of newNamedRecord, and the last two
// arguments of link, which give the classes of the first and the second record in that order.
constexpr int KeyClass = 4;
constexpr int BunchClass = 14;
constexpr int CabinetClass = 8;

// The keys page over the shared keys fixture.
class FrameKeysTest : public KeysPageFixture
{
};

} // namespace

TEST(KeysLogic, StoredKeyTypesOutsideTheListShowNoType)
{
    // The second argument is the number of entries, so with 10 of them 9 is the last valid index
    // and "12" falls back to 0, as do negative, empty and non-numeric texts. A leading blank does
    // not spoil a number: " 5" still gives 5.
    const struct
    {
        const char* stored;
        int index;
    } cases[] = {{"0", 0}, {"12", 0}, {"x", 0}, {"", 0}, {"-3", 0}, {"1", 1}, {"9", 9}, {" 5", 5}};
    for (const auto& c : cases)
        EXPECT_EQ(KeysLogic::keyTypeIndex(c.stored, 10), c.index) << c.stored;
}

TEST(KeysLogic, RemarkLinesRoundTripThroughTheCommaText)
{
    const QStringList lines{QStringLiteral("a"), QStringLiteral("b c"), QStringLiteral("x,y"),
                            QStringLiteral("sagt \"hallo\""), QStringLiteral("Raum 1.12")};
    const QByteArray field = KeysLogic::remarkToField(lines);
    // A line with a blank or a comma is put in quotes, and a quote inside a line is doubled. The
    // check stops after the fourth line; the fifth is covered by the round trip below.
    EXPECT_TRUE(field.startsWith("a,\"b c\",\"x,y\",\"sagt \"\"hallo\"\"\""));
    EXPECT_EQ(KeysLogic::remarkFromField(field), lines);
    // An empty field means no lines at all, so a single empty line needs a form of its own, a pair
    // of quotes. Without it the two cases could not be told apart when read back.
    EXPECT_TRUE(KeysLogic::remarkFromField({}).isEmpty());
    EXPECT_EQ(KeysLogic::remarkToField({QString()}), QByteArray("\"\"")); // one empty line
    EXPECT_EQ(KeysLogic::remarkFromField("\"\""), QStringList{QString()});
}

// The key list's building filter is the one the main window fills with the buildings.
TEST_F(FrameKeysTest, TheKeyListsBuildingFilterOffersTheBuildings)
{
    const int64_t house = db().newNamedRecord(2, "Haus Nord", {});
    // The filter is filled through the registered page frames, so the page has to be registered
    // before the call. It is taken out again straight after, so that no pointer to the fixture's
    // page stays behind.
    UnitMorvek100Win::registerPageFrame(shell::pgKeys, page.get());
    UnitMorvek100Win::fillBuildingFilterCombos();
    UnitMorvek100Win::registerPageFrame(shell::pgKeys, nullptr);
    QComboBox* combo = page->ListingFrame->houseCombo();
    EXPECT_FALSE(combo->isHidden());
    // findData gives -1 for a missing entry and 0 for the first one, so at least 1 demands both
    // that the building is there and that it does not replace the entry for all buildings.
    EXPECT_GE(combo->findData(QVariant::fromValue<qlonglong>(house)), 1) << "the first entry keeps all buildings";
    combo->setCurrentIndex(combo->findData(QVariant::fromValue<qlonglong>(house)));
    // Neither the fixture's key nor its bunch is linked to the building just made, so choosing it
    // empties the list; going back to entry 0 brings both rows back.
    EXPECT_EQ(page->ListingFrame->count(), 0) << "no key is in the new building";
    combo->setCurrentIndex(0);
    EXPECT_EQ(page->ListingFrame->count(), 2);
}

// A tab marks that the shown key has links of its kind; a new key has none.
TEST_F(FrameKeysTest, TheLinkTabsMarksGoWithTheKeyShown)
{
    const int64_t door = db().newNamedRecord(3, "Tür 1", {});
    // The link is stored before the key is selected, so the tab's mark can be worked out when the
    // key is shown.
    db().link(key, door, KeyClass, 3);
    ASSERT_TRUE(page->trySelectRecord(key));
    QTabWidget* tabs = page->LinkPageControl;
    const int doors = tabs->indexOf(page->LinkDoorsSheet);
    EXPECT_TRUE(tabs->tabText(doors).endsWith(QString::fromUtf8("\u2022"))) << tabs->tabText(doors).toStdString();
    // The new record starts while the linked key is still shown, so a mark carried over from that
    // key would be caught here. The loop goes over hidden tabs as well.
    ASSERT_TRUE(page->newRecordWith(KeyClass, QStringLiteral("Neu"), 0, 0));
    for (int i = 0; i < tabs->count(); ++i)
        EXPECT_FALSE(tabs->tabText(i).endsWith(QString::fromUtf8("\u2022"))) << tabs->tabText(i).toStdString();
    page->KeyCancelBtnClick();
}

TEST_F(FrameKeysTest, ListsKeysAndBunchesAndShowsAKey)
{
    EXPECT_EQ(page->ListingFrame->count(), 2);
    ASSERT_TRUE(page->trySelectRecord(key));
    EXPECT_EQ(FrameKeysUnit::CurrentKeyId, key);
    EXPECT_EQ(page->KeyNameEd->text(), QStringLiteral("K 17"));
    EXPECT_EQ(page->KeyTypeCombo->currentIndex(), 3);
    EXPECT_EQ(page->LockNrEd->text(), QStringLiteral("4711"));
    EXPECT_EQ(page->KeyRemMemo->toPlainText(), QStringLiteral("a\nb c"));
    EXPECT_TRUE(page->KeyNameEd->isReadOnly());
    EXPECT_FALSE(page->KeyEdBtn->isHidden());
    EXPECT_TRUE(page->KeySaveBtn->isHidden());
    // The tab for the keys of a bunch has no meaning for a single key, so it is hidden here and
    // comes back once the bunch is selected below.
    EXPECT_FALSE(page->LinkPageControl->isTabVisible(page->LinkPageControl->indexOf(page->LinkKeysSheet)));
    shoot(QStringLiteral("key"));

    ASSERT_TRUE(page->trySelectRecord(bunch));
    EXPECT_TRUE(page->LinkPageControl->isTabVisible(page->LinkPageControl->indexOf(page->LinkKeysSheet)));
    ASSERT_EQ(page->LinkKeysListBox->count(), 1);
    // List items carry the record id in Qt::UserRole; comparing it proves which key is listed,
    // where the text alone could belong to another key of the same name.
    EXPECT_EQ(page->LinkKeysListBox->item(0)->data(Qt::UserRole).toLongLong(), key);
}

// At 1280x800 the key list shows a key's name and its locking system whole: it takes the width they need from an
// editor with room to spare, up to a share of the page.
TEST_F(FrameKeysTest, TheKeyListShowsANameAndItsLockingSystemWhole)
{
    // The names are a global table indexed by the number a key stores in "ks", here 5. The guard
    // clears the entry even when an ASSERT leaves the test early.
    UnitMorvek100::LockingSystemNames[5] = QString::fromUtf8("Schließanlage Campus Nord");
    const auto restore = qScopeGuard([] { UnitMorvek100::LockingSystemNames[5].clear(); });
    const int64_t floorKey = db().newNamedRecord(KeyClass, "GS Gebäude C1 2. OG", {});
    db().setValue(floorKey, "n2", QString::fromUtf8("Studierendenwerk Seminarraum").toUtf8());
    db().setValue(floorKey, "ks", "5");
    // The page is made anew after the name and the key are in place, so that it is built with
    // them.
    page = makePage();
    page->show();
    // One size is a little under 1280x800, as the page has it inside a window, the other has width
    // to spare; the row has to be whole in both.
    for (const QSize size : {QSize(1260, 740), QSize(1900, 1000)}) {
        page->resize(size);
        page->ListingFrame->fillList();
        // The layout settles in the event loop; the viewport's width is read after this, since an
        // earlier value could belong to the previous size.
        QApplication::processEvents();
        QListView* list = page->ListingFrame->listBox();
        const QModelIndex index = list->model()->index(page->ListingFrame->model()->rowOf(floorKey), 0);
        ASSERT_TRUE(index.isValid());
        const QString text = index.data().toString();
        // The row's text holds name and locking system divided by a tab. This is checked first,
        // because the comparison of the drawn parts below rests on that split.
        ASSERT_TRUE(text.endsWith(QString::fromUtf8("\tSchließanlage Campus Nord"))) << text.toStdString();
        // What the list shows of a row: its viewport, the item drawn 3 pixels in from either side.
        const ListingFrameUnit::TTabbedLine line = ListingFrameUnit::layoutTabbedText(
            list->fontMetrics(), text, list->viewport()->rect().adjusted(3, 0, -3, 0));
        // Both parts of the laid-out line must equal the full texts, so a part shortened to fit
        // the width fails here.
        EXPECT_EQ(line.left, text.section(QLatin1Char('\t'), 0, 0)) << size.width();
        EXPECT_EQ(line.right, QString::fromUtf8("Schließanlage Campus Nord")) << size.width();
    }
}

// The key's locking-system field offers no system hidden from the user; a key already in one shows it still, so that
// saving the key keeps it.
TEST_F(FrameKeysTest, TheLockingSystemFieldOffersNoSystemHiddenFromTheUser)
{
    UnitMorvek100::LockingSystemNames[5] = QStringLiteral("Nord");
    UnitMorvek100::LockingSystemNames[6] = QStringLiteral("Süd");
    // The hidden systems belong to the current user's global rights, so the guard below clears
    // them together with the two names.
    UserAuthUnit::CurrentUserAuth().hiddenLockingSystems.add(6);
    const auto restore = qScopeGuard([] {
        UnitMorvek100::LockingSystemNames[5].clear();
        UnitMorvek100::LockingSystemNames[6].clear();
        UserAuthUnit::CurrentUserAuth().hiddenLockingSystems.clear();
    });
    db().setValue(key, "ks", "6");
    page = makePage();
    // findData returns -1 for a value that is not in the combo. The id is wrapped as qlonglong so
    // that the variant's type matches what the other lookups in these tests use.
    const auto offered = [this](int64_t system) {
        return page->KeyKeysystemCombo->findData(QVariant::fromValue<qlonglong>(system)) >= 0;
    };
    // The bunch comes first because this test puts only the key into system 6: with the bunch
    // shown, 6 must be missing, and with the key shown the same combo must hold it.
    ASSERT_TRUE(page->trySelectRecord(bunch));
    EXPECT_TRUE(offered(5));
    EXPECT_FALSE(offered(6));
    ASSERT_TRUE(page->trySelectRecord(key));
    EXPECT_EQ(ListingFrameUnit::comboId(page->KeyKeysystemCombo), 6) << "the key's own system";
}

// A row the keyboard moves to shows its key as a click does, and Edit then edits that key; while a key is edited
// the list takes no keys.
TEST_F(FrameKeysTest, AKeyChosenByTheKeyboardIsShownAndEdited)
{
    page->show();
    // The simulated mouse and keyboard input below goes to a real window, so the test waits until
    // that window is on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    QListView* list = page->ListingFrame->listBox();
    ASSERT_EQ(page->ListingFrame->count(), 2);
    // The ids are read from the model by row, so the test does not depend on how the list sorts
    // its two entries.
    const int64_t first = page->ListingFrame->model()->idAt(0), second = page->ListingFrame->model()->idAt(1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    ASSERT_EQ(FrameKeysUnit::CurrentKeyId, first);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(FrameKeysUnit::CurrentKeyId, second);
    EXPECT_EQ(page->KeyNameEd->text(), QString::fromUtf8(db().getName(second)));
    ASSERT_TRUE(page->runCommand('E'));
    // Starting an edit takes a lock in the store, kept under the record's id as decimal text.
    // Finding the second id there shows that the edit belongs to the row reached by the keyboard,
    // not to the one clicked before.
    EXPECT_TRUE(db().itemLocks()->ownItems().contains(QByteArray::number(second)));
    // Key_Up would lead back to the first row. Both the shown key and the highlighted row must
    // stay, or the form would edit one key while the list points to another.
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(FrameKeysUnit::CurrentKeyId, second);
    EXPECT_EQ(page->ListingFrame->selectedId(), second);
    page->cancelEdit();
}

TEST_F(FrameKeysTest, SaveAndAbortNeverStandWhereNewOrEditStood)
{
    page->show();
    ASSERT_TRUE(page->trySelectRecord(key));
    // Positions are only meaningful after the layout has run, so events are processed before the
    // geometry is read, and again after the switch to editing.
    QApplication::processEvents();
    // The rectangles are copied while browsing, since New and Edit may be hidden or moved once the
    // edit starts. No overlap means that a second click on the same spot cannot hit Save or
    // Cancel.
    const QList<QRect> browse{page->KeyNewBtn->geometry(), page->KeyEdBtn->geometry()};
    ASSERT_TRUE(page->startEdit());
    QApplication::processEvents();
    for (QWidget* b : {page->KeySaveBtn, page->KeyCancelBtn})
        for (const QRect& r : browse)
            EXPECT_FALSE(b->geometry().intersects(r)) << b->objectName().toStdString();
    page->KeyCancelBtnClick();
    page->hide();
}

TEST_F(FrameKeysTest, ButtonsTheRightsWouldRefuseAreNotOffered)
{
    // A right that is not defined counts as refused, like UaNo; of these three values only
    // UaYesAll brings the buttons.
    const struct
    {
        TUserAuthorisation right;
        bool offered;
    } cases[] = {{UaNo, false}, {UaNotDef, false}, {UaYesAll, true}};
    for (const auto& c : cases) {
        UserAuthUnit::CurrentUserAuth().rights[UserCanEditKeys] = c.right;
        ASSERT_TRUE(page->trySelectRecord(key));
        // The right is changed in the user's table directly, so the key is selected and the browse
        // state set again in each round before the buttons are looked at.
        page->setBrowseState(0);
        EXPECT_EQ(!page->KeyNewBtn->isHidden(), c.offered) << int(c.right);
        EXPECT_EQ(!page->KeyEdBtn->isHidden(), c.offered) << int(c.right);
        EXPECT_EQ(!page->KeyKillBtn->isHidden(), c.offered) << int(c.right);
    }
    EXPECT_TRUE(m_ui->dialogs.shown().isEmpty()) << "looking at the rights asks nothing";
}

TEST_F(FrameKeysTest, TheHighlightedRowIsTheShownKeyOrNone)
{
    // Shown, then cleared as at a logout and refreshed as at the next login: the list highlights nothing.
    page->showRecord(key);
    EXPECT_EQ(page->ListingFrame->selectedId(), key);
    page->clearRecord();
    // The refresh refills the list, which must not bring back a highlight for the key shown
    // before: with CurrentKeyId at 0 there is no selected id and no current index.
    page->refreshPage();
    EXPECT_EQ(FrameKeysUnit::CurrentKeyId, 0);
    EXPECT_EQ(page->ListingFrame->selectedId(), 0);
    EXPECT_FALSE(page->ListingFrame->listBox()->currentIndex().isValid());
    // A key shown again is the one highlighted.
    page->showRecord(bunch);
    EXPECT_EQ(page->ListingFrame->selectedId(), bunch);
}

TEST_F(FrameKeysTest, EditingAKeyAndCancelling)
{
    page->showRecord(key);
    ASSERT_TRUE(page->runCommand('E'));
    // KeysEditMode is 0 while browsing, 1 while an existing key is edited and 2 while a new one is
    // entered.
    EXPECT_EQ(FrameKeysUnit::KeysEditMode, 1);
    EXPECT_FALSE(page->KeyNameEd->isReadOnly());
    EXPECT_FALSE(page->ListingFrame->listBox()->isEnabled());
    // Another record cannot be selected during an edit, so the fields and the lock keep belonging
    // to the same key.
    EXPECT_FALSE(page->trySelectRecord(bunch));
    EXPECT_TRUE(page->KeySaveBtn->isEnabled());
    EXPECT_FALSE(page->LinkDoorsFrame->EdPanel->isHidden());
    EXPECT_TRUE(db().itemLocks()->ownItems().contains(QByteArray::number(key)));
    shoot(QStringLiteral("edit"));
    page->cancelEdit();
    EXPECT_EQ(FrameKeysUnit::KeysEditMode, 0);
    // Cancelling has to give the lock back as well as leave the edit mode; a lock left behind
    // would still mark the key as being edited. The key itself stays shown.
    EXPECT_FALSE(db().itemLocks()->ownItems().contains(QByteArray::number(key)));
    EXPECT_EQ(FrameKeysUnit::CurrentKeyId, key);
}

TEST_F(FrameKeysTest, EditingAKeyDeletedMeanwhileIsRefusedAndReleasesTheLock)
{
    page->showRecord(key);
    // The key is deactivated in the store after the page has shown it, so the page's own fields
    // still look valid and startEdit has to find out from the store.
    ASSERT_TRUE(db().deactivateRecord(key));
    EXPECT_FALSE(page->startEdit());
    EXPECT_EQ(m_ui->dialogs.lastText(), FrameKeysUnit::getText(1));
    EXPECT_EQ(FrameKeysUnit::KeysEditMode, 0);
    // A refusal must leave nothing held: the id may not remain among the own locks, although no
    // edit was started.
    EXPECT_FALSE(db().itemLocks()->ownItems().contains(QByteArray::number(key)));
}

TEST_F(FrameKeysTest, ANewKeyPresetsTheUsersOnlyCabinet)
{
    // One linked cabinet is an unambiguous choice, so a new key gets it at once. The second link
    // further down makes two, and the combo then stays at 0 for the user to choose.
    db().link(user, cabA, 1, CabinetClass);
    ASSERT_TRUE(page->runCommand('N'));
    EXPECT_EQ(FrameKeysUnit::KeysEditMode, 2);
    // A new key has no id while it is being entered, so CurrentKeyId is 0 and KeysEditMode alone
    // tells this state from an empty page.
    EXPECT_EQ(FrameKeysUnit::CurrentKeyId, 0);
    EXPECT_EQ(page->KeyTotalEd->text(), QStringLiteral("1"));
    EXPECT_EQ(page->CabInFrame->CabinetCombo->currentData().toLongLong(), cabA);
    EXPECT_TRUE(page->KeySaveBtn->isEnabled());
    EXPECT_FALSE(page->newRecord(KeyClass)); // one entry at a time
    page->cancelEdit();
    EXPECT_EQ(FrameKeysUnit::KeysEditMode, 0);

    db().link(user, cabB, 1, CabinetClass); // two cabinets: no preset
    ASSERT_TRUE(page->newRecord(KeyClass));
    EXPECT_EQ(page->CabInFrame->CabinetCombo->currentData().toLongLong(), 0);
}

// While the cabinets page holds an edit, the keys page starts nothing that writes a key's cabinet rows.
TEST_F(FrameKeysTest, NothingStartsWhileTheCabinetsPageEdits)
{
    TFrameCabinet cabinets;
    cabinets.refreshPage();
    // Registering the second page lets the keys page find it and see that it is being edited.
    UnitMorvek100Win::registerPageFrame(shell::pgCabinet, &cabinets);
    // Declared after the cabinets page, this object is destroyed before it, so the registration
    // ends while the page still exists, also when an ASSERT returns early.
    const struct Unregister
    {
        ~Unregister() { UnitMorvek100Win::clearPageFrames(); }
    } unregister;
    cabinets.showRecord(cabA);
    ASSERT_TRUE(cabinets.startEdit());
    page->showRecord(key);
    // The four ways to start are wrapped as functions returning bool, so one loop can check them
    // alike; duplicateRecord returns an id, where 0 means that nothing was made.
    const struct
    {
        const char* what;
        std::function<bool()> start;
    } starts[] = {
        {"a new key", [&] { return page->newRecord(KeyClass); }},
        {"a new bunch", [&] { return page->newRecord(BunchClass); }},
        {"an edit", [&] { return page->startEdit(); }},
        {"a duplicate", [&] { return page->duplicateRecord() != 0; }},
    };
    for (const auto& s : starts) {
        SCOPED_TRACE(s.what);
        // Emptied in each round, so that the text compared below comes from this start and not
        // from the one before.
        m_ui->dialogs.clear();
        EXPECT_FALSE(s.start());
        EXPECT_EQ(FrameKeysUnit::KeysEditMode, 0);
        EXPECT_EQ(FrameKeysUnit::CurrentKeyId, key);
        EXPECT_EQ(m_ui->dialogs.lastText(), FrameKeysUnit::getText(24));
    }
    // The same call that was refused above succeeds once the cabinets page has let go, which shows
    // that its edit was the reason.
    cabinets.cancelEdit();
    EXPECT_TRUE(page->newRecord(KeyClass));
}

TEST_F(FrameKeysTest, ANewKeyStartedFromADoorHasThatDoorChecked)
{
    const int64_t door = 12;
    // The last argument is the door to link. The page opens on the door tab with that link already
    // ticked, so the user sees what will be saved.
    ASSERT_TRUE(page->newRecordWith(KeyClass, QStringLiteral("Tür-Schlüssel"), 0, door));
    EXPECT_EQ(page->LinkPageControl->currentWidget(), page->LinkDoorsSheet);
    ASSERT_TRUE(page->LinkDoorsFrame->isEditing());
    // The working set and the ticks in the list are checked separately: the set holds the links
    // being edited, while the list model shows them, and the two have to agree.
    EXPECT_TRUE(page->LinkDoorsFrame->logic().working().contains(door));
    const auto* listed = page->LinkDoorsFrame->CheckListBox->recordModel();
    EXPECT_TRUE(listed->isChecked(listed->rowOfId(door)));
    shoot(QStringLiteral("door-links"));
    EXPECT_EQ(page->KeyNameEd->text(), QString::fromUtf8("Tür-Schlüssel"));
}

TEST_F(FrameKeysTest, ANewBunchIsNamedAndHasItsKeyFieldsLocked)
{
    ASSERT_TRUE(page->newRecord(BunchClass));
    EXPECT_EQ(page->NewRecordClass, BunchClass);
    EXPECT_EQ(page->KeyNameEd->text(), QString::fromUtf8("Schlüsselbund"));
    EXPECT_FALSE(page->KeyNameEd->isReadOnly());
    // Locking system, key type, lock number and total belong to a single key, so they stay locked
    // for a bunch even though its name can be edited.
    EXPECT_FALSE(page->KeyKeysystemCombo->isEnabled());
    EXPECT_FALSE(page->KeyTypeCombo->isEnabled());
    EXPECT_TRUE(page->LockNrEd->isReadOnly());
    EXPECT_TRUE(page->KeyTotalEd->isReadOnly());
    EXPECT_EQ(page->LinkPageControl->currentWidget(), page->LinkKeysSheet);
    // Only the keys of a bunch are linked here, so the door list offers no edit panel, unlike in
    // the edit of a key above.
    EXPECT_TRUE(page->LinkDoorsFrame->EdPanel->isHidden());
    shoot(QStringLiteral("bunch"));
    page->cancelEdit();
    EXPECT_EQ(FrameKeysUnit::KeysEditMode, 0);
}

namespace {

// The keys page as the main window makes it: set up through initPage, then browse state, holders and refresh.
class KeysPageAsMadeTest : public KeysFixture
{
protected:
    // Edit mode and current key are globals that outlive the page, so they are set back here. The
    // language scope ends before the environment is reset, and the base fixture is taken down
    // last.
    void TearDown() override
    {
        FrameKeysUnit::KeysEditMode = 0;
        FrameKeysUnit::CurrentKeyId = 0;
        m_language.reset();
        LngUnit::resetEnvironment();
        KeysFixture::TearDown();
    }
    // The shipped language file, German first and English second, for the rest of the test.
    bool loadGerman()
    {
        // Returns whether the language file was loaded; the tests assert this, since their
        // expected captions come from that file.
        m_language.emplace(langGerman, langEnglish);
        return m_language->loaded();
    }
    // Empty until a test calls loadGerman, so a test without it runs on the built-in texts, and
    // the reset in TearDown then does nothing.
    std::optional<morvek::test::ScopedLanguage> m_language;
};

} // namespace

TEST_F(KeysPageAsMadeTest, ShowsItsOwnCaptionsThroughLanguageChangesAndListsNewKeys)
{
    ASSERT_TRUE(loadGerman());
    TFrameKeys keys;
    keys.resize(1280, 800);
    shell::RecordPage& page = keys;
    // initPage comes first, as the calls after it work on the frames and captions it sets up.
    page.initPage();
    page.setBrowseState(KeyClass);
    keys.setupHoldersGrid();
    page.refreshPage();

    // Used twice with the same German texts: once after the set-up and once after a change of
    // language and back.
    const auto expectCaptions = [&](const char* when) {
        const struct
        {
            QWidget* widget;
            const char* text;
        } cases[] = {{keys.ListingFrame->captionLabel(), "Schlüssel-Liste"},
                     {keys.LinkDoorsFrame->TitleLabel, "Schlüssel passt zu den Türen ..."},
                     {keys.LinkDoorsFrame->EdBtn, "mit Türen verknüpfen"},
                     {keys.LinkGroupsFrame->TitleLabel, "schließt gesamte Gruppe ..."},
                     {keys.LinkCylsFrame->EdBtn, "mit Zylindern verknüpfen"}};
        for (const auto& c : cases)
            EXPECT_EQ(LngUnit::componentCaption(c.widget).toStdString(), c.text)
                << c.widget->objectName().toStdString() << ' ' << when;
    };
    expectCaptions("after the set-up");
    // The loop goes to English and then back to German, so it ends where it began. A caption lost
    // or overwritten on the way would differ from the first check.
    for (uint8_t lang : {langEnglish, langGerman})
        LngEnv()->setLanguage(lang, langEnglish);
    expectCaptions("after a change of language");

    EXPECT_EQ(keys.ListingFrame->count(), 2);
    ASSERT_TRUE(page.newRecord(KeyClass));
    keys.KeyNameEd->setText(QStringLiteral("K 99"));
    keys.KeyTotalEd->setText(QStringLiteral("5"));
    ASSERT_TRUE(keys.KeySaveBtnClick()) << m_ui->dialogs.lastText().toStdString();
    // The fixture's key and bunch plus the key just saved make 3, without a refresh by the test,
    // and the new row is the highlighted one.
    EXPECT_EQ(keys.ListingFrame->count(), 3);
    EXPECT_EQ(keys.ListingFrame->selectedId(), FrameKeysUnit::CurrentKeyId);
}

// The link tabs marked as holding links stay whole: the list side widens for them rather than clipping the last
// one behind scroll arrows.
TEST_F(KeysPageAsMadeTest, MarkedLinkTabsStayWhole)
{
    ASSERT_TRUE(loadGerman());
    TFrameKeys keys;
    // The page as a main window of 1080 by 600 pixels holds it, on a screen of 1280 by 800.
    keys.resize(1060, 530);
    shell::RecordPage& page = keys;
    page.initPage();
    page.setBrowseState(KeyClass);
    keys.show();
    // A key shown brings the page's full button row, which takes room from the list side.
    keys.showRecord(key);
    // Each mark adds a bullet to its tab's text, so marking all three link frames asks for the
    // widest tab row a key can have.
    for (TLinkingFrame* frame : {keys.LinkDoorsFrame, keys.LinkGroupsFrame, keys.LinkCylsFrame})
        frame->markTitleChanged(true);
    QApplication::processEvents();
    const QTabBar* bar = keys.LinkPageControl->tabBar();
    for (int i = 0; i < bar->count(); ++i) {
        // A hidden tab has no place in the row; for a key this is the tab with the keys of a
        // bunch.
        if (!bar->isTabVisible(i))
            continue;
        SCOPED_TRACE(bar->tabText(i).toStdString());
        EXPECT_TRUE(bar->tabText(i).endsWith(QString::fromUtf8("\u2022")));
        // QRect::right() is the last pixel inside the rectangle, so a bar 300 pixels wide allows
        // at most 299.
        EXPECT_LE(bar->tabRect(i).right(), bar->width() - 1);
        // The bar could be wider than the part of it that is visible, so the tab's right edge is
        // also compared with the tab widget's, both in coordinates of the page.
        EXPECT_LE(bar->mapTo(&keys, bar->tabRect(i).topRight()).x(), keys.LinkPageControl->geometry().right());
    }
}

TEST_F(KeysPageAsMadeTest, StockBoxesExplainThemselvesInBothLanguages)
{
    ASSERT_TRUE(loadGerman());
    // Minimum-stock mode: the total reads "max.", next to a minimum box.
    db().setValue(db().getSettingsRecordId(true), "MinStkKeys", "1");
    db().flushCache();
    TFrameKeys keys;
    shell::RecordPage& page = keys;
    page.initPage();
    QWidget* const boxes[] = {keys.KeyInventoryEd, keys.KeyTotalEd, keys.MinStockEd};
    QStringList german;
    // German has to come first: that pass collects the hints in the order of the boxes, and the
    // English pass compares each hint with the German one at the same index.
    for (uint8_t lang : {langGerman, langEnglish}) {
        LngEnv()->setLanguage(lang, langEnglish);
        keys.setupHoldersGrid();
        ASSERT_TRUE(page.newRecord(KeyClass));
        for (size_t i = 0; i < std::size(boxes); ++i) {
            const QString hint = boxes[i]->toolTip();
            SCOPED_TRACE(boxes[i]->objectName().toStdString() + ": " + hint.toStdString());
            EXPECT_FALSE(hint.isEmpty());
            if (lang == langGerman)
                german << hint;
            else
                EXPECT_NE(hint, german.at(static_cast<qsizetype>(i)));
        }
        // The label beside the total carries the same hint as the box, and the hint opens with the
        // label's caption, so the two cannot name the total differently.
        EXPECT_EQ(keys.OfTotalLabel->toolTip(), keys.KeyTotalEd->toolTip());
        EXPECT_TRUE(keys.KeyTotalEd->toolTip().startsWith(LngUnit::componentCaption(keys.OfTotalLabel)));
        // The greyed count of a new key points to the total.
        EXPECT_TRUE(keys.KeyInventoryEd->toolTip().startsWith(FrameKeysUnit::getText(19)));
        // Leaving the new entry replaces the count's hint by another one, so the pointer to the
        // total goes but the box is not left without an explanation.
        page.cancelEdit();
        EXPECT_FALSE(keys.KeyInventoryEd->toolTip().isEmpty());
        EXPECT_FALSE(keys.KeyInventoryEd->toolTip().startsWith(FrameKeysUnit::getText(19)));
    }
}

// A tooltip draws a carriage return as a space: the new key's count hint keeps its stored breaks as line feeds.
TEST_F(KeysPageAsMadeTest, TheNewKeysCountHintBreaksItsLinesWhereItsTextsDo)
{
    TFrameKeys keys;
    shell::RecordPage& page = keys;
    page.initPage();
    ASSERT_TRUE(page.newRecord(KeyClass));
    const QString hint = keys.KeyInventoryEd->toolTip();
    EXPECT_FALSE(hint.contains(QLatin1Char('\r'))) << hint.toStdString();
    // Three line feeds give a hint of four lines. The count guards against breaks being dropped
    // along with the carriage returns.
    EXPECT_EQ(hint.count(QLatin1Char('\n')), 3) << hint.toStdString();
    page.cancelEdit();
}

TEST_F(KeysPageAsMadeTest, CaptionsSetWhileTheTextsAreRefreshedFollowTheLanguage)
{
    ASSERT_TRUE(loadGerman());
    TFrameKeys keys;
    // The main window registers its pages as frames when it translates itself.
    LngUnit::registerForm(*LngEnv(), &keys, langGerman);
    shell::RecordPage& page = keys;
    page.initPage();
    const struct
    {
        QWidget* widget;
        const char* english;
        const char* german;
    } cases[] = {{keys.OfTotalLabel, "of total", "von insgesamt"},
                 {keys.KeyEdBtn, "Edit", "Ändern"},
                 {keys.KeyKillBtn, "Delete", "Löschen"},
                 {keys.ListingFrame->captionLabel(), "Key list", "Schlüssel-Liste"},
                 {keys.ListingFrame->findChild<QLabel*>(QStringLiteral("InHouseLabel")), "for", "für"},
                 {keys.LinkDoorsFrame->EdBtn, "link to doors", "mit Türen verknüpfen"}};
    // English comes before German, so both passes see captions that had to change, rather than
    // ones left from the set-up.
    for (uint8_t lang : {langEnglish, langGerman}) {
        LngEnv()->setLanguage(lang, langEnglish);
        // What the main window does after a change of language.
        keys.setupHoldersGrid();
        for (const auto& c : cases)
            EXPECT_EQ(LngUnit::componentCaption(c.widget).toStdString(), lang == langEnglish ? c.english : c.german)
                << c.widget->objectName().toStdString();
        EXPECT_EQ(keys.KeyName2Ed->placeholderText().toStdString(),
                  lang == langEnglish ? "[Extra name]" : "[Zusatzbezeichnung]");
    }
    // The environment outlives this test while the page ends with it, so the page is taken out of
    // the registered forms first.
    LngUnit::unregisterForm(*LngEnv(), &keys);
}
