// Automatic assignments and link repairs.

#include "shell/UnitMorvek100Win/Navigation.h"
#include "store/LockingSystemIndex.h"
#include "store/MiniDBUnit.h"
#include "store/UnitMorvek100/DisplayTexts.h"
#include "store/UnitMorvek100/MainStore.h"
#include "tools/SpecialFunctions.h"
#include "tools/SpecialFunctionsInternal.h"

#include <QHash>

using namespace SpecialFunctionsInternal;

namespace SpecialDeleteUnit {

// A cylinder index is built lazily for each system, then every key is looked up in it by its
// locking number. Count is the number of keys linked, not of links made. Keys that already have a
// cylinder are passed over, so a second run leaves the linked ones alone.
TBulkResult linkSingleKeysToCylinders(QWidget* host)
{
    return runBulk(UserCanEditKeys, host, [&](TBulkRun& run, TBulkResult& result) {
        TMiniDB& db = run.db();
        // The cylinders of each system by locking number, in id order: built once per system met.
        QHash<int32_t, QHash<QByteArray, std::vector<int64_t>>> bySystem;
        // The returned reference points into bySystem and may dangle once another system is
        // inserted, so use it up before the next call, as the loop below does within one pass.
        const auto cylindersOf = [&](int32_t system) -> const QHash<QByteArray, std::vector<int64_t>>& {
            auto it = bySystem.find(system);
            if (it == bySystem.end()) {
                QHash<QByteArray, std::vector<int64_t>> numbers;
                for (int64_t c : activeOfSystem(RecordClass::Cylinder, system))
                    numbers[db.peekValue(c, QByteArrayLiteral("k603"))].push_back(c);
                it = bySystem.insert(system, std::move(numbers));
            }
            return it.value();
        };
        const std::vector<int64_t> keys = activeOfClass(db, RecordClass::Key);
        run.setProgressMax(static_cast<int>(keys.size()));
        for (size_t i = 0; i < keys.size(); ++i) {
            const int64_t key = keys[i];
            if (!run.progress())
                break;
            // One existing cylinder or group is enough to leave the key out.
            if (number(db, key, "kt") > 1 || hasLinksOf(db, key, RecordClass::Cylinder) ||
                hasLinksOf(db, key, RecordClass::Group))
                continue;
            // Cylinders without a number are indexed under the empty key too; without this check a
            // key lacking a number would be linked to all of them.
            const QByteArray code = db.peekValue(key, QByteArrayLiteral("k603"));
            if (code.isEmpty())
                continue;
            const auto& numbers = cylindersOf(LockingSystemIndex::systemOf(db, key));
            const auto found = numbers.constFind(code);
            if (found == numbers.constEnd() || found->empty())
                continue;
            // Several cylinders may share the number: with three of them the key gets three links,
            // yet count rises by one.
            for (int64_t c : *found)
                db.link(key, c, RecordClass::Key, RecordClass::Cylinder);
            db.setValue(key, QByteArrayLiteral("kt"), QByteArrayLiteral("1"));
            ++result.count;
        }
    });
}

int repairLinkLists(int recordClass, int linkClass, bool fix)
{
    TMiniDB* db = UnitMorvek100::openMainDB();
    if (!db)
        return 0;
    int count = 0;
    for (int64_t id : allOfClass(*db, recordClass)) {
        const TItemList links = LockingSystemIndex::linkIds(*db, id, linkClass);
        for (int64_t other : links.ids()) {
            const int actual = db->classOfId(other);
            if (actual == linkClass)
                continue;
            // Counted before fix is looked at, so a dry run reports the same entries a fixing run
            // would move or drop.
            ++count;
            if (!fix)
                continue;
            // For example, a door id found in a cylinder list leaves that list and enters the same
            // record's door list. The door's own lists are not touched.
            db->removeLinkOneWay(id, other, linkClass);
            // An id of a record that is gone has no list to move to.
            if (actual != 0 && actual != RecordClass::Deleted)
                db->addLinkOneWay(id, other, actual);
        }
    }
    return count;
}

TBulkResult repairLinkListsRun(int recordClass, int linkClass, QWidget* host)
{
    // The class whose lists are changed decides the right; linkClass plays no part in it.
    return runBulk(
        recordClass == RecordClass::Key ? UserCanEditKeys : UserCanEditSystems, host,
        [&](TBulkRun&, TBulkResult& result) { result.count = repairLinkLists(recordClass, linkClass, true); });
}

int moveDoorsToBuilding(int64_t source, int64_t target)
{
    // Refusals give -1, so that 0 can mean that the run went through but no door matched.
    if (source == target || UnitMorvek100Win::checkEditPending())
        return -1;
    TBulkRun run(UserAuthUnit::editRightOfClass(RecordClass::Door), nullptr);
    if (!run.begin())
        return -1;
    TMiniDB& db = run.db();
    int count = 0;
    for (int64_t door : activeOfClass(db, RecordClass::Door)) {
        // Only the first building counts: a door linked to 5 and then 9 matches source 5, not 9,
        // and keeps its link to 9 when moved.
        if (LockingSystemIndex::firstLink(db, door, RecordClass::Building) != source)
            continue;
        if (source != 0)
            db.unlink(door, source, RecordClass::Door, RecordClass::Building);
        // Target 0 only takes the source building away.
        if (target != 0)
            db.link(door, target, RecordClass::Door, RecordClass::Building);
        ++count;
    }
    return run.finish() ? count : -1;
}

int removeLinksToInactiveBuildings(int recordClass, bool quiet)
{
    if (!quiet && UnitMorvek100Win::checkEditPending())
        return -1;
    TBulkRun run(UserAuthUnit::editRightOfClass(recordClass), nullptr, quiet);
    if (!run.begin())
        return -1;
    TMiniDB& db = run.db();
    int count = 0;
    for (int64_t id : activeOfClass(db, recordClass)) {
        const int64_t building = LockingSystemIndex::firstLink(db, id, RecordClass::Building);
        // The class is checked before the active state because the id may no longer name a
        // building. Later links are not looked at: with 5 active and 9 inactive behind it, nothing
        // changes.
        if (building == 0 || (db.classOfId(building) == RecordClass::Building && db.isActive(building)))
            continue;
        db.removeLinkOneWay(id, building, RecordClass::Building);
        // The two sides are removed separately, since the back link is only taken out where the id
        // still names a building.
        if (db.classOfId(building) == RecordClass::Building)
            db.removeLinkOneWay(building, id, recordClass);
        ++count;
    }
    return run.finish() ? count : -1;
}

namespace {

// Creates one record of newClass for each active record of fromClass in the system that is no daughter and
// whose name no record of newClass in the system has yet, linked to it.
TBulkResult createLinkedRecords(int fromClass, int newClass, int32_t system, bool byLockingNumber, QWidget* host)
{
    return runBulk(UserAuthUnit::editRightOfClass(newClass), host, [&](TBulkRun& run, TBulkResult& result) {
        TMiniDB& db = run.db();
        TNameInSystemIndex existing(db, newClass, false);
        for (int64_t from : activeOfSystem(fromClass, system)) {
            if (isDaughter(db, from))
                continue;
            const QByteArray code = db.peekValue(from, QByteArrayLiteral("k603"));
            QByteArray name, secondName;
            if (byLockingNumber) {
                // A number of blanks alone counts as none, but the name is otherwise taken over
                // untrimmed.
                if (code.trimmed().isEmpty() || existing.find(system, text(code)) != 0)
                    continue;
                name = code;
            } else {
                if (existing.find(system, text(db.getCachedName(from))) != 0)
                    continue;
                name = db.peekValue(from, QByteArrayLiteral("n"));
                secondName = db.peekValue(from, QByteArrayLiteral("n2"));
            }
            const int64_t made = db.newNamedRecord(newClass, name, secondName);
            // Records made before this point stay in the count.
            if (made == 0)
                break;
            // The index gets only the id in add below, so the system has to be set on the record
            // first.
            db.setKeySystemId(made, system);
            db.setValueIfGiven(made, QByteArrayLiteral("k603"), code);
            db.link(made, from, newClass, fromClass);
            // Keeps the run from making duplicates of its own: of two cylinders numbered A7, the
            // first gets a new key, while the second finds that name taken and is skipped without
            // a link.
            existing.add(made);
            ++result.count;
        }
    });
}

} // namespace

TBulkResult createKeysFromCylinders(int32_t system, bool nameLikeCylinder, QWidget* host)
{
    // The flag is inverted, as the helper asks for naming by locking number.
    return createLinkedRecords(RecordClass::Cylinder, RecordClass::Key, system, !nameLikeCylinder, host);
}

TBulkResult createCylindersFromKeys(int32_t system, QWidget* host)
{
    // New cylinders take the key's name; the locking number is still copied when there is one.
    return createLinkedRecords(RecordClass::Key, RecordClass::Cylinder, system, false, host);
}

} // namespace SpecialDeleteUnit
