/*
 * Shows a locking plan in a maximised dialog, with keys as columns and doors or cylinders as rows,
 * and returns the record the user wants to go to. Before the dialog runs, the combos are filled
 * and the saved view is restored; afterwards a changed view is stored and the closing button is
 * turned into a record id. In between, each build reads the options from the controls and gives
 * the model a new matrix. The current cell is then translated into remembered key, door and
 * cylinder ids, on which buttons, popup and result depend. Column settings are shared through
 * planColumns().
 */
#include "views/LockingPlanForm.h"

#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "platform/MessagePump.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "shell/UnitMorvek100Win/RecordLists.h"
#include "shell/ViewServices.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/RunStateUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UserAuthUnit.h"
#include "views/ViewsReportUi.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

using namespace ViewsReportUi;
#include <QPointer>

using namespace PlanUnit;

namespace {

// The action is made without text; retranslate() fills it in, so a change of language needs no new
// actions.
QAction* namedAction(QMenu* menu, const char* name)
{
    QAction* action = menu->addAction(QString());
    action->setObjectName(QLatin1String(name));
    return action;
}

} // namespace

TPlanForm::TPlanForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PlanForm"));
    setWindowFont(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    MainMenu = named(new QMenuBar(this), "MainMenu");
    layout->setMenuBar(MainMenu);
    FileMenu = named(MainMenu->addMenu(QString()), "FileMenu");
    ExportItem = namedAction(FileMenu, "ExportItem");
    FileMenu->addSeparator();
    CloseItem = namedAction(FileMenu, "CloseItem");
    ColumnsMenu = named(MainMenu->addMenu(QString()), "ColumnsMenu");
    // ColumnItems is indexed by the plan column, the same number that planColumns().visible uses.
    // The lambda takes c by value, because the loop is long over when an item is triggered.
    for (int c = 0; c < PlanColumnCount; ++c) {
        ColumnItems[static_cast<size_t>(c)] = ColumnsMenu->addAction(QString());
        ColumnItems[static_cast<size_t>(c)]->setObjectName(QStringLiteral("ColumnItem") + columnLetter(c));
        ColumnItems[static_cast<size_t>(c)]->setCheckable(true);
        connect(ColumnItems[static_cast<size_t>(c)], &QAction::triggered, this, [this, c] { toggleColumn(c); });
    }
    SortMenu = named(MainMenu->addMenu(QString()), "SortMenu");
    // An action group is exclusive unless told otherwise, so checking one sort item clears the
    // others. sortOrder() relies on this.
    auto* sortGroup = new QActionGroup(this);
    SortPositionItem = namedAction(SortMenu, "SortPositionItem");
    SortDoorItem = namedAction(SortMenu, "SortDoorItem");
    SortRoomItem = namedAction(SortMenu, "SortRoomItem");
    for (QAction* item : {SortPositionItem, SortDoorItem, SortRoomItem}) {
        item->setCheckable(true);
        sortGroup->addAction(item);
    }
    SortPositionItem->setChecked(true);
    GotoMenu = named(MainMenu->addMenu(QString()), "GotoMenu");
    CoLockingItem = namedAction(GotoMenu, "CoLockingItem");
    CentralItem = namedAction(GotoMenu, "CentralItem");
    GotoMenu->addSeparator();
    SearchItem = namedAction(GotoMenu, "SearchItem");
    SearchItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));

    TopPanel = named(new QWidget(this), "TopPanel");
    auto* top = new QHBoxLayout(TopPanel);
    KSLabel = named(new QLabel(TopPanel), "KSLabel");
    KSCombo = named(new QComboBox(TopPanel), "KSCombo");
    KSCombo->setMinimumWidth(220);
    HouseLabel = named(new QLabel(TopPanel), "HouseLabel");
    HouseCombo = named(new QComboBox(TopPanel), "HouseCombo");
    HouseCombo->setMinimumWidth(220);
    SingleKeysCheck = named(new QCheckBox(TopPanel), "SingleKeysCheck");
    UnusedKeysCheck = named(new QCheckBox(TopPanel), "UnusedKeysCheck");
    // The check boxes are connected through clicked, which setChecked does not emit, so setting a
    // box in code builds no plan.
    UnusedKeysCheck->setChecked(true);
    KSLabel->setBuddy(KSCombo);
    HouseLabel->setBuddy(HouseCombo);
    top->addWidget(KSLabel);
    top->addWidget(KSCombo);
    top->addSpacing(16);
    top->addWidget(HouseLabel);
    top->addWidget(HouseCombo);
    top->addSpacing(16);
    top->addWidget(SingleKeysCheck);
    top->addWidget(UnusedKeysCheck);
    top->addStretch(1);
    layout->addWidget(TopPanel);

    m_model = new TPlanModel(this);
    Grid = named(new TPlanGridView(this), "Grid");
    Grid->setPlanModel(m_model);
    // The grid opens no menu of its own: gridMouseDown() shows GridPopup after it has selected the
    // clicked cell.
    Grid->setContextMenuPolicy(Qt::NoContextMenu);
    layout->addWidget(Grid, 1);

    NoResultsPanel = makeNoResultsNotice(Grid);

    FootPanel = named(new QWidget(this), "FootPanel");
    auto* foot = new QHBoxLayout(FootPanel);
    GotoDoorBtn = named(new QPushButton(FootPanel), "GotoDoorBtn");
    GotoCylinderBtn = named(new QPushButton(FootPanel), "GotoCylinderBtn");
    GotoKeyBtn = named(new QPushButton(FootPanel), "GotoKeyBtn");
    ExportBtn = named(new QPushButton(FootPanel), "ExportBtn");
    CloseBtn = named(new QPushButton(FootPanel), "CloseBtn");
    for (QPushButton* b : {GotoDoorBtn, GotoCylinderBtn, GotoKeyBtn})
        foot->addWidget(b);
    foot->addStretch(1);
    foot->addWidget(ExportBtn);
    foot->addWidget(CloseBtn);
    layout->addWidget(FootPanel);

    GridPopup = named(new QMenu(this), "GridPopup");
    RemoveLockingItem = namedAction(GridPopup, "RemoveLockingItem");
    RemoveLockingItem->setVisible(false);
    RemoveLockingItem->setEnabled(false);
    PopupDoorItem = namedAction(GridPopup, "PopupDoorItem");
    PopupCylinderItem = namedAction(GridPopup, "PopupCylinderItem");
    PopupKeyItem = namedAction(GridPopup, "PopupKeyItem");

    // done() ends exec() in showPlan() with this code, and finish() translates the code into the
    // id of the selected door, cylinder or key.
    connect(GotoDoorBtn, &QPushButton::clicked, this, [this] { done(prDoor); });
    connect(GotoCylinderBtn, &QPushButton::clicked, this, [this] { done(prCylinder); });
    connect(GotoKeyBtn, &QPushButton::clicked, this, [this] { done(prKey); });
    connect(CloseBtn, &QPushButton::clicked, this, [this] { done(prClose); });
    connect(CloseItem, &QAction::triggered, this, [this] { done(prClose); });
    connect(ExportBtn, &QPushButton::clicked, this, &TPlanForm::exportPlan);
    connect(ExportItem, &QAction::triggered, this, &TPlanForm::exportPlan);
    // The menu item takes over the state of the button when the menu opens, so the print right and
    // the content of the plan are judged in one place, buildPlan().
    connect(FileMenu, &QMenu::aboutToShow, this, [this] { ExportItem->setEnabled(ExportBtn->isEnabled()); });
    // The marks are set from planColumns() each time the menu opens, as columns also change
    // elsewhere: sorting by door or room shows its column, and prepare() applies a saved view.
    connect(ColumnsMenu, &QMenu::aboutToShow, this, [this] {
        for (int c = 0; c < PlanColumnCount; ++c)
            ColumnItems[static_cast<size_t>(c)]->setChecked(planColumns().visible[static_cast<size_t>(c)]);
    });
    connect(SortPositionItem, &QAction::triggered, this, [this] { buildPlan(); });
    // The door column is made visible before the build, so the order of the rows can be read from
    // the plan. The room item does the same for the room number.
    connect(SortDoorItem, &QAction::triggered, this, [this] {
        planColumns().visible[pcDoor] = true;
        buildPlan();
    });
    connect(SortRoomItem, &QAction::triggered, this, [this] {
        planColumns().visible[pcRoomNumber] = true;
        buildPlan();
    });
    connect(CoLockingItem, &QAction::triggered, this, &TPlanForm::findCoLocking);
    connect(CentralItem, &QAction::triggered, this, &TPlanForm::findCentralCylinder);
    connect(SearchItem, &QAction::triggered, this, &TPlanForm::findRecord);
    // The building combo is filled again before the build, because options() reads both combos.
    connect(KSCombo, &QComboBox::currentIndexChanged, this, [this] {
        UnitMorvek100Win::fillBuildingCombo(HouseCombo, 0, 0);
        buildPlan();
    });
    connect(HouseCombo, &QComboBox::currentIndexChanged, this, [this] { buildPlan(); });
    connect(SingleKeysCheck, &QCheckBox::clicked, this, [this] { buildPlan(); });
    connect(UnusedKeysCheck, &QCheckBox::clicked, this, &TPlanForm::UnusedKeysClick);
    connect(Grid, &TPlanGridView::cellPressed, this, &TPlanForm::gridMouseDown);
    connect(m_model, &TPlanModel::currentChanged, this, &TPlanForm::GridClick);
    // The item goes by the button's state, so the dialog closes with prDoor only while a door is
    // selected.
    connect(PopupDoorItem, &QAction::triggered, this, [this] {
        if (GotoDoorBtn->isEnabled())
            done(prDoor);
    });
    connect(PopupCylinderItem, &QAction::triggered, this, [this] {
        if (GotoCylinderBtn->isEnabled())
            done(prCylinder);
    });
    connect(PopupKeyItem, &QAction::triggered, this, [this] {
        if (GotoKeyBtn->isEnabled())
            done(prKey);
    });
    // Has to come last, since it writes to the menus, actions and widgets made above.
    retranslate();
}

void TPlanForm::retranslate()
{
    setWindowTitle(QLatin1Char(' ') + german("Schließplan"));
    FileMenu->setTitle(german("Datei"));
    ExportItem->setText(german("Schließplan exportieren ..."));
    CloseItem->setText(german("Fenster schließen"));
    ColumnsMenu->setTitle(german("Spalten"));
    for (int c = 0; c < PlanColumnCount; ++c)
        ColumnItems[static_cast<size_t>(c)]->setText(columnMenuCaption(c));
    ColumnItems[pcType]->setToolTip(german("Zylindergruppe"));
    ColumnItems[pcColouring]->setToolTip(german("Oberfläche"));
    SortMenu->setTitle(german("Sortierung"));
    SortPositionItem->setText(german("nach Position (Zylinder, Tür)"));
    SortDoorItem->setText(german("Tür-Bezeichnung"));
    SortRoomItem->setText(german("Raum-Nr."));
    GotoMenu->setTitle(german("Gehe zu"));
    CoLockingItem->setText(german("Mitschließung"));
    CentralItem->setText(german("Zentralzylinder"));
    SearchItem->setText(german("Suche ..."));
    KSLabel->setText(german("Schließanlage"));
    HouseLabel->setText(german("Gebäude"));
    KSCombo->setToolTip(german("Schließplan der gewählten Schließanlage zeigen"));
    HouseCombo->setToolTip(german("nur Türen am gewählten Gebäude zeigen"));
    SingleKeysCheck->setText(german("Einzelschlüssel"));
    SingleKeysCheck->setToolTip(german("Schlüssel mit Einzelschließungen zeigen"));
    UnusedKeysCheck->setText(german("unbenutzte Schlüssel"));
    UnusedKeysCheck->setToolTip(german("Schlüssel ohne Schließ-Zuordnung zeigen"));
    GotoDoorBtn->setText(german("Tür aufrufen"));
    GotoCylinderBtn->setText(german("Zylinder aufrufen"));
    GotoKeyBtn->setText(german("Schlüssel aufrufen"));
    ExportBtn->setText(german("Exportieren"));
    ExportBtn->setToolTip(german("Schließplan exportieren ..."));
    CloseBtn->setText(german("Schließen"));
    CloseBtn->setToolTip(german("Fenster schließen"));
    RemoveLockingItem->setText(german("Einzelne Schließung entfernen"));
    PopupDoorItem->setText(german("Tür aufrufen"));
    PopupCylinderItem->setText(german("Zylinder aufrufen"));
    PopupKeyItem->setText(german("Schlüssel aufrufen"));
}

void TPlanForm::changeEvent(QEvent* event)
{
    // Qt only announces the new language; texts set in code have to be set again.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    // Minimising the plan minimises the whole program.
    minimiseProgramWith(this, event);
    QDialog::changeEvent(event);
}

void TPlanForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The notice was not put into the layout, so it has to be moved by hand when the form changes
    // its size.
    placeNotice();
}

void TPlanForm::placeNotice()
{
    // The qualified name is needed, as the member of the same name hides the free function.
    ViewsReportUi::placeNotice(NoResultsPanel, Grid);
}

TPlanSort TPlanForm::sortOrder() const
{
    if (SortDoorItem->isChecked())
        return psDoor;
    return SortRoomItem->isChecked() ? psRoomNumber : psPosition;
}

// setChecked does not emit triggered, so this changes the menu without building a plan; prepare()
// builds it afterwards.
void TPlanForm::setSortOrder(TPlanSort sort)
{
    (sort == psDoor ? SortDoorItem : sort == psRoomNumber ? SortRoomItem : SortPositionItem)->setChecked(true);
}

TPlanOptions TPlanForm::options() const
{
    TPlanOptions o;
    const int index = KSCombo->currentIndex();
    // No selection gives system 0, for which buildPlan() does not reload the store.
    o.system = index >= 0 ? UnitMorvek100Win::comboObject(KSCombo, index) : 0;
    o.building = UnitMorvek100Win::comboObject(HouseCombo, HouseCombo->currentIndex());
    o.singleKeys = SingleKeysCheck->isChecked();
    o.unusedKeys = UnusedKeysCheck->isChecked();
    o.sort = sortOrder();
    return o;
}

void TPlanForm::prepare()
{
    UnitMorvek100Win::reloadDBIfChanged();
    {
        // Filling the combos changes their index, which would build a plan before the saved view
        // is applied. With the signals blocked it is built once, at the end of prepare().
        const QSignalBlocker blockSystems(KSCombo);
        const QSignalBlocker blockHouses(HouseCombo);
        UnitMorvek100Win::TListEntries systems = UnitMorvek100Win::keySystemFilterList();
        // With more than one entry the first is left out: three become two, while a single one
        // stays. An empty list gets "-" with the id 0, so the combo has an entry and options()
        // reports system 0.
        if (systems.size() > 1)
            systems.removeFirst();
        else if (systems.isEmpty())
            systems.append({QStringLiteral("-"), 0});
        UnitMorvek100Win::fillComboKeepSelection(KSCombo, systems);
        // When no earlier choice could be kept, the first system is taken.
        if (KSCombo->currentIndex() < 0 && KSCombo->count() > 0)
            KSCombo->setCurrentIndex(0);
        UnitMorvek100Win::fillBuildingCombo(HouseCombo, 0, 0);
    }
    TPlanSort sort = sortOrder();
    if (!planViewText().isEmpty()) {
        // The saved text can hold another order than the menu shows, so the sort that comes back
        // is passed on to the menu items.
        applyPlanView(planViewText(), planColumns(), sort);
        setSortOrder(sort);
    }
    planColumns().layout();
    // Notes the view as text after layout() has run. finish() makes the text in the same way, so a
    // difference means that columns or order were changed while the dialog was open.
    m_letters = planViewLetters(planColumns(), sortOrder());
    buildPlan();
    KSCombo->setFocus();
}

int64_t TPlanForm::finish(int result)
{
    m_model->clear();
    NoResultsPanel->hide();
    planColumns().layout();
    const QString letters = planViewLetters(planColumns(), sortOrder());
    // Only a changed view is stored, under the user now logged in. Without a store it lasts in
    // planViewText() alone, which the next prepare() reads.
    if (letters != m_letters) {
        m_letters = letters;
        planViewText() = letters;
        if (TMiniDB* db = UnitMorvek100::openMainDB())
            db->setIniValueLocked(RunStateUnit::runState().LoggedUserId, QByteArrayLiteral("PlanView"),
                                  letters.toUtf8());
    }
    switch (result) {
    case prDoor:
        return m_door;
    case prCylinder:
        return m_cylinder;
    case prKey:
        return m_key;
    default:
        return 0;
    }
}

bool TPlanForm::showsPlan() const
{
    const TPlanMatrix& plan = m_model->matrix();
    return !plan.empty() && !plan.noResults();
}

// Reads the controls, lets PlanUnit::buildPlan compute the matrix, shows it and restores the
// selection. Changes of system, building, columns and order all come through here; only hiding the
// unused keys takes a shorter way.
void TPlanForm::buildPlan()
{
    NoResultsPanel->hide();
    // The buttons start disabled, and the early return for an empty result leaves them so.
    // Otherwise GridClick() enables those for which an id is known.
    for (QPushButton* b : {GotoDoorBtn, GotoCylinderBtn, GotoKeyBtn})
        b->setEnabled(false);
    const TPlanOptions o = options();
    if (o.system > 0) {
        platform::processMessagesGuarded();
        if (TMiniDB* db = UnitMorvek100::openMainDB())
            db->reloadDB();
    }
    // Painting stays off until either end of the function turns it on again. A new return in
    // between has to do the same, or the grid no longer repaints.
    Grid->setUpdatesEnabled(false);
    m_model->setMatrix(PlanUnit::buildPlan(planColumns(), o));
    Grid->autoSizePlan();
    // Exported under the print right, asked of whoever opened the window now, and only a plan that shows something:
    // without a locking system the file held the headings alone.
    ExportBtn->setEnabled(showsPlan() && UserAuthUnit::CurrentUserAuth().offersFor(UserCanPrint, 0));
    if (m_model->matrix().noResults()) {
        showNotice(NoResultsPanel, Grid, getText(4));
        Grid->setUpdatesEnabled(true);
        return;
    }
    // The cell of the remembered key and door or cylinder becomes current.
    const TPlanMatrix& plan = m_model->matrix();
    // The keys begin at column n + 1, so with 5 info columns the key with index 2 stands in column
    // 8. An id that is not in the plan gives -1, which std::max turns into 0: the first key or the
    // first row is taken instead.
    const int n = plan.infoCount();
    int col = plan.columnOfKey(m_key);
    int row = plan.rowOfRecord(m_door, m_cylinder);
    {
        // Blocked so that GridClick() runs once, by the call below, and not through currentChanged
        // as well.
        const QSignalBlocker block(m_model);
        m_model->setCurrent(n + 1 + std::max(col, 0), TPlanMatrix::FixedRows + std::max(row, 0));
    }
    GridClick();
    Grid->showCurrent();
    Grid->setUpdatesEnabled(true);
}

// The one place here that sets m_key, m_door and m_cylinder. Code that moves the current cell with
// the model's signals blocked has to call it, or buttons and result belong to the former cell.
void TPlanForm::GridClick()
{
    const TPlanMatrix& plan = m_model->matrix();
    const int n = plan.infoCount();
    // Reverses the sum from buildPlan(): column 8 with 5 info columns is key 2. Left of the keys
    // the number is negative and m_key becomes 0. The sign is tested before the cast, which would
    // turn a negative number into a huge one.
    const int keyColumn = m_model->currentCol() - n - 1;
    m_key = keyColumn >= 0 && static_cast<size_t>(keyColumn) < plan.keys().size()
                ? plan.keys()[static_cast<size_t>(keyColumn)].keyId
                : 0;
    const int dataRow = m_model->currentRow() - TPlanMatrix::FixedRows;
    if (dataRow >= 0 && static_cast<size_t>(dataRow) < plan.rows().size()) {
        m_door = plan.rows()[static_cast<size_t>(dataRow)].rec.doorId;
        m_cylinder = plan.rows()[static_cast<size_t>(dataRow)].rec.cylinderId;
    } else {
        m_door = m_cylinder = 0;
    }
    GotoDoorBtn->setEnabled(m_door != 0);
    GotoCylinderBtn->setEnabled(m_cylinder != 0);
    GotoKeyBtn->setEnabled(m_key != 0);
    Grid->updateCells();
}

void TPlanForm::setCurrentCell(int col, int row)
{
    {
        const QSignalBlocker block(m_model);
        m_model->setCurrent(col, row);
    }
    GridClick();
    // The view has a current index of its own, so it is set to the cell the model now holds.
    Grid->setCurrentIndex(m_model->index(m_model->currentRow(), m_model->currentCol()));
    Grid->showCurrent();
}

void TPlanForm::gridMouseDown(int col, int row, Qt::MouseButton button, const QPoint& globalPos)
{
    const TPlanMatrix& plan = m_model->matrix();
    const int n = plan.infoCount();
    const bool right = button == Qt::RightButton;
    const bool dataRow =
        row >= TPlanMatrix::FixedRows && row - TPlanMatrix::FixedRows < static_cast<int>(plan.rows().size());
    // With 5 info columns and 3 keys, columns 6 to 8 are key columns. A click in column 2 of a
    // data row therefore changes the row and keeps the key.
    const bool keyColumn = col > n && col - n - 1 < static_cast<int>(plan.keys().size());
    int newCol = m_model->currentCol(), newRow = m_model->currentRow();
    // A click on a mark selects its row and column; one on a fixed column only the row, on a fixed row only the
    // column.
    if (dataRow)
        newRow = row;
    if (keyColumn)
        newCol = col;
    // A press on the current cell needs no new ids; a right click still opens the popup.
    if (newCol != m_model->currentCol() || newRow != m_model->currentRow())
        setCurrentCell(newCol, newRow);
    if (right) {
        // Comes after the selection, because the popup copies the button states that GridClick()
        // has set for the clicked cell.
        updatePopup();
        GridPopup->popup(globalPos);
    }
}

void TPlanForm::updatePopup()
{
    RemoveLockingItem->setEnabled(false);
    PopupDoorItem->setEnabled(GotoDoorBtn->isEnabled());
    PopupCylinderItem->setEnabled(GotoCylinderBtn->isEnabled());
    PopupKeyItem->setEnabled(GotoKeyBtn->isEnabled());
}

void TPlanForm::toggleColumn(int column)
{
    // A reference into the shared settings, so the change outlives this build and finish() can
    // store it.
    auto& visible = planColumns().visible[static_cast<size_t>(column)];
    visible = !visible;
    buildPlan();
}

// Showing the unused keys again needs a full build, since their columns were taken out of the
// matrix. Hiding them removes columns from the matrix at hand, without reloading the store.
void TPlanForm::UnusedKeysClick()
{
    if (UnusedKeysCheck->isChecked()) {
        buildPlan();
        return;
    }
    // While the notice is shown there is no plan to take columns from.
    if (NoResultsPanel->isVisible())
        return;
    m_model->removeEmptyKeyColumns();
    Grid->autoSizePlan();
    // Columns behind a removed one move to the left, so the current cell can now stand for another
    // key and the ids are read again.
    GridClick();
}

void TPlanForm::findCoLocking()
{
    if (Grid->focusPolicy() != Qt::NoFocus)
        Grid->setFocus();
    int row = 0, col = 0;
    if (!m_model->matrix().findCoLocking(row, col)) {
        MsgDlgUnit::showInfo(getText(13));
        return;
    }
    // The matrix counts keys and rows from 0, without the fixed part. Key 2 in row 4 becomes
    // column 8 with 5 info columns, and row FixedRows + 4.
    setCurrentCell(m_model->matrix().infoCount() + 1 + col, TPlanMatrix::FixedRows + row);
}

void TPlanForm::findCentralCylinder()
{
    if (Grid->focusPolicy() != Qt::NoFocus)
        Grid->setFocus();
    const int row = m_model->matrix().findCentralCylinder();
    if (row < 0) {
        MsgDlgUnit::showInfo(getText(10));
        return;
    }
    // A central cylinder is given by its row alone, so the current column stays.
    setCurrentCell(m_model->currentCol(), TPlanMatrix::FixedRows + row);
}

void TPlanForm::findRecord()
{
    if (Grid->focusPolicy() != Qt::NoFocus)
        Grid->setFocus();
    shell::SearchHit hit;
    if (shell::viewServices().showFindWindow(hit) != 1 || hit.recordId == 0)
        return;
    TMiniDB* db = UnitMorvek100::openMainDB();
    if (!db)
        return;
    const TPlanMatrix& plan = m_model->matrix();
    // A key moves only the column and a cylinder only the row, so searching for one after the
    // other leads to the cell where both meet. A record of another class leaves the cell as it is.
    switch (db->getClass(hit.recordId)) {
    case RecordClass::Key:
        if (const int col = plan.columnOfKey(hit.recordId); col >= 0)
            setCurrentCell(plan.infoCount() + 1 + col, m_model->currentRow());
        else
            MsgDlgUnit::showInfo(getText(11));
        break;
    case RecordClass::Cylinder:
        if (const int row = plan.rowOfCylinder(hit.recordId); row >= 0)
            setCurrentCell(m_model->currentCol(), TPlanMatrix::FixedRows + row);
        else
            MsgDlgUnit::showInfo(getText(12));
        break;
    default:
        break;
    }
}

void TPlanForm::exportPlan()
{
    // Tested here as well, because the button's state dates from the last full build.
    if (!showsPlan()) {
        MsgDlgUnit::showInfo(german("Der Schließplan zeigt nichts an: es gibt nichts zu exportieren."));
        return;
    }
    UnitMorvek100Win::exportGridToFile(*m_model, 0, 0, this);
}

namespace PlanUnit {

// The form is made once and kept, so its combos and check boxes hold their state from one call to
// the next. Without create the result is null as long as no form exists.
TPlanForm* planForm(bool create)
{
    if (!keptWindow<TPlanForm>() && create)
        keptWindow<TPlanForm>() = new TPlanForm(UnitMorvek100Win::mainForm());
    return keptWindow<TPlanForm>().data();
}

// Deleting null does nothing, so this may be called without a form. The pointer is cleared so that
// planForm(true) makes a new one.
void destroyPlanForm()
{
    delete keptWindow<TPlanForm>().data();
    keptWindow<TPlanForm>() = nullptr;
}

// prepare() has to come before exec() and finish() after it, as finish() compares the view with
// the one noted by prepare(). The result is the id of the record to go to, or 0 when the plan was
// just closed.
int64_t showPlan()
{
    UnitMorvek100Win::reloadDBIfChanged();
    TPlanForm* form = planForm(true);
    form->prepare();
    form->setWindowState(form->windowState() | Qt::WindowMaximized);
    const int result = form->exec();
    return form->finish(result);
}

} // namespace PlanUnit
