/*
 * Implements ownership by a list: an owner frees what it adopted, and an owned object that is
 * freed earlier takes itself off that list. Both sides hold a link, the owner's list and the
 * object's m_owner, and adopt, release and the destructors keep the two in step.
 */
#include "foundation/OwnedObjectUnit.h"

#include <algorithm>

TOwnedObject::~TOwnedObject()
{
    if (m_owner)
        m_owner->release(this);
}

TOwnerObject::~TOwnerObject()
{
    std::vector<TObject*>* owned = m_owned;
    // Cleared before the loop so that a release() arriving meanwhile finds no list and cannot
    // erase from the vector being walked.
    m_owned = nullptr;
    if (owned) {
        // Last adopted, first freed. The back link is cut before the delete, or the object's
        // destructor would call back into this owner.
        for (auto it = owned->rbegin(); it != owned->rend(); ++it) {
            if (auto* o = dynamic_cast<TOwnedObject*>(*it); o && o->m_owner == this)
                o->m_owner = nullptr;
            delete *it;
        }
        delete owned;
    }
}

bool TOwnerObject::adopt(TObject* object)
{
    if (!object || object == this)
        return false;
    if (auto* o = dynamic_cast<TOwnedObject*>(object)) {
        if (o->m_owner && o->m_owner != this)
            o->m_owner->release(object);
        o->m_owner = this;
    }
    if (!m_owned)
        m_owned = new std::vector<TObject*>;
    // A second adoption adds no second entry, which would free the object twice.
    if (std::find(m_owned->begin(), m_owned->end(), object) == m_owned->end())
        m_owned->push_back(object);
    return true;
}

void TOwnerObject::release(TObject* object)
{
    if (!object)
        return;
    if (m_owned) {
        auto it = std::find(m_owned->begin(), m_owned->end(), object);
        if (it != m_owned->end())
            m_owned->erase(it);
        if (m_owned->empty()) {
            delete m_owned;
            m_owned = nullptr;
        }
    }
    if (auto* o = dynamic_cast<TOwnedObject*>(object); o && o->m_owner == this)
        o->m_owner = nullptr;
}

bool TOwnerObject::isOwning(const TObject* object) const
{
    return m_owned && std::find(m_owned->begin(), m_owned->end(), object) != m_owned->end();
}

bool TOwnerObject::ownsDirectly(TObject* object) const
{
    // A plain TObject has no back link, so the answer for it is false even when it is in the list;
    // isOwning searches the list instead.
    auto* o = dynamic_cast<TOwnedObject*>(object);
    return o && o->m_owner == this;
}

bool TActionObject::handleAction(int, TObject*)
{
    return false;
}
