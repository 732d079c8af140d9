#pragma once

#include "exchange/ImportRules.h"

#include <QDialog>
#include <QFile>
#include <functional>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QMenuBar;
class QPushButton;
class QRadioButton;
class QToolButton;
class TReadExcel;
class TStringGrid;

// The window that imports a table: a file is loaded, its kind chosen, each column given a field, the table
// checked and imported. Made on first use and kept for the run.
class TImportForm : public QDialog
{
    Q_OBJECT
public:
    explicit TImportForm(QWidget* parent = nullptr);
    ~TImportForm() override;

    QMenuBar* MainMenu;
    QMenu* FileMenu;
    QMenu* OptionsMenu;
    QMenu* ExtrasMenu;
    QMenu* HelpMenu;
    QAction* LoadTable1;
    QAction* LoadProfile1;
    QAction* SaveProfile1;
    QAction* Close1;
    QAction* CreateKeys1;
    QAction* CreatePersons1;
    QAction* CreateDoors1;
    QAction* CreateCylinders1;
    QAction* CreateBuildings1;
    QAction* CreateSystems1;
    QAction* RemoveUnlisted1;
    QAction* FictitiousDate1;
    QAction* OverwriteDoors1;
    QAction* ConcatCells1;
    QAction* Help1;

    QLineEdit* FnEd;
    QPushButton* OpenBtn;
    QLabel* ContentLabel;
    QComboBox* TableContentCombo;
    QLabel* StockLabel;
    QLabel* GoodLabel;
    QListWidget* StockBox;
    QPushButton* AddBtn;
    QPushButton* RemoveBtn;
    QListWidget* GoodBox;
    QToolButton* UpBtn;
    QToolButton* DownBtn;
    QCheckBox* HeadingCheck;
    QLabel* KeysystemLabel;
    QComboBox* KeysystemCombo;
    QLabel* HouseLabel;
    QComboBox* HouseCombo;
    QLabel* DateFormatLabel;
    QComboBox* DateFormatCombo;
    QLabel* RecordTypeLabel;
    QComboBox* RecordTypeCombo;
    QPushButton* CheckBtn;
    QPushButton* ImportBtn;
    QPushButton* CancelBtn;
    QWidget* GridPanel;
    TStringGrid* DataGrid = nullptr;

    ImportUnit::TImportTable& table() { return m_table; }
    const std::vector<ImportUnit::TAssignedColumn>& assigned() const { return m_assigned; }
    int kind() const;
    bool hasTable() const { return m_table.rowCount() > 1; }

    // Window steps the import unit's routines call.
    void prepare(bool quiet);
    bool loadTable(const QString& fileName, bool quiet);
    // The table of a file already open for reading under that name, read from that file whatever the name names
    // by now.
    bool loadTable(QFile& file, const QString& fileName, bool quiet);
    void refreshAssignmentRow();
    bool isFieldAssigned(int fieldId) const;
    bool run(bool checkOnly, bool quiet);
    // The table kinds the user may import are offered, the others shown greyed.
    void offerKinds();
    void selectKind(int kind);
    void fillAssignmentFromIds(const QString& ids);
    void addAssigned(const ImportUnit::TAssignedColumn& column);
    void removeAssigned(int index);
    void moveAssigned(bool up);
    void dropTable();
    void selectCombo(QComboBox* combo, int64_t id);
    int64_t comboId(const QComboBox* combo) const;
    // Joins each cell of the column with the next one's, as the join dialog asks (mode 0 "a b", 1 "a, b",
    // 2 "a [b]"); only the loaded table changes.
    void concatCells(int col, int mode);
    void OpenBtnClick();
    void ConcatCellsClick();
    // Sets every text of the window in the current language; on each language change.
    void retranslate();

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool loadTableWith(const QString& fileName, bool quiet, const std::function<bool(TReadExcel&)>& open);
    void showTable();
    void updateButtons();
    void TableContentComboChange();
    ImportUnit::TImportOptions options(bool checkOnly, bool quiet) const;

    ImportUnit::TImportTable m_table;
    std::vector<ImportUnit::TAssignedColumn> m_assigned;
    bool m_checkPassed = false;
};

// The dialog that joins table cells.
class TConcatCellsForm : public QDialog
{
    Q_OBJECT
public:
    explicit TConcatCellsForm(QWidget* parent = nullptr);
    QLabel* ColumnLabel;
    QComboBox* ColumnCombo;
    QLabel* NextLabel;
    QRadioButton* BlankRadio;
    QRadioButton* CommaRadio;
    QRadioButton* BracketRadio;
    QPushButton* JoinBtn;
    QPushButton* CancelBtn;
    int mode() const;
    void retranslate();

protected:
    void changeEvent(QEvent* event) override;
};

namespace ImportUnit {

// Called from a window's changeEvent: minimising the window minimises the whole program instead.
void minimizeProgramInstead(QWidget* window, QEvent* event);
// Shows a window maximised; it covers the screen of the main window also where no window manager maximises.
void maximizeWindow(QWidget* window);

// The window, made on first use (nullptr never).
TImportForm* importForm();
// Frees the window (tests, and the end of the run).
void freeImportForm();

bool runImport(int kind);
bool prepareImportWindow(bool quiet);
bool loadImportTable(TImportForm* form, const QString& fileName, bool quiet);
void refreshAssignmentRow(TImportForm* form);
bool isFieldAssigned(TImportForm* form, int fieldId);
bool runTable(TImportForm* form, bool checkOnly, bool quiet);

// Profiles ("*.ipo") and the unattended import.
void saveImportProfile(TImportForm* form);
// Writes the profile of the window's settings; false when the file could not be written.
bool writeImportProfile(TImportForm* form, const QString& fileName);
bool loadImportProfile(TImportForm* form, const QString& fileName, bool automatic, bool quiet);
void fillAssignmentFromIds(TImportForm* form, const QString& ids);
bool autoImport(const QString& profileName, bool quiet);

} // namespace ImportUnit
