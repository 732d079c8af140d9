// Lists and counts by class, searches, the caches of list names and display texts, and the state text.

#include "foundation/BasicsUnit.h"
#include "foundation/WorkerPool.h"
#include "store/MiniDBInternal.h"
#include "store/MiniDBUnit.h"

#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstring>

using namespace MiniDBInternal;

const TQStringList* TMiniDB::fieldsOf(int64_t id, TQStringList& scratch) const
{
    if (id != 0 && id == m_cachedId)
        return &m_cache;
    if (!hasLine(id))
        return nullptr;
    scratch.setCommaText(m_lines.at(m_idToLine[static_cast<size_t>(id)]));
    return &scratch;
}

QByteArray TMiniDB::storedDecoded(int64_t id, const QByteArray& key) const
{
    if (id != 0 && id == m_cachedId)
        return MiniDBUnit::decodeStoredValue(m_cache.getValue(key));
    if (!hasLine(id))
        return {};
    QByteArray stored;
    findLineValue(m_lines.at(m_idToLine[static_cast<size_t>(id)]), key, stored);
    return MiniDBUnit::decodeStoredValue(stored);
}

// ---------------------------------------------------------------- lists and counts

void TMiniDB::classListInto(int recordClass, bool onlyActive, TItemList& list)
{
    list.clear();
    if (recordClass < 0 || recordClass > 255)
        return;
    const int32_t hint = m_classCounts[static_cast<size_t>(recordClass)];
    list.setCapacity(hint >= 0 ? hint + 10 : static_cast<int32_t>(m_idToClass.size() / 2 + 1));
    int32_t found = 0;
    const auto c = static_cast<uint8_t>(recordClass);
    for (size_t id = 1; id < m_idToClass.size(); ++id) {
        if (m_idToClass[id] != c)
            continue;
        ++found;
        if (!onlyActive || m_idToActive[id])
            list.add(static_cast<int64_t>(id));
    }
    m_classCounts[static_cast<size_t>(recordClass)] = found;
}

std::unique_ptr<TItemList> TMiniDB::listAllOfClass(int recordClass)
{
    auto list = std::make_unique<TItemList>();
    classListInto(recordClass, false, *list);
    return list;
}

bool TMiniDB::getIdsOfClass(int recordClass, TItemList* list)
{
    if (!list)
        return false;
    classListInto(recordClass, false, *list);
    return true;
}

bool TMiniDB::getActiveIdsOfClass(int recordClass, TItemList* list)
{
    if (!list)
        return false;
    classListInto(recordClass, true, *list);
    return true;
}

bool TMiniDB::getAllIds(TItemList* list, bool onlyActive)
{
    if (!list)
        return false;
    list->clear();
    for (size_t id = 1; id < m_idToClass.size(); ++id)
        if (m_idToClass[id] != 0 && (!onlyActive || m_idToActive[id]))
            list->add(static_cast<int64_t>(id));
    return true;
}

int64_t TMiniDB::firstOfClass(int recordClass) const
{
    if (recordClass <= 0 || recordClass > 255)
        return 0;
    for (size_t id = 1; id < m_idToClass.size(); ++id)
        if (m_idToClass[id] == recordClass && m_idToActive[id])
            return static_cast<int64_t>(id);
    return 0;
}

int64_t TMiniDB::lowestIdOfClass(int recordClass) const
{
    // Asked for each settings value while no settings record exists: a byte search over every id.
    if (recordClass < 0 || recordClass > 255 || m_idToClass.size() < 2)
        return 0;
    const uint8_t* const first = m_idToClass.data() + 1;
    const void* found = std::memchr(first, recordClass, m_idToClass.size() - 1);
    return found ? static_cast<const uint8_t*>(found) - m_idToClass.data() : 0;
}

int TMiniDB::countOfClass(int recordClass) const
{
    int n = 0;
    for (size_t id = 1; id < m_idToClass.size(); ++id)
        if (m_idToClass[id] == recordClass && m_idToActive[id])
            ++n;
    return n;
}

int TMiniDB::countActive(const TItemList& list) const
{
    int n = 0;
    for (int64_t id : list.ids())
        if (isActive(id))
            ++n;
    return n;
}

bool TMiniDB::isActive(int64_t id) const
{
    return inArrays(id) && m_idToActive[static_cast<size_t>(id)] != 0;
}

int TMiniDB::getClass(int64_t id)
{
    if (!ensureCached(id))
        return 0;
    const int64_t c = toNumber(m_cache.getValue('c'));
    return c >= 0 && c <= 255 ? static_cast<int>(c) : 0;
}

// ---------------------------------------------------------------- searches

int64_t TMiniDB::findByName(const QByteArray& name, int recordClass, int64_t exceptId)
{
    const QByteArray wanted = BasicsUnit::upperCaseFast(BasicsUnit::trimBlanks(name));
    for (size_t id = 1; id < m_idToClass.size(); ++id) {
        if (m_idToClass[id] != recordClass || !m_idToActive[id] || static_cast<int64_t>(id) == exceptId)
            continue;
        if (BasicsUnit::upperCaseFast(storedDecoded(static_cast<int64_t>(id), QByteArrayLiteral("n"))) == wanted)
            return static_cast<int64_t>(id);
    }
    return 0;
}

int64_t TMiniDB::findByValue(int recordClass, const QByteArray& key, const QByteArray& value, bool exact)
{
    const QByteArray wanted = exact ? value : BasicsUnit::upperCaseFast(value);
    for (size_t id = 1; id < m_idToClass.size(); ++id) {
        const int c = m_idToClass[id];
        if (c == 0 || (recordClass != 0 && c != recordClass) || !m_idToActive[id])
            continue;
        const QByteArray v = storedDecoded(static_cast<int64_t>(id), key);
        if ((exact ? v : BasicsUnit::upperCaseFast(v)) == wanted)
            return static_cast<int64_t>(id);
    }
    return 0;
}

int64_t TMiniDB::findInListByValue(const TItemList& list, const QByteArray& key, const QByteArray& value)
{
    for (int64_t id : list.ids())
        if (hasLine(id) && storedDecoded(id, key) == value)
            return id;
    return 0;
}

// ---------------------------------------------------------------- names and display texts

namespace {

// Texts made in bulk: once this many pending display texts (or, counted apart, list names) were asked for one
// by one since they were left pending, each further such request makes the pending ones of the ids ahead of it
// (a range four times as long each time) in pieces on the worker threads, as a file is read ahead of a reader
// going through it.
constexpr int32_t UsualReadAheadAfter = 1000;
constexpr int64_t UsualFirstRange = 4096;
constexpr int64_t UsualPieceIds = 512;
int32_t g_readAheadAfter = UsualReadAheadAfter;
int64_t g_firstRange = UsualFirstRange;
int64_t g_pieceIds = UsualPieceIds;

// A text made in bulk, in an array of its own and exactly as long: a reader keeps or extends it without holding
// on to anything else. Texts cut from a block shared by many would keep the whole block alive for as long as
// any one of them lives, and a reader appending to one gets the bytes before it in the block copied too.
QByteArray ownCopy(const QByteArray& text)
{
    return text.isEmpty() ? QByteArray() : QByteArray(text.constData(), text.size());
}

// A thread making display texts beside others: while it does, a pending name or text it asks for is made for
// it without being kept, since another thread may be making that entry; only the name of the record whose
// text it makes goes into the record's entry, which no other thread reads while it is marked pending.
struct SharedTexts
{
    bool active = false;
    size_t ownId = 0;
    bool ownNameMade = false;
};
thread_local SharedTexts t_shared;

// Ids in a piece's list of made texts whose name was made too.
constexpr uint32_t NameMade = 0x80000000u;
static_assert(TMiniDB::MaxRecordId < NameMade);

} // namespace

void TMiniDB::setTextReadAhead(int32_t after, int32_t firstRange, int32_t pieceIds)
{
    g_readAheadAfter = after > 0 ? after : UsualReadAheadAfter;
    g_firstRange = firstRange > 0 ? firstRange : UsualFirstRange;
    g_pieceIds = pieceIds > 0 ? pieceIds : UsualPieceIds;
}

QByteArray TMiniDB::getCachedName(int64_t id) const
{
    if (id <= 0 || static_cast<size_t>(id) >= m_names.size())
        return {};
    const auto k = static_cast<size_t>(id);
    if (t_shared.active && k < m_pendingTexts.size() && (m_pendingTexts[k] & NamePending)) {
        if (k != t_shared.ownId) {
            QByteArray name;
            nameFromLine(k, name);
            return name;
        }
        if (!t_shared.ownNameMade) {
            t_shared.ownNameMade = true;
            QByteArray name;
            nameFromLine(k, name);
            m_names[k] = ownCopy(name);
        }
    } else {
        if (k < m_pendingTexts.size() && (m_pendingTexts[k] & NamePending) &&
            ++m_pendingNameRequests > g_readAheadAfter)
            makeTextsAhead(k, true);
        fillName(k);
    }
    return m_names[k];
}

QByteArray TMiniDB::getCachedNameIfActive(int64_t id) const
{
    return isActive(id) ? getCachedName(id) : QByteArray();
}

QByteArray TMiniDB::getDisplayText(int64_t id, bool onlyActive, char style)
{
    if (id <= 0 || (onlyActive && !isActive(id)))
        return {};
    const int c = classOfId(id);
    if (const DisplayFormatter& f = m_displayFormatters[static_cast<size_t>(c)]) {
        QByteArray text;
        // The unpacked record's fields may be ahead of its line.
        if (id == m_cachedId) {
            f(text, id, m_cache, style);
            return text;
        }
        if (hasLine(id)) {
            f.fromLine(text, id, m_lines.at(m_idToLine[static_cast<size_t>(id)]), style);
            return text;
        }
    }
    return getCachedName(id);
}

QByteArray TMiniDB::getCachedDisplayText(int64_t id, bool onlyActive) const
{
    if (id < 1 || static_cast<size_t>(id) >= m_displayTexts.size() || (onlyActive && !isActive(id)))
        return {};
    const auto k = static_cast<size_t>(id);
    if (k < m_pendingTexts.size() && (m_pendingTexts[k] & DisplayPending)) {
        if (t_shared.active)
            return displayTextFromLine(k);
        if (++m_pendingTextRequests > g_readAheadAfter)
            makeTextsAhead(k, false);
        fillDisplayText(k);
    }
    return m_displayTexts[k];
}

bool TMiniDB::isCachedDisplayText(int64_t id, bool onlyActive, const QByteArray& text) const
{
    if (id < 1 || static_cast<size_t>(id) >= m_displayTexts.size() || (onlyActive && !isActive(id)))
        return text.isEmpty();
    fillDisplayText(static_cast<size_t>(id));
    const QByteArray& own = m_displayTexts[static_cast<size_t>(id)];
    return own.size() == text.size() && (own.constData() == text.constData() || own == text);
}

void TMiniDB::joinNames(QByteArray& text, const TItemList& list, int max) const
{
    text.clear();
    int shown = 0;
    for (int32_t i = 0; i < list.count(); ++i) {
        const QByteArray name = getCachedName(list.get(i));
        if (name.isEmpty())
            continue;
        if (shown > max) {
            text += "\r...";
            return;
        }
        text += '\r' + name;
        ++shown;
    }
}

void TMiniDB::fillStringsWithNames(QList<QByteArray>& names, QList<int64_t>& ids, int recordClass) const
{
    names.clear();
    ids.clear();
    for (size_t id = 1; id < m_idToClass.size(); ++id)
        if (m_idToClass[id] == recordClass && m_idToActive[id]) {
            names.append(getCachedName(static_cast<int64_t>(id)));
            ids.append(static_cast<int64_t>(id));
        }
}

// ---------------------------------------------------------------- texts filled on demand

void TMiniDB::fillName(size_t id) const
{
    if (id >= m_pendingTexts.size() || !(m_pendingTexts[id] & NamePending))
        return;
    // Cleared first: a formatter may ask for this record's name again.
    m_pendingTexts[id] &= static_cast<uint8_t>(~NamePending);
    nameFromLine(id, m_names[id]);
}

void TMiniDB::nameFromLine(size_t id, QByteArray& name) const
{
    const QList<QByteArray>& lines = m_linesOfIndex ? *m_linesOfIndex : m_lines.lines();
    const int32_t index = id < m_idToLine.size() ? m_idToLine[id] : -1;
    if (index < 0 || index >= lines.size()) {
        name.clear();
        return;
    }
    const QByteArray& line = lines.at(index);
    if (const NameFormatter& formatter = m_nameFormatters[m_idToClass[id]]) {
        BasicsUnit::restartBytes(name);
        formatter.fromLine(name, static_cast<int64_t>(id), line);
        return;
    }
    static constexpr QByteArrayView key("n");
    MiniDBUnit::TLineItem item;
    MiniDBUnit::findLineItems(line, &key, &item, 1);
    if (!item.data) {
        name.clear();
        return;
    }
    MiniDBUnit::TDecodedValue decoded;
    MiniDBUnit::decodeStoredValueInto(item.data, item.size, item.quoted, decoded);
    BasicsUnit::assignBytes(name, QByteArrayView(decoded.constData(), decoded.size()));
}

void TMiniDB::fillDisplayText(size_t id) const
{
    if (id >= m_pendingTexts.size() || !(m_pendingTexts[id] & DisplayPending))
        return;
    m_pendingTexts[id] &= static_cast<uint8_t>(~DisplayPending);
    if (id >= m_displayTexts.size())
        return;
    m_displayTexts[id] = displayTextFromLine(id);
}

QByteArray TMiniDB::displayTextFromLine(size_t id) const
{
    QByteArray text;
    displayTextFromLine(id, text);
    return text;
}

void TMiniDB::displayTextFromLine(size_t id, QByteArray& text) const
{
    static const DisplayFormatter none;
    const DisplayFormatter& formatter = id < m_idToClass.size() ? m_displayFormatters[m_idToClass[id]] : none;
    const QList<QByteArray>& lines = m_linesOfIndex ? *m_linesOfIndex : m_lines.lines();
    const int32_t index = id < m_idToLine.size() ? m_idToLine[id] : -1;
    if (!formatter || index < 0 || index >= lines.size()) {
        text = getCachedName(static_cast<int64_t>(id));
        return;
    }
    // From the line, which is as it was when the text was left pending: the unpacked record's fields may
    // have changed since without it.
    BasicsUnit::restartBytes(text);
    formatter.fromLine(text, static_cast<int64_t>(id), lines.at(index), 9);
}

void TMiniDB::makeTextsAhead(size_t from, bool names) const
{
    // During a reload the index is about to be replaced: the ids ahead are not worth making.
    if (m_linesOfIndex)
        return;
    int64_t& ahead = names ? m_namesAheadRange : m_textsAheadRange;
    const int64_t range = std::max(ahead, g_firstRange);
    ahead = std::min<int64_t>(range * 4, MaxRecordId);
    const size_t end = std::min({from + static_cast<size_t>(range), m_pendingTexts.size(), m_displayTexts.size(),
                                 m_names.size(), m_idToClass.size(), m_idToLine.size()});
    if (end <= from)
        return;
    const auto pieceIds = static_cast<size_t>(g_pieceIds);
    const size_t pieces = (end - from + pieceIds - 1) / pieceIds;
    std::vector<std::vector<uint32_t>> made(pieces);
    // Each thread takes the next piece until none is left: one that starts late or is held up takes fewer.
    std::atomic<size_t> next{0};
    const int threads = static_cast<int>(std::min<size_t>(pieces, static_cast<size_t>(QThread::idealThreadCount())));
    // The pending marks stay as they are until every piece is done: a thread writes only marked entries of its
    // own records, and an entry marked is read by none but its owner (any other gets it made on the spot).
    WorkerPool::runPieces(threads, [&](int) {
        QByteArray text;
        t_shared.active = true;
        for (size_t p; (p = next.fetch_add(1, std::memory_order_relaxed)) < pieces;) {
            // Filled here and handed over whole: the pieces' lists lie side by side, and growing one in
            // place would fight over the cache line it shares with another thread's.
            std::vector<uint32_t> mine;
            mine.reserve(pieceIds);
            for (size_t k = from + p * pieceIds, last = std::min(end, k + pieceIds); k < last; ++k) {
                if (names) {
                    // Name formatters read nothing but the record's own line.
                    if (m_pendingTexts[k] & NamePending) {
                        nameFromLine(k, text);
                        m_names[k] = ownCopy(text);
                        mine.push_back(static_cast<uint32_t>(k) | NameMade);
                    }
                    continue;
                }
                if (!(m_pendingTexts[k] & DisplayPending))
                    continue;
                // A formatter without a declared dependency may read anything: its texts are made one by one.
                const auto c = m_idToClass[k];
                if (m_displayFormatters[c] && !m_displayDependencies[c])
                    continue;
                t_shared.ownId = k;
                t_shared.ownNameMade = false;
                displayTextFromLine(k, text);
                m_displayTexts[k] = ownCopy(text);
                mine.push_back(static_cast<uint32_t>(k) | (t_shared.ownNameMade ? NameMade : 0));
            }
            made[p] = std::move(mine);
        }
        t_shared = SharedTexts();
    });
    // Cleared in pieces too, once nobody reads a mark any more: each piece's ids lie in a range of their own.
    WorkerPool::runPieces(static_cast<int>(pieces), [&](int p) {
        for (const uint32_t entry : made[static_cast<size_t>(p)])
            m_pendingTexts[entry & ~NameMade] &=
                static_cast<uint8_t>(names              ? ~NamePending
                                     : entry & NameMade ? ~(NamePending | DisplayPending)
                                                        : ~DisplayPending);
    });
}

void TMiniDB::markDisplayText(int64_t id)
{
    const auto k = static_cast<size_t>(id);
    if (m_displayTexts.size() <= k)
        m_displayTexts.resize(k + 1);
    if (m_pendingTexts.size() <= k)
        m_pendingTexts.resize(k + 1, 0);
    const auto c = static_cast<size_t>(classOfId(id));
    if (m_displayFormatters[c] && (!m_displayDependencies[c] || id == m_cachedId)) {
        refreshCachedText(id);
        return;
    }
    if (m_displayFormatters[c])
        m_anyDeferredDisplay = true;
    m_pendingTexts[k] |= DisplayPending;
}

void TMiniDB::settleDependentsOf(int64_t id)
{
    if (!m_anyDeferredDisplay || id <= 0)
        return;
    if (!m_dependentsBuilt) {
        m_dependents.clear();
        for (size_t k = 1; k < m_pendingTexts.size() && k < m_idToClass.size(); ++k) {
            if (!(m_pendingTexts[k] & DisplayPending))
                continue;
            const DisplayDependency& dependency = m_displayDependencies[m_idToClass[k]];
            if (!dependency || !m_displayFormatters[m_idToClass[k]] || !hasLine(static_cast<int64_t>(k)))
                continue;
            const int64_t other = dependency(m_lines.at(m_idToLine[k]));
            if (other > 0)
                m_dependents[other].push_back(static_cast<int64_t>(k));
        }
        m_dependentsBuilt = true;
    }
    const auto it = m_dependents.find(id);
    if (it == m_dependents.end())
        return;
    const std::vector<int64_t> dependents = std::move(*it);
    m_dependents.erase(it);
    for (int64_t d : dependents)
        fillDisplayText(static_cast<size_t>(d));
}

void TMiniDB::settleAllDisplayTexts()
{
    if (!m_anyDeferredDisplay)
        return;
    for (size_t k = 1; k < m_pendingTexts.size(); ++k)
        if ((m_pendingTexts[k] & DisplayPending) && k < m_idToClass.size() && m_displayFormatters[m_idToClass[k]])
            fillDisplayText(k);
    m_anyDeferredDisplay = false;
}

QByteArray TMiniDB::lineValue(const QByteArray& line, const QByteArray& key)
{
    QByteArray stored;
    findLineValue(line, key, stored);
    return stored;
}

void TMiniDB::settleTexts(int64_t id)
{
    if (id <= 0 || static_cast<size_t>(id) >= m_pendingTexts.size())
        return;
    fillName(static_cast<size_t>(id));
    fillDisplayText(static_cast<size_t>(id));
}

void TMiniDB::settleTextsOfLine(int lineIndex)
{
    // During a reload the whole index is about to be replaced.
    if (m_linesOfIndex || lineIndex < 2 || lineIndex >= m_lines.count())
        return;
    LineFacts f;
    scanLineFacts(m_lines.at(lineIndex), f, false);
    if (lineOfId(f.id) == lineIndex)
        settleTexts(f.id);
}

void TMiniDB::clearPending(int64_t id, uint8_t bits)
{
    if (id > 0 && static_cast<size_t>(id) < m_pendingTexts.size())
        m_pendingTexts[static_cast<size_t>(id)] &= static_cast<uint8_t>(~bits);
}

void TMiniDB::refreshCachedName(int64_t id, int recordClass, const TQStringList& fields)
{
    if (id <= 0)
        return;
    // A pending display text is the name it stands for: it keeps the one it had.
    fillDisplayText(static_cast<size_t>(id));
    if (m_names.size() <= static_cast<size_t>(id))
        m_names.resize(static_cast<size_t>(id) + 1);
    fillName(static_cast<size_t>(id));
    QByteArray name;
    if (recordClass >= 0 && recordClass <= 255 && m_nameFormatters[static_cast<size_t>(recordClass)])
        m_nameFormatters[static_cast<size_t>(recordClass)](name, id, fields);
    else
        name = MiniDBUnit::decodeStoredValue(fields.getValue('n'));
    const bool renamed = !m_names[static_cast<size_t>(id)].isEmpty() && name != m_names[static_cast<size_t>(id)];
    m_names[static_cast<size_t>(id)] = name;
    if (!renamed)
        return;
    // Which texts show the renamed record is known only to their formatters: all texts that a formatter makes are
    // made again, those whose formatter declares what it reads when first asked for, as after a load.
    m_dependentsBuilt = false;
    m_dependents.clear();
    // A store without formatters (a copy being filtered, say) has no such texts: renaming each of many records
    // must not walk all records each time.
    std::array<bool, 256> formatted{};
    bool anyFormatted = false;
    for (size_t c = 0; c < formatted.size(); ++c)
        anyFormatted = (formatted[c] = static_cast<bool>(m_displayFormatters[c])) || anyFormatted;
    if (!anyFormatted)
        return;
    const size_t known = std::min(m_idToClass.size(), static_cast<size_t>(m_lastId) + 1);
    for (size_t k = 1; k < known; ++k)
        if (formatted[m_idToClass[k]] && hasLine(static_cast<int64_t>(k)))
            markDisplayText(static_cast<int64_t>(k));
}

void TMiniDB::refreshCachedText(int64_t id)
{
    if (id <= 0)
        return;
    if (m_displayTexts.size() <= static_cast<size_t>(id))
        m_displayTexts.resize(static_cast<size_t>(id) + 1);
    const auto k = static_cast<size_t>(id);
    if (!m_displayFormatters[static_cast<size_t>(classOfId(id))]) {
        // The list name, taken when first asked for; names change only together with their display texts.
        if (k >= m_pendingTexts.size())
            m_pendingTexts.resize(k + 1, 0);
        m_pendingTexts[k] |= DisplayPending;
        return;
    }
    clearPending(id, DisplayPending);
    m_displayTexts[k] = getDisplayText(id, false, 9);
}

void TMiniDB::refreshCachedRecordTexts()
{
    if (m_cachedId == 0)
        return;
    const int64_t c = toNumber(m_cache.getValue('c'));
    refreshCachedName(m_cachedId, c >= 0 && c <= 255 ? static_cast<int>(c) : 0, m_cache);
    refreshCachedText(m_cachedId);
}

void TMiniDB::refreshAllCachedTexts()
{
    m_displayTexts.clear();
    m_displayTexts.reserve(static_cast<size_t>(m_lastId) + 100);
    m_displayTexts.resize(static_cast<size_t>(m_lastId) + 1);
    if (m_pendingTexts.size() < m_displayTexts.size())
        m_pendingTexts.resize(m_displayTexts.size(), 0);
    m_anyDeferredDisplay = false;
    m_dependentsBuilt = false;
    m_pendingTextRequests = 0;
    m_textsAheadRange = 0;
    m_pendingNameRequests = 0;
    m_namesAheadRange = 0;
    // markDisplayText for every id, decided once per class: this runs after every load. A class whose texts
    // read nothing but the record itself has them made now.
    std::array<bool, 256> now{};
    for (size_t c = 0; c < now.size(); ++c)
        now[c] = m_displayFormatters[c] && !m_displayDependencies[c];
    const size_t last = static_cast<size_t>(m_lastId);
    const size_t known = std::min(m_idToClass.size(), last + 1);
    for (size_t id = 1; id <= last; ++id) {
        const uint8_t c = id < known ? m_idToClass[id] : 0;
        if (now[c] || static_cast<int64_t>(id) == m_cachedId) {
            markDisplayText(static_cast<int64_t>(id));
            continue;
        }
        if (m_displayFormatters[c])
            m_anyDeferredDisplay = true;
        m_pendingTexts[id] |= DisplayPending;
    }
}

void TMiniDB::refreshDisplayTexts(int recordClass)
{
    m_dependentsBuilt = false;
    m_pendingTextRequests = 0;
    m_textsAheadRange = 0;
    m_pendingNameRequests = 0;
    m_namesAheadRange = 0;
    for (size_t id = 1; id < m_idToClass.size(); ++id)
        if (m_idToClass[id] == recordClass)
            markDisplayText(static_cast<int64_t>(id));
}

TMiniDB::DisplayFormatter TMiniDB::setDisplayTextFunc(int recordClass, DisplayFormatter formatter,
                                                      DisplayDependency dependency)
{
    if (recordClass < 0 || recordClass > 255)
        return {};
    DisplayFormatter previous = std::move(m_displayFormatters[static_cast<size_t>(recordClass)]);
    m_displayFormatters[static_cast<size_t>(recordClass)] = std::move(formatter);
    m_displayDependencies[static_cast<size_t>(recordClass)] = std::move(dependency);
    refreshDisplayTexts(recordClass);
    return previous;
}

TMiniDB::DisplayDependency TMiniDB::displayTextDependency(int recordClass) const
{
    if (recordClass < 0 || recordClass > 255)
        return {};
    return m_displayDependencies[static_cast<size_t>(recordClass)];
}

void TMiniDB::registerDisplayTextFunc(int recordClass, DisplayFormatter formatter, DisplayDependency dependency)
{
    setDisplayTextFunc(recordClass, std::move(formatter), std::move(dependency));
}

void TMiniDB::setNameFormatter(int recordClass, NameFormatter formatter)
{
    if (recordClass < 0 || recordClass > 255)
        return;
    // Pending display texts show the names as they were before.
    settleAllDisplayTexts();
    m_nameFormatters[static_cast<size_t>(recordClass)] = std::move(formatter);
    for (size_t id = 1; id < m_idToClass.size(); ++id) {
        if (m_idToClass[id] != recordClass)
            continue;
        if (static_cast<int64_t>(id) == m_cachedId) {
            // The unpacked record's fields may differ from its line.
            refreshCachedName(m_cachedId, recordClass, m_cache);
        } else if (!hasLine(static_cast<int64_t>(id))) {
            continue;
        } else {
            // Computed from the line, as the unpacked record's scratch copy would be, when first asked for.
            fillDisplayText(id);
            if (m_pendingTexts.size() <= id)
                m_pendingTexts.resize(id + 1, 0);
            if (m_names.size() <= id)
                m_names.resize(id + 1);
            m_pendingTexts[id] |= NamePending;
        }
        refreshCachedText(static_cast<int64_t>(id));
    }
}

void TMiniDB::getAccessStateText(QString& text) const
{
    switch (m_state) {
    case StateNormal:
        text.clear();
        break;
    case StateReadError:
        text = MiniDBUnit::getStoreText(7) + QLatin1Char('\r') + m_path;
        break;
    case StateWrongFormat:
        text = generalText(110) + QLatin1Char('\r') + m_path;
        break;
    case StateDemo:
        text = generalText(100);
        break;
    case StateTimeTravel:
        // Told apart from a file that must not be saved: nothing is wrong with the data, a past state is looked at.
        text = generalText(277);
        break;
    default:
        text = generalText(98);
        break;
    }
}
