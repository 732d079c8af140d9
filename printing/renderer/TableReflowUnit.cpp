#include "printing/renderer/TableReflowUnit.h"

#include "printing/renderer/DOMUnit.h"

#include <algorithm>
#include <cstdint>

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
    int64_t sum = 0;
    for (const TBlockElement* cell : cells) {
        if (!cell->hasFixedWidth())
            return 0;
        sum += cell->fixedOuterWidth();
    }
    return CssFilesUnit::roundStored(static_cast<double>(sum));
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
            // A share of the table was resolved against a row that had no width yet: it is kept as the share.
            const TCssSize& width = static_cast<const TBlockElement*>(cell)->blockStyle().width;
            if (width.kind == TCssSizeType::isNumber && width.unit == cuPercent && width.number > 0)
                column.share = std::max(column.share, std::min(width.number, 100.0));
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
    // Round n lowers every column to max(minimum, maximum - n); the rounds end at the first n where no column
    // can shrink further or the first row fits. Both only grow more likely with n, so that n is found by
    // halving instead of by a round per device unit (a cell 100,000 units wide would take as many rounds).
    const size_t firstCells = std::min(m_rows.front().cells.size(), m_columns.size());
    const auto widthAt = [](const TDomTableColumn& c, int64_t n) {
        return static_cast<int>(std::max<int64_t>(c.minWidth, c.maxWidth - n));
    };
    const auto roundEnds = [&](int64_t n) {
        int64_t b = 0;
        bool shrinkable = false;
        for (size_t i = 0; i < m_columns.size(); ++i) {
            const TDomTableColumn& c = m_columns[i];
            shrinkable = shrinkable || c.maxWidth - n > c.minWidth;
            if (i < firstCells)
                b += widthAt(c, n);
        }
        return !shrinkable || b <= available;
    };
    int64_t low = 0;
    int64_t high = 0;
    for (const TDomTableColumn& c : m_columns)
        high = std::max<int64_t>(high, int64_t(c.maxWidth) - c.minWidth);
    while (low < high) {
        const int64_t middle = low + (high - low) / 2;
        if (roundEnds(middle))
            high = middle;
        else
            low = middle + 1;
    }
    shrinkRounds = static_cast<int>(low + 1);
    for (TDomTableColumn& column : m_columns)
        if (widthAt(column, low) != column.width)
            setColumnWidth(column, widthAt(column, low));
    finishRows(firstRowWidth());
}

void TDomTable::applyShares(int tableWidth, int available)
{
    if (tableWidth <= 0)
        return;
    const size_t firstCells = m_rows.empty() ? 0 : std::min(m_rows.front().cells.size(), m_columns.size());
    int64_t least = 0;
    bool shared = false;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        TDomTableColumn& column = m_columns[i];
        if (column.share > 0) {
            shared = true;
            // The share is the column's width whatever its content: short content does not narrow it, and long
            // content wraps inside it.
            column.maxWidth = std::max(column.minWidth, CssFilesUnit::roundStored(tableWidth * column.share / 100.0));
        }
        if (i < firstCells)
            least += column.share > 0 ? column.maxWidth : column.minWidth;
    }
    // The shares hold while the other columns can give way; a table too narrow for them all shrinks the shared
    // columns too, down to their content.
    if (shared && least <= available)
        for (TDomTableColumn& column : m_columns)
            if (column.share > 0)
                column.minWidth = column.maxWidth;
}

void TDomTable::grow(int target)
{
    if (m_rows.empty() || m_columns.empty() || target <= 0)
        return;
    // Growing starts from the widths the shrinking left, so columns that had to wrap to fit never widen past
    // the target again; columns given a share keep it, unless every column has one.
    std::vector<int> base;
    std::vector<size_t> growing;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        const TDomTableColumn& column = m_columns[i];
        base.push_back(column.width >= 0 ? column.width : column.maxWidth);
        if (column.share <= 0)
            growing.push_back(i);
    }
    if (growing.empty())
        for (size_t i = 0; i < m_columns.size(); ++i)
            growing.push_back(i);
    // d follows d' = (target - first row at d) div growing columns. When the first row has fewer cells than the
    // table has columns, d' does not reach 0: it settles on one value or swings between two (the step only falls
    // as d rises), so the loop ends there rather than running for ever.
    int d = 0;
    int previous = -1;
    int beforePrevious = -1;
    int c = 0;
    do {
        for (size_t i = 0; i < m_columns.size(); ++i) {
            TDomTableColumn& column = m_columns[i];
            const bool grows = std::find(growing.begin(), growing.end(), i) != growing.end();
            const int width = base[i] + (grows ? d : 0);
            if (width != column.width)
                setColumnWidth(column, width);
        }
        c = firstRowWidth();
        if (target - c <= 0)
            break;
        beforePrevious = previous;
        previous = d;
        d = (target - c) / static_cast<int>(growing.size());
    } while (d > 0 && d != previous && d != beforePrevious);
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
    applyShares(c > 0 ? c : available, available);
    shrink(available);
    if (m_table->hasFixedWidth() && m_table->fixedOuterWidth() < c)
        grow(c);
}

void TDomTable::equaliseRowHeights()
{
    int64_t sum = 0;
    for (const TDomTableTR& tr : m_rows) {
        int h = 0;
        for (const TBlockElement* cell : tr.cells)
            h = std::max(h, cell->outerHeight);
        for (TBlockElement* cell : tr.cells)
            cell->setOuterHeight(h);
        tr.row->setContentHeight(h);
        sum += tr.row->outerHeight;
    }
    m_table->setContentHeight(CssFilesUnit::roundStored(static_cast<double>(sum)));
}
