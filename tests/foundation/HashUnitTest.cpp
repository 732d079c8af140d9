/*
 * Tests SHA-1 digests, random bytes, random alphanumeric text and a word filter. Fixed inputs are
 * compared with exact results, while random output is judged by length, alphabet and spread. The
 * mapping from bytes to characters is tested apart from the random source, so its handling of
 * surplus bytes can be checked exactly.
 */
#include "foundation/HashUnit.h"

#include <gtest/gtest.h>
#include <map>

using namespace HashUnit;

namespace {
const QByteArray Alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
}

TEST(HashUnit, Sha1KnownVectors)
{
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {QByteArray(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        {QByteArray("\x00", 1), "5ba93c9db0cff93f52b521d7420e43f6eda2784f"},
    };
    for (const auto& [input, hex] : cases)
        EXPECT_EQ(sha1ToHex(sha1OfString(input)), hex) << input.left(20).toStdString();

    const TSha1Digest empty = sha1OfString("");
    // A null pointer counts as empty input even when the length says 5.
    EXPECT_EQ(sha1(nullptr, 5), empty);
    EXPECT_EQ(sha1("abc", 0), empty);
    EXPECT_EQ(sha1("abc", -1), empty);
    EXPECT_EQ(sha1("abcdef", 3), sha1OfString("abc"));
}

TEST(HashUnit, RandomBytes)
{
    EXPECT_EQ(randomBytes(0), "");
    EXPECT_EQ(randomBytes(-3), "");
    for (const qsizetype n : {1, 3, 4, 5, 37}) {
        EXPECT_EQ(randomBytes(n).size(), n);
    }
    EXPECT_NE(randomBytes(32), randomBytes(32));
}

TEST(HashUnit, AlphabetMappingHasNoBias)
{
    QByteArray everyByte;
    for (int b = 0; b < 256; ++b)
        everyByte.append(static_cast<char>(b));
    // The limit of 1000 is out of reach for 256 bytes, so the mapping stops when its input runs
    // out.
    const QByteArray mapped = detail::alnumFromBytes(everyByte, 1000);
    // 248 = 4 x 62 bytes are used; the last 8 would give "0" to "7" a fifth chance.
    ASSERT_EQ(mapped.size(), 248);
    std::map<char, int> counts;
    for (const char c : mapped)
        ++counts[c];
    EXPECT_EQ(counts.size(), 62u);
    for (const auto& [c, n] : counts)
        EXPECT_EQ(n, 4) << c;
    // 0xF8 (248) and 0xFF are skipped, 0x3E is 62 and wraps to "0", and the limit of 1 leaves the
    // last byte unused.
    EXPECT_EQ(detail::alnumFromBytes(QByteArray("\xF8\xFF\x3E\x01", 4), 1), "0");
    EXPECT_EQ(detail::alnumFromBytes(everyByte, 3), "012");
}

TEST(HashUnit, RandomAlnumLengthAndAlphabet)
{
    EXPECT_EQ(randomAlnum(0), "");
    EXPECT_EQ(randomAlnum(-1), "");
    const QByteArray text = randomAlnum(5000);
    ASSERT_EQ(text.size(), 5000);
    for (const char c : text)
        ASSERT_TRUE(Alphabet.contains(c)) << int(c);
    // With 5000 draws every one of the 62 characters shows up (a miss has a chance below 1e-30).
    for (const char c : Alphabet)
        EXPECT_TRUE(text.contains(c)) << c;

    // Nominal 30 varies by 7 either way and 8 by 2, while 3 gets the same range as 8.
    const std::tuple<int, qsizetype, qsizetype> lengthCases[] = {{3, 6, 10}, {8, 6, 10}, {30, 23, 37}};
    for (const auto& [nominal, low, high] : lengthCases) {
        qsizetype shortest = 1000, longest = 0;
        // Both ends of the range must turn up. With 15 equally likely lengths, 300 draws miss a
        // given end about once in a billion runs.
        for (int i = 0; i < 300; ++i) {
            const qsizetype n = randomAlnumOfLength(nominal).size();
            shortest = std::min(shortest, n);
            longest = std::max(longest, n);
        }
        EXPECT_EQ(shortest, low) << nominal;
        EXPECT_EQ(longest, high) << nominal;
    }
}

TEST(HashUnit, FilteredWords)
{
    const std::pair<QByteArray, bool> cases[] = {
        {"xG0Dq", true}, {"ab1esbz", true}, {"x13y", true}, {"Q666", true},  {"EVIL", true},
        {"I1l", true},   {"qwrt", false},   {"l3", false},  {"Q7xZ", false}, {"", false},
    };
    for (const auto& [text, filtered] : cases)
        EXPECT_EQ(containsFilteredWord(text), filtered) << text.toStdString();

    for (int i = 0; i < 50; ++i) {
        const QByteArray text = randomAlnumFiltered(30);
        EXPECT_FALSE(containsFilteredWord(text));
        // The same range as for nominal 30 above: filtering must not shorten the text.
        EXPECT_GE(text.size(), 23);
        EXPECT_LE(text.size(), 37);
    }
}
