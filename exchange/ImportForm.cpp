/*
 * Runs the import window: a table file is loaded into m_table, its columns are assigned to fields,
 * and ImportUnit::runTable() checks or imports it. m_table and m_assigned hold the state while the
 * grid and GoodBox show it, so methods change the members and then call refreshAssignmentRow() or
 * showTable() and updateButtons(). prepare() has to come first, then the kind, because choosing
 * one clears the assignment, then the columns. The Import button opens only after a passed check,
 * and a new table, kind or assignment takes that pass back. The dialog for joining columns and the
 * functions that make, open and free the kept window follow.
 */
#include "exchange/ImportForm.h"

#include "exchange/ExcelUnit.h"
#include "foundation/BasicsUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "platform/Dialogs.h"
#include "platform/MessagePump.h"
#include "platform/WaitPanel.h"
#include "shell/BasicsWinUnit.h"
#include "shell/MorvekMain.h"
#include "shell/StringGrid.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "store/ListFieldsUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/UnitMorvek100/EventLogs.h"
#include "store/UnitMorvek100/LockingSystems.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/RecordLookups.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UserCommandUnit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QStandardItemModel>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString de(const char* german)
{
    return LngUnit::translateGerman(german);
}

// The cells a check or import used, drawn on light green; a row it refused on light red.
class TMarkedCellDelegate : public QStyledItemDelegate
{
public:
    TMarkedCellDelegate(TImportForm* form, TStringGrid* grid) : QStyledItemDelegate(grid), m_form(form), m_grid(grid) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The view's index leaves out the fixed rows while m_table counts them, so they are added:
        // with 2 fixed rows, index row 0 is table row 2.
        const int row = index.row() + m_grid->fixedRows();
        const bool refused = m_form->table().isRowRefused(row);
        // Cells without a mark keep the standard painting. The refusal is asked first, so a
        // refused row is red across its whole width even where cells are marked.
        if (!refused && !m_form->table().isMarked(index.column(), row)) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // This branch replaces the standard painting, so it must show the selection itself;
        // otherwise a selected row would lose its highlight in the marked cells.
        const bool selected = option.state & QStyle::State_Selected;
        const QColor mark = refused ? QColor(0xFF, 0xE0, 0xE0) : QColor(0xE0, 0xFF, 0xE0);
        painter->fillRect(option.rect, selected ? QColor(0x00, 0x00, 0xFF) : mark);
        painter->setPen(selected ? Qt::white : option.palette.color(QPalette::Text));
        const QString text = index.data(Qt::DisplayRole).toString();
        painter->drawText(option.rect.adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                          text);
    }

private:
    TImportForm* m_form;
    TStringGrid* m_grid;
};

// Returned by reference so that importForm() can store a new window in it. The QPointer turns null
// when the window is deleted, also when its parent deletes it, and the next importForm() then
// makes another.
QPointer<TImportForm>& formSlot()
{
    return BasicsWinUnit::keptWindow<TImportForm>();
}

// The kinds offered, in order; those with a class caption take it, the German word standing in before the
// class wordings are read.
struct TKindItem
{
    const char* text;
    int kind;
    bool classCaption;
};
const std::vector<TKindItem>& kindItems()
{
    // The position counts as well as the kind: the constructor fills TableContentCombo in this
    // order, and retranslate() looks up each caption by the combo index. Entry 0 with kind 0 is
    // the "nothing chosen" entry that selectKind() falls back to.
    static const std::vector<TKindItem> items = {{"Bitte wählen", 0, false},
                                                 {"Schlüssel", 4, true},
                                                 {"Personen", 5, false},
                                                 {"Türen", 3, true},
                                                 {"Gebäude", 2, true},
                                                 {"Zylinder", 6, true},
                                                 {"Schließgruppen", 7, false},
                                                 {"Schlüsselübergabe", 15, false},
                                                 {"Benutzer", 1, true},
                                                 {"Umbenennung", 65, false},
                                                 {"Schließfunktionen", 68, false}};
    return items;
}

// The record kinds a renaming takes.
const std::vector<TKindItem>& recordTypeItems()
{
    static const std::vector<TKindItem> items = {
        {"Schlüssel", 4, true}, {"Schließzylinder", 6, false},  {"Türen", 3, true},
        {"Personen", 5, false}, {"Schlüsselschränke", 8, true}, {"Gebäude", 2, true}};
    return items;
}

// A class caption that is empty or only blanks gives way to the translated German word. Trimming
// is for the test alone; a real caption is returned as it stands.
QString classCaption(int recordClass, const char* fallback)
{
    const QString caption = UnitMorvek100::getDefaultClassCaption(recordClass, true).text;
    return caption.trimmed().isEmpty() ? de(fallback) : caption;
}

QString itemCaption(const TKindItem& item)
{
    return item.classCaption ? classCaption(item.kind, item.text) : de(item.text);
}

// A column's entry in the lists: the field's caption, the repeat marker or "(ignorieren)".
QString columnCaption(const TField* field, bool marker)
{
    if (field)
        return ImportUnit::fieldCaptionOf(field);
    return ImportUnit::getText(marker ? 8 : 6);
}

} // namespace

// ---------------------------------------------------------------- the window

TImportForm::TImportForm(QWidget* parent) : QDialog(parent)
{
    // Builds the controls without texts, which retranslate() adds at the end and again after each
    // change of language. The data grid is not made here but by the first prepare(), so code that
    // may run earlier tests DataGrid for null.
    setObjectName(QStringLiteral("ImportForm"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    outer->setMenuBar(MainMenu);
    const auto action = [this](QMenu* menu, const char* name, bool checkable, bool checked) {
        QAction* a = menu->addAction(QString());
        a->setObjectName(QLatin1String(name));
        a->setCheckable(checkable);
        a->setChecked(checked);
        return a;
    };
    const auto menu = [this](const char* name) {
        QMenu* m = MainMenu->addMenu(QString());
        m->setObjectName(QLatin1String(name));
        return m;
    };
    FileMenu = menu("FileMenu");
    LoadTable1 = action(FileMenu, "LoadTable1", false, false);
    LoadProfile1 = action(FileMenu, "LoadProfile1", false, false);
    SaveProfile1 = action(FileMenu, "SaveProfile1", false, false);
    FileMenu->addSeparator();
    Close1 = action(FileMenu, "Close1", false, false);
    OptionsMenu = menu("OptionsMenu");
    CreateKeys1 = action(OptionsMenu, "CreateKeys1", true, true);
    CreatePersons1 = action(OptionsMenu, "CreatePersons1", true, true);
    CreateDoors1 = action(OptionsMenu, "CreateDoors1", true, true);
    CreateCylinders1 = action(OptionsMenu, "CreateCylinders1", true, true);
    CreateBuildings1 = action(OptionsMenu, "CreateBuildings1", true, true);
    CreateSystems1 = action(OptionsMenu, "CreateSystems1", true, false);
    OptionsMenu->addSeparator();
    RemoveUnlisted1 = action(OptionsMenu, "RemoveUnlisted1", true, false);
    FictitiousDate1 = action(OptionsMenu, "FictitiousDate1", true, false);
    OverwriteDoors1 = action(OptionsMenu, "OverwriteDoors1", true, false);
    ExtrasMenu = menu("ExtrasMenu");
    ConcatCells1 = action(ExtrasMenu, "ConcatCells1", false, false);
    HelpMenu = menu("HelpMenu");
    Help1 = action(HelpMenu, "Help1", false, false);
    Help1->setShortcut(QKeySequence(Qt::Key_F1));
    Help1->setEnabled(false);

    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("TopPanel"));
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(12, 8, 12, 8);

    // File panel.
    auto* filePanel = new QHBoxLayout;
    FnEd = new QLineEdit(top);
    FnEd->setObjectName(QStringLiteral("FnEd"));
    FnEd->setReadOnly(true);
    OpenBtn = new QPushButton(top);
    OpenBtn->setObjectName(QStringLiteral("OpenBtn"));
    filePanel->addWidget(OpenBtn);
    filePanel->addWidget(FnEd, 1);
    topLayout->addLayout(filePanel);

    // Column panel and heading panel side by side.
    auto* middle = new QHBoxLayout;
    auto* columns = new QGroupBox(top);
    columns->setObjectName(QStringLiteral("ColumnPanel"));
    auto* colGrid = new QGridLayout(columns);
    const auto label = [](QWidget* parent, const char* name) {
        auto* l = new QLabel(parent);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    ContentLabel = label(columns, "ContentLabel");
    TableContentCombo = new QComboBox(columns);
    TableContentCombo->setObjectName(QStringLiteral("TableContentCombo"));
    TableContentCombo->setMaxVisibleItems(30);
    ContentLabel->setBuddy(TableContentCombo);
    colGrid->addWidget(ContentLabel, 0, 0);
    colGrid->addWidget(TableContentCombo, 0, 1, 1, 3);
    StockLabel = label(columns, "StockLabel");
    GoodLabel = label(columns, "GoodLabel");
    colGrid->addWidget(StockLabel, 1, 0, 1, 2);
    colGrid->addWidget(GoodLabel, 1, 2, 1, 2);
    StockBox = new QListWidget(columns);
    StockBox->setObjectName(QStringLiteral("StockBox"));
    GoodBox = new QListWidget(columns);
    GoodBox->setObjectName(QStringLiteral("GoodBox"));
    // Rows set close together hide the dots of a capital umlaut under the row above ("Übergabeart").
    for (QListWidget* box : {StockBox, GoodBox})
        box->setSpacing(1);
    auto* moveButtons = new QVBoxLayout;
    AddBtn = new QPushButton(columns);
    AddBtn->setObjectName(QStringLiteral("AddBtn"));
    RemoveBtn = new QPushButton(columns);
    RemoveBtn->setObjectName(QStringLiteral("RemoveBtn"));
    moveButtons->addStretch(1);
    moveButtons->addWidget(AddBtn);
    moveButtons->addWidget(RemoveBtn);
    moveButtons->addStretch(1);
    auto* updown = new QVBoxLayout;
    UpBtn = new QToolButton(columns);
    UpBtn->setObjectName(QStringLiteral("UpBtn"));
    UpBtn->setArrowType(Qt::UpArrow);
    DownBtn = new QToolButton(columns);
    DownBtn->setObjectName(QStringLiteral("DownBtn"));
    DownBtn->setArrowType(Qt::DownArrow);
    updown->addWidget(UpBtn);
    updown->addWidget(DownBtn);
    updown->addStretch(1);
    colGrid->addWidget(StockBox, 2, 0);
    colGrid->addLayout(moveButtons, 2, 1);
    colGrid->addWidget(GoodBox, 2, 2);
    colGrid->addLayout(updown, 2, 3);
    colGrid->setColumnStretch(0, 1);
    colGrid->setColumnStretch(2, 1);
    middle->addWidget(columns, 3);

    auto* heading = new QGroupBox(top);
    heading->setObjectName(QStringLiteral("HeadingPanel"));
    auto* form = new QGridLayout(heading);
    HeadingCheck = new QCheckBox(heading);
    HeadingCheck->setObjectName(QStringLiteral("HeadingCheck"));
    HeadingCheck->setChecked(true);
    form->addWidget(HeadingCheck, 0, 0, 1, 2);
    const auto addRow = [&](int row, const char* labelName, QComboBox*& combo, const char* name) {
        QLabel* l = label(heading, labelName);
        combo = new QComboBox(heading);
        combo->setObjectName(QLatin1String(name));
        l->setBuddy(combo);
        form->addWidget(l, row, 0);
        form->addWidget(combo, row, 1);
        return l;
    };
    KeysystemLabel = addRow(1, "KeysystemLabel", KeysystemCombo, "KeysystemCombo");
    HouseLabel = addRow(2, "HouseLabel", HouseCombo, "HouseCombo");
    DateFormatLabel = addRow(3, "DateFormatLabel", DateFormatCombo, "DateFormatCombo");
    RecordTypeLabel = addRow(4, "RecordTypeLabel", RecordTypeCombo, "RecordTypeCombo");
    form->setColumnStretch(1, 1);
    form->setRowStretch(5, 1);
    middle->addWidget(heading, 2);
    topLayout->addLayout(middle);

    // Button panel.
    auto* buttons = new QHBoxLayout;
    CheckBtn = new QPushButton(top);
    CheckBtn->setObjectName(QStringLiteral("CheckBtn"));
    ImportBtn = new QPushButton(top);
    ImportBtn->setObjectName(QStringLiteral("ImportBtn"));
    CancelBtn = new QPushButton(top);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    buttons->addWidget(CheckBtn);
    buttons->addWidget(ImportBtn);
    buttons->addStretch(1);
    buttons->addWidget(CancelBtn);
    topLayout->addLayout(buttons);
    outer->addWidget(top);

    GridPanel = new QWidget(this);
    GridPanel->setObjectName(QStringLiteral("GridPanel"));
    auto* gridLayout = new QVBoxLayout(GridPanel);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(GridPanel, 1);

    // The kind number travels as the item's data and the text stays empty for now. Code that needs
    // the kind reads the data, so it does not depend on the language.
    for (const TKindItem& item : kindItems())
        TableContentCombo->addItem(QString(), item.kind);
    for (const TKindItem& item : recordTypeItems())
        RecordTypeCombo->addItem(QString(), item.kind);
    // No record kind is preselected for a renaming; until the user picks one, options() passes 0.
    // Label and combo show only while kind 65 is chosen.
    RecordTypeCombo->setCurrentIndex(-1);
    RecordTypeLabel->hide();
    RecordTypeCombo->hide();

    // activated comes from the user's choice only, not from setCurrentIndex(). Code that changes
    // the kind must therefore call TableContentComboChange() itself, as selectKind() does.
    connect(TableContentCombo, &QComboBox::activated, this, [this] { TableContentComboChange(); });
    connect(OpenBtn, &QPushButton::clicked, this, [this] { OpenBtnClick(); });
    connect(LoadTable1, &QAction::triggered, this, [this] { OpenBtnClick(); });
    connect(LoadProfile1, &QAction::triggered, this, [this] {
        platform::FileDialogRequest r;
        r.kind = platform::FileDialogKind::Open;
        r.filter = ImportUnit::getText(9) + QStringLiteral(" (.ipo)|*.ipo");
        r.defaultExt = QStringLiteral("ipo");
        r.initialDir = MorvekMain::programSettings().importPath;
        if (platform::dialogs().runFileDialog(r))
            ImportUnit::loadImportProfile(this, r.fileName, false, false);
    });
    connect(SaveProfile1, &QAction::triggered, this, [this] { ImportUnit::saveImportProfile(this); });
    connect(Close1, &QAction::triggered, this, [this] { reject(); });
    connect(ConcatCells1, &QAction::triggered, this, [this] { ConcatCellsClick(); });
    // The stock entry carries its field pointer as an integer and its marker flag beside it. The
    // entry is copied, not moved, so it stays in the stock and the same column can be assigned
    // again.
    connect(AddBtn, &QPushButton::clicked, this, [this] {
        if (QListWidgetItem* item = StockBox->currentItem()) {
            ImportUnit::TAssignedColumn c;
            c.caption = item->text();
            c.field = (reinterpret_cast<const TField*>(item->data(Qt::UserRole).value<quintptr>()));
            c.marker = item->data(Qt::UserRole + 1).toBool();
            addAssigned(c);
        }
    });
    // Goes through the button's click(), which does nothing while the button is disabled, so a
    // double click obeys the same rule as the button.
    connect(StockBox, &QListWidget::itemDoubleClicked, AddBtn, &QPushButton::click);
    connect(StockBox, &QListWidget::currentRowChanged, this, [this] { updateButtons(); });
    connect(RemoveBtn, &QPushButton::clicked, this, [this] { removeAssigned(GoodBox->currentRow()); });
    connect(GoodBox, &QListWidget::itemDoubleClicked, RemoveBtn, &QPushButton::click);
    connect(GoodBox, &QListWidget::currentRowChanged, this, [this] { updateButtons(); });
    connect(UpBtn, &QToolButton::clicked, this, [this] { moveAssigned(true); });
    connect(DownBtn, &QToolButton::clicked, this, [this] { moveAssigned(false); });
    connect(HeadingCheck, &QCheckBox::toggled, this, [this](bool on) {
        // The table has the assignment row above the file's lines, so one row is fixed without
        // headings and two with them. The grid may hold fewer rows than that: a new one has a
        // single row, and then only 1 is fixed.
        m_table.setFixedRows(on ? 2 : 1);
        if (DataGrid)
            DataGrid->setFixedRows(std::min(m_table.fixedRows(), DataGrid->rowCount()));
    });
    // Refills the buildings for the chosen locking system. Id 0 on top stands for no choice; then
    // follow the buildings of that system, or of all systems when the system is 0, without those
    // hidden from the user and sorted by name regardless of case. The building chosen before is
    // remembered and selected again if it is still listed, otherwise the top entry.
    connect(KeysystemCombo, &QComboBox::activated, this, [this] {
        const int64_t house = comboId(HouseCombo);
        HouseCombo->clear();
        HouseCombo->addItem(UnitMorvek100::getText(89), QVariant::fromValue<qint64>(0));
        TMiniDB* db = UnitMorvek100::mainDB();
        const int64_t system = comboId(KeysystemCombo);
        if (db) {
            TItemList ids;
            db->getActiveIdsOfClass(RecordClass::Building, &ids);
            QList<std::pair<QString, int64_t>> buildings;
            for (int64_t id : ids.ids())
                if ((system == 0 || db->getKeySystemId(id) == system) && !UnitMorvek100::isHiddenFromUser(id))
                    buildings.append({QString::fromUtf8(db->getCachedName(id)), id});
            std::sort(buildings.begin(), buildings.end(),
                      [](const auto& a, const auto& b) { return a.first.compare(b.first, Qt::CaseInsensitive) < 0; });
            for (const auto& [name, id] : buildings)
                HouseCombo->addItem(name, QVariant::fromValue<qint64>(id));
        }
        selectCombo(HouseCombo, house);
    });
    connect(CheckBtn, &QPushButton::clicked, this, [this] {
        // run() has already refreshed the buttons, but before the pass was noted here, so they are
        // refreshed again; without that the Import button would stay disabled after the first
        // passed check.
        if (run(true, false)) {
            m_checkPassed = true;
            updateButtons();
        }
    });
    // A refused run keeps the table and its assignment for the next press.
    connect(ImportBtn, &QPushButton::clicked, this, [this] {
        UserCommandUnit::carryOut(ImportBtn->text(), true, [this] {
            if (run(false, false))
                accept();
        });
    });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
    GoodBox->installEventFilter(this);
    StockBox->installEventFilter(this);
    // Comes after all controls are made, because it writes to them through their pointers.
    retranslate();
    resize(980, 680);
}

void TImportForm::retranslate()
{
    setWindowTitle(de(" Tabelle importieren"));
    const std::pair<QMenu*, const char*> menus[] = {
        {FileMenu, "Datei"}, {OptionsMenu, "Optionen"}, {ExtrasMenu, "Extras"}, {HelpMenu, "Hilfe"}};
    for (const auto& [m, text] : menus)
        m->setTitle(de(text));
    const std::pair<QAction*, const char*> actions[] = {
        {LoadTable1, "Tabelle laden ..."},
        {LoadProfile1, "Felder-Zuordnung laden ..."},
        {SaveProfile1, "Felder-Zuordnung speichern unter ..."},
        {Close1, "Fenster schließen"},
        {CreateKeys1, "Schlüssel erzeugen"},
        {CreatePersons1, "Personen erzeugen"},
        {CreateDoors1, "Türen erzeugen"},
        {CreateCylinders1, "Zylinder erzeugen"},
        {CreateBuildings1, "Gebäude erzeugen"},
        {CreateSystems1, "Schließanlagen erzeugen"},
        {RemoveUnlisted1, "gespeicherte Personen löschen, falls nicht in Import-Liste enthalten"},
        {FictitiousDate1, "bei Bedarf als Übergabe-Datum den 01.01.2000 nehmen"},
        {OverwriteDoors1, "vorhandene Türen überschreiben, die keinem Gebäude zugeordnet sind"},
        {ConcatCells1, "Tabellenzellen verbinden ..."},
        {Help1, "Hilfe"}};
    for (const auto& [a, text] : actions)
        a->setText(de(text));
    const std::pair<QAbstractButton*, const char*> buttons[] = {
        {OpenBtn, "Datei öffnen"},  {AddBtn, "hinzufügen >"},
        {RemoveBtn, "< entfernen"}, {HeadingCheck, "die 1. Zeile in der Datei enthält Überschriften"},
        {CheckBtn, "Prüfen"},       {ImportBtn, "Import ausführen"},
        {CancelBtn, "Abbrechen"}};
    for (const auto& [b, text] : buttons)
        b->setText(de(text));
    const std::pair<QLabel*, const char*> labels[] = {{ContentLabel, "Inhalt der Tabelle:"},
                                                      {StockLabel, "Auswahl möglicher Spalten"},
                                                      {GoodLabel, "Spalten:"},
                                                      {KeysystemLabel, "Schließanlage"},
                                                      {HouseLabel, "Gebäude"},
                                                      {DateFormatLabel, "Datumsformat"},
                                                      {RecordTypeLabel, "Datensatzart"}};
    for (const auto& [l, text] : labels)
        l->setText(de(text));
    // Some tooltips are copied from texts set just above, so these lines must follow the loops
    // over the actions and buttons.
    OpenBtn->setToolTip(LoadTable1->text());
    AddBtn->setToolTip(de("Spalte hinzufügen"));
    RemoveBtn->setToolTip(de("Spalte entfernen"));
    UpBtn->setToolTip(de("Reihenfolge ändern"));
    DownBtn->setToolTip(UpBtn->toolTip());
    HouseCombo->setToolTip(de("nur Türen am gewählten Gebäude zeigen"));
    CancelBtn->setToolTip(de("Fenster schließen"));
    // Caption and entry are matched by index alone, here and in the next loop; both combos must
    // keep the order and length of their lists.
    for (int i = 0; i < TableContentCombo->count(); ++i)
        TableContentCombo->setItemText(i, itemCaption(kindItems().at(static_cast<size_t>(i))));
    for (int i = 0; i < RecordTypeCombo->count(); ++i)
        RecordTypeCombo->setItemText(i, itemCaption(recordTypeItems().at(static_cast<size_t>(i))));
    // "laut Tabelle" heads both lists once they are filled.
    for (QComboBox* combo : {KeysystemCombo, HouseCombo})
        if (combo->count() > 0 && combo->itemData(0).toLongLong() == 0)
            combo->setItemText(0, UnitMorvek100::getText(89));
    // Captions are made anew from the field pointer and marker kept in each item, since the shown
    // text is in the previous language and cannot serve as a source.
    for (int i = 0; i < StockBox->count(); ++i) {
        QListWidgetItem* item = StockBox->item(i);
        item->setText(columnCaption(reinterpret_cast<const TField*>(item->data(Qt::UserRole).value<quintptr>()),
                                    item->data(Qt::UserRole + 1).toBool()));
    }
    // Without assigned columns there is no caption to renew in GoodBox or in the grid's assignment
    // row, so the grid need not be rebuilt.
    if (m_assigned.empty())
        return;
    for (size_t i = 0; i < m_assigned.size(); ++i) {
        // Entry i of m_assigned belongs to row i of GoodBox. The caption is renewed in the member
        // as well, because refreshAssignmentRow() passes m_assigned on to the table.
        ImportUnit::TAssignedColumn& c = m_assigned[i];
        c.caption = columnCaption(c.field, c.marker);
        if (QListWidgetItem* item = GoodBox->item(static_cast<int>(i)))
            item->setText(c.caption);
    }
    refreshAssignmentRow();
}

// Delete in the assigned list and Enter in the stock list work like the Remove and Add buttons.
// Returning true ends the key there; an Enter passed on could reach the dialog and press its
// default button.
bool TImportForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (watched == GoodBox && key == Qt::Key_Delete) {
            RemoveBtn->click();
            return true;
        }
        if (watched == StockBox && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            AddBtn->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

TImportForm::~TImportForm() = default;

// 0 both for the "nothing chosen" entry and for no current entry, because an invalid variant
// converts to 0. Callers therefore test for kinds of at least 1.
int TImportForm::kind() const
{
    return TableContentCombo->currentData().toInt();
}

// No current entry counts as id 0, the same as the top entry of the system and building lists.
int64_t TImportForm::comboId(const QComboBox* combo) const
{
    return combo->currentIndex() < 0 ? 0 : combo->currentData().toLongLong();
}

// Selects the entry with that id. If it is gone, the first entry is taken, and an empty list gets
// no selection. The combo's activated signal is not sent, so a caller that needs its handler must
// trigger it.
void TImportForm::selectCombo(QComboBox* combo, int64_t id)
{
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemData(i).toLongLong() == id) {
            combo->setCurrentIndex(i);
            return;
        }
    combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
}

// Makes the window ready for an opening. The grid is made on the first call only; the locking
// systems are read anew each time, while the date formats are filled once so that the user's
// choice lasts as long as the window.
void TImportForm::prepare(bool quiet)
{
    Q_UNUSED(quiet);
    if (!DataGrid) {
        DataGrid = new TStringGrid(GridPanel);
        DataGrid->setObjectName(QStringLiteral("DataGrid"));
        DataGrid->setFixedCols(0);
        DataGrid->setColCount(1);
        DataGrid->setRowCount(1);
        DataGrid->setFixedRows(1);
        DataGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
        // The delegate reads the marks from m_table when it paints, so no colours are stored in
        // the grid.
        DataGrid->setItemDelegate(new TMarkedCellDelegate(this, DataGrid));
        GridPanel->layout()->addWidget(DataGrid);
        // Lets the table move the grid's current row without knowing the window.
        m_table.rowSelected = [this](int row) {
            if (DataGrid)
                DataGrid->setRow(row);
        };
    }
    // Locking systems: "laut Tabelle" first.
    const bool wasEmpty = KeysystemCombo->count() == 0;
    const int64_t system = comboId(KeysystemCombo);
    KeysystemCombo->clear();
    KeysystemCombo->addItem(UnitMorvek100::getText(89), QVariant::fromValue<qint64>(0));
    UnitMorvek100::TNamedItems systems;
    UnitMorvek100::fillLockingSystemPicker(systems, false);
    // Entries without an object are left out, because the entry with id 0 already stands on top.
    for (const auto& s : systems)
        if (s.object != 0)
            KeysystemCombo->addItem(s.text, QVariant::fromValue<qint64>(s.object));
    selectCombo(KeysystemCombo, wasEmpty ? 0 : system);
    // selectCombo() does not send activated, so it is sent by hand: its handler fills the
    // buildings to match the system. Without it HouseCombo would stay empty on the first opening
    // and show an old list later.
    emit KeysystemCombo->activated(KeysystemCombo->currentIndex());
    if (DateFormatCombo->count() == 0) {
        QStringList formats;
        ParamsUnit::listDateFormats(formats);
        DateFormatCombo->addItems(formats);
        // Preselects the second format for US English and the first one for other languages.
        DateFormatCombo->setCurrentIndex(LngUnit::getCurrentLangId() == langUsEnglish ? 1 : 0);
    }
    m_table.setFixedRows(HeadingCheck->isChecked() ? 2 : 1);
    // An opening begins without a passed check and with both run buttons off. The Open button is
    // bold and has the focus as the first step; loadTableWith() takes the bold away once a table
    // is there.
    m_checkPassed = false;
    CheckBtn->setEnabled(false);
    ImportBtn->setEnabled(false);
    QFont bold = OpenBtn->font();
    bold.setBold(true);
    OpenBtn->setFont(bold);
    OpenBtn->setFocus();
}

bool TImportForm::loadTable(const QString& fileName, bool quiet)
{
    return loadTableWith(fileName, quiet, [&](TReadExcel& reader) { return reader.open(fileName); });
}

bool TImportForm::loadTable(QFile& file, const QString& fileName, bool quiet)
{
    return loadTableWith(fileName, quiet, [&](TReadExcel& reader) { return reader.open(file, fileName); });
}

// Common part of both loadTable() overloads, which differ only in how the reader opens the file.
// When opening fails, the table loaded before, its file name and the check result stay as they
// were.
bool TImportForm::loadTableWith(const QString& fileName, bool quiet, const std::function<bool(TReadExcel&)>& open)
{
    platform::WaitPanel& wait = platform::waitPanel();
    wait.show(de("Bitte warten"), false);
    TReadExcel reader;
    const bool opened = open(reader);
    if (!opened) {
        wait.hide();
        // A quiet run only logs the failure. Otherwise the message names the file and adds the
        // reason if refusalText() has one for the user.
        if (quiet) {
            UnitMorvek100::logFileNotLoaded(fileName);
        } else {
            const QString tooLarge = ExcelUnit::refusalText(reader.lastError());
            MsgDlgUnit::showError(UnitMorvek100::getText(91) + QLatin1Char('\n') + fileName +
                                  (tooLarge.isEmpty() ? QString() : QStringLiteral("\n\n") + tooLarge));
        }
        return false;
    }
    // The sheet must be taken over before reader.close() frees it. The fixed rows are set again
    // from the heading box after the load.
    m_table.loadSheet(*reader.sheet());
    m_table.setFixedRows(HeadingCheck->isChecked() ? 2 : 1);
    reader.close();
    FnEd->setText(fileName);
    m_checkPassed = false;
    // The columns assigned so far are kept and written above the new table, so the columns can be
    // assigned before or after the file is loaded.
    refreshAssignmentRow();
    wait.hide();
    QFont font = OpenBtn->font();
    font.setBold(false);
    OpenBtn->setFont(font);
    CancelBtn->setAutoDefault(false);
    updateButtons();
    // Moves to the first line below the fixed rows; a table with nothing but fixed rows leaves the
    // selection alone.
    if (DataGrid && DataGrid->rowCount() > DataGrid->fixedRows())
        DataGrid->setRow(DataGrid->fixedRows());
    return true;
}

// Rebuilds the whole grid from m_table. Before the first prepare() there is no grid and nothing to
// do.
void TImportForm::showTable()
{
    if (!DataGrid)
        return;
    DataGrid->beginUpdate();
    // The fixed rows are released before the size changes and set again afterwards, at most as
    // many as there are rows, so their number does not exceed the row count in between. An empty
    // table still shows one cell.
    DataGrid->setFixedRows(0);
    DataGrid->setColCount(std::max(1, m_table.colCount()));
    DataGrid->setRowCount(std::max(1, m_table.rowCount()));
    QStringList texts;
    for (int r = 0; r < m_table.rowCount(); ++r) {
        texts.clear();
        for (int c = 0; c < m_table.colCount(); ++c)
            texts << m_table.cell(c, r);
        DataGrid->setCells(r, 0, texts);
    }
    DataGrid->setFixedRows(std::min(m_table.fixedRows(), DataGrid->rowCount()));
    DataGrid->endUpdate();
    // Columns as wide as their widest text, at most 300 pixels; only the first rows are measured.
    const QFontMetrics fm(DataGrid->font());
    for (int c = 0; c < m_table.colCount(); ++c) {
        // Starts at 40 pixels as the least width and gives each text 12 pixels of room: a widest
        // text of 100 pixels makes 112, one of 400 is cut to 300. Texts below the first 200 rows
        // do not widen the column.
        int width = 40;
        for (int r = 0; r < std::min(m_table.rowCount(), 200); ++r)
            width = std::max(width, fm.horizontalAdvance(m_table.cell(c, r)) + 12);
        DataGrid->setColWidth(c, std::min(width, 300));
    }
}

// The table takes the captions first and the grid is then filled from it. In the other order the
// grid would show the previous assignment.
void TImportForm::refreshAssignmentRow()
{
    m_table.refreshAssignment(m_assigned);
    showTable();
}

// Ignored columns and the repeat marker have no field, so they match no id.
bool TImportForm::isFieldAssigned(int fieldId) const
{
    for (const auto& a : m_assigned)
        if (a.field && a.field->id == fieldId)
            return true;
    return false;
}

// Sets the buttons from the current state alone, so it can be called after any change. Check needs
// an assigned column and a table; Import needs a passed check besides. Check is bold as the next
// step while it is enabled and not yet passed.
void TImportForm::updateButtons()
{
    AddBtn->setEnabled(StockBox->currentRow() >= 0);
    const bool selected = GoodBox->currentRow() >= 0;
    RemoveBtn->setEnabled(selected && !m_assigned.empty());
    UpBtn->setEnabled(selected);
    DownBtn->setEnabled(selected);
    CheckBtn->setEnabled(!m_assigned.empty() && hasTable());
    QFont font = CheckBtn->font();
    font.setBold(CheckBtn->isEnabled() && !m_checkPassed);
    CheckBtn->setFont(font);
    ImportBtn->setEnabled(m_checkPassed && !m_assigned.empty() && hasTable());
}

void TImportForm::offerKinds()
{
    // The kept window serves whoever logs in next: each opening offers the kinds by the rights of the user.
    auto* model = qobject_cast<QStandardItemModel*>(TableContentCombo->model());
    // Starts at 1 so that the "nothing chosen" entry always stays selectable.
    for (int i = 1; model && i < TableContentCombo->count(); ++i)
        if (QStandardItem* item = model->item(i))
            item->setEnabled(ImportUnit::offersKind(TableContentCombo->itemData(i).toInt()));
    // The window may still show the kind of an earlier opening. If that kind is not offered to the
    // present user, the choice goes back to entry 0, which clears the assigned columns too.
    if (kind() > 0 && !ImportUnit::offersKind(kind()))
        selectKind(0);
}

// Choosing a kind clears the assignment even if that kind was already shown, so columns must be
// filled in afterwards. A kind not in the list ends at entry 0.
void TImportForm::selectKind(int kind)
{
    for (int i = 0; i < TableContentCombo->count(); ++i)
        if (TableContentCombo->itemData(i).toInt() == kind) {
            TableContentCombo->setCurrentIndex(i);
            TableContentComboChange();
            return;
        }
    TableContentCombo->setCurrentIndex(0);
    TableContentComboChange();
}

void TImportForm::TableContentComboChange()
{
    // Fields belong to one kind, so the columns assigned for the previous kind cannot be kept and
    // both lists start empty.
    m_assigned.clear();
    GoodBox->clear();
    StockBox->clear();
    const int k = kind();
    RecordTypeLabel->setVisible(k == 65);
    RecordTypeCombo->setVisible(k == 65);
    if (k >= 1 && k <= 255) {
        const TFields& fields = Fields();
        const auto addStock = [this](const QString& text, const TField* field, bool marker) {
            auto* item = new QListWidgetItem(text, StockBox);
            // The pointer is stored as an integer for the variant. The item does not own the
            // field, which belongs to the list behind Fields().
            item->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(field)));
            item->setData(Qt::UserRole + 1, marker);
        };
        // Index 0 is passed over, as in prepareImportWindow(), where a list counts as loaded only
        // with more than one entry. Offered are the fields of the chosen kind that are not
        // obsolete.
        for (int i = 1; i < fields.count(); ++i) {
            const TField* f = fields.at(i);
            if (f && f->classNo == k && !f->obsolete)
                addStock(columnCaption(f, false), f, false);
        }
        // The "ignore" entry is there for every kind, so that a column of the file can be skipped
        // without shifting the ones after it. Only kind 15 also offers the repeat marker.
        addStock(columnCaption(nullptr, false), nullptr, false);
        if (k == 15)
            addStock(columnCaption(nullptr, true), nullptr, true);
    }
    m_checkPassed = false;
    refreshAssignmentRow();
    updateButtons();
}

// The vector and the list on screen grow together, which keeps their indexes equal; removing,
// moving and translating rely on that.
void TImportForm::addAssigned(const ImportUnit::TAssignedColumn& column)
{
    m_assigned.push_back(column);
    GoodBox->addItem(column.caption);
    m_checkPassed = false;
    refreshAssignmentRow();
    updateButtons();
}

void TImportForm::removeAssigned(int index)
{
    // Also catches the -1 that currentRow() gives when nothing is selected.
    if (index < 0 || index >= static_cast<int>(m_assigned.size()))
        return;
    m_assigned.erase(m_assigned.begin() + index);
    // takeItem() hands the item over to the caller, so it must be deleted here.
    delete GoodBox->takeItem(index);
    m_checkPassed = false;
    refreshAssignmentRow();
    updateButtons();
}

// Swaps the selected column with its neighbour: row 2 moved up gives i = 2 and j = 1. At the top,
// at the bottom or without a selection nothing happens, and a check already passed stays valid.
void TImportForm::moveAssigned(bool up)
{
    const int i = GoodBox->currentRow();
    const int j = up ? i - 1 : i + 1;
    if (i < 0 || j < 0 || j >= static_cast<int>(m_assigned.size()))
        return;
    std::swap(m_assigned[static_cast<size_t>(i)], m_assigned[static_cast<size_t>(j)]);
    // The items stay in place and only their texts change over. The selection then follows the
    // column to row j, so repeated clicks carry it on.
    const QString a = GoodBox->item(i)->text();
    GoodBox->item(i)->setText(GoodBox->item(j)->text());
    GoodBox->item(j)->setText(a);
    GoodBox->setCurrentRow(j);
    m_checkPassed = false;
    refreshAssignmentRow();
    updateButtons();
}

// Takes field ids separated by semicolons, one for each column in order: "191;195;1002" assigns
// three columns. They are added after those already assigned, so a caller who wants just these
// must clear the list first, for example through selectKind(). Empty parts are skipped. Table and
// buttons are refreshed once at the end, not for each column.
void TImportForm::fillAssignmentFromIds(const QString& ids)
{
    for (const QString& item : ids.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const ImportUnit::TAssignedColumn c = ImportUnit::assignedColumnOfId(item.trimmed().toInt());
        m_assigned.push_back(c);
        GoodBox->addItem(c.caption);
    }
    m_checkPassed = false;
    refreshAssignmentRow();
    updateButtons();
}

// Drops the loaded table and its name but leaves the kind, the assigned columns and the options as
// they are. Clearing the pass keeps the next table from being imported on the strength of this
// one's check.
void TImportForm::dropTable()
{
    m_table.clear();
    m_table.resize(0, 1);
    FnEd->clear();
    m_checkPassed = false;
    showTable();
    updateButtons();
}

// Collects the window's settings into one value, so the run works from what was set at its start
// and does not ask the controls.
ImportUnit::TImportOptions TImportForm::options(bool checkOnly, bool quiet) const
{
    ImportUnit::TImportOptions o;
    o.kind = kind();
    // The record class counts only for a renaming (kind 65) with an entry chosen; otherwise it is
    // 0.
    o.renameClass = o.kind == 65 && RecordTypeCombo->currentIndex() >= 0 ? RecordTypeCombo->currentData().toInt() : 0;
    o.checkOnly = checkOnly;
    o.quiet = quiet;
    o.createKeys = CreateKeys1->isChecked();
    o.createPersons = CreatePersons1->isChecked();
    o.createDoors = CreateDoors1->isChecked();
    o.createCylinders = CreateCylinders1->isChecked();
    o.createBuildings = CreateBuildings1->isChecked();
    o.createSystems = CreateSystems1->isChecked();
    o.removeUnlistedPersons = RemoveUnlisted1->isChecked();
    o.fictitiousDate2000 = FictitiousDate1->isChecked();
    o.overwriteUnassignedDoors = OverwriteDoors1->isChecked();
    // The id is 0 when the list stands on its top entry, "laut Tabelle"; the same holds for the
    // building.
    o.systemId = static_cast<int32_t>(comboId(KeysystemCombo));
    o.buildingId = comboId(HouseCombo);
    o.dateFormat = DateFormatCombo->currentText();
    return o;
}

bool TImportForm::run(bool checkOnly, bool quiet)
{
    if (kind() < 1)
        return false;
    // The window's controls rest while the run works: the run keeps the window painting, and a column removed
    // or a kind chosen meanwhile would change the table and the assignment under it. Cancel is the wait panel's.
    QList<QWidget*> disabled;
    for (QWidget* w : std::initializer_list<QWidget*>{
             MainMenu, OpenBtn, CheckBtn, ImportBtn, GoodBox, StockBox, TableContentCombo, AddBtn, RemoveBtn, UpBtn,
             DownBtn, HeadingCheck, KeysystemCombo, HouseCombo, DateFormatCombo, RecordTypeCombo, CancelBtn})
        if (w && w->isEnabled()) {
            w->setEnabled(false);
            disabled << w;
        }
    const bool done = ImportUnit::runTable(m_table, m_assigned, options(checkOnly, quiet));
    // The noted controls come back first and updateButtons() runs at the end, because the run may
    // have changed what the buttons depend on.
    for (QWidget* w : disabled)
        w->setEnabled(true);
    // Only a finished import clears the record kind and refreshes the program's pages; a check
    // leaves both alone.
    if (!checkOnly && done) {
        RecordTypeCombo->setCurrentIndex(-1);
        UnitMorvek100Win::refreshAllPages(kind() == 15);
    }
    // The marks of used and refused cells are kept in m_table and not in the grid's cells, so the
    // grid cannot notice that they changed and must be told to repaint.
    if (DataGrid)
        DataGrid->viewport()->update();
    updateButtons();
    return done;
}

void TImportForm::OpenBtnClick()
{
    // Asks before a loaded table is replaced; any answer but yes keeps it.
    if (hasTable() && MsgDlgUnit::askYesCancel(ImportUnit::getText(5)) != platform::drYes)
        return;
    platform::FileDialogRequest r;
    r.kind = platform::FileDialogKind::Open;
    r.title = UnitMorvek100::getText(110);
    r.filter = ExcelUnit::spreadsheetOpenFilter(
        UnitMorvek100::getText(98), ImportUnit::getText(9) + QStringLiteral(" (.ipo)"), QStringLiteral("*.ipo"));
    r.initialDir = MorvekMain::programSettings().importPath;
    if (!platform::dialogs().runFileDialog(r))
        return;
    // One dialog opens tables as well as saved column assignments, so the suffix decides. An .ipo
    // file goes to the profile loader and anything else is tried as a table.
    if (QFileInfo(r.fileName).suffix().toLower() == QLatin1String("ipo"))
        ImportUnit::loadImportProfile(this, r.fileName, false, false);
    else
        loadTable(r.fileName, false);
}

// Joins each cell of column col with its right neighbour and writes the result into col; the
// neighbour keeps its text. The mode numbers are those of TConcatCellsForm::mode(): "Door" and
// "12" give "Door 12" for 0, "Door, 12" for 1 and "Door [12]" for 2. The last column has no
// neighbour and is refused.
void TImportForm::concatCells(int col, int mode)
{
    if (col < 0 || col + 1 >= m_table.colCount())
        return;
    // Rows 1 to 32000 of the sheet: the file's second line on.
    const int last = std::min(m_table.rowCount() - 1, 32001);
    for (int r = 2; r <= last; ++r) {
        const QString second = BasicsUnit::trimBlanks(m_table.cell(col + 1, r));
        // Without a second text the first cell is left as it is; joining would add a bare comma or
        // empty brackets.
        if (second.isEmpty())
            continue;
        const QString first = BasicsUnit::trimBlanks(m_table.cell(col, r));
        QString joined;
        if (mode == 0)
            joined = first + QLatin1Char(' ') + second;
        else if (mode == 1)
            joined = first + QStringLiteral(", ") + second;
        else
            joined = first + QStringLiteral(" [") + second + QLatin1Char(']');
        // Trimming removes the separator's blank when the first cell was empty, so " [12]" becomes
        // "[12]"; then the one leading blank is put in front.
        m_table.setCell(col, r, BasicsUnit::withLeadingBlank(joined.trimmed()));
    }
    m_checkPassed = false;
    showTable();
    updateButtons();
}

void TImportForm::ConcatCellsClick()
{
    // Kept between uses, so the last choices are still set. The dialog is a child of this window
    // and goes with it; the QPointer is then null, and the next window gets a dialog of its own.
    static QPointer<TConcatCellsForm> dialog;
    if (!dialog)
        dialog = new TConcatCellsForm(this);
    // The combo's index is passed on as the zero-based column. The dialog does not know the
    // table's width, so concatCells() refuses a column that is not there.
    if (dialog->exec() == QDialog::Accepted)
        concatCells(dialog->ColumnCombo->currentIndex(), dialog->mode());
}

void TImportForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    ImportUnit::minimizeProgramInstead(this, event);
    QDialog::changeEvent(event);
}

// Moves the window to the main window's screen before maximizing it, so that it fills that screen
// when there are several. Without a main window it stays on its own.
void ImportUnit::maximizeWindow(QWidget* window)
{
    QWidget* main = UnitMorvek100Win::mainForm();
    if (QScreen* screen = main ? main->screen() : window->screen())
        window->setGeometry(screen->availableGeometry());
    window->setWindowState(window->windowState() | Qt::WindowMaximized);
}

// Takes back the minimizing of this window and minimizes the main window in its place. Clearing
// the state sends another state event, but the window is no longer minimized then, so the first
// test ends it there.
void ImportUnit::minimizeProgramInstead(QWidget* window, QEvent* event)
{
    if (event->type() != QEvent::WindowStateChange || !window->isMinimized())
        return;
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    if (QWidget* main = UnitMorvek100Win::mainForm())
        main->showMinimized();
}

// ---------------------------------------------------------------- the join dialog

TConcatCellsForm::TConcatCellsForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ConcatCellsForm"));
    auto* layout = new QGridLayout(this);
    ColumnLabel = new QLabel(this);
    ColumnLabel->setObjectName(QStringLiteral("ColumnLabel"));
    layout->addWidget(ColumnLabel, 0, 0);
    ColumnCombo = new QComboBox(this);
    ColumnCombo->setObjectName(QStringLiteral("ColumnCombo"));
    // Offers the first 25 columns. Number i stands at index i - 1, so the index is the zero-based
    // column that concatCells() takes.
    for (int i = 1; i <= 25; ++i)
        ColumnCombo->addItem(ExcelUnit::columnLetters(i));
    ColumnCombo->setCurrentIndex(0);
    layout->addWidget(ColumnCombo, 0, 1);
    NextLabel = new QLabel(this);
    NextLabel->setObjectName(QStringLiteral("NextLabel"));
    layout->addWidget(NextLabel, 0, 2);
    BlankRadio = new QRadioButton(this);
    BlankRadio->setObjectName(QStringLiteral("BlankRadio"));
    CommaRadio = new QRadioButton(this);
    CommaRadio->setObjectName(QStringLiteral("CommaRadio"));
    BracketRadio = new QRadioButton(this);
    BracketRadio->setObjectName(QStringLiteral("BracketRadio"));
    // The three radio buttons share a parent and so exclude each other. One is set from the start,
    // so there is always a choice for mode() to report.
    BracketRadio->setChecked(true);
    layout->addWidget(BlankRadio, 1, 0, 1, 3);
    layout->addWidget(CommaRadio, 2, 0, 1, 3);
    layout->addWidget(BracketRadio, 3, 0, 1, 3);
    auto* buttons = new QHBoxLayout;
    JoinBtn = new QPushButton(this);
    JoinBtn->setObjectName(QStringLiteral("JoinBtn"));
    CancelBtn = new QPushButton(this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    buttons->addStretch(1);
    buttons->addWidget(JoinBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons, 4, 0, 1, 3);
    connect(JoinBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    retranslate();
}

void TConcatCellsForm::retranslate()
{
    setWindowTitle(de("Tabellenzellen verbinden"));
    ColumnLabel->setText(de("Spalte"));
    NextLabel->setText(de("und folgende"));
    // How the joined cell reads, shown with the word for a column.
    const QString first = de("Spalte") + QLatin1Char('1');
    const QString second = de("Spalte") + QLatin1Char('2');
    BlankRadio->setText(first + QLatin1Char(' ') + second);
    CommaRadio->setText(first + QStringLiteral(", ") + second);
    BracketRadio->setText(first + QStringLiteral(" [") + second + QLatin1Char(']'));
    JoinBtn->setText(de("Verbinden"));
    CancelBtn->setText(de("Abbrechen"));
}

void TConcatCellsForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

// These numbers are the contract with concatCells(), where anything but 0 and 1 means brackets.
int TConcatCellsForm::mode() const
{
    return BlankRadio->isChecked() ? 0 : CommaRadio->isChecked() ? 1 : 2;
}

// ---------------------------------------------------------------- the unit's routines

namespace ImportUnit {

// The window becomes a child of the main form and is deleted with it at the latest.
TImportForm* importForm()
{
    QPointer<TImportForm>& slot = formSlot();
    if (!slot)
        slot = new TImportForm(UnitMorvek100Win::mainForm());
    return slot;
}

// Does nothing if the window was never made, since deleting null is allowed. The slot clears
// itself, so importForm() can be called again afterwards.
void freeImportForm()
{
    delete formSlot().data();
}

// The field list is loaded before a kind is chosen, because the stock of columns is filled from
// it. The window is prepared even when loading fails; the result tells the caller whether there
// are fields to assign.
bool prepareImportWindow(bool quiet)
{
    const bool loaded = LoadFieldsCsv(Fields(), quiet) && Fields().count() > 1;
    importForm()->prepare(quiet);
    return loaded;
}

bool runImport(int kind)
{
    prepareImportWindow(false);
    TImportForm* form = importForm();
    form->offerKinds();
    // The column assignment a kind starts with, as field ids in the order of the table's columns.
    static const QHash<int, QString> defaults = {{4, QStringLiteral("147;151;149;152;155")},
                                                 {5, QStringLiteral("166;169;170;171;172")},
                                                 {3, QStringLiteral("135;136;137;139;144;145;141")},
                                                 {15, QStringLiteral("191;195;1002;184;188;187;181;182;196")}};
    // The kind is selected first, since that clears the assignment which the next line fills. A
    // kind without an entry here leaves the window with the kind and columns it last had, unless
    // offerKinds() has just taken them back.
    if (defaults.contains(kind)) {
        form->selectKind(kind);
        form->fillAssignmentFromIds(defaults.value(kind));
    }
    // Blocks until the window closes. It is accepted only by an import that went through, so
    // closing it by Cancel or the menu returns false. The window is kept but its table is dropped,
    // and the next opening starts without one.
    const int result = form->exec();
    form->dropTable();
    form->ImportBtn->setEnabled(false);
    return result == QDialog::Accepted;
}

// Like the functions below, it passes the call on to the window and accepts a null form, which
// gives false or does nothing.
bool loadImportTable(TImportForm* form, const QString& fileName, bool quiet)
{
    return form && form->loadTable(fileName, quiet);
}

void refreshAssignmentRow(TImportForm* form)
{
    if (form)
        form->refreshAssignmentRow();
}

bool isFieldAssigned(TImportForm* form, int fieldId)
{
    return form && form->isFieldAssigned(fieldId);
}

bool runTable(TImportForm* form, bool checkOnly, bool quiet)
{
    return form && form->run(checkOnly, quiet);
}

void fillAssignmentFromIds(TImportForm* form, const QString& ids)
{
    if (form)
        form->fillAssignmentFromIds(ids);
}

} // namespace ImportUnit
