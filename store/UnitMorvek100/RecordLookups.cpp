/*
 * Answers questions about the records of the main store: finding one by name, following links
 * between groups, keys, cylinders, doors and buildings, and deciding what the current user may see
 * named. A lookup that gets no store from openMainDB() answers 0 or an empty result, while the
 * visibility tests then hide nothing. Walks over groups remember the groups already met, since
 * group links run both ways and may form loops. The door that stands for a key comes from a kept
 * representative, which calls back into findRelatedInBuilding here, so that callback has to be
 * installed before a representative is asked. The few functions that change links or fields do so
 * inside a TUpdateBracket.
 */
#include "store/UnitMorvek100/RecordLookups.h"

#include "foundation/BasicsUnit.h"
#include "foundation/WorkerPool.h"
#include "store/DsRepresentativesUnit.h"
#include "store/LockingSystemIndex.h"
#include "store/MandantUnitRelations.h"
#include "store/MiniDBInternal.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/ViewSort.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UserAuthUnit.h"

#include <QSet>
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <vector>

using namespace LockingSystemIndex;

namespace UnitMorvek100 {

namespace {

QString text(const QByteArray& utf8)
{
    return QString::fromUtf8(utf8);
}
QString field(const TMiniDB& db, int64_t id, const char* key)
{
    return text(db.peekValue(id, QByteArray(key)));
}
// Moves the list out of the collector, so this belongs in the return statement: the collector is
// not to be used afterwards.
std::unique_ptr<TItemList> take(TIdCollector& ids)
{
    return std::make_unique<TItemList>(std::move(ids.list()));
}

// The first active record of the class, other than exceptId, that matches.
int64_t findActive(int recordClass, int64_t exceptId, const std::function<bool(const TMiniDB&, int64_t)>& match)
{
    TMiniDB* db = openMainDB();
    if (!db)
        return 0;
    TItemList ids;
    db->getActiveIdsOfClass(recordClass, &ids);
    for (int64_t id : ids.ids())
        if (id != exceptId && match(*db, id))
            return id;
    return 0;
}

// Shared core of the name searches: nameOf chooses which text of the record is compared, also
// narrows the candidates. Both sides go through normalizeName, so letter case and extra blanks
// make no difference. A name that is empty after that finds nothing, rather than the first record
// without a name.
int64_t findByNormalized(const QString& name, int recordClass, int64_t exceptId,
                         const std::function<bool(const TMiniDB&, int64_t)>& also,
                         const std::function<QString(const TMiniDB&, int64_t)>& nameOf)
{
    const QString wanted = normalizeName(name);
    if (wanted.isEmpty())
        return 0;
    // The extra condition comes first, so no name is read and normalised for a record it already
    // rules out.
    return findActive(recordClass, exceptId, [&](const TMiniDB& db, int64_t id) {
        return also(db, id) && normalizeName(nameOf(db, id)) == wanted;
    });
}

QString listName(const TMiniDB& db, int64_t id)
{
    return text(db.getCachedName(id));
}
QString plainName(const TMiniDB& db, int64_t id)
{
    return field(db, id, "n");
}

// A missing or non-numeric type counts as a single key, because toInt then reports failure. So "",
// "0" and "1" give true, while "2" gives false.
bool isSingleKeyType(const QByteArray& keyType)
{
    bool ok = false;
    const int kt = keyType.toInt(&ok);
    return !ok || kt == 0 || kt == 1;
}

// Only the first building link of a record decides; a record linked to further buildings is not
// listed for those.
void recordsOfBuilding(int recordClass, int64_t building, TItemList& list, bool onlyActive)
{
    TMiniDB* db = openMainDB();
    recordsOfClassWhere(db, recordClass, onlyActive, list,
                        [&](int64_t id) { return firstLink(*db, id, RecordClass::Building) == building; });
}

// Sorted, without duplicates (letter case ignored), keeping the list's earlier entries.
void addSortedUnique(QStringList& list, const QString& value)
{
    if (value.isEmpty())
        return;
    const auto less = [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; };
    // The binary search is valid only while the list is sorted by this same comparison. With "EG"
    // and "OG" in the list, "eg" lands on "EG" and is dropped, while "KG" goes in between them.
    const auto it = std::lower_bound(list.begin(), list.end(), value, less);
    if (it != list.end() && it->compare(value, Qt::CaseInsensitive) == 0)
        return;
    list.insert(it, value);
}

// Gathers the different values of the given fields over the active records of the given classes,
// sorted without regard to letter case. The work runs in three steps: reuse the kept list if the
// store is unchanged, otherwise collect raw values in pieces, then merge the pieces in record
// order.
void collectValues(QStringList& list, const std::vector<std::pair<int, const char*>>& sources)
{
    list.clear();
    TMiniDB* db = openMainDB();
    if (!db)
        return;
    // A page fills its department and company combos at every visit: the lists stay while the store stands still.
    struct TKept
    {
        const TMiniDB* db = nullptr;
        uint64_t edits = 0;
        QStringList values;
    };
    static std::map<QByteArray, TKept> kept;
    // The key spells out the classes and fields asked for, so the area, department and company
    // lists are kept apart from each other.
    QByteArray sourcesKey;
    for (const auto& [recordClass, key] : sources)
        sourcesKey += QByteArray::number(recordClass) + ':' + key + ';';
    TKept& previous = kept[sourcesKey];
    // Both the store and its edit counter must agree: another store could happen to stand at the
    // same count, and the same store at another count has been edited since.
    if (previous.db == db && previous.edits == db->editCounter()) {
        list = previous.values;
        return;
    }
    // Sorted as they come, each in a tree: of values equal but for letter case the first one met stays. A value
    // is shared by many records (a department by hundreds of persons): each stored text goes to the tree once.
    const auto less = [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; };
    std::set<QString, decltype(less)> values(less);
    // Holds raw texts across the pieces and the sources alike, so a value found in two classes is
    // still decoded once.
    QSet<QByteArray> seen;
    // Values are told apart as they stand in the lines, so each is decoded once; the record being edited is
    // read with its changes. The lines are searched in pieces on the worker threads, each piece noting the
    // values it meets first in the order met (an empty one for the edited record); the pieces' values then go
    // to the tree in the order of the records, as one walk over them would put them there.
    constexpr size_t PieceIds = 4096;
    const int64_t edited = db->cachedId();
    for (const auto& [recordClass, key] : sources) {
        TItemList ids;
        db->getActiveIdsOfClass(recordClass, &ids);
        const QByteArray field(key);
        const std::vector<int64_t>& all = ids.ids();
        // Rounded up so that a last, partly filled piece is not lost: 10000 records give (10000 +
        // 4095) / 4096 = 3 pieces, starting at 0, 4096 and 8192, the last one holding 1808
        // records. No records give no pieces.
        std::vector<std::vector<QByteArray>> met((all.size() + PieceIds - 1) / PieceIds);
        WorkerPool::runPieces(static_cast<int>(met.size()), [&](int piece) {
            // The set and the buffers belong to one piece, and each piece writes only to its own
            // entry of met, so the workers share no changing data and need no lock.
            QSet<QByteArray> seenHere;
            QByteArray line, raw;
            const size_t first = static_cast<size_t>(piece) * PieceIds;
            for (size_t i = first, last = std::min(all.size(), first + PieceIds); i < last; ++i) {
                if (all[i] == edited) {
                    // The empty entry keeps the edited record's place in the order. It cannot be
                    // mistaken for a value, since empty raw values are left out below.
                    met[static_cast<size_t>(piece)].emplace_back();
                    continue;
                }
                if (!db->getRecordLine(all[i], line) || !MiniDBInternal::findLineValue(line, field, raw) ||
                    raw.isEmpty() || seenHere.contains(raw))
                    continue;
                seenHere.insert(raw);
                met[static_cast<size_t>(piece)].push_back(raw);
            }
        });
        for (const std::vector<QByteArray>& piece : met)
            for (const QByteArray& raw : piece) {
                // Only now, back on the calling thread, is the edited record read through
                // peekValue.
                if (raw.isEmpty()) {
                    const QByteArray value = db->peekValue(edited, field);
                    if (!value.isEmpty())
                        values.insert(text(value));
                    continue;
                }
                if (seen.contains(raw))
                    continue;
                seen.insert(raw);
                const QByteArray stored = MiniDBUnit::decodeStoredValue(raw);
                // Different raw texts may still decode to the same value or differ only in letter
                // case; the tree settles that by keeping the first.
                if (!stored.isEmpty())
                    values.insert(text(stored));
            }
    }
    list.reserve(static_cast<qsizetype>(values.size()));
    for (const QString& value : values)
        list.append(value);
    // Kept under the counter as it stands after the collecting, so the next call with the same
    // sources gets the copy until the store is edited.
    previous = {db, db->editCounter(), list};
}

// Entries whose texts differ only in letter case keep the order in which they were added, as the
// sort is stable.
void sortByText(TNamedItems& items)
{
    std::stable_sort(items.begin(), items.end(), [](const TNamedItem& a, const TNamedItem& b) {
        return a.text.compare(b.text, Qt::CaseInsensitive) < 0;
    });
}

// Cylinders the group reaches through its linked groups, the group itself counting as visited: groups link
// both ways, so a sub-group always leads back to it.
TItemList cylindersOfSubGroups(const TMiniDB& db, int64_t groupId)
{
    TIdCollector cylinders;
    TItemList visited;
    visited.add(groupId);
    // The result leaves out the group itself, so a cylinder linked to the group alone is not in
    // the returned list. unlinkCoveredCylinders relies on this: otherwise each of the group's
    // cylinders would count as covered by itself.
    const auto tree = collectGroupTree(groupId, visited);
    for (int64_t g : tree->ids())
        cylinders.addAll(linkIds(db, g, RecordClass::Cylinder));
    return std::move(cylinders.list());
}

// The keys that open the cylinders of the groups: each group's own keys and those of every group above it. A key
// reaches its groups' cylinders and those of every subgroup below, so this walk upwards is its exact inverse. Each
// group is read once, which also ends a loop of groups.
void addKeysOfGroupsAbove(const TMiniDB& db, const TItemList& groups, TIdCollector& keys)
{
    const TGroupParents& parents = groupParentsOf(db);
    QSet<int64_t> visited;
    // Filled backwards because the work is taken from the end: the first group of the list is
    // handled first, and the keys are collected in that order. The parents further down are pushed
    // in reverse for the same reason.
    std::vector<int64_t> pending(groups.ids().rbegin(), groups.ids().rend());
    while (!pending.empty()) {
        const int64_t g = pending.back();
        pending.pop_back();
        // Tested again here although visited groups are not pushed: a group with two ways leading
        // to it can be waiting twice before its first visit.
        if (g == 0 || visited.contains(g))
            continue;
        visited.insert(g);
        keys.addAll(linkIds(db, g, RecordClass::Key));
        const std::vector<int64_t>& above = parents.parentsOf(g);
        for (auto it = above.rbegin(); it != above.rend(); ++it)
            if (!visited.contains(*it))
                pending.push_back(*it);
    }
}

void installRepresentativeFinder()
{
    // Asked each time rather than once: a finder that was taken away again is put back.
    if (TAllDsRepresentatives::findRelatedInBuilding())
        return;
    TAllDsRepresentatives::setFindRelatedInBuilding(
        [](TMiniDB* store, int64_t record, int64_t building, int64_t& door, int64_t& buildingOut) {
            door = 0;
            buildingOut = 0;
            // Answers only for the main store, the one findRelatedInBuilding reads; for another
            // store both results stay 0. Document naming leaves the user's restrictions out, so a
            // kept answer does not depend on who asked first.
            if (store && store == openMainDB())
                findRelatedInBuilding(record, building, door, buildingOut, TNaming::Document);
        });
}

// Gives 0 for anything that is not a key, bunches included. The finder is put in place before the
// representative is asked, since the representative may need it to work out its door.
int64_t representativeDoor(int64_t keyId, int64_t contextId)
{
    TMiniDB* db = openMainDB();
    if (!db || db->classOfId(keyId) != RecordClass::Key)
        return 0;
    installRepresentativeFinder();
    return DsRepresentatives().getFor(db, keyId)->getDoor(contextId);
}

} // namespace

// Brings a name into the form in which names are compared: blanks and control characters cut from
// both ends, upper case, and runs of inner blanks reduced to one. "  Main   door " becomes "MAIN
// DOOR". Inner tabs and other control characters stay as they are, since only the blank is tested
// there.
QString normalizeName(const QString& name)
{
    qsizetype start = 0, end = name.size();
    while (start < end && name.at(start).unicode() < 33)
        ++start;
    while (end > start && name.at(end - 1).unicode() < 33)
        --end;
    const QString upper = name.mid(start, end - start).toUpper();
    QString out;
    out.reserve(upper.size());
    for (QChar c : upper)
        if (!(c == QLatin1Char(' ') && out.endsWith(QLatin1Char(' '))))
            out += c;
    return out;
}

// ---------------------------------------------------------------- finding records

int64_t findRecordByName(const QString& name, int recordClass, int64_t exceptId)
{
    return findByNormalized(
        name, recordClass, exceptId, [](const TMiniDB&, int64_t) { return true; }, listName);
}

// Compares field "n" within one locking system. findRecordByDisplayNameInSystem does the same with
// the cached name, so the two can give different answers where the cached name is not simply field
// "n".
int64_t findRecordByNameInSystem(const QString& name, int recordClass, int32_t n, int64_t exceptId)
{
    return findByNormalized(
        name, recordClass, exceptId, [n](const TMiniDB& db, int64_t id) { return systemOf(db, id) == n; }, plainName);
}

int64_t findRecordByDisplayNameInSystem(const QString& name, int recordClass, int32_t n, int64_t exceptId)
{
    return findByNormalized(
        name, recordClass, exceptId, [n](const TMiniDB& db, int64_t id) { return systemOf(db, id) == n; }, listName);
}

// With buildingId 0 doors of any building are searched; otherwise only the door's first building
// link is compared.
int64_t findDoorByName(const QString& name, int64_t buildingId, int64_t exceptId)
{
    return findByNormalized(
        name, RecordClass::Door, exceptId,
        [buildingId](const TMiniDB& db, int64_t id) {
            return buildingId == 0 || firstLink(db, id, RecordClass::Building) == buildingId;
        },
        plainName);
}

// The length is normalised like the name. An empty length is not a wildcard: it finds only
// cylinders whose "len" is empty or blank as well.
int64_t findCylinderByNameAndLength(const QString& name, int32_t n, const QString& length)
{
    const QString wantedLength = normalizeName(length);
    return findByNormalized(
        name, RecordClass::Cylinder, 0,
        [&](const TMiniDB& db, int64_t id) {
            return systemOf(db, id) == n && normalizeName(field(db, id, "len")) == wantedLength;
        },
        listName);
}

// Only letter case is ignored here. Blanks count, so "12 " does not find the number "12".
int64_t findPersonByNumber(const QString& number, int64_t exceptId)
{
    const QString wanted = number.toUpper();
    if (wanted.isEmpty())
        return 0;
    return findActive(RecordClass::Person, exceptId,
                      [&](const TMiniDB& db, int64_t id) { return field(db, id, "Nr").toUpper() == wanted; });
}

// Less lenient than normalizeName: only the name asked for is trimmed, and runs of blanks inside
// it must match the stored name exactly.
int64_t findBuildingByName(const QString& name)
{
    const QString wanted = BasicsUnit::trimBlanks(name).toUpper();
    if (wanted.isEmpty())
        return 0;
    return findActive(RecordClass::Building, 0,
                      [&](const TMiniDB& db, int64_t id) { return listName(db, id).toUpper() == wanted; });
}

// ---------------------------------------------------------------- simple values

int64_t getBuildingOf(int64_t id)
{
    const TMiniDB* db = openMainDB();
    return db ? firstLink(*db, id, RecordClass::Building) : 0;
}

// The blank between number and room is trimmed away when either part is empty: "12" and "" give
// "12", not "12 ".
QString getRoomText(int64_t id)
{
    const TMiniDB* db = openMainDB();
    return db ? BasicsUnit::trimBlanks(field(*db, id, "romn") + QLatin1Char(' ') + field(*db, id, "rom")) : QString();
}

// Field "r" holds a comma text; its items are trimmed, blank ones are dropped and the rest are
// joined with single blanks for display.
QString getRemarkText(int64_t id)
{
    const TMiniDB* db = openMainDB();
    if (!db)
        return {};
    QStringList parts;
    for (const QString& item : BasicsUnit::parseCommaText(field(*db, id, "r"))) {
        const QString t = BasicsUnit::trimBlanks(item);
        if (!t.isEmpty())
            parts << t;
    }
    return parts.join(QLatin1Char(' '));
}

// The comparison is exact, so "Spare" and "spare" can stand side by side. A value already in the
// list causes no write at all, because the update bracket is opened only after that test.
void addToRemarkList(int64_t id, const QString& value)
{
    TMiniDB* db = openMainDB();
    if (!db || value.isEmpty())
        return;
    QStringList items = BasicsUnit::parseCommaText(field(*db, id, "r"));
    if (items.contains(value))
        return;
    items << value;
    TUpdateBracket bracket(*db);
    db->setValueW(id, QByteArrayLiteral("r"), BasicsUnit::toCommaText(items));
}

// Tries the given record first, whatever its class, then the first active person holding a key.
// With fallback set and no such person, the given id comes back, or for id 0 the last active
// person, which is again 0 when there are no persons.
int64_t findPersonWithKeys(int64_t id, bool fallback)
{
    TMiniDB* db = openMainDB();
    if (!db)
        return 0;
    if (!db->peekLinkText(id, RecordClass::Key).isEmpty())
        return id;
    TItemList persons;
    db->getActiveIdsOfClass(RecordClass::Person, &persons);
    int64_t last = 0;
    for (int64_t p : persons.ids()) {
        last = p;
        if (!linkIds(*db, p, RecordClass::Key).isEmpty())
            return p;
    }
    if (!fallback)
        return 0;
    return id != 0 ? id : last;
}

// ---------------------------------------------------------------- groups, keys and cylinders

std::unique_ptr<TItemList> getLinkedGroups(int64_t groupId)
{
    auto groups = std::make_unique<TItemList>();
    if (const TMiniDB* db = openMainDB()) {
        *groups = linkIds(*db, groupId, RecordClass::Group);
        groups->remove(groupId);
    }
    return groups;
}

// Returns the groups reached from groupId, without groupId itself. The caller's visited set both
// limits the walk and grows with it: groups already in it are neither returned nor walked through,
// and one set used for several calls yields each group only once.
std::unique_ptr<TItemList> collectGroupTree(int64_t groupId, TItemList& visited)
{
    TIdCollector tree;
    const TMiniDB* db = openMainDB();
    if (!db || groupId == 0)
        return take(tree);
    if (!visited.contains(groupId))
        visited.add(groupId);
    // Depth first in link order without recursion, so long chains of groups cannot exhaust the stack.
    std::vector<int64_t> pending;
    // Pushed in reverse so that the first link is taken first. If 1 links to 2 and 3, and 2 links
    // to 4, the result is 2, 4, 3.
    auto pushLinked = [&](int64_t g) {
        const TItemList next = linkIds(*db, g, RecordClass::Group);
        for (auto it = next.ids().rbegin(); it != next.ids().rend(); ++it)
            pending.push_back(*it);
    };
    pushLinked(groupId);
    while (!pending.empty()) {
        const int64_t g = pending.back();
        pending.pop_back();
        // A group can be waiting more than once, and links back to the parent arrive here too;
        // this test is what ends loops.
        if (visited.contains(g))
            continue;
        visited.add(g);
        tree.add(g);
        pushLinked(g);
    }
    return take(tree);
}

// The walk goes upwards, not down into the subgroups: the result holds the group's own keys and
// those of the groups above it.
std::unique_ptr<TItemList> getKeysOfGroupTree(int64_t groupId)
{
    TIdCollector keys;
    const TMiniDB* db = openMainDB();
    if (!db || groupId == 0)
        return take(keys);
    TItemList group;
    group.add(groupId);
    addKeysOfGroupsAbove(*db, group, keys);
    return take(keys);
}

// Extends the list in place, round by round, with the groups linked to the previous round's
// additions. Starting from 1, with 1 linked to 2 and 2 to 1 and 3, the first round adds 2, the
// second 3, and the third adds nothing and ends the loop. The original entries keep their place at
// the front.
void expandWithLinkedGroups(TItemList& list)
{
    const TMiniDB* db = openMainDB();
    if (!db)
        return;
    TIdCollector all;
    all.addAll(list);
    TItemList previous = list;
    while (!previous.isEmpty()) {
        TItemList added;
        for (int64_t g : previous.ids()) {
            const TItemList linked = linkIds(*db, g, RecordClass::Group);
            // Only an id new to the collector enters the next round; without that test two groups
            // linked to each other would go round forever.
            for (int64_t h : linked.ids())
                if (all.add(h)) {
                    list.add(h);
                    added.add(h);
                }
        }
        previous = std::move(added);
    }
}

// Goes by way of the keys linked to the record: the result is the groups those keys are in, each
// once. getCylindersOfRelatedRecords takes the same path but reads the keys' direct cylinder
// links, not those reached through groups.
std::unique_ptr<TItemList> getGroupsOfRelatedRecords(int64_t id)
{
    TIdCollector groups;
    if (const TMiniDB* db = openMainDB()) {
        const auto keys = MandantUnit::getLinkedKeys(id);
        for (int64_t k : keys->ids())
            groups.addAll(linkIds(*db, k, RecordClass::Group));
    }
    return take(groups);
}

std::unique_ptr<TItemList> getCylindersOfRelatedRecords(int64_t id)
{
    TIdCollector cylinders;
    if (const TMiniDB* db = openMainDB()) {
        const auto keys = MandantUnit::getLinkedKeys(id);
        for (int64_t k : keys->ids())
            cylinders.addAll(linkIds(*db, k, RecordClass::Cylinder));
    }
    return take(cylinders);
}

// The record's own keys come first, then the keys of its groups and of the groups above them. A
// key found both ways is listed once.
std::unique_ptr<TItemList> getKeysOfRecordWithGroups(int64_t id)
{
    TIdCollector keys;
    const TMiniDB* db = openMainDB();
    if (!db || id == 0)
        return take(keys);
    keys.addAll(linkIds(*db, id, RecordClass::Key));
    addKeysOfGroupsAbove(*db, linkIds(*db, id, RecordClass::Group), keys);
    return take(keys);
}

// Counting stops at 2, so a count of 2 means two or more. The first single key is returned even
// then; a caller that needs the only one has to check that count is 1.
int64_t findSingleKey(int64_t id, int& count)
{
    count = 0;
    const TMiniDB* db = openMainDB();
    if (!db)
        return 0;
    int64_t first = 0;
    const TItemList keys = linkIds(*db, id, RecordClass::Key);
    for (int64_t k : keys.ids()) {
        if (!isSingleKeyType(db->peekValue(k, QByteArrayLiteral("kt"))))
            continue;
        if (first == 0)
            first = k;
        if (++count >= 2)
            break;
    }
    return first;
}

// Collects in steps: keys linked to the door, keys that open its cylinders directly or through
// groups, master keys if wanted, and last the bunches. The bunch step has to be last, since it
// looks up the bunches of every key found before it.
std::unique_ptr<TItemList> collectKeysForDoor(int64_t doorId, bool withMasterKeys, bool withBunches)
{
    TIdCollector keys;
    const TMiniDB* db = openMainDB();
    if (!db || doorId == 0)
        return take(keys);
    keys.addAll(linkIds(*db, doorId, RecordClass::Key));
    const TItemList cylinders = linkIds(*db, doorId, RecordClass::Cylinder);
    // Every master key of the system opens the door, as each of them lists it among its doors: those of each
    // cylinder's system and of the door's own.
    auto addMasterKeys = [&](int64_t record) {
        // A record without a locking system (0) adds no master keys.
        if (const int32_t system = systemOf(*db, record))
            for (int64_t master : indexOf(*db).masterKeysOf(system))
                keys.add(master);
    };
    for (int64_t c : cylinders.ids()) {
        keys.addAll(*getKeysOfRecordWithGroups(c));
        if (withMasterKeys)
            addMasterKeys(c);
    }
    if (withMasterKeys)
        addMasterKeys(doorId);
    if (withBunches) {
        // A copy, because the loop adds to the collector whose list it would otherwise be walking.
        const TItemList collected = keys.list();
        for (int64_t k : collected.ids())
            keys.addAll(linkIds(*db, k, RecordClass::Bunch));
    }
    return take(keys);
}

std::unique_ptr<TItemList> getKeysAndBunches(int64_t id)
{
    auto list = std::make_unique<TItemList>();
    if (const TMiniDB* db = openMainDB()) {
        *list = linkIds(*db, id, RecordClass::Key);
        const TItemList bunches = linkIds(*db, id, RecordClass::Bunch);
        list->addList(&bunches);
    }
    return list;
}

// The bunches stay in the list and their keys are added behind them. The loop runs over a copy, as
// the list grows meanwhile.
void addKeysOfBunches(TItemList& list)
{
    const TMiniDB* db = openMainDB();
    if (!db)
        return;
    const TItemList members = list;
    for (int64_t id : members.ids())
        if (db->classOfId(id) == RecordClass::Bunch) {
            const TItemList keys = linkIds(*db, id, RecordClass::Key);
            list.addList(&keys);
        }
}

// Removes the direct door links of a key that its cylinders make redundant. If the key reaches
// doors 5 and 6 through cylinders and is linked directly to 6 and 8, the link to 6 goes, the one
// to 8 stays, and the result is 1.
int unlinkCoveredDoors(int64_t keyId)
{
    TMiniDB* db = openMainDB();
    if (!db || keyId == 0)
        return 0;
    TItemList reached;
    const auto cylinders = MandantUnit::getReachedCylinders(keyId, true, true);
    for (int64_t c : cylinders->ids())
        MandantUnit::addCylinderDoors(c, reached);
    const TItemList doors = linkIds(*db, keyId, RecordClass::Door);
    int removed = 0;
    TUpdateBracket bracket(*db);
    for (int64_t d : doors.ids())
        if (reached.contains(d)) {
            db->unlink(keyId, d, RecordClass::Key, RecordClass::Door);
            ++removed;
        }
    return removed;
}

// Does for a group's cylinders what unlinkCoveredDoors does for a key's doors: a cylinder also
// linked to a group reached from this one loses its direct link here. What is covered is worked
// out before the first link is removed.
int unlinkCoveredCylinders(int64_t groupId)
{
    TMiniDB* db = openMainDB();
    if (!db || groupId == 0)
        return 0;
    const TItemList covered = cylindersOfSubGroups(*db, groupId);
    const TItemList cylinders = linkIds(*db, groupId, RecordClass::Cylinder);
    int removed = 0;
    TUpdateBracket bracket(*db);
    for (int64_t c : cylinders.ids())
        if (covered.contains(c)) {
            db->unlink(groupId, c, RecordClass::Group, RecordClass::Cylinder);
            ++removed;
        }
    return removed;
}

// Links the key to every cylinder of its locking system whose "k603" equals the code byte for
// byte, and returns how many matched, not a record id. Cylinders that were linked before are
// counted too.
int findCylinderForKey(int64_t keyId, const QString& code)
{
    TMiniDB* db = openMainDB();
    if (!db || keyId == 0 || code.isEmpty())
        return 0;
    const QByteArray wanted = code.toUtf8();
    TItemList cylinders;
    getRecordsOfSystem(RecordClass::Cylinder, systemOf(*db, keyId), cylinders);
    int count = 0;
    TUpdateBracket bracket(*db);
    for (int64_t c : cylinders.ids())
        if (db->peekValue(c, QByteArrayLiteral("k603")) == wanted) {
            db->link(keyId, c, RecordClass::Key, RecordClass::Cylinder);
            ++count;
        }
    return count;
}

// Looks for a record that two different members share. For members 5 and 9 and a pair 40 linked to
// both, the walk goes from 5 to 40, back from 40 to 5 and 9, and returns 40 because 9 is another
// member. Bunches count together with their keys.
int64_t findCommonLinkedRecord(const TItemList& ids, int64_t extraId)
{
    const TMiniDB* db = openMainDB();
    if (!db)
        return 0;
    TItemList work = ids;
    if (extraId != 0)
        work.add(extraId);
    addKeysOfBunches(work);
    TIdCollector members;
    members.addAll(work);
    for (int64_t c : members.list().ids()) {
        if (c == 0)
            continue;
        const TItemList shared = linkIds(*db, c, RecordClass::KeyPair);
        for (int64_t x : shared.ids()) {
            const TItemList back = linkIds(*db, x, RecordClass::Catalogue);
            // The pair also leads back to the member it was reached from; without the first test
            // any pair would count as shared.
            for (int64_t other : back.ids())
                if (other != c && members.contains(other))
                    return x;
        }
    }
    return 0;
}

// The record itself joins its keys, its bunches and the extra ids, so a pair between the record
// and one of these is found as well.
int64_t findCommonLinkedRecordOfKeys(int64_t id, const TItemList& extraIds)
{
    TItemList ids = *getKeysAndBunches(id);
    ids.addList(&extraIds);
    return findCommonLinkedRecord(ids, id);
}

// ---------------------------------------------------------------- buildings, doors and the user's scope

void getRecordsOfBuilding(int recordClass, int64_t building, TItemList& list)
{
    recordsOfBuilding(recordClass, building, list, true);
}

void getRecordsOfBuildingLive(int recordClass, int64_t building, TItemList& list)
{
    recordsOfBuilding(recordClass, building, list, false);
}

// Picks one door to stand for a record, in order of preference: a door in the wanted building, the
// first door whose building may be named, the first door at all that may be named. With building 7
// wanted and doors in 3 and 7, the door in 7 wins; without it the door in 3 is given together with
// building 3. With buildingId 0 the first door with a nameable building is taken.
void findRelatedInBuilding(int64_t id, int64_t buildingId, int64_t& doorId, int64_t& building, TNaming naming)
{
    doorId = 0;
    building = 0;
    const TMiniDB* db = openMainDB();
    if (!db)
        return;
    const auto doors = MandantUnit::getLockedDoors(id);
    int64_t firstWithBuilding = 0, itsBuilding = 0, firstDoor = 0;
    for (int64_t d : doors->ids()) {
        // A key may open doors of many buildings: one the naming may name stands for them where it may not name
        // the first.
        if (!isNamedIn(naming, d))
            continue;
        int64_t b = firstLink(*db, d, RecordClass::Building);
        // The door stays usable without its building: it can still serve as the last choice, with
        // building 0.
        if (b != 0 && !isNamedIn(naming, b))
            b = 0;
        if (b != 0 && (buildingId == 0 || b == buildingId)) {
            doorId = d;
            building = b;
            return;
        }
        if (b != 0 && firstWithBuilding == 0) {
            firstWithBuilding = d;
            itsBuilding = b;
        }
        if (firstDoor == 0)
            firstDoor = d;
    }
    if (firstWithBuilding != 0) {
        doorId = firstWithBuilding;
        building = itsBuilding;
    } else {
        doorId = firstDoor;
    }
}

void findRepresentative(TMiniDB& db, TNaming naming, int64_t id, int64_t contextId, int64_t& door, int64_t& building)
{
    door = 0;
    building = 0;
    if (id <= 0)
        return;
    // Only keys and bunches are represented by a door; other records leave both results 0.
    const int recordClass = db.classOfId(id);
    if (recordClass != RecordClass::Key && recordClass != RecordClass::Bunch)
        return;
    // The kept answer names any door; a user with restrictions has his own looked up. His restrictions are those of
    // the main store: another store read for a list knows no user.
    const TUserAuth& auth = UserAuthUnit::CurrentUserAuth();
    if (naming == TNaming::List && &db == mainDB() &&
        !(auth.hiddenLockingSystems.isEmpty() && auth.hiddenBuildings.isEmpty())) {
        // The context's building is only a preference. Without one the value is 0, and any
        // building will do.
        const int64_t contextBuilding = contextId != 0 ? db.getFirstLink(contextId, RecordClass::Building) : 0;
        findRelatedInBuilding(id, contextBuilding, door, building, naming);
        return;
    }
    installRepresentativeFinder();
    TDsRepresentative* representative = DsRepresentatives().getFor(&db, id);
    door = representative->getDoor(contextId);
    building = representative->getBuilding(contextId);
}

QString getKeyPlaceName(int64_t keyId, int64_t contextId)
{
    const int64_t door = representativeDoor(keyId, contextId);
    const TMiniDB* db = openMainDB();
    return db && door ? listName(*db, door) : QString();
}

// False means that no door stands for the key. True says nothing about the texts, which may both
// be empty when the door has no room entered.
bool getKeyPlaceRoom(int64_t keyId, int64_t contextId, QString& roomNumber, QString& room)
{
    roomNumber.clear();
    room.clear();
    const int64_t door = representativeDoor(keyId, contextId);
    const TMiniDB* db = openMainDB();
    if (!db || door == 0)
        return false;
    roomNumber = field(*db, door, "romn");
    room = field(*db, door, "rom");
    return true;
}

// Names the building of the representative door, where getKeyPlaceName names the door itself.
QString getKeyPlaceNameAlt(int64_t keyId, int64_t contextId)
{
    const int64_t door = representativeDoor(keyId, contextId);
    const TMiniDB* db = openMainDB();
    return db && door ? listName(*db, firstLink(*db, door, RecordClass::Building)) : QString();
}

// Judges by buildings only; locking systems are tested in isHiddenFromUser. Doors and persons
// without a building are visible.
bool isInUserScope(int64_t id)
{
    const TMiniDB* db = openMainDB();
    if (!db)
        return true;
    const TItemList& hidden = UserAuthUnit::CurrentUserAuth().hiddenBuildings;
    const auto visibleBuilding = [&](int64_t b) { return b == 0 || !hidden.contains(b); };
    switch (db->classOfId(id)) {
    case RecordClass::Building:
        return !hidden.contains(id);
    case RecordClass::Door:
    case RecordClass::Person:
        return visibleBuilding(firstLink(*db, id, RecordClass::Building));
    case RecordClass::Key:
    case RecordClass::Cylinder: {
        const auto doors = MandantUnit::getCoveredDoors(id);
        // One visible door is enough, and a door without a building counts as visible. A key or
        // cylinder with no covered doors has none to satisfy the test and is out of scope.
        return std::any_of(doors->ids().begin(), doors->ids().end(),
                           [&](int64_t d) { return visibleBuilding(firstLink(*db, d, RecordClass::Building)); });
    }
    default:
        return true;
    }
}

namespace {

// The locking system that hides a record: its own, or for a door without one its first cylinder's, else its first
// key's.
int32_t hidingSystemOf(const TMiniDB& db, int64_t id)
{
    int32_t system = systemOf(db, id);
    // A door's own locking system takes precedence; its cylinders and keys are asked only when it
    // has none.
    if (system == 0 && db.classOfId(id) == RecordClass::Door) {
        int64_t other = firstLink(db, id, RecordClass::Cylinder);
        if (other == 0)
            other = firstLink(db, id, RecordClass::Key);
        if (other != 0)
            system = systemOf(db, other);
    }
    return system;
}

} // namespace

bool isHiddenFromUser(int64_t id)
{
    const TUserAuth& auth = UserAuthUnit::CurrentUserAuth();
    // Users without restrictions leave here, before any record is read.
    if (auth.hiddenLockingSystems.isEmpty() && auth.hiddenBuildings.isEmpty())
        return false;
    const TMiniDB* db = openMainDB();
    if (!db || id <= 0)
        return false;
    // A double lock and a marked copy have no place of their own: they are the keys they are of. A pair is left out
    // when every one of its keys is, a copy when its key is. Only keys are asked, so that no line of the file can
    // send the question round in a circle.
    const auto hiddenKey = [db](int64_t k) {
        const int c = db->classOfId(k);
        return (c == RecordClass::Key || c == RecordClass::Bunch) && isHiddenFromUser(k);
    };
    switch (db->classOfId(id)) {
    case RecordClass::KeyPair: {
        const TItemList keys = linkIds(*db, id, RecordClass::Catalogue);
        // all_of is true for an empty list, so a pair without keys must be tested for separately
        // or it would be hidden.
        return !keys.isEmpty() && std::all_of(keys.ids().begin(), keys.ids().end(), hiddenKey);
    }
    case RecordClass::KeyPiece:
        return hiddenKey(db->peekValue(id, "prt").toLongLong());
    default:
        break;
    }
    // Either restriction alone hides the record. Each set is tested for being empty first, which
    // spares the walk over links and doors for a restriction the user does not have.
    return (!auth.hiddenLockingSystems.isEmpty() && auth.hiddenLockingSystems.contains(hidingSystemOf(*db, id))) ||
           (!auth.hiddenBuildings.isEmpty() && !isInUserScope(id));
}

// Document naming names every record; otherwise the current user's restrictions decide.
bool isNamedIn(TNaming naming, int64_t id)
{
    return naming == TNaming::Document || !isHiddenFromUser(id);
}

QString linkedNameInList(int64_t id, const QString& name)
{
    return isNamedIn(TNaming::List, id) ? name : QString();
}

// For Document naming the first link is the answer; for other namings hidden records are passed
// over, so the result may be a later link, or 0 when all are hidden.
int64_t firstNamedLink(TNaming naming, TMiniDB& db, int64_t id, int recordClass)
{
    if (id <= 0)
        return 0;
    if (naming == TNaming::Document)
        return db.getFirstLink(id, recordClass);
    TItemList links;
    db.getLinks(id, recordClass, links);
    for (int64_t other : links.ids())
        if (other > 0 && isNamedIn(naming, other))
            return other;
    return 0;
}

// ---------------------------------------------------------------- cabinets, floors and value lists

TNamedItems getCabinetNameList(int64_t id)
{
    TNamedItems list;
    TMiniDB* db = openMainDB();
    if (!db)
        return list;
    TItemList cabinets;
    if (id == 0)
        db->getActiveIdsOfClass(RecordClass::Cabinet, &cabinets);
    else
        cabinets = linkIds(*db, id, RecordClass::Cabinet);
    for (int64_t c : cabinets.ids())
        list.append({listName(*db, c), c});
    sortByText(list);
    return list;
}

// The position noted on the link between key and cabinet takes precedence over the key's own
// field.
QString getCabinetPosition(int64_t keyId, int64_t cabinetId)
{
    TMiniDB* db = openMainDB();
    if (!db || keyId == 0 || cabinetId == 0)
        return {};
    QByteArray position;
    db->getLinkAttribute(position, keyId, cabinetId, QByteArrayLiteral("po"));
    if (!position.isEmpty())
        return text(position);
    const TItemList cabinets = linkIds(*db, keyId, RecordClass::Cabinet);
    // Field "cabpos" does not say which cabinet it means, so it is used only when the key is in
    // this one cabinet and no other.
    if (cabinets.count() == 1 && cabinets.get(0) == cabinetId)
        return field(*db, keyId, "cabpos");
    return {};
}

// The position must match exactly. An empty position finds the first key in the cabinet that has
// none noted; exceptKeyId lets a key be checked without finding itself.
int64_t findKeyAtCabinetPosition(int64_t cabinetId, const QString& position, int64_t exceptKeyId)
{
    const TMiniDB* db = openMainDB();
    if (!db)
        return 0;
    const TItemList keys = linkIds(*db, cabinetId, RecordClass::Key);
    for (int64_t k : keys.ids())
        if (k != exceptKeyId && getCabinetPosition(k, cabinetId) == position)
            return k;
    return 0;
}

void getFloorsOfBuilding(int64_t building, QStringList& list)
{
    TMiniDB* db = openMainDB();
    if (!db)
        return;
    // Entries the caller has already put in are kept, and they must be in order first because
    // addSortedUnique searches by halving.
    list.sort(Qt::CaseInsensitive);
    TItemList doors;
    getRecordsOfBuilding(RecordClass::Door, building, doors);
    for (int64_t d : doors.ids())
        addSortedUnique(list, field(*db, d, "flr"));
}

// Building and floor text are read from the linked floor record if there is one, otherwise from
// the record itself. The result is then 0 even though both values may be filled.
int64_t getFloorOf(int64_t id, int64_t& building, QString& floor)
{
    building = 0;
    floor.clear();
    const TMiniDB* db = openMainDB();
    if (!db)
        return 0;
    const int64_t floorRecord = firstLink(*db, id, RecordClass::Floor);
    const int64_t source = floorRecord != 0 ? floorRecord : id;
    building = firstLink(*db, source, RecordClass::Building);
    floor = field(*db, source, "flr");
    return floorRecord;
}

void getAreaList(QStringList& list)
{
    collectValues(list, {{RecordClass::Key, "area"}, {RecordClass::Bunch, "area"}});
}
void getDepartmentList(QStringList& list)
{
    collectValues(list, {{RecordClass::Person, "Abt"}});
}
void getCompanyList(QStringList& list)
{
    collectValues(list, {{RecordClass::Person, "Firm"}});
}

// A master key gets a single line naming its locking system instead of one line for each door.
// Other records list their doors, and "-" stands for none, so with a store open the list does not
// come back empty.
void fillRelatedNames(QStringList& list, int64_t id)
{
    list.clear();
    TMiniDB* db = openMainDB();
    if (!db)
        return;
    if (db->classOfId(id) == RecordClass::Key)
        if (const int32_t system = MandantUnit::masterKeySystem(id)) {
            list << getText(19) + QLatin1Char(' ') + getLockingSystemName(system);
            return;
        }
    // A cylinder stands for the doors it sits in; the doors a key locks come through its cylinders and groups.
    const auto doors =
        db->classOfId(id) == RecordClass::Cylinder ? MandantUnit::getCoveredDoors(id) : MandantUnit::getLockedDoors(id);
    for (int64_t d : doors->ids())
        list << text(db->getDisplayText(d, false, '('));
    list.sort(Qt::CaseInsensitive);
    if (list.isEmpty())
        list << QStringLiteral("-");
}

TNamedItems getKeyNameList(int64_t id, bool withSystem, bool withBunches, TNaming naming)
{
    TNamedItems list;
    TMiniDB* db = openMainDB();
    if (!db)
        return list;
    TItemList records = linkIds(*db, id, RecordClass::Key);
    if (withBunches) {
        const TItemList bunches = linkIds(*db, id, RecordClass::Bunch);
        records.addList(&bunches);
    }
    // Ordered by the default sort key, not by the visible line. Records with equal keys keep the
    // order in which they were read, and a multimap is needed so that none of them is lost.
    std::multimap<QByteArray, TNamedItem> sorted;
    for (int64_t k : records.ids()) {
        QString line = isNamedIn(naming, k) ? listName(*db, k) : QString();
        // Drops records without a name together with those that may not be named in this naming.
        if (line.isEmpty())
            continue;
        if (withSystem) {
            const QString system = getRecordLockingSystemName(k);
            if (!system.isEmpty())
                line += QStringLiteral(" (") + system + QLatin1Char(')');
        }
        int recordClass = RecordClass::Key;
        int64_t mother = 0;
        QByteArray display, motherText, key, motherKey;
        // Of the values filled in here only the sort key is used.
        defaultSortKey(k, recordClass, display, false, mother, motherText, key, motherKey);
        sorted.emplace(key, TNamedItem{line, k});
    }
    for (const auto& entry : sorted)
        list.append(entry.second);
    return list;
}

QString getKeyNamesText(int64_t id, bool withSystem, bool withBunches, TNaming naming)
{
    QStringList lines;
    for (const TNamedItem& item : getKeyNameList(id, withSystem, withBunches, naming))
        lines << item.text;
    return lines.join(QStringLiteral("\r\n"));
}

} // namespace UnitMorvek100
