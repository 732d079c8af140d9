/*
 * Checks the lookups that follow the links between keys, cylinders, groups, persons, doors and
 * buildings, using the records of the locking fixture. ids() turns each returned list into a plain
 * vector, so the comparisons cover the order of the ids as well as their presence. The last test
 * edits the store in memory and repeats its lookups after each edit, without waiting for a save.
 */
#include "store/MandantUnitRelations.h"

#include "tests/store/LockingFixture.h"

#include <vector>

using namespace morvek::test;
using namespace MandantUnit;

namespace {

// A null list and an empty list both come out as an empty vector; a test that must tell them apart
// looks at the pointer or calls isEmpty() itself.
std::vector<int64_t> ids(const std::unique_ptr<TItemList>& list)
{
    return list ? list->ids() : std::vector<int64_t>{};
}
using V = std::vector<int64_t>;

using LockingRelationsTest = LockingFixture;

TEST_F(LockingRelationsTest, DoorsOfKeysThroughCylindersAndGroups)
{
    EXPECT_EQ(masterKeySystem(m), 3);
    EXPECT_EQ(masterKeySystem(k1), 0);
    // The two groups link each other: each is visited once and the walk ends.
    EXPECT_EQ(ids(getReachedCylinders(k1, true, true)), (V{c1, c2, c5}));
    // With the first flag off, c1 drops out and the other two keep their order.
    EXPECT_EQ(ids(getReachedCylinders(k1, false, true)), (V{c2, c5}));
    EXPECT_EQ(ids(getReachedCylinders(g2, true, true)), (V{c5, c2}));
    EXPECT_EQ(ids(getKeyDoors(k1)), (V{d3, d1, d2, d5}));
    // A master key opens its system's doors (own "ks" or any cylinder's) and nothing else.
    EXPECT_EQ(ids(getKeyDoors(m)), (V{d1, d2, d3, d4}));
    // The doors of k1 come first in k1's own order. Of the master key's d1 to d4 only d4 is new,
    // so it is appended and nothing is listed twice.
    EXPECT_EQ(ids(getBunchDoors(bunch)), (V{d3, d1, d2, d5, d4}));
    EXPECT_EQ(ids(getLockedDoors(bunch)), ids(getBunchDoors(bunch)));
    EXPECT_EQ(ids(getSystemDoors(4)), (V{d5}));
    // An unknown system gives an empty list, not a null one, so the result can be used unchecked.
    EXPECT_TRUE(getSystemDoors(9)->isEmpty());
}

TEST_F(LockingRelationsTest, CoveredDoorsByClass)
{
    EXPECT_EQ(ids(getCoveredDoors(nord)), (V{d1, d2}));
    EXPECT_EQ(ids(getCoveredDoors(c4)), (V{d4}));
    EXPECT_EQ(ids(getCoveredDoors(d3)), (V{d3}));
    EXPECT_EQ(ids(getCoveredDoors(g1)), (V{d2, d5}));
    EXPECT_EQ(ids(getCoveredDoors(bunch)), ids(getBunchDoors(bunch)));
    EXPECT_TRUE(getCoveredDoors(p)->isEmpty());
    EXPECT_TRUE(getCoveredDoors(0)->isEmpty());
}

TEST_F(LockingRelationsTest, KeysAndBuildings)
{
    EXPECT_EQ(ids(getItemKeys(bunch, true, true)), (V{k1, m}));
    EXPECT_EQ(ids(getItemKeys(p, true, false)), (V{k1}));
    EXPECT_EQ(ids(getDaughterRecords(k1, true)), (V{k1}));
    // The buildings follow the order of the doors: d3 in sued is the first door of k1, and d1 in
    // nord comes after it.
    EXPECT_EQ(ids(getKeyBuildings(p)), (V{sued, nord}));
    EXPECT_EQ(getKeyBuildings(q), nullptr); // no keys: no list at all
    TItemList onlySued;
    onlySued.add(sued);
    EXPECT_TRUE(reachesAnyBuilding(p, &onlySued));
    EXPECT_FALSE(reachesAnyBuilding(q, &onlySued));
    EXPECT_FALSE(reachesAnyBuilding(p, nullptr));
    EXPECT_TRUE(isBuildingInList(d3, &onlySued));
    EXPECT_FALSE(isBuildingInList(d1, &onlySued));

    EXPECT_TRUE(isInBuilding(k1, nord, nullptr));
    EXPECT_TRUE(isInBuilding(m, 2147483647, nullptr)); // door D4 has no building
    EXPECT_FALSE(isInBuilding(k1, 2147483647, nullptr));
    // With building 0 the list decides: k1 opens d3, which lies in sued.
    EXPECT_TRUE(isInBuilding(k1, 0, &onlySued));
    EXPECT_TRUE(isInBuilding(p, 2147483647, nullptr)); // a person counts by its own building link
}

TEST_F(LockingRelationsTest, SystemIndexFollowsInMemoryEdits)
{
    const uint64_t before = db().editCounter();
    const uint32_t saves = db().changeCounter();
    EXPECT_EQ(ids(getSystemDoors(4)), (V{d5}));
    TWriteAccess access(db(), ProgramOwnWrite);
    // Declared after the write access, the bracket is destroyed first and so closes while the
    // access is still held.
    TUpdateBracket bracket(db());
    db().setKeySystemId(d4, 4);
    EXPECT_GT(db().editCounter(), before);
    EXPECT_EQ(db().changeCounter(), saves); // nothing saved yet
    // D4 now has system 4 itself and still its cylinder's system 3.
    EXPECT_EQ(ids(getSystemDoors(4)), (V{d4, d5}));
    EXPECT_EQ(ids(getKeyDoors(m)), (V{d1, d2, d3, d4}));
    const int64_t d6 = db().newNamedRecord(3, "D6", {});
    db().link(d6, c5, 3, 6);
    // D6 has no system of its own; it counts for system 4 through its link to c5.
    EXPECT_EQ(ids(getSystemDoors(4)), (V{d4, d5, d6}));
    db().deactivateRecord(d5);
    EXPECT_EQ(ids(getSystemDoors(4)), (V{d4, d6}));
}

} // namespace
