/*
 * Turns records into tables, hands those to an output, and splits search texts. printRecords runs
 * the whole path: makeTable builds a header and one row per record, and outputTable sends the
 * table either to the installed spreadsheet export or through the order's template. The table
 * stays with the caller, and the order borrows it for the length of one output. The export is one
 * function shared by the program.
 */
#include "printing/MorvekDatasetInfoUnit.h"

#include "foundation/TableUnit.h"
#include "printing/OutputQuittungUnit.h"
#include "printing/PrintOrderUnit.h"
#include "store/ListFieldsUnit.h"
#include "store/UnitMorvek100/MainStore.h"

void TDsInfoList::addIds(const QList<int64_t>& ids)
{
    for (int64_t id : ids) {
        if (id == 0)
            continue;
        auto* entry = new TDsInfo;
        entry->recordId = id;
        add(entry);
    }
}

bool TDsInfoList::addFromStrings(TDsInfoList* list, const UnitMorvek100::TNamedItems* strings)
{
    if (!list || !strings)
        return false;
    // Makes room for all strings, those with object 0 included, so it may reserve more than is
    // filled.
    if (!strings->isEmpty())
        list->setCapacity(list->count() + static_cast<int32_t>(strings->size()));
    for (const UnitMorvek100::TNamedItem& entry : *strings) {
        if (entry.object == 0)
            continue;
        auto* info = new TDsInfo;
        info->recordId = entry.object;
        list->add(info);
    }
    return true;
}

namespace MorvekDatasetInfoUnit {

namespace {

// With "ab  cd" and a blank as separator, head becomes "ab" and the second blank is skipped,
// leaving "cd". A separator at the very start gives an empty head but still moves text on. The two
// must be different strings, since text is cleared or cut after head is set.
void takeUntil(QChar separator, QString& head, QString& text)
{
    const qsizetype at = text.indexOf(separator);
    if (at < 0) {
        head = text;
        text.clear();
        return;
    }
    head = text.left(at);
    qsizetype from = at + 1;
    while (from < text.size() && text.at(from).unicode() < 33)
        ++from;
    text = text.mid(from);
}

} // namespace

void takeWord(QString& head, QString& text)
{
    takeUntil(QLatin1Char(' '), head, text);
}

void takeUntilQuote(QString& head, QString& text)
{
    takeUntil(QLatin1Char('"'), head, text);
}

bool containsAnyOf(const QString& commaList, const QString& text)
{
    if (commaList.isEmpty() || text.isEmpty())
        return false;
    for (const QString& raw : commaList.split(QLatin1Char(','))) {
        qsizetype from = 0, to = raw.size();
        while (from < to && raw.at(from).unicode() < 33)
            ++from;
        while (to > from && raw.at(to - 1).unicode() < 33)
            --to;
        // An element of nothing but blanks is passed over, because an empty search text would be
        // found in every text. In "red, blue" the second element runs from 1 to 5 and is searched
        // as "blue".
        if (to > from && text.contains(QStringView(raw).mid(from, to - from), Qt::CaseSensitive))
            return true;
    }
    return false;
}

bool addRecordRows(const TDsInfoList* dsList, const TTableCols* cols, TTable* table)
{
    if (!dsList || !cols || !table)
        return false;
    TMiniDB* db = UnitMorvek100::mainDB();
    for (int32_t i = 0; i < dsList->count(); ++i) {
        TTableRow* row = table->getRow(table->count());
        row->kind = rkData;
        for (int32_t c = 0; c < cols->count(); ++c) {
            const TTableCol* col = cols->at(c);
            if (!col || col->hidden)
                continue;
            TTableCell* cell = row->addCell();
            cell->rightAligned = col->rightAligned;
            // Without a database the rows and cells are still made, but stay empty.
            if (db)
                ListFieldsUnit::getColumnValue(*db, cell->text, col, dsList->at(i)->recordId);
        }
    }
    return true;
}

// Skips the same columns as addRecordRows, so that captions and values follow one order.
bool addHeaderAndRecordRows(const TDsInfoList* dsList, const TTableCols* cols, TTable* table)
{
    if (!dsList || !cols || !table)
        return false;
    TTableRow* header = table->getRow(table->count());
    header->kind = rkHeader;
    for (int32_t c = 0; c < cols->count(); ++c) {
        const TTableCol* col = cols->at(c);
        if (!col || col->hidden)
            continue;
        TTableCell* cell = header->addCell();
        cell->text = col->caption;
        cell->rightAligned = col->rightAligned;
    }
    return addRecordRows(dsList, cols, table);
}

TTable* makeTable(const TDsInfoList* dsList, const TTableCols* cols)
{
    if (!dsList || !cols)
        return nullptr;
    auto table = std::make_unique<TTable>();
    if (!addHeaderAndRecordRows(dsList, cols, table.get()))
        return nullptr;
    return table.release();
}

namespace {
// Made on first use, so setting and reading reach the same function whichever comes first.
TSpreadsheetExport& spreadsheetExport()
{
    static TSpreadsheetExport exporter;
    return exporter;
}
} // namespace

void setSpreadsheetExport(TSpreadsheetExport exporter)
{
    spreadsheetExport() = std::move(exporter);
}

bool spreadsheetExportAvailable()
{
    return static_cast<bool>(spreadsheetExport());
}

bool outputTable(TTable* table, TPrintOrder* order, bool openAfter)
{
    if (!table || !order)
        return false;
    // The export file name decides the way: with one, the template and openAfter play no part.
    if (!order->exportFileName.isEmpty()) {
        // Without an export an order must not look as if its file was made.
        const TSpreadsheetExport& exporter = spreadsheetExport();
        return exporter && exporter(*table, order->exportFileName);
    }
    // The table is taken back below on failure too, because printRecords frees it on return and
    // the order would keep a dead pointer.
    order->setListTable(table, false);
    const bool ok = OutputQuittungUnit::outputDocument(order);
    // The table stays the caller's, and the order may be reused with another one.
    order->setListTable(nullptr, false);
    if (ok && openAfter)
        OutputQuittungUnit::openForViewing(*order);
    return ok;
}

bool printRecords(const TDsInfoList* dsList, const TTableCols* cols, TPrintOrder* order, bool openAfter)
{
    if (!order)
        return false;
    std::unique_ptr<TTable> table(makeTable(dsList, cols));
    if (!table)
        return false;
    return outputTable(table.get(), order, openAfter);
}

} // namespace MorvekDatasetInfoUnit
