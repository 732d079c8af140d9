/*
 * Keeps a list of UTF-16 strings with attached objects, converts between bytes and UTF-16 text,
 * and manages a temporary folder for the running instance. Text loaded into the list passes
 * through setTextStr, which picks a decoding from the byte order mark and hands the result to
 * splitLines, so each line enters through insertString and its change events. The conversion
 * functions keep no state: they handle numeric character references and find a code page from a
 * mark, a declared charset or a guess. The folder functions share the globals in the last part;
 * the folder is made on first demand, held by a locked marker file and removed by
 * closeInstanceTempFolder, which also runs at program end.
 */
#include "foundation/WideSLUnit.h"

#include "foundation/ErrorUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/ParamsUnit.h"
#include "foundation/SLUnit.h"
#include "foundation/WideSLUnitInternal.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/ExclusiveFile.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUuid>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using FileCtrl2::BOMType;

namespace {

// UTF-16LE bytes; an odd last byte is dropped.
QString utf16LeText(const char* bytes, qsizetype length)
{
    QString text;
    // The mask clears the lowest bit, so 7 bytes are read as 6. fromRawData does not copy, so the
    // bytes must stay alive until the conversion is done.
    BasicsUnit::bytesAsUtf16(QByteArray::fromRawData(bytes, length & ~qsizetype(1)), text);
    return text;
}

} // namespace

// ---------------------------------------------------------------- TWStringList

void TWStringList::changing()
{
    // Inside an update block the event stays silent; beginUpdate has already fired it once for the
    // whole block.
    if (m_updateCount == 0 && OnChanging)
        OnChanging(*this);
}

void TWStringList::changed()
{
    if (m_updateCount == 0 && OnChange)
        OnChange(*this);
}

void TWStringList::beginUpdate()
{
    // The event has to fire before the count rises, because changing() does nothing while the
    // count is above zero.
    if (m_updateCount == 0)
        changing();
    ++m_updateCount;
}

void TWStringList::endUpdate()
{
    // An endUpdate without its beginUpdate is ignored, so the count cannot go negative and silence
    // later events.
    if (m_updateCount == 0)
        return;
    // The count drops first, so that changed() sees zero and fires. Nested blocks thus give one
    // event, at the outermost end.
    if (--m_updateCount == 0)
        changed();
}

void TWStringList::setCapacity(int capacity)
{
    // The capacity never falls below the number of items, so a small or negative request cannot
    // cut the list.
    m_capacity = std::max(capacity, count());
    m_items.reserve(m_capacity);
}

void TWStringList::grow()
{
    // Small lists grow in fixed steps and large ones by a quarter: 0, 4, 8, 12, 28, 44, 60, 76,
    // 95. The step is at least 4, so an insertion after grow() has room.
    const int delta = m_capacity > 64 ? m_capacity / 4 : m_capacity > 8 ? 16 : 4;
    setCapacity(m_capacity + delta);
}

int TWStringList::addStringObject(const QString& text, TObject* object)
{
    // The count before the insertion is the index the new item gets, and inserting at that index
    // appends.
    const int index = count();
    insertString(index, text, object);
    return index;
}

void TWStringList::getString(QString& text, int index) const
{
    text = string(index);
}

QString TWStringList::string(int index) const
{
    // An index outside the list gives an empty string, and getString and get rely on that instead
    // of checking the index themselves.
    return index >= 0 && index < count() ? m_items.at(index).text : QString();
}

void TWStringList::insertString(int index, const QString& text, TObject* object)
{
    // An index equal to the count is allowed and appends; anything beyond is ignored without an
    // event.
    if (index < 0 || index > count())
        return;
    changing();
    if (count() >= m_capacity)
        grow();
    m_items.insert(index, Item{text, object});
    changed();
}

int TWStringList::indexOfString(const QString& text) const
{
    // The search is linear and answers the first match, so among duplicates the lowest index wins.
    const Qt::CaseSensitivity cs = m_caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (int i = 0; i < count(); ++i)
        if (QString::compare(m_items.at(i).text, text, cs) == 0)
            return i;
    return -1;
}

QByteArray TWStringList::get(int index) const
{
    return string(index).toUtf8();
}

void TWStringList::insert(int index, const AnsiString& text, TObject* object)
{
    insertString(index, BasicsUnit::toUnicode(text), object);
}

int TWStringList::add(const AnsiString& text, TObject* object)
{
    return addStringObject(BasicsUnit::toUnicode(text), object);
}

void TWStringList::put(int index, const AnsiString& text)
{
    if (index < 0 || index >= count())
        return;
    // The item is replaced by a deletion and an insertion, so its object is saved first and
    // attached again. The update block joins the two steps into one pair of events.
    TObject* const object = m_items.at(index).object;
    beginUpdate();
    deleteAt(index);
    insert(index, text, object);
    endUpdate();
}

TObject* TWStringList::getObject(int index) const
{
    return index >= 0 && index < count() ? m_items.at(index).object : nullptr;
}

void TWStringList::putObject(int index, TObject* object)
{
    if (index < 0 || index >= count())
        return;
    changing();
    // Just the pointer is exchanged; the object that was there before is not deleted here.
    m_items[index].object = object;
    changed();
}

void TWStringList::deleteAt(int index)
{
    if (index < 0 || index >= count())
        return;
    changing();
    m_items.removeAt(index);
    changed();
}

void TWStringList::exchange(int index1, int index2)
{
    if (index1 < 0 || index1 >= count() || index2 < 0 || index2 >= count())
        return;
    changing();
    m_items.swapItemsAt(index1, index2);
    changed();
}

void TWStringList::move(int curIndex, int newIndex)
{
    // newIndex is the position the item has after the move: moving 0 to 2 in A B C gives B C A.
    // Equal indexes return without an event.
    if (curIndex == newIndex || curIndex < 0 || curIndex >= count() || newIndex < 0 || newIndex >= count())
        return;
    changing();
    m_items.move(curIndex, newIndex);
    changed();
}

void TWStringList::clear()
{
    // Clearing an empty list fires no event and leaves a capacity reserved earlier as it is.
    if (count() == 0)
        return;
    changing();
    m_items.clear();
    // squeeze gives the memory back, so the recorded capacity returns to 0 as well and grow()
    // starts again from its smallest step.
    m_capacity = 0;
    m_items.squeeze();
    changed();
}

void TWStringList::addStrings(const TWStringList& other)
{
    const QList<Item> items = other.m_items; // shared copy: adding a list to itself stays finite
    beginUpdate();
    // Room for both lists is reserved at once, so the insertions below do not go through grow()
    // step by step.
    setCapacity(std::max(m_capacity, count() + static_cast<int>(items.size())));
    for (const Item& item : items)
        addStringObject(item.text, item.object);
    endUpdate();
}

void TWStringList::addStrings(const TQStringList& other)
{
    beginUpdate();
    for (int i = 0; i < other.count(); ++i)
        addStringObject(other.text(i), other.object(i));
    endUpdate();
}

void TWStringList::splitLines(const QString& text, bool joinLfCr)
{
    // CR, LF and CR LF each end a line; LF CR counts as one end only with joinLfCr. "a", LF, CR,
    // "b" then gives two lines, and without it three, the middle one empty.
    const qsizetype n = text.size();
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n') {
            ++i;
            continue;
        }
        addString(text.mid(start, i - start));
        // At the end of the text next is the null character, which matches neither half of a pair.
        const QChar next = i + 1 < n ? text.at(i + 1) : QChar();
        if ((c == u'\r' && next == u'\n') || (joinLfCr && c == u'\n' && next == u'\r'))
            ++i;
        // Skips the terminator, or its second half when the pair was joined above, and starts the
        // next line there.
        start = ++i;
    }
    // A terminator at the very end adds no empty line: "a" followed by LF is one line.
    if (start < n)
        addString(text.mid(start));
}

bool TWStringList::setTextStr(const AnsiString& text)
{
    beginUpdate();
    // The old lines go before the new bytes are judged, so a false result leaves an empty list.
    // Both steps lie in one update block and give one pair of events.
    clear();
    int markLength = 0;
    const BOMType mark = FileCtrl2::detectBomBytes(text.bytes.constData(), text.bytes.size(), markLength);
    const char* body = text.bytes.constData() + markLength;
    const qsizetype bodyLength = text.bytes.size() - markLength;
    bool ok = true;
    switch (mark) {
    case FileCtrl2::bomUTF8:
        // Malformed UTF-8 is refused as a whole; fromUtf8 would otherwise put replacement
        // characters into the lines unnoticed.
        ok = BasicsUnit::isValidUtf8(body, bodyLength);
        if (ok)
            splitLines(QString::fromUtf8(body, bodyLength), true);
        break;
    case FileCtrl2::bomUTF16LE:
        splitLines(utf16LeText(body, bodyLength), true);
        break;
    case FileCtrl2::bomUTF16BE:
    case FileCtrl2::bomUTF32LE:
    case FileCtrl2::bomUTF32BE:
        // Texts with these marks are not split here; decodeTextAuto can decode them.
        ok = false;
        break;
    default:
        // Without a mark the string's own code page decides, and LF CR counts as two line ends.
        splitLines(BasicsUnit::toUnicode(text), false);
        break;
    }
    endUpdate();
    return ok;
}

bool TWStringList::loadFromFile(const QString& name, int codePage)
{
    AnsiString text{{}, codePage};
    // A file that cannot be read leaves the list untouched, unlike a text that setTextStr refuses,
    // which empties it.
    if (FileCtrl2::readFileBytes(name, text.bytes) != rOk)
        return false;
    return setTextStr(text);
}

bool TWStringList::loadFromStream(QIODevice& stream, int codePage)
{
    if (!stream.isReadable())
        return false;
    return setTextStr(AnsiString{stream.readAll(), codePage});
}

namespace WideSLUnit {

// ---------------------------------------------------------------- character references

namespace {

constexpr int decimalDigits(unsigned v)
{
    // Five digits are enough, because the values passed are UTF-16 units of at most 65535.
    return v < 10 ? 1 : v < 100 ? 2 : v < 1000 ? 3 : v < 10000 ? 4 : 5;
}

void appendDecimal(char*& out, unsigned v)
{
    const int n = decimalDigits(v);
    // The remainder yields the last digit first, so the digits are stored from the back: 305
    // writes 5, 0, 3. No end mark is written, and the caller must have room for all the digits.
    for (int i = n - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + v % 10);
        v /= 10;
    }
    out += n;
}

// Reads the number of a reference starting just after "&#"; the number must run up to a ";". Answers the
// position after the ";" and the value, or -1 when the characters do not form a valid reference.
template <typename Ch> qsizetype readReference(const Ch* s, qsizetype pos, qsizetype end, unsigned& value)
{
    // A char byte above 127 may be negative and then becomes a huge unsigned value. That is
    // neither a digit nor ";", so it ends the number.
    auto ch = [&](qsizetype i) { return static_cast<unsigned>(s[i]); };
    bool hex = false;
    // Hexadecimal needs a lower-case x; a number starting with "X" has no digits for the loop
    // below and is refused.
    if (pos < end && ch(pos) == 'x') {
        hex = true;
        ++pos;
    }
    const qsizetype first = pos;
    unsigned v = 0;
    for (; pos < end; ++pos) {
        const unsigned c = ch(pos);
        unsigned d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            break;
        v = v * (hex ? 16 : 10) + d;
        // Tested after each digit, so v cannot overflow however long the number is. A reference
        // stands for one UTF-16 unit; a character beyond 0xFFFF takes two, one for each surrogate.
        if (v > 0xFFFF)
            return -1;
    }
    if (pos == first || pos >= end || ch(pos) != ';')
        return -1;
    value = v;
    return pos + 1;
}

// Appends literal 8-bit text; ASCII needs no code page and no temporary.
void appendBytes(QString& text, const char* bytes, qsizetype length, bool ascii, int codePage)
{
    if (length <= 0)
        return;
    if (ascii)
        text.append(QLatin1StringView(bytes, length));
    else
        text.append(BasicsUnit::decodeBytes(QByteArray(bytes, length), codePage));
}

// False means there was nothing to decode. The text is then empty after an early return, but holds
// the converted literals when a "&" began no valid reference, so callers must look at the result
// first.
bool decodeRefsBytes(const QByteArray& encoded, QString& text, int codePage)
{
    text.clear();
    const qsizetype n = encoded.size();
    if (n == 0)
        return false;
    const char* s = encoded.constData();
    // A leading mark declares the text encoded: it is dropped, and the answer is true even when no
    // reference follows.
    const bool marked = s[0] == RsMark;
    if (!marked && !encoded.contains('&'))
        return false;
    text.reserve(n);
    bool decoded = false;
    // start is the beginning of the literal run not yet appended. Runs are converted whole, so
    // multi-byte characters inside them stay together.
    qsizetype start = marked ? 1 : 0;
    bool ascii = true;
    for (qsizetype i = start; i < n;) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '&' && i + 1 < n && s[i + 1] == '#') {
            unsigned value = 0;
            const qsizetype next = readReference(s, i + 2, n, value);
            if (next >= 0) {
                // In "a&#65;b" the run "a" is appended first, then "A" for 65; start moves to 6,
                // and "b" is appended after the loop.
                appendBytes(text, s + start, i - start, ascii, codePage);
                text.append(QChar(static_cast<char16_t>(value)));
                decoded = true;
                i = start = next;
                ascii = true;
                continue;
            }
        }
        // One byte above ASCII sends the whole current run through the code page; the flag is set
        // again after each reference. A "&" that begins no valid reference simply stays in the
        // run.
        if (c >= 0x80)
            ascii = false;
        ++i;
    }
    appendBytes(text, s + start, n - start, ascii, codePage);
    return marked || decoded;
}

} // namespace

// True means the output holds references; false means it is the plain text, one byte per
// character, or empty for an empty text.
bool encodeCharRefs(const QString& text, const QByteArray& extraChars, const QByteArray& keepChars, QByteArray& encoded,
                    bool markWithRs)
{
    encoded.clear();
    if (text.isEmpty())
        return false;
    std::array<bool, 256> needs{};
    for (int c = 0; c < 256; ++c)
        needs[c] = c < 32 || c >= 128;
    for (char c : extraChars)
        needs[static_cast<unsigned char>(c)] = true;
    // Applied last, so a character in both lists is kept. Characters 128 to 255 can be kept as
    // single bytes this way too.
    for (char c : keepChars)
        needs[static_cast<unsigned char>(c)] = false;
    auto needsRef = [&](char16_t u) { return u >= 256 || needs[u]; };

    const char16_t* s = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    qsizetype first = 0;
    while (first < n && !needsRef(s[first]))
        ++first;
    // With nothing to replace, no mark is written even if markWithRs is set, and a false answer
    // tells the caller so.
    if (first == n) {
        // Kept units are all below 256, so each is its own byte.
        encoded = text.toLatin1();
        return false;
    }

    // The exact size is computed first and must agree with the writing loop, which checks no
    // bounds. A reference takes 3 bytes besides its digits: "a" followed by character 233 needs 1
    // + 6 bytes, and one more with the mark.
    qsizetype length = (markWithRs ? 1 : 0) + first;
    for (qsizetype i = first; i < n; ++i)
        length += needsRef(s[i]) ? 3 + decimalDigits(s[i]) : 1;
    encoded.resize(length);
    char* out = encoded.data();
    if (markWithRs)
        *out++ = RsMark;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = s[i];
        if (!needsRef(u)) {
            *out++ = static_cast<char>(u);
            continue;
        }
        *out++ = '&';
        *out++ = '#';
        appendDecimal(out, u);
        *out++ = ';';
    }
    return true;
}

void encodeAmpRefs(QByteArray& encoded, const QString& text)
{
    // With "&" itself encoded, a text that looks like a reference survives the round trip: "&#65;"
    // is stored as "&#38;#65;" and decodes to "&#65;" again.
    encodeCharRefs(text, "&", {}, encoded, false);
}

bool decodeCharRefs(const QByteArray& encoded, QString& text)
{
    return decodeRefsBytes(encoded, text, CP_ACP);
}

// Answers 1 when decoded, 0 when there was nothing to decode and -1 when the text needs another
// decoder. out may be s itself and needs room for n bytes. outLength is set only with 1; after -1
// the start of out may already be overwritten.
int decodeCharRefsToUtf8(const char* s, qsizetype n, char* out, qsizetype& outLength)
{
    if (n == 0)
        return 0;
    const bool marked = s[0] == RsMark;
    if (!marked) {
        // Most stored texts are short and plain: one look at each byte settles them. A byte above ASCII fails
        // the text wherever it stands, as the walk below would when it reached it.
        bool ampersand = false;
        for (qsizetype i = 0; i < n; ++i) {
            const auto c = static_cast<unsigned char>(s[i]);
            if (c >= 0x80)
                return -1;
            ampersand |= c == '&';
        }
        if (!ampersand)
            return 0;
    }
    // Written from the front: every reference is longer than its UTF-8 bytes, so out never overtakes s.
    qsizetype o = 0;
    bool decoded = false;
    for (qsizetype i = marked ? 1 : 0; i < n;) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80)
            return -1;
        if (c == '&' && i + 1 < n && s[i + 1] == '#') {
            unsigned value = 0;
            const qsizetype next = readReference(s, i + 2, n, value);
            if (next >= 0) {
                // Half a surrogate pair has no UTF-8 form of its own, so the whole text is
                // refused. The decoders with a QString result take such halves one by one.
                if (value >= 0xD800 && value <= 0xDFFF)
                    return -1;
                if (value < 0x80) {
                    out[o++] = static_cast<char>(value);
                } else if (value < 0x800) {
                    // Two bytes carry 5 and 6 bits: 233 gives C3 A9.
                    out[o++] = static_cast<char>(0xC0 | (value >> 6));
                    out[o++] = static_cast<char>(0x80 | (value & 0x3F));
                } else {
                    // Three bytes carry 4, 6 and 6 bits: 8364 gives E2 82 AC.
                    out[o++] = static_cast<char>(0xE0 | (value >> 12));
                    out[o++] = static_cast<char>(0x80 | ((value >> 6) & 0x3F));
                    out[o++] = static_cast<char>(0x80 | (value & 0x3F));
                }
                decoded = true;
                i = next;
                continue;
            }
        }
        out[o++] = static_cast<char>(c);
        ++i;
    }
    // A "&" was there but no valid reference, so the source bytes already are the result.
    if (!marked && !decoded)
        return 0;
    outLength = o;
    return 1;
}

// The same walk as decodeRefsBytes, but the literals are UTF-16 already and are copied without a
// code page.
bool decodeCharRefsW(const QString& encoded, QString& text)
{
    text.clear();
    const qsizetype n = encoded.size();
    if (n == 0)
        return false;
    const char16_t* s = reinterpret_cast<const char16_t*>(encoded.constData());
    const bool marked = s[0] == RsMark;
    if (!marked && !encoded.contains(QLatin1Char('&')))
        return false;
    text.reserve(n);
    bool decoded = false;
    qsizetype start = marked ? 1 : 0;
    for (qsizetype i = start; i < n;) {
        if (s[i] == u'&' && i + 1 < n && s[i + 1] == u'#') {
            unsigned value = 0;
            const qsizetype next = readReference(s, i + 2, n, value);
            if (next >= 0) {
                text.append(QStringView(s + start, i - start));
                // The two halves of a surrogate pair come as separate references and form the
                // character again once they stand side by side.
                text.append(QChar(static_cast<char16_t>(value)));
                decoded = true;
                i = start = next;
                continue;
            }
        }
        ++i;
    }
    text.append(QStringView(s + start, n - start));
    return marked || decoded;
}

void decodeCharRefsOrConvert(const AnsiString& encoded, QString& text)
{
    // Literal characters are widened through the string's own code page (the system's for untagged text).
    if (!decodeRefsBytes(encoded.bytes, text, encoded.codePage))
        text = BasicsUnit::toUnicode(encoded);
}

// ---------------------------------------------------------------- encodings

int codePageFromName(const QByteArray& name)
{
    const QByteArray n = BasicsUnit::upperCaseFast(BasicsUnit::trimBlanks(name));
    // The digits from pos up to the first other character; 0 when there are none, -1 when too many.
    auto numberAt = [&](qsizetype pos) {
        int value = 0;
        for (; pos < n.size() && n[pos] >= '0' && n[pos] <= '9'; ++pos) {
            value = value * 10 + (n[pos] - '0');
            // Stopping here keeps the value from overflowing on a long row of digits.
            if (value > 0xFFFF)
                return -1;
        }
        return value;
    };
    if (n.startsWith("ISO-8859-")) {
        const int part = numberAt(9);
        // The digit test is needed because numberAt also answers 0 when there is no number.
        // "ISO-8859-1" gives 28591, "ISO-8859-15" gives 28605, and a name without a number gives 0
        // for unknown.
        return n.size() > 9 && n[9] >= '0' && n[9] <= '9' && part >= 0 ? 28590 + part : 0;
    }
    if (n == "UTF-7")
        return 65000;
    if (n == "UTF-8")
        return CP_UTF8;
    if (n == "UTF-16")
        return CP_UTF16LE;
    if (n.startsWith("WINDOWS-"))
        return std::max(numberAt(8), 0);
    return 0;
}

void findDeclaredCharset(QByteArray& name, const QByteArray& bytes)
{
    name.clear();
    // Only the first 4000 bytes are searched, so a declaration further on is not found.
    const qsizetype scan = std::min<qsizetype>(bytes.size(), 4000);
    QByteArray text;
    text.reserve(scan);
    for (qsizetype i = 0; i < scan; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        // Blanks, line ends, control and zero bytes are dropped and letters made upper case, so
        // that charset = "utf-8" is found as CHARSET="UTF-8".
        if (c >= 33)
            text.append(static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c));
    }
    qsizetype from = 0;
    while (text.size() - from > 9) {
        // CHARSET= is looked for first, so it wins over an ENCODING= that stands earlier in the
        // text. from moves past each key that was tried, which ends the loop.
        qsizetype at = text.indexOf("CHARSET=", from);
        qsizetype keyLength = 8;
        if (at < 0) {
            at = text.indexOf("ENCODING=", from);
            keyLength = 9;
        }
        if (at < 0)
            return;
        from = at + keyLength;
        // Twenty characters hold an opening quote and the name. From "UTF-8"> with its quotes,
        // first stops at 1 and last at 6, which leaves UTF-8.
        QByteArray candidate = text.mid(from, 20);
        qsizetype first = 0;
        while (first < candidate.size() &&
               (candidate[first] == ' ' || candidate[first] == '"' || candidate[first] == '\''))
            ++first;
        qsizetype last = first;
        while (last < candidate.size() &&
               (candidate[last] == '-' || (candidate[last] >= '0' && candidate[last] <= '9') ||
                (candidate[last] >= 'A' && candidate[last] <= 'Z')))
            ++last;
        candidate = candidate.mid(first, last - first);
        // A value with another beginning is passed over, and the search goes on with the next key.
        if (candidate.startsWith("ISO-") || candidate.startsWith("WINDOWS-") || candidate.startsWith("UTF-")) {
            name = candidate;
            return;
        }
    }
}

bool looksLikeUtf8(const QByteArray& bytes)
{
    // A guess and no validation: one lead byte followed by a continuation byte is enough, as in C3
    // A9. Pure ASCII answers false, and so does a single accented Latin-1 letter between ASCII
    // letters.
    for (qsizetype i = 0; i + 1 < bytes.size(); ++i)
        if (static_cast<unsigned char>(bytes[i]) >= 0xC0 && (static_cast<unsigned char>(bytes[i + 1]) & 0xC0) == 0x80)
            return true;
    return false;
}

namespace {

int codePageOfMark(BOMType mark)
{
    switch (mark) {
    case FileCtrl2::bomUTF8:
        return CP_UTF8;
    case FileCtrl2::bomUTF16LE:
        return CP_UTF16LE;
    case FileCtrl2::bomUTF16BE:
        return 1201;
    case FileCtrl2::bomUTF32LE:
        return 12000;
    case FileCtrl2::bomUTF32BE:
        return 12001;
    default:
        return 0;
    }
}

int declaredCodePage(const QByteArray& bytes)
{
    QByteArray name;
    findDeclaredCharset(name, bytes);
    // An unknown name gives 0 just like a missing one, so the callers go on to their guess.
    return name.isEmpty() ? 0 : codePageFromName(name);
}

} // namespace

int detectCodePage(const QByteArray& bytes)
{
    int markLength = 0;
    // The order matters: a mark outweighs a declared charset, and that outweighs the guess from
    // the bytes. 0 means no finding and falls through to the next step.
    if (const int cp = codePageOfMark(FileCtrl2::detectBomBytes(bytes.constData(), bytes.size(), markLength)))
        return cp;
    if (const int cp = declaredCodePage(bytes))
        return cp;
    return looksLikeUtf8(bytes) ? CP_UTF8 : CP_ACP;
}

void decodeCodePage(QString& text, const QByteArray& bytes, int codePage)
{
    text = BasicsUnit::decodeBytes(bytes, codePage);
}

void decodeTextAuto(QString& text, const QByteArray& bytes)
{
    int markLength = 0;
    // Follows the order of detectCodePage, but decodes as well and leaves the mark out of the
    // text.
    const BOMType mark = FileCtrl2::detectBomBytes(bytes.constData(), bytes.size(), markLength);
    if (mark == FileCtrl2::bomUTF8 || mark == FileCtrl2::bomUTF16LE) {
        bytesToUnicode(text, bytes);
        return;
    }
    // Big-endian and UTF-32 texts are decoded by their mark rather than misread as 8-bit text.
    if (const int cp = codePageOfMark(mark)) {
        text = BasicsUnit::decodeBytes(bytes.mid(markLength), cp);
        return;
    }
    if (const int cp = declaredCodePage(bytes)) {
        decodeCodePage(text, bytes, cp);
        return;
    }
    decodeCodePage(text, bytes, looksLikeUtf8(bytes) ? CP_UTF8 : CP_ACP);
}

bool bytesToUnicode(QString& text, const QByteArray& bytes)
{
    text.clear();
    int markLength = 0;
    switch (FileCtrl2::detectBomBytes(bytes.constData(), bytes.size(), markLength)) {
    case FileCtrl2::bomUTF8:
        // The bytes are not validated here as they are in setTextStr; malformed sequences become
        // replacement characters.
        text = QString::fromUtf8(bytes.constData() + markLength, bytes.size() - markLength);
        return true;
    case FileCtrl2::bomUTF16BE:
    case FileCtrl2::bomUTF32LE:
    case FileCtrl2::bomUTF32BE:
        return false;
    default:
        // Bytes without a mark are taken as UTF-16LE too, not as 8-bit text, so callers must know
        // what they pass. The other marks answer false with an empty text.
        text = utf16LeText(bytes.constData() + markLength, bytes.size() - markLength);
        return true;
    }
}

// ---------------------------------------------------------------- the instance's temporary folder

namespace {

const QByteArray InstanceIdText = "Folder.Id=InstanceTemp\r\n";
const QString IdFileName = QStringLiteral("FolderId.ini");
// Has to match the names getInstanceTempFolder builds; otherwise removeOrphanFolders would not
// find the folders left behind.
const QString FolderPattern = QStringLiteral("*InstanceTemp {*");

QString g_tempParent;
// Ends with a slash, so names can be appended directly; empty until privateTempRoot has settled on
// a folder.
QString g_tempRoot;
// The per-user folder was not ours and a fresh one was made instead: it goes at program end.
bool g_freshRoot = false;
bool g_noFolderShown = false;
QString g_instanceFolder;
// Kept open as long as the instance folder is in use. Its lock is what tells other starts that the
// folder is not an orphan.
std::unique_ptr<platform::ExclusiveFile> g_idFile;
qint64 g_nameCounter = 0;

QByteArray nativeName(const QString& path)
{
    return QFile::encodeName(path);
}

// Only a direct entry of the per-user folder can be removed, so no name leads outside it.
bool removeFolderInRoot(const QString& name)
{
    return !g_tempRoot.isEmpty() && FileCtrl2::removeTreeInFolder(g_tempRoot, name);
}

// Removals go through this pointer, so setRemoveFolderFunction can put another function in place.
internal::RemoveFolderFunction g_removeFolder = removeFolderInRoot;

// Leaves a folder that could not be removed with an unlocked marker, so that a later start removes it.
void markForLaterRemoval(const QString& folderPath)
{
    // The failed removal may already have deleted the marker, and removeOrphanFolders passes over
    // a folder whose marker it cannot open.
    platform::ExclusiveFile marker;
    if (marker.open(folderPath + u'/' + IdFileName, true) == platform::ExclusiveFile::OpenResult::Ok)
        marker.writeAll(InstanceIdText);
}

void forgetInstanceFolder()
{
    // The lock and the name go together, so no folder counts as current without its lock. The
    // folder on disk is not removed here.
    g_idFile.reset();
    g_instanceFolder.clear();
}

QString folderNameOf(const QString& folderWithSlash)
{
    return QDir(folderWithSlash).dirName();
}

// Program end.
struct Finaliser
{
    // Defined after the globals above, this object is destroyed before them, so the names and the
    // lock file still exist while the folder is removed.
    ~Finaliser() { closeInstanceTempFolder(); }
} g_finaliser;

} // namespace

namespace internal {

void setTempParent(const QString& parent)
{
    // The whole folder state starts afresh, so that the next request builds its root under the new
    // parent. Folders already made stay on disk.
    forgetInstanceFolder();
    g_tempParent = parent;
    g_tempRoot.clear();
    g_freshRoot = false;
    g_noFolderShown = false;
    g_nameCounter = 0;
}

RemoveFolderFunction setRemoveFolderFunction(RemoveFolderFunction function)
{
    const RemoveFolderFunction previous = g_removeFolder;
    // Null brings back the built-in removal; the previous function is returned so that the caller
    // can restore it.
    g_removeFolder = function ? function : removeFolderInRoot;
    return previous;
}

QString privateTempRoot()
{
    if (!g_tempRoot.isEmpty())
        return g_tempRoot;
    const QString parent =
        g_tempParent.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::TempLocation) : g_tempParent;
    if (parent.isEmpty())
        return {};
    // A shared temporary folder lets anyone plant names: the instance folders live in one that only this
    // user can enter, and an existing one counts only when it is a real folder of this user.
    const QString root = QDir::cleanPath(parent) + QStringLiteral("/Morvek-") + QString::number(::getuid());
    const QByteArray native = nativeName(root);
    // An existing folder is no error yet; the checks below decide whether it can be used.
    bool ok = ::mkdir(native.constData(), 0700) == 0 || errno == EEXIST;
    // O_NOFOLLOW refuses a link and O_DIRECTORY anything but a folder. The owner and mode are then
    // checked through the descriptor, so they belong to the folder that was opened even if the
    // name is exchanged meanwhile.
    const int fd = ok ? ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
    ok = fd >= 0;
    struct stat st
    {
    };
    ok = ok && ::fstat(fd, &st) == 0 && st.st_uid == ::getuid();
    // Our own folder may have been left with wider rights; it is used only once they are back to
    // 0700.
    if (ok && (st.st_mode & 07777) != 0700)
        ok = ::fchmod(fd, 0700) == 0;
    if (fd >= 0)
        ::close(fd);
    if (ok) {
        g_tempRoot = root + u'/';
        return g_tempRoot;
    }
    // Someone else took the usual name first (a folder of another user, a link): a fresh folder of ours with
    // a name nobody can guess serves this run instead.
    QByteArray fresh = native + "-XXXXXX";
    // mkdtemp creates the folder with mode 0700 and writes the chosen name over the six X in the
    // buffer. On failure nothing is remembered, so a later call tries again.
    if (!::mkdtemp(fresh.data()))
        return {};
    g_freshRoot = true;
    g_tempRoot = QFile::decodeName(fresh) + u'/';
    return g_tempRoot;
}

void removeOrphanFolders()
{
    const QString root = privateTempRoot();
    if (root.isEmpty())
        return;
    const QString own = g_instanceFolder.isEmpty() ? QString() : folderNameOf(g_instanceFolder);
    // NoSymLinks leaves out links, so only real folders with a matching name are considered.
    const QStringList names =
        QDir(root).entryList({FolderPattern}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden);
    for (const QString& name : names) {
        if (name == own)
            continue;
        // Holding the marker's lock while removing keeps a starting instance from taking the folder meanwhile;
        // an instance that is running holds it, so the open is refused.
        platform::ExclusiveFile marker;
        if (marker.open(root + name + u'/' + IdFileName, false) != platform::ExclusiveFile::OpenResult::Ok ||
            !marker.isStillAtPath())
            continue;
        if (!g_removeFolder(name)) {
            // A removal that stopped halfway may or may not have deleted the marker. One still in
            // place is written again; otherwise a new one is made, so a later start can try again.
            if (marker.isStillAtPath())
                marker.writeAll(InstanceIdText);
            else
                markForLaterRemoval(root + name);
        }
    }
}

} // namespace internal

void getInstanceTempFolder(QString& folder, bool create)
{
    folder.clear();
    // With create false this just reports the current folder, or an empty name, and touches
    // nothing on disk.
    if (!g_instanceFolder.isEmpty() || !create) {
        folder = g_instanceFolder;
        return;
    }
    const QString root = internal::privateTempRoot();
    if (root.isEmpty()) {
        // Word output and the office profile need the folder: say once why they fail.
        if (!g_noFolderShown) {
            g_noFolderShown = true;
            platform::plainMessage(ErrorUnit::getResultTextDetail(rCannotCreateFolder, QDir::tempPath()));
        }
        return;
    }
    internal::removeOrphanFolders();
    const QString date = platform::now().toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
    for (int attempt = 0; attempt < 10; ++attempt) {
        const QUuid guid = QUuid::createUuid();
        if (guid.isNull())
            return;
        const QString name = date + QStringLiteral(" InstanceTemp ") + guid.toString(QUuid::WithBraces).toUpper();
        // mkdir fails on an existing name, so the folder is surely new. A name already taken leads
        // to another GUID; any other error ends with an empty result.
        if (::mkdir(nativeName(root + name).constData(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            return;
        }
        auto marker = std::make_unique<platform::ExclusiveFile>();
        const auto opened = marker->open(root + name + u'/' + IdFileName, true);
        // Another start may have taken the new folder for an orphan and removed it before the lock was ours.
        if (opened != platform::ExclusiveFile::OpenResult::Ok || !marker->isStillAtPath()) {
            // Our marker is closed before the folder is removed.
            marker.reset();
            g_removeFolder(name);
            // These outcomes end the attempts and leave the result empty; otherwise the next pass
            // tries a new name.
            if (opened == platform::ExclusiveFile::OpenResult::Failed ||
                opened == platform::ExclusiveFile::OpenResult::Refused)
                return;
            continue;
        }
        marker->writeAll(InstanceIdText);
        // The globals are set only once the marker is locked and written, so a folder name that is
        // set means its lock is held.
        g_idFile = std::move(marker);
        g_instanceFolder = root + name + u'/';
        folder = g_instanceFolder;
        return;
    }
}

void newTempFileName(QString& name, const QString& ext)
{
    // The name stays empty when no folder can be had or no free name is found, so callers must
    // test it. The file itself is not created here.
    name.clear();
    QString folder;
    getInstanceTempFolder(folder, true);
    if (folder.isEmpty())
        return;
    // An extension counts only with its dot: ".pdf" is kept, while "pdf" gives ".tmp".
    const QString extension = ext.startsWith(u'.') ? ext : QStringLiteral(".tmp");
    // The count starts from the time of day and then only rises, so a name is not handed out twice
    // in a run even if its file was never created.
    if (g_nameCounter < 1)
        g_nameCounter = ParamsUnit::millisecondsSinceMidnight();
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QString candidate = folder + QString::number(++g_nameCounter) + extension;
        struct stat st
        {
        };
        // lstat does not follow links, so a dangling link counts as taken. Only ENOENT means the
        // name is free; after any other error the next number is tried.
        if (::lstat(nativeName(candidate).constData(), &st) != 0 && errno == ENOENT) {
            name = candidate;
            return;
        }
    }
}

void closeInstanceTempFolder()
{
    // A repeated call ends here, so closing early and again at program end does no harm.
    if (g_instanceFolder.isEmpty()) {
        forgetInstanceFolder();
        return;
    }
    // Copied first, because forgetInstanceFolder clears the global. That call also releases the
    // marker before the folder is removed.
    const QString folder = g_instanceFolder;
    forgetInstanceFolder();
    if (!g_removeFolder(folderNameOf(folder)))
        markForLaterRemoval(QDir::cleanPath(folder));
    else if (g_freshRoot && ::rmdir(nativeName(QDir::cleanPath(g_tempRoot)).constData()) == 0) {
        // rmdir succeeds only on an empty folder, so a fresh root that still holds something
        // stays. Once it is gone its name is forgotten, and a later request sets up a root anew.
        g_tempRoot.clear();
        g_freshRoot = false;
    }
}

} // namespace WideSLUnit
