/*
 * Remembers, per store and record, which door and building were found for a key, so that the
 * search need not run at every request. getBuilding and getDoor both go through update, which
 * repeats the installed search only when the store's change counter or the wanted context has
 * moved. Entries hold plain store pointers, so forgetStore has to redirect them before a store
 * goes away.
 */
#include "store/DsRepresentativesUnit.h"

#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"

namespace {
TAllDsRepresentatives::FindRelatedInBuilding& finder()
{
    static TAllDsRepresentatives::FindRelatedInBuilding fn;
    return fn;
}
} // namespace

TAllDsRepresentatives& DsRepresentatives()
{
    static TAllDsRepresentatives cache;
    return cache;
}

void TDsRepresentative::update(int64_t context)
{
    const bool stale = m_store && (!m_computed || m_store->changeCounter() != m_changeCounter);
    // Context 0 accepts whatever was found last: after getDoor(7), getDoor(0) gives the door found
    // for 7 as long as the store is unchanged.
    if (!stale && !(context != 0 && context != m_context))
        return;
    if (!m_store)
        return;
    const int64_t building = context != 0 ? m_store->getFirstLink(context, RecordClass::Building) : 0;
    // Reset first, so that without an installed search both results are 0.
    m_door = 0;
    m_building = 0;
    if (const auto& fn = TAllDsRepresentatives::findRelatedInBuilding())
        fn(m_store, m_record, building, m_door, m_building);
    m_context = context;
    m_changeCounter = m_store->changeCounter();
    m_computed = true;
}

int64_t TDsRepresentative::getBuilding(int64_t context)
{
    update(context);
    return m_building;
}

int64_t TDsRepresentative::getDoor(int64_t context)
{
    update(context);
    return m_door;
}

TDsRepresentative* TAllDsRepresentatives::getFor(TMiniDB* store, int64_t id)
{
    for (const auto& e : m_entries)
        if (e->m_store == store && e->m_record == id)
            return e.get();
    auto e = std::make_unique<TDsRepresentative>();
    e->m_record = id;
    e->m_store = store;
    e->m_class = store ? static_cast<uint8_t>(store->classOfId(id)) : 0;
    e->m_owner = this;
    m_entries.push_back(std::move(e));
    // The pointer survives growth of the vector, because the entry has its own allocation; clear()
    // ends its life.
    return m_entries.back().get();
}

void TAllDsRepresentatives::forgetStore(TMiniDB* store, TMiniDB* replacement)
{
    for (const auto& e : m_entries)
        if (e->m_store == store)
            e->m_store = replacement;
}

void TAllDsRepresentatives::setFindRelatedInBuilding(FindRelatedInBuilding fn)
{
    finder() = std::move(fn);
}
const TAllDsRepresentatives::FindRelatedInBuilding& TAllDsRepresentatives::findRelatedInBuilding()
{
    return finder();
}

void TAllDsRepresentatives::forgetStoreEverywhere(TMiniDB* store, TMiniDB* replacement)
{
    DsRepresentatives().forgetStore(store, replacement);
}
