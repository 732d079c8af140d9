#pragma once

#include "views/LockingPlanModel.h"

#include <QDialog>
#include <array>

class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;

namespace PlanUnit {
enum TPlanResult
{
    prDoor = 1,
    prClose = 2,
    prCylinder = 4,
    prKey = 6
};
} // namespace PlanUnit

// The modal window "Schließplan": the locking plan of one system with its column, sort and search choices.
class TPlanForm : public QDialog
{
    Q_OBJECT
public:
    explicit TPlanForm(QWidget* parent = nullptr);

    void retranslate();
    // Steps before the window shows: reload, both combos, the setting, the build.
    void prepare();
    // After it closed: clears the grid and saves the setting; the chosen record for the result.
    int64_t finish(int result);

    void buildPlan();
    PlanUnit::TPlanOptions options() const;
    PlanUnit::TPlanSort sortOrder() const;
    void setSortOrder(PlanUnit::TPlanSort sort);
    void GridClick();
    // A press on a grid cell as the grid reports it.
    void gridMouseDown(int col, int row, Qt::MouseButton button, const QPoint& globalPos);
    void findCoLocking();
    void findCentralCylinder();
    void findRecord();
    // Puts the current cell on a grid cell, then runs the click handler.
    void setCurrentCell(int col, int row);
    void toggleColumn(int column);
    void UnusedKeysClick();
    void exportPlan();
    // Whether the grid shows a plan: rows or key columns of a locking system.
    bool showsPlan() const;
    // The letters that were in effect when the window opened or were last saved.
    const QString& lettersInEffect() const { return m_letters; }

    int64_t rememberedDoor() const { return m_door; }
    int64_t rememberedCylinder() const { return m_cylinder; }
    int64_t rememberedKey() const { return m_key; }

    PlanUnit::TPlanModel* model() const { return m_model; }
    PlanUnit::TPlanGridView* Grid = nullptr;
    QWidget* TopPanel = nullptr;
    QLabel* KSLabel = nullptr;
    QComboBox* KSCombo = nullptr;
    QLabel* HouseLabel = nullptr;
    QComboBox* HouseCombo = nullptr;
    QCheckBox* SingleKeysCheck = nullptr;
    QCheckBox* UnusedKeysCheck = nullptr;
    QLabel* NoResultsPanel = nullptr;
    QWidget* FootPanel = nullptr;
    QPushButton* GotoDoorBtn = nullptr;
    QPushButton* GotoCylinderBtn = nullptr;
    QPushButton* GotoKeyBtn = nullptr;
    QPushButton* ExportBtn = nullptr;
    QPushButton* CloseBtn = nullptr;
    QMenuBar* MainMenu = nullptr;
    QMenu* FileMenu = nullptr;
    QMenu* ColumnsMenu = nullptr;
    QMenu* SortMenu = nullptr;
    QMenu* GotoMenu = nullptr;
    QMenu* GridPopup = nullptr;
    QAction* ExportItem = nullptr;
    QAction* CloseItem = nullptr;
    std::array<QAction*, PlanUnit::PlanColumnCount> ColumnItems{};
    QAction* SortPositionItem = nullptr;
    QAction* SortDoorItem = nullptr;
    QAction* SortRoomItem = nullptr;
    QAction* CoLockingItem = nullptr;
    QAction* CentralItem = nullptr;
    QAction* SearchItem = nullptr;
    QAction* RemoveLockingItem = nullptr;
    QAction* PopupDoorItem = nullptr;
    QAction* PopupCylinderItem = nullptr;
    QAction* PopupKeyItem = nullptr;

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeNotice();
    void updatePopup();

    PlanUnit::TPlanModel* m_model = nullptr;
    int64_t m_door = 0, m_cylinder = 0, m_key = 0;
    QString m_letters;
};

namespace PlanUnit {
// The window, made on first use with create; destroyPlanForm frees it (end of the run; tests).
TPlanForm* planForm(bool create);
void destroyPlanForm();
// Runs the window; the record to go to, 0 none.
int64_t showPlan();
} // namespace PlanUnit
