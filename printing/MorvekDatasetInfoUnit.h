#pragma once

#include "foundation/ListUnit.h"
#include "store/UnitMorvek100/LockingSystems.h"

#include <QStringList>
#include <cstdint>
#include <functional>

class TPrintOrder;
class TTable;
class TTableCols;

// One record to be listed.
class TDsInfo : public TObject
{
public:
    int64_t recordId = 0;
};

// The records of a list print in row order, all of one record class.
class TDsInfoList : public TTypedList<TDsInfo>
{
public:
    uint8_t recordClass = 0;
    // One entry per record id, in list order; ids of 0 are skipped.
    void addIds(const QList<int64_t>& ids);
    // One entry per listed string whose object (record id) is not 0, in string order; false without strings.
    static bool addFromStrings(TDsInfoList* list, const UnitMorvek100::TNamedItems* strings);
};

// Tables of records handed to a print order: exported as a spreadsheet or filled into a template's list.
namespace MorvekDatasetInfoUnit {

// One body row per entry with the texts of the visible columns; false when an argument is missing.
bool addRecordRows(const TDsInfoList* dsList, const TTableCols* cols, TTable* table);
// The captions of the visible columns as a header row, then the body rows.
bool addHeaderAndRecordRows(const TDsInfoList* dsList, const TTableCols* cols, TTable* table);
// The caller owns the table; null when an argument is missing.
TTable* makeTable(const TDsInfoList* dsList, const TTableCols* cols);

// Writes a table as a spreadsheet file; true when the file was written.
using TSpreadsheetExport = std::function<bool(const TTable& table, const QString& fileName)>;
// Installs the spreadsheet export of record lists (empty: none, the start state).
void setSpreadsheetExport(TSpreadsheetExport exporter);
// Whether an order naming an export file can be served; the print window offers its spreadsheet output only then.
bool spreadsheetExportAvailable();

// Outputs the table through the order (the order never frees it); with openAfter the produced document is
// opened. An order naming an export file gets the spreadsheet through the installed export; without one it
// answers false. False when nothing was output.
bool outputTable(TTable* table, TPrintOrder* order, bool openAfter);
// The records as a table through outputTable; false without an order or a table.
bool printRecords(const TDsInfoList* dsList, const TTableCols* cols, TPrintOrder* order, bool openAfter);

// The next term of a search text: head is the text before the first blank (takeWord) or double quote
// (takeUntilQuote, the quote dropped); text keeps the rest after it without its leading characters below 33,
// nothing when there is no separator.
void takeWord(QString& head, QString& text);
void takeUntilQuote(QString& head, QString& text);
// Whether an element of the comma-separated list (trimmed, not empty) occurs in the text, case exact; unlike
// FileCtrl2::containsAnyOf, which looks for single characters.
bool containsAnyOf(const QString& commaList, const QString& text);

} // namespace MorvekDatasetInfoUnit
