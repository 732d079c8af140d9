/*
 * Follows the link fields between records of the main store to find out which doors a record
 * covers and which buildings those doors belong to. The lookups build on each other: groups lead
 * to cylinders, cylinders and keys to doors, doors to their first building. Functions ask for the
 * store themselves and give an empty list, 0, false or null when there is none. Where several
 * paths can reach the same record, a collector merges them and keeps the first occurrence.
 */
#include "store/MandantUnitRelations.h"

#include "store/LockingSystemIndex.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/UnitMorvek100/MainStore.h"

#include <vector>

using namespace LockingSystemIndex;

namespace MandantUnit {

namespace {

// The result can be null, so it is tested before each use.
const TMiniDB* store()
{
    return UnitMorvek100::openMainDB();
}

// Gives an empty list, not null, for record 0 or without a store, so callers can use the result
// unchecked.
std::unique_ptr<TItemList> links(int64_t record, int linkClass)
{
    const TMiniDB* db = store();
    return std::make_unique<TItemList>(db && record != 0 ? linkIds(*db, record, linkClass) : TItemList());
}

// Moves the list out of the collector, which must not be used for collecting afterwards.
std::unique_ptr<TItemList> take(TIdCollector& ids)
{
    return std::make_unique<TItemList>(std::move(ids.list()));
}

void addDoorsOfCylinders(const TMiniDB& db, const TItemList& cylinders, TIdCollector& doors)
{
    for (int64_t c : cylinders.ids())
        doors.addAll(linkIds(db, c, RecordClass::Door));
}

// A key with a master system gets all doors of that system, and its own links are not read. Other
// keys get their directly linked doors first, then those of the cylinders reached directly or
// through groups.
void addKeyDoors(const TMiniDB& db, int64_t key, TIdCollector& doors)
{
    if (const int32_t system = masterKeySystem(key)) {
        for (int64_t d : indexOf(db).doorsOf(system))
            doors.add(d);
        return;
    }
    doors.addAll(linkIds(db, key, RecordClass::Door));
    // The temporary list lives until the end of this statement, so the reference passed on stays
    // valid during the call.
    addDoorsOfCylinders(db, *getReachedCylinders(key, true, true), doors);
}

} // namespace

int32_t masterKeySystem(int64_t key)
{
    const TMiniDB* db = store();
    if (!db || key == 0 || db->peekValue(key, QByteArrayLiteral("kt")) != "5")
        return 0;
    return systemOf(*db, key);
}

std::unique_ptr<TItemList> getDaughterRecords(int64_t record, bool withSelf)
{
    auto list = links(record, 11);
    // The record itself comes last, after its daughters.
    if (withSelf && record != 0)
        list->add(record);
    return list;
}

std::unique_ptr<TItemList> getLinkedKeys(int64_t record)
{
    return links(record, RecordClass::Key);
}

// For a record with key 10 and bunch 20, where the bunch holds keys 10 and 11: without bunches the
// result is 10, with bunches 10 and 20, and with expanded bunches 10 and 11. expandBunches has no
// effect unless withBunches is set.
std::unique_ptr<TItemList> getItemKeys(int64_t record, bool withBunches, bool expandBunches)
{
    auto keys = links(record, RecordClass::Key);
    const TMiniDB* db = store();
    if (!withBunches || !db || record == 0)
        return keys;
    const TItemList bunches = linkIds(*db, record, RecordClass::Bunch);
    if (!expandBunches) {
        keys->addList(&bunches);
        return keys;
    }
    if (bunches.isEmpty())
        return keys;
    TIdCollector expanded;
    expanded.addAll(*keys);
    for (int64_t bunch : bunches.ids())
        expanded.addAll(linkIds(*db, bunch, RecordClass::Key));
    return take(expanded);
}

std::unique_ptr<TItemList> getSystemDoors(int32_t system)
{
    auto list = std::make_unique<TItemList>();
    if (const TMiniDB* db = store(); db && system != 0)
        for (int64_t d : indexOf(*db).doorsOf(system))
            list->add(d);
    return list;
}

void addCylinderDoors(int64_t cylinder, TItemList& list)
{
    const TMiniDB* db = store();
    if (!db)
        return;
    const TItemList doors = linkIds(*db, cylinder, RecordClass::Door);
    // The caller's list may already hold doors from earlier cylinders; with 5 in it, doors 5 and 6
    // add only 6.
    for (int64_t d : doors.ids())
        if (!list.contains(d))
            list.add(d);
}

std::unique_ptr<TItemList> getReachedCylinders(int64_t record, bool own, bool viaGroups)
{
    TIdCollector cylinders;
    const TMiniDB* db = store();
    if (!db || record == 0)
        return take(cylinders);
    if (own)
        cylinders.addAll(linkIds(*db, record, RecordClass::Cylinder));
    if (viaGroups) {
        // Depth first in link order, as a recursion would go, without the recursion's depth limit.
        QSet<int64_t> visited;
        // A stack, filled in reverse so that the first link is popped first. If the record links
        // groups A and B, and A links C, the order is A, C, B.
        std::vector<int64_t> pending;
        const TItemList groups = linkIds(*db, record, RecordClass::Group);
        pending.assign(groups.ids().rbegin(), groups.ids().rend());
        while (!pending.empty()) {
            const int64_t g = pending.back();
            pending.pop_back();
            // Two groups can push the same third one before it is visited, so the test when
            // pushing is not enough. Together with visited this also ends cycles such as A to B to
            // A.
            if (visited.contains(g))
                continue;
            visited.insert(g);
            cylinders.addAll(linkIds(*db, g, RecordClass::Cylinder));
            const TItemList next = linkIds(*db, g, RecordClass::Group);
            for (auto it = next.ids().rbegin(); it != next.ids().rend(); ++it)
                if (!visited.contains(*it))
                    pending.push_back(*it);
        }
    }
    return take(cylinders);
}

std::unique_ptr<TItemList> getKeyDoors(int64_t key)
{
    TIdCollector doors;
    if (const TMiniDB* db = store(); db && key != 0)
        addKeyDoors(*db, key, doors);
    return take(doors);
}

std::unique_ptr<TItemList> getBunchDoors(int64_t bunch)
{
    TIdCollector doors;
    if (const TMiniDB* db = store(); db && bunch != 0) {
        const TItemList keys = linkIds(*db, bunch, RecordClass::Key);
        // All keys share one collector, so a door opened by two keys of the bunch appears once.
        for (int64_t key : keys.ids())
            addKeyDoors(*db, key, doors);
    }
    return take(doors);
}

// Any record that is not a bunch is treated as a key.
std::unique_ptr<TItemList> getLockedDoors(int64_t record)
{
    const TMiniDB* db = store();
    return db && db->classOfId(record) == RecordClass::Bunch ? getBunchDoors(record) : getKeyDoors(record);
}

// The class of the record decides the path: buildings and cylinders use their direct door links, a
// door stands for itself, and groups, keys and bunches are followed through further links. Other
// classes cover no doors.
std::unique_ptr<TItemList> getCoveredDoors(int64_t record)
{
    const TMiniDB* db = store();
    if (!db || record == 0)
        return std::make_unique<TItemList>();
    switch (db->classOfId(record)) {
    case RecordClass::Building:
    case RecordClass::Cylinder:
        return links(record, RecordClass::Door);
    case RecordClass::Door: {
        auto self = std::make_unique<TItemList>();
        self->add(record);
        return self;
    }
    case RecordClass::Key:
        return getKeyDoors(record);
    case RecordClass::Group: {
        TIdCollector doors;
        addDoorsOfCylinders(*db, *getReachedCylinders(record, true, true), doors);
        return take(doors);
    }
    case RecordClass::Bunch:
        return getBunchDoors(record);
    default:
        return std::make_unique<TItemList>();
    }
}

// Null and an empty list differ: null means no store or no keys, an empty list means that there
// are keys but none of their doors has a building.
std::unique_ptr<TItemList> getKeyBuildings(int64_t record)
{
    const TMiniDB* db = store();
    const auto keys = getItemKeys(record, true, true);
    if (!db || keys->isEmpty())
        return nullptr;
    TIdCollector buildings;
    for (int64_t key : keys->ids()) {
        const auto doors = getCoveredDoors(key);
        for (int64_t door : doors->ids())
            if (const int64_t b = firstLink(*db, door, RecordClass::Building))
                buildings.add(b);
    }
    return take(buildings);
}

bool reachesAnyBuilding(int64_t record, const TItemList* buildings)
{
    // Tested first, because collecting the buildings walks all keys and doors of the record.
    if (record == 0 || !buildings || buildings->isEmpty())
        return false;
    const auto reached = getKeyBuildings(record);
    if (!reached)
        return false;
    for (int64_t b : reached->ids())
        if (buildings->contains(b))
            return true;
    return false;
}

bool isBuildingInList(int64_t record, const TItemList* buildings)
{
    const TMiniDB* db = store();
    return db && record != 0 && buildings && buildings->contains(firstLink(*db, record, RecordClass::Building));
}

// True as soon as one covered door lies in the given building or in one of the list. A person
// covers no doors, so its own building link is used instead.
bool isInBuilding(int64_t record, int64_t building, const TItemList* buildings)
{
    const TMiniDB* db = store();
    if (!db)
        return false;
    // 0 is also what firstLink gives for an item without a building, so the comparison below then
    // finds exactly such items.
    if (building == 2147483647)
        building = 0;
    std::unique_ptr<TItemList> items;
    if (db->classOfId(record) == RecordClass::Person) {
        items = std::make_unique<TItemList>();
        items->add(record);
    } else {
        items = getCoveredDoors(record);
    }
    for (int64_t item : items->ids()) {
        const int64_t b = firstLink(*db, item, RecordClass::Building);
        if (b == building || (buildings && buildings->contains(b)))
            return true;
    }
    return false;
}

} // namespace MandantUnit
