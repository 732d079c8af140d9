#pragma once

#include "foundation/ListUnit.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <new>

class TGrowingString;
class TIntegerList;
class TTable;
class TTableCols;
class TTableRow;

enum TTableCellKind : int32_t
{
    ckText = 0,
    ckInteger = 1,
    ckInt64 = 2,
    ckDate = 3
};
enum TTableRowKind : int32_t
{
    rkData = 0,
    rkHeader = 1,
    rkFooter = 2,
    rkHtmlBlock = 4
};

class TTableCell : public TObject
{
public:
    explicit TTableCell(TTableRow* row) : row(row) {}
    // A cell made in its row's block (TTableRow::reserveCells) is ended in place; the block goes with the row.
    static void operator delete(TTableCell* cell, std::destroying_delete_t);

    TTableRow* row;
    QString text;
    bool rightAligned = false;
    int32_t kind = ckText;
    // The number (kinds 1 and 2) or the bits of the date-time double (kind 3: days since 1899-12-30).
    int64_t value = 0;
    // A hidden cell is neither drawn nor measured by a grid; a bold one is drawn in a bold font.
    bool hidden = false;
    bool bold = false;

    double dateValue() const;
    void setDateValue(double dateTime);

    // Numbers in decimal; a date in the display date order.
    void getText(QString& out) const;
    QString getText() const;
    // A date as "yyyy-mm-dd"; else the text with every digit run padded to 7 digits.
    void getSortText(QString& out) const;
    bool isRightAligned() const;
    // The same, knowing the cell's index in its row.
    bool isRightAlignedAt(int32_t index) const;

private:
    friend class TTableRow;
    bool m_inBlock = false;
};

class TTableRow : public TTypedList<TTableCell>
{
public:
    explicit TTableRow(TTable* table) : m_table(table) {}
    ~TTableRow() override;

    int32_t kind = rkData;
    QString sortKey;
    int64_t sortId1 = 0;
    int64_t sortId2 = 0;

    TTable* table() const { return m_table; }
    TObject* linkedObject() const { return m_linkedObject; }
    // The row adopts the object: it is freed with the row or when another object replaces it.
    void setLinkedObject(TObject* object);

    // Created with all missing cells before it; null for a negative index.
    TTableCell* getCell(int32_t index);
    TTableCell* addCell();
    // Room for the next n cells in one block with the row: a long table filled row by row takes no heap object
    // per cell. Once per row; later cells are made one by one.
    void reserveCells(int32_t n);
    // Empty outside the row.
    void getCellText(QString& out, int32_t index) const;
    QString getCellText(int32_t index) const;
    void setCellText(int32_t index, const QString& text);
    void setCellInteger(int32_t index, int32_t value);
    void setCellDate(int32_t index, double dateTime);
    void exchangeCells(int32_t a, int32_t b);
    void copyTextsToCaptions(TTableCols* cols) const;
    // Text cells equal to oldText (ASCII letters in any case) get newText.
    void replaceText(const QString& oldText, const QString& newText);

private:
    friend class TTable;
    TTable* m_table;
    TObject* m_linkedObject = nullptr;
    void* m_cellBlock = nullptr;
    int32_t m_blockSize = 0;
    int32_t m_blockUsed = 0;
};

class TTableCol : public TObject
{
public:
    TObject* linkedObject = nullptr; // not owned
    QString key;                     // trimmed, lower case
    QString caption;
    bool rightAligned = false;
    bool hidden = false;
};

class TTableCols : public TTypedList<TTableCol>
{
public:
    // Created with all missing columns before it; null for a negative index.
    TTableCol* getCol(int32_t index);
    void exchange(int32_t a, int32_t b);
    // True beyond the list.
    bool isVisible(int32_t index) const;
    int32_t visibleCount() const;
    TTableCol* findByObject(const TObject* object) const;
    TTableCol* findByName(const QString& name) const;
    TTableCol* getColForObject(TObject* object);
    TTableCol* getColByName(const QString& name);

    static QString keyOf(const QString& name);
};

using TTableRowClass = TTableRow* (*)(TTable*);

template <typename T> TTableRow* newTableRowOf(TTable* table)
{
    return new T(table);
}

// Rows of typed cells with a column list; rows and cells are created on demand.
class TTable : public TTypedList<TTableRow>
{
public:
    explicit TTable(TTableRowClass rowClass = &newTableRowOf<TTableRow>);
    ~TTable() override;

    TTableRowClass rowClass;
    QString tableText;
    // The leading rows and columns a grid keeps fixed (headers), before it clamps them to its size.
    int32_t fixedRows = 0;
    int32_t fixedCols = 0;
    TTableCols* cols() const { return m_cols.get(); }

    // Created from the row class with all missing rows before it; null for a negative index.
    TTableRow* getRow(int32_t index);
    // Null when absent; nothing is created.
    TTableCell* getCell(int32_t col, int32_t row) const;
    void setCellText(int32_t col, int32_t row, const QString& text);
    using TObjectOwnerList::clear;
    void clear(bool alsoText);
    // The other table's rows move here; the other table is left empty.
    void moveRowsFrom(TTable* other);
    void removeEmptyRows();
    // Each listed row index is deleted once, whatever the order of the list.
    void deleteRows(const TIntegerList* indexList);

    int32_t headerRowCount() const;
    int32_t footerRowCount() const;
    int32_t dataRowCount() const;
    TTableRow* firstHeaderRow() const;
    int32_t maxCellCount() const;
    TTableCol* getColumn(int32_t index) const;
    void exchangeColumns(int32_t a, int32_t b, bool alsoCols);
    void shareRepeatedTexts();

    void buildSortKeys(int32_t col, bool withId1, bool withId2);
    // Header rows stay first; the others are ordered by sortKey, equal keys keeping their order, and the
    // footer rows that end a group of equal first characters stay at that group's end.
    void sortRows();

    // HTML in UTF-8. Cell texts are escaped; an HTML block row's cell 1 is markup made by the program and is
    // written as it is.
    void writeTable(const QString& attributes, TGrowingString& buffer) const;
    void writeHtmlDocument(const QString& title, TGrowingString& buffer, int fontSize) const;
    void toHtmlDocument(QByteArray& html, const QString& title) const;
    void toHtmlFragment(QByteArray& html, const QString& attributes) const;

private:
    std::unique_ptr<TTableCols> m_cols;
};

namespace TableUnit {
// A cell text for HTML: the XML entities, and CR LF as a line break when asked.
QString htmlCellText(const QString& text, bool lineBreaks);

// A table of more rows than one run holds is written with RunMark between its runs, and before its body stands a
// comment, RunWidthsMark + a hidden body of one row + "-->", that a run converted on its own takes in; a table of
// head rows and more than one data row carries that comment too, for a converter that cuts it into pages. Cell
// texts are escaped, so neither can come from a record.
inline constexpr char RunMark[] = "<!--run-->";
inline constexpr char RunWidthsMark[] = "<!--run-widths ";
// The cells a run holds; a run has at least 500 rows.
inline constexpr int32_t RunCells = 75000;
// The longest stretch of a cell's word, without a character to break after, that a converter is asked to keep on
// one line; a longer one breaks anywhere.
inline constexpr qsizetype MaxWholeWord = 32;
// The stretches of a word a converter keeps on one line: the word, where it is no longer than MaxWholeWord; else
// its pieces up to each character it may break after, those no longer than that (a longer one breaks anywhere).
QList<QStringView> wholePieces(QStringView word);
int32_t rowsPerRun(int32_t columns);
} // namespace TableUnit
