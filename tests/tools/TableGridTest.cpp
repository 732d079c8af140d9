#include "foundation/TableUnit.h"
#include "tools/BasketWinLogic.h"
#include "tools/TableGridUnit.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

std::vector<int> rowsOf(const TIntegerList* list)
{
    std::vector<int> rows;
    for (int i = 0; list && i < list->count(); ++i)
        rows.push_back(list->get(i));
    return rows;
}

// A table of n rows "r0".."r<n-1>" in column 0 with one fixed row.
TTable* numberedTable(int n)
{
    auto* table = new TTable();
    for (int r = 0; r < n; ++r)
        table->setCellText(0, r, QStringLiteral("r%1").arg(r));
    table->fixedRows = 1;
    return table;
}

TEST(TableGridTest, GridSizeFollowsTheTableWithAtLeastOneCellAndClampedFixedCounts)
{
    TTableGrid grid;
    EXPECT_EQ(grid.rowCount(), 1);
    EXPECT_EQ(grid.colCount(), 1);

    auto* table = new TTable();
    table->setCellText(0, 0, QStringLiteral("only"));
    table->fixedRows = 2;
    table->fixedCols = 3;
    grid.setTable(table, true, true);
    EXPECT_EQ(grid.rowCount(), 1);
    EXPECT_EQ(grid.fixedRows(), 1);
    EXPECT_EQ(grid.fixedCols(), 1);

    table->setCellText(4, 2, QStringLiteral("wide"));
    grid.refresh(false);
    EXPECT_EQ(grid.rowCount(), 3);
    EXPECT_EQ(grid.colCount(), 5);
    EXPECT_EQ(grid.fixedRows(), 2);
}

TEST(TableGridTest, MarkingByClicksRangesAndCtrlClicks)
{
    TTableGrid grid;
    grid.rangeSelect = true;
    grid.setTable(numberedTable(8), true, true);
    EXPECT_EQ(grid.getMarkedRows(), nullptr) << "no marks give no list, not an empty one";

    grid.GridMouseDown(3, Qt::NoModifier);
    grid.GridClick();
    EXPECT_EQ(grid.markMode(), 1);
    EXPECT_EQ(rowsOf(grid.getMarkedRows().get()), std::vector<int>({3}));

    // Ctrl-click 5 with 3 current marks both; Ctrl-clicking both again leaves mode 2 and nothing marked.
    grid.GridMouseDown(5, Qt::ControlModifier);
    EXPECT_EQ(rowsOf(grid.getMarkedRows().get()), std::vector<int>({3, 5}));
    EXPECT_TRUE(grid.isRowMarked(5));
    EXPECT_FALSE(grid.isRowMarked(4));
    grid.GridMouseDown(3, Qt::ControlModifier);
    grid.GridMouseDown(5, Qt::ControlModifier);
    EXPECT_EQ(grid.markMode(), 2);
    EXPECT_EQ(grid.getMarkedRows(), nullptr);
    grid.GridMouseDown(6, Qt::NoModifier);
    grid.GridClick();
    EXPECT_EQ(rowsOf(grid.getMarkedRows().get()), std::vector<int>({6}));

    grid.markRange(6, 0);
    EXPECT_EQ(rowsOf(grid.getMarkedRows().get()), std::vector<int>({1, 2, 3, 4, 5, 6}));
    grid.markAll();
    EXPECT_EQ(grid.getMarkedRows()->count(), 7);
    EXPECT_FALSE(grid.isRowMarked(0)) << "a fixed row is never marked";

    // Setting the table already shown changes only the ownership and keeps the marks.
    grid.setTable(grid.table(), true, false);
    EXPECT_EQ(grid.getMarkedRows()->count(), 7);
    grid.clearMarks();
    EXPECT_EQ(grid.markMode(), 0);
    EXPECT_EQ(grid.getMarkedRows(), nullptr);
}

// Mouse clicks as a person makes them: a double click opens the editor of an editable cell, and on any
// cell reports the double click; a plain click selects, a Ctrl click marks without moving the selection.
TEST(TableGridTest, DoubleClickAndClicksThroughTheMouse)
{
    TTableGrid grid;
    grid.rangeSelect = true;
    TTable* table = numberedTable(6);
    for (int r = 1; r < 6; ++r)
        table->setCellText(1, r, QStringLiteral("n%1").arg(r));
    grid.setTable(table, true, true);
    grid.setColumnEditable(1, true);
    grid.resize(400, 300);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    QSignalSpy doubleClicks(&grid, &QAbstractItemView::doubleClicked);
    // The header row is the view's header: grid row r is model row r - 1.
    const auto centre = [&](int col, int row) {
        return grid.visualRect(grid.model()->index(row - grid.fixedRows(), col)).center();
    };

    // A double click reaches the view as a click and then the double click itself.
    const auto doubleClick = [&](int col, int row) {
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, centre(col, row));
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, centre(col, row));
    };
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, centre(0, 2));
    EXPECT_EQ(grid.currentGridRow(), 2);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ControlModifier, centre(0, 4));
    EXPECT_EQ(grid.currentGridRow(), 2) << "a Ctrl click marks only";
    EXPECT_EQ(rowsOf(grid.getMarkedRows().get()), std::vector<int>({2, 4}));

    doubleClick(0, 3);
    EXPECT_EQ(doubleClicks.count(), 1);
    const auto openEditor = [&] {
        for (auto* edit : grid.viewport()->findChildren<QLineEdit*>())
            if (edit->isVisible())
                return edit;
        return static_cast<QLineEdit*>(nullptr);
    };
    EXPECT_EQ(openEditor(), nullptr) << "the first column is not editable";
    doubleClick(1, 3);
    QLineEdit* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("n3"));
}

// Clicks on a cell of a column cut at the right edge, left and right, choose its row and leave the view where it
// is, also once the view's delayed scroll after a press would have come: the first columns stay in view.
TEST(TableGridTest, AClickInAColumnCutAtTheEdgeDoesNotScrollAside)
{
    QWidget window;
    window.resize(520, 300);
    auto* grid = new TTableGrid(&window);
    grid->setGeometry(0, 0, 500, 300);
    auto* table = new TTable();
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 8; ++c)
            table->setCellText(c, r, QStringLiteral("row %1 column %2 ....").arg(r).arg(c));
    table->fixedRows = 1;
    grid->setTable(table, true, true);
    grid->fitColumnWidths(true, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const int cut = grid->columnAt(grid->viewport()->width() - 2);
    ASSERT_GT(cut, 0);
    ASSERT_GT(grid->columnViewportPosition(cut) + grid->columnWidth(cut), grid->viewport()->width());
    const auto inCut = [&](int row) {
        const QRect cell = grid->visualRect(grid->model()->index(row - grid->fixedRows(), cut));
        return QPoint((cell.left() + grid->viewport()->width()) / 2, cell.center().y());
    };
    for (const auto& [button, row] : {std::pair{Qt::LeftButton, 2}, std::pair{Qt::RightButton, 3}}) {
        SCOPED_TRACE(row);
        QTest::mouseClick(grid->viewport(), button, Qt::NoModifier, inCut(row));
        QTest::qWait(QApplication::doubleClickInterval() + 150);
        EXPECT_EQ(grid->currentGridRow(), row);
        EXPECT_EQ(grid->horizontalScrollBar()->value(), 0);
    }
}

TEST(TableGridTest, DeleteRowsRemovesExactlyTheListedRows)
{
    TTableGrid grid;
    grid.setTable(numberedTable(8), true, true);
    grid.markAll();
    TIntegerList rows;
    rows.add(5);
    rows.add(3);
    grid.deleteRows(&rows);
    QStringList left;
    for (int r = 0; r < grid.table()->count(); ++r)
        left << grid.table()->at(r)->getCellText(0);
    EXPECT_EQ(left, QStringList({"r0", "r1", "r2", "r4", "r6", "r7"}));
    EXPECT_EQ(grid.rowCount(), 6);
    EXPECT_EQ(grid.getMarkedRows(), nullptr);
}

TEST(TableGridTest, ColumnWidthIsTheWidestMeasuredCellCappedAtTheMaximum)
{
    QWidget parent;
    auto* grid = new TTableGrid(&parent);
    auto* table = new TTable();
    table->setCellText(0, 0, QString(200, QLatin1Char('W')));
    table->setCellText(1, 0, QStringLiteral("ab"));
    TTableCell* hidden = table->getRow(1)->getCell(1);
    hidden->text = QString(200, QLatin1Char('W'));
    hidden->hidden = true;
    grid->setTable(table, true, true);
    EXPECT_EQ(grid->measureColumn(0, 300), 300 + 12);
    const int ab = QFontMetrics(grid->font()).horizontalAdvance(QStringLiteral("ab"));
    // Single advances summed unrounded come within a pixel of the laid-out text.
    EXPECT_NEAR(grid->measureColumn(1, 300), ab + 12, 1) << "hidden cells are not measured";
    table->getRow(0)->getCell(1)->bold = true;
    EXPECT_NEAR(grid->measureColumn(1, 300), ab + ab / 8 + 12, 1);

    // Numbers and dates count as their texts, each value measured once: the widest counts wherever it stands.
    for (int r = 0; r < 4; ++r)
        table->getRow(r)->setCellInteger(2, r == 2 ? 1234567 : 7);
    table->getRow(3)->setCellDate(3, 45000.0);
    grid->refresh(false);
    const QFontMetrics metrics(grid->font());
    EXPECT_NEAR(grid->measureColumn(2, 300), metrics.horizontalAdvance(QStringLiteral("1234567")) + 12, 1);
    EXPECT_NEAR(grid->measureColumn(3, 300), metrics.horizontalAdvance(table->getCell(3, 3)->getText()) + 12, 1);
}

// A fitted column holds its text whole as the grid draws it (from the cell's left inset), in plain and in bold:
// single-character advances summed must not come out short of the laid-out text.
TEST(TableGridTest, AFittedColumnHoldsItsLongestTextWhole)
{
    QWidget parent;
    // The report windows' font.
    QFont windowFont(QStringLiteral("Verdana"));
    windowFont.setPixelSize(13);
    parent.setFont(windowFont);
    auto* grid = new TTableGrid(&parent);
    auto* table = new TTable();
    const QString text = QString::fromUtf8("Schließanlage Verwaltung und Hörsaalgebäude");
    table->setCellText(0, 0, text);
    table->setCellText(1, 0, text);
    table->getRow(0)->getCell(1)->bold = true;
    grid->setTable(table, true, true);
    QFont bold = grid->font();
    bold.setBold(true);
    for (const auto& [col, font] : {std::pair{0, grid->font()}, std::pair{1, bold}}) {
        const int drawn = QFontMetrics(font).horizontalAdvance(text);
        // The text starts 6 pixels into the cell and keeps a pixel from the cell's edge.
        EXPECT_GE(grid->measureColumn(col, 500), drawn + 6 + 1) << col;
    }
    EXPECT_LE(grid->measureColumn(0, 500), QFontMetrics(grid->font()).horizontalAdvance(text) + 12 + 2);
    // A name and a number after a tab: the number is drawn right after an 8-pixel gap, 2 pixels from the edge.
    table->setCellText(2, 0, text + QStringLiteral("\t12"));
    grid->refresh(false);
    const QFontMetrics fm(grid->font());
    EXPECT_GE(grid->measureColumn(2, 500),
              6 + fm.horizontalAdvance(text) + 8 + fm.horizontalAdvance(QStringLiteral("12")) + 2);
}

// A column held to the maximum takes what a wide grid has to spare, as far as its text needs and the room goes;
// the last column then gets what is still left. A narrow grid keeps the maximum.
TEST(TableGridTest, ACappedColumnTakesTheRoomTheGridSpares)
{
    QWidget parent;
    auto* grid = new TTableGrid(&parent);
    auto* table = new TTable();
    const QString entry = QString::fromUtf8("GS Gebäude C1 2. OG [Studierendenwerk Seminarraum]  (Schließanlage Süd)");
    table->setCellText(0, 0, QStringLiteral("Schlüssel"));
    table->setCellText(1, 0, entry);
    table->setCellText(2, 0, QStringLiteral("1"));
    table->setCellText(3, 0, QString());
    grid->setTable(table, true, true);
    const int needed = grid->measureColumn(1, 2000);
    ASSERT_GT(needed, 300 + 12);
    const struct
    {
        int gridWidth;
        int column;
    } cases[] = {{1200, needed}, {needed + 200, needed}, {400, 300 + 12}};
    for (const auto& c : cases) {
        grid->resize(c.gridWidth, 200);
        grid->fitColumnWidths(true, 300);
        EXPECT_EQ(grid->columnWidth(1), c.column) << c.gridWidth;
        EXPECT_GE(grid->columnWidth(3), grid->measureColumn(3, 300)) << c.gridWidth;
    }
}

// A text longer than its column at the maximum width ends in "..." inside the cell: the cell's last pixels before
// the grid line stay the row's colour, no letter is cut there.
TEST(TableGridTest, ATextLongerThanItsCappedColumnEndsInsideTheCell)
{
    QWidget parent;
    auto* grid = new TTableGrid(&parent);
    auto* table = new TTable();
    table->setCellText(0, 0, QString::fromUtf8("Schließanlage Verwaltung und Hörsaalgebäude"));
    table->setCellText(1, 0, QStringLiteral("x"));
    grid->setTable(table, true, true);
    grid->resize(400, 200);
    grid->fitColumnWidths(false, 100);
    ASSERT_EQ(grid->columnWidth(0), 112);
    const QRect cell = grid->visualRect(grid->model()->index(0, 0));
    const QImage picture = grid->viewport()->grab().toImage();
    const QColor row = QColor::fromRgb(TableGridUnit::EvenRowColor);
    int inked = 0;
    for (int x = cell.left(); x < cell.right(); ++x)
        for (int y = cell.top(); y < cell.bottom(); ++y)
            inked += picture.pixelColor(x, y) != row ? 1 : 0;
    EXPECT_GT(inked, 50) << "the text is drawn";
    for (int x = cell.right() - 3; x < cell.right(); ++x)
        for (int y = cell.top(); y < cell.bottom(); ++y)
            EXPECT_EQ(picture.pixelColor(x, y), row) << x << ',' << y;
}

TEST(TableGridTest, ANameTabNumberTextSplitsIntoTwoParts)
{
    struct Case
    {
        const char* text;
        bool split;
        const char* head;
        const char* tail;
    } cases[] = {{"Meier\t12", true, "Meier", "12"},
                 {"Meier\t", true, "Meier", ""},
                 {"\t12", false, "\t12", ""},
                 {"Meier", false, "Meier", ""}};
    for (const Case& c : cases) {
        QString head, tail;
        EXPECT_EQ(TableGridUnit::splitTabText(QString::fromLatin1(c.text), head, tail), c.split) << c.text;
        EXPECT_EQ(head, QString::fromLatin1(c.head));
        EXPECT_EQ(tail, QString::fromLatin1(c.tail));
    }
}

// Rows of a source are made at each ask, and a view asks every painted cell for many roles: only the roles that
// show the cell's text make it.
TEST(TableGridTest, ARowSourceMakesACellOnlyForTheRolesThatShowIt)
{
    class Source : public TTableRowSource
    {
    public:
        int rowCount() const override { return 2; }
        int colCount() const override { return 1; }
        bool cellAt(int row, int, TTableCell& cell) const override
        {
            ++made;
            cell.kind = ckText;
            cell.text = QStringLiteral("s%1").arg(row);
            return true;
        }
        void visitColumnCells(int, const std::function<void(const TTableCell&)>&) const override {}
        mutable int made = 0;
    };
    TTableGrid grid;
    grid.setTable(numberedTable(1), true, true);
    const auto source = std::make_shared<Source>();
    grid.setRowSource(source);
    const QAbstractItemModel& model = *grid.model();
    const QModelIndex second = model.index(1, 0);
    for (const int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole)}) {
        source->made = 0;
        EXPECT_EQ(model.data(second, role).toString(), QStringLiteral("s1")) << role;
        EXPECT_EQ(source->made, 1) << role;
    }
    for (const int role :
         {int(Qt::DecorationRole), int(Qt::FontRole), int(Qt::TextAlignmentRole), int(Qt::BackgroundRole),
          int(Qt::ForegroundRole), int(Qt::CheckStateRole), int(Qt::SizeHintRole), int(Qt::AccessibleTextRole)}) {
        source->made = 0;
        EXPECT_FALSE(model.data(second, role).isValid()) << role;
        EXPECT_EQ(source->made, 0) << role;
    }
}

TEST(TableGridTest, MarkMembershipStaysFastWithAllOfManyRowsMarked)
{
    TTableGridMarks marks;
    marks.markAll(1, 200000);
    int marked = 0;
    for (int r = 0; r <= 200000; ++r)
        marked += marks.isRowMarked(r, -1, -1) ? 1 : 0;
    EXPECT_EQ(marked, 200000);
}

struct PlacementCase
{
    QRect main;
    QRect work;
    QRect basket;
    bool mainMoved;
    QRect mainAfter;
};

TEST(BasketPlacementTest, BasketGoesBesideTheMainWindowByTheFreeSpace)
{
    const QRect hd(0, 0, 1920, 1040);
    const PlacementCase cases[] = {
        // Room on the right: at most 830 wide, one pixel right of the main window.
        {QRect(0, 0, 1000, 800), hd, QRect(1001, 60, 830, 500), false, QRect(0, 0, 1000, 800)},
        // Room on the right below 830: the free width less 10.
        {QRect(0, 0, 1200, 800), hd, QRect(1201, 60, 710, 500), false, QRect(0, 0, 1200, 800)},
        // Room only on the left: ends one pixel left of the main window.
        {QRect(1000, 0, 920, 800), hd, QRect(169, 60, 830, 500), false, QRect(1000, 0, 920, 800)},
        // Split free space: the main window moves left, then the basket goes right.
        {QRect(400, 0, 1000, 800), hd, QRect(1089, 60, 822, 500), true, QRect(88, 0, 1000, 800)},
        // A wide main window on a wide work area is made 1350 wide, leaving 830 at the right.
        {QRect(0, 0, 2400, 1300), QRect(0, 0, 2560, 1400), QRect(1541, 195, 830, 500), true,
         QRect(190, 135, 1350, 1130)},
        // No room anywhere: overlaps the main window's right edge.
        {QRect(0, 0, 1280, 800), QRect(0, 0, 1280, 800), QRect(438, 60, 830, 500), false, QRect(0, 0, 1280, 800)},
    };
    for (const PlacementCase& c : cases) {
        const BasketWinUnit::TBasketPlacement p = BasketWinUnit::placeBasket(c.main, c.work, 830, 500);
        EXPECT_EQ(p.basket, c.basket) << c.main.x() << "," << c.main.width();
        EXPECT_EQ(p.mainMoved, c.mainMoved) << c.main.x() << "," << c.main.width();
        EXPECT_EQ(p.mainWindow, c.mainAfter) << c.main.x() << "," << c.main.width();
    }
}

TEST(BasketPlacementTest, HeightGrowsWithRowsBetweenSixAndTwenty)
{
    EXPECT_EQ(BasketWinUnit::neededHeight(40, 2, 100), 40 + 6 * 24 + 100 + 40);
    EXPECT_EQ(BasketWinUnit::neededHeight(40, 12, 100), 40 + 12 * 24 + 100 + 40);
    EXPECT_EQ(BasketWinUnit::neededHeight(0, 300, 0), 20 * 24 + 40);
}

// Longer entries widen the window to what its columns need, up to its placed width of 830 pixels and the work area,
// moved back onto the area; the window never shrinks, also when the user made it wider.
TEST(BasketPlacementTest, WidthGrowsToTheColumnsUpToThePlacedWidth)
{
    const QRect work(0, 0, 1280, 760);
    const QRect wide(0, 0, 1600, 1000);
    const struct
    {
        QRect window;
        int width;
        int height;
        QRect grown;
        QRect area;
    } cases[] = {
        {{440, 60, 830, 400}, 700, 300, {440, 60, 830, 400}, work},    // room enough: unchanged
        {{440, 60, 600, 400}, 1100, 400, {440, 60, 830, 400}, work},   // wider, up to 830
        {{500, 60, 600, 400}, 900, 400, {450, 60, 830, 400}, work},    // moved left to stay on the area
        {{440, 60, 830, 400}, 2000, 520, {440, 60, 830, 520}, work},   // taller, never wider than 830
        {{758, 60, 830, 400}, 1600, 400, {758, 60, 830, 400}, wide},   // a wide screen is not covered
        {{100, 60, 1030, 400}, 1000, 400, {100, 60, 1030, 400}, work}, // made wider by the user: kept
        {{0, 60, 500, 400}, 900, 400, {0, 60, 700, 400}, QRect(0, 0, 700, 760)}, // no wider than the area
    };
    for (const auto& c : cases)
        EXPECT_EQ(BasketWinUnit::grownBounds(c.window, c.width, c.height, c.area), c.grown) << c.width;
}

} // namespace
