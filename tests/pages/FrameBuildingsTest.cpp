/*
 * Drives the buildings page through its own handlers and checks what reaches the store, the
 * history lines, the recorded dialogs and the other pages' filters. The fixture installs a
 * recording tool service before it builds the page, and each test then shows a record, acts on it
 * and reads the outcome. Answers to dialogs are queued before the handler that asks, because the
 * handler takes them while it runs. Tool service, modal runner, page registry and export marks are
 * shared by the whole process, so TearDown puts them back and one test can't influence the next.
 */
#include "pages/FrameBuildings2Unit.h"
#include "pages/FrameKeysUnit.h"
#include "pages/LinkingFrameUnit.h"
#include "pages/ListingFrameUnit.h"
#include "pages/OnlyThisHouseUnit.h"
#include "shell/ToolServices.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "store/MarkedBuildingsUnit.h"
#include "store/RecordClasses.h"
#include "store/UnitMorvek100/DisplayTexts.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UserAuthUnit.h"
#include "tests/pages/PagesTestSupport.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>
#include <algorithm>

using morvek::test::PagesFixture;
using namespace BuildingsLogic;

namespace {

// Records which links to inactive buildings the page asked to remove.
class RecordingTools : public shell::ToolServices
{
public:
    int removeLinksToInactiveBuildings(int recordClass, bool quiet) override
    {
        // Class number and flag become one text, so class 5 asked for quietly is kept as "5 quiet"
        // and a plain call as "5". The list keeps the order of the calls, which the deletion test
        // compares.
        removed << QStringLiteral("%1%2").arg(recordClass).arg(quiet ? QStringLiteral(" quiet") : QString());
        return 0;
    }
    QStringList removed;
};

// A page with a record list whose filters the one-building dialog sets.
class FilteredPage : public shell::RecordPage
{
public:
    FilteredPage()
    {
        // Both combo boxes get the same entries. Selecting an id works only if an entry carries
        // it, so a building or system used in a new test must be added here too.
        for (QComboBox* c : {frame.houseCombo(), frame.sysCombo()}) {
            c->setEnabled(false); // the test looks at the choice, not at a list fill
            // A combo box makes the first entry added to it the current one, so a filter nobody
            // has set reads as 0.
            c->addItem(QStringLiteral("alle"), QVariant::fromValue<qlonglong>(0));
            // 1010 is the system number expected for building 9 with its own system: 9 + 1001.
            for (qlonglong id : {3LL, 8LL, 9LL, 10LL, 1010LL})
                c->addItem(QString::number(id), QVariant::fromValue<qlonglong>(id));
        }
    }
    QWidget* widget() override { return &frame; }
    QWidget* listingFrame() override { return &frame; }
    // Counting takes the place of reloading, so a test can tell whether a filter was applied to
    // this page at all.
    void refreshPage() override { ++refreshed; }
    int64_t house() const { return ListingFrameUnit::comboId(frame.houseCombo()); }
    int64_t system() const { return ListingFrameUnit::comboId(frame.sysCombo()); }

    TListingFrame frame;
    int refreshed = 0;
};

class FrameBuildingsTest : public PagesFixture
{
protected:
    void SetUp() override
    {
        PagesFixture::SetUp();
        // A fatal failure in the base SetUp ends only that function, so it has to be asked for
        // here. Otherwise the page would be built on a store that may not be ready.
        if (HasFatalFailure())
            return;
        shell::setToolServices(&tools);
        page = std::make_unique<TFrameBuildings2>();
        page->resize(1280, 800);
        page->setupPage();
        page->refreshPage();
    }
    void TearDown() override
    {
        // The page goes first, while the store and the tool service it works with still exist.
        page.reset();
        // A test's runner holds references to that test's local variables, which are gone by now,
        // so it must not stay installed.
        OnlyThisHouseUnit::setModalRunner({});
        UnitMorvek100Win::clearPageFrames();
        MarkedBuildingsUnit::clearMarkedForExport();
        // The service is a member of this fixture, so its address is withdrawn before the fixture
        // is destroyed.
        shell::setToolServices(nullptr);
        PagesFixture::TearDown();
    }
    // Enters a building the way a user does and returns its id. A refused save leaves the page
    // outside Browse and gives 0; the caller must then cancel before starting another record.
    int64_t enterBuilding(const QString& name, const QString& name2)
    {
        page->NewBtnClick();
        page->BuildingNameEd->setText(name);
        page->BuildingName2Ed->setText(name2);
        page->SaveBtnClick();
        return page->editState() == TFrameMotherState::Browse ? page->currentId() : 0;
    }
    // Looks for "a=" and the action anywhere in a line, so "Ren" counts lines with "a=Ren". An
    // action that merely begins with these letters would be counted as well.
    int historyCount(const char* action)
    {
        const auto lines = historyLines();
        return static_cast<int>(std::count_if(
            lines.begin(), lines.end(), [&](const QByteArray& l) { return l.contains(QByteArray("a=") + action); }));
    }
    // Ids in the order of the combo box, with 0 for the entry without a mother. The tests read
    // them after startEdit, when the choices fit the record being edited.
    QList<int64_t> parentChoices()
    {
        QList<int64_t> ids;
        for (int i = 0; i < page->ParentHouseCombo->count(); ++i)
            ids << page->ParentHouseCombo->itemData(i).toLongLong();
        return ids;
    }

    // Declared before the page and therefore destroyed after it.
    RecordingTools tools;
    std::unique_ptr<TFrameBuildings2> page;
};

} // namespace

// Name and additional name count as a pair, compared without outer blanks and without case: " haus
// a " with "Nord" meets "Haus A" with "Nord", while "Haus A" alone is another pair. The cases
// build on each other, the last two colliding with the records of the first two, so their order
// matters.
TEST_F(FrameBuildingsTest, DisplayNamesAreUniqueWithTheirAdditionalName)
{
    const struct
    {
        const char* what;
        QString name, name2;
        bool saved;
    } cases[] = {
        {"Haus A [Nord]", QStringLiteral("Haus A"), QStringLiteral("Nord"), true},
        {"Haus A beside it", QStringLiteral("Haus A"), QString(), true},
        {"a second Haus A [Nord]", QStringLiteral(" haus a "), QStringLiteral("Nord"), false},
        {"a second Haus A", QStringLiteral("Haus A"), QString(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = db().countOfClass(BuildingClass);
        const int64_t id = enterBuilding(c.name, c.name2);
        EXPECT_EQ(db().countOfClass(BuildingClass), before + (c.saved ? 1 : 0));
        if (c.saved) {
            EXPECT_EQ(db().getValue(id, "n"), c.name.toUtf8());
        } else {
            // The message is put together from the page's own text 2, a blank and the shared text
            // 119.
            EXPECT_EQ(m_ui->dialogs.lastText(),
                      FrameBuildings2Unit::getText(2) + QLatin1Char(' ') + UnitMorvek100::getText(119));
            // The refused input is still open, and it has to be given up before the next case can
            // start a new building.
            page->CancelBtnClick();
        }
    }
    // Four attempts, two of them saved: a refused save must not leave a history line.
    EXPECT_EQ(historyCount("New"), 2);
}

TEST_F(FrameBuildingsTest, RenamingLogsOneLineAndSavingUnchangedNone)
{
    const int64_t id = enterBuilding(QStringLiteral("Werkstatt"), QString());
    ASSERT_NE(id, 0);
    const struct
    {
        const char* what;
        QString name, address;
        // The total so far, not the number for this case, because the history keeps growing. It
        // goes 0, 1, 1: the last case changes only the address and adds nothing.
        int renames;
    } cases[] = {
        {"address only", QStringLiteral("Werkstatt"), QStringLiteral("Hofweg 1"), 0},
        {"new name", QStringLiteral("Werkstatt Süd"), QStringLiteral("Hofweg 1"), 1},
        {"same again", QStringLiteral("Werkstatt Süd"), QStringLiteral("Hofweg 2"), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        page->showRecord(id);
        ASSERT_TRUE(page->startEdit());
        page->BuildingNameEd->setText(c.name);
        page->BuildingAdrEd->setText(c.address);
        page->SaveBtnClick();
        EXPECT_EQ(page->editState(), TFrameMotherState::Browse);
        EXPECT_EQ(db().getValue(id, "Adr"), c.address.toUtf8());
        EXPECT_EQ(historyCount("Ren"), c.renames);
    }
}

TEST_F(FrameBuildingsTest, TheFamilyHasOneLevel)
{
    // 8 is the mother of 10; 9 stands alone.
    ASSERT_EQ(db().getMotherId(10), 8);
    page->showRecord(8);
    ASSERT_TRUE(page->startEdit());
    // Building 8 already has daughter 10, so a mother above it would make a second level. Only the
    // 0 entry for no mother is left.
    EXPECT_EQ(parentChoices(), QList<int64_t>{0}) << "a building with daughters takes no mother";
    page->CancelBtnClick();

    page->showRecord(9);
    ASSERT_TRUE(page->startEdit());
    const QList<int64_t> choices = parentChoices();
    EXPECT_TRUE(choices.contains(8));
    EXPECT_FALSE(choices.contains(9)) << "not itself";
    EXPECT_FALSE(choices.contains(10)) << "a daughter is no mother";
    page->ParentHouseCombo->setCurrentIndex(page->ParentHouseCombo->findData(QVariant::fromValue<qlonglong>(8)));
    page->SaveBtnClick();
    EXPECT_EQ(db().getMotherId(9), 8);

    // A mother that became a daughter meanwhile is not written.
    const int64_t other = db().newNamedRecord(BuildingClass, "Nebenbau", {});
    TBuildingInput input;
    input.name = QStringLiteral("Nebenbau");
    // Building 10 is a daughter of 8 and the combo box would not offer it, so the save function is
    // called directly. It still reports Saved and stores the building, but drops the mother, which
    // reads back as 0.
    input.mother = 10;
    EXPECT_EQ(saveBuilding(db(), other, input).outcome, BuildingSaveOutcome::Saved);
    EXPECT_EQ(db().getMotherId(other), 0);
}

// A building lists its doors with floor and building, whatever list view the doors page chose; that view
// stays the store's.
TEST_F(FrameBuildingsTest, DoorsReadWithFloorAndBuildingWhateverTheDoorsListView)
{
    constexpr int64_t building = 8, door = 11;
    db().setValue(door, "flr", "EG");
    // The cylinder gives the second view something to show, so that its text can differ from the
    // plain name.
    const int64_t cylinder = db().newNamedRecord(RecordClass::Cylinder, "Z 1", {});
    db().link(door, cylinder, DoorClass, RecordClass::Cylinder);
    // The expected part of the row is the floor, " / " and the building's name, the same for all
    // three views.
    const QString place = QStringLiteral("EG / ") + QString::fromUtf8(db().getCachedName(building));
    const struct
    {
        const char* view;
        // Null means that an empty formatter is registered, which leaves the door with its plain
        // name.
        UnitMorvek100::DisplayFormatterFn formatter;
    } views[] = {
        {"plain names", nullptr},
        {"with cylinder and locking system", UnitMorvek100::doorTextWithCylinder},
        {"with floor and building", UnitMorvek100::doorWithPlace},
    };
    for (const auto& v : views) {
        SCOPED_TRACE(v.view);
        db().registerDisplayTextFunc(DoorClass, v.formatter ? UnitMorvek100::bindFormatter(db(), v.formatter)
                                                            : TMiniDB::DisplayFormatter());
        // Taken before the building is shown and compared afterwards. The page must make its own
        // row text without replacing the text the store keeps for the chosen view.
        const QByteArray viewText = db().getCachedDisplayText(door, false);
        page->showRecord(building);
        const QAbstractItemModel* doors = page->DoorsLinkingFrame->Listbox->model();
        ASSERT_EQ(doors->rowCount(), 1);
        EXPECT_TRUE(doors->index(0, 0).data().toString().contains(place))
            << doors->index(0, 0).data().toString().toStdString();
        EXPECT_EQ(db().getCachedDisplayText(door, false), viewText);
    }
}

// The page prints no list: its Print button would do nothing, so it never shows.
TEST_F(FrameBuildingsTest, NoPrintButtonThatWouldDoNothing)
{
    // With entries in the list, a hidden button can't be explained by there being nothing to
    // print.
    ASSERT_GT(page->ListingFrame->count(), 0);
    // The page itself is not shown in this test, so isVisible would be false in any case.
    // isVisibleTo tells whether the button would appear once the page does.
    EXPECT_FALSE(page->PrintBtn->isVisibleTo(page.get())) << "no building chosen";
    page->showRecord(8);
    EXPECT_FALSE(page->PrintBtn->isVisibleTo(page.get())) << "a building shown";
    page->clearRecord();
    EXPECT_FALSE(page->PrintBtn->isVisibleTo(page.get())) << "cleared";
}

TEST_F(FrameBuildingsTest, ABuildingWithDoorsIsNeverDeleted)
{
    page->showRecord(9);
    // The doors list shows nothing (the user may not see the door); the store's link decides.
    page->DoorsLinkingFrame->clear();
    // With a yes waiting, a declined question can't be what keeps the building; it has to be the
    // door.
    m_ui->dialogs.queueAnswer(platform::drYes);
    page->KillBtnClick();
    EXPECT_TRUE(db().isActive(9));
    EXPECT_EQ(m_ui->dialogs.lastText(), FrameBuildings2Unit::getText(5));
    // The rule sits in the delete function too, so a caller that bypasses the page is refused as
    // well.
    EXPECT_EQ(deleteBuilding(db(), 9), BuildingDeleteOutcome::HasDoors);
    EXPECT_TRUE(tools.removed.isEmpty());

    // Once its door is deleted, the building goes, with one history line and the links' clean-up.
    ASSERT_TRUE(db().deactivateRecordLocked(13, ProgramOwnWrite));
    // Shown again so that the page starts from the store as it is without the door.
    page->showRecord(9);
    m_ui->dialogs.queueAnswer(platform::drYes);
    page->KillBtnClick();
    EXPECT_FALSE(db().isActive(9));
    EXPECT_EQ(page->currentId(), 0);
    EXPECT_EQ(historyCount("Del"), 1);
    // Two record classes are cleaned up, 5 before 3, both with the quiet flag. The refused attempt
    // above added nothing to this list.
    EXPECT_EQ(tools.removed, (QStringList{QStringLiteral("5 quiet"), QStringLiteral("3 quiet")}));
}

TEST_F(FrameBuildingsTest, DeletingAnInactiveBuildingStopsAfterClearing)
{
    page->showRecord(9);
    // The building goes inactive behind the page, which still shows it. The handler has to notice
    // this from the store: it tells text 4, clears the page and writes no "Del" line.
    ASSERT_TRUE(db().deactivateRecordLocked(9, ProgramOwnWrite));
    page->KillBtnClick();
    EXPECT_EQ(m_ui->dialogs.lastText(), FrameBuildings2Unit::getText(4));
    EXPECT_EQ(page->currentId(), 0);
    EXPECT_EQ(historyCount("Del"), 0);
}

TEST_F(FrameBuildingsTest, AFloorNameIsMadeOnce)
{
    constexpr int64_t building = 8;
    page->showRecord(building);
    const struct
    {
        const char* what;
        QString name;
        // Total expected after the case, since the floors of earlier cases remain. " eg " matches
        // "EG" once trimmed and compared without case, and a blank name makes nothing, so the
        // total stays 1 until "1. OG" makes it 2.
        int floors;
    } cases[] = {
        {"a new floor", QStringLiteral("EG"), 1},
        {"the same name in other case", QStringLiteral(" eg "), 1},
        {"an empty name", QStringLiteral("  "), 1},
        {"a second floor", QStringLiteral("1. OG"), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The handler asks for the name in an input box, so the text must be waiting before the
        // click.
        m_ui->dialogs.queueInput(c.name);
        page->NewFloorBtnClick();
        EXPECT_EQ(db().countOfClass(FloorClass), c.floors);
        // Records and links are counted separately: a floor made without its link, or linked
        // twice, would pass one check and fail the other.
        EXPECT_EQ(db().countLinks(building, FloorClass), c.floors);
    }
}

TEST_F(FrameBuildingsTest, MarkingForExportFillsTheOneList)
{
    page->showRecord(9);
    // Opening the menu is what brings its check mark in line with the list of marked buildings, so
    // the handler is called again before each look at the mark.
    page->BuildingsListPopupPopup();
    EXPECT_FALSE(page->MarkHouseForExportMenu->isChecked());
    page->MarkHouseForExportMenu->trigger();
    EXPECT_EQ(MarkedBuildingsUnit::markedBuildingsForExport(), std::vector<int64_t>{9});
    page->BuildingsListPopupPopup();
    EXPECT_TRUE(page->MarkHouseForExportMenu->isChecked());
    page->MarkHouseForExportMenu->trigger();
    EXPECT_TRUE(MarkedBuildingsUnit::markedBuildingsForExport().empty());
}

TEST_F(FrameBuildingsTest, OneBuildingDialogSetsTheOtherPagesFilters)
{
    FilteredPage doors, keys, cyls, persons;
    UnitMorvek100Win::registerPageFrame(shell::pgDoors, &doors);
    UnitMorvek100Win::registerPageFrame(shell::pgKeys, &keys);
    UnitMorvek100Win::registerPageFrame(shell::pgCyls, &cyls);
    UnitMorvek100Win::registerPageFrame(shell::pgPersons, &persons);
    // Building 8 uses system 3 and building 9 has the value 1001, while 10 is left without one.
    // These are the three situations the dialog's system option has to tell apart.
    db().setValue(8, "ks", "3");
    db().setValue(9, "ks", "1001");
    int asked = 0;
    // The runner is installed once and calls whatever is stored here, so each step below can swap
    // the user's behaviour. It must be set before a handler opens the dialog.
    std::function<int(TOnlyThisHouseForm&)> answer;
    OnlyThisHouseUnit::setModalRunner([&](TOnlyThisHouseForm& f) {
        ++asked;
        return answer(f);
    });

    // Cancel changes no filter.
    answer = [](TOnlyThisHouseForm&) { return 2; };
    page->showRecord(8);
    page->ViewOnlyThisHouse1Click();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(doors.house(), 0);
    EXPECT_EQ(doors.refreshed + keys.refreshed + cyls.refreshed + persons.refreshed, 0);

    // OK with every option: the building's filters, its own system as building + 1001.
    answer = [](TOnlyThisHouseForm& f) {
        f.KeysystemCheck->setChecked(true);
        f.PersonsCheck->setChecked(true);
        return 1;
    };
    page->showRecord(9);
    page->ViewOnlyThisHouse1Click();
    EXPECT_EQ(doors.house(), 9);
    EXPECT_EQ(keys.system(), 1010);
    EXPECT_EQ(keys.house(), 9);
    EXPECT_EQ(cyls.house(), 9);
    EXPECT_EQ(persons.house(), 9);
    // The keys page takes two filters, system and house, so it is refreshed at least twice. The
    // exact number is left open.
    EXPECT_GE(keys.refreshed, 2);

    // A building without a system: the system option off and closed; its choice comes back after.
    TOnlyThisHouseForm* form = OnlyThisHouseUnit::form();
    ASSERT_NE(form, nullptr);
    // Both start as true, so the false values checked below can only come from the dialog having
    // really been run.
    bool systemOffered = true, systemChecked = true;
    answer = [&](TOnlyThisHouseForm& f) {
        systemOffered = f.KeysystemCheck->isEnabled();
        systemChecked = f.KeysystemCheck->isChecked();
        f.DontAskAgainCheck->setChecked(true);
        return 1;
    };
    page->showRecord(10);
    page->ViewOnlyThisHouse1Click();
    EXPECT_FALSE(systemOffered);
    EXPECT_FALSE(systemChecked);
    EXPECT_EQ(doors.house(), 10);

    // "nicht mehr nachfragen": a double click applies without asking; the menu item still asks.
    const int before = asked;
    // Building 8 has a system again, so the option opens and gets back the tick it had before
    // building 10.
    page->showRecord(8);
    page->ListingFrameListBoxDblClick();
    EXPECT_EQ(asked, before);
    EXPECT_EQ(doors.house(), 8);
    EXPECT_TRUE(form->KeysystemCheck->isEnabled());
    EXPECT_TRUE(form->KeysystemCheck->isChecked()) << "the choice made before the building without system";
    page->ViewOnlyThisHouse1Click();
    EXPECT_EQ(asked, before + 1);

    // Logout: the design choices again.
    page->releaseOnLogout();
    // The steps above had ticked the system, persons and "don't ask" boxes. Finding them off shows
    // that logout resets the kept form, so the next user doesn't inherit these choices.
    EXPECT_TRUE(form->DoorsCheck->isChecked());
    EXPECT_FALSE(form->KeysystemCheck->isChecked());
    EXPECT_TRUE(form->Keys2Check->isChecked());
    EXPECT_FALSE(form->PersonsCheck->isChecked());
    EXPECT_FALSE(form->DontAskAgainCheck->isChecked());
}

// Writes pictures for a person to look at and compares nothing. Without the environment variable
// it is skipped.
TEST_F(FrameBuildingsTest, Pictures)
{
    const QString shots = qEnvironmentVariable("MORVEK_SCREENSHOT_DIR");
    if (shots.isEmpty())
        GTEST_SKIP() << "set MORVEK_SCREENSHOT_DIR to write the pictures";
    db().setValue(8, "Adr", "Hauptstraße 1, 12345 Musterstadt");
    db().setValue(8, "r", KeysLogic::remarkToField({QStringLiteral("Schlüsselausgabe im Erdgeschoss")}));
    // Makes "Raum 100" to "Raum 124" on floors "0. OG" to "3. OG", enough doors to show how the
    // list looks when it is full.
    for (int i = 0; i < 25; ++i) {
        const int64_t d = db().newNamedRecord(DoorClass, QStringLiteral("Raum %1").arg(100 + i).toUtf8(), {});
        db().setValue(d, "flr", QByteArray::number(i % 4) + ". OG");
        db().link(d, 8, DoorClass, BuildingClass);
    }
    // Floors and links were added after the doors were created, so the cached texts are rebuilt
    // once before the page reads them.
    db().refreshAllCachedTexts();
    for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        page->resize(size);
        page->show();
        page->refreshPage();
        page->showRecord(8);
        // Pending layout and paint events have to be handled before the grab, or the picture could
        // show an unfinished page.
        QApplication::processEvents();
        page->grab().save(shots + QStringLiteral("/Buildings-%1.png").arg(size.width()));
        page->EdBtn->click();
        QApplication::processEvents();
        page->grab().save(shots + QStringLiteral("/Buildings-edit-%1.png").arg(size.width()));
        // Leaves editing without a save, so the next size starts from the same record in Browse.
        page->CancelBtn->click();
    }
    // Shows and grabs the form instead of waiting for a user. Returning 2 counts as Cancel, so no
    // filter is applied.
    OnlyThisHouseUnit::setModalRunner([&](TOnlyThisHouseForm& f) {
        f.show();
        QApplication::processEvents();
        f.grab().save(shots + QStringLiteral("/OnlyThisHouse.png"));
        return 2;
    });
    page->ViewOnlyThisHouse1Click();
}
