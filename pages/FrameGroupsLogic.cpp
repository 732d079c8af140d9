#include "foundation/MsgDlgUnit.h"
#include "pages/FrameGroupsUnit.h"
#include "pages/FrameKeysUnit.h"
#include "store/MiniDBUnit.h"
#include "store/UnitMorvek100/LockingSystems.h"
#include "store/UnitMorvek100/RecordLookups.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UnitMorvek100Win/StandardMessages.h"

namespace GroupsLogic {

TGroupSaveResult saveGroup(TMiniDB& db, int64_t id, const TGroupInput& input,
                           const std::function<bool(int64_t)>& saveLinks)
{
    TGroupSaveResult result;
    result.id = id;
    TWriteAccess access(db);
    if (!UnitMorvek100Win::reloadedUnderWriteAccess(db, access))
        return result;
    const QString name = input.name.trimmed();
    // One name may stand in several locking systems, once in each.
    if (UnitMorvek100::findRecordByNameInSystem(name, GroupClass, static_cast<int32_t>(input.system), id) != 0) {
        access.release();
        MsgDlgUnit::showError(FrameGroupsUnit::getText(2) + QLatin1Char(' ') + UnitMorvek100::getText(119));
        result.outcome = GroupSaveOutcome::NameClash;
        return result;
    }
    if (id == 0) {
        id = db.newRecord(GroupClass);
        if (id == 0) {
            access.release();
            MsgDlgUnit::showError(FrameGroupsUnit::getText(3));
            result.outcome = GroupSaveOutcome::NotCreated;
            return result;
        }
        result.id = id;
    }
    if (!db.lockRecord(id, true, access.ticket(), false)) {
        access.forget();
        result.outcome = GroupSaveOutcome::LockRefused;
        return result;
    }
    bool linked = true;
    {
        TUpdateBracket bracket(db);
        db.setValue(id, "n", name.toUtf8());
        db.setKeySystemId(id, static_cast<int32_t>(input.system));
        db.setValue(id, "r", KeysLogic::remarkToField(input.remark));
        if (saveLinks)
            linked = saveLinks(id);
    }
    access.release();
    if (!linked) {
        result.outcome = GroupSaveOutcome::LinksRefused;
        return result;
    }
    db.unlockRecord(id);
    db.refreshCachedText(id);
    result.outcome = GroupSaveOutcome::Saved;
    return result;
}

int tabWithLinks(int current, bool subgroupsMarked, bool cylindersMarked)
{
    if (current == 0 && !subgroupsMarked && cylindersMarked)
        return 1;
    if (current == 1 && !cylindersMarked && subgroupsMarked)
        return 0;
    return current;
}

} // namespace GroupsLogic
