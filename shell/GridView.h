#pragma once

#include <QFontMetricsF>
#include <QPoint>
#include <QStringView>
#include <QTableView>
#include <vector>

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

// Text widths from the advances of single characters, each measured once: fitting the columns of a list of
// some hundred thousand rows cannot lay out every text. The advances are summed unrounded: rounded one by one
// they fell short of a long text by several pixels and cut its end. Kerning is left out; it narrows a text.
class TAdvanceTable
{
public:
    explicit TAdvanceTable(const QFont& font);
    int width(QStringView text);

private:
    QFontMetricsF m_metrics;
    std::vector<float> m_advances;
};
