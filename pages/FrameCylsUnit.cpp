/*
 * Runs the cylinders page: it builds the editor, the holders grid, the link sheets and the list
 * menu, and fills them from the main store. showRecord reads a cylinder into the fields and hands
 * its id and system to the three link sheets; enteredCylinder collects the fields again, and
 * SaveBtnClick passes them to saveCylinder together with the saving of the links. m_pinning
 * carries the pinning from showing through editing to saving, as no input field holds it.
 * m_holders owns the entries that the rows of the holders grid point to, so grid and list have to
 * be renewed together.
 */
#include "pages/FrameCylsUnit.h"

#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/StringCodecUnit.h"
#include "foundation/TableUnit.h"
#include "pages/FrameKeysUnit.h"
#include "pages/GridPageHelpers.h"
#include "pages/LinkingFrameUnit.h"
#include "pages/ListingFrameUnit.h"
#include "pages/PageWidgets.h"
#include "pages/PossessionActions.h"
#include "pages/RecordListPrint.h"
#include "platform/Dialogs.h"
#include "printing/MorvekDatasetInfoUnit.h"
#include "printing/PrintOrderUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/MouseOverUnit.h"
#include "shell/PrintServices.h"
#include "shell/StringGrid.h"
#include "shell/ToolServices.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "shell/UnitMorvek100Win/RecordLists.h"
#include "shell/WordWrapUnit.h"
#include "store/HolderUnit.h"
#include "store/ListFieldsUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RunStateUnit.h"
#include "store/TransferUnit.h"
#include "store/UnitMorvek100/DisplayTexts.h"
#include "store/UnitMorvek100/LockingSystems.h"
#include "store/UnitMorvek100/Locksmith.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/RecordLookups.h"
#include "store/UnitMorvek100/Stock.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "store/UserAuthUnit.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolButton>

using namespace CylsLogic;
using namespace PageWidgets;

namespace FrameCylsUnit {

QString getText(int number)
{
    // A static local, so the section is built at the first call and serves all later ones.
    static const TMLStringList* section = PageTexts::newSectionTexts({
        {0, "FrameCyls"},
        {1, "Dieser Zylinder wurde zwischenzeitlich gelöscht#13#und kann nicht mehr bearbeitet werden."},
        {2, "nur den angezeigten Zylinder"},
        {3, "die in der Liste angezeigten Zylinder"},
        {4, "Es gibt bereits einen Zylinder mit diesem Namen."},
        {6, "Bitte schließen Sie zuvor die Änderungen an der zugehörigen Tür ab."},
        {7, "Verbleib"},
        {8, "Der Status wurde geändert."},
        {9, "Die Bestiftung ist eine Spezialfunktion für Schlüsseldienste.#13#Sie muss bei Bedarf zunächst in "
            "den Einstellungen aktiviert werden."},
        {10, "Folgende Türen enthalten neben diesem Zylinder auch noch weitere Zylinder"},
        {11, "Der Eintrag konnte nicht gebucht werden."},
    });
    return PageTexts::sectionText(section, number);
}

} // namespace FrameCylsUnit

using FrameCylsUnit::getText;

namespace {

TMiniDB* store()
{
    return UnitMorvek100::mainDB();
}

// Serves both as the first width of the holder column and as the limit given to fitHolderColumn at
// each resize, so both places have to use the same number.
constexpr int HolderMinWidth = 170;

// The empty row of a cylinder without holder entries shows no selection colour.
class OwnersGridDelegate : public QStyledItemDelegate
{
public:
    OwnersGridDelegate(QObject* parent, const TFrameCyls* page) : QStyledItemDelegate(parent), m_page(page) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The model counts from the first line below the headings, while cell() and rowCount()
        // count the headings as row 0. So model row 0 is cell row 1, and a row count of 2 means a
        // single line. Filling it white and returning leaves out the selection colour that the
        // base class would paint.
        if (index.row() == 0 && !m_page->currentEntry() && m_page->OwnersGrid->rowCount() == 2 &&
            m_page->OwnersGrid->cell(0, 1).isEmpty()) {
            painter->fillRect(option.rect, Qt::white);
            return;
        }
        QStyledItemDelegate::paint(painter, option, index);
    }

private:
    // Not owned; the delegate itself belongs to the page's grid.
    const TFrameCyls* m_page;
};

} // namespace

TFrameCyls::TFrameCyls(QWidget* parent) : TFrameMother(parent, CylinderClass, UserCanEditSystems)
{
    setObjectName(QStringLiteral("FrameCyls"));
    QGridLayout* grid = makeEditorGrid();
    Label1 = makeLabel(EdContent, "Label1", QStringLiteral("Zylinder:"));
    NameEd = makeEdit(EdContent, "NameEd", QStringLiteral("Bezeichnung"));
    Name2Ed = makeEdit(EdContent, "Name2Ed", QStringLiteral("[Zusatzbezeichnung]"));
    Name2Ed->setPlaceholderText(QStringLiteral("[Zusatzbezeichnung]"));
    KeySystemLabel = makeLabel(EdContent, "KeySystemLabel", QString::fromUtf8("Schließanlage:"));
    KeysystemCombo = new QComboBox(EdContent);
    KeysystemCombo->setObjectName(QStringLiteral("KeysystemCombo"));
    KeysystemCombo->setToolTip(QString::fromUtf8("Schließsystem"));
    PosEd = makeEdit(EdContent, "PosEd");
    LenLabel = makeLabel(EdContent, "LenLabel", QString::fromUtf8("Länge:"));
    CylLenEd = makeEdit(EdContent, "CylLenEd", QStringLiteral("Zylinderlänge A / B"));
    CylTypeEd = makeEdit(EdContent, "CylTypeEd", QStringLiteral("Ausführung / Artikel"));
    OFlEd = makeEdit(EdContent, "OFlEd", QString::fromUtf8("Oberfläche"));
    LockLabel = makeLabel(EdContent, "LockLabel", QString::fromUtf8("Schließung:"));
    LockNrEd = makeEdit(EdContent, "LockNrEd", QString::fromUtf8("Schließungsnummer"));
    LockTypCombo = new QComboBox(EdContent);
    LockTypCombo->setObjectName(QStringLiteral("LockTypCombo"));
    TotalEd = makeEdit(EdContent, "TotalEd", QStringLiteral("Bestand / Gesamtmenge"));
    TotalEd->setMaxLength(5);
    CountEd = makeEdit(EdContent, "CountEd");
    // The available count is worked out in showRecord and not read back by enteredCylinder, so it
    // must not become an input field.
    addShownOnlyFields({CountEd});
    PinsLabel = makeLabel(EdContent, "PinsLabel", QStringLiteral("Bestiftung:"));
    PinsFrame = new QFrame(EdContent);
    PinsFrame->setObjectName(QStringLiteral("PinsFrame"));
    RemMemo = new QPlainTextEdit(EdContent);
    RemMemo->setObjectName(QStringLiteral("RemMemo"));
    RemMemo->setMaximumHeight(80);
    // A QLabel has no clicked signal, so these three act as links through eventFilter, which
    // compares the label that got the mouse release.
    for (QLabel* link : {LockLabel, LenLabel, PinsLabel}) {
        link->setCursor(Qt::PointingHandCursor);
        link->installEventFilter(this);
    }

    // row is raised in the call that places the last widget of a line. A widget added after that
    // call lands one line lower, and after the last line row names the empty one that takes the
    // spare height.
    int row = 0;
    grid->addWidget(Label1, row, 0);
    grid->addWidget(NameEd, row, 1, 1, 3);
    grid->addWidget(Name2Ed, row++, 4, 1, 2);
    grid->addWidget(KeySystemLabel, row, 0);
    grid->addWidget(KeysystemCombo, row++, 1, 1, 5);
    grid->addWidget(makeLabel(EdContent, "PosLabel", QStringLiteral("Position:")), row, 0);
    grid->addWidget(PosEd, row, 1);
    grid->addWidget(LenLabel, row, 2);
    grid->addWidget(CylLenEd, row, 3);
    grid->addWidget(makeLabel(EdContent, "TypeLabel", QStringLiteral("Typ:")), row, 4);
    grid->addWidget(CylTypeEd, row++, 5);
    grid->addWidget(LockLabel, row, 0);
    grid->addWidget(LockNrEd, row, 1);
    grid->addWidget(makeLabel(EdContent, "LockTypLabel", QString::fromUtf8("Schließart:")), row, 2);
    grid->addWidget(LockTypCombo, row, 3);
    grid->addWidget(makeLabel(EdContent, "OFlLabel", QString::fromUtf8("Färbung:")), row, 4);
    grid->addWidget(OFlEd, row++, 5);
    auto* stock = new QHBoxLayout();
    stock->setSpacing(8);
    stock->addWidget(CountEd);
    stock->addWidget(makeLabel(EdContent, "OfTotalLabel", QStringLiteral("verfügbar von insgesamt")));
    stock->addWidget(TotalEd);
    stock->addWidget(makeLabel(EdContent, "PcsLabel", QString::fromUtf8("Stück")));
    stock->addStretch(1);
    CountEd->setMaximumWidth(70);
    TotalEd->setMaximumWidth(70);
    grid->addWidget(makeLabel(EdContent, "CountLabel", QStringLiteral("Anzahl:")), row, 0);
    grid->addLayout(stock, row++, 1, 1, 5);
    grid->addWidget(PinsLabel, row, 0);
    grid->addWidget(PinsFrame, row++, 1, 1, 5);
    grid->addWidget(makeLabel(EdContent, "RemLabel", QStringLiteral("Bemerkung:")), row, 0, Qt::AlignTop);
    grid->addWidget(RemMemo, row++, 1, 1, 5);
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(3, 2);
    grid->setColumnStretch(5, 2);
    addEditorFields({KeysystemCombo, LockTypCombo, RemMemo});

    OwnersGrid = makeRecordGrid(EdPanel->parentWidget(), "OwnersGrid", 4);
    GridPageHelpers::hintWholeHolderTexts(OwnersGrid, {0, {}});
    // The grid is the delegate's parent and deletes it; setItemDelegate alone does not take
    // ownership.
    OwnersGrid->setItemDelegate(new OwnersGridDelegate(OwnersGrid, this));
    OwnersGrid->horizontalHeader()->setStretchLastSection(true);
    // The resize that matters is that of the viewport, whose width is what the columns share, so
    // the filter sits there and not on the grid.
    OwnersGrid->viewport()->installEventFilter(this);
    OwnersGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    OwnersGrid->setMinimumHeight(110);
    addBelowEditor(OwnersGrid);

    // The link sheets below the record list; they show their records' details beside the names.
    LinkPageControl = new QTabWidget(this);
    LinkPageControl->setObjectName(QStringLiteral("LinkPageControl"));
    LinkDoorsFrame = LinkingFrameUnit::addLinkSheet(LinkPageControl, "LinkDoorsFrame",
                                                    UnitMorvek100::getDoorsCaption().text, DoorClass);
    LinkGroupsFrame = LinkingFrameUnit::addLinkSheet(LinkPageControl, "LinkGroupsFrame",
                                                     UnitMorvek100::getGroupsCaption().text, GroupClass);
    LinkKeysFrame = LinkingFrameUnit::addLinkSheet(LinkPageControl, "LinkKeysFrame",
                                                   UnitMorvek100::getKeysCaption().text, KeyClass);
    LinkDoorsFrame->buildingFilterOffered = true;
    addBelowList(LinkPageControl, 3, 2, 2);
    // Saving, clearing and the edit state reach the sheets through this group. A further sheet has
    // to be added here and also in setLinkRecords and translateTexts, which name the sheets one by
    // one.
    m_links = {LinkDoorsFrame, LinkGroupsFrame, LinkKeysFrame};
    m_links.connectEdit(this, [this](TLinkingFrame* f) { linkEdBtnClick(f); });

    NewBtn->setToolTip(QStringLiteral("Neuen Zylinder anlegen"));
    PrintBtn->setToolTip(QStringLiteral("Liste drucken ..."));
    PrintList1->setVisible(true);

    OwnersPopup = new QMenu(this);
    OwnersPopup->setObjectName(QStringLiteral("OwnersPopup"));
    defectCyls1 = OwnersPopup->addAction(QStringLiteral("Zylinder ausmustern ..."));
    defectCyls1->setObjectName(QStringLiteral("defectCyls1"));
    PrintReceipt1 = OwnersPopup->addAction(QStringLiteral("Beleg drucken"));
    PrintReceipt1->setObjectName(QStringLiteral("PrintReceipt1"));
    NotDamaged1 = OwnersPopup->addAction(QStringLiteral("Defekt/Verlust widerrufen"));
    NotDamaged1->setObjectName(QStringLiteral("NotDamaged1"));
    connect(OwnersPopup, &QMenu::aboutToShow, this, [this] { OwnersPopupPopup(); });
    connect(defectCyls1, &QAction::triggered, this, [this] { defectCyls1Click(); });
    connect(PrintReceipt1, &QAction::triggered, this, [this] { PrintReceipt1Click(); });
    connect(NotDamaged1, &QAction::triggered, this, [this] { NotDamaged1Click(); });
    WordWrapUnit::connectGridMenu(OwnersGrid, this, [this](const QPoint& at) { OwnersPopup->popup(at); });

    ListPopup->addSeparator();
    CylCannotKeys1 =
        makeMenuItem(ListPopup, "CylCannotKeys1", QString::fromUtf8("diesem Zylinder keine Schlüssel zuweisen"), true);
    ViewOnlyCylsWithoutKeys1 = makeMenuItem(ListPopup, "ViewOnlyCylsWithoutKeys1",
                                            QString::fromUtf8("nur Zylinder ohne Schließfunktion zeigen"), true);
    ListPopup->addSeparator();
    ViewCylKS1 = makeMenuItem(ListPopup, "ViewCylKS1", QString::fromUtf8("Ansicht: Zylinder und Schließanlage"), true);
    ViewCylLock1 = makeMenuItem(ListPopup, "ViewCylLock1", QString::fromUtf8("Ansicht: Zylinder und Schließung"), true);
    ViewCylKS1->setChecked(true);
    Count1 = makeMenuItem(ListPopup, "Count1", QString(), false);
    connect(ListPopup, &QMenu::aboutToShow, this, [this] { CylsListPopupPopup(); });
    connect(CylCannotKeys1, &QAction::triggered, this, [this] { CylCannotKeys1Click(); });
    connect(ViewOnlyCylsWithoutKeys1, &QAction::triggered, this, [this] { ViewOnlyCylsWithoutKeys1Click(); });
    connect(ViewCylKS1, &QAction::triggered, this, [this] { setListView(0, true, true); });
    connect(ViewCylLock1, &QAction::triggered, this, [this] { setListView(1, true, true); });

    ListingFrame->setRecordClasses(CylinderClass, 0, 0, 0);
    UnitMorvek100Win::fillKeySystemFilterCombo(KeysystemCombo, true);
    setLockKindCombo(nullptr);
    setBrowseState();
}

TFrameCyls::~TFrameCyls() = default;

void TFrameCyls::initPage()
{
    setListHead("Zyl.-Liste", true);
    for (QLabel* link : {LockLabel, LenLabel, PinsLabel})
        MouseEvents().addEnterLeave(link, &TMouseEventsControls::linkEnter, &TMouseEventsControls::linkLeave);
    LinkPageControl->setCurrentIndex(0);
    fitEditorHeight();
    m_links.clear();
    readUserSettings();
    setBrowseState();
    translateTexts();
}

void TFrameCyls::readUserSettings()
{
    TMiniDB* db = store();
    const QByteArray stored = db ? db->getUserIniValue("CylName") : QByteArray();
    // Only the first character counts: "1" gives view 1, while an empty value or one that starts
    // with no digit gives 0. setListView then accepts 0 and 1 alone.
    const int view = !stored.isEmpty() && stored.at(0) >= '0' && stored.at(0) <= '9' ? stored.at(0) - '0' : 0;
    // Forgetting the store makes setListView register its formatter even if the view number is the
    // same as before; otherwise its early return would leave a newly opened store without one.
    m_viewStore = nullptr;
    setListView(view, false, false);
}

QComboBox* TFrameCyls::buildingFilterCombo()
{
    return ListingFrame->houseCombo();
}

void TFrameCyls::showEvent(QShowEvent* event)
{
    TFrameMother::showEvent(event);
    // The wide editor would leave the list side too narrow for a door's floor and building: a third of the page
    // goes to the lists at the first showing, the user's own split after that.
    if (m_listSized)
        return;
    // Set before the splitter is looked for, so the sizes are set at the first showing or not at
    // all, and a split the user has moved is left alone.
    m_listSized = true;
    if (auto* page = findChild<QSplitter*>(QStringLiteral("PageSplitter")); page && page->count() == 2) {
        // The second part gets the remainder, so the integer division loses no pixel: a width of
        // 1000 gives 333 and 667.
        const int width = page->width();
        page->setSizes({width / 3, width - width / 3});
    }
}

void TFrameCyls::translateTexts()
{
    LinkDoorsFrame->setSheetCaption(UnitMorvek100::getDoorsCaption().text);
    LinkGroupsFrame->setSheetCaption(UnitMorvek100::getGroupsCaption().text);
    LinkKeysFrame->setSheetCaption(UnitMorvek100::getKeysCaption().text);
    // Each item keeps the bare letter as its data, so the captions can be built anew in the
    // current language without touching the choice or the value that will be saved.
    for (int i = 0; i < LockTypCombo->count(); ++i)
        LockTypCombo->setItemText(i, lockKindCaption(LockTypCombo->itemData(i).toString()));
    KeySystemLabel->setText(UnitMorvek100::getLockingSystemLabel().text);
    Label1->setText(UnitMorvek100::getCylinderCaption().text + QLatin1Char(':'));
    const QString lockCaption = LngUnit::lngTextById(45);
    // Without a text for this number the label keeps the one it has.
    if (!lockCaption.isEmpty())
        LockLabel->setText(lockCaption + QLatin1Char(':'));
    const QFontMetrics fm = OwnersGrid->fontMetrics();
    const QString captions[4] = {getText(7), UnitMorvek100::getText(6), UnitMorvek100::getText(48),
                                 UnitMorvek100::getText(10)};
    // The sample date only lends its width to the date column, and the X behind it and behind the
    // second caption leaves some room at the edge.
    const int widths[4] = {HolderMinWidth, fm.horizontalAdvance(captions[1] + QLatin1Char('X')),
                           fm.horizontalAdvance(QStringLiteral("2003-99-99X")), 200};
    for (int c = 0; c < 4; ++c) {
        OwnersGrid->setCell(c, 0, captions[c]);
        OwnersGrid->setColWidth(c, widths[c]);
    }
    // Has to follow the loop, which sets the holder column back to its least width.
    PageWidgets::fitHolderColumn(OwnersGrid, 2, HolderMinWidth);
    LinkDoorsFrame->TitleLabel->setText(LngUnit::translateGerman("ist in Türen ..."));
    LinkGroupsFrame->TitleLabel->setText(LngUnit::translateGerman("gehört zur Gruppe"));
    LinkKeysFrame->TitleLabel->setText(
        LngUnit::translateGerman("wird geschlossen von Gruppen und folgenden Schlüsseln"));
}

void TFrameCyls::setBrowseState(int kind)
{
    TFrameMother::setBrowseState(kind);
    ListingFrame->seekCombo()->setEnabled(true);
    // Printing offers the shown cylinder or the listed ones, so one of the two has to exist.
    showPrintButton(currentId() != 0 || ListingFrame->count() > 0);
}

void TFrameCyls::setEditState()
{
    TFrameMother::setEditState();
    // Searching the list could lead to another cylinder while the entered values are not yet
    // saved; setBrowseState opens the combo again.
    ListingFrame->seekCombo()->setEnabled(false);
}

// Fills the combo anew for each cylinder, so that an unlisted kind added for the last one does not
// stay on offer. A null value is treated like an empty one and selects E. The signals are blocked
// because a refill is no choice by the user.
void TFrameCyls::setLockKindCombo(const QString* value)
{
    int index = 0;
    const QStringList items = lockKindItems(value ? *value : QString(), index);
    const QSignalBlocker blocker(LockTypCombo);
    LockTypCombo->clear();
    for (const QString& kind : items)
        LockTypCombo->addItem(lockKindCaption(kind), kind);
    LockTypCombo->setCurrentIndex(index);
}

// The caller names the system because it is not always the stored one: showRecord passes the
// stored value, linkEdBtnClick the one now chosen in the combo, and NewBtnClick the remembered
// one.
void TFrameCyls::setLinkRecords(int64_t system)
{
    LinkDoorsFrame->setRecord(currentId(), 0);
    LinkGroupsFrame->setRecord(currentId(), system);
    LinkKeysFrame->setRecord(currentId(), system);
}

void TFrameCyls::clearRecord()
{
    TFrameMother::clearRecord();
    {
        const QSignalBlocker blocker(KeysystemCombo);
        KeysystemCombo->setCurrentIndex(0);
    }
    setLockKindCombo(nullptr);
    shell::toolServices().showPinning(PinsFrame, 0, {});
    m_pinning.clear();
    RemMemo->clear();
    setLinkRecords(0);
    m_links.clear();
    m_holders.reset();
    WordWrapUnit::clearGrid(OwnersGrid);
}

void TFrameCyls::showRecord(int64_t id)
{
    TMiniDB* db = store();
    if (id == 0 || !db) {
        clearRecord();
        return;
    }
    TFrameMother::showRecord(id);
    setFitted(NameEd, QString::fromUtf8(db->getName(id)));
    setFitted(Name2Ed, QString::fromUtf8(db->peekValue(id, "n2")));
    const int64_t system = db->peekValue(id, "ks").toLongLong();
    {
        // Selecting the stored system must not look like a choice made by the user.
        const QSignalBlocker blocker(KeysystemCombo);
        UnitMorvek100Win::selectComboId(KeysystemCombo, system);
    }
    setFitted(PosEd, QString::fromUtf8(db->peekValue(id, "pos")));
    setFitted(CylLenEd, QString::fromUtf8(db->peekValue(id, "len")));
    setFitted(CylTypeEd, QString::fromUtf8(db->peekValue(id, "ctyp")));
    setFitted(OFlEd, QString::fromUtf8(db->peekValue(id, "ofl")));
    setFitted(LockNrEd, QString::fromUtf8(db->peekValue(id, "k603")));
    const QString kind = QString::fromUtf8(db->peekValue(id, "k605"));
    setLockKindCombo(kind.isEmpty() ? nullptr : &kind);
    m_pinning = QString::fromUtf8(UnitMorvek100::getLocksmithValue(id, "cp"));
    shell::toolServices().showPinning(PinsFrame, id, m_pinning);
    const QString total = UnitMorvek100::getTotalText(id);
    TotalEd->setText(total);
    // A cylinder without a total shows an empty count, which differs from 0 for one whose pieces
    // are all given out.
    CountEd->setText(total.isEmpty() ? QString() : QString::number(UnitMorvek100::getAvailableCount(id, false)));
    PageWidgets::setMemoLines(RemMemo, KeysLogic::remarkFromField(db->peekValue(id, "r")));
    // The sheets have to know the cylinder and its system before showLinks fills them.
    setLinkRecords(system);
    m_links.showLinks();
    LinkDoorsFrame->fillHouseCombo();
    fillOwnersGrid();
    EdBtn->setEnabled(true);
    KillBtn->setEnabled(true);
}

void TFrameCyls::reshowRecord()
{
    // During an edit the stored values would overwrite what the user has entered, so the call does
    // nothing then.
    if (editState() == TFrameMotherState::Browse)
        showRecord(currentId());
}

bool TFrameCyls::canDuplicate()
{
    TMiniDB* db = store();
    if (currentId() == 0 || !db || UserAuthUnit::CurrentUserAuth().isDenied(UserCanEditSystems))
        return false;
    // If the doors page is just editing a door this cylinder is linked to, the user has to finish
    // there first. startEdit asks the same question, so the refusal also holds for editing.
    shell::RecordPage* doors = UnitMorvek100Win::getFrameOfPage(shell::pgDoors);
    if (doors && doors->isEditing() && db->isLinkedTo(currentId(), DoorClass, doors->currentId())) {
        MsgDlgUnit::showInfo(getText(6));
        return false;
    }
    return true;
}

bool TFrameCyls::startEdit()
{
    // The reload comes with the edit's start, after which the page shows the cylinder as saved.
    if (!canDuplicate() || !beginEditOfCurrent(getText(1), NameEd))
        return false;
    // Read again after the start of the edit, because the reload may have brought another pinning
    // than the one showRecord put into m_pinning, and the save would write the older one back.
    m_pinning = QString::fromUtf8(UnitMorvek100::getLocksmithValue(currentId(), "cp"));
    m_links.setPageEditing(true);
    return true;
}

void TFrameCyls::NewBtnClick()
{
    if (!beginNewRecord())
        return;
    // Set by the last save of a new cylinder, so that several cylinders of one system can be
    // entered in a row without choosing it each time. 0 leaves the combo as beginNewRecord left
    // it.
    if (m_rememberedSystem != 0) {
        const QSignalBlocker blocker(KeysystemCombo);
        UnitMorvek100Win::selectComboId(KeysystemCombo, m_rememberedSystem);
    }
    m_links.setPageEditing(true);
    // The combo was set with its signals blocked, so the sheets are told the system here.
    setLinkRecords(m_rememberedSystem);
    m_links.fillHouseCombos();
    NameEd->setFocus();
}

void TFrameCyls::linkEdBtnClick(TLinkingFrame* frame)
{
    if (!UnitMorvek100Win::isFreeOfOtherLocks())
        return;
    // The sheet is now given the chosen system and works with it, so the choice must not change
    // while the links are edited.
    KeysystemCombo->setEnabled(false);
    setLinkRecords(ListingFrameUnit::comboId(KeysystemCombo));
    frame->setEditState();
    frame->startEdit(0);
}

// Takes the texts as typed; saveCylinder trims those it writes. The lock kind comes from the
// item's data, since the caption of a known kind also holds its meaning: "E" is saved, not "E"
// with the words behind it. The pinning comes from m_pinning, which PinsLabelClick changes.
TCylInput TFrameCyls::enteredCylinder() const
{
    TCylInput in;
    in.name = NameEd->text();
    in.name2 = Name2Ed->text();
    in.system = ListingFrameUnit::comboId(KeysystemCombo);
    in.position = PosEd->text();
    in.length = CylLenEd->text();
    in.type = CylTypeEd->text();
    in.surface = OFlEd->text();
    in.lockNumber = LockNrEd->text();
    in.lockKind = LockTypCombo->currentData().toString();
    in.total = TotalEd->text();
    in.remark = PageWidgets::memoLines(RemMemo);
    in.pinning = m_pinning;
    return in;
}

void TFrameCyls::SaveBtnClick()
{
    TMiniDB* db = saveGate(NameEd, NameEd->text(), QStringLiteral("TFrameCyls.SaveBtnClick"),
                           QStringLiteral("User clicked SAVE Cylinder"));
    if (!db)
        return;
    // Noted before the save, since afterwards the sheets may have left their edit and a new
    // cylinder has an id.
    const bool doorsEdited = LinkDoorsFrame->isEditing();
    const bool isNew = currentId() == 0;
    const TCylInput input = enteredCylinder();
    const int64_t id = currentId();
    // The links are saved by a callback within the cylinder's own save, which passes the id to
    // use, as a new cylinder has none before. The second callback still gets the old id, which is
    // 0 for a new one.
    const TCylSaveResult result = saveCylinder(
        *db, id, input, [this](TMiniDB&, int64_t saved) { return m_links.saveLinks(saved, CylinderClass); },
        [this, id] { m_links.askCarryOver(id); });
    // After a save that was not taken nothing below runs, so the link sheets keep their edit
    // state.
    if (!takeSaveResult(result, NameEd))
        return;
    m_links.setPageEditing(false);
    // Editing an existing cylinder leaves the preset for new ones as it is.
    if (isNew)
        m_rememberedSystem = input.system;
    UnitMorvek100Win::fillKeySystemLists();
    // The warning is needed only if the door links were open for editing, and it uses result.id
    // because the id noted above is 0 for a new cylinder.
    endSave([&] {
        if (doorsEdited)
            if (const QString warning = multiCylinderWarning(*db, result.id); !warning.isEmpty())
                MsgDlgUnit::showInfo(warning);
    });
}

// ---------------------------------------------------------------- holders

void TFrameCyls::fillOwnersGrid()
{
    OwnersGrid->beginUpdate();
    // The grid is cleared before m_holders is replaced, because its rows point to entries of the
    // old list, which the assignment deletes.
    WordWrapUnit::clearGrid(OwnersGrid);
    m_holders = HolderUnit::loadOwnerList(currentId(), 0, true);
    // Leaves out the holdings of a holder the user's restrictions hide, as the keys page's holders grid does.
    for (int32_t i = m_holders ? m_holders->count() - 1 : -1; i >= 0; --i)
        if (!UnitMorvek100::isNamedIn(UnitMorvek100::TNaming::List, m_holders->at(i)->holderId))
            m_holders->deleteAt(i);
    const int n = m_holders ? m_holders->count() : 0;
    if (n > 1)
        OwnersGrid->setRowCount(n + 1);
    // Row 0 holds the captions, so entry i goes to row i + 1, and three entries need four rows.
    for (int i = 0; i < n; ++i) {
        TOwnerInfo* e = m_holders->at(i);
        QString holder;
        HolderUnit::holderText(holder, THolder{e->ownerType, e->holderId});
        QString date;
        ParamsUnit::isoToDisplayDate(date, e->date);
        OwnersGrid->setCells(i + 1, 0, {holder, e->quantity, date, e->remark});
        // The row only points to the entry, which m_holders goes on owning; currentEntry reads the
        // pointer back from here.
        OwnersGrid->setObject(0, i + 1, e);
    }
    // Without entries one empty line stays below the captions, and OwnersGridDelegate paints it
    // white.
    if (OwnersGrid->rowCount() < 2)
        OwnersGrid->setRowCount(2);
    OwnersGrid->endUpdate();
}

// The list is checked before the grid is asked, since a row's pointer is worth nothing once the
// list is gone. The result is valid only until the holders grid is filled again, so whoever needs
// it longer has to clone it.
TOwnerInfo* TFrameCyls::currentEntry() const
{
    if (!m_holders || m_holders->count() == 0)
        return nullptr;
    return static_cast<TOwnerInfo*>(WordWrapUnit::getGridRowObject(OwnersGrid));
}

void TFrameCyls::OwnersPopupPopup()
{
    // Each item is offered by the check its command makes: retiring and revoking change the cylinder under the
    // right to edit the locking systems, a receipt is printed and stored under the print right.
    const bool edits = UserAuthUnit::CurrentUserAuth().offersFor(UserCanEditSystems, 0);
    defectCyls1->setEnabled(currentId() != 0 && edits);
    const TOwnerInfo* entry = currentEntry();
    // A holder type that maps to 0 has no receipt; PrintReceipt1Click makes the same check again.
    PrintReceipt1->setEnabled(entry && UnitMorvek100::mapTransferKindCode(entry->ownerType) != 0 &&
                              PossessionActions::offersReceipt());
    NotDamaged1->setEnabled(entry && edits);
}

void TFrameCyls::defectCyls1Click()
{
    if (currentId() == 0 || UserAuthUnit::CurrentUserAuth().isDenied(UserCanEditSystems))
        return;
    // Retiring changes the stored cylinder and the page is then shown anew, which would drop the
    // values of an open edit.
    if (editState() != TFrameMotherState::Browse) {
        MsgDlgUnit::showInfo(UnitMorvek100::getText(32));
        return;
    }
    shell::toolServices().retireCylinder(currentId());
    showRecord(currentId());
}

void TFrameCyls::NotDamaged1Click()
{
    const TOwnerInfo* entry = currentEntry();
    if (!entry || UserAuthUnit::CurrentUserAuth().isDenied(UserCanEditSystems))
        return;
    if (MsgDlgUnit::askYesCancel(UnitMorvek100::getText(146)) != platform::drYes)
        return;
    // revokeEntry works on a copy, because the entry belongs to m_holders and would be deleted if
    // the holders grid were filled again during the booking.
    const std::unique_ptr<TOwnerInfo> copy = entry->clone();
    if (!revokeEntry(*copy))
        MsgDlgUnit::showError(getText(11));
    // Shown anew after a failed booking too, so that the grid holds the entries as they now stand.
    showRecord(currentId());
}

void TFrameCyls::PrintReceipt1Click()
{
    const TOwnerInfo* entry = currentEntry();
    if (!entry || UnitMorvek100::mapTransferKindCode(entry->ownerType) == 0)
        return;
    // The receipt gets a copy of its own, and the entry in m_holders stays with the page.
    shell::printServices().printSingleReceipt(entry->clone(), nullptr);
}

// ---------------------------------------------------------------- list menu and labels

void TFrameCyls::CylsListPopupPopup()
{
    TMiniDB* db = store();
    CylCannotKeys1->setEnabled(getSelectedListId() != 0 &&
                               UserAuthUnit::CurrentUserAuth().offersFor(UserCanEditSystems, 0));
    // The tick shows whether "dnl" holds the code "4", which toggleNoKeys adds and removes.
    CylCannotKeys1->setChecked(db && currentId() != 0 &&
                               StringCodecUnit::semicolonListHas("4", db->peekValue(currentId(), "dnl")));
    Count1->setText(UnitMorvek100::listCountText(ListingFrame->count()));
}

void TFrameCyls::CylCannotKeys1Click()
{
    TMiniDB* db = store();
    if (!db)
        return;
    const QString text = toggleNoKeys(*db, currentId());
    if (!text.isEmpty())
        MsgDlgUnit::showInfo(text);
    // A click turns the tick of a checkable item by itself, so it is read from the store again;
    // without this it would be wrong whenever nothing was switched.
    CylsListPopupPopup();
}

void TFrameCyls::ViewOnlyCylsWithoutKeys1Click()
{
    TMiniDB* db = store();
    if (ViewOnlyCylsWithoutKeys1->isChecked())
        ListingFrame->filterHook1 = [db](int64_t id) {
            // A cylinder stays in the list only if it has neither a key nor a group, as a group
            // also gives keys access to it. One with no key but one group is left out.
            return db && db->countLinks(id, KeyClass) == 0 && db->countLinks(id, GroupClass) == 0;
        };
    else
        ListingFrame->filterHook1 = nullptr;
    ListingFrame->fillList();
}

// View 0 shows cylinders with their system, view 1 with their locking code. The call ends early if
// this view is already registered in this store. The menu passes true for both switches;
// readUserSettings passes false, since the value has just been read and the page is still being
// set up.
void TFrameCyls::setListView(int view, bool storeIt, bool refresh)
{
    if (view != 0 && view != 1)
        return;
    TMiniDB* db = store();
    if (!db || (m_viewStore == db && m_listView == view))
        return;
    (view == 0 ? ViewCylKS1 : ViewCylLock1)->setChecked(true);
    (view == 0 ? ViewCylLock1 : ViewCylKS1)->setChecked(false);
    // The formatter is registered for the whole record class in the store and not for this list
    // alone, which is why all pages are refreshed below.
    db->registerDisplayTextFunc(CylinderClass,
                                UnitMorvek100::bindFormatter(*db, view == 0 ? UnitMorvek100::recordWithSystem
                                                                            : UnitMorvek100::recordWithLockingCode));
    m_viewStore = db;
    m_listView = view;
    ListingFrame->listOption = view == 1;
    if (refresh)
        FrameMotherUnit::refreshAllPages(this);
    // Stored as one digit, the form readUserSettings expects, and only if a user is logged in,
    // because the value is kept in the user's record.
    if (const int64_t user = RunStateUnit::runState().LoggedUserId; storeIt && user != 0)
        db->setIniValueLocked(user, "CylName", QByteArray::number(view), true);
}

void TFrameCyls::LockLabelClick(bool withLength)
{
    int64_t system = ListingFrameUnit::comboId(KeysystemCombo);
    // A stored cylinder without a system passes 0, whereas a new one without a system passes the
    // largest 32-bit number, so presetStockView can tell the two cases apart.
    if (system == 0 && currentId() == 0)
        system = 2147483647;
    // The quotes go around the trimmed text, so 47 with blanks around it becomes "47". An empty
    // field still gives a pair of quotes, while a click on the lock label passes no length at all.
    const auto quoted = [](const QString& t) { return QLatin1Char('"') + t.trimmed() + QLatin1Char('"'); };
    const QString first = quoted(LockNrEd->text());
    const QString second = withLength ? quoted(CylLenEd->text()) : QString();
    shell::ToolServices& tools = shell::toolServices();
    tools.presetStockView(CylinderClass, system, 0, first, second);
    tools.showKeyStock();
}

void TFrameCyls::PinsLabelClick()
{
    if (!UnitMorvek100::locksmithDB()) {
        MsgDlgUnit::showInfo(getText(9));
        return;
    }
    // A changed pinning is stored only by the page's save, so the edit has to be open first; if it
    // cannot start, the pinning is not offered for change.
    if (editState() == TFrameMotherState::Browse && !startEdit())
        return;
    const QString pinning = shell::toolServices().editPinning(currentId(), m_pinning);
    // An empty answer keeps the present pinning, so this way cannot delete one.
    if (pinning.isEmpty())
        return;
    m_pinning = pinning;
    shell::toolServices().showPinning(PinsFrame, currentId(), m_pinning);
}

bool TFrameCyls::eventFilter(QObject* watched, QEvent* event)
{
    // The event is not taken here but goes on to the base class, so the grid still handles its own
    // resize.
    if (event->type() == QEvent::Resize && watched == OwnersGrid->viewport())
        PageWidgets::fitHolderColumn(OwnersGrid, 2, HolderMinWidth);
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == LockLabel || watched == LenLabel) {
            LockLabelClick(watched == LenLabel);
            // Taken, so the release does not reach the label or the base class as well.
            return true;
        }
        if (watched == PinsLabel) {
            PinsLabelClick();
            return true;
        }
    }
    return TFrameMother::eventFilter(watched, event);
}

// ---------------------------------------------------------------- print

TRecordListPrint TFrameCyls::listPrint() const
{
    TRecordListPrint listing;
    listing.recordClass = CylinderClass;
    listing.shownChoice = getText(2);
    listing.listedChoice = getText(3);
    listing.singular = UnitMorvek100::getCylinderCaption().text;
    listing.plural = UnitMorvek100::getCylindersCaption().text;
    listing.samplerTitle = listing.plural;
    listing.errorText = QStringLiteral("Err #54t");
    listing.columns = ListFieldsUnit::cylinderListColumns();
    listing.shownId = currentId();
    listing.page = ListingFrame;
    // The list comes in as an untyped pointer, and the cast holds only for a TListingFrame such as
    // the one set as page above. If page gets another type, this has to change with it.
    listing.listed = [](const void* list) { return static_cast<const TListingFrame*>(list)->getListedIds(); };
    return listing;
}

bool TFrameCyls::printList(bool asExport)
{
    // The order and the last template are members of the page, so they outlast this call;
    // gatherListPrint works with the same template member.
    return RecordListPrint::run(window(), listPrint(), asExport, m_printOrder, m_lastTemplate);
}

int TFrameCyls::gatherListPrint(TPrintOrder& order)
{
    return RecordListPrint::gather(listPrint(), order, m_lastTemplate);
}
