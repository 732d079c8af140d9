/*
 * Reads link lists and system numbers from stored records and turns them into lookup tables that
 * run from a system to its doors and master keys, and from a group to the groups above it. The
 * small readers come first; the build methods call them once per record, walking the ids upwards,
 * so each vector ends up in id order. indexOf and groupParentsOf go through keptFor, which
 * compares edit counters and rebuilds a table before handing it out. The tables are shared by all
 * callers, so a reference taken from one must not be held across an edit followed by another
 * lookup.
 */
#include "store/LockingSystemIndex.h"

#include "store/MiniDBInternal.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"

#include <QVarLengthArray>

namespace LockingSystemIndex {

TItemList linkIds(const TMiniDB& db, int64_t id, int linkClass)
{
    TItemList list;
    const QByteArray text = db.peekLinkText(id, linkClass);
    for (const QByteArray& item : text.split(';')) {
        const int64_t v = MiniDBInternal::toNumber(item);
        if (v > 0)
            list.add(v);
    }
    return list;
}

// Looks at the first item only: for the text "0;7" this gives 0, while linkIds skips the 0 and
// gives 7.
int64_t firstLink(const TMiniDB& db, int64_t id, int linkClass)
{
    const QByteArray text = db.peekLinkText(id, linkClass);
    const qsizetype semi = text.indexOf(';');
    const int64_t v = MiniDBInternal::toNumber(semi < 0 ? QByteArrayView(text) : QByteArrayView(text).first(semi));
    return v > 0 ? v : 0;
}

int32_t systemOf(const TMiniDB& db, int64_t id)
{
    // Passes ask this of every record of a class: the number is read from the line as stored, into the
    // stack, without making the value. The unpacked record may be ahead of its line.
    int64_t v = 0;
    if (id != 0) {
        MiniDBUnit::TDecodedValue value;
        // For the record held unpacked no line is passed, because its stored line may lack the
        // latest changes.
        MiniDBUnit::readLineValue(db, id, id == db.cachedId() ? nullptr : db.storedLine(id), "ks", value);
        v = MiniDBInternal::toNumber(QByteArrayView(value.constData(), value.size()));
    }
    // The range is checked before narrowing: 2147483648 becomes 0 instead of wrapping to a
    // negative system number.
    return v >= 1 && v <= INT32_MAX ? static_cast<int32_t>(v) : 0;
}

void recordsOfClassWhere(TMiniDB* db, int recordClass, bool onlyActive, TItemList& list,
                         const std::function<bool(int64_t)>& keep)
{
    list.clear();
    if (!db)
        return;
    // The ids are gathered in full first, so keep runs only after the store's own listing is done.
    TItemList all;
    if (onlyActive)
        db->getActiveIdsOfClass(recordClass, &all);
    else
        db->getIdsOfClass(recordClass, &all);
    for (int64_t id : all.ids())
        if (keep(id))
            list.add(id);
}

// The answer tells whether the id was new, so a caller can use it to visit a record only once.
bool TIdCollector::add(int64_t id)
{
    if (m_seen.contains(id))
        return false;
    m_seen.insert(id);
    m_list.add(id);
    return true;
}

void TIdCollector::addAll(const TItemList& ids)
{
    for (int64_t id : ids.ids())
        add(id);
}

namespace {

template <typename Key> const std::vector<int64_t>& idsOf(const QHash<Key, std::vector<int64_t>>& hash, Key key)
{
    // Shared empty result, so that a missing key can be answered by reference without adding an
    // entry to the hash.
    static const std::vector<int64_t> none;
    const auto it = hash.constFind(key);
    return it == hash.cend() ? none : it.value();
}

} // namespace

const std::vector<int64_t>& TIndex::doorsOf(int32_t system) const
{
    return idsOf(m_doors, system);
}

const std::vector<int64_t>& TIndex::masterKeysOf(int32_t system) const
{
    return idsOf(m_masterKeys, system);
}

int64_t TIndex::masterKeyOf(int32_t system) const
{
    const std::vector<int64_t>& keys = masterKeysOf(system);
    return keys.empty() ? 0 : keys.front();
}

void TIndex::build(const TMiniDB& db)
{
    m_used.clear();
    m_doors.clear();
    m_masterKeys.clear();
    for (int64_t id = 1; id < db.idCapacity(); ++id) {
        const int c = db.classOfId(id);
        if (c == 0 || !db.isActive(id))
            continue;
        const int32_t system = systemOf(db, id);
        if (system != 0)
            m_used.insert(system);
        if (c == 3) {
            // A master key opens every cylinder of its system, so the door of any of them, not only of the
            // first: the keys of a door count the master keys of all its cylinders' systems.
            QVarLengthArray<int32_t, 4> systems;
            // A door with "ks" 5 and cylinders of systems 5, 7 and 7 gathers 5 and 7, and so is
            // entered once under each.
            if (system != 0)
                systems.append(system);
            const TItemList cylinders = linkIds(db, id, RecordClass::Cylinder);
            for (int64_t cylinder : cylinders.ids()) {
                const int32_t cylinderSystem = systemOf(db, cylinder);
                if (cylinderSystem != 0 && !systems.contains(cylinderSystem))
                    systems.append(cylinderSystem);
            }
            for (int32_t s : systems)
                m_doors[s].push_back(id);
        } else if (c == 4 && system != 0 && db.peekValue(id, QByteArrayLiteral("kt")) == "5") {
            m_masterKeys[system].push_back(id);
        }
    }
    m_counter = db.editCounter();
}

// The edit counter comes from one sequence for all stores, so equal counters mean the same store unchanged.
template <typename Table> const Table& keptFor(const TMiniDB& db)
{
    // One table per table type, not per store: asking for two stores in turn rebuilds it at each
    // switch.
    static Table table;
    if (table.m_counter != db.editCounter())
        table.build(db);
    return table;
}

const TIndex& indexOf(const TMiniDB& db)
{
    return keptFor<TIndex>(db);
}

const std::vector<int64_t>& TGroupParents::parentsOf(int64_t group) const
{
    return idsOf(m_parents, group);
}

void TGroupParents::build(const TMiniDB& db)
{
    m_parents.clear();
    for (int64_t id = 1; id < db.idCapacity(); ++id) {
        if (db.classOfId(id) != RecordClass::Group)
            continue;
        const TItemList below = linkIds(db, id, RecordClass::Group);
        for (int64_t g : below.ids()) {
            if (g == id)
                continue;
            std::vector<int64_t>& parents = m_parents[g];
            // Ids rise, so a repeated parent can only be the last one entered: group 4 with links
            // "9;9" is noted once for group 9.
            if (parents.empty() || parents.back() != id)
                parents.push_back(id);
        }
    }
    m_counter = db.editCounter();
}

const TGroupParents& groupParentsOf(const TMiniDB& db)
{
    return keptFor<TGroupParents>(db);
}

} // namespace LockingSystemIndex
