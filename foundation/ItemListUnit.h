#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// A list of 64-bit record ids: what every record query answers with.
class TItemList
{
public:
    static constexpr int32_t MaxCapacity = 0x0FFFFFFF;
    using CompareFn = int (*)(int64_t, int64_t);

    int32_t add(int64_t id);
    int64_t get(int32_t index) const { return index >= 0 && index < count() ? m_items[static_cast<size_t>(index)] : 0; }
    int32_t indexOf(int64_t id) const;
    bool contains(int64_t id) const { return indexOf(id) >= 0; }
    void deleteAt(int32_t index); // the list's "delete"
    int32_t remove(int64_t id);
    void clear();
    bool setCapacity(int32_t n);
    bool ensureCapacity(int32_t n);
    bool addList(const TItemList* other);
    void removeDuplicates();
    // Drops every id the predicate answers true for, in one pass, keeping the order of the rest; the number
    // dropped.
    int32_t removeIf(const std::function<bool(int64_t)>& drop);
    void sort(CompareFn compare);

    int32_t count() const { return static_cast<int32_t>(m_items.size()); }
    int32_t capacity() const { return m_capacity; }
    bool isEmpty() const { return m_items.empty(); }
    const std::vector<int64_t>& ids() const { return m_items; }

    static int32_t grownCapacity(int32_t c);

private:
    std::vector<int64_t> m_items;
    int32_t m_capacity = 0; // the list's own growth steps, independent of the vector's
};

namespace ItemListUnit {
// Orders ids from the largest to the smallest when used with TItemList::sort.
int compareIdsDescending(int64_t a, int64_t b);
} // namespace ItemListUnit
