#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

class TMiniDB;

// The login without its window: who may log in under which name, the one-time automatic login, and what a
// successful login records.
namespace LoginLogic {

struct TUserEntry
{
    int64_t id = 0;
    QString text; // the name, or the id when the name is empty
};

// The active users in id order; rightsInUse tells whether any of them holds a rights text.
QList<TUserEntry> listUsers(TMiniDB& db, bool& rightsInUse);

// The first active user (id order) whose name, trimmed and with ASCII letters in upper case, equals the
// entered name treated the same way; 0 when none. namedCount: the users with a non-empty name scanned.
int64_t findCandidate(TMiniDB& db, const QString& enteredName, int& namedCount, QString& storedName);

// Reads what another workstation saved since the data was read (a password changed, rights given or taken, a user
// removed), so that a login is judged and its rights are applied as stored now, and tells the run state whether
// rights are in use. A store kept from saving (a carried user record, a past state) holds what the file does
// not and is judged as it is. False when the file changed and could not be read again (told already).
bool readSavedChanges(TMiniDB& db);

// True when the user record holds a password in any stored form.
bool userHasPassword(TMiniDB& db, int64_t userId);
// True when some active user holds a password.
bool anyUserHasPassword(TMiniDB& db);
// Whether userId may set the first password of this file: a user administrator, or anyone when there is none.
bool maySetFirstPassword(int64_t userId);

// An automatic login as its one-time token carries it: "id;flags;protected record" with the flag "1" keeping
// saving off. The token is read once; anything unusable leaves valid false.
struct TAutoLogin
{
    bool given = false; // the switch was on the command line
    bool valid = false; // the token was good and named a user, or nobody (0)
    int64_t userId = 0;
    bool noSave = false;
    QByteArray recordText; // the decoded user record; '' when none came
};
TAutoLogin readAutoLogin(const QString& switchValue);
// Puts the carried record into a store that lacks that user, with saving off. False when the record does not
// fit (wrong class, or the store holds another record under the id).
bool applyAutoLogin(TMiniDB& db, const TAutoLogin& login);

// What a successful login records: the run state, "Exec"/"Ver", "LastUser", the history reference and the
// line "a=Login" (user 0 "NoName" when the file has no named users); the transfer page's receipt choices become
// the user's own.
void recordLogin(int64_t userId, const QString& storedName, const QString& enteredName);

// The base64 text of the switch "ShowMsg"; '' when it is not valid base64.
QString decodeShowMessage(const QString& value);
// Whether the message of that ShowMsg value is still to be shown: the command line's message comes once per
// start, not each time the login page is prepared again (after a sandbox and its logout).
bool showMessageDue(const QString& value);

// Wrong passwords in a row for one user make this workstation wait before it checks the next one for that
// user: the first FreeFailures cost nothing, then FirstDelayMs, doubling with every further failure up to
// MaxDelayMs, counted from the last failure. A successful login forgets them.
inline constexpr int FreeFailures = 3;
inline constexpr int FirstDelayMs = 1000;
inline constexpr int MaxDelayMs = 30000;
// The milliseconds still to wait before a password of that user is checked (0: at once).
int loginDelayMs(int64_t userId);
void recordLoginFailure(int64_t userId);
void forgetLoginFailures(int64_t userId);
// Forgets every user's failures (a test's fresh start).
void resetLoginFailures();

} // namespace LoginLogic
