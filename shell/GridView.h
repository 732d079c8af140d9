#pragma once

#include <QPoint>
#include <QTableView>

// The view both grids of the program share: rows selected whole, no row header, the first fixed row shown as
// the column header, and the lookup of the grid cell under a point.
class TGridView : public QTableView
{
    Q_OBJECT
public:
    explicit TGridView(QWidget* parent = nullptr);

    // The view cell under a point of the grid widget: overHeader for the column header (viewRow -1). False
    // outside the cells.
    bool viewCellAt(QPoint point, int& col, int& viewRow, bool& overHeader) const;
};
