#include "printing/renderer/TableReflowUnit.h"

#include "foundation/ColumnWidthsUnit.h"
#include "printing/renderer/DOMUnit.h"
#include "printing/renderer/OutputAdapterForCanvasUnit.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>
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

// The least width at which the words in a block and its child blocks, in their own fonts, break into pieces of
// two letters or more: a heading broken that narrow shows no letter alone on a line.
double widestLetterPair(const TBlockElement* block, TOutputAdapter* adapter)
{
    double widest = 0;
    if (!block->elements())
        return widest;
    for (const auto& box : block->elements()->boxes) {
        if (box->kind() == TBoxKind::block) {
            widest = std::max(widest, widestLetterPair(static_cast<const TBlockElement*>(box.get()), adapter));
            continue;
        }
        if (box->kind() != TBoxKind::word)
            continue;
        const auto* word = static_cast<const TWort*>(box.get());
        const QString text = word->text();
        adapter->setFont(word->style.font, false);
        QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, text);
        std::vector<double> widths;
        qsizetype last = 0;
        for (qsizetype next = letters.toNextBoundary(); next > 0; next = letters.toNextBoundary()) {
            widths.push_back(std::max(adapter->textWidth(text.mid(last, next - last)), 0.0));
            last = next;
        }
        widest = std::max(widest, ColumnWidthsUnit::leastWidth(widths));
    }
    return widest;
}

// The words of a block and its child blocks, as measured for their lines.
void collectWords(const TBlockElement* block, ColumnWidthsUnit::TColumnWords& column, bool heading)
{
    if (!block->elements())
        return;
    for (const auto& box : block->elements()->boxes) {
        if (box->kind() == TBoxKind::block) {
            ColumnWidthsUnit::nextLine(column);
            collectWords(static_cast<const TBlockElement*>(box.get()), column, heading);
            ColumnWidthsUnit::nextLine(column);
        } else if (box->kind() == TBoxKind::word) {
            ColumnWidthsUnit::addWord(column, static_cast<const TWort*>(box.get())->text(), box->width, heading);
        } else if (box->kind() == TBoxKind::lineBreak) {
            ColumnWidthsUnit::nextLine(column);
        } else if (box->kind() == TBoxKind::whiteSpace && !heading) {
            column.space = std::max<double>(column.space, box->width);
        }
    }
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

TDomTable::TDomTable(TBlockElement* tableBlock, TOutputAdapter* adapter) : m_table(tableBlock)
{
    for (TBlockElement* row : childBlocks(tableBlock, [](THtmlTag t) { return t == THtmlTag::tr; })) {
        TDomTableTR tr;
        tr.row = row;
        tr.cells = childBlocks(row, [](THtmlTag t) { return t == THtmlTag::td || t == THtmlTag::th; });
        m_rows.push_back(std::move(tr));
    }
    // thead and tbody are no blocks of their own: their tags stand among the rows.
    if (tableBlock->elements()) {
        bool inHead = false;
        for (const auto& box : tableBlock->elements()->boxes) {
            const TXmlElement* e = box->element();
            if (box->kind() == TBoxKind::other && e && e->lowerName == "thead") {
                inHead = e->kind == tStartTag;
                if (!inHead)
                    break;
            } else if (box->kind() == TBoxKind::block &&
                       static_cast<TBlockElement*>(box.get())->tag() == THtmlTag::tr) {
                if (!inHead)
                    break;
                ++m_headerRows;
            }
        }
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
            if (cell->tag() != THtmlTag::td && adapter) {
                TFontProps* const savedFont = adapter->runningStyle.font;
                const double pair = widestLetterPair(cell, adapter);
                adapter->setFont(savedFont, false);
                if (pair > 0)
                    column.headingBreakWidth =
                        std::max(column.headingBreakWidth,
                                 static_cast<int>(std::ceil(pair - 1e-6)) + cell->horizontalExtras());
            }
            column.maxWidth = std::max(column.maxWidth, cell->outerWidthOf(1));
            int& widest = cell->tag() == THtmlTag::td ? column.valueMaxWidth : column.headingMaxWidth;
            widest = std::max(widest, cell->outerWidthOf(1));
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
    // The cells make up a row's content and the first row the table's; their own margins, borders and paddings
    // stand round that.
    m_table->setFixedWidth(firstWidth + (m_rows.empty() ? 0 : m_rows.front().row->horizontalExtras()));
    for (const TDomTableTR& tr : m_rows) {
        tr.row->setFixedWidth(tr.sumCellWidths());
        tr.row->contentWidth = tr.row->widthOf(0);
        tr.row->outerWidth = tr.row->outerWidthOf(0);
    }
}

void TDomTable::shareTheRestOfTheRoom(int available)
{
    // Columns at their least width that still do not fit: the one rule for a printed table's columns shares the
    // room, from the words of its cells as this engine measured them. A column keeps the room of its cells'
    // margins, borders and paddings and one unit, of its widest picture, and of its headings broken into pieces
    // of two letters.
    const size_t firstCells = std::min(m_rows.front().cells.size(), m_columns.size());
    const size_t count = m_columns.size();
    if (firstCells == 0)
        return;
    int64_t whole = 0;
    for (size_t i = 0; i < firstCells; ++i)
        whole += m_columns[i].width;
    if (whole <= available)
        return;
    std::vector<ColumnWidthsUnit::TColumnWords> words(firstCells);
    for (size_t i = 0; i < firstCells; ++i) {
        const TDomTableColumn& column = m_columns[i];
        ColumnWidthsUnit::TColumnWords& w = words[i];
        double least = 1;
        for (const TBlockElement* cell : column.cells) {
            const bool heading = cell->tag() != THtmlTag::td;
            w.extras = std::max<double>(w.extras, cell->horizontalExtras());
            least = std::max<double>(least, cell->widestPicture());
            ColumnWidthsUnit::nextCell(w, heading);
            collectWords(cell, w, heading);
        }
        w.valueLine = column.valueMaxWidth - w.extras;
        w.headingLine = column.headingMaxWidth - w.extras;
        w.least = std::max(least, column.headingBreakWidth - w.extras);
    }
    const std::vector<double> widths = ColumnWidthsUnit::chooseWidths(words, available, 1);
    for (size_t i = 0; i < count; ++i) {
        const int w = i < firstCells ? std::max(1, static_cast<int>(std::lround(widths[i]))) : m_columns[i].width;
        if (w != m_columns[i].width)
            setColumnWidth(m_columns[i], w);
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
    shareTheRestOfTheRoom(available);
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
    // The table's own margins, borders and paddings, and its first row's, take their room from the width the
    // table was given; the cells share the rest. A width of its own never takes the table beyond that either.
    const int tableExtras = m_table->horizontalExtras();
    const int rowExtras = m_rows.empty() ? 0 : m_rows.front().row->horizontalExtras();
    int c = m_table->widthOf(2);
    if (c > 0) {
        c = std::min(c, available) - tableExtras;
        TCssSize& width = m_table->blockStyle().width;
        width.kind = TCssSizeType::isNumber;
        width.resolved = true;
        width.value = c;
    }
    const int target = c - rowExtras;
    int room = available - tableExtras - rowExtras;
    if (c > 0 && target < room)
        room = target;
    applyShares(c > 0 ? target : room, room);
    shrink(room);
    if (c > 0 && m_table->hasFixedWidth() && firstRowWidth() < target)
        grow(target);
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

namespace {

// The first side of those given that has a line, with its colour; cells before rows before the table, and of two
// cells the one above or to the left.
struct TBorderSide
{
    const TBlockElement* block;
    int side;
};

bool firstLine(std::initializer_list<TBorderSide> candidates, TCssColor& color)
{
    for (const TBorderSide& c : candidates)
        if (c.block && c.block->blockStyle().border[static_cast<size_t>(c.side)] >= 1) {
            color = c.block->blockStyle().borderColor;
            return true;
        }
    return false;
}

} // namespace

void TDomTable::collapseBorders()
{
    const TBlockElement* table = m_table;
    for (size_t r = 0; r < m_rows.size(); ++r) {
        const TDomTableTR& tr = m_rows[r];
        const TDomTableTR* above = r > 0 ? &m_rows[r - 1] : nullptr;
        const TDomTableTR* below = r + 1 < m_rows.size() ? &m_rows[r + 1] : nullptr;
        const auto cellOf = [](const TDomTableTR* row, size_t i) -> const TBlockElement* {
            return row && i < row->cells.size() ? row->cells[i] : nullptr;
        };
        for (size_t i = 0; i < tr.cells.size(); ++i) {
            TBlockElement* cell = tr.cells[i];
            const TBlockElement* up = cellOf(above, i);
            const TBlockElement* down = cellOf(below, i);
            const TBlockElement* left = i > 0 ? tr.cells[i - 1] : nullptr;
            const TBlockElement* right = cellOf(&tr, i + 1);
            const bool first = !above;
            const bool last = !below;
            auto e = std::make_unique<TCollapsedEdges>();
            const auto set = [&](int side, bool owned, std::initializer_list<TBorderSide> candidates) {
                if (firstLine(candidates, e->color[static_cast<size_t>(side)]))
                    e->lines |= TCollapsedEdges::bit(side);
                if (owned)
                    e->owned |= TCollapsedEdges::bit(side);
            };
            set(sideTop, true,
                {{up, sideBottom},
                 {cell, sideTop},
                 {above ? above->row : nullptr, sideBottom},
                 {tr.row, sideTop},
                 {first ? table : nullptr, sideTop}});
            set(sideLeft, true,
                {{left, sideRight},
                 {cell, sideLeft},
                 {left ? nullptr : tr.row, sideLeft},
                 {left ? nullptr : table, sideLeft}});
            set(sideRight, !right,
                {{cell, sideRight},
                 {right, sideLeft},
                 {right ? nullptr : tr.row, sideRight},
                 {right ? nullptr : table, sideRight}});
            set(sideBottom, !down,
                {{cell, sideBottom},
                 {down, sideTop},
                 {tr.row, sideBottom},
                 {below ? below->row : nullptr, sideTop},
                 {last ? table : nullptr, sideBottom}});
            e->below = down;
            cell->setCollapsedEdges(std::move(e));
        }
    }
}
