/*
 * Resolves the rows marked on screen to rows of the basket table and answers questions about them:
 * statistics, cabinets they can share, and transfer orders. The table is fetched by a checked cast
 * on each call, so a grid without a basket table gets empty answers or an error code. Cabinet work
 * goes in two steps: the cabinets common to the marked keys are collected, then the chosen one is
 * written into the rows that may take it.
 */
#include "tools/BasketGridUnit.h"

#include "foundation/ErrorUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/UnitMorvek100/MainStore.h"

TBasketGrid::TBasketGrid(QWidget* parent) : TTableGrid(parent)
{
    OnEditorDone = [this](int col, int row, QString& text, bool& accept) { GridEditorDone(col, row, text, accept); };
    rangeSelect = true;
    for (const int col :
         {TBasketTable::colCopyId, TBasketTable::colCount, TBasketTable::colDeadline, TBasketTable::colRemark})
        setColumnEditable(col, true);
}

TBasketTable* TBasketGrid::getBasketTable() const
{
    return dynamic_cast<TBasketTable*>(table());
}

bool TBasketGrid::hasAnyItems() const
{
    const TBasketTable* basket = getBasketTable();
    return basket && basket->hasAnyItems();
}

TBasketRow* TBasketGrid::getBasketTableRow(int row) const
{
    const TBasketTable* basket = getBasketTable();
    return basket ? basket->basketRow(row) : nullptr;
}

void TBasketGrid::GridEditorDone(int col, int row, QString& text, bool& accept)
{
    const TBasketRow* basketRow = getBasketTableRow(row);
    // Other columns and kinds leave accept as the caller set it. For kinds 4 and 14 " 2 " passes,
    // while "-1", "1.5" and an empty text do not; 0 passes here, but no transfer order is made
    // from it later.
    if (col != TBasketTable::colCount || !basketRow || (basketRow->kind != 4 && basketRow->kind != 14))
        return;
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    accept = ok && value >= 0;
}

void TBasketGrid::makeStatistics(TBasketStatisticsRec& marked, TBasketStatisticsRec& unmarked) const
{
    const std::unique_ptr<TIntegerList> rows = getMarkedRows();
    // Without a basket table both records stay as the caller passed them; with one, the table
    // resets them before counting.
    if (const TBasketTable* basket = getBasketTable())
        basket->makeStatistics(rows.get(), marked, unmarked);
}

namespace {
bool isKeyOrBunchRow(const TBasketRow* row)
{
    return row && (row->kind == RecordClass::Key || row->kind == RecordClass::Bunch);
}
} // namespace

std::unique_ptr<TItemList> TBasketGrid::cabinetsOfMarkedRows() const
{
    auto fitting = std::make_unique<TItemList>();
    const TBasketTable* basket = getBasketTable();
    const std::unique_ptr<TIntegerList> rows = getMarkedRows();
    TMiniDB* db = UnitMorvek100::openMainDB();
    if (!basket || !rows || !db)
        return fitting;
    bool first = true;
    for (int i = 0; i < rows->count(); ++i) {
        const TBasketRow* row = basket->basketRow(rows->get(i));
        if (!isKeyOrBunchRow(row))
            continue;
        TItemList own;
        db->getLinks(row->itemId, RecordClass::Cabinet, own);
        // A key kept in no cabinet takes none, whatever the others share.
        if (own.isEmpty())
            continue;
        if (first) {
            // Inactive cabinets are dropped only here: later keys can just shrink this list, never
            // add to it. Keys in cabinets 1, 2, 3 and in 2, 3 leave 2 and 3.
            for (int64_t id : own.ids())
                if (db->isActive(id))
                    fitting->add(id);
            // Cleared even if none of this key's cabinets is active, so that the next key does not
            // start the list afresh.
            first = false;
            continue;
        }
        TItemList shared;
        for (int64_t id : fitting->ids())
            if (own.contains(id))
                shared.add(id);
        fitting->clear();
        fitting->addList(&shared);
    }
    return fitting;
}

bool TBasketGrid::assignCabinets_markedRows(int64_t cabinetId)
{
    TBasketTable* basket = getBasketTable();
    const std::unique_ptr<TIntegerList> rows = getMarkedRows();
    TMiniDB* db = UnitMorvek100::openMainDB();
    if (!basket || !rows || !db)
        return false;
    bool any = false;
    for (int i = 0; i < rows->count(); ++i) {
        // The row is checked again here, so one call may change some marked rows and skip others;
        // true means at least one took the value.
        TBasketRow* row = basket->basketRow(rows->get(i));
        // A key is handed over from or into its own cabinets only: another cabinet is not given to its row.
        if (isKeyOrBunchRow(row) && (cabinetId == 0 || db->isLinkedTo(row->itemId, RecordClass::Cabinet, cabinetId))) {
            basket->setRowCabinet(row, cabinetId);
            any = true;
        }
    }
    if (any)
        viewport()->update();
    return any;
}

int TBasketGrid::fillTransferOrderList(TTransferOrderList* list, int& failedRow) const
{
    const std::unique_ptr<TIntegerList> rows = getMarkedRows();
    failedRow = -1;
    // A null list must not be passed on: the table reads it as "all rows" and would turn the whole
    // basket into orders.
    if (!rows)
        return rOk;
    return BasketTableUnit::fillTransferOrders(getBasketTable(), list, rows.get(), failedRow);
}
