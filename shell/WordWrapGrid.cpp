/*
 * Works on string grids: finding, selecting and sorting rows, sizing columns, inserting rows and
 * columns, splitting cells that list several numbers, and moving contents between a grid and a
 * table. A row is tied to its record by the object in column 0, which tableToGrid sets and
 * getGridRowObject reads. Sorting runs from sortGridByColumn through gridTextRanks to a single
 * reordering of the rows. Several functions bracket their work with beginUpdate and endUpdate and
 * nest when one calls another, so their early returns stand before beginUpdate.
 */
#include "foundation/BasicsUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/TableUnit.h"
#include "shell/UnitMorvek100Win/RecordLists.h"
#include "shell/WordWrapUnit.h"

#include <QCollator>
#include <QCursor>
#include <QHash>
#include <algorithm>
#include <numeric>
#include <vector>

namespace WordWrapUnit {

namespace {

// Accepts only the digits 0 to 9, no sign, blank or digit of another script. An empty text fails
// too, so expandNumberRange leaves "-5" and "5-" as written.
bool isDecimal(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

bool isDigitAt(const QString& text, qsizetype at)
{
    return text.at(at) >= QLatin1Char('0') && text.at(at) <= QLatin1Char('9');
}

// A text that begins with a date as the lists show it, day or month first in the user's order (dd.mm.yyyy,
// with "." "/" or "-"), possibly followed by a blank and more (a time): in iso the same with the date written
// year first, which sorts as the dates do. False for any other text.
bool shownDateAsIso(const QString& text, QString& iso)
{
    const QChar order = ParamsUnit::dateOrderLetter();
    if (order != QLatin1Char('D') && order != QLatin1Char('M'))
        return false;
    const QString t = text.trimmed();
    // The checks below read up to position 9, so a shorter text has to leave here. An eleventh
    // character must be a blank: "01.02.20245" is no date.
    if (t.size() < 10 || (t.size() > 10 && t.at(10) != QLatin1Char(' ')))
        return false;
    const QChar separator = t.at(2);
    if ((separator != QLatin1Char('.') && separator != QLatin1Char('/') && separator != QLatin1Char('-')) ||
        t.at(5) != separator)
        return false;
    for (const qsizetype at : {0, 1, 3, 4, 6, 7, 8, 9})
        if (!isDigitAt(t, at))
            return false;
    const bool dayFirst = order == QLatin1Char('D');
    // Day first, "03.12.2024 08:15" becomes "2024-12-03 08:15"; month first, the same text gives
    // "2024-03-12 08:15". The tail from position 10 brings its own blank and orders the times
    // within one day.
    iso = t.mid(6, 4) + QLatin1Char('-') + t.mid(dayFirst ? 3 : 0, 2) + QLatin1Char('-') + t.mid(dayFirst ? 0 : 3, 2) +
          t.mid(10);
    return true;
}

// Compares rows only, whatever the columns. The mouse functions below do nothing while a selection
// spans several rows.
bool selectionIsOneRow(const TStringGrid* grid)
{
    const TGridRect s = grid->gridSelection();
    return s.top == s.bottom;
}

// Copies the texts and objects of the columns from the first on, from one row to another.
void copyRowCells(TStringGrid* grid, int fromRow, int toRow, int firstCol, bool withObjects)
{
    for (int c = firstCol; c < grid->colCount(); ++c) {
        grid->setCell(c, toRow, grid->cell(c, fromRow));
        if (withObjects)
            grid->setObject(c, toRow, grid->object(c, fromRow));
    }
}

void emptyRowCells(TStringGrid* grid, int row, int firstCol)
{
    for (int c = firstCol; c < grid->colCount(); ++c) {
        grid->setCell(c, row, QString());
        grid->setObject(c, row, nullptr);
    }
}

} // namespace

// Drops just the one blank after the word: "ab  cd" with two blanks yields "ab" and leaves " cd".
// A leading blank therefore gives an empty word. A text without a blank is handed over whole, and
// the argument ends up empty.
QString cutFirstWord(QString& text)
{
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    if (blank < 0) {
        QString word = text;
        text.clear();
        return word;
    }
    QString word = text.left(blank);
    text.remove(0, blank + 1);
    return word;
}

// Strips characters below code 33 from both ends, which covers blanks, tabs and line breaks; a
// no-break space stays, unlike with QString::trimmed. The two bounds cannot cross, so a text of
// nothing but blanks gives an empty one.
QString trimControls(const QString& text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && text.at(from).unicode() < 33)
        ++from;
    while (to > from && text.at(to - 1).unicode() < 33)
        --to;
    return text.mid(from, to - from);
}

// Both ends belong to the range: "8-11" gives 8, 9, 10 and 11. The numbers are written anew, so
// "08-10" gives 8, 9, 10 without the zero, while an item that is no range comes back unchanged.
// The result holds at least one item.
QStringList expandNumberRange(const QString& item)
{
    const qsizetype hyphen = item.indexOf(QLatin1Char('-'));
    if (hyphen < 0)
        return {item};
    const QString left = item.left(hyphen).trimmed();
    const QString right = item.mid(hyphen + 1).trimmed();
    if (!isDecimal(left) || !isDecimal(right))
        return {item};
    // Digits alone are not enough: toLongLong reports a number too long for 64 bits through these
    // flags.
    bool okA = false, okB = false;
    const qint64 a = left.toLongLong(&okA);
    const qint64 b = right.toLongLong(&okB);
    // A range of more numbers than any key list holds is a typing error; it stays as written.
    if (!okA || !okB || b < a || b - a + 1 > MaxRangeSize)
        return {item};
    QStringList numbers;
    numbers.reserve(b - a + 1);
    for (qint64 n = a; n <= b; ++n)
        numbers.append(QString::number(n));
    return numbers;
}

// Leaves the fixed rows and one data row. In that row the texts of the fixed columns stay, and the
// object in column 0 is cleared, so getGridRowObject finds no record there.
void clearGrid(TStringGrid* grid)
{
    if (!grid)
        return;
    grid->beginUpdate();
    clearGridSelection(grid);
    // Only the row that stays is emptied: a list of thousands of rows goes at once.
    grid->setRowCount(grid->fixedRows() + 1);
    for (int c = grid->fixedCols(); c < grid->colCount(); ++c)
        grid->setCell(c, grid->fixedRows(), QString());
    grid->setObject(0, grid->fixedRows(), nullptr);
    grid->endUpdate();
}

// Null also when the current row is a fixed one, so a heading does not pass for a record.
TObject* getGridRowObject(const TStringGrid* grid)
{
    if (!grid || grid->row() < grid->fixedRows())
        return nullptr;
    return grid->object(0, grid->row());
}

// Compares pointers from row 0 on, fixed rows included, and returns the first match. A search for
// null thus finds the first row without an object, which may be a heading.
int findGridRowByObject(const TStringGrid* grid, const TObject* object)
{
    if (!grid)
        return -1;
    for (int r = 0; r < grid->rowCount(); ++r)
        if (grid->object(0, r) == object)
            return r;
    return -1;
}

void clearGridSelection(TStringGrid* grid)
{
    if (grid)
        grid->setGridSelection({});
}

// Selects the row across the unfixed columns and makes it current. A fixed row or one past the end
// is refused with false, and the grid stays as it was.
bool selectGridRow(TStringGrid* grid, int row)
{
    if (!grid || row < grid->fixedRows() || row >= grid->rowCount())
        return false;
    grid->setGridSelection({grid->fixedCols(), row, grid->colCount() - 1, row});
    grid->setRow(row);
    return true;
}

// The result 0 means either no grid or row 0. For a control that is no grid, fixed stays false;
// for row 0 it is true as soon as the grid has a fixed row.
int getGridRow(const QWidget* control, bool& fixed)
{
    fixed = false;
    auto* grid = qobject_cast<const TStringGrid*>(control);
    if (!grid)
        return 0;
    fixed = grid->row() < grid->fixedRows();
    return grid->row();
}

// Takes the cursor's position at the time of the call, not that of a mouse event.
bool isMouseOverGridHeader(const QWidget* control)
{
    auto* grid = qobject_cast<const TStringGrid*>(control);
    return grid && grid->isOverHeader(grid->mapFromGlobal(QCursor::pos()));
}

void selectGridRowAtMouse(TStringGrid* grid, int x, int y)
{
    if (!grid || !selectionIsOneRow(grid))
        return;
    int col = 0, row = 0;
    // A point outside the cells or on a fixed row leaves the current row alone.
    if (grid->cellAt(QPoint(x, y), col, row) && row >= grid->fixedRows())
        grid->setRow(row);
}

// Qt sends this signal only while the widget's context menu policy is Qt::CustomContextMenu, which
// is not set here. The connection ends with the grid or the context, whichever goes first, so the
// captured pointer does not outlive its grid.
void connectGridMenu(TStringGrid* grid, QObject* context, std::function<void(const QPoint& screenPos)> show)
{
    QObject::connect(grid, &QWidget::customContextMenuRequested, context,
                     [grid, show = std::move(show)](const QPoint& inViewport) {
                         // The position arrives in viewport coordinates, while
                         // selectGridRowAtMouse takes those of the grid. The row is made current
                         // before show runs, so that the menu can act on the row under the mouse.
                         const QPoint at = grid->viewport()->mapTo(grid, inViewport);
                         selectGridRowAtMouse(grid, at.x(), at.y());
                         show(grid->viewport()->mapToGlobal(inViewport));
                     });
}

void handleGridMouseUp(TStringGrid* grid, Qt::MouseButton button, int x, int y)
{
    if (!grid || !selectionIsOneRow(grid))
        return;
    int col = 0, row = 0;
    if (!grid->cellAt(QPoint(x, y), col, row))
        return;
    // Only the topmost row sorts, even if more rows are fixed. With toggle on, a click on a column
    // that is already ascending turns it to descending.
    if (button == Qt::LeftButton && row == 0)
        sortGridByColumn(grid, col, true);
    else if (button == Qt::RightButton && row >= grid->fixedRows())
        grid->setRow(row);
}

// Gives each text a number that orders as the text does, counted from 0 without gaps, equal keys
// sharing one. For "B10", "", "b2", "B2" the ranks are 1, 2, 0, 0: padding puts 2 before 10,
// folding makes b2 and B2 alike, and the empty text comes last.
std::vector<int> gridTextRanks(const std::vector<QString>& texts)
{
    QCollator collator(UnitMorvek100Win::collationLocale());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Digit runs padded to one length sort by their value. Keys are folded as well, so the order stays case-blind
    // where the locale has no collation. An empty text goes after every letter: no character can stand for it,
    // since the collation files each one among the letters it resembles (the last Latin-1 letter among the y).
    std::vector<QCollatorSortKey> keys;
    // Only texts that are not empty get a key, so filled leads from the place of a key back to the
    // place of its text. Both vectors must grow together.
    std::vector<int> filled;
    keys.reserve(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (!texts[i].isEmpty()) {
            keys.push_back(collator.sortKey(BasicsUnit::padNumbersForSort(texts[i]).toCaseFolded()));
            filled.push_back(static_cast<int>(i));
        }
    // Indexes are sorted instead of the keys, which keeps keys and filled in step.
    std::vector<int> byKey(keys.size());
    std::iota(byKey.begin(), byKey.end(), 0);
    std::sort(byKey.begin(), byKey.end(), [&](int a, int b) { return keys[a].compare(keys[b]) < 0; });
    std::vector<int> rank(texts.size(), 0);
    int place = 0;
    for (std::size_t k = 0; k < byKey.size(); ++k) {
        // The rank rises only where a key is greater than its neighbour before it; equal keys keep
        // the same one.
        if (k > 0 && keys[byKey[k - 1]].compare(keys[byKey[k]]) < 0)
            ++place;
        rank[static_cast<std::size_t>(filled[static_cast<std::size_t>(byKey[k])])] = place;
    }
    // One more than the highest rank in use. If all texts are empty, they share rank 0.
    const int emptyPlace = byKey.empty() ? 0 : place + 1;
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (texts[i].isEmpty())
            rank[i] = emptyPlace;
    return rank;
}

// Sorts the rows below the fixed ones; a column out of range or a grid without data rows is left
// alone.
void sortGridByColumn(TStringGrid* grid, int column, bool toggle)
{
    if (!grid || column < 0 || column >= grid->colCount())
        return;
    const int first = grid->fixedRows();
    const int count = grid->rowCount() - first;
    if (count < 1)
        return;
    // Columns repeat their texts (dates, names, kinds): each distinct text is ranked once, and the rows sort by
    // the rank of their text, texts of equal keys sharing a rank.
    QHash<QString, int> textIndex;
    std::vector<int> textOfRow;
    textOfRow.reserve(static_cast<std::size_t>(count));
    for (int r = first; r < grid->rowCount(); ++r) {
        const QString text = grid->cell(column, r);
        auto it = textIndex.constFind(text);
        // The size before the insertion is the index of the new text, so indexes run 0, 1, 2 in
        // the order of first appearance.
        if (it == textIndex.cend())
            it = textIndex.insert(text, static_cast<int>(textIndex.size()));
        textOfRow.push_back(*it);
    }
    std::vector<QString> texts(static_cast<std::size_t>(textIndex.size()));
    for (auto it = textIndex.cbegin(); it != textIndex.cend(); ++it)
        texts[static_cast<std::size_t>(it.value())] = it.key();
    // A column of dates sorts by date: shown day first, its text alone would sort by the day.
    std::vector<QString> dates(texts.size());
    bool allDates = true;
    // A single filled text that is no date sends the whole column back to sorting by text, since
    // ISO forms and shown texts cannot be ranked against each other. Empty cells do no harm: their
    // entry in dates stays empty and ranks last.
    for (std::size_t i = 0; i < texts.size() && allDates; ++i)
        allDates = texts[i].isEmpty() || shownDateAsIso(texts[i], dates[i]);
    const std::vector<int> rank = gridTextRanks(allDates ? dates : texts);
    std::vector<int> rowRank(textOfRow.size());
    for (std::size_t r = 0; r < textOfRow.size(); ++r)
        rowRank[r] = rank[static_cast<std::size_t>(textOfRow[r])];
    // The direction is read from the rows themselves, so no sort state has to be stored. Ranks 0,
    // 1, 1, 2 count as ascending, and toggle makes them 2, 1, 1, 0; ranks 2, 0, 1 are sorted
    // ascending whatever toggle says.
    const bool ascending = std::is_sorted(rowRank.begin(), rowRank.end());
    const bool descending = ascending && toggle;
    std::vector<int> order(static_cast<std::size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    // Stable both ways: rows with equal cells keep their order.
    if (descending)
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return rowRank[b] < rowRank[a]; });
    else
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return rowRank[a] < rowRank[b]; });
    // order[k] is the data row, counted from the first unfixed one, that belongs at place k. If
    // that is k throughout, the grid is not touched.
    bool unchanged = true;
    for (int k = 0; k < count && unchanged; ++k)
        unchanged = order[static_cast<std::size_t>(k)] == k;
    if (!unchanged)
        grid->reorderRows(first, order);
}

// Each part needs two pixels more than its text. A right part of 0 tells tabbedTextWidth that
// there is none, so no gap is added either.
std::pair<int, int> tabbedNeeds(const QFontMetrics& fm, const QString& left, const QString& right)
{
    return {fm.horizontalAdvance(left) + 2, right.isEmpty() ? 0 : fm.horizontalAdvance(right) + 2};
}

// Splits at the first tab; later ones stay in the right part. Texts 40 and 30 wide need 42 +
// TabbedGap + 32.
int tabbedTextWidth(const QFontMetrics& fm, const QString& text)
{
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    const auto [leftNeed, rightNeed] =
        tabbedNeeds(fm, tab < 0 ? text : text.left(tab), tab < 0 ? QString() : text.mid(tab + 1));
    return leftNeed + (rightNeed > 0 ? TabbedGap + rightNeed : 0);
}

// Follows the same rule as the overload above, but with the table of character advances; a change
// to one sum belongs in both.
int tabbedTextWidth(TAdvanceTable& advances, QStringView text)
{
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    const int leftNeed = advances.width(tab < 0 ? text : text.left(tab)) + 2;
    const QStringView right = tab < 0 ? QStringView() : text.mid(tab + 1);
    return right.isEmpty() ? leftNeed : leftNeed + TabbedGap + advances.width(right) + 2;
}

// Each column becomes as wide as its widest text plus 8, a text counting for no more than the
// maximum. A grid without a parent is not sized.
void autoSizeGridColumns(TStringGrid* grid, bool fillLast, int maximum)
{
    if (!grid || !grid->parentWidget())
        return;
    // Lists of some hundred thousand rows hold as many different texts (numbers, names): each is measured from
    // the advances of its characters, not laid out. The cells are read in place; a column stops being measured
    // once it reached the maximum.
    TAdvanceTable advances(grid->font());
    const int cols = grid->colCount();
    std::vector<int> widths(static_cast<std::size_t>(std::max(cols, 0)), 0);
    std::vector<bool> full(widths.size(), false);
    int open = cols;
    const auto measure = [&](int c, QStringView text) {
        if (text.isEmpty() || full[static_cast<std::size_t>(c)])
            return;
        const int measured = advances.width(text);
        int& width = widths[static_cast<std::size_t>(c)];
        if (measured > width) {
            width = measured;
            // With a maximum of 300, texts of 120 and 340 give 300 and close the column, which
            // ends up 308 wide. Once open falls to 0, the loops below stop reading rows.
            if (width > maximum) {
                width = maximum;
                full[static_cast<std::size_t>(c)] = true;
                --open;
            }
        }
    };
    // Rows of a source are measured by the texts they show, each once.
    const TGridRowSource* source = grid->rowSource();
    // The grid's row count includes the rows of its source, so the difference is what the grid
    // holds itself. The loop takes these to be the first rows.
    const int heldRows = source ? grid->rowCount() - source->rowCount() : grid->rowCount();
    for (int r = 0; r < heldRows && open > 0; ++r)
        grid->visitRowCells(r, measure);
    for (int c = 0; source && c < cols && open > 0; ++c)
        source->visitColumnTexts(c, [&](QStringView text) { measure(c, text); });
    int sum = 0;
    for (int c = 0; c < cols; ++c) {
        grid->setColWidth(c, widths[static_cast<std::size_t>(c)] + 8);
        sum += widths[static_cast<std::size_t>(c)] + 8;
    }
    if (fillLast && grid->colCount() > 0) {
        // Spreads what is left after 2 for each column and 20 in reserve: a width of 500 with
        // three columns summing to 400 leaves 500 - 400 - 6 - 20 = 74 for the last one. That
        // column may exceed the maximum; a negative rest narrows nothing.
        const int extra = grid->width() - sum - 2 * grid->colCount() - 20;
        if (extra > 0)
            grid->setColWidth(grid->colCount() - 1, grid->colWidth(grid->colCount() - 1) + extra);
    }
}

// A null target is created without a parent and then belongs to the caller. Objects are copied as
// pointers, so both grids refer to the same ones.
void copyGrid(const TStringGrid* source, TStringGrid*& target)
{
    if (!source)
        return;
    if (!target)
        target = new TStringGrid(nullptr);
    target->beginUpdate();
    // The fixed counts go to 0 first and are set again last, so that the target's old ones do not
    // meet a smaller new size in between.
    target->setFixedCols(0);
    target->setFixedRows(0);
    target->setColCount(source->colCount());
    target->setRowCount(source->rowCount());
    target->setFixedCols(source->fixedCols());
    target->setFixedRows(source->fixedRows());
    for (int r = 0; r < source->rowCount(); ++r) {
        for (int c = 0; c < source->colCount(); ++c) {
            target->setCell(c, r, source->cell(c, r));
            target->setObject(c, r, source->object(c, r));
        }
    }
    target->endUpdate();
}

// A position equal to the row count appends. With keepFixedColumns the fixed cells keep their row
// numbers while the rest moves down: a numbering 1, 2, 3 still reads so after one insertion,
// followed by an empty cell.
void insertGridRows(TStringGrid* grid, int position, int count, bool keepFixedColumns)
{
    if (!grid || count < 1 || position < 0 || position > grid->rowCount())
        return;
    grid->beginUpdate();
    const int oldCount = grid->rowCount();
    const int fixedCols = keepFixedColumns ? grid->fixedCols() : 0;
    // The fixed columns stay where they are: keep their cells aside and put them back after the move.
    std::vector<QStringList> fixedTexts;
    std::vector<std::vector<TObject*>> fixedObjects;
    for (int r = position; r < oldCount && fixedCols > 0; ++r) {
        QStringList texts;
        std::vector<TObject*> objects;
        for (int c = 0; c < fixedCols; ++c) {
            texts.append(grid->cell(c, r));
            objects.push_back(grid->object(c, r));
        }
        fixedTexts.push_back(texts);
        fixedObjects.push_back(objects);
    }
    grid->insertRows(position, count);
    if (fixedCols > 0) {
        // insertRows has moved the fixed cells down with the others, so they are rewritten from
        // the position to the new end; the last count rows have no saved cells and get empty ones.
        for (int r = position; r < oldCount + count; ++r) {
            const auto i = static_cast<std::size_t>(r - position);
            for (int c = 0; c < fixedCols; ++c) {
                grid->setCell(c, r, i < fixedTexts.size() ? fixedTexts[i].at(c) : QString());
                grid->setObject(c, r, i < fixedObjects.size() ? fixedObjects[i][static_cast<std::size_t>(c)] : nullptr);
            }
        }
    }
    grid->endUpdate();
}

// With keepFixedRows the headings do not move along with the columns beneath them.
void insertGridColumns(TStringGrid* grid, int position, int count, bool keepFixedRows)
{
    if (!grid || count < 1 || position < 0 || position > grid->colCount())
        return;
    grid->beginUpdate();
    const int oldCount = grid->colCount();
    grid->setColCount(oldCount + count);
    for (int r = keepFixedRows ? grid->fixedRows() : 0; r < grid->rowCount(); ++r) {
        // Runs from right to left, or a moved cell would overwrite one still to be moved. With
        // cells a, b, c, position 1 and count 1, c goes to column 3 before b goes to column 2.
        for (int c = oldCount - 1; c >= position; --c) {
            grid->setCell(c + count, r, grid->cell(c, r));
            grid->setObject(c + count, r, grid->object(c, r));
        }
        for (int c = position; c < position + count; ++c) {
            grid->setCell(c, r, QString());
            grid->setObject(c, r, nullptr);
        }
    }
    grid->endUpdate();
}

// A count below 1 does nothing, so a negative one cannot cut rows off.
void appendGridRows(TStringGrid* grid, int count)
{
    if (grid && count >= 1)
        grid->setRowCount(grid->rowCount() + count);
}

void appendGridColumns(TStringGrid* grid, int count)
{
    if (grid && count >= 1)
        grid->setColCount(grid->colCount() + count);
}

void appendGridColumn(TStringGrid* grid)
{
    appendGridColumns(grid, 1);
}

// Mirrors the texts of the data area on its diagonal, swapping rows with columns, except for the
// block whose rows and columns both lie before the start cell. To do so it first brings the start
// cell onto the diagonal and then makes the area square.
void tiltGrid(TStringGrid* grid, int startColumn, int startRow)
{
    if (!grid || startRow < grid->fixedRows() || startColumn < grid->fixedCols() || startRow >= grid->rowCount() ||
        startColumn >= grid->colCount())
        return;
    grid->beginUpdate();
    // Tells how far the start cell lies below the diagonal, fixed rows and columns not counted.
    // Data row 3 and data column 1 give 2, and two columns inserted before the cell move it to
    // data column 3. A negative value calls for rows instead.
    const int d = (startRow - grid->fixedRows()) - (startColumn - grid->fixedCols());
    if (d > 0) {
        insertGridColumns(grid, startColumn, d, true);
        startColumn += d;
    } else if (d < 0) {
        insertGridRows(grid, startRow, -d, true);
        startRow -= d;
    }
    // With 5 data rows and 3 data columns this is 2, and two columns are added at the right.
    // Without a square the mirrored cells would lie outside the grid.
    const int e = (grid->rowCount() - grid->fixedRows()) - (grid->colCount() - grid->fixedCols());
    if (e > 0)
        appendGridColumns(grid, e);
    else if (e < 0)
        appendGridRows(grid, -e);
    int r = startRow;
    // Column c and row r advance together along the diagonal. Each step swaps the part of row r
    // left of it with the part of column c above it, so a pair is met once and not swapped back.
    // Objects stay where they are.
    for (int c = startColumn; c < grid->colCount(); ++c, ++r) {
        for (int j = grid->fixedCols(); j < c; ++j) {
            const int otherRow = grid->fixedRows() + j - grid->fixedCols();
            const QString text = grid->cell(j, r);
            grid->setCell(j, r, grid->cell(c, otherRow));
            grid->setCell(c, otherRow, text);
        }
    }
    grid->endUpdate();
}

// A cell "ES 3-5, 9" turns its row into four, holding 3, 4, 5 and 9 in this column and the same
// texts in the other unfixed columns.
void splitKeyNumberCells(TStringGrid* grid, int column)
{
    if (!grid || column < 0 || column >= grid->colCount())
        return;
    grid->beginUpdate();
    // Goes from the bottom up, so that inserted rows do not shift those still to be visited.
    for (int row = grid->rowCount() - 1; row >= grid->fixedRows(); --row) {
        QString text = trimControls(grid->cell(column, row));
        if (text.startsWith(QLatin1String("ES ")))
            text = trimControls(text.mid(3));
        grid->setCell(column, row, text);
        QStringList items;
        for (const QString& item : text.split(QLatin1Char(',')))
            items.append(expandNumberRange(trimControls(item)));
        if (items.size() <= 1)
            continue;
        const int added = static_cast<int>(items.size()) - 1;
        // The new rows must exist before the texts are copied into them. The copies carry no
        // objects, and the fixed columns keep their row numbers.
        insertGridRows(grid, row + 1, added, true);
        for (int k = 1; k <= added; ++k)
            copyRowCells(grid, row, row + k, grid->fixedCols(), false);
        for (int k = 0; k <= added; ++k)
            grid->setCell(column, row + k, items.at(k));
    }
    grid->endUpdate();
}

// Appends to the table and keeps the rows it already has. False comes back only for a null grid or
// table; negative start values count as 0.
bool gridToTable(const TStringGrid* grid, TTable* table, int startColumn, int startRow, bool onlySelected)
{
    if (!grid || !table)
        return false;
    const TGridRect selection = grid->gridSelection();
    // A selection that ends above the first data row counts as none, and all rows are taken.
    if (onlySelected && selection.bottom < grid->fixedRows())
        onlySelected = false;
    if (!onlySelected)
        table->setCapacity(std::max(table->capacity(), table->count() + grid->rowCount() - std::max(0, startRow)));
    for (int r = std::max(0, startRow); r < grid->rowCount(); ++r) {
        // Fixed rows pass this test even when only the selection is wanted, so the headings come
        // along.
        if (onlySelected && r >= grid->fixedRows() && (r < selection.top || r > selection.bottom))
            continue;
        TTableRow* row = table->getRow(table->count());
        // The grid's headings head the table, so that every print of it repeats them on each page.
        if (r < grid->fixedRows())
            row->kind = rkHeader;
        const QStringList cells = grid->rowCells(r);
        // Made at its size in one block: cell by cell, a long list took a heap object for each cell and moved
        // every row's list three times.
        row->reserveCells(grid->colCount() - std::max(0, startColumn));
        // A row may hold fewer texts than the grid has columns; the missing ones become empty
        // cells, so all appended rows are equally long.
        for (int c = std::max(0, startColumn); c < grid->colCount(); ++c)
            row->addCell()->text = c < cells.size() ? trimControls(cells.at(c)) : QString();
    }
    return true;
}

// Column 0 of each filled row gets the table's row itself as its object, not a copy, so the table
// has to live as long as those pointers are used.
void tableToGrid(TTable* table, TStringGrid* grid, int startColumn, int startRow, bool blankPrefix, bool trimColumns)
{
    if (!table || !grid || startColumn < 0 || startRow < 0)
        return;
    grid->beginUpdate();
    if (grid->colCount() < startColumn + 1)
        grid->setColCount(startColumn + 1);
    // Keeps one row below the fixed ones even for an empty table: startRow 1 and one fixed row
    // give 2.
    const int n = std::max(table->count() + startRow, grid->fixedRows() + 1);
    if (grid->rowCount() < n)
        grid->setRowCount(n);
    for (int r = startRow; r < grid->rowCount(); ++r)
        emptyRowCells(grid, r, startColumn);
    // Up to here the grid could only grow, so the loop above also emptied the surplus rows that
    // are cut off now. Columns before startColumn keep their texts.
    grid->setRowCount(n);
    int lastFilled = -1;
    QStringList texts;
    for (int i = 0; i < table->count(); ++i) {
        TTableRow* row = table->at(i);
        const int gridRow = startRow + i;
        texts.clear();
        for (int j = 0; j < row->count(); ++j) {
            const int c = startColumn + j;
            if (c >= grid->colCount())
                grid->setColCount(c + 1);
            QString text = row->at(j) ? row->at(j)->getText() : QString();
            // An empty cell gets no blank and does not count as filled, so trimming can remove
            // columns that hold nothing.
            if (!text.isEmpty()) {
                if (blankPrefix)
                    text.prepend(QLatin1Char(' '));
                lastFilled = std::max(lastFilled, c);
            }
            texts.append(text);
        }
        grid->setCells(gridRow, startColumn, texts);
        grid->setObject(0, gridRow, row);
    }
    if (trimColumns) {
        // One spare column is tolerated: with lastFilled 3, four columns are wanted, and a grid of
        // 5 stays while one of 6 shrinks to 4.
        const int wanted = std::max(1, lastFilled + 1);
        if (wanted < grid->colCount() - 1)
            grid->setColCount(wanted);
    }
    grid->endUpdate();
    // Measures last, when the texts and the number of columns are final.
    autoSizeGridColumns(grid, true, 300);
}

} // namespace WordWrapUnit
