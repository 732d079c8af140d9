/*
 * Runs the shell's navigation functions against a real tab widget, fake pages and a store of
 * records. The functions under test reach the window through two global hooks, one that makes a
 * page and one that shows it; the fixture fills both. Tests then read the outcome from three
 * places: the logged switches, the calls the fake pages kept and the last dialog text. Hooks, page
 * frames, previous page and run state are global, so the fixture's teardown or the test itself has
 * to put back what it changed. The last test registers a page of its own that writes down the
 * arguments of a transfer.
 */
#include "shell/UnitMorvek100Win/Navigation.h"

#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "platform/MessagePump.h"
#include "store/HistoryUnit.h"
#include "store/HolderUnit.h"
#include "store/LogFilesUnit.h"
#include "store/RunStateUnit.h"
#include "store/UnitMorvek100/LockingSystems.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "tests/shell/fakes/ServiceFakes.h"
#include "tests/store/StoreTestSupport.h"
#include "tests/support/Administrator.h"
#include "tests/support/ScopedLanguage.h"

#include <QTabWidget>
#include <optional>

using namespace UnitMorvek100Win;

namespace morvek::test {
namespace {

// The main window's part: a tab per page, pages made on demand, switching that logs what it did.
class NavigationTest : public MainStoreFixture
{
protected:
    void SetUp() override
    {
        MainStoreFixture::SetUp();
        m_language.emplace(langEnglish, langEnglish);
        ASSERT_TRUE(m_language->loaded());
        // Tabs are added in page order, so a page's number is also its tab index; the switching
        // hook and the tests rely on that.
        for (int i = 0; i < shell::PageCount; ++i)
            m_tabs.addTab(new QWidget, QString::number(i));
        setPageControl(&m_tabs);
        // Makes a page only while none is registered under that number, so asking again keeps the
        // same page with its record and edit state.
        OnEnsurePage = [this](int page) {
            if (!getFrameOfPage(page))
                registerPageFrame(page, m_pages.createPage(page, &m_tabs));
        };
        // Logs the request before looking at the tab, so a switch to a hidden tab is logged too.
        // Forcing makes the tab visible first; without it a hidden tab leaves the current one as
        // it is.
        OnSwitchToPage = [this](int page, bool force) {
            m_switches << page;
            if (force)
                m_tabs.setTabVisible(page, true);
            if (m_tabs.isTabVisible(page))
                m_tabs.setCurrentIndex(page);
        };
        // The menu gate refuses without a login, so tests start logged in and take it away where
        // they need to.
        RunStateUnit::runState().LoggedIn = true;
    }
    void TearDown() override
    {
        // The hooks hold this fixture's address and outlive it, so they are emptied before its
        // members go.
        OnEnsurePage = nullptr;
        OnSwitchToPage = nullptr;
        setPageControl(nullptr);
        clearPageFrames();
        PreviousPage = -1;
        m_language.reset();
        MainStoreFixture::TearDown();
    }
    // Goes through the hook, so the page is registered with the navigation as well as made. Naming
    // a page here is how a test brings it into being.
    FakePage* page(int index)
    {
        OnEnsurePage(index);
        return m_pages.page(index);
    }
    QString lastText() const { return m_ui->dialogs.lastText(); }
    int shownCount() const { return static_cast<int>(m_ui->dialogs.shown().size()); }

    // Optional, so that the language starts after the store fixture's setup and ends before its
    // teardown, which a plain member would not do.
    std::optional<ScopedLanguage> m_language;
    QTabWidget m_tabs;
    FakePageServices m_pages;
    // Declared after the services it refers to, so it is destroyed before them.
    ScopedPageServices m_scoped{m_pages};
    QList<int> m_switches;
};

TEST_F(NavigationTest, GotoRecordFindsThePageOfTheRecordsClass)
{
    // No page shows class 9, and 0 is no record: both are refused without a switch.
    const int64_t system = add(9, "System");
    EXPECT_FALSE(gotoRecord(system, true));
    EXPECT_FALSE(gotoRecord(0, true));
    EXPECT_TRUE(m_switches.isEmpty());

    const int64_t door = add(3, "Door");
    const int64_t person = add(5, "Person");
    // The middle entry is no number and is passed over. Door and person are both selected on their
    // pages, yet only the person's page, the last of the list, is switched to.
    gotoRecords(QStringLiteral("%1;x;%2").arg(door).arg(person));
    EXPECT_EQ(page(shell::pgDoors)->currentId(), door);
    EXPECT_EQ(page(shell::pgPersons)->currentId(), person);
    EXPECT_EQ(m_switches, QList<int>{shell::pgPersons});
    EXPECT_EQ(getCurrentRecordId(), person);
    EXPECT_EQ(getActivePageRecordClass(), 5);
    EXPECT_EQ(getCurrentRecordIdOfClass(3), door);

    // A page that is editing keeps its record.
    const int64_t hall = add(2, "Hall");
    const int64_t yard = add(2, "Yard");
    EXPECT_TRUE(gotoRecord(hall, true));
    page(shell::pgBuildings)->setEditState(1);
    EXPECT_FALSE(gotoRecord(yard, true));
    EXPECT_EQ(page(shell::pgBuildings)->currentId(), hall);
    // Asking for the record the page already holds succeeds even while it is editing; only a
    // change of record is refused.
    EXPECT_TRUE(gotoRecord(hall, false));

    const int64_t key = add(4, "Key");
    EXPECT_TRUE(gotoRecord(key, false));
    // Compares the whole list, so a second selection would fail. The page was made by gotoRecord
    // itself: made only here, it would have no calls.
    EXPECT_EQ(page(shell::pgKeys)->calls, QStringList{QStringLiteral("trySelectRecord:%1").arg(key)});
}

TEST_F(NavigationTest, GateRefusesInItsOrder)
{
    // Inside a running action: refused without a word.
    {
        platform::GuardedProcessingScope busy;
        EXPECT_FALSE(canRunMenuCommand());
        EXPECT_EQ(shownCount(), 0);
    }
    // Unfinished store work comes before the login.
    RunStateUnit::runState().LoggedIn = false;
    {
        // Both reasons to refuse hold at once, no login and an open write access, so the text told
        // shows which is tested first.
        TWriteAccess access(db(), ProgramOwnWrite);
        EXPECT_FALSE(canRunMenuCommand());
    }
    // Told once the write access is over: no box waits while a lock other runs need is held.
    EXPECT_TRUE(lastText().startsWith(LngUnit::lngTextById(183)));
    // With the write access gone the same call gets as far as the login, then with a login as far
    // as the closed store.
    EXPECT_FALSE(canRunMenuCommand());
    EXPECT_EQ(lastText(), UnitMorvek100::getText(30));
    RunStateUnit::runState().LoggedIn = true;
    db().close();
    EXPECT_FALSE(canRunMenuCommand());
    EXPECT_EQ(lastText(), UnitMorvek100::getText(152));
    ASSERT_TRUE(db().open(folder(), QStringLiteral("Data"), QStringLiteral("Morvek")));
    // A passing gate tells nothing, so the count of dialogs must stand still.
    const int before = shownCount();
    EXPECT_TRUE(canRunMenuCommand());
    EXPECT_EQ(shownCount(), before);
}

TEST_F(NavigationTest, OpenEditsNameTheirCausesInOrder)
{
    EXPECT_FALSE(checkOpenEdits());
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        // Two causes are open together here, the write access and the update; both must be named
        // in one text.
        db().beginUpdate();
        EXPECT_TRUE(checkOpenEdits());
        db().endUpdate();
    }
    // Told once the write access is over: no box waits while a lock other runs need is held.
    const QString text = lastText();
    const qsizetype first = text.indexOf(LngUnit::lngTextById(203));
    const qsizetype second = text.indexOf(LngUnit::lngTextById(204));
    // A missing text gives -1, so above 0 means the first cause is there and that something stands
    // before it.
    EXPECT_GT(first, 0);
    EXPECT_GT(second, first);
    EXPECT_FALSE(text.contains(LngUnit::lngTextById(205)));
    // The mark for a line break has to be replaced before the text is shown.
    EXPECT_FALSE(text.contains(QStringLiteral("#13#")));

    HistoryUnit::historyLogs().hold();
    EXPECT_TRUE(checkOpenEdits());
    EXPECT_TRUE(lastText().contains(LngUnit::lngTextById(205)));
    // The logs are shared by the whole program, so the hold is given back.
    HistoryUnit::historyLogs().release();
}

TEST_F(NavigationTest, PageWithOpenEditPrefersTheActivePage)
{
    EXPECT_EQ(findPageWithOpenEdit(), -1);
    EXPECT_FALSE(checkEditPending());
    page(shell::pgDoors)->setEditState(1);
    // Edit states 1 and 2 both count as an open edit.
    page(shell::pgCyls)->setEditState(2);
    m_tabs.setCurrentIndex(shell::pgDoors);
    EXPECT_EQ(findPageWithOpenEdit(), shell::pgDoors);
    // The active page has no edit now, so the search goes on to the others; of the two still
    // editing, pgCyls is the answer.
    m_tabs.setCurrentIndex(shell::pgHelp);
    EXPECT_EQ(findPageWithOpenEdit(), shell::pgCyls);

    // Besides answering, this brings the editing page to the front and warns.
    EXPECT_TRUE(checkEditPending());
    EXPECT_EQ(m_tabs.currentIndex(), shell::pgCyls);
    EXPECT_EQ(m_ui->dialogs.shown().last().kind, platform::MessageKind::Warning);
    EXPECT_TRUE(lastText().contains(QLatin1Char('\n')));
    // Titled as the other warnings are, not left without a title.
    EXPECT_EQ(m_ui->dialogs.shown().last().caption, MsgDlgUnit::captionOf(MsgDlgUnit::mtWarning));
    EXPECT_FALSE(m_ui->dialogs.shown().last().caption.isEmpty());

    cancelEdits(shell::pgDoors);
    EXPECT_FALSE(page(shell::pgDoors)->isEditing());
    EXPECT_TRUE(page(shell::pgCyls)->isEditing());
    // 255 ends the edits of all pages, where a page number ends those of that page alone.
    cancelEdits(255);
    EXPECT_EQ(findPageWithOpenEdit(), -1);
}

TEST_F(NavigationTest, AnotherWorkstationsRecordLockIsNamed)
{
    EXPECT_TRUE(isFreeOfOtherLocks());
    const int64_t key = add(4, "Key");
    StoreWorker editor;
    // Waits for the worker's answer, so the lock is held before it is looked for.
    ASSERT_EQ(editor.start(folder(), {QStringLiteral("lock-record"), QString::number(key), QStringLiteral("anna@pc2")}),
              QByteArray("ready"));
    EXPECT_FALSE(isFreeOfOtherLocks());
    // The blank matters: "anna@pc2" shown as it is stored would not match, so user and workstation
    // must have been taken apart.
    EXPECT_TRUE(lastText().contains(QStringLiteral(" pc2"))) << lastText().toStdString();
    // Looking for locks must not leave this run holding the write access.
    EXPECT_FALSE(db().hasWriteAccess());
    EXPECT_EQ(editor.finish(), 0);
    EXPECT_TRUE(isFreeOfOtherLocks());
}

TEST_F(NavigationTest, RefreshReachesEveryMadePageAndNoticesOtherWorkstationsRecords)
{
    page(shell::pgKeys);
    page(shell::pgUsers);
    refreshIfCountChanged();
    EXPECT_EQ(page(shell::pgKeys)->calls.count(QStringLiteral("refreshPage")), 1);
    EXPECT_EQ(page(shell::pgUsers)->calls.count(QStringLiteral("refreshPage")), 1);
    // The first call remembered the count, so a second one with nothing changed refreshes no page.
    refreshIfCountChanged();
    EXPECT_EQ(page(shell::pgKeys)->calls.count(QStringLiteral("refreshPage")), 1);

    // Kept as a copy, since the remembered count moves on with the record made below; the old
    // number is needed again at the end.
    const int32_t count = RememberedRecordCount;
    EXPECT_TRUE(isRecordCountUnchanged(count));
    // A record this run makes (as linking a file to a holding does) is no change of another workstation: nothing
    // is refreshed or told, and the count it leaves is the one remembered.
    {
        TWriteAccess access(db(), ProgramOwnWrite);
        TUpdateBracket bracket(db());
        db().newNamedRecord(2, "Here", {});
    }
    const int told = shownCount();
    EXPECT_TRUE(isRecordCountUnchanged(RememberedRecordCount));
    EXPECT_EQ(shownCount(), told);
    EXPECT_EQ(page(shell::pgKeys)->calls.count(QStringLiteral("refreshPage")), 1);
    EXPECT_TRUE(isRecordCountUnchanged(RememberedRecordCount));
    {
        // Another window of this program adds a record to the file.
        auto other = std::make_unique<TMiniDB>();
        ASSERT_TRUE(other->open(folder(), QStringLiteral("Data"), QStringLiteral("Morvek")));
        // Declared after the other store, so bracket and access end before that store is
        // destroyed.
        TWriteAccess access(*other, ProgramOwnWrite);
        TUpdateBracket bracket(*other);
        other->newNamedRecord(2, "Elsewhere", {});
    }
    EXPECT_FALSE(isRecordCountUnchanged(count));
    EXPECT_EQ(lastText(), LngUnit::lngTextById(91));
    EXPECT_EQ(page(shell::pgKeys)->calls.count(QStringLiteral("refreshPage")), 2);

    clearAllPages();
    EXPECT_TRUE(page(shell::pgUsers)->calls.contains(QStringLiteral("clearRecord")));
}

TEST_F(NavigationTest, ALockingSystemNamedElsewhereIsShownAfterTheNextReload)
{
    const morvek::test::ScopedAdministrator administrator;
    ASSERT_NE(UnitMorvek100::getOrAddLockingSystem(QStringLiteral("Werk Ost")), 0);
    const int64_t cylinder = add(3, "HZ 1");
    // The record holds the system's number, not its name. The worker renames number 1, so the
    // cylinder stays untouched while the name it shows changes.
    db().setValue(cylinder, "ks", "1");
    // Written out first, because the worker opens the same folder and sees only what is in the
    // files.
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    refreshIfCountChanged();
    // Makes sure the old name has been taken up, so that the new one at the end proves a reload of
    // names.
    ASSERT_EQ(UnitMorvek100::getRecordLockingSystemName(cylinder), QStringLiteral("Werk Ost"));

    StoreWorker other;
    ASSERT_EQ(
        other.start(folder(), {QStringLiteral("rename-system"), QStringLiteral("1"), QStringLiteral("Werk Nord")}),
        QByteArray("done"));
    EXPECT_EQ(other.finish(), 0);
    db().reloadDB();
    refreshIfCountChanged();
    EXPECT_EQ(UnitMorvek100::getRecordLockingSystemName(cylinder), QStringLiteral("Werk Nord"));
}

TEST_F(NavigationTest, WritableOnlyOutsideSandboxAndTimeTravel)
{
    EXPECT_TRUE(isWritableMode());
    RunStateUnit::runState().SandboxMode = true;
    EXPECT_FALSE(isWritableMode());
    EXPECT_EQ(lastText(), UnitMorvek100::getText(75));
    // Switched off before the next part, or the sandbox would hide whether the demo state refuses
    // by itself.
    RunStateUnit::runState().SandboxMode = false;
    EXPECT_FALSE(isStoreReadOnly());
    db().setState(TMiniDB::StateDemo);
    EXPECT_FALSE(isWritableMode());
    EXPECT_TRUE(isStoreReadOnly());
    // Two questions were asked in the demo state but one text was told, so one of them answers
    // silently.
    EXPECT_EQ(m_pages.infoTexts.size(), 1);
    db().setState(TMiniDB::StateNormal);
}

TEST_F(NavigationTest, PickModesEndAndGoingBackNeedsAVisiblePreviousPage)
{
    page(shell::pgPersons)->setPickMode(true);
    endPersonsPickMode();
    EXPECT_FALSE(page(shell::pgPersons)->pickMode());
    // No users page was made in this test; ending its pick mode must cope with that.
    endUsersPickMode();

    // There is no previous page yet. Further down a hidden one and one equal to the page being
    // left are refused as well.
    EXPECT_FALSE(goBackToLastPage(shell::pgKeys));
    PreviousPage = shell::pgDoors;
    m_tabs.setTabVisible(shell::pgDoors, false);
    EXPECT_FALSE(goBackToLastPage(shell::pgKeys));
    m_tabs.setTabVisible(shell::pgDoors, true);
    EXPECT_FALSE(goBackToLastPage(shell::pgDoors));
    EXPECT_TRUE(goBackToLastPage(shell::pgKeys));
    EXPECT_EQ(m_tabs.currentIndex(), shell::pgDoors);
}

} // namespace
} // namespace morvek::test

namespace morvek::test {
namespace {

// A transfer page that keeps what it was asked to prefill.
class PrefillPage : public QWidget, public shell::TransferPage
{
public:
    QWidget* widget() override { return this; }
    void createHelpBrowser() override {}
    void highlightModePanel(QWidget*) override {}
    bool prepareTransfer(int kind, int64_t holderId, int64_t storageId, const QString& date,
                         const QString& documentNumber, const QString& copyMark, int quantity, const TItemList* items,
                         const QString& remark, const QString& guid) override
    {
        // Joins the arguments in their order, so one left empty shows as two bars side by side.
        asked = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9")
                    .arg(kind)
                    .arg(holderId)
                    .arg(storageId)
                    .arg(date, documentNumber, copyMark)
                    .arg(quantity)
                    .arg(remark, guid);
        EXPECT_EQ(items, nullptr);
        return true;
    }
    QString asked;
};

TEST_F(NavigationTest, TransfersArePrefilledFromAPossessionAndRecordsRemembered)
{
    EXPECT_FALSE(prepareTransferOf(2, nullptr));
    // Registered beforehand, so the hook finds a frame for this number and makes no fake page.
    PrefillPage transfer;
    registerPageFrame(shell::pgTransfer, &transfer);
    TOwnerInfo possession;
    possession.itemId = 31;
    possession.holderId = 77;
    possession.date = QStringLiteral("2024-03-05");
    possession.documentNumber = QStringLiteral("0012");
    possession.quantity = QStringLiteral("2");
    possession.cabinetId = 8;
    possession.copyId = QStringLiteral("C-4");
    possession.remark = QStringLiteral("spare");
    possession.guid = QStringLiteral("{G}");
    EXPECT_TRUE(prepareTransferOf(2, &possession));
    // The 0 is the storage: the possession names cabinet 8, but an issue does not pass it on. The
    // quantity arrives as a number though the possession keeps it as text.
    EXPECT_EQ(transfer.asked, QStringLiteral("2|77|0|2024-03-05|0012|C-4|2|spare|{G}"));
    // Only a return names the cabinet it goes back to, and it takes over no remark of the issue.
    EXPECT_TRUE(prepareTransferOf(3, &possession));
    EXPECT_EQ(transfer.asked, QStringLiteral("3|77|8|2024-03-05|0012|C-4|2||{G}"));

    MockToolServices tools;
    ScopedToolServices scopedTools(tools);
    const int64_t door = add(3, "Door");
    ASSERT_TRUE(gotoRecord(door, true));
    EXPECT_CALL(tools, rememberRecord(door, true)).WillOnce(::testing::Return(true));
    rememberCurrentRecord();
    m_tabs.setCurrentIndex(shell::pgHelp);
    // The newest expectation is matched first, so from here a call with any arguments fails, even
    // the one allowed above. The help page has no record to remember.
    EXPECT_CALL(tools, rememberRecord(::testing::_, ::testing::_)).Times(0);
    rememberCurrentRecord();
}

} // namespace
} // namespace morvek::test
