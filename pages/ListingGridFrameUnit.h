#pragma once

#include <QColor>
#include <QFrame>
#include <QStyledItemDelegate>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class TGridRowId;
class TItemList;
class TMiniDB;
class TStringGrid;

// The grid form of a record list: a caption, a search combo, optional building and locking-system filters and a
// string grid. The owner supplies where the rows come from and how they look.
class TListingGridFrame : public QFrame
{
    Q_OBJECT
public:
    // Fills the list with the candidate ids.
    using CollectIds = std::function<void(TItemList& ids)>;
    // Writes the grid's rows; stops when the fill counter moved meanwhile (a newer fill began).
    using WriteRows =
        std::function<void(TStringGrid* grid, int64_t contextId, int recordClass, const TItemList& ids,
                           QComboBox* searchCombo, bool listOption, bool flag, int64_t system, const int* fillCounter)>;

    explicit TListingGridFrame(QWidget* parent = nullptr);
    ~TListingGridFrame() override;

    void fillGrid();
    void clearGrid();

    // The record of a data row (its object in column 0), 0 for none; setRowId gives a row its record.
    int64_t rowId(int row) const;
    void setRowId(int row, int64_t id);
    int fillCounter() const { return m_fillCounter; }

    int64_t contextId = 0;
    int recordClass = 0;
    bool buildingSearchOffered = false;
    bool listOption = false;
    CollectIds collectIds;
    WriteRows writeRows;

    // Handlers.
    void SeekComboChange();
    void HouseComboChange();
    void SysComboChange();
    void SeekBuildings1Click();
    void ListingPopupPopup();

    // Published controls.
    QFrame* TopPanel = nullptr;
    QLabel* CaptionLabel = nullptr;
    QComboBox* SeekCombo = nullptr;
    QLabel* InHouseLabel = nullptr;
    QComboBox* HouseCombo = nullptr;
    QLabel* InSysLabel = nullptr;
    QComboBox* SysCombo = nullptr;
    TStringGrid* Grid = nullptr;
    QMenu* ListingPopup = nullptr;
    QAction* SeekBuildings1 = nullptr;

signals:
    // A double click on a data row.
    void rowDoubleClicked(int64_t id);

private:
    int m_fillCounter = 0;
    std::vector<std::unique_ptr<TGridRowId>> m_rowIds;
    // The objects of the rows written before the last fill began: a fill that stops leaves those rows.
    std::vector<std::unique_ptr<TGridRowId>> m_previousRowIds;
};

// The grid's cells: zebra rows (even data rows tinted), the selection in its own colour, a tab splitting a cell
// into a left and a right-aligned part.
class TListingGridDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The background of a data row (grid row number, the header being row 0).
    static QColor rowBackground(int gridRow, bool selected);
};

namespace ListingGridFrameUnit {
// The building filter's entry that keeps only the records without a building.
constexpr int64_t WithoutBuilding = 2147483647;
// Keeps the ids of the building (0 filters nothing; WithoutBuilding keeps those without one).
void filterByBuilding(TMiniDB& db, TItemList& ids, int64_t building);
} // namespace ListingGridFrameUnit
