// The data files the benchmarks generate must be files the program reads as meant: a benchmark on a file
// whose lines are cut or whose values read shifted measures the wrong work.

#include "bench/StoreBenchData.h"
#include "store/HolderUnit.h"
#include "store/MiniDBUnit.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

using namespace morvek::test;

namespace {

class BenchDataTest : public ::testing::Test
{
protected:
    void open(const QByteArray& bytes)
    {
        ASSERT_TRUE(dir.isValid());
        QFile file(dir.path() + QStringLiteral("/Data.vdb"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();
        ASSERT_TRUE(db.open(dir.path(), QStringLiteral("Data"), QStringLiteral("Morvek")));
    }

    QTemporaryDir dir;
    ScopedUi ui;
    TMiniDB db;
};

TEST_F(BenchDataTest, ExtraRecordsJoinedFromFieldsReadBackWhole)
{
    // Scrambled values hold commas, blanks and quotes at some positions; a record line joins its items with
    // plain commas, so each value must reach the store whole whatever it scrambles to.
    constexpr int Records = 40;
    constexpr int Extras = 300;
    QList<QByteArray> extras;
    const auto nameOf = [](int k) { return QStringLiteral("Raum %1, Nord \"%2\"").arg(k).arg(k % 7); };
    for (int k = 0; k < Extras; ++k)
        extras << "i=" + QByteArray::number(Records + 1 + k) + ",c=3," + StoreBenchData::field("n", nameOf(k)) + ',' +
                      StoreBenchData::field("flr", QStringLiteral("%1. OG").arg(k % 7)) + ",l2=1";
    open(StoreBenchData::makeDataFile(Records, false, extras));
    for (int k = 0; k < Extras; ++k) {
        const int64_t id = Records + 1 + k;
        ASSERT_EQ(db.getClass(id), 3) << id;
        EXPECT_EQ(db.getValueW(id, "n"), nameOf(k)) << id;
        EXPECT_EQ(db.getValueW(id, "flr"), QStringLiteral("%1. OG").arg(k % 7)) << id;
        EXPECT_TRUE(db.isLinkedTo(id, 2, 1)) << id;
    }
}

TEST_F(BenchDataTest, EveryKeyOfTheGeneratedFileIsHeldByAPersonOfTheFile)
{
    constexpr int Records = 200;
    open(StoreBenchData::makeDataFile(Records));
    int keys = 0;
    for (int64_t id = 1; id <= Records; ++id) {
        if (db.getClass(id) != 4)
            continue;
        ++keys;
        EXPECT_EQ(db.getValueW(id, "n"), QStringLiteral("Schlüssel %1").arg(id));
        EXPECT_EQ(db.getIntValue(id, "ks"), 3) << id;
        TOwnerInfo entry;
        ASSERT_EQ(entry.parseText(db.getValueW(id, "own"), id, 0, true), 9) << id;
        EXPECT_EQ(entry.ownerType, UnitMorvek100::owAPerson) << id;
        EXPECT_EQ(db.getClass(entry.holderId), 5) << id;
    }
    EXPECT_EQ(keys, 60);
}

TEST_F(BenchDataTest, CabinetKeysFileReadsItsSystemsAndKeyTypesAsWritten)
{
    constexpr int Cabinets = 5;
    constexpr int Records = 65;
    open(StoreBenchData::makeCabinetKeysFile(Records, Cabinets));
    EXPECT_EQ(db.getValueW(1, "n"), QStringLiteral("Schrank1"));
    for (int64_t id = Cabinets + 1; id <= Records; id += 3) {
        ASSERT_EQ(db.getClass(id), 4) << id;
        EXPECT_EQ(db.getValueW(id, "n"), QStringLiteral("K%1").arg(id));
        EXPECT_EQ(db.getIntValue(id, "ks"), 1) << id;
        EXPECT_EQ(db.getIntValue(id, "kt"), 2) << id;
        EXPECT_EQ(db.getIntValue(id, "total"), 4) << id;
        EXPECT_EQ(db.getClass(id + 1), 3) << id;
        EXPECT_EQ(db.getIntValue(id + 2, "ks"), 1) << id;
    }
}

} // namespace
