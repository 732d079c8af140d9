/*
 * Decides who may log in and records the result, without any window. User records are read from
 * the store on each call, while failed attempts and messages already shown live in function-local
 * statics and so last only until the program ends. An automatic login goes from readAutoLogin,
 * which unpacks the token, to applyAutoLogin, which fits it to the store, and refuses whatever was
 * not marked valid. A typed name goes through findCandidate, and loginDelayMs gives the wait that
 * recordLoginFailure has built up for that id. Both ways can end in recordLogin, which fills the
 * run state.
 */
#include "pages/LoginLogic.h"
#include "pages/TransferLogic.h"

#include "foundation/BasicsUnit.h"
#include "foundation/StringCodecUnit.h"
#include "platform/Clock.h"
#include "platform/HandoverToken.h"
#include "store/HistoryUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/RegistryUnit.h"
#include "store/RunStateUnit.h"
#include "store/UnitMorvek100/ProgramInfo.h"
#include "store/UserAuthUnit.h"

#include <QDateTime>
#include <QStringList>
#include <algorithm>
#include <map>

namespace LoginLogic {

namespace {

// Both sides of a name comparison must pass through here: " anna " and "Anna" both give "ANNA", so
// blanks and ASCII case do not matter.
QByteArray nameKey(const QString& name)
{
    return BasicsUnit::upperCaseFast(BasicsUnit::trimBlanks(name).toUtf8());
}
} // namespace

QList<TUserEntry> listUsers(TMiniDB& db, bool& rightsInUse)
{
    rightsInUse = false;
    TItemList ids;
    db.getActiveIdsOfClass(RecordClass::User, &ids);
    QList<TUserEntry> users;
    for (int64_t id : ids.ids()) {
        QString name = QString::fromUtf8(db.getName(id));
        if (name.isEmpty())
            name = QString::number(id);
        users.append({id, name});
        if (!rightsInUse && !db.getValue(id, "rg").isEmpty())
            rightsInUse = true;
    }
    return users;
}

bool readSavedChanges(TMiniDB& db)
{
    // Only a store in its normal state is reloaded; the rights flag below is worked out again in
    // either case.
    if (db.state() == TMiniDB::StateNormal) {
        const int reloaded = db.reloadDB();
        if (reloaded == 3 || reloaded == 4)
            return false;
    }
    RunStateUnit::runState().RightsInUse = UserAuthUnit::rightsInUseIn(db);
    return true;
}

// The scan stops at the match, so namedCount is the full number of named users only when 0 is
// returned. It is 0 only if no active user has a name. storedName is left untouched without a
// match.
int64_t findCandidate(TMiniDB& db, const QString& enteredName, int& namedCount, QString& storedName)
{
    namedCount = 0;
    const QByteArray key = nameKey(enteredName);
    TItemList ids;
    db.getActiveIdsOfClass(RecordClass::User, &ids);
    for (int64_t id : ids.ids()) {
        const QString name = QString::fromUtf8(db.getName(id));
        if (name.isEmpty())
            continue;
        ++namedCount;
        // A blank entry has an empty key and matches nobody, but the loop still runs on to count
        // the named users.
        if (!key.isEmpty() && nameKey(name) == key) {
            storedName = name;
            return id;
        }
    }
    return 0;
}

bool userHasPassword(TMiniDB& db, int64_t userId)
{
    return !db.getValue(userId, "pw2").isEmpty() || !db.getValue(userId, "pw").isEmpty();
}

bool anyUserHasPassword(TMiniDB& db)
{
    TItemList ids;
    db.getActiveIdsOfClass(RecordClass::User, &ids);
    for (int64_t id : ids.ids())
        if (userHasPassword(db, id))
            return true;
    return false;
}

bool maySetFirstPassword(int64_t userId)
{
    QByteArray admins;
    UserAuthUnit::usersWithRight(admins, UserCanEditUsers);
    // An empty list means nobody holds the right to edit users, so anyone may begin.
    if (admins.trimmed().isEmpty())
        return true;
    TUserAuthArray rights{};
    UserAuthUnit::loadUserAuths(userId, rights);
    return rights[UserCanEditUsers] == UaYesAll;
}

TAutoLogin readAutoLogin(const QString& switchValue)
{
    TAutoLogin login;
    // Set before any check, so a caller can tell an unusable token from a missing switch.
    login.given = true;
    QByteArray payload;
    if (!platform::HandoverToken::take(switchValue.trimmed(), payload))
        return login;
    // Each call takes one item off the front of payload; what is left after id and flags is the
    // protected record, possibly empty.
    const QByteArray idText = StringCodecUnit::takeSemicolonItem(payload);
    const QByteArray flags = StringCodecUnit::takeSemicolonItem(payload);
    bool ok = false;
    const qlonglong id = idText.toLongLong(&ok);
    // 0 is nobody, as a run logged in where no user has a name yet hands on to its time travel: that logs in the
    // same way, the way its login page offers, and carries no record.
    if (!ok || id < 0 || (id == 0 && !payload.isEmpty()))
        return login;
    if (!payload.isEmpty() && !StringCodecUnit::decodeProtectedField(static_cast<uint32_t>(id), payload, true))
        return login;
    login.userId = id;
    login.recordText = payload;
    // A carried record is only ever used without saving, so it cannot enter the file.
    login.noSave = flags == "1" || !payload.isEmpty();
    login.valid = true;
    return login;
}

bool applyAutoLogin(TMiniDB& db, const TAutoLogin& login)
{
    if (!login.valid)
        return false;
    // Saving is switched off before the carried record is put in below, so the record never sits
    // in a store that still saves. A store already in another state keeps it.
    if (login.noSave && db.state() == TMiniDB::StateNormal)
        db.setState(TMiniDB::StateNoSave);
    const int recordClass = db.classOfId(login.userId);
    if (login.recordText.isEmpty() || recordClass == RecordClass::User)
        return recordClass == RecordClass::User || recordClass == 0;
    if (recordClass != 0 || !login.recordText.contains("c=1"))
        return false;
    db.putRecordText(login.userId, login.recordText);
    // The class is read back from the store, so a record that did not arrive as a user makes the
    // login fail.
    return db.classOfId(login.userId) == RecordClass::User;
}

void recordLogin(int64_t userId, const QString& storedName, const QString& enteredName)
{
    TRunState& run = RunStateUnit::runState();
    run.LoggedIn = true;
    // A fault of the history's place told to the user before is told again to whoever logs in now.
    HistoryUnit::forgetToldFaults();
    UnitMorvek100::writeRegistryExecAndVersion();
    RegistryUnit::writeRegString(false, QStringLiteral("LastUser"), storedName);
    if (userId != 0) {
        run.LoggedUserId = userId;
        run.LoggedInUserName = storedName;
        const QByteArray name = enteredName.toUtf8();
        HistoryUnit::setHistoryUserText(HistoryUnit::makeObjectText(RecordClass::User, userId, name).mid(4));
        HistoryUnit::logLogin(RecordClass::User, userId, name);
    } else {
        // Set to 0 explicitly, because the id of an earlier login would otherwise remain and be
        // handed to takeChoicesOf below.
        run.LoggedUserId = 0;
        HistoryUnit::logLogin(RecordClass::User, 0, "NoName");
    }
    // The receipts the user before chose are his: the transfer page proposes this user's own.
    FrameTransferUnit::takeChoicesOf(run.LoggedUserId);
}

QString decodeShowMessage(const QString& value)
{
    QByteArray text = value.trimmed().toLatin1();
    // Base64 comes in groups of four, so padding left off the command line is put back: "SGk"
    // becomes "SGk=" and decodes to "Hi".
    while (text.size() % 4 != 0)
        text.append('=');
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {};
    return QString::fromUtf8(*decoded);
}

bool showMessageDue(const QString& value)
{
    static QStringList shown;
    if (shown.contains(value))
        return false;
    shown.append(value);
    return true;
}

namespace {

struct TFailures
{
    int count = 0;
    QDateTime last;
};

// Kept in memory per user id, so a restart begins with no failures.
std::map<int64_t, TFailures>& failures()
{
    static std::map<int64_t, TFailures> map;
    return map;
}

} // namespace

// With the present constants, one or two failures give 0, the third 1000 ms, the fourth 2000 and
// the seventh 16000. The eighth would give 32000 and is cut to 30000. Looking up with find adds no
// entry for a user without failures.
int loginDelayMs(int64_t userId)
{
    const auto it = failures().find(userId);
    if (it == failures().end() || it->second.count < FreeFailures)
        return 0;
    // The cap on the shift keeps a long run of failures from overflowing the delay.
    const int doublings = std::min(it->second.count - FreeFailures, 5);
    const qint64 delay = std::min<qint64>(qint64(FirstDelayMs) << doublings, MaxDelayMs);
    const qint64 passed = it->second.last.msecsTo(platform::now());
    // The clamp gives 0 once the wait is over, and never more than the full delay if the clock was
    // set back since the last failure.
    return static_cast<int>(std::clamp<qint64>(delay - passed, 0, delay));
}

void recordLoginFailure(int64_t userId)
{
    // The first failure of a user creates the entry with count 0, which the next line raises to 1.
    TFailures& f = failures()[userId];
    ++f.count;
    f.last = platform::now();
}

void forgetLoginFailures(int64_t userId)
{
    failures().erase(userId);
}

void resetLoginFailures()
{
    failures().clear();
}

} // namespace LoginLogic
