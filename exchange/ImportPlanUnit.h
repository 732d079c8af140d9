#pragma once

#include "exchange/ImportPlanDefUnit.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace platform {
class ProgressSteps;
}

// The cells of a loaded locking plan as the import window's grid holds them: column 0 the row numbers, row 0
// the column letters, sheet cell A1 at (1, 1). Each loaded cell carries one leading blank.
class TPlanCells
{
public:
    virtual ~TPlanCells() = default;
    virtual int colCount() const = 0;
    virtual int rowCount() const = 0;
    // '' outside the grid.
    virtual QString cell(int col, int row) const = 0;
    // Cuts rows off the end (never grows).
    virtual void setRowCount(int rows) = 0;
};

// A plan held in memory, row by row.
class TPlanTable : public TPlanCells
{
public:
    TPlanTable() = default;
    // Rows of sheet cells from A1 on; each non-empty cell gets its leading blank, and the header row and column
    // are added, as a loaded sheet looks in the grid.
    static TPlanTable fromSheetRows(const QList<QStringList>& rows);
    int colCount() const override { return m_cols; }
    int rowCount() const override { return static_cast<int>(m_rows.size()); }
    QString cell(int col, int row) const override;
    void setRowCount(int rows) override;
    void setCell(int col, int row, const QString& text);
    void resize(int cols, int rows);

private:
    std::vector<QStringList> m_rows;
    int m_cols = 0;
};

// The matrix rectangle; left -1 means none.
struct TPlanRect
{
    int left = -1;
    int top = -1;
    int right = -1;
    int bottom = -1;
    bool contains(int col, int row) const
    {
        return left > 0 && col >= left && col <= right && row >= top && row <= bottom;
    }
};

// What the analysis found in a plan: a grid column per column kind, a grid row per row kind (-1 not found),
// where the cylinder list and the cross table begin, the class of every cell and the title cells it
// recognised.
class TPlanAnalysis
{
public:
    enum CellClass : uint8_t
    {
        Empty = 0,
        Mark = 1,
        MarkI = 'I',
        MarkM = 'M',
        MarkZ = 'Z',
        Text = 255
    };
    enum class CellColour
    {
        None,
        AutoTitle,
        Data,
        Matrix,
        ManualColumns,
        ManualRows
    };

    std::array<int, PlanKinds::Count> kinds{};
    int firstDataRow = 0;
    int firstMatrixCol = 0;
    TPlanRect matrix;
    bool success = false;
    // The automatic title marks of the last analysis (never saved).
    TIndiDefList autoMarks;

    TPlanAnalysis() { resetAreas(); }

    int kind(int k) const { return kinds[static_cast<size_t>(k)]; }
    void resetAreas();
    // Every step in order; the saved definitions (may be null) win over what is found. Cuts empty rows off the
    // end of the plan. Answers success (the import may run).
    bool analyse(TPlanCells& cells, const TIndiDefList* saved);
    void classifyCells(const TPlanCells& cells);
    void findMatrixArea(const TPlanCells& cells);
    bool detectAreas(const TPlanCells& cells, const TIndiDefList* saved);
    void dropTrailingEmptyRows(TPlanCells& cells) const;
    uint8_t cellClass(int col, int row) const;

    int kindOfColumn(int col) const;
    int kindOfRow(int row) const;
    // The colour of a cell: each later rule wins (automatic title, data, cross table, manual definition).
    CellColour cellColour(int col, int row, const TIndiDefList* saved) const;
    // One line per item: manual definitions of the cell, "= " and the caption of each kind the cell is data of,
    // "= Matrix".
    QString cellHintText(int col, int row, const TIndiDefList* saved) const;

private:
    std::vector<std::vector<uint8_t>> m_classes; // by column, from column 2 on
};

// The options of a locking-plan import, as the window's controls hold them.
struct TPlanImportOptions
{
    // 0 locking number + length, 1 door name, 2 locking number + door name, 3 cylinder cell, 4 cylinder cell +
    // length, 5 no cylinders.
    int cylinderNaming = 0;
    bool addKeyCounts = true;
    bool ignoreZeroCount = false;
    bool seekByPosition = false;
    bool informAboutNewItems = false;
    bool addToOldCount = false;
    bool wantDoubleDoors = true;
    bool multiCylsPerDoor = false;
    int64_t lockingSystem = 0; // 0: locking system 1
    int64_t defaultBuilding = 0;
};

class TPlanFinders;

// Turns an analysed plan into records of the main store: a door, a cylinder and a single key per row of the
// cylinder list, a group key (and group) per column of the cross table, linked by the marks; counts go to
// "imptotal" and then through the quantity step. No rollback: what was written stays.
class TPlanImport
{
public:
    enum class Result
    {
        Done,
        MissingColumn, // the cylinder naming needs a column the plan lacks; nothing changed
        NoStore,
        Refused,   // write access refused or records locked elsewhere; nothing changed
        SaveFailed // the changes could not be saved: the store drops them at its next reload
    };

    TPlanImport(const TPlanCells& cells, const TPlanAnalysis& analysis, const TPlanImportOptions& options);
    ~TPlanImport();

    // The whole import inside one write access and update bracket; messages go through the dialogs. Done is
    // not told here: the caller says so once its wait panel is down.
    Result run();
    // True when the row pass stopped at a position found twice.
    bool stoppedOnDuplicate() const { return m_duplicate; }

    // The steps, for the run and for tests that hold write access themselves.
    bool hasNamingColumns() const;
    int64_t importDoorOfRow(int row, bool& duplicate, bool create);
    int64_t importCylinderOfRow(int row, bool& duplicate, bool create);
    int64_t importSingleKeyOfRow(int row, bool create);
    int64_t importGroupKeyOfColumn(int col);
    bool linkSpecialColumn(int col);
    int64_t getRowBuilding(int row);
    QString getDoorName(int row) const;
    QString getLengthText(int row) const;

private:
    int col(int kind) const { return m_analysis.kind(kind); }
    bool has(int kind) const { return m_analysis.kind(kind) > 0; }
    QString value(int kind, int row) const;
    int countOf(int kind, int row) const;
    bool cylinderTakesNoKeys(int64_t cylinder);
    void addImportedCount(int64_t id, int count, bool add);
    void rowPass(platform::ProgressSteps& steps);
    void columnPass(platform::ProgressSteps& steps);

    const TPlanCells& m_cells;
    const TPlanAnalysis& m_analysis;
    TPlanImportOptions m_options;
    int64_t m_system = 1;
    std::unique_ptr<TPlanFinders> m_finders;
    std::vector<int64_t> m_rowDoors, m_rowCylinders, m_rowKeys;
    std::vector<int64_t> m_doorsMet;
    bool m_doubleDoorShown = false;
    int64_t m_rememberedBuilding = 0;
    bool m_duplicate = false;
};

namespace ImportPlanUnit {

QString getText(int number);
QString getTextWithParam(int number, const QString& param);

// The class of a cell text whose leading blanks the caller removed.
uint8_t classifyMarkCell(const QString& text);
inline bool isMarked(uint8_t cls)
{
    return cls >= 1 && cls <= 254;
}
// The value form of a cell: control characters and blanks cut at both ends, runs of blanks one blank.
QString cleanCellText(const QString& text);

// The locking-plan words: "System/Languages/LockingPlan.lng" below the data folder, else beside the program.
// False, after naming the file below the data folder as not found, when neither can be read.
bool loadLockingPlanLanguage();
void freeLockingPlanLanguage();
// The default title words of a kind (alternatives on their own lines); '' without the file.
QString getLockingPlanWords(int id);
// A German word of the detection in the current language: its alternatives (the file separates them by "|").
QStringList translatePlanWord(const QString& german);

int findHeaderRow(const TPlanCells& cells, int limitLeft);
int findGroupKeyHeaderColumn(const TPlanCells& cells, int limitLeft, int limitTop);
// The column of a kind: a saved data column, else the first cell of the header row (then the row above)
// equal to one of its words, which is marked as an automatic title.
int findColumnOfKind(const TPlanCells& cells, int kind, int headerRow, const TIndiDefList* saved,
                     TIndiDefList& autoMarks);
int findRowOfKind(const TPlanCells& cells, int kind, int groupKeyHeaderCol, const TIndiDefList* saved,
                  TIndiDefList& autoMarks, const QStringList& wordsOverride = {});
bool isNumberingRow(const TPlanCells& cells, int firstCol, int lastCol, int row);

int keyTypeFromText(const QString& text);

} // namespace ImportPlanUnit
