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

bool hasDaughters(TMiniDB& db, int64_t building)
{
    if (building == 0)
        return false;
    TItemList daughters;
    db.getLinks(building, DaughterSlot, daughters);
    return db.countActive(daughters) > 0;
}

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

int64_t systemForView(TMiniDB& db, int64_t building)
{
    const int32_t ks = db.getKeySystemId(building);
    return ks == OwnSystemEntry ? building + OwnSystemEntry : ks;
}

TBuildingSaveResult saveBuilding(TMiniDB& db, int64_t id, const TBuildingInput& input)
{
    TBuildingSaveResult result;
    result.id = id;
    TWriteAccess access(db);
    if (!UnitMorvek100Win::reloadedUnderWriteAccess(db, access))
        return result;
    const QString name = input.name.trimmed();
    const QString fullName = UnitMorvek100::appendBracketed(name, input.name2.trimmed());
    if (UnitMorvek100::findRecordByName(fullName, BuildingClass, id) != 0) {
        access.release();
        MsgDlgUnit::showError(FrameBuildings2Unit::getText(2) + QLatin1Char(' ') + UnitMorvek100::getText(119));
        result.outcome = BuildingSaveOutcome::NameClash;
        return result;
    }
    // A mother chosen on an older view may have got a mother itself, or this building daughters, meanwhile.
    int64_t mother = input.mother;
    if (mother != 0 && (mother == id || !db.isActive(mother) || db.getMotherId(mother) != 0 || hasDaughters(db, id)))
        mother = 0;
    const bool isNew = id == 0;
    QByteArray oldName;
    TUpdateBracket bracket(db);
    if (isNew) {
        id = db.newRecord(BuildingClass);
        if (id == 0) {
            bracket.close();
            access.release();
            MsgDlgUnit::showError(FrameBuildings2Unit::getText(3));
            result.outcome = BuildingSaveOutcome::NotCreated;
            return result;
        }
        result.id = id;
    } else {
        oldName = db.getCachedName(id);
    }
    if (!db.lockRecord(id, true, access.ticket(), false)) {
        access.forget();
        bracket.close();
        result.outcome = BuildingSaveOutcome::LockRefused;
        return result;
    }
    db.setValue(id, "n", name.toUtf8());
    if (input.name2.trimmed().isEmpty())
        db.deleteValue(id, "n2");
    else
        db.setValue(id, "n2", input.name2.trimmed().toUtf8());
    db.setMother(id, mother);
    db.setKeySystemId(id, static_cast<int32_t>(input.system));
    db.setValue(id, "Adr", input.address.trimmed().toUtf8());
    db.setValue(id, "r", KeysLogic::remarkToField(input.remark));
    const bool saved = bracket.close();
    db.unlockRecord(id);
    if (saved) {
        if (isNew)
            HistoryUnit::logNew(BuildingClass, id, fullName.toUtf8(), {});
        else if (oldName != fullName.toUtf8())
            HistoryUnit::logRename(BuildingClass, id, fullName.toUtf8(), oldName);
    }
    access.release();
    db.refreshAllCachedTexts();
    UnitMorvek100::rebuildLockingSystemList();
    result.outcome = saved ? BuildingSaveOutcome::Saved : BuildingSaveOutcome::AccessRefused;
    return result;
}

BuildingDeleteOutcome deleteBuilding(TMiniDB& db, int64_t id)
{
    TWriteAccess access(db);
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
    if (!db.beginWriteAccess(false, ticket)) {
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
    db.endWriteAccess(ticket);
    return added;
}

} // namespace BuildingsLogic
