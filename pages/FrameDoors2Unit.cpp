/*
 * Shows one door at a time in an editor, with its cylinder data and the keys that fit it, and lets
 * the user edit, create, filter, print and locate doors on a floor plan. Picking a door runs
 * showRecord, which fills the fields from the store and then the two grids; saving goes the other
 * way, from the widgets through enteredDoor into saveDoor, whose outcome decides whether the
 * editor closes. The id vectors m_keyIds and m_cylIds run parallel to the grid rows and must
 * change together with them. The cylinder list is filled when its combo gets the focus, and the
 * floor plan swaps places with the door list inside a shared splitter.
 */
#include "pages/FrameDoors2Unit.h"

#include "foundation/BasicsUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/TableUnit.h"
#include "pages/FrameKeysUnit.h"
#include "pages/ListingFrameUnit.h"
#include "pages/PageWidgets.h"
#include "pages/RecordListPrint.h"
#include "platform/MessagePump.h"
#include "printing/MorvekDatasetInfoUnit.h"
#include "printing/PrintOrderUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/MouseOverUnit.h"
#include "shell/PrintServices.h"
#include "shell/StringGrid.h"
#include "shell/ToolServices.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "shell/UnitMorvek100Win/RecordLists.h"
#include "shell/ViewServices.h"
#include "shell/WordWrapUnit.h"
#include "store/ListFieldsUnit.h"
#include "store/MiniDBUnit.h"
#include "store/UnitMorvek100/DisplayTexts.h"
#include "store/UnitMorvek100/LockingSystems.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/RecordLookups.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "store/UserAuthUnit.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace DoorsLogic;
using namespace PageWidgets;

namespace FrameDoors2Unit {

// Unqualified getText means this page's own table, so texts of the shared table are always fetched
// as UnitMorvek100::getText. The table is built on the first call and kept for later ones.
QString getText(int number)
{
    static const TMLStringList* section = PageTexts::newSectionTexts({
        {0, "FrameDoors"},
        {1, "passende Schlüssel"},
        {2, "zutrittsberechtigte Personen"},
        {3, "Diese Tür wurde zwischenzeitlich gelöscht#13#und kann nicht mehr bearbeitet werden."},
        {4, "nur die angezeigte Tür"},
        {5, "die in der Liste angezeigten Türen"},
        {6, "Es gibt bereits eine Tür mit diesem Namen."},
        {10, "Bitte schließen Sie zuvor die Änderungen am zugehörigen Zylinder ab."},
        {11, "Der neue Zylinder ist keiner Schließanlage zugeordnet."},
    });
    return PageTexts::sectionText(section, number);
}

} // namespace FrameDoors2Unit

using FrameDoors2Unit::getText;

namespace {

const QColor EvenRowColour(0xE8, 0xFF, 0xF0);
const QColor SelectedColour(0x08, 0x24, 0x6B);

TMiniDB* store()
{
    return UnitMorvek100::mainDB();
}

// Signals are blocked because the id is set by code here: slots meant for a choice by the user
// must not run while the editor is being filled.
void selectById(QComboBox* combo, int64_t id)
{
    const QSignalBlocker blocker(combo);
    UnitMorvek100Win::selectComboId(combo, id);
}

// The doors page's view of other record pages.
shell::RecordPage* frameOf(int page)
{
    return UnitMorvek100Win::getFrameOfPage(page);
}

} // namespace

// ---------------------------------------------------------------- keys grid delegate

void TKeysGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The model does not count the title row, but the grid does. Model row 0 is therefore grid row
    // 1 and painted white, model row 1 is grid row 2 and tinted.
    const int gridRow = index.row() + 1;
    const QString text = index.data(Qt::DisplayRole).toString();
    const QString first = index.sibling(index.row(), 0).data(Qt::DisplayRole).toString();
    // A row whose first column is blank is never painted as selected, so the empty filler row of a
    // door without keys shows no highlight.
    const bool selected = (option.state & QStyle::State_Selected) && !first.trimmed().isEmpty();
    QRect r = option.rect;
    painter->save();
    painter->fillRect(r, selected ? SelectedColour : (gridRow % 2 == 1 ? QColor(Qt::white) : EvenRowColour));
    painter->setPen(selected ? QColor(Qt::white) : option.palette.color(QPalette::Text));
    painter->setFont(option.font);
    // Moves only the top edge, which lowers the vertically centred text by about one pixel.
    r.setTop(r.top() + 2);
    const int flags = Qt::AlignVCenter | Qt::TextSingleLine;
    // The stock column is right-aligned, ending 8 pixels before the cell edge so that the numbers
    // keep clear of the next column.
    if (index.column() == 1) {
        r.setRight(r.right() - 8);
        painter->drawText(r, flags | Qt::AlignRight, text);
    } else if (index.column() == 0 && text.contains(QLatin1Char('\t'))) {
        // The 4 pixels taken off here are added again by sizeKeysGridColumns when it measures this
        // column; change both together or long names get cut.
        ListingFrameUnit::drawTabbedText(painter, r.adjusted(0, 0, -4, 0), text);
    } else {
        if (index.column() != 0)
            r.setLeft(r.left() + 2);
        painter->drawText(r, flags | Qt::AlignLeft, text);
    }
    painter->restore();
}

// ---------------------------------------------------------------- page

TFrameDoors2::TFrameDoors2(QWidget* parent) : TFrameMother(parent, DoorClass, UserCanEditDoors)
{
    // Build order matters below: the editor fields come first, then the grids and the plan pane,
    // then the menus, and the connections last, because each connect needs its sender to exist.
    setObjectName(QStringLiteral("FrameDoors2"));
    QGridLayout* grid = makeEditorGrid();
    NameLabel = makeLabel(EdContent, "NameLabel", QString::fromUtf8("Tür:"));
    DoorNameEd = makeEdit(EdContent, "DoorNameEd", QStringLiteral("Bezeichnung"));
    HouseLabel = makeLabel(EdContent, "HouseLabel", QString::fromUtf8("Gebäude:"));
    HouseCombo = new QComboBox(EdContent);
    HouseCombo->setObjectName(QStringLiteral("HouseCombo"));
    FloorEd = makeEdit(EdContent, "FloorEd");
    RoomNrEd = makeEdit(EdContent, "RoomNrEd");
    RoomEd = makeEdit(EdContent, "RoomEd", QStringLiteral("Raumbezeichnung"));
    DoorPosEd = makeEdit(EdContent, "DoorPosEd", QStringLiteral("Position der Tür im Schließplan"));
    DoorRemMemo = new QPlainTextEdit(EdContent);
    DoorRemMemo->setObjectName(QStringLiteral("DoorRemMemo"));
    DoorRemMemo->setMaximumHeight(90);
    FloorPlanBtn = new QPushButton(UnitMorvek100::getText(96), EdContent);
    FloorPlanBtn->setObjectName(QStringLiteral("FloorPlanBtn"));
    FloorPlanBtn->setToolTip(QStringLiteral("Grundriss dieses Stockwerks"));

    // The widget that ends a line of the form carries the row++, so its neighbours must be added
    // before it. Floor, room number and the plan button all land in row 2, and the button's row++
    // moves on to row 3.
    int row = 0;
    grid->addWidget(NameLabel, row, 0);
    grid->addWidget(DoorNameEd, row++, 1, 1, 5);
    grid->addWidget(HouseLabel, row, 0);
    grid->addWidget(HouseCombo, row++, 1, 1, 5);
    grid->addWidget(makeLabel(EdContent, "FloorLabel", QStringLiteral("Stockwerk:")), row, 0);
    grid->addWidget(FloorEd, row, 1);
    grid->addWidget(makeLabel(EdContent, "RoomNrLabel", QStringLiteral("Raum-Nr.:")), row, 2);
    grid->addWidget(RoomNrEd, row, 3);
    grid->addWidget(FloorPlanBtn, row++, 4, 1, 2);
    grid->addWidget(makeLabel(EdContent, "RoomLabel", QStringLiteral("Raum:")), row, 0);
    grid->addWidget(RoomEd, row, 1, 1, 3);
    grid->addWidget(makeLabel(EdContent, "DoorPosLabel", QStringLiteral("Pos.:")), row, 4);
    grid->addWidget(DoorPosEd, row++, 5);
    grid->addWidget(makeLabel(EdContent, "RemLabel", QStringLiteral("Bemerkung:")), row, 0, Qt::AlignTop);
    grid->addWidget(DoorRemMemo, row++, 1, 1, 5);
    auto* bevel = new QFrame(EdContent);
    bevel->setObjectName(QStringLiteral("CylBevel"));
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    grid->addWidget(bevel, row++, 0, 1, 6);

    KeysystemCombo = new QComboBox(EdContent);
    KeysystemCombo->setObjectName(QStringLiteral("KeysystemCombo"));
    KeysystemCombo->setToolTip(QString::fromUtf8("Schließanlage des Zylinders"));
    CylLabel = makeLabel(EdContent, "CylLabel", QStringLiteral("Zylinder:"));
    CylCombo = new QComboBox(EdContent);
    CylCombo->setObjectName(QStringLiteral("CylCombo"));
    CylCombo->setEditable(true);
    // A typed name stays plain text. With another insert policy, Enter would add it to the list as
    // an entry without a cylinder id.
    CylCombo->setInsertPolicy(QComboBox::NoInsert);
    CylCombo->setToolTip(QString::fromUtf8("Schließzylinder dieser Tür"));
    LockLabel = makeLabel(EdContent, "LockLabel", QString::fromUtf8("Schließung:"));
    CylLockEd = makeEdit(EdContent, "CylLockEd", QString::fromUtf8("Schließungsnummer"));
    addShownOnlyFields({CylLockEd});
    CylLenEd = makeEdit(EdContent, "CylLenEd", QStringLiteral("Zylinderlänge A / B"));
    CylPosEd = makeEdit(EdContent, "CylPosEd", QStringLiteral("Position des Zylinders im Schließplan"));
    // The two captions act as links. QLabel has no clicked signal, so the page filters their
    // events and reacts to the mouse release in eventFilter.
    for (QLabel* link : {CylLabel, LockLabel}) {
        link->setCursor(Qt::PointingHandCursor);
        link->installEventFilter(this);
    }
    grid->addWidget(makeLabel(EdContent, "SystemLabel", QString::fromUtf8("Schließanlage:")), row, 0);
    grid->addWidget(KeysystemCombo, row++, 1, 1, 5);
    grid->addWidget(CylLabel, row, 0);
    grid->addWidget(CylCombo, row, 1, 1, 3);
    grid->addWidget(LockLabel, row, 4);
    grid->addWidget(CylLockEd, row++, 5);
    grid->addWidget(makeLabel(EdContent, "LenLabel", QString::fromUtf8("Länge:")), row, 0);
    grid->addWidget(CylLenEd, row, 1);
    grid->addWidget(makeLabel(EdContent, "CylPosLabel", QStringLiteral("Zyl-Pos.:")), row, 2);
    grid->addWidget(CylPosEd, row++, 3);
    MultiCylsGrid = makeRecordGrid(EdContent, "MultiCylsGrid", 2);
    MultiCylsGrid->setMinimumHeight(90);
    MultiCylsGrid->setMaximumHeight(120);
    MultiCylsGrid->horizontalHeader()->setStretchLastSection(true);
    // Whether this grid is hidden is also data: enteredDoor reads it to tell saveDoor that the
    // door has several cylinders.
    MultiCylsGrid->setVisible(false);
    grid->addWidget(MultiCylsGrid, row++, 0, 1, 6);
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(3, 2);
    grid->setColumnStretch(5, 1);
    addEditorFields({HouseCombo, KeysystemCombo, CylCombo, DoorRemMemo});

    // The matching keys below the editor, across the page's right side.
    KeysGrid = makeRecordGrid(EdPanel->parentWidget(), "KeysGrid", 3);
    KeysGrid->setItemDelegate(new TKeysGridDelegate(KeysGrid));
    KeysGrid->horizontalHeader()->setStretchLastSection(true);
    KeysGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    addBelowEditor(KeysGrid);

    // The floor plan takes the list's place.
    auto* splitter = qobject_cast<QSplitter*>(ListingFrame->parentWidget());
    // The two callbacks let the plan widget ask for its own closing and for the full view, without
    // knowing this page's class.
    FloorPlanFrame = shell::viewServices().newFloorPlanFrame(
        this, [this] { closeFloorPlan(); }, [this] { shell::viewServices().showFloorplan(FloorPlanFrame); });
    // An empty frame stands in when no plan widget is supplied, so the code after this can use
    // FloorPlanFrame without null checks.
    if (!FloorPlanFrame)
        FloorPlanFrame = new QFrame(this);
    FloorPlanFrame->setObjectName(QStringLiteral("FloorPlanFrame"));
    FloorPlanFrame->setFocusPolicy(Qt::StrongFocus);
    // Index 0 puts the plan in front of the list. The size calculations when opening and closing
    // the plan rely on this order: plan, list, editor.
    if (splitter)
        splitter->insertWidget(0, FloorPlanFrame);
    FloorPlanFrame->setVisible(false);

    NewBtn->setToolTip(QString::fromUtf8("Neue Tür anlegen"));
    PrintBtn->setToolTip(QStringLiteral("Liste drucken ..."));

    DoorMatchingKeysPopup = new QMenu(this);
    DoorMatchingKeysPopup->setObjectName(QStringLiteral("DoorMatchingKeysPopup"));
    DoorGotoKey1 = DoorMatchingKeysPopup->addAction(QString::fromUtf8("zum Schlüssel wechseln"));
    DoorGotoKey1->setObjectName(QStringLiteral("DoorGotoKey1"));
    IssueKey1 = DoorMatchingKeysPopup->addAction(QString::fromUtf8("Schlüssel ausgeben ..."));
    IssueKey1->setObjectName(QStringLiteral("IssueKey1"));

    ListPopup->addSeparator();
    createAsKey1 =
        makeMenuItem(ListPopup, "createAsKey1", QString::fromUtf8("gleichnamigen Schlüssel anlegen ..."), false);
    ShowInFloorplan1 =
        makeMenuItem(ListPopup, "ShowInFloorplan1", QString::fromUtf8("zeige Tür im Grundriss ..."), false);
    // These two filters exclude each other, but both may be off, so each slot unticks the other
    // one instead of leaving that to an exclusive action group.
    OnlyDoorsWithoutCyls1 = makeMenuItem(ListPopup, "OnlyDoorsWithoutCyls1",
                                         QString::fromUtf8("nur Türen anzeigen, die keinen Zylinder haben"), true);
    OnlyDoorsWithMultiCyls1 = makeMenuItem(ListPopup, "OnlyDoorsWithMultiCyls1",
                                           QString::fromUtf8("nur Türen mit mehreren Zylindern anzeigen"), true);
    ListPopup->addSeparator();
    ListnamePure1 = makeMenuItem(ListPopup, "ListnamePure1", QStringLiteral("Ansicht: nur Name"), true);
    ListnameWithBuilding1 =
        makeMenuItem(ListPopup, "ListnameWithBuilding1", QString::fromUtf8("Ansicht: mit Gebäude"), true);
    ListnameWithKS1 =
        makeMenuItem(ListPopup, "ListnameWithKS1", QString::fromUtf8("Ansicht: mit Zylinder und Schließanlage"), true);
    // The slots hang on triggered, which setChecked does not emit. Ticks set in code, here and in
    // the slots themselves, therefore never run another slot.
    ListnameWithBuilding1->setChecked(true);
    Count1 = makeMenuItem(ListPopup, "Count1", QString(), false);
    createAsKey1->setEnabled(false);

    connect(FloorPlanBtn, &QPushButton::clicked, this, [this] { FloorPlanBtnClick(); });
    connect(KeysGrid, &QAbstractItemView::clicked, this, [this] { KeysGridClick(); });
    connect(KeysGrid, &QAbstractItemView::doubleClicked, this, [this] { gotoSelectedKey(); });
    WordWrapUnit::connectGridMenu(KeysGrid, this, [this](const QPoint& at) { DoorMatchingKeysPopup->popup(at); });
    // The enabled states are worked out each time the menu opens, since the selected row and the
    // edit mode of the keys page may have changed since the last time.
    connect(DoorMatchingKeysPopup, &QMenu::aboutToShow, this, [this] { DoorMatchingKeysPopupPopup(); });
    connect(DoorGotoKey1, &QAction::triggered, this, [this] { gotoSelectedKey(); });
    connect(IssueKey1, &QAction::triggered, this, [this] { IssueKey1Click(); });
    connect(MultiCylsGrid, &QAbstractItemView::doubleClicked, this, [this] { MultiCylsGridDblClick(); });
    connect(CylCombo, &QComboBox::currentTextChanged, this, [this] { CylComboChange(); });
    // The filter lets the page notice the focus entering the combo, which is the moment its
    // cylinder list gets filled.
    CylCombo->installEventFilter(this);
    connect(ListPopup, &QMenu::aboutToShow, this, [this] { DoorsListPopupPopup(); });
    connect(ListingFrame, &TListingFrame::recordClicked, this, [this] { DoorsListBoxClick(); });
    connect(createAsKey1, &QAction::triggered, this, [this] { createAsKey1Click(); });
    connect(ShowInFloorplan1, &QAction::triggered, this, [this] { ShowInFloorplan1Click(); });
    connect(OnlyDoorsWithoutCyls1, &QAction::triggered, this, [this] { OnlyDoorsWithoutCyls1Click(); });
    connect(OnlyDoorsWithMultiCyls1, &QAction::triggered, this, [this] { OnlyDoorsWithMultiCyls1Click(); });
    connect(ListnamePure1, &QAction::triggered, this, [this] { ListnamePure1Click(); });
    connect(ListnameWithBuilding1, &QAction::triggered, this, [this] { ListnameWithBuilding1Click(); });
    connect(ListnameWithKS1, &QAction::triggered, this, [this] { ListnameWithKS1Click(); });
    PrintList1->setVisible(true);

    ListingFrame->setRecordClasses(DoorClass, 0, 0, 0);
    fillSystemCombo();
    setBrowseState();
}

TFrameDoors2::~TFrameDoors2() = default;

void TFrameDoors2::initPage()
{
    setListHead("Türen-Liste", true);
    for (QLabel* link : {CylLabel, LockLabel})
        MouseEvents().addEnterLeave(link, &TMouseEventsControls::linkEnter, &TMouseEventsControls::linkLeave);
    translateTexts();
    setBrowseState();
}

QWidget* TFrameDoors2::keysGrid()
{
    return KeysGrid;
}

QComboBox* TFrameDoors2::buildingFilterCombo()
{
    return ListingFrame->houseCombo();
}

// Sets the captions that depend on the store's vocabulary, such as the names used for doors and
// buildings. It can be run again at any time, as it leaves the record's data alone.
void TFrameDoors2::translateTexts()
{
    TMiniDB* db = store();
    NameLabel->setText(UnitMorvek100::getClassCaption(db, DoorClass, false).text + QLatin1Char(':'));
    HouseLabel->setText(UnitMorvek100::getClassCaption(db, BuildingClass, false).text + QLatin1Char(':'));
    CylLabel->setText(UnitMorvek100::getCylinderCaption().text + QLatin1Char(':'));
    // Mind the argument order: setCell takes column before row, whereas setCells takes the row
    // first. Row 0 holds the titles.
    KeysGrid->setCell(0, 0, QLatin1Char(' ') + getText(1));
    KeysGrid->setCell(1, 0, QLatin1Char(' ') + UnitMorvek100::getText(101));
    KeysGrid->setCell(2, 0, QLatin1Char(' ') + getText(2));
    // The titles count towards the column widths, so new titles call for new widths.
    sizeKeysGridColumns();
    MultiCylsGrid->setCell(0, 0, QLatin1Char(' ') + UnitMorvek100::getCylinderCaption().text);
    MultiCylsGrid->setCell(1, 0, QLatin1Char(' ') + UnitMorvek100::getText(1));
    // The dots are kept in m_planMarks so that setting the caption anew does not lose them.
    FloorPlanBtn->setText(UnitMorvek100::getText(96) + m_planMarks);
}

// Rebuilds the list of locking systems and puts the former choice back by id, because positions
// shift when systems are added, renamed or removed.
void TFrameDoors2::fillSystemCombo()
{
    const int64_t selected = ListingFrameUnit::comboId(KeysystemCombo);
    const QSignalBlocker blocker(KeysystemCombo);
    KeysystemCombo->clear();
    // Two fixed entries lead the list: 0 for no system and OwnSystemEntry for the system kept at
    // the building. They are added ahead of the sorted names and so stay on top.
    KeysystemCombo->addItem(QStringLiteral("-"), QVariant::fromValue<qlonglong>(0));
    KeysystemCombo->addItem(QString::fromUtf8("am Gebäude"), QVariant::fromValue<qlonglong>(OwnSystemEntry));
    UnitMorvek100::TNamedItems systems;
    UnitMorvek100::addLockingSystemNames(systems, true);
    std::stable_sort(systems.begin(), systems.end(),
                     [](const auto& a, const auto& b) { return a.text.compare(b.text, Qt::CaseInsensitive) < 0; });
    for (const auto& s : systems)
        KeysystemCombo->addItem(s.text, QVariant::fromValue<qlonglong>(s.object));
    UnitMorvek100Win::selectComboId(KeysystemCombo, selected);
}

// Browsing gives the search combo back to the user. The print button needs something to print, so
// it is shown only with a current door or a list that is not empty.
void TFrameDoors2::setBrowseState(int kind)
{
    TFrameMother::setBrowseState(kind);
    ListingFrame->seekCombo()->setEnabled(true);
    showPrintButton(currentId() != 0 || ListingFrame->count() > 0);
}

// The search combo is switched off during an edit, so that a search cannot move the page to
// another door while changes are unsaved.
void TFrameDoors2::setEditState()
{
    TFrameMother::setEditState();
    ListingFrame->seekCombo()->setEnabled(false);
    TMiniDB* db = store();
    // The buildings are listed afresh at the start of each edit. The door's own building is passed
    // along for selection, or 0 for a door that does not exist yet.
    UnitMorvek100Win::fillBuildingCombo(HouseCombo,
                                        db && currentId() ? db->getFirstLink(currentId(), BuildingClass) : 0, 0);
}

void TFrameDoors2::clearRecord()
{
    TFrameMother::clearRecord();
    DoorRemMemo->clear();
    HouseCombo->clear();
    {
        // Without the blocker the emptied text would run CylComboChange, which outside of browsing
        // unlocks the system combo and clears the cylinder fields.
        const QSignalBlocker blocker(CylCombo);
        CylCombo->clear();
        CylCombo->setEditText(QString());
    }
    {
        const QSignalBlocker blocker(KeysystemCombo);
        KeysystemCombo->setCurrentIndex(0);
    }
    m_planMarks.clear();
    FloorPlanBtn->setText(UnitMorvek100::getText(96));
    // Hiding the grid also resets what enteredDoor reports as several cylinders, so a new door
    // does not inherit it from the one shown before.
    MultiCylsGrid->setVisible(false);
    m_cylIds.clear();
    fitEditorHeight();
    WordWrapUnit::clearGrid(KeysGrid);
    WordWrapUnit::clearGridSelection(KeysGrid);
    // The ids go together with the rows. An id left behind would let a double click on a blank row
    // jump to a key of the previous door.
    m_keyIds.clear();
    setBrowseState();
}

bool TFrameDoors2::trySelectRecord(int64_t id)
{
    return selectShowingAll(id);
}

// Expects an open store. Ids other than 0 get into CylCombo only through CylComboEnter, which does
// nothing without one.
void TFrameDoors2::showCylinderFields(int64_t cylinder)
{
    TMiniDB* db = store();
    setFitted(CylPosEd, QString::fromUtf8(db->peekValue(cylinder, "pos")));
    setFitted(CylLenEd, QString::fromUtf8(db->peekValue(cylinder, "len")));
    setFitted(CylLockEd, QString::fromUtf8(db->peekValue(cylinder, "k603")));
}

// Fills the whole page from the store for one door. An id of 0 or a missing store empties the page
// instead. The building and floor fields must be set before showPlanMarks, which reads them from
// the widgets.
void TFrameDoors2::showRecord(int64_t id)
{
    // A key waiting to be linked belongs to the new door it was set for, so showing a record drops
    // it.
    m_pendingKey = 0;
    TMiniDB* db = store();
    if (id == 0 || !db) {
        clearRecord();
        return;
    }
    // The grid fillers and showPlanMarks read currentId() and not the id passed in, so they depend
    // on the door being current by the time they run.
    TFrameMother::showRecord(id);
    setFitted(DoorNameEd, QString::fromUtf8(db->getName(id)));
    const int64_t building = db->getFirstLink(id, BuildingClass);
    // Refilling the combo is left out while it already lists the building under its present name.
    // For building 0 there is no name to compare, so finding the entry is enough.
    const int listed = HouseCombo->findData(QVariant::fromValue<qlonglong>(building));
    // A building renamed since the list was filled is listed under its new name.
    if (listed < 0 || (building != 0 && HouseCombo->itemText(listed) != QString::fromUtf8(db->getCachedName(building))))
        UnitMorvek100Win::fillBuildingCombo(HouseCombo, building, 0);
    else if (ListingFrameUnit::comboId(HouseCombo) != building) {
        selectById(HouseCombo, building);
        BasicsWinUnit::fitFontSizeToWidth(HouseCombo);
    }
    setFitted(FloorEd, QString::fromUtf8(db->peekValue(id, "flr")));
    setFitted(RoomNrEd, QString::fromUtf8(db->peekValue(id, "romn")));
    setFitted(RoomEd, QString::fromUtf8(db->peekValue(id, "rom")));
    setFitted(DoorPosEd, QString::fromUtf8(db->peekValue(id, "pos")));
    PageWidgets::setMemoLines(DoorRemMemo, KeysLogic::remarkFromField(db->peekValue(id, "r")));
    {
        // The list of the previous door goes away here and is rebuilt when the combo next gets the
        // focus.
        const QSignalBlocker blocker(CylCombo);
        CylCombo->clear();
    }
    // The extra grid appears from two cylinders upwards. The single fields further down then show
    // the first linked cylinder.
    const bool several = db->countLinks(id, CylinderClass) > 1;
    MultiCylsGrid->setVisible(several);
    if (several)
        fillMultiCylsGrid();
    int64_t c = db->getFirstLink(id, CylinderClass);
    {
        const QSignalBlocker blocker(CylCombo);
        // A linked cylinder supplies system, name and lock number. Without one, the door's own
        // record may still hold a system and a cylinder name as plain text, and these are shown
        // instead.
        if (c != 0) {
            selectById(KeysystemCombo, db->peekValue(c, "ks").toLongLong());
            CylCombo->setEditText(QString::fromUtf8(db->getCachedName(c)));
            BasicsWinUnit::fitFontSizeToWidth(CylCombo);
            setFitted(CylLockEd, QString::fromUtf8(db->peekValue(c, "k603")));
        } else {
            selectById(KeysystemCombo, db->peekValue(id, "ks").toLongLong());
            CylCombo->setEditText(QString::fromUtf8(db->peekValue(id, "cyl")));
            CylLockEd->clear();
            // From here on c names the record to read from. Setting it to the door lets the shared
            // read below fetch the length noted at the door itself.
            c = id;
        }
    }
    setFitted(CylLenEd, QString::fromUtf8(db->peekValue(c, "len")));
    setFitted(CylPosEd, QString::fromUtf8(db->peekValue(c, "pos")));
    fitEditorHeight();
    fillKeysGrid();
    showPlanMarks();
    EdBtn->setEnabled(true);
    KillBtn->setEnabled(true);
}

// Adds a first dot to the button when the building has a plan for this floor, and a second one
// when the door also has a symbol linked to it, giving " ••". Without a current door there are no
// dots.
void TFrameDoors2::showPlanMarks()
{
    m_planMarks.clear();
    TMiniDB* db = store();
    if (currentId() != 0 && db &&
        shell::viewServices().hasFloorplan(ListingFrameUnit::comboId(HouseCombo), FloorEd->text())) {
        m_planMarks = QString::fromUtf8(" •");
        if (db->hasLinks(currentId(), SymbolClass))
            m_planMarks += QString::fromUtf8("•");
    }
    FloorPlanBtn->setText(UnitMorvek100::getText(96) + m_planMarks);
}

// Also serves as the gate for startEdit, so its checks cover both. It refuses when there is no
// current door, no store or no right to edit doors.
bool TFrameDoors2::canDuplicate()
{
    TMiniDB* db = store();
    if (currentId() == 0 || !db || UserAuthUnit::CurrentUserAuth().isDenied(UserCanEditDoors))
        return false;
    const int64_t cylinder = db->getFirstLink(currentId(), CylinderClass);
    // This editor carries fields of the door's first cylinder too. If the cylinders page has that
    // same cylinder open for editing, the user is told to finish there first.
    if (shell::RecordPage* cyls = frameOf(shell::pgCyls);
        cylinder != 0 && cyls && cyls->currentId() == cylinder && cyls->isEditing()) {
        MsgDlgUnit::showInfo(getText(10));
        return false;
    }
    return true;
}

bool TFrameDoors2::startEdit()
{
    // The reload comes with the edit's start, after which the page shows the door as saved.
    if (!canDuplicate())
        return false;
    // The first text is the message for a door that has been deleted in the meantime; the second
    // argument is the field that the edit starts in.
    if (!beginEditOfCurrent(getText(3), DoorNameEd))
        return false;
    TMiniDB* db = store();
    // With a cylinder linked, the locking system is the cylinder's and not the door's to choose.
    // CylComboChange unlocks the combo again once no listed cylinder is named.
    if (db && db->hasLinks(currentId(), CylinderClass))
        BasicsWinUnit::lockComboWhite(KeysystemCombo);
    return true;
}

// Starts a new door, optionally with a name, a locking system and a key to link on saving. A
// system of 0 means the one remembered from the last new door. Returns false, with no new record
// begun, if an edit is open, menu commands are barred or the right is missing.
bool TFrameDoors2::newRecord(const QString& name, int64_t system, int64_t keyId)
{
    if (editState() != TFrameMotherState::Browse || !FrameMotherUnit::canRunMenuCommand() ||
        UserAuthUnit::CurrentUserAuth().isDenied(UserCanEditDoors))
        return false;
    closeFloorPlan();
    if (!beginNewRecord())
        return false;
    // Events still waiting are handled here, before the presets go in, rather than between them.
    platform::processMessagesGuarded();
    // The building of the last new door is offered again, which helps when entering several doors
    // of one house in a row.
    if (m_lastNewBuilding != 0)
        selectById(HouseCombo, m_lastNewBuilding);
    if (system == 0)
        system = m_rememberedSystem;
    if (system != 0) {
        selectById(KeysystemCombo, system);
        // A value above OwnSystemEntry means the system of a building and carries the building id
        // inside. OwnSystemEntry + 12 therefore selects building 12, overriding the remembered
        // building.
        if (system > OwnSystemEntry)
            selectById(HouseCombo, system - OwnSystemEntry);
    }
    DoorNameEd->setText(name);
    DoorNameEd->setFocus();
    // Set only now, after the page has been prepared, because showRecord resets it to 0.
    m_pendingKey = keyId;
    if (keyId != 0 && store()) {
        // Shows the key as though it already fitted, though the link is made only by the save. Two
        // rows are the title and this key; m_keyIds must have its slot first, as setKeysGridRow
        // drops an id it has no room for.
        KeysGrid->setRowCount(2);
        m_keyIds.assign(1, 0);
        setKeysGridRow(1, keyRow(*store(), keyId, {}));
        sizeKeysGridColumns();
    }
    return true;
}

void TFrameDoors2::NewBtnClick()
{
    // An edit still open elsewhere has to be settled before a new door is begun.
    if (FrameMotherUnit::checkOpenEdits())
        return;
    newRecord(QString(), 0, 0);
}

TCylinderInput TFrameDoors2::readCylinderInput() const
{
    TMiniDB* db = store();
    const int64_t building = ListingFrameUnit::comboId(HouseCombo);
    // The second argument is the number for the chosen building's own system, its id plus
    // OwnSystemEntry. For building 12 that is OwnSystemEntry + 12, the form that newRecord takes
    // apart again.
    const int64_t system = UnitMorvek100Win::getComboId(KeysystemCombo, building + OwnSystemEntry);
    if (!db)
        return {};
    return DoorsLogic::readCylinderInput(*db, currentId(), building, system, CylCombo->currentText(), CylLockEd->text(),
                                         CylLenEd->text());
}

// Collects the editor's contents into one plain value, so that saveDoor can work without touching
// widgets. It changes nothing and checks nothing; judging the input is left to saveDoor.
TDoorInput TFrameDoors2::enteredDoor() const
{
    TDoorInput in;
    in.name = DoorNameEd->text();
    in.floor = FloorEd->text();
    in.roomNumber = RoomNrEd->text();
    in.room = RoomEd->text();
    in.position = DoorPosEd->text();
    in.remark = PageWidgets::memoLines(DoorRemMemo);
    in.cylinder = readCylinderInput();
    in.length = CylLenEd->text();
    in.cylinderPosition = CylPosEd->text();
    // isHidden asks for the field's own state. isVisible would also be false whenever the page
    // around it is not on screen, and the field would then wrongly count as not writable.
    in.lengthWritable = !CylLenEd->isHidden() && !CylLenEd->isReadOnly();
    in.positionWritable = !CylPosEd->isHidden() && !CylPosEd->isReadOnly();
    in.severalCylinders = !MultiCylsGrid->isHidden();
    in.pendingKey = m_pendingKey;
    return in;
}

// Saves the entered door and leaves edit mode only on success. On a name clash or an unsuitable
// system the editor stays open with the focus on the field to correct, and the user's input is
// kept.
void TFrameDoors2::SaveBtnClick()
{
    TMiniDB* db = saveGate(DoorNameEd, DoorNameEd->text(), QStringLiteral("TFrameDoors2.SaveBtnClick"),
                           QStringLiteral("User clicked SAVE Door"));
    if (!db)
        return;
    // Must be worked out before saving: setCurrentRecord and setBrowseState below change both
    // values it is made from.
    const bool isNew = editState() == TFrameMotherState::New && currentId() == 0;
    const TDoorInput input = enteredDoor();
    const TDoorSaveResult result = saveDoor(*db, currentId(), input);
    switch (result.outcome) {
    case DoorSaveOutcome::Saved:
        break;
    case DoorSaveOutcome::NameClash:
        DoorNameEd->setFocus();
        return;
    case DoorSaveOutcome::OwnSystemAlone:
        KeysystemCombo->setFocus();
        return;
    case DoorSaveOutcome::LinkRefused:
        // The record exists and stays locked: the next Save writes it.
        setCurrentRecord(result.id);
        // Leaving the New state keeps the next Save from creating the door a second time.
        // m_pendingKey is not cleared here, so that Save passes the key on again.
        setEditMode(TFrameMotherState::Editing);
        return;
    default:
        return;
    }
    setCurrentRecord(result.id);
    // Comes after setCurrentRecord because the print button's state depends on the current id.
    setBrowseState();
    // Only new doors update the presets for the next one. Editing an old door in another building
    // does not disturb a series of entries.
    if (isNew) {
        m_lastNewBuilding = input.cylinder.building;
        m_rememberedSystem = result.system;
    }
    // The pending key is dropped only once its link has really been made.
    if (result.keyLinked)
        m_pendingKey = 0;
    UnitMorvek100Win::fillKeySystemLists();
    endSave();
}

// ---------------------------------------------------------------- grids

void TFrameDoors2::fillKeysGrid()
{
    TMiniDB* db = store();
    // The update bracket spans clearing, filling and sizing, so the grid is redrawn once with its
    // final contents.
    KeysGrid->beginUpdate();
    WordWrapUnit::clearGrid(KeysGrid);
    m_keyIds.clear();
    const std::vector<TKeyRow> rows = db && currentId() ? keysOfDoor(*db, currentId()) : std::vector<TKeyRow>{};
    // With no key or just one, the rows left by clearGrid are enough. Three keys need four rows,
    // the title included.
    if (rows.size() > 1)
        KeysGrid->setRowCount(static_cast<int>(rows.size()) + 1);
    // The slots must exist before the loop, because setKeysGridRow stores an id only where one is
    // ready.
    m_keyIds.assign(rows.size(), 0);
    for (size_t i = 0; i < rows.size(); ++i)
        setKeysGridRow(static_cast<int>(i) + 1, rows[i]);
    sizeKeysGridColumns();
    KeysGrid->endUpdate();
}

// Grid row r belongs to m_keyIds[r - 1], as row 0 is the title. Writing the id and the texts in
// one place keeps the two in step.
void TFrameDoors2::setKeysGridRow(int row, const TKeyRow& key)
{
    if (row >= 1 && static_cast<size_t>(row) <= m_keyIds.size())
        m_keyIds[static_cast<size_t>(row - 1)] = key.id;
    KeysGrid->setCells(row, 0, {key.name, key.stock, key.persons});
}

// Gives 0 for the title, for a blank row and for a row beyond the keys, and callers take 0 as no
// key. With three keys, row 3 reads m_keyIds[2], while rows 0 and 4 give 0.
int64_t TFrameDoors2::keyIdOfRow(int row) const
{
    return row >= 1 && static_cast<size_t>(row) <= m_keyIds.size() ? m_keyIds[static_cast<size_t>(row - 1)] : 0;
}

// Fits the first two columns to their widest text, titles included, and leaves the rest to the
// persons column. It has to run after the cells are filled.
void TFrameDoors2::sizeKeysGridColumns()
{
    const QFontMetrics fm = KeysGrid->fontMetrics();
    int widths[2] = {0, 0};
    for (int c = 0; c < 2; ++c) {
        int widest = 0;
        // A key's locking system follows its name after a tab; the cell is drawn 4 pixels short of its edge.
        for (int r = 0; r < KeysGrid->rowCount(); ++r)
            widest = std::max(widest, c == 0 ? WordWrapUnit::tabbedTextWidth(fm, KeysGrid->cell(c, r)) + 4
                                             : fm.horizontalAdvance(KeysGrid->cell(c, r)));
        // The width of "X " is added as breathing space around the widest text and so grows with
        // the font.
        widths[c] = fm.horizontalAdvance(QStringLiteral("X ")) + widest;
        KeysGrid->setColWidth(c, widths[c]);
    }
    // The last column never gets narrower than 60 pixels. With a viewport of 500 and columns of
    // 150 and 80 it gets 500 - 150 - 80 - 26 = 244; with a viewport of 300 the result would be 44,
    // so 60 applies.
    KeysGrid->setColWidth(2, std::max(60, KeysGrid->viewport()->width() - widths[0] - widths[1] - 26));
}

void TFrameDoors2::fillMultiCylsGrid()
{
    TMiniDB* db = store();
    MultiCylsGrid->beginUpdate();
    WordWrapUnit::clearGrid(MultiCylsGrid);
    TItemList cylinders;
    if (db)
        db->getLinks(currentId(), CylinderClass, cylinders);
    // One row more than there are cylinders, for the title. Without a store the list stays empty,
    // so the loop below never touches db.
    MultiCylsGrid->setRowCount(cylinders.count() + 1);
    m_cylIds.clear();
    int row = 1;
    for (int64_t c : cylinders.ids()) {
        // Pushed in the order of the rows, which lets MultiCylsGridDblClick find the cylinder of
        // row r at index r - 1.
        m_cylIds.push_back(c);
        MultiCylsGrid->setCells(row++, 0,
                                {QString::fromUtf8(db->getCachedName(c)),
                                 UnitMorvek100::getLockingSystemName(db->peekValue(c, "ks").toLongLong())});
    }
    // Selects the first cylinder, which is also the one whose data the single fields of the editor
    // show.
    WordWrapUnit::selectGridRow(MultiCylsGrid, 1);
    MultiCylsGrid->setColWidth(0, std::max(200, MultiCylsGrid->viewport()->width() / 2));
    MultiCylsGrid->endUpdate();
}

// KeysEditMode is shared with the keys page. While it is not 0 an edit is open there, and clicks
// in this grid are ignored.
void TFrameDoors2::KeysGridClick()
{
    if (FrameKeysUnit::KeysEditMode != 0)
        return;
    DoorGotoKey1->setEnabled(keyIdOfRow(KeysGrid->row()) != 0);
}

// Serves both the double click and the menu item. Title and blank rows yield id 0 and lead
// nowhere.
void TFrameDoors2::gotoSelectedKey()
{
    if (FrameKeysUnit::KeysEditMode != 0)
        return;
    if (const int64_t key = keyIdOfRow(KeysGrid->row()))
        UnitMorvek100Win::gotoRecord(key, true);
}

void TFrameDoors2::IssueKey1Click()
{
    if (FrameKeysUnit::KeysEditMode != 0)
        return;
    const int64_t key = keyIdOfRow(KeysGrid->row());
    // Issuing happens on the keys page, so the switch has to succeed first; if it is refused,
    // nothing is issued.
    if (key == 0 || !UnitMorvek100Win::gotoRecord(key, true))
        return;
    // Checks that the keys page really shows the key asked for. Otherwise the transfer would start
    // for whichever key happens to be open there.
    if (auto* keys = dynamic_cast<TFrameKeys*>(frameOf(shell::pgKeys)); keys && keys->currentId() == key)
        keys->KeyTransferBtnClick();
}

void TFrameDoors2::DoorMatchingKeysPopupPopup()
{
    // Keys fill the grid from row 1 without gaps, so an id in row 1 is enough to know that the
    // door has keys at all.
    const bool any = keyIdOfRow(1) != 0 && FrameKeysUnit::KeysEditMode == 0;
    DoorGotoKey1->setEnabled(any);
    // Offered only to who may issue the key of the row: the keys page would refuse it after the switch.
    IssueKey1->setEnabled(any && FrameMotherUnit::offersRight(UserCanKeyIssue, keyIdOfRow(KeysGrid->row())));
}

void TFrameDoors2::MultiCylsGridDblClick()
{
    const int row = MultiCylsGrid->row();
    // The title row and rows without a cylinder fall outside this range and are ignored.
    if (row >= 1 && static_cast<size_t>(row) <= m_cylIds.size())
        UnitMorvek100Win::gotoRecord(m_cylIds[static_cast<size_t>(row - 1)], true);
}

// ---------------------------------------------------------------- cylinder part

void TFrameDoors2::CylComboEnter()
{
    TMiniDB* db = store();
    if (!CylCombo->isEnabled() || !db)
        return;
    // The text must be saved before the combo is cleared, as it may be a name typed by the user
    // that matches no listed cylinder.
    const QString text = CylCombo->currentText();
    const int64_t building = ListingFrameUnit::comboId(HouseCombo);
    // The list depends on the system chosen at this moment, and for a building's own system also
    // on the building. That is why it is rebuilt on focus and not once per door.
    const int64_t system = UnitMorvek100Win::getComboId(KeysystemCombo, building + OwnSystemEntry);
    TItemList ids;
    UnitMorvek100::getRecordsOfSystem(CylinderClass, static_cast<int32_t>(system), ids);
    // Offered as every picker offers: what the user sees, and the cylinder the door holds, so that a save keeps it.
    const int64_t held = currentId() != 0 ? db->getFirstLink(currentId(), CylinderClass) : 0;
    std::vector<std::pair<QString, int64_t>> items;
    for (int64_t id : ids.ids())
        if (id == held || UnitMorvek100::isNamedIn(UnitMorvek100::TNaming::List, id))
            items.emplace_back(QString::fromUtf8(db->getCachedName(id)), id);
    std::stable_sort(items.begin(), items.end(),
                     [](const auto& a, const auto& b) { return a.first.compare(b.first, Qt::CaseInsensitive) < 0; });
    // The text ends up as it was, so this refill must not look like a change: CylComboChange would
    // otherwise overwrite or clear the cylinder fields.
    const QSignalBlocker blocker(CylCombo);
    CylCombo->clear();
    CylCombo->addItem(QStringLiteral("-"), QVariant::fromValue<qlonglong>(0));
    for (const auto& [name, id] : items)
        CylCombo->addItem(name, QVariant::fromValue<qlonglong>(id));
    // Adding the first entry to an empty combo makes "-" current, so the former text is put back
    // in either case, as a list entry if it is one and as free text if not.
    const int index = CylCombo->findText(text);
    if (index >= 0)
        CylCombo->setCurrentIndex(index);
    else
        CylCombo->setEditText(text);
}

// Runs at each change of the text, typed or picked. A name that matches a listed cylinder brings
// in its data and fixes the locking system; anything else means no cylinder or one not listed.
void TFrameDoors2::CylComboChange()
{
    if (editState() == TFrameMotherState::Browse)
        return;
    // Spaces around the name are ignored, but upper and lower case must match. A text that is not
    // found and the entry "-" both end up as id 0.
    const int index = CylCombo->findText(CylCombo->currentText().trimmed());
    const int64_t cylinder = index >= 0 ? CylCombo->itemData(index).toLongLong() : 0;
    if (cylinder != 0) {
        BasicsWinUnit::lockComboWhite(KeysystemCombo);
        showCylinderFields(cylinder);
    } else {
        BasicsWinUnit::unlockCombo(KeysystemCombo);
        // Position, length and lock number belonged to the cylinder named before. Left standing,
        // they would be saved with the new name.
        CylPosEd->clear();
        CylLenEd->clear();
        CylLockEd->clear();
    }
}

// Goes to the cylinder that is entered now, even if not saved yet. With no name it opens the
// cylinders page; a name that belongs to no cylinder does nothing.
void TFrameDoors2::CylLabelClick()
{
    const TCylinderInput in = readCylinderInput();
    if (in.cylinderId != 0)
        UnitMorvek100Win::gotoRecord(in.cylinderId, true);
    else if (in.cylinderName.isEmpty() && UnitMorvek100Win::OnSwitchToPage)
        UnitMorvek100Win::OnSwitchToPage(shell::pgCyls, true);
}

void TFrameDoors2::LockLabelClick()
{
    const TCylinderInput in = readCylinderInput();
    shell::ToolServices& tools = shell::toolServices();
    // The filter for class, system and lock number has to be set before the stock view is brought
    // up.
    tools.presetStockView(CylinderClass, in.system, 0, in.lockNumber, QString());
    tools.showKeyStock();
}

bool TFrameDoors2::eventFilter(QObject* watched, QEvent* event)
{
    // The focus event is not swallowed: it goes on to the base class, so the combo still handles
    // it in the usual way.
    if (watched == CylCombo && event->type() == QEvent::FocusIn)
        CylComboEnter();
    if ((watched == CylLabel || watched == LockLabel) && event->type() == QEvent::MouseButtonRelease) {
        if (watched == CylLabel)
            CylLabelClick();
        else
            LockLabelClick();
        // The release has been dealt with and goes no further. It might also have left this page,
        // so nothing more is done with the label here.
        return true;
    }
    return TFrameMother::eventFilter(watched, event);
}

// ---------------------------------------------------------------- list menu

void TFrameDoors2::DoorsListPopupPopup()
{
    // The list selection, the plan and the count can change while the menu is closed, so these
    // items are brought up to date each time it opens.
    createAsKey1->setEnabled(offersKeyOfSameName());
    ShowInFloorplan1->setEnabled(currentId() != 0 && shell::viewServices().floorplanOfRecord(currentId()) != 0);
    Count1->setText(UnitMorvek100::listCountText(ListingFrame->count()));
}

void TFrameDoors2::DoorsListBoxClick()
{
    createAsKey1->setEnabled(offersKeyOfSameName());
}

// Needs a door that is selected in the list and also current on the page, and a user who may
// create keys.
bool TFrameDoors2::offersKeyOfSameName() const
{
    return ListingFrame->selectedId() != 0 && currentId() != 0 && TFrameKeys::offersNewRecord();
}

void TFrameDoors2::createAsKey1Click()
{
    // Asked before the keys page comes up: a refusal leaves the user on the door he started from.
    if (currentId() == 0 || TFrameKeys::refusesNewRecord())
        return;
    // Name, system and door are read before the page switch, so that whatever the switch sets off
    // cannot change them.
    const QString name = DoorNameEd->text();
    const int64_t building = ListingFrameUnit::comboId(HouseCombo);
    const int64_t system = UnitMorvek100Win::getComboId(KeysystemCombo, building + OwnSystemEntry);
    const int64_t door = currentId();
    if (UnitMorvek100Win::OnSwitchToPage)
        UnitMorvek100Win::OnSwitchToPage(shell::pgKeys, true);
    // The door id goes along so that the new key can be tied to the door it was created from.
    if (auto* keys = dynamic_cast<TFrameKeys*>(frameOf(shell::pgKeys)))
        keys->newRecordWith(KeyClass, name, system, door);
}

// Turns the two filter ticks into the list's hook, which says for each id whether it is shown, and
// refills the list. A door with no cylinder passes the first filter, one with two passes the
// second, and one with exactly one passes neither.
void TFrameDoors2::applyListFilter()
{
    TMiniDB* db = store();
    if (OnlyDoorsWithoutCyls1->isChecked())
        ListingFrame->filterHook1 = [db](int64_t id) { return db && !db->hasLinks(id, CylinderClass); };
    else if (OnlyDoorsWithMultiCyls1->isChecked())
        ListingFrame->filterHook1 = [db](int64_t id) { return db && db->countLinks(id, CylinderClass) > 1; };
    else
        ListingFrame->filterHook1 = nullptr;
    ListingFrame->fillList();
}

void TFrameDoors2::OnlyDoorsWithoutCyls1Click()
{
    // Qt has already flipped the clicked item when this runs. Unticking the other one does not
    // emit triggered, so the list is refilled only once.
    if (OnlyDoorsWithoutCyls1->isChecked())
        OnlyDoorsWithMultiCyls1->setChecked(false);
    applyListFilter();
}

void TFrameDoors2::OnlyDoorsWithMultiCyls1Click()
{
    if (OnlyDoorsWithMultiCyls1->isChecked())
        OnlyDoorsWithoutCyls1->setChecked(false);
    applyListFilter();
}

// Ticks its own item explicitly, because clicking an item that is already ticked unticks it. This
// is also where the other two views end up when they are switched off, so one view is always
// chosen.
void TFrameDoors2::ListnamePure1Click()
{
    ListnamePure1->setChecked(true);
    ListnameWithBuilding1->setChecked(false);
    ListnameWithKS1->setChecked(false);
    // No function means the plain name. The setting belongs to the door class in the store and not
    // to this page, hence the refresh of all pages that follows.
    if (TMiniDB* db = store())
        db->registerDisplayTextFunc(DoorClass, nullptr);
    FrameMotherUnit::refreshAllPages(this);
}

void TFrameDoors2::ListnameWithBuilding1Click()
{
    // Clicking the ticked view again switches it off, and the list falls back to plain names.
    if (!ListnameWithBuilding1->isChecked()) {
        ListnamePure1Click();
        return;
    }
    ListnamePure1->setChecked(false);
    ListnameWithKS1->setChecked(false);
    if (TMiniDB* db = store())
        db->registerDisplayTextFunc(DoorClass, UnitMorvek100::bindFormatter(*db, UnitMorvek100::doorWithPlace));
    FrameMotherUnit::refreshAllPages(this);
}

void TFrameDoors2::ListnameWithKS1Click()
{
    // Same rule as for the view with building: unticking leads back to plain names.
    if (!ListnameWithKS1->isChecked()) {
        ListnamePure1Click();
        return;
    }
    ListnamePure1->setChecked(false);
    ListnameWithBuilding1->setChecked(false);
    if (TMiniDB* db = store())
        db->registerDisplayTextFunc(DoorClass, UnitMorvek100::bindFormatter(*db, UnitMorvek100::doorTextWithCylinder));
    FrameMotherUnit::refreshAllPages(this);
}

void TFrameDoors2::ShowInFloorplan1Click()
{
    if (currentId() != 0)
        shell::viewServices().showFloorPlanOfRecord(currentId(), true);
}

// ---------------------------------------------------------------- floor plan

bool TFrameDoors2::floorPlanShown() const
{
    // Reads the frame's own flag, so the answer holds even while the whole page is off screen.
    return !FloorPlanFrame->isHidden();
}

QWidget* TFrameDoors2::floorPlanFrame()
{
    return FloorPlanFrame;
}

void TFrameDoors2::toggleFloorPlan()
{
    FloorPlanBtnClick();
}

// Acts as a toggle: opens the plan for the door's building and floor, or closes it if it is shown.
void TFrameDoors2::FloorPlanBtnClick()
{
    if (floorPlanShown()) {
        closeFloorPlan();
        return;
    }
    // Loads the current data before the plan is drawn, and the refresh brings the open pages to
    // the same state.
    if (TMiniDB* db = store())
        db->reloadDB();
    FrameMotherUnit::refreshAllPages(this);
    // The plan takes exactly the list's place.
    auto* splitter = qobject_cast<QSplitter*>(ListingFrame->parentWidget());
    // The pane widths are taken before anything is shown or hidden, since the splitter shares out
    // the space anew afterwards.
    const QList<int> sizes = splitter ? splitter->sizes() : QList<int>();
    FloorPlanFrame->setVisible(true);
    ListingFrame->setVisible(false);
    // The plan inherits the list's width and the editor keeps its own: {0, 300, 900} becomes {300,
    // 0, 900}. Any other number of panes leaves the layout to the splitter.
    if (sizes.size() == 3)
        splitter->setSizes({sizes[1], 0, sizes[2]});
    const int64_t building = ListingFrameUnit::comboId(HouseCombo);
    // A negative id from the combo is passed on as 0, meaning no particular building.
    shell::viewServices().openFloorPlan(FloorPlanFrame, qMax<int64_t>(building, 0), FloorEd->text(), currentId());
    FloorPlanFrame->setFocus();
}

// Does nothing while the plan is hidden, so newRecord can call it without asking first.
void TFrameDoors2::closeFloorPlan()
{
    if (!floorPlanShown())
        return;
    auto* splitter = qobject_cast<QSplitter*>(ListingFrame->parentWidget());
    const QList<int> sizes = splitter ? splitter->sizes() : QList<int>();
    FloorPlanFrame->setVisible(false);
    shell::viewServices().resetFloorPlan(FloorPlanFrame);
    ListingFrame->setVisible(true);
    // The reverse of the swap made on opening: {300, 0, 900} becomes {0, 300, 900}, including any
    // width the user gave the plan in the meantime.
    if (sizes.size() == 3)
        splitter->setSizes({0, sizes[0], sizes[2]});
    ListingFrame->listBox()->setFocus();
}

// Returns 0 for a key it has used up and otherwise the key itself, so that the caller can go on
// with it. F8 and F11 do the same thing here.
int TFrameDoors2::handleKey(int key, Qt::KeyboardModifiers shift)
{
    Q_UNUSED(shift);
    if (key != Qt::Key_F8 && key != Qt::Key_F11)
        return key;
    // Queued, as a posted click would be: the key's own handling ends first. With the plan shown the key is its
    // full-screen button.
    if (floorPlanShown())
        QTimer::singleShot(0, FloorPlanFrame, [this] { shell::viewServices().showFloorplan(FloorPlanFrame); });
    else
        QTimer::singleShot(0, FloorPlanBtn, [this] { FloorPlanBtn->click(); });
    return 0;
}

// ---------------------------------------------------------------- print

TRecordListPrint TFrameDoors2::listPrint() const
{
    // Describes the door listing in one place for both printList and gatherListPrint, so the two
    // cannot drift apart in columns, titles or choices.
    TMiniDB* db = store();
    TRecordListPrint listing;
    listing.recordClass = DoorClass;
    listing.shownChoice = getText(4);
    listing.listedChoice = getText(5);
    listing.singular = UnitMorvek100::getClassCaption(db, DoorClass, false).text;
    listing.plural = UnitMorvek100::getClassCaption(db, DoorClass, true).text;
    listing.samplerTitle = UnitMorvek100::getText(5);
    listing.errorText = QStringLiteral("Err #54r");
    listing.columns = ListFieldsUnit::doorListColumns();
    listing.shownId = currentId();
    listing.page = ListingFrame;
    // The pointer arrives untyped and is cast back to TListingFrame, so page must be set from
    // exactly that type. The ids are fetched when the function is called, not when the description
    // is built.
    listing.listed = [](const void* list) { return static_cast<const TListingFrame*>(list)->getListedIds(); };
    return listing;
}

// The order and the last template are members, so choices made for one printout are still there
// for the next.
bool TFrameDoors2::printList(bool asExport)
{
    return RecordListPrint::run(window(), listPrint(), asExport, m_printOrder, m_lastTemplate);
}

// Works on the caller's order and leaves m_printOrder alone, but shares the last template with
// printList.
int TFrameDoors2::gatherListPrint(TPrintOrder& order)
{
    return RecordListPrint::gather(listPrint(), order, m_lastTemplate);
}
