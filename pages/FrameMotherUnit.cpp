/*
 * Carries a record page between showing one record and editing it, and holds the shared sequence
 * that stores a record. A list click or a menu letter ends in showRecord or an edit start, which
 * set the current record and the mode in m_state; the buttons, field locks and refreshes follow
 * from these two. An edit starts with a reload and a record lock, and ends with Save or Cancel.
 * Save runs through saveRecordSteps, which takes write access first and the record lock second.
 * Contact with the main window goes through replaceable hooks with built-in fallbacks.
 */
#include "pages/FrameMotherUnit.h"

#include "foundation/BasicsUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/LngUnitForms.h"
#include "foundation/MsgDlgUnit.h"
#include "pages/GridPageHelpers.h"
#include "platform/Dialogs.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "store/HistoryUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RecordSaveLock.h"
#include "store/RunStateUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/RecordLookups.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "store/UserCommandUnit.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>
#include <optional>

namespace FrameMotherUnit {

namespace {

// One set of hooks for the whole process, made on first use, so a call made before the shell has
// installed anything finds empty functions and takes the fallbacks below.
TPageShellHooks& hooks()
{
    static TPageShellHooks h;
    return h;
}

// Built on the first call and kept from then on. The numbers are the keys getText looks up, and
// the %1 in text 2 is filled in by KillBtnClick, so a changed number or placeholder must be
// changed there too.
const TMLStringList* textTable()
{
    static const TMLStringList* list = PageTexts::newSectionTexts({
        {0, "FrameMother"},
        {1, "Dieser Datensatz war bereits gelöscht."},
        {2, "\"%1\" wirklich löschen?"},
    });
    return list;
}

} // namespace

// Replaces the whole set, not single members: a member left empty in h loses its earlier hook and
// goes back to its fallback.
void setShellHooks(TPageShellHooks h)
{
    hooks() = std::move(h);
}

bool canRunMenuCommand()
{
    if (hooks().canRunMenuCommand)
        return hooks().canRunMenuCommand();
    // The login is tested first, so without a logged-in user the store is not even asked for.
    return RunStateUnit::runState().LoggedIn && UnitMorvek100::openMainDB() != nullptr;
}

// True means stop: Delete, New and Save return at once without changing the page.
bool checkOpenEdits()
{
    return hooks().checkOpenEdits ? hooks().checkOpenEdits() : false;
}

void reloadDBIfChanged()
{
    if (hooks().reloadDBIfChanged) {
        hooks().reloadDBIfChanged();
        return;
    }
    if (TMiniDB* db = UnitMorvek100::openMainDB())
        db->reloadDB();
}

void refreshAllPages(shell::RecordPage* asking)
{
    // Without a hook only the asking page is refreshed, and a null asking then refreshes nothing.
    if (hooks().refreshAllPages)
        hooks().refreshAllPages(asking);
    else if (asking)
        asking->refreshPage();
}

bool offersRight(TUserAuthIndex right, int64_t recordId)
{
    return UserAuthUnit::CurrentUserAuth().offersFor(right, recordId);
}

bool refusesCommand(TUserAuthIndex right, int64_t recordId)
{
    return UserAuthUnit::CurrentUserAuth().isDeniedFor(right, recordId, false);
}

bool commandButtonClickable(const QAbstractButton* button)
{
    // isHidden looks at the button's own flag, so a button on a page that is itself out of sight
    // still counts as clickable. isEnabled, in contrast, also turns false when a parent is
    // disabled.
    return button && !button->isHidden() && button->isEnabled();
}

// Goes through the button's own clicked signal, so a menu command takes the same way as the mouse.
// True says that the click was made, not that the handler succeeded.
bool clickCommandButton(QAbstractButton* button)
{
    if (!commandButtonClickable(button))
        return false;
    button->click();
    return true;
}

bool runRecordCommand(char letter, TUserAuthIndex right, int64_t recordId, const TCommandButtons& buttons,
                      const std::function<void()>& duplicate)
{
    // True means the letter is dealt with, which includes a refusal: for 'N' without the right,
    // refusesCommand returns true and the button is not tried. 'N' asks with record 0 since its
    // record does not exist yet, and 'S' asks no right at this point. 'D' counts as handled
    // whatever duplicate() achieved.
    switch (letter) {
    case 'D':
        duplicate();
        return true;
    case 'N':
        return refusesCommand(right, 0) || clickCommandButton(buttons.newButton);
    case 'E':
        return refusesCommand(right, recordId) || clickCommandButton(buttons.editButton);
    case 'S':
        return clickCommandButton(buttons.saveButton);
    default:
        return false;
    }
}

bool offersRecordCommand(char letter, TUserAuthIndex right, int64_t recordId, const TCommandButtons& buttons,
                         bool duplicateOffered)
{
    // Must stay in step with the switch in runRecordCommand: a letter added to one needs its case
    // in the other, or the menu offers a command that does nothing or hides one that works.
    switch (letter) {
    case 'D':
        return duplicateOffered;
    case 'N':
        return offersRight(right, 0) && commandButtonClickable(buttons.newButton);
    case 'E':
        return offersRight(right, recordId) && commandButtonClickable(buttons.editButton);
    case 'S':
        return commandButtonClickable(buttons.saveButton);
    default:
        return false;
    }
}

QString getText(int number)
{
    return LngUnit::mlStringById(textTable(), number).text;
}

} // namespace FrameMotherUnit

using namespace FrameMotherUnit;

namespace {

// Browse: read-only on white; edit: writable on the edit colour.
void setFieldEditable(QWidget* w, bool editable)
{
    // A read-only line edit still lets its text be selected and copied; a widget of another type
    // has no such switch here and is disabled as a whole.
    if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setReadOnly(!editable);
    else
        w->setEnabled(editable);
    QPalette p = w->palette();
    p.setColor(QPalette::Base, editable ? QColor(0xFF, 0xFF, 0xD0) : QColor(Qt::white));
    w->setPalette(p);
}

// A combo box or text area of the editor: locked on white outside an edit.
void setEditorFieldEditable(QWidget* w, bool editable)
{
    // A combo box has no read-only mode like that of the text fields, so its locking is left to
    // the combo helpers and the edit helpers further down are skipped.
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        if (editable)
            BasicsWinUnit::unlockCombo(combo);
        else
            BasicsWinUnit::lockComboWhite(combo);
        return;
    }
    if (auto* memo = qobject_cast<QPlainTextEdit*>(w))
        memo->setReadOnly(!editable);
    if (editable)
        BasicsWinUnit::unlockEdit(w);
    else
        BasicsWinUnit::lockEditWhite(w);
}

// Asked anew for each use instead of being kept in a member. The result can be null, so test it
// before using it.
TMiniDB* store()
{
    return UnitMorvek100::openMainDB();
}

} // namespace

TFrameMother::TFrameMother(QWidget* parent, uint8_t recordClass, TUserAuthIndex editRight) : QFrame(parent)
{
    // Set before any control exists, because the button and edit steps read the right from
    // m_state.
    m_state.recordClass = recordClass;
    m_state.editRight = editRight;
    LngUnit::markAsFrame(this);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xDF, 0xE0, 0xE0));
    setPalette(pal);
    QFont f = font();
    const QString verdana = QStringLiteral("Verdana");
    f.setFamilies({verdana, QStringLiteral("DejaVu Sans")});
    f.setPixelSize(13);
    setFont(f);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 6);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("PageSplitter"));
    outer->addWidget(splitter);

    ListingFrame = new TListingFrame(splitter);
    ListingFrame->houseCombo()->setVisible(false);
    ListingFrame->seekCombo()->setVisible(false);
    connect(ListingFrame, &TListingFrame::recordClicked, this, [this](int64_t id) { ListingFrameListBoxClick(id); });
    ListingFrameUnit::keepListWidthFitted(splitter, ListingFrame);
    // Makes the list send customContextMenuRequested on a right click, which opens ListPopup
    // through the connection below.
    ListingFrame->listBox()->setContextMenuPolicy(Qt::CustomContextMenu);

    auto* right = new QWidget(splitter);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    BtnPanel = new QFrame(right);
    BtnPanel->setObjectName(QStringLiteral("BtnPanel"));
    BtnPanel->setAutoFillBackground(true);
    QPalette bp = BtnPanel->palette();
    bp.setColor(QPalette::Window, QColor(0xD0, 0xD0, 0xD0));
    BtnPanel->setPalette(bp);
    BtnPanel->setMinimumHeight(50);
    auto* bl = new QHBoxLayout(BtnPanel);
    bl->setContentsMargins(4, 2, 4, 2);
    bl->setSpacing(2);
    // makeButton appends to the panel's layout, so that layout has to exist by now, and the order
    // of these calls is the order of the buttons from left to right.
    TransferBtn =
        makeButton("TransferBtn", QStringLiteral("Übergabe"), QStringLiteral("zur Schlüsselausgabe übernehmen"));
    NewBtn = makeButton("NewBtn", QStringLiteral("Neu"), {});
    EdBtn = makeButton("EdBtn", QStringLiteral("Ändern"), QStringLiteral("Datensatz bearbeiten"));
    SaveBtn = makeButton("SaveBtn", QStringLiteral("Speichern"), {});
    CancelBtn = makeButton("CancelBtn", QStringLiteral("Abbruch"), {});
    KillBtn = makeButton("KillBtn", QStringLiteral("Löschen"), {});
    PrintBtn = makeButton("PrintBtn", QStringLiteral("Drucken"), {});
    JournalBtn = makeButton("JournalBtn", QStringLiteral("Protokoll"), QStringLiteral("Logdatei ansehen"));
    // Takes up the free width to the right of the buttons, so they stay together at the left edge.
    bl->addStretch(1);
    TransferBtn->setVisible(false);
    PrintBtn->setVisible(false);
    JournalBtn->setVisible(false);
    connect(NewBtn, &QToolButton::clicked, this, [this] { NewBtnClick(); });
    // A refusal of what these buttons start names the button and what to press next.
    connect(EdBtn, &QToolButton::clicked, this,
            [this] { UserCommandUnit::carryOut(EdBtn->text(), false, [this] { EdBtnClick(); }); });
    // The caption is read at the moment of the click, so a message built from it names the button
    // as it is then labelled, also after a change of language.
    connect(SaveBtn, &QToolButton::clicked, this,
            [this] { UserCommandUnit::carryOut(SaveBtn->text(), true, [this] { SaveBtnClick(); }); });
    connect(CancelBtn, &QToolButton::clicked, this, [this] { CancelBtnClick(); });
    connect(KillBtn, &QToolButton::clicked, this,
            [this] { UserCommandUnit::carryOut(KillBtn->text(), false, [this] { KillBtnClick(); }); });
    connect(PrintBtn, &QToolButton::clicked, this, [this] { PrintBtnClick(); });
    rightLayout->addWidget(BtnPanel);

    EdPanel = new QScrollArea(right);
    EdPanel->setObjectName(QStringLiteral("EdPanel"));
    EdPanel->setWidgetResizable(true);
    EdContent = new QWidget(EdPanel);
    EdContent->setObjectName(QStringLiteral("EdContent"));
    EdPanel->setWidget(EdContent);
    rightLayout->addWidget(EdPanel, 1);
    // Of extra width the list gets two parts and the editor three. addBelowList replaces these
    // shares when it puts a splitter of its own in the list's place.
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);
    // Keeps the editor side from being dragged down to nothing.
    splitter->setCollapsible(1, false);

    ListPopup = new QMenu(this);
    ListPopup->setObjectName(QStringLiteral("ListPopup"));
    Ed1 = ListPopup->addAction(QStringLiteral("Eintrag ändern ..."));
    Ed1->setObjectName(QStringLiteral("Ed1"));
    PrintList1 = ListPopup->addAction(QStringLiteral("Liste drucken ..."));
    PrintList1->setObjectName(QStringLiteral("PrintList1"));
    PrintList1->setVisible(false);
    ShowDeletedEntries1 = ListPopup->addAction(QStringLiteral("gelöschte Einträge anzeigen"));
    ShowDeletedEntries1->setObjectName(QStringLiteral("ShowDeletedEntries1"));
    ShowDeletedEntries1->setCheckable(true);
    ReactivateEntry1 = ListPopup->addAction(QStringLiteral("gelöschten Eintrag reaktivieren"));
    ReactivateEntry1->setObjectName(QStringLiteral("ReactivateEntry1"));
    // Only the starting value: ListPopupPopup works out the enabled state again each time the menu
    // is about to open.
    ReactivateEntry1->setEnabled(false);
    connect(Ed1, &QAction::triggered, this, [this] { Ed1Click(); });
    connect(PrintList1, &QAction::triggered, this, [this] { printList(false); });
    connect(ShowDeletedEntries1, &QAction::triggered, this, [this] { ShowDeletedEntries1Click(); });
    connect(ReactivateEntry1, &QAction::triggered, this, [this] { ReactivateEntry1Click(); });
    connect(ListPopup, &QMenu::aboutToShow, this, [this] { ListPopupPopup(); });
    // The position arrives in the coordinates of the list's viewport, so it is mapped from there;
    // mapping from the list itself would shift the menu by the frame.
    connect(ListingFrame->listBox(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { ListPopup->popup(ListingFrame->listBox()->viewport()->mapToGlobal(p)); });
    FramePopup = new QMenu(this);
    FramePopup->setObjectName(QStringLiteral("FramePopup"));

    m_fieldList = std::make_unique<TFieldList>(recordClass, EdPanel);
    // Named with its class because a virtual call from a constructor does not reach a derived
    // page; a page runs its own initLayout itself.
    TFrameMother::initLayout();
}

TFrameMother::~TFrameMother() = default;

QToolButton* TFrameMother::makeButton(const char* name, const QString& caption, const QString& hint)
{
    // The panel is the direct parent on purpose: arrangeButtons looks only at direct children, so
    // a button placed deeper would not take part in the common width.
    auto* b = new QToolButton(BtnPanel);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    b->setToolTip(hint);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setMinimumWidth(60);
    // Raised, as on the keys page: a flat button reads as a label.
    b->setAutoRaise(false);
    BtnPanel->layout()->addWidget(b);
    return b;
}

// Has to run again after a change of which buttons show, because hidden ones are left out of the
// measuring. With visible hints of 70, 95 and 110 the width becomes 110; with none above 80 it
// stays 80. The hidden buttons are given the result too.
void TFrameMother::arrangeButtons()
{
    // The layout closes up the visible buttons; each gets the same width when all fit. A page's own buttons in the
    // row count too. The width a button's text needs is its size hint: below it the style cuts the text.
    const QList<QToolButton*> buttons = BtnPanel->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly);
    int widest = 80;
    for (QToolButton* b : buttons)
        if (!b->isHidden())
            widest = std::max(widest, b->sizeHint().width());
    for (QToolButton* b : buttons)
        b->setMinimumWidth(widest);
}

QWidget* TFrameMother::cancelButton()
{
    return CancelBtn;
}

bool TFrameMother::paintListToBitmap(QWidget* form, QImage& bitmap)
{
    // A null image offers nothing to paint on, and the place of a list that is not visible would
    // mean nothing.
    if (!form || bitmap.isNull() || !ListingFrame->isVisible())
        return false;
    // Goes through global coordinates because form need not be the direct parent. With the list at
    // (100, 200) on the screen and the form at (80, 120) the place is (20, 80); a client area
    // starting at (0, 25) then moves it to (20, 55).
    QPoint at = form->mapFromGlobal(ListingFrame->mapToGlobal(QPoint(0, 0)));
    // A content form's picture starts below its menu bar; placed by the form's corner the list came out a
    // menu's height too low, its top row doubled and its bottom over the controls below.
    if (const auto* content = qobject_cast<const TContentForm*>(form))
        at -= content->clientRect().topLeft();
    QPainter painter(&bitmap);
    ListingFrame->render(&painter, at);
    return true;
}

void TFrameMother::initLayout()
{
    resize(size());
}

// Reads m_state.currentRecord to decide on Edit and Delete, so set the record before coming here:
// with 0 both stay hidden. The right is asked with record 0, that is, not for the single record.
void TFrameMother::showBrowseButtons()
{
    ListingFrame->listBox()->setEnabled(true);
    const bool mayEdit = FrameMotherUnit::offersRight(m_state.editRight, 0);
    GridPageHelpers::keepPlacesWhenHidden({NewBtn, EdBtn, SaveBtn, CancelBtn}, mayEdit);
    NewBtn->setVisible(mayEdit);
    EdBtn->setVisible(mayEdit && m_state.currentRecord != 0);
    KillBtn->setVisible(mayEdit && m_state.currentRecord != 0);
    SaveBtn->setVisible(false);
    CancelBtn->setVisible(false);
    arrangeButtons();
}

void TFrameMother::showEditButtons()
{
    // With the list disabled the user cannot click another record while the form holds unsaved
    // input; showBrowseButtons opens it again.
    ListingFrame->listBox()->setEnabled(false);
    NewBtn->setVisible(false);
    EdBtn->setVisible(false);
    KillBtn->setVisible(false);
    // showBrowseButtons does not bring this button back, so a page that offers printing calls
    // showPrintButton again after the edit.
    PrintBtn->setVisible(false);
    SaveBtn->setVisible(true);
    CancelBtn->setVisible(true);
    arrangeButtons();
}

void TFrameMother::setBrowseState(int kind)
{
    Q_UNUSED(kind);
    showBrowseButtons();
    // Searched afresh and through all levels below EdContent, so line edits a page adds need no
    // registering. Other kinds of field are reached only through addEditorFields.
    for (QWidget* w : EdContent->findChildren<QWidget*>())
        if (qobject_cast<QLineEdit*>(w))
            setFieldEditable(w, false);
    for (QWidget* w : m_editorFields)
        setEditorFieldEditable(w, false);
    m_state.editMode = TFrameMotherState::Browse;
}

void TFrameMother::setEditState()
{
    showEditButtons();
    for (QWidget* w : EdContent->findChildren<QWidget*>())
        if (qobject_cast<QLineEdit*>(w))
            setFieldEditable(w, true);
    for (QWidget* w : m_editorFields)
        setEditorFieldEditable(w, true);
    // Must come after the passes above, which have just made every line edit in EdContent
    // writable, these included.
    for (QLineEdit* e : m_shownOnlyFields) {
        e->setReadOnly(true);
        BasicsWinUnit::lockEditGrey(e);
    }
    // Also set when a new record is begun; beginNewRecord changes it to New afterwards.
    m_state.editMode = TFrameMotherState::Editing;
}

QGridLayout* TFrameMother::makeEditorGrid()
{
    // Becomes the layout of EdContent, which can have only one, so call this once per page.
    // fitEditorHeight later measures this layout.
    auto* grid = new QGridLayout(EdContent);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(5);
    return grid;
}

void TFrameMother::addBelowEditor(QWidget* below)
{
    if (auto* right = qobject_cast<QVBoxLayout*>(EdPanel->parentWidget()->layout())) {
        // The editor gives up the stretch of 1 it got in the constructor, so the spare height goes
        // to the new widget.
        right->setStretchFactor(EdPanel, 0);
        right->addWidget(below, 1);
    }
}

QSplitter* TFrameMother::addBelowList(QWidget* below, int listShare, int belowShare, int editorShare)
{
    // Read before the list is moved: addWidget below gives the list a new parent, and the page's
    // splitter could no longer be found this way.
    auto* page = qobject_cast<QSplitter*>(ListingFrame->parentWidget());
    auto* left = new QSplitter(Qt::Vertical, this);
    left->setObjectName(QStringLiteral("LeftSplitter"));
    if (page)
        page->insertWidget(0, left);
    // Takes the list out of the page's splitter, where left now holds index 0 and the editor side
    // index 1. With shares 3, 1 and 2 the list gets three parts of height to one for below, and
    // the editor twice the stretch of the left side.
    left->addWidget(ListingFrame);
    left->addWidget(below);
    left->setStretchFactor(0, listShare);
    left->setStretchFactor(1, belowShare);
    if (page) {
        page->setStretchFactor(0, 1);
        page->setStretchFactor(1, editorShare);
    }
    return left;
}

void TFrameMother::addEditorFields(std::initializer_list<QWidget*> fields)
{
    // Only pointers are kept, so the widgets must live as long as the page uses them. Registering
    // does not lock them; that happens at the next setBrowseState or setEditState.
    m_editorFields.insert(m_editorFields.end(), fields.begin(), fields.end());
}

void TFrameMother::addShownOnlyFields(std::initializer_list<QLineEdit*> fields)
{
    m_shownOnlyFields.insert(m_shownOnlyFields.end(), fields.begin(), fields.end());
}

void TFrameMother::fitEditorHeight()
{
    // Needs a layout on EdContent with the fields already in it, since the height is taken once
    // and does not follow later additions. The frame counts at top and bottom: a hint of 240 with
    // a frame of 1 gives 242.
    EdPanel->setFixedHeight(EdContent->layout()->sizeHint().height() + 2 * EdPanel->frameWidth());
}

void TFrameMother::setListHead(const char* caption, bool buildingFilter)
{
    // Through the translator, so that the head follows a later change of language.
    LngUnit::setTranslatedCaption(ListingFrame->captionLabel(), QString::fromUtf8(caption), langGerman);
    // Both boxes were hidden by the constructor. The filter is only ever switched on here; passing
    // false leaves it as it was.
    ListingFrame->seekCombo()->setVisible(true);
    if (buildingFilter)
        ListingFrame->houseCombo()->setVisible(true);
}

void TFrameMother::clearRecord()
{
    // Set to 0 before setBrowseState, which would otherwise go on showing Edit and Delete for the
    // old record. Only line edits are emptied here, so a page with combo boxes or text areas
    // clears those in its own override.
    m_state.currentRecord = 0;
    m_shown = {};
    // No row stays highlighted over an empty form.
    ListingFrame->clearSelection();
    for (QLineEdit* e : EdContent->findChildren<QLineEdit*>())
        e->clear();
    setBrowseState();
}

bool TFrameMother::trySelectRecord(int64_t id)
{
    // During an edit the request is turned down, as showing another record would overwrite what
    // the user has typed.
    if (m_state.editMode != TFrameMotherState::Browse)
        return false;
    showRecord(id);
    // Compared afterwards because showRecord is virtual and a page may end on another record. With
    // this class's showRecord an id of 0 clears the page and gives true.
    return m_state.currentRecord == id;
}

bool TFrameMother::selectShowingAll(int64_t id)
{
    if (m_state.editMode != TFrameMotherState::Browse)
        return false;
    // A search or a filter that leaves the record out of the list is let go, so that the record asked for is the
    // row selected and in sight, not a form filled beside a list that does not show it.
    if (ListingFrame->model()->rowOf(id) < 0) {
        ListingFrame->clearSearch();
        ListingFrame->fillList();
    }
    showRecord(id);
    return m_state.currentRecord == id;
}

void TFrameMother::showRecord(int64_t id)
{
    if (id == 0) {
        clearRecord();
        return;
    }
    // The base shows only the selection and the mode; filling the fields is up to the page's
    // override. m_shown is updated last and is what beginEditOfCurrent later hands over as the
    // record on screen.
    ListingFrame->selectId(id);
    m_state.currentRecord = id;
    setBrowseState();
    if (TMiniDB* db = store())
        m_shown.shown(*db, id);
}

void TFrameMother::refreshPage()
{
    // The list is filled in every mode, but the form below is redrawn only in browse state, so a
    // refresh started elsewhere leaves typed input alone.
    ListingFrame->fillList();
    if (m_state.editMode == TFrameMotherState::Browse) {
        TMiniDB* db = store();
        if (db && m_state.currentRecord != 0 && !stillShown(*db, m_state.currentRecord, *ListingFrame))
            clearRecord();
        else
            showRecord(m_state.currentRecord);
    }
    if (TMiniDB* db = store())
        m_state.seenReloadCount = db->reloadCounter();
}

bool TFrameMother::runCommand(char letter)
{
    return runRecordCommand(letter, m_state.editRight, m_state.currentRecord, {NewBtn, EdBtn, SaveBtn},
                            [this] { duplicateRecord(); });
}

bool TFrameMother::offersCommand(char letter)
{
    // Follows what duplicateRecord needs at the least: no edit running, a current record and the
    // right. canDuplicate and allowDuplicate are asked only when the command runs.
    const bool duplicate = m_state.editMode == TFrameMotherState::Browse && m_state.currentRecord != 0 &&
                           offersRight(m_state.editRight, m_state.currentRecord);
    return offersRecordCommand(letter, m_state.editRight, m_state.currentRecord, {NewBtn, EdBtn, SaveBtn}, duplicate);
}

int64_t TFrameMother::duplicateRecord()
{
    if (m_state.editMode != TFrameMotherState::Browse || !canDuplicate() || !allowDuplicate())
        return 0;
    TMiniDB* db = store();
    bool told = false;
    // A missing store also gives 0 and leaves told false, so that case ends in the general message
    // below.
    const int64_t copy = db ? db->duplicateRecord(m_state.currentRecord, true, false, m_state.editRight, &told) : 0;
    if (copy == 0) {
        // The store said why where it knew (the right, the lock, the save); the page stays on the record.
        if (!told)
            MsgDlgUnit::showError(UnitMorvek100::getText(113));
        return 0;
    }
    // Made current before the refresh, so that refreshPage shows the copy and startEdit works on
    // it. The id is returned even when the edit could not start, since the copy exists by then.
    m_state.currentRecord = copy;
    refreshAllPages(this);
    startEdit();
    return copy;
}

int64_t TFrameMother::getSelectedListId() const
{
    return ListingFrame->selectedId();
}

std::unique_ptr<TItemList> TFrameMother::getListedIds() const
{
    return ListingFrame->getListedIds();
}

void TFrameMother::ListingFrameListBoxClick(int64_t id)
{
    // An id of 0 is ignored, so the record on show stays where it is.
    if (id != 0)
        showRecord(id);
}

void TFrameMother::EdBtnClick()
{
    if (canRunMenuCommand())
        startEdit();
}

// Checks as much as possible before asking the user, then takes write access and the record lock
// for the deletion itself. The record is deactivated, not removed, which is why the list can still
// show it and ReactivateEntry1Click can bring it back.
void TFrameMother::KillBtnClick()
{
    if (checkOpenEdits())
        return;
    const int64_t id = m_state.currentRecord;
    if (id == 0) {
        clearRecord();
        return;
    }
    // Read again first, so a record another workstation has deleted meanwhile is reported as such
    // instead of being offered for deletion.
    reloadDBIfChanged();
    TMiniDB* db = store();
    if (!db)
        return;
    if (!db->isActive(id)) {
        MsgDlgUnit::showInfo(getText(1));
        clearRecord();
        return;
    }
    if (UserAuthUnit::CurrentUserAuth().isDenied(m_state.editRight) || !canDelete())
        return;
    // Fetched while the record is still active; the same name goes into the question and into the
    // history. For a record called Keller the question reads "Keller" wirklich löschen?
    const QByteArray name = db->getCachedName(id);
    if (MsgDlgUnit::askYesNo(getText(2).replace(QStringLiteral("%1"), QString::fromUtf8(name))) != platform::drYes)
        return;
    // Taken only after the answer, so the write access is not held while the question waits on the
    // screen.
    TWriteAccess access(*db, m_state.editRight);
    if (!access.granted()) {
        UnitMorvek100Win::showFileBlockedMessage();
        return;
    }
    // The file may have changed while the question was open, so the lock and the deletion work on
    // a fresh reading.
    db->reloadDB();
    // A refused lock ends with forget, not release, as it does in saveRecordSteps; keep the two
    // alike.
    if (!db->lockRecord(id, true, access.ticket(), false)) {
        access.forget();
        return;
    }
    const int recordClass = db->classOfId(id);
    const bool deleted = db->deactivateRecord(id);
    if (deleted)
        HistoryUnit::logDelete(static_cast<uint8_t>(recordClass), id, name);
    // Reached whether or not the deactivation worked, so the lock does not outlast the attempt. It
    // is given back while the write access is still held.
    db->unlockRecord(id);
    access.release();
    if (deleted) {
        clearRecord();
        ListingFrame->fillList();
    }
}

void TFrameMother::CancelBtnClick()
{
    // An existing record is unlocked and shown again from the store. A new one normally has no id
    // yet, so there is no lock to give back and the page is just emptied.
    if (m_state.currentRecord != 0) {
        // Leaves the edit mode before the reload, so that a refresh the reload may cause is free
        // to redraw the form.
        setBrowseState();
        if (TMiniDB* db = store())
            db->unlockRecord(m_state.currentRecord);
        // A change whose save failed gives way to what is stored: the page never shows what was not saved.
        reloadDBIfChanged();
        showRecord(m_state.currentRecord);
    } else {
        clearRecord();
    }
    if (ListingFrame->listBox()->isEnabled() && ListingFrame->listBox()->isVisible())
        ListingFrame->listBox()->setFocus();
}

void TFrameMother::showPrintButton(bool shown)
{
    PrintBtn->setVisible(shown);
    // Without the print right the button stays in sight but disabled, unlike New, Edit and Delete,
    // which disappear.
    PrintBtn->setEnabled(offersRight(UserCanPrint, 0));
}

void TFrameMother::ListPopupPopup()
{
    TMiniDB* db = store();
    Ed1->setEnabled(ListingFrame->selectedId() != 0 && offersRight(m_state.editRight, m_state.currentRecord));
    PrintList1->setEnabled(ListingFrame->count() > 0 && offersRight(UserCanPrint, 0));
    // Reactivating changes the record under the right its run asks.
    ReactivateEntry1->setEnabled(m_state.currentRecord != 0 && db && !db->isActive(m_state.currentRecord) &&
                                 offersRight(m_state.editRight, 0));
}

void TFrameMother::ShowDeletedEntries1Click()
{
    // The flag must be set before the list is filled. stillShown reads the same flag, so it also
    // decides whether a deactivated record may stay in the form.
    ListingFrame->logic().showInactive = ShowDeletedEntries1->isChecked();
    ListingFrame->fillList();
}

void TFrameMother::ReactivateEntry1Click()
{
    const int64_t id = m_state.currentRecord;
    if (id == 0) {
        clearRecord();
        return;
    }
    TMiniDB* db = store();
    // The right comes last in this test, so a record that is already active ends quietly without
    // the right being asked.
    if (!db || db->isActive(id) || UserAuthUnit::CurrentUserAuth().isDenied(m_state.editRight))
        return;
    // The value is removed only under the record's lock; when the lock is refused the record stays
    // as it is.
    if (db->lockRecord(id, true, 0, false)) {
        db->deleteValue(id, "v");
        db->unlockRecord(id);
    }
}

bool TFrameMother::EdKeyPress(QWidget* sender, int key)
{
    auto* edit = qobject_cast<QLineEdit*>(sender);
    // Limited to read-only line edits in browse state, so keys typed during an edit pass through
    // untouched.
    if (m_state.editMode != TFrameMotherState::Browse || !edit || !edit->isReadOnly())
        return false;
    // Plain letters, digits and the space only. Function keys, arrows and umlauts fall outside
    // these ranges and give false, so the key goes on as usual.
    const bool printable =
        key == ' ' || (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z');
    if (!printable)
        return false;
    UnitMorvek100Win::showNotInEditModeMessage();
    return true;
}

bool TFrameMother::beginEditOfCurrent(const QString& deletedText, QWidget* focus)
{
    const int64_t id = m_state.currentRecord;
    if (id == 0)
        return false;
    // Handed over as a function because the store and the right are to be judged after the reload
    // that beginShownEdit makes, not before it.
    const auto editableStore = [this]() -> TMiniDB* {
        TMiniDB* db = store();
        return db && !UserAuthUnit::CurrentUserAuth().isDenied(m_state.editRight) ? db : nullptr;
    };
    const auto showAgain = [this, id] { showRecord(id); };
    if (!beginShownEdit(m_shown, id, editableStore, showAgain, [&] { MsgDlgUnit::showInfo(deletedText); }))
        return false;
    // Reached only once the record is locked, so the fields do not open for an edit that was
    // refused.
    setEditState();
    if (focus)
        focus->setFocus();
    return true;
}

TMiniDB* TFrameMother::saveGate(QWidget* nameField, const QString& name, const QString& place, const QString& logText)
{
    if (checkOpenEdits())
        return nullptr;
    if (name.trimmed().isEmpty()) {
        UnitMorvek100Win::showNameMissingMessage();
        if (nameField)
            nameField->setFocus();
        return nullptr;
    }
    // Entered before the store is opened, so the click is in the log even when the store then
    // cannot be opened. A click stopped by an open edit or a blank name leaves no entry.
    StatusLog()->addEntry(0, static_cast<TStandardResult>(1), place, logText, {});
    TMiniDB* db = store();
    if (!db)
        UnitMorvek100Win::showCannotOpenDatabaseMessage();
    return db;
}

bool TFrameMother::beginNewRecord(QWidget* focus)
{
    if (checkOpenEdits() || UserAuthUnit::CurrentUserAuth().isDenied(m_state.editRight))
        return false;
    clearRecord();
    ListingFrame->clearSelection();
    reloadDBIfChanged();
    // Asked again because the reload may have brought in changed rights. When refused here the
    // page stays empty in browse state.
    if (UserAuthUnit::CurrentUserAuth().isDenied(m_state.editRight))
        return false;
    setEditState();
    // After setEditState, which has just written Editing into the same field.
    m_state.editMode = TFrameMotherState::New;
    if (focus)
        focus->setFocus();
    return true;
}

bool TFrameMother::saveRecord(const QString& name, QWidget* nameField, const QString& nameClashText,
                              const QString& noNewRecordText, const std::function<void(TMiniDB&, int64_t)>& writeFields)
{
    const auto focusName = [nameField] {
        if (nameField && nameField->isEnabled() && nameField->isVisible())
            nameField->setFocus();
    };
    if (checkOpenEdits())
        return false;
    if (name.trimmed().isEmpty()) {
        UnitMorvek100Win::showNameMissingMessage();
        focusName();
        return false;
    }
    TMiniDB* db = store();
    if (!db) {
        MsgDlgUnit::showError(UnitMorvek100::getText(152));
        return false;
    }
    TRecordSaveSteps steps;
    steps.recordClass = m_state.recordClass;
    // The id goes into the search so that an edited record that keeps its name can be told from
    // another one bearing it. The name is compared without outer blanks.
    steps.nameTaken = [&](TMiniDB&, int64_t id) {
        return UnitMorvek100::findRecordByName(name.trimmed(), m_state.recordClass, id) != 0;
    };
    steps.nameClashText = nameClashText + QLatin1Char(' ') + UnitMorvek100::getText(119);
    steps.notCreatedText = noNewRecordText;
    steps.writeFields = [&](TMiniDB& target, int64_t id) {
        // Set before the page writes, so that page code asking for the current record gets the new
        // id and not 0.
        m_state.currentRecord = id;
        writeFields(target, id);
        // This path has no refused links to report, so LinksRefused cannot come out of saveRecord.
        return true;
    };
    // A save that failed keeps the edit open: what the page shows was not stored.
    steps.afterSave = [this](TMiniDB&, int64_t, bool saved) {
        if (saved)
            setBrowseState();
    };
    const TRecordSaveResult result = saveRecordSteps(*db, m_state.currentRecord, steps, m_state.editRight);
    // A record made before its lock was refused stays the page's, as the next Save's.
    m_state.currentRecord = result.id;
    if (result.outcome == RecordSaveOutcome::NameClash)
        focusName();
    if (result.outcome != RecordSaveOutcome::Saved)
        return false;
    // The page is in browse state by now through afterSave, which refreshPage needs in order to
    // redraw the form and not only the list.
    refreshAllPages(this);
    if (ListingFrame->listBox()->isVisible())
        ListingFrame->listBox()->setFocus();
    return true;
}

bool TFrameMother::takeSaveResult(const TRecordSaveResult& result, QWidget* nameField)
{
    switch (result.outcome) {
    case RecordSaveOutcome::Saved:
        break;
    case RecordSaveOutcome::NameClash:
        // Used without a test, so a page whose save checks names must pass a field.
        nameField->setFocus();
        return false;
    case RecordSaveOutcome::LinksRefused:
        // A new record has been made by now: with its id current and the mode turned from New to
        // Editing, the next Save goes on with that record instead of making a second one.
        setCurrentRecord(result.id);
        setEditMode(TFrameMotherState::Editing);
        return false;
    default:
        // A new record the save could not store is gone: the next Save makes it anew.
        if (result.id == 0)
            setCurrentRecord(0);
        return false;
    }
    // Before setBrowseState, which shows Edit and Delete only for a current record.
    setCurrentRecord(result.id);
    setBrowseState();
    return true;
}

void TFrameMother::endSave(const std::function<void()>& afterRefresh)
{
    refreshAllPages(this);
    // Runs once the lists are filled again, so a step that selects a row or reads the list works
    // on the new contents.
    if (afterRefresh)
        afterRefresh();
    UnitMorvek100Win::isStoreReadOnly();
    if (ListingFrame->listBox()->isVisible())
        ListingFrame->listBox()->setFocus();
}

namespace FrameMotherUnit {

bool stillShown(const TMiniDB& db, int64_t id, TListingFrame& list)
{
    return db.isActive(id) || list.logic().showInactive;
}

bool beginShownEdit(UnitMorvek100Win::TShownRecord& shown, const int64_t& id,
                    const std::function<TMiniDB*()>& editableStore, const std::function<void()>& showAgain,
                    const std::function<void()>& reportDeleted)
{
    // Judged against what the user saw: the reload may redraw the form before the lock is taken.
    const UnitMorvek100Win::TShownRecord onScreen = shown;
    reloadDBIfChanged();
    TMiniDB* db = editableStore();
    if (!db)
        return false;
    // A refresh during the reload may have put the newer record into shown. Without this step the
    // comparison in beginEdit would find no difference, and the user would not learn that the
    // record had changed.
    shown = onScreen;
    return shown.beginEdit(*db, id, showAgain, reportDeleted);
}

TRecordSaveResult saveRecordSteps(TMiniDB& db, int64_t id, const TRecordSaveSteps& steps, TUserAuthIndex right)
{
    TRecordSaveResult result;
    // The result starts out as AccessRefused with the id passed in, so a return before any other
    // outcome is set reports exactly that.
    result.id = id;
    const auto nameClash = [&] {
        MsgDlgUnit::showError(steps.nameClashText);
        result.outcome = RecordSaveOutcome::NameClash;
        return result;
    };
    if (steps.askFirst) {
        // This early check saves the user from answering a question for a save that would fail on
        // its name. It does not replace the check below, since another workstation can take the
        // name while the question is open.
        db.reloadDB();
        if (steps.nameTaken && steps.nameTaken(db, id))
            return nameClash();
        steps.askFirst();
    }
    TWriteAccess access(db, right);
    if (!UnitMorvek100Win::reloadedUnderWriteAccess(db, access))
        return result;
    if (steps.nameTaken && steps.nameTaken(db, id)) {
        // Released before the message, so others are not kept from writing until the user has
        // closed it.
        access.release();
        return nameClash();
    }
    if (steps.lockOthers && !steps.lockOthers(db, id, access.ticket())) {
        access.forget();
        result.outcome = RecordSaveOutcome::LockRefused;
        return result;
    }
    const auto releaseOthers = [&](int64_t withRecord) {
        if (steps.releaseOthers)
            steps.releaseOthers(db, withRecord);
    };
    // Fixed here because id is overwritten as soon as the new record is made.
    const bool isNew = id == 0;
    // With oneSave this outer bracket is opened before newRecord and closed after the inner one,
    // so the new record and its fields go out together.
    std::optional<TUpdateBracket> whole;
    if (steps.oneSave)
        whole.emplace(db);
    if (isNew) {
        id = db.newRecord(steps.recordClass);
        if (id == 0) {
            // The bracket ends first, then the other locks go, then the write access, so nothing
            // is still to be done once the access is gone.
            whole.reset();
            releaseOthers(0);
            access.release();
            if (!steps.notCreatedText.isEmpty())
                MsgDlgUnit::showError(steps.notCreatedText);
            result.outcome = RecordSaveOutcome::NotCreated;
            return result;
        }
        result.id = id;
    }
    // An existing record's lock came with the others'.
    if ((isNew || !steps.lockOthers) && !db.lockRecord(id, true, access.ticket(), false)) {
        // The id of a new record is already in result.id and stays there, so the caller can go on
        // with it.
        access.forget();
        whole.reset();
        releaseOthers(0);
        result.outcome = RecordSaveOutcome::LockRefused;
        return result;
    }
    bool linked = true;
    bool saved = true;
    {
        TUpdateBracket bracket(db);
        linked = steps.writeFields(db, id);
        saved = bracket.close();
    }
    // The order matters: whole->close() stands first so that it runs even when the inner bracket
    // has failed. With saved in front, the short circuit would skip it.
    saved = (!whole || whole->close()) && saved;
    // A new record exists only once it is saved: the next reload drops it, and its id may then go to another
    // workstation's record. The next Save makes it anew.
    const bool lost = isNew && !saved;
    // A lost new record is left out, because an id that is not in the file cannot be edited on.
    // The record's own lock is kept by passing 0.
    if (!linked && !lost) {
        releaseOthers(0);
        access.release();
        result.outcome = RecordSaveOutcome::LinksRefused;
        return result;
    }
    const bool keepLock = MiniDBUnit::keepsLockAfterSave(isNew, saved);
    // With releaseOthers given, the record's own lock goes back through it in the same call, so
    // there is no separate unlockRecord. After a good save of record 57 it gets 57; when the lock
    // is to be kept it gets 0.
    if (steps.releaseOthers)
        steps.releaseOthers(db, keepLock ? 0 : id);
    else if (!keepLock)
        db.unlockRecord(id);
    if (steps.afterSave)
        steps.afterSave(db, id, saved);
    access.release();
    if (lost)
        result.id = 0;
    // A save that failed at the end is reported like a refused access. The caller tells the cases
    // apart by the id: 0 for a new record that was lost, the old id for an existing one.
    result.outcome = saved ? RecordSaveOutcome::Saved : RecordSaveOutcome::AccessRefused;
    return result;
}

} // namespace FrameMotherUnit
