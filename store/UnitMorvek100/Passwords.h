#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

class TMiniDB;

// User passwords and the password policy. A password is kept as a slow, salted Argon2id hash in the user's
// field "pw2" (the hash text carries its own salt and limits). Records still holding the older forms (an
// 80-digit double SHA-1 digest in "pw2", or the password itself in "pw") are accepted once more at login and
// then rewritten in the hashed form, which also erases the clear value.
namespace UnitMorvek100 {

// ---------------------------------------------------------------- policy

// All five are set to 0 first. False without an open main store; true without a settings record.
bool loadPasswordPolicy(int& minLength, int& minLower, int& minCapitals, int& minDigits, int& minOthers);
// Creates the settings record when missing (false when that fails). The caller holds write access.
bool savePasswordPolicy(int minLength, int minLower, int minCapitals, int minDigits, int minOthers);

// How far a password falls short of each minimum (0: met). Counted on UTF-16 code units; a code unit of 256
// or more counts as lower-case letter, capital and other character at once.
struct TPasswordShortfall
{
    int length = 0;
    int lower = 0;
    int capitals = 0;
    int digits = 0;
    int others = 0;
    bool any() const { return length > 0 || lower > 0 || capitals > 0 || digits > 0 || others > 0; }
};
TPasswordShortfall passwordShortfall(const QString& password, int minLength, int minLower, int minCapitals,
                                     int minDigits, int minOthers);
bool passwordMeetsPolicy(const QString& password, int minLength, int minLower, int minCapitals, int minDigits,
                         int minOthers);
// Names what a password lacks ('' when nothing), in the user's language, for the refusal message.
QString passwordShortfallText(const TPasswordShortfall& shortfall);

// ---------------------------------------------------------------- stored forms

// The older digest: 80 lower-case hexadecimal digits over the UTF-8 bytes, salted with the digest salts.
// Only needed to recognise passwords set before the hashed form.
QByteArray passwordDigest(const QString& password);

// The three salt texts of the older digest. Digests made under other salts do not verify, so they change only
// for data written with those salts.
struct TPasswordDigestSalts
{
    QByteArray prefix;
    QByteArray suffix;
    QByteArray third;
};
TPasswordDigestSalts passwordDigestSalts();
void setPasswordDigestSalts(const TPasswordDigestSalts& salts);
TPasswordDigestSalts defaultPasswordDigestSalts();

// Work limits of new hashes (existing hashes keep the limits they were made with). The defaults keep a login
// well below half a second; tests lower them. Values below the library's minimum are raised to it.
void setPasswordHashLimits(unsigned long long opsLimit, size_t memLimit);
unsigned long long passwordHashOpsLimit();
size_t passwordHashMemLimit();
void resetPasswordHashLimits();

// True when value is a hash in the current form (as opposed to an older digest).
bool isPasswordHash(const QByteArray& value);

// ---------------------------------------------------------------- users

// One rule for setting and checking: blanks and control characters around a password are not part of it.
// Writes the hashed form into user record userId of store and erases any older form. False when userId is not
// a user record, the password is empty or the hash could not be made (the record is then unchanged). The caller saves.
bool setUserPassword(TMiniDB& store, int64_t userId, const QString& password);
// Against the user record of the main store; a user without any stored password never matches. A password accepted in
// an older form is rewritten in the hashed form at once (under write access; when that is refused the check still
// succeeds and the next login retries).
bool checkUserPassword(int64_t userId, const QString& password);

} // namespace UnitMorvek100
