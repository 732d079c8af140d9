#pragma once

#include "foundation/ItemListUnit.h"
#include "tools/BasketTableUnit.h"
#include "tools/TableGridUnit.h"

#include <memory>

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
    // The active cabinets every marked key or key bunch kept in cabinets hangs in: what the marked rows can be
    // given (keys kept in no cabinet take none and are left out).
    std::unique_ptr<TItemList> cabinetsOfMarkedRows() const;
    // Gives the cabinet to the marked rows whose key hangs in it; 0 takes the cabinet from every marked key row.
    bool assignCabinets_markedRows(int64_t cabinetId);
    int fillTransferOrderList(TTransferOrderList* list, int& failedRow) const;
};
