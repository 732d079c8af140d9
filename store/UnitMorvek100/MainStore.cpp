#include "store/UnitMorvek100/MainStore.h"

#include "store/MiniDBUnit.h"

#include <memory>

namespace UnitMorvek100 {

namespace {
std::unique_ptr<TMiniDB>& mainStore()
{
    static std::unique_ptr<TMiniDB> store;
    return store;
}
} // namespace

TMiniDB* mainDB()
{
    return mainStore().get();
}

TMiniDB* openMainDB()
{
    TMiniDB* db = mainDB();
    return db && db->isOpen() ? db : nullptr;
}

TMiniDB& createMainDB()
{
    if (!mainStore())
        mainStore() = std::make_unique<TMiniDB>();
    return *mainStore();
}

void freeMainDB()
{
    mainStore().reset();
}

} // namespace UnitMorvek100
