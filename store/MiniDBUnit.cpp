#include "store/MiniDBUnit.h"

#include "foundation/BasicsUnit.h"
#include "foundation/StringCodecUnit.h"
#include "foundation/WideSLUnit.h"
#include "store/AccessProtectUnit.h"
#include "store/DsRepresentativesUnit.h"
#include "store/ItemLockUnit.h"
#include "store/MiniDBInternal.h"
#include "store/RecordClasses.h"
#include "store/RunStateUnit.h"
#include "store/TimeBackUnit.h"

#include <cstring>
#include <string_view>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace MiniDBInternal;

// ---------------------------------------------------------------- shared helpers

namespace MiniDBInternal {

QByteArray unquoteItem(const char* p, qsizetype n, bool quoted)
{
    if (!quoted || !std::memchr(p, '"', static_cast<size_t>(n)))
        return QByteArray(p, n);
    QByteArray out(n, Qt::Uninitialized);
    char* o = out.data();
    for (qsizetype k = 0; k < n; ++k) {
        *o++ = p[k];
        if (p[k] == '"')
            ++k; // the doubled quote's twin
    }
    out.truncate(o - out.constData());
    return out;
}

int64_t toNumber(QByteArrayView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    bool negative = false;
    if (i < n && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == n || n - i > 18)
        return 0;
    int64_t v = 0;
    for (; i < n; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return 0;
        v = v * 10 + (c - '0');
    }
    return negative ? -v : v;
}

namespace {
inline char upperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// The item starts with key + "=" (letters compared without regard to case).
inline bool itemHasKey(const char* p, qsizetype n, QByteArrayView key)
{
    if (n <= key.size() || p[key.size()] != '=')
        return false;
    for (qsizetype k = 0; k < key.size(); ++k)
        if (upperAscii(p[k]) != upperAscii(key[k]))
            return false;
    return true;
}
} // namespace

namespace {
// Bit 1: "v=" or "V=" anywhere in the text; bit 2: an LF, looked for only with lineFeed. Every line of the data
// file is searched at every load, once for both.
unsigned lineMarks(const char* p, qsizetype n, bool lineFeed)
{
    const unsigned wanted = lineFeed ? 3u : 1u;
    unsigned found = lineFeed && n > 0 && p[0] == '\n' ? 2u : 0u;
    qsizetype k = 1;
#if defined(__SSE2__)
    const __m128i equals = _mm_set1_epi8('=');
    const __m128i lowerV = _mm_set1_epi8('v');
    const __m128i caseBit = _mm_set1_epi8(0x20);
    const __m128i lf = _mm_set1_epi8(lineFeed ? '\n' : '=');
    // 64 bytes a step: a record's line is a few of them.
    const auto marksOf = [&](qsizetype at, __m128i& v, __m128i& f) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
        const __m128i before = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at - 1)), caseBit);
        v = _mm_or_si128(v, _mm_and_si128(_mm_cmpeq_epi8(here, equals), _mm_cmpeq_epi8(before, lowerV)));
        f = _mm_or_si128(f, _mm_cmpeq_epi8(here, lf));
    };
    for (; k + 64 <= n; k += 64) {
        __m128i v = _mm_setzero_si128();
        __m128i f = _mm_setzero_si128();
        marksOf(k, v, f);
        marksOf(k + 16, v, f);
        marksOf(k + 32, v, f);
        marksOf(k + 48, v, f);
        found |= (_mm_movemask_epi8(v) ? 1u : 0u) | (lineFeed && _mm_movemask_epi8(f) ? 2u : 0u);
        if (found == wanted)
            return found;
    }
    for (; k + 16 <= n; k += 16) {
        __m128i v = _mm_setzero_si128();
        __m128i f = _mm_setzero_si128();
        marksOf(k, v, f);
        found |= (_mm_movemask_epi8(v) ? 1u : 0u) | (lineFeed && _mm_movemask_epi8(f) ? 2u : 0u);
        if (found == wanted)
            return found;
    }
    // The rest in one step over the line's last 16 bytes, some of them looked at before.
    if (k < n && n >= 17) {
        __m128i v = _mm_setzero_si128();
        __m128i f = _mm_setzero_si128();
        marksOf(n - 16, v, f);
        return found | (_mm_movemask_epi8(v) ? 1u : 0u) | (lineFeed && _mm_movemask_epi8(f) ? 2u : 0u);
    }
#endif
    for (; k < n; ++k) {
        if (p[k] == '=' && (p[k - 1] | 0x20) == 'v')
            found |= 1;
        if (lineFeed && p[k] == '\n')
            found |= 2;
        if (found == wanted)
            return found;
    }
    return found;
}
} // namespace

void scanLineFacts(const QByteArray& line, LineFacts& f, bool wantName, bool* lineFeed)
{
    // Field by field: a whole fresh struct is built on the stack and copied over in wide loads that wait for
    // the narrow stores just made, at every line of every load.
    f.id = 0;
    f.recordClass = 0;
    f.active = true;
    f.hasName = false;
    f.name = nullptr;
    f.nameLength = 0;
    f.nameQuoted = false;
    bool haveId = false, haveClass = false, haveActive = false;
    // Most records have no "v" item; without the two bytes anywhere in the line the walk can end as soon as
    // "i", "c" and "n" are found.
    const unsigned marks = lineMarks(line.constData(), line.size(), lineFeed != nullptr);
    if (lineFeed)
        *lineFeed = (marks & 2) != 0;
    const bool mayHaveV = (marks & 1) != 0;
    bool firstItem = true;
    forEachCommaItem(line.constData(), line.size(), [&](const char* p, qsizetype n, bool quoted) {
        const bool first = std::exchange(firstItem, false);
        if (n >= 2 && p[1] == '=') {
            const char k = upperAscii(p[0]);
            if (k == 'I' && first) {
                haveId = true;
                f.id = quoted ? toNumber(unquoteItem(p + 2, n - 2, true)) : toNumber(QByteArrayView(p + 2, n - 2));
            } else if (k == 'C' && !haveClass) {
                haveClass = true;
                const int64_t c =
                    quoted ? toNumber(unquoteItem(p + 2, n - 2, true)) : toNumber(QByteArrayView(p + 2, n - 2));
                f.recordClass = c >= 0 && c <= 255 ? static_cast<int>(c) : 0;
            } else if (k == 'V' && !haveActive) {
                haveActive = true;
                f.active = !(n == 3 && p[2] == '0');
            } else if (k == 'N' && !f.hasName) {
                f.hasName = true;
                f.name = p + 2;
                f.nameLength = n - 2;
                f.nameQuoted = quoted;
            }
        }
        // Every record begins with its id. A header line begins with its own name, and what follows is a value
        // anyone may have typed (a locking system named "i=5"): such a line is never a record.
        if (!haveId)
            return false;
        return mayHaveV || !(haveId && haveClass && (f.hasName || !wantName));
    });
}

namespace {
// Whether the line holds the key's bytes (letters in any case) right before a '=', as an item with the key
// does: most lines lack most keys asked for, and this look costs far less than walking the line's items.
bool mayHoldKey(const QByteArray& line, QByteArrayView key)
{
    const char* const begin = line.constData();
    const char* const end = begin + line.size();
    const qsizetype n = key.size();
    if (n == 0 || line.size() <= n)
        return n == 0;
    for (const char* at = begin + n; at < end;) {
        const auto* equals = static_cast<const char*>(std::memchr(at, '=', static_cast<size_t>(end - at)));
        if (!equals)
            return false;
        const char* k = equals - n;
        qsizetype i = 0;
        while (i < n && upperAscii(k[i]) == upperAscii(key[i]))
            ++i;
        if (i == n)
            return true;
        at = equals + 1;
    }
    return false;
}
} // namespace

bool findLineValue(const QByteArray& line, QByteArrayView key, QByteArray& value)
{
    bool found = false;
    value.clear();
    if (!mayHoldKey(line, key))
        return false;
    forEachCommaItem(line.constData(), line.size(), [&](const char* p, qsizetype n, bool quoted) {
        if (!itemHasKey(p, n, key))
            return true;
        value = unquoteItem(p + key.size() + 1, n - key.size() - 1, quoted);
        found = true;
        return false;
    });
    return found;
}

namespace {
// Whether none of the n bytes is a blank, a control character or a quote: eight at a time, as a record's link
// list may run to tens of thousands of bytes.
bool plainItemBytes(const char* p, size_t n)
{
    constexpr uint64_t Ones = 0x0101010101010101ULL, Highs = 0x8080808080808080ULL;
    for (; n >= 8; p += 8, n -= 8) {
        uint64_t x;
        std::memcpy(&x, p, 8);
        const uint64_t quotes = x ^ (Ones * '"');
        if ((((x - Ones * 33) & ~x) | ((quotes - Ones) & ~quotes)) & Highs)
            return false;
    }
    for (; n > 0; ++p, --n)
        if (static_cast<uint8_t>(*p) <= 32 || *p == '"')
            return false;
    return true;
}
} // namespace

LineEdit removeFromLinkField(const QByteArray& line, QByteArrayView key, QByteArrayView item, QByteArrayView attribute,
                             QByteArray& edited)
{
    const char* const v = line.constData();
    const qsizetype n = line.size();
    if (n == 0 || key.isEmpty() || item.isEmpty() || item.contains(';'))
        return LineEdit::Unsure;
    // The line's items, each checked to be spelt as the writer spells it: then the reader splits the line into
    // exactly these items, and writing them again gives the line back.
    qsizetype fieldStart = -1, fieldEnd = -1;
    for (qsizetype begin = 0;;) {
        const char* p = v + begin;
        qsizetype length = 0;
        qsizetype end = 0;
        bool quoted = begin < n && v[begin] == '"';
        if (quoted) {
            // Closed by a quote that is not one of a doubled pair; the writer quotes exactly the items holding a
            // blank, a control character, a quote or a comma.
            qsizetype j = begin + 1;
            for (;;) {
                const void* q = std::memchr(v + j, '"', static_cast<size_t>(n - j));
                if (!q)
                    return LineEdit::Unsure;
                j = static_cast<const char*>(q) - v;
                if (j + 1 < n && v[j + 1] == '"')
                    j += 2;
                else
                    break;
            }
            ++p;
            length = j - begin - 1;
            bool needsQuotes = false;
            for (qsizetype k = 0; k < length && !needsQuotes; ++k) {
                const auto c = static_cast<uint8_t>(p[k]);
                needsQuotes = c <= 32 || c == '"' || c == ',';
            }
            if (!needsQuotes)
                return LineEdit::Unsure;
            end = j + 1;
        } else {
            const void* comma = std::memchr(p, ',', static_cast<size_t>(n - begin));
            end = comma ? static_cast<const char*>(comma) - v : n;
            length = end - begin;
            if (!plainItemBytes(p, static_cast<size_t>(length)))
                return LineEdit::Unsure;
        }
        if (end != n && v[end] != ',')
            return LineEdit::Unsure;
        if (!attribute.isEmpty() && itemHasKey(p, length, attribute))
            return LineEdit::Unsure;
        if (fieldStart < 0 && itemHasKey(p, length, key)) {
            if (quoted || std::memcmp(p, key.data(), static_cast<size_t>(key.size())) != 0)
                return LineEdit::Unsure;
            fieldStart = begin;
            fieldEnd = end;
        }
        if (end == n)
            break;
        begin = end + 1;
    }
    if (fieldStart < 0)
        return LineEdit::Unchanged;
    // The list without every piece equal to the id, joined again; then one ";" it may be left ending with.
    const QByteArrayView value(v + fieldStart + key.size() + 1, fieldEnd - fieldStart - key.size() - 1);
    QByteArray kept;
    bool found = false, first = true;
    qsizetype from = 0; // where the pieces after the last match begin
    const auto keep = [&](qsizetype segmentEnd) {
        if (segmentEnd < from)
            return; // two matches in a row: nothing between them
        if (!first)
            kept += ';';
        kept += value.sliced(from, segmentEnd - from);
        first = false;
    };
    for (qsizetype at = value.indexOf(item); at >= 0; at = value.indexOf(item, at + 1)) {
        const qsizetype after = at + item.size();
        if ((at > 0 && value[at - 1] != ';') || (after < value.size() && value[after] != ';'))
            continue;
        if (!found)
            kept.reserve(value.size());
        found = true;
        keep(at - 1);
        from = after + 1;
    }
    if (!found)
        return LineEdit::Unchanged;
    keep(value.size());
    if (kept.endsWith(';'))
        kept.chop(1);
    if (kept == value)
        return LineEdit::Unchanged;
    edited.clear();
    edited.reserve(n - value.size() + kept.size());
    edited.append(v, fieldStart + key.size() + 1);
    edited += kept;
    edited.append(v + fieldEnd, n - fieldEnd);
    return LineEdit::Changed;
}

} // namespace MiniDBInternal

namespace MiniDBUnit {

QByteArray encodeStoredValue(const QString& value)
{
    QByteArray encoded;
    WideSLUnit::encodeCharRefs(value, QByteArrayLiteral("&"), QByteArray(), encoded, true);
    return StringCodecUnit::scrambleText(encoded);
}

QString decodeStoredValueW(const QByteArray& stored)
{
    QByteArray plain = stored;
    StringCodecUnit::unscrambleInPlace(plain);
    QString text;
    if (WideSLUnit::decodeCharRefs(plain, text))
        return text;
    return BasicsUnit::decodeBytes(plain, CP_ACP);
}

QByteArray decodeStoredValue(const QByteArray& stored)
{
    QByteArray plain = stored;
    StringCodecUnit::unscrambleInPlace(plain);
    return decodeUnscrambled(plain);
}

QByteArray decodeUnscrambled(const QByteArray& plain)
{
    QString text;
    if (WideSLUnit::decodeCharRefs(plain, text))
        return text.toUtf8();
    if (!BasicsUnit::isAscii(plain))
        return BasicsUnit::decodeBytes(plain, CP_ACP).toUtf8();
    return plain;
}

void decodeStoredValueInto(const char* stored, qsizetype length, bool quoted, TDecodedValue& out)
{
    out.resize(length);
    char* o = out.data();
    if (const char* quote =
            quoted ? static_cast<const char*>(std::memchr(stored, '"', static_cast<size_t>(length))) : nullptr) {
        // Holder lists are long and full of quotes: the runs between them go over whole.
        const char* const end = stored + length;
        const char* from = stored;
        char* to = o;
        while (quote) {
            const size_t run = static_cast<size_t>(quote - from) + 1; // with one of the doubled quotes
            std::memcpy(to, from, run);
            to += run;
            from = std::min(quote + 2, end); // past the doubled quote's twin
            quote = from < end ? static_cast<const char*>(std::memchr(from, '"', static_cast<size_t>(end - from)))
                               : nullptr;
        }
        std::memcpy(to, from, static_cast<size_t>(end - from));
        to += end - from;
        out.resize(to - o);
        StringCodecUnit::unscrambleInPlace(out.data(), out.size());
    } else {
        StringCodecUnit::unscrambleInto(stored, length, o);
    }
    qsizetype decoded = 0;
    const int fast = WideSLUnit::decodeCharRefsToUtf8(out.constData(), out.size(), out.data(), decoded);
    if (fast == 1) {
        out.resize(decoded);
    } else if (fast < 0) {
        // The quick pass may have written over part of the text: the general one starts from the stored bytes.
        const QByteArray text = decodeStoredValue(unquoteItem(stored, length, quoted));
        out.resize(text.size());
        if (!text.isEmpty())
            std::memcpy(out.data(), text.constData(), static_cast<size_t>(text.size()));
    }
}

void readLineValue(const TMiniDB& db, int64_t id, const QByteArray* line, QByteArrayView key, TDecodedValue& out)
{
    if (!line) {
        const QByteArray value = db.peekValue(id, key.toByteArray());
        out.resize(value.size());
        std::copy(value.cbegin(), value.cend(), out.begin());
        return;
    }
    TLineItem item;
    findLineItems(*line, &key, &item, 1);
    if (item.data)
        decodeStoredValueInto(item.data, item.size, item.quoted, out);
    else
        out.clear();
}

void findLineItems(const QByteArray& line, const QByteArrayView* keys, TLineItem* items, int count)
{
    // A key asked for alone: the look for it before a '=' ends at the key where the line has it, and where it
    // has not costs far less than the walk.
    if (count == 1 && !MiniDBInternal::mayHoldKey(line, keys[0])) {
        items[0] = TLineItem();
        return;
    }
    int missing = count;
    // Most items start with a letter no wanted key starts with. A set of bits, not of bytes: this runs for
    // every record of a first display pass, and a wider set costs more to clear than the walk saves.
    uint64_t starts[4] = {};
    const auto mark = [&starts](uint8_t c) { starts[c >> 6] |= uint64_t{1} << (c & 63); };
    for (int k = 0; k < count; ++k) {
        items[k] = TLineItem();
        if (!keys[k].isEmpty()) {
            mark(static_cast<uint8_t>(upperAscii(keys[k][0])));
            mark(static_cast<uint8_t>(upperAscii(keys[k][0]) | 0x20));
        }
    }
    forEachCommaItem(line.constData(), line.size(), [&](const char* p, qsizetype n, bool quoted) {
        if (n < 2)
            return true;
        const auto c = static_cast<uint8_t>(p[0]);
        if (!(starts[c >> 6] >> (c & 63) & 1))
            return true;
        for (int k = 0; k < count; ++k) {
            if (items[k].data || !itemHasKey(p, n, keys[k]))
                continue;
            const qsizetype skip = keys[k].size() + 1;
            items[k] = {p + skip, n - skip, quoted};
            --missing;
        }
        return missing > 0;
    });
}

} // namespace MiniDBUnit

// ---------------------------------------------------------------- object

TMiniDB::TMiniDB()
    : m_extension(QStringLiteral(".vdb")), m_writeJudgement(std::make_unique<MiniDBInternal::WriteJudgement>())
{
    m_classCounts.fill(-1);
    noteEdit();
}

void TMiniDB::noteEdit()
{
    static uint64_t sequence = 0;
    m_editCounter = ++sequence;
}

TMiniDB::~TMiniDB()
{
    close();
    setHistoryLogs(nullptr);
    TAllDsRepresentatives::forgetStoreEverywhere(this, nullptr);
}

void TMiniDB::setChangeLog(std::unique_ptr<TTimebackLog> log)
{
    m_changeLog = std::move(log);
}

bool TMiniDB::hasLine(int64_t id) const
{
    if (!inArrays(id))
        return false;
    const int32_t line = m_idToLine[static_cast<size_t>(id)];
    return line >= 0 && line < m_lines.count();
}

int32_t TMiniDB::classCountHint(int recordClass) const
{
    return recordClass >= 0 && recordClass <= 255 ? m_classCounts[static_cast<size_t>(recordClass)] : -1;
}

void TMiniDB::growArrays(int64_t newLength)
{
    if (newLength <= idCapacity())
        return;
    const auto n = static_cast<size_t>(newLength);
    m_idToLine.resize(n, -1);
    m_idToClass.resize(n, 0);
    m_idToActive.resize(n, 0);
}

void TMiniDB::reserveRecords(int n)
{
    if (n < 5)
        return;
    m_lines.reserve(m_lines.count() + n);
    m_names.reserve(m_names.size() + static_cast<size_t>(n));
    m_displayTexts.reserve(m_displayTexts.size() + static_cast<size_t>(n));
    m_idToLine.reserve(m_idToLine.size() + static_cast<size_t>(n));
    m_idToClass.reserve(m_idToClass.size() + static_cast<size_t>(n));
    m_idToActive.reserve(m_idToActive.size() + static_cast<size_t>(n));
}

// ---------------------------------------------------------------- the unpacked record

bool TMiniDB::loadIntoCache(int64_t id)
{
    if (m_cacheChanged)
        flushCache();
    m_cache.clear();
    m_cacheChanged = false;
    m_cachedId = 0;
    if (!hasLine(id))
        return false;
    m_cache.setCommaText(m_lines.at(m_idToLine[static_cast<size_t>(id)]));
    m_cachedId = id;
    return true;
}

void TMiniDB::clearCache()
{
    if (m_cacheChanged)
        flushCache();
    m_cache.clear();
    m_cacheChanged = false;
    m_cachedId = 0;
}

void TMiniDB::touchRecord(int64_t id)
{
    if (id == 0 || !(m_cachedId == id || loadIntoCache(id)))
        return;
    m_cacheChanged = true;
    flushCache();
}

// ---------------------------------------------------------------- fields

namespace {
bool validKey(const QByteArray& key)
{
    return !key.isEmpty() && key.size() <= 30;
}
bool isNameKey(const QByteArray& key)
{
    return key.compare("n", Qt::CaseInsensitive) == 0 || key.compare("n2", Qt::CaseInsensitive) == 0;
}
// The fields a record's own texts show: its names, the locking system that cylinders, groups and keys name
// beside them, and the details the list views show (locking code, area, floor, a person's department, number and
// company). Tools and imports write them without a page's save, and a list kept for the keystrokes must see it.
bool isShownKey(const QByteArray& key)
{
    if (isNameKey(key))
        return true;
    for (const char* shown : {"ks", "k603", "area", "flr", "Abt", "Nr", "Firm"})
        if (key.compare(shown, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}
} // namespace

QByteArray TMiniDB::decodedCacheValue(const QByteArray& key) const
{
    return MiniDBUnit::decodeStoredValue(m_cache.getValue(key));
}

QByteArray TMiniDB::getValue(int64_t id, const QByteArray& key)
{
    if (!validKey(key) || !ensureCached(id))
        return {};
    return decodedCacheValue(key);
}

QString TMiniDB::getValueW(int64_t id, const QByteArray& key)
{
    if (!validKey(key) || !ensureCached(id))
        return {};
    return MiniDBUnit::decodeStoredValueW(m_cache.getValue(key));
}

QByteArray TMiniDB::getValueByLetter(int64_t id, char letter)
{
    if (!ensureCached(id))
        return {};
    return MiniDBUnit::decodeStoredValue(m_cache.getValue(letter));
}

QByteArray TMiniDB::getNameIfActive(int64_t id)
{
    return isActive(id) ? getName(id) : QByteArray();
}

int32_t TMiniDB::getIntValue(int64_t id, const QByteArray& key)
{
    const int64_t v = toNumber(getValue(id, key));
    return v >= INT32_MIN && v <= INT32_MAX ? static_cast<int32_t>(v) : 0;
}

int32_t TMiniDB::getKeySystemId(int64_t id)
{
    const int32_t ks = getIntValue(id, QByteArrayLiteral("ks"));
    return ks < 1 ? 0 : ks;
}

void TMiniDB::setKeySystemId(int64_t id, int32_t ks)
{
    if (ks == 0)
        deleteValue(id, QByteArrayLiteral("ks"));
    else
        setIntValue(id, QByteArrayLiteral("ks"), ks);
}

void TMiniDB::setCacheValueRaw(const QByteArray& key, const QByteArray& value)
{
    if (m_cache.setValueX(key, value)) {
        m_cacheChanged = true;
        noteEdit();
    }
}

void TMiniDB::setValueW(int64_t id, const QByteArray& key, const QString& value)
{
    if (!validKey(key) || !ensureCached(id))
        return;
    if (!m_cache.setValueX(key, MiniDBUnit::encodeStoredValue(value)))
        return;
    m_cacheChanged = true;
    noteEdit();
    if (isShownKey(key))
        refreshCachedRecordTexts();
}

void TMiniDB::setValue(int64_t id, const QByteArray& key, const QByteArray& value)
{
    setValueW(id, key, QString::fromUtf8(value));
}

void TMiniDB::setIntValue(int64_t id, const QByteArray& key, int64_t n)
{
    setValueW(id, key, QString::number(n));
}

void TMiniDB::setValueIfEmpty(int64_t id, const QByteArray& key, const QByteArray& value)
{
    if (key.isEmpty() || value.isEmpty() || !getValue(id, key).isEmpty())
        return;
    setValue(id, key, value);
}

void TMiniDB::setValueIfGiven(int64_t id, const QByteArray& key, const QByteArray& value)
{
    if (!value.isEmpty())
        setValue(id, key, value);
}

void TMiniDB::setValueIfChanged(int64_t id, const QByteArray& key, const QByteArray& value)
{
    if (getValue(id, key) != value)
        setValue(id, key, value);
}

void TMiniDB::deleteValue(int64_t id, const QByteArray& key)
{
    if (!validKey(key) || !ensureCached(id))
        return;
    if (!m_cache.deleteValue(key))
        return;
    m_cacheChanged = true;
    noteEdit();
    if (key.compare("v", Qt::CaseInsensitive) == 0 && inArrays(id))
        m_idToActive[static_cast<size_t>(id)] = 1;
}

bool MiniDBUnit::isRawFieldKey(const QByteArray& key)
{
    const QByteArray k = key.toLower();
    if (k == "i" || k == "c" || k == "v" || k == "co" || k == "utc" || k == "ui")
        return true;
    if (k.size() < 2 || k[0] != 'l')
        return false;
    return std::all_of(k.begin() + 1, k.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool TMiniDB::getRecordText(int64_t id, bool asFields, QByteArray& text)
{
    text.clear();
    if (!ensureCached(id))
        return false;
    for (const QByteArray& field : m_cache.lines()) {
        const qsizetype eq = field.indexOf('=');
        // Raw fields would turn to noise if the shift were undone on them.
        if (asFields && eq >= 0 && !MiniDBUnit::isRawFieldKey(field.left(eq)))
            text += field.left(eq + 1) + MiniDBUnit::decodeStoredValue(field.mid(eq + 1));
        else
            text += field;
        text += "\r\n";
    }
    return true;
}

bool TMiniDB::getRecordLine(int64_t id, QByteArray& line) const
{
    const QByteArray* stored = storedLine(id);
    line = stored ? *stored : QByteArray();
    return stored != nullptr;
}

void TMiniDB::putRecordText(int64_t id, const QByteArray& line)
{
    if (id == 0 || line.isEmpty())
        return;
    clearCache();
    // The line comes as UTF-8 text; the lines are kept in the system code page.
    const QByteArray ansi = BasicsUnit::isAscii(line) ? line : BasicsUnit::encodeText(QString::fromUtf8(line), CP_ACP);
    QList<QByteArray> fields = BasicsUnit::parseCommaTextBytes(ansi);
    TQStringList probe;
    for (const QByteArray& f : fields)
        probe.add(f);
    const int64_t c = toNumber(probe.getValue('c'));
    if (c < 1 || c > 255)
        return;
    if (!ensureRecordLine(id, static_cast<int>(c)) || !loadIntoCache(id))
        return;
    m_cache.clear();
    for (QByteArray& f : fields) {
        const qsizetype eq = f.indexOf('=');
        if (eq >= 0 && f.mid(eq + 1).startsWith("&#30;"))
            f.replace(eq + 1, 5, QByteArray(1, '\x1e'));
        m_cache.add(f);
    }
    // The id leads the line, or the next load would not take it for a record.
    for (int k; (k = m_cache.indexOfName(QByteArrayLiteral("i"))) >= 0;)
        m_cache.deleteAt(k);
    m_cache.insert(0, "i=" + QByteArray::number(id));
    m_cacheChanged = true;
    noteEdit();
    m_idToActive[static_cast<size_t>(id)] = m_cache.getValue('v') != "0" ? 1 : 0;
    refreshCachedRecordTexts();
}

bool TMiniDB::copyRecordInto(int64_t id, TQStringList& list)
{
    if (!ensureCached(id))
        return false;
    list.clear();
    list.addStrings(&m_cache);
    return true;
}

// ---------------------------------------------------------------- header lines

QByteArray TMiniDB::getHeaderValue(const QByteArray& name) const
{
    const QByteArray prefix = name + '=';
    for (const QByteArray& line : m_lines.lines())
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    return {};
}

bool TMiniDB::setHeaderValue(const QByteArray& name, const QByteArray& value)
{
    // A direct save like any other change: under write access, on top of what others saved.
    TWriteAccess access(*this, ProgramOwnWrite, false, true);
    if (!access.granted()) {
        showSaveFailed(true);
        return false;
    }
    reloadDB();
    flushCache();
    settleTextsOfLine(m_lines.indexOfName(name));
    m_lines.setValueX(name, value);
    noteEdit();
    m_modified = true;
    saveDB();
    return !m_modified || m_updateDepth > 0;
}

void TMiniDB::setLastIdLine()
{
    const QByteArray value = QByteArray::number(m_lastId);
    for (int i = 0; i < m_lines.count(); ++i)
        if (m_lines.at(i).startsWith("LastID=")) {
            settleTextsOfLine(i);
            m_lines[i] = "LastID=" + value;
            return;
        }
    m_lines.add("LastID=" + value);
}

// ---------------------------------------------------------------- settings record and per-user values

int64_t TMiniDB::getSettingsRecordId(bool create)
{
    if (!m_open)
        return 0;
    if (m_settingsId > 0 && classOfId(m_settingsId) == RecordClass::Settings)
        return m_settingsId;
    TWriteAccess access(*this, ProgramOwnWrite);
    if (!access.granted())
        return 0;
    reloadDB();
    m_settingsId = lowestIdOfClass(RecordClass::Settings);
    if (m_settingsId == 0 && create) {
        m_settingsId = newRecord(RecordClass::Settings);
        if (m_settingsId != 0) {
            QByteArray guid;
            getGuid(guid, m_settingsId);
            flushCacheAndSaveDB();
        }
    }
    return m_settingsId;
}

bool TMiniDB::setSetting(const QByteArray& key, const QByteArray& value, TUserAuthIndex right)
{
    if (!m_open || key.isEmpty())
        return false;
    if (m_settingsId > 0 && classOfId(m_settingsId) == RecordClass::Settings && getValue(m_settingsId, key) == value)
        return true;
    TWriteAccess access(*this, right);
    if (!access.granted())
        return false;
    reloadDB();
    const int64_t id = getSettingsRecordId(true);
    if (id != 0 && getValue(id, key) != value) {
        setValue(id, key, value);
        flushCacheAndSaveDB();
    }
    return true;
}

QByteArray TMiniDB::getIniValue(int64_t id, const QByteArray& key)
{
    if (id == 0)
        id = getSettingsRecordId(false);
    if (id == 0)
        return {};
    TQStringList entries(CP_UTF8);
    entries.setCommaText(getValue(id, QByteArrayLiteral("ini")));
    return entries.getValue(key);
}

bool TMiniDB::setIniValue(int64_t id, const QByteArray& key, const QByteArray& value)
{
    if (id == 0)
        id = getSettingsRecordId(true);
    if (id == 0 || !ensureCached(id))
        return false;
    TQStringList entries(CP_UTF8);
    entries.setCommaText(getValue(id, QByteArrayLiteral("ini")));
    if (entries.setValueX(key, value))
        setValue(id, QByteArrayLiteral("ini"), entries.commaText());
    return true;
}

bool TMiniDB::setIniValueLocked(int64_t id, const QByteArray& key, const QByteArray& value, bool quiet)
{
    int32_t ticket = 0;
    // A user's own choices of views and layouts, kept in his record whatever his rights.
    if (!beginWriteAccess(ProgramOwnWrite, false, ticket, quiet))
        return false;
    reloadDB();
    bool stored = false;
    {
        TUpdateBracket bracket(*this);
        stored = setIniValue(id, key, value);
    }
    endWriteAccess(ticket);
    return stored;
}

QByteArray TMiniDB::getUserIniValue(const QByteArray& key)
{
    const TRunState& run = RunStateUnit::runState();
    QByteArray v = run.LoggedUserId != 0 ? getIniValue(run.LoggedUserId, key) : QByteArray();
    if (v.isEmpty() && run.LoggedIn)
        v = getIniValue(0, key);
    return v;
}
