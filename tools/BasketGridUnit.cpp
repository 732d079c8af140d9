#include "tools/BasketGridUnit.h"

#include "foundation/ErrorUnit.h"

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
    if (col != TBasketTable::colCount || !basketRow || (basketRow->kind != 4 && basketRow->kind != 14))
        return;
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    accept = ok && value >= 0;
}

void TBasketGrid::makeStatistics(TBasketStatisticsRec& marked, TBasketStatisticsRec& unmarked) const
{
    const std::unique_ptr<TIntegerList> rows = getMarkedRows();
    if (const TBasketTable* basket = getBasketTable())
        basket->makeStatistics(rows.get(), marked, unmarked);
}

bool TBasketGrid::assignCabinets_markedRows(int64_t cabinetId)
{
    TBasketTable* basket = getBasketTable();
    const std::unique_ptr<TIntegerList> rows = getMarkedRows();
    if (!basket || !rows)
        return false;
    bool any = false;
    for (int i = 0; i < rows->count(); ++i) {
        TBasketRow* row = basket->basketRow(rows->get(i));
        if (row && (row->kind == 4 || row->kind == 14)) {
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
    if (!rows)
        return rOk;
    return BasketTableUnit::fillTransferOrders(getBasketTable(), list, rows.get(), failedRow);
}
