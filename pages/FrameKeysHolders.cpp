/*
 * Shows who holds the current key and starts the actions on a single holding from there.
 * fillHoldersGrid loads HolderList for CurrentKeyId and stores a pointer to the list entry on
 * column 0 of its row; the row actions find their holding through that pointer, so a refill makes
 * pointers fetched earlier unusable. updatePossessionActions then sets buttons and menu items from
 * the current row and the user's rights. Returns, losses and finds run through the transfer page,
 * for which the holding is copied first. Writing a missing GUID can rebuild the page, so rights
 * are judged before one is asked for.
 */
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "pages/CabInFrameUnit.h"
#include "pages/FrameKeysHoldersLogic.h"
#include "pages/FrameKeysUnit.h"
#include "pages/FrameMotherUnit.h"
#include "pages/GridPageHelpers.h"
#include "pages/PageWidgets.h"
#include "pages/PossessionActions.h"
#include "platform/Dialogs.h"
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
#include "store/UniquePiecesUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/RecordLookups.h"
#include "store/UnitMorvek100/ViewSort.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "store/UserAuthUnit.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolButton>
#include <QToolTip>
#include <QUuid>
#include <QVBoxLayout>

using FrameKeysUnit::CurrentKeyId;
using FrameKeysUnit::KeysEditMode;
using UnitMorvek100::OwnerType;

namespace {
// Columns 0 to 5: the holder, two texts, the issue date, another date and the remark. The loops
// over the short columns run from 1 to RemarkColumn - 1 and so rely on the holder being first and
// the remark last.
constexpr int HolderColumns = 6;
constexpr int HolderMinWidth = 170;
constexpr int RemarkColumn = 5;
// Keeps the search edit clear of the caption in the holder column's header. At the minimum width
// of 170 the edit gets 170 - 80 - 6 = 84 pixels.
constexpr int SeekLeft = 80;
// Room beside the column's edge where the mouse grips it, kept free of the search edit.
constexpr int EdgeGrip = 6;
// A cell's text is drawn inside a margin on either side and the grid line.
constexpr int CellTextRoom = 8;
// The issue time is shown when this letter is among the user's views.
constexpr char TimeViewLetter = 'A';

// The -1 asks for the state and leaves it as it is; switching goes through toggleSomeView in
// ShowClock1Click.
bool timeViewOn()
{
    return UnitMorvek100::setSomeView(QLatin1Char(TimeViewLetter), -1);
}

// Even data rows are tinted so that long holder lists stay readable; while no holder is listed every cell
// is plain white.
class THoldersDelegate : public QStyledItemDelegate
{
public:
    THoldersDelegate(TFrameKeys* page, QObject* parent) : QStyledItemDelegate(parent), m_page(page) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // A grid without holders still keeps one blank data row, which would otherwise show a
        // selection. HolderList is null until the first fill, and that counts as empty too.
        const bool empty = !m_page->HolderList || m_page->HolderList->count() == 0;
        if (empty) {
            painter->fillRect(option.rect, Qt::white);
            return;
        }
        // The model does not count the header: index row 0 is grid row 1 and stays plain, index
        // row 1 is grid row 2 and is tinted. Selected cells take the standard path, so the tint
        // does not hide the selection.
        const int gridRow = index.row() + 1;
        if (gridRow % 2 == 1 || (option.state & QStyle::State_Selected)) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        GridPageHelpers::paintTintedCell(painter, option, index, QColor(0xE8, 0xFF, 0xF0));
    }

private:
    TFrameKeys* m_page;
};

// Gives null for the header, for a row out of range and for a blank row, so callers need no check
// of their own before asking. The entry belongs to HolderList and must not be kept over a refill.
TOwnerInfo* possessionOfRow(const TStringGrid* grid, int row)
{
    if (row < grid->fixedRows() || row >= grid->rowCount())
        return nullptr;
    return dynamic_cast<TOwnerInfo*>(grid->object(0, row));
}

using PossessionActions::printReceiptOf;
using PossessionActions::refusedAsReadOnly;

// Shows the holder on its page; force makes a hidden page tab visible.
void showHolder(int64_t holderId, bool force)
{
    // When the record cannot be gone to, the page stays as it is; otherwise the holder's record
    // class decides which page is opened.
    TMiniDB* db = UnitMorvek100::mainDB();
    if (!db || !UnitMorvek100Win::gotoRecord(holderId, false))
        return;
    if (UnitMorvek100Win::OnSwitchToPage)
        UnitMorvek100Win::OnSwitchToPage(UnitMorvek100Win::getPageOfRecordClass(db->getClass(holderId)), force);
}

// Prepares the handover of the possession on the transfer page, with its holder shown on the holder's page
// first when asked. That page is only passed on the way: Execute goes back to the page the handover was
// started from.
void prepareFromHolder(int kind, const TOwnerInfo& possession, bool showHolderFirst)
{
    // The starting page has to be read before showHolder, which may switch the page. PreviousPage
    // is set only once the handover has been prepared, and not when the start was the transfer
    // page itself, since going back would then lead nowhere else. Without a page control the index
    // is -1 and PreviousPage stays untouched.
    const QTabWidget* pages = UnitMorvek100Win::pageControl();
    const int startedOn = pages ? pages->currentIndex() : -1;
    if (showHolderFirst)
        showHolder(possession.holderId, true);
    if (UnitMorvek100Win::prepareTransferOf(kind, &possession) && startedOn >= 0 && startedOn != shell::pgTransfer)
        UnitMorvek100Win::PreviousPage = startedOn;
}

} // namespace

// KeyTransferBtn and KeyStampBtn must exist before this runs, because it connects their clicks but
// does not create them. What it creates itself has a Qt parent and is deleted with it.
void TFrameKeys::buildHoldersPanel(QWidget* parent, QVBoxLayout* layout)
{
    OwnersGrid = PageWidgets::makeRecordGrid(parent, "OwnersGrid", HolderColumns);
    GridPageHelpers::hintWholeHolderTexts(OwnersGrid, {0, {}});
    OwnersGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    OwnersGrid->verticalHeader()->setDefaultSectionSize(22);
    // A view does not take ownership of its delegate, so the grid is given as its parent to delete
    // it.
    OwnersGrid->setItemDelegate(new THoldersDelegate(this, OwnersGrid));
    // Without tracking, mouse moves arrive only while a button is held down. The filter sits on
    // the viewport because that is the widget which receives the grid's mouse events.
    OwnersGrid->setMouseTracking(true);
    OwnersGrid->viewport()->installEventFilter(this);
    OwnersGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    OwnersGrid->setMinimumHeight(120);
    layout->addWidget(OwnersGrid, 1);

    // The edit is a child of the grid and in no layout, so nothing moves it by itself:
    // placeHolderSearch has to run after a change of the header or of column 0.
    OwnerSeekEd = new QLineEdit(OwnersGrid);
    OwnerSeekEd->setObjectName(QStringLiteral("OwnerSeekEd"));
    OwnerSeekEd->setToolTip(QStringLiteral("Name oder Kennung suchen"));
    OwnerSeekEd->setAutoFillBackground(true);
    // The holder column's edge, dragged by the user, takes the search edit along.
    connect(OwnersGrid->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int col) {
        if (col == 0)
            placeHolderSearch();
    });

    FootPanel = new QFrame(parent);
    FootPanel->setObjectName(QStringLiteral("FootPanel"));
    auto* foot = new QHBoxLayout(FootPanel);
    foot->setContentsMargins(0, 2, 0, 0);
    const auto footButton = [this, foot](const char* name, const char* caption) {
        auto* b = new QPushButton(QString::fromUtf8(caption), FootPanel);
        b->setObjectName(QLatin1String(name));
        foot->addWidget(b);
        return b;
    };
    KeyGotoMaBtn = footButton("KeyGotoMaBtn", "Person zeigen");
    KeyReturnBtn = footButton("KeyReturnBtn", "Rücknahme");
    KeyLostBtn = footButton("KeyLostBtn", "Verlust");
    KeyFoundBtn = footButton("KeyFoundBtn", "Wiedergefunden");
    foot->addStretch(1);
    layout->addWidget(FootPanel);

    KeyOwnersPopup = new QMenu(this);
    KeyOwnersPopup->setObjectName(QStringLiteral("KeyOwnersPopup"));
    const auto item = [](QMenu* menu, const char* name, const char* caption) {
        QAction* a = menu->addAction(QString::fromUtf8(caption));
        a->setObjectName(QLatin1String(name));
        return a;
    };
    KeyGotoMa1 = item(KeyOwnersPopup, "KeyGotoMa1", "zum Besitzer wechseln");
    QMenu* view = KeyOwnersPopup->addMenu(QStringLiteral("Ansicht"));
    view->setObjectName(QStringLiteral("Ansicht1"));
    ShowAllEntries = item(view, "ShowAllEntries", "alle Einträge anzeigen");
    ShowAllEntries->setCheckable(true);
    ShowDefectAndLostKeys = item(view, "ShowDefectAndLostKeys", "Defekte und verlorene Schlüssel anzeigen");
    ShowDefectAndLostKeys->setCheckable(true);
    ShowDefectAndLostKeys->setChecked(true);
    ShowClock1 = item(view, "ShowClock1", "Ausgabe-Uhrzeit anzeigen");
    ShowClock1->setCheckable(true);
    KeyPrintOwners1 = item(KeyOwnersPopup, "KeyPrintOwners1", "Besitzerliste drucken");
    KeyOwnersPopup->addSeparator();
    Frist1 = item(KeyOwnersPopup, "Frist1", "Details bearbeiten ...");
    KeyRetraction1 = item(KeyOwnersPopup, "KeyRetraction1", "Rücknahme");
    KeyLost1 = item(KeyOwnersPopup, "KeyLost1", "Verlust");
    KeyFound1 = item(KeyOwnersPopup, "KeyFound1", "Wiedergefunden");
    NotDamaged1 = item(KeyOwnersPopup, "NotDamaged1", "Defekt widerrufen");
    KeyOwnersPopup->addSeparator();
    ShowReceipt1 = item(KeyOwnersPopup, "ShowReceipt1", "Quittung/Beleg anzeigen");
    PrintReceipt1 = item(KeyOwnersPopup, "PrintReceipt1", "Einzelquittung erstellen ...");
    PrintLendControl1 = item(KeyOwnersPopup, "PrintLendControl1", "Ausleihübersicht erstellen ...");
    ShowSig1 = item(KeyOwnersPopup, "ShowSig1", "Unterschrift anzeigen");
    ShowSig1->setVisible(false);

    connect(OwnersGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { updatePossessionActions(); });
    connect(OwnersGrid, &QAbstractItemView::doubleClicked, this, [this] { gotoHolder(); });
    // A click on the row that is already current raises no currentChanged, so the actions are
    // refreshed here as well.
    connect(OwnersGrid, &TStringGrid::mouseUp, this, [this](Qt::MouseButton button, int x, int y) {
        WordWrapUnit::handleGridMouseUp(OwnersGrid, button, x, y);
        updatePossessionActions();
    });
    // The order matters: updatePossessionActions sets the items shared with the foot buttons,
    // KeyOwnersPopupPopup adds the states that matter in the menu alone, and only then does the
    // menu open.
    WordWrapUnit::connectGridMenu(OwnersGrid, this, [this](const QPoint& at) {
        updatePossessionActions();
        KeyOwnersPopupPopup();
        KeyOwnersPopup->popup(at);
    });
    connect(OwnerSeekEd, &QLineEdit::textChanged, this, [this](const QString& text) {
        QPalette palette = OwnerSeekEd->palette();
        // Yellow tells the user that the list is filtered. Blanks alone do not count as a search,
        // just as fillHoldersGrid trims the text before it compares.
        palette.setColor(QPalette::Base, text.trimmed().isEmpty() ? QApplication::palette().color(QPalette::Base)
                                                                  : QColor(0xFF, 0xFF, 0x00));
        OwnerSeekEd->setPalette(palette);
        fillHoldersGrid();
    });
    connect(KeyGotoMaBtn, &QPushButton::clicked, this, [this] { gotoHolder(); });
    connect(KeyGotoMa1, &QAction::triggered, this, [this] { gotoHolder(); });
    connect(KeyReturnBtn, &QPushButton::clicked, this, [this] { returnPossession(); });
    connect(KeyRetraction1, &QAction::triggered, this, [this] { returnPossession(); });
    connect(KeyLostBtn, &QPushButton::clicked, this, [this] { lostPossession(); });
    connect(KeyLost1, &QAction::triggered, this, [this] { lostPossession(); });
    connect(KeyFoundBtn, &QPushButton::clicked, this, [this] { foundPossession(); });
    connect(KeyFound1, &QAction::triggered, this, [this] { foundPossession(); });
    connect(NotDamaged1, &QAction::triggered, this, [this] { NotDamaged1Click(); });
    connect(Frist1, &QAction::triggered, this, [this] { Frist1Click(); });
    connect(ShowReceipt1, &QAction::triggered, this, [this] { ShowReceipt1Click(); });
    connect(PrintReceipt1, &QAction::triggered, this, [this] { PrintReceipt1Click(); });
    connect(PrintLendControl1, &QAction::triggered, this, [this] { PrintLendControl1Click(); });
    connect(KeyPrintOwners1, &QAction::triggered, this, [this] { printHoldersList(); });
    // A click on a checkable item has already flipped its mark, so it is set back to checked.
    // setChecked does not raise triggered, so this does not run again.
    connect(ShowAllEntries, &QAction::triggered, this, [this] {
        ShowAllEntries->setChecked(true);
        resetHolderSearch(true);
    });
    // The mark is passed to loadOwnerList as a load condition, so the list has to be loaded anew
    // instead of hiding rows.
    connect(ShowDefectAndLostKeys, &QAction::triggered, this, [this] { fillHoldersGrid(); });
    connect(ShowClock1, &QAction::triggered, this, [this] { ShowClock1Click(); });
    connect(KeyTransferBtn, &QToolButton::clicked, this, [this] { KeyTransferBtnClick(); });
    connect(KeyStampBtn, &QToolButton::clicked, this, [this] { KeyStampBtnClick(); });
}

namespace {

// The width a column of the holders grid has before it holds anything: its caption, or a date (and time).
int holderColumnFloor(const QFontMetrics& fm, int column, const QString& caption)
{
    // The sample stands for a date of the usual length, and its X adds one character of air. The
    // current font decides the pixels, so the width follows a change of font.
    const int dateWidth = fm.horizontalAdvance(QStringLiteral("2003-99-99X"));
    switch (column) {
    case 0:
        return HolderMinWidth;
    case 3:
        return dateWidth + (timeViewOn() ? fm.horizontalAdvance(QStringLiteral(" 24:00")) : 0);
    case 4:
        return dateWidth;
    case RemarkColumn:
        return 200;
    default:
        return fm.horizontalAdvance(caption + QLatin1Char('X'));
    }
}

} // namespace

// Writes the captions and gives the columns their starting widths, before any holder is listed.
// The captions are fetched on each run, so a repeated call picks up changed words.
void TFrameKeys::setupHoldersColumns()
{
    const QFontMetrics fm = OwnersGrid->fontMetrics();
    const QString captions[HolderColumns] = {
        UnitMorvek100::getHolderCaption().text,   UnitMorvek100::getText(114), UnitMorvek100::getText(115),
        UnitMorvek100::getIssuedOnCaption().text, UnitMorvek100::getText(49),  UnitMorvek100::getText(10)};
    for (int c = 0; c < HolderColumns; ++c) {
        OwnersGrid->setCell(c, 0, captions[c]);
        OwnersGrid->setColWidth(c, holderColumnFloor(fm, c, captions[c]));
    }
    // The remark is the last section and takes what the other columns leave, so its width of 200
    // is just a starting value.
    OwnersGrid->horizontalHeader()->setStretchLastSection(true);
    fitHolderColumn();
}

void TFrameKeys::fitShortHolderColumns()
{
    // A copy's marking ("GS-A1-0017") is longer than the caption "Kenn": the short columns take their longest
    // text, as far as the caption and date leave them narrower.
    const QFontMetrics fm = OwnersGrid->fontMetrics();
    for (int c = 1; c < RemarkColumn; ++c) {
        // Starting from the floor and not from the present width lets a column shrink again when
        // the next list has shorter texts. If the floor is 70 and the longest text 90, the width
        // becomes 90 + 8 = 98; with a longest text of 40 it stays 70.
        int width = holderColumnFloor(fm, c, OwnersGrid->cell(c, 0));
        for (int r = 1; r < OwnersGrid->rowCount(); ++r)
            width = std::max(width, fm.horizontalAdvance(OwnersGrid->cell(c, r)) + CellTextRoom);
        OwnersGrid->setColWidth(c, width);
    }
    fitHolderColumn();
}

void TFrameKeys::fitHolderColumn()
{
    PageWidgets::fitHolderColumn(OwnersGrid, HolderColumns - 2, HolderMinWidth);
    placeHolderSearch();
}

void TFrameKeys::placeHolderSearch()
{
    // The search edit sits in the holder column's header, right of its caption.
    const int headerHeight = OwnersGrid->horizontalHeader()->height();
    const int columnWidth = OwnersGrid->horizontalHeader()->sectionSize(0);
    // With a column of 200 pixels the edit is 200 - 80 - 6 = 114 wide; with one of 100 only 14
    // would be left, so the lower limit of 40 applies. The height likewise follows the header, two
    // pixels free above and below, but not under 16.
    OwnerSeekEd->setGeometry(OwnersGrid->frameWidth() + SeekLeft, OwnersGrid->frameWidth() + 2,
                             std::max(40, columnWidth - SeekLeft - EdgeGrip), std::max(16, headerHeight - 4));
    OwnerSeekEd->raise();
}

// Reloads the holdings of CurrentKeyId from the store and lists those which match the search.
// Hidden holdings are deleted from the end of the list, so that a deletion does not shift the
// indexes still to be visited. HolderList keeps the holdings the search leaves out: its count can
// be larger than the number of rows.
void TFrameKeys::fillHoldersGrid()
{
    placeHolderSearch();

    OwnersGrid->beginUpdate();
    OwnersGrid->setToolTip(QString());
    // No grid row has this number, so the row remembered for the last hint is forgotten together
    // with its tooltip.
    LastHintRow = INT_MAX;
    // The rows carry pointers into HolderList, so the grid is emptied before the next line
    // replaces the list.
    WordWrapUnit::clearGrid(OwnersGrid);
    HolderList = HolderUnit::loadOwnerList(CurrentKeyId, 0, ShowDefectAndLostKeys->isChecked());
    // A key in view may be held by someone the user's restrictions hide: the grid, its print and its count leave
    // that holding out as the persons list leaves out its holder.
    for (int32_t i = HolderList->count() - 1; i >= 0; --i)
        if (UnitMorvek100::isHiddenFromUser(HolderList->at(i)->holderId))
            HolderList->deleteAt(i);
    // The grid is first made large enough for all holdings and cut back after the loop. Of 5
    // holdings (6 rows) with 2 matches, row ends at 3 and 3 rows remain: the header and two
    // holders.
    if (HolderList->count() > 1)
        OwnersGrid->setRowCount(HolderList->count() + 1);
    const QString search = KeysHolders::lowerAscii(OwnerSeekEd->text().trimmed());
    // Read once, so that the rows of one fill agree on whether they show the time.
    const bool withTime = timeViewOn();
    int row = 1;
    for (int32_t i = 0; i < HolderList->count(); ++i) {
        TOwnerInfo* p = HolderList->at(i);
        QString holder;
        HolderUnit::holderText(holder, {p->ownerType, p->holderId});
        if (!KeysHolders::matchesSearch(search, holder, p->copyId))
            continue;
        OwnersGrid->setCells(row, 0, KeysHolders::rowCells(*p, holder, withTime));
        // This pointer is what possessionOfRow returns later. The row runs apart from the list
        // index i, since holdings left out by the search take no row.
        OwnersGrid->setObject(0, row, p);
        ++row;
    }
    // With no match row is still 1, and the limit of 2 keeps one blank data row below the header.
    OwnersGrid->setRowCount(std::max(row, 2));
    fitShortHolderColumns();
    // The grid keeps its current row over a refill, and the actions work on it: it is shown selected.
    if (possessionOfRow(OwnersGrid, OwnersGrid->row()))
        WordWrapUnit::selectGridRow(OwnersGrid, OwnersGrid->row());
    OwnersGrid->endUpdate();
    updatePossessionActions();
}

// Refills at most once: clearing a filled edit raises textChanged, whose handler refills, and so
// refill matters only when the edit was already empty. With refill false and an empty edit the
// grid stays untouched.
void TFrameKeys::resetHolderSearch(bool refill)
{
    if (!OwnerSeekEd->text().isEmpty())
        OwnerSeekEd->clear(); // its change handler refills
    else if (refill)
        fillHoldersGrid();
}

// Must follow whatever changes the current row or its entry. p is null without a holding, and *p
// is read only behind a flag of possessionActions, so returnIt, loss, found and details have to
// stay false for a null holding. Keep each flag to the left of its rights check.
void TFrameKeys::updatePossessionActions()
{
    const TOwnerInfo* p = possessionOfRow(OwnersGrid, OwnersGrid->row());
    const KeysHolders::TPossessionActions a = KeysHolders::possessionActions(p, KeysEditMode != 0);
    KeyGotoMaBtn->setEnabled(a.gotoHolder);
    KeyGotoMa1->setEnabled(a.gotoHolder);
    // A handover is offered for the row only where its start would not be refused.
    const bool returnIt = a.returnIt && PossessionActions::offersReturn(*p);
    const bool loss = a.loss && PossessionActions::offers(UserCanKeyLost, *p);
    const bool found = a.found && PossessionActions::offers(UserCanKeyLost, *p);
    KeyReturnBtn->setEnabled(returnIt);
    KeyRetraction1->setEnabled(returnIt);
    KeyLostBtn->setEnabled(loss);
    KeyLost1->setEnabled(loss);
    KeyFoundBtn->setEnabled(found);
    KeyFound1->setEnabled(found);
    const bool print = FrameMotherUnit::offersRight(UserCanPrint, 0);
    PrintReceipt1->setEnabled(a.printReceipt && PossessionActions::offersReceipt());
    PrintLendControl1->setEnabled(a.lendControl && print);
    // The details are changed under the right its run asks: issuing the holding's key.
    Frist1->setEnabled(a.details && PossessionActions::offers(UserCanKeyIssue, *p));
    KeyPrintOwners1->setEnabled(a.printOwners && print);
    ShowSig1->setEnabled(false);
}

// With withGuid the page may be rebuilt on the way, so the pointer returned can differ from the
// one the row had before, and older pointers are no longer to be used. Null means no holding in
// the row, or that no GUID could be ensured.
TOwnerInfo* TFrameKeys::getSelectedPossession(bool withGuid)
{
    TOwnerInfo* p = possessionOfRow(OwnersGrid, OwnersGrid->row());
    if (p && withGuid && !ensurePossessionGuid(p))
        return nullptr;
    return p;
}

// Takes the pointer by reference because a rebuild of the page replaces the entries: the holding
// is then found again by its GUID in the new HolderList, its row is selected and the caller's
// pointer renewed. PossessionActions holds the sequence and gets the steps special to this grid as
// callbacks.
bool TFrameKeys::ensurePossessionGuid(TOwnerInfo*& possession)
{
    PossessionActions::TGuidLookup grid;
    grid.rebuild = [this] { refreshPage(); };
    grid.find = [this](const QString& guid) { return HolderList ? HolderList->findByGuid(guid) : nullptr; };
    grid.select = [this](TOwnerInfo* found) {
        // An entry can be in HolderList and still have no row, when the search text leaves it out;
        // that is reported as not selected.
        const int row = WordWrapUnit::findGridRowByObject(OwnersGrid, found);
        if (row < 0)
            return false;
        WordWrapUnit::selectGridRow(OwnersGrid, row);
        updatePossessionActions();
        return true;
    };
    grid.lostAsError = true;
    return PossessionActions::ensureGuid(possession, grid);
}

QWidget* TFrameKeys::possessionGrid()
{
    return OwnersGrid;
}

// Fills the caller's own object by parsing the entry text, so the result stays usable after a
// refill. False means no holding in the row, or a text that did not parse with the result 9.
bool TFrameKeys::selectedPossession(TOwnerInfo& possession) const
{
    const TOwnerInfo* p = possessionOfRow(OwnersGrid, OwnersGrid->row());
    return p && possession.parseText(p->entryText, p->itemId, 0, true) == 9;
}

// Goes to the key if needed and selects the holder's matching row. While an edit is open another
// key is refused with 0 and without a page switch, but the current key can still be searched.
int TFrameKeys::selectPossession(int64_t keyId, int64_t holderId, const QString& text1, const QString& text2,
                                 int action)
{
    if (keyId != CurrentKeyId && (KeysEditMode != 0 || !trySelectRecord(keyId)))
        return 0;
    resetHolderSearch(false);
    WordWrapUnit::clearGridSelection(OwnersGrid);
    const auto matchingRows = [&] {
        QList<int> rows;
        for (int r = 1; r < OwnersGrid->rowCount(); ++r)
            if (const TOwnerInfo* p = possessionOfRow(OwnersGrid, r);
                p && KeysHolders::matchesHolding(*p, holderId, text1, text2))
                rows << r;
        return rows;
    };
    QList<int> rows = matchingRows();
    // Counted before the search below narrows the list, so the caller learns how many holdings
    // matched in the full grid.
    const int result = KeysHolders::selectionResult(static_cast<int>(rows.size()), holderId);
    if (rows.size() > 1) {
        // Several holdings of one holder: the grid shows only that holder's.
        QString caption;
        HolderUnit::holderText(caption, {UnitMorvek100::owAPerson, holderId});
        OwnerSeekEd->setText(caption);
        // Setting the text has refilled the grid, so the row numbers found before no longer hold.
        // Matches in rows 3 and 7 may now stand in rows 1 and 2.
        rows = matchingRows();
    }
    if (!rows.isEmpty()) {
        WordWrapUnit::selectGridRow(OwnersGrid, rows.first());
        OwnersGrid->setFocus();
        updatePossessionActions();
    }
    // A return is started only when the result is 1. With several or no matches the keys page is
    // shown instead, so the user can choose.
    if (result == 1 && action == 3)
        returnPossession();
    else if (UnitMorvek100Win::OnSwitchToPage)
        UnitMorvek100Win::OnSwitchToPage(shell::pgKeys, true);
    return result;
}

// Does the same as selectPossession for one certain holding: a GUID names a single entry, so there
// is no narrowing by a search.
bool TFrameKeys::selectPossessionByGuid(int64_t keyId, const QString& guid, int action)
{
    if (keyId != CurrentKeyId && (KeysEditMode != 0 || !trySelectRecord(keyId)))
        return false;
    // A search left in the grid could hide the entry.
    resetHolderSearch(false);
    int found = -1;
    // An empty GUID matches nothing; otherwise it would hit the first entry that has no GUID yet.
    // The loop ends at the first match.
    for (int r = 1; r < OwnersGrid->rowCount() && found < 0; ++r)
        if (const TOwnerInfo* p = possessionOfRow(OwnersGrid, r); p && !guid.isEmpty() && p->guid == guid)
            found = r;
    if (found >= 0) {
        WordWrapUnit::selectGridRow(OwnersGrid, found);
        OwnersGrid->setFocus();
        updatePossessionActions();
    }
    // The keys page is also shown when the entry was not found; the false returned is then the
    // caller's sign of it.
    if (found >= 0 && action == 3)
        returnPossession();
    else if (UnitMorvek100Win::OnSwitchToPage)
        UnitMorvek100Win::OnSwitchToPage(shell::pgKeys, true);
    return found >= 0;
}

// Works for holdings of a person and for lost ones. In other cases the button goes off until
// updatePossessionActions next judges the row.
void TFrameKeys::gotoHolder()
{
    const TOwnerInfo* p = getSelectedPossession(false);
    if (p && (p->ownerType == UnitMorvek100::owAPerson || p->ownerType == UnitMorvek100::owLost))
        showHolder(p->holderId, false);
    else
        KeyGotoMaBtn->setEnabled(false);
}

namespace {
// The selected possession with a GUID, as a copy: showing the holder may refresh pages and so the grid's
// entries. Without the right nothing (judged before a GUID is written); without a possession the button is
// switched off.
std::unique_ptr<TOwnerInfo> possessionForTransfer(TFrameKeys& page, const PossessionActions::TRefusal& refused,
                                                  QPushButton* button)
{
    bool denied = false;
    const TOwnerInfo* selected = PossessionActions::permittedWithGuid(
        refused, [&page](bool withGuid) { return page.getSelectedPossession(withGuid); }, &denied);
    if (!selected) {
        // After a refusal the selection is still a valid one, so the button stays on; it is
        // switched off only when there was no usable holding.
        if (!denied)
            button->setEnabled(false);
        return nullptr;
    }
    return selected->clone();
}
// Form for actions that hang on one right. A return has its own check and calls the general form
// directly.
std::unique_ptr<TOwnerInfo> possessionForTransfer(TFrameKeys& page, TUserAuthIndex right, QPushButton* button)
{
    return possessionForTransfer(
        page, [right](const TOwnerInfo& p) { return PossessionActions::isDenied(right, p); }, button);
}
} // namespace

void TFrameKeys::returnPossession()
{
    const std::unique_ptr<TOwnerInfo> p = possessionForTransfer(
        *this, [](const TOwnerInfo& possession) { return PossessionActions::isReturnDenied(possession); },
        KeyReturnBtn);
    if (!p)
        return;
    TMiniDB* db = UnitMorvek100::mainDB();
    // A key or bunch can itself be the holder, and then the return is prepared without showing it
    // first. Without a database the class is 0, which asks for the holder page, but showHolder
    // returns at once in that case.
    const int holderClass = db ? db->getClass(p->holderId) : 0;
    prepareFromHolder(tmReturn, *p, holderClass != KeysLogic::KeyClass && holderClass != KeysLogic::BunchClass);
}

void TFrameKeys::lostPossession()
{
    if (const std::unique_ptr<TOwnerInfo> p = possessionForTransfer(*this, UserCanKeyLost, KeyLostBtn))
        prepareFromHolder(tmLost, *p, true);
}

// Goes straight to the transfer page without passing the holder's page, so PreviousPage is not set
// here.
void TFrameKeys::foundPossession()
{
    if (const std::unique_ptr<TOwnerInfo> p = possessionForTransfer(*this, UserCanKeyLost, KeyFoundBtn))
        UnitMorvek100Win::prepareTransferOf(tmFound, p.get());
}

void TFrameKeys::NotDamaged1Click()
{
    // This first look needs no GUID, so a row that is not damaged ends here before one could be
    // written.
    const TOwnerInfo* shown = getSelectedPossession(false);
    if (!shown || shown->ownerType != UnitMorvek100::owDamaged)
        return;
    // From here on shown must not be used, since ensuring the GUID may have replaced the grid's
    // entries.
    const TOwnerInfo* selected = PossessionActions::permittedWithGuid(
        UserCanKeyReturn, [this](bool withGuid) { return getSelectedPossession(withGuid); });
    if (!selected)
        return;
    const std::unique_ptr<TOwnerInfo> p = selected->clone();
    if (MsgDlgUnit::askYesCancel(UnitMorvek100::getText(146)) != platform::drYes)
        return;
    TransferUnit::bookNotDamaged(*p, QString());
    // The booking changes the stored holdings, so the whole record is shown anew and not just the
    // grid.
    showRecord(CurrentKeyId);
}

void TFrameKeys::Frist1Click()
{
    const TOwnerInfo* selected = PossessionActions::permittedWithGuid(
        UserCanKeyIssue, [this](bool withGuid) { return getSelectedPossession(withGuid); });
    if (!selected)
        return;
    // The right is checked first, so a user without it gets the refusal and not the request to
    // finish the open input.
    if (KeysEditMode != 0) {
        UnitMorvek100Win::showFinishInputMessage();
        return;
    }
    // The window works on a copy, and when it returns false neither grid nor persons page is
    // refreshed.
    const std::unique_ptr<TOwnerInfo> p = selected->clone();
    if (!shell::toolServices().editPossession(*p))
        return;
    fillHoldersGrid();
    PossessionActions::refreshAfterDetails(shell::pgPersons);
}

// Needs no GUID for showing. The callback lets the receipt display go on to making a new receipt,
// with the checks of PrintReceipt1Click.
void TFrameKeys::ShowReceipt1Click()
{
    if (const TOwnerInfo* p = getSelectedPossession(false))
        PossessionActions::showReceipt(*p, [this] { PrintReceipt1Click(); });
}

void TFrameKeys::PrintReceipt1Click()
{
    TOwnerInfo* p = getSelectedPossession(false);
    if (!p)
        return;
    if (!PossessionActions::newReceiptWanted(*p))
        return;
    // The read-only check stands first so that no GUID is written in that state.
    // ensurePossessionGuid may renew p, so the printing below uses the entry now in the list.
    if (refusedAsReadOnly() || !ensurePossessionGuid(p))
        return;
    printReceiptOf(*p);
}

// Called from a menu that does not depend on the row, so it explains what is lacking: first a key,
// then a holding. Without a language environment the German text is shown as it is.
void TFrameKeys::PrintEinzelquittungsMenuClick()
{
    if (CurrentKeyId == 0) {
        const QString text = QString::fromUtf8("Bitte wählen Sie erst einen Schlüssel");
        MsgDlgUnit::showInfo(LngEnv() ? LngEnv()->translateText(text, langGerman).text : text);
        return;
    }
    if (!possessionOfRow(OwnersGrid, OwnersGrid->row())) {
        MsgDlgUnit::showInfo(LngUnit::lngTextById(55));
        return;
    }
    if (const TOwnerInfo* p = getSelectedPossession(true))
        printReceiptOf(*p);
}

void TFrameKeys::PrintLendControl1Click()
{
    const TOwnerInfo* p = getSelectedPossession(false);
    TMiniDB* db = UnitMorvek100::mainDB();
    // Judged by the record class of the holder, not by the holding's ownerType, because the
    // protocol is made for a person.
    if (!p || !db || db->getClass(p->holderId) != RecordClass::Person)
        return;
    const int64_t person = p->holderId;
    shell::printServices().printHandoverProtocol(person, TransferUnit::doneTransfersOfPerson(person, true), false);
}

void TFrameKeys::prepareIssue(int kind, int64_t cabinet, const QString& copyId, int quantity)
{
    // The page has to be ensured before its frame is looked up. If the frame is not a
    // TransferPage, the method ends before the switch and the user stays where he is.
    if (UnitMorvek100Win::OnEnsurePage)
        UnitMorvek100Win::OnEnsurePage(shell::pgTransfer);
    auto* transfer = dynamic_cast<shell::TransferPage*>(UnitMorvek100Win::getFrameOfPage(shell::pgTransfer));
    if (!transfer)
        return;
    if (UnitMorvek100Win::OnSwitchToPage)
        UnitMorvek100Win::OnSwitchToPage(shell::pgTransfer, true);
    transfer->prepareTransfer(kind, 0, cabinet, QString(), QString(), copyId, quantity, nullptr, QString(), QString());
}

// Judges the issue by the key and the cabinet chosen in CabInFrame, which must therefore exist.
// quiet is handed through, so offersIssue and the click share one rule.
bool TFrameKeys::isIssueDenied(bool quiet) const
{
    return UserAuthUnit::CurrentUserAuth().isDeniedForHandover(UserCanKeyIssue, CurrentKeyId,
                                                               CabInFrame->getCurrentCabinet(), quiet);
}

bool TFrameKeys::offersIssue() const
{
    return CurrentKeyId != 0 &&
           UserAuthUnit::CurrentUserAuth().offers(UserCanKeyIssue, [this](bool quiet) { return isIssueDenied(quiet); });
}

void TFrameKeys::KeyTransferBtnClick()
{
    if (CurrentKeyId == 0 || isIssueDenied(false))
        return;
    // The stock question comes after the rights check, so a user who may not issue is not asked
    // it. Anything but yes ends the issue.
    if (KeysHolders::asksNegativeStock(KeyInventoryEd->text()) &&
        MsgDlgUnit::askErrorYesCancel(UnitMorvek100::getText(111)) != platform::drYes)
        return;
    prepareIssue(tmIssue, CabInFrame->getCurrentCabinet(), QString(), 0);
}

void TFrameKeys::KeyStampBtnClick()
{
    if (FrameMotherUnit::checkOpenEdits() || CurrentKeyId == 0)
        return;
    // Each action is refused in the window, before anything else happens: the window stays open and the page as
    // it is. A handover from the copy's place is judged by that cabinet, one of a holding by the holding's.
    const int64_t key = CurrentKeyId;
    const auto refused = [key](int action, const TUniquePieces_LineInfo& copy, bool quiet) {
        // Undoing a defect is judged by the right for returns, which matches the UserCanKeyReturn
        // asked in NotDamaged1Click. Kinds without a right of their own are not refused.
        const TUserAuthIndex right = UserAuthUnit::rightOfTransferKind(action == tmNotDamaged ? tmReturn : action);
        if (right == UserCan_Last_AllesVerboten)
            return false;
        // The missing entry is caught here too, so the checks below can read *copy.entry. An issue
        // or a defect is judged by the copy's place even when an entry exists.
        if (action == tmIssue || action == tmDamaged || !copy.entry) {
            int64_t cabinet = 0;
            QString position;
            copy.getCabinetPosition(true, cabinet, position);
            return UserAuthUnit::CurrentUserAuth().isDeniedForHandover(right, key, cabinet, quiet);
        }
        return action == tmReturn ? PossessionActions::isReturnDenied(*copy.entry, quiet)
                                  : PossessionActions::isDenied(right, *copy.entry, quiet);
    };
    std::unique_ptr<TUniquePieces_LineInfo> line;
    // line stays null when the window is left without a choice, and action counts only together
    // with a line.
    const int action = shell::toolServices().showMarkedCopies(CurrentKeyId, line, refused);
    if (!line)
        return;
    // Fetched once for the issue and the defect, which start from the copy's place; the other
    // actions work on the holding.
    int64_t cabinet = 0;
    QString position;
    line->getCabinetPosition(true, cabinet, position);
    switch (action) {
    case tmIssue:
        prepareIssue(tmIssue, cabinet, line->marking, 0);
        break;
    case tmReturn:
        UnitMorvek100Win::prepareTransferOf(tmReturn, line->entry);
        break;
    // A marked copy is a single piece, so the quantity is 1.
    case tmDamaged:
        prepareIssue(tmDamaged, cabinet, line->marking, 1);
        break;
    case tmLost:
        // As the holders grid does it: a loss is reported only for a copy a person holds.
        if (line->entry && line->entry->ownerType == UnitMorvek100::owAPerson &&
            !PossessionActions::isDenied(UserCanKeyLost, *line->entry))
            prepareFromHolder(tmLost, *line->entry, true);
        break;
    case tmFound:
        if (line->entry && line->entry->ownerType == UnitMorvek100::owLost &&
            !PossessionActions::isDenied(UserCanKeyLost, *line->entry))
            UnitMorvek100Win::prepareTransferOf(tmFound, line->entry);
        break;
    case tmNotDamaged:
        // State, right and question are checked in this order, so the question appears only for a
        // copy that is damaged and that the user may take back.
        if (line->entry && line->entry->ownerType == UnitMorvek100::owDamaged &&
            !PossessionActions::isDenied(UserCanKeyReturn, *line->entry) &&
            MsgDlgUnit::askYesCancel(UnitMorvek100::getText(146)) == platform::drYes) {
            TransferUnit::bookNotDamaged(*line->entry, QString());
            showRecord(CurrentKeyId);
        }
        break;
    case tmShowPerson:
        if (line->entry)
            showHolder(line->entry->holderId, false);
        break;
    default:
        break;
    }
}

void TFrameKeys::KeyOwnersPopupPopup()
{
    // The list counts as complete without a search and with the status 9. The item is then checked
    // and greyed, as there is nothing more to show; otherwise it can be clicked to clear the
    // search.
    const bool complete = OwnerSeekEd->text().trimmed().isEmpty() && HolderList && HolderList->status == 9;
    ShowAllEntries->setChecked(complete);
    ShowAllEntries->setEnabled(!complete);
    ShowClock1->setChecked(timeViewOn());
    const TOwnerInfo* p = possessionOfRow(OwnersGrid, OwnersGrid->row());
    NotDamaged1->setEnabled(p && p->ownerType == UnitMorvek100::owDamaged &&
                            PossessionActions::offers(UserCanKeyReturn, *p));
    // The item needs a stored receipt, which the entry names by its pdfGuid.
    ShowReceipt1->setEnabled(p && !p->pdfGuid.isEmpty());
}

void TFrameKeys::ShowClock1Click()
{
    UnitMorvek100::toggleSomeView(QLatin1Char(TimeViewLetter));
    // The date column's width depends on the view just toggled, so the grid is set up before the
    // refill writes the cells with or without the time.
    setupHoldersGrid();
    fillHoldersGrid();
}
