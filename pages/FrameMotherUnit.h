#pragma once

#include "pages/InputFieldsUnit.h"
#include "pages/ListingFrameUnit.h"
#include "pages/PageTexts.h"
#include "shell/PageServices.h"
#include "store/UnitMorvek100Win/EditStart.h"
#include "store/UserAuthUnit.h"

#include <QFrame>
#include <QString>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class QAction;
class QGridLayout;
class QLineEdit;
class QMenu;
class QScrollArea;
class QSplitter;
class QToolButton;
class TMiniDB;
class TMLStringList;

// The state a record page holds, apart from its widgets.
struct TFrameMotherState
{
    enum EditMode : int
    {
        Browse = 0,
        Editing = 1,
        New = 2
    };
    int64_t currentRecord = 0;
    int editMode = Browse;
    uint8_t recordClass = 0;
    TUserAuthIndex editRight = UserCanEditSystems;
    uint32_t seenReloadCount = 0;
};

// What the page base needs of the main window; the shell installs the real gates, windowless runs and
// tests keep these answers: a command runs when a user is logged in and a store is open, no edit is ever
// pending elsewhere, a changed file is reloaded, and a refresh of all pages refreshes the asking page.
struct TPageShellHooks
{
    std::function<bool()> canRunMenuCommand;
    std::function<bool()> checkOpenEdits;
    std::function<void()> reloadDBIfChanged;
    std::function<void(shell::RecordPage*)> refreshAllPages;
};
class QAbstractButton;

namespace FrameMotherUnit {
void setShellHooks(TPageShellHooks hooks);
bool canRunMenuCommand();
bool checkOpenEdits();
void reloadDBIfChanged();
void refreshAllPages(shell::RecordPage* asking);
// The section "FrameMother" in the current language: 1 already deleted, 2 the delete question.
QString getText(int number);
// A menu command runs a page's button only where the user could click it: shown and enabled.
bool clickCommandButton(QAbstractButton* button);
bool commandButtonClickable(const QAbstractButton* button);
// A menu command that changes a record (0: a new one) asks the right first, as its button's click would: a button
// hidden for want of the right cannot say why, the refusal does.
bool refusesCommand(TUserAuthIndex right, int64_t recordId);
// The buttons a record page's menu commands run.
struct TCommandButtons
{
    QAbstractButton* newButton = nullptr;
    QAbstractButton* editButton = nullptr;
    QAbstractButton* saveButton = nullptr;
};
// A record page's menu command by its letter: D duplicates, N and E (of recordId) ask right before they run their
// button, S runs the save button. False for a letter the page has no command for and for a button the user could
// not click.
bool runRecordCommand(char letter, TUserAuthIndex right, int64_t recordId, const TCommandButtons& buttons,
                      const std::function<void()>& duplicate);
// Whether the main menu offers the command runRecordCommand would run: its button could be clicked and the right
// its run asks grants it; duplicateOffered stands for D.
bool offersRecordCommand(char letter, TUserAuthIndex right, int64_t recordId, const TCommandButtons& buttons,
                         bool duplicateOffered);
// Whether a control of the right is offered for the record (0: none, or a record yet to be made): what the
// right would refuse is not shown, and looking tells the user nothing.
bool offersRight(TUserAuthIndex right, int64_t recordId);

// Whether a page may go on showing the record after its list was filled again: a record a bulk run or a merge
// deactivated meanwhile is gone from the page unless its list shows deleted records.
bool stillShown(const TMiniDB& db, int64_t id, TListingFrame& list);

// The start of an edit of id as a form shows it: the data file read again when another workstation changed it,
// then editableStore gives the store where the user may edit (else null), and the record is locked and compared
// with what the form showed (the edit start of the store). id is read after the reload, which may change what a
// form holds current. True when the edit may begin.
bool beginShownEdit(UnitMorvek100Win::TShownRecord& shown, const int64_t& id,
                    const std::function<TMiniDB*()>& editableStore, const std::function<void()>& showAgain,
                    const std::function<void()>& reportDeleted);

// How the save of a record ended.
enum class RecordSaveOutcome
{
    Saved,
    NameClash,
    AccessRefused,
    LockRefused,
    NotCreated,
    LinksRefused // fields written; the record and its lock stay for the next Save
};

struct TRecordSaveResult
{
    RecordSaveOutcome outcome = RecordSaveOutcome::AccessRefused;
    // The record saved or edited; 0 for a new record whose save failed, which the next Save makes anew.
    int64_t id = 0;
};

// What one page adds to the save of its record; the rest is the same for every record page.
struct TRecordSaveSteps
{
    uint8_t recordClass = 0;
    // Asked under write access on the freshly read store: true when the entered name is taken.
    std::function<bool(TMiniDB&, int64_t id)> nameTaken;
    QString nameClashText;
    // A question the save asks of the user once it is known to go ahead: after the name check on the store read
    // again, before the write access is taken (nothing may wait for the user while it is held). The name is then
    // checked again under the write access.
    std::function<void()> askFirst;
    // Shown when no new record could be made; nothing when empty.
    QString notCreatedText;
    // The fields, and the links, written in one update bracket; false when links were refused: the fields stand and
    // the record keeps its lock, so the page edits on.
    std::function<bool(TMiniDB&, int64_t id)> writeFields;
    // A new record and its fields reach the file in one save, whose failure the outcome reports.
    bool oneSave = false;
    // After the record's lock is given back, still under write access; saved is false when that one save failed.
    std::function<void(TMiniDB&, int64_t id, bool saved)> afterSave;
    // Records other workstations may edit too that the save locks beside its own (a door's building and
    // cylinder). Given, lockOthers runs after the name check and before a new record is made, so a refusal leaves
    // none behind, and takes an existing record's lock in the same write; false when refused (the write access
    // then ended and the refusal was shown). releaseOthers gives those locks back on every later path before the
    // write access ends: with the record's own (id) where that goes too (a saved record, a new one whose save
    // failed), else alone (0), the record's lock then as the shared steps leave it.
    std::function<bool(TMiniDB&, int64_t id, int32_t ticket)> lockOthers;
    std::function<void(TMiniDB&, int64_t id)> releaseOthers;
};

// The save of a record (0: a new one): write access with the data file read again, the name check, a new record,
// the record lock, the page's writes in one bracket, then the write access given back on every path, and the lock
// unless the record exists and its save failed: its edit goes on under it.
TRecordSaveResult saveRecordSteps(TMiniDB& db, int64_t id, const TRecordSaveSteps& steps, TUserAuthIndex right);
} // namespace FrameMotherUnit

// The common base of the pages that show one record class: the record list on the left, the editor panel on
// the right and the button bar above it. The base owns the current record and the edit mode and runs Delete,
// Cancel, Edit, Duplicate, Reactivate and the menu letters; New and Save are each page's own, following the
// save sequence the base offers in saveRecord.
class TFrameMother : public QFrame, public virtual shell::RecordPage
{
    Q_OBJECT
public:
    TFrameMother(QWidget* parent, uint8_t recordClass, TUserAuthIndex editRight);
    ~TFrameMother() override;

    // ---- the shell's view of the page
    QWidget* widget() override { return this; }
    int64_t currentId() const override { return m_state.currentRecord; }
    int editState() const override { return m_state.editMode; }
    void cancelEdit() override { CancelBtnClick(); }
    QWidget* cancelButton() override;
    QWidget* listingFrame() override { return ListingFrame; }
    // Paints the record list into a picture of form at the list's place; false while the list is hidden.
    bool paintListToBitmap(QWidget* form, QImage& bitmap) override;

    // ---- operations a page fills in
    void initLayout() override;
    void translateTexts() override {}
    void setBrowseState(int kind = 0) override;
    virtual void setEditState();
    void clearRecord() override;
    // What the user who leaves searched for ends with him; a page with more of its own calls this first.
    void releaseOnLogout() override { ListingFrame->clearSearch(); }
    bool trySelectRecord(int64_t id) override;
    void showRecord(int64_t id) override;
    void refreshPage() override;
    bool canDuplicate() override { return true; }
    virtual bool startEdit() { return false; }
    virtual bool canDelete() { return true; }
    bool printList(bool exportFirst) override
    {
        Q_UNUSED(exportFirst);
        return false;
    }
    virtual bool allowDuplicate() { return true; }
    int handleKey(int key, Qt::KeyboardModifiers shift) override
    {
        Q_UNUSED(shift);
        return key;
    }

    // ---- commands
    bool runCommand(char letter) override;
    bool offersCommand(char letter) override;
    int64_t duplicateRecord();
    int64_t getSelectedListId() const;
    std::unique_ptr<TItemList> getListedIds() const;
    std::unique_ptr<TItemList> listedIds() const override { return getListedIds(); }

    // ---- handlers
    void ListingFrameListBoxClick(int64_t id);
    virtual void KillBtnClick();
    void CancelBtnClick();
    void EdBtnClick();
    void Ed1Click() { startEdit(); }
    void PrintBtnClick() { printList(false); }
    // The print button shown where the page has something to print, offered under the print right its list asks.
    void showPrintButton(bool shown);
    void ListPopupPopup();
    void ShowDeletedEntries1Click();
    void ReactivateEntry1Click();
    // A printable key typed into a read-only field outside an edit; true when the hint was shown.
    bool EdKeyPress(QWidget* sender, int key);
    virtual void NewBtnClick() {}
    virtual void SaveBtnClick() {}

    const TFrameMotherState& state() const { return m_state; }
    TFieldList* fieldList() const { return m_fieldList.get(); }

    // Published controls.
    TListingFrame* ListingFrame = nullptr;
    QScrollArea* EdPanel = nullptr;
    QWidget* EdContent = nullptr; // the panel's content, where a page puts its fields
    QFrame* BtnPanel = nullptr;
    QToolButton* TransferBtn = nullptr;
    QToolButton* NewBtn = nullptr;
    QToolButton* EdBtn = nullptr;
    QToolButton* SaveBtn = nullptr;
    QToolButton* CancelBtn = nullptr;
    QToolButton* KillBtn = nullptr;
    QToolButton* PrintBtn = nullptr;
    QToolButton* JournalBtn = nullptr;
    QMenu* ListPopup = nullptr;
    QAction* Ed1 = nullptr;
    QAction* PrintList1 = nullptr;
    QAction* ShowDeletedEntries1 = nullptr;
    QAction* ReactivateEntry1 = nullptr;
    QMenu* FramePopup = nullptr;

protected:
    // The buttons of the browse state (New, and Edit and Delete with a current record) or of an edit (Save,
    // Cancel); the visible ones close up side by side.
    void showBrowseButtons();
    void showEditButtons();
    // Makes the record current and the page's mode follow; for pages' own steps.
    void setCurrentRecord(int64_t id) { m_state.currentRecord = id; }
    void setEditMode(int mode) { m_state.editMode = mode; }
    // Shows the record outside an edit, first emptying a search of the list that hides it; true when it is shown.
    bool selectShowingAll(int64_t id);
    // The save sequence the pages share: gate, name given, write access with reload, a unique name, a new
    // record when none is current, the record lock, the page's writes, browse state, unlock, end of write
    // access, refresh. nameClashText is the page's text for a name that exists already. False when stopped.
    bool saveRecord(const QString& name, QWidget* nameField, const QString& nameClashText,
                    const QString& noNewRecordText, const std::function<void(TMiniDB&, int64_t)>& writeFields);
    // The start of an edit of the current record: reload, right, record lock, still active, and the record
    // read again from the saved file and shown as saved when another workstation changed it since it was
    // shown (with a short notice). deletedText is the page's message for a record deleted meanwhile; focus, when
    // given, takes the focus once the edit began.
    bool beginEditOfCurrent(const QString& deletedText, QWidget* focus = nullptr);
    // The first steps of a page's own Save: no edit open elsewhere, a name given (else the message and the focus
    // to the name), the click in the status log, an open store; the store, none when the save stops.
    TMiniDB* saveGate(QWidget* nameField, const QString& name, const QString& place, const QString& logText);
    // The start of a new record: gate, the right (asked before the page is emptied), cleared page, reload, the right
    // again; then edit state with mode New, and focus, when given, takes the focus.
    bool beginNewRecord(QWidget* focus = nullptr);
    // The page's side of its record's save: a name clash gives the focus to the name field, and refused links keep
    // the record's edit going (its lock stays for the next Save). A saved record becomes current in browse state;
    // true then, and the page adds its own steps and ends with endSave.
    bool takeSaveResult(const FrameMotherUnit::TRecordSaveResult& result, QWidget* nameField);
    // The end of a saved record's Save: all pages refreshed, then afterRefresh, the read-only check and the focus
    // back in the list.
    void endSave(const std::function<void()>& afterRefresh = {});

    // The shown buttons of the button row as wide as the widest of them needs; again after their texts changed.
    void arrangeButtons();

    // ---- the page's set-up
    // The editor's grid of labels and fields.
    QGridLayout* makeEditorGrid();
    // A widget across the right side below the editor, which keeps the height its fields need.
    void addBelowEditor(QWidget* below);
    // A widget below the record list: the list and it share the left side listShare to belowShare, and the right
    // side takes editorShare of the page's width to the left side's 1. The left side's splitter.
    QSplitter* addBelowList(QWidget* below, int listShare, int belowShare, int editorShare);
    // The page's editor fields besides its line edits (combo boxes, text areas): locked on white outside an edit,
    // open in one, as the line edits.
    void addEditorFields(std::initializer_list<QWidget*> fields);
    // Line edits of the editor that only show what other steps set (a count, a linked file): read-only in an edit
    // too, greyed there, since Save takes nothing from them.
    void addShownOnlyFields(std::initializer_list<QLineEdit*> fields);
    // The list's caption (a German design text, shown translated) and its search; the building filter on request.
    void setListHead(const char* caption, bool buildingFilter = false);
    // The editor as high as all its fields need; what is below it takes the rest of the height.
    void fitEditorHeight();

private:
    QToolButton* makeButton(const char* name, const QString& caption, const QString& hint);

    TFrameMotherState m_state;
    UnitMorvek100Win::TShownRecord m_shown;
    std::unique_ptr<TFieldList> m_fieldList;
    std::vector<QWidget*> m_editorFields;
    std::vector<QLineEdit*> m_shownOnlyFields;
};
