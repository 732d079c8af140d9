#include "store/UserAuthUnit.h"

#include "foundation/BasicsUnit.h"
#include "foundation/StringCodecUnit.h"
#include "store/HistoryUnit.h"
#include "store/LogFilesUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RunStateUnit.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/ScopedLanguage.h"

#include <QDir>
#include <QFile>

using namespace morvek::test;

namespace {

class UserAuthTest : public MainStoreFixture
{
protected:
    void SetUp() override
    {
        MainStoreFixture::SetUp();
        m_user = add(1, "Anna");
        RunStateUnit::runState().LoggedUserId = m_user;
        RunStateUnit::runState().LoggedIn = true;
    }
    void storeRights(int64_t user, const TUserAuthArray& rights)
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        ASSERT_TRUE(UserAuthUnit::storeUserAuths(db(), user, rights));
    }
    int errorsShown() const { return m_ui->dialogs.shown().size(); }

    int64_t m_user = 0;
};

TUserAuthArray allOf(TUserAuthorisation v)
{
    TUserAuthArray a;
    a.fill(v);
    return a;
}

TEST_F(UserAuthTest, StoredBytesBecomeRightsAndOddBytesStayUndefined)
{
    TUserAuthArray rights;
    UserAuthUnit::setUserAuthsArray(StringCodecUnit::encodeProtectedField(m_user, QByteArray("\x02\x01", 2), false),
                                    rights, m_user);
    EXPECT_EQ(rights[UserCanEditPersons], UaYesAll);
    EXPECT_EQ(rights[UserCanEditKeys], UaNo);
    for (int i = 2; i < UserAuthCount; ++i)
        EXPECT_EQ(rights[static_cast<size_t>(i)], UaNotDef) << i;

    UserAuthUnit::setUserAuthsArray(StringCodecUnit::encodeProtectedField(m_user, QByteArray("\x03\x07\x02", 3), false),
                                    rights, m_user);
    EXPECT_EQ(rights[0], UaAssignedCabinet);
    EXPECT_EQ(rights[1], UaNotDef);
    EXPECT_EQ(rights[2], UaYesAll);
    EXPECT_EQ(errorsShown(), 0);

    UserAuthUnit::setUserAuthsArray({}, rights, m_user);
    EXPECT_EQ(rights, allOf(UaNotDef));
}

TEST_F(UserAuthTest, RightsFieldIsBoundToItsUser)
{
    const int64_t admin = add(1, "Admin");
    storeRights(admin, allOf(UaYesAll));
    TUserAuthArray rights;
    UserAuthUnit::loadUserAuths(admin, rights);
    EXPECT_EQ(rights[UserCanEditUsers], UaYesAll);
    EXPECT_EQ(rights[UserCan_Last_AllesVerboten], UaNotDef); // never written
    EXPECT_EQ(errorsShown(), 0);

    // The admin's field copied into another user record grants nothing there.
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        db().setValue(m_user, "rg", db().getValue(admin, "rg"));
    }
    UserAuthUnit::loadUserAuths(m_user, rights);
    EXPECT_EQ(rights, allOf(UaNotDef));
    EXPECT_EQ(m_ui->dialogs.lastText(), "Error in setUserAuthsArray() / decrypt");

    // A field without owner (owner number 0) is refused as well, and so is a broken checksum.
    for (const QByteArray& bad :
         {StringCodecUnit::encodeProtectedField(0, QByteArray(12, '\x02'), false), QByteArray("0123456789ABCDEF")}) {
        UserAuthUnit::setUserAuthsArray(bad, rights, m_user);
        EXPECT_EQ(rights, allOf(UaNotDef));
    }
    QByteArray names;
    UserAuthUnit::usersWithRight(names, UserCanEditUsers);
    EXPECT_EQ(names, "Admin");
}

TEST_F(UserAuthTest, ChecksByValueStateAndBlock)
{
    TUserAuth auth;
    EXPECT_TRUE(auth.isDeniedFor(UserCanEditKeys, 0, true)); // UaNo after construction
    auth.setAll(UaYesAll);
    EXPECT_EQ(auth.rights[UserCan_Last_AllesVerboten], UaNo);
    EXPECT_FALSE(auth.isDenied(UserCanEditKeys));
    EXPECT_EQ(errorsShown(), 0);

    RunStateUnit::runState().ChangesBlocked = true;
    EXPECT_TRUE(auth.isDenied(UserCanPrint));
    EXPECT_EQ(m_ui->dialogs.lastText(),
              UnitMorvek100::getText(66) + QLatin1Char('\r') + UserAuthUnit::missingRightText(UserCanPrint));
    // A past state looked at refuses a right the user holds: the state is named, not a right he would lack.
    db().setState(TMiniDB::StateTimeTravel);
    const ScopedLanguage texts(langGerman, langEnglish);
    QString pastState;
    db().getAccessStateText(pastState);
    ASSERT_FALSE(pastState.isEmpty());
    EXPECT_TRUE(auth.isDenied(UserCanPrint));
    EXPECT_EQ(m_ui->dialogs.lastText(), pastState);
    auth.rights[UserCanPrint] = UaNo;
    EXPECT_TRUE(auth.isDenied(UserCanPrint));
    EXPECT_EQ(m_ui->dialogs.lastText(),
              UnitMorvek100::getText(66) + QLatin1Char('\r') + UserAuthUnit::missingRightText(UserCanPrint));
    auth.rights[UserCanPrint] = UaYesAll;
    db().setState(TMiniDB::StateNormal);
    RunStateUnit::runState().ChangesBlocked = false;

    auth.rights[UserCanKeyIssue] = UaNo;
    db().setState(TMiniDB::StateDemo);
    EXPECT_FALSE(auth.isDenied(UserCanKeyIssue));
    m_ui->dialogs.clear();
    EXPECT_TRUE(auth.isDeniedFor(UserCanSettings, 0, true)); // the state's text even when quiet
    EXPECT_EQ(errorsShown(), 1);
    db().setState(TMiniDB::StateReadError);
    EXPECT_TRUE(auth.isDeniedFor(UserCanEditKeys, 0, true));
    EXPECT_FALSE(auth.isDenied(UserCanPrint)); // judged by its value alone
    db().setState(TMiniDB::StateNormal);

    // Denied edits of users name the users who may.
    const int64_t admin = add(1, "Admin");
    storeRights(admin, allOf(UaYesAll));
    auth.rights[UserCanEditUsers] = UaNo;
    EXPECT_TRUE(auth.isDenied(UserCanEditUsers));
    EXPECT_EQ(m_ui->dialogs.lastText(), UnitMorvek100::getText(42) + QLatin1Char('\r') +
                                            UserAuthUnit::missingRightText(UserCanEditUsers) + "\r\r" +
                                            UnitMorvek100::getText(64) + "\rAdmin");

    EXPECT_EQ(UserAuthUnit::rightOfTransferKind(4), UserCanKeyOrder);
    EXPECT_EQ(UserAuthUnit::rightOfTransferKind(6), UserCanKeyLost);
    EXPECT_EQ(UserAuthUnit::rightOfTransferKind(7), UserCan_Last_AllesVerboten);
}

TEST_F(UserAuthTest, AssignedCabinetsDecideHandovers)
{
    const int64_t own = add(8, "Schrank A");
    const int64_t other = add(8, "Schrank B");
    const int64_t keyIn = add(4, "K1");
    const int64_t keyOut = add(4, "K2");
    link(m_user, own);
    link(keyIn, own);
    link(keyOut, other);

    TUserAuth auth;
    auth.rights[UserCanKeyIssue] = UaAssignedCabinet;
    EXPECT_FALSE(auth.isDeniedFor(UserCanKeyIssue, keyIn, false));
    EXPECT_EQ(errorsShown(), 0);
    EXPECT_TRUE(auth.isDeniedFor(UserCanKeyIssue, keyOut, false));
    EXPECT_EQ(m_ui->dialogs.lastText(),
              UnitMorvek100::getText(65) + QLatin1Char('\r') + UserAuthUnit::missingRightText(UserCanKeyIssue));
    // Without a record the right limited to cabinets grants: the cabinet is judged where it is known.
    EXPECT_FALSE(auth.isDenied(UserCanKeyIssue));

    EXPECT_TRUE(auth.isAllowedFor(UserCanKeyIssue, own));
    EXPECT_FALSE(auth.isAllowedFor(UserCanKeyIssue, other));
    EXPECT_FALSE(auth.isAllowedFor(UserCanKeyIssue, keyIn)); // a key is no cabinet

    TItemList keys;
    keys.add(keyIn);
    EXPECT_FALSE(auth.isDeniedForAny(UserCanKeyIssue, &keys));
    keys.add(keyOut);
    m_ui->dialogs.clear();
    EXPECT_TRUE(auth.isDeniedForAny(UserCanKeyIssue, &keys));
    EXPECT_EQ(errorsShown(), 1);
    const TItemList none;
    EXPECT_FALSE(auth.isDeniedForAny(UserCanKeyIssue, &none)); // like isDenied

    // Every cabinet given must be assigned; none given grants nothing.
    TItemList cabinets;
    cabinets.add(own);
    EXPECT_FALSE(auth.isDeniedForCabinets(UserCanKeyIssue, cabinets, true));
    cabinets.add(other);
    EXPECT_TRUE(auth.isDeniedForCabinets(UserCanKeyIssue, cabinets, true));
    EXPECT_TRUE(auth.isDeniedForCabinets(UserCanKeyIssue, TItemList(), true));
}

// The rights after a login, and the rescue of an installation where nobody may manage users or settings.
class RightsAfterLoginTest : public UserAuthTest
{
protected:
    void SetUp() override
    {
        UserAuthTest::SetUp();
        HistoryUnit::historyLogs().setProtection(db().accessProtection());
        HistoryUnit::setHistoryPrefix(QStringLiteral("Log"));
        HistoryUnit::setHistoryFolder(folder());
    }
    void TearDown() override
    {
        HistoryUnit::setHistoryFolder({});
        HistoryUnit::historyLogs().setProtection(nullptr);
        UserAuthUnit::CurrentUserAuth().setAll(UaNo);
        UserAuthTest::TearDown();
    }
    // The rights of the history's "Grant" lines, in order.
    QList<QByteArray> grants() const
    {
        QList<QByteArray> found;
        for (const QString& name : QDir(folder()).entryList({QStringLiteral("Log*.vlg")}))
            for (QByteArray l : readFile(folder() + QLatin1Char('/') + name).split('\n')) {
                l.chop(l.endsWith('\r') ? 1 : 0);
                const QList<QByteArray> items =
                    BasicsUnit::parseCommaTextBytes(LogFilesUnit::decodeLineText(l).toUtf8());
                if (!items.isEmpty() && items.first() == "a=Grant")
                    found.append(items.last().startsWith("utc=") ? items.at(items.size() - 2) : items.last());
            }
        return found;
    }
    TUserAuthorisation right(TUserAuthIndex r) const { return UserAuthUnit::CurrentUserAuth().rights[r]; }
};

TEST_F(RightsAfterLoginTest, WithoutStoredRightsEverythingIsGrantedQuietly)
{
    add(1, "Bert");
    UserAuthUnit::loadRightsAfterLogin(m_user);
    EXPECT_EQ(right(UserCanEditUsers), UaYesAll);
    EXPECT_EQ(right(UserCanKeyIssue), UaYesAll);
    EXPECT_EQ(right(UserCan_Last_AllesVerboten), UaNo);
    EXPECT_TRUE(grants().isEmpty());
}

TEST_F(RightsAfterLoginTest, RescueOnlyForTheOnlyActiveUser)
{
    TUserAuthArray some = allOf(UaNo);
    some[UserCanKeyIssue] = UaYesAll;
    storeRights(m_user, some);
    RunStateUnit::runState().RightsInUse = true;
    const int64_t bert = add(1, "Bert");

    // Another active user exists: nobody takes the missing rights by logging in.
    UserAuthUnit::loadRightsAfterLogin(m_user);
    EXPECT_EQ(right(UserCanKeyIssue), UaYesAll);
    EXPECT_EQ(right(UserCanEditUsers), UaNo);
    EXPECT_EQ(right(UserCanSettings), UaNo);
    EXPECT_TRUE(grants().isEmpty());

    // Alone (the other user deactivated), the user is given both rights and the history says so.
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        ASSERT_TRUE(db().deactivateRecord(bert));
    }
    UserAuthUnit::loadRightsAfterLogin(m_user);
    EXPECT_EQ(right(UserCanEditUsers), UaYesAll);
    EXPECT_EQ(right(UserCanSettings), UaYesAll);
    EXPECT_EQ(right(UserCanKeyOrder), UaNo);
    EXPECT_EQ(grants(), (QList<QByteArray>{"right=4", "right=9"}));

    // Once the right is stored for the user, nothing more is granted.
    some[UserCanEditUsers] = UaYesAll;
    some[UserCanSettings] = UaYesAll;
    storeRights(m_user, some);
    UserAuthUnit::loadRightsAfterLogin(m_user);
    EXPECT_EQ(grants().size(), 2);
}

// A write access names the right it changes records under: it asks that right and the store's state before it
// locks anything, and judges every record its change wrote against a right limited to the user's cabinets before
// the save. A refusal leaves the data file and the records in memory as the file holds them, and names the record.
class WriteAccessRightsTest : public UserAuthTest
{
protected:
    void SetUp() override
    {
        UserAuthTest::SetUp();
        own = add(8, "Schrank A");
        other = add(8, "Schrank B");
        keyIn = add(4, "K1");
        keyOut = add(4, "K2");
        door = add(3, "T1");
        link(m_user, own);
        link(keyIn, own);
        link(keyOut, other);
    }
    void TearDown() override
    {
        UserAuthUnit::CurrentUserAuth() = TUserAuth();
        UserAuthTest::TearDown();
    }
    QByteArray fileBytes() const
    {
        QFile file(dataPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QString keyRefusal(const char* name)
    {
        return UnitMorvek100::getText(42) + QLatin1Char('\r') + UserAuthUnit::missingRightText(UserCanEditKeys) +
               QStringLiteral("\r\r") + UnitMorvek100::getClassCaption(&db(), 4, false).text + QStringLiteral(": ") +
               QLatin1String(name);
    }

    int64_t own = 0, other = 0, keyIn = 0, keyOut = 0, door = 0;
};

// A write access refused for the right is the one answer, naming the right: the messages with which its callers
// answer a write access refused them (a blocked data file, a record lock that could not be had) say nothing after
// it. Refused quietly, the blocked file's message is that refusal, not another workstation's work.
TEST_F(WriteAccessRightsTest, ARefusalForTheRightIsTheOneTextItsCallersShow)
{
    const ScopedLanguage texts(langEnglish, langGerman);
    TUserAuth& auth = UserAuthUnit::CurrentUserAuth();
    auth.setAll(UaYesAll);
    auth.rights[UserCanEditKeys] = UaNo;
    const QString refusal = UnitMorvek100::getText(42) + QLatin1Char('\r') + QStringLiteral("The user right \"") +
                            UnitMorvek100::getKeysCaption().text + QStringLiteral("\" is missing.");
    for (const bool quiet : {false, true}) {
        SCOPED_TRACE(quiet);
        m_ui->dialogs.clear();
        int32_t ticket = 0;
        EXPECT_FALSE(db().beginWriteAccess(UserCanEditKeys, false, ticket, quiet));
        EXPECT_FALSE(db().hasWriteAccess());
        UnitMorvek100Win::showFileBlockedMessage();
        if (!quiet)
            MiniDBUnit::showLockRefusal("*", true);
        QStringList told;
        for (const platform::MessageRequest& r : m_ui->dialogs.shown())
            told << r.text;
        EXPECT_EQ(told.join(u'|').toStdString(), refusal.toStdString());
    }
    // A write access refused by another workstation's lock still says so.
    auth.rights[UserCanEditKeys] = UaYesAll;
    m_ui->dialogs.clear();
    {
        TWriteAccess granted(db(), UserCanEditKeys);
        EXPECT_TRUE(granted.granted());
    }
    UnitMorvek100Win::showFileBlockedMessage();
    EXPECT_NE(m_ui->dialogs.lastText(), refusal);
}

TEST_F(WriteAccessRightsTest, TheRightNamedAndTheRecordsChangedDecideTheSave)
{
    struct Case
    {
        const char* name;
        TUserAuthIndex right;
        TUserAuthorisation keys; // the user's keys right
        std::function<void()> before;
        std::function<void(TMiniDB&)> change;
        bool saved;
        std::function<QString()> told; // the one refusal; none where saved
    };
    QString pastState;
    const auto refusedRight = [] {
        return UnitMorvek100::getText(42) + QLatin1Char('\r') + UserAuthUnit::missingRightText(UserCanEditKeys);
    };
    // A past state is named; a block of changes without one refuses as the right does.
    const auto state = [&] { return pastState.isEmpty() ? refusedRight() : pastState; };
    const Case cases[] = {
        {"keys right not held",
         UserCanEditKeys,
         UaNo,
         {},
         [&](TMiniDB& d) { d.setValue(keyIn, "r", "x"); },
         false,
         refusedRight},
        {"own cabinet",
         UserCanEditKeys,
         UaAssignedCabinet,
         {},
         [&](TMiniDB& d) { d.setValue(keyIn, "r", "x"); },
         true,
         {}},
        {"another cabinet",
         UserCanEditKeys,
         UaAssignedCabinet,
         {},
         [&](TMiniDB& d) { d.setValue(keyOut, "r", "x"); },
         false,
         [&] { return keyRefusal("K2"); }},
        // A link changes both ends: on the keys page the key at its far end is the user's to change as well ...
        {"a link's far end under the keys right",
         UserCanEditKeys,
         UaAssignedCabinet,
         {},
         [&](TMiniDB& d) { d.link(keyIn, keyOut, 4, 4); },
         false,
         [&] { return keyRefusal("K2"); }},
        // ... while the doors page, which governs a door's keys, judges the link by the doors right.
        {"a door's key under the doors right",
         UserCanEditDoors,
         UaAssignedCabinet,
         {},
         [&](TMiniDB& d) { d.link(door, keyOut, 3, 4); },
         true,
         {}},
        {"a new key in the own cabinet",
         UserCanEditKeys,
         UaAssignedCabinet,
         {},
         [&](TMiniDB& d) { d.link(d.newNamedRecord(4, "K3", {}), own, 4, 8); },
         true,
         {}},
        {"a new key in no cabinet of his",
         UserCanEditKeys,
         UaAssignedCabinet,
         {},
         [&](TMiniDB& d) { d.link(d.newNamedRecord(4, "K3", {}), other, 4, 8); },
         false,
         [&] { return keyRefusal("K3"); }},
        {"a key of another cabinet deleted",
         UserCanEditKeys,
         UaAssignedCabinet,
         {},
         [&](TMiniDB& d) { d.deleteRecord(keyOut); },
         false,
         [&] { return keyRefusal("K2"); }},
        {"a key taken out of his cabinet",
         UserCanEditKeys,
         UaAssignedCabinet,
         {},
         [&](TMiniDB& d) {
             d.unlink(keyIn, own, 4, 8);
             d.link(keyIn, other, 4, 8);
         },
         false,
         [&] { return keyRefusal("K1"); }},
        {"the program's own write",
         ProgramOwnWrite,
         UaAssignedCabinet,
         {},
         [&](TMiniDB& d) { d.setValue(keyOut, "r", "x"); },
         true,
         {}},
        {"a past state", UserCanEditKeys, UaYesAll, [&] { db().setState(TMiniDB::StateTimeTravel); },
         [&](TMiniDB& d) { d.setValue(keyIn, "r", "x"); }, false, state},
        {"changes blocked", UserCanEditKeys, UaYesAll, [] { RunStateUnit::runState().ChangesBlocked = true; },
         [&](TMiniDB& d) { d.setValue(keyIn, "r", "x"); }, false, state},
    };
    const ScopedLanguage texts(langGerman, langEnglish);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TUserAuth& auth = UserAuthUnit::CurrentUserAuth();
        auth.setAll(UaYesAll);
        auth.rights[UserCanEditKeys] = c.keys;
        const QByteArray fileBefore = fileBytes();
        QList<QByteArray> linesBefore = db().lines().lines();
        if (c.before)
            c.before();
        db().getAccessStateText(pastState);
        m_ui->dialogs.clear();
        bool saved = false;
        {
            TWriteAccess access(db(), c.right);
            // Refused before anything is locked.
            EXPECT_EQ(db().hasWriteAccess(), access.granted());
            if (access.granted()) {
                db().reloadDB();
                TUpdateBracket bracket(db());
                c.change(db());
                saved = bracket.close();
            }
        }
        db().setState(TMiniDB::StateNormal);
        RunStateUnit::runState().ChangesBlocked = false;
        EXPECT_EQ(saved, c.saved);
        QStringList told;
        for (const platform::MessageRequest& r : m_ui->dialogs.shown())
            told << r.text;
        EXPECT_EQ(told.join(u'|').toStdString(), c.told ? c.told().toStdString() : std::string());
        if (!c.saved) {
            EXPECT_TRUE(fileBytes() == fileBefore) << "the data file was written";
            EXPECT_EQ(db().lines().lines(), linesBefore) << "memory holds what the file does not";
            EXPECT_FALSE(db().hasWriteAccess());
        }
        // The next case starts from the file as it is.
        db().reloadDB();
    }
}

} // namespace
