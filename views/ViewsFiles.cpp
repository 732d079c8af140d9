/*
 * Reads a record's links as plain ids, and retires a floor plan together with the symbols linked
 * to it as one bracketed change.
 */
#include "views/ViewsFiles.h"

#include "foundation/ItemListUnit.h"
#include "store/MiniDBUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "views/FloorplanDoorsUnit.h"

namespace ViewsFiles {

bool deactivatePlanWithSymbols(int64_t planId)
{
    TMiniDB* db = UnitMorvek100::openMainDB();
    // Checked before write access is requested, so a missing database or an id of 0 or below
    // changes nothing.
    if (!db || planId <= 0)
        return false;
    TWriteAccess access(*db, UserCanEditDoors);
    if (!UnitMorvek100Win::reloadedUnderWriteAccess(*db, access))
        return false;
    TUpdateBracket bracket(*db);
    TItemList symbols;
    // The ids are gathered before the first record is deactivated.
    db->getLinks(planId, FloorplanDoorsUnit::SymbolClass, symbols);
    for (int64_t symbol : symbols.ids())
        db->deactivateRecord(symbol);
    db->deactivateRecord(planId);
    return bracket.close();
}

std::vector<int64_t> linksOf(TMiniDB& db, int64_t id, int linkClass)
{
    TItemList list;
    db.getLinks(id, linkClass, list);
    return list.ids();
}

} // namespace ViewsFiles
