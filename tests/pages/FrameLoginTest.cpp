#include "foundation/FileCtrl2.h"
#include "foundation/LngUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/StringCodecUnit.h"
#include "pages/FrameLoginUnit.h"
#include "platform/HandoverToken.h"
#include "shell/StringGrid.h"
#include "store/HistoryUnit.h"
#include "store/LogFilesUnit.h"
#include "store/MandantUnit.h"
#include "store/RegistryUnit.h"
#include "store/RunStateUnit.h"
#include "store/UnitMorvek100/EventLogs.h"
#include "store/UnitMorvek100/Passwords.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UserAuthUnit.h"
#include "tests/pages/PagesTestSupport.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/StoreWorker.h"
#include "tests/support/ScopedLanguage.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <sys/stat.h>

using morvek::test::PagesFixture;
using morvek::test::writeClientsRegister;

namespace {
// The record class of users, as the store numbers it. The carried record in
// ACarriedUserRecordIsUsedOnlyWithSavingOff writes the same number by hand as "c=1", so the two
// must agree.
constexpr int User = 1;
} // namespace

// Gives each test a fresh page over the fixture's data file, with both of the page's outcomes, a
// finished login and a request to end the program, turned into counters. Tests therefore check the
// effect of a login without a main window.
class FrameLoginTest : public PagesFixture
{
protected:
    // The base fixture goes first because it provides the data file, dialogs and clock that the
    // rest relies on. The global state is then put back to that of a program just started, before
    // the page is made, so that nothing an earlier test left behind can reach the new page.
    void SetUp() override
    {
        PagesFixture::SetUp();
        RunStateUnit::runState() = TRunState();
        // Failures are counted outside the page and would outlive it. Three wrong passwords for
        // Anna left over from another test would already make her next check wait, which would
        // upset the waits expected in WrongPasswordsInARowDelayTheNextCheck.
        LoginLogic::resetLoginFailures();
        setArguments({});
        page = std::make_unique<TFrameLogin>();
        page->setOnLogin([this] { ++loginDone; });
        page->setTerminate([this] { ++terminated; });
    }
    // The page goes first, while the store it works on is still there, and the base fixture last.
    // The client register, chosen client and data root are filled only by some tests but cleared
    // for all, so that a later prepareLogin() does not find clients it was not given.
    void TearDown() override
    {
        page.reset();
        setArguments({});
        MandantUnit::clientsRegister().clear();
        MandantUnit::currentClient().reset();
        MandantUnit::dataRoot().clear();
        PagesFixture::TearDown();
    }
    // Replaces the whole argument list, so arguments of an earlier call in the same test are gone;
    // an empty list means a start without arguments.
    void setArguments(const QStringList& args) { ParamsUnit::pgmParams() = TPgmParams(args); }
    // Logs in by the combo's text, as typed.
    bool login(const QString& name, const QString& password)
    {
        // The result is true only if the login callback ran before LoginOkBtnClick() returned.
        // Comparing with the count from before, and not with zero, lets one test log in several
        // times.
        const int before = loginDone;
        // Being editable lets the combo take a text that is not in its list, such as "  ANNA\t" or
        // "Nobody".
        page->LoginNameCombo->setEditable(true);
        page->LoginNameCombo->setEditText(name);
        page->LoginPWEd->setText(password);
        // The handler is called directly instead of clicking the button, so it also runs while the
        // button is disabled. The test of data that cannot be opened does the same to show that
        // the handler itself refuses.
        page->LoginOkBtnClick();
        return loginDone > before;
    }
    // Counts the login entries in the history. The history grows during a test, so callers compare
    // the count before and after an attempt: a login adds one, a refusal none.
    int loginLines()
    {
        int n = 0;
        for (const QByteArray& l : historyLines())
            n += l.contains("a=Login") ? 1 : 0;
        return n;
    }
    // Writes a handover token and returns the name that goes behind "autoLogin=". Its lifetime
    // runs on the fixture's clock, so a test lets it expire by moving that clock on. An empty name
    // marks the test as failed but does not stop it.
    QString token(const QByteArray& payload, int lifetimeMs = 60000)
    {
        const QString t = platform::HandoverToken::write(payload, lifetimeMs);
        EXPECT_FALSE(t.isEmpty());
        return t;
    }
    // A file where no user is active.
    void deactivateAllUsers()
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        // The ids are collected before the first record is deactivated, so the set of active users
        // does not change while it is being walked.
        TItemList users;
        db().getActiveIdsOfClass(User, &users);
        for (int64_t id : users.ids())
            db().deactivateRecord(id);
        // A login is judged by what is stored, so the change has to be saved and not just made in
        // memory.
        db().saveDB();
    }
    // A file where Dora, who has no password, is the only active user.
    void keepOnlyDora()
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TItemList users;
        db().getActiveIdsOfClass(User, &users);
        // Everyone whose stored name is not exactly "Dora" is deactivated, the user with the empty
        // name included. With her the last active user and without a password, the file is in the
        // one state where a first password may be set at login.
        for (int64_t id : users.ids())
            if (db().getName(id) != "Dora")
                db().deactivateRecord(id);
        db().saveDB();
    }
    // Held by pointer so that a test can destroy the page before its own end, as those that load
    // the language file do.
    std::unique_ptr<TFrameLogin> page;
    // Both counters start at zero for each test and are not reset within it, so a test that logs
    // in more than once has to compare with an earlier value.
    int loginDone = 0;
    int terminated = 0;
};

TEST_F(FrameLoginTest, EachStoredPasswordFormLogsIn)
{
    page->startLoginBox();
    EXPECT_EQ(page->LoginNameCombo->count(), 7);
    struct Case
    {
        const char* name;
        const char* password;
        bool ok;
    };
    const Case cases[] = {
        {"Anna", morvek::test::HashPassword, true},
        {"Bernd", morvek::test::DigestPassword, true},
        {"Carla", morvek::test::ClearPassword, true},
        {"  ANNA\t", morvek::test::HashPassword, true}, // trimmed, ASCII case folded; the lower id wins
        {"anna", "Other-Pass5", false},                 // the later "anna" is never checked
        {"J\xc3\xb6rg", "Joerg-Pass4", true},
        {"J\xc3\x96RG", "Joerg-Pass4", false}, // umlauts must match exactly
        {"Anna", "wrong", false},
        {"Nobody", "x", false},
        {"Dora", "", false}, // no password: refused
        {"", "x", false},    // the empty-named user cannot log in
    };
    for (const Case& c : cases) {
        // Each case starts as if nobody were logged in; otherwise LoggedIn would still be true
        // from the successful case before, and a refused one would seem to have got in.
        RunStateUnit::runState() = TRunState();
        const int lines = loginLines();
        EXPECT_EQ(login(QString::fromUtf8(c.name), QString::fromUtf8(c.password)), c.ok) << c.name;
        EXPECT_EQ(loginLines(), lines + (c.ok ? 1 : 0)) << c.name << ": only a login is logged";
        EXPECT_EQ(RunStateUnit::runState().LoggedIn, c.ok) << c.name;
        // A successful login leaves the button and the name field disabled; showing the login box
        // again readies the page for the next case.
        page->startLoginBox();
    }
}

// Guessing is slowed down per user: the wait before each check grows with the wrong passwords in a row.
TEST_F(FrameLoginTest, WrongPasswordsInARowDelayTheNextCheck)
{
    page->startLoginBox();
    const QString right = QString::fromLatin1(morvek::test::HashPassword);
    QList<qint64> waits;
    for (int i = 0; i < 30; ++i) {
        // The fixture's clock only adds up the waits, so the test reads how long the page would
        // have slept without spending that time.
        const qint64 before = m_ui->clock.sleptMs();
        EXPECT_FALSE(login(QStringLiteral("Anna"), QStringLiteral("guess-%1").arg(i)));
        waits.append(m_ui->clock.sleptMs() - before);
    }
    // The first three guesses are free. The fourth, with three failures behind it, waits 1000 ms
    // and each further one twice as long: the eighth 16000 ms, while the ninth would need 32000 ms
    // and is held at 30000 ms. The thirtieth guess shows that the limit stays.
    const QList<qint64> expected{0, 0, 0, 1000, 2000, 4000, 8000, 16000, 30000, 30000};
    EXPECT_EQ(waits.mid(0, expected.size()), expected);
    EXPECT_EQ(waits.last(), 30000);

    // Another user is not held up; time that passed since the last failure counts.
    qint64 before = m_ui->clock.sleptMs();
    EXPECT_TRUE(login(QStringLiteral("Bernd"), QString::fromLatin1(morvek::test::DigestPassword)));
    EXPECT_EQ(m_ui->clock.sleptMs(), before);
    // Anna's next check is due 30000 ms after her last failure. With 20 seconds of that gone by,
    // 30000 - 20000 = 10000 ms are left to wait, even for the right password.
    m_ui->clock.setNow(m_ui->clock.now().addSecs(20));
    page->startLoginBox();
    before = m_ui->clock.sleptMs();
    EXPECT_TRUE(login(QStringLiteral("Anna"), right));
    EXPECT_EQ(m_ui->clock.sleptMs() - before, 10000) << "the right password is checked only after the wait, too";

    // A login forgets the failures.
    page->startLoginBox();
    // Had the earlier failures still counted, this wrong password would have had to wait; no sleep
    // at all shows that the successful login set the count back to none.
    before = m_ui->clock.sleptMs();
    EXPECT_FALSE(login(QStringLiteral("Anna"), QStringLiteral("wrong")));
    EXPECT_EQ(m_ui->clock.sleptMs(), before);
}

TEST_F(FrameLoginTest, ASuccessfulLoginRecordsUserHistoryAndLastUser)
{
    page->startLoginBox();
    // The name is typed in lower case with blanks around it, so the checks below show that the run
    // state and the registry get the name as stored, "Bernd", and not as typed.
    ASSERT_TRUE(login(QStringLiteral(" bernd "), QString::fromLatin1(morvek::test::DigestPassword)));
    const int64_t bernd = idOf(User, QStringLiteral("Bernd"));
    EXPECT_EQ(RunStateUnit::runState().LoggedUserId, bernd);
    EXPECT_EQ(RunStateUnit::runState().LoggedInUserName, QStringLiteral("Bernd"));
    QString last;
    RegistryUnit::readRegString(last, false, QStringLiteral("LastUser"));
    EXPECT_EQ(last, QStringLiteral("Bernd"));
    const QList<QByteArray> lines = historyLines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().contains("a=Login")) << lines.last().constData();
    EXPECT_TRUE(lines.last().contains("i=" + QByteArray::number(bernd))) << lines.last().constData();
    // After a login the page is shut until startLoginBox() is called again, and the password does
    // not stay in its field.
    EXPECT_FALSE(page->LoginOkBtn->isEnabled());
    EXPECT_FALSE(page->LoginNameCombo->isEnabled());
    EXPECT_TRUE(page->LoginPWEd->text().isEmpty());

    // The next login box preselects the last user.
    page->startLoginBox();
    EXPECT_EQ(page->LoginNameCombo->currentText(), QStringLiteral("Bernd"));
}

// A fault of the history's place told to the user before is told again to whoever logs in next.
TEST_F(FrameLoginTest, ALoginForgetsWhatWasToldOfTheHistorysPlace)
{
    FileCtrl2::TToldFaults& told = HistoryUnit::historyLogs().toldFaults();
    // firstTime() answers true once for a kind of fault and false from then on. The two calls
    // bring the fault into the state of having been told; after the login the same call must
    // answer true again.
    told.firstTime(FileCtrl2::TToldFaults::Link);
    ASSERT_FALSE(told.firstTime(FileCtrl2::TToldFaults::Link));
    page->startLoginBox();
    ASSERT_TRUE(login(QStringLiteral("Bernd"), QString::fromLatin1(morvek::test::DigestPassword)));
    EXPECT_TRUE(told.firstTime(FileCtrl2::TToldFaults::Link));
}

// One workstation waits at the login page while another changes a password and gives rights: the login is judged,
// and its rights applied, as stored when OK is pressed.
TEST_F(FrameLoginTest, ALoginIsJudgedByWhatAnotherWorkstationSavedMeanwhile)
{
    page->startLoginBox();
    const int64_t anna = idOf(User, QStringLiteral("Anna"));
    const int64_t bernd = idOf(User, QStringLiteral("Bernd"));
    {
        // The worker plays the second workstation on the same folder and answers "done" when its
        // change went through. The page was already shown before that, so a login judged by what
        // the page had read by then would still accept the old password.
        morvek::test::StoreWorker admin;
        ASSERT_EQ(admin.start(folder(), {QStringLiteral("set-password"), QString::number(anna),
                                         QStringLiteral("Anna-Neu7"), QStringLiteral("admin@pc2")}),
                  "done");
    }
    EXPECT_FALSE(login(QStringLiteral("Anna"), QString::fromLatin1(morvek::test::HashPassword)))
        << "the old password is no longer stored";
    EXPECT_TRUE(login(QStringLiteral("Anna"), QStringLiteral("Anna-Neu7")));

    // Until now nobody held rights, so anyone had all of them; Bernd is made a user who only prints.
    page->startLoginBox();
    // Makes sure that no rights were in force before the worker sets some, so that the limits
    // checked at the end can come only from what it stored.
    ASSERT_FALSE(RunStateUnit::runState().RightsInUse);
    TUserAuthArray printOnly;
    printOnly.fill(UaNo);
    printOnly[UserCanPrint] = UaYesAll;
    QString digits;
    // The worker takes the rights as one string in the order of the enumeration, without
    // separators, so each value has to fill exactly one character. Only the place of UserCanPrint
    // differs from UaNo.
    for (int i = 0; i < UserCan_Last_AllesVerboten; ++i)
        digits += QString::number(printOnly[static_cast<size_t>(i)]);
    {
        morvek::test::StoreWorker admin;
        ASSERT_EQ(admin.start(folder(), {QStringLiteral("set-rights"), QString::number(bernd), digits,
                                         QStringLiteral("admin@pc2")}),
                  "done");
    }
    ASSERT_TRUE(login(QStringLiteral("Bernd"), QString::fromLatin1(morvek::test::DigestPassword)));
    // As the main window does after the login.
    UserAuthUnit::loadRightsAfterLogin(RunStateUnit::runState().LoggedUserId);
    const TUserAuthArray& rights = UserAuthUnit::CurrentUserAuth().rights;
    EXPECT_EQ(rights[UserCanKeyIssue], UaNo);
    EXPECT_EQ(rights[UserCanKeyReturn], UaNo);
    EXPECT_EQ(rights[UserCanEditKeys], UaNo);
    EXPECT_EQ(rights[UserCanPrint], UaYesAll);
}

TEST_F(FrameLoginTest, AWrongPasswordNamesTheUserAdministrators)
{
    page->startLoginBox();
    // Dialogs shown earlier are dropped, so that the count of one below proves a single message
    // for the wrong password.
    m_ui->dialogs.clear();
    EXPECT_FALSE(login(QStringLiteral("Anna"), QStringLiteral("nope")));
    ASSERT_EQ(m_ui->dialogs.shown().size(), 1);
    EXPECT_TRUE(m_ui->dialogs.lastText().startsWith(QStringLiteral("Benutzername oder Passwort falsch.")));
    EXPECT_EQ(loginLines(), 0);
    EXPECT_FALSE(RunStateUnit::runState().LoggedIn);
}

TEST_F(FrameLoginTest, AFileWithoutNamedUsersLetsAnyoneInAsNoName)
{
    // With no active user left, neither name nor password is compared: the login goes through with
    // user id 0, and the history names the user "NoName".
    deactivateAllUsers();
    page->startLoginBox();
    EXPECT_EQ(page->LoginNameCombo->count(), 0);
    EXPECT_TRUE(login(QStringLiteral("whoever"), QStringLiteral("anything")));
    const QList<QByteArray> lines = historyLines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().contains(HistoryUnit::makeObjectText(User, 0, "NoName"))) << lines.last().constData();
    EXPECT_EQ(RunStateUnit::runState().LoggedUserId, 0);
}

// The words shown in one of the page's text panels, in order.
QString panelText(QWidget* panel)
{
    // Labels are found at any depth and their texts joined by single blanks, so that a search with
    // contains() also finds a phrase that is spread over several labels.
    QStringList words;
    for (QLabel* label : panel->findChildren<QLabel*>())
        words << label->text();
    return words.join(QLatin1Char(' '));
}

TEST_F(FrameLoginTest, DataThatCannotBeOpenedIsNamedInPlaceOfALogin)
{
    // The texts with ids 66 and 122 must really be loaded: an empty string is contained in every
    // text, so the checks that they are not shown would fail without the file.
    ASSERT_NE(LngEnv()->loadFile(QStringLiteral(MORVEK_SOURCE_DIR) + "/System/Languages/Morvek.lng"), nullptr);
    LngEnv()->setLanguage(langEnglish, langEnglish);
    const QString folderText = folder() + QStringLiteral("/Data/");
    const QString reason = QStringLiteral("No rights to write or delete in the data folder\r") + folderText;
    db().close();
    ASSERT_EQ(page->prepareLogin(), 20);
    page->showDataUnavailable(reason);
    // The two panels are reached by their object names, so renaming them in the page makes the
    // lookup return null and the test stop at the assertion below.
    auto* notice = page->findChild<QWidget*>(QStringLiteral("NoticePanel"));
    auto* info = page->findChild<QWidget*>(QStringLiteral("InfoText"));
    ASSERT_TRUE(notice && info);
    EXPECT_TRUE(notice->isVisibleTo(page.get()));
    EXPECT_TRUE(panelText(notice).contains(folderText)) << panelText(notice).toStdString();
    EXPECT_FALSE(panelText(notice).contains(LngUnit::lngTextById(66)));
    // Nobody gets in with a click on OK, whatever the empty user list suggests.
    EXPECT_FALSE(panelText(info).contains(LngUnit::lngTextById(122))) << panelText(info).toStdString();
    EXPECT_FALSE(page->LoginNameCombo->isEnabled() || page->LoginPWEd->isEnabled());
    m_ui->dialogs.clear();
    // Pressing OK must repeat the reason and let nobody in. The closed store lists no users, and
    // an empty list in an open file would let anyone in as user 0, so the page has to tell the two
    // apart.
    page->LoginOkBtnClick();
    EXPECT_EQ(m_ui->dialogs.lastText(), reason);
    EXPECT_EQ(loginDone, 0);
    EXPECT_FALSE(RunStateUnit::runState().LoggedIn);

    // Data that opens later offers the login again.
    ASSERT_TRUE(db().open(folder(), QStringLiteral("Data"), QStringLiteral("Morvek")));
    page->startLoginBox();
    EXPECT_FALSE(notice->isVisibleTo(page.get()));
    EXPECT_TRUE(login(QStringLiteral("Anna"), QString::fromLatin1(morvek::test::HashPassword)));
    // The page follows the language environment, so it is destroyed before that is reset. The
    // reset in TearDown() then finds no page and does nothing.
    page.reset();
    LngUnit::resetEnvironment();
}

// The notice that no user exists yet is wrapped anew when the window is made narrower: none of its labels reaches past
// the login box, where its lines stayed as wide as they were and were cut off.
TEST_F(FrameLoginTest, TheNoticeWrapsAnewInANarrowerWindow)
{
    const morvek::test::ScopedLanguage language(langGerman, langEnglish);
    ASSERT_TRUE(language.loaded());
    deactivateAllUsers();
    page->resize(1250, 700);
    page->show();
    page->startLoginBox();
    auto* notice = page->findChild<QWidget*>(QStringLiteral("NoticePanel"));
    ASSERT_NE(notice, nullptr);
    ASSERT_TRUE(notice->isVisibleTo(page.get()));
    // Finds the right edge of the label reaching furthest, in the login box's own coordinates, so
    // that it can be compared directly with the width of the box. mapTo() requires the box to be
    // an ancestor of the label.
    const auto widest = [&] {
        int right = 0;
        for (QLabel* label : notice->findChildren<QLabel*>())
            right = std::max(right, label->mapTo(page->LoginGroupBox, QPoint(label->width(), 0)).x());
        return right;
    };
    const int wide = widest();
    for (const int width : {780, 1250}) {
        SCOPED_TRACE(width);
        page->resize(width, 700);
        // Lets the pending layout work of the resize take place; without it the labels could be
        // measured at their former width.
        QApplication::processEvents();
        EXPECT_LE(widest(), page->LoginGroupBox->width());
        EXPECT_TRUE(notice->isVisibleTo(page.get()));
    }
    // The same edge as at the start shows that the lines are wrapped from the full text each time
    // and do not keep the breaks of the narrow window.
    EXPECT_EQ(widest(), wide) << "wrapped as at first when wide again";
    page->hide();
}

TEST_F(FrameLoginTest, TheFirstPasswordCanBeSetOnlyWhileNobodyHasOne)
{
    page->startLoginBox();
    m_ui->dialogs.clear();
    // Other active users still hold passwords here, so Dora is refused with one message and is not
    // even asked for a new password.
    EXPECT_FALSE(login(QStringLiteral("Dora"), QString()));
    ASSERT_EQ(m_ui->dialogs.shown().size(), 1);
    EXPECT_TRUE(m_ui->dialogs.lastText().contains(QString::fromUtf8("kein Passwort")))
        << "an administrator must set one";
    EXPECT_TRUE(m_ui->dialogs.asked().isEmpty());

    // A file where no active user holds a password: Dora may set hers and go on.
    keepOnlyDora();
    page->startLoginBox();
    // The queued inputs answer the prompts in order, two for each attempt: the new password and
    // its repetition. The first attempt uses up "erst-1" and "erst-2" and fails, the second gets
    // two equal entries and logs in, which makes at least four prompts in all.
    m_ui->dialogs.queueInput(QStringLiteral("erst-1"));
    m_ui->dialogs.queueInput(QStringLiteral("erst-2"));
    EXPECT_FALSE(login(QStringLiteral("Dora"), QString())) << "the two entries differ";
    const int64_t dora = idOf(User, QStringLiteral("Dora"));
    m_ui->dialogs.queueInput(QStringLiteral("erst-1"));
    m_ui->dialogs.queueInput(QStringLiteral("erst-1"));
    EXPECT_TRUE(login(QStringLiteral("Dora"), QString()));
    ASSERT_GE(m_ui->dialogs.asked().size(), 4);
    EXPECT_TRUE(m_ui->dialogs.asked().last().password);
    EXPECT_TRUE(UnitMorvek100::checkUserPassword(dora, QStringLiteral("erst-1")));
    page->startLoginBox();
    EXPECT_FALSE(login(QStringLiteral("Dora"), QString())) << "now the password is needed";
}

// The login takes the entry without surrounding blanks; a first password typed with them must still open.
TEST_F(FrameLoginTest, AFirstPasswordWithBlanksAroundItLogsIn)
{
    keepOnlyDora();
    page->startLoginBox();
    // The two entries differ only in the blanks around them and must still count as equal, or the
    // login would be refused as in the test before.
    m_ui->dialogs.queueInput(QStringLiteral(" erst-1\t"));
    m_ui->dialogs.queueInput(QStringLiteral("erst-1 "));
    ASSERT_TRUE(login(QStringLiteral("Dora"), QString()));
    const int64_t dora = idOf(User, QStringLiteral("Dora"));
    for (const char* entry : {"erst-1", " erst-1\t", "  erst-1"}) {
        RunStateUnit::runState() = TRunState();
        page->startLoginBox();
        EXPECT_TRUE(login(QStringLiteral("Dora"), QString::fromLatin1(entry))) << entry;
    }
    EXPECT_TRUE(UnitMorvek100::checkUserPassword(dora, QStringLiteral(" erst-1 ")));
    // Only blanks at the ends are ignored; one inside the password makes it a different password.
    EXPECT_FALSE(UnitMorvek100::checkUserPassword(dora, QStringLiteral("erst -1")));
}

TEST_F(FrameLoginTest, AutomaticLoginTokenWorksOnce)
{
    const int64_t carla = idOf(User, QStringLiteral("Carla"));
    // The payload has three parts separated by semicolons. The first is the user's id and the last
    // an optional user record, left empty here.
    const QString t = token(QByteArray::number(carla) + ";;");
    setArguments({QStringLiteral("autoLogin=") + t});
    page->startLoginBox();
    EXPECT_EQ(page->LoginNameCombo->currentText(), QStringLiteral("Carla"));
    EXPECT_TRUE(page->autoLoginPending());
    // startLoginBox() only leaves the automatic login pending; it takes place later from the event
    // loop, so the test has to let events run until the callback has counted it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return loginDone == 1; }, 2000));
    EXPECT_EQ(RunStateUnit::runState().LoggedUserId, carla);
    EXPECT_FALSE(page->autoLoginPending());
    EXPECT_EQ(db().state(), TMiniDB::StateNormal) << "saving stays on without a carried record";

    // The same token again: already used.
    m_ui->dialogs.clear();
    page->startLoginBox();
    // Gives a pending login time to run. Checked at once, the unchanged count would prove nothing,
    // since a login that did get accepted would not have happened yet.
    QTest::qWait(20);
    EXPECT_EQ(loginDone, 1);
    ASSERT_FALSE(m_ui->dialogs.shown().isEmpty());
    EXPECT_EQ(m_ui->dialogs.shown().first().text, QStringLiteral("Login failed"));
    EXPECT_EQ(m_ui->dialogs.shown().first().caption, QStringLiteral("Error"));
}

TEST_F(FrameLoginTest, UnusableAutomaticLoginsFail)
{
    const int64_t anna = idOf(User, QStringLiteral("Anna"));
    const QString expired = token(QByteArray::number(anna) + ";;", 1000);
    // Two seconds pass for a token that lives one. The next token is written after the clock was
    // moved, so it is still fresh and can be refused only for its file mode.
    m_ui->clock.setNow(m_ui->clock.now().addSecs(2));
    const QString loose = token(QByteArray::number(anna) + ";;");
    // Mode 0644 lets the group and others read the token's file, which alone must make it
    // unusable.
    ASSERT_EQ(::chmod(QFile::encodeName(platform::HandoverToken::folder() + loose + QStringLiteral(".tok")).constData(),
                      0644),
              0);
    // The id followed by a protected password, given directly as the argument instead of through a
    // token, must be refused like the other values.
    const QByteArray protectedPw = StringCodecUnit::encodeProtectedField(static_cast<uint32_t>(anna), "pw", false);
    const QStringList values{expired, loose,
                             QString::number(anna) + QStringLiteral(";") + QString::fromLatin1(protectedPw),
                             QStringLiteral("nonsense")};
    for (const QString& value : values) {
        m_ui->dialogs.clear();
        setArguments({QStringLiteral("autoLogin=") + value});
        page->startLoginBox();
        QTest::qWait(20);
        EXPECT_EQ(loginDone, 0) << value.toStdString();
        ASSERT_FALSE(m_ui->dialogs.shown().isEmpty()) << value.toStdString();
        EXPECT_EQ(m_ui->dialogs.shown().first().text, QStringLiteral("Login failed")) << value.toStdString();
        EXPECT_EQ(terminated, 0);
    }
    // An unattended import asks nobody: the failure is logged and the program ends.
    const QString errorLog = m_dir.path() + QStringLiteral("/errors.log");
    const QString oldLog = UnitMorvek100::ErrorLogPath;
    UnitMorvek100::ErrorLogPath = errorLog;
    m_ui->dialogs.clear();
    setArguments({QStringLiteral("autoLogin=nonsense"), QStringLiteral("autoImport=x")});
    page->startLoginBox();
    // No events are run before this check, so the failure has to be handled within startLoginBox()
    // itself.
    EXPECT_EQ(terminated, 1) << "with an automatic import the program ends";
    EXPECT_TRUE(m_ui->dialogs.shown().isEmpty()) << m_ui->dialogs.lastText().toStdString();
    EXPECT_TRUE(morvek::test::readFile(errorLog).contains("\tError\tLogin failed\t"));
    // The path is global and later tests would log to this one's folder. The checks above are
    // expectations and not assertions, so a failure there still reaches this line.
    UnitMorvek100::ErrorLogPath = oldLog;
}

// A time travel started while nobody with a name was logged in hands on nobody (0): where no user has a name, the
// past state logs in as its login page says a click on OK does, without a word; where one has, nobody is not him.
TEST_F(FrameLoginTest, ATimeTravelOfNobodyLogsInWhereNoUserHasAName)
{
    page->startLoginBox();
    const QString named = page->LoginNameCombo->currentText();
    ASSERT_FALSE(named.isEmpty());
    m_ui->dialogs.clear();
    // Id 0 stands for nobody. The file still has named users, so the login must fail and not fall
    // back to the name preselected in the box.
    setArguments({QStringLiteral("autoLogin=") + token("0;;")});
    page->startLoginBox();
    QTest::qWait(20);
    EXPECT_EQ(loginDone, 0) << "nobody logged in as " << named.toStdString();
    ASSERT_FALSE(m_ui->dialogs.shown().isEmpty());
    EXPECT_EQ(m_ui->dialogs.shown().first().text, QStringLiteral("Login failed"));

    deactivateAllUsers();
    m_ui->dialogs.clear();
    // A token works only once, so the second attempt needs a new one with the same payload.
    setArguments({QStringLiteral("autoLogin=") + token("0;;")});
    page->startLoginBox();
    ASSERT_TRUE(QTest::qWaitFor([&] { return loginDone == 1; }, 2000)) << m_ui->dialogs.lastText().toStdString();
    EXPECT_TRUE(m_ui->dialogs.shown().isEmpty()) << m_ui->dialogs.lastText().toStdString();
    EXPECT_EQ(RunStateUnit::runState().LoggedUserId, 0);
    EXPECT_TRUE(RunStateUnit::runState().LoggedIn);
}

TEST_F(FrameLoginTest, ACarriedUserRecordIsUsedOnlyWithSavingOff)
{
    // An id beyond the last one given out, so the user cannot be found in the file and can come
    // only from the record carried in the token.
    const int64_t ghost = db().lastId() + 5;
    const QByteArray line =
        "i=" + QByteArray::number(ghost) + ",c=1,n=" + MiniDBUnit::encodeStoredValue(QStringLiteral("Gast"));
    // The record is encoded with the id of the user it describes, the same id that opens the
    // payload. It is a plain store line with id, class and name.
    const QByteArray record = StringCodecUnit::encodeProtectedField(static_cast<uint32_t>(ghost), line, true);
    setArguments({QStringLiteral("autoLogin=") + token(QByteArray::number(ghost) + ";;" + record)});
    page->startLoginBox();
    ASSERT_TRUE(QTest::qWaitFor([&] { return loginDone == 1; }, 2000));
    EXPECT_EQ(RunStateUnit::runState().LoggedUserId, ghost);
    // Compare AutomaticLoginTokenWorksOnce, where no record is carried and the state stays normal:
    // a user brought in from outside the file turns saving off.
    EXPECT_EQ(db().state(), TMiniDB::StateNoSave);
}

TEST_F(FrameLoginTest, ShowMsgIsPlainTextAndBadBase64ShowsNothing)
{
    setArguments({QStringLiteral("ShowMsg=") + QString::fromLatin1(QByteArray("<b>Hallo</b> Welt").toBase64())});
    page->startLoginBox();
    ASSERT_EQ(m_ui->dialogs.shown().size(), 1);
    EXPECT_EQ(m_ui->dialogs.lastText(), QStringLiteral("<b>Hallo</b> Welt"));
    m_ui->dialogs.clear();
    setArguments({QStringLiteral("ShowMsg=%%nicht base64%%")});
    page->startLoginBox();
    EXPECT_TRUE(m_ui->dialogs.shown().isEmpty());
    setArguments({QStringLiteral("ShowMsg=SGFsbG8")}); // missing padding is added
    page->startLoginBox();
    EXPECT_EQ(m_ui->dialogs.lastText(), QStringLiteral("Hallo"));

    // The login box again (after a sandbox and its logout) does not tell the start's message twice.
    m_ui->dialogs.clear();
    // The argument is still set, but the message has been shown once already. Only setArguments(),
    // as used above, brings a message to be told anew.
    page->prepareLogin();
    page->startLoginBox();
    EXPECT_TRUE(m_ui->dialogs.shown().isEmpty()) << m_ui->dialogs.lastText().toStdString();
}

TEST_F(FrameLoginTest, ClientChoicePreselectsTheLastClientAndRowZeroNeverChooses)
{
    MandantUnit::dataRoot() = folder() + QLatin1Char('/');
    MandantUnit::explicitRegisterFile().clear();
    ASSERT_TRUE(writeClientsRegister(
        {{QStringLiteral("Nord"), QStringLiteral("Werk Nord")}, {QStringLiteral("Sued"), QStringLiteral("Werk Süd")}}));
    QString key;
    MandantUnit::loadClientsRegister();
    ASSERT_GE(MandantUnit::clientsRegister().size(), 3u);
    // The position is looked up and not assumed. Entry 0 is the title row, so the search starts at
    // 1, and the index found is also the client's row in the grid, as the check of the preselected
    // row shows.
    const int sued = [] {
        for (size_t i = 1; i < MandantUnit::clientsRegister().size(); ++i)
            if (MandantUnit::clientsRegister()[i].name == QStringLiteral("Sued"))
                return static_cast<int>(i);
        return -1;
    }();
    ASSERT_GT(sued, 0);
    MandantUnit::clientKey(key, &MandantUnit::clientsRegister()[static_cast<size_t>(sued)]);
    // Stored in the form clientKey() makes of the client, which is what prepareLogin() must
    // recognise to preselect the row.
    ASSERT_TRUE(RegistryUnit::writeRegString(false, QStringLiteral("LastSubscriber"), key));

    int chosen = 0;
    page->setOnClientChosen([&] { ++chosen; });
    EXPECT_EQ(page->prepareLogin(), 9);
    EXPECT_TRUE(page->clientChoiceShown());
    EXPECT_TRUE(page->LoginGroupBox->isHidden());
    EXPECT_EQ(page->MandantGrid->row(), sued);
    page->MandantGrid->setRow(0);
    page->MandantGridDblClick();
    EXPECT_EQ(chosen, 0) << "the title row never chooses";
    page->MandantGrid->setRow(sued);
    page->MandantSelectBtn->click();
    EXPECT_EQ(chosen, 1);
    ASSERT_TRUE(MandantUnit::currentClient().has_value());
    EXPECT_EQ(MandantUnit::currentClient()->name, QStringLiteral("Sued"));

    for (const char* arg : {"datafile=x.vdb", "datapath=/tmp"}) {
        setArguments({QString::fromLatin1(arg)});
        EXPECT_EQ(page->prepareLogin(), 20) << arg << ": the register is not read";
    }
    // An automatic import has nobody in front of it to pick a client, so with several to choose
    // from the start cannot go on and says why.
    setArguments({QStringLiteral("autoLogin=x"), QStringLiteral("autoImport=y")});
    m_ui->dialogs.clear();
    EXPECT_EQ(page->prepareLogin(), 14);
    EXPECT_EQ(m_ui->dialogs.lastText(), QStringLiteral("Login incomplete: database selection required"));
}

TEST_F(FrameLoginTest, TheClientListSpeaksTheLanguageItIsSwitchedTo)
{
    MandantUnit::dataRoot() = folder() + QLatin1Char('/');
    MandantUnit::explicitRegisterFile().clear();
    ASSERT_TRUE(writeClientsRegister({{QStringLiteral("Nord"), QStringLiteral("Werk Nord")}}));
    ASSERT_NE(LngEnv()->loadFile(QStringLiteral(MORVEK_SOURCE_DIR) + "/System/Languages/Morvek.lng"), nullptr);
    // Reads a column from the title row down, without the blanks around the cell texts.
    const auto column = [this](int col) {
        QStringList cells;
        for (int row = 0; row < page->MandantGrid->rowCount(); ++row)
            cells << page->MandantGrid->cell(col, row).trimmed();
        return cells;
    };
    // Shown in English first, then switched as the language menu does.
    LngEnv()->setLanguage(langEnglish, langEnglish);
    UnitMorvek100::refreshVocabulary();
    ASSERT_EQ(page->prepareLogin(), 9);
    EXPECT_EQ(column(1), QStringList({"Title", "Werk Nord", "Original database"}));
    // The row is selected before the switch, so the last check shows that rewriting the list in
    // the other language keeps the user's selection.
    page->MandantGrid->setRow(2);
    LngEnv()->setLanguage(langGerman, langEnglish);
    UnitMorvek100::refreshVocabulary();
    page->translateTexts();
    // Only the headings and the entry for the original database change with the language; the
    // clients' own names and titles come from the register and stay as they are.
    EXPECT_EQ(column(0), QStringList({"Kennung", "Nord", ""}));
    EXPECT_EQ(column(1), QStringList({"Titel", "Werk Nord", "Original-Datenbank"}));
    EXPECT_EQ(page->MandantGrid->row(), 2);
    page.reset();
    LngUnit::resetEnvironment();
    // The vocabulary was last filled with German words from the loaded file; refreshing it after
    // the reset keeps them from reaching later tests.
    UnitMorvek100::refreshVocabulary();
}

TEST_F(FrameLoginTest, LanguageFileHoldsThePagesTexts)
{
    ASSERT_NE(LngEnv()->loadFile(QStringLiteral(MORVEK_SOURCE_DIR) + "/System/Languages/Morvek.lng"), nullptr);
    for (uint8_t lang : {langGerman, langEnglish}) {
        LngEnv()->setLanguage(lang, langEnglish);
        // The page asks for its texts by these numbers, so an id without a text would leave a gap
        // on the page instead of causing an error.
        for (int id : {29, 66, 79, 81, 82, 120, 121, 122, 123, 124, 125, 126, 127, 267})
            EXPECT_FALSE(LngUnit::lngTextById(id).isEmpty()) << id << " in " << int(lang);
    }
    // English is the last language of the loop and therefore still the current one here.
    EXPECT_EQ(LngUnit::lngTextById(267), QStringLiteral("all companies"));
    page.reset();
    LngUnit::resetEnvironment();
}

TEST_F(FrameLoginTest, TheInformationTextSaysAClickSufficesOnlyWhileNoUserExists)
{
    ASSERT_NE(LngEnv()->loadFile(QStringLiteral(MORVEK_SOURCE_DIR) + "/System/Languages/Morvek.lng"), nullptr);
    LngEnv()->setLanguage(langGerman, langEnglish);
    // Line breaks and repeated blanks are reduced to single blanks here and in the text gathered
    // below, so the comparison does not depend on how the labels wrap the hint.
    const QString hint = LngUnit::lngTextById(122).simplified();
    ASSERT_FALSE(hint.isEmpty());
    const auto info = [this] {
        QString text;
        for (const QLabel* l : page->LogoPanel->findChildren<QLabel*>())
            text += l->text() + QLatin1Char(' ');
        return text.simplified();
    };
    page->prepareLogin();
    page->startLoginBox();
    EXPECT_FALSE(info().contains(hint)) << "the file has users";
    deactivateAllUsers();
    page->startLoginBox();
    EXPECT_TRUE(info().contains(hint)) << info().toStdString();
    page.reset();
    LngUnit::resetEnvironment();
}

TEST_F(FrameLoginTest, CaptionsSpeakTheProgramsLanguage)
{
    ASSERT_NE(LngEnv()->loadFile(QStringLiteral(MORVEK_SOURCE_DIR) + "/System/Languages/Morvek.lng"), nullptr);
    LngEnv()->setLanguage(langEnglish, langEnglish);
    EXPECT_EQ(page->UsernameLabel->text(), QStringLiteral("User:"));
    EXPECT_EQ(page->PwLabel->text(), QStringLiteral("Password:"));
    EXPECT_EQ(page->LoginGroupBox->title().trimmed(), QStringLiteral("User login"));
    EXPECT_EQ(page->MandantPanel->title().trimmed(), QStringLiteral("Client selection"));
    // No call of translateTexts() follows: the captions have to change by themselves as soon as
    // the language does.
    LngEnv()->setLanguage(langGerman, langEnglish);
    EXPECT_EQ(page->UsernameLabel->text(), QStringLiteral("Benutzer:"));
    page.reset();
    LngUnit::resetEnvironment();
}

TEST_F(FrameLoginTest, Pictures)
{
    const QString shots = qEnvironmentVariable("MORVEK_SCREENSHOT_DIR");
    // Without a target folder there is nothing to write; GTEST_SKIP() leaves the test before the
    // store or the language is touched.
    if (shots.isEmpty())
        GTEST_SKIP() << "set MORVEK_SCREENSHOT_DIR to write the pictures";
    ASSERT_NE(LngEnv()->loadFile(QStringLiteral(MORVEK_SOURCE_DIR) + "/System/Languages/Morvek.lng"), nullptr);
    // A data file refused for what stands in its place, named in place of a login.
    db().close();
    for (const auto& [language, code] : {std::pair{langGerman, "de"}, std::pair{langEnglish, "en"}}) {
        LngEnv()->setLanguage(language, langEnglish);
        for (QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
            page->resize(size);
            page->show();
            ASSERT_EQ(page->prepareLogin(), 20);
            page->showDataUnavailable(FileCtrl2::placeRefusalText(folder() + QStringLiteral("/Data.vdb"), false));
            QApplication::processEvents();
            page->grab().save(shots + QStringLiteral("/LoginPage-refused-%1-%2.png").arg(code).arg(size.width()));
        }
    }
    // The pictures that follow show the usual login, which needs the store open again after the
    // refused one.
    ASSERT_TRUE(db().open(folder(), QStringLiteral("Data"), QStringLiteral("Morvek")));
    LngEnv()->setLanguage(langGerman, langEnglish);
    MandantUnit::dataRoot() = folder() + QLatin1Char('/');
    QList<std::pair<QString, QString>> clients;
    for (const char* name : {"Nord", "Sued", "Verwaltung"})
        clients.append({QString::fromLatin1(name), QStringLiteral("Werk ") + QString::fromLatin1(name)});
    ASSERT_TRUE(writeClientsRegister(clients));
    page->setBackupHintWanted(true);
    for (QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        page->resize(size);
        page->show();
        // The client choice is taken first and the login box after it. In the second round this
        // call also leads the page back from the login box to the choice.
        EXPECT_EQ(page->prepareLogin(), 9);
        QApplication::processEvents();
        page->grab().save(shots + QStringLiteral("/LoginPage-clients-%1.png").arg(size.width()));
        page->startLoginBox();
        QApplication::processEvents();
        page->grab().save(shots + QStringLiteral("/LoginPage-%1.png").arg(size.width()));
    }
    page.reset();
    LngUnit::resetEnvironment();
}
