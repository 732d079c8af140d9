/*
 * Tests a grid frame that collects record ids, filters them by the chosen building and hands the
 * rest to a row writer. The tests put lambdas in the frame's collectIds and writeRows hooks, so a
 * fill is judged by the ids that reach the writer or by what the writer puts in the grid. The
 * results are read right after fillGrid, which must therefore have done its work by the time it
 * returns.
 */
#include "foundation/ItemListUnit.h"
#include "pages/ListingGridFrameUnit.h"
#include "shell/StringGrid.h"
#include "tests/pages/PagesTestSupport.h"
#include "tests/support/GridMouse.h"

#include <QComboBox>

using morvek::test::PagesFixture;

namespace {

class ListingGridFrameTest : public PagesFixture
{
protected:
    // Records the ids each row write was given.
    void recordWrites()
    {
        // One entry is added per call, so the size of writes counts the fills that got as far as
        // the writer. The grid itself stays untouched.
        frame.writeRows = [this](TStringGrid*, int64_t, int, const TItemList& ids, QComboBox*, bool, bool, int64_t,
                                 const int*) { writes.push_back(ids.ids()); };
    }

    TListingGridFrame frame;
    std::vector<std::vector<int64_t>> writes;
};

} // namespace

TEST_F(ListingGridFrameTest, WithoutCollectorTheRowsComeFromAnEmptyList)
{
    recordWrites();
    frame.fillGrid();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_TRUE(writes[0].empty());
}

TEST_F(ListingGridFrameTest, TheBuildingFilterKeepsItsRecords)
{
    constexpr int DoorClass = 3, BuildingClass = 2;
    const int64_t loose = db().newNamedRecord(DoorClass, "Tor ohne Haus", {});
    // Doors 12 and 13 are expected under "all" but neither for building 8 nor for WithoutBuilding,
    // so they stand for doors of some other building.
    const struct
    {
        const char* what;
        int64_t building;
        std::vector<int64_t> kept;
    } cases[] = {
        {"all", 0, {11, 12, 13, loose}},
        {"building 8", 8, {11}},
        {"without building", ListingGridFrameUnit::WithoutBuilding, {loose}},
    };
    recordWrites();
    frame.collectIds = [&](TItemList& ids) {
        for (int64_t id : {int64_t(11), int64_t(12), int64_t(13), loose})
            ids.add(id);
    };
    // The combo is disabled, yet its current data must still act as the filter.
    frame.HouseCombo->setEnabled(false);
    frame.HouseCombo->addItem(QStringLiteral("-"), QVariant::fromValue<qlonglong>(0));
    frame.HouseCombo->addItem(QStringLiteral("8"), QVariant::fromValue<qlonglong>(8));
    frame.HouseCombo->addItem(QStringLiteral("ohne"),
                              QVariant::fromValue<qlonglong>(ListingGridFrameUnit::WithoutBuilding));
    // Checks the data file first: without this link a failure below would wrongly point at the
    // filter.
    ASSERT_EQ(db().getFirstLink(11, BuildingClass), 8);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writes.clear();
        // Changing the index must not cause a write of its own, as exactly one is allowed per
        // case.
        frame.HouseCombo->setCurrentIndex(frame.HouseCombo->findData(QVariant::fromValue<qlonglong>(c.building)));
        frame.fillGrid();
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0], c.kept);
    }
}

TEST_F(ListingGridFrameTest, AFillStartedMeanwhileDropsTheOlderResult)
{
    recordWrites();
    int collected = 0;
    // The outer fill adds id 1 and starts the inner one, which adds 2 and writes {2}. Back in the
    // outer fill, its list {1} is outdated and must not be written. The counter stops the nesting
    // after one level.
    frame.collectIds = [&](TItemList& ids) {
        ids.add(++collected);
        // The first fill lets messages through while a newer one begins.
        if (collected == 1)
            frame.fillGrid();
    };
    frame.fillGrid();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0], std::vector<int64_t>{2});
}

TEST_F(ListingGridFrameTest, RowsAreZebraTintedAndCarryTheirRecord)
{
    EXPECT_EQ(TListingGridDelegate::rowBackground(1, false), QColor(Qt::white));
    EXPECT_EQ(TListingGridDelegate::rowBackground(2, false), QColor(0xE8, 0xFF, 0xF0));
    EXPECT_EQ(TListingGridDelegate::rowBackground(2, true), QColor(0x31, 0x6A, 0xC5));
    frame.contextId = 5;
    frame.writeRows = [this](TStringGrid* grid, int64_t, int, const TItemList&, QComboBox*, bool, bool, int64_t,
                             const int*) {
        grid->setRowCount(3);
        frame.setRowId(1, 11);
        frame.setRowId(2, 12);
    };
    frame.fillGrid();
    EXPECT_EQ(frame.rowId(0), 0);
    EXPECT_EQ(frame.rowId(2), 12);
    // Clearing must drop the context id, 5 until now, as well as the row ids: row 1 held 11 and
    // now reads 0.
    frame.clearGrid();
    EXPECT_EQ(frame.contextId, 0);
    EXPECT_EQ(frame.rowId(1), 0);
}

// A click on the header (its viewport takes the mouse) sorts the rows by that column, a second one reverses them.
TEST_F(ListingGridFrameTest, AHeaderClickSortsTheRows)
{
    frame.writeRows = [](TStringGrid* grid, int64_t, int, const TItemList&, QComboBox*, bool, bool, int64_t,
                         const int*) {
        grid->setRowCount(4);
        grid->setCell(0, 0, QStringLiteral("Name"));
        int row = 1;
        // This order differs from both sorted results, so neither click can pass by leaving the
        // rows alone. Row 0 holds the heading and must stay out of the sort.
        for (const char* name : {"Berg", "Cramer", "Albers"})
            grid->setCell(0, row++, QString::fromLatin1(name));
    };
    frame.resize(600, 400);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    frame.fillGrid();
    const auto [once, twice] = morvek::test::clickGridHeaderTwice(frame.Grid, 0);
    EXPECT_EQ(once, (QStringList{"Albers", "Berg", "Cramer"}));
    EXPECT_EQ(twice, (QStringList{"Cramer", "Berg", "Albers"}));
}
