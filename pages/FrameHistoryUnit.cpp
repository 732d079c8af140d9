/*
 * Lists lines of the history log in a grid and offers what can be done from the selected one: open
 * its key or person, prepare a return, travel back in time, show its document or delete lines. A
 * search settles on a class, an id and a name, showHistory keeps them in m_shownClass, m_shownId
 * and m_shownName, and fillListing turns the collected lines into rows. m_references ties the grid
 * to the log: entry r - 1 holds the line reference of grid row r, and 0 marks a row without a
 * line. The grid and m_references must therefore change together, followed by updateRowActions.
 */
#include "pages/FrameHistoryUnit.h"

#include "foundation/GuidUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/LngUnitForms.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/OpenDocumentUnit.h"
#include "foundation/TableUnit.h"
#include "pages/DropDownCombo.h"
#include "pages/FrameMotherUnit.h"
#include "pages/GridPageHelpers.h"
#include "platform/DesktopServices.h"
#include "platform/Dialogs.h"
#include "platform/MessagePump.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/FramesSizingUnit.h"
#include "shell/ObjectSelUnit.h"
#include "shell/StringGrid.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "shell/WordWrapUnit.h"
#include "store/HistoryUnit.h"
#include "store/HolderUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RunStateUnit.h"
#include "store/TimeBackUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/RecordLookups.h"
#include "store/UnitMorvek100/Stock.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UserAuthUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

using HistoryLogic::getText;

namespace {

// Handed through showKeyOfLine to the keys page when a return is to be prepared; merely opening
// the key passes 0 instead.
constexpr int ReturnAction = 3;
constexpr int MaxColumnWidth = 300;

// The language file names the object column; without one the column keeps a German header.
QString objectHeader()
{
    // LngEnv() may be null, so it is tested before any text is looked up.
    const QString text = LngEnv() ? LngUnit::lngTextById(198) : QString();
    return text.isEmpty() ? QStringLiteral("Objekt") : text;
}

// Appends the button to the parent's layout, so the order of calls is the order on screen. The
// parent must already have its layout: layout() is null before that.
QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, const QString& hint = {})
{
    QPushButton* b = GridPageHelpers::makeButton(parent, name, caption, hint);
    parent->layout()->addWidget(b);
    return b;
}

// Starts checked, as the TFilters defaults do, so a first listing leaves out no kind of action.
// Like makeButton, it needs the parent's layout to exist.
QCheckBox* makeCheck(QWidget* parent, const char* name, const QString& caption)
{
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setChecked(true);
    parent->layout()->addWidget(c);
    return c;
}

// The grid rows of a listing, written straight into the grid: a long history never exists twice.
class TGridSink : public HistoryLogic::TRowSink
{
public:
    // Keeps a reference to the vector, which must outlive the sink and already have an entry for
    // every row that may come: addRow writes by index and never grows it.
    TGridSink(TStringGrid* grid, std::vector<int32_t>& references) : m_grid(grid), m_references(references) {}
    void addRow(int row, const QStringList& cells, int32_t reference) override
    {
        // Listing rows count from 0 and the grid's row 0 is the header, so listing row 4 goes to
        // grid row 5 and its reference to m_references[4], where referenceOfRow(5) finds it.
        m_grid->setCells(row + 1, 0, cells);
        m_references[static_cast<std::size_t>(row)] = reference;
    }

private:
    TStringGrid* m_grid;
    std::vector<int32_t>& m_references;
};

// The names in the history that contain the part, without those of records the user's restrictions hide: a name
// typed finds no more than the lists show him.
QList<THistoryName> listedNames(int recordClass, const QString& part)
{
    QList<THistoryName> names;
    HistoryUnit::collectNames(static_cast<uint8_t>(recordClass), part.toUtf8(), names);
    // Hidden records go before anyone counts the result: SeekBtnClick and KennComboDropDown treat
    // exactly one name as a clear hit, and a hidden one would spoil that count or be shown in the
    // pick list.
    names.removeIf([](const THistoryName& n) { return UnitMorvek100::isHiddenFromUser(n.id); });
    return names;
}

} // namespace

// Builds the page from top to bottom, then connects it. Headers, class captions and the tip's text
// are not set here but by setupGrid, which the first resize reaches because no listing exists yet.
TFrameHistory::TFrameHistory(QWidget* parent) : TContentFrame(parent)
{
    setObjectName(QStringLiteral("FrameHistory"));
    auto* layout = new QVBoxLayout(this);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* row1 = new QHBoxLayout(Panel1);
    row1->setSpacing(8);
    SeekLabel1 = new QLabel(QStringLiteral("zeige Protokoll für"), Panel1);
    SeekLabel1->setObjectName(QStringLiteral("SeekLabel1"));
    row1->addWidget(SeekLabel1);
    ClassCombo = new QComboBox(Panel1);
    ClassCombo->setObjectName(QStringLiteral("ClassCombo"));
    ClassCombo->setToolTip(QStringLiteral("Typ auswählen"));
    ClassCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    row1->addWidget(ClassCombo);
    SeekLabel2 = new QLabel(QStringLiteral("namens"), Panel1);
    SeekLabel2->setObjectName(QStringLiteral("SeekLabel2"));
    row1->addWidget(SeekLabel2);
    // The list of names is built when the box is dropped down, so it follows the class chosen at
    // that moment. KennCombo works the same way.
    HistNameCombo = new TDropDownCombo(Panel1, [this] { HistNameComboDropDown(); });
    HistNameCombo->setObjectName(QStringLiteral("HistNameCombo"));
    HistNameCombo->setToolTip(QStringLiteral("Name eingeben oder auswählen"));
    HistNameCombo->setEditable(true);
    // Typed text is a search term, and Enter must not turn it into an entry of the list.
    HistNameCombo->setInsertPolicy(QComboBox::NoInsert);
    HistNameCombo->setMinimumWidth(260);
    row1->addWidget(HistNameCombo);
    SeekBtn = makeButton(Panel1, "SeekBtn", QStringLiteral("Suchen"), QStringLiteral("Logdatei durchsuchen"));
    ChangeLogBtn = makeButton(Panel1, "ChangeLogBtn", QStringLiteral("Bearbeitungsdetails"),
                              QStringLiteral("Detailliertes Bearbeitungsprotokoll"));
    ChangeLogBtn->hide();
    row1->addStretch();
    layout->addWidget(Panel1);

    Panel3 = new QWidget(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    auto* row3 = new QHBoxLayout(Panel3);
    row3->setSpacing(8);
    Label1 = new QLabel(QStringLiteral("Kennung"), Panel3);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setToolTip(QStringLiteral("Schlüsselkennung"));
    row3->addWidget(Label1);
    KennCombo = new TDropDownCombo(Panel3, [this] { KennComboDropDown(); });
    KennCombo->setObjectName(QStringLiteral("KennCombo"));
    KennCombo->setEditable(true);
    KennCombo->setInsertPolicy(QComboBox::NoInsert);
    KennCombo->setMinimumWidth(120);
    row3->addWidget(KennCombo);
    row3->addSpacing(16);
    ShowHandoverCheck = makeCheck(Panel3, "ShowHandoverCheck", QStringLiteral("Ausgabe/Rücknahme"));
    ShowNewCheck = makeCheck(Panel3, "ShowNewCheck", QStringLiteral("Neu"));
    ShowRenamedCheck = makeCheck(Panel3, "ShowRenamedCheck", QStringLiteral("Umbenannt"));
    ShowDeletedCheck = makeCheck(Panel3, "ShowDeletedCheck", QStringLiteral("Löschung"));
    ShowQtyCheck = makeCheck(Panel3, "ShowQtyCheck", QStringLiteral("Anzahl"));
    row3->addStretch();
    layout->addWidget(Panel3);

    HistoryGrid = new TStringGrid(this);
    HistoryGrid->setObjectName(QStringLiteral("HistoryGrid"));
    HistoryGrid->setColCount(HistoryLogic::ColCount);
    HistoryGrid->setFixedCols(0);
    HistoryGrid->setFixedRows(1);
    HistoryGrid->setRowCount(2);
    HistoryGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    HistoryGrid->setSelectionMode(QAbstractItemView::ContiguousSelection);
    HistoryGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    HistoryGrid->setWordWrap(false);
    layout->addWidget(HistoryGrid, 1);

    // The banners lie over the grid; centreOverGrid places them and resizeEvent keeps them
    // centred.
    HistoryInfoPanel = GridPageHelpers::makeBanner(this, "HistoryInfoPanel", UnitMorvek100::getText(54));
    HistoryNoResultsPanel = GridPageHelpers::makeBanner(this, "HistoryNoResultsPanel", getText(7));
    TipPanel = GridPageHelpers::makeBanner(this, "TipPanel", QString());
    TipPanel->setWordWrap(true);
    // Plain text keeps characters such as "<" in a translation from being read as markup. With the
    // width fixed, adjustSize only has to find the height for the wrapped text.
    TipPanel->setTextFormat(Qt::PlainText);
    TipPanel->setFixedWidth(420);
    // The tip's mouse events come to eventFilter, which closes it on a click.
    TipPanel->installEventFilter(this);

    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto* row2 = new QHBoxLayout(Panel2);
    HistoryPrintBtn = makeButton(Panel2, "HistoryPrintBtn", QStringLiteral("PDF/Drucken"));
    ExportBtn = makeButton(Panel2, "ExportBtn", QStringLiteral("Exportieren"),
                           QStringLiteral("Exportieren als Excel- oder CSV-Datei"));
    row2->addStretch();
    GotoKeyBtn = makeButton(Panel2, "GotoKeyBtn", QStringLiteral("Schlüssel aufrufen"));
    GotoPersonBtn = makeButton(Panel2, "GotoPersonBtn", QStringLiteral("Person aufrufen"));
    ReturnBtn = makeButton(Panel2, "ReturnBtn", QStringLiteral("Rücknahme"));
    TimebackBtn = makeButton(Panel2, "TimebackBtn", QStringLiteral("Zeitreise"));
    layout->addWidget(Panel2);

    GridPopup = new QMenu(this);
    GridPopup->setObjectName(QStringLiteral("GridPopup"));
    const auto action = [this](const char* name, const QString& caption) {
        auto* a = GridPopup->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        // The action also belongs to the frame itself, so its shortcut works without the menu
        // being open.
        addAction(a);
        return a;
    };
    ShowBeleg1 = action("ShowBeleg1", QStringLiteral("Beleg anzeigen ..."));
    ShowSig1 = action("ShowSig1", QStringLiteral("Unterschrift anzeigen ..."));
    ShowSig1->setVisible(false);
    ShowDetails1 = action("ShowDetails1", QStringLiteral("Details anzeigen ..."));
    Delete1 = action("Delete1", getText(16));
    Delete1->setShortcut(QKeySequence::Delete);
    // Delete works while the focus is in this frame or one of its children, and does not reach
    // other pages of the window.
    Delete1->setShortcutContext(Qt::WidgetWithChildrenShortcut);

    connect(SeekBtn, &QPushButton::clicked, this, [this] { SeekBtnClick(); });
    connect(HistoryPrintBtn, &QPushButton::clicked, this, [this] { printList(false); });
    connect(ExportBtn, &QPushButton::clicked, this, [this] { ExportBtnClick(); });
    connect(GotoKeyBtn, &QPushButton::clicked, this, [this] { GotoKeyBtnClick(); });
    connect(GotoPersonBtn, &QPushButton::clicked, this, [this] { GotoPersonBtnClick(); });
    connect(ReturnBtn, &QPushButton::clicked, this, [this] { ReturnBtnClick(); });
    connect(TimebackBtn, &QPushButton::clicked, this, [this] { TimebackBtnClick(); });
    connect(ShowBeleg1, &QAction::triggered, this, [this] { ShowBeleg1Click(); });
    connect(ShowDetails1, &QAction::triggered, this, [this] { ShowDetails1Click(); });
    connect(Delete1, &QAction::triggered, this, [this] { Delete1Click(); });
    connect(GridPopup, &QMenu::aboutToShow, this, [this] { GridPopupPopup(); });
    connect(HistoryGrid, &QAbstractItemView::clicked, this, [this] { HistoryGridClick(); });
    // The row actions are brought up to date before the menu appears; its own entries follow in
    // GridPopupPopup through aboutToShow.
    WordWrapUnit::connectGridMenu(HistoryGrid, this, [this](const QPoint& at) {
        HistoryGridClick();
        GridPopup->popup(at);
    });
    // Qt sends clicked only when press and release hit the same cell. Letting go after dragging
    // over several rows is caught here.
    connect(HistoryGrid, &TStringGrid::mouseUp, this, [this] { HistoryGridClick(); });
    // The captions above are written in German, so the form is registered with German as its
    // source language. The destructor takes the registration back.
    if (TLngEnvironment* env = LngEnv()) {
        LngUnit::markAsFrame(this);
        LngUnit::registerForm(*env, this, langGerman);
    }
    TipPanel->show();
    // Must come after all widgets exist, because clearList ends in updateRowActions, which sets
    // the state of the buttons.
    clearList();
}

TFrameHistory::~TFrameHistory()
{
    if (TLngEnvironment* env = LngEnv())
        LngUnit::unregisterForm(*env, this);
}

// The line reference behind a grid row; 0 for the header, for a row outside the listing and for a
// row whose line was deleted. Callers can thus pass the grid's current row unchecked.
int32_t TFrameHistory::referenceOfRow(int row) const
{
    if (row < 1 || row > static_cast<int>(m_references.size()))
        return 0;
    return m_references[static_cast<std::size_t>(row - 1)];
}

HistoryLogic::TFilters TFrameHistory::filters() const
{
    HistoryLogic::TFilters f;
    f.handover = ShowHandoverCheck->isChecked();
    f.created = ShowNewCheck->isChecked();
    f.renamed = ShowRenamedCheck->isChecked();
    f.deleted = ShowDeletedCheck->isChecked();
    f.quantity = ShowQtyCheck->isChecked();
    // TFilters expects the mark trimmed and in upper case: " a3 " typed becomes "A3", and an empty
    // box keeps every copy.
    f.copyMark = KennCombo->currentText().trimmed().toUpper();
    return f;
}

// Prepares the grid for the time without a listing. It runs on each resize while nothing is listed
// and after a change of language, so it has to stay repeatable.
void TFrameHistory::setupGrid()
{
    TipPanel->setText(getText(27));
    TipPanel->adjustSize();
    const QStringList headers{UnitMorvek100::getText(48),
                              getText(1),
                              objectHeader(),
                              LngUnit::translateGerman("Kennung"),
                              UnitMorvek100::getHolderCaption().text,
                              getText(18),
                              getText(19),
                              UnitMorvek100::getUserCaption().text,
                              LngUnit::translateGerman("Bemerkung")};
    HistoryGrid->setCells(0, 0, headers);
    const QFontMetrics metrics(HistoryGrid->font());
    // Measured from a sample with date and time; the trailing letter adds a little room at the
    // edge.
    const int dateWidth = metrics.horizontalAdvance(QStringLiteral("2003-99-99 00:00X"));
    const int matchWidth = dateWidth + metrics.horizontalAdvance(getText(23) + QLatin1Char(' '));
    // The seven other columns share what is left, so the whole row fits the grid until a listing sizes them.
    const int other = std::max(40, (HistoryGrid->width() - 24 - dateWidth - matchWidth) / 7);
    // In a grid 1000 wide with dateWidth 120 and matchWidth 180, the others get (1000 - 24 - 120 -
    // 180) / 7 = 96. In a narrow grid the floor of 40 holds, and the row may then be wider than
    // the grid.
    for (int c = 0; c < HistoryLogic::ColCount; ++c)
        HistoryGrid->setColWidth(c, c == HistoryLogic::ColDate    ? dateWidth
                                    : c == HistoryLogic::ColMatch ? matchWidth
                                                                  : other);
    fillClassCombo();
}

void TFrameHistory::fillClassCombo()
{
    // The choice is remembered by class number, not by caption, since the captions may be in
    // another language afterwards. Without a choice this reads 0.
    const int selected = ClassCombo->currentData().toInt();
    TMiniDB* db = UnitMorvek100::mainDB();
    ClassCombo->clear();
    for (const int recordClass : {HistoryLogic::KeyClass, HistoryLogic::PersonClass, HistoryLogic::UserClass})
        ClassCombo->addItem(UnitMorvek100::getClassCaption(db, recordClass, false).text, recordClass);
    // Adding the first item to an empty combo selects it, so the index is always set again: to the
    // former class, or to -1 when findData finds none. SeekBtnClick relies on that to ask for a
    // class.
    ClassCombo->setCurrentIndex(ClassCombo->findData(selected));
}

// Empties grid and references together; with no references left, updateRowActions switches every
// row action and both output buttons off.
void TFrameHistory::clearList()
{
    WordWrapUnit::clearGrid(HistoryGrid);
    m_references.clear();
    HistoryNoResultsPanel->hide();
    updateRowActions();
}

// Leaves nothing of the user's search on the page: rows, remembered record, and the texts of the
// three combos, including the copy mark that would otherwise filter the next listing.
void TFrameHistory::releaseOnLogout()
{
    clearList();
    m_shownClass = 0;
    m_shownId = 0;
    for (QComboBox* combo : {ClassCombo, static_cast<QComboBox*>(HistNameCombo), static_cast<QComboBox*>(KennCombo)}) {
        // Emptying the boxes is not a choice by the user, so nothing connected to the combo is
        // told of it.
        const QSignalBlocker blocker(combo);
        combo->setCurrentIndex(-1);
        if (combo->isEditable())
            combo->setEditText(QString());
    }
}

void TFrameHistory::forgetIfShown(int64_t id1, int64_t id2)
{
    // With m_shownId 0 the listing belongs to no single record and stays. The test is also needed
    // because a caller that passes only one id leaves id2 to its default or 0, which would
    // otherwise match.
    if (m_shownId != 0 && (id1 == m_shownId || id2 == m_shownId))
        clearList();
}

void TFrameHistory::showEntriesOf(int kind, int64_t id, const QString& name, const QString& searchText)
{
    // Set before showHistory, since fillListing reads the mark from this box through filters().
    KennCombo->setEditText(searchText);
    showHistory(kind, id, name);
}

// Turns the typed name into a record id and lists its history. "Everything" goes on with class 0,
// id 0 and no name; otherwise a class is required, and the name may fit one record, several or
// none.
void TFrameHistory::SeekBtnClick()
{
    QString name = HistNameCombo->currentText().trimmed();
    int recordClass = 0;
    if (HistoryLogic::isEverything(name)) {
        // The request for everything is not a name: emptied, together with class 0, it skips the
        // name search below.
        name.clear();
    } else {
        recordClass = ClassCombo->currentData().toInt();
        if (recordClass == 0) {
            MsgDlgUnit::showInfo(getText(11));
            ClassCombo->setFocus();
            ClassCombo->showPopup();
            return;
        }
    }
    clearList();
    TipPanel->hide();
    centreOverGrid(HistoryInfoPanel);
    // Lets the waiting banner paint before the search keeps the program busy. From here on, each
    // early return must hide the banner again.
    platform::processMessagesGuarded();
    int64_t id = 0;
    if (recordClass != 0 || !name.isEmpty()) {
        const QList<THistoryName> names = listedNames(recordClass, name);
        if (names.isEmpty()) {
            HistoryInfoPanel->hide();
            MsgDlgUnit::showInfo(getText(12));
            return;
        }
        // A single hit is taken without asking, and the typed part is replaced by the full name:
        // "mei" becomes "Meier" if that is the only match.
        if (names.size() == 1) {
            id = names.first().id;
            name = QString::fromUtf8(names.first().name);
        } else {
            QList<ObjectSelUnit::TPickEntry> entries;
            for (const THistoryName& n : names)
                entries.append({QString::fromUtf8(n.name), n.id});
            const int64_t chosen = ObjectSelUnit::pickFromList(entries, true);
            // 0 means nothing was picked and ends the search; AllChosen is a separate value and
            // becomes id 0 below, the same id that a request for everything passes on.
            if (chosen == 0) {
                HistoryInfoPanel->hide();
                return;
            }
            id = chosen == ObjectSelUnit::AllChosen ? 0 : chosen;
            const auto it =
                std::find_if(names.cbegin(), names.cend(), [id](const THistoryName& n) { return n.id == id; });
            // After AllChosen no single record is meant, and the typed text stays as the name when
            // no entry has id 0.
            if (it != names.cend())
                name = QString::fromUtf8(it->name);
        }
    }
    showHistory(recordClass, id, name);
}

// Entry point for a settled search, from SeekBtnClick or from showEntriesOf. It remembers what is
// shown, brings the combos in line, switches to this page and fills the grid.
void TFrameHistory::showHistory(int recordClass, int64_t id, const QString& name)
{
    clearList();
    TipPanel->hide();
    // fillListing reads these members and not the combos, so a listing made again after a change
    // of language shows the same record even if the user has typed something else meanwhile.
    m_shownClass = recordClass;
    m_shownId = id;
    m_shownName = name;
    // Class 0, used for everything, has no entry in the combo, whose choice then stays as it was.
    const int entry = ClassCombo->findData(recordClass);
    if (entry >= 0)
        ClassCombo->setCurrentIndex(entry);
    HistNameCombo->setEditText(name);
    centreOverGrid(HistoryInfoPanel);
    if (UnitMorvek100Win::OnSwitchToPage)
        UnitMorvek100Win::OnSwitchToPage(shell::pgHistory, false);
    platform::processMessagesGuarded();
    fillListing();
}

// The rows are written in the language of their listing: a listing on show is made again in the new one.
void TFrameHistory::translateTexts()
{
    // Has to be read before clearList, which empties m_references.
    const bool listed = !m_references.empty();
    if (listed)
        clearList();
    setupGrid();
    if (listed)
        fillListing();
}

// Collects the lines of the remembered record, lets listLines filter them into the grid and trims
// both to the rows kept. The filters are read afresh here, so a repeated listing follows the
// present check boxes and copy mark.
void TFrameHistory::fillListing()
{
    const HistoryLogic::TFilters f = filters();
    QList<THistoryFoundLine> lines;
    HistoryUnit::collectRecordLines(static_cast<uint8_t>(m_shownClass), m_shownId, lines);
    if (lines.isEmpty()) {
        HistoryInfoPanel->hide();
        return;
    }
    HistoryGrid->beginUpdate();
    HistoryGrid->setRowCount(static_cast<int>(lines.size()) + 1);
    // Rows may arrive out of order, so the vector needs its full size beforehand. How many lines
    // the filters keep is known only afterwards; until then the line count is the upper bound.
    m_references.assign(static_cast<std::size_t>(lines.size()), 0);
    TGridSink sink(HistoryGrid, m_references);
    const int shown = HistoryLogic::listLines(lines, static_cast<uint8_t>(m_shownClass), f, sink);
    // The texts are no longer needed: selectedLine fetches a line again through its reference.
    lines.clear();
    // With 500 lines collected and 120 kept, the vector shrinks to 120 and the grid to 121 rows.
    // With none kept, the grid still has the header and one blank row, and an empty m_references
    // marks it as unlisted.
    m_references.resize(static_cast<std::size_t>(shown));
    HistoryGrid->setRowCount(std::max(shown, 1) + 1);
    HistoryInfoPanel->hide();
    if (shown == 0)
        centreOverGrid(HistoryNoResultsPanel);
    WordWrapUnit::autoSizeGridColumns(HistoryGrid, true, MaxColumnWidth);
    HistoryGrid->endUpdate();
    // Lines are collected oldest first, so the view starts at the end of the listing, and scrolled
    // to the left edge.
    WordWrapUnit::selectGridRow(HistoryGrid, HistoryGrid->rowCount() - 1);
    HistoryGrid->scrollToBottom();
    HistoryGrid->horizontalScrollBar()->setValue(0);
    updateRowActions();
}

// Reads the current row's line back from the history and parses it. False when the row has no
// reference or the line cannot be parsed; complain adds a message and is meant for clicks, not for
// mere updates of the buttons.
bool TFrameHistory::selectedLine(HistoryLogic::TParsedLine& line, bool complain)
{
    const int32_t reference = referenceOfRow(HistoryGrid->row());
    if (reference != 0 && HistoryLogic::parseLine(HistoryUnit::getLineByRef(reference), line))
        return true;
    if (complain)
        MsgDlgUnit::showError(getText(20));
    return false;
}

// Call after anything that changes the current row, the listing or the rights. Without a readable
// line, actions keeps its defaults and all four row buttons go off.
void TFrameHistory::updateRowActions()
{
    HistoryLogic::TParsedLine line;
    HistoryLogic::TRowActions actions;
    if (selectedLine(line, false))
        actions = HistoryLogic::rowActions(line, RunStateUnit::runState().TimeTravelMode);
    GotoKeyBtn->setEnabled(actions.gotoKey);
    // offersReturnOf is asked only when returnKey is set, and so only with a line that was really
    // parsed.
    ReturnBtn->setEnabled(actions.returnKey && offersReturnOf(line));
    GotoPersonBtn->setEnabled(actions.gotoPerson);
    TimebackBtn->setEnabled(actions.timeBack);
    // PDF/Print and Export put out the same listing: both are offered where lines are listed to a user who prints.
    const bool output = !m_references.empty() && FrameMotherUnit::offersRight(UserCanPrint, 0);
    HistoryPrintBtn->setEnabled(output);
    ExportBtn->setEnabled(output);
}

void TFrameHistory::HistoryGridClick()
{
    updateRowActions();
}

void TFrameHistory::GridPopupPopup()
{
    HistoryLogic::TParsedLine line;
    ShowBeleg1->setEnabled(selectedLine(line, false) && !line.lineGuid.isEmpty());
    // Deleting lines of the log is the right its run asks.
    Delete1->setEnabled(FrameMotherUnit::offersRight(UserCanEditSystems, 0));
    // Set again at each opening, so the entry appears in the present language.
    Delete1->setText(getText(16));
}

// Brings the keys page to the line's key and the holding of its other party. The result is that of
// selectPossession, or -1 when there is no keys page or it did not end up on this key; both
// callers report a negative value.
int TFrameHistory::showKeyOfLine(const HistoryLogic::TParsedLine& line, int action)
{
    if (UnitMorvek100Win::OnEnsurePage)
        UnitMorvek100Win::OnEnsurePage(shell::pgKeys);
    auto* keys = dynamic_cast<shell::KeysPage*>(UnitMorvek100Win::getFrameOfPage(shell::pgKeys));
    if (!keys)
        return -1;
    // The keys page goes on from the holding it found as its own buttons do: to the transfer page for a return it
    // prepared, else to itself.
    const int matched = keys->selectPossession(line.object().id, line.party().id, QString(), QString(), action);
    // Checked after the call, since selectPossession may leave the page on another record, and its
    // result would then say nothing about this key.
    return keys->currentId() == line.object().id ? matched : -1;
}

void TFrameHistory::GotoKeyBtnClick()
{
    HistoryLogic::TParsedLine line;
    // Only keys have a keys page entry; for a person or user line nothing happens.
    if (!selectedLine(line, true) || line.object().recordClass != HistoryLogic::KeyClass)
        return;
    if (showKeyOfLine(line, 0) < 0)
        MsgDlgUnit::showError(getText(25));
}

namespace {
// The return of the line's key, judged as the keys page's return of its holding judges it: into any cabinet of the
// key, chosen on the transfer page.
bool isReturnDenied(const HistoryLogic::TParsedLine& line, bool quiet)
{
    return UserAuthUnit::CurrentUserAuth().isDeniedForHandover(UserCanKeyReturn, line.object().id, 0, quiet);
}
} // namespace

// The button's state and the click share isReturnDenied, so both judge the same right for the same
// key. Here the quiet flag comes from offers(); the click passes false.
bool TFrameHistory::offersReturnOf(const HistoryLogic::TParsedLine& line) const
{
    return UserAuthUnit::CurrentUserAuth().offers(UserCanKeyReturn,
                                                  [&](bool quiet) { return isReturnDenied(line, quiet); });
}

void TFrameHistory::ReturnBtnClick()
{
    HistoryLogic::TParsedLine line;
    // The right is asked before showKeyOfLine, so a denied return does not leave this page.
    if (!selectedLine(line, true) || line.object().recordClass != HistoryLogic::KeyClass ||
        isReturnDenied(line, false))
        return;
    const int matched = showKeyOfLine(line, ReturnAction);
    // A line without another party cannot say whose holding to return, so it gets the hint of text
    // 26 even when the key itself was found.
    if (matched < 0)
        MsgDlgUnit::showError(getText(25));
    else if (matched == 2 || line.party().id == 0)
        MsgDlgUnit::showInfo(getText(26));
}

void TFrameHistory::GotoPersonBtnClick()
{
    HistoryLogic::TParsedLine line;
    if (!selectedLine(line, true))
        return;
    // personOf gives 0 when neither the object nor the other party is a person; then the page
    // stays.
    if (const int64_t person = HistoryLogic::personOf(line))
        UnitMorvek100Win::gotoRecord(person, true);
}

void TFrameHistory::TimebackBtnClick()
{
    HistoryLogic::TParsedLine line;
    if (!selectedLine(line, true))
        return;
    // Without a recorded moment there is nothing to travel to; the user gets the same text as when
    // the journey cannot start.
    if (line.utc.isEmpty()) {
        MsgDlgUnit::showInfo(UnitMorvek100::getText(106));
        return;
    }
    // The first 15 characters of utc hold the moment in base 32; a result of 0 is taken as no
    // usable time and ends here.
    const double time = MsgDlgUnit::base32ToFloat(line.utc.left(15));
    TMiniDB* db = UnitMorvek100::mainDB();
    if (time == 0 || !db)
        return;
    // The login travels as a one-time token; only a store without snapshots for that moment ends here.
    if (TimeBackUnit::startTimeTravel(*db, time, HistoryLogic::timeTravelItems(line)) != 0)
        MsgDlgUnit::showInfo(UnitMorvek100::getText(106));
}

void TFrameHistory::ShowBeleg1Click()
{
    HistoryLogic::TParsedLine line;
    if (!selectedLine(line, true))
        return;
    // A line opens the document of its own handover. The holder entry names only the document printed last for it,
    // which after a partial return is the return's; so the entry is asked only where the history names no document
    // of it at all (one printed before the history named them).
    const TFoundPdfGuidsList found = line.lineGuid.isEmpty()
                                         ? TFoundPdfGuidsList{}
                                         : HistoryUnit::findPdfsOfLine(QString::fromLatin1(line.lineGuid));
    QString pdfGuid, pdfDate;
    // Several documents can belong to one line guid. The kind of the line's action and its utc
    // choose among them, so an issue does not open the receipt of its return.
    if (const TPdfGuidAndLineGuid* pair =
            HistoryUnit::findPdfByKind(found, HistoryUnit::transKindOfText(line.info.action), line.utc)) {
        pdfGuid = GuidUnit::guidToText(pair->pdfGuid);
        pdfDate = QString::fromLatin1(pair->pdfDate);
    } else if (found.isEmpty() && !line.lineGuid.isEmpty() &&
               line.object().recordClass == HistoryLogic::KeyClass && line.party().id != 0) {
        // Guids are compared as values, not as text, so their spelling does not matter. A null
        // lineGuid is refused, because null guids are equal and would match an entry without a
        // valid one.
        const QUuid lineGuid = GuidUnit::textToGuid(QString::fromLatin1(line.lineGuid));
        const auto owners = HolderUnit::loadOwnerList(line.object().id, line.party().id, true);
        for (int i = 0; owners && i < owners->count() && pdfGuid.isEmpty(); ++i)
            if (!lineGuid.isNull() && GuidUnit::textToGuid(owners->at(i)->guid) == lineGuid) {
                pdfGuid = owners->at(i)->pdfGuid;
                pdfDate = owners->at(i)->pdfDate;
            }
    }
    // An empty pdfGuid skips the search for the file and leads straight to the message below.
    const QString path =
        pdfGuid.isEmpty()
            ? QString()
            : UnitMorvek100Win::findReceiptPdf(pdfGuid, pdfDate, QString::fromUtf8(line.info.date), true, false);
    if (path.isEmpty())
        MsgDlgUnit::showInfo(LngUnit::lngTextById(97));
    else
        OpenDocumentUnit::openDocument(path, platform::TDocumentOrigin::Made);
}

void TFrameHistory::ShowDetails1Click()
{
    HistoryLogic::TParsedLine line;
    // A line without a document number shows nothing.
    if (selectedLine(line, true) && !line.documentNumber.isEmpty())
        MsgDlgUnit::showInfo(LngUnit::translateGerman("Beleg") + QStringLiteral(": ") +
                             QString::fromUtf8(line.documentNumber));
}

// Deletes the selected lines from the history and blanks their rows. The right is asked here as
// well, because the Delete key arrives without GridPopupPopup having run.
void TFrameHistory::Delete1Click()
{
    if (UserAuthUnit::CurrentUserAuth().isDenied(UserCanEditSystems))
        return;
    TGridRect selection = HistoryGrid->gridSelection();
    // With no usable selection, or one that reaches into the header, only the current row counts.
    if (selection.top < 1 || selection.bottom < selection.top)
        selection.top = selection.bottom = HistoryGrid->row();
    QList<std::pair<int, int32_t>> rows;
    // Goes from the bottom up, as pickDeletion expects, and leaves out rows already blanked: with
    // rows 4 to 6 selected and 5 blank, it yields 6 and 4.
    for (int r = selection.bottom; r >= std::max(1, selection.top); --r)
        if (referenceOfRow(r) != 0)
            rows.append({r, referenceOfRow(r)});
    if (rows.isEmpty()) {
        MsgDlgUnit::showError(getText(20));
        return;
    }
    if (MsgDlgUnit::askYesCancel(getText(5)) != platform::drYes)
        return;
    // One deletion covers one year, that of the lowest row with a valid reference. Selected rows
    // of other years stay, in the grid and in the history.
    const HistoryLogic::TDeletion deletion = HistoryLogic::pickDeletion(rows);
    if (deletion.rows.isEmpty())
        return;
    // The rows are blanked only once the file holds the change, so the screen never shows a deletion the
    // history did not keep.
    if (HistoryUnit::deleteLines(deletion.year, deletion.references) == 0) {
        MsgDlgUnit::showError(getText(28));
        return;
    }
    HistoryGrid->beginUpdate();
    for (const int row : deletion.rows) {
        for (int c = 0; c < HistoryLogic::ColCount; ++c)
            HistoryGrid->setCell(c, row, QString());
        // The row is blanked, not removed, so the rows below keep their place in m_references. The
        // 0 keeps later clicks and deletions from using the old reference.
        m_references[static_cast<std::size_t>(row - 1)] = 0;
    }
    HistoryGrid->endUpdate();
    updateRowActions();
}

void TFrameHistory::HistNameComboDropDown()
{
    // Kept because clear() and addItems change the text in the edit field; it is put back at the
    // end.
    const QString text = HistNameCombo->currentText();
    const int recordClass = ClassCombo->currentData().toInt();
    HistNameCombo->clear();
    TMiniDB* db = UnitMorvek100::mainDB();
    // Without a class there is nothing to choose from, and the list stays empty.
    if (recordClass != 0 && db) {
        QStringList names;
        const std::unique_ptr<TItemList> ids = db->listAllOfClass(recordClass);
        // Offered as the lists offer records: none the user's restrictions hide.
        for (const int64_t id : ids->ids()) {
            const QString name = QString::fromUtf8(db->getCachedName(id));
            if (!name.isEmpty() && !UnitMorvek100::isHiddenFromUser(id))
                names.append(name);
        }
        names.sort(Qt::CaseInsensitive);
        // Records of the same name appear once here; SeekBtnClick then tells them apart with its
        // pick list.
        names.removeDuplicates();
        HistNameCombo->addItems(names);
    }
    // Selecting comes first, because index -1, set when the text is only part of a name, empties
    // the edit field.
    HistNameCombo->setCurrentIndex(HistNameCombo->findText(text));
    HistNameCombo->setEditText(text);
}

void TFrameHistory::KennComboDropDown()
{
    const QString text = KennCombo->currentText();
    KennCombo->clear();
    const QString name = HistNameCombo->currentText().trimmed();
    if (ClassCombo->currentData().toInt() == HistoryLogic::KeyClass && !name.isEmpty()) {
        const QList<THistoryName> names = listedNames(HistoryLogic::KeyClass, name);
        // Marks belong to one key. If the typed part fits several, say "A" for "A1" and "A2", the
        // list stays empty, but a mark can still be typed.
        if (names.size() == 1) {
            QStringList marks;
            UnitMorvek100::fillEmbeddedList(names.first().id, marks);
            HolderUnit::collectCopyIds(names.first().id, marks);
            KennCombo->addItems(marks);
        }
    }
    KennCombo->setEditText(text);
}

// With exportFirst the list is exported instead of printed, and the result is true whatever
// ExportBtnClick did.
bool TFrameHistory::printList(bool exportFirst)
{
    if (exportFirst) {
        ExportBtnClick();
        return true;
    }
    // A record's history is titled with the record; the history of everything is the log itself.
    const QString title =
        m_shownId != 0 && !m_shownName.isEmpty() ? getText(10).replace(QStringLiteral("%1"), m_shownName) : getText(9);
    return GridPageHelpers::printGridAsList(HistoryGrid, this, title);
}

void TFrameHistory::ExportBtnClick()
{
    // printList also comes here without the button, so the listing and the right are checked again
    // and not left to the button's state.
    if (m_references.empty() || UserAuthUnit::CurrentUserAuth().isDenied(UserCanPrint))
        return;
    UnitMorvek100Win::exportGridToFile(*HistoryGrid->model(), 0, 0, this);
}

void TFrameHistory::TipPanelClick()
{
    TipPanel->hide();
}

void TFrameHistory::centreOverGrid(QWidget* banner)
{
    // The size must be settled first, since the position depends on it. A grid of 800 x 400 at (0,
    // 80) has its centre at (399, 279); a banner of 200 x 40 then goes to (299, 259).
    banner->adjustSize();
    const QRect area = HistoryGrid->geometry();
    banner->move(area.center() - QPoint(banner->width() / 2, banner->height() / 2));
    banner->show();
    // The grid is a sibling and could otherwise cover the banner.
    banner->raise();
}

void TFrameHistory::showEvent(QShowEvent* event)
{
    TContentFrame::showEvent(event);
    // Rights or the time travel mode may have changed while the page was hidden.
    updateRowActions();
}

void TFrameHistory::resizeEvent(QResizeEvent* event)
{
    TContentFrame::resizeEvent(event);
    for (QWidget* banner : {static_cast<QWidget*>(TipPanel), static_cast<QWidget*>(HistoryInfoPanel),
                            static_cast<QWidget*>(HistoryNoResultsPanel)})
        if (!banner->isHidden())
            centreOverGrid(banner);
    if (m_references.empty()) {
        setupGrid();
        return;
    }
    // A listing keeps the widths its texts gave; only the last column follows the window.
    int others = 0;
    for (int c = 0; c + 1 < HistoryLogic::ColCount; ++c)
        others += HistoryGrid->colWidth(c);
    // With a viewport 1000 wide and the other eight columns taking 800, the last gets 1000 - 800 -
    // 9 = 191, one pixel being set aside per column; it never falls below 120.
    HistoryGrid->setColWidth(HistoryLogic::ColCount - 1,
                             std::max(120, HistoryGrid->viewport()->width() - others - HistoryLogic::ColCount));
}

bool TFrameHistory::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == TipPanel && event->type() == QEvent::MouseButtonRelease)
        TipPanelClick();
    // The click is passed on to the base class after the tip has closed, so the filter itself
    // swallows no event.
    return TContentFrame::eventFilter(watched, event);
}
