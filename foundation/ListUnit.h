#pragma once

#include "foundation/OwnedObjectUnit.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The program's own pointer list. Entries may be null and may hold one object several times; an owning
// list frees each object once.
class TObjectList : public TActionObject
{
public:
    static constexpr int32_t MaxCapacity = 0x0FFFFFFF;

    TObjectList() = default;
    ~TObjectList() override;

    int32_t add(TObject* object);
    void addList(const TObjectList* other);
    int32_t indexOf(const TObject* object) const;
    void deleteAt(int32_t index); // the list's "delete"
    void deleteNoFree(int32_t index);
    // Removes the first n entries in one step, freeing (when owning) each object no longer held. eachHeldOnce:
    // the caller knows no object stands in the list twice, so each is freed without looking for it among the rest.
    void deleteFirst(int32_t n, bool eachHeldOnce = false);
    int32_t remove(TObject* object);
    int32_t extract(TObject* object);
    void exchange(int32_t index1, int32_t index2);
    bool nilAll(TObject* object, bool free);
    void setCount(int32_t n);
    void setCapacity(int32_t n);
    virtual void clear();

    TObject* get(int32_t index) const
    {
        return index >= 0 && index < m_count ? m_items[static_cast<std::size_t>(index)] : nullptr;
    }
    void put(int32_t index, TObject* object)
    {
        if (index >= 0 && index < m_count)
            m_items[static_cast<std::size_t>(index)] = object;
    }
    int32_t count() const { return m_count; }
    int32_t capacity() const { return static_cast<int32_t>(m_items.size()); }
    bool ownsObjects() const { return m_ownsObjects; }
    void setOwnsObjects(bool owns) { m_ownsObjects = owns; }

    static int32_t grownCapacity(int32_t c);

private:
    void removeAt(int32_t index);
    void reallocate(int32_t n)
    {
        m_items.resize(static_cast<std::size_t>(n));
        m_items.shrink_to_fit();
    }

    std::vector<TObject*> m_items; // its size is the capacity
    int32_t m_count = 0;
    bool m_ownsObjects = true;
};

class TObjectOwnerList : public TObjectList
{
};

// Typed access for the many lists that hold one kind of object.
template <typename T, typename Base = TObjectOwnerList> class TTypedList : public Base
{
public:
    T* at(int32_t index) const { return static_cast<T*>(Base::get(index)); }
};
