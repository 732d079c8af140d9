// Conversions of data kept in older ways: cylinder text on doors, keys locking doors, implied lockings.

#include "store/LockingSystemIndex.h"
#include "store/MiniDBUnit.h"
#include "store/UnitMorvek100/DisplayTexts.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/RecordLookups.h"
#include "tools/SpecialFunctions.h"
#include "tools/SpecialFunctionsFrame.h"
#include "tools/SpecialFunctionsInternal.h"

#include <functional>

using namespace SpecialFunctionsInternal;
using UserAuthUnit::editRightOfClass;

namespace SpecialDeleteUnit {

namespace {

// The door's cylinder text fields are dropped once the cylinder record stands for them.
void clearCylinderText(TMiniDB& db, int64_t door)
{
    db.deleteValue(door, QByteArrayLiteral("cyl"));
    db.deleteValue(door, QByteArrayLiteral("len"));
    db.deleteValue(door, QByteArrayLiteral("ks"));
}

// Creates the cylinder and copies the door's length and position to it, so it has to run before
// clearCylinderText drops the door's "len". It returns 0 when the store made no record, and both
// passes stop on that.
int64_t newCylinderOfDoor(TMiniDB& db, int64_t door, const QByteArray& name, const QByteArray& secondName,
                          int32_t system)
{
    const int64_t c = db.newNamedRecord(RecordClass::Cylinder, name, secondName);
    if (c == 0)
        return 0;
    db.setKeySystemId(c, system);
    db.setValueIfGiven(c, QByteArrayLiteral("len"), db.peekValue(door, QByteArrayLiteral("len")));
    db.setValueIfGiven(c, QByteArrayLiteral("pos"), db.peekValue(door, QByteArrayLiteral("pos")));
    return c;
}

// Every active door with its locking system, the bar moved on each; body answers false to stop, so does Cancel.
void forEachDoor(TMiniDB& db, TBulkRun* run, const std::function<bool(int64_t door, int32_t system)>& body)
{
    // The ids are collected before the loop starts, so records and links the body creates do not
    // change which doors are visited.
    const std::vector<int64_t> doors = activeOfClass(db, RecordClass::Door);
    if (run)
        run->setProgressMax(static_cast<int>(doors.size()));
    for (size_t i = 0; i < doors.size(); ++i) {
        // Progress is asked before the door is handled, so a Cancel leaves that door untouched.
        // The counting passes hand in no run and therefore have neither bar nor Cancel.
        if (run && !run->progress())
            break;
        if (!body(doors[i], LockingSystemIndex::systemOf(db, doors[i])))
            break;
    }
}

// The cylinders one pass makes for doors with cylinder text; counting only, nothing is written and the cylinders
// it would make are remembered by name, so doors sharing one are counted once as when writing.
int extractPass(TMiniDB& db, bool write, TBulkRun* run)
{
    int count = 0;
    // The length is part of the lookup key here: within one system two doors with "A1" and length
    // 30 share a cylinder, while a door with "A1" and length 40 gets its own.
    TNameInSystemIndex cylinders(db, RecordClass::Cylinder, true);
    forEachDoor(db, run, [&](int64_t door, int32_t system) {
        const QByteArray cyl = db.peekValue(door, QByteArrayLiteral("cyl"));
        // Returning true only moves on to the next door. A door that already has a cylinder link,
        // has system 0 or carries no text stays as it is.
        if (hasLinksOf(db, door, RecordClass::Cylinder) || system == 0 || cyl.isEmpty())
            return true;
        int64_t c = cylinders.find(system, text(cyl), field(db, door, "len"));
        if (c == 0 && !write) {
            // A second door with the same text and length finds this planned entry, so c is no
            // longer 0 for it; it skips both creating branches and, with write false, the linking
            // too.
            cylinders.addPlanned(system, text(cyl), field(db, door, "len"));
            ++count;
            return true;
        }
        if (c == 0) {
            c = newCylinderOfDoor(db, door, cyl, {}, system);
            // Without a record the whole pass stops, not just this door. Doors converted before it
            // stay converted and go into the run's save.
            if (c == 0)
                return false;
            // The index reads system, name and length back from the record, so this must come
            // after newCylinderOfDoor has set them.
            cylinders.add(c);
            ++count;
        }
        // The text is cleared only after the link is in place; if linking is refused, the door
        // keeps its text and nothing is lost from it.
        if (write && db.setSingleLink(door, c, RecordClass::Door, RecordClass::Cylinder, run ? run->ticket() : 0))
            clearCylinderText(db, door);
        return true;
    });
    return count;
}

// Gives doors with neither cylinder link nor cylinder text a new cylinder, named after the door
// or, with nameLikeKey, after the one key linked to it. Counting and writing take the same
// decisions, so the count announces what a writing run would create.
int bareDoorsPass(TMiniDB& db, bool write, bool nameLikeKey, TBulkRun* run)
{
    int count = 0;
    // The length is left out of the key, so a name counts as taken in its system whatever length
    // the existing cylinder has.
    TNameInSystemIndex cylinders(db, RecordClass::Cylinder, false);
    forEachDoor(db, run, [&](int64_t door, int32_t system) {
        if (hasLinksOf(db, door, RecordClass::Cylinder) || system == 0 ||
            !db.peekValue(door, QByteArrayLiteral("cyl")).isEmpty())
            return true;
        QByteArray name, secondName;
        // With nameLikeKey a door linked to no key or to several leaves the name empty, and the
        // test below skips it, because there is no single key to name the cylinder after.
        if (!nameLikeKey) {
            name = db.peekValue(door, QByteArrayLiteral("n"));
        } else if (const TItemList keys = LockingSystemIndex::linkIds(db, door, RecordClass::Key); keys.count() == 1) {
            name = db.peekValue(keys.get(0), QByteArrayLiteral("n"));
            secondName = db.peekValue(keys.get(0), QByteArrayLiteral("n2"));
        }
        if (name.isEmpty())
            return true;
        // The index is keyed by the cached display names of records, so the two name parts are
        // joined into one text before the search.
        const QString shown =
            secondName.isEmpty() ? text(name) : UnitMorvek100::appendBracketed(text(name), text(secondName));
        // Unlike extractPass, a match is not linked: the door is skipped. Of two bare doors named
        // "Cellar" in one system, the first gets a cylinder and the second finds that name taken,
        // so the count is 1.
        if (cylinders.find(system, shown) != 0)
            return true;
        if (!write) {
            cylinders.addPlanned(system, shown);
            ++count;
            return true;
        }
        const int64_t c = newCylinderOfDoor(db, door, name, secondName, system);
        if (c == 0)
            return false;
        cylinders.add(c);
        ++count;
        if (db.setSingleLink(door, c, RecordClass::Door, RecordClass::Cylinder, run ? run->ticket() : 0))
            clearCylinderText(db, door);
        return true;
    });
    return count;
}

// Counting needs neither write access nor the wait panel: it reads the store as it is.
TBulkResult countOnly(const std::function<int(TMiniDB&)>& pass)
{
    // If the store cannot be opened, ran stays false and reportResult shows nothing. Otherwise
    // saved is set although nothing is written, so that ok() holds for a mere count.
    TBulkResult result;
    TMiniDB* db = UnitMorvek100::openMainDB();
    if (!db)
        return result;
    result.ran = true;
    result.saved = true;
    result.count = pass(*db);
    return result;
}

} // namespace

TBulkResult extractCylindersFromDoors(bool write, QWidget* host)
{
    // The counting pass gets no run, so no right is checked and no lock is taken; the ticket is
    // needed only when linking.
    if (!write)
        return countOnly([](TMiniDB& db) { return extractPass(db, false, nullptr); });
    return runBulk(editRightOfClass(RecordClass::Cylinder), host,
                   [&](TBulkRun& run, TBulkResult& result) { result.count = extractPass(run.db(), true, &run); });
}

TBulkResult createCylindersForBareDoors(bool write, bool nameLikeKey, QWidget* host)
{
    if (!write)
        return countOnly([nameLikeKey](TMiniDB& db) { return bareDoorsPass(db, false, nameLikeKey, nullptr); });
    return runBulk(editRightOfClass(RecordClass::Cylinder), host, [&](TBulkRun& run, TBulkResult& result) {
        result.count = bareDoorsPass(run.db(), true, nameLikeKey, &run);
    });
}

// Moves a key's direct door links to the cylinders of those doors and tells whether at least one
// link was moved. A key linked to a group is left alone altogether. It takes no write access
// itself; convertAllKeyDoorLockings calls it inside a bulk run.
bool convertKeyDoorLockings(int64_t keyId)
{
    TMiniDB* db = UnitMorvek100::openMainDB();
    if (!db || hasLinksOf(*db, keyId, RecordClass::Group))
        return false;
    const int32_t system = LockingSystemIndex::systemOf(*db, keyId);
    bool changed = false;
    const TItemList doors = LockingSystemIndex::linkIds(*db, keyId, RecordClass::Door);
    for (int64_t door : doors.ids()) {
        if (!db->isActive(door))
            continue;
        const TItemList cylinders = LockingSystemIndex::linkIds(*db, door, RecordClass::Cylinder);
        // Only a door with exactly one cylinder has an unambiguous target; with none or several
        // the key keeps its door link.
        if (cylinders.count() != 1)
            continue;
        const int64_t c = cylinders.get(0);
        // The cylinder must be active and in the key's own system, or the move would make the key
        // lock across systems.
        if (!db->isActive(c) || db->classOfId(c) != RecordClass::Cylinder ||
            LockingSystemIndex::systemOf(*db, c) != system)
            continue;
        db->link(keyId, c, RecordClass::Key, RecordClass::Cylinder);
        db->unlink(keyId, door, RecordClass::Key, RecordClass::Door);
        changed = true;
    }
    return changed;
}

TBulkResult convertAllKeyDoorLockings(QWidget* host)
{
    return runBulk(editRightOfClass(RecordClass::Key), host, [&](TBulkRun& run, TBulkResult& result) {
        const std::vector<int64_t> keys = activeOfClass(run.db(), RecordClass::Key);
        run.setProgressMax(static_cast<int>(keys.size()));
        for (size_t i = 0; i < keys.size(); ++i) {
            if (!run.progress())
                break;
            // Counts keys, not links: a key moved from three doors to their cylinders adds 1.
            if (convertKeyDoorLockings(keys[i]))
                ++result.count;
        }
    });
}

TBulkResult removeRedundantDoorLockings(QWidget* host)
{
    return runBulk(UserCanEditKeys, host, [&](TBulkRun& run, TBulkResult& result) {
        // The count adds up what unlinkCoveredDoors returns for each key. There is no progress
        // call in this loop, so it runs through without asking for Cancel.
        for (int64_t key : allOfClass(run.db(), RecordClass::Key))
            result.count += UnitMorvek100::unlinkCoveredDoors(key);
    });
}

TBulkResult removeRedundantGroupLockings(QWidget* host)
{
    return runBulk(UserCanEditSystems, host, [&](TBulkRun& run, TBulkResult& result) {
        for (int64_t group : allOfClass(run.db(), RecordClass::Group))
            result.count += UnitMorvek100::unlinkCoveredCylinders(group);
    });
}

} // namespace SpecialDeleteUnit
