#include "printing/renderer/TableReflowUnit.h"

#include "printing/renderer/DOMUnit.h"

#include <algorithm>

namespace {

// The child blocks of a block whose element has one of the given tags, in order.
template <typename Pred> std::vector<TBlockElement*> childBlocks(const TBlockElement* block, Pred wanted)
{
    std::vector<TBlockElement*> found;
    if (!block->elements())
        return found;
    for (const auto& box : block->elements()->boxes)
        if (box->kind() == TBoxKind::block) {
            auto* child = static_cast<TBlockElement*>(box.get());
            if (wanted(child->tag()))
                found.push_back(child);
        }
    return found;
}

} // namespace

int TDomTableTR::sumCellWidths() const
{
    int sum = 0;
    for (const TBlockElement* cell : cells) {
        if (!cell->hasFixedWidth())
            return 0;
        sum += cell->fixedOuterWidth();
    }
    return sum;
}

TDomTable::TDomTable(TBlockElement* tableBlock) : m_table(tableBlock)
{
    for (TBlockElement* row : childBlocks(tableBlock, [](THtmlTag t) { return t == THtmlTag::tr; })) {
        TDomTableTR tr;
        tr.row = row;
        tr.cells = childBlocks(row, [](THtmlTag t) { return t == THtmlTag::td || t == THtmlTag::th; });
        m_rows.push_back(std::move(tr));
    }
    for (int index = 0;; ++index) {
        TDomTableColumn column;
        column.index = index;
        for (const TDomTableTR& tr : m_rows) {
            if (index >= static_cast<int>(tr.cells.size()))
                continue;
            TBlockElement* cell = tr.cells[static_cast<size_t>(index)];
            cell->clearFixedWidth();
            column.minWidth = std::max(column.minWidth, cell->minContentWidth() + cell->horizontalExtras());
            column.maxWidth = std::max(column.maxWidth, cell->outerWidthOf(1));
            column.cells.push_back(cell);
        }
        if (column.cells.empty())
            break;
        m_columns.push_back(std::move(column));
    }
}

void TDomTable::setColumnWidth(TDomTableColumn& column, int width)
{
    column.width = width;
    for (TBlockElement* cell : column.cells) {
        cell->setFixedOuterWidth(width);
        cell->contentWidth = cell->widthOf(1);
        cell->outerWidth = cell->outerWidthOf(1);
    }
}

int TDomTable::firstRowWidth() const
{
    return m_rows.empty() ? 0 : m_rows.front().sumCellWidths();
}

void TDomTable::finishRows(int firstWidth)
{
    m_table->setFixedOuterWidth(firstWidth);
    for (const TDomTableTR& tr : m_rows) {
        tr.row->setFixedOuterWidth(tr.sumCellWidths());
        tr.row->contentWidth = tr.row->widthOf(0);
        tr.row->outerWidth = tr.row->outerWidthOf(0);
    }
}

void TDomTable::shrink(int available)
{
    shrinkRounds = 0;
    if (m_rows.empty() || m_columns.empty() || available <= 0)
        return;
    // Every round lowers all columns by one unit together; only the first row's width decides, so the rounds
    // run on the column widths alone and the cells take their widths once at the end.
    const size_t firstCells = std::min(m_rows.front().cells.size(), m_columns.size());
    std::vector<int> widths(m_columns.size());
    int n = 0;
    int b = 0;
    do {
        int shrinkable = 0;
        b = 0;
        for (size_t i = 0; i < m_columns.size(); ++i) {
            const TDomTableColumn& c = m_columns[i];
            widths[i] = std::max(c.minWidth, c.maxWidth - n);
            if (c.maxWidth - n > c.minWidth)
                ++shrinkable;
            if (i < firstCells)
                b += widths[i];
        }
        ++shrinkRounds;
        if (shrinkable == 0)
            break;
        ++n;
    } while (b > available);
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (widths[i] != m_columns[i].width)
            setColumnWidth(m_columns[i], widths[i]);
    finishRows(firstRowWidth());
}

void TDomTable::grow(int target)
{
    if (m_rows.empty() || m_columns.empty() || target <= 0)
        return;
    int d = 0;
    int c = 0;
    do {
        for (TDomTableColumn& column : m_columns)
            if (column.maxWidth + d != column.width)
                setColumnWidth(column, column.maxWidth + d);
        c = firstRowWidth();
        if (target - c <= 0)
            break;
        d = (target - c) / static_cast<int>(m_columns.size());
    } while (d > 0);
    finishRows(c);
}

void TDomTable::fitWidth(int available)
{
    int c = m_table->widthOf(2);
    if (c > 0) {
        c -= m_table->horizontalExtras();
        TCssSize& width = m_table->blockStyle().width;
        width.kind = TCssSizeType::isNumber;
        width.resolved = true;
        width.value = c;
    }
    if (c > 0 && c < available)
        available = c;
    shrink(available);
    if (m_table->hasFixedWidth() && m_table->fixedOuterWidth() < c)
        grow(c);
}

void TDomTable::equaliseRowHeights()
{
    int sum = 0;
    for (const TDomTableTR& tr : m_rows) {
        int h = 0;
        for (const TBlockElement* cell : tr.cells)
            h = std::max(h, cell->outerHeight);
        for (TBlockElement* cell : tr.cells)
            cell->setOuterHeight(h);
        tr.row->setContentHeight(h);
        sum += tr.row->outerHeight;
    }
    m_table->setContentHeight(sum);
}
