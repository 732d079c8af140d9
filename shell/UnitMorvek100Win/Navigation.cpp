/*
 * Links record ids to the pages that show them and carries out steps that touch several pages:
 * jumps, refreshes, write reservations and the checks before a command. A record's class decides
 * its page number, and a table filled through registerPageFrame gives the page object, which may
 * be null. Jumps call OnEnsurePage before they look that object up. A full refresh notes the
 * record count and the store's reload counter, and later checks compare both with the store to
 * decide whether the pages are out of date. The checks differ in sense: for some true means "go
 * on", for others "blocked", so read the return value before adding a call.
 */
#include "shell/UnitMorvek100Win/Navigation.h"

#include "foundation/LngLineBreaks.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "platform/Dialogs.h"
#include "platform/MessagePump.h"
#include "shell/ToolServices.h"
#include "shell/UnitMorvek100Win/RecordLists.h"
#include "store/HistoryUnit.h"
#include "store/HolderUnit.h"
#include "store/ItemLockUnit.h"
#include "store/LogFilesUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/RunStateUnit.h"
#include "store/UnitMorvek100/LockingSystems.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/RecordLookups.h"
#include "store/UnitMorvek100/Stock.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UnitMorvek100Win/StandardMessages.h"

#include <QApplication>
#include <QPointer>
#include <QTabWidget>
#include <array>

namespace UnitMorvek100Win {

using shell::RecordPage;

namespace {

// Indexed by page number. The pointers are plain and not owned, so an entry does not turn null
// when its frame is destroyed; clearPageFrames has to run before that.
std::array<RecordPage*, shell::PageCount> g_frames{};
// A QPointer turns null by itself when the tab widget is destroyed, so the null tests below also
// hold while the window is being taken down.
QPointer<QTabWidget> g_pageControl;

const int TextNoDatabase = 152;
const int TextSandbox = 75;

// Gives null both without a store and for a closed one, so callers need a single test.
TMiniDB* loadedStore()
{
    TMiniDB* db = UnitMorvek100::mainDB();
    return db && db->isOpen() ? db : nullptr;
}

int32_t recordCount(const TMiniDB& db)
{
    return db.lines().count();
}

// The pages that hold edits, in the order the gate looks at them.
constexpr std::array<int, 8> EditPagesInOrder{shell::pgBuildings, shell::pgDoors, shell::pgKeys,   shell::pgUsers,
                                              shell::pgPersons,   shell::pgCyls,  shell::pgGroups, shell::pgCabinet};

} // namespace

void setPageControl(QTabWidget* control)
{
    g_pageControl = control;
}

QTabWidget* pageControl()
{
    return g_pageControl.data();
}

// A number outside the table is ignored. Registering a page again replaces its earlier frame.
void registerPageFrame(int page, RecordPage* frame)
{
    if (page >= 0 && page < shell::PageCount)
        g_frames[static_cast<size_t>(page)] = frame;
}

void clearPageFrames()
{
    g_frames.fill(nullptr);
}

// ---------------------------------------------------------------- lookups

RecordPage* getFrameOfPage(int page)
{
    // The range test also catches the -1 that callers pass on when there is no tab widget or it
    // has no current tab.
    return page >= 0 && page < shell::PageCount ? g_frames[static_cast<size_t>(page)] : nullptr;
}

// Keys and key bunches share a page, so the way back through getRecordClassOfPage yields one class
// number for both. Callers read 0 as "no page", which means a record page must not have the number
// 0.
int getPageOfRecordClass(int recordClass)
{
    switch (recordClass) {
    case RecordClass::User:
        return shell::pgUsers;
    case RecordClass::Building:
        return shell::pgBuildings;
    case RecordClass::Door:
        return shell::pgDoors;
    case RecordClass::Key:
    case RecordClass::Bunch:
        return shell::pgKeys;
    case RecordClass::Person:
        return shell::pgPersons;
    case RecordClass::Cylinder:
        return shell::pgCyls;
    case RecordClass::Group:
        return shell::pgGroups;
    case RecordClass::Cabinet:
        return shell::pgCabinet;
    default:
        return 0;
    }
}

// The class numbers are written out here and have to agree with the cases in getPageOfRecordClass;
// a new record page needs an entry in both.
int getRecordClassOfPage(int page)
{
    switch (page) {
    case shell::pgBuildings:
        return 2;
    case shell::pgDoors:
        return 3;
    case shell::pgCyls:
        return 6;
    case shell::pgGroups:
        return 7;
    case shell::pgKeys:
        return 4;
    case shell::pgCabinet:
        return 8;
    case shell::pgPersons:
        return 5;
    case shell::pgUsers:
        return 1;
    default:
        return 0;
    }
}

RecordPage* getFrameOfRecordClass(int recordClass)
{
    const int page = getPageOfRecordClass(recordClass);
    return page == 0 ? nullptr : getFrameOfPage(page);
}

int getActivePageRecordClass()
{
    return g_pageControl ? getRecordClassOfPage(g_pageControl->currentIndex()) : 0;
}

RecordPage* getActiveRecordFrame()
{
    if (!g_pageControl)
        return nullptr;
    const int page = g_pageControl->currentIndex();
    // The keys and users pages keep their own state; only the common record pages count here.
    if (page == shell::pgKeys || page == shell::pgUsers || getRecordClassOfPage(page) == 0)
        return nullptr;
    return getFrameOfPage(page);
}

// Unlike getActiveRecordFrame, this counts the keys and users pages too.
int64_t getCurrentRecordId()
{
    if (!g_pageControl)
        return 0;
    const int page = g_pageControl->currentIndex();
    if (getRecordClassOfPage(page) == 0)
        return 0;
    const RecordPage* frame = getFrameOfPage(page);
    return frame ? frame->currentId() : 0;
}

// The page need not be the active one. As keys and bunches share a page, asking for one of these
// classes can return a record of the other.
int64_t getCurrentRecordIdOfClass(int recordClass)
{
    const RecordPage* frame = getFrameOfRecordClass(recordClass);
    return frame ? frame->currentId() : 0;
}

// ---------------------------------------------------------------- navigation

bool pageShowsRecord(int64_t id)
{
    TMiniDB* db = UnitMorvek100::mainDB();
    // A jump from any list, window or link opens no record the user's restrictions keep out of his lists.
    return id != 0 && db && !UnitMorvek100::isHiddenFromUser(id) && getPageOfRecordClass(db->getClass(id)) != 0;
}

bool gotoRecord(int64_t id, bool switchPage)
{
    if (!pageShowsRecord(id))
        return false;
    const int recordClass = UnitMorvek100::mainDB()->getClass(id);
    const int page = getPageOfRecordClass(recordClass);
    // Comes before the lookup so that a page which registers its frame during this call is found
    // by getFrameOfPage.
    if (OnEnsurePage)
        OnEnsurePage(page);
    RecordPage* frame = getFrameOfPage(page);
    if (!frame)
        return false;
    // The tab changes before the record is selected, so a selection that is then refused still
    // leaves the user on the target page.
    if (switchPage && OnSwitchToPage)
        OnSwitchToPage(page, true);
    switch (recordClass) {
    case RecordClass::User:
    case RecordClass::Building:
    case RecordClass::Group:
    case RecordClass::Cabinet:
        // An open edit is not replaced by another record. The comparison below then gives true
        // only if the page already stands on the wanted record.
        if (!frame->isEditing())
            frame->showRecord(id);
        return frame->currentId() == id;
    default:
        // Doors, persons, cylinders, keys and key bunches select through the page, which refuses while editing.
        return frame->trySelectRecord(id);
    }
}

void gotoRecords(const QString& ids)
{
    const QStringList pieces = ids.split(QLatin1Char(';'));
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        bool ok = false;
        const int64_t id = pieces[i].trimmed().toLongLong(&ok);
        // A piece that is no number becomes 0, which gotoRecord refuses, and the loop goes on.
        // With "12;x;15", 12 is selected without changing the tab, x is skipped and 15 is selected
        // with its tab brought to the front.
        gotoRecord(ok ? id : 0, i == pieces.size() - 1);
    }
}

bool goBackToLastPage(int currentPage)
{
    if (!g_pageControl || PreviousPage < 0 || PreviousPage == currentPage)
        return false;
    // The tab may have been hidden since the user left it. isTabVisible is also false for an index
    // the widget does not have.
    if (!g_pageControl->isTabVisible(PreviousPage))
        return false;
    if (OnSwitchToPage)
        OnSwitchToPage(PreviousPage, true);
    return true;
}

void showHistoryOf(int kind, int64_t id, const QString& name)
{
    if (OnEnsurePage)
        OnEnsurePage(shell::pgHistory);
    // A dynamic_cast of null gives null, so a missing page and one of another type are both passed
    // over here.
    if (auto* page = dynamic_cast<shell::HistoryPage*>(getFrameOfPage(shell::pgHistory)))
        page->showEntriesOf(kind, id, name, QString());
}

bool prepareTransferOf(int kind, const TOwnerInfo* possession)
{
    if (!possession)
        return false;
    if (OnEnsurePage)
        OnEnsurePage(shell::pgTransfer);
    auto* page = dynamic_cast<shell::TransferPage*>(getFrameOfPage(shell::pgTransfer));
    if (!page)
        return false;
    // A return goes back into the cabinet the possession came from. The remark of the issue stays with the
    // issue: a return proposes none, as it does from the persons page.
    const bool isReturn = kind == 3;
    const int64_t storage = isReturn ? possession->cabinetId : 0;
    // For kind 3 with cabinetId 17 the page receives storage 17 and an empty remark; for another
    // kind it receives storage 0 and the remark of the possession.
    return page->prepareTransfer(kind, possession->holderId, storage, possession->date, possession->documentNumber,
                                 possession->copyId, possession->quantityCount(), nullptr,
                                 isReturn ? QString() : possession->remark, possession->guid);
}

void showKeyHolding(int64_t keyId, int64_t holderId, const QString& text1, const QString& text2, int action)
{
    // This way to the keys page does not pass through gotoRecord, so the user's restrictions have
    // to be tested here as well.
    if (UnitMorvek100::isHiddenFromUser(keyId))
        return;
    if (OnEnsurePage)
        OnEnsurePage(shell::pgKeys);
    if (auto* page = dynamic_cast<shell::KeysPage*>(getFrameOfPage(shell::pgKeys)))
        page->selectPossession(keyId, holderId, text1, text2, action);
}

void showIssuedKey(const TOwnerInfo& possession, int action)
{
    if (UnitMorvek100::isHiddenFromUser(possession.itemId))
        return;
    if (OnEnsurePage)
        OnEnsurePage(shell::pgKeys);
    auto* page = dynamic_cast<shell::KeysPage*>(getFrameOfPage(shell::pgKeys));
    if (!page)
        return;
    // The GUID names the possession directly. Without one, it is searched by key, holder, date and
    // document number together.
    if (!possession.guid.isEmpty())
        page->selectPossessionByGuid(possession.itemId, possession.guid, action);
    else
        page->selectPossession(possession.itemId, possession.holderId, possession.date, possession.documentNumber,
                               action);
}

namespace {
void endPickMode(int page)
{
    RecordPage* frame = getFrameOfPage(page);
    if (frame && frame->pickMode())
        frame->setPickMode(false);
}
} // namespace

void endPersonsPickMode()
{
    endPickMode(shell::pgPersons);
}

void endUsersPickMode()
{
    endPickMode(shell::pgUsers);
}

namespace {

// What Remember takes: the possession chosen in the active page's grid of holdings while that grid has the focus,
// else the page's current record.
struct TRememberedItem
{
    bool fromGrid = false;
    // Has a meaning only while fromGrid is set.
    bool selected = false;
    TOwnerInfo possession;
    // Stays 0 when fromGrid is set, even if no row is selected there.
    int64_t id = 0;
};

void findRememberedItem(TRememberedItem& item)
{
    const int active = g_pageControl ? g_pageControl->currentIndex() : -1;
    RecordPage* frame = getFrameOfPage(active);
    auto* keys = dynamic_cast<shell::KeysPage*>(frame);
    auto* persons = dynamic_cast<shell::PersonsPage*>(frame);
    QWidget* grid = keys ? keys->possessionGrid() : persons ? persons->possessionGrid() : nullptr;
    QWidget* focus = QApplication::focusWidget();
    // The focus can lie in a child of the grid, such as its viewport or a cell editor, so
    // descendants count too.
    item.fromGrid = grid && focus && (focus == grid || grid->isAncestorOf(focus));
    // If keys is null here, persons is not, because the grid came from one of the two. A focused
    // grid without a selection does not fall back on the page's record.
    if (item.fromGrid)
        item.selected = keys ? keys->selectedPossession(item.possession) : persons->selectedPossession(item.possession);
    else
        item.id = getCurrentRecordId();
}

} // namespace

void rememberCurrentRecord()
{
    TRememberedItem item;
    findRememberedItem(item);
    // Without a selection or a record the service is not called; the beep covers that case and a
    // refusal by the service.
    const bool taken = item.fromGrid ? item.selected && shell::toolServices().rememberPossession(item.possession, true)
                                     : item.id != 0 && shell::toolServices().rememberRecord(item.id, true);
    if (!taken)
        QApplication::beep();
}

// Uses the same search as rememberCurrentRecord, so the offer and the action look at the same
// item. The service can still decline it.
bool offersRememberCurrentRecord()
{
    TRememberedItem item;
    findRememberedItem(item);
    return item.fromGrid ? item.selected : item.id != 0;
}

// ---------------------------------------------------------------- refresh and write access

namespace {

// The store's reload counter at the last refresh of all pages.
uint32_t& rememberedReloadCount()
{
    static uint32_t count = 0;
    return count;
}

} // namespace

void refreshAllPages(bool withDeadlines)
{
    TMiniDB* db = loadedStore();
    if (!db)
        return;
    // Both values are noted before the pages are filled. The message pumping below can let other
    // code run: a refreshIfCountChanged called from there finds nothing new and does not start
    // this refresh again, while a reload in that time still shows as a difference afterwards.
    RememberedRecordCount = recordCount(*db);
    rememberedReloadCount() = db->reloadCounter();
    // Qt keeps override cursors on a stack, so a return added between here and the restore would
    // leave the wait cursor standing.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    showWaitMessage();
    const auto refresh = [](int page, bool pump) {
        if (RecordPage* frame = getFrameOfPage(page)) {
            frame->refreshPage();
            if (pump)
                platform::processMessagesGuarded();
        }
    };
    refresh(shell::pgKeys, false);
    refresh(shell::pgBuildings, false);
    refresh(shell::pgCyls, true);
    refresh(shell::pgGroups, true);
    refresh(shell::pgDoors, true);
    refresh(shell::pgCabinet, false);
    refresh(shell::pgPersons, true);
    refresh(shell::pgUsers, false);
    if (withDeadlines)
        if (auto* deadlines = dynamic_cast<shell::DeadlinesPage*>(getFrameOfPage(shell::pgLimits)))
            deadlines->searchDeadlines();
    fillBuildingFilterCombos();
    fillKeySystemLists();
    closeWaitMessage();
    QApplication::restoreOverrideCursor();
}

void refreshAfterTransfer()
{
    if (!UnitMorvek100::mainDB())
        return;
    // Shows the current records again without rebuilding the lists. A page being edited is left
    // out so that its input stays, and an id of 0 means there is nothing to show.
    for (int page : {shell::pgPersons, shell::pgCyls, shell::pgKeys}) {
        RecordPage* frame = getFrameOfPage(page);
        if (frame && !frame->isEditing() && frame->currentId() != 0)
            frame->showRecord(frame->currentId());
    }
}

void refreshIfCountChanged()
{
    TMiniDB* db = loadedStore();
    // A reload brings what another workstation saved, also when it only changed records: names and texts shown
    // in the lists may have changed with it, the names of locking systems too.
    if (db && (recordCount(*db) != RememberedRecordCount || db->reloadCounter() != rememberedReloadCount())) {
        // The names are read anew before the refresh, which fills the lists that show them.
        UnitMorvek100::reloadLockingSystemNamesIfChanged();
        refreshAllPages(false);
    }
}

void reloadDBIfChanged()
{
    if (TMiniDB* db = loadedStore())
        db->reloadDB();
    refreshIfCountChanged();
}

// On true the access stays open under the ticket and the caller has to end it. The reload may
// refresh the pages, so values read from records before this call should be read again.
bool reserveWriteAccess(int32_t& ticket, TUserAuthIndex right)
{
    ticket = 0;
    TMiniDB* db = loadedStore();
    if (!db) {
        MsgDlgUnit::showError(UnitMorvek100::getText(TextNoDatabase));
        return false;
    }
    if (!db->beginWriteAccess(right, false, ticket)) {
        showFileBlockedMessage();
        return false;
    }
    // Reloads after the access is granted. The other way round, another workstation could save
    // between the reload and the grant, and the caller would work on old data.
    reloadDBIfChanged();
    return true;
}

bool isFreeOfOtherLocks()
{
    TMiniDB* db = loadedStore();
    if (!db) {
        MsgDlgUnit::showError(UnitMorvek100::getText(TextNoDatabase));
        return false;
    }
    // Declared outside the block because the block's end destroys the write access. The refusal
    // message further down then waits for the user without holding it.
    QByteArray holder;
    {
        // Only the lock file is read.
        TWriteAccess access(*db, ProgramOwnWrite);
        if (!access.granted()) {
            showFileBlockedMessage();
            return false;
        }
        if (TItemsLock* locks = db->itemLocks())
            locks->getOtherLockHolder(holder);
    }
    if (holder.isEmpty())
        return true;
    MiniDBUnit::showExclusiveAccessRefused(holder);
    return false;
}

// True means the caller may go on. With 200 expected and 201 found, an unmoved reload counter
// points to this run's own writes: 201 is noted and the answer is true. If the counter has moved,
// the pages are refreshed and the user is told.
bool isRecordCountUnchanged(int32_t expected)
{
    TMiniDB* db = UnitMorvek100::mainDB();
    if (!db)
        return true;
    db->reloadDB();
    // An equal count passes even if the reload brought changed records. The remembered counter is
    // left as it was, so the next refreshIfCountChanged still refreshes the pages.
    if (recordCount(*db) == expected)
        return true;
    // No other workstation's save was read since the pages were refreshed: the count moved by this run's own
    // writes (a linked file, a booking), which the pages showed as they made them.
    if (db->reloadCounter() == rememberedReloadCount()) {
        RememberedRecordCount = recordCount(*db);
        return true;
    }
    refreshAllPages(false);
    MsgDlgUnit::showInfo(LngUnit::lngTextById(91));
    return false;
}

void clearAllPages()
{
    for (int page : {shell::pgKeys, shell::pgBuildings, shell::pgCyls, shell::pgGroups, shell::pgDoors,
                     shell::pgCabinet, shell::pgPersons, shell::pgUsers})
        if (RecordPage* frame = getFrameOfPage(page))
            frame->clearRecord();
}

// 255 stands for every page in EditPagesInOrder; a page outside that list has no effect.
void cancelEdits(int page)
{
    for (int candidate : EditPagesInOrder) {
        if (page != 255 && page != candidate)
            continue;
        RecordPage* frame = getFrameOfPage(candidate);
        if (frame && frame->isEditing())
            frame->cancelEdit();
    }
}

// ---------------------------------------------------------------- gates

bool canRunMenuCommand()
{
    // A command that came in while another action still lets the window breathe waits for nothing: refused.
    if (platform::processMessagesDepth() > 0)
        return false;
    if (checkOpenEdits())
        return false;
    // Starting the login does not resume the command: it is refused here, and the user has to
    // choose it again.
    if (!RunStateUnit::runState().LoggedIn) {
        requireLogin();
        return false;
    }
    if (!loadedStore()) {
        MsgDlgUnit::showError(UnitMorvek100::getText(TextNoDatabase));
        return false;
    }
    return true;
}

// True means something is still open and the user has been told, so callers stop on true. Causes
// are gathered first and shown in one message. With an update depth of 1 and a hold count of 1
// only text 204 appears; a hold count of 2 adds 205.
bool checkOpenEdits()
{
    TMiniDB* db = UnitMorvek100::mainDB();
    QList<int> texts;
    if (db && db->hasWriteAccess())
        texts << 203;
    if (db && db->updateDepth() > 0)
        texts << 204;
    // Each open bracket of the main store holds the history itself; only a hold beyond those is a cause of its own.
    if (HistoryUnit::historyLogs().holdCount() > (db ? db->updateDepth() : 0))
        texts << 205;
    if (texts.isEmpty())
        return false;
    QString message = LngUnit::lngTextById(183) + QLatin1Char('\r') +
                      LngUnit::withLineBreaks(LngUnit::lngTextById(184), LngUnit::LineBreak::Cr) + QLatin1Char('\r');
    for (int id : texts)
        message += QLatin1Char('\r') + LngUnit::lngTextById(id);
    MsgDlgUnit::showError(message);
    return true;
}

// The active page wins if it is being edited, otherwise the last editing page in the list's order.
// With edits open on doors and persons while the keys page is active and idle, the result is
// persons. -1 means no open edit.
int findPageWithOpenEdit()
{
    const int active = g_pageControl ? g_pageControl->currentIndex() : -1;
    int found = -1;
    for (int page : EditPagesInOrder) {
        const RecordPage* frame = getFrameOfPage(page);
        if (!frame || !frame->isEditing())
            continue;
        if (page == active)
            return page;
        found = page;
    }
    return found;
}

bool checkEditPending()
{
    const int page = findPageWithOpenEdit();
    if (page < 0)
        return false;
    // Switches first, so that the open edit is visible behind the warning.
    if (OnSwitchToPage)
        OnSwitchToPage(page, true);
    platform::MessageRequest request;
    request.kind = platform::MessageKind::Warning;
    request.caption = MsgDlgUnit::captionOf(MsgDlgUnit::mtWarning);
    request.text = LngUnit::withLineBreaks(getText(4), LngUnit::LineBreak::Lf);
    platform::dialogs().showMessage(request);
    return true;
}

// The same text appears whichever condition fails, also when no store is open.
bool isWritableMode()
{
    const TRunState& state = RunStateUnit::runState();
    const TMiniDB* db = loadedStore();
    if (!state.SandboxMode && !state.TimeTravelMode && db && db->state() == TMiniDB::StateNormal)
        return true;
    MsgDlgUnit::showError(UnitMorvek100::getText(TextSandbox));
    return false;
}

// Reports the demo state alone. False does not mean that writing is possible; isWritableMode tests
// for that.
bool isStoreReadOnly()
{
    TMiniDB* db = UnitMorvek100::mainDB();
    if (!db || db->state() != TMiniDB::StateDemo)
        return false;
    QString reason;
    db->getAccessStateText(reason);
    shell::pageServices().showInfoWindow(QApplication::activeWindow(), reason);
    return true;
}

void warnBelowMinimumStock(const QList<int64_t>& ids)
{
    TMiniDB* db = UnitMorvek100::mainDB();
    if (!MinStockWarning || ids.isEmpty() || !db)
        return;
    QString lines;
    // Collects the names first so that one message covers the whole list; an id passed twice
    // appears twice. Each name brings its own leading line break, which together with the one
    // after the heading leaves a blank line.
    for (int64_t id : ids)
        if (UnitMorvek100::isBelowMinimum(id, false))
            lines += QLatin1Char('\r') + QString::fromUtf8(db->getCachedName(id));
    if (!lines.isEmpty())
        MsgDlgUnit::showInfo(LngUnit::lngTextById(222) + QLatin1Char('\r') + lines);
}

} // namespace UnitMorvek100Win
