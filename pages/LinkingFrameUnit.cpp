/*
 * Shows the records linked to one record in a plain list and lets the user change them in a check
 * list, one frame to a tab sheet. TLinkingLogic keeps the record, the link class and the working
 * list of ids and talks to the store; TLinkingFrame moves ids between that list and its widgets;
 * TLinkingFrames passes page-wide calls on to its frames. The usual course is setRecord,
 * showLinks, setEditState, startEdit, askCarryOver, saveLinks. A frame counts as editing while its
 * check list is not hidden, so saving must precede setBrowseState and clear.
 */
#include "pages/LinkingFrameUnit.h"

#include "foundation/LngUnit.h"
#include "foundation/LngUnitForms.h"
#include "foundation/MsgDlgUnit.h"
#include "pages/PageTexts.h"
#include "platform/Dialogs.h"
#include "shell/TabRows.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "store/MandantUnitRelations.h"
#include "store/MiniDBUnit.h"
#include "store/UnitMorvek100/LockingSystems.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UserAuthUnit.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

namespace LinkingFrameUnit {

namespace {

const TMLStringList* textTable()
{
    static const TMLStringList* list = PageTexts::newSectionTexts({
        {0, "LinkingFrame"},
        {1, "Sollen die Verknüpfungen zu: %1#13#auf alle Mutter-/Tochter-Datensätze übertragen werden?"},
    });
    return list;
}

} // namespace

QString getText(int number)
{
    return LngUnit::mlStringById(textTable(), number).text;
}

TLinkingFrame* addLinkSheet(QTabWidget* tabs, const char* frameName, const QString& caption, int linkClass,
                            const char* sheetName)
{
    // The link tabs stay readable, marks and all: the page widens their side for them rather than hiding one
    // behind scroll arrows, and their captions keep half the margin, so that the side takes little from the
    // record's buttons beside it.
    if (tabs->usesScrollButtons()) {
        // The first sheet switches the arrows off, so the test above skips this for further sheets
        // on the same tabs.
        tabs->setUsesScrollButtons(false);
        TabRows::keepCaptionsWhole(tabs, 0.5);
    }
    auto* sheet = new QWidget(tabs);
    if (sheetName)
        sheet->setObjectName(QLatin1String(sheetName));
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* frame = new TLinkingFrame(sheet);
    frame->setObjectName(QLatin1String(frameName));
    frame->setLinkClass(linkClass);
    layout->addWidget(frame);
    // addTab moves the sheet into the tab widget's internal stack. sheetTabs later climbs that
    // chain of parents, so the frame must stay a direct child of the sheet.
    tabs->addTab(sheet, caption);
    return frame;
}

} // namespace LinkingFrameUnit

// ---------------------------------------------------------------- logic

int32_t TLinkingLogic::wholeSystem() const
{
    // A record not stored yet (0) belongs to no whole system, and the store is not asked about it.
    return record != 0 ? MandantUnit::masterKeySystem(record) : 0;
}

QString TLinkingLogic::wholeSystemLine() const
{
    return UnitMorvek100::getText(19) + QLatin1Char(' ') + UnitMorvek100::getLockingSystemName(wholeSystem());
}

void TLinkingLogic::startEdit(TMiniDB& db, int64_t preselectId)
{
    // Emptied before anything else, so a key of a whole system leaves with no ids, not with those
    // of the record edited before.
    m_working->clear();
    if (wholeSystem() != 0)
        return;
    // A record being entered has no links yet, only the preselection.
    if (record != 0)
        db.getLinks(record, linkClass, *m_working);
    // The preselected record may be linked already; the test keeps its id from standing in the
    // list twice.
    if (preselectId != 0 && !m_working->contains(preselectId))
        m_working->add(preselectId);
}

bool TLinkingLogic::checkByLockNumbers(TMiniDB& db, const QString& clipboardText, std::vector<TLinkCandidate>& listed)
{
    const QString text = clipboardText.trimmed();
    if (text.isEmpty())
        return false;
    QStringList numbers;
    // The two-character line end comes first in the pattern, so it counts as one break.
    // "12\r\n\r\n 15" gives 12 and 15: blank lines are dropped and spaces trimmed.
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r"))))
        if (const QString n = line.trimmed(); !n.isEmpty())
            numbers.append(n);
    // Matches add checks and take none away: with 12 already checked and only 15 on the clipboard,
    // both are checked afterwards. Numbers that match no listed record are passed over, and the
    // result is still true.
    for (TLinkCandidate& c : listed)
        if (numbers.contains(QString::fromUtf8(db.peekValue(c.id, "k603"))))
            c.checked = true;
    return true;
}

QString TLinkingLogic::carryOverQuestion(TMiniDB& db, int64_t recordId) const
{
    if (recordId == 0)
        return {};
    TItemList family;
    // A family of one is just the record itself, so there is nothing to carry over and the empty
    // text tells the caller not to ask.
    db.getFamily(recordId, family);
    // Carried over only where the user may change every record of the family; else the record's own links go.
    if (family.count() <= 1 || !UserAuthUnit::CurrentUserAuth().offersToChangeEach(family))
        return {};
    const QString caption = UnitMorvek100::getClassCaption(&db, linkClass, true).text;
    return LinkingFrameUnit::getText(1).replace(QStringLiteral("%1"), caption);
}

bool TLinkingLogic::saveLinks(TMiniDB& db, int64_t recordId, int recordClass, bool carryOver,
                              const std::function<void(const QByteArray&)>& showRefusal)
{
    if (recordId == 0)
        return false;
    TItemList family;
    if (carryOver)
        db.getFamily(recordId, family);
    // The family is used only if the user agreed and the store returned one. Otherwise the list is
    // reduced to the record itself, so its own links are written in any case.
    if (!carryOver || family.isEmpty()) {
        family.clear();
        family.add(recordId);
    }
    // Every member is written even after a refusal, and any refusal makes the save fail: the caller must not
    // take a partly written family for a saved one.
    bool allWritten = true;
    for (int64_t member : family.ids()) {
        QByteArray refusal;
        // Each member receives the same complete working list, not just the changes. An empty
        // refusal means that the member was written.
        db.setLinks(refusal, member, recordClass, linkClass, m_working.get(), oneWay);
        if (!refusal.isEmpty()) {
            allWritten = false;
            if (showRefusal)
                showRefusal(refusal);
        }
    }
    return allWritten;
}

// ---------------------------------------------------------------- frame

namespace {

void colourBase(QWidget* w, const QColor& colour)
{
    QPalette p = w->palette();
    // Lists paint their background with Base and plain frames with Window. Setting both lets one
    // function colour the list boxes and the button panel.
    p.setColor(QPalette::Base, colour);
    p.setColor(QPalette::Window, colour);
    w->setPalette(p);
}

const QColor EditColour(0xFF, 0xFF, 0xD0);

// The plain list shows every linked record, whatever its locking system.
constexpr int64_t AnySystem = UnitMorvek100Win::AllObject;

} // namespace

TLinkingFrame::TLinkingFrame(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("LinkingFrame"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(2);

    TopPanel = new QFrame(this);
    TopPanel->setObjectName(QStringLiteral("TopPanel"));
    TopPanel->setFrameStyle(QFrame::Panel | QFrame::Plain);
    auto* top = new QGridLayout(TopPanel);
    top->setContentsMargins(4, 2, 2, 2);
    TitleLabel = new QLabel(QString::fromUtf8("passt zu Türen ..."), TopPanel);
    TitleLabel->setObjectName(QStringLiteral("TitleLabel"));
    SeekCombo = new QComboBox(TopPanel);
    SeekCombo->setObjectName(QStringLiteral("SeekCombo"));
    SeekCombo->setEditable(true);
    SeekCombo->setToolTip(QStringLiteral("Suchbegriff eingeben: Name oder Bestandteil suchen"));
    SeekCombo->hide();
    TitleLabel2 = new QLabel(QStringLiteral("in"), TopPanel);
    TitleLabel2->setObjectName(QStringLiteral("TitleLabel2"));
    TitleLabel2->hide();
    HouseCombo = new QComboBox(TopPanel);
    HouseCombo->setObjectName(QStringLiteral("HouseCombo"));
    HouseCombo->setToolTip(QString::fromUtf8("nach Gebäude einschränken: Gebäude auswählbar"));
    HouseCombo->hide();
    // The grid leaves column 2 free, where a page may put a control of its own beside the search
    // box.
    top->addWidget(TitleLabel, 0, 0);
    top->addWidget(SeekCombo, 0, 1);
    top->addWidget(TitleLabel2, 1, 0, Qt::AlignRight);
    top->addWidget(HouseCombo, 1, 1);
    top->setColumnStretch(1, 1);
    outer->addWidget(TopPanel);

    Listbox = new UnitMorvek100Win::TRecordListBox(this);
    Listbox->setObjectName(QStringLiteral("Listbox"));
    Listbox->setToolTip(QString::fromUtf8("Doppelklick zeigt die markierte Tür"));
    Listbox->setItemDelegate(new TTabbedItemDelegate(Listbox));
    Listbox->setContextMenuPolicy(Qt::CustomContextMenu);
    // The button panel lies over the list outside any layout, so the filter watches the list's
    // size to centre it again.
    Listbox->installEventFilter(this);
    outer->addWidget(Listbox, 1);

    CheckListBox = new UnitMorvek100Win::TRecordListBox(this, true);
    CheckListBox->setObjectName(QStringLiteral("CheckListBox"));
    // Its lines have the list's columns, after the check mark.
    CheckListBox->setItemDelegate(new TTabbedItemDelegate(CheckListBox));
    CheckListBox->setContextMenuPolicy(Qt::CustomContextMenu);
    colourBase(CheckListBox, EditColour);
    CheckListBox->hide();
    outer->addWidget(CheckListBox, 1);

    auto* buttons = new QHBoxLayout;
    SelectAllBtn = new QPushButton(QString::fromUtf8("alle auswählen"), this);
    SelectAllBtn->setObjectName(QStringLiteral("SelectAllBtn"));
    SelectNoneBtn = new QPushButton(QString::fromUtf8("keinen auswählen"), this);
    SelectNoneBtn->setObjectName(QStringLiteral("SelectNoneBtn"));
    SelectAllBtn->setEnabled(false);
    SelectNoneBtn->setEnabled(false);
    buttons->addWidget(SelectAllBtn);
    buttons->addWidget(SelectNoneBtn);
    buttons->addStretch(1);
    outer->addLayout(buttons);

    // The "bearbeiten" button floats centred over the plain list while the page edits.
    EdPanel = new QFrame(Listbox);
    EdPanel->setObjectName(QStringLiteral("EdPanel"));
    EdPanel->setAutoFillBackground(true);
    colourBase(EdPanel, EditColour);
    auto* edLayout = new QHBoxLayout(EdPanel);
    edLayout->setContentsMargins(4, 4, 4, 4);
    EdBtn = new QPushButton(QStringLiteral("bearbeiten"), EdPanel);
    EdBtn->setObjectName(QStringLiteral("EdBtn"));
    edLayout->addWidget(EdBtn);
    EdPanel->hide();

    Popup = new QMenu(this);
    Popup->setObjectName(QStringLiteral("Popup"));
    Goto1 = Popup->addAction(QString::fromUtf8("zur Tür wechseln"));
    Goto1->setObjectName(QStringLiteral("Goto1"));
    ChecklistPopup = new QMenu(this);
    ChecklistPopup->setObjectName(QStringLiteral("ChecklistPopup"));
    SelectByClipboardLockNr1 =
        ChecklistPopup->addAction(QString::fromUtf8("Auswahl nach Schließungsnummern (aus Zwischenablage)"));
    SelectByClipboardLockNr1->setObjectName(QStringLiteral("SelectByClipboardLockNr1"));
    // Hidden unless a page offers it. The context menu of the check list tests this very
    // visibility, so no empty menu pops up.
    SelectByClipboardLockNr1->setVisible(false);

    // editTextChanged also fires when code changes the text, which is why setEditState raises
    // m_filling around its own change.
    connect(SeekCombo, &QComboBox::editTextChanged, this, [this] { SeekComboChange(); });
    // activated is sent for a choice by the user, so filling the combo from code does not start a
    // refill of the check list.
    connect(HouseCombo, &QComboBox::activated, this, [this] { HouseComboSelect(); });
    connect(SelectAllBtn, &QPushButton::clicked, this, [this] { SelectAllBtnClick(); });
    connect(SelectNoneBtn, &QPushButton::clicked, this, [this] { SelectNoneBtnClick(); });
    connect(SelectByClipboardLockNr1, &QAction::triggered, this, [this] { SelectByClipboardLockNr1Click(); });
    connect(Listbox, &QListView::doubleClicked, this,
            [this](const QModelIndex& index) { gotoSelected(Listbox->idAt(index.row())); });
    connect(CheckListBox, &QListView::doubleClicked, this,
            [this](const QModelIndex& index) { gotoSelected(CheckListBox->idAt(index.row())); });
    connect(Goto1, &QAction::triggered, this, [this] { gotoSelected(Listbox->idAt(Listbox->currentIndex().row())); });
    connect(Listbox, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex index = Listbox->indexAt(pos);
        // A click beside the lines keeps the former selection, and the entry below is then enabled
        // for that one.
        if (index.isValid())
            Listbox->setCurrentIndex(index);
        Goto1->setEnabled(Listbox->currentIndex().isValid());
        Popup->popup(Listbox->viewport()->mapToGlobal(pos));
    });
    connect(CheckListBox, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (SelectByClipboardLockNr1->isVisible())
            ChecklistPopup->popup(CheckListBox->viewport()->mapToGlobal(pos));
    });
}

TLinkingFrame::~TLinkingFrame() = default;

// Stores the context and loads nothing: the lists keep showing the former record until showLinks
// or startEdit runs. Returning the frame lets calls be chained.
TLinkingFrame* TLinkingFrame::setRecord(int64_t recordId, int64_t lockingSystem)
{
    m_logic.record = recordId;
    m_logic.systemContext = lockingSystem;
    return this;
}

bool TLinkingFrame::isEditing() const
{
    // isHidden tells whether the list itself was hidden. isVisible would also be false for a sheet
    // behind another tab, and the edits made there would be skipped on saving.
    return !CheckListBox->isHidden();
}

// Ends an edit without saving: the checks vanish with the entries. The plain list is shown but not
// refilled, and since setEditState emptied it, showLinks has to follow if links are to be seen.
void TLinkingFrame::setBrowseState(bool pageEditing)
{
    CheckListBox->hide();
    CheckListBox->recordModel()->setEntries({});
    SeekCombo->hide();
    TitleLabel2->hide();
    HouseCombo->hide();
    SelectAllBtn->setEnabled(false);
    SelectNoneBtn->setEnabled(false);
    Listbox->show();
    colourBase(Listbox, pageEditing ? EditColour : palette().color(QPalette::Base));
    EdPanel->setVisible(pageEditing);
    if (pageEditing)
        centreEdPanel();
}

void TLinkingFrame::centreEdPanel()
{
    // The size must be settled before the position is worked out. In a list of 300 by 200, a panel
    // of 100 by 40 goes to 100, 80.
    EdPanel->adjustSize();
    EdPanel->move((Listbox->width() - EdPanel->width()) / 2, (Listbox->height() - EdPanel->height()) / 2);
    EdPanel->raise();
}

bool TLinkingFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Listbox && event->type() == QEvent::Resize && !EdPanel->isHidden())
        centreEdPanel();
    return QFrame::eventFilter(watched, event);
}

void TLinkingFrame::showLinks()
{
    TMiniDB* db = UnitMorvek100::mainDB();
    if (!db)
        return;
    std::unique_ptr<TItemList>& working = m_logic.workingList();
    // Emptied first, so neither a whole-system key nor a new record keeps the ids of the record
    // shown before.
    working->clear();
    if (m_logic.wholeSystem() != 0) {
        Listbox->recordModel()->setEntries({{m_logic.wholeSystemLine(), 0}});
        markTitleChanged(false);
        return;
    }
    if (m_logic.record != 0)
        db->getLinks(m_logic.record, m_logic.linkClass, *working);
    UnitMorvek100Win::fillRecordListBox(Listbox, m_logic.linkClass, working.get(), nullptr, true, true, AnySystem,
                                        nullptr);
    // Pages that set the mark by a rule of their own switch markTab off, and the mark then stays
    // as they left it.
    if (markTab)
        markTitleChanged(!working->isEmpty());
}

void TLinkingFrame::setEditState()
{
    Listbox->hide();
    Listbox->recordModel()->setEntries({});
    // Clearing the text sends editTextChanged; the flag keeps SeekComboChange from collecting
    // checks and refilling the list in the middle of the change.
    m_filling = true;
    SeekCombo->clearEditText();
    m_filling = false;
    SeekCombo->show();
    TitleLabel2->setVisible(buildingFilterOffered);
    HouseCombo->setVisible(buildingFilterOffered);
    // The buildings are loaded when first needed and kept for later edits. A change of locking
    // system therefore needs a call of fillHouseCombo to renew them.
    if (buildingFilterOffered && HouseCombo->count() == 0)
        fillHouseCombo();
    SelectAllBtn->setEnabled(true);
    SelectNoneBtn->setEnabled(true);
    EdPanel->hide();
}

// Loads the stored links anew and so discards what the working list held. The search box and
// building combo are left to setEditState, which has to run first.
void TLinkingFrame::startEdit(int64_t preselectId)
{
    TMiniDB* db = UnitMorvek100::mainDB();
    if (!db)
        return;
    m_logic.startEdit(*db, preselectId);
    if (m_logic.wholeSystem() != 0) {
        // A whole-system key has no single links to choose from.
        CheckListBox->hide();
        // With the check list hidden the frame does not count as editing, so saveLinks reports
        // success without writing an empty list over the key's links.
        Listbox->show();
        Listbox->recordModel()->setEntries({{m_logic.wholeSystemLine(), 0}});
        return;
    }
    CheckListBox->show();
    fillCheckList();
}

// Rebuilds the lines from the working list, the search text and the building. Checks the user has
// made since the last fill live in the widget alone, so syncWorkingList must run first to keep
// them.
void TLinkingFrame::fillCheckList()
{
    TMiniDB* db = UnitMorvek100::mainDB();
    if (!db)
        return;
    // A hidden combo may still hold an earlier choice; it counts as no building, so it cannot
    // narrow the list unseen.
    const int64_t building = !HouseCombo->isHidden() ? ListingFrameUnit::comboId(HouseCombo) : 0;
    // A building filter lists plain names: the class's display texts are swapped for the fill, and the
    // formatter goes back whatever the fill did, so other lists keep their texts.
    TMiniDB::DisplayFormatter previous;
    if (building != 0)
        previous = db->setDisplayTextFunc(m_logic.linkClass, {});
    UnitMorvek100Win::fillRecordCheckListBox(CheckListBox, m_logic.linkClass, &m_logic.working(), SeekCombo, true, true,
                                             m_logic.record, m_logic.systemContext, building);
    // Registered back under the same condition as the swap above. Without a building the formatter
    // was not taken out, and previous would be empty.
    if (building != 0)
        db->registerDisplayTextFunc(m_logic.linkClass, std::move(previous));
}

void TLinkingFrame::syncWorkingList()
{
    // Takes the checks from the widget into the working list. Until this runs, clicks on the lines
    // are unknown to the logic and would be missing from a save.
    UnitMorvek100Win::collectCheckedIds(CheckListBox, m_logic.workingList());
}

void TLinkingFrame::SeekComboChange()
{
    // Besides changes made by code, this skips a frame that is not editing, whose empty check list
    // would otherwise be collected over the working list.
    if (m_filling || SeekCombo->isHidden() || !SeekCombo->isEnabled() || CheckListBox->isHidden())
        return;
    syncWorkingList();
    fillCheckList();
}

void TLinkingFrame::HouseComboSelect()
{
    if (CheckListBox->isHidden())
        return;
    // The order matters: the refill draws its checks from the working list, so filling first would
    // undo the user's latest clicks.
    syncWorkingList();
    fillCheckList();
}

void TLinkingFrame::setAllChecks(bool on)
{
    UnitMorvek100Win::TRecordListModel* model = CheckListBox->recordModel();
    // Works on the lines now listed. With a search narrowing the list to 3 of 50 records, "select
    // all" checks those 3.
    for (int row = 0; row < model->rowCount(); ++row)
        model->setData(model->index(row), on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
}

void TLinkingFrame::SelectByClipboardLockNr1Click()
{
    TMiniDB* db = UnitMorvek100::mainDB();
    if (!db)
        return;
    // The candidates are built in row order, so the entry at index n can be written back to row n
    // after matching. The model must not be refilled in between.
    UnitMorvek100Win::TRecordListModel* model = CheckListBox->recordModel();
    std::vector<TLinkCandidate> list;
    for (int row = 0; row < model->rowCount(); ++row)
        list.push_back({CheckListBox->idAt(row), model->isChecked(row)});
    // Checks are written back only when the clipboard held text; with a blank clipboard the lines
    // stay as they were and a message appears.
    if (!TLinkingLogic::checkByLockNumbers(*db, QGuiApplication::clipboard()->text(), list)) {
        MsgDlgUnit::showError(UnitMorvek100::getText(150));
        return;
    }
    for (int row = 0; row < model->rowCount(); ++row)
        model->setData(model->index(row), list[static_cast<size_t>(row)].checked ? Qt::Checked : Qt::Unchecked,
                       Qt::CheckStateRole);
}

bool TLinkingFrame::saveLinks(int64_t recordId, int recordClass)
{
    if (recordId == 0)
        return false;
    // A sheet that was not opened for editing has nothing to write. It reports success so that it
    // does not stop the page's save.
    if (!isEditing())
        return true;
    TMiniDB* db = UnitMorvek100::mainDB();
    if (!db)
        return false;
    syncWorkingList();
    // The answer counts only for the record it was given for, and it is used up here. A second
    // save without a new question writes the record's own links alone.
    const bool carryOver = m_carryOverRecord == recordId && m_carryOver;
    m_carryOverRecord = 0;
    m_carryOver = false;
    // Refusals are shown one by one as they occur, so a family can bring several messages in one
    // save.
    return m_logic.saveLinks(*db, recordId, recordClass, carryOver,
                             [](const QByteArray& refusal) { MiniDBUnit::showLockRefusal(refusal, true); });
}

void TLinkingFrame::askCarryOver(int64_t recordId)
{
    // The record is noted and the answer reset before the early return, so a "yes" given for
    // another record cannot carry over to this one.
    m_carryOverRecord = recordId;
    m_carryOver = false;
    TMiniDB* db = UnitMorvek100::mainDB();
    if (!db || !isEditing())
        return;
    // An empty question means that there is no family to change or that the user may not change
    // it; the answer then stays no.
    if (const QString question = m_logic.carryOverQuestion(*db, recordId); !question.isEmpty())
        m_carryOver = MsgDlgUnit::askYesNo(question) == platform::drYes;
}

void TLinkingFrame::clear()
{
    // The working list goes along with the visible lines, since a later fill of the check list
    // would bring its ids back.
    m_logic.workingList()->clear();
    Listbox->recordModel()->setEntries({});
    // An empty list has nothing its tab could point to.
    markTitleChanged(false);
    setBrowseState(false);
}

void TLinkingFrame::fillHouseCombo()
{
    // Passing the id chosen now asks for the same building again, so that renewing the list need
    // not lose the user's filter.
    UnitMorvek100Win::fillBuildingCombo(HouseCombo, ListingFrameUnit::comboId(HouseCombo), m_logic.systemContext);
    // The entry without a building filters nothing.
    if (HouseCombo->count() > 0)
        HouseCombo->setItemText(0, UnitMorvek100::getText(71));
}

namespace {
const QString TitleMark = QString::fromUtf8("\u2022");
} // namespace

// Climbs from the sheet to the tab widget's internal stack and on to the tab widget itself. A
// frame placed elsewhere, or a sheet taken off its tabs, gives null and index -1, and callers then
// leave the caption alone.
QTabWidget* TLinkingFrame::sheetTabs(int& index) const
{
    QWidget* sheet = parentWidget();
    auto* stack = sheet ? qobject_cast<QStackedWidget*>(sheet->parentWidget()) : nullptr;
    auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
    index = tabs ? tabs->indexOf(sheet) : -1;
    return index < 0 ? nullptr : tabs;
}

void TLinkingFrame::setSheetCaption(const QString& caption)
{
    // Kept without the mark, so a caption set while the tab is marked, for instance after a
    // language change, gets the mark added again.
    m_sheetCaption = caption;
    showSheetCaption();
}

void TLinkingFrame::markTitleChanged(bool on)
{
    // Remembered as well as shown, because setSheetCaption redraws the tab later and needs to know
    // the state.
    m_titleMarked = on;
    showSheetCaption();
}

void TLinkingFrame::showSheetCaption()
{
    int index = -1;
    QTabWidget* tabs = sheetTabs(index);
    if (!tabs)
        return;
    const QString marked = QLatin1Char(' ') + TitleMark;
    QString caption = m_sheetCaption;
    // Without a caption of its own the sheet uses the tab's present text. An old mark is cut off
    // first, so marking "Türen" twice gives one mark and not two.
    if (caption.isEmpty()) {
        caption = tabs->tabText(index);
        if (caption.endsWith(marked))
            caption.chop(marked.size());
    }
    tabs->setTabText(index, m_titleMarked ? caption + marked : caption);
}

void TLinkingFrame::gotoSelected(int64_t id)
{
    // Id 0 stands for a line without a record, such as the one naming a whole locking system.
    if (id != 0)
        UnitMorvek100Win::gotoRecord(id, true);
}

void TLinkingFrames::setPageEditing(bool editing)
{
    // Entering page editing does not open the check lists: each frame stays on its plain list with
    // the button over it, and a click there starts that sheet alone.
    for (TLinkingFrame* f : m_frames)
        f->setBrowseState(editing);
}

void TLinkingFrames::showLinks()
{
    for (TLinkingFrame* f : m_frames) {
        // Leaving the edit state first brings the plain list back into view; showLinks fills it
        // but does not show it.
        f->setBrowseState(false);
        f->showLinks();
    }
}

void TLinkingFrames::clear()
{
    for (TLinkingFrame* f : m_frames)
        f->clear();
}

void TLinkingFrames::fillHouseCombos()
{
    for (TLinkingFrame* f : m_frames)
        f->fillHouseCombo();
}

void TLinkingFrames::askCarryOver(int64_t recordId)
{
    // Every sheet in edit asks for itself, naming its own link class, so the user may carry over
    // the doors but not the groups. To be called before saveLinks, which uses up the answers.
    for (TLinkingFrame* f : m_frames)
        f->askCarryOver(recordId);
}

bool TLinkingFrames::saveLinks(int64_t recordId, int recordClass)
{
    // Checked here as well as in the frames, so that a page without frames also fails for a record
    // that has no id.
    if (recordId == 0)
        return false;
    // Stops at the first sheet that fails. Sheets before it are already written and are not taken
    // back, and those after it keep their checks unsaved.
    for (TLinkingFrame* f : m_frames)
        if (!f->saveLinks(recordId, recordClass))
            return false;
    return true;
}

void TLinkingFrames::connectEdit(QObject* context, const std::function<void(TLinkingFrame*)>& onEdit)
{
    // The context ends the connection when it is destroyed, so onEdit is not called for a page
    // that is gone. Every button keeps its own copy of the function, and the caller's may go out
    // of scope.
    for (TLinkingFrame* f : m_frames)
        QObject::connect(f->EdBtn, &QPushButton::clicked, context, [onEdit, f] { onEdit(f); });
}
