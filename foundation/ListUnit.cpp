/*
 * Keeps a growing array of object pointers whose vector size is the capacity and whose used part
 * ends at m_count; slots above the count are spare. Growth follows grownCapacity in add and is
 * exact in addList and setCount, while single removals close the gap and may halve a mostly empty
 * array. Where the list frees objects, their entries leave the array or become null before the
 * delete, so code run by a destructor meets a list that is already consistent.
 */
#include "foundation/ListUnit.h"

#include <algorithm>

namespace {

// Frees each object among the first n entries once, in list order. Tables free millions of short lists (a row's
// cells) and a few long ones: neither takes a heap node per entry, which once cost more than the freeing itself.
void freeEachOnce(const std::vector<TObject*>& items, std::size_t n)
{
    constexpr std::size_t ShortList = 32;
    if (n <= ShortList) {
        for (std::size_t i = 0; i < n; ++i) {
            TObject* o = items[i];
            // An entry is freed only where no earlier entry equals it: in A, B, A the third finds
            // A at position 0 and is passed over.
            if (o && std::find(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(i), o) ==
                         items.begin() + static_cast<std::ptrdiff_t>(i))
                delete o;
        }
        return;
    }
    std::vector<TObject*> sorted(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(n));
    std::sort(sorted.begin(), sorted.end());
    // Equal neighbours after sorting mean that some pointer repeats (several nulls count too).
    // Without any, the loop frees entries directly and spares a binary search for each.
    const bool repeated = std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
    std::vector<bool> freed(repeated ? n : 0, false);
    for (std::size_t i = 0; i < n; ++i) {
        TObject* o = items[i];
        if (!o)
            continue;
        if (repeated) {
            // The first of equal entries stands for the object.
            const auto at =
                static_cast<std::size_t>(std::lower_bound(sorted.begin(), sorted.end(), o) - sorted.begin());
            if (freed[at])
                continue;
            freed[at] = true;
        }
        delete o;
    }
}

} // namespace

TObjectList::~TObjectList()
{
    // The qualified call runs this class's clear; an override in a derived class plays no part in
    // destruction.
    TObjectList::clear();
}

// Steps widen with the size: from empty the capacity runs 4, 12, 28, 44, and 140 grows to 140 + 16
// + 35 = 191.
int32_t TObjectList::grownCapacity(int32_t c)
{
    if (c <= 3)
        return c + 4;
    if (c <= 8)
        return c + 8;
    if (c <= 127)
        return c + 16;
    return c + 16 + c / 4;
}

int32_t TObjectList::add(TObject* object)
{
    if (m_count == capacity()) {
        const int32_t n = grownCapacity(capacity());
        // -1 means the list is unchanged and has not taken the object, which stays with the
        // caller.
        if (n > MaxCapacity)
            return -1;
        m_items.resize(static_cast<std::size_t>(n));
    }
    m_items[static_cast<std::size_t>(m_count)] = object;
    return m_count++;
}

void TObjectList::addList(const TObjectList* other)
{
    if (!other || other->m_count == 0)
        return;
    // A sum beyond the limit adds nothing at all rather than a part. Pointers are copied, not
    // objects, so at most one of the two lists may own them.
    const int64_t needed = int64_t(m_count) + other->m_count;
    if (needed > MaxCapacity)
        return;
    if (needed > capacity())
        m_items.resize(static_cast<std::size_t>(needed));
    std::copy(other->m_items.begin(), other->m_items.begin() + other->m_count, m_items.begin() + m_count);
    m_count = static_cast<int32_t>(needed);
}

int32_t TObjectList::indexOf(const TObject* object) const
{
    for (int32_t i = 0; i < m_count; ++i)
        if (m_items[static_cast<std::size_t>(i)] == object)
            return i;
    return -1;
}

// The callers have checked the index; erase must not get one outside the list.
void TObjectList::removeAt(int32_t index)
{
    m_items.erase(m_items.begin() + index);
    m_items.push_back(nullptr); // keep the capacity
    --m_count;
    const int32_t cap = capacity();
    // Shrinks once less than a quarter is used, and then to half, so that adds soon after still
    // find room: 300 slots with 74 entries become 150.
    if (cap > 256 && cap / 4 > m_count)
        reallocate(cap / 2);
}

void TObjectList::deleteAt(int32_t index)
{
    if (index < 0 || index >= m_count)
        return;
    TObject* object = m_ownsObjects ? m_items[static_cast<std::size_t>(index)] : nullptr;
    removeAt(index);
    // Looked for after the removal: a further entry of the same object keeps it alive, and it is
    // freed with its last one.
    if (object && indexOf(object) < 0)
        delete object;
}

void TObjectList::deleteFirst(int32_t n, bool eachHeldOnce)
{
    n = std::clamp(n, 0, m_count);
    if (n == 0)
        return;
    const std::vector<TObject*> gone(m_items.begin(), m_items.begin() + n);
    m_items.erase(m_items.begin(), m_items.begin() + n);
    m_items.resize(m_items.size() + static_cast<std::size_t>(n), nullptr); // keep the capacity
    m_count -= n;
    if (!m_ownsObjects)
        return;
    if (eachHeldOnce) {
        for (TObject* o : gone)
            delete o;
        return;
    }
    // Sorted copies instead of hash sets: a log that drops its oldest entries in batches does this often, and
    // sorting a few thousand pointers costs less than a node per pointer.
    std::vector<TObject*> kept(m_items.begin(), m_items.begin() + m_count);
    std::sort(kept.begin(), kept.end());
    std::vector<TObject*> sortedGone(gone);
    std::sort(sortedGone.begin(), sortedGone.end());
    std::vector<bool> freed(sortedGone.size(), false);
    // For A, B, A, C and n = 3, kept is C and sortedGone is A, A, B: the first A is marked at
    // position 0 and freed, the second finds the mark. With n = 2 the A still in the list would
    // keep the object alive.
    for (TObject* o : gone) {
        if (!o || std::binary_search(kept.begin(), kept.end(), o))
            continue;
        const auto at =
            static_cast<std::size_t>(std::lower_bound(sortedGone.begin(), sortedGone.end(), o) - sortedGone.begin());
        if (freed[at])
            continue;
        freed[at] = true;
        delete o;
    }
}

void TObjectList::deleteNoFree(int32_t index)
{
    if (index >= 0 && index < m_count)
        removeAt(index);
}

int32_t TObjectList::remove(TObject* object)
{
    const int32_t i = indexOf(object);
    if (i >= 0)
        deleteAt(i);
    return i;
}

// Takes out the first entry holding the object without freeing it; the caller answers for it from
// then on.
int32_t TObjectList::extract(TObject* object)
{
    const int32_t i = indexOf(object);
    if (i >= 0)
        removeAt(i);
    return i;
}

void TObjectList::exchange(int32_t index1, int32_t index2)
{
    if (index1 < 0 || index1 >= m_count || index2 < 0 || index2 >= m_count)
        return;
    std::swap(m_items[static_cast<std::size_t>(index1)], m_items[static_cast<std::size_t>(index2)]);
}

// The count and the other entries' positions stay. With free set, a found object is deleted
// whether or not the list owns its objects.
bool TObjectList::nilAll(TObject* object, bool free)
{
    bool found = false;
    for (int32_t i = 0; i < m_count; ++i)
        if (m_items[static_cast<std::size_t>(i)] == object) {
            m_items[static_cast<std::size_t>(i)] = nullptr;
            found = true;
        }
    if (found && free)
        delete object;
    return found;
}

void TObjectList::setCount(int32_t n)
{
    if (n < 0 || n > MaxCapacity)
        return;
    if (n > capacity())
        m_items.resize(static_cast<std::size_t>(n));
    // Slots above the count may still hold pointers from before an earlier shrink, so they are
    // nulled on the way up. Lowering the count frees nothing.
    for (int32_t i = m_count; i < n; ++i)
        m_items[static_cast<std::size_t>(i)] = nullptr;
    m_count = n;
}

void TObjectList::setCapacity(int32_t n)
{
    // A capacity below the count is refused, so no entry in use is cut off.
    if (n < m_count || n > MaxCapacity || n == capacity())
        return;
    reallocate(n);
}

void TObjectList::clear()
{
    if (m_items.empty())
        return;
    // Detach first: freeing an entry may run code that looks at this list.
    std::vector<TObject*> items;
    items.swap(m_items);
    const int32_t n = m_count;
    m_count = 0;
    if (m_ownsObjects)
        freeEachOnce(items, static_cast<std::size_t>(n));
}
