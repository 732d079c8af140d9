/*
 * Drives a real TFrameDoors2 page, and in one test a TFrameCyls page beside it, against the
 * fixture's store and checks names, links, locks, grids, menus and printing. Records are either
 * written straight into the store and then shown, or entered through newRecord and saved by the
 * page. Answers to questions are queued before the click that asks them. Where another workstation
 * takes part, persist comes first, because that workstation is a separate process that knows only
 * the files in the folder. Locks, dialogs and services are shared state, so tests check that they
 * are given back or restore them.
 */
#include "foundation/PgmSetUnit.h"
#include "pages/FrameCylsUnit.h"
#include "pages/FrameDoors2Unit.h"
#include "pages/FrameKeysUnit.h"
#include "pages/ListingFrameUnit.h"
#include "platform/DesktopServices.h"
#include "printing/OutputQuittungUnit.h"
#include "printing/PrintOrderUnit.h"
#include "printing/wkHtmlToXDynamic.h"
#include "shell/PrintServices.h"
#include "shell/StringGrid.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "shell/ViewServices.h"
#include "store/ItemLockUnit.h"
#include "store/ListFieldsUnit.h"
#include "store/UnitMorvek100/DisplayTexts.h"
#include "store/UnitMorvek100/LockingSystems.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UserAuthUnit.h"
#include "tests/pages/PagesTestSupport.h"
#include "tests/printing/PrintingFixture.h"
#include "tests/store/GroupHierarchy.h"
#include "tests/support/GridMouse.h"
#include "tests/support/ScopedLanguage.h"
#include "tests/support/StoreWorker.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <functional>

using morvek::test::PagesFixture;
using morvek::test::StoreWorker;
using namespace DoorsLogic;

namespace {

class FrameDoorsTest : public PagesFixture
{
protected:
    void SetUp() override
    {
        PagesFixture::SetUp();
        if (HasFatalFailure())
            return;
        // A process-wide switch of the keys page; it is set to a known value, so an earlier test
        // cannot influence this one.
        FrameKeysUnit::KeysEditMode = 0;
        UnitMorvek100::LockingSystemNames[3] = QStringLiteral("Zentral");
        page = std::make_unique<TFrameDoors2>();
        page->resize(1280, 800);
        page->initPage();
        page->refreshPage();
    }
    void TearDown() override
    {
        // The page is destroyed while the store and the locking-system names it uses still exist.
        page.reset();
        UnitMorvek100::LockingSystemNames[3].clear();
        PagesFixture::TearDown();
    }
    // Brings the records made in memory into the data file, where another process or a reload can
    // find them. A failed ASSERT ends only this helper, not the test that called it.
    void persist()
    {
        // The write access lasts until the end of the function, so no lock on the file is left
        // when another workstation starts.
        TWriteAccess access(db(), ProgramOwnWrite);
        ASSERT_TRUE(access.granted());
        ASSERT_TRUE(db().flushCacheAndSaveDB());
    }
    // Bypasses the page and its duplicate check, so it can also make two doors of the same name.
    // Building 0 leaves the door without a building.
    int64_t door(const char* name, int64_t building)
    {
        const int64_t id = db().newNamedRecord(DoorClass, name, {});
        if (building)
            db().link(id, building, DoorClass, BuildingClass);
        return id;
    }
    int64_t cylinder(const char* name, int system)
    {
        const int64_t id = db().newNamedRecord(CylinderClass, name, {});
        if (system)
            db().setValue(id, "ks", QByteArray::number(system));
        return id;
    }
    // The type goes into "kt". The tests use "1" for ordinary keys and "5" for the master keys
    // that open a whole system; system 0 leaves "ks" unset.
    int64_t key(const char* name, const char* type, int system)
    {
        const int64_t id = db().newNamedRecord(KeyClass, name, {});
        db().setValue(id, "kt", type);
        if (system)
            db().setValue(id, "ks", QByteArray::number(system));
        return id;
    }
    void choose(QComboBox* combo, int64_t id)
    {
        // A missing id gives index -1 and so clears the selection. The id 0 finds the entry that
        // stands for no choice, if the combo has one.
        combo->setCurrentIndex(combo->findData(QVariant::fromValue<qlonglong>(id)));
    }
    // A new door entered with the name, building (0 none) and locking-system entry; Save clicked.
    void enterDoor(const QString& name, int64_t building, int64_t system = 0)
    {
        // If the page refuses a new record, only this helper ends. The caller notices through its
        // own checks.
        ASSERT_TRUE(page->newRecord(QString(), 0, 0));
        page->DoorNameEd->setText(name);
        choose(page->HouseCombo, building);
        choose(page->KeysystemCombo, system);
        page->SaveBtnClick();
    }
    int doorCount() { return db().countOfClass(DoorClass); }
    // Joins the shown messages for the failure output, so a refused save tells its reason.
    QString shownTexts() const
    {
        QStringList texts;
        for (const platform::MessageRequest& m : m_ui->dialogs.shown())
            texts << m.text;
        return texts.join(QLatin1Char('|'));
    }
    // Reads column 0 below the heading. A grid without keys yields a list with one empty name, not
    // an empty list, and a name may be followed by a tab and its locking system.
    QStringList keysGridNames() const
    {
        QStringList names;
        for (int r = 1; r < page->KeysGrid->rowCount(); ++r)
            names << page->KeysGrid->cell(0, r).trimmed();
        return names;
    }
    // The own locks come as a comma-separated text. It is split before the search, so that id 8 is
    // not found inside 18.
    bool holdsLock(int64_t id) { return db().itemLocks()->ownItems().split(',').contains(QByteArray::number(id)); }

    std::unique_ptr<TFrameDoors2> page;
    // Ids of two buildings the fixture's store already contains.
    const int64_t houseA = 8, houseB = 10;
};

TEST_F(FrameDoorsTest, TheFloorPlanButtonFollowsALanguageSwitchOnTheShownDoor)
{
    const int64_t d = door("Tor", 0);
    page->refreshPage();
    {
        // The language holds only for this block and is put back when the object goes out of
        // scope.
        morvek::test::ScopedLanguage english(langEnglish, langEnglish);
        ASSERT_TRUE(english.loaded());
        UnitMorvek100::refreshVocabulary();
        page->showRecord(d);
        EXPECT_EQ(page->FloorPlanBtn->text(), QStringLiteral("Floor plan"));
        // The door is not shown again after this switch, so the button's new text has to come from
        // translateTexts alone.
        LngEnv()->setLanguage(langGerman, langEnglish);
        UnitMorvek100::refreshVocabulary();
        page->translateTexts();
        EXPECT_EQ(page->FloorPlanBtn->text(), QStringLiteral("Grundriss"));
    }
    // Runs after the block, when the former language is back, so the vocabulary does not stay in
    // the other one for later tests.
    UnitMorvek100::refreshVocabulary();
}

// Case and repeated spaces do not tell names apart: "haus  a" equals "Haus A". The same name is
// allowed in another building, while a door without a building is compared with the doors of every
// building.
TEST_F(FrameDoorsTest, DoorNamesAreUniquePerBuildingAfterNormalising)
{
    const int64_t existing = door("Haus A", houseA);
    const int64_t twin = door("Haus A", houseA); // an older duplicate
    const struct
    {
        const char* what;
        QString name;
        int64_t building;
        bool saved;
    } cases[] = {
        {"same building, other spelling", QStringLiteral("haus  a"), houseA, false},
        {"another building", QStringLiteral("haus  a"), houseB, true},
        {"no building: any building counts", QStringLiteral("HAUS A"), 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_ui->dialogs.clear();
        const int before = doorCount();
        enterDoor(c.name, c.building);
        EXPECT_EQ(doorCount(), before + (c.saved ? 1 : 0));
        // A refused save leaves the new record open with its entries, which is why it is cancelled
        // before the next case.
        EXPECT_EQ(page->editState(), c.saved ? TFrameMotherState::Browse : TFrameMotherState::New);
        if (!c.saved) {
            EXPECT_EQ(m_ui->dialogs.lastText(),
                      FrameDoors2Unit::getText(6) + QLatin1Char('\n') + UnitMorvek100::getText(119));
            page->CancelBtnClick();
        }
    }
    // An unchanged name and building never meet the duplicate test.
    page->showRecord(twin);
    // The twin already breaks the rule, yet its room can be changed: with name and building
    // untouched, an old duplicate does not block the save.
    ASSERT_TRUE(page->startEdit());
    page->RoomEd->setText(QStringLiteral("1.04"));
    page->SaveBtnClick();
    EXPECT_EQ(page->editState(), TFrameMotherState::Browse) << shownTexts().toStdString();
    EXPECT_EQ(db().getValue(twin, "rom"), "1.04");
    EXPECT_NE(existing, twin);
}

TEST_F(FrameDoorsTest, BuildingsOwnSystemEntryFollowsTheBuilding)
{
    // Building B gets a shared system by number, while building A has none until further down. The
    // cases depend on that difference.
    db().setValue(houseB, "ks", "3");
    const struct
    {
        const char* what;
        int64_t building;
        QString message;
        QByteArray ks;
        bool saved;
    } cases[] = {
        {"no building", 0, UnitMorvek100::getText(37), {}, false},
        {"building with a named system", houseB,
         UnitMorvek100::getText(41) + QLatin1Char('\n') +
             UnitMorvek100::getTextWithParam(40, QStringLiteral("Zentral")).text,
         "3", true},
        {"building without system",
         houseA,
         UnitMorvek100::getText(41) + QLatin1Char('\n') + UnitMorvek100::getText(39),
         {},
         true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_ui->dialogs.clear();
        // OwnSystemEntry stands for whatever system the building has. The save resolves it into a
        // concrete "ks" value, or into none, and tells the user which one it was.
        enterDoor(QStringLiteral("Tor %1").arg(++n), c.building, OwnSystemEntry);
        EXPECT_EQ(m_ui->dialogs.lastText(), c.message);
        if (!c.saved) {
            EXPECT_EQ(page->editState(), TFrameMotherState::New);
            page->CancelBtnClick();
            // Without a building there is nothing to resolve, so the save is refused and no record
            // exists to be checked.
            continue;
        }
        ASSERT_NE(page->currentId(), 0);
        EXPECT_EQ(db().getValue(page->currentId(), "ks"), c.ks);
    }
    // A building with its own system: the question, and Yes takes that system.
    db().setValue(houseA, "ks", "1001");
    m_ui->dialogs.clear();
    m_ui->dialogs.queueAnswer(platform::drYes);
    enterDoor(QStringLiteral("Tor 9"), houseA, 0);
    // value(0) gives an empty request if nothing was shown, so a missing question fails the check
    // instead of reading past the list.
    EXPECT_TRUE(
        m_ui->dialogs.shown().value(0).text.startsWith(QString::fromUtf8("Das zugehörige Gebäude hat eine eigene")));
    // A system of the building's own is stored as building id plus 1001. For building 8 that is
    // 1009, which keeps the systems of different buildings apart.
    EXPECT_EQ(db().getValue(page->currentId(), "ks"), QByteArray::number(houseA + 1001));
}

// The three parts cover a door whose cylinder is only text, one that loses its cylinder, and one
// with two cylinders, where the single cylinder field must not change anything.
TEST_F(FrameDoorsTest, CylinderPartCreatesLinksOrKeepsSeveralCylinders)
{
    const int64_t plain = door("Keller", houseA);
    // The door carries its cylinder data in its own fields and has no linked cylinder yet.
    db().setValue(plain, "cyl", "alt");
    db().setValue(plain, "len", "30/30");
    db().setValue(plain, "ks", "3");
    page->showRecord(plain);
    ASSERT_TRUE(page->startEdit());
    page->CylCombo->setEditText(QStringLiteral("Z 100"));
    page->CylLenEd->setText(QStringLiteral("35/40"));
    page->SaveBtnClick();
    // getFirstLink gives 0 when there is no link, so this also proves that the save made a
    // cylinder record.
    const int64_t made = db().getFirstLink(plain, CylinderClass);
    ASSERT_NE(made, 0) << shownTexts().toStdString();
    EXPECT_EQ(db().getName(made), "Z 100");
    // The system was never typed in here. It moves from the door to the new cylinder, and the
    // door's own three fields are emptied so the data is kept in one place.
    EXPECT_EQ(db().getValue(made, "ks"), "3");
    EXPECT_EQ(db().getValue(made, "len"), "35/40");
    for (const char* gone : {"cyl", "len", "ks"})
        EXPECT_TRUE(db().getValue(plain, gone).isEmpty()) << gone;

    // "-" takes the cylinder off again.
    page->showRecord(plain);
    ASSERT_TRUE(page->startEdit());
    page->CylCombo->setEditText(QStringLiteral("-"));
    page->SaveBtnClick();
    EXPECT_FALSE(db().hasLinks(plain, CylinderClass));
    EXPECT_TRUE(db().getValue(plain, "cyl").isEmpty());

    // Two cylinders stay as they are.
    const int64_t twoCyls = door("Lager", houseA);
    const int64_t c1 = cylinder("Z 1", 3), c2 = cylinder("Z 2", 3);
    db().link(twoCyls, c1, DoorClass, CylinderClass);
    db().link(twoCyls, c2, DoorClass, CylinderClass);
    page->showRecord(twoCyls);
    // The page is never shown in this test, so isVisible would be false in any case; isHidden
    // tells whether the grid itself was switched off.
    EXPECT_FALSE(page->MultiCylsGrid->isHidden());
    EXPECT_EQ(page->MultiCylsGrid->cell(0, 2), QStringLiteral("Z 2"));
    ASSERT_TRUE(page->startEdit());
    page->CylCombo->setEditText(QStringLiteral("-"));
    page->SaveBtnClick();
    // The "-" that removed a single cylinder above has no effect here, so a save cannot cut links
    // the user saw only as a list.
    EXPECT_EQ(db().countLinks(twoCyls, CylinderClass), 2);
}

TEST_F(FrameDoorsTest, ANewLengthAndPositionGoIntoTheDoorsOwnCylinder)
{
    const int64_t d = door("Labor", houseA);
    const int64_t cyl = cylinder("3.K01.090", 3);
    db().setValue(cyl, "k603", "4711");
    db().setValue(cyl, "len", "40/45");
    db().setValue(cyl, "pos", "7");
    db().link(d, cyl, DoorClass, CylinderClass);
    // The keys hang on the cylinder. If the save put a new cylinder in its place, they would be
    // lost to the door.
    for (const char* name : {"S1", "S2", "S3"})
        db().link(cyl, key(name, "1", 3), CylinderClass, KeyClass);
    // Together with the unchanged first link, the equal count shows that the cylinder was edited
    // in place and not replaced or copied.
    const int cylinders = db().countOfClass(CylinderClass);
    page->showRecord(d);
    ASSERT_TRUE(page->startEdit());
    page->CylLenEd->setText(QStringLiteral("35/50"));
    page->CylPosEd->setText(QStringLiteral("8"));
    page->SaveBtnClick();
    EXPECT_EQ(db().getFirstLink(d, CylinderClass), cyl) << shownTexts().toStdString();
    EXPECT_EQ(db().countOfClass(CylinderClass), cylinders);
    EXPECT_EQ(db().getValue(cyl, "len"), "35/50");
    EXPECT_EQ(db().getValue(cyl, "pos"), "8");
    // The lock number was not touched in the edit and has to survive the writing of length and
    // position.
    EXPECT_EQ(db().getValue(cyl, "k603"), "4711");
    EXPECT_EQ(db().countLinks(cyl, KeyClass), 3);
    page->showRecord(d);
    EXPECT_EQ(page->CylLockEd->text(), QStringLiteral("4711"));
    EXPECT_EQ(keysGridNames().size(), 3);
}

// A building with its own system where the user keeps the door out of it: the search looks in the building's system,
// the door's cylinder has none, and still every save keeps that cylinder.
TEST_F(FrameDoorsTest, TheDoorKeepsItsCylinderWhateverSystemTheSearchUses)
{
    db().setValue(houseA, "ks", "1001");
    persist();
    // Queued before the save, since the question about the building's own system comes up while
    // the save runs.
    m_ui->dialogs.queueAnswer(platform::drNo);
    ASSERT_TRUE(page->newRecord(QString(), 0, 0));
    page->DoorNameEd->setText(QStringLiteral("Werkstatt"));
    choose(page->HouseCombo, houseA);
    page->CylCombo->setEditText(QStringLiteral("Z Werkstatt"));
    page->CylLenEd->setText(QStringLiteral("30/30"));
    page->SaveBtnClick();
    const int64_t d = page->currentId();
    ASSERT_NE(d, 0) << shownTexts().toStdString();
    const int64_t cyl = db().getFirstLink(d, CylinderClass);
    ASSERT_NE(cyl, 0);
    // The No keeps the building's system out of the cylinder as well. This is the state in which a
    // search by system alone would not find it again.
    ASSERT_TRUE(db().getValue(cyl, "ks").isEmpty());
    // Lock number and key mark this very cylinder, so a newly made one of the same name would be
    // noticed.
    db().setValue(cyl, "k603", "4711");
    db().link(cyl, key("ES Werkstatt", "1", 0), CylinderClass, KeyClass);
    persist();
    const int cylinders = db().countOfClass(CylinderClass);
    // First the length it already has, then a new one: saving with and without a change must both
    // keep the cylinder.
    for (const char* length : {"30/30", "35/40"}) {
        SCOPED_TRACE(length);
        page->showRecord(d);
        ASSERT_TRUE(page->startEdit());
        page->CylLenEd->setText(QString::fromLatin1(length));
        // The question returns with each save, so each round needs its own answer.
        m_ui->dialogs.queueAnswer(platform::drNo);
        page->SaveBtnClick();
        EXPECT_EQ(page->editState(), TFrameMotherState::Browse) << shownTexts().toStdString();
        EXPECT_EQ(db().getFirstLink(d, CylinderClass), cyl);
        EXPECT_EQ(db().countOfClass(CylinderClass), cylinders);
        EXPECT_EQ(db().getValue(cyl, "len"), length);
        EXPECT_EQ(db().getValue(cyl, "k603"), "4711");
        EXPECT_EQ(db().countLinks(cyl, KeyClass), 1);
    }
}

// The keys grid answers the keys of the groups above the door's cylinder with their holders, never a subgroup's.
TEST_F(FrameDoorsTest, MatchingKeysAndHoldersComeFromTheGroupsAboveTheCylinder)
{
    morvek::test::TGroupHierarchy h;
    h.build(db(), 7);
    persist();
    page->refreshPage();
    // The second door gets everything the first one's groups give and one group key more, together
    // with that key's holder. Its individual key differs from the first door's.
    const struct
    {
        int64_t door;
        const char* keys;
        const char* holders;
    } cases[] = {
        {h.entrance1, "ES Haus 1 Eingang, GHS, HGS Haus 1, HS Nord", "HS Nord: Anna; Bert"},
        {h.room11, "ES Haus 1 OG 1 Raum, GHS, GS Haus 1 OG 1, HGS Haus 1, HS Nord",
         "GS Haus 1 OG 1: Carla, HS Nord: Anna; Bert"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(db().getName(c.door).constData());
        page->showRecord(c.door);
        QStringList names = keysGridNames();
        // Only the set of keys is tested, so the names are sorted on both sides.
        names.sort();
        EXPECT_EQ(names.join(QStringLiteral(", ")).toStdString(), c.keys);
        QStringList holders;
        // Column 2 holds the persons. Keys without a holder are left out, so the expected text
        // names just those that are given out.
        for (int r = 1; r < page->KeysGrid->rowCount(); ++r)
            if (const QString persons = page->KeysGrid->cell(2, r).trimmed(); !persons.isEmpty())
                holders << page->KeysGrid->cell(0, r).trimmed() + QStringLiteral(": ") + persons;
        holders.sort();
        EXPECT_EQ(holders.join(QStringLiteral(", ")).toStdString(), c.holders);
    }
}

TEST_F(FrameDoorsTest, PendingKeyIsLinkedOnSaveAndDroppedByAnotherDoor)
{
    const int64_t k = key("K 5", "1", 0);
    // The key is remembered by the page and already listed in the grid, although no link can exist
    // before the door does.
    ASSERT_TRUE(page->newDoorForKey(QStringLiteral("K 5"), 0, k));
    EXPECT_EQ(page->KeysGrid->cell(0, 1).trimmed(), QStringLiteral("K 5"));
    choose(page->HouseCombo, houseA);
    page->SaveBtnClick();
    EXPECT_TRUE(db().isLinkedTo(page->currentId(), KeyClass, k));
    // Once the link is stored the page forgets the key. Otherwise the next door saved could get it
    // too.
    EXPECT_EQ(page->pendingKey(), 0);

    ASSERT_TRUE(page->newDoorForKey(QStringLiteral("K 5b"), 0, k));
    page->CancelBtnClick();
    // Door 13 is an existing one. After the cancelled entry it must not inherit the key that was
    // meant for the new door.
    page->showRecord(13);
    EXPECT_EQ(page->pendingKey(), 0);
}

TEST_F(FrameDoorsTest, ADeletedDoorLeavesNoMatchingKeysBehind)
{
    const int64_t own = key("E 1", "1", 3);
    const int64_t d = door("Flur", houseA);
    db().link(d, own, DoorClass, KeyClass);
    db().refreshCachedText(own);
    persist();
    page->refreshPage();
    page->ListingFrameListBoxClick(d);
    // The part before the tab is the name; the locking system follows after it.
    ASSERT_EQ(keysGridNames().value(0).section(QLatin1Char('\t'), 0, 0), QStringLiteral("E 1"));
    // The page asks before it deletes, and the answer has to be waiting when the button is
    // clicked.
    m_ui->dialogs.queueAnswer(platform::drYes);
    page->KillBtn->click();
    ASSERT_FALSE(db().isActive(d));
    EXPECT_EQ(page->currentId(), 0);
    EXPECT_TRUE(page->DoorNameEd->text().isEmpty());
    // The emptied grid still has its one blank row, so the joined names are compared and not their
    // number.
    EXPECT_TRUE(keysGridNames().join(QString()).isEmpty()) << keysGridNames().join(QLatin1Char('|')).toStdString();
}

TEST_F(FrameDoorsTest, ABuildingRenamedHereOrElsewhereIsShownByItsDoors)
{
    const int64_t d = door("Flur", houseA);
    db().refreshCachedText(d);
    persist();
    page->refreshPage();
    page->ListingFrameListBoxClick(d);
    // Asks the model for the row at each call, since a refresh may have moved the door or changed
    // its text.
    const auto listed = [&] {
        const int row = page->ListingFrame->model()->rowOf(d);
        return page->ListingFrame->model()->data(page->ListingFrame->model()->index(row), Qt::DisplayRole).toString();
    };
    const QString before = QString::fromUtf8(db().getCachedName(houseA));
    ASSERT_TRUE(listed().contains(before)) << listed().toStdString();

    // Another workstation renames the building; this one reloads (F5).
    morvek::test::StoreWorker other;
    // The worker writes to the same folder from its own process and answers "done" once the value
    // is saved; only then is there something to reload.
    ASSERT_EQ(other.start(folder(), {QStringLiteral("set-value"), QString::number(houseA), QStringLiteral("n"),
                                     QStringLiteral("Haus Nord"), QStringLiteral("anna@pc2")}),
              "done");
    // Takes over the changed file, while refreshPage brings the list and the building field up to
    // date. Both steps are needed before the checks.
    FrameMotherUnit::reloadDBIfChanged();
    page->refreshPage();
    EXPECT_TRUE(listed().contains(QStringLiteral("Haus Nord"))) << listed().toStdString();
    EXPECT_EQ(page->HouseCombo->currentText(), QStringLiteral("Haus Nord"));

    // A tool of this workstation renames it again.
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        ASSERT_TRUE(access.granted());
        // The bracket is destroyed before the write access, so the change is completed while the
        // access is still held.
        TUpdateBracket bracket(db());
        db().setValueW(houseA, "n", QStringLiteral("Haus Süd"));
    }
    page->refreshPage();
    EXPECT_TRUE(listed().contains(QString::fromUtf8("Haus Süd"))) << listed().toStdString();
    EXPECT_EQ(page->HouseCombo->currentText(), QString::fromUtf8("Haus Süd"));
}

// Collects keys over several ways: linked to the door, linked to its cylinder, a bunch that
// contains such a key, and the master key of the system. A key found on two ways may still take
// only one row.
TEST_F(FrameDoorsTest, KeysGridListsEachMatchingKeyOnce)
{
    const int64_t master = key("GHS Zentral", "5", 3);
    const int64_t masterOther = key("GHS Neben", "5", 4);
    const int64_t own = key("E 1", "1", 3);
    const int64_t viaCyl = key("E 2", "1", 3);
    const int64_t bunch = db().newNamedRecord(BunchClass, "Bund 1", {});
    // The bunch is linked to no door. It is listed because it contains E 1, which opens both
    // doors.
    db().link(bunch, own, BunchClass, KeyClass);
    const int64_t withoutCyl = door("Flur", houseA);
    db().setValue(withoutCyl, "ks", "3");
    db().link(withoutCyl, own, DoorClass, KeyClass);
    const int64_t withCyl = door("Labor", houseA);
    // The cylinder belongs to system 4, the door without one to system 3. So the master key tells
    // which system the page went by.
    const int64_t cyl = cylinder("Z 7", 4);
    db().link(withCyl, cyl, DoorClass, CylinderClass);
    db().link(withCyl, own, DoorClass, KeyClass);
    db().link(cyl, own, CylinderClass, KeyClass); // reached twice
    db().link(cyl, viaCyl, CylinderClass, KeyClass);
    const int64_t empty = door("Leer", houseB);
    // The records were linked and filled directly, so their cached names are brought up to date
    // before the grid reads them.
    for (int64_t k : {master, masterOther, own, viaCyl, bunch})
        db().refreshCachedText(k);
    const struct
    {
        const char* what;
        int64_t door;
        QStringList names;
    } cases[] = {
        {"no cylinder: the door's system's master key",
         withoutCyl,
         {QStringLiteral("Bund 1"), QStringLiteral("E 1"), QStringLiteral("GHS Zentral")}},
        {"one cylinder: that cylinder's master key",
         withCyl,
         {QStringLiteral("Bund 1"), QStringLiteral("E 1"), QStringLiteral("E 2"), QStringLiteral("GHS Neben")}},
        {"no key: one empty row", empty, {QString()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        page->showRecord(c.door);
        QStringList names;
        for (QString n : keysGridNames())
            names << n.section(QLatin1Char('\t'), 0, 0).trimmed();
        EXPECT_EQ(names, c.names);
    }
    // The last case left the door without keys on the page, so both menu items must be off for the
    // blank row.
    page->DoorMatchingKeysPopupPopup();
    EXPECT_FALSE(page->DoorGotoKey1->isEnabled());
    EXPECT_FALSE(page->IssueKey1->isEnabled());

    // Keys of a locking system hidden from the user open the door all the same, unnamed.
    UserAuthUnit::CurrentUserAuth().hiddenLockingSystems.add(3);
    page->showRecord(withoutCyl);
    QStringList visible;
    for (QString n : keysGridNames())
        visible << n.section(QLatin1Char('\t'), 0, 0).trimmed();
    // The rights object is shared, so the system is made visible again before anything else is
    // tested.
    UserAuthUnit::CurrentUserAuth().hiddenLockingSystems.clear();
    EXPECT_EQ(visible, QStringList{QStringLiteral("Bund 1")});

    // The persons column ends in "..." soon after 100 characters.
    for (int i = 0; i < 12; ++i) {
        const int64_t p = db().newNamedRecord(PersonClass, QByteArray("Person Nummer ") + QByteArray::number(i), {});
        db().link(own, p, KeyClass, PersonClass);
    }
    const QString persons = personsText(db(), own);
    EXPECT_TRUE(persons.endsWith(QStringLiteral("..."))) << persons.toStdString();
    // The bound leaves 25 characters for the name that crosses 100 and for the dots, so the text
    // ends after a name or two and does not run on.
    EXPECT_LT(persons.size(), 100 + 25);
}

// "Go to key" and "Issue key" of the grid's menu take the right-clicked row, not the one above it.
TEST_F(FrameDoorsTest, ARightClickedKeyRowIsTheOneItsMenuActsOn)
{
    const int64_t lab = door("Labor", houseA);
    for (const char* name : {"E 1", "E 2", "E 3"}) {
        const int64_t k = key(name, "1", 3);
        db().link(lab, k, DoorClass, KeyClass);
        db().refreshCachedText(k);
    }
    page->showRecord(lab);
    ASSERT_EQ(keysGridNames().size(), 3);
    // Two different rows in turn, neither of them the first, so a row that stayed where it was or
    // was off by one fails.
    for (int row : {3, 2}) {
        ASSERT_TRUE(morvek::test::rightClickGridRow(page->KeysGrid, row));
        EXPECT_EQ(page->KeysGrid->row(), row);
    }
}

TEST_F(FrameDoorsTest, EditIsRefusedWhileTheCylindersPageEditsTheDoorsCylinder)
{
    // Reports its cylinder as open for editing. The id is filled in below, once that record
    // exists.
    struct EditingCyls : shell::CylindersPage
    {
        QWidget* widget() override { return nullptr; }
        int64_t currentId() const override { return cyl; }
        int editState() const override { return 1; }
        void retireCurrentCylinder() override {}
        int64_t cyl = 0;
    } cyls;
    const int64_t d = door("Technik", houseA);
    cyls.cyl = cylinder("Z 9", 0);
    db().link(d, cyls.cyl, DoorClass, CylinderClass);
    // A pointer to the local object is registered, so clearPageFrames has to follow before the
    // test ends.
    UnitMorvek100Win::registerPageFrame(shell::pgCyls, &cyls);
    page->showRecord(d);
    EXPECT_FALSE(page->startEdit());
    EXPECT_EQ(m_ui->dialogs.lastText(), FrameDoors2Unit::getText(10));
    UnitMorvek100Win::clearPageFrames();
}

// Going to a door the list's search hides empties the search first; never while an edit is open.
TEST_F(FrameDoorsTest, GoingToADoorTheSearchHidesEmptiesTheSearch)
{
    const int64_t hidden = door("Heizraum", houseA);
    const int64_t shown = door("Werkstatt", houseA);
    persist();
    page->refreshPage();
    QComboBox* search = page->ListingFrame->seekCombo();
    search->setEditText(QStringLiteral("Werk"));
    // Setting the text alone does not filter; the list is filled again to apply it. A row below 0
    // then proves that the door is hidden.
    page->ListingFrame->fillList();
    ASSERT_LT(page->ListingFrame->model()->rowOf(hidden), 0);
    EXPECT_TRUE(page->trySelectRecord(shown));
    EXPECT_EQ(search->currentText(), QStringLiteral("Werk")) << "a listed door leaves the search";
    EXPECT_TRUE(page->trySelectRecord(hidden));
    EXPECT_EQ(page->currentId(), hidden);
    EXPECT_TRUE(search->currentText().isEmpty());
    EXPECT_GE(page->ListingFrame->model()->rowOf(hidden), 0);

    // With an edit open the call has to refuse before it touches the search, so both the shown
    // door and the typed text stay.
    ASSERT_TRUE(page->startEdit());
    search->setEditText(QStringLiteral("Werk"));
    EXPECT_FALSE(page->trySelectRecord(shown));
    EXPECT_EQ(page->currentId(), hidden);
    EXPECT_EQ(search->currentText(), QStringLiteral("Werk"));
    page->CancelBtnClick();
}

// ---------------------------------------------------------------- safe saving

TEST_F(FrameDoorsTest, ABuildingHeldElsewhereLeavesNoDoorBehind)
{
    persist();
    StoreWorker other;
    // The worker answers "ready" when it holds the lock and keeps it while the test goes on.
    ASSERT_EQ(
        other.start(folder(), {QStringLiteral("lock-record"), QString::number(houseA), QStringLiteral("anna@pc2")}),
        "ready");
    const int before = doorCount();
    // A door that was made and deleted again would leave the count unchanged but use up an id. The
    // last id shows that none was made at all.
    const int32_t lastId = db().lastId();
    enterDoor(QString::fromUtf8("Neue Tür"), houseA);
    EXPECT_EQ(page->editState(), TFrameMotherState::New);
    // The message names the workstation that holds the record, so the user knows whom to ask.
    EXPECT_TRUE(m_ui->dialogs.lastText().contains(QStringLiteral(" pc2"))) << shownTexts().toStdString();
    // Discards the state in memory, so the comparison is with the saved file.
    db().reloadDB();
    EXPECT_EQ(doorCount(), before);
    EXPECT_EQ(db().lastId(), lastId);
}

// The cylinder is locked with the building before the door exists: held elsewhere, it leaves no door behind and
// the building free; once given back, the same Save makes the door and gives every lock back.
TEST_F(FrameDoorsTest, ACylinderHeldElsewhereLeavesNoDoorBehindAndTheBuildingFree)
{
    const int64_t z7 = cylinder("Z 7", 3);
    persist();
    StoreWorker other;
    ASSERT_EQ(other.start(folder(), {QStringLiteral("lock-record"), QString::number(z7), QStringLiteral("anna@pc2")}),
              "ready");
    const int before = doorCount();
    const int32_t lastId = db().lastId();
    ASSERT_TRUE(page->newRecord(QString(), 0, 0));
    page->DoorNameEd->setText(QStringLiteral("Pforte"));
    choose(page->HouseCombo, houseA);
    // The cylinder is searched within the chosen system, so it has to be system 3 for the typed
    // name to mean the locked record.
    choose(page->KeysystemCombo, 3);
    page->CylCombo->setEditText(QStringLiteral("Z 7"));
    page->SaveBtnClick();
    EXPECT_EQ(page->editState(), TFrameMotherState::New);
    EXPECT_TRUE(m_ui->dialogs.lastText().contains(QStringLiteral(" pc2"))) << shownTexts().toStdString();
    // The building was free to be locked. When the cylinder then turns out to be held, the lock
    // already taken has to be given back.
    EXPECT_FALSE(holdsLock(houseA));
    EXPECT_FALSE(db().hasWriteAccess());
    db().reloadDB();
    EXPECT_EQ(doorCount(), before);
    EXPECT_EQ(db().lastId(), lastId);

    // Ends the worker and with it the foreign lock; 0 is its report of a clean end.
    EXPECT_EQ(other.finish(), 0);
    // Nothing is typed again: the refused entry is still complete on the page.
    page->SaveBtnClick();
    EXPECT_EQ(page->editState(), TFrameMotherState::Browse) << shownTexts().toStdString();
    const int64_t made = page->currentId();
    ASSERT_NE(made, 0);
    EXPECT_EQ(db().getFirstLink(made, CylinderClass), z7);
    EXPECT_EQ(db().getFirstLink(made, BuildingClass), houseA);
    // After the save neither the new door nor the two records it was linked to may stay locked for
    // others.
    for (int64_t id : {made, houseA, z7})
        EXPECT_FALSE(holdsLock(id)) << id;
}

TEST_F(FrameDoorsTest, ARefusedLinkKeepsTheNewDoorForTheNextSave)
{
    // The door's old building is held elsewhere: the building link is refused after the record exists.
    const int64_t d = door("Werkstatt", houseA);
    persist();
    page->showRecord(d);
    // The edit starts before the other workstation locks the building, so the page's own lock on
    // the door is not in question.
    ASSERT_TRUE(page->startEdit());
    StoreWorker other;
    ASSERT_EQ(
        other.start(folder(), {QStringLiteral("lock-record"), QString::number(houseA), QStringLiteral("anna@pc2")}),
        "ready");
    choose(page->HouseCombo, houseB);
    page->SaveBtnClick();
    // The save stops at the link but the edit stays open with its lock, so the user can repeat it
    // without losing entries.
    EXPECT_EQ(page->editState(), TFrameMotherState::Editing);
    EXPECT_TRUE(holdsLock(d)) << "the page edits on with its lock";
    EXPECT_EQ(db().getFirstLink(d, BuildingClass), houseA);
    other.finish();
    // Counted before the second save, to show that the repeat changes the same door and does not
    // add one.
    const int before = doorCount();
    page->SaveBtnClick();
    EXPECT_EQ(page->editState(), TFrameMotherState::Browse) << shownTexts().toStdString();
    EXPECT_EQ(db().getFirstLink(d, BuildingClass), houseB);
    EXPECT_EQ(doorCount(), before);
    EXPECT_FALSE(holdsLock(d));
}

// Answers the building's own-system question only after another workstation saved meanwhile.
class SaveWhileAsking : public platform::ScriptedDialogs
{
public:
    // Lets the other workstation save between the question and its answer. If the page held the
    // write lock while it waits, that save could not finish.
    int showMessage(const platform::MessageRequest& request) override
    {
        if (request.text.contains(QString::fromUtf8("eigene Schließanlage")) && folder) {
            StoreWorker other;
            workerSaid = other.start(*folder, {QStringLiteral("save"), QStringLiteral("K 99")});
        }
        // The base class gives the queued answer, so the page goes on as with any scripted dialog.
        return ScriptedDialogs::showMessage(request);
    }
    // Only a pointer: the text has to live as long as questions can come. While it is null, no
    // worker is started.
    const QString* folder = nullptr;
    QByteArray workerSaid;
};

TEST_F(FrameDoorsTest, NoWriteLockIsHeldWhileTheQuestionIsOpen)
{
    db().setValue(houseA, "ks", "1001");
    persist();
    SaveWhileAsking dialogs;
    const QString dir = folder();
    dialogs.folder = &dir;
    dialogs.queueAnswer(platform::drNo);
    // Replaces the fixture's dialogs for this one save. They are put back right after it, before
    // the local object ends.
    platform::setDialogs(&dialogs);
    enterDoor(QStringLiteral("Pforte"), houseA, 0);
    platform::setDialogs(&m_ui->dialogs);
    EXPECT_TRUE(dialogs.workerSaid.startsWith("done ")) << dialogs.workerSaid.constData();
    EXPECT_EQ(page->editState(), TFrameMotherState::Browse);
    // The other key was saved after the page had read the file. The door's save must take that
    // newer state in and not write over it.
    EXPECT_NE(db().findByName("K 99", KeyClass, 0), 0) << "the other workstation's key survives our save";
    // The answer was No, so the door keeps no system of its own.
    EXPECT_TRUE(db().getValue(page->currentId(), "ks").isEmpty());
}

// ---------------------------------------------------------------- list menu, plan, print

TEST_F(FrameDoorsTest, ListFiltersExcludeEachOther)
{
    const int64_t two = door("Zwei", houseA);
    db().link(two, cylinder("Z 1", 0), DoorClass, CylinderClass);
    db().link(two, cylinder("Z 2", 0), DoorClass, CylinderClass);
    page->refreshPage();
    // The unfiltered number is the measure for the rest. Only the new door has cylinders, so the
    // filter for doors without any gives one less.
    const int all = page->ListingFrame->count();
    page->OnlyDoorsWithMultiCyls1->trigger();
    EXPECT_EQ(page->ListingFrame->count(), 1);
    page->OnlyDoorsWithoutCyls1->trigger();
    // Choosing one filter has to switch the other off; both together would match no door and leave
    // the list empty.
    EXPECT_FALSE(page->OnlyDoorsWithMultiCyls1->isChecked());
    EXPECT_EQ(page->ListingFrame->count(), all - 1);
    // Triggering the active filter a second time turns it off and brings the whole list back.
    page->OnlyDoorsWithoutCyls1->trigger();
    EXPECT_EQ(page->ListingFrame->count(), all);
}

TEST_F(FrameDoorsTest, F8AndF11OpenThePlanOrClickItsFullScreenButton)
{
    // The full-screen window is the views'; here it is only counted.
    struct CountingViews : shell::ViewServices
    {
        // Counts a call only when a frame is handed over, since the window has nothing to show
        // without one.
        void showFloorplan(QWidget* frame) override { fullScreen += frame != nullptr; }
        int fullScreen = 0;
    } views;
    shell::setViewServices(&views);
    page->show();
    for (int key : {Qt::Key_F8, Qt::Key_F11}) {
        SCOPED_TRACE(key);
        // The second key has to start from a closed plan too, or its first press would already be
        // the one for full screen.
        page->closeFloorPlan();
        views.fullScreen = 0;
        // 0 means the key was used up. A key the page has no use for comes back unchanged, as F7
        // does at the end.
        EXPECT_EQ(page->handleKey(key, Qt::NoModifier), 0);
        EXPECT_FALSE(page->floorPlanShown()) << "the click is queued";
        // The queued click runs only in the event loop, so the test has to let it run before it
        // looks.
        QTest::qWait(20);
        EXPECT_TRUE(page->floorPlanShown());
        page->handleKey(key, Qt::NoModifier);
        QTest::qWait(20);
        // With the plan already open, the second press goes to its full-screen button and does not
        // close the plan.
        EXPECT_EQ(views.fullScreen, 1);
        EXPECT_TRUE(page->floorPlanShown());
    }
    // The counter is local, so its address must not stay registered.
    shell::setViewServices(nullptr);
    EXPECT_EQ(page->handleKey(Qt::Key_F7, Qt::NoModifier), Qt::Key_F7);
}

// A matching key's name and its locking system both show whole where the grid has room for them: the key column
// is as wide as both parts need, the persons column takes the rest.
TEST_F(FrameDoorsTest, AMatchingKeysLockingSystemIsShownWholeBesideItsName)
{
    // Replaces the short name from SetUp by one that needs much room. TearDown clears the same
    // entry.
    UnitMorvek100::LockingSystemNames[3] = QString::fromUtf8("Schließanlage Verwaltung und Hörsaalgebäude");
    const int64_t own = key("E 1", "1", 3);
    db().refreshCachedText(own);
    const int64_t d = door("Flur", houseA);
    db().link(d, own, DoorClass, KeyClass);
    page->show();
    page->showRecord(d);
    ASSERT_EQ(keysGridNames().size(), 1);
    const QString cell = page->KeysGrid->cell(0, 1);
    ASSERT_TRUE(cell.contains(QLatin1Char('\t'))) << cell.toStdString();
    // As the grid draws column 0: the cell 4 pixels short of its right edge.
    const ListingFrameUnit::TTabbedLine line = ListingFrameUnit::layoutTabbedText(
        page->KeysGrid->fontMetrics(), cell, QRect(0, 0, page->KeysGrid->colWidth(0), 20).adjusted(0, 0, -4, 0));
    // The layout shortens what does not fit, so the complete name on the right proves that the
    // column is wide enough.
    EXPECT_EQ(line.right, UnitMorvek100::LockingSystemNames[3]);
    EXPECT_EQ(line.left.trimmed(), QStringLiteral("E 1"));
    // The wide key column may not squeeze the persons out; at least 60 pixels stay for them.
    EXPECT_GE(page->KeysGrid->colWidth(2), 60);
    page->hide();
}

TEST_F(FrameDoorsTest, NameViewsSwitchTheDoorsDisplayText)
{
    const int64_t d = door("Halle", houseA);
    db().setValue(d, "flr", "EG");
    const int64_t c = cylinder("Z 3", 3);
    db().link(d, c, DoorClass, CylinderClass);
    // The test binds the formatter itself, because the display text comes from the function
    // registered for the class. The menu actions then switch what is shown.
    db().registerDisplayTextFunc(DoorClass, UnitMorvek100::bindFormatter(db(), UnitMorvek100::doorWithPlace));
    page->ListnameWithKS1->trigger();
    // Name, tab, then cylinder and system. The floor set above appears in neither of the two
    // views.
    EXPECT_EQ(db().getCachedDisplayText(d, false), "Halle\tZ 3 : Zentral");
    page->ListnamePure1->trigger();
    EXPECT_EQ(db().getCachedDisplayText(d, false), "Halle");
    EXPECT_FALSE(page->ListnameWithKS1->isChecked());
}

} // namespace

namespace {

// What the list print offers in its window; the window is cancelled.
class OfferedChoices : public shell::PrintServices
{
    // Writes into the log that opened it, since the page owns the window and may destroy it before
    // the test looks.
    struct Window : shell::PrintSelection
    {
        explicit Window(OfferedChoices& s) : seen(s) {}
        void clearChoices() override { seen.choices.clear(); }
        // Kept as value, enabled, checked with flags as 0 and 1: "0:0:0" is choice 0, disabled and
        // not checked.
        void addChoice(const QString&, int value, bool enabled, bool, bool checked) override
        {
            seen.choices << QStringLiteral("%1:%2:%3").arg(value).arg(enabled).arg(checked);
        }
        void setFieldList(const TTableCols&) override {}
        void setPdfChecked(bool) override {}
        void setSpreadsheetEnabled(bool) override {}
        void setLandscapeChecked(bool) override {}
        void setTemplateEditEnabled(bool) override {}
        void setSpreadsheetChecked(bool on) override { seen.spreadsheet = on; }
        int showWindow() override { return 2; }
        OfferedChoices& seen;
    };

public:
    // The caller gets a new window each time, while the log outlives it and keeps the last
    // choices.
    std::unique_ptr<shell::PrintSelection> openPrintSelect(QWidget*, TPrintOrder&, bool) override
    {
        return std::make_unique<Window>(*this);
    }
    QStringList choices;
    bool spreadsheet = false;
};

TEST_F(FrameDoorsTest, ListPrintOffersTheShownDoorOnlyWithADoor)
{
    OfferedChoices printer;
    shell::setPrintServices(&printer);
    const struct
    {
        const char* what;
        int64_t shown;
        bool asExport;
        // Choice 0 prints the shown door and is enabled only when there is one. Choice 1 is
        // checked in both cases, so a list can be printed without picking anything.
        QStringList choices;
    } cases[] = {
        {"no door shown", 0, false, {QStringLiteral("0:0:0"), QStringLiteral("1:1:1")}},
        {"a door shown, exported", 11, true, {QStringLiteral("0:1:0"), QStringLiteral("1:1:1")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        page->showRecord(c.shown);
        // Set back before each case, so that true can only come from the window just opened.
        printer.spreadsheet = false;
        // The window reports that it was cancelled, so nothing is printed and the result is false,
        // though the choices were filled in before.
        EXPECT_FALSE(page->printList(c.asExport));
        EXPECT_EQ(printer.choices, c.choices);
        EXPECT_EQ(printer.spreadsheet, c.asExport);
    }
    shell::setPrintServices(nullptr);
}

} // namespace

namespace {

TEST_F(FrameDoorsTest, Pictures)
{
    const QString shots = qEnvironmentVariable("MORVEK_SCREENSHOT_DIR");
    // Produces pictures and checks nothing, so it needs a target folder to run at all.
    if (shots.isEmpty())
        GTEST_SKIP() << "set MORVEK_SCREENSHOT_DIR to write the pictures";
    const int64_t d = door("Haupteingang Nord", houseA);
    db().setValue(d, "flr", "EG");
    db().setValue(d, "romn", "0.01");
    db().setValue(d, "rom", "Foyer");
    db().link(d, cylinder("Z 1 Doppelzylinder", 3), DoorClass, CylinderClass);
    db().link(d, cylinder("Z 2 Halbzylinder", 3), DoorClass, CylinderClass);
    const int64_t master = key("GHS Zentral", "5", 3);
    db().setValue(master, "cnt", "1");
    db().setValue(master, "total", "2");
    // Six keys with counts and a holder each give the grid enough rows to judge its layout.
    for (int i = 1; i <= 6; ++i) {
        const int64_t k = key(QByteArray("E ").append(QByteArray::number(i)).constData(), "1", 3);
        db().setValue(k, "cnt", "2");
        db().setValue(k, "total", "5");
        db().link(d, k, DoorClass, KeyClass);
        db().link(k, 14, KeyClass, PersonClass);
        // The cached texts are refreshed after the links are made, so that the pictures show the
        // final state.
        db().refreshCachedText(k);
    }
    db().refreshCachedText(master);
    page->refreshPage();
    page->showRecord(d);
    for (QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        page->resize(size);
        page->show();
        QApplication::processEvents();
        page->grab().save(shots + QStringLiteral("/Doors-%1.png").arg(size.width()));
        page->FloorPlanBtnClick();
        QApplication::processEvents();
        page->grab().save(shots + QStringLiteral("/Doors-plan-%1.png").arg(size.width()));
        // The plan is closed before the edit picture, so that one shows the fields.
        page->closeFloorPlan();
        page->EdBtn->click();
        QApplication::processEvents();
        page->grab().save(shots + QStringLiteral("/Doors-edit-%1.png").arg(size.width()));
        // Leaves the edit, so the next size begins again with the door in its browsing state.
        page->CancelBtn->click();
    }
}

} // namespace

namespace {

TEST_F(FrameDoorsTest, DoorAndCylinderListsPrintTitleAndNames)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/wkhtmltopdf")))
        GTEST_SKIP() << "wkhtmltopdf is not installed";
    // The base folder is a program-wide setting. It points into the test's own folder for the run
    // and is put back at the end.
    const QString oldBase = PgmSet().baseFolder;
    PgmSet().baseFolder = folder() + QStringLiteral("/base/");
    // Forgets field names that were read from the earlier base folder, so they are read from the
    // file written next.
    ListFieldsUnit::resetDictionary();
    morvek::test::writeFile(ListFieldsUnit::fieldsCsvPath(),
                            morvek::test::readFile(QStringLiteral(MORVEK_SOURCE_DIR "/System/Fields.csv")));
    wkHtmlToXDynamic::resetForTests();
    wkHtmlToXDynamic::setMachineSettingsFile(folder() + QStringLiteral("/none.ini"));
    // Takes the place of the real desktop services, so finishing a PDF does not reach the desktop
    // of the test machine.
    platform::RecordingDesktopServices desktop;
    platform::setDesktopServices(&desktop);
    cylinder("Z 4711", 3);
    cylinder(QByteArray("Z Süd").constData(), 3);
    // A second page on the same store, used only to gather its list; it is never shown.
    TFrameCyls cyls;
    cyls.initPage();
    cyls.refreshPage();
    const struct
    {
        const char* what;
        // Hides which page does the work, so both lists go through the same checks.
        std::function<int(TPrintOrder&)> gather;
        QStringList names;
        QString title;
    } lists[] = {
        {"doors",
         [&](TPrintOrder& o) { return page->gatherListPrint(o); },
         {QString::fromUtf8("Tür 1 Eingang"), QString::fromUtf8("Tür 3 Lager")},
         UnitMorvek100::getText(5)},
        {"cylinders",
         [&](TPrintOrder& o) { return cyls.gatherListPrint(o); },
         {QStringLiteral("Z 4711"), QString::fromUtf8("Z Süd")},
         UnitMorvek100::getCylindersCaption().text},
    };
    for (const auto& list : lists) {
        SCOPED_TRACE(list.what);
        TPrintOrder order;
        order.transferMode = tmList;
        order.fileKind = PrintOrderUnit::fkPdf;
        order.choice = 1;
        // The order brings its own template, so the test does not depend on templates stored in
        // the base folder.
        OutputQuittungUnit::makeDefaultListTemplate(order.templateSolution.html);
        order.pdfFileName = folder() + QStringLiteral("/%1.pdf").arg(QLatin1String(list.what));
        // 9 is the answer for a finished document. The export below is answered with 10, the one
        // for failure.
        ASSERT_EQ(list.gather(order), 9) << shownTexts().toStdString();
        QByteArray text;
        // The text is read back out of the finished PDF, so names with umlauts are checked as a
        // reader would see them. The "-" sends it to standard output.
        ASSERT_EQ(morvek::test::runProgram(QStringLiteral("pdftotext"),
                                           {QStringLiteral("-layout"), order.pdfFileName, QStringLiteral("-")}, &text),
                  0);
        const QString shown = QString::fromUtf8(text);
        // The title a list template shows, and the document's name.
        EXPECT_EQ(order.getSampler()->title, list.title);
        EXPECT_TRUE(order.documentName.startsWith(list.title)) << order.documentName.toStdString();
        for (const QString& name : list.names)
            EXPECT_TRUE(shown.contains(name)) << name.toStdString() << "\n" << shown.toStdString();
        // Checks the structure of the file as well, which the extracted text alone does not show.
        EXPECT_EQ(morvek::test::runProgram(QStringLiteral("qpdf"), {QStringLiteral("--check"), order.pdfFileName}), 0);
        // The spreadsheet output is not available here: an export reports failure and writes nothing.
        TPrintOrder exported;
        // A new order is used, so nothing of the printed one, such as its PDF name, is carried
        // over.
        exported.transferMode = tmList;
        exported.fileKind = 1;
        exported.choice = 1;
        exported.exportFileName = folder() + QStringLiteral("/%1.xlsx").arg(QLatin1String(list.what));
        EXPECT_EQ(list.gather(exported), 10);
        // A failed export may not leave an empty or partial file that looks like a result.
        EXPECT_FALSE(QFileInfo::exists(exported.exportFileName));
    }
    // The recorder is local to the test, so it is taken out before it ends.
    platform::setDesktopServices(nullptr);
    wkHtmlToXDynamic::setMachineSettingsFile({});
    wkHtmlToXDynamic::resetForTests();
    // The field names read from the test's folder are dropped together with the base folder, so
    // later tests read them from the right place.
    ListFieldsUnit::resetDictionary();
    PgmSet().baseFolder = oldBase;
}

} // namespace
