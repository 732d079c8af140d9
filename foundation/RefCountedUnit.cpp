/*
 * Frees an object when its last holder lets go, and lets a list be such a holder: an entry takes
 * its reference on add and gives it back on removal.
 */
#include "foundation/RefCountedUnit.h"

#include <vector>

void TReferenceCountedObject_rca::release()
{
    if (m_refCount <= 0)
        return;
    if (--m_refCount == 0)
        delete this;
}

TListOfRCObjects::~TListOfRCObjects()
{
    TListOfRCObjects::clear();
}

int32_t TListOfRCObjects::add(TReferenceCountedObject_rca* item)
{
    const int32_t index = m_items.add(item);
    // A refused add takes no reference, so the object's count is unchanged.
    if (index >= 0 && item)
        item->addRef();
    return index;
}

void TListOfRCObjects::deleteAt(int32_t index)
{
    // Fetched before the entry goes; the release comes last because it may free the object.
    TReferenceCountedObject_rca* item = get(index);
    m_items.deleteNoFree(index);
    if (item)
        item->release();
}

void TListOfRCObjects::clear()
{
    // Detach first: a release may free an object whose destructor looks at this list.
    std::vector<TReferenceCountedObject_rca*> items;
    items.reserve(static_cast<std::size_t>(count()));
    for (int32_t i = 0; i < count(); ++i)
        items.push_back(get(i));
    m_items.clear();
    for (TReferenceCountedObject_rca* item : items)
        if (item)
            item->release();
}
