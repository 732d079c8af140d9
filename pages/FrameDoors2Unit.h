#pragma once

#include "pages/FrameMotherUnit.h"
#include "pages/RecordListPrint.h"
#include "store/RecordClasses.h"

#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>
#include <cstdint>
#include <memory>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TMiniDB;
class TPrintOrder;
class TStringGrid;

// What the doors page decides apart from its widgets.
namespace DoorsLogic {

constexpr int BuildingClass = RecordClass::Building;
constexpr int DoorClass = RecordClass::Door;
constexpr int KeyClass = RecordClass::Key;
constexpr int PersonClass = RecordClass::Person;
constexpr int CylinderClass = RecordClass::Cylinder;
constexpr int BunchClass = RecordClass::Bunch;
constexpr int SymbolClass = RecordClass::DoorSymbol;
// The locking-system entry "am Gebäude": the chosen building's own system.
constexpr int64_t OwnSystemEntry = 1001;

// True when the building keeps a locking system of its own ("ks" 1001); false for 0.
bool isOwnSystemBuilding(TMiniDB& db, int64_t building);

// The building, locking-system and cylinder part of the editor.
struct TCylinderInput
{
    int64_t building = 0;
    int64_t system = 0;
    QString cylinderName; // "-" counts as none
    QString lockNumber;
    int64_t cylinderId = 0; // the cylinder named so in the system (or the building's own one), 0 when none
};
// system: the combo's answer with the building's own system already put in for the 1001 entry. door: the door
// edited (0 for a new one); its linked cylinder is found by its name alone, whatever length was typed and whatever
// system the search would use.
TCylinderInput readCylinderInput(TMiniDB& db, int64_t door, int64_t building, int64_t system,
                                 const QString& cylinderText, const QString& lockNumber, const QString& length);

// The door's editor fields as entered.
struct TDoorInput
{
    QString name;
    QString floor;
    QString roomNumber;
    QString room;
    QString position;
    QStringList remark;
    TCylinderInput cylinder;
    QString length;
    QString cylinderPosition;
    // The cylinder's length and position fields are open to input (written to the cylinder).
    bool lengthWritable = true;
    bool positionWritable = true;
    // The door has two or more cylinders: its cylinder links stay as they are.
    bool severalCylinders = false;
    int64_t pendingKey = 0;
};

enum class DoorSaveOutcome
{
    Saved,
    NameClash,      // focus to the name
    OwnSystemAlone, // "am Gebäude" without a building; focus to the system
    AccessRefused,
    LockRefused, // building, cylinder or door held by another workstation: nothing created
    NotCreated,
    LinkRefused // the door's record and lock stay: the next Save writes that record
};

struct TDoorSaveResult
{
    DoorSaveOutcome outcome = DoorSaveOutcome::AccessRefused;
    int64_t id = 0;
    int64_t system = 0;     // the system the door was saved with
    bool keyLinked = false; // the pending key was linked
};

// The whole save: the checks and questions first (after a reload, without write access, so no workstation waits
// on the data file while a question is open), then under write access the name check again, the locks on the
// building and an existing cylinder before a new door's record exists, the door's lock, its links and fields.
// id 0 enters a new door. A refused link keeps the door's record lock.
TDoorSaveResult saveDoor(TMiniDB& db, int64_t id, const TDoorInput& input);

// ---------------------------------------------------------------- matching keys

// One row of the keys grid.
struct TKeyRow
{
    int64_t id = 0;
    QString name;    // with its leading blank
    QString stock;   // "cnt / total"
    QString persons; // with its leading blank
};
// The keys that fit the door (its own, its cylinders' and their groups', the system's master key) and their
// bunches, once each, in the order of their sort keys.
std::vector<TKeyRow> keysOfDoor(TMiniDB& db, int64_t door);
TKeyRow keyRow(TMiniDB& db, int64_t key, const QString& name);
// The key's persons in link order joined by "; ", cut with " ..." once longer than 100 characters.
QString personsText(TMiniDB& db, int64_t key);

} // namespace DoorsLogic

// The keys grid's cells: zebra rows, the stock right-aligned, a tab splitting column 0 into a left and a
// right-aligned part.
class TKeysGridDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// Page 2: doors with their building, cylinder, matching keys and floor plan.
class TFrameDoors2 : public TFrameMother, public shell::DoorsPage
{
    Q_OBJECT
public:
    explicit TFrameDoors2(QWidget* parent = nullptr);
    ~TFrameDoors2() override;

    // ---- the shell's view of the page
    QWidget* keysGrid() override;
    bool floorPlanShown() const override;
    void toggleFloorPlan() override;
    void showPlanMarks() override;
    QWidget* floorPlanFrame() override;
    bool newDoorForKey(const QString& name, int64_t lockingSystem, int64_t keyId) override
    {
        return newRecord(name, lockingSystem, keyId);
    }
    QComboBox* keySystemCombo() override { return KeysystemCombo; }
    QComboBox* buildingFilterCombo() override;

    // ---- page operations
    void initPage() override;
    void translateTexts() override;
    void setBrowseState(int kind = 0) override;
    void setEditState() override;
    void clearRecord() override;
    bool trySelectRecord(int64_t id) override;
    void showRecord(int64_t id) override;
    bool canDuplicate() override;
    bool startEdit() override;
    bool printList(bool asExport) override;
    int handleKey(int key, Qt::KeyboardModifiers shift) override;

    bool newRecord(const QString& name, int64_t system, int64_t keyId);
    void NewBtnClick() override;
    void SaveBtnClick() override;
    DoorsLogic::TCylinderInput readCylinderInput() const;
    DoorsLogic::TDoorInput enteredDoor() const;

    // ---- grids
    void fillKeysGrid();
    void setKeysGridRow(int row, const DoorsLogic::TKeyRow& key);
    void sizeKeysGridColumns();
    void fillMultiCylsGrid();
    int64_t keyIdOfRow(int row) const;
    void KeysGridClick();
    void gotoSelectedKey();
    void IssueKey1Click();
    void DoorMatchingKeysPopupPopup();
    void MultiCylsGridDblClick();

    // ---- cylinder part
    void CylComboEnter();
    void CylComboChange();
    void CylLabelClick();
    void LockLabelClick();

    // ---- list menu
    void DoorsListPopupPopup();
    void DoorsListBoxClick();
    void createAsKey1Click();
    // A key of the door's name: a list entry chosen, a door current, and a new key offered to the user.
    bool offersKeyOfSameName() const;
    void OnlyDoorsWithoutCyls1Click();
    void OnlyDoorsWithMultiCyls1Click();
    void ListnamePure1Click();
    void ListnameWithBuilding1Click();
    void ListnameWithKS1Click();
    void ShowInFloorplan1Click();

    // ---- floor plan
    void FloorPlanBtnClick();
    void closeFloorPlan();

    // ---- print
    TRecordListPrint listPrint() const;
    int gatherListPrint(TPrintOrder& order);

    int64_t pendingKey() const { return m_pendingKey; }
    int64_t lastNewDoorBuilding() const { return m_lastNewBuilding; }
    int64_t rememberedSystem() const { return m_rememberedSystem; }

    // Published controls.
    QLabel* NameLabel = nullptr;
    QLabel* HouseLabel = nullptr;
    QLabel* CylLabel = nullptr;
    QLabel* LockLabel = nullptr;
    QLineEdit* DoorNameEd = nullptr;
    QComboBox* HouseCombo = nullptr;
    QLineEdit* FloorEd = nullptr;
    QLineEdit* RoomNrEd = nullptr;
    QLineEdit* RoomEd = nullptr;
    QLineEdit* DoorPosEd = nullptr;
    QPlainTextEdit* DoorRemMemo = nullptr;
    QComboBox* KeysystemCombo = nullptr;
    QComboBox* CylCombo = nullptr;
    QLineEdit* CylLockEd = nullptr;
    QLineEdit* CylLenEd = nullptr;
    QLineEdit* CylPosEd = nullptr;
    QPushButton* FloorPlanBtn = nullptr;
    TStringGrid* MultiCylsGrid = nullptr;
    TStringGrid* KeysGrid = nullptr;
    // The views' floor-plan frame, with its own close and full-screen buttons.
    QWidget* FloorPlanFrame = nullptr;
    QMenu* DoorMatchingKeysPopup = nullptr;
    QAction* DoorGotoKey1 = nullptr;
    QAction* IssueKey1 = nullptr;
    QAction* createAsKey1 = nullptr;
    QAction* OnlyDoorsWithoutCyls1 = nullptr;
    QAction* OnlyDoorsWithMultiCyls1 = nullptr;
    QAction* ListnamePure1 = nullptr;
    QAction* ListnameWithBuilding1 = nullptr;
    QAction* ListnameWithKS1 = nullptr;
    QAction* ShowInFloorplan1 = nullptr;
    QAction* Count1 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillSystemCombo();
    void showCylinderFields(int64_t cylinder);
    void applyListFilter();

    std::shared_ptr<TPrintOrder> m_printOrder;
    int64_t m_lastTemplate = 0;
    int64_t m_lastNewBuilding = 0;
    int64_t m_rememberedSystem = 0;
    int64_t m_pendingKey = 0;
    std::vector<int64_t> m_keyIds; // per data row of the keys grid
    std::vector<int64_t> m_cylIds; // per data row of the cylinders grid
    QString m_planMarks;           // after the floor-plan button's caption: a plan, and the door on it
    QString m_cylComboText;
};

namespace FrameDoors2Unit {
// The section "FrameDoors".
QString getText(int number);
} // namespace FrameDoors2Unit
