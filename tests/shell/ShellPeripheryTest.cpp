/*
 * Drives the help browser and its page buffer, the info window, the building and door pickers, and
 * the copying of a record to other clients, using real files and stores. Desktop requests go to a
 * recorder, so the tests compare them as text and nothing opens on the machine. Pickers that would
 * wait for a user are answered by a callback installed beforehand. Much of this works on global
 * state, such as the desktop services, the client register and the login, so whatever a fixture or
 * test changes there has to be put back.
 */
#include "foundation/PgmSetUnit.h"
#include "platform/DesktopServices.h"
#include "shell/ContactUnit.h"
#include "shell/ObjectSelUnit.h"
#include "shell/StringGrid.h"
#include "shell/UnitMorvek100Win/CopyToClients.h"
#include "shell/WebBrowserUnit.h"
#include "store/MandantUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RunStateUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Passwords.h"
#include "store/UserAuthUnit.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/Administrator.h"
#include "tests/support/AnswerObjectSel.h"
#include "tests/support/ScopedLanguage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <map>

namespace morvek::test {
namespace {

// Creates the parent folder first, so a page such as transfer/index.html can be written in one
// call. A failed ASSERT leaves only this helper; the calling test is marked as failed but runs on.
void writeFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// ---------------------------------------------------------------- help browser

class WebBrowserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The slash at the end lets the tests append a page name directly.
        m_help = m_dir.path() + QStringLiteral("/Help/de/");
        writeFile(m_help + QStringLiteral("index.html"), "<p>Start <a href=\"key.html\">key</a></p>");
        writeFile(m_help + QStringLiteral("key.html"), "<p>Keys</p>");
        writeFile(m_help + QStringLiteral("transfer/index.html"), "<p>Transfer</p>");
        platform::setDesktopServices(&m_desktop);
    }
    // The recorder is a member of the fixture, so the global pointer to it has to be cleared
    // before the fixture is destroyed.
    void TearDown() override { platform::setDesktopServices(nullptr); }

    QTemporaryDir m_dir;
    QString m_help;
    platform::RecordingDesktopServices m_desktop;
};

TEST_F(WebBrowserTest, LinksOpenOutsideStepBackOrDoNothing)
{
    TUrlBuffer buffer;
    TAWebBrowser browser;
    // The start page matters here: the link clicked next is relative and resolves against it,
    // giving key.html in the same folder.
    buffer.attachBrowser(&browser, true, m_help + QStringLiteral("index.html"));
    browser.onLinkClick(QUrl(QStringLiteral("key.html")));
    EXPECT_EQ(browser.source().toLocalFile(), m_help + QStringLiteral("key.html"));
    EXPECT_EQ(buffer.currentPage(), m_help + QStringLiteral("key.html"));

    // Of these four links only the first leaves a request. QUrl turns the scheme into lower case,
    // so "HTTPS:" is recorded as "https:". The mail and ftp links and the missing page leave both
    // the recorder and the shown page unchanged.
    browser.onLinkClick(QUrl(QStringLiteral("HTTPS://x.example/a")));
    browser.onLinkClick(QUrl(QStringLiteral("mailto:someone@x.example")));
    browser.onLinkClick(QUrl(QStringLiteral("ftp://x.example/")));
    browser.onLinkClick(QUrl(QStringLiteral("missing.html")));
    EXPECT_EQ(m_desktop.requests(), QStringList{QStringLiteral("url:https://x.example/a")});
    EXPECT_EQ(browser.source().toLocalFile(), m_help + QStringLiteral("key.html"));

    // This one script link is taken as a step back in the browser's history. That forward() then
    // returns to key.html shows that the history was used and index.html was not simply opened
    // anew.
    browser.onLinkClick(QUrl(QStringLiteral("javascript:history.back()")));
    EXPECT_EQ(browser.source().toLocalFile(), m_help + QStringLiteral("index.html"));
    browser.forward();
    EXPECT_EQ(browser.source().toLocalFile(), m_help + QStringLiteral("key.html"));
}

TEST_F(WebBrowserTest, PagesResolveBesideTheCurrentOneAndFullPathsStay)
{
    // With no browser and no current page, a relative name has no folder to start from and is
    // refused even though the file check is off.
    TUrlBuffer buffer;
    EXPECT_FALSE(buffer.openPage(QStringLiteral("key.html"), false)) << "nothing to be relative to";
    TAWebBrowser browser;
    buffer.attachBrowser(&browser, false, QString());
    ASSERT_TRUE(buffer.openPage(m_help + QStringLiteral("index.html"), true));
    // Each page that opens becomes the base for the next name. After this call the base is the
    // transfer folder, so gone.html below is looked for there, and its failure must leave the
    // current page as it was.
    EXPECT_TRUE(buffer.openPage(QStringLiteral("transfer/index.html"), true));
    EXPECT_EQ(buffer.currentPage(), m_help + QStringLiteral("transfer/index.html"));
    EXPECT_FALSE(buffer.openPage(QStringLiteral("gone.html"), true));
    EXPECT_EQ(buffer.currentPage(), m_help + QStringLiteral("transfer/index.html"));
    // Unchecked, a page is remembered even before it exists.
    EXPECT_TRUE(buffer.openPage(QStringLiteral("//server/share/x.html"), false));
    EXPECT_EQ(buffer.currentPage(), QStringLiteral("//server/share/x.html"));
    // A path with a drive letter counts as a full path and is kept as written, backslashes
    // included, and is not joined to the folder of the current page.
    EXPECT_TRUE(buffer.openPage(QStringLiteral("D:\\x.html"), false));
    EXPECT_EQ(buffer.currentPage(), QStringLiteral("D:\\x.html"));
    // An empty name is refused even without the file check.
    EXPECT_FALSE(buffer.openPage(QString(), false));
}

TEST_F(WebBrowserTest, TheBufferOutlivesItsBrowserAndADeletedPageGivesTheDefault)
{
    TUrlBuffer buffer;
    const QString start = m_help + QStringLiteral("index.html");
    {
        // The inner scope destroys this browser while the buffer lives on. The buffer has to drop
        // its pointer then, but keep key.html as the current page.
        TAWebBrowser first;
        buffer.attachBrowser(&first, true, start);
        ASSERT_TRUE(buffer.openPage(QStringLiteral("key.html"), true));
    }
    EXPECT_EQ(buffer.browser(), nullptr);
    TAWebBrowser second;
    // The start page passed here is only a fallback: the buffer still remembers key.html, and that
    // page wins.
    buffer.attachBrowser(&second, true, start);
    EXPECT_EQ(second.source().toLocalFile(), m_help + QStringLiteral("key.html")) << "the page read last comes back";
    EXPECT_EQ(second.buffer(), &buffer);

    // With the remembered file gone, the next browser to be attached has to fall back to the start
    // page.
    ASSERT_TRUE(QFile::remove(m_help + QStringLiteral("key.html")));
    TAWebBrowser third;
    buffer.attachBrowser(&third, true, start);
    EXPECT_EQ(second.buffer(), nullptr) << "a buffer is linked to one browser";
    EXPECT_EQ(third.source().toLocalFile(), start);
}

// ---------------------------------------------------------------- info window, building picker, copies

class ShellPeripheryTest : public MainStoreFixture
{
protected:
    // The old values are saved before anything is changed, because TearDown writes them back for
    // the tests that follow.
    void SetUp() override
    {
        MainStoreFixture::SetUp();
        m_oldSet = PgmSet();
        m_oldRoot = MandantUnit::dataRoot();
        // The data root carries a slash at its end, which folder() is given without.
        MandantUnit::dataRoot() = folder() + QLatin1Char('/');
        platform::setDesktopServices(&m_desktop);
    }
    // Runs after a failed ASSERT too, so the globals are restored on that path as well. The base
    // class comes last, in reverse order of SetUp.
    void TearDown() override
    {
        platform::setDesktopServices(nullptr);
        // A picker set by a test captures that test's local variables by reference. They are gone
        // by now, so it must not stay installed.
        ObjectSelUnit::setPicker(nullptr);
        PgmSet() = m_oldSet;
        MandantUnit::dataRoot() = m_oldRoot;
        MandantUnit::clientsRegister().clear();
        MandantUnit::currentClient().reset();
        MainStoreFixture::TearDown();
    }
    // The title row, the main client (current) and the named clients, each a folder of the data root.
    void registerClients(const QStringList& names)
    {
        // For the names A and B the register ends up with four entries: title, main client, A, B.
        // Only entries are made here, no folders, so a test can decide what stands in a client's
        // place.
        TMandantInfosArray& reg = MandantUnit::clientsRegister();
        reg.clear();
        MandantUnit::addTitleEntry(reg);
        MandantUnit::addMainEntry(reg);
        // Has to come before the loop: back() is the main client only until the first named client
        // is added.
        MandantUnit::currentClient() = reg.back();
        for (const QString& name : names) {
            TMandantInfoRec client;
            client.name = name;
            client.title = QStringLiteral("Client ") + name;
            client.path = name;
            reg.push_back(client);
        }
    }
    // For "C" this gives C/Data-C.vdb below the test folder.
    QString clientFile(const QString& name) const
    {
        return folder() + QLatin1Char('/') + name + QStringLiteral("/Data-") + name + QStringLiteral(".vdb");
    }

    TPgmSet m_oldSet;
    QString m_oldRoot;
    platform::RecordingDesktopServices m_desktop;
};

TEST_F(ShellPeripheryTest, InfoWindowCountsActiveRecordsAndOpensOnlyExistingPaths)
{
    add(3, "Door 1");
    add(4, "Key 1");
    add(4, "Key 2");
    const int64_t gone = add(5, "Gone");
    add(5, "Anna");
    {
        // The bracket is declared after the write access and so is destroyed before it: the update
        // ends while writing is still allowed. The blocks like this one in the other tests rely on
        // the same order.
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        ASSERT_TRUE(db().deactivateRecord(gone));
    }
    // The folder is never created, so the first click on the button has nothing to open.
    PgmSet().dataFolder = folder() + QStringLiteral("/missing/");
    TContactForm form;
    form.fill();
    // Two persons were added and one deactivated, so the persons label below shows 1, while both
    // keys are active and count as 2.
    EXPECT_EQ(form.DoorsCountLabel->text(), QStringLiteral("1"));
    EXPECT_EQ(form.KeysCountLabel->text(), QStringLiteral("2"));
    EXPECT_EQ(form.PersonsCountLabel->text(), QStringLiteral("1"));
    EXPECT_TRUE(form.VersionLabel->text().endsWith(QStringLiteral(": 2024-04")));
    form.OpenDataFolderBtn->click();
    EXPECT_TRUE(m_desktop.requests().isEmpty()) << "a folder that is gone opens nothing";
    // The button goes by the text in the field, not by the program setting, which still names the
    // missing folder. The blanks around the path have to be trimmed, or the request would not
    // begin with the folder.
    form.DataDirEd->setText(QStringLiteral("  ") + folder() + QStringLiteral(" "));
    form.OpenDataFolderBtn->click();
    form.OpenPgmFolderBtn->click();
    // An ASSERT, because the next two checks index into the list.
    ASSERT_EQ(m_desktop.requests().size(), 2);
    EXPECT_TRUE(m_desktop.requests().at(0).startsWith(QStringLiteral("folder:") + folder()));
    EXPECT_EQ(m_desktop.requests().at(1), QStringLiteral("show:") + QCoreApplication::applicationFilePath());

    // Takes the main store away to show that the window can be filled without one and then counts
    // 0. The fixture's pointer is cleared with it, so that nothing reaches for the freed store
    // later.
    UnitMorvek100::freeMainDB();
    m_db = nullptr;
    TContactForm empty;
    empty.fill();
    EXPECT_EQ(empty.DoorsCountLabel->text(), QStringLiteral("0"));
    EXPECT_EQ(empty.PersonsCountLabel->text(), QStringLiteral("0"));
}

TEST_F(ShellPeripheryTest, BuildingPickerListsActiveBuildingsByName)
{
    // Added in the order b, A, C, so a list in order of creation would put b first and fail the
    // check on the first entry. C is deactivated below and the door is of another class, which
    // leaves two entries.
    const int64_t b = add(2, "b Haus");
    const int64_t a = add(2, "A Haus");
    const int64_t c = add(2, "C Haus");
    add(3, "Door");
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        ASSERT_TRUE(db().deactivateRecord(c));
    }
    QList<ObjectSelUnit::TPickEntry> offered;
    // Starts as true so that the check for false proves the picker was really called with that
    // value.
    bool allowAll = true;
    // Takes the place of the window. It returns the last entry offered, which is "b Haus" in a
    // list sorted by name, and pickBuilding has to pass that id on.
    ObjectSelUnit::setPicker([&](const QList<ObjectSelUnit::TPickEntry>& entries, bool all) {
        offered = entries;
        allowAll = all;
        return entries.back().id;
    });
    EXPECT_EQ(ObjectSelUnit::pickBuilding(), b);
    ASSERT_EQ(offered.size(), 2);
    EXPECT_EQ(offered.at(0).id, a);
    EXPECT_FALSE(allowAll);
}

TEST_F(ShellPeripheryTest, DoorPickerOnAFloorWithoutDoorsShowsOneEmptyRowAndPicksNothing)
{
    const int64_t building = add(2, "Haus");
    const int64_t door = add(3, "Door");
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        // The door lies on floor EG, while the picker is opened for OG in the same building, so no
        // door fits.
        db().setValueW(door, "flr", QStringLiteral("EG"));
        db().link(door, building, 3, 2);
    }
    int rows = 0;
    bool okEnabled = true;
    // Row 0 is the heading and row 1 the empty row, hence the count of 2. The empty row can be
    // chosen and confirmed with OK, yet it stands for no door and the result must be 0.
    AnswerObjectSel answer([&](TObjectSelWin& window) {
        rows = window.Grid->rowCount();
        window.Grid->setRow(1);
        window.GridClick();
        okEnabled = window.OkBtn->isEnabled();
        window.OkBtn->click();
    });
    EXPECT_EQ(ObjectSelUnit::pickDoorOnFloor(building, QStringLiteral("OG")), 0);
    EXPECT_EQ(answer.shown(), 1);
    EXPECT_EQ(rows, 2);
    EXPECT_TRUE(okEnabled);
}

// The door picker answered from the keyboard alone, the keys sent to the list: nothing is chosen (OK off) until
// an arrow key or Space chooses a row, and Return then takes the chosen door.
TEST_F(ShellPeripheryTest, DoorPickerIsConfirmedByKeyboard)
{
    const int64_t building = add(2, "Haus");
    std::map<QString, int64_t> doors;
    for (const char* name : {"Raum 1", "Raum 2", "Raum 3"}) {
        const int64_t door = add(3, name);
        // The write access ends with each turn of the loop, so the next add() starts without one
        // being held.
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        db().setValueW(door, "flr", QStringLiteral("EG"));
        db().link(door, building, 3, 2);
        doors[QString::fromLatin1(name)] = door;
    }
    // The highlight starts on the first door although nothing is chosen yet: Space alone takes
    // Raum 1, and Down twice moves over Raum 2 to Raum 3. The last case presses Space twice on
    // Raum 2 and shows that the second press does not undo the choice.
    const struct
    {
        std::vector<Qt::Key> keys;
        const char* chosen; // nullptr: nothing chosen, the window stays open
    } cases[] = {
        {{}, nullptr},
        {{Qt::Key_Down, Qt::Key_Down}, "Raum 3"},
        {{Qt::Key_Down, Qt::Key_Down, Qt::Key_Up}, "Raum 2"},
        {{Qt::Key_Down, Qt::Key_Up}, "Raum 1"},
        // Space chooses the highlighted row, as a click does, though every cell begins with a blank.
        {{Qt::Key_Space}, "Raum 1"},
        {{Qt::Key_Down, Qt::Key_Space}, "Raum 2"},
        {{Qt::Key_Down, Qt::Key_Down, Qt::Key_Space}, "Raum 3"},
        {{Qt::Key_Down, Qt::Key_Space, Qt::Key_Space}, "Raum 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen ? c.chosen : "none");
        // okAtStart begins as true, so a callback that never ran would fail the check below.
        bool okAtStart = true, okAfterKeys = false, stayedOpen = false;
        AnswerObjectSel answer([&](TObjectSelWin& window) {
            // Looks at the selection as well as the button, since a row selected at the start
            // would already look like a choice.
            okAtStart = window.OkBtn->isEnabled() || window.Grid->selectionModel()->hasSelection();
            for (const Qt::Key key : c.keys)
                QTest::keyClick(window.Grid, key);
            okAfterKeys = window.OkBtn->isEnabled();
            // Return is sent to the list, not to the OK button, because the list has the keys when
            // a user works without the mouse.
            QTest::keyClick(window.Grid, Qt::Key_Return);
            stayedOpen = window.isVisible();
            // Without a choice Return leaves the window open. It has to be closed here, or the
            // picker call below would go on waiting; closing it this way gives 0.
            if (stayedOpen)
                window.reject();
        });
        const int64_t picked = ObjectSelUnit::pickDoorOnFloor(building, QStringLiteral("EG"));
        ASSERT_EQ(answer.shown(), 1);
        EXPECT_FALSE(okAtStart);
        EXPECT_EQ(okAfterKeys, c.chosen != nullptr);
        EXPECT_EQ(stayedOpen, c.chosen == nullptr);
        EXPECT_EQ(picked, c.chosen ? doors.at(QString::fromLatin1(c.chosen)) : 0);
    }
}

TEST_F(ShellPeripheryTest, CopyReachesEveryOtherClientOnceAndNamesTheOnesItMissed)
{
    // Clients that do not know the user yet get him as a new record, which takes the right to
    // manage users.
    const morvek::test::ScopedAdministrator administrator;
    const int64_t user = add(1, "Meier");
    TUserAuthArray rights;
    rights.fill(UaNo);
    rights[UserCanEditKeys] = UaYesAll;
    // Reading the rights back gives this same value for the slot, so the whole array can be
    // compared further down.
    rights[UserCan_Last_AllesVerboten] = UaNotDef; // not stored
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        ASSERT_TRUE(UserAuthUnit::storeUserAuths(db(), user, rights));
    }
    registerClients({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    // Client A holds records already, so the user gets another id there.
    {
        // The store is closed again at the end of this block, before the copy has to open the same
        // file.
        TMiniDB a;
        ASSERT_TRUE(a.open(folder() + QStringLiteral("/A/"), QStringLiteral("Data-A"), QStringLiteral("Morvek")));
        TWriteAccess access(a, ProgramOwnWrite);
        TUpdateBracket bracket(a);
        a.newNamedRecord(4, "Key", {});
        a.newNamedRecord(4, "Key 2", {});
    }
    // Client C's data file cannot be written: a folder stands in its place.
    ASSERT_TRUE(QDir().mkpath(clientFile(QStringLiteral("C"))));

    // The main client is the source and is skipped. A and B take the record, which makes two
    // copies, and C is reported by its title, not by its folder name.
    UnitMorvek100Win::TCopyOutcome outcome = UnitMorvek100Win::copyRecordToClients(db(), user);
    EXPECT_TRUE(outcome.ran);
    EXPECT_EQ(outcome.copies, 2);
    EXPECT_EQ(outcome.failed, QStringList{QStringLiteral("Client C")});

    // The GUID is what ties the copies together across clients. Ids are local to each store, so
    // the copy has to be looked up by GUID and its id compared afterwards.
    QByteArray guid;
    db().getGuid(guid, user);
    TMiniDB a;
    ASSERT_TRUE(a.open(folder() + QStringLiteral("/A/"), QStringLiteral("Data-A"), QStringLiteral("Morvek")));
    const int64_t copy = a.findByGuid(guid, 1);
    ASSERT_NE(copy, 0);
    EXPECT_NE(copy, user);
    EXPECT_EQ(UserAuthUnit::decodeStoredRights(a, copy), std::optional<TUserAuthArray>(rights))
        << "the rights text is bound to the id the user has there";

    // Again: the same record there is updated, not duplicated.
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        db().setValue(user, "n", "Meier-Schulz");
    }
    // An update counts as a copy too, so the number is 2 again.
    outcome = UnitMorvek100Win::copyRecordToClients(db(), user);
    EXPECT_EQ(outcome.copies, 2);
    // This store was opened before the second copy and still holds what it loaded then; without
    // the reload it would show the old name.
    a.reloadDB();
    EXPECT_EQ(a.findByGuid(guid, 1), copy);
    EXPECT_EQ(a.getName(copy), QByteArray("Meier-Schulz"));
    // One record of the user class proves that the second run found the first copy and added
    // nothing beside it.
    EXPECT_EQ(a.countOfClass(1), 1);
}

// A user who may not manage users saves his own record, a new password, and copies it to the other clients: it
// reaches his record in each client that knows him, where only what he may change on it himself is written (his
// rights there stay as they were given there); a client that does not know him is named as missed, and no user is
// made there.
TEST_F(ShellPeripheryTest, OwnRecordCopiedWithoutTheUsersRightCarriesWhatHeMayChange)
{
    // The limits are global. The guard resets them on every way out of the test, a failed ASSERT
    // included.
    UnitMorvek100::setPasswordHashLimits(1, 8192);
    const auto restoreLimits = qScopeGuard([] { UnitMorvek100::resetPasswordHashLimits(); });
    const int64_t user = add(1, "Meier");
    // These rights are stored only in client A, so they differ from what the user has at home and
    // an overwrite would show at the end.
    TUserAuthArray rightsThere;
    rightsThere.fill(UaNo);
    rightsThere[UserCanEditKeys] = UaYesAll;
    rightsThere[UserCan_Last_AllesVerboten] = UaNotDef;
    // Only A is registered while the administrator copies. B joins the register later and
    // therefore never receives the user.
    registerClients({QStringLiteral("A")});
    int64_t copy = 0;
    QByteArray guid;
    {
        // The administrator brought him to client A, where his rights are another's.
        const morvek::test::ScopedAdministrator administrator;
        ASSERT_EQ(UnitMorvek100Win::copyRecordToClients(db(), user).copies, 1);
        db().getGuid(guid, user);
        TMiniDB a;
        ASSERT_TRUE(a.open(folder() + QStringLiteral("/A/"), QStringLiteral("Data-A"), QStringLiteral("Morvek")));
        copy = a.findByGuid(guid, 1);
        ASSERT_NE(copy, 0);
        // Written under the id the user has in A, since stored rights are bound to the id of their
        // record.
        TWriteAccess access(a, ProgramOwnWrite);
        TUpdateBracket bracket(a);
        ASSERT_TRUE(UserAuthUnit::storeUserAuths(a, copy, rightsThere));
    }
    registerClients({QStringLiteral("A"), QStringLiteral("B")});

    // Taken after the administrator's block has ended, so his rights are not what gets restored at
    // the end.
    const TRunState runBefore = RunStateUnit::runState();
    const TUserAuth authBefore = UserAuthUnit::CurrentUserAuth();
    // Declared after the two saved values it refers to, so it runs before they are destroyed.
    const auto restore = qScopeGuard([&] {
        RunStateUnit::runState() = runBefore;
        UserAuthUnit::CurrentUserAuth() = authBefore;
    });
    // From here on the user himself is logged in. Everything is denied except printing, so the
    // right to manage users is missing and only the rule for one's own record can let the copy
    // through.
    RunStateUnit::runState().LoggedIn = true;
    RunStateUnit::runState().LoggedUserId = user;
    UserAuthUnit::CurrentUserAuth().setAll(UaNo);
    UserAuthUnit::CurrentUserAuth().rights[UserCanPrint] = UaYesAll;
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        // Two changes he may make to his own record, the password and a plain field; both have to
        // arrive in client A.
        ASSERT_TRUE(UnitMorvek100::setUserPassword(db(), user, QStringLiteral("Neu-Geheim-7")));
        db().setValue(user, "nice", "M. Meier");
    }
    const UnitMorvek100Win::TCopyOutcome outcome = UnitMorvek100Win::copyRecordToClients(db(), user);
    EXPECT_EQ(outcome.copies, 1);
    EXPECT_EQ(outcome.failed, QStringList{QStringLiteral("Client B")});
    // The client that was missed is reported in the outcome alone, without a message on the
    // screen.
    EXPECT_TRUE(m_ui->dialogs.shown().isEmpty()) << m_ui->dialogs.lastText().toStdString();

    TMiniDB a;
    ASSERT_TRUE(a.open(folder() + QStringLiteral("/A/"), QStringLiteral("Data-A"), QStringLiteral("Morvek")));
    // Checked first, because two empty values would also compare as equal in the next line.
    EXPECT_FALSE(a.getValue(copy, "pw2").isEmpty());
    EXPECT_EQ(a.getValue(copy, "pw2"), db().getValue(user, "pw2"));
    EXPECT_EQ(a.getValue(copy, "nice"), QByteArray("M. Meier"));
    EXPECT_EQ(UserAuthUnit::decodeStoredRights(a, copy), std::optional<TUserAuthArray>(rightsThere));
    TMiniDB b;
    ASSERT_TRUE(b.open(folder() + QStringLiteral("/B/"), QStringLiteral("Data-B"), QStringLiteral("Morvek")));
    EXPECT_EQ(b.countOfClass(1), 0);
}

// A client's folder below the data folder that another user replaced with a link leads the copy into no other
// store: the client is named as missed, and the store the link points to stays as it was.
TEST_F(ShellPeripheryTest, CopyReachesNoClientThroughALinkInPlaceOfItsFolder)
{
    const morvek::test::ScopedAdministrator administrator;
    const int64_t key = add(4, "Schlüssel 1");
    registerClients({QStringLiteral("A"), QStringLiteral("B")});
    // Stands for a store outside the data folder. Its file is named Data-B as well, so a copy that
    // followed the link would find and open it.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    {
        TMiniDB theirs;
        ASSERT_TRUE(theirs.open(elsewhere.path(), QStringLiteral("Data-B"), QStringLiteral("Morvek")));
        TWriteAccess access(theirs, ProgramOwnWrite);
        TUpdateBracket bracket(theirs);
        theirs.newNamedRecord(4, "Fremd", {});
    }
    const QString theirFile = elsewhere.path() + QStringLiteral("/Data-B.vdb");
    // Read after the block above has closed the store, so the bytes are its final state.
    const QByteArray before = readFile(theirFile);
    ASSERT_FALSE(before.isEmpty());
    // Hidden entries are listed too, so even a helper file left beside the store would be noticed.
    const QStringList filesBefore =
        QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // Registering B made no folder, so its name is still free for the link.
    ASSERT_TRUE(QFile::link(elsewhere.path(), folder() + QStringLiteral("/B")));

    const UnitMorvek100Win::TCopyOutcome outcome = UnitMorvek100Win::copyRecordToClients(db(), key);
    // Client A is an ordinary client and still gets its copy: one refused client does not stop the
    // others.
    EXPECT_EQ(outcome.copies, 1);
    EXPECT_EQ(outcome.failed, QStringList{QStringLiteral("Client B")});
    EXPECT_EQ(readFile(theirFile), before);
    EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), filesBefore);
}

TEST_F(ShellPeripheryTest, CopyWithOnlyTheCurrentClientCopiesNothing)
{
    const int64_t user = add(1, "Meier");
    // Leaves the title row and the main client, which is the source itself. The run still counts
    // as having taken place, so ran is true with 0 copies and no failure.
    registerClients({});
    const UnitMorvek100Win::TCopyOutcome outcome = UnitMorvek100Win::copyRecordToClients(db(), user);
    EXPECT_TRUE(outcome.ran);
    EXPECT_EQ(outcome.copies, 0);
    EXPECT_TRUE(outcome.failed.isEmpty());
}

} // namespace
} // namespace morvek::test

namespace morvek::test {
namespace {

TEST_F(ShellPeripheryTest, Pictures)
{
    // Writes pictures to look at and compares nothing, so it is skipped unless a target folder is
    // named.
    const QString out = qEnvironmentVariable("MORVEK_SCREENSHOT_DIR");
    if (out.isEmpty())
        GTEST_SKIP() << "set MORVEK_SCREENSHOT_DIR to write the pictures";
    add(3, "Door 1");
    PgmSet().dataFolder = folder() + QLatin1Char('/');
    TContactForm form;
    form.fill();
    form.show();
    form.grab().save(out + QStringLiteral("/contact.png"));

    // The door picker of a floor, in both languages.
    const int64_t building = add(2, "Haus");
    // The last room is left empty to show how the list draws a door without one.
    const char* const rooms[] = {"Hörsaal 1", "Labor Biochemie", ""};
    for (int i = 0; i < 3; ++i) {
        // The names run from "Raum 1.001" to "Raum 1.003".
        const int64_t door = add(3, QByteArray("Raum 1.00") + QByteArray::number(i + 1));
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        db().setValueW(door, "flr", QStringLiteral("1. OG"));
        db().setValueW(door, "rom", QString::fromUtf8(rooms[i]));
        db().link(door, building, 3, 2);
    }
    for (const uint8_t lang : {langGerman, langEnglish}) {
        // Set before the picker is opened and undone at the end of each turn, so each picture is
        // drawn in its own language.
        ScopedLanguage language(lang, lang);
        // The window exists only while the picker call below is running, so the picture is taken
        // in here. Rejecting the window then lets that call return.
        AnswerObjectSel answer([&](TObjectSelWin& window) {
            window.grab().save(out + QStringLiteral("/door-picker-%1.png").arg(lang == langGerman ? "de" : "en"));
            window.reject();
        });
        ObjectSelUnit::pickDoorOnFloor(building, QStringLiteral("1. OG"));
    }
}

} // namespace
} // namespace morvek::test
