/*
 * Checks the containers and buffers of the foundation layer: object list, owner and owned objects,
 * id list, growing string and growing memory. The object tests count destructor runs through
 * Counted, whose counter is declared ahead of the list or owner so that it outlives what they
 * free. Several tests keep the list in an inner block, which makes its destructor part of the
 * check: the count after the block shows what the list still owned. Capacity steps are fixed as
 * exact numbers, so a change to the growth rule shows up here.
 */
#include "foundation/ListUnit.h"

#include "foundation/CacheUnit.h"
#include "foundation/ItemListUnit.h"
#include "foundation/TypesUnit.h"

#include <gtest/gtest.h>

namespace {
// Counts its own destructions so double frees and leaks show as wrong counts (and under ASan as errors).
struct Counted : TOwnedObject
{
    explicit Counted(int* deaths) : deaths(deaths) {}
    ~Counted() override { ++*deaths; }
    // Belongs to the test and must outlive the object, since the destructor writes through it.
    int* deaths;
};
} // namespace

TEST(ObjectList, CapacityGrowsAndShrinksByItsSteps)
{
    TObjectList list;
    list.setOwnsObjects(false);
    std::vector<int32_t> seen;
    for (int i = 0; i < 200; ++i) {
        list.add(nullptr);
        if (seen.empty() || seen.back() != list.capacity())
            seen.push_back(list.capacity());
    }
    // The steps widen from 4 to 8 to 16, stay at 16 up to 140 and jump further after that (by 51,
    // then 63).
    EXPECT_EQ(seen, (std::vector<int32_t>{4, 12, 28, 44, 60, 76, 92, 108, 124, 140, 191, 254}));
    for (int i = 200; i < 300; ++i)
        list.add(nullptr);
    EXPECT_EQ(list.capacity(), 333);
    while (list.count() > 83)
        list.deleteAt(0);
    // With 83 of 333 places in use nothing shrinks. The next removal, to 82, cuts the capacity to
    // 166, which is 333 / 2 rounded down.
    EXPECT_EQ(list.capacity(), 333);
    list.deleteAt(0);
    EXPECT_EQ(list.count(), 82);
    EXPECT_EQ(list.capacity(), 166);
    while (list.count() > 0)
        list.deleteAt(0);
    EXPECT_EQ(list.capacity(), 166);
}

TEST(ObjectList, SharedEntriesAreFreedOnce)
{
    int deaths = 0;
    {
        TObjectList list;
        auto* shared = new Counted(&deaths);
        list.add(shared);
        list.add(new Counted(&deaths));
        list.add(shared);
        list.add(nullptr);
        // Four entries stand for two objects: the shared one must be freed once and nil passed
        // over. The buffer is given up as well, hence capacity 0.
        list.clear();
        EXPECT_EQ(deaths, 2);
        EXPECT_EQ(list.count(), 0);
        EXPECT_EQ(list.capacity(), 0);
    }
    deaths = 0;
    {
        TObjectList list;
        auto* shared = new Counted(&deaths);
        list.add(shared);
        list.add(new Counted(&deaths));
        list.add(shared);
        list.deleteAt(0); // index 1 (formerly 2) still holds it
        EXPECT_EQ(deaths, 0);
        // This was the last entry of the shared object, so now it dies. The other object is still
        // listed and dies with the list, which makes 2.
        list.deleteAt(1);
        EXPECT_EQ(deaths, 1);
    }
    EXPECT_EQ(deaths, 2);
}

TEST(ObjectList, ClearFreesEachObjectOnceInListOrderAtEveryLength)
{
    // Writes its id on destruction, so the log shows the order of the frees as well as their
    // number.
    struct Logged : TObject
    {
        Logged(std::vector<int>* log, int id) : log(log), id(id) {}
        ~Logged() override { log->push_back(id); }
        std::vector<int>* log;
        int id;
    };
    // Short lists and long ones are told apart: both with and without repeated entries.
    for (const int length : {3, 32, 33, 1000})
        for (const bool repeats : {false, true}) {
            std::vector<int> log, expected;
            {
                TObjectList list;
                std::vector<Logged*> made;
                for (int i = 0; i < length; ++i) {
                    // Every third entry is nil for an even i and otherwise repeats an object
                    // already listed: i = 5 gives made[2], the object with id 3. The index is
                    // valid because two of three rounds add to made, which keeps it longer than i
                    // / 2.
                    if (repeats && i % 3 == 2) {
                        list.add(i % 2 == 0 ? nullptr : made[static_cast<std::size_t>(i / 2)]);
                        continue;
                    }
                    made.push_back(new Logged(&log, i));
                    list.add(made.back());
                    expected.push_back(i);
                }
                list.clear();
                EXPECT_EQ(list.count(), 0);
            }
            // Compared after the list is gone, so a second free by its destructor would appear as
            // an extra id.
            EXPECT_EQ(log, expected) << length << (repeats ? " with repeats" : "");
        }
}

TEST(ObjectList, DeleteFirstFreesTheDroppedOnceUnlessStillListed)
{
    int deaths = 0;
    {
        TObjectList list;
        std::vector<Counted*> made;
        for (int i = 0; i < 40; ++i)
            made.push_back(new Counted(&deaths));
        // The front: one listed twice, a nil entry, two that are listed again further on.
        std::vector<TObject*> entries{made[0], made[1], made[1], nullptr};
        for (int i = 2; i < 18; ++i)
            entries.push_back(made[static_cast<std::size_t>(i)]);
        for (int i = 18; i < 40; ++i)
            entries.push_back(made[static_cast<std::size_t>(i)]);
        entries.push_back(made[0]);
        entries.push_back(made[2]);
        for (TObject* o : entries)
            list.add(o);
        ASSERT_EQ(list.count(), 44);
        list.deleteFirst(20);
        // The 20 dropped entries hold 18 different objects. made[0] and made[2] are listed again
        // at the end and survive, so 18 - 2 = 16 die.
        EXPECT_EQ(deaths, 16);
        EXPECT_EQ(list.count(), 24);
        EXPECT_EQ(list.get(0), made[18]);
        // A number above the count is cut to it. The 24 entries left are 24 different objects, and
        // 16 + 24 = 40.
        list.deleteFirst(100);
        EXPECT_EQ(deaths, 40);
        EXPECT_EQ(list.count(), 0);
    }
    EXPECT_EQ(deaths, 40);
}

// A caller that knows each object is listed once has the dropped ones freed directly, nil entries skipped.
TEST(ObjectList, DeleteFirstOfObjectsHeldOnceFreesEachDropped)
{
    int deaths = 0;
    {
        TObjectList list;
        std::vector<Counted*> made;
        for (int i = 0; i < 10; ++i)
            made.push_back(new Counted(&deaths));
        list.add(nullptr);
        for (Counted* o : made)
            list.add(o);
        // The four entries are nil and made[0] to made[2], hence 3 deaths; the other 7 objects die
        // with the list.
        list.deleteFirst(4, true);
        EXPECT_EQ(deaths, 3);
        EXPECT_EQ(list.count(), 7);
        EXPECT_EQ(list.get(0), made[3]);
    }
    EXPECT_EQ(deaths, 10);
}

TEST(ObjectList, NilAllEmptiesEveryEntryAndFreesOnce)
{
    int deaths = 0;
    TObjectList list;
    auto* o = new Counted(&deaths);
    list.add(o);
    list.add(o);
    // The entries turn nil but keep their places, so the count stays 2. With true the object is
    // freed too, once for both entries.
    EXPECT_TRUE(list.nilAll(o, true));
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(list.get(0), nullptr);
    EXPECT_EQ(list.get(1), nullptr);
    EXPECT_EQ(deaths, 1);
    EXPECT_FALSE(list.nilAll(o, true));
}

TEST(ObjectList, NonFreeingOperationsLeaveObjectsAlive)
{
    int deaths = 0;
    // Both live on the stack, where a delete by the list would be invalid, so they must be taken
    // out before the list goes.
    Counted a(&deaths), b(&deaths);
    {
        TObjectList list;
        list.add(&a);
        list.add(&b);
        EXPECT_EQ(list.extract(&a), 0);
        list.deleteNoFree(0);
        list.setCount(3);
        EXPECT_EQ(list.get(2), nullptr);
        EXPECT_EQ(list.indexOf(&b), -1);
        list.exchange(0, 5); // ignored
    }
    EXPECT_EQ(deaths, 0);
}

TEST(OwnedObject, OwnerFreesOwnedFirstAndFreedObjectLeavesOwner)
{
    int deaths = 0;
    auto* owner = new TOwnerObject;
    auto* a = new Counted(&deaths);
    auto* b = new Counted(&deaths);
    EXPECT_TRUE(owner->adopt(a));
    EXPECT_TRUE(owner->adopt(b));
    EXPECT_TRUE(owner->adopt(b)); // not added twice
    EXPECT_FALSE(owner->adopt(nullptr));
    EXPECT_FALSE(owner->adopt(owner));
    EXPECT_EQ(owner->ownedCount(), 2);
    delete a; // leaves the owner's list
    EXPECT_EQ(owner->ownedCount(), 1);
    EXPECT_EQ(b->owner(), owner);

    // Declared after deaths and therefore destroyed before it, so b can still count its death when
    // the test ends.
    TOwnerObject other;
    other.adopt(b); // moves to the other owner
    EXPECT_EQ(owner->ownedCount(), 0);
    EXPECT_EQ(b->owner(), &other);
    // b has moved away, so this frees no object; the 1 comes from deleting a.
    delete owner;
    EXPECT_EQ(deaths, 1);
}

TEST(OwnedObject, SetOwnedFieldFreesThePreviousObject)
{
    int deaths = 0;
    TOwnerObject owner;
    Counted* field = nullptr;
    owner.setOwnedField(field, new Counted(&deaths));
    owner.setOwnedField(field, new Counted(&deaths));
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(owner.ownedCount(), 1);
}

TEST(ItemList, LookupsDuplicatesAndSort)
{
    TItemList list;
    for (int64_t id : {5, 3, 5, 7, 3})
        list.add(id);
    EXPECT_EQ(list.get(-1), 0);
    EXPECT_EQ(list.get(list.count()), 0);
    list.removeDuplicates();
    EXPECT_EQ(list.ids(), (std::vector<int64_t>{5, 3, 7}));
    EXPECT_EQ(list.remove(3), 1);
    EXPECT_EQ(list.remove(3), -1);
    for (int64_t id : {8, 9, 10})
        list.add(id);
    // The list is 5, 7, 8, 9, 10 by now; the result is the number of ids removed, not an index as
    // with remove.
    EXPECT_EQ(list.removeIf([](int64_t id) { return id % 2 == 1; }), 3);
    EXPECT_EQ(list.ids(), (std::vector<int64_t>{8, 10})) << "the rest keeps its order";
    EXPECT_EQ(list.removeIf([](int64_t) { return false; }), 0);

    TItemList big;
    // 4294967297 is 2^32 + 1. Its low 32 bits equal 1, so a comparison cut to 32 bits would put it
    // level with 1.
    for (int64_t id : {int64_t(1), int64_t(4294967297), int64_t(2)})
        big.add(id);
    big.sort(ItemListUnit::compareIdsDescending);
    EXPECT_EQ(big.ids(), (std::vector<int64_t>{4294967297, 2, 1}));
}

TEST(ItemList, CapacityStepsAndBatchAppend)
{
    TItemList list;
    std::vector<int32_t> seen;
    for (int i = 0; i < 2000; ++i) {
        list.add(i);
        if (seen.empty() || seen.back() != list.capacity())
            seen.push_back(list.capacity());
    }
    // Steps of 16 up to 80, then a quarter of the capacity: 80 + 20 = 100, 100 + 25 = 125.
    EXPECT_EQ((std::vector<int32_t>(seen.begin(), seen.begin() + 7)),
              (std::vector<int32_t>{16, 32, 48, 64, 80, 100, 125}));
    EXPECT_FALSE(list.setCapacity(10));
    TItemList other;
    EXPECT_TRUE(other.addList(&list));
    EXPECT_TRUE(other.addList(nullptr));
    EXPECT_EQ(other.count(), 2000);
    other.clear();
    EXPECT_EQ(other.capacity(), 0);
}

TEST(GrowingString, ConvertsForeignCodePagesAndCopiesMatchingOnes)
{
    TGrowingString utf8(0, CP_UTF8);
    EXPECT_EQ(utf8.growth(), 1000);
    // Byte FC becomes the two UTF-8 bytes C3 BC. The next text already has the buffer's code page
    // and goes in byte for byte.
    utf8.addText({QByteArray("M\xfc"), CP_ACP}); // 1252 ü
    utf8.addText({QByteArray("\xc3\xa4"), CP_UTF8});
    EXPECT_EQ(utf8.getText(), (AnsiString{QByteArray("M\xc3\xbc\xc3\xa4"), CP_UTF8}));

    TGrowingString ansi(10, CP_ACP);
    EXPECT_EQ(ansi.codePage(), 1252);
    bool lossless = true;
    // Code page 1252 has the euro sign but not the Chinese character, which turns the flag to
    // false.
    ansi.addUnicode(QString::fromUtf8("€\u4e2d"), &lossless);
    EXPECT_FALSE(lossless);
}

TEST(GrowingMem, GetTextCutsAndBufferGrowsAgain)
{
    TGrowingMem m(5);
    EXPECT_TRUE(m.addBytes("0123456789", 10));
    // 10 bytes used and 5 spare. getText gives the spare ones back, so the byte added after it
    // needs a new allocation.
    EXPECT_EQ(m.allocated(), 15);
    EXPECT_EQ(m.getText().bytes, "0123456789");
    EXPECT_EQ(m.freeBytes(), 0);
    EXPECT_TRUE(m.addByte('x'));
    EXPECT_EQ(m.allocated(), 20);
    EXPECT_EQ(m.bytes(), "0123456789x");
    EXPECT_TRUE(m.addTwo("ab", "cd"));
    // Null is accepted only with a length of 0, and a negative length is refused.
    EXPECT_FALSE(m.addBytes(nullptr, 3));
    EXPECT_FALSE(m.addBytes("a", -1));
    EXPECT_TRUE(m.addBytes(nullptr, 0));
    // Positions count from 1, so 0 lies outside and gives null.
    EXPECT_EQ(*m.bytePointer(1), '0');
    EXPECT_EQ(m.bytePointer(0), nullptr);
    m.setText("hello");
    EXPECT_EQ(m.bytes(), "hello");
    m.rewind();
    EXPECT_EQ(m.used(), 0);
    EXPECT_TRUE(m.getText().isEmpty());
}

TEST(TypesUnit, TransferModeNamesAndRelatedItems)
{
    // The enum value is the index, so enum and table must keep the same order. A mode without a
    // name has an empty string, not null.
    EXPECT_STREQ(TransferModeNames[tmIssue], "Issuance");
    EXPECT_STREQ(TransferModeNames[tmNotDamaged], "NotDamaged");
    EXPECT_STREQ(TransferModeNames[tmList], "");
    TLargeRelatedItemsArray items;
    items.fill(7);
    TypesUnit::clearRelatedItems(items);
    EXPECT_EQ(items[255], 0);
}
