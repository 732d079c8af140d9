#pragma once

#include "foundation/ParamsUnit.h"
#include "store/TransferUnit.h"

#include <cstdint>

namespace morvek::test {

// One piece of the item issued from the stock to the person, dated today, as a handover of its own.
inline bool issueOnePiece(int64_t item, int64_t person)
{
    TTransferOrder order;
    order.kind = tmIssue;
    order.itemId = item;
    order.source = THolder{UnitMorvek100::owStandardStorage, 0};
    order.destination = THolder{UnitMorvek100::owAPerson, person};
    order.count = 1;
    order.factor = -1;
    order.date = ParamsUnit::todayYmd();
    return order.execute();
}

} // namespace morvek::test
