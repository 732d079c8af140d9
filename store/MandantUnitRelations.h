#pragma once

#include "foundation/ItemListUnit.h"

#include <cstdint>
#include <memory>

// Which doors, cylinders and buildings a key, key bunch, cylinder, locking group or building stands for, read
// from the main store's link fields. Every list comes new, in the order the ids were found; lists described as
// free of duplicates keep the first occurrence of each id.
namespace MandantUnit {

// The "ks" of a key whose "kt" is exactly "5" (it opens every door of its system); 0 otherwise.
int32_t masterKeySystem(int64_t key);
std::unique_ptr<TItemList> getDaughterRecords(int64_t record, bool withSelf);
std::unique_ptr<TItemList> getLinkedKeys(int64_t record);
std::unique_ptr<TItemList> getItemKeys(int64_t record, bool withBunches, bool expandBunches);
// Active doors in id order whose own "ks" is the system or whose first cylinder has it.
std::unique_ptr<TItemList> getSystemDoors(int32_t system);
void addCylinderDoors(int64_t cylinder, TItemList& list);
// The record's own cylinders and those of its locking groups and their groups, each group visited once.
std::unique_ptr<TItemList> getReachedCylinders(int64_t record, bool own, bool viaGroups);
std::unique_ptr<TItemList> getKeyDoors(int64_t key);
std::unique_ptr<TItemList> getBunchDoors(int64_t bunch);
std::unique_ptr<TItemList> getLockedDoors(int64_t record);
std::unique_ptr<TItemList> getCoveredDoors(int64_t record);
// The buildings of the doors of the record's keys (bunches expanded); null when the record has no keys.
std::unique_ptr<TItemList> getKeyBuildings(int64_t record);
bool reachesAnyBuilding(int64_t record, const TItemList* buildings);
bool isBuildingInList(int64_t record, const TItemList* buildings);
// building 2147483647 stands for no building.
bool isInBuilding(int64_t record, int64_t building, const TItemList* buildings);

} // namespace MandantUnit
