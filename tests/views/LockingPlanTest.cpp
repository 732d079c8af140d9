#include "exchange/ExcelUnit.h"
#include "shell/UnitMorvek100Win/RecordLists.h"
#include "store/MandantUnitRelations.h"
#include "store/RunStateUnit.h"
#include "store/UnitMorvek100/LockingSystems.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "tests/store/GroupHierarchy.h"
#include "tests/tools/ToolsFixture.h"
#include "views/LockingPlanForm.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>

namespace morvek::test {
namespace {

using namespace PlanUnit;

constexpr int BuildingClass = 2, DoorClass = 3, KeyClass = 4, CylinderClass = 6;

// One locking system "Anlage Nord" in the building "Planhaus":
//   door "Tür 1" (pos 2) with cylinder "Zyl 1" (k605 "M"), door "Tür 2" (pos 3, own system, no cylinder, "cyl"
//   text "alt"), cylinder "Zyl 0" (pos 1) without door;
//   keys "Gruppe A" (GS) and "E 1" (ES, k605 "I") on "Zyl 1", "E 1" also on "Tür 2", "Notfall" (GFS) on "Zyl 0",
//   "Haupt" (GHS) on nothing, "Unbenutzt" (HS) on nothing, and "Fremd" (GS) of another system on "Zyl 1".
class LockingPlanTest : public ToolsFixture
{
protected:
    void SetUp() override
    {
        ToolsFixture::SetUp();
        if (HasFatalFailure())
            return;
        planColumns() = TPlanColumns();
        planViewText().clear();
        // Names of locking systems added by earlier tests stay in the run-wide list otherwise.
        for (QString& name : UnitMorvek100::LockingSystemNames)
            name.clear();
        system = UnitMorvek100::getOrAddLockingSystem(QStringLiteral("Anlage Nord"));
        other = UnitMorvek100::getOrAddLockingSystem(QStringLiteral("Anlage Süd"));
        ASSERT_GT(system, 0);
        ASSERT_GT(other, 0);
        house = record(BuildingClass, "Planhaus", 0);
        door1 = record(DoorClass, "Tür 1", system);
        db().setValue(door1, "pos", "2");
        door2 = record(DoorClass, "Tür 2", system);
        db().setValue(door2, "pos", "3");
        db().setValue(door2, "cyl", "alt");
        db().link(door1, house, DoorClass, BuildingClass);
        db().link(door2, house, DoorClass, BuildingClass);
        cyl1 = record(CylinderClass, "Zyl 1", system);
        db().setValue(cyl1, "k605", "M");
        db().link(door1, cyl1, DoorClass, CylinderClass);
        cyl0 = record(CylinderClass, "Zyl 0", system);
        db().setValue(cyl0, "pos", "1");
        group = key("Gruppe A", "2", system);
        single = key("E 1", "1", system);
        db().setValue(single, "k605", "I");
        emergency = key("Notfall", "7", system);
        master = key("Haupt", "5", system);
        unused = key("Unbenutzt", "4", system);
        foreign = key("Fremd", "2", other);
        db().link(group, cyl1, KeyClass, CylinderClass);
        db().link(single, cyl1, KeyClass, CylinderClass);
        db().link(single, door2, KeyClass, DoorClass);
        db().link(emergency, cyl0, KeyClass, CylinderClass);
        db().link(foreign, cyl1, KeyClass, CylinderClass);
        UnitMorvek100Win::fillKeySystemLists();
    }
    void TearDown() override
    {
        destroyPlanForm();
        planColumns() = TPlanColumns();
        planViewText().clear();
        ToolsFixture::TearDown();
    }
    int64_t record(int recordClass, const char* name, int32_t ks)
    {
        const int64_t id = db().newNamedRecord(recordClass, name, {});
        if (ks)
            db().setKeySystemId(id, ks);
        return id;
    }
    int64_t key(const char* name, const char* kt, int32_t ks)
    {
        const int64_t id = record(KeyClass, name, ks);
        db().setValue(id, "kt", kt);
        db().setValue(id, "total", "3");
        return id;
    }
    TPlanMatrix build(bool singleKeys, bool unusedKeys = true, int64_t building = 0, TPlanSort sort = psPosition)
    {
        TPlanOptions o;
        o.system = system;
        o.building = building;
        o.singleKeys = singleKeys;
        o.unusedKeys = unusedKeys;
        o.sort = sort;
        return buildPlan(planColumns(), o);
    }
    static QStringList keyNames(const TPlanMatrix& plan)
    {
        QStringList names;
        for (const TPlanKeyColumn& k : plan.keys())
            names << k.name;
        return names;
    }
    // Row texts of one information column, top to bottom.
    static QStringList column(const TPlanMatrix& plan, int col)
    {
        QStringList texts;
        for (int r = 0; r < static_cast<int>(plan.rows().size()); ++r)
            texts << plan.cell(col, TPlanMatrix::FixedRows + r);
        return texts;
    }
    // The marks of a data row over the key columns, "." for none.
    static QString marks(const TPlanMatrix& plan, int dataRow)
    {
        QString text;
        for (int k = 0; k < static_cast<int>(plan.keys().size()); ++k) {
            const char m = plan.markAt(dataRow, k);
            text += m ? QLatin1Char(m) : QLatin1Char('.');
        }
        return text;
    }
    TPlanForm* openForm()
    {
        TPlanForm* form = planForm(true);
        form->SingleKeysCheck->setChecked(true);
        form->prepare();
        UnitMorvek100Win::selectComboId(form->KSCombo, system);
        form->buildPlan();
        return form;
    }

    // The window opened and shown at a fixed size, for real mouse input; none when it never showed.
    TPlanForm* showForm()
    {
        TPlanForm* form = openForm();
        form->resize(1000, 700);
        form->show();
        return QTest::qWaitForWindowExposed(form) ? form : nullptr;
    }

    int32_t system = 0, other = 0;
    int64_t house = 0, door1 = 0, door2 = 0, cyl1 = 0, cyl0 = 0;
    int64_t group = 0, single = 0, emergency = 0, master = 0, unused = 0, foreign = 0;
};

TEST_F(LockingPlanTest, RowsColumnsAndMarksOfOneSystem)
{
    const TPlanMatrix plan = build(true);
    // Default columns Position, Zylinder, Schlüssel; position sort with the door column hidden.
    ASSERT_EQ(plan.infoCount(), 3);
    EXPECT_EQ(plan.cell(0, 2), QStringLiteral(" Pos"));
    EXPECT_EQ(plan.cell(3, 0), QStringLiteral(" Stk"));
    ASSERT_EQ(plan.rows().size(), 3u);
    EXPECT_EQ(column(plan, 1), QStringList({" Zyl 0", " Zyl 1", " alt"}));
    // With the door column hidden a door row shows its cylinder's position.
    EXPECT_EQ(column(plan, 0), QStringList({" 1", "", " 3"}));
    // The single key (ES or no type) of a cylinder; a GFS key is none, a row without cylinder has none.
    EXPECT_EQ(column(plan, 2), QStringList({"", " E 1", ""}));
    EXPECT_FALSE(plan.rows()[0].rec.fromDoor);
    EXPECT_EQ(plan.rows()[0].rec.doorId, 0);
    EXPECT_TRUE(plan.rows()[2].rec.fromDoor);
    EXPECT_EQ(plan.rows()[2].rec.cylinderId, 0);

    // Group and master keys by name first, then single keys; the other system's key has no column.
    EXPECT_EQ(keyNames(plan), QStringList({" Gruppe A", " Haupt", " Unbenutzt", " E 1", " Notfall"}));
    EXPECT_EQ(plan.cell(4, 0), QStringLiteral(" 3"));
    EXPECT_EQ(plan.cell(4, 1), QStringLiteral(" Gruppe A"));
    // GHS "X" everywhere; an "M" cylinder marks "M" only for the key whose own k605 is "I"; the door without
    // cylinder marks from its own key links.
    EXPECT_EQ(marks(plan, 0), QStringLiteral(".X..X"));
    EXPECT_EQ(marks(plan, 1), QStringLiteral("XX.M."));
    EXPECT_EQ(marks(plan, 2), QStringLiteral(".X.X."));
    EXPECT_EQ(plan.cell(3 + 1 + 3, 3 + 1), QStringLiteral("M"));
    EXPECT_EQ(plan.columnOfKey(foreign), -1);

    // Without "Einzelschlüssel" types 1 and 7 have no column; without unused keys the HS key goes, GHS stays.
    EXPECT_EQ(keyNames(build(false)), QStringList({" Gruppe A", " Haupt", " Unbenutzt"}));
    const TPlanMatrix used = build(true, false);
    EXPECT_EQ(keyNames(used), QStringList({" Gruppe A", " Haupt", " E 1", " Notfall"}));
    EXPECT_EQ(marks(used, 1), QStringLiteral("XXM."));

    // A cylinder without a door is listed only when no building is chosen.
    EXPECT_EQ(column(build(true, true, house), 1), QStringList({" Zyl 1", " alt"}));
}

// Each row is marked for exactly the keys that reach its cylinder: its own, its groups' and those of every group
// above them, never a subgroup's.
TEST_F(LockingPlanTest, MarksFollowTheGroupsAboveEachCylinder)
{
    TGroupHierarchy h;
    system = UnitMorvek100::getOrAddLockingSystem(QStringLiteral("Campus"));
    h.build(db(), system);
    UnitMorvek100Win::fillKeySystemLists();
    const TPlanMatrix plan = build(true);
    ASSERT_EQ(plan.rows().size(), h.cylinders.size());
    ASSERT_EQ(plan.keys().size(), h.keys.size());
    const auto markedKeys = [&](int64_t cylinder) {
        const int row = plan.rowOfCylinder(cylinder);
        QStringList names;
        for (int k = 0; k < static_cast<int>(plan.keys().size()); ++k)
            if (plan.markAt(row, k))
                names << plan.keys()[static_cast<size_t>(k)].name.trimmed();
        names.sort();
        return names.join(QStringLiteral(", ")).toStdString();
    };
    EXPECT_EQ(markedKeys(h.entrance1Cylinder), "ES Haus 1 Eingang, GHS, HGS Haus 1, HS Nord");
    EXPECT_EQ(markedKeys(h.room11Cylinder), "ES Haus 1 OG 1 Raum, GHS, GS Haus 1 OG 1, HGS Haus 1, HS Nord");
    for (int r = 0; r < static_cast<int>(plan.rows().size()); ++r)
        for (int k = 0; k < static_cast<int>(plan.keys().size()); ++k) {
            const int64_t cylinder = plan.rows()[static_cast<size_t>(r)].rec.cylinderId;
            const int64_t key = plan.keys()[static_cast<size_t>(k)].keyId;
            EXPECT_EQ(plan.markAt(r, k) != 0, MandantUnit::getReachedCylinders(key, true, true)->contains(cylinder))
                << db().getName(key).constData() << " / " << db().getName(cylinder).constData();
        }
}

TEST_F(LockingPlanTest, SortOrdersAndFinds)
{
    db().setValue(door1, "romn", "10");
    db().setValue(door2, "romn", "9");
    planColumns().visible[pcDoor] = true;
    EXPECT_EQ(column(build(true, true, 0, psDoor), 1), QStringList({" Tür 1", " Tür 2", ""}));
    EXPECT_EQ(column(build(true, true, 0, psRoomNumber), 1), QStringList({" Tür 2", " Tür 1", ""}));

    db().setValue(cyl1, "k605", "I");
    const TPlanMatrix plan = build(true);
    int row = -1, col = -1;
    ASSERT_TRUE(plan.findCoLocking(row, col));
    EXPECT_EQ(plan.rows()[static_cast<size_t>(row)].rec.cylinderId, cyl1);
    EXPECT_EQ(plan.keys()[static_cast<size_t>(col)].keyId, single);
    EXPECT_EQ(plan.findCentralCylinder(), -1);
    db().setValue(cyl0, "k605", "Z");
    EXPECT_EQ(build(true).findCentralCylinder(), 0);
}

TEST_F(LockingPlanTest, ColumnChoiceAndSetting)
{
    TPlanColumns columns;
    columns.visible[pcKeyCount] = true;
    columns.visible[pcSingleKey] = false;
    columns.layout();
    columns.visible[pcSingleKey] = true;
    columns.layout();
    EXPECT_FALSE(columns.visible[pcKeyCount]) << "hiding the single key hides the key count for good";
    columns.visible.fill(false);
    columns.layout();
    EXPECT_EQ(columns.order(), std::vector<int>{pcCylinder});

    struct Case
    {
        const char* stored;
        const char* letters;
        TPlanSort sort;
    };
    for (const Case& c : {Case{"", "ACI", psPosition}, Case{"ABK;rest", "ABK", psDoor}, Case{"M;K", "M", psPosition},
                          Case{"LMJI", "IJLM", psPosition}}) {
        TPlanColumns cols;
        TPlanSort sort = psPosition;
        applyPlanView(QString::fromLatin1(c.stored), cols, sort);
        cols.layout();
        EXPECT_EQ(planViewLetters(cols, sort), QString::fromLatin1(c.letters)) << c.stored;
        EXPECT_EQ(sort, c.sort) << c.stored;
    }
    EXPECT_EQ(planViewLetters(planColumns(), psRoomNumber), QStringLiteral("ACI")) << "the room sort has no letter";
}

TEST_F(LockingPlanTest, WindowSavesTheSettingOnlyWhenChanged)
{
    TPlanForm* form = openForm();
    EXPECT_TRUE(form->SortPositionItem->isChecked());
    EXPECT_EQ(form->lettersInEffect(), QStringLiteral("ACI"));
    EXPECT_EQ(form->finish(prClose), 0);
    EXPECT_TRUE(db().getIniValue(user, "PlanView").isEmpty()) << "unchanged: nothing written";

    planViewText() = QStringLiteral("ABK");
    form = openForm();
    EXPECT_TRUE(form->SortDoorItem->isChecked());
    EXPECT_EQ(form->model()->matrix().infoCount(), 2);
    form->SortRoomItem->trigger();
    EXPECT_EQ(form->model()->matrix().infoCount(), 3) << "the room sort shows the room number";
    form->finish(prClose);
    EXPECT_EQ(db().getIniValue(user, "PlanView"), QByteArray("ABM"));
    EXPECT_EQ(planViewText(), QStringLiteral("ABM"));

    // Reopened: the room sort comes back as position sort; closing unchanged writes nothing.
    db().setIniValue(user, "PlanView", "untouched");
    form = openForm();
    EXPECT_TRUE(form->SortPositionItem->isChecked());
    form->finish(prClose);
    EXPECT_EQ(db().getIniValue(user, "PlanView"), QByteArray("untouched"));
}

TEST_F(LockingPlanTest, ClicksSelectAndButtonsAnswer)
{
    TPlanForm* form = showForm();
    ASSERT_NE(form, nullptr);
    const TPlanMatrix& plan = form->model()->matrix();
    const int n = plan.infoCount();
    // Right click on the "M" of "E 1" in the row of "Zyl 1" (a real press on the grid).
    const int col = n + 1 + plan.columnOfKey(single), row = TPlanMatrix::FixedRows + plan.rowOfCylinder(cyl1);
    const QRect cell = form->Grid->visualRect(form->model()->index(row, col));
    QTest::mouseClick(form->Grid->viewport(), Qt::RightButton, {}, cell.center());
    EXPECT_EQ(form->model()->currentCol(), col);
    EXPECT_EQ(form->model()->currentRow(), row);
    EXPECT_TRUE(form->PopupKeyItem->isEnabled());
    EXPECT_FALSE(form->RemoveLockingItem->isVisible());
    form->GridPopup->close();
    EXPECT_EQ(form->rememberedKey(), single);
    EXPECT_EQ(form->rememberedDoor(), door1);
    // The arrow keys move the current cell, the go-to buttons follow.
    QTest::keyClick(form->Grid, Qt::Key_Right);
    EXPECT_EQ(form->model()->currentCol(), col + 1);
    EXPECT_EQ(form->rememberedKey(), emergency);
    QTest::keyClick(form->Grid, Qt::Key_Left);

    // The row without cylinder: "Zylinder aufrufen" is disabled.
    form->gridMouseDown(0, TPlanMatrix::FixedRows + plan.rowOfRecord(door2, 0), Qt::LeftButton, {});
    EXPECT_EQ(form->model()->currentCol(), col) << "a fixed column selects only the row";
    EXPECT_FALSE(form->GotoCylinderBtn->isEnabled());
    EXPECT_TRUE(form->GotoDoorBtn->isEnabled());

    struct Case
    {
        QPushButton* button;
        int result;
        int64_t record;
    };
    for (const Case& c : {Case{form->GotoDoorBtn, prDoor, door2}, Case{form->GotoKeyBtn, prKey, single}}) {
        form->show();
        c.button->click();
        EXPECT_EQ(form->result(), c.result);
        EXPECT_EQ(form->finish(form->result()), c.record);
        form = openForm();
        form->show();
    }
    // The remembered key and door steer the next build's current cell.
    EXPECT_EQ(form->model()->currentCol(), col);
    form->gridMouseDown(col, row, Qt::LeftButton, {});
    form->GotoCylinderBtn->click();
    EXPECT_EQ(form->finish(form->result()), cyl1);
}

// After a click on another mark the fixed rows and columns show the new current column and row in yellow and the
// old ones no more ("Show key" opens the highlighted key): the window read back as it was drawn.
TEST_F(LockingPlanTest, TheFixedRowsAndColumnsFollowTheClickedCell)
{
    TPlanForm* form = showForm();
    ASSERT_NE(form, nullptr);
    const TPlanMatrix& plan = form->model()->matrix();
    const int n = plan.infoCount();
    struct Cell
    {
        int col, row;
    };
    const Cell first{n + 1 + plan.columnOfKey(single), TPlanMatrix::FixedRows + plan.rowOfCylinder(cyl1)};
    const Cell second{n + 1 + plan.columnOfKey(emergency), TPlanMatrix::FixedRows + plan.rowOfCylinder(cyl0)};
    ASSERT_NE(first.col, second.col);
    ASSERT_NE(first.row, second.row);
    const auto click = [&](Cell c) {
        const QRect r = form->Grid->visualRect(form->model()->index(c.row, c.col));
        QTest::mouseClick(form->Grid->viewport(), Qt::LeftButton, {}, r.center());
        QTest::qWait(50);
    };
    // The colour drawn near the top left corner of a cell of one of the fixed parts.
    const auto drawn = [&](const char* part, int row, int col) {
        auto* view = form->Grid->findChild<QTableView*>(QString::fromLatin1(part));
        const QRect r = view->visualRect(form->model()->index(row, col));
        const QPoint at = view->viewport()->mapTo(form, r.topLeft() + QPoint(1, 1));
        return form->screen()->grabWindow(form->winId()).toImage().pixelColor(at).rgb() & 0xFFFFFF;
    };
    constexpr QRgb Yellow = 0xFFFF00;
    click(first);
    EXPECT_EQ(drawn("PlanGridTop", 0, first.col), Yellow);
    EXPECT_EQ(drawn("PlanGridLeft", first.row, 0), Yellow);
    click(second);
    EXPECT_EQ(form->rememberedKey(), emergency);
    EXPECT_EQ(drawn("PlanGridTop", 0, second.col), Yellow);
    EXPECT_EQ(drawn("PlanGridLeft", second.row, 0), Yellow);
    EXPECT_NE(drawn("PlanGridTop", 0, first.col), Yellow) << "the key header of the old column";
    EXPECT_NE(drawn("PlanGridLeft", first.row, 0), Yellow) << "the info column of the old row";
}

// The exported plan starts with the plan's own caption row, as the window shows it: no row of column numbers.
TEST_F(LockingPlanTest, TheExportStartsWithThePlansCaptions)
{
    TPlanForm* form = openForm();
    const TPlanModel& model = *form->model();
    const QString file = folder() + QStringLiteral("/plan.csv");
    ASSERT_TRUE(ExcelUnit::saveGridToSpreadsheet(model, 0, 0, file, ExcelUnit::FormatCsv));
    QFile csv(file);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(csv.readAll()).split(QRegularExpression(QStringLiteral("\r?\n")));
    ASSERT_GT(lines.size(), model.rowCount());
    EXPECT_TRUE(lines.first().contains(model.data(model.index(0, 2), Qt::DisplayRole).toString().trimmed()))
        << lines.first().toStdString();
    EXPECT_FALSE(lines.first().startsWith(QStringLiteral("1"))) << lines.first().toStdString();
}

// Export is offered over a plan that shows something: with "(no locking system)" chosen, or a system with nothing
// to show, the grid holds its headings alone and Export is not offered; pressed anyway, it says so and asks for no
// file.
TEST_F(LockingPlanTest, ExportIsOfferedOnlyOverAPlanThatShowsSomething)
{
    const int32_t empty = UnitMorvek100::getOrAddLockingSystem(QStringLiteral("Leer"));
    UnitMorvek100Win::fillKeySystemLists();
    TPlanForm* form = showForm();
    ASSERT_NE(form, nullptr);
    const auto chooseSystem = [&](int64_t id) {
        const int index = form->KSCombo->findData(QVariant::fromValue<qlonglong>(id));
        ASSERT_GE(index, 0) << id;
        form->KSCombo->setCurrentIndex(index);
    };
    const auto exportOffered = [&] {
        form->FileMenu->popup(form->mapToGlobal(QPoint(10, 10)));
        const bool item = form->ExportItem->isEnabled();
        form->FileMenu->close();
        EXPECT_EQ(item, form->ExportBtn->isEnabled()) << "the menu item follows the button";
        return form->ExportBtn->isEnabled();
    };
    EXPECT_TRUE(exportOffered()) << "the plan of a system";
    const struct
    {
        const char* name;
        int64_t system;
    } cases[] = {{"no locking system", UnitMorvek100Win::NoneObject}, {"a system with nothing", empty}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(chooseSystem(c.system));
        EXPECT_FALSE(exportOffered());
        m_ui->dialogs.clear();
        form->ExportBtn->setEnabled(true);
        QTest::mouseClick(form->ExportBtn, Qt::LeftButton);
        EXPECT_TRUE(m_ui->dialogs.fileDialogs().isEmpty()) << "a file asked for";
        ASSERT_EQ(m_ui->dialogs.shown().size(), 1);
        EXPECT_EQ(m_ui->dialogs.shown().first().text,
                  QString::fromUtf8("Der Schließplan zeigt nichts an: es gibt nichts zu exportieren."));
    }
    ASSERT_NO_FATAL_FAILURE(chooseSystem(system));
    EXPECT_TRUE(exportOffered());
}

TEST_F(LockingPlanTest, EmptySystemShowsTheNotice)
{
    const int32_t empty = UnitMorvek100::getOrAddLockingSystem(QStringLiteral("Leer"));
    UnitMorvek100Win::fillKeySystemLists();
    TPlanForm* form = openForm();
    UnitMorvek100Win::selectComboId(form->KSCombo, empty);
    form->buildPlan();
    EXPECT_TRUE(form->model()->matrix().noResults());
    EXPECT_EQ(form->NoResultsPanel->text(), getText(4));
    EXPECT_FALSE(form->NoResultsPanel->isHidden());
    EXPECT_EQ(form->model()->rowCount(), 4);
    EXPECT_FALSE(form->GotoKeyBtn->isEnabled());
}

} // namespace
} // namespace morvek::test
