/*
 * Lists the copies of one key in a grid and lets the user add copies, change a copy's cabinet and
 * hook, or pick an action for a copy. loadKey() builds Lines, which owns the line objects, and
 * fillGrid() puts a plain pointer to each into column 0, so a reload makes every earlier line
 * pointer invalid. The action is not carried out here: chooseAction() takes the line out of Lines,
 * stores it with the action and closes the window, and showStampedKeys() hands both to its caller.
 * Adding and editing share the panel below the grid, with EditedLine telling them apart; the grid
 * stays disabled until the edit is saved or cancelled.
 */
#include "tools/StampedKeysFrameUnit.h"

#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "platform/Dialogs.h"
#include "shell/ContentFormUnit.h"
#include "shell/StringGrid.h"
#include "shell/UnitMorvek100Win/RecordLists.h"
#include "shell/WindowFrameUnit.h"
#include "shell/WordWrapUnit.h"
#include "store/HolderUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/UniquePiecesUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/RecordLookups.h"
#include "store/UnitMorvek100/Stock.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "store/UserAuthUnit.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QVBoxLayout>

namespace {

constexpr int MaxColumnWidth = 600;
constexpr int ShortLabelLimit = 8;

// Header cells start with the same blank, so texts and headings line up.
QString blankFirst(const QString& text)
{
    return QLatin1Char(' ') + text;
}

QLabel* newLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

} // namespace

namespace StampedKeysFrameUnit {

// The order of the texts is the column order and must match the headers set in the frame's
// constructor: marking, cabinet, hook, date, document number, holder.
QStringList pieceRowTexts(const TUniquePieces_LineInfo& line)
{
    QStringList texts(GridColumns);
    texts[0] = line.marking;
    TMiniDB* db = UnitMorvek100::mainDB();
    const TOwnerInfo* possession = line.entry;
    // The cabinet of the possession entry is the fallback; a cabinet reported by
    // getCabinetPosition() replaces it unless that is 0.
    int64_t cabinet = possession ? possession->cabinetId : 0;
    QString hook;
    int64_t found = cabinet;
    if (line.getCabinetPosition(true, found, hook) && found != 0)
        cabinet = found;
    if (db && cabinet != 0)
        texts[1] = db->getValueW(cabinet, QByteArrayLiteral("n"));
    texts[2] = hook;
    if (possession) {
        ParamsUnit::isoToDisplayDate(texts[3], possession->date);
        texts[4] = possession->documentNumber;
        // Whole: the column is sized to the names by their width, not by a count of characters.
        HolderUnit::holderText(texts[5], THolder{possession->ownerType, possession->holderId}, true);
        texts[5] = UnitMorvek100::linkedNameInList(possession->holderId, texts[5]);
    }
    // Done last, so columns left empty, such as date and holder of a copy without an entry, get
    // the blank too.
    for (QString& text : texts)
        text = blankFirst(text);
    return texts;
}

// Exactly one copy has a singular sentence of its own; 0 and larger counts use the text with the
// number filled in.
QString sumText(int pieces, int64_t keyId)
{
    const QString total = UnitMorvek100::getTotalText(keyId);
    if (pieces == 1)
        return LngUnit::translateGerman("%1 gekennzeichnetes Exemplar, Bestand gesamt: %2").arg(1).arg(total);
    return LngUnit::lngRecById2Params(179, QString::number(pieces), total).text;
}

QString titleText()
{
    return LngUnit::lngTextById(178);
}

// A label of up to 8 characters is used as it is; from 9 on the other text takes its place.
QString markingLabelText()
{
    const QString label = LngUnit::lngTextById(180);
    return label.size() > ShortLabelLimit ? LngUnit::lngTextById(181) : label;
}

// "001-010" gives first 1, last 10 and digits 3. The difference may be at most 100, so "1-101"
// with its 101 numbers still passes and "1-102" does not; "5-5" and "9-3" are no ranges either.
// Numbers too large for an int fail in toInt(). The outputs may have been written even when the
// result is false.
bool parseRange(const QString& text, int& first, int& last, int& digits)
{
    static const QRegularExpression range(QStringLiteral("^([0-9]+)-([0-9]+)$"));
    const QRegularExpressionMatch m = range.match(text);
    if (!m.hasMatch() || text.indexOf(QLatin1Char('-')) < 1)
        return false;
    bool ok1 = false, ok2 = false;
    first = m.captured(1).toInt(&ok1);
    last = m.captured(2).toInt(&ok2);
    // The width comes from the first number alone: "08-12" runs 08, 09, 10, while "8-12" runs 8,
    // 9, 10.
    digits = static_cast<int>(m.captured(1).size());
    return ok1 && ok2 && first >= 1 && first < last && last - first <= 100;
}

// digits is a minimum width: 7 with 3 digits becomes "007", and 1000 stays "1000".
QString rangeNumber(int number, int digits)
{
    return QStringLiteral("%1").arg(number, digits, 10, QLatin1Char('0'));
}

} // namespace StampedKeysFrameUnit

TStampedKeysFrame::TStampedKeysFrame(QWidget* parent) : TContentFrame(parent)
{
    setObjectName(QStringLiteral("StampedKeysFrame"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    TopPanel = new QWidget(this);
    TopPanel->setObjectName(QStringLiteral("TopPanel"));
    auto* top = new QVBoxLayout(TopPanel);
    top->setContentsMargins(10, 8, 10, 8);
    KeyNameLabel = newLabel(TopPanel, "KeyNameLabel", QString());
    QFont bold = KeyNameLabel->font();
    bold.setBold(true);
    KeyNameLabel->setFont(bold);
    // A long name is cut to the frame's width (showKeyName) instead of widening the window past the screen.
    KeyNameLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    Label1 = newLabel(
        TopPanel, "Label1",
        LngUnit::translateGerman("Mittels der rechten Maustaste werden Ihnen Funktionen angeboten (Popup-Menü)."));
    Label1->setWordWrap(true);
    top->addWidget(KeyNameLabel);
    top->addWidget(Label1);
    layout->addWidget(TopPanel);

    Grid = new TStringGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setColCount(StampedKeysFrameUnit::GridColumns);
    Grid->setRowCount(1);
    Grid->setFixedRows(1);
    Grid->setFixedCols(0);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Same order as the texts from pieceRowTexts(); a column added to one must be added to the
    // other and to GridColumns.
    const QString headers[] = {UnitMorvek100::getText(94),
                               UnitMorvek100::getCabinetCaption().text,
                               UnitMorvek100::getText(99),
                               LngUnit::translateGerman("Ausgabedatum"),
                               LngUnit::translateGerman("Beleg-Nr."),
                               UnitMorvek100::getHolderCaption().text};
    for (int c = 0; c < StampedKeysFrameUnit::GridColumns; ++c)
        Grid->setCell(c, 0, QLatin1Char(' ') + headers[c] + QLatin1Char(' '));
    layout->addWidget(Grid, 1);
    GridPopupMenu = new QMenu(this);
    GridPopupMenu->setObjectName(QStringLiteral("GridPopupMenu"));
    // The action number is kept as the item's data, where GridPopupMenuPopup() reads it to ask
    // about refusal. Action 0 marks an item that does not close the window; it gets no connection
    // here and is connected to its own handler below.
    const auto menuItem = [this](const char* name, const char* german, int action) {
        QAction* item = GridPopupMenu->addAction(LngUnit::translateGerman(german));
        item->setObjectName(QLatin1String(name));
        item->setData(action);
        if (action != 0)
            connect(item, &QAction::triggered, this, [this, action] { chooseAction(action); });
        return item;
    };
    IssueMenu = menuItem("IssueMenu", "Schlüssel ausgeben ...", tmIssue);
    ReturnMenu = menuItem("ReturnMenu", "Rücknahme ...", tmReturn);
    LostMenu = menuItem("LostMenu", "Verlust ...", tmLost);
    FoundMenu = menuItem("FoundMenu", "Wiedergefunden ...", tmFound);
    DefectMenu = menuItem("DefectMenu", "Defekt ...", tmDamaged);
    NotDefectMenu = menuItem("NotDefectMenu", "Defekt widerrufen ...", tmNotDamaged);
    GridPopupMenu->addSeparator();
    NewMenu = menuItem("NewMenu", "Neue Kennung ...", 0);
    EditDepotMenu = menuItem("EditDepotMenu", "Schrank/Haken bearbeiten ...", 0);
    GridPopupMenu->addSeparator();
    ShowPersonMenu = menuItem("ShowPersonMenu", "Person anzeigen", tmShowPerson);
    connect(NewMenu, &QAction::triggered, this, [this] { NewMenuClick(); });
    connect(EditDepotMenu, &QAction::triggered, this, [this] { EditDepotMenuClick(); });
    Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // Which items are enabled depends on the current row and its state, so they are set anew each
    // time, just before the menu appears.
    WordWrapUnit::connectGridMenu(Grid, this, [this](const QPoint& at) {
        GridPopupMenuPopup();
        GridPopupMenu->popup(at);
    });

    EdPanel = new QWidget(this);
    EdPanel->setObjectName(QStringLiteral("EdPanel"));
    auto* ed = new QGridLayout(EdPanel);
    KennungLabel = newLabel(EdPanel, "KennungLabel", UnitMorvek100::getText(94));
    StampEd = new QLineEdit(EdPanel);
    StampEd->setObjectName(QStringLiteral("StampEd"));
    Label3 = newLabel(EdPanel, "Label3", LngUnit::translateGerman("Schrank"));
    CabinetCombo = new QComboBox(EdPanel);
    CabinetCombo->setObjectName(QStringLiteral("CabinetCombo"));
    Label4 = newLabel(EdPanel, "Label4", UnitMorvek100::getText(99));
    HookEd = new QLineEdit(EdPanel);
    HookEd->setObjectName(QStringLiteral("HookEd"));
    EdSaveBtn = new QPushButton(LngUnit::translateGerman("Speichern"), EdPanel);
    EdSaveBtn->setObjectName(QStringLiteral("EdSaveBtn"));
    EdCancelBtn = new QPushButton(LngUnit::translateGerman("Abbrechen"), EdPanel);
    EdCancelBtn->setObjectName(QStringLiteral("EdCancelBtn"));
    ed->addWidget(KennungLabel, 0, 0);
    ed->addWidget(StampEd, 1, 0);
    ed->addWidget(Label3, 0, 1);
    ed->addWidget(CabinetCombo, 1, 1);
    ed->addWidget(Label4, 0, 2);
    ed->addWidget(HookEd, 1, 2);
    ed->addWidget(EdSaveBtn, 1, 3);
    ed->addWidget(EdCancelBtn, 1, 4);
    // Stays hidden until a new copy is entered or a depot is edited.
    EdPanel->hide();
    layout->addWidget(EdPanel);
    connect(EdSaveBtn, &QPushButton::clicked, this, [this] { EdSaveBtnClick(); });
    connect(EdCancelBtn, &QPushButton::clicked, this, [this] { EdCancelBtnClick(); });

    SumPanel = new QWidget(this);
    SumPanel->setObjectName(QStringLiteral("SumPanel"));
    auto* sum = new QHBoxLayout(SumPanel);
    sum->setContentsMargins(10, 6, 10, 6);
    SumLabel = newLabel(SumPanel, "SumLabel", QString());
    sum->addWidget(SumLabel);
    layout->addWidget(SumPanel);
    setDesignSize(640, 360);
}

TStampedKeysFrame::~TStampedKeysFrame() = default;

// Key 0 means "the same key again" and serves as the reload after changes. Line pointers taken
// before the call must not be used after it.
void TStampedKeysFrame::loadKey(int64_t keyId)
{
    if (keyId == 0)
        keyId = KeyId;
    // The rows go first because their cells point into Lines, which the next statement destroys.
    Grid->setRowCount(Grid->fixedRows());
    Lines.reset();
    KeyId = keyId;
    TMiniDB* db = UnitMorvek100::mainDB();
    KeyName = db && keyId != 0 ? QString::fromUtf8(db->getDisplayText(keyId, false, 0)) : QString();
    // The label may show a shortened name, so the tooltip carries the whole one.
    KeyNameLabel->setToolTip(KeyName);
    showKeyName();
    // Created even when there is no key, so that fillGrid() still runs through and sets the sum
    // text.
    Lines = std::make_unique<TUniquePiecesList>();
    if (keyId != 0)
        Lines->load(keyId);
    fillGrid();
}

// Cuts the name afresh from KeyName, never from the label's text, so it grows back when the frame
// widens. A frame 640 wide with margins of 10 on both sides leaves 620; the lower limit of 40
// keeps the width positive in a very narrow frame.
void TStampedKeysFrame::showKeyName()
{
    const QMargins margins = TopPanel->layout()->contentsMargins();
    const int room = std::max(width() - margins.left() - margins.right(), 40);
    KeyNameLabel->setText(KeyNameLabel->fontMetrics().elidedText(KeyName, Qt::ElideRight, room));
}

void TStampedKeysFrame::resizeEvent(QResizeEvent* event)
{
    TContentFrame::resizeEvent(event);
    showKeyName();
}

// Can be called at any time after loadKey(); it rebuilds the rows from Lines without reading the
// key again.
void TStampedKeysFrame::fillGrid()
{
    Grid->setRowCount(Grid->fixedRows());
    if (!Lines)
        return;
    // Holds back repainting while the rows are filled; it has to be switched on again before the
    // method ends.
    Grid->setUpdatesEnabled(false);
    // Room for every line is made first. Null entries take no row, so the row count is cut to the
    // rows really used after the loop.
    Grid->setRowCount(Grid->fixedRows() + Lines->count());
    int row = Grid->fixedRows();
    // A holding without a marking is listed with the copies, for its actions, but is no marked copy.
    int marked = 0;
    for (int32_t i = 0; i < Lines->count(); ++i)
        if (TUniquePieces_LineInfo* line = Lines->at(i)) {
            addPieceRow(row++, line);
            if (!line->marking.trimmed().isEmpty())
                ++marked;
        }
    Grid->setRowCount(row);
    Grid->setUpdatesEnabled(true);
    // Needs the finished texts, and openForKey() in turn reads the column widths this leaves.
    WordWrapUnit::autoSizeGridColumns(Grid, false, MaxColumnWidth);
    SumLabel->setText(StampedKeysFrameUnit::sumText(marked, KeyId));
}

// The grid only refers to the line; Lines remains the owner. currentLine() finds it again through
// this cell.
void TStampedKeysFrame::addPieceRow(int row, TUniquePieces_LineInfo* line)
{
    Grid->setCells(row, 0, StampedKeysFrameUnit::pieceRowTexts(*line));
    Grid->setObject(0, row, line);
}

// Builds the window without showing it; null when the parent is not a content form or gives no
// window. The callers run it modally and delete it.
TWindowFrame* TStampedKeysFrame::openForKey(QWidget* parentForm, int64_t keyId)
{
    auto* form = qobject_cast<TContentForm*>(parentForm);
    TWindowFrame* window = form ? form->newWindowFrame(true) : nullptr;
    if (!window)
        return nullptr;
    auto* frame = new TStampedKeysFrame(window);
    window->footPanel()->hide();
    frame->EdPanel->hide();
    // Read-only here: no popup menu to point at.
    frame->Label1->hide();
    // The measuring below depends on the filled grid and on KeyName, so the key must be loaded
    // first.
    frame->loadKey(keyId);
    // The window takes the width its columns need, the holder's among them, as far as the main window has room.
    int needed = 2 * frame->Grid->frameWidth() + frame->Grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4;
    for (int c = 0; c < frame->Grid->colCount(); ++c)
        needed += frame->Grid->colWidth(c);
    const QMargins margins = frame->TopPanel->layout()->contentsMargins();
    // Measures the full KeyName, as the label's own text may already be shortened to the present
    // width.
    needed = std::max(needed, frame->KeyNameLabel->fontMetrics().horizontalAdvance(frame->KeyName) + margins.left() +
                                  margins.right() + 2);
    const int room = parentForm->width() - 80;
    // The present width is the lower limit, even if the main window has less room. With a frame
    // 640 wide and a main window of 1000, room is 920: a need of 900 gives 900, 1200 gives 920 and
    // 500 gives 640.
    frame->resize(std::max(frame->width(), std::min(needed, room)), frame->height());
    window->setContent(frame, true);
    window->fitToContent();
    window->setAutoCenter();
    window->setTitle(StampedKeysFrameUnit::titleText(), langFinal);
    frame->KennungLabel->setText(StampedKeysFrameUnit::markingLabelText());
    return window;
}

void TStampedKeysFrame::showForKey(QWidget* parentForm, int64_t keyId)
{
    TWindowFrame* window = openForKey(parentForm, keyId);
    if (!window)
        return;
    // The window may be destroyed while it runs modally. The guarded pointer is then null and
    // nothing is deleted a second time; otherwise the unique_ptr deletes the window on return.
    QPointer<TWindowFrame> alive(window);
    auto* frame = window->findChild<TStampedKeysFrame*>();
    window->showModal(frame ? frame->Grid : nullptr);
    std::unique_ptr<TWindowFrame> owned(alive.data());
}

// Same window as openForKey(), with the hint about the right mouse button visible again because
// the menu is of use here.
TWindowFrame* TStampedKeysFrame::openStampedKeys(QWidget* parentForm, int64_t keyId)
{
    TWindowFrame* window = openForKey(parentForm, keyId);
    if (!window)
        return nullptr;
    if (auto* frame = window->findChild<TStampedKeysFrame*>())
        frame->Label1->show();
    return window;
}

// Returns the chosen action and moves the copy's line to the caller, who owns it from then on. In
// all other cases the result is 0 and line is null, as it is cleared before anything can fail.
int TStampedKeysFrame::showStampedKeys(QWidget* parentForm, int64_t keyId,
                                       std::unique_ptr<TUniquePieces_LineInfo>& line,
                                       const std::function<bool(int, const TUniquePieces_LineInfo&, bool)>& refused)
{
    line.reset();
    TWindowFrame* window = openStampedKeys(parentForm, keyId);
    if (!window)
        return 0;
    QPointer<TWindowFrame> alive(window);
    auto* frame = window->findChild<TStampedKeysFrame*>();
    // Has to be set before the window runs, since the popup menu and chooseAction() ask it while
    // the window is open.
    if (frame)
        frame->ActionRefused = refused;
    const int result = window->showModal(frame ? frame->Grid : nullptr);
    std::unique_ptr<TWindowFrame> owned(alive.data());
    // owned is tested first: if the window is gone, so is the frame inside it, and frame must not
    // be touched.
    if (!owned || !frame || result != wrOk || !frame->ChosenLine)
        return 0;
    // Taken out before owned goes out of scope, which would delete the frame together with
    // ChosenLine.
    line = std::move(frame->ChosenLine);
    return frame->ChosenAction;
}

// Null for the header row, for no selection, and for a row whose object was cleared by
// chooseAction().
TUniquePieces_LineInfo* TStampedKeysFrame::currentLine() const
{
    const int row = Grid->row();
    return row >= Grid->fixedRows() ? dynamic_cast<TUniquePieces_LineInfo*>(Grid->object(0, row)) : nullptr;
}

void TStampedKeysFrame::GridPopupMenuPopup()
{
    // Everything starts disabled, so each state below only has to name what it allows, and without
    // a current line nothing here is left over from the last row.
    for (QAction* item : {IssueMenu, ReturnMenu, LostMenu, FoundMenu, DefectMenu, NotDefectMenu, ShowPersonMenu})
        item->setEnabled(false);
    const TUniquePieces_LineInfo* line = currentLine();
    EditDepotMenu->setEnabled(line && !line->marking.isEmpty());
    // A marked copy is part of its key: new ones only for who may change the key.
    NewMenu->setEnabled(UserAuthUnit::CurrentUserAuth().offersToChange(KeyId));
    // The copy itself is judged as its key is, by the cabinet it hangs in.
    EditDepotMenu->setEnabled(EditDepotMenu->isEnabled() && NewMenu->isEnabled() &&
                              (!line || line->pieceId == 0 ||
                               UserAuthUnit::CurrentUserAuth().offersToChange(line->pieceId)));
    if (!line)
        return;
    // A copy without an entry counts as owUnknown and falls to the default branch, where it can be
    // issued or reported defective.
    switch (line->entry ? line->entry->ownerType : UnitMorvek100::owUnknown) {
    case UnitMorvek100::owAPerson:
        ReturnMenu->setEnabled(true);
        LostMenu->setEnabled(true);
        ShowPersonMenu->setEnabled(!UnitMorvek100::isHiddenFromUser(line->entry->holderId));
        break;
    case UnitMorvek100::owBunch:
        ReturnMenu->setEnabled(true);
        LostMenu->setEnabled(true);
        break;
    case UnitMorvek100::owLost:
        FoundMenu->setEnabled(true);
        ShowPersonMenu->setEnabled(!UnitMorvek100::isHiddenFromUser(line->entry->holderId));
        break;
    case UnitMorvek100::owDamaged:
        NotDefectMenu->setEnabled(true);
        break;
    default:
        IssueMenu->setEnabled(true);
        DefectMenu->setEnabled(true);
        break;
    }
    // An action is offered only where its refusal would not answer it.
    for (QAction* item : {IssueMenu, ReturnMenu, LostMenu, FoundMenu, DefectMenu, NotDefectMenu})
        if (item->isEnabled() && ActionRefused) {
            const int action = item->data().toInt();
            // Withdrawing a defect is judged by the right for a return; the refusal check still
            // gets the real action.
            const TUserAuthIndex right = UserAuthUnit::rightOfTransferKind(action == tmNotDamaged ? tmReturn : action);
            item->setEnabled(UserAuthUnit::CurrentUserAuth().offers(
                right, [&](bool quiet) { return ActionRefused(action, *line, quiet); }));
        }
}

// Checks the line's state again rather than relying on the menu having been right. False means
// nothing changed and the window stays open.
bool TStampedKeysFrame::chooseAction(int action)
{
    TUniquePieces_LineInfo* line = currentLine();
    if (!line || !Lines)
        return false;
    const int kind = line->entry ? line->entry->ownerType : UnitMorvek100::owUnknown;
    bool fits = false;
    switch (action) {
    case tmIssue:
        fits = true;
        break;
    case tmReturn:
    case tmShowPerson:
        fits = line->entry != nullptr;
        break;
    case tmLost:
        fits = kind == UnitMorvek100::owAPerson;
        break;
    case tmFound:
        fits = kind == UnitMorvek100::owLost;
        break;
    case tmDamaged:
        fits = line->entry == nullptr;
        break;
    case tmNotDamaged:
        fits = kind == UnitMorvek100::owDamaged;
        break;
    default:
        break;
    }
    // Refusal is asked last, for fitting actions only. The false says "not quiet", whereas the
    // menu passes on the value it is given.
    if (!fits || (ActionRefused && ActionRefused(action, *line, false)))
        return false;
    line->detachEntry();
    // Lines must give up the line before ChosenLine takes it, or both would delete it. The cell is
    // cleared as well, so currentLine() no longer returns a line that may soon belong to someone
    // else.
    Lines->extract(line);
    Grid->setObject(0, Grid->row(), nullptr);
    ChosenLine.reset(line);
    ChosenAction = action;
    // The choice is stored before the close request because showStampedKeys() reads it as soon as
    // showModal() returns.
    if (TWindowFrame* window = hostWindowFrame())
        window->requestClose(wrOk);
    return true;
}

void TStampedKeysFrame::NewMenuClick()
{
    // A marked copy is part of its key: the key's edit right, asked before the panel opens.
    if (UserAuthUnit::CurrentUserAuth().isDeniedToChange(KeyId))
        return;
    // Null tells EdSaveBtnClick() to create copies from the typed text instead of changing an
    // existing one.
    EditedLine = nullptr;
    // With the grid disabled the user cannot change the row or open the menu while the panel is in
    // use.
    Grid->setEnabled(false);
    UnitMorvek100Win::fillClassCombo(CabinetCombo, RecordClass::Cabinet, 0);
    StampEd->clear();
    StampEd->setEnabled(true);
    HookEd->clear();
    EdPanel->show();
    StampEd->setFocus();
}

// Works on copies with a marking only, and asks the right for the key and, if the copy has a
// record, for that record as well.
void TStampedKeysFrame::EditDepotMenuClick()
{
    TUniquePieces_LineInfo* line = currentLine();
    if (!line || line->marking.isEmpty() || UserAuthUnit::CurrentUserAuth().isDeniedToChange(KeyId) ||
        (line->pieceId != 0 && UserAuthUnit::CurrentUserAuth().isDeniedToChange(line->pieceId)))
        return;
    // The copy's cabinet and hook are changed from what is saved: the edit starts on the copy's record, and
    // another workstation's change redraws the list before the panel shows the copy.
    if (const int64_t piece = line->pieceId; piece != 0) {
        m_depotEdit.shown(piece);
        // The callback holds the copy's id, not its line, because loadKey() destroys the lines. It
        // then looks for the row with the same id to make it current again.
        if (!m_depotEdit.begin([this, piece] {
                loadKey(0);
                for (int row = Grid->fixedRows(); row < Grid->rowCount(); ++row)
                    if (const auto* l = dynamic_cast<TUniquePieces_LineInfo*>(Grid->object(0, row));
                        l && l->pieceId == piece)
                        Grid->setRow(row);
            }))
            return;
        // The reload may have replaced the line object, so the pointer from above is fetched anew.
        // If the current row is now a different copy or none, the edit just begun is ended before
        // leaving.
        line = currentLine();
        if (!line || line->pieceId != piece) {
            m_depotEdit.end();
            return;
        }
    }
    showDepot(*line);
    EditedLine = line;
    Grid->setEnabled(false);
    StampEd->setText(line->marking);
    // The marking is shown for orientation only; saving takes it from EditedLine.
    StampEd->setEnabled(false);
    EdPanel->show();
    CabinetCombo->setFocus();
}

// Cabinet and hook start out as 0 and empty, so that is what the panel shows if the copy has no
// position to report.
void TStampedKeysFrame::showDepot(const TUniquePieces_LineInfo& line)
{
    int64_t cabinet = 0;
    QString hook;
    line.getCabinetPosition(false, cabinet, hook);
    UnitMorvek100Win::fillClassCombo(CabinetCombo, RecordClass::Cabinet, cabinet);
    HookEd->setText(hook);
}

// Also used when a new copy is abandoned. The grid is enabled before it gets the focus, as Qt does
// not give focus to a disabled widget.
void TStampedKeysFrame::EdCancelBtnClick()
{
    m_depotEdit.end();
    EditedLine = nullptr;
    Grid->setEnabled(true);
    EdPanel->hide();
    Grid->setFocus();
}

// An id of 0 is what the save treats as failure.
int64_t TStampedKeysFrame::createPiece(int64_t keyId, const QString& marking)
{
    return UniquePiecesUnit::findOrCreatePiece(keyId, marking, UserCanEditKeys);
}

// Turns the input into a list of markings, writes them under one write access and reloads the
// list. An empty marking is refused with the panel left open, so the input can be corrected.
void TStampedKeysFrame::EdSaveBtnClick()
{
    // An existing copy keeps its marking: only its cabinet and hook change.
    const QString text = EditedLine ? EditedLine->marking : StampEd->text().trimmed();
    if (text.isEmpty()) {
        MsgDlgUnit::showError(LngUnit::lngTextById(175));
        return;
    }
    QStringList markings{text};
    int first = 0, last = 0, digits = 0;
    // Editing an existing copy changes only its cabinet and hook.
    if (!EditedLine && StampedKeysFrameUnit::parseRange(text, first, last, digits)) {
        const QString question = LngUnit::lngRecById2Params(202, StampedKeysFrameUnit::rangeNumber(first, digits),
                                                            StampedKeysFrameUnit::rangeNumber(last, digits))
                                     .text;
        // On yes, "001-010" becomes the ten markings 001 to 010. On no, the text itself remains
        // the one marking, since a marking may contain a hyphen.
        if (MsgDlgUnit::askYesNo(question) == platform::drYes) {
            markings.clear();
            for (int n = first; n <= last; ++n)
                markings << StampedKeysFrameUnit::rangeNumber(n, digits);
        }
    }
    // Read once and applied to each copy of a range, so all of them get the same cabinet and hook.
    const int64_t cabinet = UnitMorvek100Win::getComboId(CabinetCombo, 0);
    const QString hook = HookEd->text().trimmed();
    QString error;
    TMiniDB* db = UnitMorvek100::mainDB();
    if (!db || !Lines)
        return;
    {
        // The inner block ends the update bracket and then the write access before the list is
        // reloaded and a message can appear; a message box inside it would hold the access until
        // the user answers.
        TWriteAccess access(*db, UserCanEditKeys);
        if (!UnitMorvek100Win::reloadedUnderWriteAccess(*db, access))
            return;
        TUpdateBracket bracket(*db);
        for (const QString& marking : markings) {
            TUniquePieces_LineInfo* line = Lines->addMarking(marking, false);
            // Only a line without a record needs one; a marking already listed with a record keeps
            // its id and just gets the new cabinet and hook.
            if (line && line->pieceId == 0)
                line->pieceId = createPiece(KeyId, marking);
            if (!line || line->pieceId == 0) {
                if (error.isEmpty())
                    error = LngUnit::lngTextById(176) + QStringLiteral(" (") + marking + QLatin1Char(')');
                // A copy that cannot be created ends the loop, so the rest of the range is not
                // attempted. A failed cabinet assignment does not end it; the first error is the
                // one kept for the message.
                break;
            }
            if (!UniquePiecesUnit::setPieceCabinet(line->pieceId, cabinet, hook, UserCanEditKeys) && error.isEmpty())
                error = LngUnit::lngTextById(177);
        }
    }
    m_depotEdit.end();
    // Must be cleared no later than the reload, which destroys the line it points to.
    EditedLine = nullptr;
    Grid->setEnabled(true);
    loadKey(0);
    if (!error.isEmpty())
        MsgDlgUnit::showError(error);
    EdPanel->hide();
    Grid->setFocus();
}
