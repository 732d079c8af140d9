/*
 * Checks the helpers for numbers, parts of strings, blanks, code pages and comma text, and the
 * growing buffer of TLongUnicodeString, mostly by literal inputs next to their expected results.
 * Many cases sit at an edge: empty input, overflow, positions past the end, bytes above 127,
 * storage shared between two arrays. The tests don't build on each other, but the ANSI code page
 * is a setting that outlives a call, so the test that changes it has to put 1252 back for the
 * others.
 */
#include "foundation/BasicsUnit.h"

#include <gtest/gtest.h>

using namespace BasicsUnit;

TEST(BasicsUnit, PadNumbersForSort)
{
    // Each run of digits is filled with zeros to seven places, so 1 and 22 in A1B22 become 0000001
    // and 0000022. The run of eight digits is longer already and is not cut.
    const std::pair<const char*, const char*> cases[] = {
        {"Room 7a", "Room 0000007a"},
        {"12345678", "12345678"},
        {"A1B22", "A0000001B0000022"},
        {"", ""},
        {"abc", "abc"},
        {"9", "0000009"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(padNumbersForSort(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
    // Without padding "Room 10" would sort first, as the character 1 comes before 2.
    EXPECT_LT(padNumbersForSort("Room 2"), padNumbersForSort("Room 10"));
}

TEST(BasicsUnit, ParseNumbers)
{
    // Text that is not a number as a whole answers -1, which a caller can't tell from a number -1;
    // parseIntW answers 0 instead.
    EXPECT_EQ(parseInt64(""), -1);
    EXPECT_EQ(parseInt64("12x"), -1);
    EXPECT_EQ(parseInt64("-42"), -42);
    EXPECT_EQ(parseInt64("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(parseByte("256"), 0);
    EXPECT_EQ(parseByte("255"), 255);
    EXPECT_EQ(parseIntW("x"), 0);

    struct Case
    {
        const char* text;
        int64_t value;
        bool error;
    };
    // Unlike parseInt64, this one stops at the first character that is no digit: 12a gives 12
    // without an error. No digits at all, or a value out of range, give 0 and the error. The
    // negative range reaches one further than the positive, so 9223372036854775808 is good only
    // with its minus.
    const Case cases[] = {
        {"12a", 12, false},
        {"-", 0, true},
        {"12345678901234567890", 0, true},
        {"", 0, true},
        {"-9223372036854775808", INT64_MIN, false},
        {"9223372036854775808", 0, true},
        {"007", 7, false},
    };
    for (const Case& c : cases) {
        bool error = false;
        EXPECT_EQ(parseInt64Buffer(c.text, qint64(strlen(c.text)), error), c.value) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    bool error = false;
    // A null pointer is an error even when the length claims three bytes.
    EXPECT_EQ(parseInt64Buffer(nullptr, 3, error), 0);
    EXPECT_TRUE(error);
}

TEST(BasicsUnit, ParseNumberRange)
{
    struct Case
    {
        const char* text;
        bool ok;
        int32_t first, last, firstLength;
    };
    // A single number is a range from itself to itself, and an open end is told by -1 as the last
    // number. firstLength counts the digits of the first number, 2 for "10-12". Blanks around the
    // range are dropped, but a blank does not separate two numbers.
    const Case cases[] = {
        {"10-12", true, 10, 12, 2}, {"7", true, 7, 7, 1},    {"10-", true, 10, -1, 2}, {" 3-4 ", true, 3, 4, 1},
        {"1-2-3", false, 0, 0, 0},  {"1 2", false, 0, 0, 0}, {"-", false, 0, 0, 0},    {"", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // No case expects 99, so an output that was not set shows up.
        int32_t f = 99, l = 99, fl = 99;
        EXPECT_EQ(parseNumberRange(c.text, f, l, fl), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(f, c.first) << c.text;
            EXPECT_EQ(l, c.last) << c.text;
            EXPECT_EQ(fl, c.firstLength) << c.text;
        }
    }
}

TEST(BasicsUnit, Hex)
{
    EXPECT_EQ(hexToIntN("1f", 2), 31);
    EXPECT_EQ(hexToIntN("1f", 9), -1);
    EXPECT_EQ(hexToIntN("1g", 2), -1);
    EXPECT_EQ(hexToIntN("ff", 0), 0);
    // All 32 bits set are -1 as a signed number, the same answer as for bad digits.
    EXPECT_EQ(hexToIntN("FFFFFFFF", 8), -1);
    EXPECT_EQ(hexByte("A0"), 160);
    EXPECT_EQ(hexByte("x0"), -1);
}

TEST(BasicsUnit, PartsOfStrings)
{
    EXPECT_EQ(leftStr("abc", 0), "");
    EXPECT_EQ(leftStr("abc", 5), "abc");
    EXPECT_EQ(leftStr4("abcdef"), "abcd");
    // strFrom takes a position counted from 1, where 0 also means the start; cutLeft below takes a
    // number of characters to drop.
    EXPECT_EQ(strFrom("abc", 0), "abc");
    EXPECT_EQ(strFrom("abc", 2), "bc");
    EXPECT_EQ(strFrom("abc", 4), "");
    EXPECT_EQ(cutLeft("abc", 1), "bc");
    EXPECT_EQ(cutLeft("abc", 3), "");
    EXPECT_EQ(cutLeftW("abc", -1), "abc");
    QByteArray t = "abcdef";
    cutLeftInPlace(t, 2);
    EXPECT_EQ(t, "cdef");
    cutLeftInPlace(t, 10);
    EXPECT_EQ(t, "");
    EXPECT_EQ(cutFirstChar("a"), "");
    EXPECT_EQ(cutFirstCharW("ab"), "b");
}

TEST(BasicsUnit, BuffersReusedOnlyWhenTheirOwn)
{
    // An array of its own keeps its bytes' room.
    QByteArray own = "a longer text than any put here";
    // constData does not detach, so the same address later shows that the storage was kept.
    const char* room = own.constData();
    assignBytes(own, "xyz");
    EXPECT_EQ(own, "xyz");
    EXPECT_EQ(own.constData(), room);
    restartBytes(own);
    EXPECT_TRUE(own.isEmpty());
    EXPECT_EQ(own.constData(), room);
    // A copy shared with another array is never written through.
    const QByteArray kept = "kept as it is";
    QByteArray shared = kept;
    assignBytes(shared, "new");
    // shared got other bytes by the call before, so it is first made a second holder of kept's
    // bytes again.
    restartBytes(shared = kept);
    EXPECT_EQ(kept, "kept as it is");
    // A null array stays null; bytes from the array itself are taken as they were.
    QByteArray none;
    restartBytes(none);
    EXPECT_TRUE(none.isNull());
    QByteArray self = "abcdef";
    // As the only holder, self is written in place, so source and target overlap: cdef moves two
    // bytes to the front.
    self.detach();
    assignBytes(self, QByteArrayView(self).sliced(2));
    EXPECT_EQ(self, "cdef");
    assignBytes(self, QByteArrayView());
    EXPECT_TRUE(self.isEmpty());
}

TEST(BasicsUnit, CaseChangesTouchOnlyWhatTheyMust)
{
    const QByteArray upper = "ABC 123";
    // Sharing the storage shows that a text with nothing to change is handed back without a copy.
    EXPECT_TRUE(upperCaseFast(upper).isSharedWith(upper));
    EXPECT_EQ(upperCaseFast(QByteArray("aBc")), "ABC");
    EXPECT_EQ(lowerCaseFast(QByteArray("aBc")), "abc");
    // Bytes above 127 go through the code page: 1252 ä becomes Ä.
    EXPECT_EQ(upperCaseFast(AnsiString{"m\xe4", CP_ACP}).bytes, QByteArray("M\xc4"));
    QByteArray v = "x\xe4y";
    upperCaseAsciiInPlace(v);
    EXPECT_EQ(v, QByteArray("X\xe4Y"));
}

TEST(BasicsUnit, Blanks)
{
    EXPECT_EQ(trimBlanks(QByteArray("\t \t ")), "");
    const QByteArray clean = "abc";
    EXPECT_TRUE(trimBlanks(clean).isSharedWith(clean));
    // Control characters such as 01, CR and LF are cut like blanks, at the ends only.
    EXPECT_EQ(trimBlanks(QByteArray("\x01 a b\r\n")), "a b");
    QByteArray v = "  x  ";
    trimInPlace(v);
    EXPECT_EQ(v, "x");
    EXPECT_EQ(trimRightW(" a \t"), " a");
    EXPECT_FALSE(isNotBlank(QByteArray(" \t")));
    EXPECT_TRUE(isNotBlank(QString(" x")));
    // Only the end is trimmed: the two blanks in front and the added one make three. Blanks alone
    // give an empty text, not one blank.
    EXPECT_EQ(withLeadingBlank("  a  "), "   a");
    EXPECT_EQ(withLeadingBlank("  "), "");
    EXPECT_EQ(withBlanksAround(""), "  ");
}

TEST(BasicsUnit, Searching)
{
    // The answer counts from 1, with 0 for not found, and the last argument limits the search to
    // that many characters: within the first 3 of abcab only the ab at 1 is whole. A limit past
    // the end is harmless.
    EXPECT_EQ(lastPos("ab", "abcab", 5), 4);
    EXPECT_EQ(lastPos("ab", "abcab", 3), 1);
    EXPECT_EQ(lastPos("", "abc", 3), 0);
    EXPECT_EQ(lastPos("abcd", "abc", 3), 0);
    EXPECT_EQ(lastCharPos('a', "abca", 3), 1);
    EXPECT_EQ(lastCharPos('z', "abca", 9), 0);
    EXPECT_EQ(lastCharPosW(QChar('c'), "abca", 99), 3);
    // An empty prefix answers false here, while Qt's own startsWith answers true.
    EXPECT_FALSE(startsWith("", "abc"));
    EXPECT_TRUE(startsWith("ab", "abc"));
}

TEST(BasicsUnit, Utf8Validation)
{
    // C3 needs one more byte and E2 two, so a text that ends sooner is invalid. 80 can only
    // continue a character, and F8 would start a form of five bytes, which UTF-8 does not have.
    const std::pair<QByteArray, bool> cases[] = {
        {QByteArray("\xc3\xa4"), true},
        {QByteArray("\xc3"), false},
        {QByteArray("\x80"), false},
        {QByteArray("abc"), true},
        {QByteArray("\xe2\x82\xac"), true},
        {QByteArray("\xe2\x82"), false},
        {QByteArray("\xf0\x9f\x98\x80"), true},
        {QByteArray("\xf8\x80\x80\x80\x80"), false},
        {QByteArray(), true},
    };
    for (const auto& [bytes, valid] : cases)
        EXPECT_EQ(isValidUtf8(bytes), valid) << bytes.toHex().constData();
}

TEST(BasicsUnit, Utf16AndCodePages)
{
    QString out;
    EXPECT_FALSE(bytesAsUtf16(QByteArray("abc"), out));
    EXPECT_TRUE(out.isEmpty());
    // The length is given because the literal holds zero bytes, and the constructor would stop at
    // the first.
    EXPECT_TRUE(bytesAsUtf16(QByteArray("a\0b\0", 4), out));
    EXPECT_EQ(out, "ab");
    QByteArray t("\xe4\x00", 2);
    EXPECT_TRUE(utf16BytesToUtf8(t));
    EXPECT_EQ(t, QByteArray("\xc3\xa4"));
    // One character outside ASCII empties the whole result; the a is not kept.
    EXPECT_EQ(wideToAscii(QString::fromUtf8("aä")), "");
    EXPECT_EQ(bytesToWide("\xe4"), QString(QChar(0xe4)));

    // Byte 80 is the euro sign in 1252 and takes three bytes in UTF-8. With CP_NONE the same byte
    // comes back as it was, its tag included.
    EXPECT_EQ(ensureUtf8({"\x80", CP_ACP}), (AnsiString{"\xe2\x82\xac", CP_UTF8}));
    const AnsiString raw{"\x80", CP_NONE};
    EXPECT_EQ(ensureUtf8(raw), raw);

    bool ok = true;
    EXPECT_EQ(encodeText(QString::fromUtf8("Tür"), CP_ACP, &ok), QByteArray("T\xfcr"));
    EXPECT_TRUE(ok);
    // 1252 has no byte for this character, and ok is what tells the caller.
    encodeText(QString::fromUtf8("\u4e2d"), 1252, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(decodeBytes("\x80", 1252), QString::fromUtf8("€"));
}

TEST(BasicsUnit, CodePageIsASetting)
{
    EXPECT_EQ(systemAnsiCodePage(), 1252);
    setSystemAnsiCodePage(1250);
    EXPECT_EQ(decodeBytes("\x8a", CP_ACP), QString::fromUtf8("Š"));
    setSystemAnsiCodePage(1252);
}

TEST(BasicsUnit, EncodeXmlEntities)
{
    EXPECT_EQ(encodeXmlEntities("a<b & \"c\""), "a&lt;b &amp; &quot;c&quot;");
    // An XML reader would turn a raw CR into LF, so line ends are written as character references,
    // while the tab stays.
    EXPECT_EQ(encodeXmlEntities(QString("x'\t\r\n") + QChar(0) + ">"), "x&apos;\t&#13;&#10;&#0;&gt;");
    EXPECT_EQ(encodeXmlEntities("plain"), "plain");
}

TEST(BasicsUnit, CommaText)
{
    EXPECT_EQ(toCommaText({"a", "b c", "d\"e", "", "f,g"}), "a,\"b c\",\"d\"\"e\",,\"f,g\"");
    // Without the quotes a list of one empty item would leave nothing written at all.
    EXPECT_EQ(toCommaText({""}), "\"\"");
    EXPECT_EQ(parseCommaText("a,\"b c\",\"d\"\"e\",,\"f,g\""), (QStringList{"a", "b c", "d\"e", "", "f,g"}));
    // Outside quotes a blank separates items just as a comma does, and a comma at the end below
    // adds an empty last item.
    EXPECT_EQ(parseCommaText("a b,c"), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(parseCommaText("a,"), (QStringList{"a", ""}));
    // Quoted items: pairs of quotes read as one, an unclosed item runs to the end.
    EXPECT_EQ(parseCommaTextBytes("\"\"\"\"\"\",\"x\"\"\"\"y\" z,\"ab\"\""),
              (QList<QByteArray>{"\"\"", "x\"\"y", "z", "ab\""}));
    EXPECT_EQ(fromCommaTextItem("\"x y\""), "x y");
    EXPECT_EQ(fromCommaTextItem("a,b"), "a\r\nb");
    EXPECT_EQ(fromCommaTextItem(""), "");
    EXPECT_EQ(commaTextToBlankList("a,, \" b \" ,c"), "a b c");
    EXPECT_EQ(toCommaTextItem("x y"), "\"x y\"");
}

TEST(BasicsUnit, SetNameValue)
{
    QStringList l{"a=1", "b=2"};
    setNameValue(l, "b", "3");
    setNameValue(l, "c", "4");
    // An empty value removes the line instead of leaving "a=".
    setNameValue(l, "a", "");
    EXPECT_EQ(l, (QStringList{"b=3", "c=4"}));
}

TEST(LongUnicodeString, GrowsCutsAndTakesUtf16Bytes)
{
    TLongUnicodeString s;
    s.add("abc");
    // Growing adds 30000 characters of spare room to the 3 needed; cutting below fits the buffer
    // to the 4 that are left.
    EXPECT_EQ(s.capacity(), 30003);
    s.addUtf16Bytes("d\0e\0f", 5); // odd count: the last byte is dropped
    s.cutRight(1);
    EXPECT_EQ(s.getText(), "abcd");
    EXPECT_EQ(s.capacity(), 4);
    s.cutRight(10);
    EXPECT_EQ(s.getText(), "");
    s.clear();
    EXPECT_EQ(s.capacity(), 0);
}

TEST(BasicsUnit, CommaTextOfBytesMatchesTheTextForm)
{
    const QList<QByteArray> items{"i=7", "c=3", "cd=3258\"62-18#55:81:35", "n=\x1eV)'719;a\"46", "", "x,y"};
    const QByteArray line = toCommaTextBytes(items);
    EXPECT_EQ(line, QByteArray("i=7,c=3,\"cd=3258\"\"62-18#55:81:35\",\"n=\x1eV)'719;a\"\"46\",,\"x,y\""));
    EXPECT_EQ(parseCommaTextBytes(line), items);
    // A quoted field may hold bytes above 127 and a lone quote at the end stays open.
    EXPECT_EQ(parseCommaTextBytes(QByteArray("\"a\xe4\",\"b")), (QList<QByteArray>{"a\xe4", "b"}));
    // Item by item without a list: the same items.
    for (const QByteArray& text : {line, QByteArray("\"a\xe4\",\"b"), QByteArray("a, b,"), QByteArray(",,"),
                                   QByteArray("\"\"\"\"\"\",\"x\"\"\"\"y\" z,\"ab\"\"")}) {
        QList<QByteArray> visited;
        // The item is only a view, so its bytes are copied to outlast the call.
        forEachCommaItem(text, [&](QByteArrayView item) { visited.append(item.toByteArray()); });
        EXPECT_EQ(visited, parseCommaTextBytes(text)) << text.constData();
    }
}
