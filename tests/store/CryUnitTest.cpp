/*
 * Checks that TCustomerCry gives back enciphered text unchanged and at the same length, and that
 * its table, key and seeds have the properties this relies on. Cases that only read the key share
 * the instance from defaultCipher; those that need other seeds, or none, make their own. Both
 * encipher and decipher work in place, so a test keeps a copy of any text it compares with later.
 */
#include "store/CryUnit.h"

#include <bitset>
#include <gtest/gtest.h>

namespace {

// Built once: the set-up is the expensive part.
const TCustomerCry& defaultCipher()
{
    // Never deleted, so the reference stays good until the process ends. It is handed out as
    // const, which keeps one test from changing the seeds under the others.
    static TCustomerCry* cry = [] {
        auto* c = new TCustomerCry;
        const CryUnit::TSeeds s = CryUnit::defaultLogSeeds();
        c->setSeeds(s.first, s.second);
        return c;
    }();
    return *cry;
}

QByteArray sampleLine(int length)
{
    QByteArray line(length, '\0');
    // 37 is odd, so the values 11, 48, 85 and so on run through all 256 byte values before they
    // repeat. Lines longer than that, up to the 300 used below, start the cycle again.
    for (int i = 0; i < length; ++i)
        line[i] = static_cast<char>((i * 37 + 11) & 0xFF);
    return line;
}

} // namespace

TEST(CryUnitTest, DefaultSeedsBuildAndTheSeedsAreASetting)
{
    EXPECT_TRUE(defaultCipher().keyReady());
    const CryUnit::TSeeds before = CryUnit::logSeeds();
    EXPECT_EQ(before.first, CryUnit::defaultLogSeeds().first);
    EXPECT_EQ(before.second, CryUnit::defaultLogSeeds().second);
    CryUnit::setLogSeeds({1, 2});
    EXPECT_EQ(CryUnit::logSeeds().first, 1u);
    EXPECT_EQ(CryUnit::logSeeds().second, 2u);
    // The log seeds outlive the test and have to be put back for later ones. The checks above use
    // EXPECT, which carries on after a mismatch, so this line is still reached.
    CryUnit::setLogSeeds(before);
}

TEST(CryUnitTest, EveryRowAndColumnOfTheTableIsAPermutation)
{
    const TCustomerCry& c = defaultCipher();
    for (int a = 0; a < 256; ++a) {
        // 256 cells can set all 256 bits only if no value occurs twice. A repeated value would
        // mean two inputs with one output, which could not be told apart when deciphering.
        std::bitset<256> inRow, inColumn;
        for (int b = 0; b < 256; ++b) {
            inRow.set(c.encipherCell(a, b));
            inColumn.set(c.encipherCell(b, a));
        }
        ASSERT_TRUE(inRow.all()) << "row " << a;
        ASSERT_TRUE(inColumn.all()) << "column " << a;
    }
}

TEST(CryUnitTest, RoundTripsEveryLengthKeepingTheLength)
{
    const TCustomerCry& c = defaultCipher();
    for (int length = 0; length <= 300; ++length) {
        for (const QByteArray& plain : {sampleLine(length), QByteArray(length, 'a'), QByteArray(length, '\0')}) {
            QByteArray text = plain;
            ASSERT_TRUE(c.encipher(text));
            ASSERT_EQ(text.size(), plain.size());
            // An empty text has nothing to change, and a permutation may map a single byte to
            // itself, so a difference is demanded only from two bytes on.
            if (length > 1) {
                EXPECT_NE(text, plain) << length;
            }
            ASSERT_TRUE(c.decipher(text));
            ASSERT_EQ(text, plain) << "length " << length;
        }
    }
    QByteArray line("2024-03-05 14:07:09\ta=Trans2\tk=4711\tp=Jörg");
    const QByteArray plain = line;
    c.encipher(line);
    c.decipher(line);
    EXPECT_EQ(line, plain);
}

TEST(CryUnitTest, OneChangedByteChangesTheBytesBeforeAndAfterIt)
{
    const TCustomerCry& c = defaultCipher();
    QByteArray a = sampleLine(64);
    QByteArray b = a;
    b[30] = static_cast<char>(b[30] ^ 1);
    c.encipher(a);
    c.encipher(b);
    int before = 0, after = 0;
    for (int i = 0; i < 64; ++i)
        if (a[i] != b[i])
            (i < 30 ? before : after)++;
    // Of the 64 bytes, 30 lie before the changed one and 34 from it onwards. The bounds stay below
    // these counts because some bytes can come out equal by chance.
    EXPECT_GE(before, 25);
    EXPECT_GE(after, 28);
}

TEST(CryUnitTest, OneByteGoesThroughTheKeySumColumnOnly)
{
    const TCustomerCry& c = defaultCipher();
    for (int v : {0, 65, 255}) {
        QByteArray one(1, static_cast<char>(v));
        c.encipher(one);
        // With no neighbouring bytes to mix in, the result is a single table cell. The cast is
        // needed because char may be signed: a byte of 255 would then compare as -1.
        EXPECT_EQ(static_cast<uint8_t>(one[0]), c.encipherCell(v, c.keySum()));
    }
}

TEST(CryUnitTest, UnkeyedInstanceRefusesAndLeavesTheText)
{
    TCustomerCry c;
    QByteArray text("unchanged");
    EXPECT_FALSE(c.encipher(text));
    EXPECT_FALSE(c.decipher(text));
    EXPECT_EQ(text, QByteArray("unchanged"));
}

TEST(CryUnitTest, KeyShapeFromTheSeeds)
{
    for (uint32_t first : {0u, 1u, 0x12345678u, 0xFFFFFFFFu})
        for (uint32_t second : {0u, 7u, 0x80000000u}) {
            const QByteArray key = TCustomerCry::deriveKey(first, second);
            EXPECT_GE(key.size(), 89);
            EXPECT_LE(key.size(), 599);
        }
    // A second seed of 0 or equal to the first is derived from the first.
    EXPECT_EQ(TCustomerCry::deriveKey(42, 0), TCustomerCry::deriveKey(42, 42));
    // 43 is neither 0 nor equal to the first seed, so it counts as a seed of its own and must lead
    // to another key.
    EXPECT_NE(TCustomerCry::deriveKey(42, 0), TCustomerCry::deriveKey(42, 43));
    EXPECT_NE(TCustomerCry::deriveKey(0, 5), TCustomerCry::deriveKey(1, 5));
}

TEST(CryUnitTest, OtherSeedsGiveAnotherCipher)
{
    TCustomerCry other;
    ASSERT_TRUE(other.setSeeds(0x11111111u, 0x22222222u));
    QByteArray a = sampleLine(40), b = sampleLine(40);
    defaultCipher().encipher(a);
    other.encipher(b);
    EXPECT_NE(a, b);
    EXPECT_TRUE(other.setSeeds(0x11111111u, 0x22222222u)); // the same seeds again keep the key
    QByteArray c = sampleLine(40);
    other.encipher(c);
    EXPECT_EQ(b, c);
}

// Keys whose tables cannot be built must fail, not hang: one stalls while placing the first column, the
// other while handing the rotations to the columns. Both searches stop at their proven bound.
TEST(CryUnitTest, KeysThatCannotBuildFailCleanly)
{
    TCrypt stallsInFirstColumn;
    EXPECT_FALSE(stallsInFirstColumn.setKey(QByteArray(16, char(17))));
    EXPECT_FALSE(stallsInFirstColumn.prepared());

    TCustomerCry stallsInRotations;
    EXPECT_FALSE(stallsInRotations.setSeeds(0x0D910CEFu, 0x1D0101DAu));
    EXPECT_FALSE(stallsInRotations.keyReady());
    QByteArray text("kept");
    // After a failed setSeeds the instance behaves like one that was never keyed: it refuses and
    // leaves the text as it was.
    EXPECT_FALSE(stallsInRotations.encipher(text));
    EXPECT_EQ(text, QByteArray("kept"));
    // The instance recovers with seeds that build.
    EXPECT_TRUE(stallsInRotations.setSeeds(0x11111111u, 0x22222222u));

    TCrypt tooShort;
    // Sixteen bytes are accepted next, so this pins the shortest length from below; the refusal
    // does not stop the same object from taking a good key afterwards.
    EXPECT_FALSE(tooShort.setKey(QByteArray(15, 'k')));
    EXPECT_TRUE(tooShort.setKey(QByteArray(16, '\0')));
}
