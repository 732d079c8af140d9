#include "pages/KeyLinks.h"

#include "store/HolderUnit.h"
#include "store/MandantUnit.h"
#include "store/MandantUnitRelations.h"
#include "store/MiniDBUnit.h"
#include "store/UnitMorvek100/RecordLookups.h"

namespace KeyLinksLogic {

namespace {
constexpr int DoorClass = 3;
constexpr int CylinderClass = 6;
constexpr int GroupClass = 7;
constexpr int KeyClass = 4;

std::vector<TListEntry> entriesOf(TMiniDB& db, int recordClass, const TItemList* ids)
{
    return ids ? buildDisplayList(db, recordClass, *ids, {}, false) : std::vector<TListEntry>{};
}
} // namespace

std::vector<TListEntry> lockedDoors(TMiniDB& db, int64_t id)
{
    return entriesOf(db, DoorClass, MandantUnit::getLockedDoors(id).get());
}

std::vector<TListEntry> keyGroups(TMiniDB& db, int64_t keyId)
{
    TItemList groups;
    db.getLinks(keyId, GroupClass, groups);
    UnitMorvek100::expandWithLinkedGroups(groups);
    return entriesOf(db, GroupClass, &groups);
}

std::vector<TListEntry> bunchGroups(TMiniDB& db, int64_t bunchId)
{
    std::unique_ptr<TItemList> groups = UnitMorvek100::getGroupsOfRelatedRecords(bunchId);
    if (groups)
        UnitMorvek100::expandWithLinkedGroups(*groups);
    return entriesOf(db, GroupClass, groups.get());
}

std::vector<TListEntry> bunchCylinders(TMiniDB& db, int64_t bunchId)
{
    std::unique_ptr<TItemList> cylinders = UnitMorvek100::getCylindersOfRelatedRecords(bunchId);
    TItemList distinct;
    if (cylinders)
        for (int64_t c : cylinders->ids())
            if (!distinct.contains(c))
                distinct.add(c);
    return entriesOf(db, CylinderClass, &distinct);
}

std::vector<TListEntry> bunchKeys(TMiniDB& db, int64_t bunchId)
{
    std::vector<TListEntry> entries = entriesOf(db, KeyClass, MandantUnit::getLinkedKeys(bunchId).get());
    for (TListEntry& e : entries) {
        QString suffix;
        HolderUnit::holdingSuffix(suffix, e.id, bunchId);
        e.text = insertBeforeTab(e.text, suffix);
    }
    return entries;
}

QString insertBeforeTab(const QString& text, const QString& suffix)
{
    if (suffix.isEmpty())
        return text;
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    return tab < 0 ? text + suffix : text.left(tab) + suffix + text.mid(tab);
}

bool hasLockingLinks(TMiniDB& db, int64_t id)
{
    return db.hasLinks(id, DoorClass) || db.hasLinks(id, CylinderClass) || db.hasLinks(id, GroupClass);
}

} // namespace KeyLinksLogic
