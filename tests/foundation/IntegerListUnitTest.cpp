/*
 * Covers an integer list that manages its own capacity: how it grows, how removal closes gaps, and
 * how it refuses capacities outside its limits. Reading a position out of range gives 0, and
 * deleting there changes nothing.
 */
#include "foundation/IntegerListUnit.h"

#include <gtest/gtest.h>

TEST(IntegerList, GrowsBySixteenThenByAQuarterCappedAtOneThousand)
{
    EXPECT_EQ(TIntegerList::grownCapacity(0), 16);
    EXPECT_EQ(TIntegerList::grownCapacity(64), 80);
    EXPECT_EQ(TIntegerList::grownCapacity(80), 100);
    EXPECT_EQ(TIntegerList::grownCapacity(8000), 9000);
    EXPECT_EQ(TIntegerList::grownCapacity(TIntegerList::MaxCapacity), TIntegerList::MaxCapacity);

    TIntegerList list;
    std::vector<int32_t> seen;
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(list.add(i * 3), i);
        if (seen.empty() || seen.back() != list.capacity())
            seen.push_back(list.capacity());
    }
    // Past 64 each step adds a quarter, rounded down: 125 + 31 = 156, 195 + 48 = 243.
    EXPECT_EQ(seen, (std::vector<int32_t>{16, 32, 48, 64, 80, 100, 125, 156, 195, 243}));
    EXPECT_EQ(list.get(199), 597);
    EXPECT_EQ(list.get(200), 0);
    EXPECT_EQ(list.get(-1), 0);
}

TEST(IntegerList, RemoveTakesTheFirstOccurrenceAndDeleteIgnoresBadIndices)
{
    TIntegerList list;
    for (int v : {5, 7, 5, 9})
        list.add(v);
    // Returns the index, not the value; 7, 5, 9 remain.
    EXPECT_EQ(list.remove(5), 0);
    EXPECT_EQ(list.count(), 3);
    EXPECT_EQ(list.indexOf(5), 1);
    EXPECT_EQ(list.remove(42), -1);
    // One past the end now that three elements are left.
    list.deleteAt(3);
    list.deleteAt(-1);
    EXPECT_EQ(list.count(), 3);
    list.deleteAt(0);
    EXPECT_EQ(list.get(0), 5);
    EXPECT_EQ(list.get(1), 9);
    EXPECT_EQ(list.indexOf(7), -1);
}

TEST(IntegerList, SetCapacityRefusesBelowCountAndAboveTheLimit)
{
    TIntegerList list;
    for (int v = 0; v < 10; ++v)
        list.add(v);
    // Nine would cut off the tenth element.
    EXPECT_FALSE(list.setCapacity(9));
    EXPECT_FALSE(list.setCapacity(TIntegerList::MaxCapacity + 1));
    EXPECT_TRUE(list.setCapacity(list.capacity()));
    EXPECT_TRUE(list.setCapacity(10));
    EXPECT_EQ(list.capacity(), 10);
    EXPECT_EQ(list.get(9), 9);
    list.clear();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.capacity(), 0);
}

TEST(IntegerList, AddListSizesExactlyAndAcceptsMissingOrItself)
{
    TIntegerList a;
    TIntegerList b;
    a.add(1);
    b.add(2);
    b.add(3);
    EXPECT_TRUE(a.addList(nullptr));
    EXPECT_TRUE(a.addList(&b));
    EXPECT_EQ(a.count(), 3);
    // The first add had reserved 16, so this is a resize to exactly 1 + 2.
    EXPECT_EQ(a.capacity(), 3);
    // The source grows during this call, yet its three elements must be copied just once.
    EXPECT_TRUE(a.addList(&a));
    ASSERT_EQ(a.count(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(a.get(i), i % 3 + 1);
}
