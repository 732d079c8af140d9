/*
 * Keeps integers in a vector whose size is the list's capacity, while m_count tells how many slots
 * are in use. Slots from m_count on hold leftovers, so searches and copies must stop there.
 */
#include "foundation/IntegerListUnit.h"

#include <algorithm>

int32_t TIntegerList::grownCapacity(int32_t c)
{
    // Steps are 16 up to 64, then a quarter but at most 1000: 64 becomes 80, 100 becomes 125, 8000
    // becomes 9000. At MaxCapacity the result no longer grows, which add takes as full.
    const int64_t n = c <= 64 ? int64_t(c) + 16 : int64_t(c) + std::min(c / 4, 1000);
    return static_cast<int32_t>(std::min<int64_t>(n, MaxCapacity));
}

int32_t TIntegerList::add(int32_t value)
{
    if (m_count == capacity()) {
        const int32_t n = grownCapacity(capacity());
        if (n <= capacity())
            return -1;
        m_items.resize(static_cast<std::size_t>(n));
    }
    m_items[static_cast<std::size_t>(m_count)] = value;
    return m_count++;
}

void TIntegerList::deleteAt(int32_t index)
{
    if (index < 0 || index >= m_count)
        return;
    std::copy(m_items.begin() + index + 1, m_items.begin() + m_count, m_items.begin() + index);
    --m_count;
}

int32_t TIntegerList::indexOf(int32_t value) const
{
    const auto end = m_items.begin() + m_count;
    const auto it = std::find(m_items.begin(), end, value);
    return it == end ? -1 : static_cast<int32_t>(it - m_items.begin());
}

int32_t TIntegerList::remove(int32_t value)
{
    const int32_t i = indexOf(value);
    // A missing value gives -1, which deleteAt ignores.
    deleteAt(i);
    return i;
}

void TIntegerList::clear()
{
    // Swapping with an empty vector gives the memory back and brings the capacity to 0.
    std::vector<int32_t>().swap(m_items);
    m_count = 0;
}

bool TIntegerList::setCapacity(int32_t n)
{
    if (n < m_count || n > MaxCapacity)
        return false;
    if (n != capacity()) {
        m_items.resize(static_cast<std::size_t>(n));
        m_items.shrink_to_fit();
    }
    return true;
}

bool TIntegerList::addList(const TIntegerList* other)
{
    if (!other || other->m_count == 0)
        return true;
    // Summed in 64 bits, since two long lists could overflow 32.
    const int64_t needed = int64_t(m_count) + other->m_count;
    if (needed > MaxCapacity || !setCapacity(static_cast<int32_t>(needed)))
        return false;
    // other may be this list: copy from a snapshot of the count.
    const int32_t n = other->m_count;
    for (int32_t i = 0; i < n; ++i)
        m_items[static_cast<std::size_t>(m_count + i)] = other->m_items[static_cast<std::size_t>(i)];
    m_count = static_cast<int32_t>(needed);
    return true;
}
