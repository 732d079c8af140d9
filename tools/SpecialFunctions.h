#pragma once

#include "foundation/ItemListUnit.h"
#include "tools/SpecialFunctionsFrame.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

class QWidget;

// The bulk functions of the special-functions window as plain routines over the main store. Each runs in one
// TBulkRun (right, write access, whole-store lock, reload, one save); host, when given, carries the wait panel.
// None asks the user anything: the windows ask first and then call them.
namespace SpecialDeleteUnit {

// ---------------------------------------------------------------- mass deletions

// Active persons linked to no key and no key bunch are deactivated, each with a deletion line.
TBulkResult deletePersonsWithoutKeys(QWidget* host);

struct TDeleteRequest
{
    int recordClass = 0;
    int32_t system = 0;   // 0: all systems
    QString remark;       // empty: the default remark of keys and persons
    QString department;   // a part of "Abt", letter case ignored; empty: all
    int64_t building = 0; // 0: any; else only records whose first building link it is
};
// Deactivates the chosen records; keys and persons first have everything they hold or are held by booked back.
// A record whose holdings could not all be booked back stays active and is named in notDone.
TBulkResult deleteAllOfClass(const TDeleteRequest& request, QWidget* host);
// Books back every holder entry (lost and defect ones included) of the active keys of the system (0: all);
// count = entries booked back.
TBulkResult returnAllKeyIssues(int32_t system, const QString& remark, QWidget* host);

// ---------------------------------------------------------------- locking-system and cabinet tools

// Gives every active building, door, key, cylinder and group of system oldSystem the system newSystem (0 for
// "-": no system). Nothing runs when both are equal.
TBulkResult changeLockingSystem(int32_t oldSystem, int32_t newSystem, QWidget* host);
// Makes the cabinet (0: none) the single cabinet of every key of the system (inactive ones included), with
// onlyOrphans only of keys without a cabinet.
TBulkResult assignKeysToCabinet(int32_t system, int64_t cabinet, bool onlyOrphans, QWidget* host);

// ---------------------------------------------------------------- assignments and link repairs

// Keys of undefined or single type without cylinders and groups are linked to the active cylinders of their
// system with exactly their locking number; a linked key gets type 1.
TBulkResult linkSingleKeysToCylinders(QWidget* host);
// Ids in the link lists of that class that name records of another class: counted, and with fix moved to the
// list of their class (one way); ids of missing records and tombstones are dropped. Not a run of its own: the
// caller holds write access when fixing.
int repairLinkLists(int recordClass, int linkClass, bool fix);
TBulkResult repairLinkListsRun(int recordClass, int linkClass, QWidget* host);
// Doors whose first building is source (0: doors without building) move to target; -1 when it did not run
// or its save failed.
int moveDoorsToBuilding(int64_t source, int64_t target);
// Links of the class's active records to a first building that is no longer active are removed; -1 when it
// did not run or its save failed.
int removeLinksToInactiveBuildings(int recordClass, bool quiet);
// A key for each active cylinder of the system (no daughter records) that no key of the system names yet:
// named like the cylinder or after its locking number. Stops at a record the store cannot create.
TBulkResult createKeysFromCylinders(int32_t system, bool nameLikeCylinder, QWidget* host);
TBulkResult createCylindersFromKeys(int32_t system, QWidget* host);

// ---------------------------------------------------------------- conversions of older data

// Doors with cylinder text get a real cylinder (shared by doors with the same text and length in one system);
// count = cylinders created. Without write only the cylinders it would create are counted: no write access is
// taken and nothing changes.
TBulkResult extractCylindersFromDoors(bool write, QWidget* host);
// Doors of a system without any cylinder data get a cylinder named like the door or like its only key; without
// write only counted, as above.
TBulkResult createCylindersForBareDoors(bool write, bool nameLikeKey, QWidget* host);
// The key's lockings of doors with exactly one active cylinder of the key's system become lockings of that
// cylinder; keys with a group keep theirs. True when a door was converted.
bool convertKeyDoorLockings(int64_t keyId);
TBulkResult convertAllKeyDoorLockings(QWidget* host);
TBulkResult removeRedundantDoorLockings(QWidget* host);
TBulkResult removeRedundantGroupLockings(QWidget* host);

// ---------------------------------------------------------------- merging

// Unheld keys of the system with the same (non-empty) locking number and the same cabinets, cylinders, groups
// and doors: the first in id order takes the others' totals and stock and is named after the number.
TBulkResult meldKeys(int32_t system, QWidget* host);
// Held keys without lockings take over the lockings of the one unheld key whose name matches theirs.
TBulkResult meldSimilarKeys(int32_t system, QWidget* host);
// Unheld cylinders with the same locking number, length, keys and groups: the first takes the others' doors
// and quantities.
TBulkResult meldCylinders(int32_t system, QWidget* host);

QString normaliseName(const QString& text);
// Among the candidates (0 entries and ignoreId skipped): the one whose name starts with name and ends there
// or continues with an ASCII sign; 0 when none or more than one.
int64_t findByNamePrefix(const QString& name, int64_t ignoreId, const std::vector<int64_t>& candidates);
int64_t findByNormalisedName(const QString& name, int64_t ignoreId, const std::vector<int64_t>& candidates);

} // namespace SpecialDeleteUnit
