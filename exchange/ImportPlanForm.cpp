/*
 * Takes a locking plan from a spreadsheet into the program in three steps: load a sheet into the
 * grid, check the areas shown in colour, set the options and start the import. The grid holds the
 * plan, and m_cells reads it through a cache of split rows, so the handlers that change the grid
 * call forget() before the cells are read again. m_analysis holds the areas found and feeds the
 * cell colours, the mouse hints and the import alike. The entry, runLockingPlanImport, loads the
 * saved definitions once, resets the kept window, runs it modally and writes the definitions back
 * afterwards.
 */
#include "exchange/ImportPlanForm.h"

#include "exchange/ExcelUnit.h"
#include "exchange/ImportForm.h"
#include "exchange/ImportRules.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "platform/MessagePump.h"
#include "platform/WaitPanel.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ContentFrameUnit.h"
#include "shell/MouseOverUnit.h"
#include "shell/StringGrid.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "shell/UnitMorvek100Win/RecordLists.h"
#include "shell/WordWrapUnit.h"
#include "store/MandantUnit.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UserCommandUnit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

QString de(const char* german)
{
    // The German text is all the lookup has to go by, so a caption reworded here is looked up
    // under its new wording.
    return LngUnit::translateGerman(german);
}

// The colours of the window (the red, green and blue of the program's colour values).
const QColor StepColour(0xB0, 0xD0, 0xB0);
const QColor AutoTitleColour(0xFF, 0xAF, 0xAF);
const QColor DataColour(0xE8, 0xFF, 0xF0);
const QColor MatrixColour(0xE0, 0xE0, 0xFF);
const QColor ManualColumnsColour(0xFF, 0xFF, 0x00);
const QColor ManualRowsColour(0xFF, 0xCD, 0x17);
const QColor SelectedColour(0x31, 0x6A, 0xC5);

QColor colourOf(TPlanAnalysis::CellColour c)
{
    switch (c) {
    case TPlanAnalysis::CellColour::AutoTitle:
        return AutoTitleColour;
    case TPlanAnalysis::CellColour::Data:
        return DataColour;
    case TPlanAnalysis::CellColour::Matrix:
        return MatrixColour;
    case TPlanAnalysis::CellColour::ManualColumns:
        return ManualColumnsColour;
    case TPlanAnalysis::CellColour::ManualRows:
        return ManualRowsColour;
    // Returns an invalid colour, which TPlanCellDelegate::paint takes as the sign to leave the
    // cell to the normal drawing.
    default:
        return {};
    }
}

// Cells take the colour the analysis gives them; cells of no area are drawn by the grid.
class TPlanCellDelegate : public QStyledItemDelegate
{
public:
    // The grid becomes the delegate's parent and so deletes it; setItemDelegate takes no
    // ownership.
    TPlanCellDelegate(TImportPlanForm* form, TStringGrid* grid) : QStyledItemDelegate(grid), m_form(form), m_grid(grid)
    {
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The model's rows leave out the fixed ones while the analysis counts grid rows: with one
        // fixed row, model row 0 is grid row 1. Columns need no such shift, which is why the fixed
        // ones are tested for below.
        const int col = index.column(), row = index.row() + m_grid->fixedRows();
        const bool selected = option.state & QStyle::State_Selected;
        QColor fill;
        if (col >= m_grid->fixedCols())
            fill = colourOf(m_form->analysis().cellColour(col, row, ImportPlanDefUnit::savedDefinitions()));
        // Set after the analysis colour so that the selection wins over any area.
        if (selected && col >= m_grid->fixedCols())
            fill = SelectedColour;
        if (!fill.isValid()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        painter->fillRect(option.rect, fill);
        // White keeps the text readable on the dark selection blue; on the pale area colours the
        // palette's own text colour stays.
        painter->setPen(selected ? Qt::white : option.palette.color(QPalette::Text));
        painter->drawText(option.rect.adjusted(2, 2, -1, 0), Qt::AlignTop | Qt::AlignLeft | Qt::TextSingleLine,
                          index.data(Qt::DisplayRole).toString());
    }

private:
    TImportPlanForm* m_form;
    TStringGrid* m_grid;
};

// Hands out the slot itself, so importPlanForm can fill it. A QPointer turns null when its window
// is destroyed, so a deleted window is noticed and made anew.
QPointer<TImportPlanForm>& formSlot()
{
    return BasicsWinUnit::keptWindow<TImportPlanForm>();
}

void setPanelColour(QWidget* panel, const QColor& colour)
{
    QPalette p = panel->palette();
    // An invalid colour means "not highlighted" and gives the application's button colour.
    p.setColor(QPalette::Window, colour.isValid() ? colour : QApplication::palette().color(QPalette::Button));
    panel->setPalette(p);
    // Without this a plain child widget does not paint its own background, and the colour set
    // above would not show.
    panel->setAutoFillBackground(true);
}

QCheckBox* checkBox(QWidget* parent, const char* name, const char* caption)
{
    auto* box = new QCheckBox(de(caption), parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

} // namespace

// ---------------------------------------------------------------- the grid as plan cells

int TGridPlanCells::colCount() const
{
    // The fixed column counts too, so plan cells carry the grid's own indices and the sheet's data
    // starts at 1.
    return m_grid->colCount();
}

int TGridPlanCells::rowCount() const
{
    return m_grid->rowCount();
}

// Splits a row when it is first read and keeps the parts, which is why m_rows is mutable in a
// const method. Positions outside the grid come back as an empty string instead of failing.
QString TGridPlanCells::cell(int col, int row) const
{
    if (row < 0 || row >= m_grid->rowCount() || col < 0)
        return {};
    // A different number of rows means the cache belongs to an earlier state of the grid, so it is
    // dropped whole. A change that keeps the number of rows is not noticed here; that takes a call
    // of forget().
    if (m_rows.size() != static_cast<size_t>(m_grid->rowCount()))
        m_rows.assign(static_cast<size_t>(m_grid->rowCount()), std::nullopt);
    auto& cached = m_rows[static_cast<size_t>(row)];
    if (!cached)
        cached = m_grid->rowCells(row);
    // value() gives an empty string for a column past the end of a short row.
    return cached->value(col);
}

void TGridPlanCells::setRowCount(int rows)
{
    // The grid is only ever shortened: asking for more rows than it has leaves it as it is. The
    // cache is dropped either way.
    if (rows < m_grid->rowCount())
        m_grid->setRowCount(rows);
    m_rows.clear();
}

// ---------------------------------------------------------------- the window

TImportPlanForm::TImportPlanForm(QWidget* parent) : QDialog(parent), m_cells(nullptr)
{
    setObjectName(QStringLiteral("ImportPlanForm"));
    setWindowTitle(de("Excel-Schließplan importieren"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // Must come before setMenuBar, because it is buildMenus that creates MainMenu.
    buildMenus();
    outer->setMenuBar(MainMenu);

    FilePanel = new QWidget(this);
    FilePanel->setObjectName(QStringLiteral("FilePanel"));
    auto* file = new QHBoxLayout(FilePanel);
    file->setContentsMargins(8, 6, 8, 6);
    OpenBtn = new QPushButton(de("Tabelle laden"), FilePanel);
    OpenBtn->setObjectName(QStringLiteral("OpenBtn"));
    file->addWidget(OpenBtn);
    file->addStretch(1);
    outer->addWidget(FilePanel);

    InfoPanel = new QWidget(this);
    InfoPanel->setObjectName(QStringLiteral("InfoPanel"));
    auto* info = new QHBoxLayout(InfoPanel);
    info->setContentsMargins(8, 6, 8, 6);
    InfoLabel = new QLabel(InfoPanel);
    InfoLabel->setObjectName(QStringLiteral("InfoLabel"));
    QFont bold = InfoLabel->font();
    bold.setBold(true);
    InfoLabel->setFont(bold);
    InfoLabel->setWordWrap(true);
    info->addWidget(InfoLabel, 1);
    ContinueBtn = new QPushButton(de("Fortsetzen"), InfoPanel);
    ContinueBtn->setObjectName(QStringLiteral("ContinueBtn"));
    // Shown by setStep at step 1 and hidden again at the others.
    ContinueBtn->hide();
    info->addWidget(ContinueBtn);
    outer->addWidget(InfoPanel);

    ImportBtnPanel = new QWidget(this);
    ImportBtnPanel->setObjectName(QStringLiteral("ImportBtnPanel"));
    auto* options = new QGridLayout(ImportBtnPanel);
    options->setContentsMargins(8, 6, 8, 6);
    options->setHorizontalSpacing(10);
    KeysystemCombo = new QComboBox(ImportBtnPanel);
    KeysystemCombo->setObjectName(QStringLiteral("KeysystemCombo"));
    HouseCombo = new QComboBox(ImportBtnPanel);
    HouseCombo->setObjectName(QStringLiteral("HouseCombo"));
    HouseCombo->setToolTip(de("nur Türen am gewählten Gebäude zeigen"));
    CylNameCombo = new QComboBox(ImportBtnPanel);
    CylNameCombo->setObjectName(QStringLiteral("CylNameCombo"));
    // The window is kept and its lists are refilled on later runs, so the width follows the
    // contents each time and not just at the first show.
    for (QComboBox* c : {KeysystemCombo, HouseCombo, CylNameCombo})
        c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    options->addWidget(new QLabel(de("Schließanlage"), ImportBtnPanel), 0, 0);
    options->addWidget(KeysystemCombo, 0, 1);
    options->addWidget(new QLabel(de("Gebäude"), ImportBtnPanel), 1, 0);
    options->addWidget(HouseCombo, 1, 1);
    options->addWidget(new QLabel(de("Zylinder-Benennung"), ImportBtnPanel), 2, 0);
    options->addWidget(CylNameCombo, 2, 1);
    AddKeyCountsCheck =
        checkBox(ImportBtnPanel, "AddKeyCountsCheck", "Schlüsselanzahl gleicher Schlüssel aus allen Zeilen addieren");
    AddKeyCountsCheck->setChecked(true);
    IgnoreZeroCountCheck =
        checkBox(ImportBtnPanel, "IgnoreZeroCountCheck", "Schlüssel und Zylinder mit Menge 0 ignorieren");
    SeekByPosCheck1 =
        checkBox(ImportBtnPanel, "SeekByPosCheck1",
                 "vorhandene Zylinder und Türen nicht anhand ihrer Namen, sondern anhand der Positionen suchen");
    InformAboutNewItemsCheck1 = checkBox(ImportBtnPanel, "InformAboutNewItemsCheck1", "neue Zylinder und Türen melden");
    options->addWidget(AddKeyCountsCheck, 0, 2);
    options->addWidget(IgnoreZeroCountCheck, 1, 2);
    options->addWidget(SeekByPosCheck1, 2, 2);
    options->addWidget(InformAboutNewItemsCheck1, 3, 2);
    auto* follow = new QLabel(de("Folge-Import:"), ImportBtnPanel);
    follow->setFont(bold);
    options->addWidget(follow, 0, 3);
    AddImportCountToOldCountCheck =
        checkBox(ImportBtnPanel, "AddImportCountToOldCountCheck", "Mengenangaben zu vorhandenen Mengen addieren");
    options->addWidget(AddImportCountToOldCountCheck, 1, 3);
    ImportBtn = new QPushButton(de("Import ausführen"), ImportBtnPanel);
    ImportBtn->setObjectName(QStringLiteral("ImportBtn"));
    ImportBtn->setFont(bold);
    options->addWidget(ImportBtn, 3, 3, Qt::AlignLeft);
    options->setColumnStretch(4, 1);
    outer->addWidget(ImportBtnPanel);

    LegendPanel = new QWidget(this);
    LegendPanel->setObjectName(QStringLiteral("LegendPanel"));
    auto* legend = new QHBoxLayout(LegendPanel);
    legend->setContentsMargins(8, 4, 8, 4);
    // The swatches use the same constants the cell delegate paints with, so legend and grid cannot
    // drift apart.
    const std::pair<QColor, const char*> swatches[] = {{ManualColumnsColour, "= manuelle Definition Türen/Zyl./ES"},
                                                       {ManualRowsColour, "= manuelle Definition GS"},
                                                       {AutoTitleColour, "= automatisch erkannter Titel"},
                                                       {MatrixColour, "= Schließmatrix (GS-Kreuztabelle)"},
                                                       {DataColour, "= Daten"}};
    for (const auto& [colour, text] : swatches) {
        auto* swatch = new QLabel(LegendPanel);
        swatch->setFixedSize(18, 14);
        swatch->setStyleSheet(QStringLiteral("background:%1;border:1px solid #808080").arg(colour.name()));
        legend->addWidget(swatch);
        legend->addWidget(new QLabel(de(text), LegendPanel));
        legend->addSpacing(12);
    }
    legend->addStretch(1);
    outer->addWidget(LegendPanel);

    Grid = new TStringGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setColCount(2);
    Grid->setRowCount(2);
    Grid->setFixedCols(1);
    Grid->setFixedRows(1);
    Grid->horizontalHeader()->setDefaultSectionSize(80);
    Grid->verticalHeader()->setDefaultSectionSize(18);
    Grid->setItemDelegate(new TPlanCellDelegate(this, Grid));
    Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    outer->addWidget(Grid, 1);
    // The initialiser could only give m_cells a null grid, as the grid is made further up in this
    // body. No cell may be read before this line.
    m_cells = TGridPlanCells(Grid);

    // Measured once the panel holds all its controls; setStep uses it as the minimum height when
    // it opens the panel at step 2.
    m_optionsHeight = ImportBtnPanel->sizeHint().height();
    for (QWidget* p : {FilePanel, InfoPanel, ImportBtnPanel, LegendPanel})
        setPanelColour(p, {});

    connect(OpenBtn, &QPushButton::clicked, this, &TImportPlanForm::OpenBtnClick);
    connect(ContinueBtn, &QPushButton::clicked, this, &TImportPlanForm::ContinueBtnClick);
    // Unlike the other two buttons, the import runs through carryOut, which is given the button's
    // caption along with the work to do.
    connect(ImportBtn, &QPushButton::clicked, this,
            [this] { UserCommandUnit::carryOut(ImportBtn->text(), true, [this] { ImportBtnClick(); }); });
    // The signal also comes when code changes the index, so filling the systems can refresh the
    // buildings as well as a choice by the user.
    connect(KeysystemCombo, &QComboBox::currentIndexChanged, this, [this] { refreshHouseCombo(); });
    // The press has made the cell under the mouse current, its column too.
    WordWrapUnit::connectGridMenu(Grid, this, [this](const QPoint& at) { GridPopup->popup(at); });
    // Without tracking, mouse moves arrive only while a button is held, and eventFilter could give
    // no hints on hovering.
    Grid->viewport()->setMouseTracking(true);
    MouseEvents().addControlTree(this);
    // Mouse events of a scrolling view go to its viewport, so a filter on the grid itself would
    // miss them.
    Grid->viewport()->installEventFilter(this);

    resetAreas();
    initKinds();
    resize(1200, 760);
}

TImportPlanForm::~TImportPlanForm() = default;

void TImportPlanForm::buildMenus()
{
    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    // A null slot makes an item without a connection: Close1 gets its own lambda below, and the
    // two checkable options are just read by options().
    const auto item = [this](QMenu* menu, const char* name, const char* caption, void (TImportPlanForm::*slot)()) {
        QAction* a = menu->addAction(de(caption));
        a->setObjectName(QString::fromLatin1(name));
        if (slot)
            connect(a, &QAction::triggered, this, slot);
        return a;
    };
    QMenu* file = MainMenu->addMenu(de("Datei"));
    LoadTable1 = item(file, "LoadTable1", "Tabelle laden ...", &TImportPlanForm::OpenBtnClick);
    LoadDefs1 = item(file, "LoadDefs1", "Bereichsdefinitionen laden ...", &TImportPlanForm::LoadDefs1Click);
    SaveDefsAs1 =
        item(file, "SaveDefsAs1", "Bereichsdefinitionen speichern unter ...", &TImportPlanForm::SaveDefsAs1Click);
    ClearDefs1 = item(file, "ClearDefs1", "Alle Bereichsdefinitionen entfernen", &TImportPlanForm::ClearDefs1Click);
    file->addSeparator();
    Close1 = item(file, "Close1", "Fenster schließen", nullptr);
    // Any result but 1 counts as "no import done" in runLockingPlanImport, and 2 is such a result.
    connect(Close1, &QAction::triggered, this, [this] { done(2); });
    QMenu* opts = MainMenu->addMenu(de("Optionen"));
    MultiCylsPerDoor1 = item(opts, "MultiCylsPerDoor1", "mehrere Zylinder pro Tür zulassen", nullptr);
    MultiCylsPerDoor1->setCheckable(true);
    WantDoubleDoors1 =
        item(opts, "WantDoubleDoors1", "gleichnamige Türen mit unterschiedlicher Pos. doppelt erzeugen", nullptr);
    WantDoubleDoors1->setCheckable(true);
    // On from the start: a door name that comes back at another position gives a second door (see
    // TPlanImport::importDoorOfRow).
    WantDoubleDoors1->setChecked(true);
    QMenu* extras = MainMenu->addMenu(de("Extras"));
    TiltTable1 = item(extras, "TiltTable1", "Tabelle kippen/drehen", &TImportPlanForm::TiltTable1Click);
    CellSplit1 = item(extras, "CellSplit1", "Zell-Aufzählungen zu Zeilen", &TImportPlanForm::CellSplit1Click);
    SaveSheetAs1 = item(extras, "SaveSheetAs1", "Tabelle speichern unter ...", &TImportPlanForm::SaveSheetAs1Click);
    QMenu* help = MainMenu->addMenu(de("Hilfe"));
    Help1 = item(help, "Help1", "Hilfe-Seite (Homepage)", &TImportPlanForm::Help1Click);
    Help1->setShortcut(Qt::Key_F1);
    // The window carries the action too, so that F1 does not hang on the menu alone.
    addAction(Help1);

    GridPopup = new QMenu(this);
    GridPopup->setObjectName(QStringLiteral("GridPopup"));
    CellContainsWhat1 = item(GridPopup, "CellContainsWhat1", "aktive Zelle enthält ... (Bereichsdefinition)",
                             &TImportPlanForm::CellContainsWhat1Click);
    ClearDefs2 =
        item(GridPopup, "ClearDefs2", "Alle Bereichsdefinitionen entfernen", &TImportPlanForm::ClearDefs1Click);
    CopyCell1 = item(GridPopup, "CopyCell1", "Zelle kopieren", &TImportPlanForm::CopyCell1Click);

    PISOpenDialog.filter = QStringLiteral("Definition|*.pis");
    PISOpenDialog.defaultExt = QStringLiteral("PIS");
    // Takes over the filter and the extension, so it has to follow them; the lines after it set
    // only what differs for saving.
    PISSaveDialog = PISOpenDialog;
    PISSaveDialog.kind = platform::FileDialogKind::Save;
    PISSaveDialog.overwritePrompt = true;
    SaveDialog1.kind = platform::FileDialogKind::Save;
    SaveDialog1.title = de("Speichern unter");
    // Offered as written: the writer makes xlsx, ods and csv, never the old binary format.
    SaveDialog1.filter = QStringLiteral("Excel (*.xlsx)|*.xlsx|OpenDocument (*.ods)|*.ods|CSV (*.csv)|*.csv");
    SaveDialog1.defaultExt = QStringLiteral("xlsx");
    SaveDialog1.overwritePrompt = true;
}

void TImportPlanForm::initKinds()
{
    // Read before clear() drops the selection. This lets a later run fetch the texts afresh and
    // keep the user's choice; on the first call the index is -1 and the first entry is taken.
    const int chosen = CylNameCombo->currentIndex();
    CylNameCombo->clear();
    // The place in this list, not the text number, becomes cylinderNaming in options(). The order
    // must therefore match the cases in TPlanImport: place 0 joins locking number and length,
    // place 3 takes the cylinder column alone, and place 5 makes no cylinders.
    for (int n : {8, 14, 15, 16, 25, 26})
        CylNameCombo->addItem(ImportPlanUnit::getText(n));
    CylNameCombo->setCurrentIndex(chosen > 0 ? chosen : 0);
}

void TImportPlanForm::resetAreas()
{
    m_analysis.resetAreas();
    ImportBtnPanel->setMaximumHeight(1);
}

void TImportPlanForm::resetWindow()
{
    WordWrapUnit::clearGrid(Grid);
    Grid->setColCount(2);
    Grid->setRowCount(40);
    m_cells.forget();
    m_analysis.matrix = TPlanRect{};
    m_analysis.firstDataRow = 0;
    m_analysis.firstMatrixCol = 0;
    setStep(0);
    // The systems come first, because refreshHouseCombo reads the chosen system and empties the
    // building list when there is none.
    fillKeysystemCombo();
    refreshHouseCombo();
    // Fetched at each reset; the kept window would otherwise go on showing the texts of its first
    // use.
    OpenDialog1.title = UnitMorvek100::getText(110);
    OpenDialog1.filter = ExcelUnit::spreadsheetOpenFilter(UnitMorvek100::getText(98), {}, {});
    // Off until analyseSheet reports that the areas needed were found.
    ImportBtn->setEnabled(false);
    OpenBtn->setFocus();
}

void TImportPlanForm::fillKeysystemCombo()
{
    UnitMorvek100Win::TListEntries list = UnitMorvek100Win::keySystemFilterList();
    // The first entry of the filter list is left out as soon as others follow it; a list of one
    // stays as it is.
    if (list.size() > 1)
        list.removeFirst();
    // Keeps the combo from being empty. The object 0 behind "-" makes refreshHouseCombo clear the
    // buildings.
    if (list.isEmpty())
        list.append({QStringLiteral("-"), 0});
    UnitMorvek100Win::fillComboKeepSelection(KeysystemCombo, list);
    if (KeysystemCombo->currentIndex() < 0)
        KeysystemCombo->setCurrentIndex(0);
}

void TImportPlanForm::refreshHouseCombo()
{
    const int64_t system = UnitMorvek100Win::comboObject(KeysystemCombo, KeysystemCombo->currentIndex());
    // The refill moves the current index about; with the signals blocked no listener sees the
    // states in between.
    const QSignalBlocker blocker(HouseCombo);
    if (system == 0) {
        HouseCombo->clear();
        return;
    }
    // The chosen building is read before the refill, so that it can be selected again.
    const int64_t chosen = UnitMorvek100Win::comboObject(HouseCombo, HouseCombo->currentIndex());
    UnitMorvek100Win::fillBuildingCombo(HouseCombo, chosen, 0);
    // Without a building column the rows take the building chosen here, so the first entry that
    // names one is preselected. With such a column, entry 0 is relabelled and stays the default,
    // leaving the choice to the table.
    if (m_analysis.kind(PlanKinds::Building) <= 0) {
        if (HouseCombo->currentIndex() <= 0 && HouseCombo->count() > 1)
            HouseCombo->setCurrentIndex(1);
    } else if (HouseCombo->count() > 0) {
        HouseCombo->setItemText(0, UnitMorvek100::getText(89));
        // Turns "nothing selected", index -1, into entry 0.
        if (HouseCombo->currentIndex() <= 0)
            HouseCombo->setCurrentIndex(0);
    }
}

void TImportPlanForm::setStep(int step)
{
    m_step = step;
    // The green shows where the user goes on: in the info panel at steps 0 and 1, in the options
    // panel at step 2.
    setPanelColour(InfoPanel, step < 2 ? StepColour : QColor());
    setPanelColour(ImportBtnPanel, step == 2 ? StepColour : QColor());
    // The options panel is opened and closed by its height limits and not by hiding it: at most 1
    // pixel before step 2, at least m_optionsHeight from then on.
    ImportBtnPanel->setMaximumHeight(step == 2 ? QWIDGETSIZE_MAX : 1);
    ImportBtnPanel->setMinimumHeight(step == 2 ? m_optionsHeight : 0);
    InfoLabel->setText(ImportPlanUnit::getText(step == 0 ? 4 : step == 1 ? 24 : 6));
    ContinueBtn->setVisible(step == 1);
}

void TImportPlanForm::repaintGrid()
{
    // update() only queues the repaint; pumping the messages lets the new colours appear before
    // the caller goes on.
    Grid->viewport()->update();
    platform::processMessagesGuarded();
}

void TImportPlanForm::analyseSheet()
{
    m_cells.forget();
    const bool success = m_analysis.analyse(m_cells, ImportPlanDefUnit::savedDefinitions());
    // A failed analysis still leads to step 1, with the import switched off. The user can then
    // define areas by hand in the grid's menu, which runs the analysis again.
    ImportBtn->setEnabled(success);
    // Has to follow the analysis, as the building list depends on whether a building column was
    // found.
    refreshHouseCombo();
    repaintGrid();
    setStep(1);
}

bool TImportPlanForm::loadSheet(const QString& fileName)
{
    platform::WaitPanel& wait = platform::waitPanel();
    wait.show(de("Bitte warten"), false);
    // Lets the wait panel paint itself before the reading keeps the program busy.
    platform::processMessagesGuarded();
    TReadExcel reader;
    if (!reader.open(fileName)) {
        // Taken away before the error box, so that the user is not told to wait while being asked
        // to answer.
        wait.hide();
        const QString why = ExcelUnit::refusalText(reader.lastError());
        MsgDlgUnit::showError(UnitMorvek100::getText(91) + QLatin1Char('\r') + fileName +
                              (why.isEmpty() ? QString() : QLatin1Char('\r') + why));
        return false;
    }
    Grid->beginUpdate();
    WordWrapUnit::clearGrid(Grid);
    Grid->setColCount(2);
    Grid->setRowCount(2);
    // The sheet starts at cell 1,1. Row 0 and column 0 are kept for the headings filled in below,
    // so sheet row 5 is also grid row 5.
    const bool copied = reader.toGrid(Grid, 1, 1, true);
    if (copied) {
        for (int c = 1; c < Grid->colCount(); ++c)
            Grid->setCell(c, 0, ExcelUnit::columnLetters(c));
        for (int r = 1; r < Grid->rowCount(); ++r)
            Grid->setCell(0, r, QString::number(r));
        WordWrapUnit::autoSizeGridColumns(Grid, false, 200);
    }
    Grid->endUpdate();
    // The old sheet has left the grid even when nothing was copied, so the cache goes before the
    // early return.
    m_cells.forget();
    wait.hide();
    if (!copied)
        return false;
    // Kept with the definitions, which are written at the end of the run; that is how the open
    // dialog finds the sheet again in a later session.
    ImportPlanDefUnit::ensureSavedDefinitions().lastSheetFile = fileName;
    analyseSheet();
    return true;
}

TPlanImportOptions TImportPlanForm::options() const
{
    TPlanImportOptions o;
    // An empty combo reports -1, which becomes the first way of naming.
    o.cylinderNaming = std::max(0, CylNameCombo->currentIndex());
    o.addKeyCounts = AddKeyCountsCheck->isChecked();
    o.ignoreZeroCount = IgnoreZeroCountCheck->isChecked();
    o.seekByPosition = SeekByPosCheck1->isChecked();
    o.informAboutNewItems = InformAboutNewItemsCheck1->isChecked();
    o.addToOldCount = AddImportCountToOldCountCheck->isChecked();
    o.wantDoubleDoors = WantDoubleDoors1->isChecked();
    o.multiCylsPerDoor = MultiCylsPerDoor1->isChecked();
    o.lockingSystem = UnitMorvek100Win::comboObject(KeysystemCombo, KeysystemCombo->currentIndex());
    // "-" and "laut Tabelle" name no building.
    o.defaultBuilding = UnitMorvek100Win::comboObject(HouseCombo, HouseCombo->currentIndex());
    return o;
}

void TImportPlanForm::OpenBtnClick()
{
    // Messages are processed while a sheet loads; a second click on this button must not start
    // another load in the middle of it.
    OpenBtn->setEnabled(false);
    OpenDialog1.kind = platform::FileDialogKind::Open;
    if (platform::dialogs().runFileDialog(OpenDialog1) && !OpenDialog1.fileName.isEmpty()) {
        platform::processMessagesGuarded();
        const QString name = OpenDialog1.fileName;
        // Offers the sheet's own folder and name for saving, with the ending changed:
        // "plan.v2.xls" becomes "plan.v2.xlsx", since completeBaseName cuts at the last dot only.
        if (loadSheet(name))
            BasicsWinUnit::presetSaveDialog(&SaveDialog1, QFileInfo(name).path() + QLatin1Char('/') +
                                                              QFileInfo(name).completeBaseName() +
                                                              QStringLiteral(".xlsx"));
    }
    OpenBtn->setEnabled(true);
}

void TImportPlanForm::ContinueBtnClick()
{
    // With a building column in the plan, entry 0 is put back. A building chosen by hand would
    // otherwise stand in for rows that name none.
    if (m_analysis.kind(PlanKinds::Building) > 0 && HouseCombo->count() > 0)
        HouseCombo->setCurrentIndex(0);
    setStep(2);
}

void TImportPlanForm::ImportBtnClick()
{
    // The import processes messages while it runs, so the whole window is locked against input
    // until it is done.
    setEnabled(false);
    ImportBtn->setEnabled(false);
    // The import must read what the grid holds now, not rows cached before the last change.
    m_cells.forget();
    TPlanImport import(m_cells, m_analysis, options());
    platform::WaitPanel& wait = platform::waitPanel();
    wait.show(de("Bitte warten"), false);
    const TPlanImport::Result result = import.run();
    // The panel goes before the message: the user reads that the file was processed with the work visibly done.
    wait.hide();
    if (result == TPlanImport::Result::Done)
        ImportUnit::showFileProcessedMessage();
    setEnabled(true);
    if (result == TPlanImport::Result::Done) {
        // The 1 is what runLockingPlanImport reports as a completed import.
        done(1);
        return;
    }
    // Reached when the import was refused, lacked a column or was not saved. The window stays
    // open, and another try is offered if the analysis had succeeded.
    ImportBtn->setEnabled(m_analysis.success);
}

void TImportPlanForm::CellContainsWhat1Click()
{
    // The definitions are an input of the analysis, so once the editor returns true the whole
    // sheet is analysed again.
    if (ImportPlanDefUnit::defForm()->editCell(Grid, Grid->col(), Grid->row()))
        analyseSheet();
}

void TImportPlanForm::CopyCell1Click()
{
    const QString text = Grid->cell(Grid->col(), Grid->row());
    // An empty cell leaves the clipboard's present contents alone.
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void TImportPlanForm::LoadDefs1Click()
{
    PISOpenDialog.kind = platform::FileDialogKind::Open;
    if (!platform::dialogs().runFileDialog(PISOpenDialog) || PISOpenDialog.fileName.isEmpty())
        return;
    TIndiDefList& list = ImportPlanDefUnit::ensureSavedDefinitions();
    const QString name = PISOpenDialog.fileName;
    if (!list.loadFromFile(name)) {
        MsgDlgUnit::showError(UnitMorvek100::getText(91));
        return;
    }
    // Noted only after a load that worked. It is part of the list, so it survives in the settings
    // file and presets the dialogs at the first run of a later session.
    list.lastDefinitionsFile = name;
    BasicsWinUnit::presetSaveDialog(&PISSaveDialog, name);
    analyseSheet();
}

void TImportPlanForm::SaveDefsAs1Click()
{
    if (!platform::dialogs().runFileDialog(PISSaveDialog) || PISSaveDialog.fileName.isEmpty())
        return;
    TIndiDefList& list = ImportPlanDefUnit::ensureSavedDefinitions();
    const QString name = PISSaveDialog.fileName;
    // The path belongs to the list being written. It is cleared first so that the exported file
    // does not name itself as the last file used, and set again once the save has worked.
    list.lastDefinitionsFile.clear();
    if (!list.saveToFile(name)) {
        MsgDlgUnit::showError(UnitMorvek100::getText(134));
        return;
    }
    list.lastDefinitionsFile = name;
    BasicsWinUnit::presetOpenDialog(&PISOpenDialog, name);
}

void TImportPlanForm::ClearDefs1Click()
{
    if (MsgDlgUnit::askYesCancel(ImportPlanUnit::getText(23)) != platform::drYes)
        return;
    // Without definitions, the new analysis shows only what it finds by itself.
    ImportPlanDefUnit::ensureSavedDefinitions().clear();
    analyseSheet();
}

void TImportPlanForm::TiltTable1Click()
{
    WordWrapUnit::tiltGrid(Grid, Grid->col(), Grid->row());
    WordWrapUnit::autoSizeGridColumns(Grid, false, 200);
    // The table's layout has changed, so the cached rows and the old areas are both void. They go
    // before the cells are classed anew and the matrix is looked for.
    m_cells.forget();
    resetAreas();
    m_analysis.classifyCells(m_cells);
    m_analysis.findMatrixArea(m_cells);
    repaintGrid();
}

void TImportPlanForm::CellSplit1Click()
{
    WordWrapUnit::splitKeyNumberCells(Grid, Grid->col());
    // The cells were changed in the grid, behind the cache's back.
    m_cells.forget();
}

void TImportPlanForm::SaveSheetAs1Click()
{
    if (!platform::dialogs().runFileDialog(SaveDialog1) || SaveDialog1.fileName.isEmpty())
        return;
    platform::processMessagesGuarded();
    // The 1, 1 is the same start loadSheet gives to toGrid, past the heading row and column it
    // fills itself.
    if (!ExcelUnit::saveGridToSpreadsheet(*Grid->model(), 1, 1, SaveDialog1.fileName, ExcelUnit::FormatByName))
        MsgDlgUnit::showError(UnitMorvek100::getText(134) + QLatin1Char('\r') + SaveDialog1.fileName);
}

void TImportPlanForm::Help1Click()
{
    QString base = UnitMorvek100::getText(67);
    // The base address may come with or without its final slash; either way one slash stands
    // before the page name.
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    UnitMorvek100Win::openInternetLink(base + ImportPlanUnit::getText(3));
}

void TImportPlanForm::changeEvent(QEvent* event)
{
    ImportUnit::minimizeProgramInstead(this, event);
    QDialog::changeEvent(event);
}

bool TImportPlanForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Grid->viewport() && event->type() == QEvent::MouseMove) {
        // The event carries viewport coordinates while cellAt is asked in those of the whole grid,
        // headings included.
        const QPoint pos = Grid->viewport()->mapTo(Grid, static_cast<QMouseEvent*>(event)->position().toPoint());
        int col = -1, row = -1;
        // Off the cells both indices become -1, so leaving the table counts as one change and the
        // hint is set anew for "no cell".
        if (!Grid->cellAt(pos, col, row))
            col = row = -1;
        // Moves come for nearly every pixel; the hint text is worked out only when the mouse
        // enters another cell.
        if (col != m_hintCol || row != m_hintRow) {
            m_hintCol = col;
            m_hintRow = row;
            MouseEvents().setHintText(Grid->viewport(),
                                      m_analysis.cellHintText(col, row, ImportPlanDefUnit::savedDefinitions()));
        }
    }
    // The move is just watched here, and the base class decides whether it goes on to the grid.
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- the entry

namespace ImportPlanUnit {

TImportPlanForm* importPlanForm()
{
    // Made on first use, or again after the window was destroyed, with the main window as parent.
    if (!formSlot())
        formSlot() = new TImportPlanForm(UnitMorvek100Win::mainForm());
    return formSlot();
}

void freeImportPlanForm()
{
    // Deleting null does nothing, and the QPointer in the slot clears itself, so a second call
    // does no harm.
    delete formSlot().data();
}

QString settingsFileName()
{
    const TMandantInfoRec mainClient;
    // While no client is current, a default-made record is asked for its folder instead.
    const auto& client = MandantUnit::currentClient();
    QString folder;
    MandantUnit::clientBaseFolder(folder, client ? &*client : &mainClient);
    return folder.isEmpty() ? QString() : folder + QStringLiteral("PlanImportSettings.pis");
}

bool runLockingPlanImport()
{
    if (!loadLockingPlanLanguage())
        return false;
    // Needed before the definitions are loaded, because the paths read from them preset this
    // window's dialogs.
    TImportPlanForm* form = importPlanForm();
    const QString settings = settingsFileName();
    // Runs at the first import of the session only; after that the list stays in memory and is not
    // read from the file again.
    if (!ImportPlanDefUnit::savedDefinitions()) {
        TIndiDefList& list = ImportPlanDefUnit::ensureSavedDefinitions();
        // The result is not looked at: when the load fails, the run goes on with the list as it
        // then stands.
        if (!settings.isEmpty())
            list.loadFromFile(settings);
        BasicsWinUnit::presetOpenDialog(&form->PISOpenDialog, list.lastDefinitionsFile);
        if (!list.lastDefinitionsFile.isEmpty())
            form->PISSaveDialog.initialDir = QFileInfo(list.lastDefinitionsFile).path();
        BasicsWinUnit::presetOpenDialog(&form->OpenDialog1, list.lastSheetFile);
    }
    form->resetWindow();
    form->initKinds();
    ImportUnit::maximizeWindow(form);
    const int result = form->exec();
    // Written whether the window was closed by an import or not, so definitions made by hand
    // outlive a cancelled run.
    if (!settings.isEmpty() && ImportPlanDefUnit::savedDefinitions())
        ImportPlanDefUnit::savedDefinitions()->saveToFile(settings);
    // The window is kept after closing, so the sheet is emptied here instead of staying in memory
    // until the next run.
    WordWrapUnit::clearGrid(form->Grid);
    form->resetAreas();
    return result == 1;
}

} // namespace ImportPlanUnit
