#pragma once

#include <QFontMetricsF>
#include <QPoint>
#include <QStringView>
#include <QTableView>
#include <vector>

// The view both grids of the program share: rows selected whole, no row header, the first fixed row shown as
// the column header, the lookup of the grid cell under a point, and cells drawn as fittedCellText fits them.
class TGridView : public QTableView
{
    Q_OBJECT
public:
    explicit TGridView(QWidget* parent = nullptr);

    // The view cell under a point of the grid widget: overHeader for the column header (viewRow -1). False
    // outside the cells.
    bool viewCellAt(QPoint point, int& col, int& viewRow, bool& overHeader) const;

    // A grid of values rather than of names (the change log) cuts each text at its end: a part in brackets at the
    // end of a value ("(empty)") tells nothing apart, and kept it hid that the text before it goes on.
    void setKeepsBracketedEnds(bool keep) { m_keepsBracketedEnds = keep; }
    bool keepsBracketedEnds() const { return m_keepsBracketedEnds; }

private:
    bool m_keepsBracketedEnds = true;
};

// The text a cell shows in a width: whole where it fits, else cut with an ellipsis. A text that ends in a part in
// brackets keeps that part whole and is cut before it, as far as the width leaves room for a piece of the rest: that
// part tells a person from his namesakes, or a copy from the other copies of its key, and cut at its end the column
// showed the same beginning for all of them. Without keepBracketedEnd every text is cut at its end.
QString fittedCellText(const QString& text, const QFontMetricsF& metrics, qreal width, bool keepBracketedEnd = true);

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
