/*
 * Answers whether the logged-in user may do something, and reads and writes the stored rights
 * behind those answers. At login the user's field is decoded into one shared TUserAuth object. The
 * denial checks then pass through isDeniedLimited, which looks at the store's state first, then at
 * the value held, and asks a callback about cabinets only for a right limited to them. Writes can
 * be judged again record by record in refusesChanges, from the cabinet links before and after the
 * change. As the shared object starts with every right refused, loadRightsAfterLogin has to run
 * before a check in a normal store can grant.
 */
#include "store/UserAuthUnit.h"

#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/StringCodecUnit.h"
#include "store/HistoryUnit.h"
#include "store/MiniDBInternal.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/RunStateUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Vocabulary.h"

#include <algorithm>
#include <iterator>

namespace {

const QByteArray RightsField = QByteArrayLiteral("rg");

// Rights the dialog stores; the last one is never granted through a stored value.
constexpr int StoredRights = 12;

// The result, not the array, tells a failure from a user without stored rights: both leave every
// right at UaNotDef, which the checks treat as not held.
bool decodeRights(const QByteArray& text, TUserAuthArray& rights, int64_t ownerId)
{
    rights.fill(UaNotDef);
    if (text.isEmpty())
        return true;
    // Owner 0 would accept any user's field; a missing owner can therefore grant nothing.
    if (ownerId <= 0 || ownerId > UINT32_MAX)
        return false;
    // Decoding changes its argument in place, so it works on a copy of the stored text.
    QByteArray plain = text;
    if (!StringCodecUnit::decodeProtectedField(static_cast<uint32_t>(ownerId), plain, false))
        return false;
    // Byte i is the value of right i. A short field leaves the remaining rights at UaNotDef, a
    // long one is cut at UserAuthCount, and a byte above 3 leaves its right unset: bytes 2, 7, 3
    // give UaYesAll, UaNotDef, UaAssignedCabinet.
    for (qsizetype i = 0; i < plain.size() && i < UserAuthCount; ++i) {
        const auto b = static_cast<uint8_t>(plain.at(i));
        if (b <= UaAssignedCabinet)
            rights[static_cast<size_t>(i)] = static_cast<TUserAuthorisation>(b);
    }
    return true;
}

void readStoredRights(TMiniDB& db, int64_t userId, TUserAuthArray& rights, bool showFailure)
{
    // decodeRights has to stay left of the &&. With showFailure first, a quiet call would skip the
    // decoding and hand back an array that was never filled.
    if (!decodeRights(db.getValue(userId, RightsField), rights, userId) && showFailure)
        MsgDlgUnit::showError(QStringLiteral("Error in setUserAuthsArray() / decrypt"));
}

// The key a marked copy was made of, or 0.
int64_t keyOfPiece(const TMiniDB& db, int64_t piece)
{
    const int64_t key = MiniDBInternal::toNumber(db.peekValue(piece, QByteArrayLiteral("prt")));
    const int keyClass = key > 0 ? db.classOfId(key) : 0;
    // The condition covers both comparisons, so key is returned for either class. A "prt" that
    // leads to a record of another class counts as no key.
    return keyClass == RecordClass::Key || keyClass == RecordClass::Bunch ? key : 0;
}

// The cabinet links a record is judged by, as stored: a marked copy hung in no cabinet of its own is where its
// key is.
QByteArray cabinetLinksOf(const TMiniDB& db, int64_t id, const QByteArray& own)
{
    // The record's own links are passed in, not read here, so that refusesChanges can use the same
    // fallback for the links before a change and for those after it.
    if (!own.isEmpty() || db.classOfId(id) != RecordClass::KeyPiece)
        return own;
    const int64_t key = keyOfPiece(db, id);
    return key != 0 ? db.peekLinkText(key, RecordClass::Cabinet) : QByteArray();
}

void cabinetsOf(TMiniDB& db, int64_t id, TItemList& list)
{
    db.getLinks(id, RecordClass::Cabinet, list);
    // A copy whose key can't be found keeps an empty list, and an empty list grants nothing to a
    // right limited to cabinets.
    if (list.isEmpty() && db.classOfId(id) == RecordClass::KeyPiece)
        if (const int64_t key = keyOfPiece(db, id))
            db.getLinks(key, RecordClass::Cabinet, list);
}

QString denialText(TUserAuthIndex right);

void tellRecordDenied(TMiniDB& db, TUserAuthIndex right, int recordClass, const QByteArray& name)
{
    MsgDlgUnit::showError(UserAuthUnit::recordRefusalText(db, right, recordClass, name));
}

// A marked copy has no name of its own; the user knows it by the marking the copies window shows.
QByteArray refusedName(TMiniDB& db, int64_t id, const UserAuthUnit::TRecordBefore& before)
{
    // Name and class come from the same side of the change: a record that was renamed is refused
    // under the name it had, a new one under its present name.
    const QByteArray name = before.existed ? before.name : db.getCachedName(id);
    const int recordClass = before.existed ? before.recordClass : db.classOfId(id);
    if (!name.isEmpty() || recordClass != RecordClass::KeyPiece)
        return name;
    return db.getValue(id, "emb");
}

// The link text holds ids separated by semicolons, so "12;40" is tested as cabinets 12 and 40.
// Parts that give no positive id are dropped, and text without any id ends in false.
bool anyAssigned(const TUserAuth& auth, const QByteArray& linkText)
{
    TItemList cabinets;
    for (const QByteArray& item : linkText.split(';'))
        if (const int64_t id = MiniDBInternal::toNumber(item); id > 0)
            cabinets.add(id);
    return auth.hasAssignedCabinet(cabinets);
}

// The record classes a right limited to cabinets is judged on.
bool governs(TUserAuthIndex right, int recordClass)
{
    // Both range tests rely on the order of TUserAuthIndex: the rights from issue to order must
    // stay together, and so must the edit rights from persons to users.
    if (right >= UserCanKeyIssue && right <= UserCanKeyOrder)
        return recordClass == RecordClass::Key;
    // Class 0 has to be excluded by hand, because editRightOfClass answers UserCanEditSystems for
    // any class it doesn't know.
    return right >= UserCanEditPersons && right <= UserCanEditUsers && recordClass != 0 &&
           UserAuthUnit::editRightOfClass(recordClass) == right;
}

// The right's text, and on a line of its own the right that is missing, named as the rights dialog names it.
QString denialText(TUserAuthIndex right)
{
    const QString missing = UserAuthUnit::missingRightText(right);
    switch (right) {
    case UserCanKeyIssue:
    case UserCanKeyReturn:
    case UserCanKeyLost:
    case UserCanKeyOrder:
        return UnitMorvek100::getText(65) + QLatin1Char('\r') + missing;
    case UserCanPrint:
        return UnitMorvek100::getText(66) + QLatin1Char('\r') + missing;
    // An empty text makes isDeniedLimited refuse without opening a message.
    case UserCan_Last_AllesVerboten:
        return {};
    default:
        break;
    }
    QString text = UnitMorvek100::getText(42) + QLatin1Char('\r') + missing;
    // The names are read from the main store, even when the refusal concerns another one. The
    // block is left out when no active user holds the right without limit.
    if (right == UserCanEditUsers) {
        QByteArray names;
        UserAuthUnit::usersWithRight(names, UserCanEditUsers);
        if (!names.isEmpty())
            text += QStringLiteral("\r\r") + UnitMorvek100::getText(64) + QLatin1Char('\r') + QString::fromUtf8(names);
    }
    return text;
}

} // namespace

TUserAuth::TUserAuth()
{
    rights.fill(UaNo);
}

void TUserAuth::setAll(TUserAuthorisation value)
{
    rights.fill(value);
    // The last right must refuse even after everything was granted: rightOfTransferKind returns it
    // for a kind it doesn't know, and a check on it then has to fail.
    rights[UserCan_Last_AllesVerboten] = UaNo;
}

// The user's cabinet links are read on each call and not kept with the rights, so a changed
// assignment counts without a new login. Without a store or a logged-in user the answer is false.
bool TUserAuth::hasAssignedCabinet(const TItemList& cabinetIds) const
{
    TMiniDB* db = UnitMorvek100::openMainDB();
    const int64_t user = RunStateUnit::runState().LoggedUserId;
    if (!db || user == 0)
        return false;
    TItemList assigned;
    cabinetsOf(*db, user, assigned);
    // One match is enough: with cabinets 5 and 9 assigned, the list 3, 9 gives true. An id that
    // doesn't name a cabinet record is passed over, even when the user is linked to it.
    for (int64_t id : cabinetIds.ids())
        if (id > 0 && assigned.contains(id) && db->classOfId(id) == RecordClass::Cabinet)
            return true;
    return false;
}

// Not the plain opposite of isDeniedFor: recordId is taken as the id of a cabinet itself, not of a
// record lying in one, and neither the store's state nor ChangesBlocked is looked at.
bool TUserAuth::isAllowedFor(TUserAuthIndex right, int64_t recordId) const
{
    if (right < 0 || right >= UserAuthCount)
        return false;
    switch (rights[static_cast<size_t>(right)]) {
    case UaYesAll:
        return true;
    case UaAssignedCabinet: {
        TItemList one;
        one.add(recordId);
        return hasAssignedCabinet(one);
    }
    default:
        return false;
    }
}

bool TUserAuth::isDeniedFor(TUserAuthIndex right, int64_t recordId, bool quiet) const
{
    // The callback is reached only for a value of UaAssignedCabinet that nothing else has refused.
    // For UaYesAll the record makes no difference.
    return isDeniedLimited(right, quiet, [&] {
        if (recordId == 0)
            return true;
        TMiniDB* db = UnitMorvek100::mainDB();
        if (!db)
            return false;
        TItemList cabinets;
        // A record in several cabinets passes when one of them is assigned; a record in none is
        // refused.
        cabinetsOf(*db, recordId, cabinets);
        return hasAssignedCabinet(cabinets);
    });
}

bool TUserAuth::isDeniedForEvery(TUserAuthIndex right, bool quiet) const
{
    // With a callback that refuses, UaYesAll is the only value that passes in a normal store.
    return isDeniedLimited(right, quiet, [] { return false; });
}

bool TUserAuth::isDeniedForCabinets(TUserAuthIndex right, const TItemList& cabinetIds, bool quiet) const
{
    return isDeniedLimited(right, quiet, [&] {
        if (cabinetIds.isEmpty())
            return false;
        for (int64_t id : cabinetIds.ids()) {
            // Each id is tested in a list of its own because hasAssignedCabinet is content with
            // one match. Tested together, cabinets 3 and 9 would pass with only 9 assigned.
            TItemList one;
            one.add(id);
            if (!hasAssignedCabinet(one))
                return false;
        }
        return true;
    });
}

bool TUserAuth::isDeniedForItem(TUserAuthIndex right, int64_t itemId, const TItemList& cabinetIds, bool quiet) const
{
    // A key is issued from and returned into a cabinet, so those two are judged by it. A loss, a find and a
    // defect concern the key wherever its piece was issued from: any cabinet of the key assigned to the user
    // grants them.
    const bool byCabinet = right == UserCanKeyIssue || right == UserCanKeyReturn;
    // Without this way out an empty list would go to isDeniedForCabinets, which grants a limited
    // right nothing when no cabinet is given.
    if (cabinetIds.isEmpty() || !byCabinet)
        return isDeniedFor(right, itemId, quiet);
    return isDeniedForCabinets(right, cabinetIds, quiet);
}

bool TUserAuth::isDeniedForHandover(TUserAuthIndex right, int64_t keyId, int64_t storageId, bool quiet) const
{
    if (keyId == 0)
        return isDeniedFor(right, 0, quiet);
    TItemList cabinets;
    TMiniDB* db = UnitMorvek100::mainDB();
    // A storage that is no cabinet leaves the list empty, and isDeniedForItem then judges by the
    // key's own cabinets.
    if (storageId > 0 && db && db->classOfId(storageId) == RecordClass::Cabinet)
        cabinets.add(storageId);
    return isDeniedForItem(right, keyId, cabinets, quiet);
}

bool TUserAuth::offers(TUserAuthIndex right, const std::function<bool(bool quiet)>& denied) const
{
    if (right < 0 || right >= UserAuthCount)
        return false;
    TMiniDB* db = UnitMorvek100::mainDB();
    const int state = db ? db->state() : TMiniDB::StateNormal;
    // Mirrors the grant for the demo state in isDeniedLimited. The two conditions must change
    // together, or controls would be offered that their commands refuse, or hidden though allowed.
    const bool stateGrants = state == TMiniDB::StateDemo && right <= UserCanKeyOrder;
    if (state != TMiniDB::StateNormal && !stateGrants && right <= UserCanTextSettings)
        return false;
    return !denied(true);
}

bool TUserAuth::offersFor(TUserAuthIndex right, int64_t recordId) const
{
    return offers(right, [&](bool quiet) { return isDeniedFor(right, recordId, quiet); });
}

bool TUserAuth::offersToChange(int64_t recordId) const
{
    TMiniDB* db = UnitMorvek100::mainDB();
    // Without a store or a record the class stays 0, for which editRightOfClass gives
    // UserCanEditSystems. isDeniedToChange derives the right in the same way, so offer and refusal
    // rest on the same right.
    const int recordClass = db && recordId != 0 ? db->getClass(recordId) : 0;
    return offers(UserAuthUnit::editRightOfClass(recordClass),
                  [&](bool quiet) { return isDeniedToChange(recordId, quiet); });
}

bool TUserAuth::isDeniedToChange(int64_t recordId, bool quiet) const
{
    TMiniDB* db = UnitMorvek100::mainDB();
    const int recordClass = db && recordId != 0 ? db->getClass(recordId) : 0;
    return isDeniedFor(UserAuthUnit::editRightOfClass(recordClass), recordId, quiet);
}

bool TUserAuth::isDeniedToChangeEach(const TItemList& recordIds, bool quiet) const
{
    if (recordIds.isEmpty())
        return isDeniedToChange(0, quiet);
    TMiniDB* db = UnitMorvek100::mainDB();
    for (int64_t id : recordIds.ids()) {
        const int recordClass = db && id != 0 ? db->getClass(id) : 0;
        const TUserAuthIndex right = UserAuthUnit::editRightOfClass(recordClass);
        // What refuses any record (the store's state, a past state, the right not held) is told as for one.
        if (isDeniedFor(right, 0, quiet))
            return true;
        // The call above passed with id 0, which grants a limited right, so only the record's
        // cabinets can refuse here. It is asked quietly because the message below names the
        // record.
        if (isDeniedFor(right, id, true)) {
            if (!quiet && db)
                tellRecordDenied(*db, right, recordClass, db->getCachedName(id));
            else if (!quiet)
                MsgDlgUnit::showError(denialText(right));
            return true;
        }
    }
    return false;
}

bool TUserAuth::offersToChangeEach(const TItemList& recordIds) const
{
    if (recordIds.isEmpty())
        return offersToChange(0);
    for (int64_t id : recordIds.ids())
        if (!offersToChange(id))
            return false;
    return true;
}

bool TUserAuth::isDeniedToWrite(const TMiniDB& db, TUserAuthIndex right, bool quiet) const
{
    // A limited right passes at this point, since the records to be written aren't known yet;
    // refusesChanges can judge them once they are. Handing quiet on as stateQuiet also silences
    // the message about the store's state.
    return isDeniedLimited(
        right, quiet, [] { return true; }, &db, quiet);
}

// The order of the tests is the rule. A bad index refuses silently, the demo state grants the
// lower rights whatever the user holds, any other state that isn't normal refuses the rights up to
// UserCanTextSettings, and only then do the user's value and ChangesBlocked count.
bool TUserAuth::isDeniedLimited(TUserAuthIndex right, bool quiet, const std::function<bool()>& limitedGranted,
                                const TMiniDB* store, bool stateQuiet) const
{
    if (right < 0 || right >= UserAuthCount)
        return true;
    const TMiniDB* db = store ? store : UnitMorvek100::mainDB();
    // Without a store the state counts as normal, so the user's value alone decides.
    const int state = db ? db->state() : TMiniDB::StateNormal;
    if (state == TMiniDB::StateDemo && right <= UserCanKeyOrder)
        return false;
    if (state != TMiniDB::StateNormal && right <= UserCanTextSettings) {
        if (!stateQuiet)
            MsgDlgUnit::showError(refusalText(right, db));
        return true;
    }
    const TUserAuthorisation value = rights[static_cast<size_t>(right)];
    const bool held = value != UaNotDef && value != UaNo;
    bool denied = !held || RunStateUnit::runState().ChangesBlocked;
    // Asked last, because the callback may read links from the store and its answer matters only
    // when nothing else refuses.
    if (!denied && value == UaAssignedCabinet)
        denied = !limitedGranted();
    if (denied && !quiet) {
        if (const QString text = refusalText(right, db); !text.isEmpty())
            MsgDlgUnit::showError(text);
    }
    return denied;
}

QString TUserAuth::refusalText(TUserAuthIndex right, const TMiniDB* db) const
{
    if (right < 0 || right >= UserAuthCount)
        return {};
    QString text;
    // The state of the data refuses whatever the user holds.
    if (db && db->state() != TMiniDB::StateNormal && right <= UserCanTextSettings) {
        db->getAccessStateText(text);
        return text;
    }
    // A right the user holds, refused while a past state is looked at, is refused for that state.
    const TUserAuthorisation value = rights[static_cast<size_t>(right)];
    if (value != UaNotDef && value != UaNo && RunStateUnit::runState().ChangesBlocked && db)
        db->getAccessStateText(text);
    // Falls back to the right's own text when no state text was set, so the refusal of a real
    // right still has something to say.
    return text.isEmpty() ? denialText(right) : text;
}

bool TUserAuth::isDeniedForAny(TUserAuthIndex right, const TItemList* recordIds) const
{
    if (!recordIds || recordIds->isEmpty())
        return isDenied(right);
    // Ends at the first refused record, so the user sees one message and not one for each record.
    for (int64_t id : recordIds->ids())
        if (isDeniedFor(right, id, false))
            return true;
    return false;
}

namespace UserAuthUnit {

TUserAuth& CurrentUserAuth()
{
    static TUserAuth auth;
    return auth;
}

void setUserAuthsArray(const QByteArray& text, TUserAuthArray& rights, int64_t ownerId)
{
    if (!decodeRights(text, rights, ownerId)) {
        rights.fill(UaNotDef);
        MsgDlgUnit::showError(QStringLiteral("Error in setUserAuthsArray() / decrypt"));
    }
}

QByteArray encodeUserAuths(int64_t ownerId, const TUserAuthArray& rights)
{
    // Same range as in decodeRights. A larger id would be cut by the cast to 32 bits and could
    // match another owner: 4294967301 would become 5. The empty result is how storeUserAuths
    // learns of the failure.
    if (ownerId <= 0 || ownerId > UINT32_MAX)
        return {};
    // One byte per right in index order, as decodeRights reads it. Rights past StoredRights aren't
    // written and come back as UaNotDef.
    QByteArray plain(StoredRights, '\0');
    for (int i = 0; i < StoredRights; ++i)
        plain[i] = static_cast<char>(rights[static_cast<size_t>(i)]);
    return StringCodecUnit::encodeProtectedField(static_cast<uint32_t>(ownerId), plain, false);
}

void loadUserAuths(int64_t userId, TUserAuthArray& rights)
{
    rights.fill(UaNotDef);
    if (TMiniDB* db = UnitMorvek100::openMainDB())
        readStoredRights(*db, userId, rights, true);
}

bool storeUserAuths(TMiniDB& db, int64_t userId, const TUserAuthArray& rights)
{
    if (db.classOfId(userId) != RecordClass::User)
        return false;
    const QByteArray text = encodeUserAuths(userId, rights);
    // An empty text must not be stored: decodeRights would accept it as a field with no rights
    // set, and the user's rights would be lost without an error.
    if (text.isEmpty())
        return false;
    db.setValue(userId, RightsField, text);
    return true;
}

void usersWithRight(QByteArray& text, TUserAuthIndex right)
{
    text.clear();
    TMiniDB* db = UnitMorvek100::openMainDB();
    if (!db || right < 0 || right >= UserAuthCount)
        return;
    TItemList users;
    db->getActiveIdsOfClass(RecordClass::User, &users);
    for (int64_t id : users.ids()) {
        TUserAuthArray stored;
        readStoredRights(*db, id, stored, false);
        // A user who holds the right for his cabinets only isn't listed, and neither is one whose
        // field fails to decode. loadRightsAfterLogin therefore treats a right held only in that
        // way as held by nobody.
        if (stored[static_cast<size_t>(right)] != UaYesAll)
            continue;
        if (!text.isEmpty())
            text += '\r';
        text += db->getName(id);
    }
}

TUserAuthIndex rightOfTransferKind(int kind)
{
    switch (kind) {
    case 1:
    case 4:
        return UserCanKeyOrder;
    case 2:
        return UserCanKeyIssue;
    case 3:
        return UserCanKeyReturn;
    case 5:
    case 6:
        return UserCanKeyLost;
    default:
        return UserCan_Last_AllesVerboten;
    }
}

bool limitsToCabinets(const TMiniDB& db, TUserAuthIndex right)
{
    // False means only that no judging by record is needed. It also comes back for a right the
    // user doesn't hold at all, so it must not be read as a grant.
    if (right < 0 || right >= UserAuthCount || &db != UnitMorvek100::mainDB() || db.state() != TMiniDB::StateNormal)
        return false;
    return CurrentUserAuth().rights[static_cast<size_t>(right)] == UaAssignedCabinet;
}

bool refusesChanges(TMiniDB& db, const std::vector<TUserAuthIndex>& rights,
                    const QHash<int64_t, TRecordBefore>& changed, const QSet<int64_t>& followers)
{
    const TUserAuth& auth = CurrentUserAuth();
    // QHash gives its keys in no fixed order. Sorting makes the refusal name the lowest id when
    // several records fail.
    QList<int64_t> ids = changed.keys();
    std::sort(ids.begin(), ids.end());
    for (int64_t id : ids) {
        if (followers.contains(id))
            continue;
        // value() returns a copy; binding it to a const reference keeps that copy alive for this
        // pass of the loop.
        const TRecordBefore& before = changed.value(id);
        const int now = db.classOfId(id);
        // A record that existed is judged by the class it had, so a write that changes the class
        // doesn't take it out of the right's reach.
        const int recordClass = before.existed ? before.recordClass : now;
        for (TUserAuthIndex right : rights) {
            if (!governs(right, recordClass))
                continue;
            // What was the user's may become no other's; what was another's he may not change at all.
            bool granted = !before.existed || anyAssigned(auth, cabinetLinksOf(db, id, before.cabinets));
            // For a user with cabinet 5, a key moved from 5 to 9 passes the test above and fails
            // here, while one moved from 9 to 5 already fails above. A key that was in 5 and is no
            // longer active needs only the first test.
            if (granted && db.isActive(id) && governs(right, now))
                granted = anyAssigned(auth, cabinetLinksOf(db, id, db.peekLinkText(id, RecordClass::Cabinet)));
            if (!granted) {
                tellRecordDenied(db, right, recordClass, refusedName(db, id, before));
                return true;
            }
        }
    }
    return false;
}

namespace {
const char* germanCaptionOf(TUserAuthIndex right)
{
    // The position is the index of the right, so a new right needs its caption at the matching
    // place. The texts are also what rightCaption hands to translateGerman.
    static const char* const captions[] = {"Personen",
                                           "",
                                           "Türen",
                                           "Gebäude / Schließanlagen",
                                           "Benutzer + Benutzerrechte",
                                           "Schlüssel ausgeben",
                                           "Schlüssel zurücknehmen",
                                           "Verlust / Gefunden",
                                           "Defekt / Nachlieferungen",
                                           "Einstellungen ändern",
                                           "Ausdrucke konfigurieren",
                                           "Listen drucken/exportieren"};
    return right >= 0 && right < static_cast<int>(std::size(captions)) ? captions[right] : "";
}
} // namespace

QString recordRefusalText(TMiniDB& db, TUserAuthIndex right, int recordClass, const QByteArray& name)
{
    return denialText(right) + QStringLiteral("\r\r") + UnitMorvek100::getClassCaption(&db, recordClass, false).text +
           QStringLiteral(": ") + QString::fromUtf8(name);
}

QString rightGermanCaption(TUserAuthIndex right)
{
    return QString::fromUtf8(germanCaptionOf(right));
}

QString rightCaption(TUserAuthIndex right)
{
    if (right == UserCanEditKeys)
        return UnitMorvek100::getKeysCaption().text;
    return LngUnit::translateGerman(germanCaptionOf(right));
}

QString missingRightText(TUserAuthIndex right)
{
    // The name is put in after the translation, so a translated sentence has to keep %1 or the
    // right goes unnamed.
    return LngUnit::translateGerman("Es fehlt das Benutzerrecht \"%1\".")
        .replace(QStringLiteral("%1"), rightCaption(right));
}

TUserAuthIndex editRightOfClass(int recordClass)
{
    switch (recordClass) {
    case RecordClass::Person:
        return UserCanEditPersons;
    case RecordClass::Key:
    case RecordClass::Bunch:
    case RecordClass::KeyPiece:
        return UserCanEditKeys;
    case RecordClass::Door:
        return UserCanEditDoors;
    case RecordClass::User:
        return UserCanEditUsers;
    default:
        // Buildings, cylinders, groups, cabinets and locking systems, and whatever belongs to them.
        return UserCanEditSystems;
    }
}

void loadRightsAfterLogin(int64_t userId)
{
    TUserAuth& auth = CurrentUserAuth();
    auth.hiddenLockingSystems.clear();
    auth.hiddenBuildings.clear();
    TMiniDB* db = UnitMorvek100::openMainDB();
    if (!RunStateUnit::runState().RightsInUse) {
        auth.setAll(UaYesAll);
    } else {
        // Refusing everything first covers a login without a store or without a valid user id,
        // where no field is read.
        auth.setAll(UaNo);
        if (db && userId > 0)
            setUserAuthsArray(db->getValue(userId, RightsField), auth.rights, userId);
        // Decoding has overwritten the whole array, including the UaNo that setAll put here, so it
        // has to be set again.
        auth.rights[UserCan_Last_AllesVerboten] = UaNo;
        TItemList active;
        if (db)
            db->getActiveIdsOfClass(RecordClass::User, &active);
        // Anyone logging in while others exist could otherwise take the rights nobody holds.
        const bool onlyUser = active.count() == 1 && active.get(0) == userId;
        // The use of db below needs no test: without a store the list of active users stays empty,
        // onlyUser is false and each pass ends at the continue.
        for (TUserAuthIndex right : {UserCanEditUsers, UserCanSettings}) {
            if (auth.rights[static_cast<size_t>(right)] == UaYesAll || !onlyUser)
                continue;
            QByteArray holders;
            usersWithRight(holders, right);
            if (!holders.isEmpty())
                continue;
            // Changes the rights in memory only; "rg" isn't written here. Until the right is
            // stored, the next login of a sole user comes through here again.
            auth.rights[static_cast<size_t>(right)] = UaYesAll;
            HistoryUnit::logRightGranted(userId, db->getName(userId), right);
        }
    }
    // Stands outside the branch above, so the hidden lists also apply when rights aren't in use
    // and everything is granted.
    if (db)
        loadHiddenLists(*db, userId);
}

void loadHiddenLists(TMiniDB& db, int64_t userId)
{
    TUserAuth& auth = CurrentUserAuth();
    auth.hiddenLockingSystems.clear();
    auth.hiddenBuildings.clear();
    if (userId <= 0)
        return;
    const auto readList = [&](const QByteArray& key, TItemList& list) {
        // Commas and semicolons both separate. "12, 15;12;x" gives 12 and 15: blanks are trimmed,
        // and repeated ids, zero and parts that aren't numbers are dropped.
        for (const QByteArray& part : db.getValue(userId, key).replace(',', ';').split(';')) {
            bool ok = false;
            const int64_t id = part.trimmed().toLongLong(&ok);
            if (ok && id != 0 && !list.contains(id))
                list.add(id);
        }
    };
    readList(QByteArrayLiteral("cnvks"), auth.hiddenLockingSystems);
    readList(QByteArrayLiteral("cnvb"), auth.hiddenBuildings);
}

} // namespace UserAuthUnit

namespace UserAuthUnit {

TUserAuthArray storedRightsOf(TMiniDB& db, int64_t userId)
{
    TUserAuthArray rights;
    readStoredRights(db, userId, rights, false);
    return rights;
}

std::optional<TUserAuthArray> decodeStoredRights(TMiniDB& db, int64_t userId)
{
    const QByteArray text = db.getValue(userId, RightsField);
    // Has to be caught before decoding, which takes an empty text as a success and would return an
    // array with every right unset.
    if (text.isEmpty())
        return std::nullopt;
    return decodeRightsText(text, userId);
}

std::optional<TUserAuthArray> decodeRightsText(const QByteArray& text, int64_t ownerId)
{
    TUserAuthArray rights;
    if (!decodeRights(text, rights, ownerId))
        return std::nullopt;
    return rights;
}

QString rightValueText(TUserAuthIndex right, TUserAuthorisation value)
{
    if (value == UaNotDef)
        return {};
    // The rights that cabinets can limit offer three choices, the others no and yes.
    const bool limitable = right == UserCanEditKeys || (right >= UserCanKeyIssue && right <= UserCanKeyOrder);
    // The value is tested as well as the right: UaAssignedCabinet needs the third choice, and the
    // list of two would give an empty text for it.
    const QStringList choices = (limitable || value == UaAssignedCabinet
                                     ? LngUnit::translateGerman("Nein;für alle Schlüsselschränke;nur zugewiesene Schränke")
                                     : LngUnit::translateGerman("Nein;Ja"))
                                    .split(QLatin1Char(';'));
    // UaNo is 1 and the list starts at 0, so UaYesAll (2) picks the second entry. A translation
    // must keep the number and order of the parts; value() returns an empty string for a position
    // that doesn't exist.
    return choices.value(static_cast<int>(value) - 1);
}

} // namespace UserAuthUnit
