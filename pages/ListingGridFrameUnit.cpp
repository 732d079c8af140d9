/*
 * Fills and runs a grid-shaped record list: candidate ids come from a callback of the owner, are
 * narrowed by the building combo, and go to a second callback that writes the rows. The combo
 * handlers lead back into fillGrid, which processes pending messages and can therefore be
 * re-entered; a counter that each fill raises lets an older one notice that it has been overtaken.
 * A combo's hidden state doubles as its filter being off. Each row's record id lives in an object
 * that the frame owns and the grid only points to, so these objects must outlive the rows showing
 * them. The delegate paints the cells from the row number and selection.
 */
#include "pages/ListingGridFrameUnit.h"

#include "foundation/ItemListUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/LngUnitForms.h"
#include "foundation/OwnedObjectUnit.h"
#include "pages/GridPageHelpers.h"
#include "pages/ListingFrameUnit.h"
#include "platform/MessagePump.h"
#include "shell/GridWheel.h"
#include "shell/StringGrid.h"
#include "shell/UnitMorvek100Win/RecordLists.h"
#include "shell/WordWrapUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Vocabulary.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

// The record id a grid row carries as its object.
class TGridRowId : public TObject
{
public:
    // Derives from TObject so that a grid cell can carry it and rowId can recognise it by
    // dynamic_cast.
    explicit TGridRowId(int64_t recordId) : id(recordId) {}
    int64_t id;
};

namespace ListingGridFrameUnit {

// Compares only the first building link of a record, and reads a link of 0 as no building. With
// records in buildings 0, 5 and 7, filtering by 5 leaves the second, and WithoutBuilding leaves
// the first.
void filterByBuilding(TMiniDB& db, TItemList& ids, int64_t building)
{
    if (building == 0)
        return;
    const auto buildingOf = [&db](int64_t id) { return db.getFirstLink(id, RecordClass::Building); };
    if (building == WithoutBuilding)
        ids.removeIf([&](int64_t id) { return buildingOf(id) != 0; });
    else
        ids.removeIf([&](int64_t id) { return buildingOf(id) != building; });
}

} // namespace ListingGridFrameUnit

QColor TListingGridDelegate::rowBackground(int gridRow, bool selected)
{
    if (selected)
        return QColor(0x31, 0x6A, 0xC5);
    // Grid row 1, the first data row, is white, row 2 is tinted, row 3 is white again.
    return gridRow % 2 == 0 ? QColor(0xE8, 0xFF, 0xF0) : QColor(Qt::white);
}

void TListingGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const bool selected = option.state & QStyle::State_Selected;
    // The header row is the view's own; data row i is grid row i + 1.
    const int gridRow = index.row() + 1;
    // The view uses one painter for its cells, so the pen and font set here are put back by
    // restore.
    painter->save();
    painter->fillRect(option.rect, rowBackground(gridRow, selected));
    painter->setPen(selected ? QColor(Qt::white) : option.palette.color(QPalette::Text));
    painter->setFont(option.font);
    const QRect r = option.rect.adjusted(2, 2, -2, 0);
    const QString text = index.data(Qt::DisplayRole).toString();
    ListingFrameUnit::drawTabbedText(painter, r, text);
    painter->restore();
}

TListingGridFrame::TListingGridFrame(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("ListingGridFrame"));
    LngUnit::markAsFrame(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(2);
    TopPanel = new QFrame(this);
    TopPanel->setObjectName(QStringLiteral("TopPanel"));
    TopPanel->setFrameShape(QFrame::StyledPanel);
    TopPanel->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* grid = new QGridLayout(TopPanel);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(2);
    grid->setColumnStretch(1, 1);
    CaptionLabel = new QLabel(QStringLiteral("Name"), TopPanel);
    CaptionLabel->setObjectName(QStringLiteral("CaptionLabel"));
    SeekCombo = new QComboBox(TopPanel);
    SeekCombo->setObjectName(QStringLiteral("SeekCombo"));
    SeekCombo->setEditable(true);
    SeekCombo->setInsertPolicy(QComboBox::NoInsert);
    SeekCombo->setToolTip(QStringLiteral("Suchbegriff eingeben: Name oder Bestandteil suchen"));
    SeekCombo->lineEdit()->setPlaceholderText(QStringLiteral("Suchbegriff"));
    InHouseLabel = new QLabel(QStringLiteral("in"), TopPanel);
    InHouseLabel->setObjectName(QStringLiteral("InHouseLabel"));
    HouseCombo = new QComboBox(TopPanel);
    HouseCombo->setObjectName(QStringLiteral("HouseCombo"));
    HouseCombo->setToolTip(QString::fromUtf8("nach Gebäude einschränken: Gebäude auswählbar"));
    InSysLabel = new QLabel(QStringLiteral("von"), TopPanel);
    InSysLabel->setObjectName(QStringLiteral("InSysLabel"));
    SysCombo = new QComboBox(TopPanel);
    SysCombo->setObjectName(QStringLiteral("SysCombo"));
    SysCombo->setToolTip(QString::fromUtf8("nach Schließanlage einschränken: Schließanlage auswählbar"));
    // Hidden explicitly, which fillGrid reads as no restriction by system. It tests isHidden
    // rather than isVisible, because isVisible is also false while the parent window is not shown.
    SysCombo->setVisible(false);
    InSysLabel->setVisible(false);
    grid->addWidget(CaptionLabel, 0, 0);
    grid->addWidget(SeekCombo, 0, 1);
    grid->addWidget(InHouseLabel, 1, 0, Qt::AlignRight);
    grid->addWidget(HouseCombo, 1, 1);
    grid->addWidget(InSysLabel, 2, 0, Qt::AlignRight);
    grid->addWidget(SysCombo, 2, 1);
    outer->addWidget(TopPanel);

    Grid = new TStringGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setColCount(3);
    Grid->setFixedCols(0);
    Grid->setFixedRows(1);
    // One header row plus one empty data row.
    Grid->setRowCount(2);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // A view does not take ownership of its delegate; making the grid its parent gets it deleted.
    Grid->setItemDelegate(new TListingGridDelegate(Grid));
    Grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    Grid->horizontalHeader()->setStretchLastSection(true);
    GridWheel::ignoreWheelOnHeaderRow(Grid);
    WordWrapUnit::clearGridSelection(Grid);
    outer->addWidget(Grid, 1);

    ListingPopup = new QMenu(this);
    ListingPopup->setObjectName(QStringLiteral("ListingPopup"));
    SeekBuildings1 = ListingPopup->addAction(QString::fromUtf8("nach Gebäude einschränken"));
    SeekBuildings1->setObjectName(QStringLiteral("SeekBuildings1"));
    SeekBuildings1->setCheckable(true);
    SeekBuildings1->setVisible(false);
    // The triggered signal is not emitted by setChecked, so ListingPopupPopup can set the check
    // mark without running the click handler.
    connect(SeekBuildings1, &QAction::triggered, this, [this] { SeekBuildings1Click(); });
    connect(TopPanel, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        ListingPopupPopup();
        ListingPopup->popup(TopPanel->mapToGlobal(p));
    });
    connect(SeekCombo, &QComboBox::editTextChanged, this, [this] { SeekComboChange(); });
    connect(HouseCombo, &QComboBox::currentIndexChanged, this, [this] { HouseComboChange(); });
    connect(SysCombo, &QComboBox::currentIndexChanged, this, [this] { SysComboChange(); });
    connect(Grid, &TStringGrid::mouseUp, this,
            [this](Qt::MouseButton button, int x, int y) { WordWrapUnit::handleGridMouseUp(Grid, button, x, y); });
    // The model index does not count the header, while rowId does: index row 0 with one fixed row
    // is grid row 1. A row without a record gives 0 and emits nothing.
    connect(Grid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (const int64_t id = rowId(index.row() + Grid->fixedRows()))
            emit rowDoubleClicked(id);
    });
    if (TLngEnvironment* env = LngEnv())
        LngUnit::registerForm(*env, this, langGerman);
}

TListingGridFrame::~TListingGridFrame()
{
    if (TLngEnvironment* env = LngEnv())
        LngUnit::unregisterForm(*env, this);
}

// Header rows, rows out of range and cells without a TGridRowId all give 0, so callers need no
// check of their own.
int64_t TListingGridFrame::rowId(int row) const
{
    if (row < Grid->fixedRows() || row >= Grid->rowCount())
        return 0;
    const auto* object = dynamic_cast<const TGridRowId*>(Grid->object(0, row));
    return object ? object->id : 0;
}

void TListingGridFrame::setRowId(int row, int64_t id)
{
    // The vector grows in call order, not row order. Its growth moves only the unique_ptrs, so the
    // raw pointers already in the grid stay valid. Setting a row twice keeps the earlier object
    // until a later fill or clearGrid releases it.
    m_rowIds.push_back(std::make_unique<TGridRowId>(id));
    Grid->setObject(0, row, m_rowIds.back().get());
}

void TListingGridFrame::fillGrid()
{
    // Remembers this fill's number. If fill 5 is processing messages and a keystroke starts fill
    // 6, fill 5 finds the counter at 6 afterwards and stops before touching the rows.
    const int myFill = ++m_fillCounter;
    const bool withSearch = !SeekCombo->isHidden();
    TItemList ids;
    if (collectIds)
        collectIds(ids);
    // Without a database the building filter is skipped and the collected ids pass unchanged.
    TMiniDB* db = UnitMorvek100::mainDB();
    if (db && !HouseCombo->isHidden())
        ListingGridFrameUnit::filterByBuilding(*db, ids, ListingFrameUnit::comboId(HouseCombo));
    const int64_t system = SysCombo->isHidden() ? UnitMorvek100Win::AllObject
                                                : UnitMorvek100Win::getComboId(SysCombo, UnitMorvek100Win::AllObject);
    // Runs before the row objects are exchanged, so an overtaken fill returns without disturbing
    // what the newer one wrote.
    platform::processMessagesGuarded();
    if (myFill != m_fillCounter || !writeRows)
        return;
    // The grid still points to the last fill's objects until its rows are rewritten, so they are
    // set aside here; the assignment frees those set aside before. The clear then gives the
    // moved-from vector a definite empty state for setRowId.
    m_previousRowIds = std::move(m_rowIds);
    m_rowIds.clear();
    // The counter goes by address, so the writer sees a newer fill begin while it is still
    // working.
    writeRows(Grid, contextId, recordClass, ids, withSearch ? SeekCombo : nullptr, listOption, true, system,
              &m_fillCounter);
}

void TListingGridFrame::clearGrid()
{
    contextId = 0;
    WordWrapUnit::clearGrid(Grid);
    // The empty row shows no selected cell.
    WordWrapUnit::clearGridSelection(Grid);
    // Released only after the grid was cleared, since its cells hold plain pointers to these
    // objects.
    m_rowIds.clear();
    m_previousRowIds.clear();
}

// Code can change the search text without a refill by disabling the combo or giving it a non-zero
// "tag" property. A tag that was never set reads as 0 and lets the fill run.
void TListingGridFrame::SeekComboChange()
{
    if (SeekCombo->isEnabled() && SeekCombo->property("tag").toInt() == 0)
        fillGrid();
}

// Runs on changes made by code too; disabling the combo while filling it with entries keeps the
// grid from being refilled each time.
void TListingGridFrame::HouseComboChange()
{
    if (HouseCombo->isEnabled())
        fillGrid();
}

void TListingGridFrame::SysComboChange()
{
    if (SysCombo->isEnabled())
        fillGrid();
}

// Takes the check mark from the combo's hidden state each time the menu opens, so there is no
// separate flag to keep in step.
void TListingGridFrame::ListingPopupPopup()
{
    SeekBuildings1->setVisible(buildingSearchOffered);
    SeekBuildings1->setChecked(!HouseCombo->isHidden());
}

void TListingGridFrame::SeekBuildings1Click()
{
    // A checkable action has already switched when triggered arrives, so this is the new state.
    const bool on = SeekBuildings1->isChecked();
    // Going from entry 3 to entry 0 emits currentIndexChanged, and HouseComboChange refills the
    // grid if the combo is enabled. If entry 0 was already current, no fill starts; switching the
    // filter on starts none either.
    if (!on && HouseCombo->count() > 0)
        HouseCombo->setCurrentIndex(0);
    HouseCombo->setVisible(on);
    InHouseLabel->setVisible(on);
}
