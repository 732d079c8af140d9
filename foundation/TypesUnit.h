#pragma once

#include <array>
#include <cstdint>

enum TransferModeType : int
{
    tmNone = 0,
    tmOrder = 1,
    tmIssue = 2,
    tmReturn = 3,
    tmDamaged = 4,
    tmLost = 5,
    tmFound = 6,
    tmNotDamaged = 7,
    tmReturnOverview = 8,
    tmIssueOverview = 9,
    tmList = 10,
    tmShowItem = 11,
    tmShowPerson = 12,
};

// English key words of the transfer kinds, handed on to receipts; empty for the page and print modes.
inline constexpr std::array<const char*, 13> TransferModeNames = {
    "", "Order", "Issuance", "Return", "Damaged", "Lost", "Found", "NotDamaged", "", "", "", "", ""};

using TLargeRelatedItemsArray = std::array<int64_t, 256>;

namespace TypesUnit {
inline void clearRelatedItems(TLargeRelatedItemsArray& items)
{
    items.fill(0);
}
} // namespace TypesUnit
