/*
 * Shows one key or key bunch beside the record list and lets the user change it or enter a new
 * one. Two shared values steer the page: CurrentKeyId, 0 while nothing stored is shown, and
 * KeysEditMode, 0 for browsing, 1 for changing a stored record, 2 for entering a new one.
 * showRecord copies stored values into the widgets and returns to browsing through setBrowseState.
 * startEdit and newRecordWith run their checks first and then open the fields through
 * setEditState. Cancelling goes back to what is stored, or to an empty form. The constructor
 * builds the widgets; initLayout then gives them captions, list entries and a starting state.
 */
#include "pages/FrameKeysUnit.h"

#include "foundation/BasicsUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/LngUnitForms.h"
#include "foundation/MsgDlgUnit.h"
#include "pages/CabInFrameUnit.h"
#include "pages/FrameMotherUnit.h"
#include "pages/GridPageHelpers.h"
#include "pages/LinkingFrameUnit.h"
#include "pages/ListingFrameUnit.h"
#include "pages/PageWidgets.h"
#include "shell/BasicsWinUnit.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "store/HolderUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/RunStateUnit.h"
#include "store/UnitMorvek100/LockingSystems.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UserAuthUnit.h"
#include "store/UserCommandUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using FrameKeysUnit::CurrentKeyId;
using FrameKeysUnit::KeysEditMode;

namespace FrameKeysUnit {

// Looks the text up by its number; the numbers have gaps, so a new text needs a free one and
// existing ones must keep theirs. A %1 comes back unfilled, for the caller to replace, such as the
// sum in texts 18 and 21.
QString getText(int number)
{
    // Built on the first call and kept for the rest of the run, so later calls only look up.
    static const TMLStringList* section = PageTexts::newSectionTexts({
        {0, "FrameKeys"},
        {1, "Dieser Schlüssel wurde zwischenzeitlich gelöscht#13#und kann nicht mehr bearbeitet werden."},
        {2, "Es gibt bereits einen Schlüssel mit diesem Namen."},
        {4, "Dieser Schlüssel war bereits gelöscht."},
        {5, "Der Schlüssel kann nicht gelöscht werden#13#solange er einem Besitzer zugeordnet ist."},
        {6, "Schlüssel \"%1\" wirklich löschen?"},
        {8, "Die Besitzerliste enthält keine Daten zum Drucken."},
        {9, "Besitzer des Schlüssels %1"},
        {11, "nur den angezeigten Schlüssel"},
        {12, "die in der Liste angezeigten Schlüssel"},
        {13, "Liste aller Besitzer"},
        {14, "Liste aller Besitzer von"},
        {16, "Ein Generalhauptschlüssel (GHS) schließt alle Zylinder einer Schließanlage.#13#Deshalb werden "
             "automatisch alle zugehörigen Türen als schließbar gekennzeichnet."},
        {17, "Dem Bund sind noch Schlüssel zugeordnet."},
        {18, "Die verfügbare Anzahl weicht von der Eingabe bei den Schränken ab (Summe %1)."},
        {19, "Geben Sie bei der Neuanlage nur#13#die Gesamtzahl der Exemplare ein (rechts)."},
        {20, "Die verfügbare Anzahl ändert sich#13#automatisch z.B. bei der Schlüsselausgabe."},
        {21, "Die Gesamtzahl weicht von der Eingabe bei den Schränken ab (Summe %1)."},
        {24, "Bitte beenden Sie zuerst die Eingabe auf der Schränke-Karteikarte."},
        {25, "am Bund enthaltene Schlüssel"},
    });
    // The keys page's texts go to labels and hints as well as to messages.
    return PageTexts::sectionText(section, number, LngUnit::LineBreak::Lf);
}

} // namespace FrameKeysUnit

// ---------------------------------------------------------------- logic

namespace KeysLogic {

namespace {
} // namespace

// Turns the stored type into a combo index, with 0, the blank entry, for whatever does not fit.
// With 10 entries the range is 1 to 9: " 5 " gives 5, while "10", "-1", "x" and an empty field
// give 0.
int keyTypeIndex(const QByteArray& storedType, int itemCount)
{
    bool ok = false;
    const int type = storedType.trimmed().toInt(&ok);
    // itemCount counts the blank entry too, so the last valid index is itemCount - 1. An empty
    // combo, count 0, lets no type through.
    return ok && type >= 1 && type <= itemCount - 1 ? type : 0;
}

// Packs the memo's lines into one field as comma text in UTF-8. remarkFromField is the way back,
// so the two must change together or stored remarks come apart differently from how they were
// joined.
QByteArray remarkToField(const QStringList& lines)
{
    return BasicsUnit::toCommaText(lines).toUtf8();
}

// An empty field gives a list without lines, not a list with one empty line, and skips the parser.
QStringList remarkFromField(const QByteArray& field)
{
    return field.isEmpty() ? QStringList() : BasicsUnit::parseCommaText(QString::fromUtf8(field));
}

// Chooses what a new record's form starts with; nothing is written to the store. A name passed in
// is kept, and only a bunch without one gets text 85. A key takes the locking system asked for,
// else the one used last: asked 0 and last 12 gives 12. A bunch gets no system from here.
TNewKeyPresets newRecordPresets(TMiniDB& db, int recordClass, const QString& name, int64_t keySystemId,
                                int64_t lastSystemId, int64_t lastCabinetId, int64_t userId)
{
    TNewKeyPresets p;
    p.name = name;
    if (recordClass == BunchClass) {
        if (p.name.isEmpty())
            p.name = UnitMorvek100::getText(85);
    } else {
        p.system = keySystemId != 0 ? keySystemId : lastSystemId;
    }
    // Three steps: the cabinet used last, else the one getOnlyLink finds for the logged-in user,
    // else 0. The link is looked up only when there is no last cabinet and a user is logged in.
    p.cabinet = lastCabinetId != 0 ? lastCabinetId : (userId != 0 ? db.getOnlyLink(userId, RecordClass::Cabinet) : 0);
    return p;
}

} // namespace KeysLogic

// ---------------------------------------------------------------- page

namespace {

// The parent matters beyond ownership: arrangeButtons finds the buttons as children of
// KeyBtnPanel, so a button made with another parent would miss its width.
QToolButton* makeButton(QWidget* parent, QHBoxLayout* row, const char* name, const QString& caption)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(caption);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    row->addWidget(b);
    return b;
}

// A maxLength of 0 leaves Qt's own limit in place. The count boxes pass 5, which allows at most
// 99999 but does not keep out letters, since no validator is set.
QLineEdit* makeEdit(QWidget* parent, const char* name, int maxLength = 0)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    return e;
}

using PageWidgets::makeLabel;

// A link list on its own named tab; sheet is the tab's page.
TLinkingFrame* makeLinkSheet(QTabWidget* tabs, QWidget*& sheet, const char* sheetName, const char* frameName,
                             const QString& caption, int linkClass)
{
    TLinkingFrame* frame = LinkingFrameUnit::addLinkSheet(tabs, frameName, caption, linkClass, sheetName);
    // The tab page is reached as the frame's parent, so this relies on addLinkSheet placing the
    // frame directly on its page.
    sheet = frame->parentWidget();
    return frame;
}

// Combo boxes have their own lock calls, so they are sorted out first; any other widget takes the
// edit calls. greyWhenLocked counts only when editable is false: setEditable(w, true, true) simply
// unlocks.
void setEditable(QWidget* w, bool editable, bool greyWhenLocked = false)
{
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        if (editable)
            BasicsWinUnit::unlockCombo(combo);
        else if (greyWhenLocked)
            BasicsWinUnit::lockComboGrey(combo);
        else
            BasicsWinUnit::lockComboWhite(combo);
        return;
    }
    if (editable)
        BasicsWinUnit::unlockEdit(w);
    else if (greyWhenLocked)
        BasicsWinUnit::lockEditGrey(w);
    else
        BasicsWinUnit::lockEditWhite(w);
}

// Captions for types 1 to 9 that have no name of their own, read at type - 1, so type 5 shows
// "GHS". The record stores the number, so moving an entry would relabel existing keys, and the
// loop in fillKeyTypeCombo expects exactly nine.
const char* const FixedKeyTypes[] = {"ES", "GS", "HGS", "HS", "GHS", "OGS", "GFS", "I", "M"};

// True (after text 24) while the cabinets page holds an edit: it writes the same cabinet links a key's
// cabinet rows do.
bool cabinetsPageEditing()
{
    const shell::RecordPage* cabinets = UnitMorvek100Win::getFrameOfPage(shell::pgCabinet);
    // A cabinets page that does not exist counts as not editing.
    if (!cabinets || !cabinets->isEditing())
        return false;
    MsgDlgUnit::showError(FrameKeysUnit::getText(24));
    return true;
}

} // namespace

// Widgets come first, then the signals, then the parts that build on them. The captions set here
// are the German design texts. The key type and system combos stay empty until initLayout has run.
TFrameKeys::TFrameKeys(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("FrameKeys"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    outer->addWidget(splitter);

    // Left: the record list above the link sheets.
    auto* left = new QSplitter(Qt::Vertical, splitter);
    ListingFrame = new TListingFrame(left);
    ListingFrame->setObjectName(QStringLiteral("ListingFrame"));
    ListingFrameUnit::keepListWidthFitted(splitter, ListingFrame);
    LinkPageControl = new QTabWidget(left);
    LinkPageControl->setObjectName(QStringLiteral("LinkPageControl"));
    LinkDoorsFrame = makeLinkSheet(LinkPageControl, LinkDoorsSheet, "LinkDoorsSheet", "LinkDoorsFrame",
                                   QString::fromUtf8("Türen"), 3);
    LinkGroupsFrame = makeLinkSheet(LinkPageControl, LinkGroupsSheet, "LinkGroupsSheet", "LinkGroupsFrame",
                                    QString::fromUtf8("Schließgruppen"), 7);
    LinkCylsFrame =
        makeLinkSheet(LinkPageControl, LinkCylsSheet, "LinkCylsSheet", "LinkCylsFrame", QStringLiteral("Zylinder"), 6);
    // Built by hand because it holds a plain list of the bunch's keys and no linking frame. It is
    // therefore not part of m_links, and the two state methods show its tab for a bunch only.
    LinkKeysSheet = new QWidget(LinkPageControl);
    LinkKeysSheet->setObjectName(QStringLiteral("LinkKeysSheet"));
    auto* bunchLayout = new QVBoxLayout(LinkKeysSheet);
    bunchLayout->setContentsMargins(0, 0, 0, 0);
    LinkKeysListBox = new QListWidget(LinkKeysSheet);
    LinkKeysListBox->setObjectName(QStringLiteral("LinkKeysListBox"));
    bunchLayout->addWidget(LinkKeysListBox);
    LinkPageControl->addTab(LinkKeysSheet, QString::fromUtf8("Schlüssel am Bund"));
    left->setStretchFactor(0, 1);
    left->setStretchFactor(1, 1);

    // Right: the buttons above the edit panel.
    auto* right = new QWidget(splitter);
    right->setObjectName(QStringLiteral("RightPanel"));
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    KeyBtnPanel = new QFrame(right);
    KeyBtnPanel->setObjectName(QStringLiteral("KeyBtnPanel"));
    auto* buttons = new QHBoxLayout(KeyBtnPanel);
    buttons->setContentsMargins(0, 0, 0, 0);
    KeyNewBtn = makeButton(KeyBtnPanel, buttons, "KeyNewBtn", QStringLiteral("Neu"));
    KeyEdBtn = makeButton(KeyBtnPanel, buttons, "KeyEdBtn", QString::fromUtf8("Ändern"));
    KeySaveBtn = makeButton(KeyBtnPanel, buttons, "KeySaveBtn", QStringLiteral("Speichern"));
    KeyCancelBtn = makeButton(KeyBtnPanel, buttons, "KeyCancelBtn", QStringLiteral("Abbruch"));
    KeyKillBtn = makeButton(KeyBtnPanel, buttons, "KeyKillBtn", QString::fromUtf8("Löschen"));
    KeyPrintBtn = makeButton(KeyBtnPanel, buttons, "KeyPrintBtn", QStringLiteral("Drucken"));
    KeyHistoryBtn = makeButton(KeyBtnPanel, buttons, "KeyHistoryBtn", QStringLiteral("Protokoll"));
    KeyTransferBtn = makeButton(KeyBtnPanel, buttons, "KeyTransferBtn", QStringLiteral("Ausgeben"));
    KeyStampBtn = makeButton(KeyBtnPanel, buttons, "KeyStampBtn", QStringLiteral("Kennungen"));
    buttons->addStretch(1);
    rightLayout->addWidget(KeyBtnPanel);

    auto* ed = new QWidget(right);
    ed->setObjectName(QStringLiteral("EdPanel"));
    auto* grid = new QGridLayout(ed);
    grid->setColumnStretch(1, 1);
    NameLabel = makeLabel(ed, "NameLabel", QString::fromUtf8("Schlüssel:"));
    KeyNameEd = makeEdit(ed, "KeyNameEd");
    KeyName2Ed = makeEdit(ed, "KeyName2Ed");
    KeyName2Ed->setPlaceholderText(QStringLiteral("[Zusatzbezeichnung]"));
    grid->addWidget(NameLabel, 0, 0);
    grid->addWidget(KeyNameEd, 0, 1, 1, 2);
    grid->addWidget(KeyName2Ed, 1, 1, 1, 2);
    KeySystemLabel = makeLabel(ed, "KeySystemLabel", QString::fromUtf8("Schließanlage:"));
    KeyKeysystemCombo = new QComboBox(ed);
    KeyKeysystemCombo->setObjectName(QStringLiteral("KeyKeysystemCombo"));
    grid->addWidget(KeySystemLabel, 2, 0);
    grid->addWidget(KeyKeysystemCombo, 2, 1, 1, 2);
    auto* typeRow = new QHBoxLayout;
    KeyTypeCombo = new QComboBox(ed);
    KeyTypeCombo->setObjectName(QStringLiteral("KeyTypeCombo"));
    LockLabel = makeLabel(ed, "LockLabel", QString::fromUtf8("Schließung:"));
    LockNrEd = makeEdit(ed, "LockNrEd");
    KeyCutEd = makeEdit(ed, "KeyCutEd");
    // Shares the row with LockNrEd and starts hidden; TKeyInput takes the cuts into a save only
    // while they are shown.
    KeyCutEd->hide();
    typeRow->addWidget(KeyTypeCombo);
    typeRow->addWidget(LockLabel);
    typeRow->addWidget(LockNrEd, 1);
    typeRow->addWidget(KeyCutEd, 1);
    grid->addWidget(makeLabel(ed, "Label2", QStringLiteral("Typ:")), 3, 0);
    grid->addLayout(typeRow, 3, 1, 1, 2);
    auto* countRow = new QHBoxLayout;
    KeyInventoryEd = makeEdit(ed, "KeyInventoryEd", 5);
    KeyTotalEd = makeEdit(ed, "KeyTotalEd", 5);
    MinStockEd = makeEdit(ed, "MinStockEd", 5);
    OfTotalLabel = makeLabel(ed, "OfTotalLabel", QStringLiteral("von insgesamt"));
    PcsLabel = makeLabel(ed, "PcsLabel", QString::fromUtf8("Stück"));
    MinStockLabel = makeLabel(ed, "MinStockLabel", QStringLiteral("min."));
    for (QLineEdit* e : {KeyInventoryEd, KeyTotalEd, MinStockEd})
        e->setMaximumWidth(60);
    countRow->addWidget(KeyInventoryEd);
    countRow->addWidget(makeLabel(ed, "Label3", QString::fromUtf8("verfügbar")));
    countRow->addStretch(1);
    countRow->addWidget(MinStockLabel);
    countRow->addWidget(MinStockEd);
    countRow->addWidget(OfTotalLabel);
    countRow->addWidget(KeyTotalEd);
    countRow->addWidget(PcsLabel);
    grid->addWidget(makeLabel(ed, "Label4", QStringLiteral("Anzahl:")), 4, 0);
    grid->addLayout(countRow, 4, 1, 1, 2);
    AreaCombo = new QComboBox(ed);
    AreaCombo->setObjectName(QStringLiteral("AreaCombo"));
    // Editable, so an area can be typed that is not in the list; this is why the page sets it with
    // setEditText and not by index.
    AreaCombo->setEditable(true);
    grid->addWidget(makeLabel(ed, "AreaLabel", QStringLiteral("Bereich:")), 5, 0);
    grid->addWidget(AreaCombo, 5, 1, 1, 2);
    CabInFrame = new TCabInFrame(ed);
    // A key is issued from the cabinet in focus: Issue follows it.
    CabInFrame->onCurrentCabinetChange = [this] {
        if (KeysEditMode == 0)
            KeyTransferBtn->setEnabled(offersIssue());
    };
    CabLabel = makeLabel(ed, "CabLabel", QStringLiteral("Schrank:"));
    grid->addWidget(CabLabel, 6, 0, Qt::AlignTop);
    grid->addWidget(CabInFrame, 6, 1, 1, 2);
    KeyRemMemo = new QPlainTextEdit(ed);
    KeyRemMemo->setObjectName(QStringLiteral("KeyRemMemo"));
    grid->addWidget(makeLabel(ed, "Label5", QStringLiteral("Bemerkung:")), 7, 0, Qt::AlignTop);
    KeyRemMemo->setMaximumHeight(120);
    grid->addWidget(KeyRemMemo, 7, 1, 1, 2);
    rightLayout->addWidget(ed);
    // The holders of the key take the room below the fields.
    buildHoldersPanel(right, rightLayout);
    // The list side and the record side share the frame's growth equally.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);

    connect(KeyNewBtn, &QToolButton::clicked, this, [this] {
        if (!FrameMotherUnit::checkOpenEdits())
            newRecord(KeysLogic::KeyClass);
    });
    // A refusal of what these buttons start names the button and what to press next.
    connect(KeyEdBtn, &QToolButton::clicked, this, [this] {
        UserCommandUnit::carryOut(KeyEdBtn->text(), false, [this] {
            if (!FrameMotherUnit::checkOpenEdits())
                startEdit();
        });
    });
    connect(KeyCancelBtn, &QToolButton::clicked, this, [this] { KeyCancelBtnClick(); });
    // The mode check keeps a click from loading another record over values being entered, as
    // showRecord overwrites the fields and ends the edit.
    connect(ListingFrame, &TListingFrame::recordClicked, this, [this](int64_t id) {
        if (KeysEditMode == 0)
            showRecord(id);
    });
    connect(KeySaveBtn, &QToolButton::clicked, this,
            [this] { UserCommandUnit::carryOut(KeySaveBtn->text(), true, [this] { KeySaveBtnClick(); }); });
    connect(KeyKillBtn, &QToolButton::clicked, this,
            [this] { UserCommandUnit::carryOut(KeyKillBtn->text(), false, [this] { KeyKillBtnClick(); }); });
    // Must follow the creation of the three frames, whose pointers it copies. setBrowseState,
    // setEditState and clearRecord reach the link frames through this group, so a further link
    // sheet has to be added here to follow the page's state.
    m_links = {LinkDoorsFrame, LinkCylsFrame, LinkGroupsFrame};
    m_links.connectEdit(this, [this](TLinkingFrame* f) { linkEdBtnClick(f); });
    setupKeyLinks();
    // After the key links: the list popup takes their actions.
    buildViewMenus();
    makePrintPopup();
}

TFrameKeys::~TFrameKeys() = default;

QWidget* TFrameKeys::cancelButton()
{
    return KeyCancelBtn;
}

QWidget* TFrameKeys::listingFrame()
{
    return ListingFrame;
}

// Clears only the list's search; the shown record and the edit mode are not touched here.
void TFrameKeys::releaseOnLogout()
{
    ListingFrame->clearSearch();
}

QComboBox* TFrameKeys::buildingFilterCombo()
{
    return ListingFrame->houseCombo();
}

// Brings the page to its starting state. setupHoldersGrid fills the type and system combos before
// clearRecord, at the end, selects their entry 0 and leaves the page browsing with no record.
void TFrameKeys::initLayout()
{
    // Captions go through the translator: a later change of language starts from them, not from the design texts.
    const auto caption = [](QObject* component, const char* text) {
        LngUnit::setTranslatedCaption(component, QString::fromUtf8(text), langGerman);
    };
    caption(ListingFrame->captionLabel(), "Schlüssel-Liste");
    // Found by its object name inside the listing frame; if the label were renamed there,
    // findChild would return null and this caption would be lost.
    caption(ListingFrame->findChild<QLabel*>(QStringLiteral("InHouseLabel")), "für");
    LinkPageControl->setCurrentWidget(LinkDoorsSheet);
    LinkDoorsFrame->buildingFilterOffered = true;
    CurrentKeyId = 0;
    LastNewKeySystemId = 0;
    NewRecordClass = KeysLogic::KeyClass;
    ListingFrame->setRecordClasses(KeysLogic::KeyClass, KeysLogic::BunchClass, 301, 230);
    const struct
    {
        TLinkingFrame* frame;
        const char* title;
        const char* button;
    } links[] = {{LinkDoorsFrame, "Schlüssel passt zu den Türen ...", "mit Türen verknüpfen"},
                 {LinkGroupsFrame, "schließt gesamte Gruppe ...", "mit Gruppen verknüpfen"},
                 {LinkCylsFrame, "schließt einzelne Zylinder ...", "mit Zylindern verknüpfen"}};
    for (const auto& l : links) {
        caption(l.frame->TitleLabel, l.title);
        caption(l.frame->EdBtn, l.button);
        l.frame->EdBtn->setFixedWidth(200);
        l.frame->EdPanel->setFixedWidth(204);
    }
    setupHoldersGrid();
    applyStoredListView();
    clearRecord();
}

// Refills the holders only while a key is shown, since without one there are no rows to put into
// the new language.
void TFrameKeys::translateTexts()
{
    setupHoldersGrid();
    // The holders' whereabouts ("lost by ...") are words of the language too.
    if (FrameKeysUnit::CurrentKeyId != 0)
        fillHoldersGrid();
}

// Does more than its name says: it sets the language-dependent labels and hints, refills the type
// and system combos and adjusts the stock labels. It runs at start and again after a change of
// language, so each step must bear repeating; the two combos keep their selection for that reason.
void TFrameKeys::setupHoldersGrid()
{
    CabInFrame->translateTexts();
    NameLabel->setText(UnitMorvek100::getKeyCaption().text + QLatin1Char(':'));
    LockLabel->setText(LngUnit::lngTextById(45) + QLatin1Char(':'));
    OwnerSeekEd->setPlaceholderText(LngUnit::translateGerman("Suchen"));
    OwnerSeekEd->setToolTip(LngUnit::translateGerman("Name oder Kennung suchen"));
    TMiniDB* db = UnitMorvek100::mainDB();
    LinkDoorsFrame->setSheetCaption(UnitMorvek100::getClassCaption(db, RecordClass::Door, true).text);
    LinkGroupsFrame->setSheetCaption(LngUnit::translateGerman("Schließgruppen"));
    LinkCylsFrame->setSheetCaption(UnitMorvek100::getCylindersCaption().text);
    fillKeyTypeCombo();
    fillSystemCombo();
    applyStockLabels();
    setupHoldersColumns();
}

// Entry 0 is blank and entry i stands for type i, which makes the combo's index the stored number
// itself. keyTypeIndex and showRecord depend on this, so no entry may be inserted, sorted or left
// out.
void TFrameKeys::fillKeyTypeCombo()
{
    // Read before clear(), which drops the selection. On the first call the combo is empty and the
    // index is -1, which ends as 0, the blank entry.
    const int selected = KeyTypeCombo->currentIndex();
    KeyTypeCombo->clear();
    KeyTypeCombo->addItem(QString());
    for (int i = 1; i <= 9; ++i) {
        const QString& name = UnitMorvek100::KeyTypeNames[static_cast<size_t>(i)];
        KeyTypeCombo->addItem(name.isEmpty() ? QString::fromLatin1(FixedKeyTypes[i - 1]) : name);
    }
    KeyTypeCombo->setCurrentIndex(selected > 0 ? selected : 0);
}

// Each entry carries its system's id as data, as the position depends on what the user may see.
// The "-" entry with id 0 has to stay first: clearRecord picks index 0 to mean no system.
void TFrameKeys::fillSystemCombo()
{
    const int64_t selected = ListingFrameUnit::comboId(KeyKeysystemCombo);
    KeyKeysystemCombo->clear();
    KeyKeysystemCombo->addItem(QStringLiteral("-"), QVariant::fromValue<qlonglong>(0));
    // The systems the user may see; the key's own still shows when it is hidden (selectSystem).
    UnitMorvek100::TNamedItems systems;
    UnitMorvek100::addLockingSystemNames(systems, true);
    for (const UnitMorvek100::TNamedItem& system : systems)
        KeyKeysystemCombo->addItem(system.text, QVariant::fromValue<qlonglong>(system.object));
    // Clearing also removed a system that selectSystem had added for the shown key; selecting by
    // id adds it again when needed.
    selectSystem(selected);
}

// Selects by id and, when the id is not listed, appends it, so a key never appears to have no
// system just because its system is not offered. A system 12 without a name shows as "12". The
// added entry stays until the next refill.
void TFrameKeys::selectSystem(int64_t system)
{
    int index = KeyKeysystemCombo->findData(QVariant::fromValue<qlonglong>(system));
    if (index < 0 && system != 0) {
        // A building's own system, or one without a name yet, still shows as itself.
        const QString name = UnitMorvek100::getLockingSystemName(system);
        KeyKeysystemCombo->addItem(name.isEmpty() ? QString::number(system) : name,
                                   QVariant::fromValue<qlonglong>(system));
        index = KeyKeysystemCombo->count() - 1;
    }
    KeyKeysystemCombo->setCurrentIndex(index < 0 ? 0 : index);
}

// Switches the count row between two layouts. With minimum stock on, the total is labelled "max."
// and the "min." box appears; otherwise it reads "von insgesamt" with the unit after it. The
// minimum box is only hidden, so its text remains.
void TFrameKeys::applyStockLabels()
{
    TMiniDB* db = UnitMorvek100::mainDB();
    const int64_t settings = db ? db->getSettingsRecordId(false) : 0;
    // A settings id other than 0 implies a store, so db is not null when it is read here. Any
    // non-empty value turns the minimum stock on, even "0".
    const bool minStock = settings != 0 && !db->peekValue(settings, "MinStkKeys").isEmpty();
    // Through the translator: a plain setText would show German after every change of language.
    LngUnit::setTranslatedCaption(OfTotalLabel, minStock ? QStringLiteral("max.") : QStringLiteral("von insgesamt"),
                                  langGerman);
    MinStockLabel->setVisible(minStock);
    MinStockEd->setVisible(minStock);
    PcsLabel->setVisible(!minStock);
    // The bare "max." and "min." and a grey count say little to a newcomer: each box says what it holds.
    const QString total = LngUnit::translateGerman(
        minStock
            ? "max.: Gesamtzahl der Exemplare dieses Schlüssels (Höchstbestand), verfügbare und ausgegebene zusammen"
            : "Gesamtzahl der Exemplare dieses Schlüssels, verfügbare und ausgegebene zusammen");
    for (QWidget* w : std::initializer_list<QWidget*>{OfTotalLabel, KeyTotalEd})
        w->setToolTip(total);
    const QString minimum = LngUnit::translateGerman(
        "min.: Mindestbestand. Sinkt die verfügbare Anzahl darunter, warnt das Programm nach der Ausgabe.");
    for (QWidget* w : std::initializer_list<QWidget*>{MinStockLabel, MinStockEd})
        w->setToolTip(minimum);
    KeyInventoryEd->setToolTip(availableHint());
}

// Depends on KeysEditMode, so the hint has to be set again after the mode changes. Only mode 2
// differs: changing an existing key uses the same text as browsing, so startEdit need not renew
// it.
QString TFrameKeys::availableHint() const
{
    // A new key's count follows from its total; afterwards handovers change it.
    const QString counted = FrameKeysUnit::getText(20);
    if (KeysEditMode == 2)
        return FrameKeysUnit::getText(19) + QLatin1Char('\n') + counted;
    return LngUnit::translateGerman("Verfügbar: Exemplare, die nicht ausgegeben sind.") + QLatin1Char('\n') + counted;
}

// Without a current record the answer is the class last chosen for a new one, which outlives a
// cancelled entry. A stored record of any class but the bunch counts as a key.
int TFrameKeys::recordKind() const
{
    TMiniDB* db = UnitMorvek100::mainDB();
    if (CurrentKeyId == 0 || !db)
        return NewRecordClass;
    return db->getClass(CurrentKeyId) == KeysLogic::BunchClass ? KeysLogic::BunchClass : KeysLogic::KeyClass;
}

// Overwrites every field and ends in browse mode, so callers must make sure no edit is open. An id
// of 0, or no open store, empties the form instead.
void TFrameKeys::showRecord(int64_t id)
{
    TMiniDB* db = UnitMorvek100::mainDB();
    if (id == 0 || !db) {
        clearRecord();
        return;
    }
    // Skipped when the row is already selected, as it is after a click in the list.
    if (ListingFrame->selectedId() != id)
        ListingFrame->selectId(id);
    // Set before setBrowseState(0), which finds the record's kind and its permitted buttons
    // through this id.
    CurrentKeyId = id;
    // Notes the record as shown; startEdit later hands this note to beginShownEdit.
    m_shown.shown(*db, id);
    const auto value = [&](const char* key) { return QString::fromUtf8(db->peekValue(id, key)); };
    KeyNameEd->setText(value("n"));
    KeyName2Ed->setText(value("n2"));
    AreaCombo->setEditText(value("area"));
    // An empty field converts to 0, which selectSystem shows as "-".
    const int64_t system = db->peekValue(id, "ks").toLongLong();
    selectSystem(system);
    KeyTypeCombo->setCurrentIndex(KeysLogic::keyTypeIndex(db->peekValue(id, "kt"), KeyTypeCombo->count()));
    LockNrEd->setText(value("k603"));
    KeyInventoryEd->setText(value("cnt"));
    MinStockEd->setText(value("min"));
    KeyTotalEd->setText(value("total"));
    PageWidgets::setMemoLines(KeyRemMemo, KeysLogic::remarkFromField(db->peekValue(id, "r")));
    CabInFrame->showKey(id);
    setBrowseState(0);
    showLinkSheets(id, system);
    resetHolderSearch(true);
}

void TFrameKeys::reshowRecord()
{
    if (KeysEditMode == 0)
        showRecord(CurrentKeyId);
}

// Brings list and form up to date with the store. During an edit the entered values stay and only
// the cabinet combos are refilled. While browsing, a record that stillShown turns down is cleared;
// otherwise it is loaded afresh.
void TFrameKeys::refreshPage()
{
    TMiniDB* db = UnitMorvek100::mainDB();
    if (!db)
        return;
    const int64_t user = RunStateUnit::runState().LoggedUserId;
    // A user with a value in "saco" gets only the keys whose cabinet links pass
    // hasAssignedCabinet. The hook has to be in place before fillList, and it is set on each
    // refresh because it holds the store's pointer; without the value it is removed again.
    if (user != 0 && !db->peekValue(user, "saco").isEmpty()) {
        ListingFrame->filterHook1 = [db](int64_t id) {
            TItemList cabinets;
            db->getLinks(id, RecordClass::Cabinet, cabinets);
            return UserAuthUnit::CurrentUserAuth().hasAssignedCabinet(cabinets);
        };
    } else {
        ListingFrame->filterHook1 = nullptr;
    }
    ListingFrame->fillList();
    if (KeysEditMode != 0)
        CabInFrame->refillCabinetCombos();
    else if (CurrentKeyId != 0 && !FrameMotherUnit::stillShown(*db, CurrentKeyId, *ListingFrame))
        clearRecord();
    else
        showRecord(CurrentKeyId);
    // Taken at the end, so it stands for the store state that list and form now show.
    SeenChangeCount = db->changeCounter();
}

// Runs again after each change of state, since captions may have changed with the language. A
// button wanting 64 pixels gets 80, one wanting 95 gets 95.
void TFrameKeys::arrangeButtons()
{
    for (QToolButton* b : KeyBtnPanel->findChildren<QToolButton*>())
        // The text's width and a guessed margin came a pixel short of what the style draws ("Kennunge").
        b->setMinimumWidth(std::max(80, b->sizeHint().width()));
}

// Makes the form read-only and offers the actions that suit the record. A kind of 0 means the
// current record's own; clearRecord names the kind because it has no record to ask. It does not
// release the record's lock in the store, which KeyCancelBtnClick does itself.
void TFrameKeys::setBrowseState(int kind)
{
    if (kind == 0)
        kind = recordKind();
    const bool current = CurrentKeyId != 0;
    NameLabel->setText(
        (kind == KeysLogic::KeyClass ? UnitMorvek100::getKeyCaption().text : UnitMorvek100::getText(86)) +
        QLatin1Char(':'));
    ListingFrame->listBox()->setEnabled(true);
    ListingFrame->seekCombo()->setEnabled(true);
    const bool mayEdit = offersNewRecord();
    GridPageHelpers::keepPlacesWhenHidden({KeyNewBtn, KeyEdBtn, KeySaveBtn, KeyCancelBtn}, mayEdit);
    KeyNewBtn->setVisible(mayEdit);
    // Changing and deleting are checked for this very key, while "Neu" above asks for the right in
    // general, with id 0.
    KeyEdBtn->setVisible(current && FrameMotherUnit::offersRight(UserCanEditKeys, CurrentKeyId));
    KeyKillBtn->setVisible(current && FrameMotherUnit::offersRight(UserCanEditKeys, CurrentKeyId));
    KeyHistoryBtn->setVisible(current);
    KeyStampBtn->setVisible(current);
    KeySaveBtn->hide();
    KeyCancelBtn->hide();
    KeyPrintBtn->setVisible(current || ListingFrame->count() > 0);
    KeyPrintBtn->setEnabled(offersPrintMenu());
    KeyTransferBtn->show();
    KeyTransferBtn->setEnabled(offersIssue());
    const bool bunch = kind == KeysLogic::BunchClass;
    for (QWidget* w : std::initializer_list<QWidget*>{KeyNameEd, KeyName2Ed, AreaCombo, KeyRemMemo})
        setEditable(w, false);
    // System, type, lock number and cuts do not apply to a bunch: they are grey for it here and
    // stay grey in setEditState, while for a key they are merely locked.
    for (QWidget* w : std::initializer_list<QWidget*>{KeyKeysystemCombo, KeyTypeCombo, LockNrEd, KeyCutEd})
        setEditable(w, false, bunch);
    for (QLineEdit* e : {KeyInventoryEd, KeyTotalEd, MinStockEd}) {
        setEditable(e, false);
        // Gives back the focus that setEditState takes from locked count boxes; without this they
        // would stay out of reach of mouse and Tab after an edit.
        e->setFocusPolicy(Qt::StrongFocus);
    }
    KeyRemMemo->setReadOnly(true);
    CabInFrame->setBrowseState();
    LinkPageControl->setTabVisible(LinkPageControl->indexOf(LinkKeysSheet), bunch);
    m_links.setPageEditing(false);
    arrangeButtons();
    // Has to precede the hint below, as availableHint reads the mode.
    KeysEditMode = 0;
    KeyInventoryEd->setToolTip(availableHint());
}

// Only switches the widgets: rights, the cabinets page and the stored state must be checked
// before, as startEdit and newRecordWith do. List and search are disabled so that the record
// cannot change under the edit.
void TFrameKeys::setEditState(int kind, int editMode)
{
    if (kind == 0)
        kind = recordKind();
    const bool bunch = kind == KeysLogic::BunchClass;
    ListingFrame->listBox()->setEnabled(false);
    ListingFrame->seekCombo()->setEnabled(false);
    for (QToolButton* b : {KeyNewBtn, KeyEdBtn, KeyKillBtn, KeyHistoryBtn, KeyPrintBtn, KeyTransferBtn})
        b->hide();
    KeySaveBtn->show();
    KeyCancelBtn->show();
    for (QWidget* w : std::initializer_list<QWidget*>{KeyNameEd, KeyName2Ed, AreaCombo, KeyRemMemo})
        setEditable(w, true);
    KeyRemMemo->setReadOnly(false);
    for (QWidget* w : std::initializer_list<QWidget*>{KeyKeysystemCombo, KeyTypeCombo, LockNrEd, KeyCutEd})
        setEditable(w, !bunch, true);
    // The available count is never typed in; it follows from the total and from handovers, so it
    // is grey and out of the Tab order even for a new key.
    setEditable(KeyInventoryEd, false, true);
    KeyInventoryEd->setFocusPolicy(Qt::NoFocus);
    TMiniDB* db = UnitMorvek100::mainDB();
    // A copy shares its stock with its mother, so its total and minimum cannot be entered here. A
    // new record has id 0 and never counts as a copy.
    const bool copy = db && CurrentKeyId != 0 && db->getMotherId(CurrentKeyId) != 0;
    for (QLineEdit* e : {KeyTotalEd, MinStockEd}) {
        const bool writable = !bunch && !copy;
        setEditable(e, writable, true);
        e->setFocusPolicy(writable ? Qt::StrongFocus : Qt::NoFocus);
    }
    CabInFrame->setEditState();
    LinkPageControl->setTabVisible(LinkPageControl->indexOf(LinkKeysSheet), bunch);
    // A bunch opens no link sheet for editing; its own tab with the contained keys is brought to
    // the front instead.
    m_links.setPageEditing(!bunch);
    if (bunch)
        LinkPageControl->setCurrentWidget(LinkKeysSheet);
    arrangeButtons();
    KeysEditMode = editMode;
}

void TFrameKeys::clearRecord()
{
    // Comes first because setBrowseState below hides the buttons that need a record by looking at
    // this id.
    CurrentKeyId = 0;
    m_shown = {};
    // No row stays highlighted over an empty form.
    ListingFrame->clearSelection();
    for (QLineEdit* e : {KeyNameEd, KeyName2Ed, LockNrEd, KeyCutEd, KeyInventoryEd, KeyTotalEd, MinStockEd})
        e->clear();
    AreaCombo->setEditText(QString());
    KeyRemMemo->clear();
    KeyKeysystemCombo->setCurrentIndex(0);
    KeyTypeCombo->setCurrentIndex(0);
    CabInFrame->clearRows(true);
    CabInFrame->setBrowseState();
    // The kind is given outright: with no current record, 0 would fall back to NewRecordClass,
    // which may still say bunch after a cancelled new bunch, and the empty form would show the
    // bunch's label and tab.
    setBrowseState(KeysLogic::KeyClass);
    for (TLinkingFrame* f : m_links.frames())
        f->setRecord(0, 0);
    m_links.clear();
    LinkKeysListBox->clear();
    GhsDoorsDetailedCheck->hide();
    resetHolderSearch(true);
}

// Opens the form for a new record, with CurrentKeyId staying 0 meanwhile. Returns false, leaving
// the form unopened, when an edit is already running, there is no store, the right is denied or
// the cabinets page is being edited. A doorId other than 0 starts the key from that door.
bool TFrameKeys::newRecordWith(int recordClass, const QString& name, int64_t keySystemId, int64_t doorId)
{
    if (KeysEditMode != 0)
        return false;
    FrameMotherUnit::reloadDBIfChanged();
    // Fetched after the reload, so that the checks and presets below work on the current store.
    TMiniDB* db = UnitMorvek100::mainDB();
    // These checks stand before clearRecord, so a refusal does not empty the form.
    // cabinetsPageEditing comes last and shows its message only when nothing else has already
    // refused.
    if (!db || refusesNewRecord() || cabinetsPageEditing())
        return false;
    clearRecord();
    ListingFrame->clearSelection();
    NewRecordClass = recordClass == KeysLogic::BunchClass ? KeysLogic::BunchClass : KeysLogic::KeyClass;
    setEditState(NewRecordClass, 2);
    // One copy is the starting total. A key's total can be changed, while a bunch's box is locked
    // and keeps the 1.
    KeyTotalEd->setText(QStringLiteral("1"));
    const KeysLogic::TNewKeyPresets presets =
        KeysLogic::newRecordPresets(*db, NewRecordClass, name, keySystemId, LastNewKeySystemId, LastNewKeyCabinetId,
                                    RunStateUnit::runState().LoggedUserId);
    if (presets.system != 0)
        selectSystem(presets.system);
    LinkGroupsFrame->setRecord(0, presets.system);
    LinkCylsFrame->setRecord(0, presets.system);
    m_links.fillHouseCombos();
    CabInFrame->preselectCabinet(presets.cabinet);
    // Brings the doors tab to the front and starts its link edit with the given door, so the new
    // key can be linked to it straight away.
    if (doorId != 0) {
        LinkPageControl->setCurrentWidget(LinkDoorsSheet);
        LinkDoorsFrame->setEditState();
        LinkDoorsFrame->startEdit(doorId);
    }
    KeyNameEd->setText(presets.name);
    // Repeated here because the mode has just become 2, for which the hint says to enter only the
    // total.
    KeyInventoryEd->setToolTip(availableHint());
    KeyNameEd->setFocus();
    return true;
}

// Decides whether "Neu" is offered; refusesNewRecord is the check made when a new record is really
// started. The 0 means that no particular key is asked about.
bool TFrameKeys::offersNewRecord()
{
    return FrameMotherUnit::offersRight(UserCanEditKeys, 0);
}

bool TFrameKeys::refusesNewRecord()
{
    return UserAuthUnit::CurrentUserAuth().isDenied(UserCanEditKeys);
}

// The caller owns the returned list; it is null when there is no listing frame.
std::unique_ptr<TItemList> TFrameKeys::listedIds() const
{
    return ListingFrame ? ListingFrame->getListedIds() : nullptr;
}

// The order matters: the cabinets check may show a message, so it runs only once there is a key
// and the right to edit it.
bool TFrameKeys::canEditCurrent()
{
    return CurrentKeyId != 0 && !UserAuthUnit::CurrentUserAuth().isDeniedFor(UserCanEditKeys, CurrentKeyId, false) &&
           !cabinetsPageEditing();
}

// Leaves the sequence to beginShownEdit, which gets the noted state, a way to obtain the store,
// one to show the record again and the message for a deleted key. The store is handed over only if
// canEditCurrent agrees, otherwise null. On false the page stays in browse mode.
bool TFrameKeys::startEdit()
{
    const auto editableStore = [this]() -> TMiniDB* {
        TMiniDB* db = UnitMorvek100::mainDB();
        return db && canEditCurrent() ? db : nullptr;
    };
    const auto showAgain = [this] { showRecord(CurrentKeyId); };
    if (!FrameMotherUnit::beginShownEdit(m_shown, CurrentKeyId, editableStore, showAgain,
                                         [] { MsgDlgUnit::showError(FrameKeysUnit::getText(1)); }))
        return false;
    // Kind 0 takes the class from the stored record, so an existing bunch opens with the bunch's
    // locked fields.
    setEditState(0, 1);
    updatePossessionActions();
    KeyNameEd->setFocus();
    return true;
}

void TFrameKeys::KeyCancelBtnClick()
{
    // Only a stored record has a lock to release; a new one has id 0 and its entries are simply
    // cleared.
    if (CurrentKeyId != 0) {
        // Must come before refreshPage, which reloads the fields only in mode 0 and would
        // otherwise leave the discarded input standing.
        setBrowseState(0);
        if (TMiniDB* db = UnitMorvek100::mainDB())
            db->unlockRecord(CurrentKeyId);
        // A change whose save failed gives way to what is stored: the page never shows what was not saved.
        FrameMotherUnit::reloadDBIfChanged();
        refreshPage();
    } else {
        clearRecord();
    }
    ListingFrame->listBox()->setFocus();
}

// Refuses during an edit. If the list lacks the record and a search text is set, the search is
// dropped and the list refilled before a second try. The record is shown even if it is still not
// listed, for instance because a filter hides it. The result is false when showRecord had to clear
// the form for want of a store.
bool TFrameKeys::trySelectRecord(int64_t id)
{
    if (KeysEditMode != 0)
        return false;
    if (!ListingFrame->selectId(id) && !ListingFrame->seekCombo()->currentText().isEmpty()) {
        ListingFrame->seekCombo()->setEditText(QString());
        ListingFrame->fillList();
        ListingFrame->selectId(id);
    }
    showRecord(id);
    return CurrentKeyId == id;
}

// Passes the page's three command buttons on with the current key; duplicating has no button among
// them and goes in as a callback.
bool TFrameKeys::runCommand(char letter)
{
    return FrameMotherUnit::runRecordCommand(letter, UserCanEditKeys, CurrentKeyId, {KeyNewBtn, KeyEdBtn, KeySaveBtn},
                                             [this] { duplicateRecord(); });
}

// The counterpart of runCommand, with the same buttons in the same order, so that what is offered
// matches what can run. Duplicating needs browse mode, a record that canDuplicate accepts and the
// right to edit this key.
bool TFrameKeys::offersCommand(char letter)
{
    const bool duplicate = KeysEditMode == 0 && canDuplicate() && !cabinetsPageEditing() &&
                           FrameMotherUnit::offersRight(UserCanEditKeys, CurrentKeyId);
    return FrameMotherUnit::offersRecordCommand(letter, UserCanEditKeys, CurrentKeyId,
                                                {KeyNewBtn, KeyEdBtn, KeySaveBtn}, duplicate);
}
