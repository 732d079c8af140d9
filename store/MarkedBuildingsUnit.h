#pragma once

#include <cstdint>
#include <vector>

// The buildings marked for the database export: one list for the whole run, filled by the buildings page and
// read by the export, so neither needs the other's window.
namespace MarkedBuildingsUnit {

// The marked building ids in the order they were marked.
const std::vector<int64_t>& markedBuildingsForExport();
bool isMarkedForExport(int64_t buildingId);
// Marks the building, or unmarks it when it was marked; true when it is marked afterwards.
bool toggleMarkedForExport(int64_t buildingId);
void clearMarkedForExport();

} // namespace MarkedBuildingsUnit
