// The persons page: the keys the person holds, what can be done with a possession, and the doors and rooms
// those keys open.
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "pages/FrameKeysUnit.h"
#include "pages/FrameMotherUnit.h"
#include "pages/FramePersons2Unit.h"
#include "pages/GridPageHelpers.h"
#include "pages/PageWidgets.h"
#include "pages/PossessionActions.h"
#include "platform/Dialogs.h"
#include "printing/ItemTableOfAPersonUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/GridWheel.h"
#include "shell/PersonServices.h"
#include "shell/PrintServices.h"
#include "shell/StringGrid.h"
#include "shell/ToolServices.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "shell/WordWrapUnit.h"
#include "store/HolderUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/TransferUnit.h"
#include "store/UnitMorvek100/Documents.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/RecordLookups.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UserAuthUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QCursor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>
#include <algorithm>

namespace {
// These are the transfer kinds that startReturnOrLoss hands to prepareTransfer: 3 opens a return,
// 5 a loss. The transfer page acts on the bare numbers, so they must stay in step with it.
constexpr int ReturnKind = 3, LossKind = 5;
// fromRgb ignores the alpha byte, so this six-digit value gives an opaque colour: red E8, green
// FF, blue F0, a very pale green.
const QColor ZebraColor = QColor::fromRgb(0xE8FFF0);

// Zebra rows of the keys grid while it lists more than one possession.
class TZebraDelegate : public QStyledItemDelegate
{
public:
    // The row count comes through a callback because fillKeysGrid replaces the table on each fill.
    // A table pointer kept here would dangle after the first refill. The grid is the delegate's
    // parent and deletes it.
    TZebraDelegate(TStringGrid* grid, std::function<int()> tableRows)
        : QStyledItemDelegate(grid), m_grid(grid), m_tableRows(std::move(tableRows))
    {
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        bool white = false;
        // The model index does not count the fixed rows, while zebraFill works with grid rows.
        // With one header row, model row 0 is grid row 1, the first possession.
        const int row = index.row() + m_grid->fixedRows();
        const bool selected = option.state & QStyle::State_Selected;
        // Standard painting applies where zebraFill wants no stripe, and for a selected row whose
        // stripe would be the green one, so that the tint does not cover the selection colour. A
        // selected row with a white stripe still goes on to the tinted painting below.
        if (!PersonsLogic::zebraFill(row, m_tableRows(), white) || (selected && !white)) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        GridPageHelpers::paintTintedCell(painter, option, index, white ? QColor(Qt::white) : ZebraColor);
    }

private:
    TStringGrid* m_grid;
    std::function<int()> m_tableRows;
};

// Door entries: the part after the tab right-aligned.
class TTabbedDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        BasicsWinUnit::drawTabbedListItem(painter, option, index, true);
    }
};

// A plain line (no check box) with its door id.
void addListLine(QListWidget* list, const QString& text, int64_t id)
{
    // Constructing the item with the list as its parent appends it and gives the list ownership,
    // so clear() deletes it and nothing here has to.
    auto* item = new QListWidgetItem(text, list);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    // An id of 0 marks a line that is no door, such as a heading or a room. gotoSelectedDoor
    // ignores such lines.
    item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(id));
}

// The parent must already have its layout, because the button is added to it here without a check.
// The buttons stand in the order of the calls, and the parent owns them.
QToolButton* footButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    parent->layout()->addWidget(b);
    return b;
}

} // namespace

// The base class handles the new size first, so the fit below measures the panes after it. Growing
// the window can make room for an editor height that did not fit before.
void TFramePersons::resizeEvent(QResizeEvent* event)
{
    TFrameMother::resizeEvent(event);
    fitEditorAboveKeys();
}

void TFramePersons::fitEditorAboveKeys()
{
    // Shares alone gave the editor too little at 1280x800: its fields scrolled and the file field was out of sight.
    auto* vertical = findChild<QSplitter*>(QStringLiteral("PersonsSplitter"));
    // A resize can arrive before setupKeysPanels has built the splitter or while a pane or the
    // editor content does not exist yet. There is nothing to fit then.
    if (!vertical || vertical->count() < 2 || !EdContent)
        return;
    const QList<int> sizes = vertical->sizes();
    // This is the height inside the editor's frame, with the frame taken off at both top and
    // bottom. It is what the fields have at present.
    const int shown = EdPanel->height() - 2 * EdPanel->frameWidth();
    // The part of the upper pane that is not field area, such as the button row, is kept and the
    // fields' wanted height added. With a pane of 300, an inner height of 258 and a wanted height
    // of 320, the need is 300 - 258 + 320 = 362.
    const int need = sizes.value(0) - shown + EdContent->sizeHint().height();
    const int total = sizes.value(0) + sizes.value(1);
    const int keysLeast = vertical->widget(1)->minimumSizeHint().height();
    // The editor is only ever enlarged here, so a larger share set by the user stays. Continuing
    // the example with 400 below, the total is 700 and the keys would keep 338. If their least
    // height is 200 the panes become 362 and 338; if it is 350 nothing changes, and the fields
    // scroll.
    if (sizes.value(0) < need && total - need >= keysLeast)
        vertical->setSizes({need, total - need});
}

// Builds the lower half of the page and wires it up. It needs PageSplitter and EdPanel to exist
// and must run once, since it puts a new splitter in PageSplitter's place and creates every widget
// anew. Captions left empty here are set later by showPersonExtras and IssuePopupPopup.
void TFramePersons::setupKeysPanels()
{
    auto* pageSplitter = findChild<QSplitter*>(QStringLiteral("PageSplitter"));
    auto* vertical = new QSplitter(Qt::Vertical, this);
    vertical->setObjectName(QStringLiteral("PersonsSplitter"));
    // The new splitter takes over the layout place first, and only then is the old one moved into
    // it. The other way round, the page's layout would no longer hold the widget to be replaced.
    layout()->replaceWidget(pageSplitter, vertical);
    // The upper pane must be index 0 and the keys area index 1: fitEditorAboveKeys and the stretch
    // factors address them by these numbers.
    vertical->addWidget(pageSplitter);
    auto* bottom = new QSplitter(Qt::Horizontal, vertical);
    bottom->setObjectName(QStringLiteral("KeysSplitter"));
    vertical->addWidget(bottom);
    // The editor shows all its fields at 800 pixels; the record list shares the width with it, so the large
    // photo in its place has room.
    vertical->setStretchFactor(0, 3);
    vertical->setStretchFactor(1, 2);
    pageSplitter->setStretchFactor(0, 1);
    pageSplitter->setStretchFactor(1, 1);
    // A splitter scales the given sizes to the width it has, so two equal large numbers simply
    // mean half and half, whatever the window's size.
    pageSplitter->setSizes({1000, 1000});
    // Without a floor the editor is squeezed to its smallest width beside a wide list and its fields scroll. The
    // floor is the fields' own: on the whole pane it would hide that the button row above them needs more.
    EdPanel->setMinimumWidth(qMax(EdPanel->minimumWidth(), 460));
    // The user can drag the upper pane down to its least height but not close it, so the editor
    // cannot vanish.
    vertical->setCollapsible(0, false);

    auto* keys = new QWidget(bottom);
    keys->setObjectName(QStringLiteral("KeysArea"));
    auto* column = new QVBoxLayout(keys);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    KeysTitelPanel = new QWidget(keys);
    KeysTitelPanel->setObjectName(QStringLiteral("KeysTitelPanel"));
    auto* title = new QHBoxLayout(KeysTitelPanel);
    title->setContentsMargins(4, 2, 4, 2);
    KeysTitelLabel = new QLabel(KeysTitelPanel);
    KeysTitelLabel->setObjectName(QStringLiteral("KeysTitelLabel"));
    KeysTitelLabel->setStyleSheet(QStringLiteral("font-weight: bold"));
    title->addWidget(KeysTitelLabel);
    title->addStretch();
    ShowAllDoorsCheck = new QCheckBox(QString::fromUtf8("alle Türen auflisten"), KeysTitelPanel);
    ShowAllDoorsCheck->setObjectName(QStringLiteral("ShowAllDoorsCheck"));
    title->addWidget(ShowAllDoorsCheck);
    column->addWidget(KeysTitelPanel);

    KeyGrid = PageWidgets::makeRecordGrid(keys, "KeyGrid", 3);
    // The page's commands work on one possession, the one of the current row, so more than one
    // selected row would have no meaning.
    KeyGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    KeyGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    GridWheel::ignoreWheelOnHeaderRow(KeyGrid);
    KeyGrid->setWordWrap(false);
    KeyGrid->verticalHeader()->setDefaultSectionSize(22);
    // The count includes the header, which is row 0 of the table: two possessions give 3. Before
    // the first fill there is no table and the delegate gets 0.
    KeyGrid->setItemDelegate(
        new TZebraDelegate(KeyGrid, [this] { return m_keysTable ? static_cast<int>(m_keysTable->count()) : 0; }));
    column->addWidget(KeyGrid, 1);

    KeysFootPanel = new QWidget(keys);
    KeysFootPanel->setObjectName(QStringLiteral("KeysFootPanel"));
    auto* foot = new QHBoxLayout(KeysFootPanel);
    foot->setContentsMargins(0, 0, 0, 0);
    GotoKeyBtn = footButton(KeysFootPanel, "GotoKeyBtn", QString::fromUtf8("Schlüssel zeigen"));
    ReturnBtn = footButton(KeysFootPanel, "ReturnBtn", QString::fromUtf8("Rücknahme"));
    LostBtn = footButton(KeysFootPanel, "LostBtn", QStringLiteral("Verlust"));
    // The stretch after the last button keeps all three at the left with their natural width when
    // the pane grows.
    foot->addStretch();
    column->addWidget(KeysFootPanel);
    bottom->addWidget(keys);

    ZugangPageControl = new QTabWidget(bottom);
    ZugangPageControl->setObjectName(QStringLiteral("ZugangPageControl"));
    auto* doorsTab = new QWidget(ZugangPageControl);
    doorsTab->setObjectName(QStringLiteral("DoorsTabSheet"));
    auto* doorsColumn = new QVBoxLayout(doorsTab);
    doorsColumn->setContentsMargins(2, 2, 2, 2);
    DoorsTitlePanel = new QWidget(doorsTab);
    DoorsTitlePanel->setObjectName(QStringLiteral("DoorsTitlePanel"));
    auto* doorsTitle = new QHBoxLayout(DoorsTitlePanel);
    doorsTitle->setContentsMargins(0, 0, 0, 0);
    doorsTitle->addStretch();
    GhsDoorsDetailedCheck = new QCheckBox(QStringLiteral("GHS ausführlich"), DoorsTitlePanel);
    GhsDoorsDetailedCheck->setObjectName(QStringLiteral("GhsDoorsDetailedCheck"));
    // It stays hidden until fillAccessLists finds a master system among the person's keys, because
    // it makes no difference without one.
    GhsDoorsDetailedCheck->hide();
    doorsTitle->addWidget(GhsDoorsDetailedCheck);
    doorsColumn->addWidget(DoorsTitlePanel);
    MaMatchingDoorsListBox = new QListWidget(doorsTab);
    MaMatchingDoorsListBox->setObjectName(QStringLiteral("MaMatchingDoorsListBox"));
    MaMatchingDoorsListBox->setToolTip(QString::fromUtf8("Doppelklick zeigt die markierte Tür"));
    MaMatchingDoorsListBox->setItemDelegate(new TTabbedDelegate(MaMatchingDoorsListBox));
    MaMatchingDoorsListBox->setContextMenuPolicy(Qt::CustomContextMenu);
    doorsColumn->addWidget(MaMatchingDoorsListBox, 1);
    ZugangPageControl->addTab(doorsTab, QString());
    RoomsListBox = new QListWidget(ZugangPageControl);
    RoomsListBox->setObjectName(QStringLiteral("RoomsListBox"));
    RoomsListBox->setItemDelegate(new TTabbedDelegate(RoomsListBox));
    ZugangPageControl->addTab(RoomsListBox, QString::fromUtf8("Räume"));
    ZugangPageControl->widget(1)->setObjectName(QStringLiteral("TabSheet2"));
    // The doors and rooms appear only when ShowAllDoorsCheck is ticked. Until then the keys have
    // the whole width.
    ZugangPageControl->hide();
    bottom->addWidget(ZugangPageControl);
    bottom->setStretchFactor(0, 70);
    bottom->setStretchFactor(1, 30);

    MaMatchingKeysPopup = new QMenu(this);
    MaMatchingKeysPopup->setObjectName(QStringLiteral("MaMatchingKeysPopup"));
    MaGotoKey1 =
        PageWidgets::makeMenuItem(MaMatchingKeysPopup, "MaGotoKey1", QString::fromUtf8("zum Schlüssel wechseln"));
    EdKeyDetails1 =
        PageWidgets::makeMenuItem(MaMatchingKeysPopup, "EdKeyDetails1", QStringLiteral("Details bearbeiten ..."));
    MaMatchingKeysPopup->addSeparator();
    ShowReceipt1 =
        PageWidgets::makeMenuItem(MaMatchingKeysPopup, "ShowReceipt1", QStringLiteral("Quittung/Beleg anzeigen"));
    PrintReceipt1 =
        PageWidgets::makeMenuItem(MaMatchingKeysPopup, "PrintReceipt1", QStringLiteral("Einzelquittung erstellen ..."));
    LendControl1 = PageWidgets::makeMenuItem(MaMatchingKeysPopup, "LendControl1",
                                             QString::fromUtf8("Ausleihübersicht erstellen ..."));
    // Signing is not offered from this list: both items stay hidden.
    SignForAll1 = PageWidgets::makeMenuItem(MaMatchingKeysPopup, "SignForAll1",
                                            QString::fromUtf8("neue Unterschrift für alle Schlüssel einholen ..."));
    SignForAll1->setVisible(false);
    ShowSig1 = PageWidgets::makeMenuItem(MaMatchingKeysPopup, "ShowSig1", QStringLiteral("Unterschrift anzeigen"));
    ShowSig1->setVisible(false);
    MaMatchingKeysPopup->addSeparator();
    TakeBackAllMenu1 =
        PageWidgets::makeMenuItem(MaMatchingKeysPopup, "TakeBackAllMenu1",
                                  QString::fromUtf8("Alle Schlüssel dem Warenkorb hinzufügen (Rückgabe) ..."));
    AddLinkedFile1 =
        PageWidgets::makeMenuItem(MaMatchingKeysPopup, "AddLinkedFile1", QString::fromUtf8("Mit Datei verknüpfen ..."));
    ShowLinkedFiles1 = PageWidgets::makeMenuItem(MaMatchingKeysPopup, "ShowLinkedFiles1",
                                                 QString::fromUtf8("Verknüpfte Dateien anzeigen ..."));
    MaMatchingKeysPopup->addSeparator();
    ListBunchContent1 = PageWidgets::makeMenuItem(MaMatchingKeysPopup, "ListBunchContent1",
                                                  QString::fromUtf8("Inhalt von Schlüsselbunden auflisten"));
    ListBunchContent1->setCheckable(true);
    ListLostKeys1 = PageWidgets::makeMenuItem(MaMatchingKeysPopup, "ListLostKeys1",
                                              QString::fromUtf8("verlorene Schlüssel auflisten"));
    ListLostKeys1->setCheckable(true);
    // The item is hidden, yet fillKeysGrid reads its check mark on each fill. A new checkable
    // action starts unchecked.
    ListLostKeys1->setVisible(false);
    KeysView1 = PageWidgets::makeMenuItem(MaMatchingKeysPopup, "KeysView1", QStringLiteral("Ansicht ..."));

    IssuePopup = new QMenu(this);
    IssuePopup->setObjectName(QStringLiteral("IssuePopup"));
    IssueKey1 = PageWidgets::makeMenuItem(IssuePopup, "IssueKey1", QString());
    SelectOtherKey1 =
        PageWidgets::makeMenuItem(IssuePopup, "SelectOtherKey1", QString::fromUtf8("anderen Schlüssel auswählen"));

    MaMatchingDoorsPopup = new QMenu(this);
    MaMatchingDoorsPopup->setObjectName(QStringLiteral("MaMatchingDoorsPopup"));
    MaGotoDoor1 = PageWidgets::makeMenuItem(MaMatchingDoorsPopup, "MaGotoDoor1", QString::fromUtf8("zur Tür wechseln"));

    connect(KeyGrid, &QAbstractItemView::clicked, this, [this] { KeyGridClick(); });
    // The mouse release goes to the grid's own handling first, and the foot buttons are brought in
    // line with the row afterwards. KeyGridClick only reads the selection, so it does no harm that
    // the clicked signal may call it as well.
    connect(KeyGrid, &TStringGrid::mouseUp, this, [this](Qt::MouseButton button, int x, int y) {
        WordWrapUnit::handleGridMouseUp(KeyGrid, button, x, y);
        KeyGridClick();
    });
    connect(KeyGrid, &QAbstractItemView::doubleClicked, this, [this] { KeyGridDblClick(); });
    // The foot buttons are updated before the menu opens. Opening it emits aboutToShow, and
    // MaMatchingKeysPopupPopup then enables the items for the same row.
    WordWrapUnit::connectGridMenu(KeyGrid, this, [this](const QPoint& at) {
        KeyGridClick();
        MaMatchingKeysPopup->popup(at);
    });
    connect(MaMatchingKeysPopup, &QMenu::aboutToShow, this, [this] { MaMatchingKeysPopupPopup(); });
    connect(GotoKeyBtn, &QToolButton::clicked, this, [this] {
        // gotoSelectedKey does not ask by itself whether a command may run now, so the button asks
        // first, as the double click does.
        if (FrameMotherUnit::canRunMenuCommand())
            gotoSelectedKey();
    });
    connect(ReturnBtn, &QToolButton::clicked, this, [this] { ReturnBtnClick(); });
    connect(LostBtn, &QToolButton::clicked, this, [this] { LostBtnClick(); });
    connect(MaGotoKey1, &QAction::triggered, this, [this] { gotoSelectedKey(); });
    connect(EdKeyDetails1, &QAction::triggered, this, [this] { EdKeyDetails1Click(); });
    connect(ShowReceipt1, &QAction::triggered, this, [this] { ShowReceipt1Click(); });
    connect(PrintReceipt1, &QAction::triggered, this, [this] { PrintReceipt1Click(); });
    connect(LendControl1, &QAction::triggered, this, [this] { LendControl1Click(); });
    connect(TakeBackAllMenu1, &QAction::triggered, this, [this] { TakeBackAllMenu1Click(); });
    connect(AddLinkedFile1, &QAction::triggered, this, [this] { AddLinkedFile1Click(); });
    connect(ShowLinkedFiles1, &QAction::triggered, this, [this] { ShowLinkedFiles1Click(); });
    // The triggered signal comes from the user's choice and not from setChecked, so restoring the
    // mark when the menu opens does not refill the grid.
    connect(ListBunchContent1, &QAction::triggered, this, [this](bool on) {
        listBunchContent = on;
        fillKeysGrid();
    });
    connect(ListLostKeys1, &QAction::triggered, this, [this] { fillKeysGrid(); });
    connect(KeysView1, &QAction::triggered, this, [this] { KeysView1Click(); });
    connect(IssuePopup, &QMenu::aboutToShow, this, [this] { IssuePopupPopup(); });
    connect(IssueKey1, &QAction::triggered, this, [this] { IssueKey1Click(); });
    connect(SelectOtherKey1, &QAction::triggered, this, [this] { SelectOtherKey1Click(); });
    // Toggled, not clicked: a box ticked by the program (the demo tour) shows the door list as a click does.
    connect(ShowAllDoorsCheck, &QCheckBox::toggled, this, [this] { ShowAllDoorsCheckClick(); });
    // Unlike the box above, this one reacts to clicks alone, so a change of its mark by code does
    // not refill the lists.
    connect(GhsDoorsDetailedCheck, &QCheckBox::clicked, this, [this] { fillAccessLists(); });
    connect(MaMatchingDoorsListBox, &QListWidget::itemDoubleClicked, this, [this] { gotoSelectedDoor(); });
    connect(MaMatchingDoorsListBox, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        // The right click makes the line under the mouse current. On empty space itemAt gives
        // null, which clears the current line, and the menu then opens with its item disabled.
        MaMatchingDoorsListBox->setCurrentItem(MaMatchingDoorsListBox->itemAt(p));
        MaMatchingDoorsPopup->popup(QCursor::pos());
    });
    connect(MaMatchingDoorsPopup, &QMenu::aboutToShow, this, [this] { MaMatchingDoorsPopupPopup(); });
    connect(MaGotoDoor1, &QAction::triggered, this, [this] { gotoSelectedDoor(); });
}

void TFramePersons::showPersonExtras()
{
    TMiniDB* db = UnitMorvek100::mainDB();
    // The captions are fetched again for each person shown, so a changed term for keys or doors
    // appears without rebuilding the page.
    KeysTitelLabel->setText(UnitMorvek100::getClassCaption(db, RecordClass::Key, true).text);
    ZugangPageControl->setTabText(0, UnitMorvek100::getClassCaption(db, RecordClass::Door, true).text);
    fillKeysGrid();
    fillAccessLists();
    // The present state of the large photo is passed on, so it stays open while the user moves
    // from person to person.
    showPhoto(PhotoPanel && PhotoPanel->isVisible());
    showLinkedFilesInfo();
}

// ---------------------------------------------------------------- the keys grid

void TFramePersons::fillKeysGrid()
{
    // The grid's cells point to rows of the old table, so they are emptied before the table is
    // replaced. In the other order the grid would for a moment hold pointers to deleted rows.
    WordWrapUnit::clearGrid(KeyGrid);
    // The old table goes here. Possession pointers fetched from it earlier must not be used after
    // a fill, so callers fetch the selection again or search by GUID.
    m_keysTable = std::make_unique<TItemTableOfAPerson>();
    m_keysTable->fillForPerson(currentId(), UnitMorvek100::getLendPrintFields(), true, listBunchContent,
                               ListLostKeys1->isChecked(), false, TItemTableOfAPerson::TNaming::List);
    if (m_keysTable->count() > 0) {
        // Four long captions in the short form the narrow grid needs.
        const std::pair<int, int> shorter[] = {{94, 115}, {1, 56}, {6, 114}, {109, 49}};
        // Row 0 is the header, which is why the count is tested first: an empty table has no row
        // to rename.
        TTableRow* header = m_keysTable->at(0);
        for (int c = 0; c < header->count(); ++c) {
            // The original text is kept for the whole search, so a short form just written is not
            // compared again and cannot be shortened a second time. Each pair holds the text
            // number of the long caption, then that of the short one. Captions matching none stay
            // as they are.
            const QString text = header->getCellText(c);
            for (const auto& [longer, shortText] : shorter)
                if (text.compare(UnitMorvek100::getText(longer), Qt::CaseInsensitive) == 0)
                    header->setCellText(c, UnitMorvek100::getText(shortText));
        }
    }
    WordWrapUnit::tableToGrid(m_keysTable.get(), KeyGrid, 0, 0, false, true);
    // After a fill no possession counts as selected, even if the grid still has a current row. The
    // closing KeyGridClick therefore finds none and leaves the three buttons off until the user
    // picks a row.
    WordWrapUnit::clearGridSelection(KeyGrid);
    GotoKeyBtn->setEnabled(false);
    ReturnBtn->setEnabled(false);
    LostBtn->setEnabled(false);
    KeyGridClick();
}

// Returns a pointer into the page's table, or null when no possession is selected. The caller does
// not own it and may use it only until the next fillKeysGrid.
TOwnerInfo* TFramePersons::getSelectedPossession(bool withGuid)
{
    const int row = KeyGrid->row();
    // Row 0 is the header. The selection is tested as well as the current row, because a current
    // row can remain after the selection has been cleared.
    if (row < 1 || row >= KeyGrid->rowCount() || KeyGrid->gridSelection().top < 1)
        return nullptr;
    // Both casts yield null for a row without an object or with one of another type, so such rows
    // count as no possession.
    auto* tableRow = dynamic_cast<TTableRow*>(KeyGrid->object(0, row));
    auto* possession = tableRow ? dynamic_cast<TOwnerInfo*>(tableRow->linkedObject()) : nullptr;
    // The pointer is passed by reference and may come back changed, since storing a GUID can
    // rebuild the table. The value returned below is then the new object.
    if (possession && withGuid && !ensurePossessionGuid(possession))
        return nullptr;
    return possession;
}

// Gives the shared routine the three things it needs from this page: rebuilding the grid, finding
// a possession by its GUID and selecting its row. The possession is a reference because the
// rebuild can delete the object the caller holds. On false the caller must not go on with it.
bool TFramePersons::ensurePossessionGuid(TOwnerInfo*& possession)
{
    PossessionActions::TGuidLookup grid;
    grid.rebuild = [this] { showRecord(currentId()); };
    grid.find = [this](const QString& guid) { return findPossessionByGuid(guid); };
    grid.select = [this](TOwnerInfo* found) {
        // The search starts at 1 to pass over the header and compares addresses, so the object
        // must come from the present table, as findPossessionByGuid returns it.
        for (int r = 1; r < KeyGrid->rowCount(); ++r) {
            auto* tableRow = dynamic_cast<TTableRow*>(KeyGrid->object(0, r));
            if (tableRow && tableRow->linkedObject() == found) {
                WordWrapUnit::selectGridRow(KeyGrid, r);
                break;
            }
        }
        KeyGridClick();
        return true;
    };
    return PossessionActions::ensureGuid(possession, grid);
}

TOwnerInfo* TFramePersons::findPossessionByGuid(const QString& guid) const
{
    // The null test in the loop condition covers the time before the first fill. The first match
    // wins, so the GUID must not be empty: possessions without a stored GUID would all equal it.
    for (int i = 0; m_keysTable && i < m_keysTable->count(); ++i)
        if (auto* p = dynamic_cast<TOwnerInfo*>(m_keysTable->at(i)->linkedObject()); p && p->guid == guid)
            return p;
    return nullptr;
}

QWidget* TFramePersons::possessionGrid()
{
    return KeyGrid;
}

bool TFramePersons::selectedPossession(TOwnerInfo& possession) const
{
    // The cast is needed because getSelectedPossession can store a GUID and so is not const.
    // Called with false it only reads, and this method keeps its promise.
    const TOwnerInfo* p = const_cast<TFramePersons*>(this)->getSelectedPossession(false);
    // The caller's object is filled by parsing the entry's text anew, so it does not depend on the
    // page's table and outlives the next fill. Any other parse result than 9 counts as no
    // selection.
    return p && possession.parseText(p->entryText, p->itemId, 0, true) == 9;
}

// Sets the three foot buttons from the selected possession and changes nothing else, so it can be
// called as often as needed. Without a selection all three are off.
void TFramePersons::KeyGridClick()
{
    const TOwnerInfo* p = getSelectedPossession(false);
    GotoKeyBtn->setEnabled(p != nullptr);
    // Offered as the keys page offers them: only where the handover's start would not be refused.
    ReturnBtn->setEnabled(p && PossessionActions::offersReturn(*p));
    LostBtn->setEnabled(p && PossessionActions::offers(UserCanKeyLost, *p));
}

void TFramePersons::KeyGridDblClick()
{
    // A double click on the header leaves row 0 current or is no possession, so it does not jump.
    if (FrameMotherUnit::canRunMenuCommand() && KeyGrid->row() >= 1)
        gotoSelectedKey();
}

void TFramePersons::gotoSelectedKey()
{
    if (const TOwnerInfo* p = getSelectedPossession(false))
        UnitMorvek100Win::showIssuedKey(*p, 0);
}

void TFramePersons::MaMatchingKeysPopupPopup()
{
    // No GUID is requested here: merely opening a menu must not write to the store.
    const TOwnerInfo* p = getSelectedPossession(false);
    const bool person = currentId() != 0;
    for (QAction* a : {MaGotoKey1, ShowSig1, ShowLinkedFiles1})
        a->setEnabled(p != nullptr);
    // The possessions are put into the basket to be handed back there: offered where the basket would take them back.
    const std::unique_ptr<TItemList> held = p && person ? UnitMorvek100::getKeysAndBunches(currentId()) : nullptr;
    // The item concerns everything the person holds, not just the selected row, so all held ids
    // are tested. No list is built without a person and a selected possession, and the null then
    // disables the item.
    TakeBackAllMenu1->setEnabled(held && shell::toolServices().offersBasketReturn(held->ids()));
    // Both change the holding under the right their run asks: issuing its key.
    const bool changes = p && PossessionActions::offers(UserCanKeyIssue, *p);
    EdKeyDetails1->setEnabled(changes);
    AddLinkedFile1->setEnabled(changes);
    SignForAll1->setEnabled(false);
    // The overview covers the person as a whole, so it needs no selected row, only the right to
    // print.
    LendControl1->setEnabled(person && FrameMotherUnit::offersRight(UserCanPrint, 0));
    PrintReceipt1->setEnabled(person && PossessionActions::offersReceipt());
    // An empty pdfGuid means that no receipt is stored for this possession.
    ShowReceipt1->setEnabled(p && !p->pdfGuid.isEmpty());
    // The columns are a setting of texts: the right its window is opened under.
    KeysView1->setEnabled(FrameMotherUnit::offersRight(UserCanTextSettings, 0));
    // The flag is shared by the whole program, so the mark is taken from it each time instead of
    // trusting what this menu showed last.
    ListBunchContent1->setChecked(listBunchContent);
}

void TFramePersons::KeysView1Click()
{
    // The chosen columns are stored as a setting; saving them refreshes the pages, this grid with them.
    if (!UserAuthUnit::CurrentUserAuth().isDenied(UserCanTextSettings))
        shell::printServices().showLendPrintFields(this);
}

// Shared by both buttons. The checks come before the transfer page is touched: a refusal leaves
// that page as it was. Only when all are passed is the transfer prepared there; nothing is booked
// in this method itself.
void TFramePersons::startReturnOrLoss(bool loss)
{
    if (!FrameMotherUnit::canRunMenuCommand() ||
        !UnitMorvek100Win::isRecordCountUnchanged(UnitMorvek100Win::RememberedRecordCount))
        return;
    const TOwnerInfo* p = getSelectedPossession(false);
    // An entry without an item id names no key to transfer. The button pressed is switched off,
    // since pressing it again would end the same way.
    if (!p || p->itemId == 0) {
        (loss ? LostBtn : ReturnBtn)->setEnabled(false);
        return;
    }
    // The right is asked again although the buttons already reflect it, because they show the
    // state at the last click in the grid. A loss and a return are separate rights.
    if (loss ? PossessionActions::isDenied(UserCanKeyLost, *p) : PossessionActions::isReturnDenied(*p))
        return;
    // A key that is open for editing on the keys page cannot be transferred at the same time.
    // Editing another key does not block it.
    if (p->itemId == FrameKeysUnit::CurrentKeyId && FrameKeysUnit::KeysEditMode != 0) {
        MsgDlgUnit::showError(UnitMorvek100::getText(100));
        return;
    }
    // The page is requested before it is looked up, so that the lookup finds it even if it has not
    // been opened yet. If there is still none, the method ends without effect.
    if (UnitMorvek100Win::OnEnsurePage)
        UnitMorvek100Win::OnEnsurePage(shell::pgTransfer);
    auto* transfer = dynamic_cast<shell::TransferPage*>(UnitMorvek100Win::getFrameOfPage(shell::pgTransfer));
    if (!transfer)
        return;
    TItemList items;
    items.add(p->itemId);
    bool whole = false;
    // The quantity is stored as text and counts only when it is a whole number: " 3 " gives 3,
    // while "2.5" or an empty text leaves whole false and passes 0.
    const int quantity = p->quantity.trimmed().toInt(&whole);
    // A loss passes 0 instead of a cabinet, because the key goes back into none. The item list is
    // a local object and ends with this call. The GUID ties the transfer to this very possession,
    // even if the person holds several of the same key.
    transfer->prepareTransfer(loss ? LossKind : ReturnKind, p->holderId, loss ? 0 : p->cabinetId, p->date,
                              p->documentNumber, p->copyId, whole ? quantity : 0, &items, QString(), p->guid);
}

void TFramePersons::EdKeyDetails1Click()
{
    // The helper gets the selection as a function, so it decides itself whether to fetch the
    // possession with or without a GUID. Null means no selection, no right or no GUID.
    TOwnerInfo* p = PossessionActions::permittedWithGuid(
        UserCanKeyIssue, [this](bool withGuid) { return getSelectedPossession(withGuid); });
    if (!p || !shell::toolServices().editPossession(*p))
        return;
    // Showing the person again rebuilds the grid with the changed details, after which p is no
    // longer valid.
    showRecord(currentId());
    PossessionActions::refreshAfterDetails(shell::pgKeys);
}

void TFramePersons::ShowReceipt1Click()
{
    // The second argument lets the receipt routine fall back on creating a receipt through the
    // same path as the menu item.
    if (const TOwnerInfo* p = getSelectedPossession(false); p && !p->pdfGuid.isEmpty())
        PossessionActions::showReceipt(*p, [this] { PrintReceipt1Click(); });
}

void TFramePersons::PrintReceipt1Click()
{
    // The possession gets its GUID first. Null means that nothing is selected or that the GUID
    // could not be stored, and no receipt is made then.
    const TOwnerInfo* selected = getSelectedPossession(true);
    if (!selected)
        return;
    // The order matters: the question about a new receipt comes first, and the read-only refusal
    // is reached only when one is wanted.
    if (!PossessionActions::newReceiptWanted(*selected) || PossessionActions::refusedAsReadOnly())
        return;
    PossessionActions::printReceiptOf(*selected);
}

void TFramePersons::LendControl1Click()
{
    if (const int64_t person = currentId(); person != 0)
        shell::printServices().printHandoverProtocol(person, TransferUnit::doneTransfersOfPerson(person, true), false);
}

void TFramePersons::TakeBackAllMenu1Click()
{
    if (!FrameMotherUnit::canRunMenuCommand())
        return;
    if (currentId() == 0) {
        MsgDlgUnit::showInfo(LngUnit::lngTextById(187));
        return;
    }
    // All open handovers of the person are collected, not only the selected one. No list means
    // nothing for the basket, but the pages are refreshed in either case.
    const std::unique_ptr<TDoneTransfersList> transfers = TransferUnit::doneTransfersOfPerson(currentId(), false);
    if (transfers)
        shell::toolServices().addReturnsToBasket(*transfers, true);
    UnitMorvek100Win::refreshAfterTransfer();
}

void TFramePersons::AddLinkedFile1Click()
{
    if (!FrameMotherUnit::canRunMenuCommand())
        return;
    // A missing selection is answered with a message here. The null test further down also covers
    // a refused right or a GUID that could not be stored, where that message would be misleading.
    if (currentId() == 0 || !getSelectedPossession(false)) {
        MsgDlgUnit::showInfo(LngUnit::lngTextById(187));
        return;
    }
    const TOwnerInfo* p = PossessionActions::permittedWithGuid(
        UserCanKeyIssue, [this](bool withGuid) { return getSelectedPossession(withGuid); });
    TMiniDB* db = UnitMorvek100::mainDB();
    if (!p || !db)
        return;
    // The caption is the key's name and, where there is one, the copy after two spaces: name "A12"
    // and copy "3" give "A12  3".
    QString caption = QString::fromUtf8(db->getCachedName(p->itemId));
    if (!p->copyId.isEmpty())
        caption += QStringLiteral("  ") + p->copyId;
    // The list of linked files opens only after the link was really made, so a cancelled choice
    // shows nothing.
    if (shell::personServices().linkFileToPossession(currentId(), p->date, p->guid, caption))
        shell::personServices().showLinkedFiles(currentId(), QString());
}

void TFramePersons::ShowLinkedFiles1Click()
{
    if (!FrameMotherUnit::canRunMenuCommand())
        return;
    const TOwnerInfo* p = getSelectedPossession(false);
    if (currentId() == 0 || !p) {
        MsgDlgUnit::showInfo(LngUnit::lngTextById(187));
        return;
    }
    // Linking a file gives the possession a GUID first, so one without a GUID has no files of its
    // own and needs no search.
    if (p->guid.isEmpty())
        MsgDlgUnit::showInfo(LngUnit::translateGerman("keine Einträge gefunden"));
    else
        shell::personServices().showLinkedFiles(currentId(), p->guid);
}

// ---------------------------------------------------------------- issue

void TFramePersons::IssueBtnClick()
{
    // Under the button, ending at its right edge and clear of the screen's edge: the button stands last in its row.
    IssuePopupPopup();
    // The menu's width depends on the caption, which holds the key's name. That is why the items
    // are prepared before measuring, although aboutToShow prepares them again.
    const QSize menu = IssuePopup->sizeHint();
    // The offset aligns the right edges: a button 80 wide with a menu 200 wide gives x = -120, and
    // the button's height puts the menu directly below it.
    QPoint at = IssueBtn->mapToGlobal(QPoint(IssueBtn->width() - menu.width(), IssueBtn->height()));
    if (const QScreen* screen = IssueBtn->screen()) {
        const QRect area = screen->availableGeometry().adjusted(8, 8, -8, -8);
        // With an area from 8 to 1271 and a menu 200 wide, x is held between 8 and 1071. The inner
        // max keeps the upper bound from falling below the lower one when the menu is wider than
        // the area, a case std::clamp does not allow.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - menu.width())));
    }
    IssuePopup->popup(at);
}

void TFramePersons::IssuePopupPopup()
{
    TMiniDB* db = UnitMorvek100::mainDB();
    const int64_t key = FrameKeysUnit::CurrentKeyId;
    const QString name = db && key != 0 ? QString::fromUtf8(db->getCachedName(key)) : QString();
    // Without a key on the keys page the caption names none, rather than ending in a colon.
    QString caption = FramePersons2Unit::getText(2);
    if (name.isEmpty()) {
        // The text before the placeholder is kept and a colon at its end dropped: "Issue: %1"
        // becomes "Issue". A caption without a placeholder stays whole, because left() with -1
        // returns the full text.
        caption = caption.left(caption.indexOf(QLatin1String("%1"))).trimmed();
        if (caption.endsWith(u':'))
            caption.chop(1);
    }
    IssueKey1->setText(caption.replace(QStringLiteral("%1"), name));
    // Offered as the pages' buttons are: only to a user who may issue the key, or any key for the other item.
    const auto* keys = dynamic_cast<const TFrameKeys*>(UnitMorvek100Win::getFrameOfPage(shell::pgKeys));
    // The keys page must exist and offer the issue itself, since IssueKey1Click does its work
    // through that page.
    IssueKey1->setEnabled(key != 0 && keys && keys->offersIssue());
    SelectOtherKey1->setEnabled(offersIssueOfAnyKey());
}

void TFramePersons::IssueKey1Click()
{
    // The issue runs through the keys page's own button method, so the checks and steps are the
    // same from both pages. Without that page or a current key nothing happens.
    if (auto* keys = dynamic_cast<TFrameKeys*>(UnitMorvek100Win::getFrameOfPage(shell::pgKeys));
        keys && FrameKeysUnit::CurrentKeyId != 0)
        keys->KeyTransferBtnClick();
}

bool TFramePersons::offersIssueOfAnyKey()
{
    return FrameMotherUnit::offersRight(UserCanKeyIssue, 0);
}

void TFramePersons::SelectOtherKey1Click()
{
    // The key chosen there is issued at once: the right is asked before the user goes choosing.
    if (UserAuthUnit::CurrentUserAuth().isDenied(UserCanKeyIssue))
        return;
    if (UnitMorvek100Win::OnSwitchToPage)
        UnitMorvek100Win::OnSwitchToPage(shell::pgKeys, false);
}

// ---------------------------------------------------------------- doors and rooms

void TFramePersons::ShowAllDoorsCheckClick()
{
    // Unticking also leads to the fill below, which then only empties the lists, so no doors of an
    // earlier person are left behind.
    ZugangPageControl->setVisible(ShowAllDoorsCheck->isChecked());
    fillAccessLists();
}

void TFramePersons::fillAccessLists()
{
    MaMatchingDoorsListBox->clear();
    RoomsListBox->clear();
    TMiniDB* db = UnitMorvek100::mainDB();
    // The doors are worked out only while they are wanted, which spares the search each time
    // another person is shown. The lists were emptied above, so they stay empty here.
    if (!db || currentId() == 0 || !ShowAllDoorsCheck->isChecked()) {
        GhsDoorsDetailedCheck->hide();
        return;
    }
    const PersonsLogic::TAccessLists lists =
        PersonsLogic::accessLists(*db, currentId(), GhsDoorsDetailedCheck->isChecked());
    // The box is shown or hidden by the result, after its mark has been read for the search. A
    // hidden box keeps its mark.
    GhsDoorsDetailedCheck->setVisible(!lists.masterSystems.isEmpty());
    // These lines head both lists. Their id of 0 means that a double click on them leads nowhere.
    for (const QString& line : lists.topLines) {
        for (QListWidget* list : {MaMatchingDoorsListBox, RoomsListBox})
            addListLine(list, line, 0);
    }
    // Name and additional text are joined by a tab, which TTabbedDelegate uses to set the second
    // part at the right. A door whose text comes back empty is left out.
    for (const int64_t door : lists.doors)
        if (const QString text =
                UnitMorvek100::linkedNameInList(door, QString::fromUtf8(db->getDisplayText(door, false, '\t')));
            !text.isEmpty())
            addListLine(MaMatchingDoorsListBox, text, door);
    for (const QString& room : lists.rooms)
        addListLine(RoomsListBox, room, 0);
}

void TFramePersons::MaMatchingDoorsPopupPopup()
{
    // A right click on empty space has cleared the current line, so the item is disabled there.
    MaGotoDoor1->setEnabled(MaMatchingDoorsListBox->currentItem() != nullptr);
}

void TFramePersons::gotoSelectedDoor()
{
    // A doors page in the middle of an edit must keep its record, so the jump is dropped without a
    // message. If that page does not exist yet, the jump goes ahead.
    if (shell::RecordPage* doors = UnitMorvek100Win::getFrameOfPage(shell::pgDoors); doors && doors->isEditing())
        return;
    const QListWidgetItem* item = MaMatchingDoorsListBox->currentItem();
    // No current line and a line without a door both give 0, so one test below covers both.
    const int64_t door = item ? item->data(Qt::UserRole).toLongLong() : 0;
    if (door != 0)
        UnitMorvek100Win::gotoRecord(door, true);
}
