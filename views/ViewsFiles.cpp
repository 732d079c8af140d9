#include "views/ViewsFiles.h"

#include "foundation/ItemListUnit.h"
#include "store/MiniDBUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "views/FloorplanDoorsUnit.h"

#include <QFileInfo>

namespace ViewsFiles {

bool isUnsafeToOpen(const QString& path)
{
    const QFileInfo info(path);
    if (info.isExecutable())
        return true;
    static const QStringList Kinds = {
        QStringLiteral("desktop"), QStringLiteral("sh"),  QStringLiteral("bash"), QStringLiteral("zsh"),
        QStringLiteral("csh"),     QStringLiteral("py"),  QStringLiteral("pl"),   QStringLiteral("rb"),
        QStringLiteral("jar"),     QStringLiteral("run"), QStringLiteral("bin"),  QStringLiteral("appimage"),
        QStringLiteral("exe"),     QStringLiteral("com"), QStringLiteral("bat"),  QStringLiteral("cmd"),
        QStringLiteral("vbs"),     QStringLiteral("js"),  QStringLiteral("ps1"),  QStringLiteral("msi"),
        QStringLiteral("scr"),     QStringLiteral("lnk")};
    return Kinds.contains(info.suffix().toLower());
}

bool deactivatePlanWithSymbols(int64_t planId)
{
    TMiniDB* db = UnitMorvek100::openMainDB();
    if (!db || planId <= 0)
        return false;
    TWriteAccess access(*db);
    if (!UnitMorvek100Win::reloadedUnderWriteAccess(*db, access))
        return false;
    TUpdateBracket bracket(*db);
    TItemList symbols;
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
