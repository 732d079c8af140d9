#include "foundation/ParamsUnit.h"
#include "foundation/TableUnit.h"
#include "shell/WordWrapUnit.h"
#include "tests/support/GridMouse.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

using namespace WordWrapUnit;

namespace {

// A grid with one fixed header row and no fixed column, filled row by row; each data row gets an object.
class GridTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(800, 600);
        grid = new TStringGrid(window.get());
        grid->setGeometry(0, 0, 780, 580);
        grid->setFixedCols(0);
    }

    void fill(const std::vector<QStringList>& rows)
    {
        grid->setColCount(static_cast<int>(rows.front().size()));
        grid->setRowCount(static_cast<int>(rows.size()) + 1);
        objects.clear();
        for (int c = 0; c < grid->colCount(); ++c)
            grid->setCell(c, 0, QStringLiteral("H%1").arg(c));
        for (std::size_t r = 0; r < rows.size(); ++r) {
            objects.push_back(std::make_unique<TObject>());
            for (int c = 0; c < grid->colCount(); ++c)
                grid->setCell(c, static_cast<int>(r) + 1, rows[r].at(c));
            grid->setObject(0, static_cast<int>(r) + 1, objects.back().get());
        }
    }

    // Shows the window with the grid's mouse releases handled as the program's lists have them, so a header
    // click sorts; false when the window did not come up.
    bool showSortingOnHeaderClicks()
    {
        QObject::connect(grid, &TStringGrid::mouseUp, grid,
                         [this](Qt::MouseButton button, int x, int y) { handleGridMouseUp(grid, button, x, y); });
        window->show();
        return QTest::qWaitForWindowExposed(window.get());
    }

    QStringList column(int c) const
    {
        QStringList texts;
        for (int r = grid->fixedRows(); r < grid->rowCount(); ++r)
            texts.append(grid->cell(c, r));
        return texts;
    }

    std::unique_ptr<QWidget> window;
    TStringGrid* grid = nullptr;
    std::vector<std::unique_ptr<TObject>> objects;
};

} // namespace

TEST_F(GridTest, CellsGrowAndShrinkWithTheGrid)
{
    grid->setColCount(3);
    grid->setRowCount(2);
    grid->setCell(2, 1, QStringLiteral("c"));
    grid->setCell(0, 1, QStringLiteral("a"));
    EXPECT_EQ(grid->cell(1, 1), QString());
    EXPECT_EQ(grid->cell(2, 1), QStringLiteral("c"));
    EXPECT_EQ(grid->cell(3, 1), QString());
    grid->setCell(1, 1, QStringLiteral("x\x1Fy"));
    EXPECT_EQ(grid->cell(1, 1), QStringLiteral("x y"));
    EXPECT_EQ(grid->cell(2, 1), QStringLiteral("c"));
    grid->setColCount(2);
    grid->setColCount(3);
    EXPECT_EQ(grid->cell(2, 1), QString());
    EXPECT_EQ(grid->cell(1, 1), QStringLiteral("x y"));

    // A row read whole holds what its cells hold; a fresh row written whole drops empty cells at its end and
    // anything beyond the last column.
    grid->setRowCount(4);
    grid->setCells(2, 0, {QStringLiteral("p"), QString(), QStringLiteral("q\x1Fr"), QStringLiteral("beyond")});
    grid->setCells(3, 0, {QStringLiteral("s"), QString(), QString()});
    for (int r = 0; r < grid->rowCount(); ++r) {
        const QStringList cells = grid->rowCells(r);
        for (int c = 0; c < grid->colCount(); ++c)
            EXPECT_EQ(c < cells.size() ? cells.at(c) : QString(), grid->cell(c, r)) << r << "/" << c;
    }
    EXPECT_EQ(grid->rowCells(2), (QStringList{"p", "", "q r"}));
    EXPECT_EQ(grid->rowCells(3), QStringList{"s"});
    EXPECT_TRUE(grid->rowCells(4).isEmpty());
}

TEST_F(GridTest, SortPadsNumbersAndTogglesOnTheSecondClick)
{
    fill({{"2"}, {"10"}, {"1"}});
    TObject* of10 = objects[1].get();
    sortGridByColumn(grid, 0, true);
    EXPECT_EQ(column(0), QStringList({"1", "2", "10"}));
    EXPECT_EQ(grid->object(0, 3), of10);
    sortGridByColumn(grid, 0, true);
    EXPECT_EQ(column(0), QStringList({"10", "2", "1"}));
    sortGridByColumn(grid, 0, false);
    EXPECT_EQ(column(0), QStringList({"1", "2", "10"}));
    sortGridByColumn(grid, 0, false); // without toggling an ascending column stays
    EXPECT_EQ(column(0), QStringList({"1", "2", "10"}));
    sortGridByColumn(grid, 5, true);
    EXPECT_EQ(column(0), QStringList({"1", "2", "10"}));
}

TEST_F(GridTest, SortIsStableAndTogglesWithEqualCells)
{
    fill({{"5", "first"}, {"5", "second"}, {"1", "third"}, {"B", "b"}, {"a", "a"}});
    sortGridByColumn(grid, 0, true);
    EXPECT_EQ(column(1), QStringList({"third", "first", "second", "a", "b"}));
    sortGridByColumn(grid, 0, true);
    EXPECT_EQ(column(1), QStringList({"b", "a", "first", "second", "third"}));
    sortGridByColumn(grid, 0, true);
    EXPECT_EQ(column(1), QStringList({"third", "first", "second", "a", "b"}));
}

// An empty cell goes after every letter ascending and before them descending, in a column of dates too; the
// letter it once stood for sorts among the y.
TEST_F(GridTest, EmptyCellSortsAfterEveryLetter)
{
    const struct
    {
        std::vector<const char*> given, ascending;
    } cases[] = {
        {{"zebra", "", "Apfel", "Yak"}, {"Apfel", "Yak", "zebra", ""}},
        {{"b", "", "a", "z", "0"}, {"0", "a", "b", "z", ""}},
        {{"", "\u00FF", "Zorn", "yo"}, {"\u00FF", "yo", "Zorn", ""}},
        {{"02.01.2024", "", "01.01.2024"}, {"01.01.2024", "02.01.2024", ""}},
        {{"", ""}, {"", ""}},
    };
    for (const auto& c : cases) {
        QStringList expected;
        std::vector<QStringList> rows;
        for (const char* text : c.given)
            rows.push_back({QString::fromUtf8(text)});
        for (const char* text : c.ascending)
            expected << QString::fromUtf8(text);
        SCOPED_TRACE(expected.join(QLatin1Char('|')).toStdString());
        fill(rows);
        sortGridByColumn(grid, 0, false);
        EXPECT_EQ(column(0), expected);
        sortGridByColumn(grid, 0, true);
        std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(column(0), expected);
    }
}

TEST_F(GridTest, HeaderClickSortsOnlyWithAOneRowSelection)
{
    fill({{"b", "2"}, {"a", "1"}});
    window->show();
    QHeaderView* header = grid->horizontalHeader();
    const QPoint onSecond =
        header->geometry().topLeft() + QPoint(header->sectionViewportPosition(1) + 5, header->height() / 2);
    ASSERT_TRUE(grid->isOverHeader(onSecond));
    selectGridRow(grid, 1);
    handleGridMouseUp(grid, Qt::LeftButton, onSecond.x(), onSecond.y());
    EXPECT_EQ(column(1), QStringList({"1", "2"}));
    handleGridMouseUp(grid, Qt::LeftButton, onSecond.x(), onSecond.y());
    EXPECT_EQ(column(1), QStringList({"2", "1"}));

    // A right click makes the data row under the mouse the current row.
    const QRect secondRow = grid->visualRect(grid->model()->index(1, 0));
    const QPoint onRow = grid->viewport()->mapTo(grid, secondRow.center());
    handleGridMouseUp(grid, Qt::RightButton, onRow.x(), onRow.y());
    EXPECT_EQ(grid->row(), 2);
    selectGridRow(grid, 1);
    selectGridRowAtMouse(grid, onRow.x(), onRow.y());
    EXPECT_EQ(grid->row(), 2);

    grid->setGridSelection({0, 1, 1, 2});
    handleGridMouseUp(grid, Qt::LeftButton, onSecond.x(), onSecond.y());
    EXPECT_EQ(column(1), QStringList({"2", "1"}));
}

// Real mouse input on the header's viewport, where the header takes it: a click sorts; dragging a column's edge
// resizes the column and sorts nothing.
TEST_F(GridTest, HeaderClicksSortButDraggingAColumnsEdgeDoesNot)
{
    fill({{"b", "2"}, {"a", "1"}, {"c", "3"}});
    ASSERT_TRUE(showSortingOnHeaderClicks());
    selectGridRow(grid, 1);
    QHeaderView* header = grid->horizontalHeader();
    const int width = header->sectionSize(0);
    morvek::test::dragGridColumnEdge(grid, 0, 30);
    EXPECT_GT(header->sectionSize(0), width);
    EXPECT_EQ(column(0), QStringList({"b", "a", "c"}));

    morvek::test::clickGridHeader(grid, 0);
    EXPECT_EQ(column(0), QStringList({"a", "b", "c"}));
    morvek::test::clickGridHeader(grid, 0);
    EXPECT_EQ(column(0), QStringList({"c", "b", "a"}));
}

// A row clicked on the viewport stays the selected and current one through header clicks in both directions:
// the buttons beside a grid act on the current row.
TEST_F(GridTest, ASortKeepsTheClickedRecordSelected)
{
    fill({{"c", "3"}, {"a", "1"}, {"d", "4"}, {"b", "2"}});
    ASSERT_TRUE(showSortingOnHeaderClicks());
    morvek::test::clickGridRow(grid, 4);
    TObject* chosen = objects[3].get();
    ASSERT_EQ(grid->object(0, grid->row()), chosen);
    for (const int col : {0, 0, 1}) {
        morvek::test::clickGridHeader(grid, col);
        SCOPED_TRACE(column(col).join(QLatin1Char(',')).toStdString());
        const int row = grid->row();
        EXPECT_EQ(grid->object(0, row), chosen);
        EXPECT_EQ(grid->gridSelection().top, row);
        EXPECT_EQ(grid->gridSelection().bottom, row);
        EXPECT_TRUE(grid->selectionModel()->isRowSelected(row - grid->fixedRows(), {}));
        EXPECT_EQ(grid->selectionModel()->selectedRows().size(), 1);
    }
}

// A column of dates as the lists show them sorts by date, in the user's date order and with a time after the
// date; a column that is not all dates sorts by its text.
TEST_F(GridTest, DatesSortByDateNotByTheirText)
{
    const QString oldOrder = ParamsUnit::dateOrderPattern();
    const struct
    {
        const char* order;
        QStringList cells;
        QStringList ascending;
    } cases[] = {
        {"d/m/y",
         {"01/05/2024", "", "17/09/2024", "09/10/2024", "01/10/2024", "31/12/2023"},
         {"31/12/2023", "01/05/2024", "17/09/2024", "01/10/2024", "09/10/2024", ""}},
        {"d.m.y",
         {"17.09.2024 08:15", "01.10.2023 12:00", "17.09.2024 07:05"},
         {"01.10.2023 12:00", "17.09.2024 07:05", "17.09.2024 08:15"}},
        {"m/d/y", {"01/15/2024", "12/01/2023", "09/17/2024"}, {"12/01/2023", "01/15/2024", "09/17/2024"}},
        {"d/m/y", {"17/09/2024", "Lager", "01/10/2024"}, {"01/10/2024", "17/09/2024", "Lager"}},
    };
    ASSERT_TRUE(showSortingOnHeaderClicks());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cells.join(QLatin1Char(',')).toStdString());
        ParamsUnit::setDateOrder(QString::fromLatin1(c.order));
        std::vector<QStringList> rows;
        for (const QString& cell : c.cells)
            rows.push_back({cell});
        fill(rows);
        morvek::test::clickGridRow(grid, 1);
        const auto [once, twice] = morvek::test::clickGridHeaderTwice(grid, 0);
        EXPECT_EQ(once, c.ascending);
        EXPECT_EQ(twice, morvek::test::reversed(c.ascending));
    }
    ParamsUnit::setDateOrder(oldOrder);
}

// A row made current in code is the selected one, shown selected across the whole row.
TEST_F(GridTest, ACurrentRowSetInCodeIsSelectedWhole)
{
    fill({{"a", "1", "x"}, {"b", "2", "y"}});
    grid->setRow(2);
    EXPECT_EQ(grid->gridSelection().top, 2);
    EXPECT_EQ(grid->gridSelection().bottom, 2);
    EXPECT_EQ(grid->selectionModel()->selectedIndexes().size(), 3);
    EXPECT_TRUE(grid->selectionModel()->isRowSelected(1, {}));
    grid->setGridSelection({1, 1, 1, 1});
    EXPECT_TRUE(grid->selectionModel()->isRowSelected(0, {})) << "one cell named, the whole row shown";
    clearGridSelection(grid);
    EXPECT_FALSE(grid->selectionModel()->hasSelection());
    EXPECT_EQ(grid->row(), 2) << "the row stays current";
}

TEST_F(GridTest, RowsAreFoundSelectedAndCleared)
{
    fill({{"a", "1"}, {"b", "2"}, {"c", "3"}});
    EXPECT_EQ(findGridRowByObject(grid, objects[1].get()), 2);
    EXPECT_EQ(findGridRowByObject(grid, nullptr), 0);
    TObject stranger;
    EXPECT_EQ(findGridRowByObject(grid, &stranger), -1);

    EXPECT_FALSE(selectGridRow(grid, 0));
    EXPECT_FALSE(selectGridRow(grid, 4));
    ASSERT_TRUE(selectGridRow(grid, 3));
    EXPECT_EQ(grid->gridSelection(), (TGridRect{0, 3, 1, 3}));
    EXPECT_EQ(getGridRowObject(grid), objects[2].get());
    bool fixed = true;
    EXPECT_EQ(getGridRow(grid, fixed), 3);
    EXPECT_FALSE(fixed);
    QWidget other;
    EXPECT_EQ(getGridRow(&other, fixed), 0);

    clearGrid(grid);
    EXPECT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(grid->cell(0, 1), QString());
    EXPECT_EQ(grid->object(0, 1), nullptr);
    EXPECT_EQ(grid->cell(0, 0), QStringLiteral("H0"));
    EXPECT_EQ(grid->gridSelection(), TGridRect{});
}

TEST_F(GridTest, SplitKeyNumberCellsExpandsRangesAndRepeatsTheRow)
{
    fill({{"ES 3-5, 9", "door"}, {"5-3,a-b, -5", "cabinet"}, {"7", "gate"}});
    splitKeyNumberCells(grid, 0);
    EXPECT_EQ(column(0), QStringList({"3", "4", "5", "9", "5-3", "a-b", "-5", "7"}));
    EXPECT_EQ(column(1), QStringList({"door", "door", "door", "door", "cabinet", "cabinet", "cabinet", "gate"}));
    EXPECT_EQ(grid->object(0, 1), objects[0].get());
    EXPECT_EQ(grid->object(0, 2), nullptr); // objects are not copied
    EXPECT_EQ(grid->object(0, 5), objects[1].get());
}

TEST_F(GridTest, HugeRangesStayOneItem)
{
    EXPECT_EQ(expandNumberRange(QStringLiteral("1-20000")), QStringList({"1-20000"}));
    EXPECT_EQ(expandNumberRange(QStringLiteral("1-10000")).size(), 10000);
    EXPECT_EQ(expandNumberRange(QStringLiteral("99999999999999999999-1")), QStringList({"99999999999999999999-1"}));
    EXPECT_EQ(expandNumberRange(QStringLiteral("007-9")), QStringList({"7", "8", "9"}));
    EXPECT_EQ(expandNumberRange(QStringLiteral("4-")), QStringList({"4-"}));
}

TEST_F(GridTest, AutoSizeStopsAtTheMaximum)
{
    const QFontMetrics metrics(grid->font());
    QString wide;
    while (metrics.horizontalAdvance(wide) < 500)
        wide += QLatin1Char('W');
    fill({{wide, "ab"}, {"x", "abc"}});
    autoSizeGridColumns(grid, false, 300);
    EXPECT_EQ(grid->colWidth(0), 308);
    // Measured from the advances of the characters: never narrower than the laid-out text, at most a pixel or two
    // wider.
    const int laidOut = std::max(metrics.horizontalAdvance("abc"), metrics.horizontalAdvance("H1")) + 8;
    EXPECT_GE(grid->colWidth(1), laidOut);
    EXPECT_LE(grid->colWidth(1), laidOut + 2);

    autoSizeGridColumns(grid, true, 300);
    EXPECT_EQ(grid->colWidth(1), grid->width() - 308 - 2 * 2 - 20);

    TStringGrid orphan;
    orphan.setColWidth(0, 17);
    autoSizeGridColumns(&orphan, false, 300);
    EXPECT_EQ(orphan.colWidth(0), 17);
}

// Sized in the report windows' font, each column holds its longest text whole as laid out, kerned pairs, umlauts
// and digits included.
TEST_F(GridTest, AutoSizedColumnsHoldTheirTextsWhole)
{
    QFont windowFont(QStringLiteral("Verdana"));
    windowFont.setPixelSize(13);
    grid->setFont(windowFont);
    const std::vector<QStringList> rows{{"AVAWAY Tür 1.017", "Hörsaalgebäude Süd", "Ömer Öztürk-Wałęsa"},
                                        {"To Ty Va Wo", "LTA yj 0123456789", "ffi fl ß Æ œ"}};
    fill(rows);
    autoSizeGridColumns(grid, false, 300);
    const QFontMetrics metrics(grid->font());
    for (int c = 0; c < grid->colCount(); ++c)
        for (const QStringList& row : rows)
            EXPECT_GE(grid->colWidth(c), metrics.horizontalAdvance(row.at(c)) + 8) << row.at(c).toStdString();
}

// Rows the grid does not hold: read from their source below the held title row, sized by the texts the source
// names (not row by row), refusing texts, and gone once the grid is given a row count again.
TEST_F(GridTest, RowsOfASourceAreReadSizedAndEnded)
{
    class Source : public TGridRowSource
    {
    public:
        int rowCount() const override { return 1000000; }
        int colCount() const override { return 2; }
        QString headerText(int) const override { return {}; }
        QString cellText(int row, int col) const override
        {
            ++asked;
            return QStringLiteral("%1:%2").arg(col).arg(row % 3 == 0 ? QStringLiteral("WWWWWWWWWW")
                                                                     : QStringLiteral("i"));
        }
        void visitColumnTexts(int col, const std::function<void(QStringView)>& visit) const override
        {
            visit(cellText(0, col));
            visit(cellText(1, col));
        }
        mutable int asked = 0;
    };
    grid->setColCount(2);
    grid->setRowCount(1);
    grid->setCells(0, 0, {"A", "B"});
    const auto source = std::make_shared<Source>();
    grid->setRowSource(source);
    EXPECT_EQ(grid->rowCount(), 1000001);
    EXPECT_EQ(grid->cell(1, 0), QStringLiteral("B"));
    EXPECT_EQ(grid->cell(1, 4), QStringLiteral("1:WWWWWWWWWW"));
    EXPECT_EQ(grid->rowCells(2), QStringList({"0:i", "1:i"}));
    EXPECT_EQ(grid->model()->data(grid->model()->index(3, 1)).toString(), QStringLiteral("1:WWWWWWWWWW"));
    grid->setCell(0, 5, QStringLiteral("x"));
    EXPECT_EQ(grid->cell(0, 5), QStringLiteral("0:i"));

    source->asked = 0;
    autoSizeGridColumns(grid, false, 300);
    EXPECT_LT(source->asked, 10);
    EXPECT_GE(grid->colWidth(1), QFontMetrics(grid->font()).horizontalAdvance(QStringLiteral("1:WWWWWWWWWW")) + 8);

    grid->setRowCount(3);
    EXPECT_EQ(grid->rowSource(), nullptr);
    EXPECT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(grid->cell(0, 0), QStringLiteral("A"));
    EXPECT_EQ(grid->cell(0, 2), QString());
}

TEST_F(GridTest, TableAndGridConvertBothWays)
{
    TTable table;
    table.setCellText(0, 0, QStringLiteral("Key"));
    table.setCellText(1, 0, QStringLiteral("Holder"));
    table.getRow(0)->kind = rkHeader;
    table.setCellText(0, 1, QStringLiteral("K-1"));
    table.setCellText(1, 1, QStringLiteral("Berg"));
    table.setCellText(0, 2, QStringLiteral("K-2"));
    table.getRow(2)->setCellInteger(2, 42);
    grid->setColCount(6);
    grid->setRowCount(9);
    grid->setCell(5, 8, QStringLiteral("stale"));

    tableToGrid(&table, grid, 0, 0, true, true);
    EXPECT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(grid->colCount(), 3);
    EXPECT_EQ(grid->cell(0, 1), QStringLiteral(" K-1"));
    EXPECT_EQ(grid->cell(1, 2), QString());
    EXPECT_EQ(grid->cell(2, 2), QStringLiteral(" 42"));
    EXPECT_EQ(grid->object(0, 2), table.at(2));

    TTable back;
    ASSERT_TRUE(gridToTable(grid, &back, 0, 0, false));
    ASSERT_EQ(back.count(), 3);
    EXPECT_EQ(back.at(1)->getCellText(0), QStringLiteral("K-1"));
    EXPECT_EQ(back.at(2)->getCellText(2), QStringLiteral("42"));
    EXPECT_EQ(back.at(0)->count(), 3);
    // The fixed row heads the table, so that a print repeats it on each page.
    EXPECT_EQ(back.headerRowCount(), 1);

    selectGridRow(grid, 2);
    TTable selected;
    gridToTable(grid, &selected, 1, 0, true);
    ASSERT_EQ(selected.count(), 2); // the header row and the selected row
    EXPECT_EQ(selected.at(1)->getCellText(1), QStringLiteral("42"));
    EXPECT_FALSE(gridToTable(nullptr, &selected, 0, 0, false));
    EXPECT_FALSE(gridToTable(grid, nullptr, 0, 0, false));
}

TEST_F(GridTest, TiltTransposesTheDataArea)
{
    grid->setFixedCols(1);
    fill({{"r1", "a", "b"}, {"r2", "c", "d"}});
    tiltGrid(grid, 1, 1);
    EXPECT_EQ(column(1), QStringList({"a", "b"}));
    EXPECT_EQ(column(2), QStringList({"c", "d"}));
    EXPECT_EQ(column(0), QStringList({"r1", "r2"}));

    // A start cell below the diagonal first gets columns inserted in front of it.
    fill({{"r1", "a", "b"}, {"r2", "c", "d"}});
    tiltGrid(grid, 1, 2);
    EXPECT_EQ(grid->colCount(), 4);
    EXPECT_EQ(grid->rowCount(), 4);
}

TEST_F(GridTest, InsertedRowsKeepTheFixedColumns)
{
    grid->setFixedCols(1);
    fill({{"1", "a"}, {"2", "b"}});
    insertGridRows(grid, 2, 2, true);
    EXPECT_EQ(column(0), QStringList({"1", "2", "", ""}));
    EXPECT_EQ(column(1), QStringList({"a", "", "", "b"}));
    EXPECT_EQ(grid->object(1, 4), nullptr);
    insertGridColumns(grid, 1, 1, true);
    EXPECT_EQ(grid->cell(1, 0), QStringLiteral("H1"));
    EXPECT_EQ(grid->cell(2, 1), QStringLiteral("a"));
    EXPECT_EQ(grid->cell(1, 1), QString());

    TStringGrid* copy = nullptr;
    copyGrid(grid, copy);
    std::unique_ptr<TStringGrid> owned(copy);
    EXPECT_EQ(copy->rowCount(), grid->rowCount());
    EXPECT_EQ(copy->fixedCols(), 1);
    EXPECT_EQ(copy->cell(2, 4), QStringLiteral("b"));
    EXPECT_EQ(copy->object(0, 1), grid->object(0, 1));
}

// A text too long for its column is cut with an ellipsis; one that ends in a part in brackets (what tells a namesake
// or a copy apart) keeps that part whole and is cut before it, where the width leaves room for a piece of the rest.
TEST(FittedCellText, KeepsTheBracketedEndWhereTheWidthLeavesRoomForIt)
{
    const QFontMetricsF metrics(QFont(QStringLiteral("DejaVu Sans"), 10));
    const QChar ellipsis(0x2026);
    const struct
    {
        const char* text;
        const char* room; // the column is as wide as this text
        const char* kept; // the end kept whole; none: cut at the end as any text
    } cases[] = {
        {"Abendroth, Heinrich (Botanik, Nr. 4)", "Abendroth, Heinrich (Botanik, Nr. 4)", nullptr},
        {"Abendroth, Heinrich (Botanik, Nr. 4)", "Abendroth, Hei (Botanik, Nr. 4)", " (Botanik, Nr. 4)"},
        {"Abendroth, Heinrich (Botanik, Nr. 4)", "Abe (Botanik, Nr. 4)", " (Botanik, Nr. 4)"},
        {"Meier, Jan (Bau (Nord), Nr. 1)", "Meier (Bau (Nord), Nr. 1)", " (Bau (Nord), Nr. 1)"},
        // Too narrow for the part in brackets and a piece of the rest, no part in brackets, or nothing before it:
        // cut at the end.
        {"Abendroth, Heinrich (Botanik, Nr. 4)", "Abendroth (Bot", nullptr},
        {"Abendroth, Heinrich (Botanik, Nr. 4)", "\u2026 (Botanik, Nr. 4)", nullptr},
        {"Schließanlage Verwaltung und Hörsaal", "Schließanlage", nullptr},
        {" (Botanik, Nr. 4)", " (Bota", nullptr},
        {"Abendroth, Heinrich (Botanik", "Abendroth (B", nullptr},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const qreal width = std::ceil(metrics.horizontalAdvance(QString::fromUtf8(c.room)));
        const QString shown = fittedCellText(text, metrics, width);
        SCOPED_TRACE(text.toStdString() + " in " + c.room + ": " + shown.toStdString());
        EXPECT_LE(metrics.horizontalAdvance(shown), width);
        if (metrics.horizontalAdvance(text) <= width) {
            EXPECT_EQ(shown, text);
        } else if (!c.kept) {
            EXPECT_EQ(shown, metrics.elidedText(text, Qt::ElideRight, width));
        } else {
            const QString kept = QString::fromUtf8(c.kept);
            ASSERT_TRUE(shown.endsWith(QString(ellipsis) + kept));
            const QString piece = shown.chopped(kept.size() + 1);
            EXPECT_FALSE(piece.isEmpty());
            EXPECT_TRUE(text.startsWith(piece));
        }
    }
}
