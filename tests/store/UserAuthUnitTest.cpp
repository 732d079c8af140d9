#include "store/UserAuthUnit.h"

#include "foundation/BasicsUnit.h"
#include "foundation/StringCodecUnit.h"
#include "store/HistoryUnit.h"
#include "store/LogFilesUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RunStateUnit.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "store/UniquePiecesUnit.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/ScopedLanguage.h"
#include "tests/support/StoreWorker.h"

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

namespace {

// A record reached only as the other end of a link a command adds or removes follows the right asked for the
// record the command is given on; what the command changes on that record itself, and a partner of the same
// class, is judged as it stands. A marked copy is judged as its key is, by the cabinet it hangs in.
TEST_F(WriteAccessRightsTest, ARecordReachedOnlyAsALinksOtherEndFollowsTheRecordTheCommandIsGivenOn)
{
    constexpr int Bunch = 14, Key = 4, Cabinet = 8, Piece = 66;
    // Each case on records of its own: a key of the user's cabinet and one of the other, both on a bunch of the
    // other cabinet.
    struct Records
    {
        int64_t mine, theirs, bunch;
    };
    const auto make = [&](int n) {
        Records r;
        r.mine = add(Key, "Mein " + QByteArray::number(n));
        r.theirs = add(Key, "Fremd " + QByteArray::number(n));
        r.bunch = add(Bunch, "Bund Nachtdienst " + QByteArray::number(n));
        link(r.mine, own);
        link(r.theirs, other);
        link(r.bunch, other);
        link(r.mine, r.bunch);
        link(r.theirs, r.bunch);
        return r;
    };
    const auto refusal = [&](int recordClass, const QByteArray& name) {
        return UnitMorvek100::getText(42) + QLatin1Char('\r') + UserAuthUnit::missingRightText(UserCanEditKeys) +
               QStringLiteral("\r\r") + UnitMorvek100::getClassCaption(&db(), recordClass, false).text + QStringLiteral(": ") +
               QString::fromUtf8(name);
    };
    // The change as a command makes it: under its write access, reloaded, in one bracket.
    const auto under = [&](const std::function<void()>& change) {
        TWriteAccess access(db(), UserCanEditKeys);
        if (!access.granted())
            return false;
        db().reloadDB();
        TUpdateBracket bracket(db());
        change();
        return bracket.close();
    };
    struct Case
    {
        const char* name;
        std::function<bool(const Records&)> command;
        std::function<QString(const Records&)> told; // empty: saved
        std::function<bool(const Records&)> done;    // what the saved command made, read back from the file
        bool onPiece = false;                        // on a marked copy of the user's key, made first
    };
    int64_t made = 0, piece = 0;
    const auto onDisk = [&] {
        auto d = std::make_shared<TMiniDB>();
        EXPECT_TRUE(d->open(folder(), QStringLiteral("Data"), QStringLiteral("Morvek")));
        return d;
    };
    const Case cases[] = {
        {"his key deleted from the other cabinet's bunch",
         [&](const Records& r) { return under([&] { db().deleteRecord(r.mine); }); },
         {},
         [&](const Records& r) { return !onDisk()->isActive(r.mine) && !onDisk()->isLinkedTo(r.bunch, Key, r.mine); }},
        {"his key deactivated",
         [&](const Records& r) { return under([&] { db().deactivateRecord(r.mine); }); },
         {},
         [&](const Records& r) { return !onDisk()->isActive(r.mine) && !onDisk()->isLinkedTo(r.bunch, Key, r.mine); }},
        {"his key duplicated onto the bunch",
         [&](const Records& r) { return (made = db().duplicateRecord(r.mine, true, false, UserCanEditKeys)) != 0; },
         {},
         [&](const Records& r) {
             auto d = onDisk();
             return d->isActive(made) && d->isLinkedTo(r.bunch, Key, made) && d->isLinkedTo(made, Cabinet, own);
         }},
        {"his key taken off the bunch",
         [&](const Records& r) { return under([&] { db().unlink(r.mine, r.bunch, Key, Bunch); }); },
         {},
         [&](const Records& r) { return !onDisk()->isLinkedTo(r.bunch, Key, r.mine); }},
        {"his key's links set anew",
         [&](const Records& r) {
             return under([&] {
                 QByteArray refusal;
                 db().setLinks(refusal, r.mine, Key, Bunch, nullptr, false);
             });
         },
         {},
         [&](const Records& r) { return !onDisk()->isLinkedTo(r.bunch, Key, r.mine); }},
        {"the other cabinet's key deleted",
         [&](const Records& r) { return under([&] { db().deleteRecord(r.theirs); }); },
         [&](const Records&) { return refusal(Key, "Fremd 6"); },
         {}},
        // The bunch is the record the command is given on: judged as it stands.
        {"a key put on the other cabinet's bunch from the bunch",
         [&](const Records& r) { return under([&] { db().link(r.bunch, keyIn, Bunch, Key); }); },
         [&](const Records&) { return refusal(Bunch, "Bund Nachtdienst 7"); },
         {}},
        // A change of the bunch's own beside the link is the user's own change.
        {"his key deleted and the bunch renamed",
         [&](const Records& r) {
             return under([&] {
                 db().deleteRecord(r.mine);
                 db().setValue(r.bunch, "r", "x");
             });
         },
         [&](const Records&) { return refusal(Bunch, "Bund Nachtdienst 8"); },
         {}},
        {"a marked copy of his key hung into the other cabinet",
         [&](const Records&) { return UniquePiecesUnit::setPieceCabinet(piece, other, QStringLiteral("H1"), UserCanEditKeys); },
         [&](const Records&) { return refusal(Piece, db().getValue(piece, "emb")); },
         {},
         true},
        {"a marked copy of his key hung into his cabinet",
         [&](const Records&) { return UniquePiecesUnit::setPieceCabinet(piece, own, QStringLiteral("H2"), UserCanEditKeys); },
         {},
         [&](const Records&) { return onDisk()->isLinkedTo(piece, Cabinet, own) && onDisk()->getValue(piece, "po") == "H2"; },
         true},
    };
    const ScopedLanguage texts(langGerman, langEnglish);
    TUserAuth& auth = UserAuthUnit::CurrentUserAuth();
    auth.setAll(UaYesAll);
    auth.rights[UserCanEditKeys] = UaAssignedCabinet;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Records r = make(++n);
        piece = c.onPiece ? UniquePiecesUnit::findOrCreatePiece(r.mine, QString::number(n), UserCanEditKeys) : 0;
        ASSERT_EQ(piece != 0, c.onPiece) << "a marked copy of his key is made";
        const QByteArray fileBefore = fileBytes();
        m_ui->dialogs.clear();
        made = 0;
        const bool saved = c.command(r);
        QStringList told;
        for (const platform::MessageRequest& m : m_ui->dialogs.shown())
            told << m.text;
        EXPECT_EQ(told.join(u'|').toStdString(), c.told ? c.told(r).toStdString() : std::string());
        EXPECT_EQ(saved, !c.told);
        if (c.done) {
            EXPECT_TRUE(c.done(r)) << "not as the command says";
        }
        if (c.told) {
            EXPECT_TRUE(fileBytes() == fileBefore) << "the data file was written";
            EXPECT_TRUE(db().isActive(r.mine) && db().isLinkedTo(r.bunch, Key, r.mine)) << "memory follows the file";
        }
        EXPECT_FALSE(db().hasWriteAccess());
    }
}

} // namespace

namespace {

// Two workstations: while another books handovers of a key of the other cabinet, the user limited to his cabinet
// deletes his key from that cabinet's bunch, and a refused deletion of the other cabinet's key follows; the other
// workstation's bookings stand in the file after both.
TEST_F(WriteAccessRightsTest, AnotherWorkstationsBookingsAreKeptByAChangeThatFollowsALinksEnd)
{
    constexpr int Key = 4;
    const int64_t bunch = add(14, "Bund Nachtdienst");
    const int64_t person = add(5, "Anna");
    link(bunch, other);
    link(keyIn, bunch);
    link(keyOut, bunch);
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        db().setValueW(keyOut, "cnt", QStringLiteral("5"));
        db().setValueW(keyOut, "total", QStringLiteral("5"));
    }
    TUserAuth& auth = UserAuthUnit::CurrentUserAuth();
    auth.setAll(UaYesAll);
    auth.rights[UserCanEditKeys] = UaAssignedCabinet;
    const auto deleted = [&](int64_t key) {
        TWriteAccess access(db(), UserCanEditKeys);
        if (!access.granted())
            return false;
        db().reloadDB();
        TUpdateBracket bracket(db());
        db().deleteRecord(key);
        return bracket.close();
    };
    StoreWorker worker;
    ASSERT_EQ(worker.start(folder(), {QStringLiteral("book"), QString::number(keyOut), QString::number(person),
                                      QStringLiteral("2"), QStringLiteral("w@pc2")}),
              QByteArray("ready"));
    worker.release();
    EXPECT_TRUE(deleted(keyIn));
    EXPECT_EQ(worker.nextLine(), QByteArray("done 2"));
    EXPECT_EQ(worker.finish(), 0);
    EXPECT_FALSE(deleted(keyOut));

    TMiniDB onDisk;
    ASSERT_TRUE(onDisk.open(folder(), QStringLiteral("Data"), QStringLiteral("Morvek")));
    EXPECT_FALSE(onDisk.isActive(keyIn));
    EXPECT_FALSE(onDisk.isLinkedTo(bunch, Key, keyIn));
    EXPECT_TRUE(onDisk.isActive(keyOut));
    EXPECT_EQ(onDisk.getValue(keyOut, "cnt"), "3") << "both bookings of the other workstation kept";
    EXPECT_EQ(db().getValue(keyOut, "cnt"), "3") << "memory follows the file";
}

} // namespace
