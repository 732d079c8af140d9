#pragma once

#include "foundation/ItemListUnit.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <Qt>
#include <cstdint>
#include <functional>
#include <memory>

class QComboBox;
class QImage;
class QWidget;
class TItemList;
class TOwnerInfo;

// What the shell needs of the record pages. The pages live above the shell and implement these interfaces;
// the program installs them at start, and until they exist placeholders answer as an empty page would.
namespace shell {

// Tab positions of the main window's pages.
enum PageIndex : int
{
    pgLogin = 0,
    pgBuildings = 1,
    pgDoors = 2,
    pgCyls = 3,
    pgGroups = 4,
    pgKeys = 5,
    pgCabinet = 6,
    pgPersons = 7,
    pgTransfer = 8,
    pgLimits = 9,
    pgHistory = 10,
    pgUsers = 11,
    pgHelp = 12,
    PageCount = 13
};

// One page of the main window as the shell drives it: the common operations every record page offers.
// A page answers like an empty, browsing page for whatever it does not override.
class RecordPage
{
public:
    virtual ~RecordPage() = default;

    // The frame shown on the main window; owned by its Qt parent, and deleting it deletes the page.
    virtual QWidget* widget() = 0;

    // The record shown (0 none) and the edit state (0 browsing; anything else an edit or new record).
    virtual int64_t currentId() const { return 0; }
    virtual int editState() const { return 0; }
    bool isEditing() const { return editState() != 0; }
    // The records the page's list shows now, in list order; none when it has no list.
    virtual std::unique_ptr<TItemList> listedIds() const { return nullptr; }

    // The one-time set-up right after the main window made the page, and laying it out again (after a
    // language change).
    virtual void initPage() {}
    virtual void initLayout() {}
    virtual void translateTexts() {}

    // Reads the record and shows it in browse state; called only while the page is browsing.
    virtual void showRecord(int64_t id) { Q_UNUSED(id); }
    // Shows the record unless the page is editing; true when the page now shows it.
    virtual bool trySelectRecord(int64_t id)
    {
        Q_UNUSED(id);
        return false;
    }
    virtual void refreshPage() {}
    virtual void clearRecord() {}
    // kind: the record class to browse (0 the current record's); pages with one class ignore it.
    virtual void setBrowseState(int kind = 0) { Q_UNUSED(kind); }
    // Prints, or with exportFirst exports, the page's list; false when it did not.
    virtual bool printList(bool exportFirst)
    {
        Q_UNUSED(exportFirst);
        return false;
    }
    // The page's own key handling; answers the key, or 0 when the page consumed it.
    virtual int handleKey(int key, Qt::KeyboardModifiers shift)
    {
        Q_UNUSED(shift);
        return key;
    }
    // A main-menu command: 'N' new, 'E' edit, 'D' duplicate, 'S' save; false when the page did not run it.
    virtual bool runCommand(char letter)
    {
        Q_UNUSED(letter);
        return false;
    }
    // Whether the main menu offers that command: only where runCommand would run it and not refuse it.
    virtual bool offersCommand(char letter)
    {
        Q_UNUSED(letter);
        return false;
    }
    // Abandons the edit in progress (the page's Cancel button).
    virtual void cancelEdit() {}
    virtual bool canDuplicate() { return true; }
    // Starts a new record of the class on the page (the keys page: 4 key, 14 key bunch).
    virtual bool newRecord(int recordClass)
    {
        Q_UNUSED(recordClass);
        return false;
    }
    // The Cancel button the shell clicks on Escape while editing; the record list; none when absent.
    virtual QWidget* cancelButton() { return nullptr; }
    virtual QWidget* listingFrame() { return nullptr; }
    // Paints the page's list over a picture of form at the list's position; false when there is none.
    virtual bool paintListToBitmap(QWidget* form, QImage& bitmap)
    {
        Q_UNUSED(form);
        Q_UNUSED(bitmap);
        return false;
    }

    // Per-user settings and the user's words for persons.
    virtual void readUserSettings() {}
    virtual void updatePersonsTerm() {}
    // The locking sort keys of the list, before sorting by locking is switched on.
    virtual void prepareLockingSortKeys() {}
    // Drops what belongs to the login that ends.
    virtual void releaseOnLogout() {}

    // Combos the shell fills: locking systems, the locking-system filter, the building filter.
    virtual QComboBox* keySystemCombo() { return nullptr; }
    virtual QComboBox* systemFilterCombo() { return nullptr; }
    virtual QComboBox* buildingFilterCombo() { return nullptr; }

    // Pick mode: opened from the transfer page to pick a holder or user, with an extra button.
    virtual bool pickMode() const { return false; }
    virtual void setPickMode(bool on) { Q_UNUSED(on); }
};

// Page 0.
class LoginPage : public RecordPage
{
public:
    // Called after a successful login, and after the user picked a client.
    virtual void setOnLogin(std::function<void()> callback) = 0;
    virtual void setOnClientChosen(std::function<void()> callback) = 0;
    virtual QComboBox* loginNameCombo() = 0;
    virtual QWidget* passwordEdit() = 0;
    // Whether the client choice is shown.
    virtual bool clientChoiceShown() const = 0;
    // 9 ready (the client choice may be shown), 14 an automatic login lacks its data file, 20 no clients.
    virtual int prepareLogin() = 0;
    // Fills the user-name combo and prepares an automatic login.
    virtual void startLoginBox() = 0;
    // Frees the page's notice panels after a successful login.
    virtual void freeNoticePanels() = 0;
    // Whether the page may offer the data backup (a data folder switched its interval on).
    virtual void setBackupHintWanted(bool on) { Q_UNUSED(on); }
    // The data could not be opened for that reason (a data folder without write rights): the login box says
    // so in place of a login, until the next startLoginBox.
    virtual void showDataUnavailable(const QString& reason) { Q_UNUSED(reason); }
};

// Page 2.
class DoorsPage : public virtual RecordPage
{
public:
    virtual QWidget* keysGrid() = 0;
    virtual bool floorPlanShown() const = 0;
    // Shows or hides the page's floor plan.
    virtual void toggleFloorPlan() = 0;
    // Shows afresh on the floor-plan button whether the shown door's floor has a plan and the door a symbol on it.
    virtual void showPlanMarks() {}
    // The frame the floor-plan window works on; the page itself until the page has one of its own.
    virtual QWidget* floorPlanFrame() { return widget(); }
    // Starts a new door of that name and locking system linked to the key; true when the page took it.
    virtual bool newDoorForKey(const QString& name, int64_t lockingSystem, int64_t keyId)
    {
        Q_UNUSED(name);
        Q_UNUSED(lockingSystem);
        Q_UNUSED(keyId);
        return false;
    }
};

// Page 3.
class CylindersPage : public virtual RecordPage
{
public:
    // Retires the current cylinder (refused while editing or without the right).
    virtual void retireCurrentCylinder() = 0;
};

// Page 5.
class KeysPage : public RecordPage
{
public:
    virtual void setupHoldersGrid() = 0;
    // Shows the key unless editing and selects the first holder row of holderId matching the optional texts
    // (date, document number); 0, 1 or 2 for none, one or several matches.
    virtual int selectPossession(int64_t keyId, int64_t holderId, const QString& text1, const QString& text2,
                                 int action) = 0;
    // Selects the holder row of the possession with that GUID and brings the page to the front.
    virtual bool selectPossessionByGuid(int64_t keyId, const QString& guid, int action) = 0;
    // The possession of the selected holder row; false when none is selected.
    virtual bool selectedPossession(TOwnerInfo& possession) const = 0;
    // The grid of the key's holders; none when the page has none.
    virtual QWidget* possessionGrid() { return nullptr; }
};

// Page 7.
class PersonsPage : public virtual RecordPage
{
public:
    virtual void showLinkedFilesInfo() = 0;
    virtual void linkToExtraDatabase() = 0;
    // The grid of the person's possessions and its selected row (false when none is selected).
    virtual QWidget* possessionGrid() { return nullptr; }
    virtual bool selectedPossession(TOwnerInfo& possession) const
    {
        Q_UNUSED(possession);
        return false;
    }
};

// Page 8.
class TransferPage : public RecordPage
{
public:
    // Makes the page's help browser once and loads the transfer help of the current language.
    virtual void createHelpBrowser() = 0;
    // Loads a help file into the page's help browser; false when the page has none.
    virtual bool loadHelpPage(const QString& path)
    {
        Q_UNUSED(path);
        return false;
    }
    // Gives that mode button the highlighted look; none: every mode button its normal look.
    virtual void highlightModePanel(QWidget* button) = 0;
    // Opens a handover of the kind (1 order .. 6 found) on the page; true when the page took it. holderId: the
    // person or key bunch on the holder side (0 none); storageId: the key cabinet on the storage side (0 the
    // key's storage without a cabinet); prevDate, prevDocNumber, prevLineGuid: the holder entry the handover
    // starts from; copyMark: a marked copy's mark; count: the pieces to propose (0 none given); items: the keys
    // or key bunches (none: the key shown on the keys page).
    virtual bool prepareTransfer(int kind, int64_t holderId, int64_t storageId, const QString& prevDate,
                                 const QString& prevDocNumber, const QString& copyMark, int count,
                                 const TItemList* items, const QString& remark, const QString& prevLineGuid) = 0;
    // True while a handover is prepared; with showMessage the page is shown and the user told to finish it.
    virtual bool isTransferPending(bool showMessage)
    {
        Q_UNUSED(showMessage);
        return false;
    }
    // Fills the choice of holders again, so that a person saved meanwhile can be picked.
    virtual void refreshPersonsCombo() {}
};

// Page 12: the program's help in a browser.
class HelpPage : public RecordPage
{
public:
    // Loads a help file into the page's browser; false when it could not be shown.
    virtual bool loadHelpFile(const QString& path) = 0;
};

// Page 9.
class DeadlinesPage : public RecordPage
{
public:
    // Fills the deadlines grid for the chosen period and department; the number of rows.
    virtual int searchDeadlines() = 0;
    virtual QWidget* infoPanel() = 0;
};

// Page 10.
class HistoryPage : public RecordPage
{
public:
    virtual void setupGrid() = 0;
    virtual void clearGrid() = 0;
    // Lists the history of one record (kind 1 user, 4 key, 5 person) with the search field set to text.
    virtual void showEntriesOf(int kind, int64_t id, const QString& name, const QString& searchText) = 0;
    // Empties the list when it shows either record: a handover just changed its history.
    virtual void forgetIfShown(int64_t id1, int64_t id2)
    {
        Q_UNUSED(id1);
        Q_UNUSED(id2);
    }
};

// The full-text matcher of the record lists: up to four terms, a leading "^" anchors the first, a quoted
// phrase is one term.
class TextMatcher
{
public:
    virtual ~TextMatcher() = default;
    virtual void setSearchText(const QString& text, bool flag) = 0;
    // True when text holds every term; true for an empty search.
    virtual bool isMatch(const QString& text) const = 0;
    // Whether isMatch sees a text only as QString::toLower makes it: then isMatchLowered answers for the lowered
    // text what isMatch answers for the text, and a list searched keystroke after keystroke keeps its texts lowered.
    virtual bool searchesLowered() const { return false; }
    virtual bool isMatchLowered(const QString& lowered) const { return isMatch(lowered); }
};

// Until the pages' matcher exists: every blank-separated term, ignoring letter case.
class SimpleTextMatcher : public TextMatcher
{
public:
    void setSearchText(const QString& text, bool flag) override;
    bool isMatch(const QString& text) const override;

private:
    QStringList m_terms;
};

// The record pages' services the shell reaches.
class PageServices
{
public:
    virtual ~PageServices() = default;
    // Makes the page of that tab position as a child of parent, which owns it; never none.
    virtual RecordPage* createPage(int index, QWidget* parent);
    virtual std::unique_ptr<TextMatcher> newTextMatcher();
    // Shows text word-wrapped in a modal window titled "Info" with one OK button.
    virtual void showInfoWindow(QWidget* form, const QString& text);
    // The number of possessions due today or earlier in the open store; runs without a window.
    virtual int countDueHoldings() { return 0; }
};

PageServices& pageServices();
// Installs the pages' services (not owned); nullptr restores the placeholders.
void setPageServices(PageServices* services);

} // namespace shell
