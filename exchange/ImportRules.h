#pragma once

#include "exchange/ImportJournalUnit.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

class TField;
namespace SheetUnit {
class TSheet;
}

// The table import's rules, below the window: the table with the field of every column and the marks of the
// cells a check or import used, and the run that finds, creates and changes records row by row.
namespace ImportUnit {

constexpr int RepeatMarker = 2147483647;

// The unit's own texts (German originals) in the program's language; "%1" filled in when given.
QString getText(int number);
QString getTextWithParam(int number, const QString& param);
// The closing message of an import of a manufacturer's file: processed, compare it, send deviations.
void showFileProcessedMessage();

// One entry of the assigned columns: a field, "(ignorieren)" (no field) or the repeat marker.
struct TAssignedColumn
{
    QString caption;
    const TField* field = nullptr;
    bool marker = false;
};

// The entry of a dictionary ID: the repeat marker for 2147483647, the field with its caption, else
// "(ignorieren)".
TAssignedColumn assignedColumnOfId(int id);
// A field's caption as the lists show it.
QString fieldCaptionOf(const TField* field);

// The texts of the table (row 0 the assignment row, the file's rows from row 1), the field of each column and
// the used-cell marks.
class TImportTable
{
public:
    int rowCount() const { return static_cast<int>(m_rows.size()); }
    int colCount() const { return m_cols; }
    const QString& cell(int col, int row) const;
    void setCell(int col, int row, const QString& text);
    void resize(int cols, int rows);
    // The sheet's cells from row 1 on, cleaned of control characters, each after one blank.
    void loadSheet(const SheetUnit::TSheet& sheet);
    void clear();

    // 2 when the file's first line holds headings, else 1; fixed rows are neither checked nor imported.
    int fixedRows() const { return m_fixedRows; }
    void setFixedRows(int rows) { m_fixedRows = rows; }

    const TField* field(int col) const;
    // Fills row 0 from the assigned columns: fields after the marker repeat to the last column; columns past
    // the assignment are "(undefiniert)".
    void refreshAssignment(const std::vector<TAssignedColumn>& assigned);

    bool isMarked(int col, int row) const;
    void setMarked(int col, int row, bool on);
    // A row the run refused: nothing of it was (or, in a check, would be) written, whatever its cells' marks.
    bool isRowRefused(int row) const;
    void setRowRefused(int row);
    // The marks and the refusals.
    void clearMarks();

    // Told of the row the run works on, so a window can show it.
    std::function<void(int row)> rowSelected;

private:
    std::vector<std::vector<QString>> m_rows;
    int m_cols = 0;
    int m_fixedRows = 1;
    std::vector<const TField*> m_fields;
    std::vector<uint8_t> m_marks;
    std::vector<uint8_t> m_refused;
};

// The window's choices for a run.
struct TImportOptions
{
    int kind = 0;        // 1, 2, 3, 4, 5, 6, 7, 15, 65 or 68
    int renameClass = 0; // the record kind of a renaming (65)
    bool checkOnly = true;
    bool quiet = false;
    bool createKeys = true;
    bool createPersons = true;
    bool createDoors = true;
    bool createCylinders = true;
    bool createBuildings = true;
    bool createSystems = false;
    bool removeUnlistedPersons = false;
    bool fictitiousDate2000 = false;
    bool overwriteUnassignedDoors = false;
    int32_t systemId = 0;   // 0: "laut Tabelle"
    int64_t buildingId = 0; // 0: "laut Tabelle"
    QString dateFormat;     // as listed by ParamsUnit::listDateFormats; '' keeps the program's order
};

// What a run counted besides its result.
struct TImportReport
{
    int rowsWithoutPerson = 0;
    int rowsWithoutDate = 0;
    QString warning;
    int rowsDone = 0;
    int stoppedAtRow = -1;
    int rowsRefused = 0;
    // The refusal that stopped the import at stoppedAtRow has been told the user already (by the store).
    bool stopTold = false;
};

// Whether a table of the kind is offered for import: the rights its run asks grant it.
bool offersKind(int kind);
// The check or import of the whole table.
bool runTable(TImportTable& table, const std::vector<TAssignedColumn>& assigned, const TImportOptions& options,
              TImportReport* report = nullptr);

// A date inside a text (weekdays and times around it are passed over), in the program's date order.
int32_t parseImportDate(const QString& text);

} // namespace ImportUnit
