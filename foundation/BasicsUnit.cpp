/*
 * Keeps a capped status log, a growing UTF-16 text buffer and free helpers for numbers, code
 * pages, case, blanks, searching and comma texts. Log entries enter through addEntry, which
 * numbers them, remembers the highest level and the first failure, and lets trim drop entries from
 * the front. Text conversion first resolves CP_ACP through effectiveCodePage, then looks up a
 * codec name, so setSystemAnsiCodePage changes later results of decoding, encoding and case
 * changes. Failed parsing is mostly reported by a special value such as -1 or 0, not by an
 * exception. The search functions count positions from 1 and return 0 for not found; a blank is a
 * character with code 32 or lower.
 */
#include "foundation/BasicsUnit.h"

#include "platform/Clock.h"

#include <QHash>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <unordered_map>

// ---------------------------------------------------------------- status log

namespace {
// One counter serves all lists, so the numbers within a single list can have gaps when several
// lists are in use.
int32_t g_statusCounter = 0;
}

void TStatusMsgList::addEntry(TStatusMsgList* log, uint32_t level, TStandardResult code, const QString& place,
                              const QString& text, const QString& detail)
{
    // Callers may pass no log; then nothing is stored and no number is used up.
    if (!log)
        return;
    auto* e = new TStatusEntry;
    e->list = log;
    e->number = ++g_statusCounter;
    e->time = platform::now();
    e->place = place;
    e->text = text;
    e->detail = detail.toUtf8();
    e->level = level;
    e->code = code;
    log->add(e);
    if (level > log->m_highestLevel)
        log->m_highestLevel = level;
    // The first entry with a level above 0 is copied field by field instead of being pointed to,
    // because trim may later drop the original from the list. The copy's list field is not set
    // here.
    if (level > 0 && !log->m_firstFailure) {
        auto first = std::make_unique<TStatusEntry>();
        first->number = e->number;
        first->time = e->time;
        first->place = e->place;
        first->text = e->text;
        first->detail = e->detail;
        first->level = e->level;
        first->code = e->code;
        log->m_firstFailure = std::move(first);
    }
    // Dropped in batches, so that adding stays cheap.
    log->trim(std::max(1, log->m_maxEntries / 8));
}

void TStatusMsgList::setMaxEntries(int32_t n)
{
    // At least one entry is kept; with a limit of 0, trim would remove each entry as soon as it
    // was added.
    m_maxEntries = std::max(1, n);
    trim(0);
}

// The slack is how far the list may exceed its limit before anything is dropped. With a limit of
// 800, addEntry passes 800 / 8 = 100: the list grows to 900 untouched, and the entry that makes it
// 901 gives an excess of 101, so 101 entries go at once and 800 remain. setMaxEntries passes 0 and
// therefore cuts to the limit immediately.
void TStatusMsgList::trim(int32_t slack)
{
    const int32_t excess = count() - m_maxEntries;
    if (excess <= slack)
        return;
    // Each entry is made by addEntry and held once: the check for objects held twice would sort the whole log
    // per batch, and bulk work logs every record.
    deleteFirst(excess, true);
    // Keeps the number of lost entries known, as count() covers only those still held.
    m_dropped += excess;
}

QString TStatusMsgList::lineOf(const TStatusEntry& e)
{
    // The detail is stored as UTF-8 bytes by addEntry and must be decoded the same way here.
    return e.time.toString(QStringLiteral("yyyy-MM-dd hh.mm,ss")) + QStringLiteral("  ") + e.place +
           QStringLiteral(": ") + ErrorUnit::getResultText(e.code) + QLatin1Char(' ') + e.text + QLatin1Char(' ') +
           QString::fromUtf8(e.detail);
}

// Appends to the target without clearing it and returns the number of lines added, 0 when the log
// or the target is null. The objects list receives the log's own entries, not copies, in the same
// order as the lines, so those pointers must not be used after the log has dropped the entries.
int TStatusMsgList::toStrings(const TStatusMsgList* log, QStringList* target, QList<TStatusEntry*>* objects)
{
    if (!log || !target)
        return 0;
    const int n = log->count();
    target->reserve(target->size() + n);
    for (int i = 0; i < n; ++i) {
        TStatusEntry* e = log->entry(i);
        target->append(lineOf(*e));
        if (objects)
            objects->append(e);
    }
    return n;
}

TStatusMsgList* StatusLog()
{
    // Built on the first call and shared by all callers, so it does not depend on the
    // initialization order of other globals.
    static TStatusMsgList log;
    return &log;
}

// ---------------------------------------------------------------- TLongUnicodeString

void TLongUnicodeString::add(const QString& text)
{
    const int len = static_cast<int>(text.size());
    if (len == 0)
        return;
    // Growth is reserved on top of the new text, so that many small additions share one resize.
    // The end of the text is m_used, not the end of the buffer; what lies behind it is spare room.
    if (m_used + len > capacity())
        m_buffer.resize(capacity() + len + Growth);
    std::copy(text.cbegin(), text.cend(), m_buffer.begin() + m_used);
    m_used += len;
}

// Reads the bytes as little-endian UTF-16: 0x41 0x00 becomes U+0041. Building each unit from two
// bytes makes the result independent of the alignment of data and of the machine's byte order. An
// odd last byte is ignored.
void TLongUnicodeString::addUtf16Bytes(const char* data, qint64 byteCount)
{
    if (!data || byteCount < 2)
        return;
    const qint64 units = byteCount / 2;
    QString s(static_cast<qsizetype>(units), Qt::Uninitialized);
    for (qint64 i = 0; i < units; ++i) {
        const auto lo = static_cast<uint8_t>(data[2 * i]);
        const auto hi = static_cast<uint8_t>(data[2 * i + 1]);
        s[static_cast<qsizetype>(i)] = QChar(static_cast<char16_t>(lo | (hi << 8)));
    }
    add(s);
}

QString TLongUnicodeString::getText()
{
    // Cutting the buffer to the used length removes the spare room from the result; an add that
    // follows has to grow the buffer again.
    m_buffer.truncate(m_used);
    return m_buffer;
}

void TLongUnicodeString::cutRight(int n)
{
    if (n <= 0)
        return;
    // Only the end mark moves, the buffer keeps its size for the next add. Cutting more than is
    // there leaves an empty text.
    m_used = std::max(0, m_used - n);
}

void TLongUnicodeString::clear()
{
    m_buffer.clear();
    m_buffer.squeeze();
    // Must be reset together with the buffer, otherwise add would copy to a position behind the
    // end of the empty buffer.
    m_used = 0;
}

namespace BasicsUnit {

const char* const CrLfTypeNames[6] = {"?", "none", "CRLF", "CR", "LF", "Null"};

// ---------------------------------------------------------------- code pages

namespace {
// What CP_ACP stands for. It is a setting of the program, not a value asked from the platform, and
// starts as 1252.
int g_ansiCodePage = 1252;

QByteArray codecName(int cp)
{
    switch (cp) {
    case CP_UTF8:
        return "UTF-8";
    case CP_UTF16LE:
        return "UTF-16LE";
    case 1201:
        return "UTF-16BE";
    case 12000:
        return "UTF-32LE";
    case 12001:
        return "UTF-32BE";
    case 20127:
        return "US-ASCII";
    case 65000:
        return "UTF-7";
    case 28591:
        return "ISO-8859-1";
    case 28605:
        return "ISO-8859-15";
    default:
        break;
    }
    if (cp >= 1250 && cp <= 1258)
        return "windows-" + QByteArray::number(cp);
    // The part number is the code page less 28590: 28592 gives ISO-8859-2 and 28597 gives
    // ISO-8859-7. 28591 and 28605 were already answered by the switch.
    if (cp >= 28592 && cp <= 28605)
        return "ISO-8859-" + QByteArray::number(cp - 28590);
    // Any other number becomes a name such as IBM437. Nothing checks here that a codec of that
    // name exists, so the callers have to test isValid().
    return "IBM" + QByteArray::number(cp);
}
} // namespace

int systemAnsiCodePage()
{
    return g_ansiCodePage;
}

void setSystemAnsiCodePage(int codePage)
{
    // CP_NONE and values below 1 are ignored and leave the old setting in place.
    if (codePage > 0 && codePage != CP_NONE)
        g_ansiCodePage = codePage;
}

int effectiveCodePage(int codePage)
{
    return codePage == CP_ACP ? g_ansiCodePage : codePage;
}

// Gives a text for any code page: CP_NONE and 28591 turn each byte into the character with the
// same code, and a code page without a codec is read the same way. The caller is not told about
// that fallback.
QString decodeBytes(const QByteArray& bytes, int codePage)
{
    const int cp = effectiveCodePage(codePage);
    if (bytes.isEmpty())
        return {};
    if (cp == CP_UTF8)
        return QString::fromUtf8(bytes);
    if (cp == CP_NONE || cp == 28591)
        return QString::fromLatin1(bytes);
    // Making a decoder costs more than most texts take to decode: one per code page and thread, reset for
    // every text, so each call reads as if the decoder were new.
    thread_local std::unordered_map<int, std::unique_ptr<QStringDecoder>> decoders;
    std::unique_ptr<QStringDecoder>& dec = decoders[cp];
    // A decoder for an unknown name is kept as well, so the failing lookup is done once per thread
    // and not for each text.
    if (!dec)
        dec = std::make_unique<QStringDecoder>(codecName(cp).constData());
    if (!dec->isValid())
        return QString::fromLatin1(bytes);
    dec->resetState();
    return dec->decode(bytes);
}

// Returns bytes even when the conversion is not exact; only ok tells. It becomes false when no
// codec exists for the code page, where Latin-1 is used instead, or when the encoder reports an
// error. Passing null for ok means the caller accepts such losses.
QByteArray encodeText(const QString& text, int codePage, bool* ok)
{
    const int cp = effectiveCodePage(codePage);
    if (ok)
        *ok = true;
    if (text.isEmpty())
        return {};
    if (cp == CP_UTF8)
        return text.toUtf8();
    QStringEncoder enc(codecName(cp).constData());
    if (!enc.isValid()) {
        if (ok)
            *ok = false;
        return text.toLatin1();
    }
    QByteArray out = enc.encode(text);
    if (ok && enc.hasError())
        *ok = false;
    return out;
}

// ---------------------------------------------------------------- numbers

int64_t parseInt64(const QByteArray& text)
{
    // The run-time conversion accepts surrounding-free decimal (and $-hex) text only.
    bool ok = false;
    qlonglong v = 0;
    // A leading $ selects base 16, so "$1F" gives 31.
    if (text.startsWith('$'))
        v = text.mid(1).toLongLong(&ok, 16);
    else
        v = text.toLongLong(&ok, 10);
    // The conversion would skip leading white space, so a first byte of 32 or lower is refused
    // here. The result -1 stands for failure but is also what the text "-1" gives.
    if (!ok || (!text.isEmpty() && static_cast<uint8_t>(text.front()) <= 32))
        return -1;
    return v;
}

// Values outside 0 to 255 are not clamped but become 0, like text that is no number: "255" gives
// 255 and "256" gives 0.
int parseByte(const QByteArray& text)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    return ok && v >= 0 && v <= 255 ? v : 0;
}

int32_t parseIntW(const QString& text)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    return ok ? v : 0;
}

int64_t parseInt64Buffer(const char* buffer, qint64 length, bool& error)
{
    // Set first, so that each early return reports a failure; only a complete conversion clears
    // it. Digits are read up to the first other character, so "12ab" gives 12 without error, while
    // a leading blank or plus sign leaves no digits and fails.
    error = true;
    if (!buffer || length < 1)
        return 0;
    qint64 i = 0;
    const bool negative = buffer[0] == '-';
    if (negative)
        i = 1;
    uint64_t value = 0;
    int digits = 0;
    for (; i < length; ++i) {
        const char c = buffer[i];
        if (c < '0' || c > '9')
            break;
        // Nineteen digits always fit into 64 unsigned bits, so value cannot wrap before the limit
        // is checked. Leading zeros count too: a twentieth digit is an error whatever the value.
        if (++digits > 19)
            return 0;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    // The negative range reaches one further than the positive: 9223372036854775808 is accepted
    // only after a minus sign.
    const uint64_t limit =
        negative ? uint64_t(std::numeric_limits<int64_t>::max()) + 1 : uint64_t(std::numeric_limits<int64_t>::max());
    if (digits == 0 || value > limit)
        return 0;
    error = false;
    // The lowest value is returned directly, because its magnitude has no positive int64_t that
    // could be negated.
    if (negative)
        return value == limit ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(value);
    return static_cast<int64_t>(value);
}

bool parseNumberRange(const QByteArray& text, int32_t& first, int32_t& last, int32_t& firstLength)
{
    // "10-20" gives 10, 20 and a first length of 2; a single "7" gives 7 for both ends and length
    // 1. An end that is missing or does not fit becomes -1 while the result stays true, so "5-"
    // gives 5 and -1. When false is returned, the three outputs are 0.
    first = last = firstLength = 0;
    const QByteArray t = trimBlanks(text);
    qsizetype dash = -1;
    bool anyDigit = false;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (c >= '0' && c <= '9') {
            anyDigit = true;
        } else if (c == '-') {
            // A minus sign at the very start belongs to the first number and does not separate:
            // "-5-10" gives -5 and 10. A second separator makes the text invalid.
            if (i == 0)
                continue;
            if (dash >= 0)
                return false;
            dash = i;
        } else {
            return false;
        }
    }
    if (!anyDigit)
        return false;
    const QByteArray a = dash >= 0 ? t.left(dash) : t;
    const QByteArray b = dash >= 0 ? t.mid(dash + 1) : t;
    firstLength = static_cast<int32_t>(a.size());
    bool ok = false;
    first = a.toInt(&ok);
    if (!ok)
        first = -1;
    last = b.toInt(&ok);
    if (!ok)
        last = -1;
    return true;
}

namespace {
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}
} // namespace

// Eight digits are the most that fit into 32 bits. -1 reports a bad digit, a null pointer or a
// count that is too high, but it is also the value of "FFFFFFFF"; a count of 0 or less gives 0
// before the pointer is looked at.
int32_t hexToIntN(const char* chars, int count)
{
    if (count <= 0)
        return 0;
    if (!chars || count > 8)
        return -1;
    uint32_t v = 0;
    for (int i = 0; i < count; ++i) {
        const int d = hexDigit(chars[i]);
        if (d < 0)
            return -1;
        v = (v << 4) | static_cast<uint32_t>(d);
    }
    return static_cast<int32_t>(v);
}

int hexByte(const char* chars)
{
    if (!chars)
        return -1;
    const int hi = hexDigit(chars[0]);
    // Returning here keeps the second character unread, so a zero-terminated string of length 0 or
    // 1 is not read past its terminator.
    if (hi < 0)
        return -1;
    const int lo = hexDigit(chars[1]);
    if (lo < 0)
        return -1;
    return hi * 16 + lo;
}

// ---------------------------------------------------------------- parts of strings

QByteArray leftStr(const QByteArray& text, qsizetype n)
{
    if (n <= 0)
        return {};
    return n >= text.size() ? text : text.left(n);
}

QByteArray leftStr4(const QByteArray& text)
{
    return leftStr(text, 4);
}

QString leftStrW(const QString& text, qsizetype n)
{
    if (n <= 0)
        return {};
    return n >= text.size() ? text : text.left(n);
}

// Positions start at 1: from position 3, "abcde" gives "cde". A position of 1 or less returns the
// whole text, one behind the end an empty text.
QByteArray strFrom(const QByteArray& text, qsizetype pos)
{
    if (pos <= 1)
        return text;
    if (pos > text.size())
        return {};
    return text.mid(pos - 1);
}

QByteArray cutLeft(const QByteArray& text, qsizetype n)
{
    if (n <= 0)
        return text;
    if (n >= text.size())
        return {};
    return text.mid(n);
}

QString cutLeftW(const QString& text, qsizetype n)
{
    if (n <= 0)
        return text;
    if (n >= text.size())
        return {};
    return text.mid(n);
}

void cutLeftInPlace(QByteArray& text, qsizetype n)
{
    if (n <= 0)
        return;
    if (n >= text.size())
        text.clear();
    else
        text.remove(0, n);
}

// Empties the text for refilling. An array of its own keeps its memory through resize(0); a shared
// one is let go with clear(), as resizing it would first allocate a private copy.
void restartBytes(QByteArray& text)
{
    if (text.isDetached())
        text.resize(0);
    else
        text.clear();
}

void assignBytes(QByteArray& text, QByteArrayView bytes)
{
    // Shared memory must not be written and too little room cannot be reused, so a new array is
    // made. The copy is complete before text gives up its old bytes, so bytes may also be a view
    // into text.
    if (!text.isDetached() || text.capacity() < bytes.size()) {
        text = bytes.toByteArray();
        return;
    }
    // Bytes from the array itself lie within its size: moved before the cut, which ends the text in a zero.
    const bool growing = bytes.size() > text.size();
    if (growing)
        text.resize(bytes.size());
    // memmove, since source and target may overlap. With text "abcdef" and a view of its "cd", the
    // array becomes "cdcdef" and is then cut to "cd".
    if (!bytes.isEmpty())
        std::memmove(text.data(), bytes.data(), static_cast<size_t>(bytes.size()));
    if (!growing)
        text.resize(bytes.size());
}

QByteArray cutFirstChar(const QByteArray& text)
{
    return text.size() <= 1 ? QByteArray() : text.mid(1);
}

QString cutFirstCharW(const QString& text)
{
    return text.size() <= 1 ? QString() : text.mid(1);
}

// ---------------------------------------------------------------- case

namespace {
bool hasHighByte(const QByteArray& t)
{
    for (const char c : t)
        if (static_cast<uint8_t>(c) >= 128)
            return true;
    return false;
}

template <bool Upper> QByteArray asciiCase(const QByteArray& text)
{
    constexpr char from = Upper ? 'a' : 'A';
    constexpr char to = Upper ? 'z' : 'Z';
    qsizetype i = 0;
    while (i < text.size() && !(text[i] >= from && text[i] <= to))
        ++i;
    // Without a letter to change, the same shared array is returned and nothing is allocated.
    if (i == text.size())
        return text;
    QByteArray out = text;
    char* p = out.data();
    for (; i < out.size(); ++i)
        if (p[i] >= from && p[i] <= to)
            p[i] = static_cast<char>(p[i] ^ 0x20);
    return out;
}

// Pure ASCII takes the short way on bytes. With a byte of 128 or more the letters depend on the
// code page, so the text goes through Unicode and back, and its length may change on the way.
template <bool Upper> AnsiString caseFast(const AnsiString& text)
{
    if (!hasHighByte(text.bytes))
        return {asciiCase<Upper>(text.bytes), text.codePage};
    const QString u = toUnicode(text);
    // CP_NONE names no encoding, so the text is written back as Latin-1, one byte per character,
    // while the result keeps its CP_NONE label.
    const int cp = text.codePage == CP_NONE ? 28591 : text.codePage;
    return {encodeText(Upper ? u.toUpper() : u.toLower(), cp), text.codePage};
}

template <bool Upper> void asciiCaseInPlace(QByteArray& text)
{
    constexpr char from = Upper ? 'a' : 'A';
    constexpr char to = Upper ? 'z' : 'Z';
    qsizetype i = 0;
    // Reads through at(), which does not detach: a shared array without a letter to change stays
    // shared, and data() is called only once a change is certain. Bytes of 128 and more are left
    // alone, in contrast to caseFast.
    while (i < text.size() && !(text.at(i) >= from && text.at(i) <= to))
        ++i;
    if (i == text.size())
        return;
    char* p = text.data();
    for (; i < text.size(); ++i)
        if (p[i] >= from && p[i] <= to)
            p[i] = static_cast<char>(p[i] ^ 0x20);
}
} // namespace

AnsiString upperCaseFast(const AnsiString& text)
{
    return caseFast<true>(text);
}
AnsiString lowerCaseFast(const AnsiString& text)
{
    return caseFast<false>(text);
}
QByteArray upperCaseFast(const QByteArray& text)
{
    // Plain bytes are taken as CP_ACP, so the result for bytes of 128 and more depends on
    // setSystemAnsiCodePage.
    return caseFast<true>(AnsiString{text, CP_ACP}).bytes;
}
QByteArray lowerCaseFast(const QByteArray& text)
{
    return caseFast<false>(AnsiString{text, CP_ACP}).bytes;
}
void upperCaseAsciiInPlace(QByteArray& text)
{
    asciiCaseInPlace<true>(text);
}
void lowerCaseAsciiInPlace(QByteArray& text)
{
    asciiCaseInPlace<false>(text);
}

// ---------------------------------------------------------------- blanks

namespace {
inline uint32_t code(char c)
{
    // The cast to unsigned matters: where char is signed, bytes of 128 and more would otherwise be
    // negative and be trimmed as blanks.
    return static_cast<uint8_t>(c);
}
inline uint32_t code(QChar c)
{
    return c.unicode();
}

// Removes codes 0 to 32 at both ends, thus control characters too, but not a no-break space. In a
// text of blanks only, a reaches b and the result is empty.
template <typename Str> Str trimmedOfBlanks(const Str& text)
{
    qsizetype a = 0;
    qsizetype b = text.size();
    while (a < b && code(text.at(a)) < 33)
        ++a;
    while (b > a && code(text.at(b - 1)) < 33)
        --b;
    if (a == 0 && b == text.size())
        return text; // shared, not copied
    return text.mid(a, b - a);
}
} // namespace

QByteArray trimBlanks(const QByteArray& text)
{
    return trimmedOfBlanks(text);
}
QString trimBlanks(const QString& text)
{
    return trimmedOfBlanks(text);
}

void trimInPlace(QByteArray& text)
{
    qsizetype b = text.size();
    while (b > 0 && code(text.at(b - 1)) < 33)
        --b;
    // The right end goes first, so that the removal at the front has fewer bytes to move.
    text.truncate(b);
    qsizetype a = 0;
    while (a < text.size() && code(text.at(a)) < 33)
        ++a;
    if (a > 0)
        text.remove(0, a);
}

QString trimRightW(const QString& text)
{
    qsizetype b = text.size();
    while (b > 0 && code(text.at(b - 1)) < 33)
        --b;
    return b == text.size() ? text : text.left(b);
}

bool isNotBlank(const QByteArray& text)
{
    for (const char c : text)
        if (code(c) > 32)
            return true;
    return false;
}

bool isNotBlank(const QString& text)
{
    for (const QChar c : text)
        if (code(c) > 32)
            return true;
    return false;
}

QString withLeadingBlank(const QString& text)
{
    // A blank text gives an empty result, so the return value can be appended to another text
    // without leaving a stray blank. Blanks at the start of a text with content are kept.
    if (!isNotBlank(text))
        return {};
    return QLatin1Char(' ') + trimRightW(text);
}

QString withBlanksAround(const QString& text)
{
    return QLatin1Char(' ') + text + QLatin1Char(' ');
}

// ---------------------------------------------------------------- searching

bool startsWith(const QByteArray& prefix, const QByteArray& text)
{
    // An empty prefix matches nothing here, while QByteArray::startsWith alone would say true.
    // Note the order of the arguments, prefix first.
    return !prefix.isEmpty() && text.startsWith(prefix);
}

// Looks backwards from maxPos, itself included: for '.' in "a.b.c", a maxPos of 3 gives 2 and a
// maxPos of 5 gives 4. A maxPos behind the end is cut to the length.
qsizetype lastCharPos(char c, const QByteArray& text, qsizetype maxPos)
{
    for (qsizetype i = std::min(maxPos, text.size()); i >= 1; --i)
        if (text.at(i - 1) == c)
            return i;
    return 0;
}

qsizetype lastCharPosW(QChar c, const QString& text, qsizetype maxPos)
{
    for (qsizetype i = std::min(maxPos, text.size()); i >= 1; --i)
        if (text.at(i - 1) == c)
            return i;
    return 0;
}

qsizetype lastPos(const QByteArray& sub, const QByteArray& text, qsizetype maxPos)
{
    // The test of maxPos is needed because lastIndexOf takes a negative start as counted from the
    // end.
    if (sub.isEmpty() || text.size() < sub.size() || maxPos < 1)
        return 0;
    // maxPos limits where a match may begin, not where it ends: "ab" in "abxab" is found at 4 with
    // a maxPos of 5, but at 1 with a maxPos of 3.
    const qsizetype start = std::min(maxPos, text.size() - sub.size() + 1);
    const qsizetype idx = text.lastIndexOf(sub, start - 1);
    return idx < 0 ? 0 : idx + 1;
}

// ---------------------------------------------------------------- lengths

bool trySetLength(QByteArray& text, qsizetype length)
{
    // Turns a negative length or a failed allocation into false. Bytes gained by growing are not
    // initialized, so the caller has to fill them.
    if (length < 0)
        return false;
    try {
        text.resize(length);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool trySetLengthUtf8(QByteArray& text, qsizetype length)
{
    return trySetLength(text, length);
}

// ---------------------------------------------------------------- encodings

bool isAscii(const QByteArray& text)
{
    return !hasHighByte(text);
}

bool isValidUtf8(const char* bytes, qint64 length)
{
    if (!bytes)
        return length <= 0;
    // Checks the form: the lead byte tells how many bytes of the pattern 10xxxxxx must follow. The
    // code point they make up is not looked at.
    qint64 i = 0;
    while (i < length) {
        const auto b = static_cast<uint8_t>(bytes[i]);
        int follow;
        if (b < 0x80)
            follow = 0;
        else if ((b & 0xE0) == 0xC0)
            follow = 1;
        else if ((b & 0xF0) == 0xE0)
            follow = 2;
        else if ((b & 0xF8) == 0xF0)
            follow = 3;
        else
            return false;
        // A sequence cut off by the end is invalid, and the test keeps the loop below inside the
        // buffer: E2 82 with length 2 needs two more bytes after the first and fails.
        if (i + follow >= length && follow > 0)
            return false;
        for (int k = 1; k <= follow; ++k)
            if ((static_cast<uint8_t>(bytes[i + k]) & 0xC0) != 0x80)
                return false;
        i += follow + 1;
    }
    return true;
}

QString bytesToWide(const QByteArray& text)
{
    return QString::fromLatin1(text);
}

// One character of 128 or more makes the whole result empty, so an empty result from a text that
// is not empty means it was not ASCII.
QByteArray wideToAscii(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() >= 128)
            return {};
        out.append(static_cast<char>(c.unicode()));
    }
    return out;
}

bool bytesAsUtf16(const QByteArray& bytes, QString& out)
{
    out.clear();
    if (bytes.size() % 2 != 0)
        return false;
    out.resize(bytes.size() / 2);
    for (qsizetype i = 0; i < out.size(); ++i)
        out[i] = QChar(
            static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) | (static_cast<uint8_t>(bytes[2 * i + 1]) << 8)));
    return true;
}

// With an odd number of bytes the text ends up empty and false is returned; the old content is not
// kept.
bool utf16BytesToUtf8(QByteArray& text)
{
    QString u;
    const bool ok = bytesAsUtf16(text, u);
    text = u.toUtf8();
    return ok;
}

AnsiString ensureUtf8(const AnsiString& text)
{
    // CP_NONE bytes have no known encoding and pass unchanged. In the three cases here the label
    // stays as it was, so the result's code page is not always CP_UTF8.
    if (text.codePage == CP_UTF8 || text.codePage == CP_NONE || (text.codePage == CP_ACP && g_ansiCodePage == CP_UTF8))
        return text;
    return {toUnicode(text).toUtf8(), CP_UTF8};
}

QString encodeXmlEntities(const QString& text)
{
    // The indexes tie this switch to the order of XmlEntities; both must be changed together.
    auto replacement = [](char16_t c) -> const char* {
        switch (c) {
        case '\'':
            return XmlEntities[0];
        case '>':
            return XmlEntities[1];
        case '<':
            return XmlEntities[2];
        case '&':
            return XmlEntities[3];
        case '"':
            return XmlEntities[4];
        case 0:
            return XmlEntities[5];
        case 10:
            return XmlEntities[6];
        case 13:
            return XmlEntities[7];
        default:
            return nullptr;
        }
    };
    qsizetype len = 0;
    for (const QChar c : text) {
        // The characters to replace all lie below 63, the highest being '>' with 62, so most
        // letters skip the switch.
        const char* r = c.unicode() < 63 ? replacement(c.unicode()) : nullptr;
        len += r ? static_cast<qsizetype>(std::strlen(r)) : 1;
    }
    // An entity is longer than the one character it replaces, so an equal length proves that
    // nothing needs replacing and the text can be returned shared.
    if (len == text.size())
        return text;
    QString out;
    out.reserve(len);
    for (const QChar c : text) {
        const char* r = c.unicode() < 63 ? replacement(c.unicode()) : nullptr;
        if (r)
            out.append(QLatin1String(r));
        else
            out.append(c);
    }
    return out;
}

// ---------------------------------------------------------------- lists

void setNameValue(QStringList& list, const QString& name, const QString& value)
{
    // The equals sign is part of the comparison, so the name "ab" does not match a line "abc=1".
    // Case is ignored, and a replaced line takes the new spelling of the name. Only the first
    // matching line is changed or, for an empty value, removed.
    const QString prefix = name + QLatin1Char('=');
    qsizetype idx = -1;
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list[i].startsWith(prefix, Qt::CaseInsensitive)) {
            idx = i;
            break;
        }
    if (value.isEmpty()) {
        if (idx >= 0)
            list.removeAt(idx);
        return;
    }
    if (idx >= 0)
        list[idx] = prefix + value;
    else
        list.append(prefix + value);
}

namespace {
inline uint32_t unitOf(QChar c)
{
    return c.unicode();
}
inline uint32_t unitOf(char c)
{
    return static_cast<uint8_t>(c);
}

// The class library's comma text, written once for 8-bit and UTF-16 texts.
template <typename Str, typename List> Str joinCommaText(const List& items)
{
    Str out;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const Str& s = items[i];
        bool quote = false;
        // Blanks and commas would split the item on reading and a quote could open one, so such
        // items are enclosed and their own quotes doubled: a "b" is written as "a ""b""".
        for (const auto c : s)
            if (unitOf(c) <= 32 || unitOf(c) == '"' || unitOf(c) == ',') {
                quote = true;
                break;
            }
        if (quote) {
            out += '"';
            for (const auto c : s) {
                if (unitOf(c) == '"')
                    out += '"';
                out += c;
            }
            out += '"';
        } else {
            out += s;
        }
        if (i < items.size() - 1)
            out += ',';
    }
    // A single empty item is written as two quotes, since an empty text would be read back as no
    // item at all.
    if (out.isEmpty() && items.size() == 1)
        out = Str(2, '"');
    return out;
}

inline qsizetype commaCount(const QByteArray& v)
{
    return v.count(',');
}
inline qsizetype commaCount(const QString& v)
{
    return v.count(QLatin1Char(','));
}

// Walks the items of a comma text: item(start, length, doubled) for each, start and length inside the text
// without the enclosing quotes (start -1 for the empty item after a final comma); doubled when the item holds
// quote pairs that stand for single quotes.
template <typename Str, typename Item> void walkCommaText(const Str& v, Item&& item)
{
    const qsizetype n = v.size();
    qsizetype i = 0;
    bool notFirst = false;
    auto isBlank = [&](qsizetype k) { return unitOf(v.at(k)) <= 32; };
    auto is = [&](qsizetype k, char c) { return unitOf(v.at(k)) == static_cast<uint32_t>(c); };
    while (i < n) {
        // The comma is skipped only after an item, so a comma at the very start yields an empty
        // first item. Blanks alone separate items as well: both "a b" and "a,b" give two.
        if (notFirst && i < n && is(i, ','))
            ++i;
        while (i < n && isBlank(i))
            ++i;
        if (i < n) {
            if (is(i, '"')) {
                qsizetype j = i + 1;
                bool doubled = false;
                // A doubled quote is stepped over as a pair, a single one ends the item. For
                // "a""b" with its enclosing quotes, the item starts at 1 with length 4 and is
                // marked doubled. Without a closing quote the item runs to the end of the text.
                while (j < n && (!is(j, '"') || (j + 1 < n && is(j + 1, '"')))) {
                    doubled = doubled || is(j, '"');
                    j += is(j, '"') ? 2 : 1;
                }
                // Taken whole: every quote inside stands doubled.
                item(i + 1, std::min(j, n) - (i + 1), doubled);
                // May land one behind n when the closing quote is missing; the conditions below
                // compare with i < n and so tolerate it.
                i = j + 1;
            } else {
                qsizetype j = i;
                while (j < n && !isBlank(j) && !is(j, ','))
                    ++j;
                item(i, j - i, false);
                i = j;
            }
        } else if (notFirst) {
            // Reached when nothing but blanks follows the last comma: "a," has two items, the
            // second empty. A text of blanks only has none, as notFirst is still false.
            item(-1, 0, false);
        }
        // Without this, blanks at the end would start another round and be reported as an
        // additional empty item.
        while (i < n && isBlank(i))
            ++i;
        notFirst = true;
    }
}

template <typename Str, typename List> List splitCommaText(const Str& v)
{
    List out;
    // Every record line and history line is split here: the list is made once at its size (an item per comma
    // at most, quoted commas aside) instead of growing item by item.
    out.reserve(commaCount(v) + 1);
    walkCommaText(v, [&](qsizetype start, qsizetype length, bool doubled) {
        Str item = start < 0 ? Str() : v.mid(start, length);
        if (doubled)
            item.replace(Str(2, '"'), Str(1, '"'));
        out.append(item);
    });
    return out;
}
} // namespace

QString toCommaText(const QStringList& items)
{
    return joinCommaText<QString>(items);
}
QStringList parseCommaText(const QString& text)
{
    return splitCommaText<QString, QStringList>(text);
}
QByteArray toCommaTextBytes(const QList<QByteArray>& items)
{
    return joinCommaText<QByteArray>(items);
}
QList<QByteArray> parseCommaTextBytes(const QByteArray& text)
{
    return splitCommaText<QByteArray, QList<QByteArray>>(text);
}

// Hands out views instead of copies. A view is valid only during the call of visit, because an
// item with doubled quotes is rebuilt in a local array; the visitor must copy what it wants to
// keep.
void forEachCommaItem(QByteArrayView text, const std::function<void(QByteArrayView)>& visit)
{
    walkCommaText(text, [&](qsizetype start, qsizetype length, bool doubled) {
        if (start < 0) {
            visit(QByteArrayView());
            return;
        }
        if (!doubled) {
            visit(text.sliced(start, length));
            return;
        }
        QByteArray item = text.sliced(start, length).toByteArray();
        item.replace(QByteArray(2, '"'), QByteArray(1, '"'));
        visit(item);
    });
}

QString toCommaTextItem(const QString& text)
{
    return toCommaText(QStringList{text});
}

QString commaTextToBlankList(const QString& text)
{
    // Blank items are dropped. Quotes are not restored, so an item with inner blanks can no longer
    // be told apart: "a b",c becomes a b c.
    QStringList kept;
    for (const QString& item : parseCommaText(text)) {
        const QString t = trimBlanks(item);
        if (!t.isEmpty())
            kept.append(t);
    }
    return kept.join(QLatin1Char(' '));
}

QString fromCommaTextItem(const QString& text)
{
    if (text.isEmpty())
        return {};
    // Undoes toCommaTextItem when the text holds one item. Several items, as in a,b, become lines
    // separated by CR LF.
    const QStringList items = parseCommaText(text);
    if (items.size() == 1)
        return items.first();
    return items.join(QStringLiteral("\r\n"));
}

// ---------------------------------------------------------------- sorting

void padNumbersForSort(QString& target, const QString& source)
{
    // Fills runs of digits up to 7 places, so that plain text comparison puts numbers in order:
    // "a12b3" becomes "a0000012b0000003". Runs of 7 or more digits stay as they are.
    target = source;
    auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    qsizetype i = target.size() - 1;
    while (i >= 0) {
        if (!isDigit(target.at(i))) {
            --i;
            continue;
        }
        qsizetype start = i;
        while (start > 0 && isDigit(target.at(start - 1)))
            --start;
        const qsizetype run = i - start + 1;
        if (run < 7)
            target.insert(start, QString(7 - run, QLatin1Char('0')));
        // Working from right to left keeps the positions still to be visited unaffected by the
        // zeros inserted behind them.
        i = start - 1;
    }
}

QString padNumbersForSort(const QString& source)
{
    QString t;
    padNumbersForSort(t, source);
    return t;
}

} // namespace BasicsUnit
