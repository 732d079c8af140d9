#pragma once

#include "foundation/ItemListUnit.h"
#include "store/UserAuthIndex.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class TMiniDB;
class TQStringList;

enum TUserAuthorisation : int32_t
{
    UaNotDef = 0,
    UaNo = 1,
    UaYesAll = 2,
    // Granted for the key cabinets linked to the user record only.
    UaAssignedCabinet = 3,
};

using TUserAuthArray = std::array<TUserAuthorisation, UserAuthCount>;

// The rights of the logged-in user. Checks are asked negatively: a denial has already told the user why, so
// callers only stop. Cabinets assigned to the user are the key cabinets linked to the logged-in user's record.
class TUserAuth
{
public:
    TUserAuth();

    void setAll(TUserAuthorisation value);
    bool isAllowedFor(TUserAuthIndex right, int64_t recordId) const;
    bool hasAssignedCabinet(const TItemList& cabinetIds) const;
    // Without a record a right limited to assigned cabinets grants: the cabinets are judged where a key and its
    // cabinet are known (a handover's booking refuses another cabinet).
    bool isDeniedFor(TUserAuthIndex right, int64_t recordId, bool quiet) const;
    bool isDenied(TUserAuthIndex right) const { return isDeniedFor(right, 0, false); }
    // A run over every record of the store (a bulk function, a whole import) reaches the records of every
    // cabinet, so a right limited to assigned cabinets does not grant it.
    bool isDeniedForEvery(TUserAuthIndex right, bool quiet) const;
    // Changing the record: the edit right of the page that shows its class, judged for the record.
    bool isDeniedToChange(int64_t recordId, bool quiet = false) const;
    // One change of several records (the two keys of a double lock): the edit right of each, judged for each. A
    // right limited to assigned cabinets refuses the whole change where one record lies outside them, and the
    // refusal names that record.
    bool isDeniedToChangeEach(const TItemList& recordIds, bool quiet = false) const;
    bool isDeniedForAny(TUserAuthIndex right, const TItemList* recordIds) const;
    // As isDeniedFor, but a right limited to assigned cabinets needs every one of the given cabinets to be
    // assigned to the user (none given grants nothing).
    bool isDeniedForCabinets(TUserAuthIndex right, const TItemList& cabinetIds, bool quiet) const;
    // A handover of an item: for the rights of issue and return, cabinets given (where it is taken from or put
    // back) decide a right limited to assigned cabinets; otherwise, and for every other right, the item's own
    // cabinets do (one of them assigned grants it).
    bool isDeniedForItem(TUserAuthIndex right, int64_t itemId, const TItemList& cabinetIds, bool quiet) const;
    // The one judgement of a handover of a key or key bunch (issue, return, loss, found, defect, a
    // possession's details), wherever it starts: a right limited to assigned cabinets is judged as
    // isDeniedForItem does, with storageId as the cabinet when that is a key cabinet.
    // Without a key (its keys are chosen later and judged then) such a right lets the handover start.
    bool isDeniedForHandover(TUserAuthIndex right, int64_t keyId, int64_t storageId, bool quiet = false) const;
    // A write access to db under the right, asked before anything is locked: the state of db (a past state, a
    // store that must not be saved) and the user's value, as isDeniedFor without a record asks them. Quiet tells
    // nothing.
    bool isDeniedToWrite(const TMiniDB& db, TUserAuthIndex right, bool quiet) const;
    // What a refusal of the right tells, as the checks above tell it: the state of db (the main store when none)
    // where that refuses, else the right's own text.
    QString refusalText(TUserAuthIndex right, const TMiniDB* db = nullptr) const;

    // Whether a control whose command refuses by denied (the command's own check, asked quietly here) is offered:
    // what the check would refuse is not, so nothing offered is refused afterwards. A store that is not in its
    // normal state offers none of the rights its state denies, as its checks name that state even when quiet.
    bool offers(TUserAuthIndex right, const std::function<bool(bool quiet)>& denied) const;
    bool offersFor(TUserAuthIndex right, int64_t recordId) const;
    bool offersToChange(int64_t recordId) const;
    bool offersToChangeEach(const TItemList& recordIds) const;

    TUserAuthArray rights;
    TItemList hiddenLockingSystems; // user field "cnvks"
    TItemList hiddenBuildings;      // user field "cnvb"

private:
    // The common check on the state of db (the main store when none); limitedGranted judges a right limited to
    // assigned cabinets. A state that refuses is told even when quiet unless stateQuiet.
    bool isDeniedLimited(TUserAuthIndex right, bool quiet, const std::function<bool()>& limitedGranted,
                         const TMiniDB* db = nullptr, bool stateQuiet = false) const;
};

namespace UserAuthUnit {

// The logged-in user's rights for the whole run; every right UaNo until a login fills it.
TUserAuth& CurrentUserAuth();

// The stored rights field "rg" of user ownerId. The field is bound to its user: a field taken over from another
// user record fails to decode, and then nothing is granted. An error is shown for a field that fails.
void setUserAuthsArray(const QByteArray& text, TUserAuthArray& rights, int64_t ownerId);
// The field text for rights 0 to 11 of user ownerId.
QByteArray encodeUserAuths(int64_t ownerId, const TUserAuthArray& rights);
// Reads and decodes "rg" of a user record of the main store.
void loadUserAuths(int64_t userId, TUserAuthArray& rights);
// Writes "rg" of a user record; the caller holds write access and saves.
bool storeUserAuths(TMiniDB& db, int64_t userId, const TUserAuthArray& rights);

// Names of the active users whose stored value of the right is UaYesAll, separated by CR.
void usersWithRight(QByteArray& text, TUserAuthIndex right);
TUserAuthIndex rightOfTransferKind(int kind);
// The refusal of a change of one record for a right limited to cabinets: the right's text, then the record's class
// and name.
QString recordRefusalText(TMiniDB& db, TUserAuthIndex right, int recordClass, const QByteArray& name);
// The name of a right as the rights dialog shows it, in German (empty for the keys right, which is named by the
// keys' caption), and in the program's language.
QString rightGermanCaption(TUserAuthIndex right);
QString rightCaption(TUserAuthIndex right);
// The line of a refusal that names the right the user lacks.
QString missingRightText(TUserAuthIndex right);
// The edit right of the page that shows records of the class.
TUserAuthIndex editRightOfClass(int recordClass);

// A record a write changed, as it stood before: its class, its cabinet links (as stored), its list name and its
// whole line; none for a record the write made.
struct TRecordBefore
{
    bool existed = false;
    int recordClass = 0;
    QByteArray cabinets;
    QByteArray name;
    QByteArray line;
};
// Whether writes to db under the right are judged record by record: the logged-in user holds it for his
// cabinets only, in the main store, which takes changes as they come.
bool limitsToCabinets(const TMiniDB& db, TUserAuthIndex right);
// Before a save of db: each changed record of a class the rights govern (a key for the rights to hand keys
// over, the page's records for an edit right) must lie in a cabinet of the user as it stood and, where it is
// still active, as it stands. True when one does not: the refusal is told, naming the record. The records in
// followers changed only as the other end of a link to records judged here, and follow their judgement.
bool refusesChanges(TMiniDB& db, const std::vector<TUserAuthIndex>& rights,
                    const QHash<int64_t, TRecordBefore>& changed, const QSet<int64_t>& followers = {});

// The rights after a login of userId: with RightsInUse the user's stored rights, otherwise every right.
// Managing users and settings is given to the user only as a rescue, when no active user holds that right and
// this user is the only active user; the grant is written to the history. Then the two hidden lists.
void loadRightsAfterLogin(int64_t userId);
// The locking systems and buildings the logged-in user may not see, read again from his record in db.
void loadHiddenLists(TMiniDB& db, int64_t userId);

} // namespace UserAuthUnit

// Saving and deleting user records. The rights are checked here, where the change is written, so no caller can
// write what the logged-in user may not: another user's record, a new user, a deletion and the rights fields
// ("rg", "saco", "cnvks", "cnvb") need UserCanEditUsers; on one's own record the name, the print name, the remark
// and the password need nothing.
namespace UserAuthUnit {

// One save of the users page. Fields left unset keep what is stored.
struct TUserChange
{
    int64_t userId = 0; // 0: a new user; receives its id
    QByteArray name;    // "n", trimmed by the caller
    QByteArray niceName;
    QByteArray remark; // comma text
    std::optional<QString> password;
    std::optional<TUserAuthArray> rights;      // "rg"
    std::optional<bool> onlyAssignedCabinets;  // "saco"
    std::optional<QByteArray> hiddenSystems;   // "cnvks"
    std::optional<QByteArray> hiddenBuildings; // "cnvb"
    QByteArray ini;                            // "ini" of a new user
};

enum class TUserSaveResult
{
    Saved,
    Denied,         // the logged-in user lacks UserCanEditUsers
    LastUsersRight, // nobody would keep UserCanEditUsers
    LastSettingsRight,
    EmptyPassword,
    NotCreated,
    LockRefused, // the store has ended the caller's write access
    SaveFailed,
};

// True when the logged-in user may write this change (or delete a user: deleting set).
bool mayChangeUser(const TUserChange& change, bool deleting = false);
// Whether the logged-in user may change his own record (short of its rights) without the right to manage users:
// he may, unless changes are blocked or the data only show a past state. Asked quietly.
bool mayChangeOwnRecord(int64_t userId);
// Under the caller's write access: the checks above, then a new user's record, the edit lock, the fields and the
// history line in one update bracket. Anything but Saved leaves the store unchanged; a user that exists keeps the
// edit lock when the data file could not be saved (SaveFailed), as the page's edit goes on.
TUserSaveResult saveUser(TMiniDB& db, int32_t ticket, TUserChange& change);
// The restrictions dialog's take-over: the two hidden lists of an existing user written at once, under the same
// checks, while the users page holds the user's edit lock for its edit, which goes on and keeps the lock.
TUserSaveResult saveRestrictions(TMiniDB& db, int32_t ticket, int64_t userId, const QByteArray& hiddenSystems,
                                 const QByteArray& hiddenBuildings);
// The logged-in user's own record copied into another client's db without the right to manage users: only what he
// changes on it himself (name, print name, remark, password) is written, onto his record there (found by its
// GUID), under that record's lock. False when db holds no active user with the GUID, or nothing was saved.
bool copyOwnRecordFields(TMiniDB& db, const QByteArray& guid, const TQStringList& fields);
// Deactivates the user (links removed, "v=0", the record stays) and logs it, under the same checks.
TUserSaveResult deleteUser(TMiniDB& db, int32_t ticket, int64_t userId);
// The rights stored in "rg" of a user of db, owner-checked; a field that fails counts as empty (all UaNotDef).
TUserAuthArray storedRightsOf(TMiniDB& db, int64_t userId);
// The same, none when the user has no rights text or one that fails the owner check.
std::optional<TUserAuthArray> decodeStoredRights(TMiniDB& db, int64_t userId);
// True when any active user of db has a rights text.
bool rightsInUseIn(TMiniDB& db);
// A rights text of user ownerId as stored, read without a word to the user: none when it fails the owner check;
// an empty text holds no right set (all UaNotDef).
std::optional<TUserAuthArray> decodeRightsText(const QByteArray& text, int64_t ownerId);
// One of a right's values as the rights dialog offers it (an unset value reads empty), in the program's language.
QString rightValueText(TUserAuthIndex right, TUserAuthorisation value);

} // namespace UserAuthUnit
