/*
 * Tests the reference counting of TReferenceCountedObject_rca and the list that holds such
 * objects. Counted raises an outside counter in its destructor, so a test can see an object die
 * without touching it afterwards. The list takes one reference for each entry and gives it back
 * when the entry goes.
 */
#include "foundation/RefCountedUnit.h"

#include <gtest/gtest.h>

namespace {
struct Counted : TReferenceCountedObject_rca
{
    explicit Counted(int* deaths) : deaths(deaths) {}
    ~Counted() override { ++*deaths; }
    int* deaths;
};
} // namespace

TEST(RefCounted, ReleaseFreesAtZeroAndLeavesAnUnheldObjectAlone)
{
    int deaths = 0;
    auto* o = new Counted(&deaths);
    // Had this release taken the count to -1, the two addRef calls and one release below would end
    // at 0, not 1.
    o->release(); // count 0: nothing happens
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(o->addRef(), o);
    o->addRef();
    o->release();
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(o->refCount(), 1);
    o->release();
    EXPECT_EQ(deaths, 1);
}

TEST(ListOfRCObjects, AnItemHeldTwiceLivesUntilBothEntriesGo)
{
    int deaths = 0;
    TListOfRCObjects list;
    auto* o = new Counted(&deaths);
    EXPECT_EQ(list.add(o), 0);
    EXPECT_EQ(list.add(o), 1);
    EXPECT_EQ(o->refCount(), 2);
    list.deleteAt(0);
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(list.get(0), o);
    list.deleteAt(5); // outside: nothing
    // The second entry moved down to index 0; after this call o points to a freed object.
    list.deleteAt(0);
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(list.count(), 0);
}

TEST(ListOfRCObjects, ClearFreesWhatOnlyTheListHeldAndTheListRefills)
{
    int deaths = 0;
    auto* shared = new Counted(&deaths);
    shared->addRef(); // held outside too
    {
        TListOfRCObjects list;
        list.add(new Counted(&deaths));
        list.add(shared);
        list.add(nullptr);
        list.add(new Counted(&deaths));
        list.clear();
        // The two objects without another holder died; the null entry was passed over.
        EXPECT_EQ(deaths, 2);
        EXPECT_EQ(list.count(), 0);
        EXPECT_EQ(list.capacity(), 0);
        list.add(shared);
        EXPECT_EQ(list.count(), 1);
    } // the destructor clears
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(shared->refCount(), 1);
    shared->release();
    EXPECT_EQ(deaths, 3);
}

TEST(ListOfRCObjects, CapacityShrinksAndCountStaysWithinItsLimit)
{
    TListOfRCObjects list;
    for (int i = 0; i < 300; ++i)
        list.add(nullptr);
    EXPECT_EQ(list.capacity(), 333);
    while (list.count() > 83)
        list.deleteAt(0);
    // In whole numbers 333 / 4 is 83, so 83 entries keep the capacity, and 82 halve it to 166.
    EXPECT_EQ(list.capacity(), 333);
    list.deleteAt(0);
    EXPECT_EQ(list.capacity(), 166);

    list.setCapacity(10); // below count: ignored
    EXPECT_EQ(list.capacity(), 166);
    list.setCount(TListOfRCObjects::MaxCapacity + 1);
    EXPECT_EQ(list.count(), 82);
    list.setCount(400);
    EXPECT_EQ(list.count(), 400);
    EXPECT_EQ(list.get(399), nullptr);
}
