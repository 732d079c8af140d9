#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <vector>

// The locking plan: for one locking system, which key locks which cylinder. The matrix is computed from the
// main store into rows (a cylinder or a door of the system with its information texts and its marks) and key
// columns; the plan window shows it through a table model that answers cell texts on demand.
namespace PlanUnit {

// The unit's texts in the current language (German originals, numbers 1 to 13).
QString getText(int number);

// The twelve switchable information columns in their fixed order.
enum TPlanColumn
{
    pcPosition,
    pcDoor,
    pcRoomNumber,
    pcRoom,
    pcCylinder,
    pcLocking,
    pcCylinderCount,
    pcType,
    pcColouring,
    pcLength,
    pcSingleKey,
    pcKeyCount,
    PlanColumnCount
};

// The setting letter of a column ("PlanView").
QChar columnLetter(int column);
// The caption of the column's "Spalten" menu item.
QString columnMenuCaption(int column);

enum TPlanSort
{
    psPosition,
    psDoor,
    psRoomNumber
};

// Which information columns are shown, and their indices once numbered (-1 hidden).
struct TPlanColumns
{
    TPlanColumns();
    std::array<bool, PlanColumnCount> visible{};
    std::array<int, PlanColumnCount> index{};
    int count = 0;

    // Numbers the visible columns; hides the key count with the single key for good, and shows the cylinder
    // column when nothing is visible.
    void layout();
    bool shown(int column) const { return index[static_cast<size_t>(column)] >= 0; }
    // The columns in their display order.
    std::vector<int> order() const;
};

// The run-wide column choice, shared by every opening of the plan window.
TPlanColumns& planColumns();
// The per-user "PlanView" as last loaded or saved.
QString& planViewText();

// The letters of the visible columns in the order A B C D E F G H I J L M, with "K" for the door sort.
QString planViewLetters(const TPlanColumns& columns, TPlanSort sort);
// Applies the part before the first ";": each column shown exactly when its letter occurs; "K" chooses the
// door sort, anything else the position sort (the room-number sort is never restored). Nothing for ''.
void applyPlanView(const QString& text, TPlanColumns& columns, TPlanSort& sort);

struct TPlanRowRec
{
    int64_t cylinderId = 0;
    int64_t doorId = 0;
    bool fromDoor = false;
};

// A key locking a row's cylinder: the key column (0 = first key column) and the letter.
struct TPlanMark
{
    int32_t column = 0;
    char mark = 'X';
};

struct TPlanRow
{
    TPlanRowRec rec;
    QStringList info;
    // Sorted by column, one per column.
    std::vector<TPlanMark> marks;
};

struct TPlanKeyColumn
{
    int64_t keyId = 0;
    QString total;
    QString name;
    // A GHS key locks every row: its cells read "X" unless a link gave another mark.
    bool allRows = false;
};

struct TPlanOptions
{
    int64_t system = 0;
    // 0 all buildings.
    int64_t building = 0;
    bool singleKeys = false;
    bool unusedKeys = true;
    TPlanSort sort = psPosition;
};

// The plan as the grid shows it: 3 fixed rows (key totals, key names, captions), information columns 0 .. n-1,
// the label column n, key columns from n + 1 and data rows from 3.
class TPlanMatrix
{
public:
    static constexpr int FixedRows = 3;

    int infoCount() const { return m_columns.count; }
    const TPlanColumns& columns() const { return m_columns; }
    const std::vector<TPlanRow>& rows() const { return m_rows; }
    const std::vector<TPlanKeyColumn>& keys() const { return m_keys; }
    // Nothing to show: neither a row nor a key.
    bool noResults() const { return m_noResults; }
    // The system was missing: not even the notice is due.
    bool empty() const { return m_rows.empty() && m_keys.empty(); }

    // Grid size: at least one data row and one key column.
    int gridRowCount() const { return FixedRows + std::max<int>(1, static_cast<int>(m_rows.size())); }
    int gridColCount() const { return m_columns.count + 1 + std::max<int>(1, static_cast<int>(m_keys.size())); }
    // The text of a grid cell, as stored.
    QString cell(int col, int row) const;
    // The mark of a data row in a key column (0-based), 0 for none.
    char markAt(int dataRow, int keyColumn) const;

    // The key column (0-based) of a key, -1 none.
    int columnOfKey(int64_t keyId) const;
    // The first data row (0-based) whose row record has this cylinder, -1 none.
    int rowOfCylinder(int64_t cylinderId) const;
    // The first data row matching a remembered door (rows made from a door) or cylinder (cylinder-only rows).
    int rowOfRecord(int64_t doorId, int64_t cylinderId) const;
    // The first "I" mark, rows top to bottom, columns left to right; false when there is none.
    bool findCoLocking(int& dataRow, int& keyColumn) const;
    // The first row whose cylinder has "k605" = "Z", -1 none.
    int findCentralCylinder() const;

    // Drops the key columns that mark no row (a GHS column always stays), in one pass.
    void removeEmptyKeyColumns();

    friend TPlanMatrix buildPlan(TPlanColumns& columns, const TPlanOptions& options);

private:
    void indexKeys();

    TPlanColumns m_columns;
    QStringList m_captions;
    QString m_countLabel;
    QString m_keyLabel;
    std::vector<TPlanRow> m_rows;
    std::vector<TPlanKeyColumn> m_keys;
    QHash<int64_t, int> m_keyColumn;
    bool m_noResults = false;
};

// Numbers the columns and computes the plan from the main store (empty without a store or system).
TPlanMatrix buildPlan(TPlanColumns& columns, const TPlanOptions& options);

// The sort key of a row (see the sort orders); placeholder "ÿ" for an empty leading part.
QString rowSortKey(const TPlanRowRec& rec, TPlanSort sort, bool doorColumnShown);

} // namespace PlanUnit
