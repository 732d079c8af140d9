// The double locks of a key and a user's own record, pressed as each role presses them in the main window: offered
// exactly where they are carried out, and refused with the reason where reached anyway, nothing changed then.

#include "foundation/ParamsUnit.h"
#include "pages/FrameKeysUnit.h"
#include "pages/FrameUsersUnit.h"
#include "pages/ListingFrameUnit.h"
#include "platform/Dialogs.h"
#include "shell/MorvekForm.h"
#include "shell/ToolServices.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/RunStateUnit.h"
#include "store/TimeBackUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UserAuthUnit.h"
#include "tests/mainroad/MainWindowSession.h"
#include "tests/support/GridMouse.h"
#include "tools/BasketWinUnit.h"
#include "tools/DoubleLock.h"
#include "views/ChangeLogUnit.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <functional>

namespace morvek::test {
namespace {

// A front desk who hands keys over, a technician who changes keys, a user who only prints, the administrator, the
// administrator looking at a past state, nobody logged in, a user whose rights were never set, and a keeper who
// changes the keys of his own cabinet A only: the shown key hangs there, its partners in cabinet B.
enum TRole
{
    Desk,
    Technician,
    PrintOnly,
    Admin,
    PastState,
    Nobody,
    NotSet,
    CabinetKeeper,
    RoleCount
};

std::string roleName(const ::testing::TestParamInfo<TRole>& info)
{
    static const char* const names[RoleCount] = {"Desk",      "Technician", "PrintOnly", "Admin",
                                                 "PastState", "Nobody",     "NotSet",    "CabinetKeeper"};
    return names[info.param];
}

TUserAuthArray rightsOf(TRole role)
{
    const bool all = role == Admin || role == PastState || role == Nobody;
    TUserAuthArray rights;
    rights.fill(role == NotSet ? UaNotDef : all ? UaYesAll : UaNo);
    rights[UserCan_Last_AllesVerboten] = role == NotSet ? UaNotDef : UaNo;
    if (role == Desk || role == Technician || role == PrintOnly || role == CabinetKeeper)
        rights[UserCanPrint] = UaYesAll;
    if (role == CabinetKeeper)
        rights[UserCanEditKeys] = UaAssignedCabinet;
    if (role == Desk)
        rights[UserCanKeyIssue] = rights[UserCanKeyReturn] = UaYesAll;
    if (role == Technician)
        rights[UserCanEditKeys] = UaYesAll;
    return rights;
}

// What a command ends in: carried out; not offered, and refused for want of the right, for a key of another cabinet
// (named) or for the past state when pressed anyway; or out of reach (nobody logged in reaches no page).
enum TOutcome
{
    Done,
    NoRight,
    OtherCabinet,
    PastStateOnly,
    Unreachable
};

class DoubleLockRightsTest : public MainWindowFixture, public ::testing::WithParamInterface<TRole>
{
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        if (HasFatalFailure())
            return;
        installProgramServices(dialogs);
        partner = db().newNamedRecord(RecordClass::Key, "D 1", {});
        fresh = db().newNamedRecord(RecordClass::Key, "D 2", {});
        beside = db().newNamedRecord(RecordClass::Key, "D 3", {});
        alsoInA = db().newNamedRecord(RecordClass::Key, "D 4", {});
        // The user's cabinet is A, where the shown key and one other hang; the partners hang in B.
        db().link(user, cabA, RecordClass::User, RecordClass::Cabinet);
        for (int64_t k : {key, beside, alsoInA})
            db().link(k, cabA, RecordClass::Key, RecordClass::Cabinet);
        for (int64_t k : {partner, fresh})
            db().link(k, cabB, RecordClass::Key, RecordClass::Cabinet);
        ASSERT_TRUE(db().flushCacheAndSaveDB());
        ASSERT_EQ(DoubleLockFormUnit::addPair(key, partner, QStringLiteral("Tresor")), 1);
        pair = DoubleLockFormUnit::findPair(key, partner);
        ASSERT_NE(pair, 0);
        TRunState& run = RunStateUnit::runState();
        if (GetParam() == PastState) {
            // As the program opens a past state: only looked at.
            run.TimeTravelMode = run.ChangesBlocked = true;
            db().setState(TMiniDB::StateTimeTravel);
        }
        UserAuthUnit::CurrentUserAuth().rights = rightsOf(GetParam());
        showMainWindow(form, user);
        if (HasFatalFailure())
            return;
        UnitMorvek100Win::applyRightsToTabs();
        form.switchToPage(shell::pgKeys, true);
        keys = dynamic_cast<TFrameKeys*>(UnitMorvek100Win::getFrameOfPage(shell::pgKeys));
        form.switchToPage(shell::pgUsers, true);
        users = dynamic_cast<TFrameUsers*>(UnitMorvek100Win::getFrameOfPage(shell::pgUsers));
        ASSERT_TRUE(keys && users);
        if (GetParam() == Nobody) {
            run.LoggedIn = false;
            run.LoggedUserId = 0;
        }
    }
    void TearDown() override
    {
        if (poll)
            poll->stop();
        emptyBasket();
        form.hide();
        removeProgramServices();
        platform::setDialogs(&m_ui->dialogs);
        MainWindowFixture::TearDown();
    }

    QByteArray dataFile()
    {
        QFile file(db().path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QByteArray storedValue(int64_t id, const char* field)
    {
        TMiniDB other;
        EXPECT_TRUE(other.openPath(db().path(), QStringLiteral("Morvek")));
        return other.getValue(id, field);
    }
    // What the program holds of the records a command may change.
    std::string heldLines()
    {
        QByteArray lines;
        for (int64_t id : {key, partner, fresh, beside, alsoInA, pair, user}) {
            QByteArray line;
            db().getRecordLine(id, line);
            lines += line + '\n';
        }
        return lines.toStdString();
    }

    // Clicks the button where the user could; where he could not, enables it by hand and clicks it all the same.
    void pressAnyway(QPushButton* button)
    {
        offered = button->isVisible() && button->isEnabled();
        button->setVisible(true);
        button->setEnabled(true);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // The keys list's pop-up opened on the key, its item clicked, enabled by hand where it is not offered.
    void pressKeysListItem(const char* name)
    {
        form.switchToPage(shell::pgKeys, true);
        keys->showRecord(key);
        QListView* list = keys->ListingFrame->listBox();
        rightClickViewport(list, list->visualRect(list->currentIndex()).center());
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        QAction* item = nullptr;
        for (QAction* a : menu->actions())
            if (a->objectName() == QLatin1String(name))
                item = a;
        ASSERT_NE(item, nullptr);
        offered = item->isEnabled() && item->isVisible();
        item->setEnabled(true);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    }
    // Runs act in the double-lock window of the key once it shows, then closes it; the window is reached whatever
    // the role, as the keys list would open it.
    void inDoubleLockWindow(const std::function<void(TDoubleLockForm*)>& act)
    {
        windowOpened = false;
        watchForWindow(act);
        shell::toolServices().showDoubleLock(key);
    }
    void watchForWindow(const std::function<void(TDoubleLockForm*)>& act)
    {
        poll = new QTimer(&form);
        poll->setInterval(5);
        QObject::connect(poll, &QTimer::timeout, [this, act] {
            auto* window = dynamic_cast<TDoubleLockForm*>(QApplication::activeModalWidget());
            if (!window)
                return;
            poll->stop();
            poll->deleteLater();
            windowOpened = true;
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
            if (act)
                act(window);
            window->reject();
        });
        poll->start();
    }
    // The row of the other key clicked in the window's grid.
    static void clickRowOf(TDoubleLockForm* window, int64_t otherKey)
    {
        QTableWidget* grid = window->Grid;
        for (int r = 0; r < grid->rowCount(); ++r)
            if (const QTableWidgetItem* item = grid->item(r, 0);
                item && item->data(Qt::UserRole).toLongLong() == otherKey) {
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(item).center());
                return;
            }
        ADD_FAILURE() << "no row of key " << otherKey;
    }
    // The users page showing the logged-in user, brought up as he brings it up.
    void showOwnRecord()
    {
        form.switchToPage(shell::pgUsers, true);
        users->showRecord(user);
        ASSERT_EQ(users->currentId(), user);
    }

    struct TCommand
    {
        const char* name;
        std::function<void()> press;
        std::function<bool()> done;
        TOutcome expected[RoleCount];
    };
    std::vector<TCommand> commands();

    platform::ScriptedDialogs dialogs;
    TMorvekForm form;
    TFrameKeys* keys = nullptr;
    TFrameUsers* users = nullptr;
    QPointer<QTimer> poll;
    int64_t partner = 0, fresh = 0, beside = 0, alsoInA = 0, pair = 0;
    bool offered = false, windowOpened = false;
    // The key a refusal for another cabinet names.
    int64_t refusedKey = 0;
};

std::vector<DoubleLockRightsTest::TCommand> DoubleLockRightsTest::commands()
{
    const TOutcome U = Unreachable, N = NoRight, P = PastStateOnly, C = OtherCabinet;
    // The columns: desk, technician, print-only, administrator, past state, nobody, rights never set, keeper of
    // cabinet A.
    return {
        {"keys list: Double lock",
         [this] {
             windowOpened = false;
             watchForWindow({});
             pressKeysListItem("DoubleLock1");
         },
         [this] { return windowOpened; },
         {N, Done, N, Done, P, U, N, Done}},
        {"double lock: Add a key of the own cabinet from the basket",
         [this] {
             ASSERT_NE(BasketWinUnit::addRecordToBasket(beside, QString(), 0, false), nullptr);
             inDoubleLockWindow([this](TDoubleLockForm* w) { pressAnyway(w->AddBtn); });
         },
         [this] { return !storedValue(beside, "l67").isEmpty(); },
         {N, Done, N, Done, P, U, N, Done}},
        // The key of cabinet B put beside a key of cabinet A in the basket: the keeper may change only one of them.
        {"double lock: Add from the basket",
         [this] {
             for (int64_t k : {alsoInA, fresh})
                 ASSERT_NE(BasketWinUnit::addRecordToBasket(k, QString(), 0, false), nullptr);
             refusedKey = fresh;
             inDoubleLockWindow([this](TDoubleLockForm* w) { pressAnyway(w->AddBtn); });
         },
         [this] { return !storedValue(fresh, "l67").isEmpty() && !storedValue(alsoInA, "l67").isEmpty(); },
         {N, Done, N, Done, P, U, N, C}},
        {"double lock: Remark",
         [this] {
             dialogs.queueInput(QStringLiteral("Hinten"));
             inDoubleLockWindow([this](TDoubleLockForm* w) {
                 clickRowOf(w, partner);
                 pressAnyway(w->RemarkBtn);
             });
         },
         [this] { return storedValue(pair, "n") == "Hinten"; },
         {N, Done, N, Done, P, U, N, C}},
        {"double lock: Remove",
         [this] {
             dialogs.queueAnswer(platform::drYes);
             inDoubleLockWindow([this](TDoubleLockForm* w) {
                 clickRowOf(w, partner);
                 pressAnyway(w->RemoveBtn);
             });
         },
         [this] { return storedValue(pair, "l16").isEmpty(); },
         {N, Done, N, Done, P, U, N, C}},
        // His own record is everyone's to change, short of its rights, but not in a past state.
        {"users page: Edit own record",
         [this] {
             showOwnRecord();
             pressAnyway(users->UserEdBtn);
         },
         [this] { return users->editState() == 1; },
         {Done, Done, Done, Done, P, U, Done, Done}},
        {"users page: Save own record",
         [this] {
             showOwnRecord();
             // Save is offered by the edit its Edit begins; in a past state that edit is never begun, and Save is
             // reached anyway.
             const bool editOffered = users->UserEdBtn->isVisible() && users->UserEdBtn->isEnabled();
             users->setEditState();
             users->UserRemMemo->setPlainText(QStringLiteral("neu"));
             pressAnyway(users->UserSaveBtn);
             offered = editOffered;
         },
         [this] { return storedValue(user, "r") == "neu"; },
         {Done, Done, Done, Done, P, U, Done, Done}},
    };
}

TEST_P(DoubleLockRightsTest, EachCommandIsOfferedExactlyWhereItIsCarriedOut)
{
    const TRole role = GetParam();
    for (const TCommand& c : commands()) {
        const TOutcome expected = c.expected[role];
        if (expected == Unreachable)
            continue;
        SCOPED_TRACE(c.name);
        emptyBasket();
        dialogs.clear();
        refusedKey = partner;
        const QByteArray fileBefore = dataFile();
        const std::string heldBefore = heldLines();
        c.press();
        if (poll)
            poll->stop();
        QStringList told;
        for (const platform::MessageRequest& r : dialogs.shown())
            if (!r.buttons.contains(platform::drYes))
                told << r.text;
        EXPECT_EQ(offered, expected == Done);
        EXPECT_EQ(c.done(), expected == Done) << told.join(u'|').toStdString();
        if (expected == Done) {
            EXPECT_TRUE(told.isEmpty()) << told.join(u'|').toStdString();
        } else {
            QString reason =
                UnitMorvek100::getText(42) + QLatin1Char('\r') + UserAuthUnit::missingRightText(UserCanEditKeys);
            if (expected == PastStateOnly)
                db().getAccessStateText(reason);
            // The key the keeper may not change is named.
            if (expected == OtherCabinet)
                reason += QStringLiteral("\r\r") + UnitMorvek100::getKeyCaption().text + QStringLiteral(": ") +
                          QString::fromUtf8(db().getCachedName(refusedKey));
            EXPECT_EQ(told.join(u'|').toStdString(), reason.toStdString());
            EXPECT_TRUE(dataFile() == fileBefore) << "the data file was written";
            // Nor does the program show what the file never received.
            EXPECT_EQ(heldLines(), heldBefore);
        }
        if (users->editState() != 0)
            users->cancelEdit();
    }
}

// "Add from the basket" with nothing in the basket to add, only the key itself or nothing at all: the window says
// so, where it opened the basket behind itself, whose buttons the modal window left dead.
TEST_P(DoubleLockRightsTest, AddFromABasketWithNoOtherKeySaysSo)
{
    const TRole role = GetParam();
    if (role != Technician && role != Admin && role != CabinetKeeper)
        GTEST_SKIP() << "Add is not offered to a user who may not change the key";
    for (const bool keyItself : {false, true}) {
        SCOPED_TRACE(keyItself ? "the key itself in the basket" : "an empty basket");
        emptyBasket();
        if (keyItself) {
            ASSERT_NE(BasketWinUnit::addRecordToBasket(key, QString(), 0, false), nullptr);
        }
        dialogs.clear();
        bool stayedOpen = false;
        inDoubleLockWindow([&](TDoubleLockForm* w) {
            ASSERT_TRUE(w->AddBtn->isEnabled());
            QTest::mouseClick(w->AddBtn, Qt::LeftButton);
            stayedOpen = w->isVisible();
        });
        EXPECT_TRUE(windowOpened);
        EXPECT_TRUE(stayedOpen);
        EXPECT_FALSE(BasketWinUnit::basketShown()) << "the basket opened behind the modal window";
        ASSERT_EQ(dialogs.shown().size(), 1);
        EXPECT_EQ(dialogs.shown().first().kind, platform::MessageKind::Information);
        EXPECT_TRUE(dialogs.shown().first().text.contains(QStringLiteral("Warenkorb")))
            << dialogs.shown().first().text.toStdString();
        EXPECT_EQ(DoubleLockFormUnit::pairRows(key).size(), 1) << "only the pair made before";
    }
}

using DoubleLockChangeTableTest = DoubleLockRightsTest;

// A pair made in the window and then given a remark: both changes stand in the change log, as any record's do.
TEST_P(DoubleLockChangeTableTest, APairsRemarkStandsInTheChangeLogBesideItsCreation)
{
    const QDateTime now(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC);
    m_ui->clock.setNow(now);
    ASSERT_TRUE(TimeBackUnit::attachChangeLog(db(), folder() + QStringLiteral("/TimeTravel")));
    ASSERT_NE(BasketWinUnit::addRecordToBasket(fresh, QString(), 0, false), nullptr);
    inDoubleLockWindow([](TDoubleLockForm* w) { QTest::mouseClick(w->AddBtn, Qt::LeftButton); });
    const int64_t made = DoubleLockFormUnit::findPair(key, fresh);
    ASSERT_NE(made, 0);
    m_ui->clock.setNow(now.addSecs(60));
    dialogs.queueInput(QStringLiteral("Hinten"));
    inDoubleLockWindow([this](TDoubleLockForm* w) {
        clickRowOf(w, fresh);
        QTest::mouseClick(w->RemarkBtn, Qt::LeftButton);
    });
    ASSERT_EQ(storedValue(made, "n"), "Hinten");

    ChangeLogUnit::prepareChangeLog();
    TQStringList lines;
    ASSERT_TRUE(ChangeLogUnit::loadMonth(ChangeLogUnit::stepMonth(ParamsUnit::utcToDateTimeDouble(now), 0), lines));
    const ChangeLogUnit::TListing listing = ChangeLogUnit::listEntries(lines, 0, made, false);
    MiniDBUnit::freeListObjects(lines);
    // Each change its row, the remark among the changed fields, not only in the name column.
    QStringList changed;
    for (const ChangeLogUnit::TChangeRow& row : listing.rows)
        changed << row.cells.mid(4).join(u'|');
    ASSERT_EQ(changed.size(), 2) << changed.join(u'\n').toStdString();
    EXPECT_TRUE(changed.at(1).contains(QStringLiteral(" Hinten"))) << changed.at(1).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Technician, DoubleLockChangeTableTest, ::testing::Values(Technician), roleName);

INSTANTIATE_TEST_SUITE_P(Roles, DoubleLockRightsTest,
                         ::testing::Values(Desk, Technician, PrintOnly, Admin, PastState, Nobody, NotSet, CabinetKeeper),
                         roleName);

} // namespace
} // namespace morvek::test

