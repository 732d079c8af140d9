/*
 * Shows a table of cells in a grid, with striped rows, row marks, fitted column widths and cells
 * that can be edited. Grid rows count the table's own rows first and then those of an optional row
 * source; the model shifts them past the header row for the view, and the delegate paints from the
 * grid's cells directly. A change of the table or the source has to be followed by refresh, which
 * recounts rows and columns and resets the model. Mouse and keyboard input passes to the marks
 * object, which holds either an explicit list of rows or a mode that lets the selection count as
 * marked.
 */
#include "tools/TableGridUnit.h"

#include "foundation/TableUnit.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QFontMetricsF>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>
#include <cmath>
#include <vector>

// ---------------------------------------------------------------- marks

bool TableGridUnit::splitTabText(const QString& text, QString& head, QString& tail)
{
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    // A tab in first place does not split: the whole text, tab included, becomes the head.
    // "a\tb\tc" splits at its first tab into "a" and "b\tc", and "a\t" splits with an empty tail.
    if (tab < 1) {
        head = text;
        tail.clear();
        return false;
    }
    head = text.left(tab);
    tail = text.mid(tab + 1);
    return true;
}

// Dropping the list, rather than emptying it, matters: a list that exists, even an empty one,
// overrides the selection in isRowMarked.
void TTableGridMarks::reset()
{
    MarkMode = 0;
    m_rows.reset();
    m_set.clear();
}

// The list keeps the rows in the order they were marked, the set answers lookups while painting.
// Both have to change together.
void TTableGridMarks::add(int row)
{
    if (!m_rows)
        m_rows = std::make_unique<TIntegerList>();
    m_rows->add(row);
    m_set.insert(row);
}

// With lastRow below firstRow the counts are held at 0 and an empty list remains, so no row is
// marked and getMarkedRows returns null.
void TTableGridMarks::markAll(int firstRow, int lastRow)
{
    m_rows = std::make_unique<TIntegerList>();
    m_set.clear();
    m_rows->setCapacity(std::max(0, lastRow - firstRow + 1));
    m_set.reserve(std::max(0, lastRow - firstRow + 1));
    for (int r = firstRow; r <= lastRow; ++r)
        add(r);
    MarkMode = 1;
}

// Returns whether there was anything to clear, so that the grid repaints just then. Mode 2 counts
// as something to clear although no row is marked in it.
bool TTableGridMarks::clearMarks()
{
    if (MarkMode == 0 && (!m_rows || m_rows->count() == 0))
        return false;
    reset();
    return true;
}

// An explicit list decides alone; the selection bounds matter just without one, and then in mode
// 1.
bool TTableGridMarks::isRowMarked(int row, int selTop, int selBottom) const
{
    if (m_rows)
        return m_set.contains(row);
    return MarkMode == 1 && row >= selTop && row <= selBottom;
}

// Hands out a list the caller owns, so later changes of the marks do not reach it. Without an
// explicit list, mode 1 yields the current row alone; null stands for nothing marked.
std::unique_ptr<TIntegerList> TTableGridMarks::getMarkedRows(int currentRow) const
{
    if (m_rows) {
        if (m_rows->count() == 0)
            return nullptr;
        auto copy = std::make_unique<TIntegerList>();
        copy->addList(m_rows.get());
        return copy;
    }
    if (MarkMode != 1)
        return nullptr;
    auto one = std::make_unique<TIntegerList>();
    one->add(currentRow);
    return one;
}

// Accepts the ends in either order and lifts them to firstRow: 7 and 4 mark rows 4 to 7, and -1
// for a missing current row with firstRow 1 starts at 1. The previous list is replaced.
void TTableGridMarks::markRange(int a, int b, int firstRow)
{
    m_rows = std::make_unique<TIntegerList>();
    m_set.clear();
    a = std::max(a, firstRow);
    b = std::max(b, firstRow);
    for (int r = std::min(a, b); r <= std::max(a, b); ++r)
        add(r);
}

void TTableGridMarks::toggleMark(int row, int selTop, int selBottom)
{
    if (!m_rows)
        m_rows = std::make_unique<TIntegerList>();
    // The first toggle takes over the selected rows, so with row 3 selected a toggle of row 5
    // marks both. A selTop of -1, meaning no selection, ends the loop at once.
    if (m_rows->count() == 0)
        for (int r = selTop; r >= 0 && r <= selBottom; ++r)
            add(r);
    if (m_set.contains(row)) {
        m_rows->remove(row);
        m_set.remove(row);
    } else {
        add(row);
    }
    // When the last mark goes, mode 2 keeps the still selected row from counting as marked, which
    // mode 1 would do. A following toggle begins with the selection again.
    if (m_rows->count() == 0) {
        m_rows.reset();
        m_set.clear();
        MarkMode = 2;
    }
}

// Mode 0 becomes 1, mode 2 becomes 0, and mode 1 stays.
void TTableGridMarks::click()
{
    if (MarkMode == 0)
        MarkMode = 1;
    else if (MarkMode == 2)
        MarkMode = 0;
}

// ---------------------------------------------------------------- model

namespace {

constexpr int CellLeft = 6;
constexpr int CellTop = 4;
constexpr int NumberRight = 6;
constexpr int TabGap = 8;
// The sum of CellLeft and NumberRight, so a number in a fitted column keeps its 6 pixels on both
// sides.
constexpr int ColumnPadding = 12;

QColor rgb(unsigned value)
{
    return QColor::fromRgb(static_cast<QRgb>(value));
}

// Accepts null. Other kinds of cell are drawn from the left.
bool isNumberCell(const TTableCell* cell)
{
    return cell && (cell->kind == ckInteger || cell->kind == ckInt64);
}

} // namespace

// Offers the view the rows below the header row; the header row itself reaches it through
// headerData. Counts and cells are read from the grid at each call, so the model has no copy that
// could go stale.
class TTableGridModel : public QAbstractTableModel
{
public:
    explicit TTableGridModel(TTableGrid* grid) : QAbstractTableModel(grid), m_grid(grid) {}

    int rowCount(const QModelIndex& parent) const override
    {
        return parent.isValid() ? 0 : m_grid->m_rowCount - m_grid->headerRows();
    }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : m_grid->m_colCount; }

    // Treats a hidden cell like a missing one. The result may point into scratch, so scratch has
    // to live as long as the pointer is used.
    const TTableCell* cellOf(int col, int gridRow, TTableCell& scratch) const
    {
        const TTableCell* cell = m_grid->cellAt(col, gridRow, scratch);
        return cell && !cell->hidden ? cell : nullptr;
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid())
            return {};
        const int row = m_grid->gridRowOf(index.row());
        // A view asks every painted cell for a dozen roles; a row source makes the cell anew at each ask.
        switch (role) {
        case Qt::DisplayRole:
        // The tooltip repeats the full text, which makes a cell readable that is painted with an
        // ellipsis.
        case Qt::ToolTipRole: {
            TTableCell scratch(nullptr);
            const TTableCell* cell = cellOf(index.column(), row, scratch);
            return cell ? cell->getText() : QString();
        }
        case Qt::EditRole:
            return m_grid->GridGetEditText(index.column(), row);
        default:
            return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || m_grid->headerRows() == 0)
            return {};
        TTableCell scratch(nullptr);
        const TTableCell* cell = cellOf(section, 0, scratch);
        return cell ? cell->getText() : QString();
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        // Rows past the table's own count come from the row source and are not editable, whatever
        // their column allows.
        Qt::ItemFlags f = QAbstractTableModel::flags(index);
        if (index.isValid() && m_grid->isColumnEditable(index.column()) &&
            m_grid->gridRowOf(index.row()) >= m_grid->m_fixedRows &&
            m_grid->gridRowOf(index.row()) < m_grid->m_table->count())
            f |= Qt::ItemIsEditable;
        return f;
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (!index.isValid() || role != Qt::EditRole)
            return false;
        // The edit may be changed or refused on the way, so dataChanged makes the view read the
        // cell again instead of trusting the typed value.
        m_grid->GridSetEditText(index.column(), m_grid->gridRowOf(index.row()), value.toString());
        emit dataChanged(index, index);
        return true;
    }

    // A reset makes the view forget its current cell and selection; refresh therefore notes the
    // current row beforehand.
    void reset()
    {
        beginResetModel();
        endResetModel();
    }
    void repaint()
    {
        if (rowCount({}) > 0 && columnCount({}) > 0)
            emit dataChanged(index(0, 0), index(rowCount({}) - 1, columnCount({}) - 1));
        emit headerDataChanged(Qt::Horizontal, 0, std::max(0, columnCount({}) - 1));
    }

private:
    TTableGrid* m_grid;
};

namespace {

// Paints a cell as the table asks: stripes and marks, numbers right, a tab-separated tail right, bold.
class TTableGridDelegate : public QStyledItemDelegate
{
public:
    explicit TTableGridDelegate(TTableGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    // The background is filled before the cell is looked at, so missing and hidden cells still
    // show stripe and mark. That early return comes before save(), which keeps save and restore
    // paired.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int row = m_grid->gridRowOf(index.row());
        const int col = index.column();
        // Fixed cells are tested before the marks and keep their button colours even in a marked
        // row.
        const bool fixed = row < m_grid->fixedRows() || col < m_grid->fixedCols();
        QColor text = Qt::black;
        if (fixed) {
            painter->fillRect(option.rect, option.palette.button());
            text = option.palette.buttonText().color();
        } else if (m_grid->isRowMarked(row)) {
            painter->fillRect(option.rect, rgb(TableGridUnit::MarkedRowColor));
            text = Qt::white;
        } else {
            // The stripe follows the grid row, not the view row, so odd grid rows are white with
            // or without a header.
            painter->fillRect(option.rect, row % 2 == 1 ? QColor(Qt::white) : rgb(TableGridUnit::EvenRowColor));
        }
        TTableCell scratch(nullptr);
        // Reads the cell itself instead of the model's text, since its kind and its bold flag
        // decide how it is drawn.
        const TTableCell* cell = m_grid->cellAt(col, row, scratch);
        if (!cell || cell->hidden)
            return;
        painter->save();
        QFont font = option.font;
        font.setBold(cell->bold);
        painter->setFont(font);
        painter->setPen(text);
        const QRect r = option.rect.adjusted(CellLeft, 0, 0, 0);
        const QString all = cell->getText();
        QString head, tail;
        const int flags = Qt::AlignVCenter | Qt::TextSingleLine;
        if (TableGridUnit::splitTabText(all, head, tail)) {
            painter->drawText(r, flags | Qt::AlignLeft, head);
            if (!tail.isEmpty()) {
                const int headWidth = QFontMetrics(font).horizontalAdvance(head);
                // The tail's area starts after the head: a head 40 pixels wide leaves 48 free from
                // the text's left edge. It ends 2 pixels before the cell does, which
                // measureColumns allows for.
                painter->drawText(r.adjusted(headWidth + TabGap, 0, -2, 0), flags | Qt::AlignRight, tail);
            }
        } else if (isNumberCell(cell)) {
            painter->drawText(r.adjusted(0, 0, -NumberRight, 0), flags | Qt::AlignRight, all);
        } else {
            // A column held to its maximum width ends its text with "..." rather than in a cut letter.
            painter->drawText(r, flags | Qt::AlignLeft,
                              QFontMetrics(font).elidedText(all, Qt::ElideRight, r.width() - 1));
        }
        painter->restore();
    }

private:
    TTableGrid* m_grid;
};

} // namespace

// ---------------------------------------------------------------- grid

TTableGrid::TTableGrid(QWidget* parent) : TGridView(parent), m_table(new TTable()), m_model(new TTableGridModel(this))
{
    setModel(m_model);
    setItemDelegate(new TTableGridDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The default row height raised by four pixels.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + CellTop + 4);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // The last column takes the rest of a wider window without measuring the table again.
    horizontalHeader()->setStretchLastSection(true);
    // In mode 1 the marked row follows the selection, so a new current row changes whole rows and
    // the full viewport is painted again. The selection model belongs to the model set above, so
    // this has to come after setModel.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { viewport()->update(); });
    refresh(false);
}

// The model and the delegate are children of the grid and go with it; the table is deleted just
// when the grid owns it.
TTableGrid::~TTableGrid()
{
    if (m_ownsTable)
        delete m_table;
}

// Null changes nothing, and the table already shown changes just its ownership. With freeOld false
// an owned old table is not deleted, so the caller has to hold on to it.
void TTableGrid::setTable(TTable* table, bool ownsTable, bool freeOld)
{
    if (!table)
        return;
    if (table == m_table) {
        m_ownsTable = ownsTable;
        return;
    }
    // Marks are plain row numbers and would point at unrelated rows of the new table; the row
    // source goes as well.
    m_marks.reset();
    m_source.reset();
    if (freeOld && m_ownsTable)
        delete m_table;
    m_table = table;
    m_ownsTable = ownsTable;
    refresh(false);
}

// Null takes the source away. The marks go because its rows are numbered after the table's.
void TTableGrid::setRowSource(std::shared_ptr<const TTableRowSource> source)
{
    m_marks.reset();
    m_source = std::move(source);
    refresh(false);
}

// The source counts from 0 behind the table's rows: with 1 table row, grid row 5 is source row 4.
// A source cell is written into scratch and is valid until scratch is used again.
const TTableCell* TTableGrid::cellAt(int col, int row, TTableCell& scratch) const
{
    if (row < m_table->count())
        return m_table->getCell(col, row);
    if (!m_source || col < 0 || !m_source->cellAt(row - m_table->count(), col, scratch))
        return nullptr;
    return &scratch;
}

void TTableGrid::clear(bool alsoText)
{
    m_marks.reset();
    m_source.reset();
    m_table->clear(alsoText);
    refresh(false);
}

void TTableGrid::refresh(bool fitColumns)
{
    // An empty table still yields a grid of one row and one column, so later code finds at least
    // one of each.
    const int rows = std::max(1, static_cast<int>(m_table->count()) + (m_source ? m_source->rowCount() : 0));
    const int cols = std::max({1, static_cast<int>(m_table->maxCellCount()), m_source ? m_source->colCount() : 0});
    m_rowCount = rows;
    m_colCount = cols;
    m_fixedCols = std::clamp(static_cast<int>(m_table->fixedCols), 0, cols);
    m_fixedRows = std::clamp(static_cast<int>(m_table->fixedRows), 0, rows);
    horizontalHeader()->setVisible(headerRows() > 0);
    // The current row returns by its number, not by its content: after rows were removed, another
    // record may stand there. It is not restored when it falls into the fixed rows or past the
    // end.
    const int current = currentGridRow();
    m_model->reset();
    if (current >= m_fixedRows && current < m_rowCount)
        setCurrentGridRow(current);
    if (fitColumns)
        fitColumnWidths(true, 300);
    viewport()->update();
}

// Measures the whole table for one column, so for several columns measureColumns is the one to
// call. A column outside the grid gets the bare padding.
int TTableGrid::measureColumn(int col, int maxWidth) const
{
    const std::vector<int> widths = measureColumns(maxWidth);
    return col >= 0 && col < static_cast<int>(widths.size()) ? widths[static_cast<size_t>(col)] : ColumnPadding;
}

// Collects the widest text of all columns in one pass, cuts it at maxWidth and adds the padding
// last; with maxWidth 300 the result is at most 312.
std::vector<int> TTableGrid::measureColumns(int maxWidth) const
{
    TAdvanceTable normal(font());
    QString head, tail;
    const auto textWidth = [&](const QString& text) {
        // A tab's tail is drawn right-aligned after a gap, 2 pixels short of the cell's edge.
        return TableGridUnit::splitTabText(text, head, tail)
                   ? normal.width(head) + (tail.isEmpty() ? 0 : TabGap + normal.width(tail) + 2)
                   : normal.width(text);
    };
    // Numbers and dates repeat over thousands of rows: each value is turned into text and measured once.
    QHash<QPair<int32_t, int64_t>, int> valueWidths;
    QString text;
    std::vector<int> widths(static_cast<size_t>(std::max(m_colCount, 0)), 0);
    // A column flagged here has passed maxWidth and cannot grow, so its cells are skipped. open
    // counts the others, and the row loop ends when it reaches 0.
    std::vector<char> full(widths.size(), 0);
    int open = m_colCount;
    const auto measure = [&](int col, const TTableCell& cell) {
        if (cell.hidden || full[static_cast<size_t>(col)])
            return;
        int w = 0;
        if (cell.kind == ckText) {
            w = textWidth(cell.text);
        } else {
            // The kind belongs to the key because the same number can read differently in a cell
            // of another kind.
            const QPair<int32_t, int64_t> value{cell.kind, cell.value};
            auto it = valueWidths.constFind(value);
            if (it == valueWidths.cend()) {
                cell.getText(text);
                it = valueWidths.insert(value, textWidth(text));
            }
            w = *it;
        }
        // Bold text is estimated, not measured: an eighth is added, so 80 pixels become 90.
        if (cell.bold)
            w += w / 8;
        int& width = widths[static_cast<size_t>(col)];
        if (w > width) {
            width = w;
            if (width > maxWidth) {
                width = maxWidth;
                full[static_cast<size_t>(col)] = 1;
                --open;
            }
        }
    };
    // Row by row: the cells of a row lie together, a column's cells each in another row.
    const int tableRows = std::min(m_rowCount, static_cast<int>(m_table->count()));
    for (int row = 0; row < tableRows && open > 0; ++row) {
        const TTableRow* r = m_table->at(row);
        const int cells = r ? std::min(m_colCount, static_cast<int>(r->count())) : 0;
        for (int col = 0; col < cells; ++col)
            if (const TTableCell* cell = r->at(col))
                measure(col, *cell);
    }
    // The source is visited by column, which lets a full column be left out altogether.
    for (int col = 0; m_source && col < m_colCount; ++col)
        if (!full[static_cast<size_t>(col)])
            m_source->visitColumnCells(col, [&](const TTableCell& cell) { measure(col, cell); });
    for (int& width : widths)
        width += ColumnPadding;
    return widths;
}

void TTableGrid::fitColumnWidths(bool fillWidth, int maxWidth)
{
    if (!parentWidget())
        return;
    int sum = 0;
    std::vector<int> widths = measureColumns(maxWidth);
    for (int col = 0; col < m_colCount; ++col)
        sum += widths[static_cast<size_t>(col)];
    // Leaves 2 pixels a column and 20 for the whole grid: a width of 600 with three columns
    // summing to 400 gives 600 - (400 + 6 + 20) = 174. A negative rest means the columns are
    // already too wide, and none is widened.
    int rest = width() - (sum + 2 * m_colCount + 20);
    // A column held to the maximum takes what the grid has to spare before the last column does: a basket entry
    // "GS Gebäude C1 2. OG [Studierendenwerk Seminarraum]" stood cut beside an empty remark column.
    const int capped = maxWidth + ColumnPadding;
    if (fillWidth && rest > 0 && std::find(widths.begin(), widths.end(), capped) != widths.end()) {
        // The second measuring runs just when a column stands at the limit and there is room, with
        // the limit raised by that room.
        const std::vector<int> needed = measureColumns(maxWidth + rest);
        for (size_t col = 0; col < widths.size() && rest > 0; ++col) {
            if (widths[col] != capped)
                continue;
            // Columns are served from the left. One held at 312 that needs 400 takes all of a rest
            // of 50 and ends at 362; the next gets nothing.
            const int more = std::min(rest, needed[col] - widths[col]);
            widths[col] += more;
            rest -= more;
        }
    }
    for (int col = 0; col < m_colCount; ++col)
        setColumnWidth(col, widths[static_cast<size_t>(col)]);
    // A header that stretches its last section fills the width itself, also after a resize.
    if (fillWidth && !horizontalHeader()->stretchLastSection() && rest > 0)
        setColumnWidth(m_colCount - 1, columnWidth(m_colCount - 1) + rest);
    viewport()->update();
}

int TTableGrid::currentGridRow() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? gridRowOf(current.row()) : -1;
}

// Rows outside the view, such as the header row, are ignored. The current column is kept; after a
// model reset there is none, and -1 is raised to 0.
void TTableGrid::setCurrentGridRow(int row)
{
    const int viewRow = viewRowOf(row);
    if (viewRow < 0 || viewRow >= m_model->rowCount({}))
        return;
    const int col = std::max(0, currentIndex().column());
    selectionModel()->setCurrentIndex(m_model->index(viewRow, col),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Starts from the current row and widens to the selected ones. Both ends are -1 without either, so
// a negative top is replaced, not compared.
void TTableGrid::selectionRange(int& top, int& bottom) const
{
    top = bottom = currentGridRow();
    const QModelIndexList rows = selectionModel()->selectedRows();
    for (const QModelIndex& index : rows) {
        const int r = gridRowOf(index.row());
        top = top < 0 ? r : std::min(top, r);
        bottom = std::max(bottom, r);
    }
}

void TTableGrid::repaintCells()
{
    viewport()->update();
}

void TTableGrid::markAll()
{
    m_marks.markAll(m_fixedRows, m_rowCount - 1);
    repaintCells();
}

void TTableGrid::clearMarks()
{
    if (m_marks.clearMarks())
        repaintCells();
}

// The delegate asks this for each cell it paints outside the fixed area, so the selection is
// gathered just when the answer depends on it. The -1 bounds are placeholders that an explicit
// list makes irrelevant.
bool TTableGrid::isRowMarked(int row) const
{
    if (m_marks.hasExplicitRows())
        return m_marks.isRowMarked(row, -1, -1);
    if (m_marks.MarkMode != 1)
        return false;
    int top = 0, bottom = 0;
    selectionRange(top, bottom);
    return m_marks.isRowMarked(row, top, bottom);
}

std::unique_ptr<TIntegerList> TTableGrid::getMarkedRows() const
{
    return m_marks.getMarkedRows(currentGridRow());
}

int TTableGrid::currentMarkedRow() const
{
    return m_marks.currentMarkedRow(currentGridRow());
}

// The marks go even when the row is out of range and the current row stays.
void TTableGrid::selectOnly(int row)
{
    clearMarks();
    if (row >= m_fixedRows && row <= m_rowCount - 1)
        setCurrentGridRow(row);
}

void TTableGrid::deleteRows(const TIntegerList* rows)
{
    if (!rows || rows->count() == 0)
        return;
    // Marks hold row numbers that shift with the deletion, so they go first. A list from
    // getMarkedRows is a copy and survives this.
    clearMarks();
    m_table->deleteRows(rows);
    refresh(false);
}

void TTableGrid::markRange(int a, int b)
{
    m_marks.markRange(a, b, m_fixedRows);
    repaintCells();
}

void TTableGrid::toggleMark(int row)
{
    int top = 0, bottom = 0;
    selectionRange(top, bottom);
    m_marks.toggleMark(row, top, bottom);
    repaintCells();
}

void TTableGrid::GridMouseDown(int row, Qt::KeyboardModifiers modifiers)
{
    if (row < m_fixedRows || row >= m_rowCount)
        return;
    // A Shift click does not move the current row, so a further one marks from the same start:
    // current row 4, then clicks on 8 and 6, leave rows 4 to 6. Shift wins when both keys are
    // held.
    if (rangeSelect && (modifiers & Qt::ShiftModifier))
        markRange(currentGridRow(), row);
    else if (rangeSelect && (modifiers & Qt::ControlModifier))
        toggleMark(row);
    else
        selectOnly(row);
}

void TTableGrid::GridClick()
{
    m_marks.click();
    repaintCells();
}

void TTableGrid::mousePressEvent(QMouseEvent* event)
{
    int col = 0, viewRow = 0;
    bool overHeader = false;
    // The event's position is relative to the viewport, while viewCellAt is given a point in the
    // grid's own coordinates.
    const QPoint point = viewport()->mapTo(this, event->position().toPoint());
    if (!viewCellAt(point, col, viewRow, overHeader) || overHeader) {
        TGridView::mousePressEvent(event);
        return;
    }
    const int row = gridRowOf(viewRow);
    if (row < m_fixedRows)
        return;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool marking = rangeSelect && (modifiers & (Qt::ShiftModifier | Qt::ControlModifier));
    // The clicked row is in view already: the press must not scroll the view, neither at once nor by the view's
    // delayed scroll to the pressed cell, which for a column cut at the right edge moved the first columns out of
    // view.
    const bool scrolls = hasAutoScroll();
    setAutoScroll(false);
    GridMouseDown(row, modifiers);
    // A Ctrl or Shift click marks through the list and leaves the selection and the mark mode alone, so an
    // emptied marking stays in mode 2 until the next plain click.
    if (!marking) {
        setCurrentGridRow(row);
        // The marks were cleared in GridMouseDown, so this takes mode 0 to 1 and the clicked row
        // counts as marked.
        GridClick();
        // The view must see the press of a plain click, after the repaint above, or it knows of no pressed
        // cell and answers the second click of a double click with neither an editor nor doubleClicked.
        TGridView::mousePressEvent(event);
    }
    setAutoScroll(scrolls);
    emit gridClicked();
}

void TTableGrid::keyPressEvent(QKeyEvent* event)
{
    // Ctrl+A marks every row rather than selecting the cells.
    if (rangeSelect && event->matches(QKeySequence::SelectAll)) {
        markAll();
        emit gridClicked();
        return;
    }
    // Noted before the base class handles the key, since comparing afterwards is how a move is
    // recognised. With an explicit list the marks stay and no click is signalled.
    const int before = currentGridRow();
    TGridView::keyPressEvent(event);
    // Moving with the keys is a click on the new row.
    if (currentGridRow() != before && !m_marks.hasExplicitRows()) {
        if (m_marks.MarkMode == 0)
            m_marks.MarkMode = 1;
        emit gridClicked();
    }
}

void TTableGrid::setColumnEditable(int col, bool editable)
{
    if (editable)
        m_editableCols.insert(col);
    else
        m_editableCols.remove(col);
    // The triggers apply to the whole grid, so they are on while at least one column is editable;
    // the model's flags then decide for the single cell.
    setEditTriggers(m_editableCols.isEmpty() ? QAbstractItemView::NoEditTriggers
                                             : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
}

bool TTableGrid::isColumnEditable(int col) const
{
    return m_editableCols.contains(col);
}

QString TTableGrid::GridGetEditText(int col, int row) const
{
    const TTableCell* cell = m_table->getCell(col, row);
    return cell ? cell->getText() : QString();
}

// The handler can rewrite the text or refuse it, and a refusal leaves the cell as it was. Text for
// a row of the source has no table cell to go to and is dropped.
void TTableGrid::GridSetEditText(int col, int row, const QString& text)
{
    QString value = text;
    bool accept = true;
    if (OnEditorDone)
        OnEditorDone(col, row, value, accept);
    if (!accept)
        return;
    // Looked up after the handler has run, so rows it may have changed are found as they are now.
    TTableRow* tableRow = row < m_table->count() ? m_table->getRow(row) : nullptr;
    TTableCell* cell = tableRow ? tableRow->getCell(col) : nullptr;
    if (!cell)
        return;
    // The cell becomes text whatever it held before, so an edited number is drawn from the left
    // from then on.
    cell->kind = ckText;
    cell->value = 0;
    cell->text = value;
}
