#pragma once

// Pieces shared by the store's source files; not part of the store's interface.

#include "store/ItemLockUnit.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <cstdint>
#include <cstring>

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

// Index facts of one record line: the first "i", "c", "v" and "n" items (keys without regard to case).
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
// Without wantName the walk may end before the "n" item.
void scanLineFacts(const QByteArray& line, LineFacts& facts, bool wantName = true);
// The raw value of the first item with this key ('' when none); one pass, no list built.
bool findLineValue(const QByteArray& line, QByteArrayView key, QByteArray& value);

// Link fields: "l" or "L" and a class 0 to 255.
bool isLinkFieldKey(QByteArrayView key);
int linkClassOfKey(QByteArrayView key);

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
