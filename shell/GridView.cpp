#include "shell/GridView.h"

#include <QHeaderView>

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
