/*
 * Checks the text codecs and small list helpers of the unit by known results and by round trips.
 * scrambleText moves characters by an amount that depends on their position, and appendChecksum
 * adds two hex digits. encodeProtectedField joins owner digits, the text as hex and a checksum,
 * and can scramble the result; decodeProtectedField undoes this and can refuse another owner. The
 * owner digits depend on a global mask, which a test that changes it must put back. The remaining
 * tests cover semicolon lists, splitting, quoted items and the change of delimiters to tabs.
 */
#include "foundation/StringCodecUnit.h"

#include <gtest/gtest.h>
#include <set>

using namespace StringCodecUnit;

namespace {

// Gives the group of characters within which the shift may move a byte. Class 0 holds the rest,
// such as ':' and the bytes of UTF-8 letters, which stay as they are.
int byteClass(uint8_t c)
{
    if (c >= 0x20 && c <= 0x2F)
        return 1;
    if (c >= '0' && c <= '9')
        return 2;
    if (c >= 'A' && c <= 'Z')
        return 3;
    if (c >= 'a' && c <= 'z')
        return 4;
    return 0;
}

// Restores the built-in mask even when a test fails half-way.
struct MaskGuard
{
    ~MaskGuard() { setProtectedFieldMask(DefaultProtectedFieldMask); }
};

} // namespace

TEST(StringCodecUnit, ShiftExamples)
{
    // The examples fit a shift of index + 1, taken modulo 16 for letters and modulo 8 for digits
    // and 0x20 to 0x2F, wrapping inside the class. "abc" moves by 1, 2 and 3 to "bdf", and "zz"
    // wraps to "ab". The eighth slash moves by 8 modulo 8 = 0 and stays; so does the "P" at index
    // 15, while the "Q" at index 16 moves by one.
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"abc", "bdf"},
        {"zz", "ab"},
        {"2024", "3258"},
        {"a b", "b\"e"},
        {"////////", " !\"#$%&/"},
        {"", ""},
        // ":" never moves, so it pushes a letter to the position under test.
        {QByteArray(15, ':') + "P", QByteArray(15, ':') + "P"},
        {QByteArray(16, ':') + "Q", QByteArray(16, ':') + "R"},
        {"\xC3\xA4\xC3\xB6", "\xC3\xA4\xC3\xB6"},
    };
    for (const auto& [plain, shifted] : cases) {
        EXPECT_EQ(scrambleText(plain), shifted) << plain.toStdString();
        EXPECT_EQ(unscrambleText(shifted), plain) << shifted.toStdString();
    }
}

TEST(StringCodecUnit, ShiftRoundTripsEveryByteAtEveryPhase)
{
    // At each of the 16 position phases the shift must be a permutation of the 256 byte values that keeps
    // every byte in its class, and its reverse must undo it.
    for (int lead = 0; lead < 16; ++lead) {
        std::set<uint8_t> seen;
        for (int b = 0; b < 256; ++b) {
            // lead colons put the byte under test at index lead. Colons do not move, so the last
            // byte alone shows the shift.
            const QByteArray text = QByteArray(lead, ':') + static_cast<char>(b);
            const QByteArray shifted = scrambleText(text);
            ASSERT_EQ(shifted.size(), text.size());
            const uint8_t out = static_cast<uint8_t>(shifted.back());
            EXPECT_EQ(byteClass(out), byteClass(static_cast<uint8_t>(b))) << "lead " << lead << " byte " << b;
            if (byteClass(static_cast<uint8_t>(b)) == 0) {
                EXPECT_EQ(out, b);
            }
            seen.insert(out);
            EXPECT_EQ(unscrambleText(shifted), text) << "lead " << lead << " byte " << b;
            QByteArray inPlace = shifted;
            unscrambleInPlace(inPlace);
            EXPECT_EQ(inPlace, text);
        }
        // 256 different results from 256 inputs mean that no two bytes fall together at this
        // phase.
        EXPECT_EQ(seen.size(), 256u) << "lead " << lead;
    }
    QByteArray all;
    for (int b = 0; b < 256 * 3; ++b)
        all.append(static_cast<char>(b % 251));
    EXPECT_EQ(unscrambleText(scrambleText(all)), all);
}

TEST(StringCodecUnit, HexAndChecksum)
{
    EXPECT_EQ(textToHex("A"), "41");
    EXPECT_EQ(textToHex(QByteArray("\x00\xff\x7f", 3)), "00FF7F");
    EXPECT_EQ(textToHex(""), "");

    // The count says how many digits to read, so "414243" with 4 gives "AB". An odd count, a count
    // beyond the digits or a character that is no hex digit gives an empty text, not a partial
    // one.
    const std::tuple<QByteArray, qsizetype, QByteArray> hexCases[] = {
        {"41", 2, "A"}, {"4a6B", 4, "Jk"}, {"41", 1, ""},
        {"414", 3, ""}, {"4G", 2, ""},     {"414243", 4, "AB"},
        {"41", 4, ""},  {"", 0, ""},       {"0000", 4, QByteArray(2, '\0')},
    };
    for (const auto& [digits, count, text] : hexCases)
        EXPECT_EQ(hexToText(digits, count), text) << digits.toStdString() << " " << count;

    EXPECT_EQ(appendChecksum("abc"), "abc14");
    EXPECT_EQ(appendChecksum(""), "");

    // An empty text passes, as does "4E", the checksum of no characters. A wrong checksum is still
    // cut off, so "abc15" leaves "abc"; a text too short to hold one stays unchanged.
    const std::tuple<QByteArray, bool, QByteArray> checkCases[] = {
        {"", true, ""},    {"4E", true, ""},        {"abc14", true, "abc"},
        {"X", false, "X"}, {"abc15", false, "abc"}, {"abcZZ", false, "abc"},
    };
    for (const auto& [input, ok, rest] : checkCases) {
        QByteArray text = input;
        EXPECT_EQ(checkAndStripChecksum(text), ok) << input.toStdString();
        EXPECT_EQ(text, rest) << input.toStdString();
    }
    QByteArray lower = appendChecksum("z").toLower(); // "zC0" read as "zc0"
    EXPECT_TRUE(checkAndStripChecksum(lower));
    EXPECT_EQ(lower, "z");
}

TEST(StringCodecUnit, ProtectedFieldKnownForms)
{
    // The first eight digits are the mask XOR the owner: owner 0 leaves 3A61C59E, and 42 (0x2A)
    // turns the last byte 9E into B4. Then come the text as hex ("Hi" is 4869) and two checksum
    // digits. With true the whole field is scrambled, checksum included.
    EXPECT_EQ(encodeProtectedField(0, "A", false), "3A61C59E4104");
    EXPECT_EQ(encodeProtectedField(42, "Hi", false), "3A61C5B44869EA");
    EXPECT_EQ(encodeProtectedField(42, "Hi", true), "4C95H1I45093RO");
    EXPECT_EQ(encodeProtectedField(42, "", true), "");

    QByteArray text = "4C95H1I45093RO";
    EXPECT_TRUE(decodeProtectedField(42, text, true));
    EXPECT_EQ(text, "Hi");
    // Lower-case digits are read; the checksum covers the characters as stored, so it is recomputed here.
    text = appendChecksum("3a61c5b44869");
    EXPECT_TRUE(decodeProtectedField(42, text, false));
    EXPECT_EQ(text, "Hi");
    text.clear();
    EXPECT_TRUE(decodeProtectedField(42, text, false));
    EXPECT_EQ(text, "");
    // Owner digits without any text decode to an empty text.
    text = appendChecksum("3A61C5B4");
    EXPECT_TRUE(decodeProtectedField(42, text, false));
    EXPECT_EQ(text, "");
}

TEST(StringCodecUnit, ProtectedFieldRoundTripAndOwner)
{
    const QByteArray rights("\x00\x01\x02\x03\x00\x01\x02\x03\x00\x01\x02\x03", 12);
    for (const bool shift : {false, true}) {
        const QByteArray field = encodeProtectedField(1234, rights, shift);
        EXPECT_EQ(field.size(), 10 + 2 * rights.size());
        // Decoding with owner 0 accepts a field of any owner; another number must match, so 1235
        // is refused below.
        for (const uint32_t owner : {1234u, 0u}) {
            QByteArray text = field;
            EXPECT_TRUE(decodeProtectedField(owner, text, shift)) << owner;
            EXPECT_EQ(text, rights);
        }
        QByteArray other = field;
        EXPECT_FALSE(decodeProtectedField(1235, other, shift));
    }
    EXPECT_EQ(encodeProtectedField(7, "x", false).size(), 12);
}

TEST(StringCodecUnit, ProtectedFieldRejectsAnyChangedDigit)
{
    const QByteArray field = encodeProtectedField(99, "secret", false);
    for (qsizetype i = 0; i < field.size(); ++i) {
        for (const char replacement : {'0', '7', 'F'}) {
            if (field[i] == replacement)
                continue;
            QByteArray text = field;
            text[i] = replacement;
            // Owner 0 switches the owner comparison off, so a changed owner digit has to be caught
            // by the checksum.
            EXPECT_FALSE(decodeProtectedField(0, text, false)) << "position " << i << " -> " << replacement;
        }
    }
    const QByteArray shortCases[] = {"123456789", "3A61C59E4", "3A61C59E41041"};
    for (const QByteArray& input : shortCases) {
        QByteArray text = input;
        EXPECT_FALSE(decodeProtectedField(0, text, false)) << input.toStdString();
    }
    // The checksum fits this text, so the refusal comes from the odd number of hex digits.
    QByteArray odd = appendChecksum("3A61C59E414");
    EXPECT_FALSE(decodeProtectedField(0, odd, false));
}

TEST(StringCodecUnit, ProtectedFieldMaskIsASetting)
{
    MaskGuard guard;
    EXPECT_EQ(protectedFieldMask(), 0x3A61C59Eu);
    setProtectedFieldMask(0x01020304);
    const QByteArray field = encodeProtectedField(5, "pw", false);
    // 0x01020304 XOR 5 is 0x01020301. Read under the default mask these digits give another owner,
    // so 5 is refused, while owner 0 still reads the text, which does not depend on the mask.
    EXPECT_TRUE(field.startsWith("01020301"));
    QByteArray text = field;
    EXPECT_TRUE(decodeProtectedField(5, text, false));
    EXPECT_EQ(text, "pw");

    setProtectedFieldMask(DefaultProtectedFieldMask);
    text = field;
    EXPECT_FALSE(decodeProtectedField(5, text, false));
    text = field;
    EXPECT_TRUE(decodeProtectedField(0, text, false));
}

TEST(StringCodecUnit, SemicolonLists)
{
    EXPECT_TRUE(semicolonListHas("12", "112;12"));
    EXPECT_FALSE(semicolonListHas("1", "112;12"));
    EXPECT_TRUE(semicolonListHas("7", "7"));
    EXPECT_FALSE(semicolonListHas("7", ""));

    // Leading semicolons of the item are dropped and its first entry alone is taken, so ";;5;6"
    // adds "5". A list that already ends in a semicolon gets no second one.
    const std::tuple<QByteArray, QByteArray, QByteArray> appendCases[] = {
        {"", "5", "5"}, {"1", "5", "1;5"}, {"1;", "5", "1;5"}, {"1", ";;5;6", "1;5"}, {"1", ";", "1"}, {"1", "", "1"},
    };
    for (const auto& [list, item, result] : appendCases) {
        QByteArray l = list;
        semicolonListAppend(l, item);
        EXPECT_EQ(l, result) << list.toStdString() << " + " << item.toStdString();
    }

    QByteArray list = "1;2";
    EXPECT_FALSE(semicolonListAdd(list, "2"));
    EXPECT_FALSE(semicolonListAdd(list, ";2"));
    EXPECT_FALSE(semicolonListAdd(list, ""));
    EXPECT_TRUE(semicolonListAdd(list, "3"));
    EXPECT_EQ(list, "1;2;3");

    const std::tuple<QByteArray, QByteArray, QByteArray> removeCases[] = {
        {"5;15;5", "5", "15"}, {"5", "5", ""},      {"1;2;3", "2", "1;3"},
        {"1;2;", "2", "1"},    {"1;2", ";2;", "1"}, {"1;2", "9", "1;2"},
    };
    for (const auto& [before, item, after] : removeCases) {
        QByteArray l = before;
        semicolonListRemove(l, item);
        EXPECT_EQ(l, after) << before.toStdString() << " - " << item.toStdString();
    }
}

TEST(StringCodecUnit, SemicolonListsAndStringLists)
{
    // A semicolon ends an item, so a trailing one adds no empty line, and ";" is one empty item.
    // Old lines are replaced.
    const std::pair<QByteArray, QStringList> cases[] = {
        {"", {}},
        {"a;;b", {"a", "", "b"}},
        {"a;b;", {"a", "b"}},
        {";", {""}},
        {"K\xC3\xBChler", {QStringLiteral(u"K\u00FChler")}},
    };
    for (const auto& [list, lines] : cases) {
        QStringList strings{"old"};
        semicolonListToStrings(list, strings);
        EXPECT_EQ(strings, lines) << list.toStdString();
    }
    EXPECT_EQ(stringsToSemicolonList({"a", "", QStringLiteral(u"\u00FC")}), "a;;\xC3\xBC");
    EXPECT_EQ(stringsToSemicolonList({}), "");
}

TEST(StringCodecUnit, Splitting)
{
    QByteArray text = "a.b.c";
    EXPECT_EQ(splitAtDot(text), "a");
    EXPECT_EQ(text, "b.c");
    text = "abc";
    EXPECT_EQ(takeSemicolonItem(text), "abc");
    EXPECT_EQ(text, "");
    text = ";x";
    EXPECT_EQ(takeSemicolonItem(text), "");
    EXPECT_EQ(text, "x");
    QString wide = QStringLiteral(u"\u00E4|\u00F6");
    EXPECT_EQ(splitAtCharW(wide, u'|'), QStringLiteral(u"\u00E4"));
    EXPECT_EQ(wide, QStringLiteral(u"\u00F6"));

    EXPECT_EQ(nthItem(0, ',', "a,b,c"), "a");
    EXPECT_EQ(nthItem(2, ',', "a,b,c"), "c");
    EXPECT_EQ(nthItem(3, ',', "a,b,c"), "");
    EXPECT_EQ(nthItem(1, ',', "a,,c"), "");
}

TEST(StringCodecUnit, TakeQuotedItem)
{
    // Either quote character counts at the start of an item, and a doubled one inside stands for
    // one: 'it''s' gives it's. An unclosed quote takes the rest, delimiters included.
    const std::tuple<QByteArray, QByteArray, QByteArray> cases[] = {
        {"a;b", "a", "b"},
        {"\"b;c\";d", "b;c", "d"},
        {"'it''s';x", "it's", "x"},
        {"\"say \"\"hi\"\"\";x", "say \"hi\"", "x"},
        {"\"open;end", "open;end", ""},
        {"\"last\"", "last", ""},
        {"\"\";x", "", "x"},
        {"plain", "plain", ""},
        {"", "", ""},
    };
    for (const auto& [input, item, rest] : cases) {
        QByteArray text = input;
        EXPECT_EQ(takeQuotedItem(text, ';'), item) << input.toStdString();
        EXPECT_EQ(text, rest) << input.toStdString();
        QString wide = QString::fromLatin1(input);
        EXPECT_EQ(takeQuotedItem(wide, u';'), QString::fromLatin1(item)) << input.toStdString();
        EXPECT_EQ(wide, QString::fromLatin1(rest));
    }
}

TEST(StringCodecUnit, DelimitedToTabs)
{
    QStringList lines{"a;\"b;c\";d", "x", "e;;f;", ""};
    delimitedToTabs(lines);
    EXPECT_EQ(lines, QStringList({"a\tb;c\td", "x", "e\t\tf", ""}));

    // One tab anywhere makes the tab the delimiter for every line.
    QStringList tabbed{"a;b", "c\t\"d\te\"\t"};
    // The semicolon in the first line stays as text. In the second, the quotes protect the inner
    // tab from splitting, and the empty item after the last tab is dropped.
    delimitedToTabs(tabbed);
    EXPECT_EQ(tabbed, QStringList({"a;b", "c\td\te"}));
}
