/*
 * Tests how records get the byte keys they are sorted by, and how the letters of the switched-on
 * views are kept. A settings text fills two per-class tables, natural sorting and compare mode;
 * selectSortCompare picks a key builder from the mode, and keys built through it are compared as
 * bytes. Tables and builder pointer are globals, so the fixture resets them before and after each
 * test, and a test applies its settings before it reads a key.
 */
#include "store/UnitMorvek100/ViewSort.h"

#include "store/PgmIniUnit.h"
#include "store/RunStateUnit.h"
#include "store/SettingsStoreUnit.h"
#include "tests/store/StoreTestSupport.h"

using namespace morvek::test;
using namespace UnitMorvek100;

namespace {

class ViewSortTest : public MainStoreFixture
{
protected:
    void SetUp() override
    {
        MainStoreFixture::SetUp();
        applyViewSortText({});
        SortKeyBuilder = defaultSortKey;
    }
    void TearDown() override
    {
        applyViewSortText({});
        SortKeyBuilder = defaultSortKey;
        MainStoreFixture::TearDown();
    }
    // Goes through the global SortKeyBuilder, so the same id gives another key after
    // applyViewSortText or selectSortCompare. The mother's outputs are dropped here.
    QByteArray keyOf(int64_t id)
    {
        int c = 0;
        int64_t mother = 0;
        QByteArray text, motherText, key, motherKey;
        SortKeyBuilder(id, c, text, false, mother, motherText, key, motherKey);
        return key;
    }
    void set(int64_t id, const QByteArray& field, const QByteArray& value)
    {
        // The bracket is declared second and so closes first, while the write access is still
        // held.
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        db().setValue(id, field, value);
    }
};

TEST_F(ViewSortTest, ViewSortTextSetsFlagsAndModes)
{
    struct Case
    {
        const char* text;
        int recordClass;
        int natural;
        int mode;
    };
    // The class is hexadecimal, the first digit the natural flag, the second the mode: "E=10"
    // gives class 14, flag 1, mode 0. A missing second digit means mode 0. Class 0, a class above
    // FF and a class that is no hex number leave the tables alone.
    const Case cases[] = {
        {"E=10\t", 14, 1, 0}, {"FF=02\t", 255, 0, 2}, {"3=01\t6=11\t", 6, 1, 1},   {"3=01\t6=11\t", 3, 0, 1},
        {"3=1\t", 3, 1, 0},   {"3=17\t", 3, 1, 7},    {"100=11\t0=11\t", 0, 0, 0}, {"x=11\tZ=11", 0, 0, 0},
    };
    for (const Case& c : cases) {
        applyViewSortText(c.text);
        EXPECT_EQ(NaturalSortFlags[static_cast<size_t>(c.recordClass)], c.natural) << c.text;
        EXPECT_EQ(CompareModes[static_cast<size_t>(c.recordClass)], c.mode) << c.text;
    }
    applyViewSortText("100=11\t");
    // Looks at the whole table, so that 100 hex cannot have landed on some other class, as it
    // would on 0 if cut to a byte.
    for (int c = 0; c < 256; ++c)
        ASSERT_EQ(NaturalSortFlags[static_cast<size_t>(c)] + CompareModes[static_cast<size_t>(c)], 0);

    const int64_t user = add(1, "Anna");
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        ASSERT_TRUE(db().setIniValueLocked(user, "ViewSort", "3=10\t"));
    }
    RunStateUnit::runState().LoggedUserId = user;
    loadViewSortSettings();
    EXPECT_EQ(NaturalSortFlags[3], 1);
}

TEST_F(ViewSortTest, NaturalSortingPadsDigitRuns)
{
    EXPECT_EQ(getSortKey(3, "Tür 2"), "Tür 2");
    applyViewSortText("3=10\t");
    // A digit run is filled up to seven digits, so "2" becomes "0000002"; the eight digits of
    // "12345678" are neither padded nor cut.
    EXPECT_EQ(getSortKey(3, "Tür 2a12345678"), "Tür 0000002a12345678");
    EXPECT_EQ(getSortKey(6, "Tür 2"), "Tür 2");

    const int64_t ten = add(3, "Tür 10");
    const int64_t two = add(3, "Tür 2");
    EXPECT_LT(keyOf(two), keyOf(ten));
    applyViewSortText({});
    EXPECT_GT(keyOf(two), keyOf(ten));
    // The same text: the ids decide, in hexadecimal.
    const int64_t again = add(3, "Tür 2");
    EXPECT_LT(keyOf(two), keyOf(again));
    EXPECT_TRUE(keyOf(again).endsWith(" " + QByteArray::number(again, 16).toUpper()));
}

TEST_F(ViewSortTest, KeyTypesAndLockingCodes)
{
    const int64_t single = add(4, "Haupt");
    const int64_t master = add(4, "Haupt");
    set(single, "kt", "1");
    set(master, "kt", "5");
    // Both have the same name and the single key has the earlier record, so only the key type can
    // put the master key first.
    EXPECT_LT(keyOf(master), keyOf(single));

    applyViewSortText("4=02\t");
    set(single, "k603", "10");
    set(master, "k603", "9");
    set(master, "kt", "1");
    EXPECT_LT(keyOf(single), keyOf(master)); // "10" before "9" as plain text
    applyViewSortText("4=12\t");
    EXPECT_GT(keyOf(single), keyOf(master)); // by value with natural sorting

    // Copies carry their mother's key for grouping.
    const int64_t copy = add(4, "Haupt A");
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        db().setMother(copy, master);
    }
    int c = 0;
    int64_t mother = 0;
    QByteArray text, motherText, key, motherKey;
    defaultSortKey(copy, c, text, true, mother, motherText, key, motherKey);
    EXPECT_EQ(c, 4);
    EXPECT_EQ(mother, master);
    EXPECT_EQ(motherText, "Haupt");
    // Only the end is compared: the locking code settings are still on and put more in front of
    // the name.
    EXPECT_TRUE(motherKey.endsWith("Haupt " + QByteArray::number(master, 16).toUpper()));
}

// The key holds the prefix, the text, a blank and the id in upper-case hex, and nothing else.
TEST_F(ViewSortTest, KeyJoinsPrefixTextAndHexId)
{
    const int64_t door = add(3, "T\xC3\xBCr 2");
    EXPECT_EQ(keyOf(door), "T\xC3\xBCr 2 " + QByteArray::number(door, 16).toUpper());
    applyViewSortText("4=02\t");
    const int64_t single = add(4, "Haupt");
    set(single, "kt", "1");
    set(single, "k603", "10");
    // The locking code comes first, then a blank, then the prefix of key type 1 directly before
    // the name. The escape \xBF ends at the H because H is no hex digit; a name starting with A to
    // F would be read into it.
    EXPECT_EQ(keyOf(single), "10 \xC3\xBFHaupt " + QByteArray::number(single, 16).toUpper());
}

TEST_F(ViewSortTest, PositionModeForDoorsAndCylinders)
{
    applyViewSortText("6=01\t3=01\t");
    selectSortCompare(4);
    EXPECT_EQ(SortKeyBuilder, &defaultSortKey);
    selectSortCompare(6);
    ASSERT_EQ(SortKeyBuilder, &positionSortKey);
    const int64_t a = add(6, "A");
    const int64_t b = add(6, "B");
    const int64_t none = add(6, "0 first by name");
    set(a, "pos", "12");
    set(b, "pos", "3");
    EXPECT_LT(keyOf(b), keyOf(a)); // positions always compare by value
    EXPECT_GT(keyOf(none), keyOf(a));
    EXPECT_TRUE(keyOf(a).startsWith("0000012A "));

    // A door sorts by its own position, then its cylinder's.
    const int64_t door = add(3, "Eingang");
    set(door, "pos", "1");
    link(door, b);
    selectSortCompare(3);
    // Two positions of seven digits, 0000001 for the door and 0000003 for the cylinder, then both
    // names without a gap.
    EXPECT_TRUE(keyOf(door).startsWith("00000010000003EingangB "));
}

TEST_F(ViewSortTest, SomeViewsLetters)
{
    ScopedHome home;
    SomeViews = "B";
    // With -1 the call only asks and changes nothing; toggleSomeView answers the new state.
    EXPECT_FALSE(setSomeView('A', -1));
    EXPECT_EQ(SomeViews, "B");
    EXPECT_TRUE(toggleSomeView('A'));
    EXPECT_EQ(SomeViews, "BA");
    QString stored;
    PgmIniUnit::readRegistryIniValue(stored, "SomeViews");
    EXPECT_EQ(stored, "BA");
    EXPECT_TRUE(setSomeView('A', -1));
    EXPECT_FALSE(toggleSomeView('A'));
    EXPECT_EQ(SomeViews, "B");
    EXPECT_FALSE(setSomeView('C', 0));
    SomeViews.clear();
    SettingsStoreUnit::resetStores();
}

} // namespace
