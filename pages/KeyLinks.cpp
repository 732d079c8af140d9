/*
 * Collects the ids of the records linked to a key or a key bunch from the store and turns them
 * into display entries, without touching a widget. The list functions differ in how they gather
 * ids and then meet in entriesOf, which builds the texts. Two further checks tell whether a key
 * has links to copy and whether a target key may take them.
 */
#include "pages/KeyLinks.h"

#include "store/HolderUnit.h"
#include "store/MandantUnit.h"
#include "store/MandantUnitRelations.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/UnitMorvek100/RecordLookups.h"

namespace KeyLinksLogic {

namespace {

std::vector<TListEntry> entriesOf(TMiniDB& db, int recordClass, const TItemList* ids)
{
    // A null list, as the store functions may return, gives no entries instead of being
    // dereferenced.
    return ids ? buildDisplayList(db, recordClass, *ids, {}, false) : std::vector<TListEntry>{};
}
} // namespace

std::vector<TListEntry> lockedDoors(TMiniDB& db, int64_t id)
{
    return entriesOf(db, RecordClass::Door, MandantUnit::getLockedDoors(id).get());
}

std::vector<TListEntry> keyGroups(TMiniDB& db, int64_t keyId)
{
    TItemList groups;
    db.getLinks(keyId, RecordClass::Group, groups);
    UnitMorvek100::expandWithLinkedGroups(groups);
    return entriesOf(db, RecordClass::Group, &groups);
}

std::vector<TListEntry> bunchGroups(TMiniDB& db, int64_t bunchId)
{
    std::unique_ptr<TItemList> groups = UnitMorvek100::getGroupsOfRelatedRecords(bunchId);
    if (groups)
        UnitMorvek100::expandWithLinkedGroups(*groups);
    return entriesOf(db, RecordClass::Group, groups.get());
}

std::vector<TListEntry> bunchCylinders(TMiniDB& db, int64_t bunchId)
{
    std::unique_ptr<TItemList> cylinders = UnitMorvek100::getCylindersOfRelatedRecords(bunchId);
    // Several related records can share a cylinder: ids 7, 9, 7 become 7, 9, in the order of first
    // appearance.
    TItemList distinct;
    if (cylinders)
        for (int64_t c : cylinders->ids())
            if (!distinct.contains(c))
                distinct.add(c);
    return entriesOf(db, RecordClass::Cylinder, &distinct);
}

std::vector<TListEntry> bunchKeys(TMiniDB& db, int64_t bunchId)
{
    std::vector<TListEntry> entries = entriesOf(db, RecordClass::Key, MandantUnit::getLinkedKeys(bunchId).get());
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
    // "A12\tHall" with the suffix " (2)" becomes "A12 (2)\tHall", so the second column keeps its
    // place.
    return tab < 0 ? text + suffix : text.left(tab) + suffix + text.mid(tab);
}

bool lockingSystemsDiffer(TMiniDB& db, int64_t source, int64_t target)
{
    const int32_t targetSystem = db.getKeySystemId(target);
    // A target without a system (0) accepts links from any source, but a target in system 3
    // refuses a source that has none.
    return targetSystem != 0 && targetSystem != db.getKeySystemId(source);
}

bool hasLockingLinks(TMiniDB& db, int64_t id)
{
    return db.hasLinks(id, RecordClass::Door) || db.hasLinks(id, RecordClass::Cylinder) ||
           db.hasLinks(id, RecordClass::Group);
}

} // namespace KeyLinksLogic
