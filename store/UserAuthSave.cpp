/*
 * Creates, changes and deletes user records, and refuses what the current user may not do or what
 * would take an administration right from its last holder. saveUser first checks the right, the
 * input and the last holder, then locks the record and writes its fields inside one update
 * bracket, and adds a history line only after the bracket closed with success. saveUser,
 * saveRestrictions and deleteUser work with the caller's write-access ticket, while
 * copyOwnRecordFields takes an access of its own.
 */
#include "store/HistoryUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/RecordSaveLock.h"
#include "store/RunStateUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Passwords.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "store/UserAuthUnit.h"

namespace UserAuthUnit {

namespace {

// A part counts as soon as it is set, whatever its value: onlyAssignedCabinets set to false is a
// change of rights too.
bool touchesRights(const TUserChange& change)
{
    return change.rights || change.onlyAssignedCabinets || change.hiddenSystems || change.hiddenBuildings;
}

// Whether someone holds the right as yes for all once the change (or the deletion of userId) is written. While no
// user has a rights text, everybody holds every right.
bool heldAfter(TMiniDB& db, TUserAuthIndex right, int64_t userId, const TUserAuthArray* newRights, bool deleting)
{
    TItemList users;
    db.getActiveIdsOfClass(RecordClass::User, &users);
    bool inUse = false;
    bool held = false;
    for (int64_t id : users.ids()) {
        if (deleting && id == userId)
            continue;
        // The store still holds the old rights at this point, so the new ones are put in their
        // place for this user.
        const bool changed = newRights && id == userId;
        const TUserAuthArray rights = changed ? *newRights : storedRightsOf(db, id);
        // A user about to get new rights counts as having a rights text, although none may be
        // stored yet.
        inUse = inUse || changed || !db.getValue(id, QByteArrayLiteral("rg")).isEmpty();
        held = held || rights[static_cast<size_t>(right)] == UaYesAll;
    }
    // Example: A has the only rights text and B has none. Deleting A leaves no rights text at all,
    // so everybody holds the right again and the answer is true.
    return held || !inUse;
}

// Refuses a change that takes one of the two administration rights from its last holder; a store where nobody
// held it before is left to the login rescue.
TUserSaveResult lastHolderCheck(TMiniDB& db, int64_t userId, const TUserAuthArray* newRights, bool deleting)
{
    for (TUserAuthIndex right : {UserCanEditUsers, UserCanSettings}) {
        // The first call, with user 0 and no new rights, looks at the store as it is; the second
        // looks at it after the change. Only the step from held to not held is refused. If both
        // rights would be lost, LastUsersRight is reported, being tested first.
        if (heldAfter(db, right, 0, nullptr, false) && !heldAfter(db, right, userId, newRights, deleting))
            return right == UserCanEditUsers ? TUserSaveResult::LastUsersRight : TUserSaveResult::LastSettingsRight;
    }
    return TUserSaveResult::Saved;
}

// Writes only the parts that are set, so saving a new name leaves the stored rights alone. The
// callers hold the record lock and an open update bracket.
void writeRightsFields(TMiniDB& db, int64_t id, const TUserChange& change)
{
    if (change.rights)
        storeUserAuths(db, id, *change.rights);
    // No is stored by removing the field, so a record without "saco" reads the same as one set to
    // no.
    if (change.onlyAssignedCabinets) {
        if (*change.onlyAssignedCabinets)
            db.setValue(id, QByteArrayLiteral("saco"), QByteArrayLiteral("y"));
        else
            db.deleteValue(id, QByteArrayLiteral("saco"));
    }
    if (change.hiddenSystems)
        db.setValue(id, QByteArrayLiteral("cnvks"), *change.hiddenSystems);
    if (change.hiddenBuildings)
        db.setValue(id, QByteArrayLiteral("cnvb"), *change.hiddenBuildings);
}

} // namespace

bool mayChangeOwnRecord(int64_t userId)
{
    const TRunState& run = RunStateUnit::runState();
    const TMiniDB* db = UnitMorvek100::mainDB();
    // The test for 0 keeps a user not yet created from matching a LoggedUserId of 0. The store is
    // asked quietly, because this only answers a question and must not bring up a message.
    return userId != 0 && userId == run.LoggedUserId &&
           (db ? UnitMorvek100Win::takesUnrightedChange(*db, true) : !run.ChangesBlocked);
}

// Users may change their own record without UserCanEditUsers as long as no part of the rights is
// set. Deleting needs that right even for one's own record.
bool mayChangeUser(const TUserChange& change, bool deleting)
{
    if (!deleting && !touchesRights(change) && mayChangeOwnRecord(change.userId))
        return true;
    return !CurrentUserAuth().isDeniedFor(UserCanEditUsers, 0, true);
}

// The checks before the bracket leave the store untouched when they refuse. From the bracket on,
// each way out closes it before returning.
TUserSaveResult saveUser(TMiniDB& db, int32_t ticket, TUserChange& change)
{
    if (!mayChangeUser(change))
        return TUserSaveResult::Denied;
    // A password that is not set keeps the stored one; one that is set but empty is refused.
    if (change.password && change.password->isEmpty())
        return TUserSaveResult::EmptyPassword;
    const bool isNew = change.userId == 0;
    if (!isNew && (db.classOfId(change.userId) != RecordClass::User || !db.isActive(change.userId)))
        return TUserSaveResult::SaveFailed;
    if (!isNew && change.rights) {
        if (const TUserSaveResult r = lastHolderCheck(db, change.userId, &*change.rights, false);
            r != TUserSaveResult::Saved)
            return r;
    }
    // Read before the name is overwritten, because the rename line at the end compares the two.
    const QByteArray oldName = isNew ? QByteArray() : db.getName(change.userId);
    TUpdateBracket bracket(db);
    if (isNew) {
        const int64_t id = db.newRecord(RecordClass::User);
        if (id == 0) {
            bracket.close();
            return TUserSaveResult::NotCreated;
        }
        // Locked before anything is written and without giving the write access away on a refusal, so that the
        // record can still be made a tombstone: a user without password and rights must not stay behind.
        if (!db.lockRecord(id, true, 0, false)) {
            db.deleteRecord(id);
            bracket.close();
            db.endWriteAccess(ticket);
            return TUserSaveResult::LockRefused;
        }
        // Handed back to the caller through change, and it stays there even if the save fails
        // further down.
        change.userId = id;
        db.setValue(id, QByteArrayLiteral("n"), change.name);
        QByteArray guid;
        db.getGuid(guid, id);
        // Written only for a new user: "ini" holds the user's own program settings, which a later
        // save of the form must not overwrite.
        db.setValue(id, QByteArrayLiteral("ini"), change.ini);
    }
    const int64_t id = change.userId;
    // The ticket goes along here, unlike for a new record: nothing has been written yet, so a
    // refusal may give the write access away.
    if (!isNew && !db.lockRecord(id, true, ticket, false)) {
        bracket.close();
        return TUserSaveResult::LockRefused;
    }
    db.setValue(id, QByteArrayLiteral("n"), change.name);
    db.setValue(id, QByteArrayLiteral("r"), change.remark);
    db.setValue(id, QByteArrayLiteral("nice"), change.niceName);
    if (change.password)
        UnitMorvek100::setUserPassword(db, id, *change.password);
    writeRightsFields(db, id, change);
    // The lock is given back only after the bracket has closed. Whoever gets it next reads the
    // file again and relies on finding this save there.
    const bool saved = bracket.close();
    if (!MiniDBUnit::keepsLockAfterSave(isNew, saved))
        db.unlockRecord(id);
    if (!saved)
        return TUserSaveResult::SaveFailed;
    // A save that leaves the name of an existing user as it was adds no history line here.
    if (isNew)
        HistoryUnit::logNew(RecordClass::User, id, change.name, {});
    else if (oldName != change.name)
        HistoryUnit::logRename(RecordClass::User, id, change.name, oldName);
    return TUserSaveResult::Saved;
}

TUserSaveResult saveRestrictions(TMiniDB& db, int32_t ticket, int64_t userId, const QByteArray& hiddenSystems,
                                 const QByteArray& hiddenBuildings)
{
    // Both lists are set even when empty, so mayChangeUser takes this as a change of rights and
    // users cannot lift their own restrictions without UserCanEditUsers.
    TUserChange change;
    change.userId = userId;
    change.hiddenSystems = hiddenSystems;
    change.hiddenBuildings = hiddenBuildings;
    if (!mayChangeUser(change))
        return TUserSaveResult::Denied;
    if (db.classOfId(userId) != RecordClass::User || !db.isActive(userId))
        return TUserSaveResult::SaveFailed;
    TUpdateBracket bracket(db);
    if (!db.lockRecord(userId, true, ticket, false)) {
        bracket.close();
        return TUserSaveResult::LockRefused;
    }
    writeRightsFields(db, userId, change);
    return bracket.close() ? TUserSaveResult::Saved : TUserSaveResult::SaveFailed;
}

// Brings five fields of the user with this guid in line with fields: one missing there is deleted
// from the record, and the rest of the record, the rights included, stays as it is.
bool copyOwnRecordFields(TMiniDB& db, const QByteArray& guid, const TQStringList& fields)
{
    if (guid.isEmpty())
        return false;
    TWriteAccess access(db, ProgramOwnWrite);
    // Reloaded before the search, so that the guid is looked up in the data as last saved.
    if (!access.granted() || db.reloadDB() >= 3)
        return false;
    const int64_t id = db.findByGuid(guid, RecordClass::User);
    if (id == 0 || !db.isActive(id))
        return false;
    TUpdateBracket bracket(db);
    if (!db.lockRecord(id, true, access.ticket(), false)) {
        // The refused lock has already given the write access away with the ticket, so access must
        // not end it again.
        access.forget();
        bracket.close();
        return false;
    }
    // The password goes as its hash: a clear one kept there from an older program gives way to it.
    for (const QByteArray& key : {QByteArrayLiteral("n"), QByteArrayLiteral("nice"), QByteArrayLiteral("r"),
                                  QByteArrayLiteral("pw2"), QByteArrayLiteral("pw")}) {
        // The values arrive in their stored form and are decoded before they are set.
        if (fields.indexOfName(key) >= 0)
            db.setValueW(id, key, MiniDBUnit::decodeStoredValueW(fields.getValue(key)));
        else
            db.deleteValue(id, key);
    }
    const bool saved = bracket.close();
    db.unlockRecord(id);
    return saved;
}

TUserSaveResult deleteUser(TMiniDB& db, int32_t ticket, int64_t userId)
{
    TUserChange change;
    change.userId = userId;
    if (!mayChangeUser(change, true))
        return TUserSaveResult::Denied;
    if (db.classOfId(userId) != RecordClass::User || !db.isActive(userId))
        return TUserSaveResult::SaveFailed;
    // Tested before the lock is taken, so a refusal here has nothing to undo.
    if (const TUserSaveResult r = lastHolderCheck(db, userId, nullptr, true); r != TUserSaveResult::Saved)
        return r;
    if (!db.lockRecord(userId, true, ticket, false))
        return TUserSaveResult::LockRefused;
    // Read while the record is still active, for the history line below.
    const QByteArray name = db.getName(userId);
    const bool done = db.deactivateRecord(userId);
    db.unlockRecord(userId);
    if (!done)
        return TUserSaveResult::SaveFailed;
    HistoryUnit::logDelete(RecordClass::User, userId, name);
    return TUserSaveResult::Saved;
}

// Uses the same "rg" test as heldAfter: one active user with a rights text is enough, and false
// means that everybody holds every right.
bool rightsInUseIn(TMiniDB& db)
{
    TItemList users;
    db.getActiveIdsOfClass(RecordClass::User, &users);
    for (int64_t id : users.ids()) {
        if (!db.getValue(id, QByteArrayLiteral("rg")).isEmpty())
            return true;
    }
    return false;
}

} // namespace UserAuthUnit
