/*
 * Runs the bulk tools over records (deleting, returning, linking, converting, merging) and checks
 * what they leave in the store, in the data file, in the history and in the dialogs. A test builds
 * its records with the fixture's helpers, calls a run function, mostly without a host widget, and
 * compares the TBulkResult with the fields and links read afterwards. The later tests go through
 * the windows instead, with dialog answers queued beforehand and the system and object choosers
 * replaced by functions. Rights, choosers, the wait panel and the shared forms belong to the whole
 * process, so a test that changes them has to think of the next one.
 */
#include "tools/SpecialFunctions.h"

#include "foundation/ParamsUnit.h"
#include "pages/ListingFrameUnit.h"
#include "shell/ObjectSelUnit.h"
#include "store/HolderUnit.h"
#include "store/ItemLockUnit.h"
#include "store/LockingSystemIndex.h"
#include "store/TransferUnit.h"
#include "store/UnitMorvek100/LockingSystems.h"
#include "store/UserAuthUnit.h"
#include "tests/support/CancelAtPanel.h"
#include "tests/support/ScopedLanguage.h"
#include "tests/support/StoreWorker.h"
#include "tests/tools/ToolsFixture.h"
#include "platform/desktop/QtDialogs.h"
#include "tools/KsSelFormUnit.h"
#include "tools/MassRename.h"
#include "tools/SpecialDeleteUnit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QTabWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <tuple>

namespace morvek::test {
namespace {

using namespace SpecialDeleteUnit;

// These numbers also occur in field names: a record's links to cylinders, class 6, are in its
// field "l6", and those to keys in "l4".
constexpr int BuildingClass = 2, DoorClass = 3, KeyClass = 4, PersonClass = 5, CylinderClass = 6, GroupClass = 7,
              CabinetClass = 8, BunchClass = 14;

class SpecialFunctionsTest : public ToolsFixture
{
protected:
    // Creates a record and returns its id. The locking system is set after the record exists, and
    // 0 leaves it unset, which is how the tests get records without a system. Extra fields come
    // last, so they win over anything set before; nothing is saved to disk here.
    int64_t make(int recordClass, const char* name, int32_t system = 0,
                 const QList<std::pair<QByteArray, QByteArray>>& fields = {})
    {
        const int64_t id = db().newNamedRecord(recordClass, name, {});
        if (system != 0)
            db().setKeySystemId(id, system);
        for (const auto& [k, v] : fields)
            db().setValue(id, k, v);
        return id;
    }
    // Takes the classes from the records themselves, so both must exist. Links with a wrong class
    // or a dead id have to be made with addLinkOneWay instead.
    void link(int64_t a, int64_t b) { db().link(a, b, db().classOfId(a), db().classOfId(b)); }
    // Books a real handover from the standard storage to the person, so that stock, holdings and
    // history come about as in the program. It returns false when the order is not carried out,
    // which is why callers assert on it.
    bool issue(int64_t key, int64_t person, int count = 1)
    {
        TTransferOrder order;
        order.kind = tmIssue;
        order.itemId = key;
        order.source = THolder{UnitMorvek100::owStandardStorage, 0};
        order.destination = THolder{UnitMorvek100::owAPerson, person};
        order.count = count;
        order.factor = -1;
        order.date = ParamsUnit::todayYmd();
        return order.execute();
    }
    QByteArray value(int64_t id, const char* key) { return db().peekValue(id, key); }
    bool active(int64_t id) { return db().isActive(id); }
    TItemList links(int64_t id, int linkClass) { return LockingSystemIndex::linkIds(db(), id, linkClass); }
    // What the data file holds now, read by a second store.
    bool savedActive(int64_t id)
    {
        // Opened anew on each call, so the answer comes from the file and not from the state the
        // tested store has in memory.
        TMiniDB other;
        EXPECT_TRUE(other.open(folder(), QStringLiteral("Data"), QStringLiteral("Morvek")));
        return other.isActive(id);
    }
};

// ---------------------------------------------------------------- the common frame

TEST_F(SpecialFunctionsTest, ARunIsRefusedWithoutItsRightAccessOrLocksAndChangesNothing)
{
    const int64_t p = make(PersonClass, "Ohne Schlüssel");
    db().flushCacheAndSaveDB();

    // Takes away a single right, so that the refusal can have no other cause; the full rights are
    // given back before the lock is tried.
    UserAuthUnit::CurrentUserAuth().rights[UserCanEditPersons] = UaNo;
    EXPECT_FALSE(deletePersonsWithoutKeys(nullptr).ran);
    UserAuthUnit::CurrentUserAuth().setAll(UaYesAll);
    EXPECT_TRUE(active(p));

    lockByOtherProcess(11);
    const TBulkResult locked = deletePersonsWithoutKeys(nullptr);
    EXPECT_FALSE(locked.ran);
    // The message has to tell the user who holds the lock, not just that there is one.
    EXPECT_TRUE(m_ui->dialogs.lastText().contains(QStringLiteral(" pc9"))) << m_ui->dialogs.lastText().toStdString();
    // Removes the lock by hand. Left in place, it would also explain the next refusal, which is
    // meant to come from the other process.
    QFile::remove(folder() + QStringLiteral("/Data.wpi"));
    EXPECT_TRUE(active(p));

    {
        // The worker lives in a block of its own: its hold has to be over before the last run
        // below, which must go through.
        StoreWorker other;
        ASSERT_EQ(other.start(folder(), {QStringLiteral("hold-wpf")}), "ready");
        EXPECT_FALSE(deletePersonsWithoutKeys(nullptr).ran);
        EXPECT_TRUE(active(p));
    }
    // Nothing stays held: the next run goes through and saves once.
    const uint32_t saves = db().changeCounter();
    const TBulkResult done = deletePersonsWithoutKeys(nullptr);
    EXPECT_TRUE(done.ok());
    EXPECT_EQ(db().changeCounter(), saves + 1);
    EXPECT_FALSE(active(p));
    EXPECT_FALSE(savedActive(p));
    // The run must give back both the lock and the write access it took, or this and other
    // workstations would stay shut out.
    EXPECT_EQ(db().itemLocks()->storeLockDepth(), 0);
    EXPECT_FALSE(db().hasWriteAccess());
}

TEST_F(SpecialFunctionsTest, CancelStopsARunBeforeTheNextRecordAndSavesWhatItDid)
{
    int earlier = 0;
    // The call also reports through "earlier" how many persons the store held before, which the
    // panel's count has to include.
    const std::vector<int64_t> bare = addSavedPersons({"A", "B", "C", "D"}, earlier);
    // Asked before each candidate: the earlier persons and two of the new ones go through.
    CancelAtPanel panel(earlier + 3);
    platform::setWaitPanel(&panel);
    QWidget host;
    const TBulkResult result = deletePersonsWithoutKeys(&host);
    // The panel is a local object, so the global pointer is taken back before it goes out of
    // scope, and ahead of the checks.
    platform::setWaitPanel(nullptr);
    // A cancelled run counts as a success, since what it did up to then is kept and saved.
    EXPECT_TRUE(result.ok());
    EXPECT_TRUE(panel.offeredCancel);
    EXPECT_GE(panel.hidden, 1);
    EXPECT_FALSE(savedActive(bare[0]));
    EXPECT_FALSE(savedActive(bare[1]));
    EXPECT_TRUE(savedActive(bare[2]));
    EXPECT_TRUE(savedActive(bare[3]));
    EXPECT_FALSE(db().hasWriteAccess());
    EXPECT_EQ(db().itemLocks()->storeLockDepth(), 0);
}

// ---------------------------------------------------------------- mass deletions

TEST_F(SpecialFunctionsTest, PersonsWithoutKeysKeepTheHoldersOfKeysAndBunches)
{
    const int64_t withBunch = make(PersonClass, "Bundträger");
    // The bunch comes from the fixture. A person holding just a bunch must be spared like one
    // holding a key.
    link(withBunch, bunch);
    const int64_t withKey = make(PersonClass, "Schlüsselträger");
    link(withKey, key);
    const int64_t bare = make(PersonClass, "Niemand");
    const TBulkResult result = deletePersonsWithoutKeys(nullptr);
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(active(withBunch));
    EXPECT_TRUE(active(withKey));
    EXPECT_FALSE(active(bare));
    bool logged = false;
    // The id is searched with the semicolons around it, so that 12 is not found inside 112 or 123.
    for (const QByteArray& line : historyLines())
        logged = logged || (line.startsWith("a=Del") && line.contains(";i=" + QByteArray::number(bare) + ";"));
    EXPECT_TRUE(logged) << historyLines().join('\n').toStdString();
}

TEST_F(SpecialFunctionsTest, TheDepartmentFilterIsAPartOfTheDepartmentInAnyCase)
{
    // The filter " ab " loses its spaces and ignores case: it is found inside "Labor" and at the
    // start of "AB-3", but not in "Verwaltung", so two of the three persons go.
    const int64_t labor = make(PersonClass, "L", 0, {{"Abt", "Labor"}});
    const int64_t ab3 = make(PersonClass, "A", 0, {{"Abt", "AB-3"}});
    const int64_t office = make(PersonClass, "V", 0, {{"Abt", "Verwaltung"}});
    // The values are the record class, the locking system, the reason for returns, the department
    // and the building; 0 or an empty text sets no limit.
    const TBulkResult result = deleteAllOfClass({PersonClass, 0, {}, QStringLiteral(" ab "), 0}, nullptr);
    ASSERT_TRUE(result.ok());
    EXPECT_FALSE(active(labor));
    EXPECT_FALSE(active(ab3));
    EXPECT_TRUE(active(office));
    EXPECT_EQ(result.count, 2);
}

TEST_F(SpecialFunctionsTest, DeletingASystemsKeysBooksBackEveryHoldingFirst)
{
    const int64_t k = make(KeyClass, "Haupt", 7, {{"total", "5"}, {"cnt", "5"}});
    const int64_t other = make(KeyClass, "Fremd", 8, {{"total", "1"}, {"cnt", "1"}});
    const int64_t anna = make(PersonClass, "Anna Muster");
    const int64_t ben = make(PersonClass, "Ben Muster");
    // Three of the five keys go out in two bookings, two to Anna and one to Ben, so that entries
    // and pieces can be told apart below.
    ASSERT_TRUE(issue(k, anna, 2));
    ASSERT_TRUE(issue(k, ben));
    // Makes sure that there are holdings to book back; without them the test would pass for
    // nothing.
    ASSERT_FALSE(value(k, "own").isEmpty());
    const TBulkResult result = deleteAllOfClass({KeyClass, 7, QStringLiteral("Anlage aufgelöst"), {}, 0}, nullptr);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.count, 1);
    EXPECT_FALSE(active(k));
    EXPECT_TRUE(active(other));
    // The stock is complete again on the deleted record, which shows that the returns were booked
    // before the key was removed.
    EXPECT_EQ(value(k, "cnt"), "5");
    int returns = 0;
    // The given reason marks the returns in the history. The search text stops before the umlaut,
    // so it does not depend on how that letter is encoded.
    for (const QByteArray& line : historyLines())
        returns += line.contains("Anlage aufgel") ? 1 : 0;
    // One line for each holder, not one for each of the three keys.
    EXPECT_EQ(returns, 2);
}

TEST_F(SpecialFunctionsTest, AKeyWhoseHoldingsCannotBeBookedBackStaysAndIsNamed)
{
    const int64_t k = make(KeyClass, "Tresor", 7, {{"total", "1"}, {"cnt", "1"}});
    const int64_t anna = make(PersonClass, "Anna Muster");
    ASSERT_TRUE(issue(k, anna));
    // Without this right the return cannot be booked, while the right to delete is still there.
    UserAuthUnit::CurrentUserAuth().rights[UserCanKeyReturn] = UaNo;
    const TBulkResult result = deleteAllOfClass({KeyClass, 7, {}, {}, 0}, nullptr);
    // One key that cannot be done does not make the run fail: it is left out of the count and its
    // name is put in notDone.
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(result.count, 0);
    EXPECT_TRUE(active(k));
    EXPECT_EQ(result.notDone, QStringList{QStringLiteral("Tresor")});
}

TEST_F(SpecialFunctionsTest, DoorsAreDeletedByTheirFirstBuildingOnly)
{
    const int64_t a = make(BuildingClass, "Haus A");
    const int64_t b = make(BuildingClass, "Haus B");
    const int64_t first = make(DoorClass, "Erste");
    link(first, a);
    const int64_t second = make(DoorClass, "Zweite");
    // The order matters: Haus B is linked first and so is this door's first building, with Haus A
    // as its second.
    link(second, b);
    link(second, a);
    // Asks for the doors of Haus A. "Erste" goes, and "Zweite" stays although it is linked to that
    // building too.
    ASSERT_TRUE(deleteAllOfClass({DoorClass, 0, {}, {}, a}, nullptr).ok());
    EXPECT_FALSE(active(first));
    EXPECT_TRUE(active(second));
}

TEST_F(SpecialFunctionsTest, TheHandoverRunCountsEntriesNotKeys)
{
    const int64_t k = make(KeyClass, "Haupt", 7, {{"total", "5"}, {"cnt", "5"}});
    // A key of the same system that nobody holds; it must add nothing to the count.
    make(KeyClass, "Unbenutzt", 7, {{"total", "5"}, {"cnt", "5"}});
    ASSERT_TRUE(issue(k, make(PersonClass, "Anna Muster")));
    ASSERT_TRUE(issue(k, make(PersonClass, "Ben Muster")));
    const TBulkResult result = returnAllKeyIssues(7, {}, nullptr);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.count, 2);
    // The field need not be empty after the return; it just may not contain an "E" any more.
    EXPECT_TRUE(value(k, "own").isEmpty() || !value(k, "own").contains("E"));
    EXPECT_TRUE(active(k));
}

// ---------------------------------------------------------------- locking-system and cabinet tools

TEST_F(SpecialFunctionsTest, NoSystemBecomesTheNewSystemButABuildingsOwnSystemIsNoneOfTheList)
{
    const int64_t door = make(DoorClass, "Ohne");
    const int64_t group = make(GroupClass, "Gruppe");
    // This door has a system number already. Changing "none" into 12 must leave it at 1001 and
    // touch only records without a number.
    const int64_t own = make(DoorClass, "Eigene", 1001);
    const int64_t person = make(PersonClass, "Nicht betroffen");
    const TBulkResult result = changeLockingSystem(0, 12, nullptr);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(value(door, "ks"), "12");
    EXPECT_EQ(value(group, "ks"), "12");
    EXPECT_EQ(value(own, "ks"), "1001");
    // Persons carry no locking system, so the run must not give them one.
    EXPECT_TRUE(value(person, "ks").isEmpty());
    EXPECT_EQ(value(key, "ks"), "12"); // the fixture's key had none
    // Old and new system are the same, so the run does not even start.
    EXPECT_FALSE(changeLockingSystem(12, 12, nullptr).ran);
}

TEST_F(SpecialFunctionsTest, TheCabinetToolLeavesKeysWithACabinetWhenOnlyOrphansAreAsked)
{
    const int64_t placed = make(KeyClass, "Im Schrank", 3);
    // Gives the first key a cabinet; the second is left without one and so counts as an orphan.
    link(placed, cabA);
    const int64_t loose = make(KeyClass, "Lose", 3);
    // With true, only the keys without a cabinet are assigned: the placed key keeps its first
    // cabinet.
    ASSERT_TRUE(assignKeysToCabinet(3, cabB, true, nullptr).ok());
    EXPECT_EQ(links(placed, CabinetClass).ids(), std::vector<int64_t>{cabA});
    EXPECT_EQ(links(loose, CabinetClass).ids(), std::vector<int64_t>{cabB});
    // Cabinet 0 means none. Together with false this takes the cabinet away from the keys that
    // have one.
    ASSERT_TRUE(assignKeysToCabinet(3, 0, false, nullptr).ok());
    EXPECT_EQ(links(placed, CabinetClass).count(), 0);
}

// The tool's report reads right for one key as for several.
TEST_F(SpecialFunctionsTest, TheCabinetToolReportsHowManyKeysItAssigned)
{
    // The table of system names belongs to the whole process, so the old name is kept and put back
    // at the end.
    const QString savedName = UnitMorvek100::LockingSystemNames[3];
    UnitMorvek100::LockingSystemNames[3] = QStringLiteral("Drei");
    TCabinetToolForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const char* const reports[] = {"1 Datensatz wurde geändert.", "2 Datensätze wurden geändert."};
    // Each pass adds one more key to system 3. The first run changes one record and the second
    // changes two, the key from before included, because OnlyOrphansCheck is off.
    for (const char* report : reports) {
        make(KeyClass, "Im System", 3);
        // Fills the lists again after the key was made and before the entries are looked up.
        form.fill();
        // The entries carry their ids as 64-bit variants, so the value searched for is wrapped in
        // the same type.
        form.KsCombo->setCurrentIndex(form.KsCombo->findData(QVariant::fromValue<qlonglong>(3)));
        form.CabCombo->setCurrentIndex(form.CabCombo->findData(QVariant::fromValue<qlonglong>(cabB)));
        form.OnlyOrphansCheck->setChecked(false);
        // The click does not return before the question is answered, so the answer has to be
        // queued first.
        m_ui->dialogs.queueAnswer(platform::drYes);
        QTest::mouseClick(form.ChangeBtn, Qt::LeftButton);
        EXPECT_EQ(m_ui->dialogs.lastText(), QString::fromUtf8(report));
    }
    UnitMorvek100::LockingSystemNames[3] = savedName;
}

TEST_F(SpecialFunctionsTest, TheChoiceDialogStaysOpenOnTheDash)
{
    // The form is shared and outlives this test; that is why its list is emptied and filled with
    // two known entries.
    TKsSelForm* form = KsSelFormUnit::ksSelForm();
    form->Combo->clear();
    form->Combo->addItem(QStringLiteral("-"), QVariant::fromValue<qlonglong>(0));
    form->Combo->addItem(QStringLiteral("Haupt"), QVariant::fromValue<qlonglong>(4));
    // Sets a known starting result. The form is never run here, so a result of Accepted left from
    // an earlier use would otherwise spoil the first check.
    form->setResult(QDialog::Rejected);
    form->Combo->setCurrentIndex(0);
    // The dash has the value 0, which is no choice: the handler must leave the result as it was
    // instead of closing the dialog.
    form->OkBtnClick();
    EXPECT_EQ(form->result(), QDialog::Rejected);
    form->Combo->setCurrentIndex(1);
    form->OkBtnClick();
    EXPECT_EQ(form->result(), QDialog::Accepted);
}

TEST_F(SpecialFunctionsTest, TheToolDialogsAreWideEnoughForTheirWholeCaption)
{
    // The captions differ in length between the languages, so one language alone would not prove
    // the width.
    for (const uint8_t language : {langGerman, langEnglish}) {
        morvek::test::ScopedLanguage scoped(language, langEnglish);
        ASSERT_TRUE(scoped.loaded());
        // Made inside the loop, after the language is loaded, so that the forms take their
        // captions in that language.
        TKsToolForm ks;
        TCabinetToolForm cabinets;
        for (QDialog* dialog : std::initializer_list<QDialog*>{&ks, &cabinets}) {
            ASSERT_FALSE(dialog->windowTitle().isEmpty());
            dialog->show();
            // Lets the pending layout and resize events run; before that the width is not the
            // final one.
            QApplication::processEvents();
            EXPECT_GE(dialog->width(), platform::titleBarWidth(dialog->windowTitle()))
                << dialog->windowTitle().toStdString();
            dialog->hide();
        }
    }
}

// ---------------------------------------------------------------- assignments and link repairs

TEST_F(SpecialFunctionsTest, OnlyUndefinedOrSingleKeysWithoutLockingsAreLinkedToTheirCylinders)
{
    // Z1 and Z2 agree with S1 in system 5 and number "A7"; Z3 has the number but system 6. S2 is
    // left out by its type 2 and S3 by its link to a group, so S1 alone is linked, to two
    // cylinders.
    const int64_t c1 = make(CylinderClass, "Z1", 5, {{"k603", "A7"}});
    const int64_t c2 = make(CylinderClass, "Z2", 5, {{"k603", "A7"}});
    make(CylinderClass, "Z3", 6, {{"k603", "A7"}});
    const int64_t undefinedKey = make(KeyClass, "S1", 5, {{"k603", "A7"}});
    const int64_t typed = make(KeyClass, "S2", 5, {{"k603", "A7"}, {"kt", "2"}});
    const int64_t linked = make(KeyClass, "S3", 5, {{"k603", "A7"}});
    const int64_t group = make(GroupClass, "G", 5);
    link(linked, group);
    const TBulkResult result = linkSingleKeysToCylinders(nullptr);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.count, 1);
    EXPECT_EQ(links(undefinedKey, CylinderClass).ids(), (std::vector<int64_t>{c1, c2}));
    // The undefined key has become a single key, as it now has the lockings of one.
    EXPECT_EQ(value(undefinedKey, "kt"), "1");
    EXPECT_EQ(links(typed, CylinderClass).count(), 0);
    EXPECT_EQ(links(linked, CylinderClass).count(), 0);
}

TEST_F(SpecialFunctionsTest, LinkRepairMovesWrongClassIdsAndDropsIdsOfRecordsThatAreGone)
{
    const int64_t group = make(GroupClass, "G");
    const int64_t gone = make(CylinderClass, "weg");
    const int64_t k = make(KeyClass, "S");
    // One-way links put ids into the cylinder list that do not belong there: a group, a cylinder
    // about to be deleted and an id with no record at all.
    db().addLinkOneWay(k, group, CylinderClass);
    db().addLinkOneWay(k, gone, CylinderClass);
    db().addLinkOneWay(k, 99999, CylinderClass);
    ASSERT_TRUE(db().deleteRecord(gone));
    // Added again after the deletion, so that the list holds the dead id whether or not
    // deleteRecord takes it out.
    db().addLinkOneWay(k, gone, CylinderClass);
    // With false nothing is changed, just counted: the group, the deleted cylinder and the missing
    // record make three.
    EXPECT_EQ(repairLinkLists(KeyClass, CylinderClass, false), 3);
    ASSERT_TRUE(repairLinkListsRun(KeyClass, CylinderClass, nullptr).ok());
    EXPECT_TRUE(value(k, "l6").isEmpty());
    // The group's id was right but in the wrong list, so it is moved; the two dead ids are
    // dropped.
    EXPECT_EQ(links(k, GroupClass).ids(), std::vector<int64_t>{group});
    // A dead id must not be moved into a list for some other class number either.
    EXPECT_TRUE(value(k, "l0").isEmpty());
    EXPECT_TRUE(value(k, "l99").isEmpty());
    EXPECT_TRUE(value(group, "l4").isEmpty()); // the group itself is not touched
}

TEST_F(SpecialFunctionsTest, DoorsWithoutBuildingMoveIntoTheTarget)
{
    const int64_t target = make(BuildingClass, "Neubau");
    const int64_t other = make(BuildingClass, "Altbau");
    const int64_t bare = make(DoorClass, "Ohne Haus");
    const int64_t housed = make(DoorClass, "Im Altbau");
    link(housed, other);
    // Source 0 stands for the doors without a building, and the result is the number of doors
    // moved.
    EXPECT_EQ(moveDoorsToBuilding(0, target), 1);
    EXPECT_EQ(db().getFirstLink(bare, BuildingClass), target);
    EXPECT_EQ(db().getFirstLink(housed, BuildingClass), other);
    // Source and target are the same building: this gives -1, which differs from 0 for a valid
    // call that found no door.
    EXPECT_EQ(moveDoorsToBuilding(target, target), -1);
}

TEST_F(SpecialFunctionsTest, LinksToDeletedBuildingsAreRemoved)
{
    const int64_t house = make(BuildingClass, "Abriss");
    const int64_t person = make(PersonClass, "Bewohner");
    link(person, house);
    ASSERT_TRUE(db().deactivateRecord(house));
    // Set once more after the house was deactivated, and on the person's side only, so that the
    // person is sure to point at a dead building.
    db().addLinkOneWay(person, house, BuildingClass);
    EXPECT_EQ(removeLinksToInactiveBuildings(PersonClass, true), 1);
    EXPECT_EQ(db().getFirstLink(person, BuildingClass), 0);
    // The second call finds nothing left, which shows that the first one really wrote its change.
    EXPECT_EQ(removeLinksToInactiveBuildings(PersonClass, true), 0);
}

TEST_F(SpecialFunctionsTest, KeysMadeFromCylindersAreNamedOnceEach)
{
    make(CylinderClass, "Flur", 4, {{"k603", "11"}});
    make(CylinderClass, "Flur", 4, {{"k603", "12"}});
    make(CylinderClass, "Keller", 4);
    make(KeyClass, "12", 4);
    // With true the new keys take the cylinder's name, with false its number in "k603". The keys
    // of the first run are called "Flur" and "Keller" and so do not get in the way of the second.
    const TBulkResult byName = createKeysFromCylinders(4, true, nullptr);
    ASSERT_TRUE(byName.ok());
    EXPECT_EQ(byName.count, 2); // one "Flur", one "Keller"
    const TBulkResult byNumber = createKeysFromCylinders(4, false, nullptr);
    ASSERT_TRUE(byNumber.ok());
    EXPECT_EQ(byNumber.count, 1); // "11"; "12" exists and "Keller" has no number
}

// ---------------------------------------------------------------- conversions

TEST_F(SpecialFunctionsTest, DoorsWithEqualCylinderTextAndLengthShareOneCylinder)
{
    // The text is compared without regard to case and together with the length: D1 and D2 share
    // one cylinder and D3, with 30/35, gets its own. D4 has no locking system and is passed over,
    // so two are made.
    const int64_t d1 = make(DoorClass, "D1", 2, {{"cyl", "HZ 1"}, {"len", "30/30"}, {"pos", "innen"}});
    const int64_t d2 = make(DoorClass, "D2", 2, {{"cyl", "hz 1"}, {"len", "30/30"}});
    const int64_t d3 = make(DoorClass, "D3", 2, {{"cyl", "HZ 1"}, {"len", "30/35"}});
    const int64_t d4 = make(DoorClass, "D4", 0, {{"cyl", "HZ 1"}, {"len", "30/30"}});
    const TBulkResult result = extractCylindersFromDoors(true, nullptr);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.count, 2);
    const int64_t c1 = db().getFirstLink(d1, CylinderClass);
    EXPECT_NE(c1, 0);
    EXPECT_EQ(db().getFirstLink(d2, CylinderClass), c1);
    EXPECT_NE(db().getFirstLink(d3, CylinderClass), c1);
    EXPECT_EQ(db().getFirstLink(d4, CylinderClass), 0);
    // Position and system go from the door to the new cylinder.
    EXPECT_EQ(value(c1, "pos"), "innen");
    EXPECT_EQ(value(c1, "ks"), "2");
    // The text leaves the door once the cylinder carries it, while the skipped door D4 keeps its
    // text.
    EXPECT_TRUE(value(d1, "cyl").isEmpty());
    EXPECT_EQ(value(d4, "cyl"), "HZ 1");
}

// The cylinders list shows a cylinder with its locking system; the conversions set the system after making
// the cylinder, and the list must show it all the same.
TEST_F(SpecialFunctionsTest, CylindersMadeFromDoorsAreListedWithTheirLockingSystem)
{
    const int32_t system = UnitMorvek100::getOrAddLockingSystem(QStringLiteral("Nordflügel"));
    ASSERT_NE(system, 0);
    make(DoorClass, "D1", system, {{"cyl", "HZ 1"}, {"len", "30/30"}});
    // This door has no cylinder text. It is there for the second conversion, which names the
    // cylinder after the door.
    make(DoorClass, "Lager", system);
    // The order of the rows counts: the first run gives D1 a cylinder, so that "Lager" is the one
    // bare door left for the second, and each run makes exactly one.
    const struct
    {
        const char* what;
        std::function<TBulkResult()> run;
        const char* cylinder;
    } conversions[] = {
        {"extract", [] { return extractCylindersFromDoors(true, nullptr); }, "HZ 1"},
        {"bare doors", [] { return createCylindersForBareDoors(true, false, nullptr); }, "Lager"},
    };
    for (const auto& c : conversions) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.run().count, 1);
        TItemList cylinders;
        // Returns 0 when there is no such cylinder; the list then stays empty and the count below
        // fails before anything is displayed.
        const int64_t made = db().findByName(c.cylinder, CylinderClass, 0);
        if (made != 0)
            cylinders.add(made);
        ASSERT_EQ(cylinders.count(), 1);
        // Builds the text as the list shows it, so the check covers what the user reads and not
        // just the stored system number.
        const std::vector<TListEntry> listed = buildDisplayList(db(), CylinderClass, cylinders, {}, false);
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_TRUE(listed.front().text.contains(QStringLiteral("Nordflügel"))) << listed.front().text.toStdString();
    }
}

// Counting runs while another workstation holds write access, changes nothing, and counts what the writing
// run then makes: doors that share a cylinder count once.
TEST_F(SpecialFunctionsTest, CountingAConversionChangesNothingAndCountsWhatWritingMakes)
{
    const int64_t withText = make(DoorClass, "D1", 2, {{"cyl", "HZ 1"}, {"len", "30/30"}});
    make(DoorClass, "D2", 2, {{"cyl", "hz 1"}, {"len", "30/30"}});
    make(DoorClass, "D3", 2, {{"cyl", "HZ 1"}, {"len", "30/35"}});
    const int64_t bare = make(DoorClass, "Lager", 2);
    make(DoorClass, "lager", 2);
    make(DoorClass, "Keller", 2);
    make(DoorClass, "Ohne", 0);
    make(CylinderClass, "Keller", 2);
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    // For the first row D1 and D2 share a cylinder and D3 needs its own, which makes 2. For the
    // second, "Lager" and "lager" share one name, "Keller" has a cylinder already and "Ohne" has
    // no system, which makes 1.
    const struct
    {
        const char* what;
        std::function<TBulkResult(bool)> run;
        int expected;
    } cases[] = {
        {"extract", [](bool write) { return extractCylindersFromDoors(write, nullptr); }, 2},
        {"bare doors", [](bool write) { return createCylindersForBareDoors(write, false, nullptr); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The state before counting: saves, number of cylinders and the door's text. All three
        // must be the same after it.
        const uint32_t saves = db().changeCounter();
        const int cylinders = db().countOfClass(CylinderClass);
        const QByteArray text = value(withText, "cyl");
        TBulkResult counted;
        {
            StoreWorker other;
            // Another process holds the write access while the count runs, so a count that asked
            // for it would be refused.
            ASSERT_EQ(other.start(folder(), {QStringLiteral("hold-wpf")}), "ready");
            counted = c.run(false);
        }
        EXPECT_TRUE(counted.ok());
        EXPECT_EQ(counted.count, c.expected);
        EXPECT_EQ(db().changeCounter(), saves);
        EXPECT_EQ(db().countOfClass(CylinderClass), cylinders);
        EXPECT_EQ(value(withText, "cyl"), text);
        EXPECT_EQ(db().getFirstLink(bare, CylinderClass), 0);
        // The writing run comes after the block, when the other process no longer holds the access
        // that this run needs.
        const TBulkResult written = c.run(true);
        ASSERT_TRUE(written.ok());
        EXPECT_EQ(written.count, counted.count);
        EXPECT_EQ(db().countOfClass(CylinderClass), cylinders + c.expected);
    }
}

TEST_F(SpecialFunctionsTest, KeyDoorLockingsBecomeCylinderLockingsOnlyThroughOneCylinder)
{
    // "Eins" has one cylinder, so a key for that door can be linked to it instead. "Zwei" has two
    // and the door alone does not say which one is meant, so the key keeps its link to that door.
    const int64_t one = make(DoorClass, "Eins");
    const int64_t two = make(DoorClass, "Zwei");
    const int64_t c = make(CylinderClass, "Z", 3);
    link(one, c);
    link(two, make(CylinderClass, "Za", 3));
    link(two, make(CylinderClass, "Zb", 3));
    const int64_t k = make(KeyClass, "S", 3);
    link(k, one);
    link(k, two);
    const int64_t grouped = make(KeyClass, "G", 3);
    // This key also belongs to a group; its link to the door is left alone although the door has a
    // single cylinder.
    link(grouped, one);
    link(grouped, make(GroupClass, "Gruppe", 3));
    const TBulkResult result = convertAllKeyDoorLockings(nullptr);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.count, 1);
    EXPECT_EQ(links(k, CylinderClass).ids(), std::vector<int64_t>{c});
    EXPECT_EQ(links(k, DoorClass).ids(), std::vector<int64_t>{two});
    EXPECT_EQ(links(grouped, DoorClass).ids(), std::vector<int64_t>{one});
}

TEST_F(SpecialFunctionsTest, OnlyDoorLockingsTheCylindersCoverAreRemoved)
{
    const int64_t d = make(DoorClass, "D");
    const int64_t c = make(CylinderClass, "Z");
    link(d, c);
    // Key "Beides" reaches the door twice, directly and through its cylinder, so the direct link
    // can go. "Direkt" has nothing but the direct link and would lose its locking without it.
    const int64_t both = make(KeyClass, "Beides");
    link(both, d);
    link(both, c);
    const int64_t direct = make(KeyClass, "Direkt");
    link(direct, d);
    const TBulkResult result = removeRedundantDoorLockings(nullptr);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.count, 1);
    EXPECT_EQ(links(both, DoorClass).count(), 0);
    EXPECT_EQ(links(direct, DoorClass).ids(), std::vector<int64_t>{d});
}

// ---------------------------------------------------------------- merging

TEST_F(SpecialFunctionsTest, EqualKeysMeltIntoTheFirstWithTheirCounts)
{
    // The keys a, b and c agree in system, number and cabinet. Their totals 2 + 3 + 1 make 6 and
    // their stock 1 + 3 + 1 makes 5; two records are merged into the first.
    const int64_t a = make(KeyClass, "a", 9, {{"k603", "HS1"}, {"total", "2"}, {"cnt", "1"}});
    const int64_t b = make(KeyClass, "b", 9, {{"k603", "HS1"}, {"total", "3"}, {"cnt", "3"}});
    const int64_t c = make(KeyClass, "c", 9, {{"k603", "HS1"}, {"total", "1"}, {"cnt", "1"}});
    const int64_t elsewhere = make(KeyClass, "d", 9, {{"k603", "HS1"}, {"total", "1"}, {"cnt", "1"}});
    // The cabinet sets this key apart from the others, although its number is the same.
    link(elsewhere, cabA);
    // Two keys without a number must not count as equal to each other.
    const int64_t blank1 = make(KeyClass, "x", 9, {{"total", "1"}, {"cnt", "1"}});
    const int64_t blank2 = make(KeyClass, "y", 9, {{"total", "1"}, {"cnt", "1"}});
    const TBulkResult result = meldKeys(9, nullptr);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.count, 2);
    EXPECT_TRUE(active(a));
    EXPECT_FALSE(active(b));
    EXPECT_FALSE(active(c));
    EXPECT_TRUE(active(elsewhere));
    EXPECT_TRUE(active(blank1));
    EXPECT_TRUE(active(blank2));
    EXPECT_EQ(value(a, "total"), "6");
    EXPECT_EQ(value(a, "cnt"), "5");
    // The remaining key is named after the number it was matched by, not after its old name "a".
    EXPECT_EQ(value(a, "n"), "HS1");
}

TEST_F(SpecialFunctionsTest, NamesMatchByWholePrefixOrNormalisedAndOnlyOnce)
{
    const int64_t b123 = make(KeyClass, "Büro 123");
    const int64_t alt = make(KeyClass, "Büro 12 (alt)");
    const int64_t dashed = make(KeyClass, "B-12");
    db().flushCache();
    // "Büro 12" is the beginning of "Büro 123", but the digit that follows makes it another room,
    // so nothing is found. In "Büro 12 (alt)" a space follows, and that counts as a match.
    EXPECT_EQ(findByNamePrefix(QStringLiteral("Büro 12"), 0, {b123}), 0);
    EXPECT_EQ(findByNamePrefix(QStringLiteral("büro 12"), 0, {b123, alt}), alt);
    EXPECT_EQ(findByNormalisedName(QStringLiteral("b 12"), 0, {dashed}), dashed);
    const int64_t twin = make(KeyClass, "B/12");
    db().flushCache();
    // "B-12" and "B/12" both become "B12". With two matches there is no way to choose, so the
    // result is 0, the same as for none.
    EXPECT_EQ(findByNormalisedName(QStringLiteral("b 12"), 0, {dashed, twin}), 0);
    // Spaces, hyphen, slash and underscore are dropped and the letters are put in upper case.
    EXPECT_EQ(normaliseName(QStringLiteral(" a-b/c_d e")), QStringLiteral("ABCDE"));
}

TEST_F(SpecialFunctionsTest, AHeldKeyTakesTheLockingsOfItsSimilarlyNamedTwin)
{
    const int64_t held = make(KeyClass, "Büro 12", 4, {{"total", "1"}, {"cnt", "1"}});
    // The merge is meant for a key that somebody holds, so this key is issued before its twin is
    // made.
    ASSERT_TRUE(issue(held, make(PersonClass, "Anna Muster")));
    const int64_t twin = make(KeyClass, "Büro 12 (alt)", 4, {{"total", "4"}, {"cnt", "4"}, {"k603", "B12"}});
    const int64_t door = make(DoorClass, "Tür 12");
    link(twin, door);
    const TBulkResult result = meldSimilarKeys(4, nullptr);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.count, 1);
    EXPECT_FALSE(active(twin));
    EXPECT_EQ(links(held, DoorClass).ids(), std::vector<int64_t>{door});
    // The held record stays because the holding hangs on it, but name, number and lockings come
    // from the twin.
    EXPECT_EQ(value(held, "n"), "Büro 12 (alt)");
    EXPECT_EQ(value(held, "k603"), "B12");
    // The twin's total replaces the held key's own and is not added to it: 4, not 5. Taking off
    // the one key still issued leaves a stock of 3.
    EXPECT_EQ(value(held, "total"), "4");
    EXPECT_EQ(value(held, "cnt"), "3"); // one stays issued
    EXPECT_FALSE(value(held, "own").isEmpty());
}

TEST_F(SpecialFunctionsTest, TwoCandidatesOfOneNameMergeNothing)
{
    const int64_t held = make(KeyClass, "Lager", 4, {{"total", "1"}, {"cnt", "1"}});
    ASSERT_TRUE(issue(held, make(PersonClass, "Anna Muster")));
    // Two free keys have the same name as the held one. Either could be the twin, so neither is
    // merged and the run still ends well.
    make(KeyClass, "Lager", 4, {{"total", "2"}, {"cnt", "2"}});
    make(KeyClass, "Lager", 4, {{"total", "2"}, {"cnt", "2"}});
    const TBulkResult result = meldSimilarKeys(4, nullptr);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.count, 0);
}

TEST_F(SpecialFunctionsTest, MergedCylindersAddToTheTotalThatIsRead)
{
    // The quantity is in "total" for the first and in "ccnt" for the second cylinder; merged, 2 +
    // 3 give a "total" of 5. The third differs in length, 30/35, and stays.
    const int64_t a = make(CylinderClass, "x", 2, {{"k603", "7"}, {"len", "30/30"}, {"total", "2"}});
    const int64_t b = make(CylinderClass, "y", 2, {{"k603", "7"}, {"len", "30/30"}, {"ccnt", "3"}});
    const int64_t c = make(CylinderClass, "z", 2, {{"k603", "7"}, {"len", "30/35"}, {"ccnt", "1"}});
    const int64_t da = make(DoorClass, "Da");
    const int64_t db2 = make(DoorClass, "Db");
    link(a, da);
    link(b, db2);
    const TBulkResult result = meldCylinders(2, nullptr);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.count, 1);
    EXPECT_FALSE(active(b));
    EXPECT_TRUE(active(c));
    EXPECT_EQ(value(a, "total"), "5");
    // The doors of the merged cylinder are appended to those of the first.
    EXPECT_EQ(links(a, DoorClass).ids(), (std::vector<int64_t>{da, db2}));
    // The new name is made of the number and the length, with two spaces between them.
    EXPECT_EQ(value(a, "n"), "7  30/30");
}

// ---------------------------------------------------------------- the window

TEST_F(SpecialFunctionsTest, TheMenuOpensTheWindowOnAutomationFirst)
{
    // A shared window that keeps the page it was left on, which is what the two calls at the end
    // make use of.
    TSpecialDeleteForm* form = SpecialDeleteUnit::specialDeleteForm();
    // Closes the window once it shows, noting the page it shows.
    const auto openAndNote = [form] {
        int shown = -1;
        // The call that shows the window returns only once it is closed, so the closing has to
        // come from a timer running meanwhile.
        QTimer closer;
        closer.setInterval(10);
        QObject::connect(&closer, &QTimer::timeout, form, [&] {
            // The timer starts before the window is shown; ticks that come too early are passed
            // over.
            if (!form->isVisible())
                return;
            shown = form->PageControl->currentIndex();
            form->reject();
        });
        closer.start();
        SpecialDeleteUnit::showSpecialFunctions(false);
        return shown;
    };
    // Left on page 0, the window opens on page 1; left on page 2, it stays there. So the menu
    // moves the user away from the first page only.
    form->PageControl->setCurrentIndex(0);
    EXPECT_EQ(openAndNote(), 1);
    form->PageControl->setCurrentIndex(2);
    EXPECT_EQ(openAndNote(), 2);
}

TEST_F(SpecialFunctionsTest, TheHandlersAskFirstAndReportWhatHappened)
{
    // Stands in for the dialog that asks for a locking system and gives 7 whatever it is asked.
    KsSelFormUnit::setChooser([](int, const QString&) { return int64_t(7); });
    TSpecialDeleteForm* form = SpecialDeleteUnit::specialDeleteForm();
    const int64_t k = make(KeyClass, "Haupt", 7, {{"total", "5"}, {"cnt", "5"}});
    ASSERT_TRUE(issue(k, make(PersonClass, "Anna Muster")));
    // After the cancel the report still comes, with a count of 0, and the holdings are untouched.
    m_ui->dialogs.queueAnswer(platform::drCancel);
    form->DeleteAllKeyIssuancesBtnClick();
    EXPECT_EQ(m_ui->dialogs.lastText(),
              UnitMorvek100::getText(92) + QStringLiteral(": 0 gelöscht"));
    EXPECT_FALSE(value(k, "own").isEmpty());

    // "Türen zuordnen" answered with No: the doors without a building go to the chosen one.
    const int64_t target = make(BuildingClass, "Neubau");
    const int64_t bare = make(DoorClass, "Ohne Haus");
    ObjectSelUnit::setPicker([target](const QList<ObjectSelUnit::TPickEntry>&, bool) { return target; });
    // The answers are used in the order they are queued: No to the first question, then Ok to the
    // one that follows.
    m_ui->dialogs.queueAnswer(platform::drNo);
    m_ui->dialogs.queueAnswer(platform::drOk);
    form->AssignDoorsBtnClick();
    EXPECT_EQ(db().getFirstLink(bare, BuildingClass), target);
    // Both choosers would outlive the test, so they are taken out again for the tests that follow.
    ObjectSelUnit::setPicker(nullptr);
    KsSelFormUnit::setChooser(nullptr);
}

// What a run deletes is named in its question and its report: the department or the building chosen before it,
// and what the handover run counted.
TEST_F(SpecialFunctionsTest, TheDeletionQuestionsAndReportsNameWhatTheyApplyTo)
{
    const int64_t house = make(BuildingClass, "Neubau");
    const int64_t door = make(DoorClass, "Eingang");
    link(door, house);
    make(PersonClass, "Anna Muster", 0, {{"Abt", "Labor"}});
    // One function serves both kinds of choice: asked for a building it gives the new house,
    // otherwise locking system 7.
    KsSelFormUnit::setChooser([house](int kind, const QString&) { return kind == BuildingClass ? house : 7; });
    TSpecialDeleteForm* form = SpecialDeleteUnit::specialDeleteForm();
    // Looks through every message shown since the last clear, because the question is followed by
    // the report and so is not the last text.
    const auto wasAsked = [this](const QString& question) {
        const QList<platform::MessageRequest>& shown = m_ui->dialogs.shown();
        return std::any_of(shown.cbegin(), shown.cend(), [&](const auto& r) { return r.text == question; });
    };

    m_ui->dialogs.clear();
    // The first input is the department filter, which shows up behind the slash in the caption;
    // the run asks for a second text as well.
    m_ui->dialogs.queueInput(QStringLiteral("lab"));
    m_ui->dialogs.queueInput(QStringLiteral("weg"));
    m_ui->dialogs.queueAnswer(platform::drYes);
    form->DeleteAllPersonsBtnClick();
    const QString persons = UnitMorvek100::getHoldersCaption().text + QStringLiteral("/lab");
    EXPECT_TRUE(wasAsked(SpecialDeleteUnit::getTextWithParam(3, persons)));
    // The count stands after what was counted, so that one reads as right as many.
    EXPECT_EQ(m_ui->dialogs.lastText(), persons + QStringLiteral(": 1 gelöscht"));

    m_ui->dialogs.clear();
    m_ui->dialogs.queueAnswer(platform::drYes);
    form->DeleteAllDoorsBtnClick();
    const QString doors = UnitMorvek100::getDoorsCaption().text + QStringLiteral("/Neubau");
    EXPECT_TRUE(wasAsked(SpecialDeleteUnit::getTextWithParam(3, doors)));
    EXPECT_EQ(m_ui->dialogs.lastText(), doors + QStringLiteral(": 1 gelöscht"));
    EXPECT_FALSE(active(door));

    m_ui->dialogs.clear();
    // Answered with Yes, unlike in the test before: the 0 in the report now means that there was
    // nothing to return.
    m_ui->dialogs.queueAnswer(platform::drYes);
    form->DeleteAllKeyIssuancesBtnClick();
    EXPECT_EQ(m_ui->dialogs.lastText(),
              UnitMorvek100::getText(92) + QStringLiteral(": 0 gelöscht"));
    KsSelFormUnit::setChooser(nullptr);
}

// A run works through every record of its kinds: a user without the right, and one whose rights reach only the
// records of their own key cabinets, are refused before anything is asked.
TEST_F(SpecialFunctionsTest, AUserWithoutTheRightIsRefusedBeforeAnyQuestion)
{
    // Count how often the replaced choosers are called. A refusal that came after a choice would
    // show up here, even if no record was changed.
    int choices = 0, picks = 0;
    KsSelFormUnit::setChooser([&choices](int, const QString&) {
        ++choices;
        return int64_t(7);
    });
    ObjectSelUnit::setPicker([&picks](const QList<ObjectSelUnit::TPickEntry>&, bool) {
        ++picks;
        return int64_t(0);
    });
    TSpecialDeleteForm* form = SpecialDeleteUnit::specialDeleteForm();
    TRenameForm rename;
    form->show();
    rename.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form) && QTest::qWaitForWindowExposed(&rename));
    // The button pressed as the mouse presses it, its page of the window brought to the front first.
    const auto press = [](QWidget* window, const char* name) {
        // The button is found by its object name, so renaming it in the window breaks this test
        // with the name in the message.
        auto* button = window->findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        // Walks up from the button to the window. A page's parent is the stack inside the tab
        // widget and the tab widget is the parent of that, hence the two steps; indexOf then
        // confirms that the widget is one of its pages.
        for (QWidget* w = button->parentWidget(); w && w != window; w = w->parentWidget())
            if (auto* tabs = qobject_cast<QTabWidget*>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr);
                tabs && tabs->indexOf(w) >= 0)
                tabs->setCurrentWidget(w);
        QApplication::processEvents();
        // A fatal failure in here leaves just this function and not the test, so the loop below
        // goes on with its next check.
        ASSERT_TRUE(button->isVisible()) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    };
    const QString edit = UnitMorvek100::getText(42);
    // The expected beginning of the message for each button. Returning all handovers has a refusal
    // text of its own; the other buttons share one.
    const std::vector<std::tuple<QWidget*, const char*, QString>> buttons = {
        {form, "DeletePersonsWithoutKeysBtn", edit},
        {form, "DeleteAllPersonsBtn", edit},
        {form, "DeleteAllKeysBtn", edit},
        {form, "DeleteAllDoorsBtn", edit},
        {form, "DeleteAllCylsBtn", edit},
        {form, "DeleteAllKeyIssuancesBtn", SpecialDeleteUnit::returnAllRefusal()},
        {form, "AssignDoorsBtn", edit},
        {form, "NewKeysBtn", edit},
        {form, "NewCylsBtn", edit},
        {form, "MeldKeysBtn", edit},
        {form, "MeldCylsBtn", edit},
        {form, "MeldKeysBtn2", edit},
        {form, "ConvertCylsBtn", edit},
        {form, "DoorsToCylsBtn", edit},
        {form, "ConvertKeysBtn", edit},
        {form, "GSBtn", edit},
        {form, "DelRedundantLinksBtn", edit},
        {&rename, "RenamePersonsBtn", edit},
        {&rename, "RenameCylsBtn", edit},
        {&rename, "RenameKeysBtn", edit},
    };
    // Somebody who may print and nothing else; somebody whose every right is limited to their own cabinets.
    for (const TUserAuthorisation limit : {UaNo, UaAssignedCabinet}) {
        for (const auto& [window, name, refusal] : buttons) {
            SCOPED_TRACE(std::string(name) + (limit == UaNo ? " (print only)" : " (own cabinets)"));
            // Set anew for every button and before the print right, because setAll overwrites the
            // single rights as well.
            UserAuthUnit::CurrentUserAuth().setAll(limit);
            UserAuthUnit::CurrentUserAuth().rights[UserCanPrint] = UaYesAll;
            m_ui->dialogs.clear();
            choices = picks = 0;
            press(window, name);
            // Exactly one message: the refusal itself, with no question before it and no report
            // after it.
            ASSERT_EQ(m_ui->dialogs.shown().size(), 1) << m_ui->dialogs.lastText().toStdString();
            // The refusal, followed by the name of the right that is missing.
            EXPECT_TRUE(m_ui->dialogs.lastText().startsWith(refusal)) << m_ui->dialogs.lastText().toStdString();
            EXPECT_TRUE(m_ui->dialogs.asked().isEmpty());
            EXPECT_EQ(choices + picks, 0);
        }
    }
    form->hide();
    // A user who may work with locking systems but not change keys is not offered the cabinet tool.
    UserAuthUnit::CurrentUserAuth().setAll(UaNo);
    // One right of the two the cabinet tool needs; the message must name the missing one, the
    // right to edit keys.
    UserAuthUnit::CurrentUserAuth().rights[UserCanEditSystems] = UaYesAll;
    m_ui->dialogs.clear();
    EXPECT_FALSE(CabinetToolFormUnit::showCabinetTool());
    EXPECT_EQ(m_ui->dialogs.lastText(), edit + QLatin1Char('\r') + UserAuthUnit::missingRightText(UserCanEditKeys));
    // Gives the rights back for the tests that follow, together with the two choosers below.
    UserAuthUnit::CurrentUserAuth().setAll(UaYesAll);
    ObjectSelUnit::setPicker(nullptr);
    KsSelFormUnit::setChooser(nullptr);
}

} // namespace
} // namespace morvek::test
