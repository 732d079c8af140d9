/*
 * Shows and edits a key cabinet with the keys and bunches it holds and the users who may open it,
 * and prints its contents. showRecord sets the cabinet on the key grid, which calls back into
 * collectCabinetItems for the ids and into writeCabinetRows for the rows. On saving, the users'
 * links are passed along if the users list is enabled, and setEditState enables it for those with
 * full rights to edit users. Printing takes the rows from the grid as it stands, so search and
 * system filter carry over to the output.
 */
#include "pages/FrameCabinetUnit.h"

#include "foundation/FileCtrl2.h"
#include "foundation/LngLineBreaks.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/TableUnit.h"
#include "pages/FrameKeysUnit.h"
#include "pages/ListingGridFrameUnit.h"
#include "pages/PageWidgets.h"
#include "platform/Dialogs.h"
#include "printing/MorvekDatasetInfoUnit.h"
#include "printing/PrintOrderUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/PrintServices.h"
#include "shell/StringGrid.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "shell/UnitMorvek100Win/RecordLists.h"
#include "shell/WordWrapUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RunStateUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/RecordLookups.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "store/UserAuthUnit.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

using namespace CabinetLogic;
using namespace PageWidgets;

namespace FrameCabinetUnit {

// The section is built on the first call and then reused; the German texts are handed over with
// their numbers.
QString getText(int number)
{
    static const TMLStringList* section = PageTexts::newSectionTexts({
        {0, "FrameCabinet"},
        {1, "Dieser Schlüsselschrank wurde zwischenzeitlich gelöscht#13#und kann nicht mehr bearbeitet werden."},
        {2, "Es gibt bereits einen Schlüsselschrank mit diesem Namen."},
        {3, "Es kann kein neuer Schlüsselschrank angelegt werden."},
        {4, "Dieser Schrank ist noch mit Schlüsseln verknüpft."},
        {5, "Anzahl aktuell / max."},
    });
    return PageTexts::sectionText(section, number);
}

} // namespace FrameCabinetUnit

using FrameCabinetUnit::getText;

namespace {

// The two results of printToTable; printCabinetList tests for Done.
constexpr int Done = 9;
constexpr int NotDone = 10;
constexpr int CabinetListKind = 70;
// Used both for the record list's own width and for the minimum width of the area around it, so
// the two stay equal.
constexpr int CabinetListWidth = 309;

// Can be null; the methods below test it before they use it.
TMiniDB* store()
{
    return UnitMorvek100::mainDB();
}

} // namespace

// Builds the widgets and hooks the shared key grid up to this page. Texts and browse state are set
// at the end, since both reach into the grid and the users list made further up.
TFrameCabinet::TFrameCabinet(QWidget* parent) : TFrameMother(parent, CabinetClass, UserCanEditSystems)
{
    setObjectName(QStringLiteral("FrameCabinet"));
    QGridLayout* grid = makeEditorGrid();
    StaticText1 = makeLabel(EdContent, "StaticText1", QStringLiteral(" Schrank:"));
    StaticText1->setToolTip(QStringLiteral("Bezeichnung"));
    StaticText4 = makeLabel(EdContent, "StaticText4", QString::fromUtf8(" Fächer-Anz.:"));
    StaticText4->setToolTip(QString::fromUtf8("Fächer-Anzahl"));
    StaticText6 = makeLabel(EdContent, "StaticText6", QStringLiteral("Spalten:"));
    StaticText3 = makeLabel(EdContent, "StaticText3", QStringLiteral("Reihen:"));
    StaticText2 = makeLabel(EdContent, "StaticText2", QStringLiteral(" Bemerkung:"));
    NameEd = makeEdit(EdContent, "NameEd");
    PanelEd = makeEdit(EdContent, "PanelEd");
    ColEd = makeEdit(EdContent, "ColEd");
    RowEd = makeEdit(EdContent, "RowEd");
    for (QLineEdit* e : {PanelEd, ColEd, RowEd})
        e->setMaximumWidth(90);
    RemMemo = new QPlainTextEdit(EdContent);
    RemMemo->setObjectName(QStringLiteral("RemMemo"));
    RemMemo->setMaximumHeight(70);
    auto* sizes = new QHBoxLayout();
    sizes->setSpacing(8);
    sizes->addWidget(PanelEd);
    sizes->addSpacing(16);
    sizes->addWidget(StaticText6);
    sizes->addWidget(ColEd);
    sizes->addSpacing(16);
    sizes->addWidget(StaticText3);
    sizes->addWidget(RowEd);
    sizes->addStretch(1);
    grid->addWidget(StaticText1, 0, 0);
    grid->addWidget(NameEd, 0, 1);
    grid->addWidget(StaticText4, 1, 0);
    grid->addLayout(sizes, 1, 1);
    grid->addWidget(StaticText2, 2, 0, Qt::AlignTop);
    grid->addWidget(RemMemo, 2, 1);
    grid->setColumnStretch(1, 1);
    addEditorFields({RemMemo});

    // The keys kept in the cabinet, below the editor.
    PageControl1 = new QTabWidget(EdPanel->parentWidget());
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    auto* sheet = new QWidget(PageControl1);
    sheet->setObjectName(QStringLiteral("KeysSheet"));
    auto* sheetLayout = new QVBoxLayout(sheet);
    sheetLayout->setContentsMargins(0, 0, 0, 0);
    KeysListingGridFrame = new TListingGridFrame(sheet);
    KeysListingGridFrame->setObjectName(QStringLiteral("KeysListingGridFrame"));
    // The grid frame is shared with other uses. Here the rows are narrowed by locking system and
    // not by building.
    KeysListingGridFrame->HouseCombo->setVisible(false);
    KeysListingGridFrame->InHouseLabel->setVisible(false);
    KeysListingGridFrame->SysCombo->setVisible(true);
    KeysListingGridFrame->InSysLabel->setVisible(true);
    KeysListingGridFrame->recordClass = KeyClass;
    // The page writes to columns 0 to 2. Column 3 gets no text, and widenKeyColumn draws on its
    // width.
    KeysListingGridFrame->Grid->setColCount(4);
    // Both callbacks capture the page. The grid frame is a descendant of the page, so it does not
    // outlive it.
    KeysListingGridFrame->collectIds = [this](TItemList& ids) { collectCabinetItems(ids); };
    // Drops the unnamed flag, which the cabinet's rows have no use for.
    KeysListingGridFrame->writeRows = [this](TStringGrid* g, int64_t cabinet, int recordClass, const TItemList& ids,
                                             QComboBox* search, bool option, bool, int64_t system, const int* counter) {
        writeCabinetRows(g, cabinet, recordClass, ids, search, option, system, counter);
    };
    connect(KeysListingGridFrame, &TListingGridFrame::rowDoubleClicked, this,
            [this](int64_t id) { KeysListingGridFrameGridDblClick(id); });
    sheetLayout->addWidget(KeysListingGridFrame);
    PageControl1->addTab(sheet, QString::fromUtf8("Schlüssel in diesem Schrank"));
    addBelowEditor(PageControl1);

    // The users with access, below the record list.
    UsersPanel = new QFrame(this);
    UsersPanel->setObjectName(QStringLiteral("UsersPanel"));
    auto* usersLayout = new QVBoxLayout(UsersPanel);
    usersLayout->setContentsMargins(0, 4, 0, 0);
    Label1 = makeLabel(UsersPanel, "Label1", QStringLiteral("Benutzer mit Zugriffserlaubnis"));
    UsersBox = new UnitMorvek100Win::TRecordListBox(UsersPanel, true);
    UsersBox->setObjectName(QStringLiteral("UsersBox"));
    usersLayout->addWidget(Label1);
    usersLayout->addWidget(UsersBox, 1);
    // The list keeps the width of its design: beside the wide grid it was squeezed to the width of the users'
    // caption, which in English cut the cabinets' names.
    addBelowList(UsersPanel, 3, 2, 4)->setMinimumWidth(CabinetListWidth);

    PrintBtn->setToolTip(QStringLiteral("Liste drucken ..."));
    PrintList1->setVisible(true);
    NewBtn->setToolTip(QString::fromUtf8("Neuen Schlüsselschrank anlegen"));
    ListingFrame->setRecordClasses(CabinetClass, 0, CabinetListWidth, 234);
    translateTexts();
    setBrowseState();
}

TFrameCabinet::~TFrameCabinet() = default;

QComboBox* TFrameCabinet::systemFilterCombo()
{
    return KeysListingGridFrame->SysCombo;
}

void TFrameCabinet::initLayout()
{
    TFrameMother::initLayout();
}

// Writes the grid's header row: place, key and the count against the maximum. The columns are then
// fitted to the new captions, with 300 as the maximum width.
void TFrameCabinet::translateTexts()
{
    ListingFrame->captionLabel()->setText(LngUnit::translateGerman("Schlüsselschränke"));
    TStringGrid* g = KeysListingGridFrame->Grid;
    g->setCell(0, 0, QLatin1Char(' ') + UnitMorvek100::getText(99));
    g->setCell(1, 0, QLatin1Char(' ') + UnitMorvek100::getKeyCaption().text);
    g->setCell(2, 0, QLatin1Char(' ') + getText(5));
    WordWrapUnit::autoSizeGridColumns(g, true, 300);
}

// The base class runs first, then the page adjusts the shared controls and locks the users list.
void TFrameCabinet::setBrowseState(int kind)
{
    TFrameMother::setBrowseState(kind);
    ListingFrame->seekCombo()->setEnabled(true);
    // Without a current cabinet there is nothing to print, and printCabinetList would refuse.
    showPrintButton(currentId() != 0);
    // More than a matter of looks: SaveBtnClick reads this state to decide whether it passes on
    // the users.
    UsersBox->setEnabled(false);
    UsersBox->clearSelection();
    BasicsWinUnit::lockEditWhite(UsersBox);
}

// Opens the users list to those with full rights to edit users; for others it stays as
// setBrowseState left it, disabled, and a save leaves the links alone.
void TFrameCabinet::setEditState()
{
    TFrameMother::setEditState();
    ListingFrame->seekCombo()->setEnabled(false);
    if (UserAuthUnit::CurrentUserAuth().rights[UserCanEditUsers] == UaYesAll) {
        UsersBox->setEnabled(true);
        BasicsWinUnit::unlockEdit(UsersBox);
    }
    // clearRecord empties the list, so a new cabinet gets its users here, none of them checked.
    // For a cabinet on show the list is already filled and its checks are kept.
    if (UsersBox->count() == 0)
        fillUsersBox(false);
}

// Lists the users and checks those linked to the current cabinet. With checkLinked false, or with
// no current cabinet, linked stays empty and no user is checked.
void TFrameCabinet::fillUsersBox(bool checkLinked)
{
    TMiniDB* db = store();
    if (!db)
        return;
    TItemList linked;
    if (checkLinked && currentId() != 0)
        db->getLinks(currentId(), UserClass, linked);
    UnitMorvek100Win::fillRecordCheckListBox(UsersBox, UserClass, &linked, nullptr, true, false, 0, 0, 0);
}

void TFrameCabinet::clearRecord()
{
    TFrameMother::clearRecord();
    RemMemo->clear();
    UsersBox->recordModel()->setEntries({});
    KeysListingGridFrame->clearGrid();
}

// An id of 0 or a record without a name leaves the page as it is; it is not cleared.
void TFrameCabinet::showRecord(int64_t id)
{
    TMiniDB* db = store();
    if (!db || id == 0 || db->getName(id).isEmpty())
        return;
    TFrameMother::showRecord(id);
    setFitted(NameEd, QString::fromUtf8(db->getName(id)));
    PanelEd->setText(QString::fromUtf8(db->getValue(id, "pan")));
    ColEd->setText(QString::fromUtf8(db->getValue(id, "col")));
    RowEd->setText(QString::fromUtf8(db->getValue(id, "row")));
    PageWidgets::setMemoLines(RemMemo, KeysLogic::remarkFromField(db->getRemark(id)));
    fillUsersBox(true);
    // The rows appear for a user who is linked to the cabinet or has no "saco" value. For others
    // the grid is emptied, so the rows of the cabinet shown before do not remain.
    if (keysShownTo(*db, id, RunStateUnit::runState().LoggedUserId)) {
        // Has to be set before fillGrid, because collectCabinetItems reads the cabinet from it.
        KeysListingGridFrame->contextId = id;
        KeysListingGridFrame->fillGrid();
    } else {
        KeysListingGridFrame->clearGrid();
    }
}

bool TFrameCabinet::startEdit()
{
    return beginEditOfCurrent(getText(1), NameEd);
}

// Active keys or bunches in the cabinet prevent its deletion; links to deleted ones do not count.
bool TFrameCabinet::canDelete()
{
    TMiniDB* db = store();
    if (db && !isEmptyCabinet(*db, currentId())) {
        MsgDlgUnit::showError(getText(4));
        return false;
    }
    return true;
}

void TFrameCabinet::NewBtnClick()
{
    beginNewRecord(NameEd);
}

void TFrameCabinet::SaveBtnClick()
{
    TMiniDB* db = saveGate(NameEd, NameEd->text(), QStringLiteral("TFrameCabinet.SaveBtnClick"),
                           QStringLiteral("User clicked SAVE Cabinet"));
    if (!db)
        return;
    TCabinetInput input;
    input.name = NameEd->text();
    input.panels = PanelEd->text();
    input.columns = ColEd->text();
    input.rows = RowEd->text();
    input.remark = PageWidgets::memoLines(RemMemo);
    // With the list disabled input.users stays null, and saveCabinet then does not touch the
    // users' links.
    if (UsersBox->isEnabled())
        UnitMorvek100Win::collectCheckedIds(UsersBox, input.users);
    // After a refused save the page stays in edit state with the entries kept.
    if (takeSaveResult(saveCabinet(*db, currentId(), input), NameEd))
        endSave();
}

// Without a store ids is left as it came.
void TFrameCabinet::collectCabinetItems(TItemList& ids)
{
    if (TMiniDB* db = store())
        collectItems(*db, KeysListingGridFrame->contextId, ids);
}

namespace {

// The key column is what the list is about: where a name needs more than the common maximum, it takes the room the
// last column was given beyond its own texts.
void widenKeyColumn(TStringGrid* grid)
{
    // The key column is column 1. With two columns or fewer there is no separate last column to
    // take room from.
    const int last = grid->colCount() - 1;
    if (last <= 1)
        return;
    const QFontMetrics fm(grid->font());
    int need = 0, lastNeed = 0;
    for (int r = 0; r < grid->rowCount(); ++r) {
        // The header row is left out of the key column's need but counts for the last column,
        // whose caption must stay readable.
        if (r > 0)
            need = std::max(need, WordWrapUnit::tabbedTextWidth(fm, grid->cell(1, r)) + 8);
        lastNeed = std::max(lastNeed, fm.horizontalAdvance(grid->cell(last, r)) + 8);
    }
    // Say the key column is 300 wide and needs 380, and the last is 150 wide and needs 8: take is
    // 80, giving 380 and 70. If the key column needed 500, take would stop at 142, giving 442 and
    // 8. The sum of the widths does not change. The inner max keeps the upper limit from falling
    // below 0, which std::clamp does not allow.
    const int take = std::clamp(need - grid->colWidth(1), 0, std::max(0, grid->colWidth(last) - lastNeed));
    grid->setColWidth(1, grid->colWidth(1) + take);
    grid->setColWidth(last, grid->colWidth(last) - take);
}

} // namespace

// Fills the grid from the filtered list of ids and offers fresh suggestions in the search field.
// If no list comes back, rows and suggestions stay as they are.
void TFrameCabinet::writeCabinetRows(TStringGrid* grid, int64_t cabinet, int recordClass, const TItemList& ids,
                                     QComboBox* searchCombo, bool option, int64_t system, const int* fillCounter)
{
    TMiniDB* db = store();
    if (!db)
        return;
    // The grid is disabled while its rows are replaced and gets its former state back at the end,
    // so one that was already disabled stays so.
    const bool wasEnabled = grid->isEnabled();
    grid->setEnabled(false);
    QStringList suggestions;
    const QString search = searchCombo ? searchCombo->currentText() : QString();
    const std::unique_ptr<UnitMorvek100Win::TListEntries> sorted = UnitMorvek100Win::buildFilteredList(
        recordClass, &ids, search, true, option, false, system, fillCounter, searchCombo ? &suggestions : nullptr);
    if (sorted) {
        grid->beginUpdate();
        WordWrapUnit::clearGrid(grid);
        // One row more than there are entries, for the header: 3 entries make 4 rows.
        if (!sorted->isEmpty())
            grid->setRowCount(static_cast<int>(sorted->size()) + 1);
        for (int i = 0; i < sorted->size(); ++i) {
            const int64_t id = sorted->at(i).object;
            // Ties the record to the row. Entry i goes to row i + 1, below the header.
            KeysListingGridFrame->setRowId(i + 1, id);
            grid->setCell(0, i + 1, QLatin1Char(' ') + UnitMorvek100::getCabinetPosition(id, cabinet));
            grid->setCell(1, i + 1, QLatin1Char(' ') + sorted->at(i).text);
            grid->setCell(2, i + 1, stockCell(*db, id, cabinet));
        }
        // The final order is by place in the cabinet and not the order in which the list was
        // built.
        WordWrapUnit::sortGridByColumn(grid, 0, false);
        WordWrapUnit::autoSizeGridColumns(grid, true, 300);
        // Comes after the automatic sizing, because it shifts room between the widths found there.
        widenKeyColumn(grid);
        grid->endUpdate();
        if (searchCombo) {
            // Marks the search field as being refilled; the tag goes back to 0 once text and caret
            // are restored.
            searchCombo->setProperty("tag", 1);
            // Text, caret and selection are saved because clear() wipes them, and the user may be
            // in the middle of typing.
            const QString text = searchCombo->currentText();
            const int caret = searchCombo->lineEdit() ? searchCombo->lineEdit()->cursorPosition() : 0;
            const bool hadSelection = searchCombo->currentIndex() >= 0;
            searchCombo->clear();
            searchCombo->addItems(suggestions);
            // If the text is no longer among the suggestions, findText gives -1 and nothing is
            // selected.
            if (hadSelection)
                searchCombo->setCurrentIndex(searchCombo->findText(text));
            // Follows setCurrentIndex, which can change the text. The caret comes last, as setting
            // the text moves it to the end.
            searchCombo->setEditText(text);
            if (searchCombo->lineEdit())
                searchCombo->lineEdit()->setCursorPosition(caret);
            searchCombo->setProperty("tag", 0);
        }
    }
    grid->setEnabled(wasEnabled);
}

// A row without a record reports 0 and leads nowhere.
void TFrameCabinet::KeysListingGridFrameGridDblClick(int64_t id)
{
    if (id != 0)
        UnitMorvek100Win::gotoRecord(id, true);
}

// Returns true once the list has been put out. A missing right, a missing store or cabinet, a
// cancelled selection window or a failed output gives false.
bool TFrameCabinet::printCabinetList(bool exportFirst)
{
    if (UserAuthUnit::CurrentUserAuth().isDenied(UserCanPrint))
        return false;
    if (!store()) {
        MsgDlgUnit::showError(UnitMorvek100::getText(152));
        return false;
    }
    if (currentId() == 0) {
        MsgDlgUnit::showInfo(LngUnit::withLineBreaks(LngUnit::lngTextById(34), LngUnit::LineBreak::Cr));
        return false;
    }
    // Kept in a member so that the order lives on after this method returns. Its print routine
    // captures the page.
    m_printOrder = std::make_shared<TPrintOrder>();
    TPrintOrder& order = *m_printOrder;
    order.dsKind = CabinetListKind;
    order.transferMode = tmList;
    order.printRoutine = [this](TPrintOrder& o) { printToTable(&o); };
    order.documentTitle = [](int) { return UnitMorvek100::getText(60); };
    order.getSampler()->mainId = currentId();
    std::unique_ptr<shell::PrintSelection> selection = shell::printServices().openPrintSelect(window(), order, false);
    if (!selection)
        return false;
    selection->clearChoices();
    // The single choice has number 0, the one printToTable accepts.
    selection->addChoice(UnitMorvek100::getText(60), 0, true, false, true);
    selection->setFieldList(TTableCols());
    if (exportFirst)
        selection->setSpreadsheetChecked(true);
    // Offers the template of the last output, which outputGrid remembers.
    selection->fillTemplateCombo(m_lastTemplate);
    // Any result but 1 means the user did not go ahead.
    if (selection->showWindow() != 1)
        return false;
    if (printToTable(&order) != Done) {
        platform::plainMessage(QStringLiteral("Err #54i"));
        return false;
    }
    shell::printServices().showAfterOutput(order, window());
    return true;
}

// Runs both directly from printCabinetList and as the order's print routine, so it checks the
// order again for itself.
int TFrameCabinet::printToTable(TPrintOrder* order)
{
    if (!order || order->choice != 0)
        return NotDone;
    order->documentName = FileCtrl2::proposedOutputName({UnitMorvek100::getText(60)});
    // A list that was not put out is no success.
    return outputGrid(*order) ? Done : NotDone;
}

// Copies the grid into a table and puts it out under the cabinet's name, or under the list's title
// if the name is empty.
bool TFrameCabinet::outputGrid(TPrintOrder& order)
{
    // Remembered before the output starts, so the choice is kept even if that fails.
    m_lastTemplate = order.templateSolution.ds.id;
    UnitMorvek100Win::showBusyMessage(order.exporting());
    TMiniDB* db = store();
    const QString name = db ? QString::fromUtf8(db->getName(currentId())) : QString();
    order.getSampler()->title = name.isEmpty() ? UnitMorvek100::getText(60) : name;
    TTable table;
    WordWrapUnit::gridToTable(KeysListingGridFrame->Grid, &table, 0, 0, false);
    // The grid's row 0 holds the captions, so the first row of the table is marked as header. An
    // empty table has no row to mark.
    if (table.count() > 0)
        table.getRow(0)->kind = rkHeader;
    const bool done = MorvekDatasetInfoUnit::outputTable(&table, &order, true);
    // Closed on success and on failure, and before the error message comes up.
    UnitMorvek100Win::closeWaitMessage();
    if (!done)
        UnitMorvek100Win::showPrintErrorMessage();
    return done;
}
