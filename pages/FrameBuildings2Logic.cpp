/*
 * Checks and writes building records for the page: saving, deleting and adding a floor, along with
 * the questions these need answered about daughters and doors. saveBuilding fills a set of
 * callbacks and leaves running them to the shared save routine; deleteBuilding and addFloor take
 * write access themselves and reload before they check and write, so they judge by the current
 * records and not by what the page last showed. Families stay one level deep: motherCandidates
 * limits the choices offered, and saveBuilding checks again when it writes.
 */
#include "foundation/MsgDlgUnit.h"
#include "pages/FrameBuildings2Unit.h"
#include "pages/FrameKeysUnit.h"
#include "shell/ToolServices.h"
#include "store/HistoryUnit.h"
#include "store/MiniDBUnit.h"
#include "store/UnitMorvek100/DisplayTexts.h"
#include "store/UnitMorvek100/LockingSystems.h"
#include "store/UnitMorvek100/RecordLookups.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UnitMorvek100Win/StandardMessages.h"

namespace BuildingsLogic {

// Counts active daughters, so a building whose daughters have been deleted is free to take a
// mother again. Building 0, a new one, has none.
bool hasDaughters(TMiniDB& db, int64_t building)
{
    if (building == 0)
        return false;
    TItemList daughters;
    db.getLinks(building, DaughterSlot, daughters);
    return db.countActive(daughters) > 0;
}

// With A the mother of B, and C on its own, C is offered A, A is offered nothing, and a new
// building (id 0) is offered A and C.
std::vector<int64_t> motherCandidates(TMiniDB& db, int64_t building)
{
    std::vector<int64_t> result;
    // A building with daughters stays a top building: the family has one level.
    if (hasDaughters(db, building))
        return result;
    TItemList all;
    db.getActiveIdsOfClass(BuildingClass, &all);
    for (int64_t b : all.ids())
        if (b != building && db.getMotherId(b) == 0)
            result.push_back(b);
    return result;
}

int countActiveDoors(TMiniDB& db, int64_t building)
{
    TItemList doors;
    db.getLinks(building, DoorClass, doors);
    return db.countActive(doors);
}

// Building 7 with its own system gives 1008; a named system's id, or 0 for none, is returned
// unchanged.
int64_t systemForView(TMiniDB& db, int64_t building)
{
    const int32_t ks = db.getKeySystemId(building);
    return ks == OwnSystemEntry ? building + OwnSystemEntry : ks;
}

TBuildingSaveResult saveBuilding(TMiniDB& db, int64_t id, const TBuildingInput& input)
{
    const QString name = input.name.trimmed();
    const QString fullName = UnitMorvek100::appendBracketed(name, input.name2.trimmed());
    const bool isNew = id == 0;
    // Filled by writeFields and read by afterSave. Both capture this function's locals by
    // reference, so the steps must not be kept beyond the call.
    QByteArray oldName;
    FrameMotherUnit::TRecordSaveSteps steps;
    steps.recordClass = BuildingClass;
    // The clash is on the full name: "Haus A [Nord]" and "Haus A [Süd]" can stand side by side
    // although both store the same "n".
    steps.nameTaken = [&](TMiniDB&, int64_t self) {
        return UnitMorvek100::findRecordByName(fullName, BuildingClass, self) != 0;
    };
    steps.nameClashText = FrameBuildings2Unit::getText(2) + QLatin1Char(' ') + UnitMorvek100::getText(119);
    steps.notCreatedText = FrameBuildings2Unit::getText(3);
    steps.oneSave = true;
    steps.writeFields = [&](TMiniDB& store, int64_t self) {
        // A mother chosen on an older view may have got a mother itself, or this building daughters, meanwhile.
        int64_t mother = input.mother;
        if (mother != 0 &&
            (mother == self || !store.isActive(mother) || store.getMotherId(mother) != 0 || hasDaughters(store, self)))
            mother = 0;
        // Read before the fields change, because afterSave compares it with the new full name.
        if (!isNew)
            oldName = store.getCachedName(self);
        store.setValue(self, "n", name.toUtf8());
        if (input.name2.trimmed().isEmpty())
            store.deleteValue(self, "n2");
        else
            store.setValue(self, "n2", input.name2.trimmed().toUtf8());
        store.setMother(self, mother);
        store.setKeySystemId(self, static_cast<int32_t>(input.system));
        store.setValue(self, "Adr", input.address.trimmed().toUtf8());
        store.setValue(self, "r", KeysLogic::remarkToField(input.remark));
        return true;
    };
    steps.afterSave = [&](TMiniDB& store, int64_t self, bool saved) {
        // A change that leaves the full name alone, such as a new address, writes no history line.
        if (saved) {
            if (isNew)
                HistoryUnit::logNew(BuildingClass, self, fullName.toUtf8(), {});
            else if (oldName != fullName.toUtf8())
                HistoryUnit::logRename(BuildingClass, self, fullName.toUtf8(), oldName);
        }
        store.refreshAllCachedTexts();
        UnitMorvek100::rebuildLockingSystemList();
    };
    return FrameMotherUnit::saveRecordSteps(db, id, steps, UserCanEditSystems);
}

BuildingDeleteOutcome deleteBuilding(TMiniDB& db, int64_t id)
{
    TWriteAccess access(db, UserCanEditSystems);
    if (!UnitMorvek100Win::reloadedUnderWriteAccess(db, access))
        return BuildingDeleteOutcome::Failed;
    if (!db.isActive(id))
        return BuildingDeleteOutcome::Inactive;
    // Whatever the doors list shows (restrictions may hide some), the store's links decide.
    if (countActiveDoors(db, id) > 0)
        return BuildingDeleteOutcome::HasDoors;
    if (!db.lockRecord(id, true, access.ticket(), false)) {
        access.forget();
        return BuildingDeleteOutcome::Failed;
    }
    // Taken while the building is still active, for the history line below.
    const QByteArray name = db.getCachedName(id);
    const bool deleted = db.deactivateRecord(id);
    db.unlockRecord(id);
    access.release();
    if (!deleted)
        return BuildingDeleteOutcome::Failed;
    HistoryUnit::logDelete(BuildingClass, id, name);
    // Persons and doors may still point at the building (links written from their side only).
    shell::toolServices().removeLinksToInactiveBuildings(PersonClass, true);
    shell::toolServices().removeLinksToInactiveBuildings(DoorClass, true);
    return BuildingDeleteOutcome::Deleted;
}

bool addFloor(TMiniDB& db, int64_t building, const QString& floorName)
{
    const QString name = floorName.trimmed();
    if (building == 0 || name.isEmpty())
        return false;
    int32_t ticket = 0;
    if (!db.beginWriteAccess(UserCanEditSystems, false, ticket)) {
        UnitMorvek100Win::showFileBlockedMessage();
        return false;
    }
    db.reloadDB();
    bool added = false;
    if (db.findByName(name.toUtf8(), FloorClass, 0) == 0) {
        const int64_t floor = db.newNamedRecord(FloorClass, name.toUtf8(), {});
        if (floor != 0) {
            db.link(building, floor, BuildingClass, FloorClass);
            added = db.flushCacheAndSaveDB();
        }
    }
    // Reached whether the floor was added, the name was taken or the save failed, so write access
    // ends on each path.
    db.endWriteAccess(ticket);
    return added;
}

} // namespace BuildingsLogic
