#pragma once

#include "pages/ListingFrameUnit.h"

#include <QString>
#include <cstdint>
#include <vector>

class TMiniDB;

// What the link sheets of the keys page list for a key or a key bunch, apart from the widgets.
namespace KeyLinksLogic {

// The doors the record locks: a key's own doors, through its cylinders and groups too; a bunch's keys' doors.
std::vector<TListEntry> lockedDoors(TMiniDB& db, int64_t id);
// A key's groups with the groups linked to them, repeatedly until nothing new comes.
std::vector<TListEntry> keyGroups(TMiniDB& db, int64_t keyId);
// The groups (expanded the same way) and the cylinders of the records related to a bunch.
std::vector<TListEntry> bunchGroups(TMiniDB& db, int64_t bunchId);
std::vector<TListEntry> bunchCylinders(TMiniDB& db, int64_t bunchId);
// The keys on a bunch, each with what the bunch holds of it put before the tab of its text.
std::vector<TListEntry> bunchKeys(TMiniDB& db, int64_t bunchId);
// The suffix goes before the first tab, or at the end without one.
QString insertBeforeTab(const QString& text, const QString& suffix);
// Whether the key links any door, cylinder or group: only then are there links to copy.
bool hasLockingLinks(TMiniDB& db, int64_t id);
// Links are pasted within one locking system: onto a key of another one they are refused.
bool lockingSystemsDiffer(TMiniDB& db, int64_t source, int64_t target);

} // namespace KeyLinksLogic
