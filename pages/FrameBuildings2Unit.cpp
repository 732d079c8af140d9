/*
 * Shows one building at a time in an editor, with its persons below and its doors beside them
 * under the record list, and turns clicks into calls of the building logic. showRecord loads the
 * controls from the store, setEditState adds the choice of mothers, enteredBuilding gathers the
 * input, and SaveBtnClick passes it on with the current id, where 0 means a new building. The
 * constructor builds the widgets; setupPage must follow to fill the locking systems, because
 * clearRecord and showRecord select entries in that list. Deleting checks the record before asking
 * the user and again when the deletion is carried out.
 */
#include "pages/FrameBuildings2Unit.h"

#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "pages/FrameKeysUnit.h"
#include "pages/LinkingFrameUnit.h"
#include "pages/ListingFrameUnit.h"
#include "pages/OnlyThisHouseUnit.h"
#include "pages/PageWidgets.h"
#include "platform/Dialogs.h"
#include "platform/MessagePump.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "shell/UnitMorvek100Win/RecordLists.h"
#include "store/MarkedBuildingsUnit.h"
#include "store/MiniDBUnit.h"
#include "store/UnitMorvek100/DisplayTexts.h"
#include "store/UnitMorvek100/LockingSystems.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "store/UserAuthUnit.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace BuildingsLogic;
using namespace PageWidgets;

namespace FrameBuildings2Unit {

// The section is built on the first call and kept for the run of the program. Text 6 still
// contains its "%1"; KillBtnClick puts the building's name there.
QString getText(int number)
{
    static const TMLStringList* section = PageTexts::newSectionTexts({
        {0, "FrameBuildings"},
        {1, "Dieses Gebäude wurde zwischenzeitlich gelöscht#13#und kann nicht mehr bearbeitet werden."},
        {2, "Es gibt bereits ein Gebäude mit diesem Namen."},
        {3, "Es kann kein neues Gebäude angelegt werden."},
        {4, "Dieses Gebäude war bereits gelöscht."},
        {5, "Das Gebäude kann nicht gelöscht werden#13#solange Türen zugeordnet sind."},
        {6, "Gebäude \"%1\" wirklich löschen?"},
        {19, "Bezeichnung eines neuen Stockwerks"},
    });
    return PageTexts::sectionText(section, number);
}

} // namespace FrameBuildings2Unit

using FrameBuildings2Unit::getText;

namespace {

// Asked anew on each use and not kept in a member. It can be null, so the page's methods test it
// before they dereference it.
TMiniDB* store()
{
    return UnitMorvek100::mainDB();
}

} // namespace

// Builds the widgets and connects them. The base class has already made the shared parts used
// here, such as EdContent, ListPopup, NewBtn and ListingFrame. The new controls get Qt parents,
// which delete them, so the destructor has nothing to do.
TFrameBuildings2::TFrameBuildings2(QWidget* parent) : TFrameMother(parent, BuildingClass, UserCanEditSystems)
{
    setObjectName(QStringLiteral("FrameBuildings2"));
    QGridLayout* grid = makeEditorGrid();
    NameLabel = makeLabel(EdContent, "NameLabel", QString::fromUtf8(" Gebäude(teil):"));
    StaticText1 = makeLabel(EdContent, "StaticText1", QStringLiteral(" ist Teil von:"));
    StaticText30 = makeLabel(EdContent, "StaticText30", QStringLiteral(" Anschrift:"));
    KeySystemLabel = makeLabel(EdContent, "KeySystemLabel", QString::fromUtf8(" Schließanlage:"));
    KeySystemLabel->setToolTip(QString::fromUtf8("Schließsystem"));
    StaticText32 = makeLabel(EdContent, "StaticText32", QStringLiteral(" Bemerkung:"));
    BuildingNameEd = makeEdit(EdContent, "BuildingNameEd");
    BuildingName2Ed = makeEdit(EdContent, "BuildingName2Ed", QStringLiteral("[Zusatzbezeichnung]"));
    BuildingName2Ed->setPlaceholderText(QStringLiteral("[Zusatzbezeichnung]"));
    ParentHouseCombo = new QComboBox(EdContent);
    ParentHouseCombo->setObjectName(QStringLiteral("ParentHouseCombo"));
    BuildingAdrEd = makeEdit(EdContent, "BuildingAdrEd");
    KeysystemCombo = new QComboBox(EdContent);
    KeysystemCombo->setObjectName(QStringLiteral("KeysystemCombo"));
    KeysystemCombo->setToolTip(QString::fromUtf8("Schließsystem"));
    BuildingRemMemo = new QPlainTextEdit(EdContent);
    BuildingRemMemo->setObjectName(QStringLiteral("BuildingRemMemo"));
    BuildingRemMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    BuildingRemMemo->setMinimumHeight(60);
    int row = 0;
    grid->addWidget(NameLabel, row, 0);
    grid->addWidget(BuildingNameEd, row, 1);
    grid->addWidget(BuildingName2Ed, row++, 2);
    grid->addWidget(StaticText1, row, 0);
    grid->addWidget(ParentHouseCombo, row++, 1, 1, 2);
    grid->addWidget(StaticText30, row, 0);
    grid->addWidget(BuildingAdrEd, row++, 1, 1, 2);
    grid->addWidget(KeySystemLabel, row, 0);
    grid->addWidget(KeysystemCombo, row++, 1, 1, 2);
    grid->addWidget(StaticText32, row, 0, Qt::AlignTop);
    grid->addWidget(BuildingRemMemo, row++, 1, 1, 2);
    grid->setColumnStretch(1, 3);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(row - 1, 1);
    addEditorFields({ParentHouseCombo, KeysystemCombo, BuildingRemMemo});

    // The persons assigned to the building, right below the editor.
    PersPageControl = new QTabWidget(EdPanel->parentWidget());
    PersPageControl->setObjectName(QStringLiteral("PersPageControl"));
    PersLinkingFrame =
        LinkingFrameUnit::addLinkSheet(PersPageControl, "PersLinkingFrame", QStringLiteral("Personen"), PersonClass);
    PersLinkingFrame->markTab = false;
    PersLinkingFrame->Listbox->setToolTip(QStringLiteral("Doppelklick zeigt die markierte Person"));
    PersLinkingFrame->Goto1->setText(QStringLiteral("zur Person wechseln"));
    addBelowEditor(PersPageControl);

    // The doors and floors below the record list.
    DoorsPageControl = new QTabWidget(this);
    DoorsPageControl->setObjectName(QStringLiteral("DoorsPageControl"));
    DoorsLinkingFrame =
        LinkingFrameUnit::addLinkSheet(DoorsPageControl, "DoorsLinkingFrame", QString::fromUtf8("Türen"), DoorClass);
    DoorsLinkingFrame->markTab = false;
    FloorsSheet = new QWidget(DoorsPageControl);
    FloorsSheet->setObjectName(QStringLiteral("FloorsSheet"));
    auto* floorLayout = new QHBoxLayout(FloorsSheet);
    auto* floorPanel = new QFrame(FloorsSheet);
    floorPanel->setObjectName(QStringLiteral("FloorEdPanel"));
    auto* floorButtons = new QHBoxLayout(floorPanel);
    NewFloorBtn = new QPushButton(QStringLiteral("Neu"), floorPanel);
    NewFloorBtn->setObjectName(QStringLiteral("NewFloorBtn"));
    FloorPlanBtn = new QPushButton(QStringLiteral("Grundriss"), floorPanel);
    FloorPlanBtn->setObjectName(QStringLiteral("FloorPlanBtn"));
    floorButtons->addWidget(NewFloorBtn);
    floorButtons->addWidget(FloorPlanBtn);
    floorButtons->addStretch(1);
    floorLayout->addWidget(floorPanel, 0, Qt::AlignTop);
    DoorsPageControl->addTab(FloorsSheet, QStringLiteral("Stockwerke"));
    addBelowList(DoorsPageControl, 1, 1, 1);
    connect(NewFloorBtn, &QPushButton::clicked, this, [this] { NewFloorBtnClick(); });

    ListPopup->addSeparator();
    ViewOnlyThisHouse1 = ListPopup->addAction(QString::fromUtf8("Ansicht auf dieses Gebäude beschränken ..."));
    ViewOnlyThisHouse1->setObjectName(QStringLiteral("ViewOnlyThisHouse1"));
    MarkHouseForExportMenu = ListPopup->addAction(QString::fromUtf8("Dieses Gebäude zum Exportieren vormerken"));
    MarkHouseForExportMenu->setObjectName(QStringLiteral("MarkHouseForExportMenu"));
    MarkHouseForExportMenu->setCheckable(true);
    // The menu entries depend on the current building, so they are brought up to date each time
    // the menu is about to open.
    connect(ListPopup, &QMenu::aboutToShow, this, [this] { BuildingsListPopupPopup(); });
    connect(ViewOnlyThisHouse1, &QAction::triggered, this, [this] { ViewOnlyThisHouse1Click(); });
    connect(MarkHouseForExportMenu, &QAction::triggered, this, [this] { MarkHouseForExportMenuClick(); });
    connect(ListingFrame->listBox(), &QAbstractItemView::doubleClicked, this,
            [this] { ListingFrameListBoxDblClick(); });
    // Key presses in these three fields pass through eventFilter before the fields themselves see
    // them.
    for (QLineEdit* e : {BuildingNameEd, BuildingName2Ed, BuildingAdrEd})
        e->installEventFilter(this);

    NewBtn->setToolTip(QString::fromUtf8("Neues Gebäude anlegen"));
    ListingFrame->setRecordClasses(BuildingClass, 0, 309, 234);
    // Called from the constructor, this runs the version of this class, so the print button is
    // hidden from the start.
    setBrowseState();
}

TFrameBuildings2::~TFrameBuildings2() = default;

// Can run again on a page in use: the locking system chosen before is remembered by its id and
// selected again after the list has been rebuilt.
void TFrameBuildings2::setupPage()
{
    setListHead("Gebäude oder Gebäudeteil");
    DoorsPageControl->setCurrentIndex(0);
    // Index 1 is the floors sheet, which the constructor adds after the doors sheet.
    DoorsPageControl->setTabVisible(1, false);
    // The locking systems a building can take: none, its own, or a named one.
    {
        // Read before the entries are replaced, since the refill would lose the choice.
        const int64_t selected = ListingFrameUnit::comboId(KeysystemCombo);
        UnitMorvek100::TNamedItems systems;
        UnitMorvek100::addLockingSystemNames(systems, true);
        // Sorting comes before the two fixed entries are put in front, or they would be sorted in
        // among the names. Named systems "b" and "A" end up as "-", "eigene Anlage", "A", "b".
        // clearRecord relies on "-" being at index 0.
        std::stable_sort(systems.begin(), systems.end(),
                         [](const auto& a, const auto& b) { return a.text.compare(b.text, Qt::CaseInsensitive) < 0; });
        systems.prepend({LngUnit::translateGerman("eigene Anlage"), OwnSystemEntry});
        systems.prepend({QStringLiteral("-"), 0});
        UnitMorvek100Win::setComboEntries(KeysystemCombo, systems);
        UnitMorvek100Win::selectComboId(KeysystemCombo, selected);
    }
    translateTexts();
    setBrowseState();
}

void TFrameBuildings2::resetViewChoices()
{
    OnlyThisHouseUnit::resetChoices();
}

// The label of the building's name takes the singular class name from the store if there is one,
// otherwise the language text, and keeps its present caption if that is empty too. Tab 0 is the
// doors tab in one control and the persons tab in the other.
void TFrameBuildings2::translateTexts()
{
    TMiniDB* db = store();
    QString singular, plural;
    // A class name that was loaded but has an empty singular counts as none, so the label cannot
    // shrink to a bare colon.
    const bool custom =
        UnitMorvek100::loadClassNames(db, BuildingClass, LngUnit::getCurrentLangCode(), singular, plural) &&
        !singular.isEmpty();
    const QString caption = custom ? singular : LngUnit::lngTextById(12);
    if (!caption.isEmpty())
        NameLabel->setText(QLatin1Char(' ') + caption + QLatin1Char(':'));
    KeySystemLabel->setText(QLatin1Char(' ') + UnitMorvek100::getLockingSystemLabel().text);
    // Without a class caption (no language file) the design captions stay.
    const auto tabCaption = [db](int recordClass, const char* design) {
        const QString text = UnitMorvek100::getClassCaption(db, recordClass, true).text;
        return text.isEmpty() ? LngUnit::translateGerman(design) : text;
    };
    DoorsPageControl->setTabText(0, tabCaption(DoorClass, "Türen"));
    PersPageControl->setTabText(0, tabCaption(PersonClass, "Personen"));
    DoorsLinkingFrame->TitleLabel->setText(LngUnit::translateGerman("Türen im gewählten Gebäude(teil)"));
    PersLinkingFrame->TitleLabel->setText(LngUnit::translateGerman("zugeordnete Personen ..."));
}

void TFrameBuildings2::setBrowseState(int kind)
{
    // The base class goes first, so that the settings below have the last word over whatever it
    // does to the same controls.
    TFrameMother::setBrowseState(kind);
    ListingFrame->seekCombo()->setEnabled(true);
    // The page has no list print: a button here would do nothing.
    PrintBtn->setVisible(false);
}

// Searching is switched off during an edit, as it could lead to another record; setBrowseState
// switches it on again. The mothers are listed here and not in showRecord, so browsing does not
// have to go through all the buildings.
void TFrameBuildings2::setEditState()
{
    TFrameMother::setEditState();
    ListingFrame->seekCombo()->setEnabled(false);
    fillParentCombo();
}

// Offers a mother to a new building or to one without a mother. A building that has one can keep
// it or choose "-"; to move it to another mother, it has to be saved with "-" first and edited
// again.
void TFrameBuildings2::fillParentCombo()
{
    TMiniDB* db = store();
    // A building with a mother keeps the "-" and its mother that showRecord put there.
    if (!db || (currentId() != 0 && db->getMotherId(currentId()) != 0))
        return;
    TItemList candidates;
    for (int64_t b : motherCandidates(*db, currentId()))
        candidates.add(b);
    // Refilling would otherwise report changes of selection that the user did not make.
    const QSignalBlocker blocker(ParentHouseCombo);
    UnitMorvek100Win::fillIdCombo(ParentHouseCombo, candidates, true, 0);
    ParentHouseCombo->setCurrentIndex(0);
}

// Empties the editor and detaches both link lists from the building. The mother list stays empty
// until setEditState fills it.
void TFrameBuildings2::clearRecord()
{
    TFrameMother::clearRecord();
    BuildingRemMemo->clear();
    ParentHouseCombo->clear();
    {
        const QSignalBlocker blocker(KeysystemCombo);
        KeysystemCombo->setCurrentIndex(0);
    }
    for (TLinkingFrame* f : {DoorsLinkingFrame, PersLinkingFrame}) {
        // Record 0 is set before clearing, so the lists no longer refer to the building shown
        // before.
        f->setRecord(0, 0);
        f->clear();
    }
}

// Fills the page from the store; without an id or a store it leaves an empty page. The base class
// runs before the fields are filled.
void TFrameBuildings2::showRecord(int64_t id)
{
    TMiniDB* db = store();
    if (id == 0 || !db) {
        clearRecord();
        return;
    }
    TFrameMother::showRecord(id);
    setFitted(BuildingNameEd, QString::fromUtf8(db->getName(id)));
    setFitted(BuildingName2Ed, QString::fromUtf8(db->getValue(id, "n2")));
    setFitted(BuildingAdrEd, QString::fromUtf8(db->getValue(id, "Adr")));
    // The own system is stored as 1001, which is also the id of the "eigene Anlage" entry, so the
    // stored value selects its entry without conversion.
    UnitMorvek100Win::selectComboId(KeysystemCombo, db->getKeySystemId(id));
    PageWidgets::setMemoLines(BuildingRemMemo, KeysLogic::remarkFromField(db->getRemark(id)));
    {
        const QSignalBlocker blocker(ParentHouseCombo);
        ParentHouseCombo->clear();
        ParentHouseCombo->addItem(QStringLiteral("-"), QVariant::fromValue<qlonglong>(0));
        // The mother goes in after "-", which makes her index 1. Without a mother the list holds
        // "-" alone.
        const int64_t mother = db->getMotherId(id);
        if (mother != 0) {
            ParentHouseCombo->addItem(QString::fromUtf8(db->getCachedName(mother)),
                                      QVariant::fromValue<qlonglong>(mother));
            ParentHouseCombo->setCurrentIndex(1);
        }
    }
    // Both lists get the building before either of them shows its links.
    for (TLinkingFrame* f : {DoorsLinkingFrame, PersLinkingFrame})
        f->setRecord(id, 0);
    {
        // The building's doors read with floor and building, whatever list view the doors page chose.
        const UnitMorvek100::TDoorTextsWithBuilding doorTexts(*db);
        // doorTexts has to live until showLinks is done. The block around it ends its life before
        // the persons are listed.
        DoorsLinkingFrame->setBrowseState(false);
        DoorsLinkingFrame->showLinks();
    }
    PersLinkingFrame->setBrowseState(false);
    PersLinkingFrame->showLinks();
}

bool TFrameBuildings2::startEdit()
{
    return beginEditOfCurrent(getText(1), BuildingNameEd);
}

// The form and the list selection are emptied first and the waiting events handled, so that events
// from the old selection do not arrive once the new record is being edited.
void TFrameBuildings2::NewBtnClick()
{
    if (!FrameMotherUnit::canRunMenuCommand())
        return;
    clearRecord();
    ListingFrame->clearSelection();
    platform::processMessagesGuarded();
    beginNewRecord(BuildingNameEd);
}

// Takes the texts as typed; saveBuilding does the trimming. The mother and the system are passed
// as ids, with 0 for "-".
TBuildingInput TFrameBuildings2::enteredBuilding() const
{
    TBuildingInput in;
    in.name = BuildingNameEd->text();
    in.name2 = BuildingName2Ed->text();
    in.address = BuildingAdrEd->text();
    in.mother = ListingFrameUnit::comboId(ParentHouseCombo);
    in.system = UnitMorvek100Win::getComboId(KeysystemCombo, OwnSystemEntry);
    in.remark = PageWidgets::memoLines(BuildingRemMemo);
    return in;
}

// Each early return leaves the page in edit state with the entries intact, because endSave comes
// last and is reached after an accepted result.
void TFrameBuildings2::SaveBtnClick()
{
    if (!FrameMotherUnit::canRunMenuCommand())
        return;
    TMiniDB* db = saveGate(BuildingNameEd, BuildingNameEd->text(), QStringLiteral("TFrameBuildings2.SaveBtnClick"),
                           QStringLiteral("User clicked SAVE Building"));
    if (!db)
        return;
    if (!takeSaveResult(saveBuilding(*db, currentId(), enteredBuilding()), BuildingNameEd))
        return;
    // A building with its own system appears among the locking systems.
    UnitMorvek100Win::fillKeySystemLists();
    endSave();
}

// The checks before the question spare the user a pointless confirmation. They do not replace
// those in deleteBuilding, since another workstation may change the building while the question is
// open.
void TFrameBuildings2::KillBtnClick()
{
    if (!FrameMotherUnit::canRunMenuCommand())
        return;
    const int64_t id = currentId();
    if (id == 0) {
        clearRecord();
        return;
    }
    // The store is fetched after this call, so the checks below see the reloaded records.
    FrameMotherUnit::reloadDBIfChanged();
    TMiniDB* db = store();
    if (!db)
        return;
    if (!db->isActive(id)) {
        MsgDlgUnit::showInfo(getText(4));
        clearRecord();
        return;
    }
    if (UserAuthUnit::CurrentUserAuth().isDenied(UserCanEditSystems))
        return;
    if (countActiveDoors(*db, id) > 0) {
        MsgDlgUnit::showError(getText(5));
        return;
    }
    // Stops here if an edit is still pending.
    if (UnitMorvek100Win::checkEditPending())
        return;
    const QString name = QString::fromUtf8(db->getCachedName(id));
    // Any answer but yes, closing the dialog included, keeps the building.
    if (MsgDlgUnit::askYesNo(getText(6).replace(QStringLiteral("%1"), name)) != platform::drYes)
        return;
    platform::processMessagesGuarded();
    // Deleted and Inactive both empty the page, as the building is gone either way. After HasDoors
    // and Failed it stays on show.
    switch (deleteBuilding(*db, id)) {
    case BuildingDeleteOutcome::Deleted:
        clearRecord();
        // Other pages may still show the building or links to it that the deletion has removed.
        FrameMotherUnit::refreshAllPages(this);
        break;
    case BuildingDeleteOutcome::HasDoors:
        // A door was linked on another workstation since the list was shown.
        MsgDlgUnit::showError(getText(5));
        break;
    case BuildingDeleteOutcome::Inactive:
        MsgDlgUnit::showInfo(getText(4));
        clearRecord();
        break;
    case BuildingDeleteOutcome::Failed:
        break;
    }
}

// Needs a current building. A cancelled or blank input ends without a word, and the pages are
// refreshed when a floor was really added.
void TFrameBuildings2::NewFloorBtnClick()
{
    TMiniDB* db = store();
    if (currentId() == 0 || !db)
        return;
    QString name;
    if (!MsgDlgUnit::inputText(getText(19), name, true) || name.trimmed().isEmpty())
        return;
    if (addFloor(*db, currentId(), name))
        FrameMotherUnit::refreshAllPages(this);
}

// The check mark is set from the stored mark here, which MarkHouseForExportMenuClick depends on.
// With no current building both entries are disabled.
void TFrameBuildings2::BuildingsListPopupPopup()
{
    MarkHouseForExportMenu->setEnabled(currentId() != 0);
    MarkHouseForExportMenu->setChecked(MarkedBuildingsUnit::isMarkedForExport(currentId()));
    ViewOnlyThisHouse1->setEnabled(currentId() != 0);
}

void TFrameBuildings2::MarkHouseForExportMenuClick()
{
    if (currentId() == 0)
        return;
    // Qt flips the check before it sends triggered, so isChecked is already the state the user
    // wants. An unmarked building opens the menu unchecked, the click makes it checked, the two
    // differ and the mark is toggled. If they agree, toggling would undo the mark.
    if (MarkHouseForExportMenu->isChecked() != MarkedBuildingsUnit::isMarkedForExport(currentId()))
        MarkedBuildingsUnit::toggleMarkedForExport(currentId());
}

void TFrameBuildings2::ViewOnlyThisHouse1Click()
{
    OnlyThisHouseUnit::restrictViewToBuilding(currentId(), true);
}

// Restricts the view as the menu entry does, but passes false as the second argument. It goes by
// the current building, not by the row that was clicked.
void TFrameBuildings2::ListingFrameListBoxDblClick()
{
    OnlyThisHouseUnit::restrictViewToBuilding(currentId(), false);
}

// Returning true keeps a key that EdKeyPress has used from reaching the field. Other keys and
// events go on to the base class.
bool TFrameBuildings2::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (EdKeyPress(qobject_cast<QWidget*>(watched), key->key()))
            return true;
    }
    return TFrameMother::eventFilter(watched, event);
}
