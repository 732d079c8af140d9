#pragma once

#include "foundation/GridRowSource.h"
#include "shell/ContentFrameUnit.h"

#include <QString>
#include <cstdint>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class TTable;
class TTableGrid;
class TTableRow;
class TWindowFrame;
namespace platform {
class ProgressSteps;
}

// The table of every current holding of every key and key bunch: one row per holder entry (person, lost or
// defect), with key and holder details.
namespace KeysAndHoldersTableUnit {

inline constexpr int64_t AllSystems = 2147483647;
inline constexpr int ColumnCount = 15;

// "0", or an optional "-" (not alone) and digits without a leading "0"; long texts only when they survive a
// round trip through a number.
bool isIntegerText(const QString& text);
void addHeaderRow(TTableRow* row);
// Fills an empty table; the department filter compares the holder's "Abt" exactly (defect entries pass). With
// steps, one step per key or bunch; false (the table part filled) once the user cancelled.
bool buildKeysAndHoldersTable(TTable* table, int64_t systemId, bool withLostAndDefect, bool departmentFilterOn,
                              const QString& department, platform::ProgressSteps* steps = nullptr);

// The list's rows as the window shows them: each row refers to its key, its holder and its place and keeps what its
// entry says; a key's, a holder's and a place's texts are read once for all their rows. Cells are made when they
// are painted, measured or exported, so the list holds no cell and no string per row.
class TKeysAndHoldersRows : public TTableRowSource
{
public:
    TKeysAndHoldersRows();
    ~TKeysAndHoldersRows() override;

    // The holdings as buildKeysAndHoldersTable lists them, into a new list; false (those before it kept) once the
    // user cancelled.
    bool collect(int64_t systemId, bool withLostAndDefect, bool departmentFilterOn, const QString& department,
                 platform::ProgressSteps* steps = nullptr);
    // The person order: columns rearranged, rows by holder name and id.
    void sortByHolders();
    bool byHolders() const;

    int rowCount() const override;
    int colCount() const override { return ColumnCount; }
    // The cell in the order's columns: in a row that repeats the key (key order) or the holder (person order) of the
    // row above, the key's or holder's columns hidden; the first column bold where a key or holder starts.
    bool cellAt(int row, int col, TTableCell& cell) const override;
    void visitColumnCells(int col, const std::function<void(const TTableCell&)>& visit) const override;
    int64_t keyOf(int row) const;
    int64_t holderOf(int row) const;
    // The header row of the order.
    void addHeader(TTable* table) const;
    // The header row, then a row per holding (key and holder ids kept), marked when asked.
    void fillTable(TTable* table, bool marked) const;

private:
    struct TData;
    std::unique_ptr<TData> d;
};

} // namespace KeysAndHoldersTableUnit

// The frame "Schlüssel und Besitzer" in a window frame of the main window.
class TKeysAndHoldersFrame : public TContentFrame
{
    Q_OBJECT
public:
    explicit TKeysAndHoldersFrame(QWidget* parent = nullptr);

    void retranslate();
    void refresh();
    bool byHolders() const;
    void GotoKeyBtnClick();
    void GotoPersonBtnClick();
    void ExportBtnClick();
    void PrintBtnClick();
    // The listed row of the grid's current row, -1 for none or the header.
    int currentRow() const;

    int64_t gotoKeyId = 0;
    int64_t gotoPersonId = 0;

    QWidget* TopPanel = nullptr;
    QRadioButton* SortKeysRadio = nullptr;
    QRadioButton* SortHoldersRadio = nullptr;
    QLabel* SystemLabel = nullptr;
    QComboBox* SystemCombo = nullptr;
    QLabel* DepartmentLabel = nullptr;
    QComboBox* DepartmentCombo = nullptr;
    QCheckBox* LostCheck = nullptr;
    TTableGrid* Grid = nullptr;
    QWidget* FootPanel = nullptr;
    QPushButton* ExportBtn = nullptr;
    QPushButton* PrintBtn = nullptr;
    QPushButton* GotoKeyBtn = nullptr;
    QPushButton* GotoPersonBtn = nullptr;
    QPushButton* CloseBtn = nullptr;

private:
    bool m_filled = false;
    std::shared_ptr<KeysAndHoldersTableUnit::TKeysAndHoldersRows> m_rows;
};

namespace KeysAndHoldersFrameUnit {
// The frame in a new window frame of the form, maximised and refreshed; null when the form has none.
TWindowFrame* showKeysAndHolders(QWidget* form);
} // namespace KeysAndHoldersFrameUnit
