/*
 * Renames a department by rewriting the field of each active person that carries it, under one
 * write access and one update bracket. Pending edits, a refused access or another lock holder end
 * it before a value is changed.
 */
#include "shell/UnitMorvek100Win/Departments.h"

#include "foundation/ItemListUnit.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "store/ItemLockUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100Win/StandardMessages.h"

namespace UnitMorvek100Win {

bool renameDepartment(const QString& oldName, const QString& newName)
{
    if (checkEditPending())
        return false;
    TMiniDB* db = UnitMorvek100::mainDB();
    if (!db)
        return false;
    TWriteAccess access(*db, UserCanEditPersons);
    if (!access.granted()) {
        showFileBlockedMessage();
        return false;
    }
    QByteArray holder;
    if (TItemsLock* locks = db->itemLocks())
        locks->getOtherLockHolder(holder);
    if (!holder.isEmpty()) {
        // The write access is given back first, so it is not held while the refusal is shown.
        access.release();
        MiniDBUnit::showExclusiveAccessRefused(holder);
        return false;
    }
    if (db->reloadDB() >= 3)
        return false;
    const QByteArray from = oldName.toUtf8();
    const QByteArray to = newName.toUtf8();
    // The ids are collected after the reload, so the loop works on the records as the file holds
    // them now.
    TItemList persons;
    db->getActiveIdsOfClass(RecordClass::Person, &persons);
    TUpdateBracket bracket(*db);
    for (const int64_t id : persons.ids()) {
        if (db->peekValue(id, QByteArrayLiteral("Abt")) != from)
            continue;
        db->setValue(id, QByteArrayLiteral("Abt"), to);
        db->refreshCachedText(id);
    }
    // The one save of all the changes decides: a rename that was not saved did not happen.
    return bracket.close();
}

} // namespace UnitMorvek100Win
