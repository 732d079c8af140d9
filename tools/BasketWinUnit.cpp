/*
 * Shows a basket of records in one window kept for the application and drives their bulk handover
 * to a person, onto a bunch, or back as a return. The free functions at the end create, place,
 * fill and clear that window; they and the form work on the same basket table, so after a change
 * to it the grid has to be refreshed and the window may have to grow. The form switches between a
 * browsing state, with its top, cabinet and button panels, and an issue state whose panel collects
 * target, date and printouts. Apply packs these into a request for TBasketHandover, and the result
 * decides whether the form goes back to browsing or stays as it is for another press.
 */
#include "tools/BasketWinUnit.h"

#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/PageServices.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "shell/UnitMorvek100Win/RecordLists.h"
#include "store/HolderUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/TransferUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/RecordLookups.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UserAuthUnit.h"
#include "store/UserCommandUnit.h"
#include "tools/BasketGridUnit.h"
#include "tools/ToolsUi.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolButton>
#include <QVBoxLayout>

using ToolsUi::german;
using ToolsUi::lngText;
using ToolsUi::named;

using BasketWinUnit::bmBrowse;
using BasketWinUnit::bmReturn;
using BasketWinUnit::bmToBunch;
using BasketWinUnit::bmToPerson;

namespace {
// Text shorter than this counts as a date without a time: the arrows stay visible and the field is
// sized for a date. From 12 characters on the arrows go and the field has room for a time too.
constexpr int DateUpDownLimit = 12;

// Freed with the main window it was made for; the guarded pointer then finds none.
QPointer<TBasketForm>& g_form = BasicsWinUnit::keptWindow<TBasketForm>();

QWidget* gradientPanel(QWidget* parent, const char* name)
{
    auto* panel = named(new QWidget(parent), name);
    ToolsUi::setGradient(panel);
    return panel;
}

// The same date form that DateEdExit and DateUpDownClick write back, so the width measured from it
// in fitDateEd suits their texts.
QString todayText()
{
    QString text;
    ParamsUnit::formatYmd(text, ParamsUnit::todayYmd());
    return text;
}

} // namespace

// Builds the widgets without captions, connects them, and lets retranslate write the texts, so a
// language change later runs the same code. The issue panel starts hidden, which is the browsing
// state.
TBasketForm::TBasketForm(QWidget* parent) : QWidget(parent, BasicsWinUnit::ownedWindowFlags())
{
    setObjectName(QStringLiteral("BasketForm"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    TopPanel = gradientPanel(this, "TopPanel");
    auto* top = new QHBoxLayout(TopPanel);
    DelBtn = named(new QPushButton(TopPanel), "DelBtn");
    AddBtn = named(new QPushButton(TopPanel), "AddBtn");
    GotoBtn = named(new QPushButton(TopPanel), "GotoBtn");
    Label2 = named(new QLabel(TopPanel), "Label2");
    Label2->setWordWrap(true);
    BiggerWinBtn = named(new QPushButton(TopPanel), "BiggerWinBtn");
    top->addWidget(DelBtn);
    top->addWidget(AddBtn);
    top->addWidget(GotoBtn);
    top->addWidget(Label2, 1);
    top->addWidget(BiggerWinBtn);
    layout->addWidget(TopPanel);

    BasketWinUnit::MemorizedReturns();
    TBasketTable* basket = BasketTableUnit::BasketTable();
    basket->buildHeader();
    Grid = named(new TBasketGrid(this), "Grid");
    Grid->setTable(basket, false, false);
    Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    GridPopupMenu = named(new QMenu(this), "GridPopupMenu");
    AddMemorizedReturns1 = GridPopupMenu->addAction(QString());
    AddMemorizedReturns1->setObjectName(QStringLiteral("AddMemorizedReturns1"));
    // The entry is enabled at the moment the menu opens, because the memorized returns can be
    // replaced or used up while the form lives. The position arrives in the viewport's
    // coordinates, hence the mapping through the viewport and not the grid.
    connect(Grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const auto& returns = BasketWinUnit::MemorizedReturns();
        AddMemorizedReturns1->setEnabled(returns && returns->count() > 0);
        GridPopupMenu->popup(Grid->viewport()->mapToGlobal(pos));
    });
    connect(AddMemorizedReturns1, &QAction::triggered, this, [this] { AddMemorizedReturns1Click(); });
    connect(Grid, &TTableGrid::gridClicked, this, [this] { updateButtons(); });
    layout->addWidget(Grid, 1);

    CabinetPanel = gradientPanel(this, "CabinetPanel");
    auto* cab = new QHBoxLayout(CabinetPanel);
    Label3 = named(new QLabel(CabinetPanel), "Label3");
    CabCombo = named(new QComboBox(CabinetPanel), "CabCombo");
    SetCabinetBtn = named(new QPushButton(CabinetPanel), "SetCabinetBtn");
    cab->addWidget(Label3);
    cab->addWidget(CabCombo, 1);
    cab->addWidget(SetCabinetBtn);
    layout->addWidget(CabinetPanel);

    ButtonsPanel = gradientPanel(this, "ButtonsPanel");
    auto* buttons = new QVBoxLayout(ButtonsPanel);
    Label1 = named(new QLabel(ButtonsPanel), "Label1");
    Label1->setWordWrap(true);
    auto* row = new QHBoxLayout;
    ModeToPersonBtn = named(new QPushButton(ButtonsPanel), "ModeToPersonBtn");
    ModeToBunchBtn = named(new QPushButton(ButtonsPanel), "ModeToBunchBtn");
    ReturnBtn = named(new QPushButton(ButtonsPanel), "ReturnBtn");
    row->addWidget(ModeToPersonBtn);
    row->addWidget(ModeToBunchBtn);
    row->addWidget(ReturnBtn);
    row->addStretch(1);
    buttons->addWidget(Label1);
    buttons->addLayout(row);
    layout->addWidget(ButtonsPanel);

    IssuePanel = gradientPanel(this, "IssuePanel");
    auto* issue = new QVBoxLayout(IssuePanel);
    ActionLabel = named(new QLabel(IssuePanel), "ActionLabel");
    QFont bold = ActionLabel->font();
    bold.setBold(true);
    ActionLabel->setFont(bold);
    auto* owner = new QHBoxLayout;
    Label4 = named(new QLabel(IssuePanel), "Label4");
    NewOwnerCombo = named(new QComboBox(IssuePanel), "NewOwnerCombo");
    NewOwnerCombo->setMinimumContentsLength(24);
    UnitMorvek100Win::makeTypeAheadCombo(NewOwnerCombo);
    DateLabel = named(new QLabel(IssuePanel), "DateLabel");
    DateEd = named(new QLineEdit(IssuePanel), "DateEd");
    // The field is still empty and its change signal not yet connected, so this first call gives
    // it the width of today's date.
    fitDateEd();
    auto* upDown = named(new QWidget(IssuePanel), "DateUpDown");
    auto* upDownLayout = new QVBoxLayout(upDown);
    upDownLayout->setContentsMargins(0, 0, 0, 0);
    upDownLayout->setSpacing(0);
    DateUpBtn = named(new QToolButton(upDown), "DateUpBtn");
    DateUpBtn->setArrowType(Qt::UpArrow);
    DateDownBtn = named(new QToolButton(upDown), "DateDownBtn");
    DateDownBtn->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {DateUpBtn, DateDownBtn})
        b->setFixedSize(18, 12);
    upDownLayout->addWidget(DateUpBtn);
    upDownLayout->addWidget(DateDownBtn);
    owner->addWidget(Label4);
    owner->addWidget(NewOwnerCombo, 1);
    owner->addSpacing(12);
    owner->addWidget(DateLabel);
    owner->addWidget(DateEd);
    owner->addWidget(upDown);
    auto* checks = new QHBoxLayout;
    PrintSingleCheck = named(new QCheckBox(IssuePanel), "PrintSingleCheck");
    PrintOverviewCheck = named(new QCheckBox(IssuePanel), "PrintOverviewCheck");
    OverviewForAllCheck = named(new QCheckBox(IssuePanel), "OverviewForAllCheck");
    ApplyBtn = named(new QPushButton(IssuePanel), "ApplyBtn");
    CancelBtn = named(new QPushButton(IssuePanel), "CancelBtn");
    checks->addWidget(PrintSingleCheck);
    checks->addWidget(PrintOverviewCheck);
    checks->addWidget(OverviewForAllCheck);
    checks->addStretch(1);
    checks->addWidget(ApplyBtn);
    checks->addWidget(CancelBtn);
    issue->addWidget(ActionLabel);
    issue->addLayout(owner);
    issue->addLayout(checks);
    layout->addWidget(IssuePanel);
    IssuePanel->hide();
    PrintSingleCheck->setEnabled(false);
    PrintOverviewCheck->setChecked(true);
    OverviewForAllCheck->setChecked(true);

    connect(DelBtn, &QPushButton::clicked, this, [this] { DelBtnClick(); });
    connect(AddBtn, &QPushButton::clicked, this, [this] { AddBtnClick(); });
    connect(GotoBtn, &QPushButton::clicked, this, [this] { GotoBtnClick(); });
    connect(BiggerWinBtn, &QPushButton::clicked, this, [this] { BiggerWinBtnClick(); });
    connect(SetCabinetBtn, &QPushButton::clicked, this, [this] { SetCabinetBtnClick(); });
    connect(ModeToPersonBtn, &QPushButton::clicked, this, [this] { setMode(bmToPerson); });
    connect(ModeToBunchBtn, &QPushButton::clicked, this, [this] { setMode(bmToBunch); });
    connect(ReturnBtn, &QPushButton::clicked, this, [this] { setMode(bmReturn); });
    // A refused run names the button and keeps the rows and choices for the next press.
    connect(ApplyBtn, &QPushButton::clicked, this,
            [this] { UserCommandUnit::carryOut(ApplyBtn->text(), true, [this] { ApplyBtnClick(); }); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    connect(DateEd, &QLineEdit::textChanged, this, [this] { DateEdChange(); });
    connect(DateEd, &QLineEdit::editingFinished, this, [this] { DateEdExit(); });
    connect(DateUpBtn, &QToolButton::clicked, this, [this] { DateUpDownClick(true); });
    connect(DateDownBtn, &QToolButton::clicked, this, [this] { DateUpDownClick(false); });
    // The two printouts exclude each other.
    connect(PrintOverviewCheck, &QCheckBox::toggled, this, [this](bool on) {
        // Only switching on acts on the other box. The box switched off then emits its own signal
        // with false, which does nothing, so the two handlers cannot chase each other, and both
        // boxes may be off together.
        if (on)
            PrintSingleCheck->setChecked(false);
    });
    connect(PrintSingleCheck, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            PrintOverviewCheck->setChecked(false);
    });

    // Has to follow the creation of the widgets and the menu entry, since it writes to them
    // without checking for null.
    retranslate();
    resize(830, 400);
    Grid->refresh(true);
    updateButtons();
}

void TBasketForm::retranslate()
{
    setWindowTitle(german("Gemerkte Datensätze / Warenkorb"));
    DelBtn->setText(german("Entfernen"));
    DelBtn->setToolTip(german("markierte Zeilen aus Warenkorb entfernen"));
    AddBtn->setText(german("Hinzufügen"));
    AddBtn->setToolTip(german("den im Hauptfenster ausgewählten Eintrag zum Warenkorb hinzufügen"));
    GotoBtn->setText(german("Anzeigen"));
    GotoBtn->setToolTip(german("einen ausgewählten Listeneintrag im Hauptfenster anzeigen"));
    Label2->setText(german("Sie können in jeder Zeile eine Kennung, Menge und Übergabe-Bemerkung eingeben "
                           "(Doppelklick in Zelle)"));
    BiggerWinBtn->setText(german("Fenster breiter"));
    AddMemorizedReturns1->setText(german("Vorherige Rücknahmen hinzufügen"));
    Label3->setText(german("Schrank auswählen"));
    SetCabinetBtn->setText(german("Entnahme-Schrank zuweisen"));
    SetCabinetBtn->setToolTip(german("den markierten Zeilen einen Schrank zuordnen"));
    Label1->setText(
        german("Gewünschte Zeilen markieren: [Strg]+A für alle, oder Mehrfachauswahl mit [Strg] + Mausklick"));
    ModeToPersonBtn->setText(german("an eine Person ausgeben"));
    ModeToPersonBtn->setToolTip(german("die markierten Einträge an eine Person ausgeben"));
    ModeToBunchBtn->setText(german("an ein Schlüsselbund hängen"));
    ModeToBunchBtn->setToolTip(german("die markierten Schlüssel einem Schlüsselbund hinzufügen"));
    ReturnBtn->setText(german("Rücknahme"));
    Label4->setText(german("neuer Besitzer"));
    PrintSingleCheck->setText(german("Einzelquittung"));
    OverviewForAllCheck->setText(german("listet alle Schlüssel"));
    ApplyBtn->setText(german("Ausführen"));
    CancelBtn->setText(german("Abbrechen"));
    // The date and overview captions differ between giving out and taking back. The browsing state
    // gets the defaults here; in the other modes setMode chooses them.
    if (Mode == bmBrowse) {
        DateLabel->setText(german("Ausgabedatum"));
        PrintOverviewCheck->setText(german("Ausleihübersicht"));
    } else {
        // Running setMode again renews the texts that depend on the mode. It also puts today's
        // date into the date field and, when giving out, refills the list of owners.
        const int mode = Mode;
        Mode = bmBrowse;
        setMode(mode);
    }
}

void TBasketForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    else if (event->type() == QEvent::ActivationChange && !isActiveWindow() && !Grid->hasAnyItems() && isVisible())
        hide(); // an empty basket gets out of the way
    QWidget::changeEvent(event);
}

void TBasketForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The button goes once the window is 1200 wide. From the first width of 830 two presses get
    // there if the screen has room: 830, 1030, 1230.
    BiggerWinBtn->setVisible(width() < 1200);
}

// To be called after the marks or the rows change. Removing and showing need a marked row and an
// item in the basket; the mode buttons follow the user's rights alone, so they are offered even
// with nothing marked.
void TBasketForm::updateButtons()
{
    const std::unique_ptr<TIntegerList> rows = Grid->getMarkedRows();
    const bool any = rows && rows->count() > 0 && Grid->hasAnyItems();
    DelBtn->setEnabled(any);
    GotoBtn->setEnabled(any);
    using BasketWinUnit::TBasketHandover;
    ModeToPersonBtn->setEnabled(TBasketHandover::offersMode(bmToPerson));
    ModeToBunchBtn->setEnabled(TBasketHandover::offersMode(bmToBunch));
    ReturnBtn->setEnabled(TBasketHandover::offersMode(bmReturn));
    // isHidden asks whether the panel itself was hidden, so the list is also filled while the
    // whole window is not shown yet.
    if (!CabinetPanel->isHidden())
        fillCabinetCombo();
}

void TBasketForm::fillCabinetCombo()
{
    // The list offers the cabinets the grid names for the marked rows. The choice is read before
    // the refill and kept if it is still among them; otherwise the combo falls back to id 0.
    const std::unique_ptr<TItemList> fitting = Grid->cabinetsOfMarkedRows();
    const int64_t chosen = UnitMorvek100Win::getComboId(CabCombo, 0);
    UnitMorvek100Win::fillIdCombo(CabCombo, *fitting, true, fitting->contains(chosen) ? chosen : 0);
}

void TBasketForm::fillCombos()
{
    // While the window is hidden its panels count as not visible either. The second condition
    // covers that case, so showBasket can fill the list before it shows the window; with the
    // window open, a hidden cabinet panel is skipped.
    if (CabinetPanel->isVisible() || !isVisible())
        fillCabinetCombo();
    if (Mode == bmToPerson || Mode == bmToBunch) {
        const int recordClass = Mode == bmToPerson ? RecordClass::Person : RecordClass::Bunch;
        int64_t preselect = 0;
        // The target offered first is the record the user stands on in the main window: the
        // current person, or the current bunch. Without one the preselection stays 0.
        if (Mode == bmToPerson) {
            if (shell::RecordPage* persons = UnitMorvek100Win::getFrameOfPage(shell::pgPersons))
                preselect = persons->currentId();
        } else if (shell::RecordPage* keys = UnitMorvek100Win::getFrameOfPage(shell::pgKeys)) {
            TMiniDB* db = UnitMorvek100::openMainDB();
            // The keys page may stand on a record that is no bunch, so the class is checked before
            // the record is offered as the bunch to hang keys on.
            if (db && keys->currentId() != 0 && db->getClass(keys->currentId()) == RecordClass::Bunch)
                preselect = keys->currentId();
        }
        UnitMorvek100Win::fillClassCombo(NewOwnerCombo, recordClass, preselect);
    }
}

// Sizes the window for the rows and columns the grid holds now, so the grid must be refreshed
// first. Panels count with their size hints, which are known even before the window has been laid
// out on screen.
void TBasketForm::growToContent()
{
    int bottom = 0;
    for (QWidget* panel : {CabinetPanel, ButtonsPanel, IssuePanel})
        if (!panel->isHidden())
            bottom += panel->sizeHint().height();
    const int top = TopPanel->isHidden() ? 0 : TopPanel->sizeHint().height();
    const int neededHeight = BasketWinUnit::neededHeight(top, Grid->rowCount(), bottom);
    // The window also takes the width its columns need, as far as the screen has room: at its first width an entry
    // (a key's name, its locking system) stood cut.
    int neededWidth = width() - Grid->viewport()->width() + Grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent) +
                      2 * Grid->colCount() + 20;
    for (const int column : Grid->measureColumns(BasketWinUnit::ColumnMaximum))
        neededWidth += column;
    // The work area holds the window with its frame.
    const QRect frame = frameGeometry();
    const QRect inner = geometry();
    // The thickness of the window frame on each side. It is added to the needed size because
    // grownBounds compares whole windows with the work area, and taken off its result because
    // setGeometry expects the inner rectangle without the frame.
    const QMargins decoration(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                              frame.bottom() - inner.bottom());
    const QScreen* screen = this->screen();
    const QRect bounds = BasketWinUnit::grownBounds(frame, neededWidth + decoration.left() + decoration.right(),
                                                    neededHeight + decoration.top() + decoration.bottom(),
                                                    screen ? screen->availableGeometry() : QRect())
                             .marginsRemoved(decoration);
    // The columns are fitted again also where the window keeps its size: a cabinet given to the rows stood cut
    // ("Schlüs…") beside the wide empty remark column.
    if (bounds != inner)
        setGeometry(bounds);
    Grid->fitColumnWidths(true, 300);
}

// Enters one of the handover modes: sets captions, printouts, target list and date for it, then
// swaps the browsing panels for the issue panel. Browsing is entered through CancelBtnClick, so
// that path exists once.
void TBasketForm::setMode(int mode)
{
    if (mode == bmBrowse) {
        CancelBtnClick();
        return;
    }
    const bool toPerson = mode == bmToPerson, toBunch = mode == bmToBunch;
    ActionLabel->setText(lngText(toPerson ? 241 : toBunch ? 242 : 248));
    DateLabel->setText(lngText(mode == bmReturn ? 251 : 254));
    PrintOverviewCheck->setText(lngText(mode == bmReturn ? 253 : 252));
    // Must be set before fillCombos below, which reads it to choose between persons and bunches.
    Mode = mode;
    if (toBunch) {
        // Hanging keys on a bunch has no printout, so both boxes are cleared as well as locked;
        // ApplyBtnClick reads their ticks without looking at the mode.
        PrintOverviewCheck->setChecked(false);
        PrintOverviewCheck->setEnabled(false);
        PrintSingleCheck->setChecked(false);
        PrintSingleCheck->setEnabled(false);
    } else {
        // A locked box means the last mode was the bunch, which had cleared the tick, so the
        // default comes back. If the box was not locked, the user's own choice stays.
        if (!PrintOverviewCheck->isEnabled())
            PrintOverviewCheck->setChecked(true);
        PrintOverviewCheck->setEnabled(true);
        PrintSingleCheck->setEnabled(true);
    }
    OverviewForAllCheck->setVisible(toPerson);
    OverviewForAllCheck->setEnabled(toPerson);
    if (mode == bmReturn) {
        // A return has no target to choose. The combo shows one fixed text with id 0 and is
        // locked, and ApplyBtnClick does not read it in this mode.
        NewOwnerCombo->clear();
        NewOwnerCombo->addItem(lngText(250), QVariant::fromValue<qlonglong>(0));
        NewOwnerCombo->setEnabled(false);
    } else {
        NewOwnerCombo->setEnabled(true);
        fillCombos();
    }
    // If this changes the text, the field's signal runs DateEdChange, which checks the date,
    // colours the field and fits its width.
    DateEd->setText(todayText());
    TopPanel->hide();
    CabinetPanel->hide();
    ButtonsPanel->hide();
    IssuePanel->show();
}

// The way back to browsing, used by the Cancel button, by setMode and after a complete handover.
// The basket's rows are left alone; the cabinet list is filled afresh because the marks may have
// changed while its panel was hidden.
void TBasketForm::CancelBtnClick()
{
    Mode = bmBrowse;
    IssuePanel->hide();
    TopPanel->show();
    CabinetPanel->show();
    ButtonsPanel->show();
    fillCabinetCombo();
}

void TBasketForm::AddBtnClick()
{
    const int64_t id = UnitMorvek100Win::getCurrentRecordId();
    // Id 0 means the main window has no current record; then nothing is added and the steps below
    // merely bring the view up to date.
    if (id != 0)
        BasketTableUnit::BasketTable()->addRecord(id, QString(), 0, false, 0);
    // The refresh comes first because growToContent reads the grid's row count and measures its
    // columns.
    Grid->refresh(true);
    growToContent();
    updateButtons();
}

void TBasketForm::DelBtnClick()
{
    const std::unique_ptr<TIntegerList> rows = Grid->getMarkedRows();
    Grid->deleteRows(rows.get());
    TBasketTable* basket = BasketTableUnit::BasketTable();
    // With fewer than two rows left, row 1 is asked for again, the step clearBasket also takes
    // after building the header, and the grid is refreshed once more to show it.
    if (basket->count() < 2) {
        basket->getRow(1);
        Grid->refresh(false);
    }
    updateButtons();
}

void TBasketForm::GotoBtnClick()
{
    const std::unique_ptr<TIntegerList> rows = Grid->getMarkedRows();
    // The current row wins if it is marked; otherwise the first of the marked rows is taken, and
    // -1 stands for none. The check below also stops at a row without an item, which has nothing
    // to show.
    const int current = Grid->currentMarkedRow() >= 0 ? Grid->currentMarkedRow() : rows ? rows->get(0) : -1;
    if (const TBasketRow* row = Grid->getBasketTableRow(current); row && row->itemId != 0)
        UnitMorvek100Win::gotoRecord(row->itemId, true);
}

void TBasketForm::BiggerWinBtnClick()
{
    const QScreen* screen = this->screen();
    const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
    // A window of 800 or more grows by 200, a narrower one jumps to 1000, and neither gets wider
    // than the work area.
    int w = width() >= 800 ? width() + 200 : 1000;
    w = std::min(w, work.width());
    int left = x();
    // A window that starts left of the main window grows to the left, so that it ends just before
    // it: with the main window at 1100 and a new width of 1030 it starts at 69. It does not start
    // further left than the work area.
    if (QWidget* main = UnitMorvek100Win::mainForm(); main && left < main->x())
        left = std::max(work.left(), main->x() - 1 - w);
    // A window that would stand out on the right is moved left with 10 pixels to spare. With the
    // work area ending at 1919, a width of 1030 and a start at 1000, the new start is 1919 - 1030
    // - 10 = 879.
    if (left + w > work.right())
        left = std::max(work.left(), work.right() - w - 10);
    setGeometry(left, y(), w, height());
    Grid->fitColumnWidths(true, 300);
}

void TBasketForm::SetCabinetBtnClick()
{
    // The grid tells whether the assignment was made. Only then is there a new cabinet text that
    // might need a wider column.
    if (Grid->assignCabinets_markedRows(UnitMorvek100Win::getComboId(CabCombo, 0)))
        growToContent();
}

void TBasketForm::AddMemorizedReturns1Click()
{
    std::unique_ptr<TDoneTransfersList>& returns = BasketWinUnit::MemorizedReturns();
    if (!returns)
        return;
    TBasketTable* basket = BasketTableUnit::BasketTable();
    // The return's copy, cabinet and count go back in with the item. A count of 0 is passed on as
    // no count given.
    for (int i = 0; i < returns->count(); ++i)
        if (const TDoneTransfer* t = returns->at(i))
            basket->addRecord(t->itemId, t->copyId, t->cabinetId, t->count != 0, t->count);
    // Dropping the list greys out the menu entry the next time the menu opens, so the same returns
    // are not added twice.
    returns.reset();
    Grid->refresh(true);
    growToContent();
}

// Turns the panel's contents into a request, runs the handover and follows its result. The marked
// rows are not collected here: the handover gets the grid's marks themselves and may change them.
void TBasketForm::ApplyBtnClick()
{
    if (!Grid->hasAnyItems())
        return;
    // Locked so that a second press cannot start another run while this one is showing messages. A
    // return added between here and the last line would have to unlock it; the exit for an empty
    // basket lies before it for that reason.
    ApplyBtn->setEnabled(false);
    BasketWinUnit::THandoverRequest request;
    request.mode = Mode;
    if (Mode != bmReturn) {
        // What the field shows is what is booked: a name typed there, not the entry selected before it.
        const UnitMorvek100Win::TTypedEntry typed = UnitMorvek100Win::settleTypedEntry(NewOwnerCombo);
        request.targetId = typed.id;
        request.targetRefusal =
            UnitMorvek100Win::typedEntryRefusal(typed, Mode == bmToPerson ? RecordClass::Person : RecordClass::Bunch);
    }
    request.dateText = DateEd->text();
    request.printOverview = PrintOverviewCheck->isChecked();
    request.printSingle = PrintSingleCheck->isChecked();
    request.overviewForAll = OverviewForAllCheck->isChecked();
    BasketWinUnit::TBasketHandover handover(*BasketTableUnit::BasketTable(), Grid->marks(), Grid->currentGridRow());
    m_lastResult = handover.apply(request);
    // The handover works on the table directly, so the grid is brought up to date before it is
    // asked below whether items remain.
    Grid->refresh(false);
    // The handover can ask for the cabinet list. It then appears together with the issue panel, so
    // the user can assign a cabinet without leaving the mode.
    if (m_lastResult.showCabinetPanel) {
        CabinetPanel->show();
        fillCabinetCombo();
    }
    // Only a run that booked everything leaves the issue panel, and the window closes if the
    // basket is empty after it. A run that was refused or booked just some rows keeps the panel
    // with its target and date.
    if (m_lastResult.outcome == BasketWinUnit::THandoverResult::Executed) {
        CancelBtnClick();
        if (!Grid->hasAnyItems())
            hide();
    }
    updateButtons();
    ApplyBtn->setEnabled(true);
}

void TBasketForm::fitDateEd()
{
    // Wide enough for the date, or for a date with a time once one is typed, in the shown font.
    const QString text = DateEd->text();
    // The template is today's date, with a time added once the text has 12 characters: a text of
    // 10 is measured against the date alone, one of 16 against date and time.
    const QString widest = text.size() < DateUpDownLimit ? todayText() : todayText() + QStringLiteral(" 00:00");
    const QFontMetrics fm(DateEd->font());
    const QMargins margins = DateEd->textMargins();
    QStyleOptionFrame option;
    option.initFrom(DateEd);
    // The field follows a longer text, but only up to four times the template. If the template
    // takes 70 pixels and there are no text margins, a short date gets 78, and a text of 400 would
    // need 408 but is held at 280.
    const int inner = std::min(std::max(fm.horizontalAdvance(widest), fm.horizontalAdvance(text)) + margins.left() +
                                   margins.right() + 8,
                               4 * fm.horizontalAdvance(widest));
    // The style adds its own frame and padding to the inner size, which differ between platforms.
    DateEd->setFixedWidth(
        DateEd->style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(inner, fm.height()), DateEd).width());
}

void TBasketForm::DateEdChange()
{
    const QString text = DateEd->text();
    fitDateEd();
    // The arrows write back a date without a time, so they are hidden once the text is long enough
    // to hold one. The widget is found by the name the constructor gave it and used unchecked, so
    // both names must stay the same.
    findChild<QWidget*>(QStringLiteral("DateUpDown"))->setVisible(text.size() < DateUpDownLimit);
    YmdDate date = 0;
    QString dateTime;
    // An empty field is not marked as wrong; other text has to be readable as a date or a date
    // with a time.
    m_dateValid = text.trimmed().isEmpty() || TransferUnit::parseDateTimeText(text.trimmed(), date, dateTime);
    DateEd->setStyleSheet(m_dateValid ? QStringLiteral("background: #FFFFD0;")
                                      : QStringLiteral("background: #FFA0A0;"));
}

// Rewrites a readable entry in the standard form when the field is left. Text that cannot be read
// stays as typed, so the user can correct it.
void TBasketForm::DateEdExit()
{
    YmdDate date = 0;
    QString dateTime;
    if (!TransferUnit::parseDateTimeText(DateEd->text().trimmed(), date, dateTime))
        return;
    QString text;
    ParamsUnit::formatYmd(text, date);
    // The parsed value separates date and time by a no-break space, and the five characters after
    // it are hours and minutes: from 14:30:00 the field gets 14:30. It is joined with an ordinary
    // blank, the one DateUpDownClick cuts at.
    const qsizetype blank = dateTime.indexOf(QChar(0xA0));
    if (blank > 0)
        text += QLatin1Char(' ') + dateTime.mid(blank + 1, 5);
    DateEd->setText(text);
}

void TBasketForm::DateUpDownClick(bool up)
{
    QString dateText = DateEd->text().trimmed();
    // A time after the date is cut off before the step, so the result is a plain date.
    if (const qsizetype blank = dateText.indexOf(QLatin1Char(' ')); blank > 0)
        dateText.truncate(blank);
    YmdDate date = ParamsUnit::parseDateText(dateText, true, false);
    // 0 means the text held no readable date. The first press then gives today whichever arrow was
    // used, and the next one moves by a day.
    if (date == 0)
        date = ParamsUnit::todayYmd();
    else
        date = up ? ParamsUnit::nextDayYmd(date) : ParamsUnit::previousDayYmd(date);
    QString text;
    ParamsUnit::formatYmd(text, date);
    DateEd->setText(text);
}

// Gets the keys that the focused widget did not use itself; in a text field Ctrl+A still selects
// the text.
void TBasketForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_A && (event->modifiers() & Qt::ControlModifier)) {
        Grid->markAll();
        updateButtons();
        return;
    }
    // Escape does not close the window but hands the focus to the main window. An empty basket
    // disappears all the same, because changeEvent hides it when it is no longer the active
    // window.
    if (event->key() == Qt::Key_Escape) {
        if (QWidget* main = UnitMorvek100Win::mainForm(); main && main->isVisible())
            main->activateWindow();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---------------------------------------------------------------- unit routines

namespace BasketWinUnit {

// Null until the form has been created, and again after it was destroyed.
TBasketForm* BasketForm()
{
    return g_form;
}

// The main window becomes the parent, so Qt deletes the form together with it; the next call then
// makes a new one.
void ensureBasketForm()
{
    if (!g_form)
        g_form = new TBasketForm(UnitMorvek100Win::mainForm());
}

// May be called without a form, since deleting null does nothing.
void destroyBasketForm()
{
    delete g_form.data();
    g_form = nullptr;
}

// Fills the lists and places the window before showing it, so it does not appear in one spot and
// then jump. A basket already on screen is left where the user put it.
void showBasket()
{
    if (g_form && g_form->isVisible())
        return;
    ensureBasketForm();
    g_form->fillCombos();
    if (QWidget* main = UnitMorvek100Win::mainForm(); main && main->isVisible()) {
        const QScreen* screen = main->screen();
        const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
        const TBasketPlacement p = placeBasket(main->frameGeometry(), work, g_form->width(), g_form->height());
        if (p.mainMoved) {
            if (p.mainRestored)
                main->showNormal();
            // The placement counts the main window with its frame, while setGeometry sets the part
            // inside, so the frame's share is taken off. A frame of 1016 x 839 around 1000 x 800
            // takes off 16 and 39. The frame is measured after showNormal because it can differ
            // from the maximised one.
            main->setGeometry(p.mainWindow.adjusted(0, 0, -(main->frameGeometry().width() - main->width()),
                                                    -(main->frameGeometry().height() - main->height())));
        }
        g_form->setGeometry(p.basket);
    }
    g_form->show();
    // With items in the basket the user goes on working in the main window. An empty basket keeps
    // the focus, because losing it would make changeEvent hide the window at once.
    if (g_form->Grid->hasAnyItems())
        if (QWidget* main = UnitMorvek100Win::mainForm())
            main->activateWindow();
}

void hideBasket()
{
    if (g_form && g_form->isVisible())
        g_form->hide();
}

void toggleBasket()
{
    if (basketShown())
        hideBasket();
    else
        showBasket();
}

bool basketShown()
{
    return g_form && g_form->isVisible();
}

void clearBasket()
{
    // The returns the user booked are his to put back, as the rows are.
    MemorizedReturns().reset();
    if (!g_form)
        return;
    // Clearing is followed by building the header and asking for row 1 again, and the grid is
    // refreshed last so that it shows the finished table.
    g_form->Grid->clear(false);
    TBasketTable* basket = BasketTableUnit::BasketTable();
    basket->buildHeader();
    basket->getRow(1);
    g_form->Grid->refresh(false);
}

// Without create the result is null as long as no form exists, so callers that only want to look
// must check it.
TBasketTable* getBasketTable(bool create)
{
    if (create)
        ensureBasketForm();
    return g_form ? g_form->Grid->getBasketTable() : nullptr;
}

namespace {
// Growing needs the refreshed grid, and showing comes last because showBasket places the window by
// the size it has then. The form is created even if it is not to be shown.
void afterAdd(bool show)
{
    ensureBasketForm();
    g_form->Grid->refresh(true);
    g_form->growToContent();
    g_form->updateButtons();
    if (show)
        showBasket();
}
} // namespace

// Null means the table took no row; the window is then neither created, refreshed nor shown.
TBasketRow* addRecordToBasket(int64_t itemId, const QString& copyIdText, int64_t cabinetId, bool show)
{
    TBasketRow* row = BasketTableUnit::BasketTable()->addRecord(itemId, copyIdText, cabinetId, false, 0);
    if (row)
        afterAdd(show);
    return row;
}

TBasketRow* addPossessionToBasket(const TOwnerInfo& possession, bool show)
{
    TBasketRow* row = BasketTableUnit::BasketTable()->addPossession(&possession);
    if (row)
        afterAdd(show);
    return row;
}

// Puts a person's booked transfers into the basket for return. If a return of the whole list is
// refused, nothing goes in; otherwise the transfers are decided one by one and sorted into those
// put in, those left with their owner and those no longer held, and the user is told if the last
// two are not both empty.
void addDoneTransfersToBasket(const TDoneTransfersList& list, bool show)
{
    // A key the user's restrictions hide is left out unnamed, as the person's keys grid leaves it out.
    const auto shown = [](const TDoneTransfer* t) {
        return t && UnitMorvek100::isNamedIn(UnitMorvek100::TNaming::List, t->itemId);
    };
    // They are put in to be taken back: where the basket would take none of them back the user is told why instead.
    std::vector<int64_t> items;
    for (int i = 0; i < list.count(); ++i)
        if (const TDoneTransfer* t = list.at(i); shown(t))
            items.push_back(t->itemId);
    // Not quiet, so the refusal has already been explained when this returns. The window is not
    // opened either, even if the caller asked for it.
    if (TBasketHandover::refusesReturnOf(items, false))
        return;
    // Only what the basket's Return would take back goes in: a key the user may not take back would refuse the
    // whole batch there, and a copy booked as lost is no longer held. Each row is named, a copy by its mark.
    const TUserAuth& auth = UserAuthUnit::CurrentUserAuth();
    const TUserAuthIndex right = UserAuthUnit::rightOfTransferKind(tmReturn);
    TMiniDB* db = UnitMorvek100::openMainDB();
    // Gives the record's name with the copy's mark in brackets if there is one, such as Name (3).
    // Without an open database the name part is empty.
    const auto rowName = [db](int64_t item, const QString& copyId) {
        const QString name = db ? QString::fromUtf8(db->getCachedName(item)) : QString();
        return copyId.isEmpty() ? name : name + QStringLiteral(" (") + copyId + QLatin1Char(')');
    };
    QStringList putIn, leftOut, notHeld;
    for (int i = 0; i < list.count(); ++i) {
        const TDoneTransfer* t = list.at(i);
        if (!shown(t))
            continue;
        // A transfer that yields no possession for this person is passed over without being named.
        const std::unique_ptr<TOwnerInfo> possession = t->takeOwnerEntry(list.personId);
        if (!possession)
            continue;
        // Possessions not held by a person are sorted out before the rights are asked, so the
        // message gives the loss or defect as the reason and not a missing right.
        if (possession->ownerType != UnitMorvek100::owAPerson) {
            notHeld << rowName(t->itemId, possession->copyId);
            continue;
        }
        if (auth.isDeniedForHandover(right, t->itemId, 0, true)) {
            leftOut << rowName(t->itemId, possession->copyId);
            continue;
        }
        if (BasketTableUnit::BasketTable()->addPossession(possession.get()))
            putIn << rowName(t->itemId, possession->copyId);
    }
    // Some went in and some did not: which is which is news, not a refusal of the whole.
    if (!leftOut.isEmpty() || !notHeld.isEmpty()) {
        const auto names = [](const QStringList& rows) {
            constexpr int NamesShown = 5;
            QString text;
            // The limit is the last index, so up to six names are listed. Six rows appear in full;
            // with seven, six names are followed by the dots, so the dots stand for at least one
            // more.
            for (int i = 0; i < rows.size() && i <= NamesShown; ++i)
                text += QLatin1Char('\r') + rows.at(i);
            return rows.size() > NamesShown + 1 ? text + QStringLiteral("\r...") : text;
        };
        QStringList told;
        if (!putIn.isEmpty())
            told << LngUnit::translateGerman("Diese Schlüssel liegen jetzt im Warenkorb:") + names(putIn);
        if (!leftOut.isEmpty())
            told << LngUnit::translateGerman(
                        "Diese Schlüssel bleiben bei ihrem Besitzer, da Sie sie nicht zurücknehmen dürfen:") +
                        names(leftOut);
        if (!notHeld.isEmpty())
            told << LngUnit::translateGerman("Diese Schlüssel sind als verloren oder defekt gebucht und werden nicht zurückgenommen:") +
                        names(notHeld);
        MsgDlgUnit::showInfo(told.join(QStringLiteral("\r\r")));
    }
    // The grid is refreshed once for the whole batch instead of after each row, and no form is
    // created if nothing went in.
    if (!putIn.isEmpty()) {
        ensureBasketForm();
        g_form->Grid->refresh(true);
        g_form->growToContent();
    }
    if (show)
        showBasket();
}

// For a change of language. The column captions belong to the table, which exists without a
// window, so they are renewed even when there is no form.
void refreshBasketHeader()
{
    BasketTableUnit::BasketTable()->buildHeader();
    if (g_form) {
        g_form->retranslate();
        // Columns fitted to the other language's captions would cut "Quantity" to "Quanti…".
        g_form->Grid->refresh(true);
    }
}

} // namespace BasketWinUnit
