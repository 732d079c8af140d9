#pragma once

#include "exchange/ImportPlanUnit.h"
#include "platform/Dialogs.h"

#include <QDialog>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class TStringGrid;

// The plan in the window's grid, read a row at a time (a grid row is one string to split).
class TGridPlanCells : public TPlanCells
{
public:
    explicit TGridPlanCells(TStringGrid* grid) : m_grid(grid) {}
    int colCount() const override;
    int rowCount() const override;
    QString cell(int col, int row) const override;
    void setRowCount(int rows) override;
    // The grid changed: rows are read afresh.
    void forget() { m_rows.clear(); }

private:
    TStringGrid* m_grid;
    mutable std::vector<std::optional<QStringList>> m_rows;
};

// The window that imports a manufacturer's locking plan: load a sheet, check the areas found, choose the
// options and run the import. Made on first use and kept for the run.
class TImportPlanForm : public QDialog
{
    Q_OBJECT
public:
    explicit TImportPlanForm(QWidget* parent = nullptr);
    ~TImportPlanForm() override;

    QMenuBar* MainMenu;
    QAction* LoadTable1;
    QAction* LoadDefs1;
    QAction* SaveDefsAs1;
    QAction* ClearDefs1;
    QAction* Close1;
    QAction* MultiCylsPerDoor1;
    QAction* WantDoubleDoors1;
    QAction* TiltTable1;
    QAction* CellSplit1;
    QAction* SaveSheetAs1;
    QAction* Help1;
    QMenu* GridPopup;
    QAction* CellContainsWhat1;
    QAction* ClearDefs2;
    QAction* CopyCell1;

    QWidget* FilePanel;
    QPushButton* OpenBtn;
    QWidget* InfoPanel;
    QLabel* InfoLabel;
    QPushButton* ContinueBtn;
    QWidget* ImportBtnPanel;
    QComboBox* KeysystemCombo;
    QComboBox* HouseCombo;
    QComboBox* CylNameCombo;
    QCheckBox* AddKeyCountsCheck;
    QCheckBox* IgnoreZeroCountCheck;
    QCheckBox* SeekByPosCheck1;
    QCheckBox* InformAboutNewItemsCheck1;
    QCheckBox* AddImportCountToOldCountCheck;
    QPushButton* ImportBtn;
    QWidget* LegendPanel;
    TStringGrid* Grid;

    platform::FileDialogRequest OpenDialog1;
    platform::FileDialogRequest PISOpenDialog;
    platform::FileDialogRequest PISSaveDialog;
    platform::FileDialogRequest SaveDialog1;

    const TPlanAnalysis& analysis() const { return m_analysis; }
    int step() const { return m_step; }

    void resetWindow();
    void initKinds();
    void resetAreas();
    void fillKeysystemCombo();
    void refreshHouseCombo();
    bool loadSheet(const QString& fileName);
    void analyseSheet();
    void setStep(int step);
    TPlanImportOptions options() const;

    void OpenBtnClick();
    void ContinueBtnClick();
    void ImportBtnClick();
    void CellContainsWhat1Click();
    void CopyCell1Click();
    void LoadDefs1Click();
    void SaveDefsAs1Click();
    void ClearDefs1Click();
    void TiltTable1Click();
    void CellSplit1Click();
    void SaveSheetAs1Click();
    void Help1Click();

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    void repaintGrid();

    TPlanAnalysis m_analysis;
    TGridPlanCells m_cells;
    int m_step = 0;
    int m_optionsHeight = 0;
    int m_hintCol = -1;
    int m_hintRow = -1;
};

namespace ImportPlanUnit {

TImportPlanForm* importPlanForm();
void freeImportPlanForm();
// The settings file of the current client, '' while no client folder is known.
QString settingsFileName();
// The entry from the menu: true when the window was closed by a completed import.
bool runLockingPlanImport();

} // namespace ImportPlanUnit
