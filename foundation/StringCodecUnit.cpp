/*
 * Turns text into the forms the stored data uses and back: a character shift by position,
 * hexadecimal with a checksum, the protected field built from these, and lists and lines split at
 * separators. A field is encoded through hexadecimal, checksum and an optional shift, and decoding
 * undoes these steps in reverse, so both sides must change together. The shift runs through two
 * look-up tables built on first use, one for each direction. The splitting functions mostly
 * shorten the caller's string as they take items from it.
 */
#include "foundation/StringCodecUnit.h"

#include "foundation/BasicsUnit.h"

#include <array>
#include <atomic>

namespace StringCodecUnit {

namespace {

std::atomic<uint32_t> g_protectedFieldMask{DefaultProtectedFieldMask};

// A single wrap is enough only while the largest shift, period - 1, is below size: 7 against 10
// for digits, 15 against 26 for letters. The period must also divide the 16 phases of ShiftTable.
struct ShiftClass
{
    uint8_t first;
    uint8_t size;
    uint8_t period; // the shift at position i is i mod period; a power of two
};

// Null for the bytes that never move, among them every byte of a multi-byte UTF-8 sequence.
const ShiftClass* shiftClassOf(uint8_t c)
{
    // A shifted byte stays in its class, which lets the backward table undo it. Bytes between the
    // classes, such as ':' and ';', do not move, so a scrambled list keeps its separators.
    static constexpr ShiftClass punctuation{0x20, 16, 8};
    static constexpr ShiftClass digits{'0', 10, 8};
    static constexpr ShiftClass upper{'A', 26, 16};
    static constexpr ShiftClass lower{'a', 26, 16};
    if (c >= 0x20 && c <= 0x2F)
        return &punctuation;
    if (c >= '0' && c <= '9')
        return &digits;
    if (c >= 'A' && c <= 'Z')
        return &upper;
    if (c >= 'a' && c <= 'z')
        return &lower;
    return nullptr;
}

// The shift of every byte at each of the 16 positions a period can be in: every stored value passes here when it
// is read, so a look-up replaces the class tests per byte.
using ShiftTable = std::array<std::array<uint8_t, 256>, 16>;
// Example: forward at phase 3, 'Z' has offset 25 + 3 = 28, which wraps to 2 and gives 'C';
// backward, 'C' has 2 - 3 = -1, which wraps to 25 and gives 'Z'. At phase 11 a digit moves by 11 &
// 7 = 3.
ShiftTable makeShiftTable(bool forward)
{
    ShiftTable table{};
    for (int phase = 0; phase < 16; ++phase)
        for (int c = 0; c < 256; ++c) {
            const ShiftClass* cls = shiftClassOf(static_cast<uint8_t>(c));
            if (!cls) {
                table[static_cast<size_t>(phase)][static_cast<size_t>(c)] = static_cast<uint8_t>(c);
                continue;
            }
            const int step = phase & (cls->period - 1);
            int offset = c - cls->first + (forward ? step : -step);
            if (offset >= cls->size)
                offset -= cls->size;
            else if (offset < 0)
                offset += cls->size;
            table[static_cast<size_t>(phase)][static_cast<size_t>(c)] = static_cast<uint8_t>(cls->first + offset);
        }
    return table;
}

// from and to may be the same bytes.
void shiftCopy(const char* from, qsizetype n, char* to, bool forward)
{
    static const ShiftTable forwardTable = makeShiftTable(true);
    static const ShiftTable backwardTable = makeShiftTable(false);
    const ShiftTable& table = forward ? forwardTable : backwardTable;
    // Positions count from 1, so "A1 " becomes "B3#" and the sixteenth byte stays. Text must be
    // unscrambled from the start it was scrambled from; a piece can be taken out of the middle
    // only at a multiple of 16 bytes.
    for (qsizetype i = 0; i < n; ++i)
        to[i] = static_cast<char>(table[static_cast<size_t>((i + 1) & 15)][static_cast<uint8_t>(from[i])]);
}

void shiftInPlace(char* p, qsizetype n, bool forward)
{
    shiftCopy(p, n, p, forward);
}

// data() detaches a shared array first, so other copies keep their bytes; scrambleText relies on
// this for its argument.
void shiftInPlace(QByteArray& text, bool forward)
{
    shiftInPlace(text.data(), text.size(), forward);
}

// Example: "A" gives 27 + 65 = 92, or 0x5C, and the XOR makes it 0x09. The sum wraps at 256.
uint8_t checksumOf(const char* data, qsizetype length)
{
    uint8_t sum = 27;
    for (qsizetype i = 0; i < length; ++i)
        sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(data[i]));
    return sum ^ 0x55;
}

QByteArray hexOfNumber(uint32_t value, int digits)
{
    return QByteArray::number(value, 16).toUpper().rightJustified(digits, '0');
}

// The item as a list appends it: leading ";" dropped, cut before the next ";".
QByteArray normalisedListItem(const QByteArray& item)
{
    qsizetype start = 0;
    while (start < item.size() && item[start] == ';')
        ++start;
    const qsizetype end = item.indexOf(';', start);
    return item.mid(start, end < 0 ? -1 : end - start);
}

// Without a separator the whole text is the head and text becomes empty, which ends a loop that
// runs until then. Such a loop gets no empty item after a final separator: "a;" gives just "a".
template <typename Str, typename Ch> Str splitAtCharT(Str& text, Ch ch)
{
    const qsizetype pos = text.indexOf(ch);
    if (pos < 0) {
        Str head = text;
        text = Str();
        return head;
    }
    Str head = text.left(pos);
    text.remove(0, pos + 1);
    return head;
}

template <typename Str, typename Ch> Str unquoted(const Str& inner, Ch quote)
{
    Str doubled;
    doubled.append(quote);
    doubled.append(quote);
    Str single;
    single.append(quote);
    Str result = inner;
    result.replace(doubled, single);
    return result;
}

template <typename Str, typename Ch> Str takeQuotedItemT(Str& text, Ch delimiter)
{
    if (text.isEmpty())
        return Str();
    const Ch first = text.at(0);
    if (first != Ch('"') && first != Ch('\''))
        return splitAtCharT(text, delimiter);

    Str closing;
    closing.append(first);
    closing.append(delimiter);
    // Example with ';': in "a;b";c the closing pair is at index 4, so the item is a;b and c is
    // left. Starting at 1 steps over the opening quote, which a delimiter may follow directly, as
    // in ";";c.
    const qsizetype end = text.indexOf(closing, 1);
    if (end < 0) {
        Str inner = text.mid(1);
        if (inner.endsWith(first))
            inner.chop(1);
        text = Str();
        return unquoted(inner, first);
    }
    Str item = unquoted(text.mid(1, end - 1), first);
    text.remove(0, end + 2);
    return item;
}

} // namespace

// ---------------------------------------------------------------- character shift

QByteArray scrambleText(const QByteArray& text)
{
    QByteArray result = text;
    shiftInPlace(result, true);
    return result;
}

QByteArray unscrambleText(const QByteArray& text)
{
    QByteArray result = text;
    shiftInPlace(result, false);
    return result;
}

void unscrambleInPlace(QByteArray& text)
{
    shiftInPlace(text, false);
}

void unscrambleInPlace(char* text, qsizetype length)
{
    shiftInPlace(text, length, false);
}

void unscrambleInto(const char* text, qsizetype length, char* out)
{
    shiftCopy(text, length, out, false);
}

// ---------------------------------------------------------------- hexadecimal and checksum

QByteArray textToHex(const QByteArray& text)
{
    return text.toHex().toUpper();
}

QByteArray hexToText(const QByteArray& digits, qsizetype count)
{
    if (count < 2 || count % 2 != 0 || count > digits.size())
        return {};
    // Every line of the history passes here: a table instead of a test per digit.
    static const std::array<int8_t, 256> values = [] {
        std::array<int8_t, 256> t{};
        t.fill(-1);
        for (int d = 0; d < 10; ++d)
            t[static_cast<size_t>('0' + d)] = static_cast<int8_t>(d);
        for (int d = 0; d < 6; ++d) {
            t[static_cast<size_t>('A' + d)] = static_cast<int8_t>(10 + d);
            t[static_cast<size_t>('a' + d)] = static_cast<int8_t>(10 + d);
        }
        return t;
    }();
    QByteArray result(count / 2, Qt::Uninitialized);
    const auto* in = reinterpret_cast<const unsigned char*>(digits.constData());
    char* out = result.data();
    for (qsizetype i = 0; i < count; i += 2) {
        const int hi = values[in[i]];
        const int lo = values[in[i + 1]];
        // An invalid digit is -1 and the OR keeps its sign bit, so one test covers both digits.
        // One bad pair discards the whole result.
        if ((hi | lo) < 0)
            return {};
        out[i / 2] = static_cast<char>(hi * 16 + lo);
    }
    return result;
}

QByteArray appendChecksum(const QByteArray& text)
{
    if (text.isEmpty())
        return {};
    return text + hexOfNumber(checksumOf(text.constData(), text.size()), 2);
}

// Example: "A09" holds the checksum 9 of "A" and becomes "A". The last two characters are removed
// even when the check fails.
bool checkAndStripChecksum(QByteArray& text)
{
    if (text.isEmpty())
        return true;
    if (text.size() == 1)
        return false;
    const qsizetype rest = text.size() - 2;
    const int stored = BasicsUnit::hexByte(text.constData() + rest);
    text.truncate(rest);
    return stored >= 0 && stored == checksumOf(text.constData(), text.size());
}

// ---------------------------------------------------------------- protected field

uint32_t protectedFieldMask()
{
    return g_protectedFieldMask.load();
}

void setProtectedFieldMask(uint32_t mask)
{
    g_protectedFieldMask.store(mask);
}

// The checksum covers the masked number and the digits, and the shift comes last, over the
// checksum too. Example with a mask of 0: owner 1 and "A" give 00000001, 41 and the checksum 54,
// so 000000014154 before the shift.
QByteArray encodeProtectedField(uint32_t ownerNumber, const QByteArray& text, bool shift)
{
    if (text.isEmpty())
        return {};
    QByteArray result = appendChecksum(hexOfNumber(ownerNumber ^ protectedFieldMask(), 8) + textToHex(text));
    if (shift)
        shiftInPlace(result, true);
    return result;
}

bool decodeProtectedField(uint32_t ownerNumber, QByteArray& text, bool shifted)
{
    if (text.isEmpty())
        return true;
    // Eight digits of owner number and two of checksum are the least a field can have; the
    // eight-digit read below depends on this.
    if (text.size() < 10)
        return false;
    if (shifted)
        unscrambleInPlace(text);
    if (!checkAndStripChecksum(text))
        return false;
    if (ownerNumber != 0) {
        // Digits that are not hexadecimal count as all bits set, which no owner can match after the mask.
        const uint32_t stored = static_cast<uint32_t>(BasicsUnit::hexToIntN(text.constData(), 8));
        if ((stored ^ protectedFieldMask()) != ownerNumber)
            return false;
    }
    // A field of just an owner number is accepted as empty text, though encodeProtectedField turns
    // empty text into an empty field instead.
    if (text.size() == 8) {
        text.clear();
        return true;
    }
    text = hexToText(text.mid(8), text.size() - 8);
    return !text.isEmpty();
}

// ---------------------------------------------------------------- ";"-separated lists

bool semicolonListHas(const QByteArray& item, const QByteArray& list)
{
    // The added separators make only whole items match: "b" is not found in "ab;c". An empty item
    // counts as present in an empty list.
    return (';' + list + ';').contains(';' + item + ';');
}

void semicolonListAppend(QByteArray& list, const QByteArray& item)
{
    const QByteArray clean = normalisedListItem(item);
    if (clean.isEmpty())
        return;
    if (!list.isEmpty() && !list.endsWith(';'))
        list += ';';
    list += clean;
}

// The item is cleaned before the look-up, so ";a" is recognised as an "a" already in the list.
bool semicolonListAdd(QByteArray& list, const QByteArray& item)
{
    const QByteArray clean = normalisedListItem(item);
    if (clean.isEmpty() || semicolonListHas(clean, list))
        return false;
    semicolonListAppend(list, clean);
    return true;
}

// Takes out each equal item. Example: removing "b" from "a;b;" leaves "a" and an empty item,
// joined as "a;", and the final ";" is dropped.
void semicolonListRemove(QByteArray& list, const QByteArray& item)
{
    QByteArray clean = item;
    clean.replace(";", "");
    QList<QByteArray> items = list.split(';');
    items.removeAll(clean);
    list = items.join(';');
    if (list.endsWith(';'))
        list.chop(1);
}

void semicolonListToStrings(const QByteArray& list, QStringList& strings)
{
    strings.clear();
    if (list.isEmpty())
        return;
    QList<QByteArray> items = list.split(';');
    // A final ";" makes split add an empty item. Only that one goes; those further in stay, so
    // "a;;b;" gives "a", "" and "b".
    if (items.last().isEmpty())
        items.removeLast();
    strings.reserve(items.size());
    for (const QByteArray& item : items)
        strings.append(BasicsUnit::decodeBytes(item, CP_UTF8));
}

QByteArray stringsToSemicolonList(const QStringList& strings)
{
    return BasicsUnit::encodeText(strings.join(QLatin1Char(';')), CP_UTF8);
}

// ---------------------------------------------------------------- splitting

QByteArray splitAtChar(QByteArray& text, char ch)
{
    return splitAtCharT(text, ch);
}

QByteArray splitAtDot(QByteArray& text)
{
    return splitAtChar(text, '.');
}

QByteArray takeSemicolonItem(QByteArray& text)
{
    return splitAtChar(text, ';');
}

QString splitAtCharW(QString& text, QChar ch)
{
    return splitAtCharT(text, ch);
}

// index counts from 0 and the caller's text is not touched: index 1 of "a;b;c" is "b". Past the
// end the answer is empty; a negative index gives the first item.
QByteArray nthItem(int index, char ch, const QByteArray& text)
{
    QByteArray rest = text;
    for (int i = 0; i < index && !rest.isEmpty(); ++i)
        splitAtChar(rest, ch);
    return splitAtChar(rest, ch);
}

QByteArray takeQuotedItem(QByteArray& text, char delimiter)
{
    return takeQuotedItemT(text, delimiter);
}

QString takeQuotedItem(QString& text, QChar delimiter)
{
    return takeQuotedItemT(text, delimiter);
}

void delimitedToTabs(QStringList& strings)
{
    const QChar tab(u'\t');
    // One tab in any line decides for them all, so the whole list is looked at before the first
    // line is rewritten.
    bool anyTab = false;
    for (const QString& line : strings)
        anyTab = anyTab || line.contains(tab);
    const QChar delimiter = anyTab ? tab : QChar(u';');
    for (QString& line : strings) {
        QStringList items;
        while (!line.isEmpty())
            items.append(takeQuotedItem(line, delimiter));
        line = items.join(tab);
    }
}

} // namespace StringCodecUnit
