#pragma once

#include "foundation/ListUnit.h"

#include <cstdint>

// An object kept alive by a reference count; created with count 0 and freed by the release that takes the
// count back to 0.
class TReferenceCountedObject_rca : public TObject
{
public:
    TReferenceCountedObject_rca* addRef()
    {
        ++m_refCount;
        return this;
    }
    // An object whose count is already 0 is left alone (it was never handed to a holder).
    void release();
    int32_t refCount() const { return m_refCount; }

private:
    int32_t m_refCount = 0;
};

// A list whose every non-empty entry holds one reference to its object.
class TListOfRCObjects : public TObject
{
public:
    static constexpr int32_t MaxCapacity = TObjectList::MaxCapacity;

    TListOfRCObjects() { m_items.setOwnsObjects(false); }
    ~TListOfRCObjects() override;

    // -1 when the list cannot grow.
    int32_t add(TReferenceCountedObject_rca* item);
    void deleteAt(int32_t index); // the list's "delete"
    virtual void clear();
    // New entries are empty. Entries cut off keep their references: the caller has released them.
    void setCount(int32_t n) { m_items.setCount(n); }
    void setCapacity(int32_t n) { m_items.setCapacity(n); }

    TReferenceCountedObject_rca* get(int32_t index) const
    {
        return static_cast<TReferenceCountedObject_rca*>(m_items.get(index));
    }
    int32_t count() const { return m_items.count(); }
    int32_t capacity() const { return m_items.capacity(); }

private:
    // Same growth, shrinking and limits as the object list; the references are this class's business.
    TObjectList m_items;
};
