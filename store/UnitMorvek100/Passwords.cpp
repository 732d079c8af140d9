/*
 * Stores user passwords, checks entries against them, and measures new passwords against minimum
 * counts kept in the main store's settings. New passwords are stored as a libsodium hash;
 * checkUserPassword also accepts two older forms, a digest and a clear text, and rewrites them as
 * a hash after a match. An entry is trimmed the same way when it is stored and when it is checked.
 * The salts of the old digest and the cost limits of the hash are kept in variables for the whole
 * program, which the setters replace.
 */
#include "store/UnitMorvek100/Passwords.h"

#include "foundation/BasicsUnit.h"
#include "foundation/HashUnit.h"
#include "foundation/LngUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/UnitMorvek100/MainStore.h"

#include <QStringList>
#include <algorithm>
#include <array>
#include <sodium.h>

namespace UnitMorvek100 {

namespace {
// Holds either the library's hash or the older digest; isPasswordHash tells which. The clear field
// is consulted only when this one is empty.
const QByteArray HashField = QByteArrayLiteral("pw2");
const QByteArray ClearField = QByteArrayLiteral("pw");
// Length, lower-case letters, capitals, digits, other characters.
const char* const PolicyKeys[] = {"PwLen", "PwLow", "PwCap", "PwDig", "PwSpc"};

// Chosen once; they only have to match the digests already stored.
const char* const DefaultSaltPrefix = "k7X$";
const char* const DefaultSaltSuffix = "#m2Q";
const char* const DefaultSaltThird = "v9!Rt";

// Read on each call of passwordDigest. Stored digests match only while these equal the salts they
// were made with; library hashes do not depend on them.
TPasswordDigestSalts g_salts = {DefaultSaltPrefix, DefaultSaltSuffix, DefaultSaltThird};
// The two limits apply to new hashes only. A stored hash carries its own cost settings, so
// changing these does not stop existing passwords from matching.
unsigned long long g_opsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
size_t g_memLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;

bool sodiumReady()
{
    // sodium_init gives 0 the first time, 1 when already done and a negative number on failure.
    // The result is kept, so a failure lasts for the whole run.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// '' when the hash could not be made (the library's memory limit could not be met).
QByteArray hashPassword(const QString& password)
{
    if (!sodiumReady())
        return {};
    const QByteArray bytes = password.toUtf8();
    std::array<char, crypto_pwhash_STRBYTES> out{};
    if (crypto_pwhash_str(out.data(), bytes.constData(), static_cast<unsigned long long>(bytes.size()), g_opsLimit,
                          g_memLimit) != 0)
        return {};
    // The library writes a terminated text, so the copy ends at the terminator and not at the full
    // buffer size.
    return QByteArray(out.data());
}

bool verifyPasswordHash(const QByteArray& hash, const QString& password)
{
    if (!sodiumReady())
        return false;
    const QByteArray bytes = password.toUtf8();
    // The stored text may come from a damaged file: the library wants it terminated inside its buffer size.
    if (hash.size() >= static_cast<qsizetype>(crypto_pwhash_STRBYTES))
        return false;
    return crypto_pwhash_str_verify(hash.constData(), bytes.constData(),
                                    static_cast<unsigned long long>(bytes.size())) == 0;
}

// Lengths are compared first because sodium_memcmp takes a single length for both sides; its
// running time does not depend on where the bytes differ. Two empty values are equal.
bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    return a.isEmpty() || sodium_memcmp(a.constData(), b.constData(), static_cast<size_t>(a.size())) == 0;
}

// A digest, when there is one, decides alone. Otherwise the clear texts are compared after both
// are raised to capitals, so "abc" matches a stored "ABC".
bool olderFormMatches(const QByteArray& digest, const QByteArray& clear, const QString& password)
{
    if (!digest.isEmpty())
        return sameBytes(passwordDigest(password), digest);
    const QByteArray given = BasicsUnit::upperCaseFast(AnsiString{password.toUtf8(), CP_UTF8}).bytes;
    const QByteArray stored = BasicsUnit::upperCaseFast(AnsiString{clear, CP_UTF8}).bytes;
    return sameBytes(given, stored);
}

// A missing field or one that is no number gives 0, which the policy reads as no minimum.
int settingAsInt(TMiniDB& db, int64_t settings, const char* key)
{
    bool ok = false;
    const int n = db.getValue(settings, key).toInt(&ok);
    return ok ? n : 0;
}

// Rewrites an accepted older form, unless another workstation changed the password meanwhile.
void upgradeOlderForm(TMiniDB& db, int64_t userId, const QString& password, const QByteArray& digest,
                      const QByteArray& clear)
{
    // Without write access the older form simply stays, and the rewrite can be tried again at the
    // next login.
    TWriteAccess access(db, ProgramOwnWrite);
    if (!access.granted())
        return;
    db.reloadDB();
    // After the reload both fields must still hold what the entry was checked against; otherwise
    // the old password would overwrite a newer one.
    if (db.getValue(userId, HashField) != digest || db.getValue(userId, ClearField) != clear)
        return;
    if (setUserPassword(db, userId, password))
        db.flushCache();
}

} // namespace

// ---------------------------------------------------------------- policy

bool loadPasswordPolicy(int& minLength, int& minLower, int& minCapitals, int& minDigits, int& minOthers)
{
    // Set before the first return, so the caller gets defined values even when no store is open.
    minLength = minLower = minCapitals = minDigits = minOthers = 0;
    TMiniDB* db = openMainDB();
    if (!db)
        return false;
    const int64_t settings = db->getSettingsRecordId(false);
    // A store without settings has no policy: this is a success with all minimums at 0.
    if (settings == 0)
        return true;
    // The order must be that of PolicyKeys, since the loop pairs the two by position;
    // savePasswordPolicy relies on the same order.
    int* const minimums[] = {&minLength, &minLower, &minCapitals, &minDigits, &minOthers};
    for (size_t i = 0; i < std::size(PolicyKeys); ++i)
        *minimums[i] = settingAsInt(*db, settings, PolicyKeys[i]);
    return true;
}

bool savePasswordPolicy(int minLength, int minLower, int minCapitals, int minDigits, int minOthers)
{
    TMiniDB* db = openMainDB();
    if (!db)
        return false;
    // Unlike loading, saving may create the settings record; 0 then means that this failed.
    const int64_t settings = db->getSettingsRecordId(true);
    if (settings == 0)
        return false;
    const int minimums[] = {minLength, minLower, minCapitals, minDigits, minOthers};
    for (size_t i = 0; i < std::size(PolicyKeys); ++i)
        db->setIntValue(settings, PolicyKeys[i], minimums[i]);
    db->flushCache();
    return true;
}

TPasswordShortfall passwordShortfall(const QString& password, int minLength, int minLower, int minCapitals,
                                     int minDigits, int minOthers)
{
    int lower = 0;
    int capitals = 0;
    int digits = 0;
    int others = 0;
    for (const QChar c : password) {
        const char16_t u = c.unicode();
        // Characters from 256 up are not sorted into letters and signs but count for three kinds
        // at once. "aB1€" gives 2 lower-case letters, 2 capitals, 1 digit and 1 other. Below 256
        // only the plain letters count as letters, so "é" is an other character.
        if (u >= 256) {
            ++lower;
            ++capitals;
            ++others;
        } else if (u >= '0' && u <= '9')
            ++digits;
        else if (u >= 'A' && u <= 'Z')
            ++capitals;
        else if (u >= 'a' && u <= 'z')
            ++lower;
        else
            ++others;
    }
    // A minimum of 8 with 5 present leaves 3 missing; a surplus gives 0 and not a negative number,
    // so it cannot hide a lack elsewhere.
    const auto missing = [](int minimum, int count) { return std::max(0, minimum - count); };
    TPasswordShortfall s;
    // Length is counted in UTF-16 units, so a character outside the basic plane counts as two.
    s.length = missing(minLength, static_cast<int>(password.size()));
    s.lower = missing(minLower, lower);
    s.capitals = missing(minCapitals, capitals);
    s.digits = missing(minDigits, digits);
    s.others = missing(minOthers, others);
    return s;
}

bool passwordMeetsPolicy(const QString& password, int minLength, int minLower, int minCapitals, int minDigits,
                         int minOthers)
{
    return !passwordShortfall(password, minLength, minLower, minCapitals, minDigits, minOthers).any();
}

QString passwordShortfallText(const TPasswordShortfall& shortfall)
{
    // Pairs each count with its word in both languages. A shortfall of 3 in length and 1 in digits
    // reads "Missing: 3 characters, 1 digits" in English; counts of 0 are left out.
    struct Item
    {
        int count;
        const char* german;
        const char* english;
    };
    const Item items[] = {
        {shortfall.length, "Zeichen", "characters"},
        {shortfall.lower, "Kleinbuchstaben", "lower-case letters"},
        {shortfall.capitals, "Großbuchstaben", "capitals"},
        {shortfall.digits, "Ziffern", "digits"},
        {shortfall.others, "Sonderzeichen", "other characters"},
    };
    QStringList parts;
    for (const Item& item : items)
        if (item.count > 0)
            parts.append(
                QString::number(item.count) + QLatin1Char(' ') +
                LngUnit::pickGermanOrEnglish(QString::fromUtf8(item.german), QString::fromUtf8(item.english)).text);
    if (parts.isEmpty())
        return {};
    return LngUnit::pickGermanOrEnglish(QStringLiteral("Es fehlen: "), QStringLiteral("Missing: ")).text +
           parts.join(QStringLiteral(", "));
}

// ---------------------------------------------------------------- stored forms

QByteArray passwordDigest(const QString& password)
{
    const QByteArray bytes = password.toUtf8();
    // The digest is two SHA-1 values in hex, one after the other, each made from a differently
    // salted form of the password. Any change to either part would stop the stored digests from
    // matching.
    const QByteArray a = HashUnit::sha1ToHex(HashUnit::sha1OfString(g_salts.prefix + bytes + g_salts.suffix));
    QByteArray b = bytes;
    // From three bytes up, a letter taken from the length goes in after the second byte. "abcd"
    // has 4 bytes, so 'A' + 4 gives 'E' and the text becomes "abEcd". The length is the UTF-8 byte
    // count before the insertion.
    if (b.size() > 2)
        b.insert(2, static_cast<char>('A' + b.size() % 16));
    b += g_salts.third;
    return a + HashUnit::sha1ToHex(HashUnit::sha1OfString(b));
}

TPasswordDigestSalts passwordDigestSalts()
{
    return g_salts;
}
void setPasswordDigestSalts(const TPasswordDigestSalts& salts)
{
    g_salts = salts;
}
TPasswordDigestSalts defaultPasswordDigestSalts()
{
    return {DefaultSaltPrefix, DefaultSaltSuffix, DefaultSaltThird};
}

void setPasswordHashLimits(unsigned long long opsLimit, size_t memLimit)
{
    // Values below the library's minimums are raised to them, since it refuses to hash with less
    // and no password could then be set. There is no upper bound here.
    g_opsLimit = std::max<unsigned long long>(opsLimit, crypto_pwhash_OPSLIMIT_MIN);
    g_memLimit = std::max<size_t>(memLimit, crypto_pwhash_MEMLIMIT_MIN);
}

unsigned long long passwordHashOpsLimit()
{
    return g_opsLimit;
}
size_t passwordHashMemLimit()
{
    return g_memLimit;
}

void resetPasswordHashLimits()
{
    g_opsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
    g_memLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;
}

bool isPasswordHash(const QByteArray& value)
{
    // The library's prefix begins with a dollar sign, which a hex digest cannot contain, so the
    // two forms sharing the field are not confused.
    return value.startsWith(crypto_pwhash_STRPREFIX);
}

// ---------------------------------------------------------------- users

bool setUserPassword(TMiniDB& store, int64_t userId, const QString& password)
{
    // An empty password would let anyone in who knows the name.
    if (store.classOfId(userId) != RecordClass::User || password.isEmpty())
        return false;
    // Made before the record is touched: when hashing fails, the password stored so far stays in
    // place.
    const QByteArray hash = hashPassword(BasicsUnit::trimBlanks(password));
    if (hash.isEmpty())
        return false;
    store.setValue(userId, HashField, hash);
    // The clear field goes as soon as the hash is set. Neither change is flushed here; that is
    // left to the caller.
    store.deleteValue(userId, ClearField);
    return true;
}

bool checkUserPassword(int64_t userId, const QString& entered)
{
    const QString password = BasicsUnit::trimBlanks(entered);
    TMiniDB* db = openMainDB();
    // An id that is no user record must not pass as a user without a password.
    if (!db || db->classOfId(userId) != RecordClass::User)
        return false;
    const QByteArray stored = db->getValue(userId, HashField);
    // Once a library hash is stored it decides alone, and a clear text left in the record is not
    // looked at.
    if (isPasswordHash(stored))
        return verifyPasswordHash(stored, password);
    const QByteArray clear = db->getValue(userId, ClearField);
    // A user without any stored password has none to match: an empty entry must not open the account.
    if (stored.isEmpty() && clear.isEmpty())
        return false;
    if (!olderFormMatches(stored, clear, password))
        return false;
    // Passes on the two values just checked, so the rewrite can notice a change made meanwhile.
    // The entry is accepted whether or not the rewrite succeeds.
    upgradeOlderForm(*db, userId, password, stored, clear);
    return true;
}

} // namespace UnitMorvek100
