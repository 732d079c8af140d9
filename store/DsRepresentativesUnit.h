#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TMiniDB;
class TAllDsRepresentatives;

// For a key or key bunch: the door that stands for it in a building, and that door's building, computed
// again only when the store changed or another context is asked for.
class TDsRepresentative
{
public:
    int64_t getBuilding(int64_t context);
    int64_t getDoor(int64_t context);

    int64_t record() const { return m_record; }
    TMiniDB* store() const { return m_store; }
    uint8_t recordClass() const { return m_class; }

private:
    friend class TAllDsRepresentatives;
    void update(int64_t context);

    int64_t m_record = 0;
    TMiniDB* m_store = nullptr;
    uint8_t m_class = 0;
    TAllDsRepresentatives* m_owner = nullptr;
    uint32_t m_changeCounter = 0;
    bool m_computed = false;
    int64_t m_context = 0;
    int64_t m_building = 0;
    int64_t m_door = 0;
};

class TAllDsRepresentatives
{
public:
    // Finds the door standing for record within building (0: any) and that door's building.
    using FindRelatedInBuilding =
        std::function<void(TMiniDB* store, int64_t record, int64_t building, int64_t& door, int64_t& buildingOut)>;

    TDsRepresentative* getFor(TMiniDB* store, int64_t id);
    void forgetStore(TMiniDB* store, TMiniDB* replacement);
    int count() const { return static_cast<int>(m_entries.size()); }
    void clear() { m_entries.clear(); }

    // The search lives with the record relations; until it is installed nothing is found.
    static void setFindRelatedInBuilding(FindRelatedInBuilding fn);
    static const FindRelatedInBuilding& findRelatedInBuilding();
    // The store's destructor calls this for the program's cache.
    static void forgetStoreEverywhere(TMiniDB* store, TMiniDB* replacement);

private:
    std::vector<std::unique_ptr<TDsRepresentative>> m_entries;
};

// The program's one cache.
TAllDsRepresentatives& DsRepresentatives();
