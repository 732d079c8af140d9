/*
 * Builds the page that lists issued keys due for return and keeps the grid, the banners and the
 * row actions in step with one owned result list. A search reads the period and department combos,
 * has LimitsLogic collect and format the rows, and ties each grid row to its entry in m_dueList by
 * a bare pointer. The row handlers get back to the record through selectedEntry, which yields
 * nothing once that list is gone. A language change rewrites headers, combos and a standing notice
 * without searching again.
 */
#include "pages/FrameLimitsUnit.h"

#include "foundation/LngUnit.h"
#include "foundation/LngUnitForms.h"
#include "pages/DropDownCombo.h"
#include "pages/FrameMotherUnit.h"
#include "pages/GridPageHelpers.h"
#include "platform/MessagePump.h"
#include "shell/GridWheel.h"
#include "shell/StringGrid.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "shell/UnitMorvek100Win/RecordLists.h"
#include "shell/WordWrapUnit.h"
#include "store/MiniDBUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UserAuthUnit.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <memory>

using LimitsLogic::getText;

using GridPageHelpers::makeBanner;
using GridPageHelpers::makeButton;

namespace {
// The holders as the grid shows them, cut; the hint, the print and the export take the whole text.
GridPageHelpers::THolderColumn holderColumn()
{
    // The hint, the print and the export take the same pair from here, so they agree on which
    // column is replaced and by which text.
    return {LimitsLogic::HolderCol, LimitsLogic::wholeHolderText};
}
} // namespace

// Builds the search row, the grid and the action row from top to bottom. The two banners are not
// added to the layout, because stretchOverGrid places them over the grid by hand. translateTexts
// and clearList come last, as they touch nearly all the widgets made before.
TFrameLimits::TFrameLimits(QWidget* parent) : TContentFrame(parent)
{
    setObjectName(QStringLiteral("FrameLimits"));
    auto* layout = new QVBoxLayout(this);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* row1 = new QHBoxLayout(Panel1);
    row1->setContentsMargins(0, 0, 0, 0);
    row1->setSpacing(8);
    SeekLabel = new QLabel(QString::fromUtf8("zeige abgelaufene Rückgabefristen"), Panel1);
    SeekLabel->setObjectName(QStringLiteral("SeekLabel"));
    row1->addWidget(SeekLabel);
    LimitsDaysCombo = new QComboBox(Panel1);
    LimitsDaysCombo->setObjectName(QStringLiteral("LimitsDaysCombo"));
    // Editable so that a date can be typed. NoInsert keeps Enter from adding the typed text as a
    // further entry, whose index would lie outside PeriodEntry.
    LimitsDaysCombo->setEditable(true);
    LimitsDaysCombo->setInsertPolicy(QComboBox::NoInsert);
    LimitsDaysCombo->setMinimumWidth(200);
    row1->addWidget(LimitsDaysCombo);
    DeptLabel = new QLabel(QStringLiteral("in Abteilung"), Panel1);
    DeptLabel->setObjectName(QStringLiteral("DeptLabel"));
    row1->addWidget(DeptLabel);
    DeptCombo = new TDropDownCombo(Panel1, [this] { DeptComboDropDown(); });
    DeptCombo->setObjectName(QStringLiteral("DeptCombo"));
    DeptCombo->setMinimumWidth(200);
    DeptCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    row1->addWidget(DeptCombo);
    SeekBtn = makeButton(Panel1, "SeekBtn", QStringLiteral("Suchen"));
    row1->addWidget(SeekBtn);
    row1->addStretch();
    layout->addWidget(Panel1);

    LimitsGrid = new TStringGrid(this);
    LimitsGrid->setObjectName(QStringLiteral("LimitsGrid"));
    LimitsGrid->setColCount(LimitsLogic::ColCount);
    LimitsGrid->setFixedCols(0);
    LimitsGrid->setFixedRows(1);
    // Row 0 is the header; the second row stands empty until a search sets the count to its hits
    // plus one.
    LimitsGrid->setRowCount(2);
    LimitsGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridWheel::ignoreWheelOnHeaderRow(LimitsGrid);
    LimitsGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    LimitsGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    LimitsGrid->setWordWrap(false);
    LimitsGrid->verticalHeader()->setDefaultSectionSize(22);
    GridPageHelpers::hintWholeHolderTexts(LimitsGrid, holderColumn());
    layout->addWidget(LimitsGrid, 1);

    LimitsInfoPanel = makeBanner(this, "LimitsInfoPanel", UnitMorvek100::getText(54));
    LimitsNoResultsPanel = makeBanner(this, "LimitsNoResultsPanel", QString());
    LimitsNoResultsPanel->setWordWrap(true);

    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto* row2 = new QHBoxLayout(Panel2);
    row2->setContentsMargins(0, 0, 0, 0);
    LimitsGotoKeyBtn = makeButton(Panel2, "LimitsGotoKeyBtn", QString::fromUtf8("zum Schlüssel wechseln"));
    LimitsGotoMaBtn = makeButton(Panel2, "LimitsGotoMaBtn", QStringLiteral("zum Besitzer wechseln"));
    ExportBtn = makeButton(Panel2, "ExportBtn", QStringLiteral("Exportieren"),
                           QStringLiteral("Exportieren als Excel- oder CSV-Datei"));
    LimitsPrintBtn = makeButton(Panel2, "LimitsPrintBtn", QStringLiteral("PDF/Drucken"));
    row2->addWidget(LimitsGotoKeyBtn);
    row2->addWidget(LimitsGotoMaBtn);
    row2->addStretch();
    row2->addWidget(ExportBtn);
    row2->addWidget(LimitsPrintBtn);
    layout->addWidget(Panel2);

    LimitsPopup = new QMenu(this);
    LimitsPopup->setObjectName(QStringLiteral("LimitsPopup"));
    LimitsGotoKey1 = LimitsPopup->addAction(QString::fromUtf8("zum Schlüssel wechseln"));
    LimitsGotoKey1->setObjectName(QStringLiteral("LimitsGotoKey1"));
    LimitsGotoMa1 = LimitsPopup->addAction(QStringLiteral("zum Mitarbeiter wechseln"));
    LimitsGotoMa1->setObjectName(QStringLiteral("LimitsGotoMa1"));

    connect(SeekBtn, &QPushButton::clicked, this, [this] { SeekBtnClick(); });
    connect(LimitsDaysCombo, qOverload<int>(&QComboBox::activated), this,
            [this](int index) { LimitsDaysComboSelect(index); });
    connect(LimitsPrintBtn, &QPushButton::clicked, this, [this] { printList(false); });
    connect(ExportBtn, &QPushButton::clicked, this, [this] { ExportBtnClick(); });
    connect(LimitsGotoKeyBtn, &QPushButton::clicked, this, [this] { LimitsGotoKey1Click(); });
    connect(LimitsGotoMaBtn, &QPushButton::clicked, this, [this] { LimitsGotoMa1Click(); });
    connect(LimitsGotoKey1, &QAction::triggered, this, [this] { LimitsGotoKey1Click(); });
    connect(LimitsGotoMa1, &QAction::triggered, this, [this] { LimitsGotoMa1Click(); });
    // Click, mouse release and selection change all end in updateRowActions. It derives the button
    // states from the present selection alone, so running it several times for one click gives the
    // same result.
    connect(LimitsGrid, &QAbstractItemView::clicked, this, [this] { LimitsGridClick(); });
    connect(LimitsGrid, &QAbstractItemView::doubleClicked, this, [this] { LimitsGridDblClick(); });
    connect(LimitsGrid, &TStringGrid::mouseUp, this, [this] { LimitsGridClick(); });
    // A row chosen with the keys counts as one clicked.
    connect(LimitsGrid->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { LimitsGridClick(); });
    // The row state is renewed before the menu opens, since its two entries are enabled by the row
    // chosen at that moment.
    WordWrapUnit::connectGridMenu(LimitsGrid, this, [this](const QPoint& at) {
        LimitsGridClick();
        LimitsPopup->popup(at);
    });
    // German is the language of the literals above. Without a language environment the page is not
    // registered and the destructor has nothing to undo.
    if (TLngEnvironment* env = LngEnv()) {
        LngUnit::markAsFrame(this);
        LngUnit::registerForm(*env, this, langGerman);
    }
    translateTexts();
    clearList();
}

TFrameLimits::~TFrameLimits()
{
    if (TLngEnvironment* env = LngEnv())
        LngUnit::unregisterForm(*env, this);
}

// Hands out the banner that searchDeadlines shows while it collects; the page stays its owner.
QWidget* TFrameLimits::infoPanel()
{
    return LimitsInfoPanel;
}

// Rows already listed keep their cells; headers, combos, notice and column widths are renewed. A
// change of the term for persons comes here too, as one header names the holder.
void TFrameLimits::translateTexts()
{
    LimitsGrid->setCells(0, 0, LimitsLogic::headers());
    // Index and text are read first because clear() wipes both, and the blocker keeps the refill
    // from sending change signals.
    const int selected = LimitsDaysCombo->currentIndex();
    const QString text = LimitsDaysCombo->currentText();
    {
        const QSignalBlocker blocker(LimitsDaysCombo);
        LimitsDaysCombo->clear();
        LimitsDaysCombo->addItems(LimitsLogic::periodEntries());
        // A typed date stays as typed; one of the periods stays chosen in the new language.
        if (selected >= 0 && selected <= LimitsLogic::peMonth && text == LimitsDaysCombo->itemText(selected))
            LimitsDaysCombo->setCurrentIndex(selected);
        else if (selected >= 0 && selected <= LimitsLogic::peMonth)
            LimitsDaysCombo->setCurrentIndex(selected);
        else if (!text.isEmpty())
            LimitsDaysCombo->setEditText(text);
    }
    // The notice that nothing is due speaks the language chosen now, as the rest of the page does.
    if (m_noticeEntry >= 0) {
        LimitsNoResultsPanel->setText(LimitsLogic::periodOf(m_noticeEntry, QString()).emptyText);
        stretchOverGrid(LimitsNoResultsPanel);
    }
    // The first call fills the departments. Later calls keep the entries and the choice and reword
    // entry 0 alone, which stands for no department filter; the other entries are names from the
    // store.
    if (DeptCombo->count() == 0)
        UnitMorvek100Win::fillDepartmentCombo(DeptCombo, true);
    else
        DeptCombo->setItemText(0, UnitMorvek100::getText(144));
    // The widths are set after the headers, because column 1 is measured from its caption.
    setColumnWidths();
}

void TFrameLimits::setColumnWidths()
{
    const QFontMetrics metrics(LimitsGrid->font());
    // The sample is one character longer than a ten-character date, which leaves some air in the
    // date columns. With a grid of 800, a date width of 80 and a caption of 50, the count column
    // gets 56 and the three shared columns (800 - 26 - 160 - 56) / 3 = 186 each.
    const int dateWidth = metrics.horizontalAdvance(QStringLiteral("2003-99-99X"));
    const QList<int> widths =
        LimitsLogic::columnWidths(LimitsGrid->width(), dateWidth, metrics.horizontalAdvance(LimitsGrid->cell(1, 0)));
    for (int c = 0; c < LimitsLogic::ColCount; ++c)
        LimitsGrid->setColWidth(c, widths[c]);
}

// The grid is emptied while m_dueList still lives, since a change of selection can run
// updateRowActions, which reads the entries. After the reset selectedEntry finds no list, so the
// closing updateRowActions turns off the row actions and the output buttons.
void TFrameLimits::clearList()
{
    WordWrapUnit::clearGrid(LimitsGrid);
    LimitsGrid->setCells(0, 0, LimitsLogic::headers());
    m_dueList.reset();
    LimitsNoResultsPanel->hide();
    m_noticeEntry = -1;
    updateRowActions();
}

// Returns the number of rows listed. Without an open store it returns 0 before clearList, so an
// earlier result stays on the page.
int TFrameLimits::searchDeadlines()
{
    TMiniDB* db = UnitMorvek100::mainDB();
    if (!db || !db->isOpen())
        return 0;
    clearList();
    // The banner is painted by the message pump, which must run before the collecting keeps this
    // thread busy. A page that is not visible is searched without it.
    if (isVisible()) {
        stretchOverGrid(LimitsInfoPanel);
        platform::processMessagesGuarded();
    }
    const LimitsLogic::TPeriod period =
        LimitsLogic::periodOf(LimitsDaysCombo->currentIndex(), LimitsDaysCombo->currentText());
    {
        // The combo is brought in line with what is searched: a typed date returns in the user's
        // format, and a combo without a selected entry moves to today, the same fallback periodOf
        // makes for a negative index.
        const QSignalBlocker blocker(LimitsDaysCombo);
        if (!period.rewritten.isEmpty())
            LimitsDaysCombo->setEditText(period.rewritten);
        else if (LimitsDaysCombo->currentIndex() < 0)
            LimitsDaysCombo->setCurrentIndex(LimitsLogic::peToday);
    }
    // Entry 0 means no filter and is passed on as an empty string, so its wording does not end up
    // as a department name.
    const QString department = DeptCombo->currentIndex() > 0 ? DeptCombo->currentText() : QString();
    m_dueList = LimitsLogic::searchDue(period, department);
    const int rows = m_dueList->count();
    if (rows > 0) {
        LimitsGrid->beginUpdate();
        // Entry i goes to grid row i + 1 below the header, so 3 hits need 4 rows. The object set
        // for a row points into m_dueList, which stays the owner.
        LimitsGrid->setRowCount(rows + 1);
        LimitsLogic::makeRows(*m_dueList, [this](int32_t i, const QStringList& cells) {
            LimitsGrid->setCells(i + 1, 0, cells);
            LimitsGrid->setObject(0, i + 1, m_dueList->at(i));
        });
        LimitsGrid->endUpdate();
    }
    // Notes which state of the store the rows were read from; storeCount() hands it out for
    // comparison with a later counter.
    m_storeCount = db->changeCounter();
    LimitsInfoPanel->hide();
    // A typed date brings no emptyText, so an empty result for it shows no notice. The entry is
    // remembered rather than the text, so that translateTexts can make the notice again in another
    // language.
    if (rows == 0 && !period.emptyText.isEmpty()) {
        LimitsNoResultsPanel->setText(period.emptyText);
        m_noticeEntry = period.entry;
        stretchOverGrid(LimitsNoResultsPanel);
    }
    // With the selection cleared, updateRowActions offers no jump to a key or holder until the
    // user picks a row, while print and export depend on the list alone.
    WordWrapUnit::clearGridSelection(LimitsGrid);
    updateRowActions();
    return rows;
}

// The result belongs to m_dueList and dies with the next clearList, so callers use it at once and
// do not keep it. The cast gives null for a row without an entry object.
TOwnerInfo* TFrameLimits::selectedEntry() const
{
    // Only a row the user selected: a search leaves none selected, though the grid's current row stays on row 1.
    const int row = LimitsGrid->row();
    const TGridRect selection = LimitsGrid->gridSelection();
    if (!m_dueList || row < 1 || row < selection.top || row > selection.bottom)
        return nullptr;
    return dynamic_cast<TOwnerInfo*>(LimitsGrid->object(0, LimitsGrid->row()));
}

// Menu entry and button are set as a pair. The double click and the jump to the holder ask the
// menu action, so the two must not drift apart. A holder can be reached if he has an id and is a
// person or of the type owLost.
void TFrameLimits::updateRowActions()
{
    const TOwnerInfo* entry = selectedEntry();
    const bool key = entry && entry->itemId != 0;
    const bool holder = entry && entry->holderId != 0 &&
                        (entry->ownerType == UnitMorvek100::owAPerson || entry->ownerType == UnitMorvek100::owLost);
    LimitsGotoKey1->setEnabled(key);
    LimitsGotoKeyBtn->setEnabled(key);
    LimitsGotoMa1->setEnabled(holder);
    LimitsGotoMaBtn->setEnabled(holder);
    // PDF/Print and Export put out the same listing: both are offered where rows are listed to a user who prints.
    const bool output = m_dueList && m_dueList->count() > 0 && FrameMotherUnit::offersRight(UserCanPrint, 0);
    LimitsPrintBtn->setEnabled(output);
    ExportBtn->setEnabled(output);
}

void TFrameLimits::LimitsDaysComboSelect(int index)
{
    // Entry 3 is a prompt, not a period. Its text is replaced by today's date for the user to
    // edit, and no search starts yet. The index stays 3, but periodOf looks at the text first and
    // finds the date.
    if (index != LimitsLogic::peTypeDate)
        return;
    QString today;
    ParamsUnit::formatYmd(today, ParamsUnit::todayYmd());
    const QSignalBlocker blocker(LimitsDaysCombo);
    LimitsDaysCombo->setEditText(today);
}

void TFrameLimits::DeptComboDropDown()
{
    // The choice is carried over by its text, since the refill can move its index. A department
    // that is gone gives -1 from findText and falls back to entry 0.
    const QString chosen = DeptCombo->currentIndex() > 0 ? DeptCombo->currentText() : QString();
    UnitMorvek100Win::fillDepartmentCombo(DeptCombo, true);
    const int again = chosen.isEmpty() ? 0 : DeptCombo->findText(chosen);
    DeptCombo->setCurrentIndex(again >= 0 ? again : 0);
}

void TFrameLimits::LimitsGridDblClick()
{
    updateRowActions();
    if (LimitsGotoKey1->isEnabled())
        LimitsGotoKey1Click();
}

void TFrameLimits::LimitsGotoKey1Click()
{
    // Checks the entry itself, so button, menu and double click may call it in any state.
    if (const TOwnerInfo* entry = selectedEntry(); entry && entry->itemId != 0)
        UnitMorvek100Win::showIssuedKey(*entry, 0);
}

void TFrameLimits::LimitsGotoMa1Click()
{
    // The renewed enabled state already holds the rule on owner types, which is therefore not
    // repeated here.
    updateRowActions();
    if (const TOwnerInfo* entry = selectedEntry(); entry && LimitsGotoMa1->isEnabled())
        UnitMorvek100Win::gotoRecord(entry->holderId, true);
}

bool TFrameLimits::printList(bool exportFirst)
{
    // The result tells about the print alone; on the export path it is true whatever the export
    // did.
    if (exportFirst) {
        ExportBtnClick();
        return true;
    }
    return GridPageHelpers::printGridAsList(LimitsGrid, this, LngUnit::translateGerman("Fristen"), holderColumn());
}

void TFrameLimits::ExportBtnClick()
{
    // The list and the right are checked again because printList reaches this without passing the
    // button, whose disabled state would not stop it.
    if (!m_dueList || m_dueList->count() == 0 || UserAuthUnit::CurrentUserAuth().isDenied(UserCanPrint))
        return;
    // Owned here so that the model lives until the export call has returned.
    const std::unique_ptr<QAbstractItemModel> rows = GridPageHelpers::withWholeHolderTexts(LimitsGrid, holderColumn());
    UnitMorvek100Win::exportGridToFile(*rows, 0, 0, this);
}

void TFrameLimits::stretchOverGrid(QLabel* banner)
{
    // A grid of 600 by 300 at (10, 50) puts the banner at x 34 and y 150 with a width of 552 and a
    // height of at least 48. In a small grid the offset stays at 30 or more and the width at 100
    // or more. raise() is needed because the grid is a sibling that could cover the banner.
    const QRect area = LimitsGrid->geometry();
    const int height = std::max(banner->sizeHint().height(), 48);
    banner->setGeometry(area.left() + 24, area.top() + std::max(30, area.height() / 3),
                        std::max(100, area.width() - 48), height);
    banner->show();
    banner->raise();
}

void TFrameLimits::showEvent(QShowEvent* event)
{
    TContentFrame::showEvent(event);
    updateRowActions();
}

void TFrameLimits::resizeEvent(QResizeEvent* event)
{
    TContentFrame::resizeEvent(event);
    setColumnWidths();
    // The banners must follow the grid by hand. isHidden asks for the banner's own flag, so one
    // that is switched on is moved even while the page itself is not on screen.
    for (QLabel* banner : {LimitsInfoPanel, LimitsNoResultsPanel})
        if (!banner->isHidden())
            stretchOverGrid(banner);
}
