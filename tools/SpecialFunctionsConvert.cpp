// Conversions of data kept in older ways: cylinder text on doors, keys locking doors, implied lockings.

#include "store/LockingSystemIndex.h"
#include "store/MiniDBUnit.h"
#include "store/UnitMorvek100/DisplayTexts.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/RecordLookups.h"
#include "tools/SpecialFunctions.h"
#include "tools/SpecialFunctionsInternal.h"

using namespace SpecialFunctionsInternal;

namespace SpecialDeleteUnit {

namespace {

// The door's cylinder text fields are dropped once the cylinder record stands for them.
void clearCylinderText(TMiniDB& db, int64_t door)
{
    db.deleteValue(door, QByteArrayLiteral("cyl"));
    db.deleteValue(door, QByteArrayLiteral("len"));
    db.deleteValue(door, QByteArrayLiteral("ks"));
}

int64_t newCylinderOfDoor(TMiniDB& db, int64_t door, const QByteArray& name, const QByteArray& secondName,
                          int32_t system)
{
    const int64_t c = db.newNamedRecord(ClassCylinder, name, secondName);
    if (c == 0)
        return 0;
    db.setKeySystemId(c, system);
    db.setValueIfGiven(c, QByteArrayLiteral("len"), db.peekValue(door, QByteArrayLiteral("len")));
    db.setValueIfGiven(c, QByteArrayLiteral("pos"), db.peekValue(door, QByteArrayLiteral("pos")));
    return c;
}

} // namespace

TBulkResult extractCylindersFromDoors(QWidget* host)
{
    return runBulk(UserCanEditSystems, host, [&](TBulkRun& run, TBulkResult& result) {
        TMiniDB& db = run.db();
        TNameInSystemIndex cylinders(db, ClassCylinder, true);
        const std::vector<int64_t> doors = activeOfClass(db, ClassDoor);
        run.setProgressMax(static_cast<int>(doors.size()));
        for (size_t i = 0; i < doors.size(); ++i) {
            const int64_t door = doors[i];
            run.progress(static_cast<int>(i), 8);
            const int32_t system = LockingSystemIndex::systemOf(db, door);
            const QByteArray cyl = db.peekValue(door, QByteArrayLiteral("cyl"));
            if (hasLinksOf(db, door, ClassCylinder) || system == 0 || cyl.isEmpty())
                continue;
            int64_t c = cylinders.find(system, text(cyl), field(db, door, "len"));
            if (c == 0) {
                c = newCylinderOfDoor(db, door, cyl, {}, system);
                if (c == 0)
                    break;
                cylinders.add(c);
                ++result.count;
            }
            if (db.setSingleLink(door, c, ClassDoor, ClassCylinder, run.ticket()))
                clearCylinderText(db, door);
        }
    });
}

TBulkResult createCylindersForBareDoors(bool nameLikeKey, QWidget* host)
{
    return runBulk(UserCanEditSystems, host, [&](TBulkRun& run, TBulkResult& result) {
        TMiniDB& db = run.db();
        TNameInSystemIndex cylinders(db, ClassCylinder, false);
        const std::vector<int64_t> doors = activeOfClass(db, ClassDoor);
        run.setProgressMax(static_cast<int>(doors.size()));
        for (size_t i = 0; i < doors.size(); ++i) {
            const int64_t door = doors[i];
            run.progress(static_cast<int>(i), 8);
            const int32_t system = LockingSystemIndex::systemOf(db, door);
            if (hasLinksOf(db, door, ClassCylinder) || system == 0 ||
                !db.peekValue(door, QByteArrayLiteral("cyl")).isEmpty())
                continue;
            QByteArray name, secondName;
            if (!nameLikeKey) {
                name = db.peekValue(door, QByteArrayLiteral("n"));
            } else if (const TItemList keys = LockingSystemIndex::linkIds(db, door, ClassKey); keys.count() == 1) {
                name = db.peekValue(keys.get(0), QByteArrayLiteral("n"));
                secondName = db.peekValue(keys.get(0), QByteArrayLiteral("n2"));
            }
            if (name.isEmpty())
                continue;
            const QString shown =
                secondName.isEmpty() ? text(name) : UnitMorvek100::appendBracketed(text(name), text(secondName));
            if (cylinders.find(system, shown) != 0)
                continue;
            const int64_t c = newCylinderOfDoor(db, door, name, secondName, system);
            if (c == 0)
                break;
            cylinders.add(c);
            ++result.count;
            if (db.setSingleLink(door, c, ClassDoor, ClassCylinder, run.ticket()))
                clearCylinderText(db, door);
        }
    });
}

bool convertKeyDoorLockings(int64_t keyId)
{
    TMiniDB* db = UnitMorvek100::openMainDB();
    if (!db || hasLinksOf(*db, keyId, ClassGroup))
        return false;
    const int32_t system = LockingSystemIndex::systemOf(*db, keyId);
    bool changed = false;
    const TItemList doors = LockingSystemIndex::linkIds(*db, keyId, ClassDoor);
    for (int64_t door : doors.ids()) {
        if (!db->isActive(door))
            continue;
        const TItemList cylinders = LockingSystemIndex::linkIds(*db, door, ClassCylinder);
        if (cylinders.count() != 1)
            continue;
        const int64_t c = cylinders.get(0);
        if (!db->isActive(c) || db->classOfId(c) != ClassCylinder || LockingSystemIndex::systemOf(*db, c) != system)
            continue;
        db->link(keyId, c, ClassKey, ClassCylinder);
        db->unlink(keyId, door, ClassKey, ClassDoor);
        changed = true;
    }
    return changed;
}

TBulkResult convertAllKeyDoorLockings(QWidget* host)
{
    return runBulk(UserCanEditKeys, host, [&](TBulkRun& run, TBulkResult& result) {
        const std::vector<int64_t> keys = activeOfClass(run.db(), ClassKey);
        run.setProgressMax(static_cast<int>(keys.size()));
        for (size_t i = 0; i < keys.size(); ++i) {
            run.progress(static_cast<int>(i), 8);
            if (convertKeyDoorLockings(keys[i]))
                ++result.count;
        }
    });
}

TBulkResult removeRedundantDoorLockings(QWidget* host)
{
    return runBulk(UserCanEditKeys, host, [&](TBulkRun& run, TBulkResult& result) {
        for (int64_t key : allOfClass(run.db(), ClassKey))
            result.count += UnitMorvek100::unlinkCoveredDoors(key);
    });
}

TBulkResult removeRedundantGroupLockings(QWidget* host)
{
    return runBulk(UserCanEditSystems, host, [&](TBulkRun& run, TBulkResult& result) {
        for (int64_t group : allOfClass(run.db(), ClassGroup))
            result.count += UnitMorvek100::unlinkCoveredCylinders(group);
    });
}

} // namespace SpecialDeleteUnit
