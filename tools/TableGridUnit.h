#pragma once

#include "foundation/GridRowSource.h"
#include "foundation/IntegerListUnit.h"
#include "shell/GridView.h"

#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TTable;
class TTableGridModel;

// Which rows of a grid an action applies to: the grid's selection, or an explicit list of rows. A set beside
// the list answers membership, since a grid asks it for every row it paints or counts.
class TTableGridMarks
{
public:
    // 0 nothing marked; 1 the selection's rows count as marked; 2 an explicit marking was emptied by
    // Ctrl-click (the next click clears to 0).
    int MarkMode = 0;

    const TIntegerList* markedRows() const { return m_rows.get(); }
    bool hasExplicitRows() const { return m_rows != nullptr; }
    // Nothing marked, no list.
    void reset();
    // Every row from firstRow to lastRow.
    void markAll(int firstRow, int lastRow);
    // False when there was nothing to clear.
    bool clearMarks();
    // selTop..selBottom: the grid's current selection.
    bool isRowMarked(int row, int selTop, int selBottom) const;
    // Null when nothing is marked, never an empty list.
    std::unique_ptr<TIntegerList> getMarkedRows(int currentRow) const;
    int currentMarkedRow(int currentRow) const { return MarkMode == 1 ? currentRow : -1; }
    // Both ends are raised to firstRow.
    void markRange(int a, int b, int firstRow);
    // An empty explicit marking first takes the selection's rows.
    void toggleMark(int row, int selTop, int selBottom);
    // The click that follows a mouse press.
    void click();

private:
    void add(int row);
    std::unique_ptr<TIntegerList> m_rows;
    QSet<int> m_set;
};

// The standard view of a TTable: the cells are read from, edited into and measured from the table itself,
// with the marking above. The table's first fixed row is the column header.
class TTableGrid : public TGridView
{
    Q_OBJECT
public:
    explicit TTableGrid(QWidget* parent = nullptr);
    ~TTableGrid() override;

    TTable* table() const { return m_table; }
    bool ownsTable() const { return m_ownsTable; }
    // A new table ends the row source.
    void setTable(TTable* table, bool ownsTable, bool freeOld);
    // The rows after the table's (its header) come from the source; nullptr: none. They are not editable.
    void setRowSource(std::shared_ptr<const TTableRowSource> source);
    const TTableRowSource* rowSource() const { return m_source.get(); }
    // The cell shown at a grid position, from the table or the source (then made in scratch); null for none.
    const TTableCell* cellAt(int col, int row, TTableCell& scratch) const;
    void clear(bool alsoText);
    void refresh(bool fitColumns);
    void fitColumnWidths(bool fillWidth, int maxWidth);
    // The width fitColumnWidths gives a column, without applying it.
    int measureColumn(int col, int maxWidth) const;
    // The widths of all columns, in one pass over the rows.
    std::vector<int> measureColumns(int maxWidth) const;

    // Grid size and fixed counts, as the table's clamped to the grid.
    int rowCount() const { return m_rowCount; }
    int colCount() const { return m_colCount; }
    int fixedRows() const { return m_fixedRows; }
    int fixedCols() const { return m_fixedCols; }

    // The grid's current row and its selection, in grid rows.
    int currentGridRow() const;
    void setCurrentGridRow(int row);
    void selectionRange(int& top, int& bottom) const;

    TTableGridMarks& marks() { return m_marks; }
    int markMode() const { return m_marks.MarkMode; }
    void markAll();
    void clearMarks();
    bool isRowMarked(int row) const;
    std::unique_ptr<TIntegerList> getMarkedRows() const;
    int currentMarkedRow() const;
    void selectOnly(int row);
    void deleteRows(const TIntegerList* rows);
    void markRange(int a, int b);
    void toggleMark(int row);

    // What a press on a data row with these modifiers does to the marks, then the click that follows.
    void GridMouseDown(int row, Qt::KeyboardModifiers modifiers);
    void GridClick();

    // Descendants switch editing on; the check may change the text or refuse it.
    std::function<void(int col, int row, QString& text, bool& accept)> OnEditorDone;
    void setColumnEditable(int col, bool editable);
    bool isColumnEditable(int col) const;
    // The editor's start text and the edit's end, as the grid's editor calls them.
    QString GridGetEditText(int col, int row) const;
    void GridSetEditText(int col, int row, const QString& text);

    // Grid row and the view's row.
    int viewRowOf(int gridRow) const { return gridRow - headerRows(); }
    int gridRowOf(int viewRow) const { return viewRow + headerRows(); }

    // Range selection with Shift and Ctrl (the basket turns it on).
    bool rangeSelect = false;

signals:
    // After the marks changed by mouse (the basket updates its buttons).
    void gridClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class TTableGridModel;
    int headerRows() const { return m_fixedRows >= 1 ? 1 : 0; }
    void repaintCells();

    TTable* m_table;
    bool m_ownsTable = true;
    int m_rowCount = 1;
    int m_colCount = 1;
    int m_fixedRows = 0;
    int m_fixedCols = 0;
    TTableGridMarks m_marks;
    QSet<int> m_editableCols;
    TTableGridModel* m_model;
    std::shared_ptr<const TTableRowSource> m_source;
};

namespace TableGridUnit {
// A text with a tab after its first character shows in two parts: the head left, the tail right-aligned.
// False (head the whole text) otherwise.
bool splitTabText(const QString& text, QString& head, QString& tail);
// Colours of data rows.
inline constexpr unsigned MarkedRowColor = 0x316AC5; // RGB of the marked rows
inline constexpr unsigned EvenRowColor = 0xE8FFF0;
} // namespace TableGridUnit
