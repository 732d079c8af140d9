#pragma once

// Pieces shared by the relation and locking-system lookups; not part of the store's interface.

#include "foundation/ItemListUnit.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <cstdint>
#include <functional>
#include <vector>

class TMiniDB;

namespace LockingSystemIndex {

// A table over all records, built on first use and again once the store's edit counter moved.
template <typename Table> const Table& keptFor(const TMiniDB& db);

// The record's links of a class (positive ids in stored order), read without touching the unpacked record.
TItemList linkIds(const TMiniDB& db, int64_t id, int linkClass);
int64_t firstLink(const TMiniDB& db, int64_t id, int linkClass);
// The number in field "ks" (0 for none or anything below 1).
int32_t systemOf(const TMiniDB& db, int64_t id);

// Clears the list and puts in the records of the class (only the active ones when asked) that keep accepts.
void recordsOfClassWhere(TMiniDB* db, int recordClass, bool onlyActive, TItemList& list,
                         const std::function<bool(int64_t)>& keep);

// Collects ids in the order met, each once.
class TIdCollector
{
public:
    bool add(int64_t id);
    void addAll(const TItemList& ids);
    bool contains(int64_t id) const { return m_seen.contains(id); }
    TItemList& list() { return m_list; }

private:
    TItemList m_list;
    QSet<int64_t> m_seen;
};

// Facts about locking systems over all active records, gathered in one pass and kept until the store's edit
// counter moves: the numbers in use, the doors of each system and each system's first master key.
class TIndex
{
public:
    bool isUsed(int32_t system) const { return m_used.contains(system); }
    // Active doors in id order whose own "ks" is the system or one of whose cylinders has it.
    const std::vector<int64_t>& doorsOf(int32_t system) const;
    // The active keys of type "5" of the system, in id order.
    const std::vector<int64_t>& masterKeysOf(int32_t system) const;
    // The first of them; 0 when none.
    int64_t masterKeyOf(int32_t system) const;

private:
    template <typename Table> friend const Table& keptFor(const TMiniDB& db);
    void build(const TMiniDB& db);

    uint64_t m_counter = 0;
    QSet<int32_t> m_used;
    QHash<int32_t, std::vector<int64_t>> m_doors;
    QHash<int32_t, std::vector<int64_t>> m_masterKeys;
};

const TIndex& indexOf(const TMiniDB& db);

// The groups above each locking group, gathered over all groups (inactive ones too) in one pass and kept until the
// store's edit counter moves. A subgroup link is written on the upper group only, so the groups that hold a group
// can only be found by reading every group once.
class TGroupParents
{
public:
    // The groups that list the group among their own groups, in id order.
    const std::vector<int64_t>& parentsOf(int64_t group) const;

private:
    template <typename Table> friend const Table& keptFor(const TMiniDB& db);
    void build(const TMiniDB& db);

    uint64_t m_counter = 0;
    QHash<int64_t, std::vector<int64_t>> m_parents;
};

const TGroupParents& groupParentsOf(const TMiniDB& db);

} // namespace LockingSystemIndex
