/*
 * Tests the stock figures of keys and cylinders, the moving of pieces between a record and its
 * copy, the counts kept per cabinet and the list of engraving ids. The figures are text fields on
 * records or attributes on links, so many cases check what happens when such a text is empty or
 * not a number. Changes to the store are made under a write access, and the move tests also check
 * that locks are given back and that a failed move changes nothing.
 */
#include "store/UnitMorvek100/Stock.h"

#include "store/AccessRefusal.h"
#include "store/ItemLockUnit.h"
#include "store/MiniDBUnit.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/Administrator.h"

using namespace morvek::test;
using namespace UnitMorvek100;

namespace {

class StockTest : public MainStoreFixture
{
protected:
    void set(int64_t id, const QByteArray& key, const QString& value)
    {
        // The access is taken before the bracket, and locals are destroyed in reverse order, so
        // the update is closed while write access is still held.
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        db().setValueW(id, key, value);
    }
    QString value(int64_t id, const char* key) { return db().getValueW(id, QByteArray(key)); }
};

TEST_F(StockTest, CylinderAvailabilityCountsDoorsAndPiecesOutsideStorage)
{
    const int64_t cylinder = add(6, "Z1");
    const int64_t person = add(5, "P");
    link(cylinder, add(3, "T1"));
    link(cylinder, add(3, "T2"));
    set(cylinder, "total", QStringLiteral("5"));
    // Pieces in a cabinet are in storage; lost and defect ones are not.
    set(cylinder, "own", QStringLiteral("E%1=1|2024-01-01;C0=4|2024-01-01").arg(person));
    // A total of 5 less two linked doors and one piece under E leaves 2; the four pieces under C
    // are in a cabinet and take nothing away.
    EXPECT_EQ(getStockText(cylinder, 0), QStringLiteral("2"));
    EXPECT_EQ(getStockCount(cylinder, 6), 2);
    set(cylinder, "own", QStringLiteral("E%1=2|2024-01-01;F%1=1|2024-01-01;G0=1|2024-01-02").arg(person));
    // E, F and G all count as outside storage: 5 - 2 doors - (2 + 1 + 1) = -1.
    EXPECT_EQ(getStockText(cylinder, 0), QStringLiteral("-1"));
    EXPECT_EQ(getAvailableCount(cylinder, false), -1);
    // With true a negative result is raised to 0; with false the shortage stays visible as -1.
    EXPECT_EQ(getAvailableCount(cylinder, true), 0);
    EXPECT_TRUE(isBelowMinimum(cylinder, false) == false) << "no minimum";

    // A cylinder keeps no stock field.
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        // A cylinder's stock is worked out from its total, so setting it is ignored and the field
        // stays empty.
        setStockText(cylinder, QStringLiteral("9"), 0);
    }
    EXPECT_TRUE(value(cylinder, "cnt").isEmpty());
}

TEST_F(StockTest, TotalsAndStockTexts)
{
    const int64_t old = add(6, "Z-alt");
    set(old, "ccnt", QStringLiteral("4"));
    const int64_t key = add(4, "K");
    EXPECT_EQ(getTotalText(old), QStringLiteral("4"));
    EXPECT_EQ(getTotalTextOfRecord(old), QStringLiteral("4"));
    // A missing total counts as one piece, whereas a total that is not a number counts as 0, as
    // shown below.
    EXPECT_EQ(getTotalCount(key), 1);
    set(key, "ccnt", QStringLiteral("7"));
    EXPECT_TRUE(getTotalTextOfRecord(key).isEmpty()) << "only cylinders fall back to the old field";
    set(key, "total", QStringLiteral("x"));
    EXPECT_EQ(getTotalCount(key), 0);
    set(key, "cnt", QStringLiteral("y"));
    // The text is handed out as stored, even if it is not a number; only the count turns it into
    // 0.
    EXPECT_EQ(getStockText(key, 0), QStringLiteral("y"));
    EXPECT_EQ(getStockCount(key, 0), 0);

    // An empty, non-numeric or negative minimum means there is none, so nothing is below it. A
    // minimum of 0 does count: a stock of -1 is below it.
    const struct
    {
        const char* min;
        const char* stock;
        bool below;
        bool belowOrEqual;
    } cases[] = {{"3", "3", false, true}, {"3", "2", true, true},     {"x", "0", false, false},
                 {"", "0", false, false}, {"-1", "-5", false, false}, {"0", "-1", true, true}};
    for (const auto& c : cases) {
        set(key, "min", QString::fromUtf8(c.min));
        set(key, "cnt", QString::fromUtf8(c.stock));
        EXPECT_EQ(isBelowMinimum(key, false), c.below) << c.min << " " << c.stock;
        EXPECT_EQ(isBelowMinimum(key, true), c.belowOrEqual) << c.min << " " << c.stock;
    }
}

// Adds a key record with a stock of 10 and a second record that has it as mother, the link along
// which pieces are moved.
class CopyStockTest : public StockTest
{
protected:
    void SetUp() override
    {
        StockTest::SetUp();
        mother = add(4, "K");
        copy = add(4, "K (2)");
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        db().setMother(copy, mother);
        db().setValueW(mother, "cnt", QStringLiteral("10"));
    }
    int64_t mother = 0, copy = 0;
};

TEST_F(CopyStockTest, PiecesMoveToTheCopyAndBack)
{
    const morvek::test::ScopedAdministrator administrator;
    EXPECT_TRUE(moveQuantityToCopy(copy, 3));
    // The three pieces leave the mother, 10 - 3 = 7, and become both the stock and the total of
    // the copy.
    EXPECT_EQ(value(mother, "cnt"), QStringLiteral("7"));
    EXPECT_EQ(value(copy, "cnt"), QStringLiteral("3"));
    EXPECT_EQ(value(copy, "total"), QStringLiteral("3"));
    EXPECT_FALSE(db().modified()) << "saved at once";
    EXPECT_TRUE(db().itemLocks()->ownItems().isEmpty()) << "both locks given back";

    set(copy, "cnt", QStringLiteral("2"));
    // The result 1 means success, not a number of pieces. Five are asked for but the copy holds 2,
    // so the mother goes from 7 to 9 and the copy to 0.
    EXPECT_EQ(takeFromStock(copy, 5), 1) << "only the copy's stock of 2 goes back";
    EXPECT_EQ(value(mother, "cnt"), QStringLiteral("9"));
    EXPECT_EQ(value(copy, "cnt"), QStringLiteral("0"));

    // Moving nothing succeeds, while a record without a mother is refused whatever the quantity.
    EXPECT_TRUE(moveQuantityToCopy(copy, 0));
    EXPECT_FALSE(moveQuantityToCopy(mother, 1)) << "no mother";
    EXPECT_EQ(takeFromStock(mother, 1), 0);
}

TEST_F(CopyStockTest, AMoveTheFileDidNotTakeIsNoMove)
{
    {
        ScopedFailingRenames failing(true);
        EXPECT_FALSE(moveQuantityToCopy(copy, 3));
    }
    // The renames work again from here on. Reloading takes the values from the file, which shows
    // that the failed move did not reach it.
    db().reloadDB();
    EXPECT_EQ(value(mother, "cnt"), QStringLiteral("10"));
    EXPECT_TRUE(value(copy, "cnt").isEmpty());
}

TEST_F(CopyStockTest, LockedElsewhereMovesNothingAndFails)
{
    const morvek::test::ScopedAdministrator administrator;
    StoreWorker worker;
    // The worker reports "ready" once it holds the lock on the copy, so the move below is certain
    // to meet it.
    ASSERT_EQ(worker.start(folder(), {QStringLiteral("lock-record"), QString::number(copy), QStringLiteral("w@pc2")}),
              QByteArray("ready"));
    const QByteArray before = readFile(dataPath());
    EXPECT_FALSE(moveQuantityToCopy(copy, 3));
    EXPECT_TRUE(m_ui->dialogs.lastText().contains(QStringLiteral(" pc2")));
    EXPECT_EQ(value(mother, "cnt"), QStringLiteral("10"));
    EXPECT_TRUE(value(copy, "cnt").isEmpty());
    EXPECT_EQ(readFile(dataPath()), before);
    // The move needs locks on both records; when the copy's is refused, one on the mother must not
    // remain.
    EXPECT_TRUE(db().itemLocks()->ownItems().isEmpty()) << "the mother was not left locked";
    EXPECT_EQ(worker.finish(), 0);
    EXPECT_TRUE(moveQuantityToCopy(copy, 3));
}

TEST_F(CopyStockTest, RefusedWriteAccessShowsTheBlockedMessage)
{
    const morvek::test::ScopedAdministrator administrator;
    StoreWorker worker;
    ASSERT_EQ(worker.start(folder(), {QStringLiteral("hold-wpf")}), QByteArray("ready"));
    EXPECT_FALSE(moveQuantityToCopy(copy, 3));
    // The refusal is shown exactly once, although the move involves two records.
    EXPECT_EQ(m_ui->dialogs.shown().size(), 1);
    EXPECT_EQ(m_ui->dialogs.lastText(), AccessProtectUnit::refusalText());
    EXPECT_EQ(worker.finish(), 0);
    EXPECT_EQ(value(mother, "cnt"), QStringLiteral("10"));
}

TEST_F(StockTest, CabinetCountsAndChecks)
{
    const int64_t key = add(4, "K");
    const int64_t s1 = add(8, "S1");
    const int64_t s2 = add(8, "S2");
    const int64_t person = add(5, "P");
    link(key, s1);
    link(key, s2);
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        db().setLinkAttribute(key, s1, "ct", "2");
        db().setLinkAttribute(key, s2, "ct", "3");
        db().setLinkAttribute(key, s1, "tl", "4");
        // Up and down by one leaves s2 at 3. The person is not linked to the key, so the last call
        // of this block changes nothing.
        addToCabinetCount(key, s2, 1);
        addToCabinetCount(key, s2, -1);
        addToCabinetTotal(key, s2, 5); // no numeric "tl": nothing
        addToCabinetCount(key, person, 1);
    }
    int32_t count = 0, total = 0;
    // The result is 0 if all is well, 1 if the count differs and 2 if the total does. The cabinets
    // hold 2 + 3 = 5 pieces, which matches.
    EXPECT_EQ(checkCabinetCounts(key, QStringLiteral("5"), QStringLiteral("9"), count, total), 0)
        << "totals are not compared while a cabinet lacks one";
    EXPECT_EQ(checkCabinetCounts(key, QStringLiteral("4"), {}, count, total), 1);
    EXPECT_EQ(count, 5);
    // Only s1 has a total, so the sum is its 4.
    EXPECT_EQ(total, 4);
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        db().setLinkAttribute(key, s2, "tl", "1");
        addToCabinetTotal(key, s2, 2);
    }
    // s2 now has 1 + 2 = 3, so the totals sum to 4 + 3 = 7 and differ from the 6 passed in.
    EXPECT_EQ(checkCabinetCounts(key, QStringLiteral("5"), QStringLiteral("6"), count, total), 2);
    EXPECT_EQ(total, 7);
    // Without texts to compare there is nothing to check, and the count is reset to 0.
    EXPECT_EQ(checkCabinetCounts(key, {}, {}, count, total), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(checkCabinetCounts(person, QStringLiteral("1"), {}, count, total), 0);
}

TEST_F(StockTest, EngravingIdsListedAndSet)
{
    const int64_t key = add(4, "K");
    // An entry is an id, the character 0x0b, a value and a tab. The escape ends before x only
    // because x is no hexadecimal digit; a value starting with a to f or a digit would be drawn
    // into it.
    const QString a17 = QStringLiteral("A-17\x0bx\t");
    set(key, "embs", a17);
    TWriteAccess access(db(), ProgramOwnWrite);
    // Ids are matched regardless of case, and an empty value does not overwrite an existing entry.
    setEmbsEntry(key, QStringLiteral("a-17"), {});
    EXPECT_EQ(value(key, "embs"), a17);
    setEmbsEntry(key, QStringLiteral("B-2"), {});
    EXPECT_EQ(value(key, "embs"), a17 + QStringLiteral("B-2\x0b\t"));
    // A non-empty value replaces the old one, but the entry keeps its place and its spelling B-2.
    setEmbsEntry(key, QStringLiteral("b-2"), QStringLiteral("v"));
    EXPECT_EQ(value(key, "embs"), a17 + QStringLiteral("B-2\x0bv\t"));
    QStringList list{QStringLiteral("old")};
    fillEmbeddedList(key, list);
    // The list is filled afresh, so the earlier "old" is gone, and it holds ids without their
    // values.
    EXPECT_EQ(list, QStringList({QStringLiteral("A-17"), QStringLiteral("B-2")}));
    EXPECT_TRUE(returnTrue(key));
}

} // namespace
