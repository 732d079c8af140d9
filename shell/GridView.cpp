#include "shell/GridView.h"

#include <QHeaderView>
#include <cmath>

TGridView::TGridView(QWidget* parent) : QTableView(parent)
{
    setWordWrap(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

bool TGridView::viewCellAt(QPoint point, int& col, int& viewRow, bool& overHeader) const
{
    const QHeaderView* header = horizontalHeader();
    overHeader = !header->isHidden() && header->geometry().contains(point);
    if (overHeader) {
        col = header->logicalIndexAt(point - header->geometry().topLeft());
        viewRow = -1;
        return col >= 0;
    }
    const QPoint inView = point - viewport()->geometry().topLeft();
    if (!viewport()->rect().contains(inView))
        return false;
    col = columnAt(inView.x());
    viewRow = rowAt(inView.y());
    return col >= 0 && viewRow >= 0;
}

TAdvanceTable::TAdvanceTable(const QFont& font) : m_metrics(font), m_advances(0x10000, -1.0F) {}

int TAdvanceTable::width(QStringView text)
{
    double sum = 0;
    for (const QChar c : text) {
        float& advance = m_advances[c.unicode()];
        if (advance < 0)
            advance = static_cast<float>(m_metrics.horizontalAdvance(c));
        sum += advance;
    }
    return static_cast<int>(std::ceil(sum));
}
