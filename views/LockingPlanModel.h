#pragma once

#include "views/LockingPlanUnit.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTableView>

namespace PlanUnit {

// The plan as a table: every grid cell's text on demand, and the current data row and key column that the
// drawing marks yellow.
class TPlanModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // None: the plan's captions are its own first rows, and an export writes a header text as a row above them.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void setMatrix(TPlanMatrix matrix);
    const TPlanMatrix& matrix() const { return m_matrix; }
    TPlanMatrix& matrix() { return m_matrix; }
    // Before the notice of an empty plan the model shows just the captions.
    void clear();
    // Drops unused key columns without a rebuild.
    void removeEmptyKeyColumns();

    int currentRow() const { return m_row; }
    int currentCol() const { return m_col; }
    // Grid coordinates; clamped to the data rows and key columns.
    void setCurrent(int col, int row);

signals:
    void currentChanged();

private:
    TPlanMatrix m_matrix;
    int m_row = TPlanMatrix::FixedRows;
    int m_col = 1;
};

// Draws the cells: grey corner, captions, key headers turned by 90 degrees, filled squares for the marks, and
// the current row and column in yellow.
class TPlanDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// A table view whose fixed rows and columns stay put while the rest scrolls: three views over the same model
// lie over its top edge, left edge and corner.
class TPlanGridView : public QTableView
{
    Q_OBJECT
public:
    explicit TPlanGridView(QWidget* parent = nullptr);
    void setPlanModel(TPlanModel* model);
    TPlanModel* planModel() const { return m_model; }

    // Takes the model's layout (fixed rows and columns, sizes) into the overlays.
    void syncLayout();
    // Column widths and row heights measured from the texts (caps 300 and 200).
    void autoSizePlan();
    // Scrolls so the current cell is visible beside the fixed area.
    void showCurrent();
    // Repaints the cells and the fixed rows and columns over them: the yellow of the current row and column is
    // drawn in all four.
    void updateCells();
    // The grid cell under a point of this widget; false outside.
    bool gridCellAt(QPoint point, int& col, int& row) const;

signals:
    // A mouse press in any part, in this widget's coordinates.
    void cellPressed(int col, int row, Qt::MouseButton button, QPoint globalPos);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;

private:
    QTableView* makeOverlay();
    void placeOverlays();
    int fixedWidth() const;
    int fixedHeight() const;

    TPlanModel* m_model = nullptr;
    QTableView* m_top = nullptr;
    QTableView* m_left = nullptr;
    QTableView* m_corner = nullptr;
};

} // namespace PlanUnit
