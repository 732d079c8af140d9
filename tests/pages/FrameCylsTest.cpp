/*
 * Drives a real TFrameCyls page against the store of PagesFixture and compares what its fields,
 * grid and dialogs show with what the store then holds. Tests mostly write cylinder records
 * straight into the store, bring one onto the page with showRecord, act through the page's own
 * handlers and read the values back through db(). An edit has to be opened by startEdit or
 * NewBtnClick before SaveBtnClick, and editState tells whether the save closed it. Locking-system
 * names, services, rights and the language are shared by the whole process, so whatever a test
 * changes there it also puts back.
 */
#include "foundation/LngUnit.h"
#include "foundation/LngUnitForms.h"
#include "pages/FrameCylsUnit.h"
#include "pages/LinkingFrameUnit.h"
#include "pages/ListingFrameUnit.h"
#include "shell/PrintServices.h"
#include "shell/StringGrid.h"
#include "shell/ToolServices.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "shell/WordWrapUnit.h"
#include "store/AccessRefusal.h"
#include "store/HolderUnit.h"
#include "store/RunStateUnit.h"
#include "store/TransferUnit.h"
#include "store/UnitMorvek100/LockingSystems.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UserCommandUnit.h"
#include "tests/pages/PagesTestSupport.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/GridMouse.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QListView>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QToolButton>
#include <optional>

using morvek::test::PagesFixture;
using namespace CylsLogic;

namespace {

constexpr int PersonClass = 5;

// The stock window's presets as the page hands them over.
class RecordingTools : public shell::ToolServices
{
public:
    // The third argument is not recorded. Both texts go into one arg(c1, c2) call, so a percent
    // sign inside c1 is not taken for a placeholder. Kind 6, system 3 and two quoted texts give
    // 6|3|"88"|"30/35".
    void presetStockView(int kind, int64_t system, int64_t, const QString& c1, const QString& c2) override
    {
        presets << QStringLiteral("%1|%2|%3|%4").arg(kind).arg(system).arg(c1, c2);
    }
    // Counted apart from the presets, so a test can tell that the window was opened as often as it
    // was filled.
    void showKeyStock() override { ++opened; }
    QStringList presets;
    int opened = 0;
};

class FrameCylsTest : public PagesFixture
{
protected:
    // The order matters: names, user and services are in place before the page is built, because
    // the page may read them while it sets itself up.
    void SetUp() override
    {
        PagesFixture::SetUp();
        // An ASSERT that fails in the base only leaves the base's SetUp, so this has to stop
        // before a page is built on a store that did not open.
        if (HasFatalFailure())
            return;
        // The names live in a process-wide table. Systems 3 and 4 are the two the tests choose
        // from, and TearDown clears the same two entries again.
        UnitMorvek100::LockingSystemNames[3] = QStringLiteral("Zentral");
        UnitMorvek100::LockingSystemNames[4] = QStringLiteral("Neben");
        // The view tests read their settings from firstOfClass(1) as well, so the logged-in user
        // must be that same record.
        RunStateUnit::runState().LoggedUserId = db().firstOfClass(1);
        shell::setToolServices(&tools);
        page = std::make_unique<TFrameCyls>();
        page->resize(1280, 800);
        page->initPage();
        // The combo needs its entries before choose() can find a system in it.
        UnitMorvek100Win::fillKeySystemFilterCombo(page->KeysystemCombo, true);
        page->refreshPage();
    }
    void TearDown() override
    {
        // The page goes first, while the services and the store it was built on still exist.
        page.reset();
        shell::setToolServices(nullptr);
        UnitMorvek100::LockingSystemNames[3].clear();
        UnitMorvek100::LockingSystemNames[4].clear();
        PagesFixture::TearDown();
    }
    void choose(QComboBox* combo, int64_t id)
    {
        // The entries are searched by a qlonglong variant. An id that is not in the list gives
        // index -1, which leaves the combo without a selection instead of keeping the previous
        // one.
        combo->setCurrentIndex(combo->findData(QVariant::fromValue<qlonglong>(id)));
    }
    // Enters a cylinder the way a user does, so the page's own checks run. It returns 0 when the
    // save was refused. The page then still holds the open entry, and the caller has to cancel it.
    int64_t enterCylinder(const QString& name, const QString& name2, int64_t system)
    {
        page->NewBtnClick();
        page->NameEd->setText(name);
        page->Name2Ed->setText(name2);
        choose(page->KeysystemCombo, system);
        page->SaveBtnClick();
        return page->editState() == TFrameMotherState::Browse ? page->currentId() : 0;
    }
    // Writes the record directly and so passes none of the page's checks. System 0 leaves "ks"
    // unset, which is how a cylinder without a locking system is made.
    int64_t cylinder(const char* name, int system)
    {
        const int64_t id = db().newNamedRecord(CylinderClass, name, {});
        if (system)
            db().setValue(id, "ks", QByteArray::number(system));
        return id;
    }
    // A holder entry booked on the cylinder.
    void book(int64_t cyl, int kind, int64_t holder, int quantity, const QString& document = {})
    {
        QString guid;
        // The booking is made under ProgramOwnWrite and dated today. Kind and holder id together
        // form the THolder; kinds such as owDamaged are booked with holder 0.
        HolderUnit::bookHolding(ProgramOwnWrite, guid, cyl, false, THolder{kind, holder}, quantity, ParamsUnit::todayYmd(), 0, QString(),
                                document, QString(), QString(), QString(), 0, QString());
    }
    void clickLabel(QLabel* label)
    {
        // The labels are tested by the release alone. After a release no button is held any more,
        // hence NoButton for the state beside LeftButton as the cause.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), label->mapToGlobal(QPointF(2, 2)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        // sendEvent delivers at once and does not take ownership, so the event may live on the
        // stack and the effect can be checked right after the call.
        QApplication::sendEvent(label, &release);
    }

    RecordingTools tools;
    std::unique_ptr<TFrameCyls> page;
};

// The cases build on each other: the third is refused only because the first has stored A [1] in
// system 3. It also shows that " a " and "A" count as the same name, while the second name and the
// system tell cylinders apart.
TEST_F(FrameCylsTest, DisplayNamesAreUniqueWithinTheirSystem)
{
    const struct
    {
        const char* what;
        QString name, name2;
        int64_t system;
        bool saved;
    } cases[] = {
        {"A [1]", QStringLiteral("A"), QStringLiteral("1"), 3, true},
        {"A [2] beside it", QStringLiteral("A"), QStringLiteral("2"), 3, true},
        {"a second A [1]", QStringLiteral(" a "), QStringLiteral("1"), 3, false},
        {"A [1] in another system", QStringLiteral("A"), QStringLiteral("1"), 4, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_ui->dialogs.clear();
        // Counted anew for each case, since the saved ones raise the number.
        const int before = db().countOfClass(CylinderClass);
        const int64_t id = enterCylinder(c.name, c.name2, c.system);
        EXPECT_EQ(db().countOfClass(CylinderClass), before + (c.saved ? 1 : 0));
        if (c.saved) {
            EXPECT_EQ(db().getValue(id, "n"), c.name.trimmed().toUtf8());
            EXPECT_EQ(db().getValue(id, "ks"), QByteArray::number(c.system));
        } else {
            EXPECT_EQ(m_ui->dialogs.lastText(),
                      FrameCylsUnit::getText(4) + QLatin1Char('\n') + UnitMorvek100::getText(119));
            // A refused save leaves the entry open. It is cancelled so the next case can start a
            // new record.
            page->CancelBtnClick();
        }
    }
}

TEST_F(FrameCylsTest, SheetsAndLockingKindsFollowTheLanguageAndKeepTheirMarks)
{
    ASSERT_NE(LngEnv()->loadFile(QStringLiteral(MORVEK_SOURCE_DIR) + "/System/Languages/Morvek.lng"), nullptr);
    LngEnv()->setLanguage(langGerman, langEnglish);
    // The form is registered while German is the current language, matching the language its texts
    // are written in; translateTexts then fills in what the page composes itself.
    LngUnit::registerForm(*LngEnv(), page.get(), langGerman);
    page->translateTexts();
    const int64_t id = cylinder("Z Sprache", 3);
    // Door 11 is linked before the record is shown, because the mark on the doors tab reflects the
    // links of the shown cylinder.
    db().link(id, 11, CylinderClass, DoorClass);
    page->showRecord(id);
    const QString mark = QString::fromUtf8("\u2022");
    ASSERT_TRUE(page->LinkPageControl->tabText(0).endsWith(mark)) << "the cylinder sits in a door";
    // Kept to prove below that the caption really changed with the language and did not merely
    // match by chance.
    const QString germanKind = page->LockTypCombo->currentText();

    LngEnv()->setLanguage(langEnglish, langGerman);
    page->translateTexts();
    // The tab text is put together from caption, space and mark. A translation that replaced the
    // whole text would lose the mark, though the links did not change.
    EXPECT_EQ(page->LinkPageControl->tabText(0), UnitMorvek100::getDoorsCaption().text + QLatin1Char(' ') + mark);
    EXPECT_EQ(page->LinkPageControl->tabText(1), UnitMorvek100::getGroupsCaption().text);
    EXPECT_NE(page->LinkPageControl->tabText(0), QString::fromUtf8("Türen ") + mark);
    EXPECT_EQ(page->LockTypCombo->currentText(), CylsLogic::lockKindCaption(QStringLiteral("E")));
    EXPECT_NE(page->LockTypCombo->currentText(), germanKind);
    // Only the caption is translated. The item's data stays "E", and that is the value the page
    // goes by.
    EXPECT_EQ(page->LockTypCombo->currentData().toString(), QStringLiteral("E"));

    // The environment must let go of the page before another form is registered and before the
    // page is destroyed in TearDown.
    LngUnit::unregisterForm(*LngEnv(), page.get());

    // A page registered before it is set up, as the main window does it: its list head follows the language too.
    LngEnv()->setLanguage(langGerman, langEnglish);
    auto fresh = std::make_unique<TFrameCyls>();
    LngUnit::registerForm(*LngEnv(), fresh.get(), langGerman);
    fresh->initPage();
    EXPECT_EQ(fresh->ListingFrame->captionLabel()->text(), QStringLiteral("Zyl.-Liste"));
    LngEnv()->setLanguage(langEnglish, langGerman);
    EXPECT_EQ(fresh->ListingFrame->captionLabel()->text(), LngUnit::translateGerman("Zyl.-Liste"));
    LngUnit::unregisterForm(*LngEnv(), fresh.get());
    // The language environment is shared by the process, so it is reset once no form is registered
    // any more.
    LngUnit::resetEnvironment();
}

TEST_F(FrameCylsTest, TheListsTakeAThirdOfThePageAtTheFirstShowing)
{
    page->show();
    // The splitter has real sizes only after the page was shown and its layout events ran.
    QApplication::processEvents();
    const auto* split = page->findChild<QSplitter*>(QStringLiteral("PageSplitter"));
    ASSERT_NE(split, nullptr);
    // For a page 1280 wide the third is 426, so the list part must have at least 406 pixels; the
    // 20 leave room for handle and margins.
    EXPECT_GE(split->sizes().value(0), page->width() / 3 - 20) << "a door's floor and building fit beside its name";
    page->hide();
}

// Shows old or unusual field contents and saves them without any change by the user. For the third
// case "total" is "7" and "ccnt" is missing: the page shows 7, and after the save "ccnt" holds "7"
// while "total" is empty.
TEST_F(FrameCylsTest, StoredFieldsSurviveASave)
{
    const struct
    {
        const char* what;
        QByteArray k605, total, ccnt;
        QString shownKind, shownTotal;
        QByteArray savedKind;
    } cases[] = {
        {"an odd locking kind is a fifth item", "k", {}, "3", QStringLiteral("k"), QStringLiteral("3"), "k"},
        {"no locking kind: E", {}, {}, "2", QStringLiteral("E"), QStringLiteral("2"), "E"},
        {"an old total becomes ccnt", "M", "7", {}, QStringLiteral("M"), QStringLiteral("7"), "M"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int64_t id = cylinder(QByteArray("Z ") + QByteArray::number(++n), 3);
        // Empty values are not written at all, so the case tests a field that is missing rather
        // than one that is blank.
        for (const auto& [key, value] : {std::pair{"k605", c.k605}, {"total", c.total}, {"ccnt", c.ccnt}})
            if (!value.isEmpty())
                db().setValue(id, key, value);
        page->showRecord(id);
        EXPECT_EQ(page->LockTypCombo->currentData().toString(), c.shownKind);
        EXPECT_TRUE(page->LockTypCombo->currentText().startsWith(c.shownKind));
        // The fifth item exists only for the odd kind "k". The later cases expect four again, so
        // showing another record must take it away.
        EXPECT_EQ(page->LockTypCombo->count(), c.k605 == "k" ? 5 : 4);
        EXPECT_EQ(page->TotalEd->text(), c.shownTotal);
        ASSERT_TRUE(page->startEdit());
        page->SaveBtnClick();
        EXPECT_EQ(page->editState(), TFrameMotherState::Browse);
        // A kind the list does not know is written back as it was, and a missing one becomes "E",
        // the kind the page showed.
        EXPECT_EQ(db().getValue(id, "k605"), c.savedKind);
        EXPECT_EQ(db().getValue(id, "ccnt"), c.shownTotal.toUtf8());
        EXPECT_TRUE(db().getValue(id, "total").isEmpty());
    }
}

TEST_F(FrameCylsTest, EditingTheDoorLinksWarnsOfDoorsWithSeveralCylinders)
{
    const int64_t door = 11;
    const int64_t other = cylinder("Z alt", 3);
    db().link(door, other, DoorClass, CylinderClass);
    // The expected warning is built from the door's cached name, which has to be up to date by
    // then.
    db().refreshCachedText(door);
    const int64_t id = cylinder("Z neu", 3);
    page->showRecord(id);
    ASSERT_TRUE(page->startEdit());
    // The link list is opened first and the door is then ticked in it; the link itself is looked
    // for only after the save.
    page->linkEdBtnClick(page->LinkDoorsFrame);
    page->LinkDoorsFrame->startEdit(door); // the door checked in the list
    page->SaveBtnClick();
    // The warning informs but does not prevent: the door ends up with both cylinders.
    EXPECT_EQ(db().countLinks(door, CylinderClass), 2);
    EXPECT_EQ(m_ui->dialogs.lastText(),
              FrameCylsUnit::getText(10) + QLatin1Char('\n') + QString::fromUtf8(db().getCachedName(door)));
}

TEST_F(FrameCylsTest, EditIsRefusedWhileTheDoorsPageEditsItsDoor)
{
    // Reports door 11 as open for editing, which is all the cylinders page needs to learn from it.
    struct EditingDoors : shell::DoorsPage
    {
        QWidget* widget() override { return nullptr; }
        int64_t currentId() const override { return 11; }
        int editState() const override { return 1; }
        QWidget* keysGrid() override { return nullptr; }
        bool floorPlanShown() const override { return false; }
        void toggleFloorPlan() override {}
    } doors;
    const int64_t id = cylinder("Z 5", 0);
    db().link(11, id, DoorClass, CylinderClass);
    // The registry keeps a pointer to this local object, so it has to be cleared before the test
    // returns.
    UnitMorvek100Win::registerPageFrame(shell::pgDoors, &doors);
    page->showRecord(id);
    EXPECT_FALSE(page->startEdit());
    EXPECT_EQ(m_ui->dialogs.lastText(), FrameCylsUnit::getText(6));
    UnitMorvek100Win::clearPageFrames();
}

// ---------------------------------------------------------------- holders

TEST_F(FrameCylsTest, HoldersGridAndRevokingAnEntry)
{
    const int64_t id = cylinder("Z 8", 3);
    page->showRecord(id);
    // A grid without entries still has two rows: the heading in row 0 and one empty row below it.
    // Row counts in these tests therefore come to one more than the entries, but never less than
    // two.
    EXPECT_EQ(page->OwnersGrid->rowCount(), 2);
    EXPECT_TRUE(page->OwnersGrid->cell(0, 1).isEmpty());
    // The menu's items are enabled or disabled in this handler, so it has to run before they are
    // looked at.
    page->OwnersPopupPopup();
    EXPECT_FALSE(page->PrintReceipt1->isEnabled());
    EXPECT_FALSE(page->NotDamaged1->isEnabled());

    book(id, UnitMorvek100::owDamaged, 0, 2);
    book(id, UnitMorvek100::owAPerson, 14, 1);
    const struct
    {
        const char* what;
        bool right;
        int answer;
        int entriesLeft;
    } cases[] = {
        {"without the right: no question, nothing booked", false, platform::drYes, 2},
        {"cancelled", true, platform::drCancel, 2},
        {"revoked: the entry of 2 goes", true, platform::drYes, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Rights are set before the record is shown, and the handler has to check them itself
        // because it is called directly, past the menu.
        UserAuthUnit::CurrentUserAuth().setAll(c.right ? UaYesAll : UaNo);
        m_ui->dialogs.clear();
        m_ui->dialogs.queueAnswer(c.answer);
        page->showRecord(id);
        ASSERT_EQ(page->OwnersGrid->rowCount(), 3);
        // The row is found by the owner type, since the order of the entries is not part of what
        // is tested.
        int damaged = 1;
        for (int r = 1; r <= 2; ++r)
            if (const auto* e = static_cast<const TOwnerInfo*>(page->OwnersGrid->object(0, r));
                e && e->ownerType == UnitMorvek100::owDamaged)
                damaged = r;
        // The handler acts on the grid's current row, so the row has to be set first.
        page->OwnersGrid->setRow(damaged);
        page->NotDamaged1Click();
        bool asked = false;
        // All messages are searched, not just the last one, because another message may follow the
        // question or stand in its place.
        for (const platform::MessageRequest& m : m_ui->dialogs.shown())
            asked = asked || m.text == UnitMorvek100::getText(146);
        EXPECT_EQ(asked, c.right);
        // The entries are loaded afresh from the store, so a grid that merely dropped the row
        // would not pass.
        EXPECT_EQ(HolderUnit::loadOwnerList(id, 0, true)->count(), c.entriesLeft);
        // After the revocation the cylinder has one entry left, and another round would fail on
        // its demand for three rows.
        if (c.entriesLeft == 1)
            break;
        // Put the right back for the next case's set-up.
        UserAuthUnit::CurrentUserAuth().setAll(UaYesAll);
    }
    UserAuthUnit::CurrentUserAuth().setAll(UaYesAll);
    EXPECT_EQ(page->OwnersGrid->rowCount(), 2);
}

// A holder's name with department and number is read whole where the page has room: the holder column takes half
// of what the short columns leave, at every width, as on the keys page.
TEST_F(FrameCylsTest, TheHolderColumnTakesItsShareOfTheRoom)
{
    const int64_t person = db().newNamedRecord(5, "Zimmermann-Oberländer, Ursula", {});
    db().setValue(person, "Abt", "Studierendenwerk");
    db().setValue(person, "Nr", "100011");
    const int64_t id = cylinder("Z 9", 3);
    book(id, UnitMorvek100::owAPerson, person, 1);
    page->show();
    page->showRecord(id);
    QApplication::processEvents();
    ASSERT_EQ(page->OwnersGrid->rowCount(), 2);
    const QString holder = page->OwnersGrid->cell(0, 1);
    ASSERT_TRUE(holder.contains(QStringLiteral("Ursula"))) << holder.toStdString();
    // Measured in the grid's own font, so the bound holds with whatever font the test machine has;
    // the 8 pixels allow for the margins of the cell.
    const int needed = page->OwnersGrid->fontMetrics().horizontalAdvance(holder) + 8;
    for (const int width : {1280, 1920}) {
        SCOPED_TRACE(width);
        page->resize(width, 800);
        QApplication::processEvents();
        EXPECT_GE(page->OwnersGrid->colWidth(0), needed);
    }
    page->hide();
}

// A cylinder without holdings clicked after one with a holding, once the page was left and shown again: the holders
// grid shows the clicked cylinder's rows, so its view must be told that the row it painted was emptied.
TEST_F(FrameCylsTest, TheHoldersGridShowsTheClickedCylindersRows)
{
    const int64_t held = cylinder("Z 1", 3);
    const int64_t free = cylinder("Z 2", 3);
    book(held, UnitMorvek100::owAPerson, 14, 1);
    page->refreshPage();
    page->show();
    // The clicks below go to positions inside the list's viewport, which are only valid once the
    // window is exposed and laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    QListView* list = page->ListingFrame->listBox();
    // Clicks as a user would. The row is scrolled into view first, since visualRect of a row
    // outside the viewport would give a point the click cannot reach.
    const auto click = [&](int64_t id) {
        const QModelIndex index = list->model()->index(page->ListingFrame->model()->rowOf(id), 0);
        list->scrollTo(index);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
        QApplication::processEvents();
    };
    click(held);
    ASSERT_EQ(page->currentId(), held);
    ASSERT_FALSE(page->OwnersGrid->cell(0, 1).isEmpty());
    // Another page and back.
    page->hide();
    page->show();
    QApplication::processEvents();

    QAbstractItemModel* shown = page->OwnersGrid->model();
    // The spies start only after the page came back, so they hear just what the second click
    // causes.
    QSignalSpy resets(shown, &QAbstractItemModel::modelReset);
    QSignalSpy changes(shown, &QAbstractItemModel::dataChanged);
    click(free);
    ASSERT_EQ(page->currentId(), free);
    // Two rows before and two rows after: no row is added or removed, so nothing but a reset or a
    // data change can make the view repaint.
    EXPECT_EQ(page->OwnersGrid->rowCount(), 2);
    EXPECT_TRUE(page->OwnersGrid->cell(0, 1).isEmpty());
    // Either a full reset or a dataChanged that begins in row 0 will do. The first argument of
    // dataChanged is the top left index.
    bool told = !resets.isEmpty();
    for (const QList<QVariant>& change : changes)
        told = told || change.at(0).toModelIndex().row() == 0;
    EXPECT_TRUE(told) << "the view still paints the holding of " << db().getName(held).constData();
}

// Revoking a defect and printing a receipt take the right-clicked holder row, not the one above it.
TEST_F(FrameCylsTest, ARightClickedHolderRowIsTheOneItsMenuActsOn)
{
    const int64_t id = cylinder("Z 8", 3);
    book(id, UnitMorvek100::owDamaged, 0, 2);
    book(id, UnitMorvek100::owAPerson, 14, 1);
    page->showRecord(id);
    ASSERT_EQ(page->OwnersGrid->rowCount(), 3);
    // Row 2 comes first, then row 1, so the current row has to move with both clicks and cannot be
    // right just by its starting value.
    for (int row : {2, 1}) {
        const auto* entry = static_cast<const TOwnerInfo*>(page->OwnersGrid->object(0, row));
        ASSERT_NE(entry, nullptr);
        ASSERT_TRUE(morvek::test::rightClickGridRow(page->OwnersGrid, row));
        EXPECT_EQ(page->OwnersGrid->row(), row);
        EXPECT_EQ(WordWrapUnit::getGridRowObject(page->OwnersGrid), entry);
    }
}

TEST_F(FrameCylsTest, ANonNumberBooksNothingAndARefusedBookingIsNoSuccess)
{
    const int64_t id = cylinder("Z 9", 3);
    book(id, UnitMorvek100::owLost, 14, 1);
    std::unique_ptr<TOwnersInfoList> list = HolderUnit::loadOwnerList(id, 0, true);
    ASSERT_EQ(list->count(), 1);
    // A clone is changed, so the list keeps the stored quantity for the comparison.
    std::unique_ptr<TOwnerInfo> entry = list->at(0)->clone();
    entry->quantity = QStringLiteral("x");
    // A quantity that is no number counts as nothing to book, not as a failure; hence true, with
    // the entry left at 1.
    EXPECT_TRUE(revokeEntry(*entry));
    list = HolderUnit::loadOwnerList(id, 0, true);
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->at(0)->quantity, QStringLiteral("1"));
    // A booking that cannot happen (another workstation edits the cylinder) is no success.
    lockByOtherProcess(id);
    // Here the quantity is the valid "1" and only the lock stands in the way, so false tells of
    // the refused booking.
    EXPECT_FALSE(revokeEntry(*list->at(0)));
    EXPECT_EQ(HolderUnit::loadOwnerList(id, 0, true)->count(), 1);
}

TEST_F(FrameCylsTest, ForbiddingKeysSaysSoTwiceWhenKeysAreLinked)
{
    const int64_t id = cylinder("Z 10", 3);
    const int64_t k = db().newNamedRecord(KeyClass, "K 1", {});
    db().link(id, k, CylinderClass, KeyClass);
    page->showRecord(id);
    // A menu switch, no button: the store's words, and to try again once the folder can be written.
    const QString saveFailed = MiniDBUnit::getStoreText(1) + QLatin1Char('\r') + db().path() + QStringLiteral("\r\r") +
                               MiniDBUnit::getStoreText(10) + QLatin1Char(' ') +
                               AccessProtectUnit::folderFaultText(QString(), false) + QStringLiteral("\r\r") +
                               UserCommandUnit::pressAgainForFolder();
    // The handler toggles, so the order counts: unset becomes "4", "4" becomes empty, and the
    // third click would set "4" again but cannot be saved. The second line about keys appears only
    // when switching on.
    const struct
    {
        const char* what;
        QByteArray dnl;
        QString message;
        bool fileFails = false;
    } cases[] = {
        {"on, with keys", "4", FrameCylsUnit::getText(8) + QLatin1Char('\n') + LngUnit::lngTextById(32)},
        {"off again", "", FrameCylsUnit::getText(8)},
        // Only the store's word on its failed save, and the switch stays as the data file has it.
        {"not saved", "", saveFailed, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_ui->dialogs.clear();
        {
            // The failing renames last only for the click. They have to be over before reloadDB
            // and before the next case.
            std::optional<morvek::test::ScopedFailingRenames> failing;
            if (c.fileFails)
                failing.emplace(true);
            page->CylCannotKeys1Click();
        }
        // Reloading discards what is only in memory, so the value checked is the one in the data
        // file.
        db().reloadDB();
        EXPECT_EQ(db().getValue(id, "dnl"), c.dnl);
        EXPECT_EQ(m_ui->dialogs.lastText().toStdString(), c.message.toStdString());
    }
}

TEST_F(FrameCylsTest, ChoosingTheActiveViewStoresNothing)
{
    const int64_t user = db().firstOfClass(1);
    const int64_t id = cylinder("Z 11", 3);
    db().setValue(id, "k603", "4711");
    db().refreshCachedText(id);
    page->setListView(0, true, false);
    // Setting the view from the program leaves the user's stored choice alone; only the menu
    // action below writes "CylName".
    EXPECT_TRUE(db().getIniValue(user, "CylName").isEmpty());
    page->ViewCylLock1->trigger();
    EXPECT_EQ(db().getIniValue(user, "CylName"), "1");
    EXPECT_EQ(db().getCachedDisplayText(id, false), "Z 11\t4711");
    // The second half of the display text follows the view: first the lock number 4711, now the
    // name that SetUp gave system 3.
    page->ViewCylKS1->trigger();
    EXPECT_EQ(db().getCachedDisplayText(id, false), "Z 11\tZentral");
}

TEST_F(FrameCylsTest, SortingByLockingShowsAndStoresTheLockNumberView)
{
    const int64_t user = db().firstOfClass(1);
    const int64_t id = cylinder("Z 11", 3);
    db().setValue(id, "k603", "4711");
    db().refreshCachedText(id);
    // Starts from view 0, so that the checked action and the stored "1" can only come from the
    // call below.
    page->setListView(0, false, false);
    // What the main menu's "by locking" asks of the page before it sorts.
    page->prepareLockingSortKeys();
    EXPECT_TRUE(page->ViewCylLock1->isChecked());
    EXPECT_EQ(db().getIniValue(user, "CylName"), "1");
    EXPECT_EQ(db().getCachedDisplayText(id, false), "Z 11\t4711");
}

TEST_F(FrameCylsTest, StockLabelsPassTheirTexts)
{
    const int64_t id = cylinder("Z 12", 3);
    db().setValue(id, "k603", "88");
    db().setValue(id, "len", "30/35");
    page->showRecord(id);
    clickLabel(page->LenLabel);
    clickLabel(page->LockLabel);
    // The length label passes lock number and length, the lock label the lock number alone, with
    // the last part left empty. Both pass kind 6 and the cylinder's system 3.
    EXPECT_EQ(tools.presets, (QStringList{QStringLiteral("6|3|\"88\"|\"30/35\""), QStringLiteral("6|3|\"88\"|")}));
    EXPECT_EQ(tools.opened, 2);
}

} // namespace

namespace {

TEST_F(FrameCylsTest, Pictures)
{
    const QString shots = qEnvironmentVariable("MORVEK_SCREENSHOT_DIR");
    // Writes files and checks nothing, so it runs only when a target folder is given.
    if (shots.isEmpty())
        GTEST_SKIP() << "set MORVEK_SCREENSHOT_DIR to write the pictures";
    const int64_t id = cylinder("Z 100 Doppelzylinder", 3);
    db().setValue(id, "k603", "4711");
    db().setValue(id, "len", "30/35");
    db().setValue(id, "ccnt", "5");
    db().link(11, id, DoorClass, CylinderClass);
    book(id, UnitMorvek100::owDamaged, 0, 2);
    book(id, UnitMorvek100::owAPerson, 14, 1, QStringLiteral("B-17"));
    page->refreshPage();
    page->showRecord(id);
    for (QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        page->resize(size);
        page->show();
        QApplication::processEvents();
        page->grab().save(shots + QStringLiteral("/Cyls-%1.png").arg(size.width()));
        page->EdBtn->click();
        QApplication::processEvents();
        page->grab().save(shots + QStringLiteral("/Cyls-edit-%1.png").arg(size.width()));
        // Ends the edit, so the next size starts again with the page in its browsing state.
        page->CancelBtn->click();
    }
}

} // namespace

namespace {

// The receipts the page hands to printing: item and holder of each.
class ReceiptLog : public shell::PrintServices
{
public:
    // The receipt's data is owned by this call and gone when it returns, so the two ids are copied
    // into text.
    void printSingleReceipt(std::unique_ptr<TOwnerInfo> possession, std::unique_ptr<TDoneTransfersList>) override
    {
        printed << QStringLiteral("%1:%2").arg(possession->itemId).arg(possession->holderId);
    }
    QStringList printed;
};

TEST_F(FrameCylsTest, AReceiptNamesTheCylinderAndTheEntrysHolder)
{
    ReceiptLog printer;
    shell::setPrintServices(&printer);
    const int64_t id = cylinder("Z 13", 3);
    book(id, UnitMorvek100::owAPerson, 14, 1);
    page->showRecord(id);
    // Row 1 is the first entry below the heading, here the only one, and the handler prints the
    // current row.
    page->OwnersGrid->setRow(1);
    page->PrintReceipt1Click();
    EXPECT_EQ(printer.printed, QStringList{QStringLiteral("%1:14").arg(id)});
    // The log is local to the test, so the pointer to it must not stay registered.
    shell::setPrintServices(nullptr);
}

} // namespace
