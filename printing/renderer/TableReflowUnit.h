#pragma once

#include <memory>
#include <vector>

class TBlockElement;
class TErrorList;
class TOutputAdapter;

// The cells of one column, one from each row long enough; widths in device units.
struct TDomTableColumn
{
    int index = 0;
    int minWidth = 0;
    int maxWidth = 0;
    // The largest of its value cells (td) alone and of its headings.
    int valueMaxWidth = 0;
    int headingMaxWidth = 0;
    int width = -1; // current; -1 until set
    // The least width its headings' words keep when they break: their widest piece of two letters with the
    // cells' margins, borders and paddings; 0 without a heading.
    int headingBreakWidth = 0;
    // The largest share of the table's width its cells ask for (a percentage width), 0 when none does.
    double share = 0;
    std::vector<TBlockElement*> cells;
};

// One row block and its cell blocks in order.
struct TDomTableTR
{
    TBlockElement* row = nullptr;
    std::vector<TBlockElement*> cells;
    // The sum of the cells' fixed outer widths, which becomes the row's; 0 when a cell has none.
    int sumCellWidths() const;
};

// Column widths that fit the available width and row heights shared by a row's cells; rebuilt with every
// width round of the table block.
class TDomTable
{
public:
    // The adapter measures the letters of the headings; without one a heading keeps a third of its longest word.
    explicit TDomTable(TBlockElement* tableBlock, TOutputAdapter* adapter = nullptr);

    void fitWidth(int available);
    void equaliseRowHeights();
    // Gives each cell the lines it draws where the table's borders collapse (see TCollapsedEdges).
    void collapseBorders();

    const std::vector<TDomTableTR>& rows() const { return m_rows; }
    const std::vector<TDomTableColumn>& columns() const { return m_columns; }
    // The rows of the thead that opens the table, which stand again at the top of each page the table runs over.
    int headerRows() const { return m_headerRows; }
    // Rounds of the shrink loop in the last fit; tests read it.
    int shrinkRounds = 0;

private:
    void setColumnWidth(TDomTableColumn& column, int width);
    int firstRowWidth() const;
    void finishRows(int firstWidth);
    void shareTheRestOfTheRoom(int available);
    void applyShares(int tableWidth, int available);
    void shrink(int available);
    void grow(int target);

    TBlockElement* m_table;
    std::vector<TDomTableTR> m_rows;
    std::vector<TDomTableColumn> m_columns;
    int m_headerRows = 0;
};
