/*
 * Checks WideSLUnit through its public calls: character-reference coding, the wide string list,
 * charset detection and the per-instance temporary folder. The coding, list and detection tests
 * mostly run tables of cases, and outputs are filled with "stale" or an old line first, so a call
 * that leaves its output alone is caught. The folder tests act on state shared by the whole
 * process, the temp parent and the folder-removal function, which the fixture sets and puts back
 * around each test. A last test forks a child and steers it over two pipes, to show that two live
 * processes respect each other's locked folders.
 */
#include "foundation/WideSLUnit.h"

#include "foundation/OwnedObjectUnit.h"
#include "foundation/SLUnit.h"
#include "foundation/WideSLUnitInternal.h"
#include "platform/ExclusiveFile.h"
#include "platform/PrivateFolder.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using morvek::test::readFile;
using morvek::test::ScopedUi;
using morvek::test::writeFile;

using namespace WideSLUnit;

namespace {
// The mark as a byte array rather than a char, so that Rs + "text" joins bytes instead of doing
// pointer arithmetic.
const QByteArray Rs(1, RsMark);

struct EncodeCase
{
    QString text;
    // Characters that would pass unchanged but must become references here: "a&b" stays as it is
    // unless "&" is listed.
    QByteArray extra;
    // Bytes to let through although they would otherwise become references, such as \xe4 or a tab.
    QByteArray keep;
    // Asks for a leading Rs. It appears only if at least one reference was written, so "abc" comes
    // out bare even with mark set.
    bool mark;
    QByteArray expected;
    // True if at least one reference was written. When it is false, expected still holds the text
    // as plain bytes.
    bool result;
};
} // namespace

TEST(WideSLUnitCharRefs, EncodeWritesReferencesOnlyWhereNeeded)
{
    const EncodeCase cases[] = {
        {u"a&b"_qs, "&", {}, true, Rs + "a&#38;b", true},
        {u"a&b"_qs, "&", {}, false, "a&#38;b", true},
        {u"abc"_qs, "&", {}, true, "abc", false},
        {u"a&b"_qs, {}, {}, true, "a&b", false},
        {{}, "&", {}, true, {}, false},
        // A leading record separator is itself written as a reference, so it cannot pass for the mark.
        {QString(QChar(30)) + u"x"_qs, {}, {}, true, Rs + "&#30;x", true},
        {u"\u00e4\u20ac\r\n"_qs, {}, {}, false, "&#228;&#8364;&#13;&#10;", true},
        // Characters outside the basic plane become their two surrogate halves.
        {u"\U0001F600"_qs, {}, {}, false, "&#55357;&#56832;", true},
        // Kept characters below 256 go through as their single byte; above 255 nothing can be kept.
        {u"\u00e4\t"_qs, {}, "\xe4\t", false, "\xe4\t", false},
        {u"\u00e4=\u0101"_qs, "=", "\xe4", true, Rs + "\xe4&#61;&#257;", true},
        {u"\u0000\uffff"_qs, {}, {}, false, "&#0;&#65535;", true},
    };
    // The output is checked for false results too, because the encoder fills it in both cases and
    // an empty text must clear "stale".
    for (const auto& c : cases) {
        QByteArray encoded = "stale";
        EXPECT_EQ(encodeCharRefs(c.text, c.extra, c.keep, encoded, c.mark), c.result) << c.text.toStdString();
        EXPECT_EQ(encoded, c.expected) << c.text.toStdString();
    }
    // encodeAmpRefs takes no options: "&" is always referenced, as the extra set "&" would do, and
    // no mark is put in front.
    QByteArray amp;
    encodeAmpRefs(amp, u"x&\u00e9"_qs);
    EXPECT_EQ(amp, "x&#38;&#233;");
}

// The result is true if a reference was decoded or the mark was present. With "&" but no valid
// reference the result is false, yet the text is still the widened input. With neither mark nor
// "&" the text is emptied, so a caller that wants plain text has to convert it another way, as
// decodeCharRefsOrConvert does.
TEST(WideSLUnitCharRefs, DecodeReadsValidReferencesAndLeavesTheRest)
{
    const struct
    {
        QByteArray encoded;
        QString text;
        bool result;
    } cases[] = {
        {"&#x41;", u"A"_qs, true},
        {"&#65;", u"A"_qs, true},
        {"&#x4a;&#x4A;", u"JJ"_qs, true},
        {"a&#38;b&#8364;", u"a&b\u20ac"_qs, true},
        {Rs + "a&#38;b", u"a&b"_qs, true},
        {Rs + "plain", u"plain"_qs, true},
        {Rs, u""_qs, true},
        {"&#0;&#65535;", QString(QChar(0)) + QChar(0xFFFF), true},
        // Not references: too large, not a number, no digits, no ";", upper-case X.
        {"&#70000;", u"&#70000;"_qs, false},
        {"&#abc;", u"&#abc;"_qs, false},
        {"&#;&#x;", u"&#;&#x;"_qs, false},
        {"&#65", u"&#65"_qs, false},
        {"&#X41;", u"&#X41;"_qs, false},
        {"&#6 5;", u"&#6 5;"_qs, false},
        {"&#99999999999999999999;", u"&#99999999999999999999;"_qs, false},
        {"a & b; &#", u"a & b; &#"_qs, false},
        // A bad reference does not hide a good one after it.
        {"&#&#65;", u"&#A"_qs, true},
        // Literal 8-bit characters are widened through the system ANSI code page (1252).
        {Rs + "\x80&#33;\xe4", u"\u20ac!\u00e4"_qs, true},
        {"&\x80", u"&\u20ac"_qs, false},
        // Neither mark nor "&": nothing to decode, and no text.
        {"plain", u""_qs, false},
        {"", u""_qs, false},
    };
    for (const auto& c : cases) {
        QString text = u"stale"_qs;
        EXPECT_EQ(decodeCharRefs(c.encoded, text), c.result) << c.encoded.toStdString();
        EXPECT_EQ(text, c.text) << c.encoded.toStdString();

        const QString wide = QString::fromLatin1(c.encoded);
        // Only ASCII inputs can be shared with the wide variant. fromLatin1 turns byte 0x80 into
        // U+0080, while the byte variant reads it as the euro sign, so the expected texts would
        // differ.
        if (!BasicsUnit::isAscii(c.encoded))
            continue;
        QString textW = u"stale"_qs;
        EXPECT_EQ(decodeCharRefsW(wide, textW), c.result) << c.encoded.toStdString();
        EXPECT_EQ(textW, c.text) << c.encoded.toStdString();
    }
    // Wide input may hold literal characters above 255 next to references; they must pass through
    // without a code page being involved.
    QString textW;
    EXPECT_TRUE(decodeCharRefsW(QChar(30) + u"\u0101&#38;"_qs, textW));
    EXPECT_EQ(textW, u"\u0101&"_qs);
}

TEST(WideSLUnitCharRefs, RoundTripKeepsEveryCodeUnit)
{
    QString all;
    // The step of 7 samples 9363 values from 0 to 65534. They include surrogates without a
    // partner, which a conversion through UTF-8 would lose.
    for (int u = 0; u <= 0xFFFF; u += 7)
        all.append(QChar(static_cast<char16_t>(u)));
    // Text that already looks like a reference. With "&" in the extra set it is written as
    // "&#38;&#38;#38;", which decodes to the same text and not to "&&".
    all.append(u"&&#38;"_qs);
    QByteArray encoded;
    ASSERT_TRUE(encodeCharRefs(all, "&", {}, encoded, true));
    EXPECT_TRUE(BasicsUnit::isAscii(encoded));
    // mid(1) skips the mark itself; a second one further in would have to be a character that
    // escaped encoding.
    EXPECT_FALSE(encoded.mid(1).contains('\x1e'));
    QString back;
    EXPECT_TRUE(decodeCharRefs(encoded, back));
    EXPECT_EQ(back, all);
}

// The fallback uses the code page carried by the AnsiString. The marked UTF-8 case shows that
// literal bytes between references follow it too: \xc3\xa4 becomes one character, not two from the
// ANSI page. A string whose only reference is invalid is converted whole.
TEST(WideSLUnitCharRefs, DecodeOrConvertFallsBackToTheCodePage)
{
    const struct
    {
        AnsiString encoded;
        QString text;
    } cases[] = {
        {{"plain \xe4", CP_ACP}, u"plain \u00e4"_qs},     {{"plain \xc3\xa4", CP_UTF8}, u"plain \u00e4"_qs},
        {{Rs + "&#228;", CP_ACP}, u"\u00e4"_qs},          {{"&#70000;\xe4", CP_ACP}, u"&#70000;\u00e4"_qs},
        {{Rs + "\xc3\xa4&#38;", CP_UTF8}, u"\u00e4&"_qs}, {{}, u""_qs},
    };
    for (const auto& c : cases) {
        QString text = u"stale"_qs;
        decodeCharRefsOrConvert(c.encoded, text);
        EXPECT_EQ(text, c.text) << c.encoded.bytes.toStdString();
    }
}

// ---------------------------------------------------------------- TWStringList

namespace {
QStringList linesOf(const TWStringList& list)
{
    QStringList lines;
    for (int i = 0; i < list.count(); ++i)
        lines.append(list.string(i));
    return lines;
}

// Writes each code unit low byte first whatever the host's byte order, so U+20AC gives AC 20. No
// byte order mark is added; callers put FF FE in front where the case needs one.
QByteArray utf16Le(const QString& text)
{
    QByteArray bytes;
    for (QChar c : text) {
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    return bytes;
}
} // namespace

// A byte order mark outranks the code page given with the text and selects the splitting rules. In
// marked text LF CR is a single break, so "a\n\rb" gives two lines, while unmarked text gives
// three. A break at the very end adds no empty line, and an odd last byte of UTF-16 is dropped.
TEST(TWStringList, SplitsMarkedTextsAtEveryBreakAndPlainTextsByTheStandardRules)
{
    const QByteArray utf8Mark = "\xEF\xBB\xBF";
    const QByteArray utf16Mark = "\xFF\xFE";
    const struct
    {
        AnsiString text;
        QStringList lines;
    } cases[] = {
        {{utf16Mark + utf16Le(u"eins\r\nzwei\r\ndrei\u20ac\r\n"_qs), CP_ACP},
         {u"eins"_qs, u"zwei"_qs, u"drei\u20ac"_qs}},
        {{utf16Mark + utf16Le(u"a\r\rb"_qs), CP_ACP}, {u"a"_qs, u""_qs, u"b"_qs}},
        {{utf16Mark + utf16Le(u"a\n\rb\n\nc"_qs) + "x", CP_ACP}, {u"a"_qs, u"b"_qs, u""_qs, u"c"_qs}},
        {{utf8Mark + "\r\n\xC3\xA4\n", CP_ACP}, {u""_qs, u"\u00e4"_qs}},
        {{utf8Mark, CP_ACP}, {}},
        // Without a mark, LF CR is two breaks and the bytes are taken in their code page.
        {{"a\n\rb\r\n\xe4", CP_ACP}, {u"a"_qs, u""_qs, u"b"_qs, u"\u00e4"_qs}},
        {{"a\r\rb", CP_ACP}, {u"a"_qs, u""_qs, u"b"_qs}},
        {{"\xc3\xa4\r\n", CP_UTF8}, {u"\u00e4"_qs}},
        {{{}, CP_ACP}, {}},
    };
    for (const auto& c : cases) {
        TWStringList list;
        // The old line must vanish in each case, the empty text included: setTextStr replaces the
        // contents and does not append.
        list.addString(u"old"_qs);
        EXPECT_TRUE(list.setTextStr(c.text)) << c.text.bytes.toHex().toStdString();
        EXPECT_EQ(linesOf(list), c.lines) << c.text.bytes.toHex().toStdString();
    }
}

TEST(TWStringList, RefusesTextsItCannotDecode)
{
    // The lengths are explicit because the zero bytes would end the literals early. The second
    // text starts with FF FE, the UTF-16LE mark, so the UTF-32 mark has to be looked for before
    // it. In the last one the lead byte C3 is followed by CR instead of a continuation byte. Its
    // literal is split since "\xBFab" would be read as one long hex escape.
    const QByteArray texts[] = {
        QByteArray("\xFE\xFF\0a\0\r\0\n", 8), // UTF-16 big-endian
        QByteArray("\xFF\xFE\0\0a\0\0\0", 8), // UTF-32 little-endian, not UTF-16LE
        QByteArray("\0\0\xFE\xFF\0\0\0a", 8), // UTF-32 big-endian
        QByteArray("\xEF\xBB\xBF"
                   "ab\xC3\r\n",
                   7), // broken UTF-8
    };
    QTemporaryDir dir;
    for (const QByteArray& bytes : texts) {
        TWStringList list;
        list.addString(u"old"_qs);
        EXPECT_FALSE(list.setTextStr({bytes, CP_ACP})) << bytes.toHex().toStdString();
        // A text that was read but cannot be decoded empties the list, unlike a file that cannot
        // be opened, which leaves it unchanged.
        EXPECT_EQ(list.count(), 0);

        const QString path = dir.filePath(u"t.txt"_qs);
        writeFile(path, bytes);
        // The refusal above emptied the list, so it needs a line again to show that loadFromFile
        // clears it as well.
        list.addString(u"old"_qs);
        EXPECT_FALSE(list.loadFromFile(path)) << bytes.toHex().toStdString();
        EXPECT_EQ(list.count(), 0);
    }
}

TEST(TWStringList, LoadsFilesAndStreams)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"lines.txt"_qs);
    writeFile(path, "\xFF\xFE" + utf16Le(u"\u0141\u00f3d\u017a\r\nKey"_qs));
    TWStringList list;
    ASSERT_TRUE(list.loadFromFile(path));
    EXPECT_EQ(linesOf(list), (QStringList{u"\u0141\u00f3d\u017a"_qs, u"Key"_qs}));
    EXPECT_FALSE(list.loadFromFile(dir.filePath(u"missing.txt"_qs)));
    EXPECT_EQ(list.count(), 2) << "a file that cannot be read leaves the list as it was";

    QBuffer buffer;
    buffer.setData("x\r\n\xe4");
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    // The stream has no mark, so its bytes are read in the code page passed here.
    ASSERT_TRUE(list.loadFromStream(buffer, 1250));
    EXPECT_EQ(linesOf(list), (QStringList{u"x"_qs, u"\u00e4"_qs}));
}

TEST(TWStringList, IgnoresIndicesOutsideTheList)
{
    // Declared before the list so that both objects outlive the pointers it stores.
    TObject a;
    TObject b;
    TWStringList list;
    EXPECT_EQ(list.addStringObject(u"eins"_qs, &a), 0);
    EXPECT_EQ(list.addString(u"zwei"_qs), 1);
    // Insertion accepts 0 up to count. With two lines, 3 and -1 are ignored, while index 2 further
    // down appends.
    list.insertString(3, u"x"_qs, nullptr);
    list.insertString(-1, u"x"_qs, nullptr);
    list.deleteAt(2);
    // Both indices have to be inside the list. One valid index is not enough, and the valid line
    // must not change either.
    list.exchange(0, 2);
    list.move(0, 5);
    list.putObject(2, &b);
    list.put(2, {"x", CP_ACP});
    EXPECT_EQ(linesOf(list), (QStringList{u"eins"_qs, u"zwei"_qs}));
    // Reading outside the list still writes the output, so a caller never keeps the text of an
    // earlier read.
    QString text = u"stale"_qs;
    list.getString(text, 2);
    EXPECT_EQ(text, u""_qs);
    list.getString(text, -1);
    EXPECT_EQ(text, u""_qs);
    EXPECT_EQ(list.get(2), QByteArray());
    EXPECT_EQ(list.getObject(-1), nullptr);
    EXPECT_EQ(list.getObject(2), nullptr);

    list.insertString(2, u"drei"_qs, &b);
    list.exchange(0, 2);
    EXPECT_EQ(linesOf(list), (QStringList{u"drei"_qs, u"zwei"_qs, u"eins"_qs}));
    EXPECT_EQ(list.getObject(0), &b);
    EXPECT_EQ(list.getObject(2), &a);
    // move takes the line out and puts it back at the target, shifting those between: "drei, zwei,
    // eins" becomes "eins, drei, zwei". An exchange would give "eins, zwei, drei".
    list.move(2, 0);
    EXPECT_EQ(linesOf(list), (QStringList{u"eins"_qs, u"drei"_qs, u"zwei"_qs}));
    list.put(0, {"\xe9", CP_ACP});
    EXPECT_EQ(list.getObject(0), &a) << "replacing a line keeps its object";
    EXPECT_EQ(list.get(0), "\xC3\xA9") << "8-bit lines come out as UTF-8";
    // Each 8-bit line is converted with its own code page: B3 is U+0142 in 1250.
    list.insert(1, {"\xb3", 1250});
    EXPECT_EQ(list.string(1), u"\u0142"_qs);
    list.deleteAt(0);
    EXPECT_EQ(linesOf(list), (QStringList{u"\u0142"_qs, u"drei"_qs, u"zwei"_qs}));
}

// Matching ignores case until setCaseSensitive(true), and does so beyond ASCII: U+00E4 finds
// U+00C4.
TEST(TWStringList, FindsTextsWithOrWithoutLetterCase)
{
    TWStringList list;
    list.addString(u"Stra\u00dfe"_qs);
    list.addString(u"\u00c4rger"_qs);
    EXPECT_EQ(list.indexOfString(u"\u00e4RGER"_qs), 1);
    EXPECT_EQ(list.indexOfString(u"fehlt"_qs), -1);
    list.setCaseSensitive(true);
    EXPECT_EQ(list.indexOfString(u"\u00e4RGER"_qs), -1);
    EXPECT_EQ(list.indexOfString(u"\u00c4rger"_qs), 1);
}

TEST(TWStringList, GrowsInStepsAndAddsListsWithOneRaise)
{
    TWStringList list;
    QList<int> capacities;
    for (int i = 0; i < 100; ++i) {
        list.addString(QString::number(i));
        // Notes the capacity only when it differs from the last one, which leaves the sequence of
        // growth steps.
        if (capacities.isEmpty() || capacities.last() != list.capacity())
            capacities.append(list.capacity());
    }
    // The steps are 4 up to 12, then 16 up to 76, then a quarter of the capacity rounded down: 76
    // + 19 = 95 and 95 + 23 = 118.
    EXPECT_EQ(capacities, (QList<int>{4, 8, 12, 28, 44, 60, 76, 95, 118}));

    TWStringList other;
    TObject object;
    other.addStringObject(u"\u20ac"_qs, &object);
    list.addStrings(other);
    EXPECT_EQ(list.capacity(), 118) << "room was already there";
    EXPECT_EQ(list.string(100), u"\u20ac"_qs);
    EXPECT_EQ(list.getObject(100), &object);

    TWStringList small;
    small.addString(u"a"_qs);
    // Adding a list to itself must copy just the lines it had at the start; a loop that followed
    // the growing count would not end.
    small.addStrings(small);
    EXPECT_EQ(linesOf(small), (QStringList{u"a"_qs, u"a"_qs}));
    EXPECT_EQ(small.capacity(), 4);
    // A capacity below the count is raised to the count, here 2, so shrinking cannot drop lines.
    small.setCapacity(1);
    EXPECT_EQ(small.capacity(), 2);

    // A list of 8-bit lines hands over its code page with them, so B3 arrives as U+0142, and the
    // objects come along.
    TQStringList ansi(1250);
    ansi.add("\xb3", &object);
    small.addStrings(ansi);
    EXPECT_EQ(small.string(2), u"\u0142"_qs);
    EXPECT_EQ(small.getObject(2), &object);
}

// Each change reports the count before it through OnChanging and the count after it through
// OnChange. exchange(0, 0) still reports although nothing moves, while an ignored index reports
// nothing.
TEST(TWStringList, ReportsChangesOutsideUpdateBlocksOnly)
{
    TWStringList list;
    QStringList events;
    list.OnChanging = [&](TWStringList& l) { events << u"changing %1"_qs.arg(l.count()); };
    list.OnChange = [&](TWStringList& l) { events << u"change %1"_qs.arg(l.count()); };
    list.addString(u"a"_qs);
    list.exchange(0, 0);
    list.deleteAt(3);
    EXPECT_EQ(events, (QStringList{u"changing 0"_qs, u"change 1"_qs, u"changing 1"_qs, u"change 1"_qs}));
    events.clear();
    // Emptying the list and adding three lines counts as one change, so listeners do not see the
    // states between.
    ASSERT_TRUE(list.setTextStr({"x\ny\nz", CP_ACP}));
    EXPECT_EQ(events, (QStringList{u"changing 1"_qs, u"change 3"_qs}));
    events.clear();
    // Update blocks nest. Only the outermost begin reports the coming change and only the matching
    // last end reports it done; clear and the inner pair stay silent.
    list.beginUpdate();
    list.beginUpdate();
    list.clear();
    list.endUpdate();
    EXPECT_TRUE(events.size() == 1);
    list.endUpdate();
    EXPECT_EQ(events, (QStringList{u"changing 3"_qs, u"change 0"_qs}));
}

// ---------------------------------------------------------------- encodings

TEST(WideSLUnitEncodings, CodePageFromName)
{
    // For "iso-8859-N" the page is 28590 + N, so 15 gives 28605. Digits are read up to the first
    // other character, which is why "1x" counts as 1 and "1250;" as 1250. Letter case and
    // surrounding blanks do not matter. The utf names must match as a whole, and 0 means the name
    // is not known.
    const std::pair<QByteArray, int> cases[] = {
        {"iso-8859-15", 28605},
        {" ISO-8859-2 ", 28592},
        {"iso-8859-1x", 28591},
        {"iso-8859-", 0},
        {"iso-8859-99999999", 0},
        {"windows-1252", 1252},
        {"Windows-1250;", 1250},
        {"windows-", 0},
        {"utf-8", 65001},
        {"UTF-7", 65000},
        {"utf-16", 1200},
        {"utf-16le", 0},
        {"utf8", 0},
        {"latin1", 0},
        {"", 0},
    };
    for (const auto& [name, cp] : cases)
        EXPECT_EQ(codePageFromName(name), cp) << name.toStdString();
}

TEST(WideSLUnitEncodings, FindsTheDeclaredCharset)
{
    // Names are returned in upper case, and an empty result means none was found. The search
    // covers only the start of the bytes: the last case has its declaration at offsets 3990 to
    // 4009 and is not found.
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1250\">", "WINDOWS-1250"},
        {"<?xml version=\"1.0\" encoding='utf-8'?><a/>", "UTF-8"},
        {"<meta charset = \"iso-8859-2\" />", "ISO-8859-2"},
        // A name that is no encoding is passed over for a later one.
        {"charset=foo ... encoding=\"UTF-16\"", "UTF-16"},
        {"charset=foo; charset=x; charset=windows-1252", "WINDOWS-1252"},
        {"charset=", ""},
        {"no declaration here at all", ""},
        {QByteArray(3990, 'x') + "charset=windows-1250", ""},
    };
    for (const auto& [bytes, expected] : cases) {
        QByteArray name = "stale";
        findDeclaredCharset(name, bytes);
        EXPECT_EQ(name, expected) << bytes.left(80).toStdString();
    }
    QByteArray name;
    // UTF-16LE without a mark puts a zero byte after each ASCII letter. The declaration must be
    // found in spite of them, and the name returned without them.
    findDeclaredCharset(name, utf16Le(u"<?xml encoding=\"windows-1251\"?>"_qs));
    EXPECT_EQ(name, "WINDOWS-1251");
}

TEST(WideSLUnitEncodings, DetectsAndDecodes)
{
    const QByteArray html1250 = "<html><meta charset=\"windows-1250\"><p>\xC3\xA4</p></html>";
    // Guards the premise of the first case: if the bytes were not valid UTF-8, it would not show
    // that the declaration has priority. C3 A4 would be U+00E4 in UTF-8 but is two characters in
    // 1250.
    ASSERT_TRUE(BasicsUnit::isValidUtf8(html1250));
    // Page 0 stands for the ANSI code page, used when there is no mark, no declaration and no
    // valid UTF-8. Marks are left out of the decoded text.
    const struct
    {
        QByteArray bytes;
        int codePage;
        QString text;
    } cases[] = {
        // The declaration wins over content that is valid UTF-8.
        {html1250, 1250, u"<html><meta charset=\"windows-1250\"><p>\u0102\u00a4</p></html>"_qs},
        {"\xEF\xBB\xBFgr\xC3\xBC\xC3\x9F", 65001, u"gr\u00fc\u00df"_qs},
        {"\xFF\xFE" + utf16Le(u"\u20ac1"_qs), 1200, u"\u20ac1"_qs},
        {"gr\xC3\xBC\xC3\x9F", 65001, u"gr\u00fc\u00df"_qs},
        {"gr\xFC\xDF", 0, u"gr\u00fc\u00df"_qs},
        {"<?xml encoding=\"iso-8859-2\"?>\xB3", 28592, u"<?xml encoding=\"iso-8859-2\"?>\u0142"_qs},
        // Big-endian and UTF-32 texts are decoded, never taken for ANSI.
        {QByteArray("\xFE\xFF\x20\xAC\0a", 6), 1201, u"\u20aca"_qs},
        {QByteArray("\xFF\xFE\0\0\xAC\x20\0\0", 8), 12000, u"\u20ac"_qs},
        {QByteArray("\0\0\xFE\xFF\0\0\x20\xAC", 8), 12001, u"\u20ac"_qs},
        {{}, 0, u""_qs},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(detectCodePage(c.bytes), c.codePage) << c.bytes.toHex().toStdString();
        QString text = u"stale"_qs;
        decodeTextAuto(text, c.bytes);
        EXPECT_EQ(text, c.text) << c.bytes.toHex().toStdString();
    }
    // A rough test that accepts a sequence cut short: F0 9F opens a four-byte character that is
    // not complete. E4 C3 fails because C3 is no continuation byte, and a lone C3 has nothing
    // after it.
    EXPECT_TRUE(looksLikeUtf8("\xC3\xA4"));
    EXPECT_TRUE(looksLikeUtf8("\xF0\x9F"));
    EXPECT_FALSE(looksLikeUtf8("\xE4\xC3"));
    EXPECT_FALSE(looksLikeUtf8("\xC3"));

    QString text;
    decodeCodePage(text, "\x80\xe4", 0);
    EXPECT_EQ(text, u"\u20ac\u00e4"_qs);
    decodeCodePage(text, "\xb3", 1250);
    EXPECT_EQ(text, u"\u0142"_qs);
    decodeCodePage(text, "\xC5\x82", 65001);
    EXPECT_EQ(text, u"\u0142"_qs);
    // UTF-7 holds base64 of UTF-16BE between "+" and "-": A, K, Q are 0, 10, 16, whose first 16
    // bits are 00A4.
    decodeCodePage(text, "+AKQ-", 65000);
    EXPECT_EQ(text, u"\u00a4"_qs);
}

// Unlike decodeTextAuto, this treats unmarked bytes as UTF-16LE, so UTF-8 needs its mark. An odd
// last byte is dropped. Other marks are refused with an empty text, whereas empty input succeeds
// with one.
TEST(WideSLUnitEncodings, BytesToUnicodeTakesUtf8OrUtf16Le)
{
    const struct
    {
        QByteArray bytes;
        bool ok;
        QString text;
    } cases[] = {
        {"\xEF\xBB\xBF\xC3\xA4", true, u"\u00e4"_qs},
        {"\xFF\xFE" + utf16Le(u"\u0142x"_qs), true, u"\u0142x"_qs},
        {utf16Le(u"ab"_qs) + "c", true, u"ab"_qs},
        {QByteArray("\xFE\xFF\0a", 4), false, u""_qs},
        {QByteArray("\xFF\xFE\0\0a\0\0\0", 8), false, u""_qs},
        {{}, true, u""_qs},
    };
    for (const auto& c : cases) {
        QString text = u"stale"_qs;
        EXPECT_EQ(bytesToUnicode(text, c.bytes), c.ok) << c.bytes.toHex().toStdString();
        EXPECT_EQ(text, c.text) << c.bytes.toHex().toStdString();
    }
}

// ---------------------------------------------------------------- the instance's temporary folder

namespace {

// Has to match the per-user name that privateTempRoot builds, since tests plant folders and links
// under it beforehand; SetUp checks that they agree.
QString rootName()
{
    return u"Morvek-"_qs + QString::number(::getuid());
}

// Takes the place of the real removal: it deletes nothing and reports failure.
bool failingRemove(const QString&)
{
    return false;
}

// Gives each test a temp parent of its own, so that sweeps cannot reach the user's real temporary
// folder or what another test left.
class WideSLUnitTempFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        internal::setTempParent(dir.path());
        root = internal::privateTempRoot();
        // The root ends in "/", which is why the tests append names to it directly.
        ASSERT_EQ(root, dir.path() + u"/"_qs + rootName() + u"/"_qs);
    }
    void TearDown() override
    {
        // The real removal has to be back before the folder is closed, or a test that used
        // failingRemove would leave it on disk. The parent is reset last, once nothing under it is
        // in use.
        internal::setRemoveFolderFunction(nullptr);
        closeInstanceTempFolder();
        internal::setTempParent({});
    }

    // A folder as a crashed instance leaves it: its marker is there but nobody holds it.
    QString makeLeftFolder(const QString& name)
    {
        writeFile(root + name + u"/FolderId.ini"_qs, "Folder.Id=InstanceTemp\r\n");
        // A file in a subfolder, so that clearing the folder takes a recursive removal.
        writeFile(root + name + u"/sub/1234.pdf"_qs, "pdf");
        return root + name;
    }

    ScopedUi ui;
    // Deleted with the fixture, after TearDown has closed the instance folder inside it.
    QTemporaryDir dir;
    QString root;
};

// lstat does not follow links, so a link counts as existing even if its target is gone, and a link
// that should have stayed is not mistaken for its target.
bool exists(const QString& path)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

} // namespace

TEST_F(WideSLUnitTempFolder, MakesALockedFolderInAPrivatePerUserFolder)
{
    struct stat st
    {
    };
    ASSERT_EQ(::lstat(QFile::encodeName(root).constData(), &st), 0);
    // The mask includes the set-id and sticky bits, so the mode must be exactly 0700.
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    // With false the call only asks: it returns an empty path and creates nothing.
    QString folder;
    getInstanceTempFolder(folder, false);
    EXPECT_EQ(folder, u""_qs);
    getInstanceTempFolder(folder, true);
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_TRUE(folder.startsWith(root));
    const QString name = folder.mid(root.size());
    EXPECT_TRUE(QRegularExpression(u"^2024-03-05 InstanceTemp \\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\}/$"_qs)
                    .match(name)
                    .hasMatch())
        << name.toStdString();
    EXPECT_EQ(readFile(folder + u"FolderId.ini"_qs), "Folder.Id=InstanceTemp\r\n");
    // The lock belongs to this same process, and isLockedElsewhere must report it all the same.
    EXPECT_TRUE(platform::isLockedElsewhere(folder + u"FolderId.ini"_qs));
    QString again;
    getInstanceTempFolder(again, true);
    EXPECT_EQ(again, folder);

    closeInstanceTempFolder();
    EXPECT_FALSE(exists(folder));
    getInstanceTempFolder(again, false);
    EXPECT_EQ(again, u""_qs);
}

TEST_F(WideSLUnitTempFolder, RefusesAPerUserFolderThatIsALink)
{
    // Someone else's folder planted under the per-user name must never be used or emptied; a fresh private
    // folder of ours serves instead, and goes at the end.
    QTemporaryDir elsewhere;
    // Looks just like an orphan: matching name, marker present, nobody holding it. A sweep that
    // went through the link would delete it.
    writeFile(elsewhere.filePath(u"x InstanceTemp {A}/FolderId.ini"_qs), "Folder.Id=InstanceTemp\r\n");
    QTemporaryDir parent;
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere.path()).constData(),
                        QFile::encodeName(parent.filePath(rootName())).constData()),
              0);
    internal::setTempParent(parent.path());
    const QString fresh = internal::privateTempRoot();
    ASSERT_TRUE(fresh.startsWith(parent.filePath(rootName()) + u"-"_qs)) << fresh.toStdString();
    EXPECT_TRUE(platform::isPrivateFolder(QDir::cleanPath(fresh)));
    QString folder;
    getInstanceTempFolder(folder, true);
    EXPECT_TRUE(folder.startsWith(fresh));
    newTempFileName(folder, u".pdf"_qs);
    EXPECT_TRUE(folder.startsWith(fresh));
    EXPECT_TRUE(exists(elsewhere.filePath(u"x InstanceTemp {A}/FolderId.ini"_qs)));
    // One entry means that nothing was created behind the link either.
    EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 1);
    closeInstanceTempFolder();
    EXPECT_FALSE(exists(fresh));

    // A per-user folder of ours that others could enter is closed again.
    QTemporaryDir open;
    ASSERT_TRUE(QDir().mkdir(open.filePath(rootName())));
    // mkdir is subject to the umask, so chmod is needed to open the folder to everyone for
    // certain.
    ASSERT_EQ(::chmod(QFile::encodeName(open.filePath(rootName())).constData(), 0777), 0);
    internal::setTempParent(open.path());
    ASSERT_FALSE(internal::privateTempRoot().isEmpty());
    struct stat st
    {
    };
    ASSERT_EQ(::lstat(QFile::encodeName(open.filePath(rootName())).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

// Another local user who made the per-user folder first leaves the program a fresh folder of its own, not none.
TEST_F(WideSLUnitTempFolder, AnotherUsersPerUserFolderGivesAFreshOne)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "giving the folder to another user needs the superuser";
    QTemporaryDir parent;
    const QString theirs = parent.filePath(rootName());
    ASSERT_TRUE(QDir().mkdir(theirs));
    ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), 65534, 65534), 0);
    internal::setTempParent(parent.path());
    QString folder;
    getInstanceTempFolder(folder, true);
    ASSERT_FALSE(folder.isEmpty());
    // Asked after the folder was made: the fresh root has to stay the same between calls, or the
    // folder would not lie under it.
    const QString fresh = internal::privateTempRoot();
    EXPECT_TRUE(folder.startsWith(fresh));
    // The slash matters. A fresh root is named like the refused one plus "-" and more, so the bare
    // path would be a prefix of it too.
    EXPECT_FALSE(folder.startsWith(theirs + u"/"_qs));
    EXPECT_TRUE(platform::isPrivateFolder(QDir::cleanPath(fresh)));
    EXPECT_TRUE(QDir(theirs).isEmpty());
}

// An orphan is removed only if it is a real folder, has "InstanceTemp" in its name and contains a
// marker that nobody locks. Each folder set up here except the crashed one fails exactly one of
// these conditions.
TEST_F(WideSLUnitTempFolder, RemovesOnlyFoldersThatNoInstanceHolds)
{
    QTemporaryDir outside;
    writeFile(outside.filePath(u"keep.txt"_qs), "keep");
    writeFile(outside.filePath(u"y InstanceTemp {B}/FolderId.ini"_qs), "Folder.Id=InstanceTemp\r\n");

    const QString crashed = makeLeftFolder(u"2024-03-01 InstanceTemp {CRASHED}"_qs);
    // A link inside the orphan that leads out of it. Removal must delete the link itself and not
    // descend, which keep.txt shows below.
    ASSERT_EQ(::symlink(QFile::encodeName(outside.path()).constData(),
                        QFile::encodeName(crashed + u"/sub/link"_qs).constData()),
              0);
    const QString held = makeLeftFolder(u"2024-03-02 InstanceTemp {HELD}"_qs);
    // Plays another running instance by locking the marker from within this process.
    platform::ExclusiveFile holder;
    ASSERT_EQ(holder.open(held + u"/FolderId.ini"_qs, false), platform::ExclusiveFile::OpenResult::Ok);
    writeFile(root + u"2024-03-03 InstanceTemp {NOMARKER}/a.tmp"_qs, "a");
    // Has a free marker, but its name is not that of an instance folder.
    const QString other = makeLeftFolder(u"Unrelated"_qs);
    ASSERT_EQ(::symlink(QFile::encodeName(outside.filePath(u"y InstanceTemp {B}"_qs)).constData(),
                        QFile::encodeName(root + u"z InstanceTemp {LINK}"_qs).constData()),
              0);

    QString folder;
    // Making the instance folder also runs the sweep, so this one call stands for a program start.
    getInstanceTempFolder(folder, true);
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_FALSE(exists(crashed));
    EXPECT_TRUE(exists(held + u"/sub/1234.pdf"_qs));
    EXPECT_TRUE(exists(root + u"2024-03-03 InstanceTemp {NOMARKER}/a.tmp"_qs));
    EXPECT_TRUE(exists(other + u"/FolderId.ini"_qs));
    EXPECT_TRUE(exists(root + u"z InstanceTemp {LINK}"_qs));
    EXPECT_EQ(readFile(outside.filePath(u"keep.txt"_qs)), "keep");
    EXPECT_TRUE(exists(outside.filePath(u"y InstanceTemp {B}/FolderId.ini"_qs)));

    // Once its instance has ended, the held folder goes with the next start.
    holder.close();
    // Setting the parent again, even to the same path, makes this process start over. Otherwise
    // getInstanceTempFolder would return the folder it already has and sweep nothing.
    internal::setTempParent(dir.path());
    getInstanceTempFolder(folder, true);
    EXPECT_FALSE(exists(held));
}

TEST_F(WideSLUnitTempFolder, AFolderThatCannotBeRemovedKeepsAMarkerForTheNextStart)
{
    const QString left = makeLeftFolder(u"2024-03-01 InstanceTemp {LEFT}"_qs);
    // The damaged content shows that the marker is written anew after a failed removal, not merely
    // left in place. It also shows that a free marker is enough for a sweep, whatever it contains.
    writeFile(left + u"/FolderId.ini"_qs, "garbled");
    internal::setRemoveFolderFunction(failingRemove);
    QString folder;
    getInstanceTempFolder(folder, true);
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_EQ(readFile(left + u"/FolderId.ini"_qs), "Folder.Id=InstanceTemp\r\n");
    EXPECT_FALSE(platform::isLockedElsewhere(left + u"/FolderId.ini"_qs));

    // Closing fails in the same way. The folder stays, but its marker must be whole and unlocked
    // so that a later start can claim it.
    closeInstanceTempFolder();
    EXPECT_EQ(readFile(folder + u"FolderId.ini"_qs), "Folder.Id=InstanceTemp\r\n");
    EXPECT_FALSE(platform::isLockedElsewhere(folder + u"FolderId.ini"_qs));

    internal::setRemoveFolderFunction(nullptr);
    QString next;
    // The earlier folder was closed, so this is a fresh start, and its sweep clears both leftovers
    // now that removal works.
    getInstanceTempFolder(next, true);
    ASSERT_FALSE(next.isEmpty());
    EXPECT_FALSE(exists(left));
    EXPECT_FALSE(exists(folder));
}

TEST_F(WideSLUnitTempFolder, NewTempFileNamesAreFreeNamesInTheFolder)
{
    QString name;
    // No folder exists yet, so the call has to create it. 14:07:09 is 50829 seconds or 50829000
    // ms, and the counter is raised before use, giving 50829001.
    newTempFileName(name, u".pdf"_qs);
    QString folder;
    getInstanceTempFolder(folder, false);
    ASSERT_FALSE(folder.isEmpty());
    // The counter starts at the time of day in milliseconds (14:07:09 on the test clock).
    EXPECT_EQ(name, folder + u"50829001.pdf"_qs);
    // An extension without its dot is not used; ".tmp" takes its place, as it does for an empty
    // one.
    newTempFileName(name, u"pdf"_qs);
    EXPECT_EQ(name, folder + u"50829002.tmp"_qs);
    for (int n = 50829003; n < 50829006; ++n)
        writeFile(folder + QString::number(n) + u".tmp"_qs, "taken");
    // A dangling link also occupies its name: writing to it would create a file wherever it
    // points. So 50829006 is skipped like the three files before it.
    ASSERT_EQ(::symlink("/nonexistent", QFile::encodeName(folder + u"50829006.tmp"_qs).constData()), 0);
    newTempFileName(name, {});
    EXPECT_EQ(name, folder + u"50829007.tmp"_qs);

    for (int n = 50829008; n < 50829008 + 1000; ++n)
        ASSERT_TRUE(platform::createNewFile(folder + QString::number(n) + u".tmp"_qs));
    // With the next 1000 numbers taken the search gives up and returns an empty name, which
    // callers have to check for.
    newTempFileName(name, {});
    EXPECT_EQ(name, u""_qs);
}

namespace {
// The child's side of the two-process test, run in a forked process: reports its folder, then waits.
[[noreturn]] void runSecondInstance(int reportFd, int goFd, const QString& parent)
{
    // The fork copied the parent's state, so the child sets the temp parent itself before it asks
    // for a folder.
    internal::setTempParent(parent);
    QString folder;
    getInstanceTempFolder(folder, true);
    const QByteArray path = folder.toUtf8() + '\n';
    // The newline tells the parent's readLine where the path ends. _exit is used throughout
    // because a normal exit would run the clean-up inherited from the parent; the codes 2, 3 and 4
    // show in the parent's status check.
    if (folder.isEmpty() || ::write(reportFd, path.constData(), path.size()) != path.size())
        _exit(2);
    char command = 0;
    // Each command: run an orphan sweep as a starting instance would, then answer.
    while (::read(goFd, &command, 1) == 1 && command == 's') {
        // Called directly because this process already has its folder, and asking for it again
        // would not sweep.
        internal::removeOrphanFolders();
        if (::write(reportFd, "k", 1) != 1)
            _exit(3);
    }
    // 'c' ends the child like a crash: no clean-up, the kernel drops its lock.
    _exit(command == 'c' ? 0 : 4);
}

// Reads one byte at a time so that nothing after the newline is taken from the pipe; the answers
// to later commands stay there. If the child dies early, the read ends and the line is empty or
// cut short.
QByteArray readLine(int fd)
{
    QByteArray line;
    char c = 0;
    while (::read(fd, &c, 1) == 1 && c != '\n')
        line.append(c);
    return line;
}
} // namespace

TEST_F(WideSLUnitTempFolder, TwoRunningInstancesKeepTheirFoldersAndACrashedOneIsRemoved)
{
    int toParent[2];
    int toChild[2];
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(toChild), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // Each side closes the ends it does not use. Otherwise a read would never see the end of the
    // pipe after the other process is gone, because the reader itself would still hold it open for
    // writing.
    if (pid == 0) {
        ::close(toParent[0]);
        ::close(toChild[1]);
        runSecondInstance(toParent[1], toChild[0], dir.path());
    }
    ::close(toParent[1]);
    ::close(toChild[0]);

    // Blocks until the child has made and locked its folder, so the start below is certain to meet
    // a running instance.
    const QString childFolder = QString::fromUtf8(readLine(toParent[0]));
    ASSERT_TRUE(childFolder.startsWith(root)) << childFolder.toStdString();
    writeFile(childFolder + u"work.tmp"_qs, "child");

    // This instance starts while the other runs: the other's folder stays.
    QString ownFolder;
    getInstanceTempFolder(ownFolder, true);
    ASSERT_FALSE(ownFolder.isEmpty());
    EXPECT_NE(ownFolder, childFolder);
    EXPECT_TRUE(exists(childFolder + u"work.tmp"_qs));

    // The other sweeps while this one runs: this folder stays.
    writeFile(ownFolder + u"work.tmp"_qs, "parent");
    ASSERT_EQ(::write(toChild[1], "s", 1), 1);
    char answer = 0;
    // Waits for the child's answer, which it sends after its sweep; checking earlier could pass
    // before anything was swept.
    ASSERT_EQ(::read(toParent[0], &answer, 1), 1);
    EXPECT_TRUE(exists(ownFolder + u"work.tmp"_qs));
    EXPECT_TRUE(exists(childFolder + u"work.tmp"_qs));

    // The other crashes; the next start removes what it left.
    ASSERT_EQ(::write(toChild[1], "c", 1), 1);
    int status = 0;
    // The child must be gone before the sweep below, since the kernel releases its lock only when
    // it ends.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ::close(toParent[0]);
    ::close(toChild[1]);
    // The crash left the folder and its marker behind, so its later absence is the work of the
    // sweep.
    EXPECT_TRUE(exists(childFolder + u"FolderId.ini"_qs));

    internal::removeOrphanFolders();
    EXPECT_FALSE(exists(childFolder));
    EXPECT_TRUE(exists(ownFolder + u"work.tmp"_qs));
}
