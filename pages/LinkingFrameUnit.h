#pragma once

#include "foundation/ItemListUnit.h"
#include "pages/ListingFrameUnit.h"
#include "shell/UnitMorvek100Win/RecordLists.h"

#include <QFrame>
#include <QString>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class QTabWidget;
class QComboBox;
class QLabel;
class QMenu;
class QAction;
class QPushButton;
class QWidget;
class TMiniDB;

// One row of the link check list, for matching by lock number.
struct TLinkCandidate
{
    int64_t id = 0;
    bool checked = false;
};

// The links of one record to the records of one class, as shown and as being edited. The working list follows
// the check marks whenever the candidates are listed anew, so marks survive a change of the search.
class TLinkingLogic
{
public:
    int64_t record = 0;
    int64_t systemContext = 0;
    int linkClass = 0;
    // Links written on the record only, not on the linked records.
    bool oneWay = false;

    // The system a whole-system key opens (0 for any other record); such a key lists no single links.
    int32_t wholeSystem() const;
    // The one line naming the whole system of such a key.
    QString wholeSystemLine() const;
    // The working list := the record's links of the class, with preselectId added when it is not 0; empty for a
    // whole-system key.
    void startEdit(TMiniDB& db, int64_t preselectId);
    // Checks each candidate whose lock number ("k603") equals a trimmed line of the text; the rest keep their
    // marks. False when the text is empty.
    static bool checkByLockNumbers(TMiniDB& db, const QString& clipboardText, std::vector<TLinkCandidate>& listed);
    // The question whether the links go to the record's whole mother/daughter family; empty for a record without
    // one. Asked before the write access is taken: the others would wait for the answer.
    QString carryOverQuestion(TMiniDB& db, int64_t recordId) const;
    // Writes the working list as the links of the record, and with carryOver of each member of its family as the
    // store holds it now (a family that came about after the question takes nothing the user was not asked
    // about). showRefusal shows a lock refusal. False when a member's links were refused (the others are written
    // all the same) or recordId is 0.
    bool saveLinks(TMiniDB& db, int64_t recordId, int recordClass, bool carryOver,
                   const std::function<void(const QByteArray&)>& showRefusal);

    const TItemList& working() const { return *m_working; }
    std::unique_ptr<TItemList>& workingList() { return m_working; }

private:
    std::unique_ptr<TItemList> m_working = std::make_unique<TItemList>();
};

// The link list of a record page: in browse state the linked records, in edit state a check list of all
// candidates with search, building filter and select-all/none buttons.
class TLinkingFrame : public QFrame
{
    Q_OBJECT
public:
    explicit TLinkingFrame(QWidget* parent = nullptr);
    ~TLinkingFrame() override;

    TLinkingFrame* setRecord(int64_t recordId, int64_t lockingSystem);
    void setLinkClass(int linkClass) { m_logic.linkClass = linkClass; }
    void setBrowseState(bool pageEditing);
    void showLinks();
    void setEditState();
    void startEdit(int64_t preselectId);
    void fillCheckList();
    // While the frame edits, asks whether its links go to the record's whole family, for the next saveLinks.
    // Called before the save takes the write access.
    void askCarryOver(int64_t recordId);
    // True without writing while the frame is not editing. Takes the answer askCarryOver got (none: the record
    // alone).
    bool saveLinks(int64_t recordId, int recordClass);
    void clear();
    void fillHouseCombo();
    // The sheet's mark that the record has links of this kind. It is kept apart from the caption, which a language
    // switch renews, and put back after it.
    void markTitleChanged(bool on);
    bool titleMarked() const { return m_titleMarked; }
    // The caption of the sheet the frame stands on, keeping its mark: captions follow the language.
    void setSheetCaption(const QString& caption);
    bool isEditing() const;

    TLinkingLogic& logic() { return m_logic; }
    bool buildingFilterOffered = false;
    bool markTab = true;

    // Handlers.
    void SeekComboChange();
    void HouseComboSelect();
    void SelectAllBtnClick() { setAllChecks(true); }
    void SelectNoneBtnClick() { setAllChecks(false); }
    void SelectByClipboardLockNr1Click();

    // Published controls.
    QFrame* TopPanel = nullptr;
    QLabel* TitleLabel = nullptr;
    QLabel* TitleLabel2 = nullptr;
    QComboBox* HouseCombo = nullptr;
    QComboBox* SeekCombo = nullptr;
    UnitMorvek100Win::TRecordListBox* Listbox = nullptr;
    UnitMorvek100Win::TRecordListBox* CheckListBox = nullptr;
    QPushButton* SelectAllBtn = nullptr;
    QPushButton* SelectNoneBtn = nullptr;
    QFrame* EdPanel = nullptr;
    QPushButton* EdBtn = nullptr;
    QMenu* Popup = nullptr;
    QAction* Goto1 = nullptr;
    QMenu* ChecklistPopup = nullptr;
    QAction* SelectByClipboardLockNr1 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The tab control and index of the sheet the frame stands on; nothing when it stands on none.
    QTabWidget* sheetTabs(int& index) const;
    void showSheetCaption();
    void centreEdPanel();
    void syncWorkingList();
    void setAllChecks(bool on);
    void gotoSelected(int64_t id);

    TLinkingLogic m_logic;
    bool m_filling = false;
    // The carry-over answer for the record, until the next save takes it.
    int64_t m_carryOverRecord = 0;
    bool m_carryOver = false;
    // Empty until a caption was set: the sheet's own caption then stands.
    QString m_sheetCaption;
    bool m_titleMarked = false;
};

// The link lists a record page edits together with its record.
class TLinkingFrames
{
public:
    TLinkingFrames() = default;
    TLinkingFrames(std::initializer_list<TLinkingFrame*> frames) : m_frames(frames) {}

    // Each list offers its check list while the page edits, and none outside.
    void setPageEditing(bool editing);
    // The current record's links, outside an edit.
    void showLinks();
    void clear();
    void fillHouseCombos();
    // Each editing list asks its carry-over question (TLinkingFrame::askCarryOver), before the write access.
    void askCarryOver(int64_t recordId);
    // Each list's links written for the record in the lists' order, stopping at the first refusal; false then, and
    // for no record.
    bool saveLinks(int64_t recordId, int recordClass);
    // A list's edit button starts onEdit with that list.
    void connectEdit(QObject* context, const std::function<void(TLinkingFrame*)>& onEdit);
    const std::vector<TLinkingFrame*>& frames() const { return m_frames; }

private:
    std::vector<TLinkingFrame*> m_frames;
};

namespace LinkingFrameUnit {
// The section "LinkingFrame": 1 the carry-over question.
QString getText(int number);
// A new tab of the page control holding a link list of that class, which fills the tab (named sheetName when given).
TLinkingFrame* addLinkSheet(QTabWidget* tabs, const char* frameName, const QString& caption, int linkClass,
                            const char* sheetName = nullptr);
} // namespace LinkingFrameUnit
