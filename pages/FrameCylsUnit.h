#pragma once

#include "pages/FrameMotherUnit.h"
#include "pages/LinkingFrameUnit.h"
#include "pages/RecordListPrint.h"
#include "store/RecordClasses.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class TMiniDB;
class TOwnerInfo;
class TOwnersInfoList;
class TPrintOrder;
class TStringGrid;

// What the cylinders page decides apart from its widgets.
namespace CylsLogic {

constexpr int DoorClass = RecordClass::Door;
constexpr int KeyClass = RecordClass::Key;
constexpr int CylinderClass = RecordClass::Cylinder;
constexpr int GroupClass = RecordClass::Group;

// The items of the locking-kind combo for a stored "k605": "E", "I", "M", "Z", with another stored value first
// as an item of its own; the index to select (0 without a value).
QStringList lockKindItems(const QString& stored, int& index);
// How the combo shows a locking kind: a known letter with its meaning in the shown language, another value as stored.
QString lockKindCaption(const QString& kind);

// The cylinder's editor fields as entered.
struct TCylInput
{
    QString name;
    QString name2;
    int64_t system = 0;
    QString position;
    QString length;
    QString type;
    QString surface;
    QString lockNumber;
    QString lockKind; // untrimmed
    QString total;
    QStringList remark;
    QString pinning;
};

using CylSaveOutcome = FrameMotherUnit::RecordSaveOutcome;
using TCylSaveResult = FrameMotherUnit::TRecordSaveResult;

// The whole save under write access: the display-name check (unless name and system are unchanged), a new
// record, the lock, the fields, the pinning and saveLinks; the lock goes unless the links were refused. askFirst, given,
// is asked once the name check lets the save go ahead (FrameMotherUnit::TRecordSaveSteps).
TCylSaveResult saveCylinder(TMiniDB& db, int64_t id, const TCylInput& input,
                            const std::function<bool(TMiniDB&, int64_t)>& saveLinks,
                            const std::function<void()>& askFirst = {});

// The doors of the cylinder that hold further cylinders: the warning text, '' when none.
QString multiCylinderWarning(TMiniDB& db, int64_t cylinder);

// Books the entry's quantity back (a non-number books 0) for its holder; false when nothing was booked.
bool revokeEntry(const TOwnerInfo& entry);

// Switches "no keys" ("4" in "dnl") under write access and the cylinder's lock; the message to show, '' when
// nothing changed.
QString toggleNoKeys(TMiniDB& db, int64_t cylinder);

} // namespace CylsLogic

// Page 3: lock cylinders with their doors, groups, keys, holders and pinning.
class TFrameCyls : public TFrameMother, public shell::CylindersPage
{
    Q_OBJECT
public:
    explicit TFrameCyls(QWidget* parent = nullptr);
    ~TFrameCyls() override;

    // ---- the shell's view of the page
    void retireCurrentCylinder() override { defectCyls1Click(); }
    QComboBox* keySystemCombo() override { return KeysystemCombo; }
    QComboBox* buildingFilterCombo() override;
    void readUserSettings() override;
    // Sorting by locking sorts by the lock number, so the list names the cylinders with it (view 1, stored).
    void prepareLockingSortKeys() override { setListView(1, true, false); }

    // ---- page operations
    void initPage() override;
    void translateTexts() override;
    void setBrowseState(int kind = 0) override;
    void setEditState() override;
    void clearRecord() override;
    void showRecord(int64_t id) override;
    bool canDuplicate() override;
    bool startEdit() override;
    bool printList(bool asExport) override;
    void reshowRecord();
    void setListView(int view, bool store, bool refresh);
    void setLinkRecords(int64_t system);
    void setLockKindCombo(const QString* value);
    void NewBtnClick() override;
    void SaveBtnClick() override;
    void linkEdBtnClick(TLinkingFrame* frame);
    CylsLogic::TCylInput enteredCylinder() const;

    // ---- holders grid and actions
    void fillOwnersGrid();
    TOwnerInfo* currentEntry() const;
    void OwnersPopupPopup();
    void defectCyls1Click();
    void NotDamaged1Click();
    void PrintReceipt1Click();

    // ---- list menu, labels
    void CylsListPopupPopup();
    void CylCannotKeys1Click();
    void ViewOnlyCylsWithoutKeys1Click();
    void LockLabelClick(bool withLength);
    void PinsLabelClick();

    // ---- print
    TRecordListPrint listPrint() const;
    int gatherListPrint(TPrintOrder& order);

    const QString& pinningText() const { return m_pinning; }
    int listView() const { return m_listView; }

    // Published controls.
    QLabel* Label1 = nullptr;
    QLabel* KeySystemLabel = nullptr;
    QLabel* LockLabel = nullptr;
    QLabel* LenLabel = nullptr;
    QLabel* PinsLabel = nullptr;
    QLineEdit* NameEd = nullptr;
    QLineEdit* Name2Ed = nullptr;
    QComboBox* KeysystemCombo = nullptr;
    QLineEdit* PosEd = nullptr;
    QLineEdit* CylLenEd = nullptr;
    QLineEdit* CylTypeEd = nullptr;
    QLineEdit* OFlEd = nullptr;
    QLineEdit* LockNrEd = nullptr;
    QComboBox* LockTypCombo = nullptr;
    QLineEdit* TotalEd = nullptr;
    QLineEdit* CountEd = nullptr;
    QPlainTextEdit* RemMemo = nullptr;
    QFrame* PinsFrame = nullptr;
    QTabWidget* LinkPageControl = nullptr;
    TLinkingFrame* LinkDoorsFrame = nullptr;
    TLinkingFrame* LinkGroupsFrame = nullptr;
    TLinkingFrame* LinkKeysFrame = nullptr;
    TStringGrid* OwnersGrid = nullptr;
    QMenu* OwnersPopup = nullptr;
    QAction* defectCyls1 = nullptr;
    QAction* PrintReceipt1 = nullptr;
    QAction* NotDamaged1 = nullptr;
    QAction* CylCannotKeys1 = nullptr;
    QAction* ViewOnlyCylsWithoutKeys1 = nullptr;
    QAction* ViewCylKS1 = nullptr;
    QAction* ViewCylLock1 = nullptr;
    QAction* Count1 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    TLinkingFrames m_links;
    bool m_listSized = false;
    std::unique_ptr<TOwnersInfoList> m_holders;
    QString m_pinning;
    std::shared_ptr<TPrintOrder> m_printOrder;
    int64_t m_lastTemplate = 0;
    int64_t m_rememberedSystem = 0;
    int m_listView = 0;
    TMiniDB* m_viewStore = nullptr;
};

namespace FrameCylsUnit {
// The section "FrameCyls".
QString getText(int number);
} // namespace FrameCylsUnit
