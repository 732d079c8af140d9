/*
 * Supplies the group-specific steps of the shared record save: the name check, the message texts,
 * the field writing and a refresh afterwards. The links come in as callbacks, so nothing here
 * touches a widget. A separate helper picks the link tab to show.
 */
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
                           const std::function<bool(int64_t)>& saveLinks, const std::function<void()>& askFirst)
{
    // Trimmed once for both the name check and the stored name: " A " is checked and written as
    // "A".
    const QString name = input.name.trimmed();
    FrameMotherUnit::TRecordSaveSteps steps;
    steps.recordClass = GroupClass;
    // One name may stand in several locking systems, once in each.
    steps.nameTaken = [&](TMiniDB&, int64_t self) {
        return UnitMorvek100::findRecordByNameInSystem(name, GroupClass, static_cast<int32_t>(input.system), self) != 0;
    };
    steps.nameClashText = FrameGroupsUnit::getText(2) + QLatin1Char(' ') + UnitMorvek100::getText(119);
    steps.notCreatedText = FrameGroupsUnit::getText(3);
    steps.askFirst = askFirst;
    steps.writeFields = [&](TMiniDB& store, int64_t self) {
        store.setValue(self, "n", name.toUtf8());
        store.setKeySystemId(self, static_cast<int32_t>(input.system));
        store.setValue(self, "r", KeysLogic::remarkToField(input.remark));
        // The name, system and remark are set before the links, so a false from the links comes
        // after those writes. An empty callback counts as success.
        return !saveLinks || saveLinks(self);
    };
    steps.afterSave = [](TMiniDB& store, int64_t self, bool) { store.refreshCachedText(self); };
    return FrameMotherUnit::saveRecordSteps(db, id, steps, UserCanEditSystems);
}

// Leaves an empty tab only if the other one has links: 0 with only cylinders marked gives 1, 1
// with only subgroups marked gives 0. With both or neither marked the current tab stays.
int tabWithLinks(int current, bool subgroupsMarked, bool cylindersMarked)
{
    if (current == 0 && !subgroupsMarked && cylindersMarked)
        return 1;
    if (current == 1 && !cylindersMarked && subgroupsMarked)
        return 0;
    return current;
}

} // namespace GroupsLogic
