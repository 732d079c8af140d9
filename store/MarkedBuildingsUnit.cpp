/*
 * Keeps the ids in a function-local vector, created at first use, which the functions here search
 * linearly and change in place.
 */
#include "store/MarkedBuildingsUnit.h"

#include <algorithm>

namespace MarkedBuildingsUnit {

namespace {
std::vector<int64_t>& marked()
{
    static std::vector<int64_t> list;
    return list;
}
} // namespace

// The reference is to the live list: a toggle or clear during a loop over it can invalidate the
// iterators.
const std::vector<int64_t>& markedBuildingsForExport()
{
    return marked();
}

bool isMarkedForExport(int64_t buildingId)
{
    const auto& list = marked();
    return std::find(list.begin(), list.end(), buildingId) != list.end();
}

bool toggleMarkedForExport(int64_t buildingId)
{
    auto& list = marked();
    const auto it = std::find(list.begin(), list.end(), buildingId);
    if (it != list.end()) {
        list.erase(it);
        if (list.empty())
            list.shrink_to_fit();
        return false;
    }
    // Only an absent id gets here, so none stands twice; toggling 5 twice turns {5, 7} into {7,
    // 5}.
    list.push_back(buildingId);
    return true;
}

void clearMarkedForExport()
{
    marked().clear();
    marked().shrink_to_fit();
}

} // namespace MarkedBuildingsUnit
