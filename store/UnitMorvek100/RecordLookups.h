#pragma once

#include "foundation/ItemListUnit.h"
#include "store/UnitMorvek100/LockingSystems.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

class TMiniDB;

// Lookups over the main store that pages, imports and prints share: records by name or number, keys, groups
// and cylinders of a record, the user's scope, cabinets, floors and value lists. Records are visited in id
// order and the first match wins. The few operations that change records expect the caller to hold write
// access; they save when their update bracket closes.
namespace UnitMorvek100 {

// Where a name reached through another record goes. A list, an export or a picker names only what the user's
// restrictions let him see, as the pages' own lists show only that; a document (a receipt, a handover protocol)
// names every record, for the person who signs it holds every key of it. What a user may change is a question of
// his rights, not of this.
enum class TNaming
{
    List,
    Document
};

// Blanks and control characters off both ends, upper case, each run of blanks one blank.
QString normalizeName(const QString& name);

// ---------------------------------------------------------------- finding records (0 when none)
int64_t findRecordByName(const QString& name, int recordClass, int64_t exceptId);
int64_t findRecordByNameInSystem(const QString& name, int recordClass, int32_t n, int64_t exceptId);
int64_t findRecordByDisplayNameInSystem(const QString& name, int recordClass, int32_t n, int64_t exceptId);
int64_t findDoorByName(const QString& name, int64_t buildingId, int64_t exceptId);
int64_t findCylinderByNameAndLength(const QString& name, int32_t n, const QString& length);
int64_t findPersonByNumber(const QString& number, int64_t exceptId);
// Runs of blanks are not reduced here.
int64_t findBuildingByName(const QString& name);

// ---------------------------------------------------------------- simple values
int64_t getBuildingOf(int64_t id);
QString getRoomText(int64_t id);
QString getRemarkText(int64_t id);
void addToRemarkList(int64_t id, const QString& text);
int64_t findPersonWithKeys(int64_t id, bool fallback);

// ---------------------------------------------------------------- groups, keys and cylinders
std::unique_ptr<TItemList> getLinkedGroups(int64_t groupId);
// The groups below the group (its subgroups and theirs), each visited once.
std::unique_ptr<TItemList> collectGroupTree(int64_t groupId, TItemList& visited);
// The keys that open the group's cylinders: its own and those of every group above it.
std::unique_ptr<TItemList> getKeysOfGroupTree(int64_t groupId);
void expandWithLinkedGroups(TItemList& list);
std::unique_ptr<TItemList> getGroupsOfRelatedRecords(int64_t id);
std::unique_ptr<TItemList> getCylindersOfRelatedRecords(int64_t id);
// The keys that open a cylinder: its own key links, then those of its groups and of every group above them.
std::unique_ptr<TItemList> getKeysOfRecordWithGroups(int64_t id);
// The first linked key of a single-lock type; count: such keys met, counting stops at 2.
int64_t findSingleKey(int64_t id, int& count);
std::unique_ptr<TItemList> collectKeysForDoor(int64_t doorId, bool withMasterKeys, bool withBunches);
std::unique_ptr<TItemList> getKeysAndBunches(int64_t id);
void addKeysOfBunches(TItemList& list);
int unlinkCoveredDoors(int64_t keyId);
int unlinkCoveredCylinders(int64_t groupId);
int findCylinderForKey(int64_t keyId, const QString& code);
int64_t findCommonLinkedRecord(const TItemList& ids, int64_t extraId);
int64_t findCommonLinkedRecordOfKeys(int64_t id, const TItemList& extraIds);

// ---------------------------------------------------------------- buildings, doors and the user's scope
void getRecordsOfBuilding(int recordClass, int64_t building, TItemList& list);
void getRecordsOfBuildingLive(int recordClass, int64_t building, TItemList& list);
// The door standing for a key or key bunch in a building (0: any building), and that door's building, among the
// doors the naming may name.
void findRelatedInBuilding(int64_t id, int64_t buildingId, int64_t& doorId, int64_t& building, TNaming naming);
QString getKeyPlaceName(int64_t keyId, int64_t contextId);
bool getKeyPlaceRoom(int64_t keyId, int64_t contextId, QString& roomNumber, QString& room);
QString getKeyPlaceNameAlt(int64_t keyId, int64_t contextId);
bool isInUserScope(int64_t id);
// Whether the logged-in user's restrictions leave the record out: it belongs to a locking system hidden from him,
// or lies outside his buildings. Every list and every picker of records asks this one question, so that nothing
// hidden is offered anywhere to be chosen.
bool isHiddenFromUser(int64_t id);
// The one gate every name reached through another record passes on its way into a list, export or picker (the
// persons of a door's keys, the door and building standing for a key, the doors and rooms a person opens, the
// holder of a marked copy, a person's keys in a column, a double lock's partner, the records a field offers): true
// when the naming may name the record. A list leaves out, or leaves blank, what may not be named; where it looks
// for one record to stand for many, it takes one that may be named.
bool isNamedIn(TNaming naming, int64_t id);
// The name given where a list may name the record, else nothing.
QString linkedNameInList(int64_t id, const QString& name);
// The first record of the class linked to id that the naming may name; 0 for none.
int64_t firstNamedLink(TNaming naming, TMiniDB& db, int64_t id, int recordClass);
// The door standing for a key or key bunch for a holder (context: a record whose building is preferred, 0 for
// none), and that door's building, among the doors the naming may name.
void findRepresentative(TMiniDB& db, TNaming naming, int64_t id, int64_t contextId, int64_t& door,
                        int64_t& building);

// ---------------------------------------------------------------- cabinets, floors and value lists
TNamedItems getCabinetNameList(int64_t id);
QString getCabinetPosition(int64_t keyId, int64_t cabinetId);
int64_t findKeyAtCabinetPosition(int64_t cabinetId, const QString& position, int64_t exceptKeyId);
void getFloorsOfBuilding(int64_t building, QStringList& list);
int64_t getFloorOf(int64_t id, int64_t& building, QString& floor);
void getAreaList(QStringList& list);
void getDepartmentList(QStringList& list);
void getCompanyList(QStringList& list);
// The doors a key or key bunch locks, or a cylinder sits in, as their display texts, sorted; "-" for none.
void fillRelatedNames(QStringList& list, int64_t id);
// The keys (and bunches) linked to a record, sorted as the keys list sorts them, as far as the naming may name them.
TNamedItems getKeyNameList(int64_t id, bool withSystem, bool withBunches, TNaming naming);
QString getKeyNamesText(int64_t id, bool withSystem, bool withBunches, TNaming naming);

} // namespace UnitMorvek100
