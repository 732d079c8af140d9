#pragma once

#include "tools/BasketTableUnit.h"
#include "tools/TableGridUnit.h"

class TTransferOrderList;

// The basket's grid: copy id, quantity, deadline and remark are edited in place; a key's quantity must stay a
// whole number of at least 0.
class TBasketGrid : public TTableGrid
{
    Q_OBJECT
public:
    explicit TBasketGrid(QWidget* parent = nullptr);

    bool hasAnyItems() const;
    TBasketTable* getBasketTable() const;
    TBasketRow* getBasketTableRow(int row) const;
    void GridEditorDone(int col, int row, QString& text, bool& accept);
    void makeStatistics(TBasketStatisticsRec& marked, TBasketStatisticsRec& unmarked) const;
    bool assignCabinets_markedRows(int64_t cabinetId);
    int fillTransferOrderList(TTransferOrderList* list, int& failedRow) const;
};
