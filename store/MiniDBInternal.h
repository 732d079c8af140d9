#pragma once

// Pieces shared by the store's source files; not part of the store's interface.

#include "store/ItemLockUnit.h"
#include "store/UserAuthUnit.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace MiniDBInternal {

// Walks the items of a comma text exactly as the comma-text reader splits them, without copying: onItem
// (start, length, quoted) gets each item's raw bytes; for a quoted item they lie between the quotes and
// may still hold doubled quotes. onItem answers false to stop.
// Bytes that end an unquoted item: blanks and control characters, and the comma.
struct ItemEndTable
{
    bool ends[256] = {};
    constexpr ItemEndTable()
    {
        for (int c = 0; c <= 32; ++c)
            ends[c] = true;
        ends[static_cast<int>(',')] = true;
    }
};
inline constexpr ItemEndTable ItemEnds{};

template <typename F> void forEachCommaItem(const char* v, qsizetype n, F&& onItem)
{
    qsizetype i = 0;
    bool notFirst = false;
    auto blank = [&](qsizetype k) { return static_cast<uint8_t>(v[k]) <= 32; };
    while (i < n) {
        if (notFirst && v[i] == ',')
            ++i;
        while (i < n && blank(i))
            ++i;
        if (i < n) {
            if (v[i] == '"') {
                qsizetype j = i + 1;
                for (;;) {
                    const void* q = std::memchr(v + j, '"', static_cast<size_t>(n - j));
                    if (!q) {
                        j = n;
                        break;
                    }
                    j = static_cast<const char*>(q) - v;
                    if (j + 1 < n && v[j + 1] == '"')
                        j += 2; // a doubled quote inside the item
                    else
                        break;
                }
                if (!onItem(v + i + 1, j - (i + 1), true))
                    return;
                i = j + 1;
            } else {
                qsizetype j = i;
                while (j < n && !ItemEnds.ends[static_cast<uint8_t>(v[j])])
                    ++j;
                if (!onItem(v + i, j - i, false))
                    return;
                i = j;
            }
        } else if (notFirst) {
            if (!onItem(v + i, 0, false))
                return;
        }
        while (i < n && blank(i))
            ++i;
        notFirst = true;
    }
}

// The item's bytes with doubled quotes made single (quoted items only).
QByteArray unquoteItem(const char* p, qsizetype n, bool quoted);

// Strict decimal with an optional sign; 0 when the text is not a number (or does not fit).
int64_t toNumber(QByteArrayView text);

// Index facts of one record line: its first item when that is "i", and the first "c", "v" and "n" items (keys
// without regard to case). A line that does not begin with "i" is no record (id 0).
struct LineFacts
{
    int64_t id = 0;
    int recordClass = 0;
    bool active = true;
    bool hasName = false;
    // The "n" item's raw bytes inside the line (still quoted when nameQuoted), in stored form.
    const char* name = nullptr;
    qsizetype nameLength = 0;
    bool nameQuoted = false;
};
// Without wantName the walk may end before the "n" item. lineFeed, when given, tells whether the line holds an
// LF.
void scanLineFacts(const QByteArray& line, LineFacts& facts, bool wantName = true, bool* lineFeed = nullptr);
// The raw value of the first item with this key ('' when none); one pass, no list built.
bool findLineValue(const QByteArray& line, QByteArrayView key, QByteArray& value);

// One id taken out of a link field of a record line as it stands, giving exactly the line that reading the line
// into its items, removing the id from the field's ";"-list and writing the items again gives. Unsure when the
// line is not in the very form the writer gives it (an item spelt otherwise, blanks around items), when the field
// is quoted or its key in another letter case, or when the line holds an item with the key attribute (empty: no
// such item is looked for): the caller then goes the long way, which weighs those.
enum class LineEdit
{
    Unsure,
    Unchanged,
    Changed
};
LineEdit removeFromLinkField(const QByteArray& line, QByteArrayView key, QByteArrayView item, QByteArrayView attribute,
                             QByteArray& edited);

// Link fields: "l" or "L" and a class 0 to 255.
bool isLinkFieldKey(QByteArrayView key);
int linkClassOfKey(QByteArrayView key);

// A ";"-list of link ids changed exactly as adding and removing one id at a time would change its text
// (items compared as text; a removal also drops one trailing empty item), with membership by a hash, so a
// record with thousands of links is changed in time proportional to the changes.
class LinkListEdit
{
public:
    explicit LinkListEdit(QByteArrayView text)
    {
        const auto n = static_cast<size_t>(text.count(';') + 1);
        m_items.reserve(n);
        m_live.reserve(n);
        qsizetype start = 0;
        for (;;) {
            const qsizetype semi = text.indexOf(';', start);
            const qsizetype end = semi < 0 ? text.size() : semi;
            push(text.sliced(start, end - start).toByteArray());
            if (semi < 0)
                break;
            start = semi + 1;
        }
    }
    bool has(const QByteArray& item) const
    {
        if (m_indexed)
            return m_positions.contains(item);
        if (item.isEmpty())
            return false;
        for (size_t k = 0; k < m_items.size(); ++k)
            if (m_live[k] && m_items[k] == item)
                return true;
        return false;
    }
    // As adding to the text: false when present (or empty); else the text grows by the item, after a ";"
    // unless it is empty or ends with one.
    bool add(const QByteArray& item)
    {
        if (item.isEmpty() || has(item))
            return false;
        if (m_last >= 0 && m_items[static_cast<size_t>(m_last)].isEmpty()) {
            m_items[static_cast<size_t>(m_last)] = item;
            if (m_indexed)
                m_positions[item].push_back(m_last);
        } else {
            push(item);
        }
        return true;
    }
    // As removing from the text: every copy goes, then one trailing ";" when the text ends with one.
    bool remove(const QByteArray& item)
    {
        if (m_indexed) {
            const auto it = m_positions.find(item);
            if (it == m_positions.end())
                return false;
            for (qsizetype k : *it)
                drop(k);
            m_positions.erase(it);
        } else {
            bool found = false;
            for (size_t k = 0; k < m_items.size() && !item.isEmpty(); ++k)
                if (m_live[k] && m_items[k] == item) {
                    drop(static_cast<qsizetype>(k));
                    found = true;
                }
            if (!found)
                return false;
        }
        if (m_alive >= 2 && m_items[static_cast<size_t>(m_last)].isEmpty())
            drop(m_last);
        return true;
    }
    QByteArray text() const
    {
        QByteArray out;
        bool first = true;
        for (size_t k = 0; k < m_items.size(); ++k) {
            if (!m_live[k])
                continue;
            if (!first)
                out += ';';
            out += m_items[k];
            first = false;
        }
        return out;
    }
    // The text an add just made from the text before it: that text plus this tail.
    static QByteArray addedTail(QByteArrayView before, const QByteArray& item)
    {
        return before.isEmpty() || before.endsWith(';') ? item : ';' + item;
    }

private:
    // Most records link to a handful of others: their lists are searched item by item, and only a long list
    // keeps its items' places in a hash.
    static constexpr size_t IndexFrom = 16;
    void push(QByteArray item)
    {
        const auto k = static_cast<qsizetype>(m_items.size());
        if (m_indexed && !item.isEmpty())
            m_positions[item].push_back(k);
        m_items.push_back(std::move(item));
        m_live.push_back(1);
        ++m_alive;
        m_last = k;
        if (!m_indexed && m_items.size() >= IndexFrom) {
            m_indexed = true;
            for (size_t j = 0; j < m_items.size(); ++j)
                if (m_live[j] && !m_items[j].isEmpty())
                    m_positions[m_items[j]].push_back(static_cast<qsizetype>(j));
        }
    }
    void drop(qsizetype k)
    {
        m_live[static_cast<size_t>(k)] = 0;
        --m_alive;
        while (m_last >= 0 && !m_live[static_cast<size_t>(m_last)])
            --m_last;
    }
    std::vector<QByteArray> m_items;
    std::vector<char> m_live;
    QHash<QByteArray, std::vector<qsizetype>> m_positions;
    qsizetype m_alive = 0;
    qsizetype m_last = -1;
    bool m_indexed = false;
};

// The unpacked record's list of links to one class, kept while its field holds the very text it was read
// from: the copy held here keeps that text's buffer alive, so any other change of the field shows as
// another buffer.
struct CachedLinkList
{
    int64_t id = 0;
    int linkClass = -1;
    QByteArray field; // the whole "l<class>=..." line of the unpacked record
    std::unique_ptr<LinkListEdit> list;
};

// What a store's write accesses act under, and the records changed under a right limited to cabinets since the
// data file was last read or written, as they stood before (the versions the change table is given).
struct WriteJudgement
{
    struct Held
    {
        int32_t ticket = 0;
        TUserAuthIndex right = ProgramOwnWrite;
        bool limited = false;
    };
    std::vector<Held> held;
    std::vector<TUserAuthIndex> limited;
    QHash<int64_t, UserAuthUnit::TRecordBefore> changed;
    // The records a link operation reached only as the other end of a link, each with the records it was asked
    // for: such a record follows the judgement of those when its line changed in nothing else.
    QHash<int64_t, QSet<int64_t>> sides;
    bool refusedByRight = false;
    // The last save was refused for the right (its change is gone).
    bool refusedSave = false;

    bool judging() const { return !limited.empty(); }
    void note(int64_t id, UserAuthUnit::TRecordBefore before)
    {
        if (judging() && !changed.contains(id))
            changed.insert(id, std::move(before));
    }
    void noteSide(int64_t other, int64_t given)
    {
        if (judging() && other != given)
            sides[other].insert(given);
    }
    // The file and the image agree again: only the accesses still held judge what changes next.
    void settle()
    {
        changed.clear();
        sides.clear();
        limited.clear();
        for (const Held& h : held)
            if (h.limited && std::find(limited.begin(), limited.end(), h.right) == limited.end())
                limited.push_back(h.right);
    }
};

// Record locks taken for the length of one operation; the ones it took are given back on every exit.
class ScopedRecordLocks
{
public:
    ScopedRecordLocks(TItemsLock* locks, QList<QByteArray> items) : m_locks(locks), m_items(std::move(items))
    {
        if (!m_locks) {
            m_holder = "*";
            m_items.clear();
            return;
        }
        m_locks->setDBAccess(m_holder, TItemsLock::Lock, &m_items);
        if (!m_holder.isEmpty())
            m_items.clear();
    }
    ~ScopedRecordLocks()
    {
        if (m_locks && !m_items.isEmpty()) {
            QByteArray result;
            m_locks->setDBAccess(result, TItemsLock::Unlock, &m_items);
        }
    }
    bool granted() const { return m_holder.isEmpty(); }
    const QByteArray& holder() const { return m_holder; }

private:
    TItemsLock* m_locks;
    QList<QByteArray> m_items;
    QByteArray m_holder;
};

// The general language texts by number, and translations into the current language.
QString generalText(int n);
QString translateEnglish(const char* text);
QString translateGerman(const char* text);

} // namespace MiniDBInternal
