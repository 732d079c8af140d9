/*
 * Exercises the users page, its rights window and its restrictions window against a store on disk,
 * and checks what reaches the record, the data file, the history and the message boxes. The
 * fixture makes Anna the logged-in user and prepares a page; a test then either works the page's
 * fields and buttons or hands a TUserChange straight to the store through save(). Rights chosen in
 * an edit wait in the page's pending() until Save, while restrictions are written by their own
 * window at once. Run state, the current user's rights, the locking system names and the clients
 * register are global, so some tests put them back at the end. Modal windows block the click that
 * opens them, so the code that works them has to be armed beforehand with whenShown.
 */
#include "foundation/LngUnit.h"
#include "pages/AuthorisationsFormUnit.h"
#include "pages/DisallowFormUnit.h"
#include "pages/FrameUsersLogic.h"
#include "pages/FrameUsersUnit.h"
#include "pages/ListingFrameUnit.h"
#include "platform/Dialogs.h"
#include "store/MandantUnit.h"
#include "store/RunStateUnit.h"
#include "store/UnitMorvek100/LockingSystems.h"
#include "store/UnitMorvek100/Passwords.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/ItemLockUnit.h"
#include "store/UserAuthUnit.h"
#include "tests/pages/PagesTestSupport.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/ScopedLanguage.h"
#include "tests/support/StoreWorker.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QtTest/qtestspontaneevent.h>
#include <algorithm>
#include <functional>

using morvek::test::PagesFixture;
using UserAuthUnit::TUserChange;
using UserAuthUnit::TUserSaveResult;

namespace {

// The class number under which user records are looked up; a deleted user still reports it.
constexpr int UserClass = 1;

// Fills every right with one value and then applies the exceptions, so a test names just the
// rights it cares about. rightsWith(UaNo, {{UserCanEditPersons, UaAssignedCabinet}}) denies
// everything but persons, which is limited to the assigned cabinets. The slot
// UserCan_Last_AllesVerboten is put back to UaNotDef after the fill, so the common value does not
// leak into it.
TUserAuthArray rightsWith(TUserAuthorisation all,
                          std::initializer_list<std::pair<TUserAuthIndex, TUserAuthorisation>> set = {})
{
    TUserAuthArray r;
    r.fill(all);
    r[UserCan_Last_AllesVerboten] = UaNotDef;
    for (const auto& [index, value] : set)
        r[static_cast<size_t>(index)] = value;
    return r;
}

class FrameUsersTest : public PagesFixture
{
protected:
    // The base fixture comes first because idOf and db() rest on it. Anna becomes the logged-in
    // user before the page is built, so in the tests her record is the user's own and Bernd's is
    // somebody else's.
    void SetUp() override
    {
        PagesFixture::SetUp();
        anna = idOf(UserClass, QStringLiteral("Anna"));
        bernd = idOf(UserClass, QStringLiteral("Bernd"));
        RunStateUnit::runState().LoggedUserId = anna;
        page = std::make_unique<TFrameUsers>();
        page->resize(1280, 800);
        page->initPage();
        page->refreshPage();
    }
    void TearDown() override
    {
        // The page is destroyed while the base fixture's store still exists.
        page.reset();
        PagesFixture::TearDown();
    }
    // The store change as the page hands it over, under write access.
    TUserSaveResult save(TUserChange& change)
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        // EXPECT and not ASSERT, because an ASSERT can only return from a function without a
        // result.
        EXPECT_TRUE(access.granted());
        return UserAuthUnit::saveUser(db(), access.ticket(), change);
    }
    TUserChange changeOf(int64_t id)
    {
        // Starts from the stored name, nice name and remark, so saving the change alters nothing
        // but what the test sets afterwards. Password, rights and restrictions stay untouched,
        // which the store treats differently from an assigned empty value.
        TUserChange c;
        c.userId = id;
        c.name = db().getName(id);
        c.niceName = db().getValue(id, "nice");
        c.remark = db().getValue(id, "r");
        return c;
    }
    QByteArray recordText(int64_t id)
    {
        // The whole record as one text: comparing it before and after shows a change to any field
        // in it, not just to the ones a test thought of.
        QByteArray text;
        db().getRecordText(id, false, text);
        return text;
    }
    // Gives every right to Anna alone, so the rights are in use and she is the last holder.
    void annaOnlyAdmin()
    {
        // A failed ASSERT in here leaves this helper but not the calling test, which would go on
        // with the rights half set.
        ASSERT_TRUE(UserAuthUnit::storeUserAuths(db(), anna, rightsWith(UaYesAll)));
        ASSERT_TRUE(UserAuthUnit::storeUserAuths(db(), bernd, rightsWith(UaNo)));
        ASSERT_TRUE(db().saveDB());
        RunStateUnit::runState().RightsInUse = true;
    }

    // The field as the data file holds it, read by a store of its own.
    QByteArray onDisk(int64_t id, const char* key)
    {
        // A second store opened on the same folder sees what was really written; a value still
        // waiting in the memory of db() does not show up here.
        TMiniDB file;
        EXPECT_TRUE(file.open(folder(), QStringLiteral("Data"), QStringLiteral("Morvek")));
        return file.getValue(id, key);
    }
    bool lockHeld(int64_t id)
    {
        const TItemsLock* locks = db().itemLocks();
        // The own locks come as one comma-separated text. Splitting it compares whole ids, so 12
        // is not found in "112,7". Without a lock object nothing is held.
        return locks && locks->ownItems().split(',').contains(QByteArray::number(static_cast<qint64>(id)));
    }
    // The first visible building of the restrictions window hidden with the mouse: its row clicked, "Sperren"
    // pressed. Its id.
    static int64_t hideFirstBuilding(TDisallowForm* form)
    {
        // Gives 0 when there is no building to hide, which the callers check for, since the later
        // comparisons would mean nothing then.
        QListWidget* all = form->AllBox2;
        if (all->count() == 0)
            return 0;
        // Read before the button is pressed, because afterwards the entry has left this list and
        // row 0 is another building.
        const int64_t id = all->item(0)->data(Qt::UserRole).toLongLong();
        // Item views take their mouse events in the viewport, and visualItemRect is given in
        // viewport coordinates, so the click goes there and not to the list itself.
        QTest::mouseClick(all->viewport(), Qt::LeftButton, {}, all->visualItemRect(all->item(0)).center());
        QTest::mouseClick(form->DisallowBtn2, Qt::LeftButton);
        return id;
    }

    // Built anew for each test in SetUp.
    std::unique_ptr<TFrameUsers> page;
    int64_t anna = 0, bernd = 0;
};

// Runs action on the modal window of type W once it is the one shown; the watch ends with that.
template <typename W> void whenShown(std::function<void(W*)> action)
{
    // A modal window's exec() does not return until the window closes, so code after the opening
    // click comes too late to work it. The timer keeps firing inside that inner event loop and
    // looks for the window every 10 ms. Arm it before the click that opens the window; calls may
    // be nested, as an action can arm the next one for a window it opens itself.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        if (auto* window = qobject_cast<W*>(QApplication::activeModalWidget())) {
            timer->stop();
            // The timer is still emitting its signal here, so it must not be deleted directly. The
            // deferred deletion waits until control is back in the event loop that delivered the
            // timeout, which keeps the captured action alive while it runs, even if it opens
            // another modal window.
            timer->deleteLater();
            action(window);
        }
    });
    timer->start();
}

} // namespace

// Runs pairs of password fields through checkPassword. In the policy the fourth number asks for
// digits: with 1, "abc" is rejected and "ab1" accepted. The fifth asks for other signs, which an
// umlaut satisfies. Empty fields and a trailing space are rejected even under an empty policy.
TEST(UsersLogicTest, PasswordFieldsAreCheckedAgainstThePolicy)
{
    const QString placeholder = UsersLogic::passwordPlaceholder();
    // Five control characters U+000F. Found in both fields they mean that the password was not
    // touched, which is the first case below.
    EXPECT_EQ(placeholder, QString(5, QChar(15)));
    struct Case
    {
        QString first, second;
        UsersLogic::TPasswordPolicy policy;
        UsersLogic::TPasswordCheck expected;
    };
    using C = UsersLogic::TPasswordCheck;
    const Case cases[] = {
        {placeholder, placeholder, {}, C::Unchanged},
        {QStringLiteral(" abc"), QStringLiteral(" abc"), {3, 0, 0, 0, 0}, C::Rejected},
        {QStringLiteral("abc "), QStringLiteral("abc "), {}, C::Rejected},
        {QString(), QString(), {}, C::Rejected},
        {QStringLiteral("abc"), QStringLiteral("abc"), {0, 0, 0, 1, 0}, C::Rejected},
        {QStringLiteral("ab1"), QStringLiteral("ab1"), {0, 0, 0, 1, 0}, C::NewPassword},
        {QStringLiteral("ab1"), QStringLiteral("ab2"), {}, C::Mismatch},
        // a unit above U+00FF is lower-case letter, capital and other sign at once
        {QString::fromUtf8("Ā"), QString::fromUtf8("Ā"), {1, 1, 1, 0, 1}, C::NewPassword},
        // an umlaut is only an other sign
        {QString::fromUtf8("ä"), QString::fromUtf8("ä"), {0, 0, 0, 0, 1}, C::NewPassword},
        {QString::fromUtf8("ä"), QString::fromUtf8("ä"), {0, 1, 0, 0, 0}, C::Rejected},
    };
    for (const Case& c : cases) {
        QString password;
        EXPECT_EQ(UsersLogic::checkPassword(c.first, c.second, c.policy, password), c.expected)
            << c.first.toStdString();
        // The password is handed out for NewPassword alone; for Unchanged, Mismatch and Rejected
        // it stays empty, so a caller cannot store a refused one by mistake.
        EXPECT_EQ(password.isEmpty(), c.expected != C::NewPassword);
    }
}

// Covers the numbers behind the rights window's combo boxes: 0 is no selection, 1 "Nein", 2 "Ja"
// and 3 the assigned cabinets. The second argument of comboValues tells whether other users have
// rights, and decides what a user without stored rights is shown.
TEST(UsersLogicTest, RightsComboValuesAndChoices)
{
    const auto all2 = UsersLogic::comboValues(std::nullopt, false);
    for (int v : all2)
        EXPECT_EQ(v, 2); // nobody has rights yet: everything "Ja"
    for (int v : UsersLogic::comboValues(std::nullopt, true))
        EXPECT_EQ(v, 0); // others have rights: no selection
    const auto stored = UsersLogic::comboValues(rightsWith(UaNo, {{UserCanEditPersons, UaAssignedCabinet}}), true);
    // Persons is the first combo, so its UaAssignedCabinet appears here as 3, while the fifth
    // combo shows the UaNo given to the rest as 1.
    EXPECT_EQ(stored[0], 3);
    EXPECT_EQ(stored[4], 1);
    EXPECT_EQ(UsersLogic::comboChoices(1, 3).size(), 3); // a two-choice right holding 3 offers three
    EXPECT_EQ(UsersLogic::comboChoices(1, 2).size(), 2);
    // The right numbered 6 offers the third choice even while it holds 1, unlike right 1, which
    // offers it only for a stored 3.
    EXPECT_EQ(UsersLogic::comboChoices(6, 1).size(), 3);
}

// If Save or Abort appeared where New, Edit or Delete had been, the second click of a double click
// would end the edit just begun. The page is shown and its events processed on both sides of
// startEdit, because the layout has to settle before the geometry is read.
TEST_F(FrameUsersTest, SaveAndAbortNeverStandWhereABrowseButtonStood)
{
    page->show();
    page->showUser(bernd);
    QApplication::processEvents();
    QList<QRect> browse;
    for (QWidget* b : {page->UserNewBtn, page->UserEdBtn, page->UserKillBtn})
        browse << b->geometry();
    ASSERT_TRUE(page->startEdit());
    QApplication::processEvents();
    for (QWidget* b : {page->UserSaveBtn, page->UserCancelBtn})
        for (const QRect& r : browse)
            EXPECT_FALSE(b->geometry().intersects(r)) << b->objectName().toStdString();
    page->hide();
}

// Goes past the page to check that the store itself enforces the rights. Without UserCanEditUsers
// Anna may still change her own name, but not her rights or restrictions, nor another user, nor
// may she create or delete one.
TEST_F(FrameUsersTest, StoreRefusesWritesWithoutTheRight)
{
    UserAuthUnit::CurrentUserAuth().setAll(UaYesAll);
    // Taken away after setAll, which would otherwise grant it again.
    UserAuthUnit::CurrentUserAuth().rights[UserCanEditUsers] = UaNo;
    const QByteArray annaBefore = recordText(anna);
    const QByteArray berndBefore = recordText(bernd);
    struct Case
    {
        const char* what;
        std::function<void(TUserChange&)> edit;
        int64_t user;
        TUserSaveResult expected;
    };
    // The order matters little to the denied cases: changeOf reads the record anew, so after the
    // first case they carry "Anna B" and differ from the store just in their own field.
    const Case cases[] = {
        {"own name", [](TUserChange& c) { c.name = "Anna B"; }, anna, TUserSaveResult::Saved},
        {"own rights", [](TUserChange& c) { c.rights = rightsWith(UaYesAll); }, anna, TUserSaveResult::Denied},
        {"own saco", [](TUserChange& c) { c.onlyAssignedCabinets = true; }, anna, TUserSaveResult::Denied},
        {"own cnvb", [](TUserChange& c) { c.hiddenBuildings = "9"; }, anna, TUserSaveResult::Denied},
        {"other user", [](TUserChange& c) { c.niceName = "x"; }, bernd, TUserSaveResult::Denied},
        {"new user", [](TUserChange& c) { c.name = "Zora"; }, 0, TUserSaveResult::Denied},
    };
    for (const Case& c : cases) {
        // User 0 stands for a new user and starts from an empty change, as there is no record to
        // read.
        TUserChange change = c.user ? changeOf(c.user) : TUserChange();
        c.edit(change);
        EXPECT_EQ(save(change), c.expected) << c.what;
    }
    EXPECT_EQ(db().getName(anna), "Anna B");
    EXPECT_TRUE(db().getValue(anna, "rg").isEmpty());
    EXPECT_TRUE(db().getValue(anna, "saco").isEmpty());
    EXPECT_EQ(recordText(bernd), berndBefore);
    EXPECT_EQ(db().findByName("Zora", UserClass, 0), 0);
    // The one permitted change did land, which also shows that recordText reacts to a change and
    // that Bernd's equal texts above mean something.
    EXPECT_NE(recordText(anna), annaBefore);
    TWriteAccess access(db(), ProgramOwnWrite);
    EXPECT_EQ(UserAuthUnit::deleteUser(db(), access.ticket(), bernd), TUserSaveResult::Denied);
    EXPECT_TRUE(db().isActive(bernd));
}

// Editing users and changing the settings are guarded separately, each with its own result. With
// Anna as the sole holder of both, giving up either or deleting her is refused and her record
// stays as it was, byte for byte.
TEST_F(FrameUsersTest, TheLastAdministrationRightIsNeverSavedAway)
{
    annaOnlyAdmin();
    const QByteArray before = recordText(anna);
    TUserChange noUsers = changeOf(anna);
    noUsers.rights = rightsWith(UaYesAll, {{UserCanEditUsers, UaNo}});
    EXPECT_EQ(save(noUsers), TUserSaveResult::LastUsersRight);
    TUserChange noSettings = changeOf(anna);
    noSettings.rights = rightsWith(UaYesAll, {{UserCanSettings, UaNo}});
    EXPECT_EQ(save(noSettings), TUserSaveResult::LastSettingsRight);
    {
        // The block ends this write access before the following save() calls take their own.
        TWriteAccess access(db(), ProgramOwnWrite);
        EXPECT_EQ(UserAuthUnit::deleteUser(db(), access.ticket(), anna), TUserSaveResult::LastUsersRight);
    }
    EXPECT_EQ(recordText(anna), before);
    EXPECT_TRUE(db().isActive(anna));
    // Once Bernd holds both, Anna may give hers up.
    TUserChange berndAdmin = changeOf(bernd);
    berndAdmin.rights = rightsWith(UaYesAll);
    ASSERT_EQ(save(berndAdmin), TUserSaveResult::Saved);
    // The very change refused above now goes through: the outcome depends on who else holds the
    // right, not on the change.
    EXPECT_EQ(save(noUsers), TUserSaveResult::Saved);
    EXPECT_EQ(UserAuthUnit::storedRightsOf(db(), anna)[UserCanEditUsers], UaNo);
}

// Two things are told apart: setting an empty password is refused, yet a new user may be saved
// with both fields left empty. Such a user has neither pw nor pw2, and the login check fails for
// the empty password too, so having none is not the same as having an empty one.
TEST_F(FrameUsersTest, AnEmptyNewPasswordIsRefusedAndAUserWithoutOneCannotLogIn)
{
    const QByteArray pw2 = db().getValue(anna, "pw2");
    EXPECT_FALSE(UnitMorvek100::setUserPassword(db(), anna, QString()));
    TUserChange change = changeOf(anna);
    // Assigning an empty text counts as asking for a new password; a change whose password was
    // never set, as changeOf returns it, saves without touching it.
    change.password = QString();
    EXPECT_EQ(save(change), TUserSaveResult::EmptyPassword);
    EXPECT_EQ(db().getValue(anna, "pw2"), pw2);

    page->UserNewBtnClick();
    page->UserNameEd->setText(QStringLiteral("Zora"));
    page->UserSaveBtnClick();
    const int64_t zora = db().findByName("Zora", UserClass, 0);
    ASSERT_NE(zora, 0);
    EXPECT_TRUE(db().getValue(zora, "pw").isEmpty());
    EXPECT_TRUE(db().getValue(zora, "pw2").isEmpty());
    EXPECT_FALSE(UnitMorvek100::checkUserPassword(zora, QString()));
}

// Both password fields are left alone, so Save must keep pw and pw2 exactly as stored and not take
// the placeholder for a password.
TEST_F(FrameUsersTest, SavingKeepsThePasswordBehindThePlaceholder)
{
    page->showUser(bernd);
    const QByteArray pw = db().getValue(bernd, "pw"), pw2 = db().getValue(bernd, "pw2");
    ASSERT_TRUE(page->startEdit());
    EXPECT_EQ(page->UserPW1Ed->text(), UsersLogic::passwordPlaceholder());
    // The blanks at both ends are there to be trimmed: the record gets "B. Berndt".
    page->RealNameEd->setText(QStringLiteral("  B. Berndt "));
    page->UserSaveBtnClick();
    EXPECT_EQ(page->editState(), 0);
    EXPECT_EQ(db().getValue(bernd, "pw"), pw);
    EXPECT_EQ(db().getValue(bernd, "pw2"), pw2);
    EXPECT_EQ(db().getValue(bernd, "nice"), "B. Berndt");
}

// In an edit the placeholder stands for the password kept until a key is typed: the field then holds exactly what
// was typed, one dot a character, and that is the password saved.
TEST_F(FrameUsersTest, TypingOverThePlaceholderGivesExactlyThePasswordTyped)
{
    page->show();
    page->showUser(bernd);
    ASSERT_TRUE(page->startEdit());
    const QString typed = QStringLiteral("Bernd-Pass4-16ch");
    for (QLineEdit* field : {page->UserPW1Ed, page->UserPW2Ed}) {
        ASSERT_EQ(field->text(), UsersLogic::passwordPlaceholder()) << field->objectName().toStdString();
        // Clicks near the right edge, behind the placeholder, where typing would append to it. The
        // 16 typed characters must leave 16 shown; with the placeholder's five kept it would be
        // 21.
        QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(field->width() - 4, field->height() / 2));
        QTest::keyClicks(field, typed);
        EXPECT_EQ(field->displayText().size(), typed.size()) << field->objectName().toStdString();
    }
    page->UserSaveBtnClick();
    EXPECT_EQ(page->editState(), 0) << m_ui->dialogs.lastText().toStdString();
    // The dot count cannot show which characters were taken, so the stored password is checked as
    // well.
    EXPECT_TRUE(UnitMorvek100::checkUserPassword(bernd, typed));
}

// A new user's record has to exist before it can be locked, so a refused lock must undo the
// creation. Another process locks the id in advance to force that.
TEST_F(FrameUsersTest, ANewUserWhoseLockIsRefusedLeavesNoUserBehind)
{
    // The next new record gets the number after the last one, which is how the id can be locked
    // before the user exists.
    const int64_t next = db().lastId() + 1;
    morvek::test::StoreWorker holder;
    ASSERT_EQ(
        holder.start(folder(), {QStringLiteral("lock-record"), QString::number(next), QStringLiteral("anna@pc2")}),
        "ready");
    TUserChange change;
    change.name = "Zelda Neu";
    change.password = QStringLiteral("Zelda-Pass4");
    // Not done through save(), because the test still needs the access object after the call, to
    // see what the refusal left behind.
    TWriteAccess access(db(), ProgramOwnWrite);
    ASSERT_TRUE(access.granted());
    EXPECT_EQ(UserAuthUnit::saveUser(db(), access.ticket(), change), TUserSaveResult::LockRefused);
    access.forget();
    EXPECT_FALSE(db().hasWriteAccess()) << "the refusal gives the write access back";
    // The change must not keep the id of the withdrawn record, or a second try would be taken for
    // an edit of an existing user.
    EXPECT_EQ(change.userId, 0);
    // Waits for the other process to end well before the file is read again.
    EXPECT_EQ(holder.finish(), 0);
    TMiniDB saved;
    ASSERT_TRUE(saved.open(folder(), QStringLiteral("Data"), QStringLiteral("Morvek")));
    EXPECT_EQ(saved.findByName("Zelda Neu", UserClass, 0), 0) << "no user without password and rights";
    EXPECT_FALSE(saved.isActive(next));
}

// The page still shows the old remark when another process writes a new one. startEdit has to read
// the record again; otherwise Save would put the old text back over the new one, although the user
// changed only the real name.
TEST_F(FrameUsersTest, ARemarkSavedElsewhereWhileShownSurvivesTheNextEdit)
{
    page->showUser(bernd);
    morvek::test::StoreWorker other;
    ASSERT_EQ(other.start(folder(), {QStringLiteral("set-value"), QString::number(bernd), QStringLiteral("r"),
                                     QStringLiteral("Urlaub-bis-Mai"), QStringLiteral("anna@pc2")}),
              "done");
    // Cleared here so that the count below covers the messages of startEdit alone.
    m_ui->dialogs.clear();
    ASSERT_TRUE(page->startEdit());
    EXPECT_EQ(page->UserRemMemo->toPlainText(), QStringLiteral("Urlaub-bis-Mai"));
    EXPECT_EQ(m_ui->dialogs.shown().size(), 1) << "a short notice says the form changed";
    page->RealNameEd->setText(QStringLiteral("B. Berndt"));
    page->UserSaveBtnClick();
    ASSERT_EQ(page->editState(), 0);
    TMiniDB saved;
    ASSERT_TRUE(saved.open(folder(), QStringLiteral("Data"), QStringLiteral("Morvek")));
    EXPECT_EQ(saved.getValue(bernd, "nice"), "B. Berndt");
    EXPECT_EQ(saved.getValueW(bernd, "r"), QStringLiteral("Urlaub-bis-Mai"));
}

// The counterpart to the test before: the record does change between showing and editing, but in a
// field the form does not show, so no notice may appear.
TEST_F(FrameUsersTest, TheUsersOwnProgramSettingsAreNoChangeOfTheShownRecord)
{
    page->showUser(bernd);
    // The program keeps the user's settings (pages shown, window sizes) in his record as he changes them.
    ASSERT_TRUE(db().setIniValueLocked(bernd, "Pages", "11"));
    m_ui->dialogs.clear();
    ASSERT_TRUE(page->startEdit());
    EXPECT_TRUE(m_ui->dialogs.shown().empty()) << "no other workstation changed the record";
    page->UserCancelBtnClick();
}

// A new user's password fields start empty: what the user types is the password, every character of it shown.
TEST_F(FrameUsersTest, ANewUsersPasswordIsWhatIsTypedIntoEmptyFields)
{
    page->show();
    page->UserNewBtnClick();
    page->UserNameEd->setText(QStringLiteral("Zora"));
    const QString typed = QStringLiteral("Zora-Pass4-16chr");
    // No placeholder to replace here, unlike in an edit, so the 16 characters typed must give 16
    // shown from the first key on.
    for (QLineEdit* field : {page->UserPW1Ed, page->UserPW2Ed}) {
        EXPECT_TRUE(field->text().isEmpty()) << field->objectName().toStdString();
        QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(field->width() - 4, field->height() / 2));
        QTest::keyClicks(field, typed);
        EXPECT_EQ(field->displayText().size(), typed.size()) << field->objectName().toStdString();
    }
    page->UserSaveBtnClick();
    const int64_t zora = db().findByName("Zora", UserClass, 0);
    ASSERT_NE(zora, 0);
    EXPECT_TRUE(UnitMorvek100::checkUserPassword(zora, typed));
}

// Follows a user from creation to login: saved with a password, opened again, given rights and a
// hidden building, saved and loaded as after a login. Anna's rights are set up first so that
// rights are in use and somebody else holds the administration.
TEST_F(FrameUsersTest, ANewUserWithPasswordAndRightsLogsInWithExactlyThose)
{
    annaOnlyAdmin();
    page->UserNewBtnClick();
    page->UserNameEd->setText(QStringLiteral("Zora"));
    page->UserPW1Ed->setText(QStringLiteral("Zora-Pass4"));
    page->UserPW2Ed->setText(QStringLiteral("Zora-Pass4"));
    page->UserSaveBtnClick();
    const int64_t zora = db().findByName("Zora", UserClass, 0);
    ASSERT_NE(zora, 0);
    // After saving, the page stays on the new user, so the startEdit below opens her record.
    EXPECT_EQ(page->currentId(), zora);
    ASSERT_TRUE(page->startEdit());
    // What the rights dialog hands back after OK.
    UsersLogic::TPendingRights& pending = page->pending();
    // pending is a reference into the page, so this assignment replaces running the rights window;
    // Save picks the rights up from there.
    pending.rights = rightsWith(UaNo, {{UserCanEditPersons, UaYesAll}, {UserCanKeyIssue, UaAssignedCabinet}});
    // The restrictions are taken over in their own window.
    {
        TDisallowForm restrictions;
        restrictions.loadFor(zora);
        for (int row = 0; row < restrictions.AllBox2->count(); ++row)
            if (restrictions.AllBox2->item(row)->data(Qt::UserRole).toLongLong() == 9)
                restrictions.AllBox2->setCurrentRow(row);
        // Hides building 9, selected in the loop above; the next line writes it without waiting
        // for the page's Save.
        restrictions.DisallowBtn2Click();
        restrictions.SaveBtnClick();
    }
    // The rights are not written before Save.
    EXPECT_TRUE(db().getValue(zora, "rg").isEmpty());
    page->UserSaveBtnClick();
    // Save has to empty the pending rights, or they would be carried into the next edit.
    EXPECT_FALSE(page->pending().any());
    EXPECT_TRUE(UnitMorvek100::checkUserPassword(zora, QStringLiteral("Zora-Pass4")));
    // One character short of the real password, to show that the whole length counts.
    EXPECT_FALSE(UnitMorvek100::checkUserPassword(zora, QStringLiteral("Zora-Pass")));
    UserAuthUnit::loadRightsAfterLogin(zora);
    // The rights are compared as the program holds them after a login and not as stored text, so
    // writing and reading back are both covered.
    const TUserAuth& auth = UserAuthUnit::CurrentUserAuth();
    EXPECT_EQ(auth.rights[UserCanEditPersons], UaYesAll);
    EXPECT_EQ(auth.rights[UserCanKeyIssue], UaAssignedCabinet);
    EXPECT_EQ(auth.rights[UserCanEditKeys], UaNo);
    EXPECT_TRUE(auth.hiddenBuildings.contains(9));
    const auto lines = historyLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QByteArray& l) { return l.contains("a=New"); }));
}

TEST_F(FrameUsersTest, PageRefusalsWriteNothing)
{
    // Another user's name in other case.
    page->showUser(bernd);
    ASSERT_TRUE(page->startEdit());
    const QByteArray before = recordText(bernd);
    // Differs from "Anna" in case alone and is refused as a duplicate. editState 1 means the edit
    // stays open, so the user can correct the name.
    page->UserNameEd->setText(QStringLiteral("aNNA"));
    page->UserSaveBtnClick();
    EXPECT_EQ(page->editState(), 1);
    EXPECT_EQ(recordText(bernd), before);
    page->UserCancelBtnClick();

    // Another workstation holds the record.
    lockByOtherProcess(bernd);
    EXPECT_FALSE(page->startEdit());
    // The store is asked directly as well: the lock must stop a save even where the page's own
    // check has been bypassed.
    TUserChange change = changeOf(bernd);
    change.name = "Bernhard";
    EXPECT_EQ(save(change), TUserSaveResult::LockRefused);
    EXPECT_EQ(recordText(bernd), before);
}

// Each refusal has to produce its message: typing without an edit, a password the rules reject,
// two different passwords, and deleting the last administrator.
TEST_F(FrameUsersTest, RefusalsAreNamed)
{
    page->showUser(bernd);
    // No edit is open, so the key must not reach the text and a message appears instead.
    QTest::keyClick(page->UserNameEd, Qt::Key_A, Qt::NoModifier);
    EXPECT_EQ(page->UserNameEd->text(), QStringLiteral("Bernd"));
    // How many messages the key press gives is not fixed, so the later count is taken relative to
    // this one.
    const int afterKey = m_ui->dialogs.shown().size();
    EXPECT_GE(afterKey, 1);
    ASSERT_TRUE(page->startEdit());
    page->UserPW1Ed->setText(QStringLiteral(" abc"));
    page->UserPW2Ed->setText(QStringLiteral(" abc"));
    page->UserSaveBtnClick();
    EXPECT_EQ(page->editState(), 1);
    EXPECT_EQ(m_ui->dialogs.shown().size(), afterKey + 1); // text 266
    // Changes the first field alone; the second still holds " abc", which turns the refusal into a
    // mismatch.
    page->UserPW1Ed->setText(QStringLiteral("abc"));
    page->UserSaveBtnClick();
    EXPECT_EQ(m_ui->dialogs.lastText(), UsersLogic::getText(3));
    page->UserCancelBtnClick();
    annaOnlyAdmin();
    page->showUser(anna);
    // The answer to the question whether to delete is queued beforehand, as the question comes up
    // inside the click.
    m_ui->dialogs.queueAnswer(platform::drYes);
    page->UserKillBtnClick();
    EXPECT_TRUE(db().isActive(anna));
    // The refusal is put together from two texts, one per line.
    EXPECT_EQ(m_ui->dialogs.lastText(), UsersLogic::getText(5) + QLatin1Char('\n') + UsersLogic::getText(12));
}

// Lacking the right to edit users, Anna may open her own record but gets no edit by way of the
// rights button, and Bernd's record does not open for editing.
TEST_F(FrameUsersTest, OwnRecordIsEditableWithoutTheRightButNotItsRights)
{
    UserAuthUnit::CurrentUserAuth().rights[UserCanEditUsers] = UaNo;
    page->showUser(anna);
    ASSERT_TRUE(page->startEdit());
    page->UserCancelBtnClick();
    page->AuthorisationsBtnClick();
    EXPECT_EQ(page->editState(), 0);
    page->showUser(bernd);
    EXPECT_FALSE(page->startEdit());
}

// A deleted user is merely marked inactive: class and name can still be read by id, so older
// entries naming him can be resolved. The page then shows nobody, which is currentId 0.
TEST_F(FrameUsersTest, DeletingKeepsTheRecordInactive)
{
    page->showUser(bernd);
    m_ui->dialogs.queueAnswer(platform::drYes);
    page->UserKillBtnClick();
    EXPECT_FALSE(db().isActive(bernd));
    EXPECT_EQ(db().classOfId(bernd), UserClass);
    EXPECT_EQ(db().getName(bernd), "Bernd");
    EXPECT_EQ(page->currentId(), 0);
    const auto lines = historyLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QByteArray& l) { return l.contains("a=Del"); }));
}

TEST_F(FrameUsersTest, RightsDialogShowsAndReturnsTheRights)
{
    TAuthorisationsForm form;
    // No rights anywhere: all "Ja".
    form.loadFor(bernd, {});
    // The combo index is one less than the stored value: "Ja" is value 2 and index 1, the assigned
    // cabinets are 3 and 2, and no selection is 0 and -1.
    for (QComboBox* c : form.combos)
        EXPECT_EQ(c->currentIndex(), 1);
    annaOnlyAdmin();
    // Bernd's text copied from Anna fails the owner check and shows as none: grey, OK gives zeros.
    db().setValue(bernd, "rg", db().getValue(anna, "rg"));
    form.loadFor(bernd, {});
    for (QComboBox* c : form.combos)
        EXPECT_EQ(c->currentIndex(), -1);
    UsersLogic::TPendingRights pending;
    // OK with nothing selected still returns a full set of rights, each UaNotDef, instead of
    // leaving the pending rights unset.
    form.takeResult(pending);
    ASSERT_TRUE(pending.rights);
    for (int n = 0; n < 12; ++n)
        EXPECT_EQ((*pending.rights)[static_cast<size_t>(n)], UaNotDef);
    // A stored 3 for "Personen" offers three choices.
    pending.rights = rightsWith(UaNo, {{UserCanEditPersons, UaAssignedCabinet}});
    // Pending rights go before the stored ones, so reopening the window within an edit shows what
    // was chosen last.
    form.loadFor(bernd, pending);
    QComboBox* persons = form.findChild<QComboBox*>(QStringLiteral("PersonsCombo"));
    EXPECT_EQ(persons->count(), 3);
    EXPECT_EQ(persons->currentIndex(), 2);
    // Sets every combo to "Ja", including the one that stood at the third choice.
    form.findChild<QPushButton*>(QStringLiteral("AllYesBtn"))->click();
    form.ShowOnlyAssignedCabsCheck->setChecked(true);
    form.takeResult(pending);
    for (int n = 0; n < 12; ++n)
        EXPECT_EQ((*pending.rights)[static_cast<size_t>(n)], UaYesAll);
    EXPECT_EQ(pending.onlyAssignedCabinets, true);
    EXPECT_TRUE(db().getValue(bernd, "saco").isEmpty()); // written only at Save
    // The labels pad to the same width on every opening.
    const QString caption = form.labels[0]->text();
    // A second loadFor on the same window must not pad the captions again, or they would grow with
    // every opening.
    form.loadFor(bernd, pending);
    EXPECT_EQ(form.labels[0]->text(), caption);
}

// The combo is tinted by its value, and the open list marks the chosen entry in the palette's
// highlighted text colour. The test measures whether that text stands out from the ground really
// painted, for both tints.
TEST_F(FrameUsersTest, ARightsOpenListShowsItsChosenEntryReadably)
{
    TAuthorisationsForm form;
    form.loadFor(bernd, {});
    form.show();
    for (const int chosen : {0, 1}) {
        QComboBox* combo = form.findChild<QComboBox*>(QStringLiteral("PersonsCombo"));
        ASSERT_NE(combo, nullptr);
        combo->setCurrentIndex(chosen); // tinted red for "No", green otherwise
        combo->showPopup();
        QAbstractItemView* list = combo->view();
        // Gives the opened list time to be laid out and painted before it is grabbed.
        QTest::qWait(50);
        const QRect row = list->visualRect(combo->model()->index(chosen, 0));
        ASSERT_TRUE(row.isValid());
        const QImage shot = list->grab().toImage();
        // Taken three quarters along the row, away from the letters at its start, so that the
        // pixel shows the ground.
        const QColor ground = shot.pixelColor(row.left() + row.width() * 3 / 4, row.center().y());
        const QColor text = list->palette().color(QPalette::HighlightedText);
        // Grey values run from 0 to 255; white text, for example, needs a ground darker than 175
        // to pass.
        EXPECT_GT(std::abs(qGray(ground.rgb()) - qGray(text.rgb())), 80)
            << "entry " << chosen << " drawn on " << ground.name().toStdString() << " in " << text.name().toStdString();
        combo->hidePopup();
    }
}

// Covers the restrictions window without the page: moving entries, undoing, and taking over. 499
// is a hidden system that has no name, and 9 a building that has one.
TEST_F(FrameUsersTest, RestrictionsDialogMovesAndTakesOverTheHiddenLists)
{
    UnitMorvek100::loadLockingSystemNames();
    UnitMorvek100::TNamedItems systems;
    UnitMorvek100::addLockingSystemNames(systems, false);
    db().setValue(bernd, "cnvks", "499");
    db().setValue(bernd, "cnvb", "9");
    TDisallowForm form;
    form.loadFor(bernd);
    // Every named system stands in exactly one of the two lists, so together they give the full
    // number.
    EXPECT_EQ(form.AllBox1->count() + form.DisBox1->count(), systems.size());
    for (int i = 0; i < form.DisBox1->count(); ++i)
        EXPECT_NE(form.DisBox1->item(i)->data(Qt::UserRole).toLongLong(), 499); // unnamed: never listed
    ASSERT_EQ(form.DisBox2->count(), 1);
    EXPECT_TRUE(form.CloseBtn->isEnabled());
    form.DisBox2->setCurrentRow(0);
    form.AllowBtn2->click();
    // While a move waits, the window can be saved or undone but not closed; Undo and a successful
    // take-over both lift that.
    EXPECT_FALSE(form.CloseBtn->isEnabled());
    EXPECT_TRUE(form.SaveBtn->isEnabled());
    form.UndoBtnClick();
    EXPECT_EQ(form.DisBox2->count(), 1);
    EXPECT_TRUE(form.CloseBtn->isEnabled());
    form.DisBox2->setCurrentRow(0);
    form.AllowBtn2->click();
    // Each click takes row 0 out of the hidden list, so the loop ends when the list is empty.
    while (form.DisBox1->count() > 0) {
        form.DisBox1->setCurrentRow(0);
        form.AllowBtn1->click();
    }
    form.SaveBtnClick();
    EXPECT_TRUE(form.CloseBtn->isEnabled());
    // The unlisted 499 is gone too: the field is written anew from the list and does not keep ids
    // the window could not show.
    EXPECT_EQ(db().getValue(bernd, "cnvks"), QByteArray());
    EXPECT_EQ(onDisk(bernd, "cnvb"), QByteArray()); // written at once, not at the user's Save
}

// Users page > Rights... > Restrict view...: a building hidden and taken over stays hidden whatever follows, the
// rights window's Cancel included. For the logged-in user the restriction holds at once.
TEST_F(FrameUsersTest, RestrictionsTakenOverStandWhenTheRightsWindowIsCancelled)
{
    page->show();
    // Bernd first, then Anna, as the effect on the running program must differ: only the logged-in
    // user's own restriction applies to it at once.
    for (const int64_t user : {bernd, anna}) {
        SCOPED_TRACE(user == anna ? "the logged-in user" : "another user");
        // Empties the list held in memory, so that a building found there afterwards can only come
        // from this round.
        UserAuthUnit::CurrentUserAuth().hiddenBuildings.clear();
        page->showUser(user);
        int64_t building = 0;
        bool heldAtOnce = false;
        // Armed before the click on the page's button further down, which does not return until
        // the rights window is closed. The captured locals therefore outlive both actions.
        whenShown<TAuthorisationsForm>([&](TAuthorisationsForm* rights) {
            whenShown<TDisallowForm>([&](TDisallowForm* restrictions) {
                building = hideFirstBuilding(restrictions);
                QTest::mouseClick(restrictions->SaveBtn, Qt::LeftButton);
                // Read while the restrictions window is still open, to show that taking over is
                // enough and closing it adds nothing.
                heldAtOnce = UserAuthUnit::CurrentUserAuth().hiddenBuildings.contains(building);
                QTest::mouseClick(restrictions->CloseBtn, Qt::LeftButton);
            });
            // Returns after the inner action has closed the restrictions window; only then is the
            // rights window cancelled.
            QTest::mouseClick(rights->ViewBtn, Qt::LeftButton);
            QTest::mouseClick(rights->EscBtn, Qt::LeftButton);
        });
        QTest::mouseClick(page->AuthorisationsBtn, Qt::LeftButton);
        // Still 0 if a window never appeared or its list was empty, in which case the checks below
        // would prove nothing.
        ASSERT_NE(building, 0);
        EXPECT_EQ(onDisk(user, "cnvb"), QByteArray::number(static_cast<qint64>(building)));
        EXPECT_EQ(heldAtOnce, user == anna);
        // The edit opened for the rights window ended with its Cancel.
        EXPECT_EQ(page->editState(), 0);
        EXPECT_FALSE(lockHeld(user));
    }
    page->hide();
}

// Moves waiting in the restrictions window keep it open however the user tries to leave it: Escape and the window's
// close box do what the greyed "Fenster schließen" does, and nothing is stored; undone, either closes it. Return
// in a visible list hides its selected entry, in a hidden list it moves nothing, of neither group.
TEST_F(FrameUsersTest, RestrictionsWindowKeepsWaitingMovesAgainstEscapeAndItsCloseBox)
{
    // The systems' list needs at least one entry, so one system gets a name. The names are global,
    // and the guard on the next line clears this one however the test ends.
    UnitMorvek100::LockingSystemNames[3] = QStringLiteral("Zentral");
    const auto unnamed = qScopeGuard([] { UnitMorvek100::LockingSystemNames[3].clear(); });
    page->showUser(bernd);
    ASSERT_TRUE(page->startEdit());
    TDisallowForm form;
    form.loadFor(bernd);
    form.show();
    // hasFocus() is true only in the active window, and the checks on Return depend on which list
    // has the focus.
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    const auto clickRow = [](QListWidget* list, int row) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    };
    ASSERT_GE(form.AllBox1->count(), 1);
    ASSERT_GE(form.AllBox2->count(), 2);
    // A system selected first: Return in the buildings' lists must not hide it.
    clickRow(form.AllBox1, 0);
    clickRow(form.AllBox2, 0);
    ASSERT_TRUE(form.AllBox2->hasFocus());
    QTest::keyClick(form.AllBox2, Qt::Key_Return);
    ASSERT_EQ(form.DisBox2->count(), 1);
    // Selects an entry in the systems' list again, so that Return in the hidden buildings would
    // have something to move in either group if it wrongly did so.
    clickRow(form.AllBox1, 0);
    clickRow(form.DisBox2, 0);
    QTest::keyClick(form.DisBox2, Qt::Key_Return);
    EXPECT_EQ(form.DisBox2->count(), 1);
    EXPECT_EQ(form.DisBox1->count(), 0);
    ASSERT_FALSE(form.CloseBtn->isEnabled());

    const auto closeBox = [&form] {
        // A user's click on the close box arrives as a spontaneous event from the window system.
        // Calling close() would not be spontaneous, so the event is marked by hand and sent to the
        // native window's handle, the way it would come in.
        QCloseEvent close;
        QSpontaneKeyEvent::setSpontaneous(&close);
        QApplication::instance()->notify(form.windowHandle(), &close);
    };
    // Each try is answered by one box that names the two buttons ending the wait.
    const auto answered = [this, &form](const char* how, const std::function<void()>& leave) {
        // Counts the messages of this one attempt; two would mean that the same refusal was
        // reported along two paths.
        m_ui->dialogs.clear();
        leave();
        EXPECT_TRUE(form.isVisible()) << how << " dropped the waiting move";
        ASSERT_EQ(m_ui->dialogs.shown().size(), 1) << how << " went unanswered or was answered twice";
        const QString told = m_ui->dialogs.lastText();
        for (const QPushButton* button : {form.SaveBtn, form.UndoBtn})
            EXPECT_TRUE(told.contains(QLatin1Char('"') + button->text() + QLatin1Char('"')))
                << how << ": " << told.toStdString();
    };
    // The key goes to a list and not to the window, as that is where the focus is when a user
    // presses it.
    answered("Escape", [&form] { QTest::keyClick(form.DisBox2, Qt::Key_Escape); });
    answered("the close box", closeBox);
    EXPECT_EQ(form.DisBox2->count(), 1);
    EXPECT_EQ(onDisk(bernd, "cnvb"), QByteArray());

    QTest::mouseClick(form.UndoBtn, Qt::LeftButton);
    ASSERT_TRUE(form.CloseBtn->isEnabled());
    m_ui->dialogs.clear();
    QTest::keyClick(form.AllBox2, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(m_ui->dialogs.shown().isEmpty()) << "nothing waits: the window closes without a word";
    // Escape has closed the window, so it is shown once more to try the close box with nothing
    // waiting.
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    closeBox();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(onDisk(bernd, "cnvb"), QByteArray());
    page->UserCancelBtnClick();
}

// A take-over whose write fails is told, keeps the lists as the user left them and the window open for another
// try; the next take-over writes them.
TEST_F(FrameUsersTest, ARestrictionWhoseWriteFailedIsTakenOverAtTheNextTry)
{
    page->showUser(bernd);
    ASSERT_TRUE(page->startEdit());
    TDisallowForm form;
    form.loadFor(bernd);
    form.show();
    const int64_t building = hideFirstBuilding(&form);
    ASSERT_NE(building, 0);
    m_ui->dialogs.clear();
    {
        // Renames fail until the end of this block, so the first press cannot finish writing the
        // file and the second one, after it, can.
        morvek::test::ScopedFailingRenames failing;
        QTest::mouseClick(form.SaveBtn, Qt::LeftButton);
    }
    EXPECT_FALSE(m_ui->dialogs.shown().isEmpty()) << "the failed write is told";
    // The data file still holds the old state, although the window shows the building as hidden.
    EXPECT_EQ(onDisk(bernd, "cnvb"), QByteArray());
    EXPECT_TRUE(form.SaveBtn->isEnabled());
    EXPECT_FALSE(form.CloseBtn->isEnabled());
    ASSERT_EQ(form.DisBox2->count(), 1);
    // Pressed again without any new move: the failed take-over must still count as waiting.
    QTest::mouseClick(form.SaveBtn, Qt::LeftButton);
    EXPECT_EQ(onDisk(bernd, "cnvb"), QByteArray::number(static_cast<qint64>(building)));
    EXPECT_TRUE(form.CloseBtn->isEnabled());
    EXPECT_TRUE(lockHeld(bernd)) << "the users page's edit goes on";
    page->UserCancelBtnClick();
}

// After a save the page offers to copy the user to the other data files. That takes a register of
// more than two entries, as 3 stands for one other file and 2 for none, and it does not happen in
// a sandbox.
TEST_F(FrameUsersTest, ASavedUserIsOfferedToTheOtherDataFiles)
{
    TMandantInfosArray& reg = MandantUnit::clientsRegister();
    // A copy and not a reference: the register is global, is overwritten for each case and is put
    // back at the end.
    const TMandantInfosArray saved = reg;
    QList<int64_t> copied;
    // Replaces the real copying by noting the ids. The function refers to a local list, so it has
    // to be taken out again before the test returns.
    UsersLogic::setCopyToOtherDatabases([&](int64_t id) { copied << id; });
    const struct
    {
        const char* what;
        int entries;
        bool sandbox;
        bool asked;
    } cases[] = {
        {"one other data file", 3, false, true},
        {"no other data file", 2, false, false},
        {"in a sandbox", 3, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reg.assign(static_cast<size_t>(c.entries), TMandantInfoRec());
        RunStateUnit::runState().SandboxMode = c.sandbox;
        copied.clear();
        m_ui->dialogs.clear();
        if (c.asked)
            m_ui->dialogs.queueAnswer(platform::drYes);
        page->showUser(bernd);
        ASSERT_TRUE(page->startEdit());
        page->UserSaveBtnClick();
        EXPECT_EQ(page->editState(), 0);
        // Without the question nothing may be copied; with it answered by yes, the saved user goes
        // over exactly once.
        EXPECT_EQ(copied, c.asked ? QList<int64_t>{bernd} : QList<int64_t>{});
        EXPECT_EQ(m_ui->dialogs.shown().size(), c.asked ? 1 : 0);
        if (c.asked) {
            EXPECT_EQ(m_ui->dialogs.lastText(), LngUnit::lngTextById(9));
        }
    }
    RunStateUnit::runState().SandboxMode = false;
    UsersLogic::setCopyToOtherDatabases({});
    reg = saved;
}

TEST_F(FrameUsersTest, TheListShowsTheActiveUsersAsTheMainWindowPreparesThePage)
{
    // A page of its own, because the fixture's went through initPage, while this one gets the
    // three calls in the order the test's name refers to. It is never shown, so the list has to be
    // filled by refreshPage alone.
    TFrameUsers prepared;
    prepared.setBrowseState();
    prepared.initLayout();
    prepared.refreshPage();
    QStringList shown;
    for (int r = 0; r < prepared.ListingFrame->listBox()->model()->rowCount(); ++r)
        shown << prepared.ListingFrame->listBox()->model()->index(r, 0).data().toString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Anna"))) << shown.join(u'|').toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Bernd"))) << shown.join(u'|').toStdString();
}

// The restrictions window's lists draw capital umlauts whole: the dots above "Ö" stand inside the entry's row, above
// the letter, in German and in English.
TEST_F(FrameUsersTest, RestrictionListsDrawTheDotsOfCapitalUmlauts)
{
    // Both names begin with the same letter shape, with and without dots, so the height of the
    // plain one tells where the dots of the other must lie.
    for (const char* name : {"Ölmühle", "Olmen"})
        db().newNamedRecord(2, name, {});
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    for (const uint8_t language : {langGerman, langEnglish}) {
        const morvek::test::ScopedLanguage shown(language, language == langGerman ? langEnglish : langGerman);
        ASSERT_TRUE(shown.loaded());
        TDisallowForm form;
        form.loadFor(bernd);
        form.resize(1280, 800);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        QListWidget* list = form.AllBox2;
        // Both names are measured in this one picture, so they share font, scale and scroll
        // position.
        const QImage shot = list->viewport()->grab().toImage();
        // The first row of the entry's first letter that holds ink, counted from the top of the entry's row.
        const auto inkTop = [&](const QString& text) {
            // Gives -2 for a name not listed and -1 for one without ink. Either makes the checks
            // below fail, as the umlaut must be above 0 and the plain letter must lie lower still.
            const QList<QListWidgetItem*> items = list->findItems(text, Qt::MatchExactly);
            if (items.isEmpty())
                return -2;
            const QRect row = list->visualItemRect(items.first());
            // The search stops after the first letter's width and a small margin; the "l" that
            // follows in both names could reach higher than the "O" and hide the difference.
            const int letter = list->fontMetrics().horizontalAdvance(text.left(1));
            for (int y = row.top(); y <= row.bottom(); ++y)
                for (int x = row.left(); x < row.left() + 6 + letter; ++x)
                    if (qGray(shot.pixel(x, y)) < 128)
                        return y - row.top();
            return -1;
        };
        const int umlaut = inkTop(QStringLiteral("Ölmühle"));
        const int plain = inkTop(QStringLiteral("Olmen"));
        // Ink in pixel row 0 touches the upper edge, which is how dots cut off at the top would
        // look.
        EXPECT_GT(umlaut, 0) << "the dots are cut at the top of the row";
        // If the plain "O" begins at pixel row 7, for example, the dots have to begin at row 5 or
        // above; a difference of one pixel is not enough.
        EXPECT_LT(umlaut, plain - 1) << "no dots drawn above the letter";
        // Saves a picture for each language if a folder is given in the environment; the result of
        // the test does not depend on it.
        if (const QString shots = qEnvironmentVariable("MORVEK_SCREENSHOT_DIR"); !shots.isEmpty())
            form.grab().save(QStringLiteral("%1/Restrictions-%2.png")
                                 .arg(shots, language == langGerman ? QStringLiteral("de") : QStringLiteral("en")));
    }
}
