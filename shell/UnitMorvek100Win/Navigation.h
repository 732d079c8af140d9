#pragma once

#include "shell/PageServices.h"
#include "store/UserAuthIndex.h"

#include <QString>
#include <cstdint>
#include <functional>

class QTabWidget;
class TOwnerInfo;

// How every page, tool window and dialog reaches the pages of the main window without depending on it: the
// registry of page frames, the page switching the main window lends, going to a record, refreshing after the
// store changed, and the gate in front of the menu commands.
namespace UnitMorvek100Win {

// ---------------------------------------------------------------- what the main window lends

// Creates the page's frame when it is missing (and registers it).
inline std::function<void(int page)> OnEnsurePage;
// Shows the page; with force a hidden tab is made visible first, without it a hidden page is not shown.
inline std::function<void(int page, bool force)> OnSwitchToPage;
// Shows or hides the page area.
inline std::function<void(bool visible)> OnSetPagesVisible;

// The main window's tabs, one per page index; none before the main window exists.
void setPageControl(QTabWidget* pageControl);
QTabWidget* pageControl();
// The page shown before the current one (-1 none); the main window keeps it up to date.
inline int PreviousPage = -1;

// The frame of a page, once the main window made it; a frame lives until the program ends.
void registerPageFrame(int page, shell::RecordPage* frame);
// Forgets every frame (the main window is gone; tests).
void clearPageFrames();

// ---------------------------------------------------------------- lookups

shell::RecordPage* getFrameOfPage(int page);
shell::RecordPage* getFrameOfRecordClass(int recordClass);
// The frame of the active page when that page shows a record class.
shell::RecordPage* getActiveRecordFrame();
int getPageOfRecordClass(int recordClass);
int getRecordClassOfPage(int page);
int getActivePageRecordClass();
int64_t getCurrentRecordId();
int64_t getCurrentRecordIdOfClass(int recordClass);

// ---------------------------------------------------------------- navigation

// True when the record's page now shows it; a page that is editing keeps its record. A record hidden from the user
// is not opened, nor is a key of his hidden in the two below.
bool gotoRecord(int64_t id, bool switchPage);
// Whether a page shows the record for the user: one of a class a page lists, which his restrictions leave in it.
// What offers to go to a record asks this, so that gotoRecord refuses nothing it offered.
bool pageShowsRecord(int64_t id);
// Ids separated by ";": all but the last are selected without switching pages, the last with.
void gotoRecords(const QString& ids);
bool goBackToLastPage(int currentPage);
// kind 1 user, 4 key, 5 person; the history page lists that record's entries, without switching to it.
void showHistoryOf(int kind, int64_t id, const QString& name);
// Prefills a transfer of the kind from the possession on the transfer page; false without a possession.
bool prepareTransferOf(int kind, const TOwnerInfo* possession);
void showKeyHolding(int64_t keyId, int64_t holderId, const QString& text1, const QString& text2, int action);
void showIssuedKey(const TOwnerInfo& possession, int action);
void endPersonsPickMode();
void endUsersPickMode();
// The current record, or the possession selected on the keys or persons page, into the basket.
void rememberCurrentRecord();
// Whether rememberCurrentRecord has something to put into the basket.
bool offersRememberCurrentRecord();

// ---------------------------------------------------------------- refresh and write access

void refreshAllPages(bool withDeadlines);
void refreshAfterTransfer();
void refreshIfCountChanged();
void reloadDBIfChanged();
// The record count at the last refresh (0 at start, so the first check refreshes).
inline int32_t RememberedRecordCount = 0;
// The caller gives the access back with the ticket (TMiniDB::endWriteAccess).
bool reserveWriteAccess(int32_t& ticket, TUserAuthIndex right);
// False (after naming it) when another workstation holds record locks.
bool isFreeOfOtherLocks();
// False (after refreshing the pages and saying so) when another workstation's save changed the number of records
// since the pages were refreshed; this run's own writes keep it true.
bool isRecordCountUnchanged(int32_t expected);
void clearAllPages();
// A page index, or 255 for all pages.
void cancelEdits(int page);

// ---------------------------------------------------------------- gates

// False while another action processes messages, with unfinished store work, without login or store.
bool canRunMenuCommand();
// True (after an error message) when the store holds write access, an open update bracket or held history.
bool checkOpenEdits();
// True (after a warning, on that page) when a page is editing.
bool checkEditPending();
int findPageWithOpenEdit();
bool isWritableMode();
bool isStoreReadOnly();

// An information listing the records below their minimum stock, when the setting asks for it.
inline bool MinStockWarning = false;
void warnBelowMinimumStock(const QList<int64_t>& ids);

} // namespace UnitMorvek100Win
