#pragma once

#include "pages/FrameMotherUnit.h"
#include "store/RecordClasses.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TLinkingFrame;
class TMiniDB;

// What the buildings page decides apart from its widgets.
namespace BuildingsLogic {

constexpr int BuildingClass = RecordClass::Building;
constexpr int DoorClass = RecordClass::Door;
constexpr int PersonClass = RecordClass::Person;
constexpr int FloorClass = RecordClass::Floor;
// Link slots of a building's family: its mother, its daughters.
constexpr int MotherSlot = LinkSlot::Mother;
constexpr int DaughterSlot = LinkSlot::Daughters;
// The locking-system entry "eigene Anlage": the building's own system.
constexpr int64_t OwnSystemEntry = 1001;

// The building's editor fields as entered.
struct TBuildingInput
{
    QString name;
    QString name2;
    QString address;
    int64_t mother = 0;
    int64_t system = 0; // 1001 for its own system
    QStringList remark;
};

using BuildingSaveOutcome = FrameMotherUnit::RecordSaveOutcome;
using TBuildingSaveResult = FrameMotherUnit::TRecordSaveResult;

// The whole save under write access: the display name ("name [additional]") unique among buildings, a new
// record, the lock, the fields and the mother (dropped when it no longer fits the one-level family), one
// history line for a new or renamed building.
TBuildingSaveResult saveBuilding(TMiniDB& db, int64_t id, const TBuildingInput& input);

bool hasDaughters(TMiniDB& db, int64_t building);
// The buildings that may become the building's mother: none when it has daughters, else every active building
// without a mother of its own, the building itself left out.
std::vector<int64_t> motherCandidates(TMiniDB& db, int64_t building);
int countActiveDoors(TMiniDB& db, int64_t building);
// The building's locking system as the other pages' filters take it: its own system as building id + 1001.
int64_t systemForView(TMiniDB& db, int64_t building);

enum class BuildingDeleteOutcome
{
    Deleted,
    HasDoors,
    Inactive,
    Failed
};
// Under write access after a reload: refused while any active door links to the building; else deactivated,
// logged, and the links of persons and doors to inactive buildings removed.
BuildingDeleteOutcome deleteBuilding(TMiniDB& db, int64_t id);

// A new floor of that name linked to the building, unless an active floor of the name exists anywhere;
// true when one was made and saved.
bool addFloor(TMiniDB& db, int64_t building, const QString& floorName);

} // namespace BuildingsLogic

// Page 1: buildings and parts of buildings with their doors and persons.
class TFrameBuildings2 : public TFrameMother
{
    Q_OBJECT
public:
    explicit TFrameBuildings2(QWidget* parent = nullptr);
    ~TFrameBuildings2() override;

    // ---- the shell's view of the page
    QComboBox* keySystemCombo() override { return KeysystemCombo; }
    void releaseOnLogout() override
    {
        TFrameMother::releaseOnLogout();
        resetViewChoices();
    }

    // ---- page operations
    void initPage() override { setupPage(); }
    void setupPage();
    void resetViewChoices();
    void translateTexts() override;
    void setBrowseState(int kind = 0) override;
    void setEditState() override;
    void clearRecord() override;
    void showRecord(int64_t id) override;
    bool startEdit() override;
    bool printList(bool exportFirst) override
    {
        Q_UNUSED(exportFirst);
        return false;
    }
    int handleKey(int key, Qt::KeyboardModifiers shift) override
    {
        Q_UNUSED(key);
        Q_UNUSED(shift);
        return 0;
    }
    void NewBtnClick() override;
    void SaveBtnClick() override;
    void KillBtnClick() override;
    void NewFloorBtnClick();
    void BuildingsListPopupPopup();
    void MarkHouseForExportMenuClick();
    void ViewOnlyThisHouse1Click();
    void ListingFrameListBoxDblClick();
    BuildingsLogic::TBuildingInput enteredBuilding() const;

    // Published controls.
    QLabel* NameLabel = nullptr;
    QLabel* StaticText1 = nullptr;
    QLabel* StaticText30 = nullptr;
    QLabel* KeySystemLabel = nullptr;
    QLabel* StaticText32 = nullptr;
    QLineEdit* BuildingNameEd = nullptr;
    QLineEdit* BuildingName2Ed = nullptr;
    QComboBox* ParentHouseCombo = nullptr;
    QLineEdit* BuildingAdrEd = nullptr;
    QComboBox* KeysystemCombo = nullptr;
    QPlainTextEdit* BuildingRemMemo = nullptr;
    QTabWidget* DoorsPageControl = nullptr;
    TLinkingFrame* DoorsLinkingFrame = nullptr;
    QWidget* FloorsSheet = nullptr;
    QPushButton* NewFloorBtn = nullptr;
    QPushButton* FloorPlanBtn = nullptr;
    QTabWidget* PersPageControl = nullptr;
    TLinkingFrame* PersLinkingFrame = nullptr;
    QAction* ViewOnlyThisHouse1 = nullptr;
    QAction* MarkHouseForExportMenu = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillParentCombo();
};

namespace FrameBuildings2Unit {
// The section "FrameBuildings".
QString getText(int number);
} // namespace FrameBuildings2Unit
