#pragma once

#include <cstdint>
#include <vector>

// A growable list of 32-bit integers with its own growth steps and limits.
class TIntegerList
{
public:
    static constexpr int32_t MaxCapacity = 0x1FFFFFFF;

    // -1 when the list cannot grow.
    int32_t add(int32_t value);
    void deleteAt(int32_t index); // the list's "delete"
    int32_t indexOf(int32_t value) const;
    // Deletes the first occurrence; answers its former index or -1.
    int32_t remove(int32_t value);
    void clear();
    bool setCapacity(int32_t n);
    // True for a missing or empty other list; the capacity becomes exactly the new count first.
    bool addList(const TIntegerList* other);

    // 0 outside the list.
    int32_t get(int32_t index) const
    {
        return index >= 0 && index < m_count ? m_items[static_cast<std::size_t>(index)] : 0;
    }
    int32_t count() const { return m_count; }
    int32_t capacity() const { return static_cast<int32_t>(m_items.size()); }

    static int32_t grownCapacity(int32_t c);

private:
    std::vector<int32_t> m_items; // its size is the capacity
    int32_t m_count = 0;
};
