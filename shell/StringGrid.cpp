/*
 * Shows a table of texts, kept as one string per row or fetched from a row source, through a table
 * model that holds no texts itself. A structural change ends in changed(), which resets the model
 * and lets applyViewState put the stored current row and selection back; between beginUpdate and
 * endUpdate it only marks the grid dirty. In the other direction the selection model's signals run
 * syncFromView, which copies the user's choice into m_row, m_col and m_selection. Grid row numbers
 * count the fixed rows, while model rows start below them.
 */
#include "shell/StringGrid.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {

const QChar CellSeparator(TStringGrid::CellSeparatorCode);
constexpr int DefaultColWidth = 64;

// Start and length of a cell inside a row's text; start -1 when the row has fewer cells.
void locateCell(const QString& text, int col, qsizetype& start, qsizetype& length)
{
    // With | for the separator, "ab|c|" gives column 1 start 3 and length 1, and column 2 start 5
    // and length 0, an empty cell that exists. Column 3 finds no further separator and gives start
    // -1; length is then left as the caller set it.
    start = 0;
    for (int i = 0; i < col; ++i) {
        start = text.indexOf(CellSeparator, start);
        if (start < 0)
            return;
        ++start;
    }
    const qsizetype end = text.indexOf(CellSeparator, start);
    length = (end < 0 ? text.size() : end) - start;
}

// A separator left inside a text would split the cell and push the row's later cells one column to
// the right, so setCell and setCells pass their texts through here.
QString cleanCellText(const QString& text)
{
    // The separator cannot be part of a cell; it is shown as a blank.
    if (!text.contains(CellSeparator))
        return text;
    QString t = text;
    t.replace(CellSeparator, QLatin1Char(' '));
    return t;
}

// Space chooses the row under the cursor, as a click does. The view would also take it as the first letter of a
// type-ahead search, which in cells that begin with a blank (record pickers, lists of names) moves the choice to
// the next row; a blank typed within a search is still part of the text sought.
class TSpaceChoosesRow : public QObject
{
public:
    explicit TSpaceChoosesRow(TStringGrid* grid) : QObject(grid), m_grid(grid)
    {
        // The clock runs on from here without a restart. m_typedAt holds a reading of it in
        // milliseconds, and -1 means that nothing has been typed yet.
        m_clock.start();
        grid->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_grid || event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const qint64 now = m_clock.elapsed();
        // With an interval of 400 ms, a letter at 1000 and a space at 1300 make the space part of
        // the search (300 < 400); at 1500 the same space chooses the row.
        const bool searching = m_typedAt >= 0 && now - m_typedAt < QApplication::keyboardInputInterval();
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier && !searching) {
            const QModelIndex current = m_grid->currentIndex();
            if (current.isValid() && m_grid->selectionMode() != QAbstractItemView::NoSelection) {
                QItemSelectionModel::SelectionFlags how = QItemSelectionModel::ClearAndSelect;
                if (m_grid->selectionBehavior() == QAbstractItemView::SelectRows)
                    how |= QItemSelectionModel::Rows;
                // This leaves the current index alone but fires selectionChanged when the
                // selection differs, so syncFromView takes the choice into m_selection.
                m_grid->selectionModel()->select(current, how);
            }
            // The space is taken even without a current row or with selection switched off, so
            // that the view does not start a search with it.
            return true;
        }
        const QString text = key->text();
        // Arrows, Enter and Ctrl or Alt shortcuts do not count as typing. A space typed within a
        // search does, and so keeps that search open for another interval.
        if (!text.isEmpty() && text.at(0).isPrint() && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
            m_typedAt = now;
        return false;
    }

private:
    TStringGrid* m_grid;
    QElapsedTimer m_clock;
    qint64 m_typedAt = -1;
};

// Passes the header's clicks on as the grid's mouseUp. A header view takes its mouse on its viewport; a release
// that ends the drag of a column's edge resized the column and is no click (it would sort by that column).
class THeaderClicks : public QObject
{
public:
    explicit THeaderClicks(TStringGrid* grid) : QObject(grid), m_grid(grid)
    {
        QHeaderView* header = grid->horizontalHeader();
        header->viewport()->installEventFilter(this);
        // setColWidth and changed() resize sections too and set the flag as well. It is therefore
        // cleared at each press, so that only a resize between press and release holds back the
        // click.
        connect(header, &QHeaderView::sectionResized, this, [this] { m_resized = true; });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress) {
            m_resized = false;
        } else if (event->type() == QEvent::MouseButtonRelease && !m_resized) {
            auto* e = static_cast<QMouseEvent*>(event);
            // The release arrives in the header viewport's coordinates; cellAt and isOverHeader
            // expect points of the grid widget.
            const QPoint at = static_cast<QWidget*>(watched)->mapTo(m_grid, e->position().toPoint());
            emit m_grid->mouseUp(e->button(), at.x(), at.y());
        }
        // The header still gets the event, as it needs press and release for its own resizing of
        // columns.
        return false;
    }

private:
    TStringGrid* m_grid;
    bool m_resized = false;
};

} // namespace

// The model reads through to the grid at each call, so the grid changes its rows first and
// announces the change afterwards by reset() or cellChanged().
class TStringGridModel : public QAbstractTableModel
{
public:
    explicit TStringGridModel(TStringGrid* grid) : QAbstractTableModel(grid), m_grid(grid) {}

    int rowCount(const QModelIndex& parent = {}) const override
    {
        // A table has no child rows, hence 0 under a valid parent. With 10 grid rows, 1 of them
        // fixed, the view gets 9.
        return parent.isValid() ? 0 : std::max(0, m_grid->rowCount() - m_grid->fixedRows());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_grid->colCount(); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid())
            return {};
        if (role == Qt::DisplayRole)
            return m_grid->cell(index.column(), index.row() + m_grid->fixedRows());
        // A fixed column is an ordinary column of the model, told apart here by its button colour
        // alone.
        if (role == Qt::BackgroundRole && index.column() < m_grid->fixedCols())
            return m_grid->palette().button();
        if (role == Qt::ToolTipRole && m_grid->m_cellHints) {
            const QString hint = m_grid->m_cellHints(index.column(), index.row() + m_grid->fixedRows());
            if (!hint.isEmpty())
                return hint;
        }
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        // All fixed rows share one header section per column: with two of them holding Name and
        // Unit, the section shows Name above Unit.
        QStringList lines;
        for (int r = 0; r < m_grid->fixedRows() && r < m_grid->rowCount(); ++r)
            lines.append(m_grid->cell(section, r));
        return lines.join(QLatin1Char('\n'));
    }
    void reset()
    {
        // The data have already changed at this point, so nothing stands between the two calls.
        // They make the view read everything anew and drop its current index and selection, which
        // is why changed() calls applyViewState afterwards.
        beginResetModel();
        endResetModel();
    }
    void cellChanged(int col, int row)
    {
        // A fixed row has no model index, so its change goes out as a change of the column's
        // header. With one fixed row, grid row 3 is model row 2.
        if (row < m_grid->fixedRows()) {
            emit headerDataChanged(Qt::Horizontal, col, col);
        } else {
            const QModelIndex i = index(row - m_grid->fixedRows(), col);
            emit dataChanged(i, i, {Qt::DisplayRole});
        }
    }

private:
    TStringGrid* m_grid;
};

TStringGrid::TStringGrid(QWidget* parent) : TGridView(parent), m_model(new TStringGridModel(this))
{
    // Rows and widths are in place before setModel, because the view may ask the model for its
    // size from then on.
    m_rows.resize(5);
    m_colWidths.assign(static_cast<std::size_t>(m_colCount), DefaultColWidth);
    m_selection = {1, 1, 1, 1};
    setModel(m_model);
    setWordWrap(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Both helpers install themselves as event filters and are children of the grid, which deletes
    // them along with itself.
    new THeaderClicks(this);
    new TSpaceChoosesRow(this);
    viewport()->installEventFilter(this);
    // Connected only after setModel, which gives the view the selection model used here. Both
    // signals are needed: the current index can move without a change of selection, and the
    // selection can change without a move.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { syncFromView(); });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { syncFromView(); });
    applyViewState();
}

TStringGrid::~TStringGrid() = default;

void TStringGrid::setColCount(int count)
{
    count = std::max(0, count);
    if (count == m_colCount)
        return;
    if (count < m_colCount) {
        for (Row& r : m_rows) {
            qsizetype start = 0, length = 0;
            // Going from 5 columns to 2, "a|b|c" has column 2 at start 4 and is cut to 3
            // characters, "a|b", so the separator before the dropped cell goes too. A row with
            // fewer cells gives -1 and stays as it is.
            locateCell(r.text, count, start, length);
            if (start > 0)
                r.text.truncate(start - 1);
            else if (start == 0)
                r.text.clear();
            // otherObjects begins at column 1, so count columns need at most count - 1 entries;
            // the object of column 0 goes only when no column is left.
            if (r.otherObjects.size() > count - 1)
                r.otherObjects.resize(std::max(0, count - 1));
            if (count == 0)
                r.object = nullptr;
        }
    }
    m_colCount = count;
    // Columns that remain keep their widths; new ones start at the default. m_col is not lowered
    // here, as applyViewState clamps it when it is used.
    m_colWidths.resize(static_cast<std::size_t>(count), DefaultColWidth);
    m_fixedCols = std::min(m_fixedCols, count);
    changed(true);
}

void TStringGrid::setRowCount(int count)
{
    count = std::max(0, count);
    // With a source set, even an equal count has work to do: the source must go and held rows take
    // the place of its rows.
    if (count == rowCount() && !m_source)
        return;
    m_source.reset();
    m_rows.resize(static_cast<std::size_t>(count));
    // A long list emptied gives its rows back.
    if (m_rows.capacity() > 2 * m_rows.size() + 64)
        m_rows.shrink_to_fit();
    m_fixedRows = std::min(m_fixedRows, count);
    m_row = std::min(m_row, count - 1);
    changed(true);
}

void TStringGrid::setRowSource(std::shared_ptr<const TGridRowSource> source)
{
    m_source = std::move(source);
    if (m_source) {
        // Only the fixed rows stay held, and texts and objects of the rows below are dropped.
        // Clearing the source later does not bring them back.
        m_rows.resize(static_cast<std::size_t>(m_fixedRows));
        m_rows.shrink_to_fit();
    }
    // Needs the new source in place, because rowCount() adds the source's rows to the held ones.
    m_row = std::min(m_row, rowCount() - 1);
    changed(true);
}

void TStringGrid::setFixedCols(int count)
{
    m_fixedCols = std::clamp(count, 0, m_colCount);
    changed(true);
}

void TStringGrid::setFixedRows(int count)
{
    // The fixed rows are held, also above a row source.
    m_fixedRows = std::clamp(count, 0, static_cast<int>(m_rows.size()));
    changed(true);
}

QString TStringGrid::cell(int col, int row) const
{
    if (col < 0 || col >= m_colCount || row < 0 || row >= rowCount())
        return {};
    // The source counts from 0 after the held rows: with one held row, grid row 5 is source row 4.
    // The offset is the number of held rows, not m_fixedRows, which may be lower.
    if (isSourceRow(row))
        return m_source->cellText(row - static_cast<int>(m_rows.size()), col);
    const QString& text = m_rows[static_cast<std::size_t>(row)].text;
    // A row of a single cell hands out its own string, which Qt shares, where mid() would have to
    // be worked out.
    if (col == 0 && !text.contains(CellSeparator))
        return text;
    qsizetype start = 0, length = 0;
    locateCell(text, col, start, length);
    return start < 0 ? QString() : text.mid(start, length);
}

void TStringGrid::setCell(int col, int row, const QString& value)
{
    if (col < 0 || col >= m_colCount || row < 0 || row >= rowCount() || isSourceRow(row))
        return;
    QString& text = m_rows[static_cast<std::size_t>(row)].text;
    qsizetype start = 0, length = 0;
    locateCell(text, col, start, length);
    if (start < 0) {
        if (value.isEmpty())
            return;
        // A short row is filled up with separators first: for "a" and column 3, cells is 1, so 3 -
        // 1 + 1 = 3 separators are added and the value follows as the fourth cell. An empty value
        // needs none of this, since a missing cell reads as empty.
        const qsizetype cells = text.count(CellSeparator) + 1;
        text.append(QString(col - cells + 1, CellSeparator));
        text.append(cleanCellText(value));
    } else {
        text.replace(start, length, cleanCellText(value));
    }
    // A cell written inside an update is shown when the update ends, as every other change is: the view
    // otherwise keeps painting what the cell held before until something else repaints it.
    if (m_updateDepth > 0)
        m_structureDirty = true;
    else
        m_model->cellChanged(col, row);
}

QStringList TStringGrid::rowCells(int row) const
{
    if (row < 0 || row >= rowCount() || m_colCount == 0)
        return {};
    if (isSourceRow(row)) {
        QStringList cells;
        visitRowCells(row, [&cells](int, QStringView text) { cells << text.toString(); });
        return cells;
    }
    // An empty row splits into one empty cell, so for a held row an empty list means a row out of
    // range or a grid without columns.
    QStringList cells = m_rows[static_cast<std::size_t>(row)].text.split(CellSeparator);
    if (cells.size() > m_colCount)
        cells.resize(m_colCount);
    return cells;
}

void TStringGrid::setCells(int row, int firstCol, const QStringList& texts)
{
    if (row < 0 || row >= rowCount() || firstCol < 0 || isSourceRow(row))
        return;
    QString& text = m_rows[static_cast<std::size_t>(row)].text;
    if (text.isEmpty() && firstCol == 0) {
        // A fresh row (a listing writes each once): joined at once, without splitting the empty row first.
        qsizetype last = std::min<qsizetype>(m_colCount, texts.size());
        // Empty texts at the end are not stored: "a", "", "b", "", "" in five columns leaves last
        // at 3 and the row "a||b".
        while (last > 1 && texts.at(last - 1).isEmpty())
            --last;
        // Counts the separators between the cells, then the texts, so that one reserve is enough.
        // cleanCellText swaps one character for one and leaves the lengths as counted.
        qsizetype length = std::max<qsizetype>(last - 1, 0);
        for (qsizetype c = 0; c < last; ++c)
            length += texts.at(c).size();
        text.reserve(length);
        for (qsizetype c = 0; c < last; ++c) {
            if (c > 0)
                text.append(CellSeparator);
            text.append(cleanCellText(texts.at(c)));
        }
        // Outside an update each call resets the whole model, so a loop that fills many rows
        // belongs between beginUpdate and endUpdate.
        changed(false);
        return;
    }
    QStringList cells = text.split(CellSeparator);
    // With five columns, firstCol 3 and four texts, last is 5: two texts are written and two
    // dropped.
    const int last = std::min<int>(m_colCount, firstCol + static_cast<int>(texts.size()));
    if (cells.size() < last)
        cells.resize(last);
    for (int c = firstCol; c < last; ++c)
        cells[c] = cleanCellText(texts.at(c - firstCol));
    // One cell is kept even if empty. A row cleared this way joins to an empty text and can take
    // the short path above next time.
    while (cells.size() > 1 && cells.constLast().isEmpty())
        cells.removeLast();
    m_rows[static_cast<std::size_t>(row)].text = cells.join(CellSeparator);
    changed(false);
}

TObject* TStringGrid::object(int col, int row) const
{
    if (col < 0 || col >= m_colCount || row < 0 || row >= rowCount() || isSourceRow(row))
        return nullptr;
    const Row& r = m_rows[static_cast<std::size_t>(row)];
    if (col == 0)
        return r.object;
    // Column 1 is entry 0; a list too short for the column means that no object was set there.
    return col - 1 < r.otherObjects.size() ? r.otherObjects.at(col - 1) : nullptr;
}

// The grid stores the bare pointer and does not delete the object, so its owner must keep it alive
// while the grid refers to it.
void TStringGrid::setObject(int col, int row, TObject* object)
{
    if (col < 0 || col >= m_colCount || row < 0 || row >= rowCount() || isSourceRow(row))
        return;
    Row& r = m_rows[static_cast<std::size_t>(row)];
    if (col == 0) {
        r.object = object;
        return;
    }
    if (col - 1 >= r.otherObjects.size()) {
        if (!object)
            return;
        // Column 3 needs entry 2, hence a size of 3; the entries added before it are null.
        r.otherObjects.resize(col);
    }
    r.otherObjects[col - 1] = object;
}

void TStringGrid::setRow(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    // A fixed row can be current too. It has no place in the model, so the view's current index
    // and the stored selection then stay as they are.
    m_row = row;
    // A grid of whole rows selects the data row it moves to, as a click or an arrow key does: the row the buttons
    // act on is the one that shows selected. A selection cleared afterwards leaves the row current but not chosen.
    if (selectionBehavior() == QAbstractItemView::SelectRows && row >= m_fixedRows)
        m_selection = {m_fixedCols, row, m_colCount - 1, row};
    applyViewState();
}

void TStringGrid::setCol(int col)
{
    if (col < 0 || col >= m_colCount)
        return;
    m_col = col;
    applyViewState();
}

void TStringGrid::setGridSelection(const TGridRect& rect)
{
    // Taken as given, in grid rows that count the fixed ones; applyViewState works out what the
    // view can show of it.
    m_selection = rect;
    applyViewState();
}

int TStringGrid::colWidth(int col) const
{
    return col >= 0 && col < m_colCount ? m_colWidths[static_cast<std::size_t>(col)] : 0;
}

void TStringGrid::setColWidth(int col, int width)
{
    if (col < 0 || col >= m_colCount)
        return;
    m_colWidths[static_cast<std::size_t>(col)] = width;
    horizontalHeader()->resizeSection(col, width);
}

void TStringGrid::beginUpdate()
{
    ++m_updateDepth;
}

void TStringGrid::endUpdate()
{
    // Brackets may be nested and only the outermost one shows the changes. A surplus call is
    // ignored, and an update that changed nothing causes no reset.
    if (m_updateDepth > 0 && --m_updateDepth == 0 && m_structureDirty)
        changed(true);
}

void TStringGrid::insertRows(int position, int count)
{
    // A position equal to rowCount() appends. A grid with a row source refuses, as its data rows
    // are not held here.
    if (count < 1 || position < 0 || position > rowCount() || m_source)
        return;
    m_rows.insert(m_rows.begin() + position, static_cast<std::size_t>(count), Row());
    changed(true);
}

void TStringGrid::reorderRows(int first, const std::vector<int>& order)
{
    // order must hold each number from 0 to its size - 1 exactly once: its entries are used as
    // indexes below without a check.
    if (first < 0 || first + static_cast<int>(order.size()) > rowCount() || m_source)
        return;
    std::vector<Row> moved;
    moved.reserve(order.size());
    std::vector<int> placeOf(order.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
        // The rows are moved out first, so that none is overwritten before it has been read. With
        // first 1 and order {2, 0, 1}, row 1 gets old row 3, and placeOf becomes {2, 3, 1}: a
        // current row 3 turns into 1.
        moved.push_back(std::move(m_rows[static_cast<std::size_t>(first + order[k])]));
        placeOf[static_cast<std::size_t>(order[k])] = first + static_cast<int>(k);
    }
    std::move(moved.begin(), moved.end(), m_rows.begin() + first);
    // The selected record stays selected, wherever its row went: the buttons beside a grid act on the current
    // row, which must still be the one the user chose.
    const auto placed = [&](int row) {
        return row >= first && row < first + static_cast<int>(order.size())
                   ? placeOf[static_cast<std::size_t>(row - first)]
                   : row;
    };
    // Several selected rows may be scattered by the new order, which one rectangle cannot
    // describe, so such a selection keeps its place.
    const bool oneRow = m_selection.top >= 0 && m_selection.top == m_selection.bottom;
    if (oneRow)
        m_selection.top = m_selection.bottom = placed(m_selection.top);
    m_row = placed(m_row);
    changed(true);
}

bool TStringGrid::isOverHeader(QPoint point) const
{
    const QHeaderView* header = horizontalHeader();
    // isHidden() tells whether the header was switched off, as changed() does without fixed rows;
    // unlike isVisible() it does not depend on the grid being on screen.
    return !header->isHidden() && header->geometry().contains(point);
}

bool TStringGrid::cellAt(QPoint point, int& col, int& row) const
{
    if (isOverHeader(point)) {
        // The header counts from its own corner, so its position is taken off. Past the last
        // column it answers -1, and the result is false.
        col = horizontalHeader()->logicalIndexAt(point - horizontalHeader()->geometry().topLeft());
        row = 0;
        return col >= 0;
    }
    // columnAt and rowAt work in viewport coordinates, which begin below and beside the headers.
    const QPoint inView = point - viewport()->geometry().topLeft();
    if (!viewport()->rect().contains(inView))
        return false;
    col = columnAt(inView.x());
    const int viewRow = rowAt(inView.y());
    if (col < 0 || viewRow < 0)
        return false;
    row = viewRow + m_fixedRows;
    return true;
}

bool TStringGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease && watched == viewport()) {
        auto* e = static_cast<QMouseEvent*>(event);
        const QPoint at = static_cast<QWidget*>(watched)->mapTo(this, e->position().toPoint());
        emit mouseUp(e->button(), at.x(), at.y());
    }
    return QTableView::eventFilter(watched, event);
}

// The one way to show a change of structure. The model reset clears the view's choice without a
// selection signal, so m_row and m_selection survive it and are applied again at the end.
void TStringGrid::changed(bool structure)
{
    if (m_updateDepth > 0) {
        m_structureDirty = true;
        return;
    }
    Q_UNUSED(structure);
    m_structureDirty = false;
    m_model->reset();
    horizontalHeader()->setVisible(m_fixedRows > 0);
    for (int c = 0; c < m_colCount; ++c)
        horizontalHeader()->resizeSection(c, m_colWidths[static_cast<std::size_t>(c)]);
    applyViewState();
}

void TStringGrid::applyViewState()
{
    if (m_syncing)
        return;
    m_syncing = true;
    QItemSelectionModel* sm = selectionModel();
    // Clearing fires selectionChanged; without m_syncing set, syncFromView would empty m_selection
    // before it is read below.
    sm->clearSelection();
    // With one fixed row, grid rows 0 to 3 become model rows 0 to 2: the fixed part is cut off. An
    // empty selection has bottom -1, which becomes -2 and selects nothing.
    const int top = std::max(m_selection.top, m_fixedRows) - m_fixedRows;
    const int bottom = m_selection.bottom - m_fixedRows;
    // A rectangle that reaches below the last row is not shortened; nothing is selected then.
    if (m_selection.left >= 0 && bottom >= top && bottom >= 0 && bottom < m_model->rowCount()) {
        // A grid that selects whole rows shows them whole, whatever columns the rectangle names: a row chosen
        // by its cells otherwise lit one cell.
        const bool rows = selectionBehavior() == QAbstractItemView::SelectRows;
        const QModelIndex from = m_model->index(top, rows ? 0 : std::clamp(m_selection.left, 0, m_colCount - 1));
        const QModelIndex to =
            m_model->index(bottom, rows ? m_colCount - 1 : std::clamp(m_selection.right, 0, m_colCount - 1));
        sm->select(QItemSelection(from, to), QItemSelectionModel::Select);
    }
    // NoUpdate moves the current index only, so the selection just made stays, including the case
    // of a current row that is not selected.
    if (m_row >= m_fixedRows && m_row < rowCount())
        sm->setCurrentIndex(m_model->index(m_row - m_fixedRows, std::clamp(m_col, 0, std::max(0, m_colCount - 1))),
                            QItemSelectionModel::NoUpdate);
    m_syncing = false;
}

void TStringGrid::syncFromView()
{
    if (m_syncing)
        return;
    const QModelIndex current = selectionModel()->currentIndex();
    if (current.isValid()) {
        m_row = current.row() + m_fixedRows;
        m_col = current.column();
    }
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    if (selected.isEmpty()) {
        // With nothing selected the rectangle is -1 throughout, while m_row keeps the current row:
        // a row can be current without being chosen.
        m_selection = {};
        return;
    }
    // The start values lie outside any cell, so the first index sets all four sides. The result
    // encloses the whole selection: with one fixed row, view rows 1 and 4 give top 2 and bottom 5,
    // whether or not the rows between are selected.
    TGridRect r{INT_MAX, INT_MAX, -1, -1};
    for (const QModelIndex& i : selected) {
        r.left = std::min(r.left, i.column());
        r.right = std::max(r.right, i.column());
        r.top = std::min(r.top, i.row() + m_fixedRows);
        r.bottom = std::max(r.bottom, i.row() + m_fixedRows);
    }
    m_selection = r;
}
