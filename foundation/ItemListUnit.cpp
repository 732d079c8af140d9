/*
 * Holds record ids in a vector and keeps a capacity of its own beside it. add and addList raise
 * that capacity through setCapacity before they store anything, so the count stays within it and a
 * refused growth leaves the list unchanged.
 */
#include "foundation/ItemListUnit.h"

#include <algorithm>

int32_t TItemList::grownCapacity(int32_t c)
{
    if (c <= 64)
        return c + 16;
    // A quarter more, but at most 1000: 100 becomes 125 and 8000 becomes 9000. The upper limit is
    // applied by add.
    return c + std::min(c / 4, 1000);
}

int32_t TItemList::add(int64_t id)
{
    if (count() == m_capacity) {
        const int32_t n = std::min(grownCapacity(m_capacity), MaxCapacity);
        if (n <= m_capacity || !setCapacity(n))
            return -1;
    }
    m_items.push_back(id);
    return count() - 1;
}

int32_t TItemList::indexOf(int64_t id) const
{
    const auto it = std::find(m_items.begin(), m_items.end(), id);
    return it == m_items.end() ? -1 : static_cast<int32_t>(it - m_items.begin());
}

void TItemList::deleteAt(int32_t index)
{
    if (index >= 0 && index < count())
        m_items.erase(m_items.begin() + index);
}

int32_t TItemList::remove(int64_t id)
{
    const int32_t i = indexOf(id);
    deleteAt(i);
    return i;
}

int32_t TItemList::removeIf(const std::function<bool(int64_t)>& drop)
{
    // remove_if moves the kept ids to the front in their order; the erase below then cuts off the
    // tail.
    const auto first = std::remove_if(m_items.begin(), m_items.end(), drop);
    const auto dropped = static_cast<int32_t>(m_items.end() - first);
    m_items.erase(first, m_items.end());
    return dropped;
}

void TItemList::clear()
{
    m_items.clear();
    m_items.shrink_to_fit();
    // The next add starts again from a capacity of 16.
    m_capacity = 0;
}

bool TItemList::setCapacity(int32_t n)
{
    if (n < count() || n > MaxCapacity)
        return false;
    if (n == m_capacity)
        return true;
    // reserve does not shrink the vector, so a smaller n lowers only the list's own figure.
    m_items.reserve(static_cast<size_t>(n));
    m_capacity = n;
    return true;
}

bool TItemList::ensureCapacity(int32_t n)
{
    return m_capacity < n ? setCapacity(n) : true;
}

bool TItemList::addList(const TItemList* other)
{
    if (!other || other->isEmpty())
        return true;
    const int64_t needed = int64_t(count()) + other->count();
    // A capacity already large enough is kept.
    if (needed > MaxCapacity || !ensureCapacity(static_cast<int32_t>(needed)))
        return false;
    m_items.insert(m_items.end(), other->m_items.begin(), other->m_items.end());
    return true;
}

void TItemList::removeDuplicates()
{
    // Short lists: keeping the first occurrence in order matters more than speed.
    std::vector<int64_t> kept;
    kept.reserve(m_items.size());
    // 5, 3, 5, 1 becomes 5, 3, 1. Each id is compared with those kept so far, so the time can grow
    // with the square of the length.
    for (const int64_t id : m_items)
        if (std::find(kept.begin(), kept.end(), id) == kept.end())
            kept.push_back(id);
    m_items.swap(kept);
    // The swapped-in vector had room only for the old count, so the room promised by m_capacity is
    // reserved again.
    m_items.reserve(static_cast<size_t>(m_capacity));
}

void TItemList::sort(CompareFn compare)
{
    if (m_items.empty() || !compare)
        return;
    // compare must answer below 0 only when a belongs before b, and consistently, as std::sort
    // relies on it. Ids that compare equal may change places.
    std::sort(m_items.begin(), m_items.end(), [compare](int64_t a, int64_t b) { return compare(a, b) < 0; });
}

namespace ItemListUnit {
int compareIdsDescending(int64_t a, int64_t b)
{
    // Compared rather than subtracted, because a 64-bit difference can overflow or lose its sign
    // when cut to int.
    if (a > b)
        return -1;
    if (a < b)
        return 1;
    return 0;
}
} // namespace ItemListUnit
