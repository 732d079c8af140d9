#pragma once

#include "foundation/ItemListUnit.h"
#include "store/UserAuthIndex.h"

#include <QList>
#include <QString>
#include <cstdint>

// Locking systems of the main store. A record names its system by the number in "ks": 1 to 500 named systems
// (names in the data file's header line "KeysystemNames"), 1001 a building's own system (on a door: its
// building's), above 1001 the own system of building number - 1001.
namespace UnitMorvek100 {

// An entry of a picker or name list: its text and the number or id it stands for.
struct TNamedItem
{
    QString text;
    int64_t object = 0;
};
using TNamedItems = QList<TNamedItem>;

QString getLockingSystemName(int64_t n);
QString getRecordLockingSystemName(int64_t id);
// Reads the names of the open data file; writes "-" into a missing header line first.
void loadLockingSystemNames();
// Reads them again when the loaded data file holds other names than were last read (another workstation
// named a system); true when it did.
bool reloadLockingSystemNamesIfChanged();
// Writes the names into the header line and saves the data file; false when write access was refused or the
// file could not be saved.
bool saveLockingSystemNames();

void addLockingSystemNames(TNamedItems& list, bool onlyVisible);
void addOwnLockingSystems(TNamedItems& list, bool onlyVisible);
// "-" (no system) on top of the visible systems sorted by name; with withAllEntries the entries for every
// system (object 2147483647) and for no system (object 0) on top instead.
void fillLockingSystemPicker(TNamedItems& list, bool withAllEntries);

// The number of the named system (letter case ignored), else a new named system. The names are read again
// from the data file under write access before one is added, so names that other workstations added stay.
// 0 for an empty name, when all 500 names are taken, or when write access or the save failed. right: what the
// system is added under; a run that makes systems as it goes (a table import) adds them under its own.
int32_t getOrAddLockingSystem(const QString& name, TUserAuthIndex right = UserCanEditSystems);
// Gives system n (1 to 500) a new name in the same safe way; false when refused or not saved.
bool renameLockingSystem(int32_t n, const QString& name);

// Whether a record of the list (without a list: any active record) has "ks" n.
bool isLockingSystemUsed(int32_t n, const TItemList* ids);
// The first number 1 to 500 that no active record uses; 0 when all are used.
int32_t findFreeLockingSystemNumber();
int64_t findLockingSystemRecord(int32_t n);
// 0 when write access was refused or the record could not be made and saved.
int64_t ensureLockingSystemRecord(int32_t n, const QString& name);
// The locking-system record an import named so ("k103"), 0 when none; nothing is made.
int64_t findLockingSystemRecordByName(const QString& name);
// The locking-system record an import named so ("k103"), else a new system with its record; 0 when no number
// is free or write access or the save failed.
int64_t findOrCreateLockingSystemRecord(const QString& name);

// The captions of the systems in use, sorted: the buildings with an own system and the named systems that a
// door or key names in "ks". Rebuilt after a door or cylinder was saved.
const TNamedItems& lockingSystemList();
// Builds the list when it was not built for the open data file yet.
void ensureLockingSystemList();
void rebuildLockingSystemList();

bool isRecordInLockingSystem(int64_t id, int32_t n);
void getRecordsOfSystem(int recordClass, int32_t n, TItemList& list);
void getRecordsOfSystemLive(int recordClass, int32_t n, TItemList& list);
int64_t findMasterKeyOfSystem(int32_t n);

} // namespace UnitMorvek100
