#pragma once

#include "foundation/GridRowSource.h"
#include "shell/GridView.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TObject;
class TStringGridModel;

// A cell rectangle of a grid; -1 everywhere means no selection.
struct TGridRect
{
    int left = -1;
    int top = -1;
    int right = -1;
    int bottom = -1;
    bool operator==(const TGridRect&) const = default;
};

// A grid of text cells with fixed header rows and columns, an object per cell (a shown record keeps its
// object in column 0 of its row) and a selection. Rows are kept compact (one string per row), so a grid of
// some hundred thousand history lines stays light; the fixed rows show as the column header.
class TStringGrid : public TGridView
{
    Q_OBJECT
public:
    // Stands between the cells of a row's text; a cell cannot hold it.
    static constexpr char16_t CellSeparatorCode = 0x1F;

    explicit TStringGrid(QWidget* parent = nullptr);
    ~TStringGrid() override;

    int colCount() const { return m_colCount; }
    void setColCount(int count);
    int rowCount() const { return static_cast<int>(m_rows.size()) + (m_source ? m_source->rowCount() : 0); }
    // Ends a row source: the grid holds that many rows again, those below the fixed rows empty.
    void setRowCount(int count);
    // The rows below the fixed rows come from the source (nullptr: none): a list of a million rows keeps what each
    // row refers to, and a cell's text is made when it is painted, exported or measured. The grid keeps only its
    // fixed rows; the source's rows take no texts or objects, and it tells the grid of a change by being set again.
    void setRowSource(std::shared_ptr<const TGridRowSource> source);
    const TGridRowSource* rowSource() const { return m_source.get(); }
    int fixedCols() const { return m_fixedCols; }
    void setFixedCols(int count);
    int fixedRows() const { return m_fixedRows; }
    void setFixedRows(int count);

    // Empty outside the grid.
    QString cell(int col, int row) const;
    void setCell(int col, int row, const QString& text);
    TObject* object(int col, int row) const;
    void setObject(int col, int row, TObject* object);
    // Writes the texts into the row from the column on, growing nothing: texts beyond the last column are
    // dropped.
    void setCells(int row, int firstCol, const QStringList& texts);
    // The row's texts from column 0 on, one split of the row where asking cell by cell would walk it again for
    // every column; empty cells at the end may be missing.
    QStringList rowCells(int row) const;
    // The same cells as views into the grid, valid until the grid changes: a long list is read without a string
    // for each of its cells.
    template <typename Visit> void visitRowCells(int row, Visit&& visit) const
    {
        if (row < 0 || row >= rowCount())
            return;
        if (isSourceRow(row)) {
            for (int c = 0; c < m_colCount; ++c) {
                const QString text = m_source->cellText(row - static_cast<int>(m_rows.size()), c);
                visit(c, QStringView(text));
            }
            return;
        }
        const QStringView text = m_rows[static_cast<std::size_t>(row)].text;
        qsizetype start = 0;
        for (int c = 0; c < m_colCount; ++c) {
            const qsizetype end = text.indexOf(QChar(CellSeparatorCode), start);
            visit(c, text.sliced(start, (end < 0 ? text.size() : end) - start));
            if (end < 0)
                return;
            start = end + 1;
        }
    }

    // The hint of a data cell, asked when the mouse rests on it (col, grid row); '' for none. Kept apart from the
    // compact rows: a grid that shows a text cut to its column works it out from the row's object.
    void setCellHints(std::function<QString(int col, int row)> hints) { m_cellHints = std::move(hints); }

    int row() const { return m_row; }
    // In a grid that selects whole rows a data row set as the current row is selected as well.
    void setRow(int row);
    int col() const { return m_col; }
    void setCol(int col);
    TGridRect gridSelection() const { return m_selection; }
    void setGridSelection(const TGridRect& rect);

    int colWidth(int col) const;
    void setColWidth(int col, int width);

    // Changes between the two are shown at once when the last bracket closes.
    void beginUpdate();
    void endUpdate();

    // Rows from the position on move down by count (texts and objects); the new rows are empty.
    void insertRows(int position, int count);
    // Data rows in a new order: row first + k receives the row that was at first + order[k]. The current row and
    // a selection of one row move with their rows.
    void reorderRows(int first, const std::vector<int>& order);

    // The grid cell under a point of the grid widget; false outside the cells. Points over the header give
    // row 0.
    bool cellAt(QPoint point, int& col, int& row) const;
    bool isOverHeader(QPoint point) const;

signals:
    // A mouse button released over the grid or its header, in the grid widget's coordinates.
    void mouseUp(Qt::MouseButton button, int x, int y);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Row
    {
        QString text; // the cells, separated by a unit separator
        TObject* object = nullptr;
        QList<TObject*> otherObjects; // columns 1 and up, rarely used
    };
    friend class TStringGridModel;

    void changed(bool structure);
    bool isSourceRow(int row) const { return m_source && row >= static_cast<int>(m_rows.size()); }
    void applyViewState();
    void syncFromView();

    std::vector<Row> m_rows;
    int m_colCount = 5;
    int m_fixedCols = 1;
    int m_fixedRows = 1;
    int m_row = 1;
    int m_col = 1;
    TGridRect m_selection;
    std::vector<int> m_colWidths;
    int m_updateDepth = 0;
    bool m_structureDirty = false;
    bool m_syncing = false;
    TStringGridModel* m_model;
    std::function<QString(int, int)> m_cellHints;
    std::shared_ptr<const TGridRowSource> m_source;
};
