/*
 * Holds the remembered records and possessions and turns them into transfer orders. Both ways of
 * adding a row share the step that reuses the blank row and the step that fills the common cells.
 * A row then lives in two places: its fields (record, cabinet, possession) and its cell texts
 * (quantity, deadline, remark), which may be edited; building an order reads both. Row numbers
 * serve as reference numbers of the orders, so rows must not move between building the orders and
 * evaluating what was booked.
 */
#include "tools/BasketTableUnit.h"

#include "foundation/ErrorUnit.h"
#include "foundation/IntegerListUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/ParamsUnit.h"
#include "store/HolderUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/TransferUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Vocabulary.h"

#include <QSet>

using UnitMorvek100::openMainDB;

namespace {

bool isKeyOrBunch(int kind)
{
    return kind == RecordClass::Key || kind == RecordClass::Bunch;
}

// A whole number; ok false for anything else.
int32_t wholeNumber(const QString& text, bool& ok)
{
    return text.trimmed().toInt(&ok);
}

QString typeCaption(TMiniDB* db, int kind)
{
    // The leading blank matches the one in the column's caption " Typ".
    return QLatin1Char(' ') + UnitMorvek100::getClassCaption(db, kind, false).text;
}

QString cabinetName(TMiniDB* db, int64_t cabinetId)
{
    // No cabinet (0) gives an empty text, which clears the cell when a row's cabinet is taken
    // away.
    return db && cabinetId != 0 ? QString::fromUtf8(db->getCachedName(cabinetId)) : QString();
}

} // namespace

TBasketRow::~TBasketRow() = default;

TBasketTable::TBasketTable() : TTable(&newTableRowOf<TBasketRow>)
{
    // Asked for only so that it exists: an empty row 1 under the header is the state blankRow
    // looks for.
    getRow(1);
    fixedRows = 1;
}

// Can be run again after a change of language: it rewrites the captions and the type words and
// leaves the other cells of the data rows alone.
bool TBasketTable::buildHeader()
{
    TTableRow* header = getRow(0);
    if (!header)
        return false;
    static const char* const German[] = {" Typ",       "Eintrag", "Kennung", "Menge",
                                         "ausgegeben", "Frist",   "Schrank", "Bemerkung"};
    for (int col = 0; col < ColumnCount; ++col)
        header->setCellText(col, LngUnit::translateGerman(German[col]));
    // The copy-id column is the engraving's German word, elsewhere the word for an id.
    if (LngUnit::getCurrentLangId() != langGerman)
        header->setCellText(colCopyId, LngUnit::TranslateTextTo(LngEnv(), QStringLiteral("ID"), langEnglish,
                                                                LngUnit::getCurrentLangId(), langEnglish)
                                           .text);
    // newDataRow recognises a finished header by this kind; without it the captions would be built
    // again for each added row.
    header->kind = rkHeader;
    // The type of a remembered record is a word of the language shown, like the captions above it.
    if (TMiniDB* db = openMainDB())
        for (int i = 1; i < count(); ++i)
            if (TBasketRow* row = basketRow(i); row && row->itemId != 0)
                row->setCellText(colType, typeCaption(db, row->kind));
    return true;
}

TBasketRow* TBasketTable::basketRow(int index) const
{
    // Index 0 is the header and gives null, so callers cannot take it for data.
    return index >= 1 ? dynamic_cast<TBasketRow*>(at(index)) : nullptr;
}

TBasketRow* TBasketTable::blankRow() const
{
    // Blank means exactly the header and one row without a record; as soon as a second data row
    // exists, no row counts as blank.
    if (count() != 2)
        return nullptr;
    TBasketRow* row = basketRow(1);
    return row && row->itemId == 0 ? row : nullptr;
}

bool TBasketTable::hasAnyItems() const
{
    for (int i = 1; i < count(); ++i)
        if (TBasketRow* row = basketRow(i); row && row->itemId != 0)
            return true;
    return false;
}

TBasketRow* TBasketTable::newDataRow()
{
    if (count() == 0 || !at(0) || at(0)->kind != rkHeader)
        buildHeader();
    // The first record fills the empty line instead of standing below it.
    if (TBasketRow* blank = blankRow())
        return blank;
    return dynamic_cast<TBasketRow*>(getRow(count()));
}

// Reads kind, itemId and cabinetId, so both adders set these before calling it and write their own
// cells afterwards.
void TBasketTable::fillRecordCells(TBasketRow* row)
{
    TMiniDB* db = openMainDB();
    if (!db)
        return;
    row->setCellText(colType, typeCaption(db, row->kind));
    row->setCellText(colEntry, QString::fromUtf8(db->getDisplayText(row->itemId, false, '(')));
    row->setCellText(colCabinet, cabinetName(db, row->cabinetId));
    for (int col = 0; col < ColumnCount; ++col)
        row->getCell(col);
}

// Does not look for an existing row: adding the same record twice gives two rows, unlike
// addPossession.
TBasketRow* TBasketTable::addRecord(int64_t itemId, const QString& copyIdText, int64_t cabinetId, bool hasCount,
                                    int32_t count)
{
    TMiniDB* db = openMainDB();
    if (itemId == 0 || !db)
        return nullptr;
    TBasketRow* row = newDataRow();
    if (!row)
        return nullptr;
    row->kind = static_cast<uint8_t>(db->getClass(itemId));
    row->itemId = itemId;
    // A cabinet is filled in only when there is no choice: a key linked to one cabinet gets it, a
    // key linked to two keeps 0 until one is assigned.
    if (cabinetId == 0) {
        TItemList cabinets;
        db->getLinks(itemId, RecordClass::Cabinet, cabinets);
        cabinetId = cabinets.count() == 1 ? cabinets.get(0) : 0;
    }
    row->cabinetId = cabinetId;
    fillRecordCells(row);
    row->setCellText(colCopyId, copyIdText);
    // A key or bunch without a given count starts with 1. Other kinds get an empty text, which
    // never passes as a quantity when an order is built.
    row->setCellText(colCount, hasCount                  ? QString::number(count)
                               : isKeyOrBunch(row->kind) ? QStringLiteral("1")
                                                         : QString());
    return row;
}

TBasketRow* TBasketTable::findPossessionRow(const TOwnerInfo& possession) const
{
    for (int i = 1; i < count(); ++i) {
        TBasketRow* row = basketRow(i);
        if (row && row->itemId == possession.itemId && row->possession && row->possession->guid == possession.guid)
            return row;
    }
    return nullptr;
}

int TBasketTable::dropGonePossessions()
{
    // Row numbers are collected first and deleted together after the loop, since deleting inside
    // it would shift the rows still to be looked at.
    TIntegerList gone;
    for (int i = 1; i < count(); ++i) {
        const TBasketRow* row = basketRow(i);
        // A possession without its line's GUID cannot be told from another of its holder: it stays.
        if (!row || !row->possession || row->possession->guid.isEmpty())
            continue;
        TOwnersInfoList list;
        // A list that cannot be loaded does not prove that the possession is gone, so the row
        // stays.
        if (!list.loadFromItem(row->itemId, row->possession->holderId, true))
            continue;
        const TOwnerInfo* standing = list.findByGuid(row->possession->guid);
        // A line that still exists but now has another type of owner counts as gone too: the
        // remembered source would no longer be right.
        if (!standing || standing->ownerType != row->possession->ownerType)
            gone.add(i);
    }
    deleteRows(&gone);
    // Puts the blank row back when the last data row went, as the constructor does.
    if (gone.count() > 0 && count() < 2)
        getRow(1);
    return gone.count();
}

TBasketRow* TBasketTable::addPossession(const TOwnerInfo* possession)
{
    TMiniDB* db = openMainDB();
    if (!possession || possession->itemId == 0 || !db)
        return nullptr;
    // A possession already in the basket gives back its row as it stands, with any quantity,
    // deadline or cabinet changed there since.
    if (TBasketRow* same = findPossessionRow(*possession))
        return same;
    TBasketRow* row = newDataRow();
    if (!row)
        return nullptr;
    row->kind = static_cast<uint8_t>(db->getClass(possession->itemId));
    row->itemId = possession->itemId;
    // A held key goes back from here: into a cabinet the user may book into, where the key hangs in one.
    row->cabinetId = TransferUnit::proposedReturnCabinet(possession->itemId, possession->cabinetId);
    // The row owns a clone, so it does not depend on how long the caller's object lives. The clone
    // stands in no list, hence the cleared ownerList.
    row->possession = possession->clone();
    row->possession->ownerList = nullptr;
    fillRecordCells(row);
    row->setCellText(colCopyId, possession->copyId);
    // Starts with the whole quantity held; the user may lower it, and a larger one is refused when
    // the order is built.
    row->setCellText(colCount, possession->quantity);
    QString date;
    ParamsUnit::isoToDisplayDate(date, possession->date);
    row->setCellText(colIssued, date);
    return row;
}

void TBasketTable::setRowCabinet(TBasketRow* row, int64_t cabinetId)
{
    if (!row)
        return;
    // Field and cell are changed together: the order is built from the field, while the user sees
    // the cell.
    row->cabinetId = cabinetId;
    row->setCellText(colCabinet, cabinetName(openMainDB(), cabinetId));
}

void TBasketTable::makeStatistics(const TIntegerList* markedRows, TBasketStatisticsRec& marked,
                                  TBasketStatisticsRec& unmarked) const
{
    marked = {};
    unmarked = {};
    QSet<int> markedSet;
    if (markedRows) {
        markedSet.reserve(markedRows->count());
        for (int i = 0; i < markedRows->count(); ++i)
            markedSet.insert(markedRows->get(i));
    }
    TMiniDB* db = openMainDB();
    const bool blank = blankRow() != nullptr;
    for (int i = fixedRows; i < count(); ++i) {
        // The blank row is counted nowhere, so an empty basket leaves both records at zero.
        if (blank)
            break;
        TBasketRow* row = basketRow(i);
        if (!row)
            continue;
        TBasketStatisticsRec& s = markedSet.contains(i) ? marked : unmarked;
        ++s.rows;
        if (row->kind == RecordClass::Key)
            ++s.keys;
        else if (row->kind == RecordClass::Bunch)
            ++s.bunches;
        else
            ++s.others;
        // The counts below cover keys and bunches only, so issued + notIssued equals keys +
        // bunches. A key held by a person, a bunch in storage and one other record give rows 3,
        // others 1, issued 1, notIssued 1.
        if (!isKeyOrBunch(row->kind))
            continue;
        // Only a possession of a person counts as issued; one with another type of owner falls
        // under notIssued.
        if (row->possession && row->possession->ownerType == UnitMorvek100::owAPerson)
            ++s.issued;
        else
            ++s.notIssued;
        bool ok = false;
        // Read without unpacking each record: the counts run over every row.
        const int32_t stock =
            db ? wholeNumber(QString::fromUtf8(db->peekValue(row->itemId, QByteArrayLiteral("cnt"))), ok) : 0;
        // A stock that is missing, unreadable or below 1 counts as none, as does each key row when
        // the database cannot be opened.
        if (!ok || stock < 1)
            ++s.noStock;
    }
}

TBasketRow* TBasketTable::getRowTexts(int index, QString& copyId, QString& countText, QString& deadline,
                                      QString& remark) const
{
    TBasketRow* row = basketRow(index);
    if (!row)
        return nullptr;
    // Trimmed, so that a cell holding only blanks reads as empty. For an index without a data row
    // the four texts are left untouched.
    copyId = row->getCellText(colCopyId).trimmed();
    countText = row->getCellText(colCount).trimmed();
    deadline = row->getCellText(colDeadline).trimmed();
    remark = row->getCellText(colRemark).trimmed();
    return row;
}

YmdDate TBasketTable::parseDeadline(const QString& text)
{
    // Cuts off a time typed after the date: "5.3.2024 14:30" is read as "5.3.2024". The result is
    // 0 both for empty and for invalid text, so callers that allow an empty deadline must tell the
    // two apart themselves.
    QString date = text;
    const qsizetype blank = date.indexOf(QLatin1Char(' '));
    if (blank > 0)
        date.truncate(blank);
    const YmdDate ymd = ParamsUnit::parseDateText(date, true, false);
    // The parser takes any day up to 31; a deadline must be a day the month has.
    return ymd != 0 && (ymd & 0xFF) <= ParamsUnit::daysInMonth(ymd) ? ymd : 0;
}

namespace BasketTableUnit {

TBasketTable* BasketTable()
{
    static TBasketTable* table = new TBasketTable();
    return table;
}

int BasketRowToTransferOrder(const TBasketTable* table, int rowIndex, std::unique_ptr<TTransferOrder>& order)
{
    // Emptied first, so that the caller holds no order whenever the status is not rOk.
    order.reset();
    QString copyId, countText, deadlineText, remark;
    TBasketRow* row = table ? table->getRowTexts(rowIndex, copyId, countText, deadlineText, remark) : nullptr;
    if (!row)
        return rParametersErr;
    bool ok = false;
    int32_t count = wholeNumber(countText, ok);
    // Unreadable or empty text becomes -1 and so ends in the same refusal as 0 or a negative
    // number.
    if (!ok)
        count = -1;
    if (count <= 0)
        return rNumberIsZeroOrNegative;
    // Nobody can give back more than he holds: with 2 held, a quantity of 2 passes and 3 is too
    // big.
    if (row->possession && row->possession->quantityCount() < count)
        return rNumberTooBig;
    const YmdDate deadline = TBasketTable::parseDeadline(deadlineText);
    // An empty deadline is allowed and leaves 0 in the order; only a typed text that yields no
    // date is an error.
    if (!deadlineText.isEmpty() && deadline == 0)
        return DateErr;
    auto o = std::make_unique<TTransferOrder>();
    // Leads from the order back to its basket row: the handover reports a failed row and deletes
    // booked rows by this number.
    o->referenceNumber = rowIndex;
    o->itemId = row->itemId;
    o->copyId = copyId;
    o->deadline = deadline;
    o->remark = remark;
    o->cabinetId = row->cabinetId;
    o->count = count;
    o->maximumCount = count;
    // A possession goes from its holder back to the row's cabinet (factor 1) and carries the GUID
    // of the line it ends. A plain record leaves its cabinet (factor -1), and its destination
    // stays open until the handover sets it.
    if (row->possession) {
        o->source = {row->possession->ownerType, row->possession->holderId};
        o->destination = {UnitMorvek100::owStandardStorage, row->cabinetId};
        o->factor = 1;
        o->entryDate = row->possession->date;
        o->entryDocumentNumber = row->possession->documentNumber;
        o->previousLineGuid = row->possession->guid;
        o->entryGuid = row->possession->guid;
    } else {
        o->source = {UnitMorvek100::owStandardStorage, row->cabinetId};
        o->factor = -1;
    }
    order = std::move(o);
    return rOk;
}

int fillTransferOrders(const TBasketTable* table, TTransferOrderList* list, const TIntegerList* markedRows,
                       int& failedRow)
{
    failedRow = -1;
    if (!table || !list)
        return rParametersErr;
    // A null list selects all rows, an empty one selects none.
    QSet<int> selected;
    if (markedRows)
        for (int i = 0; i < markedRows->count(); ++i)
            selected.insert(markedRows->get(i));
    // The orders follow the order of the table, whatever the order in which the rows were marked.
    for (int i = 1; i < table->count(); ++i) {
        if (markedRows && !selected.contains(i))
            continue;
        std::unique_ptr<TTransferOrder> order;
        const int status = BasketRowToTransferOrder(table, i, order);
        // Stops at the first row that gives no order. Orders of earlier rows are already in the
        // list, so after a failure the caller must not use the list as if it were complete.
        if (status != rOk) {
            failedRow = i;
            return status;
        }
        list->add(order.release());
    }
    return rOk;
}

} // namespace BasketTableUnit
