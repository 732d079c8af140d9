/*
 * Tests passwords from the policy that measures them to the login that checks them. The first
 * tests need no store; the fixture's tests open a main store and read the file through further
 * stores, which see a change only once it has been written out. A login accepts the salted hash in
 * pw2, or an older form, a digest in pw2 or clear text in pw, which it then replaces by the hash.
 * Digest salts and hash limits hold for the whole process, so the tests that change them set them
 * back.
 */
#include "store/UnitMorvek100/Passwords.h"

#include "foundation/HashUnit.h"
#include "store/AccessProtectUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "tests/store/StoreTestSupport.h"

#include <gtest/gtest.h>
#include <sodium.h>

using namespace UnitMorvek100;
using morvek::test::StoreFixture;
using morvek::test::StoreWorker;

namespace {

// The minimums and the expected shortfall follow the same order: length, lower case, capitals,
// digits, others. A shortfall of 0 means that there are enough.
struct PolicyCase
{
    const char* password;
    int minLength, minLower, minCapitals, minDigits, minOthers;
    TPasswordShortfall expected;
};

// Compares field by field, so a count added to the shortfall has to be added here too, or a
// difference in it goes unnoticed.
bool sameShortfall(const TPasswordShortfall& a, const TPasswordShortfall& b)
{
    return a.length == b.length && a.lower == b.lower && a.capitals == b.capitals && a.digits == b.digits &&
           a.others == b.others;
}

} // namespace

// Each shortfall is the minimum less what was found. "ab" against 5, 3, 2, 1, 1 lacks 3
// characters, 1 small letter, 2 capitals, 1 digit and 1 other. A minimum of 0 or below asks for
// nothing.
TEST(PasswordPolicy, CountsEachCodeUnitOnce)
{
    const PolicyCase cases[] = {
        {"abcdefg", 8, 0, 0, 0, 0, {1, 0, 0, 0, 0}},
        {"abcdefgh", 8, 0, 0, 0, 0, {}},
        {"Straße1", 0, 0, 0, 0, 1, {}}, // "ß" is below 256 and no ASCII letter: an other character
        {"Strasse1", 0, 0, 0, 0, 1, {0, 0, 0, 0, 1}},
        {"a b!", 0, 0, 0, 0, 2, {}},   // blank and punctuation
        {"\u20AC", 0, 1, 1, 0, 1, {}}, // a code unit of 256 or more counts three ways, but not as a digit
        {"\u20AC", 0, 0, 0, 1, 0, {0, 0, 0, 1, 0}},
        {"ab", 5, 3, 2, 1, 1, {3, 1, 2, 1, 1}},
        {"", 0, 0, 0, 0, 0, {}},
        {"Ab1-", -1, 1, 1, 1, 1, {}},
    };
    for (const PolicyCase& c : cases) {
        const QString password = QString::fromUtf8(c.password);
        const TPasswordShortfall s =
            passwordShortfall(password, c.minLength, c.minLower, c.minCapitals, c.minDigits, c.minOthers);
        EXPECT_TRUE(sameShortfall(s, c.expected))
            << c.password << " " << c.minLength << c.minLower << c.minCapitals << c.minDigits << c.minOthers;
        // The yes or no answer has to agree with the counts: true exactly when nothing is missing.
        EXPECT_EQ(passwordMeetsPolicy(password, c.minLength, c.minLower, c.minCapitals, c.minDigits, c.minOthers),
                  !c.expected.any())
            << c.password;
    }
    // A surrogate pair is two code units.
    EXPECT_EQ(passwordShortfall(QString::fromUtf8("\U0001F511"), 3, 0, 0, 0, 0).length, 1);
}

TEST(PasswordPolicy, FailureNamesWhatIsMissing)
{
    EXPECT_TRUE(passwordShortfallText({}).isEmpty());
    // "abc" lacks 3 of 6 characters, 2 capitals and 1 other character. Small letters and digits
    // are not asked for and must not be named, hence three parts and two separators.
    const QString text = passwordShortfallText(passwordShortfall("abc", 6, 0, 2, 0, 1));
    EXPECT_TRUE(text.contains(QLatin1String("3 ")));
    EXPECT_TRUE(text.contains(QLatin1String("2 ")));
    EXPECT_TRUE(text.contains(QLatin1String("1 ")));
    EXPECT_EQ(text.count(QLatin1String(", ")), 2) << text.toStdString();
}

// The digest is two SHA-1 values in hex, one after the other. The first covers prefix, password
// and suffix; the second covers the password, with a letter inserted after its second byte, and
// the third salt.
TEST(PasswordDigest, DoubleDigestWithInsertedLetterAndSettableSalts)
{
    const TPasswordDigestSalts salts{"pre", "suf", "third"};
    setPasswordDigestSalts(salts);
    const auto hex = [](const QByteArray& text) { return HashUnit::sha1ToHex(HashUnit::sha1OfString(text)); };
    // Length 3: 65 + 3 is "D"; length 5: "F"; one or two characters get no letter.
    EXPECT_EQ(passwordDigest("abc"), hex("preabcsuf") + hex("abDcthird"));
    EXPECT_EQ(passwordDigest("abcde"), hex("preabcdesuf") + hex("abFcdethird"));
    EXPECT_EQ(passwordDigest("ab"), hex("preabsuf") + hex("abthird"));
    EXPECT_EQ(passwordDigest("a"), hex("preasuf") + hex("athird"));
    // UTF-8 bytes: "ä" is two bytes, so "äb" has three and gets "D" after its first two.
    EXPECT_EQ(passwordDigest(QString::fromUtf8("äb")),
              hex("pre" + QByteArray("\xC3\xA4") + "bsuf") + hex(QByteArray("\xC3\xA4") + "Db" + "third"));
    // Two SHA-1 values of 20 bytes each, written as 40 hex digits.
    EXPECT_EQ(passwordDigest("abc").size(), 80);

    // The salts must be put back here, or digests made by later tests in this process would use
    // the short ones above.
    setPasswordDigestSalts(defaultPasswordDigestSalts());
    EXPECT_NE(passwordDigest("abc"), hex("preabcsuf") + hex("abDcthird"));
    EXPECT_FALSE(defaultPasswordDigestSalts().prefix.isEmpty());
}

// Limits below the minimum of libsodium would make its hashing fail, so 0 is raised to that
// minimum. Values above it, such as 3 passes and 1048576 bytes, are kept as given.
TEST(PasswordHashLimits, NeverBelowTheLibraryMinimum)
{
    setPasswordHashLimits(0, 0);
    EXPECT_EQ(passwordHashOpsLimit(), static_cast<unsigned long long>(crypto_pwhash_OPSLIMIT_MIN));
    EXPECT_EQ(passwordHashMemLimit(), static_cast<size_t>(crypto_pwhash_MEMLIMIT_MIN));
    setPasswordHashLimits(3, 1 << 20);
    EXPECT_EQ(passwordHashOpsLimit(), 3u);
    EXPECT_EQ(passwordHashMemLimit(), static_cast<size_t>(1 << 20));
    resetPasswordHashLimits();
    EXPECT_EQ(passwordHashOpsLimit(), static_cast<unsigned long long>(crypto_pwhash_OPSLIMIT_INTERACTIVE));
}

class PasswordsTest : public StoreFixture
{
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        // Argon2 is slow by design and the tests hash many times; the lowest limits keep each
        // login short.
        setPasswordHashLimits(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
        setPasswordDigestSalts(defaultPasswordDigestSalts());
        ASSERT_TRUE(createMainDB().open(folder(), QStringLiteral("Data"), QStringLiteral("Morvek")));
        m_main = mainDB();
    }
    void TearDown() override
    {
        // Some tests free the main store themselves, so this call has to work without one too.
        // m_main must not be used after it.
        freeMainDB();
        resetPasswordHashLimits();
        StoreFixture::TearDown();
    }
    // Leaves out a field whose argument is empty, so a user without any password can be made as
    // well. The flush brings the record into the file, where other stores can find it.
    int64_t newUser(const QByteArray& pw2, const QByteArray& pw)
    {
        const int64_t id = m_main->newNamedRecord(1, "user", {});
        if (!pw2.isEmpty())
            m_main->setValue(id, "pw2", pw2);
        if (!pw.isEmpty())
            m_main->setValue(id, "pw", pw);
        m_main->flushCache();
        return id;
    }
    // The user's fields as another workstation reads them from the file.
    std::pair<QByteArray, QByteArray> storedForms(int64_t id)
    {
        // A fresh store on each call reads the file and not the memory of m_main, so a value that
        // was not written out yet does not show. The pair holds pw2 first, then pw.
        auto other = openStore();
        return {other->getValue(id, "pw2"), other->getValue(id, "pw")};
    }

    // Belongs to the main store functions; valid from SetUp until freeMainDB.
    TMiniDB* m_main = nullptr;
};

TEST_F(PasswordsTest, SetPasswordWritesOnlyTheSaltedHash)
{
    // One user starts with a clear password and the other with none; both get the same new one, so
    // the clear value must vanish and the hashes can differ only by their salts.
    const int64_t a = newUser({}, "old clear");
    const int64_t b = newUser({}, {});
    ASSERT_TRUE(setUserPassword(*m_main, a, QStringLiteral("Tür-Schloss 7")));
    ASSERT_TRUE(setUserPassword(*m_main, b, QStringLiteral("Tür-Schloss 7")));
    m_main->flushCache();

    const auto [hashA, clearA] = storedForms(a);
    const auto [hashB, clearB] = storedForms(b);
    // The hash text of libsodium starts with the name of its method and carries salt and limits,
    // so it is checked by verifying and never by comparing two hashes.
    EXPECT_TRUE(hashA.startsWith("$argon2id$")) << hashA.toStdString();
    EXPECT_TRUE(clearA.isEmpty());
    EXPECT_NE(hashA, hashB) << "each user gets a salt of its own";

    EXPECT_TRUE(checkUserPassword(a, QStringLiteral("Tür-Schloss 7")));
    EXPECT_TRUE(checkUserPassword(b, QStringLiteral("Tür-Schloss 7")));
    // Blanks around a password are not part of it, when it is set as when it is checked.
    EXPECT_TRUE(checkUserPassword(a, QStringLiteral(" Tür-Schloss 7\t")));
    // Here the blanks are given when setting, above when checking; trimming on one side alone
    // would fail one of the two.
    ASSERT_TRUE(setUserPassword(*m_main, b, QStringLiteral("  Tür-Schloss 7 ")));
    EXPECT_TRUE(checkUserPassword(b, QStringLiteral("Tür-Schloss 7")));
    // Capitals count, and so do blanks inside: only those at the ends are dropped, so two blanks
    // before the 7 make another password.
    for (const char* wrong : {"tür-schloss 7", "Tür-Schloss", "", "Tür-Schloss  7"})
        EXPECT_FALSE(checkUserPassword(a, QString::fromUtf8(wrong))) << wrong;
    EXPECT_EQ(storedForms(a).first, hashA) << "checking the new form rewrites nothing";
}

// The digest tells capitals apart, so "secret1" is refused for "Secret1". The clear form does not,
// even for accented letters: "SCHLÜSSEL" opens "Schlüssel", but "Schlussel" does not.
TEST_F(PasswordsTest, OlderFormsAreAcceptedOnceAndReplacedByTheHash)
{
    struct Case
    {
        const char* name;
        QByteArray pw2;
        QByteArray pw;
        const char* right;
        const char* wrong;
    };
    const Case cases[] = {
        {"digest", passwordDigest(QStringLiteral("Secret1")), HashUnit::randomAlnumFiltered(30), "Secret1", "secret1"},
        {"clear, other capitals", {}, "Geheim", "GEHEIM", "Geheim2"},
        {"clear, accented", {}, "Schlüssel", "SCHLÜSSEL", "Schlussel"},
    };
    for (const Case& c : cases) {
        const int64_t id = newUser(c.pw2, c.pw);
        // The wrong password comes first, while the older form still stands; after the right one
        // there is only the hash.
        EXPECT_FALSE(checkUserPassword(id, QString::fromUtf8(c.wrong))) << c.name;
        EXPECT_EQ(storedForms(id), std::make_pair(c.pw2, c.pw)) << c.name << ": a refused login changes nothing";

        EXPECT_TRUE(checkUserPassword(id, QString::fromUtf8(c.right))) << c.name;
        // Nothing is flushed here, so the login itself must have brought the hash into the file.
        const auto [hash, clear] = storedForms(id);
        EXPECT_TRUE(isPasswordHash(hash)) << c.name;
        EXPECT_TRUE(clear.isEmpty()) << c.name << ": the clear value is erased";

        // From now on the hash decides, in the capitals given at the upgrading login.
        EXPECT_TRUE(checkUserPassword(id, QString::fromUtf8(c.right))) << c.name;
        EXPECT_FALSE(checkUserPassword(id, QString::fromUtf8(c.wrong))) << c.name;
        EXPECT_EQ(storedForms(id).first, hash) << c.name;
    }
}

// The upgrade must look at the file again before it writes. If it trusted its memory, the hash of
// the old password would replace the one just set elsewhere.
TEST_F(PasswordsTest, UpgradeKeepsAPasswordSetMeanwhileElsewhere)
{
    const int64_t id = newUser({}, "alt");
    // Another workstation sets a new password; this one still holds the clear form in memory.
    m_db->reloadDB();
    // This store is the other workstation. It was reloaded first, as it has to know the new user
    // before it can set a password.
    ASSERT_TRUE(setUserPassword(*m_db, id, QStringLiteral("neu")));
    m_db->flushCache();

    // Accepted once more, because m_main still holds the old clear form. The same login leaves the
    // newer hash in the file and takes it into memory, so afterwards only "neu" is accepted.
    EXPECT_TRUE(checkUserPassword(id, QStringLiteral("alt")));
    const QByteArray hash = storedForms(id).first;
    EXPECT_TRUE(isPasswordHash(hash));
    EXPECT_EQ(hash, m_main->getValue(id, "pw2"));
    EXPECT_TRUE(checkUserPassword(id, QStringLiteral("neu")));
    EXPECT_FALSE(checkUserPassword(id, QStringLiteral("alt")));
}

TEST_F(PasswordsTest, LoginStillSucceedsWhenTheUpgradeMustWait)
{
    const int64_t id = newUser({}, "alt");
    AccessProtectUnit::setRetryPolicy(2, 300);
    {
        StoreWorker holder;
        // The worker answers "ready" before the login is tried, so the file is already held when
        // the upgrade wants to write.
        ASSERT_EQ(holder.start(folder(), {QStringLiteral("hold-wpf")}), QByteArray("ready"));
        EXPECT_TRUE(checkUserPassword(id, QStringLiteral("alt")));
        EXPECT_EQ(holder.finish(), 0);
    }
    m_ui->dialogs.clear();
    // The login was accepted, but the clear form still stands in the file, so the password is not
    // lost and the upgrade can be made later.
    EXPECT_EQ(storedForms(id), std::make_pair(QByteArray(), QByteArray("alt")));
    EXPECT_TRUE(checkUserPassword(id, QStringLiteral("alt")));
    EXPECT_TRUE(isPasswordHash(storedForms(id).first)) << "the next login upgrades";
}

// A missing password must not match an empty one. The key record and the unknown id are therefore
// tried with an empty password, and the user without a password also with a blank and with the
// user's own name.
TEST_F(PasswordsTest, OnlyUserRecordsOfAnOpenMainStoreCanLogIn)
{
    const int64_t key = m_main->newNamedRecord(4, "key", {});
    m_main->flushCache();
    EXPECT_FALSE(checkUserPassword(key, QString()));
    EXPECT_FALSE(checkUserPassword(9999, QString()));
    EXPECT_FALSE(setUserPassword(*m_main, key, QStringLiteral("x")));
    EXPECT_TRUE(m_main->getValue(key, "pw2").isEmpty());

    const int64_t user = newUser({}, {});
    for (const char* given : {"", " ", "user"})
        EXPECT_FALSE(checkUserPassword(user, QString::fromLatin1(given)))
            << "no stored password, given '" << given << "'";
    // A closed store and a freed one are two states; a login has to be refused in both and not
    // fail on the missing store.
    m_main->close();
    EXPECT_FALSE(checkUserPassword(user, QString()));
    freeMainDB();
    EXPECT_FALSE(checkUserPassword(user, QString()));
}

TEST_F(PasswordsTest, PolicyIsStoredInTheSettingsRecord)
{
    // Starting at 9 shows that loading really sets all five to 0 when nothing is stored yet.
    int len = 9, low = 9, cap = 9, dig = 9, oth = 9;
    EXPECT_TRUE(loadPasswordPolicy(len, low, cap, dig, oth));
    EXPECT_EQ(std::vector<int>({len, low, cap, dig, oth}), std::vector<int>(5, 0));
    EXPECT_EQ(m_main->firstOfClass(12), 0) << "loading creates no settings record";

    {
        // Saving needs write access. The block ends it before the file is read through another
        // store.
        TWriteAccess access(*m_main, ProgramOwnWrite);
        ASSERT_TRUE(savePasswordPolicy(8, 1, 2, 3, 4));
    }
    auto other = openStore();
    const int64_t settings = other->firstOfClass(12);
    ASSERT_NE(settings, 0);
    EXPECT_EQ(other->getValue(settings, "PwLen"), QByteArray("8"));
    EXPECT_EQ(other->getValue(settings, "PwSpc"), QByteArray("4"));
    EXPECT_TRUE(loadPasswordPolicy(len, low, cap, dig, oth));
    EXPECT_EQ(std::vector<int>({len, low, cap, dig, oth}), std::vector<int>({8, 1, 2, 3, 4}));

    // A value that is no number and a missing one both load as 0, while the other three keep what
    // was saved.
    m_main->setValue(settings, "PwCap", "abc");
    m_main->deleteValue(settings, "PwDig");
    m_main->flushCache();
    EXPECT_TRUE(loadPasswordPolicy(len, low, cap, dig, oth));
    EXPECT_EQ(std::vector<int>({len, low, cap, dig, oth}), std::vector<int>({8, 1, 0, 0, 4}));

    freeMainDB();
    // Without a main store the load reports failure and still clears the numbers: len goes from 8
    // to 0, so no old policy stays in force.
    EXPECT_FALSE(loadPasswordPolicy(len, low, cap, dig, oth));
    EXPECT_EQ(len, 0);
    EXPECT_FALSE(savePasswordPolicy(1, 1, 1, 1, 1));
}
