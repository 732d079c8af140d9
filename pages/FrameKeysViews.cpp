/*
 * Builds the keys page's list and print menus, wires its buttons, fields and labels, and decides
 * which text the list shows for a key. buildViewMenus makes the actions, and KeysPopupPopup
 * decides what is enabled right before the list's menu opens. Events of the watched fields,
 * labels, splitters and the holders grid meet in eventFilter, which passes them to small handlers.
 * Menu choices and the user's stored setting both go through setListView; the globals below
 * remember which view the store already writes, so it is not given the same formatter twice.
 * buildViewMenus has to run before setListView and KeysPopupPopup, which use its actions
 * unchecked.
 */
#include "foundation/ItemListUnit.h"
#include "foundation/LngUnit.h"
#include "pages/CabInFrameUnit.h"
#include "pages/FrameKeysHoldersLogic.h"
#include "pages/FrameKeysUnit.h"
#include "pages/FrameMotherUnit.h"
#include "pages/ListingFrameUnit.h"
#include "pages/PageWidgets.h"
#include "shell/MouseOverUnit.h"
#include "shell/StringGrid.h"
#include "shell/ToolServices.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "store/MiniDBUnit.h"
#include "store/RunStateUnit.h"
#include "store/UnitMorvek100/DisplayTexts.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "store/UserAuthUnit.h"

#include <QActionGroup>
#include <QComboBox>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QSet>
#include <QSplitter>
#include <QToolButton>
#include <QToolTip>

using FrameKeysUnit::CurrentKeyId;
using FrameKeysUnit::KeysEditMode;

namespace {

constexpr int CabinetPage = shell::pgCabinet;

// The store whose key formatter a keys page last set, its serial (see mainDBSerial) and the view set: another
// store starts with view 0.
const TMiniDB* g_viewStore = nullptr;
uint64_t g_viewSerial = 0;
int g_storeView = 0;

QMenu* newMenu(QWidget* parent, const char* name)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QLatin1String(name));
    return menu;
}

// The two sides of a splitter share a change of its size equally, whatever their sizes, so the list side
// and the record side (and the list above the link tabs) keep growing alike.
void shareGrowth(QSplitter* splitter, const QResizeEvent* event)
{
    // Only the size along the splitter's own direction counts; a change across it leaves before
    // and after equal and ends at the check below.
    const bool horizontal = splitter->orientation() == Qt::Horizontal;
    const int before = horizontal ? event->oldSize().width() : event->oldSize().height();
    const int after = horizontal ? event->size().width() : event->size().height();
    QList<int> sizes = splitter->sizes();
    // A first resize comes with an invalid old size (-1), so there is no growth to share yet.
    // Splitters without exactly two sides, or with both sides at 0, keep Qt's own behaviour.
    if (before <= 0 || after == before || sizes.size() != 2 || sizes[0] + sizes[1] <= 0)
        return;
    // The second side gets the remainder of the halving, so no pixel is lost: growing from 1000 to
    // 1005 with sides 400 and 600 gives 402 and 603. Shrinking by 5 takes 2 and 3. A side never
    // goes below 0.
    const int delta = after - before;
    sizes[0] = std::max(0, sizes[0] + delta / 2);
    sizes[1] = std::max(0, sizes[1] + delta - delta / 2);
    splitter->setSizes(sizes);
}

// Opens the menu at the point of the right click, in place of the control's standard context menu.
// The callback runs before the menu appears, so it can set the items' state for this opening. The
// menu is the connection's context, so the connection ends with it.
void popupFor(QWidget* control, QMenu* menu, const std::function<void()>& before = {})
{
    control->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(control, &QWidget::customContextMenuRequested, menu, [control, menu, before](const QPoint& p) {
        if (before)
            before();
        menu->popup(control->mapToGlobal(p));
    });
}

} // namespace

// Makes the menus and connects the page's controls. The list, the holders grid, the buttons and
// fields, the splitters and the link actions (ReactivateEntry1, CopyLinksMenu, PasteLinksMenu,
// LinkKeysPopup) must exist already, since they are used here without a check.
void TFrameKeys::buildViewMenus()
{
    KeysPopup = newMenu(this, "KeysPopup");
    KeyEd1 = PageWidgets::makeMenuItem(KeysPopup, "KeyEd1", "Eintrag ändern");
    createAsDoor1 = PageWidgets::makeMenuItem(KeysPopup, "createAsDoor1", "gleichnamige Tür erstellen ...");
    DoubleLock1 = PageWidgets::makeMenuItem(KeysPopup, "DoubleLock1", "Doppelverschluss ...");
    KeysPopup->addSeparator();
    ShowDeletedEntries1 = PageWidgets::makeMenuItem(KeysPopup, "ShowDeletedEntries1", "gelöschte Einträge anzeigen");
    ShowDeletedEntries1->setCheckable(true);
    // This action was made elsewhere and is only placed here, as are the two link actions further
    // down; their position in the menu follows from the order of these calls.
    KeysPopup->addAction(ReactivateEntry1);
    Split1 = PageWidgets::makeMenuItem(KeysPopup, "Split1", "Eintrag splitten ...");
    SplitRebook1 = PageWidgets::makeMenuItem(KeysPopup, "SplitRebook1", "Teilmenge umbuchen ...");
    Split1->setVisible(false);
    SplitRebook1->setVisible(false);
    KeysPopup->addSeparator();
    NNewBunch1 = PageWidgets::makeMenuItem(KeysPopup, "NNewBunch1", "neues Schlüsselbund ...");
    ShowOnlyBunches1 = PageWidgets::makeMenuItem(KeysPopup, "ShowOnlyBunches1", "nur Schlüsselbunde anzeigen");
    ShowOnlyBunches1->setCheckable(true);
    KeysPopup->addSeparator();
    KeysPrint1 = PageWidgets::makeMenuItem(KeysPopup, "KeysPrint1", "Liste drucken");
    KeysPopup->addSeparator();
    // The group is exclusive, so checking one view unchecks the other two; setListView only has to
    // check the new one.
    auto* views = new QActionGroup(this);
    ViewKeyKS1 = PageWidgets::makeMenuItem(KeysPopup, "ViewKeyKS1", "Ansicht: Schlüssel und Schließanlage");
    ViewKeyLock1 = PageWidgets::makeMenuItem(KeysPopup, "ViewKeyLock1", "Ansicht: Schlüssel und Schließung");
    ViewKeyArea1 = PageWidgets::makeMenuItem(KeysPopup, "ViewKeyArea1", "Ansicht: Schlüssel und Bereich");
    const QAction* viewItems[] = {ViewKeyKS1, ViewKeyLock1, ViewKeyArea1};
    for (int view = 0; view < 3; ++view) {
        auto* a = const_cast<QAction*>(viewItems[view]);
        a->setCheckable(true);
        views->addAction(a);
        // The loop index is the view number that setListView expects, so the order of viewItems
        // matters. Listening to triggered and not to toggled keeps setListView's own setChecked
        // from calling it again.
        connect(a, &QAction::triggered, this, [this, view] { setListView(view, true, true); });
    }
    KeysPopup->addSeparator();
    EditBarcode1 = PageWidgets::makeMenuItem(KeysPopup, "EditBarcode1", "Barcode bearbeiten ...");
    KeysPopup->addAction(CopyLinksMenu);
    KeysPopup->addAction(PasteLinksMenu);
    KeysPopup->addSeparator();
    Count1 = PageWidgets::makeMenuItem(KeysPopup, "Count1", "Zählung");
    popupFor(ListingFrame->listBox(), KeysPopup, [this] { KeysPopupPopup(); });

    PrintPopup = newMenu(this, "PrintPopup");
    PrintKeyListsMenu = PageWidgets::makeMenuItem(PrintPopup, "PrintKeyListsMenu", "Schlüssel-Liste ...");
    PrintHoldersList = PageWidgets::makeMenuItem(PrintPopup, "PrintHoldersList", "Besitzer-Liste ...");
    PrintEinzelquittungsMenu =
        PageWidgets::makeMenuItem(PrintPopup, "PrintEinzelquittungsMenu", "Einzelquittung (Übergabeprotokoll) ...");

    InventurPopupMenu = newMenu(this, "InventurPopupMenu");
    Inventur1 = PageWidgets::makeMenuItem(InventurPopupMenu, "Inventur1", "Inventur (verfügbare Anzahl) ...");
    popupFor(KeyInventoryEd, InventurPopupMenu, [this] { InventurPopupMenuPopup(); });
    connect(Inventur1, &QAction::triggered, this, [this] { Inventur1Click(); });
    connect(createAsDoor1, &QAction::triggered, this, [this] { createAsDoor1Click(); });

    // The bunch list's popup is made with the key links; printing a bunch's keys joins it hidden.
    PrintKeysInBunch1 = PageWidgets::makeMenuItem(LinkKeysPopup, "PrintKeysInBunch1", "Drucken");
    PrintKeysInBunch1->setVisible(false);

    const struct
    {
        QWidget* control;
        const char* hint;
    } hints[] = {{KeyNewBtn, "Neuen Schlüssel anlegen"},
                 {KeyEdBtn, "Bearbeiten"},
                 {KeyPrintBtn, "Liste drucken ..."},
                 {KeyHistoryBtn, "Logdatei ansehen"},
                 {KeyTransferBtn, "Schlüssel ausgeben"},
                 {KeyStampBtn, "Schlüssel-Exemplare mit laufender Nummer"},
                 {OwnerSeekEd, "Name oder Kennung suchen"},
                 {LockNrEd, "Schließungsnummer"},
                 {KeyCutEd, "Einschnitte"}};
    for (const auto& h : hints)
        h.control->setToolTip(QString::fromUtf8(h.hint));

    connect(KeyEd1, &QAction::triggered, this, [this] { startEdit(); });
    connect(DoubleLock1, &QAction::triggered, this, [this] {
        // The right is asked again at the click, for the key shown at that moment; the enabled
        // state dates from when the menu was opened.
        if (CurrentKeyId != 0 && !UserAuthUnit::CurrentUserAuth().isDeniedFor(UserCanEditKeys, CurrentKeyId, false))
            shell::toolServices().showDoubleLock(CurrentKeyId);
    });
    connect(ShowDeletedEntries1, &QAction::triggered, this, [this](bool checked) {
        // The flag has to be set before the list is filled again, as the refill is what brings the
        // inactive entries in or drops them.
        ListingFrame->logic().showInactive = checked;
        ListingFrame->fillList();
    });
    connect(ShowOnlyBunches1, &QAction::triggered, this, [this](bool checked) {
        // The hook asks for the main store at every call and captures nothing, so it holds no
        // pointer to a store that may be replaced. Without a store it accepts no entry. Unchecking
        // removes the hook, and either way the list is refilled.
        if (checked)
            ListingFrame->filterHook2 = [](int64_t id) {
                TMiniDB* db = UnitMorvek100::mainDB();
                return db && db->getClass(id) == KeysLogic::BunchClass;
            };
        else
            ListingFrame->filterHook2 = nullptr;
        ListingFrame->fillList();
    });
    connect(NNewBunch1, &QAction::triggered, this, [this] { newRecordWith(KeysLogic::BunchClass, {}, 0, 0); });
    connect(EditBarcode1, &QAction::triggered, this, [this] {
        if (CurrentKeyId != 0 && !UserAuthUnit::CurrentUserAuth().isDeniedFor(UserCanEditKeys, CurrentKeyId, false))
            shell::toolServices().showBarcodeWindow(CurrentKeyId);
    });
    connect(PrintEinzelquittungsMenu, &QAction::triggered, this, [this] { PrintEinzelquittungsMenuClick(); });
    connect(KeysPrint1, &QAction::triggered, this, [this] { printKeyLists(false); });
    connect(KeyHistoryBtn, &QToolButton::clicked, this, [this] { KeyHistoryBtnClick(); });
    connect(KeyPrintBtn, &QToolButton::clicked, this, [this] { KeyPrintBtnClick(); });
    // The signal activated comes only from a choice by the user, so filling or setting the combo
    // from code does not trigger this. Picking a real system (id not 0) proposes the key type from
    // the name, as leaving the name field does.
    connect(KeyKeysystemCombo, &QComboBox::activated, this, [this] {
        if (ListingFrameUnit::comboId(KeyKeysystemCombo) != 0)
            KeyNameEdExit();
    });
    connect(ListingFrame, &TListingFrame::recordClicked, this, [this] {
        const bool current = CurrentKeyId != 0 && ListingFrame->selectedId() != 0;
        KeyEd1->setEnabled(current);
        OwnersGrid->viewport()->update();
    });

    // These controls report to eventFilter: the line edits for typing in browse mode, the name
    // field also for losing focus, and the two labels and the area combo for mouse presses.
    for (QWidget* w : std::initializer_list<QWidget*>{KeyNameEd, KeyName2Ed, LockNrEd, KeyCutEd, KeyInventoryEd,
                                                      KeyTotalEd, MinStockEd, KeyKeysystemCombo, KeyTypeCombo,
                                                      KeyRemMemo, AreaCombo, LockLabel, CabLabel})
        w->installEventFilter(this);
    // Only splitters that exist now are found; one added to the page later would not share its
    // growth equally.
    for (QSplitter* splitter : findChildren<QSplitter*>())
        splitter->installEventFilter(this);
    for (QLabel* link : {LockLabel, CabLabel}) {
        link->setCursor(Qt::PointingHandCursor);
        MouseEvents().addEnterLeave(link, &TMouseEventsControls::linkEnter, &TMouseEventsControls::linkLeave);
        // Called once by hand so that the labels start in the look they have without the mouse
        // over them.
        TMouseEventsControls::linkLeave(link);
    }
}

// Sees the watched controls' events before they do. Only a refused key press is swallowed by
// returning true; everything else goes on to the base class and then to the control itself.
bool TFrameKeys::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        // In browse mode a read-only field would ignore typing without a word, so the user is told
        // that the page is not in edit mode. Keys that isTypingKey does not count as typing pass
        // through.
        if (auto* edit = qobject_cast<QLineEdit*>(watched);
            edit && KeysEditMode == 0 && edit->isReadOnly() &&
            KeysHolders::isTypingKey(static_cast<QKeyEvent*>(event)->text())) {
            UnitMorvek100Win::showNotInEditModeMessage();
            return true;
        }
        break;
    case QEvent::FocusOut:
        if (watched == KeyNameEd)
            KeyNameEdExit();
        QToolTip::hideText();
        break;
    case QEvent::MouseButtonPress:
        // The filter runs before the combo handles the press, so the list of areas is fresh by the
        // time it drops down.
        if (watched == LockLabel)
            LockLabelClick();
        else if (watched == CabLabel)
            CabLabelClick();
        else if (watched == AreaCombo)
            AreaComboDropDown();
        break;
    case QEvent::Resize:
        if (auto* splitter = qobject_cast<QSplitter*>(watched))
            shareGrowth(splitter, static_cast<QResizeEvent*>(event));
        else if (watched == OwnersGrid->viewport())
            fitHolderColumn();
        break;
    case QEvent::MouseMove:
        if (watched == OwnersGrid->viewport()) {
            // The remark of the row under the mouse becomes the grid's hint.
            const QPoint pos =
                OwnersGrid->viewport()->mapTo(OwnersGrid, static_cast<QMouseEvent*>(event)->position().toPoint());
            int col = 0, row = 0;
            // Outside any cell the row becomes -1, which counts as a row of its own and so clears
            // the hint.
            if (!OwnersGrid->cellAt(pos, col, row))
                row = -1;
            // The hint is changed only when the mouse enters another row, not on every move.
            // LastHintRow starts at INT_MAX, so the first move always sets it.
            if (row != LastHintRow) {
                LastHintRow = row;
                // Row 0 is the heading and has no remark; the remark stands in column 5, which
                // needs at least six columns.
                const bool data = row >= 1 && OwnersGrid->colCount() > 5;
                OwnersGrid->setToolTip(data ? OwnersGrid->cell(5, row).trimmed() : QString());
                // Takes away the hint still on screen for the row just left.
                QToolTip::hideText();
            }
        }
        break;
    default:
        break;
    }
    return QFrame::eventFilter(watched, event);
}

// Switches the key texts to the given view; a number outside 0 to 2 becomes 0. The menu mark and
// the search option are set even without a store, but ListView then stays as it was.
void TFrameKeys::setListView(int view, bool store, bool refresh)
{
    if (view < 0 || view > 2)
        view = 0;
    const QAction* items[] = {ViewKeyKS1, ViewKeyLock1, ViewKeyArea1};
    const_cast<QAction*>(items[view])->setChecked(true);
    // A locking number or an area can be searched for only when the search looks past the name.
    ListingFrame->listOption = view != 0;
    TMiniDB* db = UnitMorvek100::mainDB();
    if (!db)
        return;
    // The serial is compared besides the pointer because a new store can lie at the address of a
    // former one.
    const bool written = g_viewStore == db && g_viewSerial == UnitMorvek100::mainDBSerial() && g_storeView == view;
    // With nothing to change, the stored setting is left alone too. If the store writes the view
    // but this page has another ListView, the code goes on and only brings the page and, if asked,
    // the setting into line.
    if (written && ListView == view)
        return;
    ListView = view;
    // Setting the formatter again would make every key's text anew: only a store that does not write the view
    // yet gets it.
    if (!written) {
        UnitMorvek100::registerKeyFormatter(*db, view);
        // Noted before the refresh, so that a setListView call made during it would find the view
        // already written and not register the formatter again.
        g_viewStore = db;
        g_viewSerial = UnitMorvek100::mainDBSerial();
        g_storeView = view;
        if (refresh)
            FrameMotherUnit::refreshAllPages(this);
    }
    // The setting belongs to the logged-in user, so it is not written while nobody is logged in
    // (id 0). applyStoredListView reads it back under the same name.
    if (const int64_t user = RunStateUnit::runState().LoggedUserId; store && user != 0)
        db->setIniValueLocked(user, "KeyName", QByteArray::number(view), true);
}

// Brings back the user's view, or view 0 without a store. The value comes from the settings, so it
// is not stored again, and no refresh of the pages is asked for.
void TFrameKeys::applyStoredListView()
{
    TMiniDB* db = UnitMorvek100::mainDB();
    const int view = db ? KeysHolders::storedListView(db->getUserIniValue("KeyName")) : 0;
    setListView(view, false, false);
}

std::unique_ptr<TItemList> TFrameKeys::getListedKeys() const
{
    return ListingFrame->getListedIds();
}

// Sets the items' state just before the menu opens. The list's selection and the record shown are
// separate values, and an item that changes the key shown needs both to be set.
void TFrameKeys::KeysPopupPopup()
{
    TMiniDB* db = UnitMorvek100::mainDB();
    const int64_t selected = ListingFrame->selectedId();
    // Each item is offered by the check its command makes: editing the key, a new door or bunch under the right
    // to make one, the barcode and the double locks under the right to change the key.
    KeyEd1->setEnabled(selected != 0 && FrameMotherUnit::offersRight(UserCanEditKeys, CurrentKeyId));
    const bool changesKey =
        selected != 0 && CurrentKeyId != 0 && FrameMotherUnit::offersRight(UserCanEditKeys, CurrentKeyId);
    // The door made of the key's name links the key: a change of the key too.
    createAsDoor1->setEnabled(changesKey && FrameMotherUnit::offersRight(UserCanEditDoors, 0));
    EditBarcode1->setEnabled(changesKey);
    DoubleLock1->setEnabled(changesKey);
    // Links can't be pasted onto the key they were copied from: with key 12 copied, the item is
    // off while 12 is shown and on for 15.
    PasteLinksMenu->setEnabled(changesKey && CopiedLinksKeyId != 0 && CopiedLinksKeyId != CurrentKeyId);
    NNewBunch1->setEnabled(FrameMotherUnit::offersRight(UserCanEditKeys, 0));
    Split1->setEnabled(selected != 0 && db && db->getClass(selected) == KeysLogic::KeyClass);
    ReactivateEntry1->setEnabled(selected != 0 && db && !db->isActive(selected) &&
                                 FrameMotherUnit::offersRight(UserCanEditKeys, CurrentKeyId));
    KeysPrint1->setEnabled(ListingFrame->count() > 0 && FrameMotherUnit::offersRight(UserCanPrint, 0));
    Count1->setText(UnitMorvek100::listCountText(ListingFrame->count()));
}

// Proposes a key type from the name, only while editing and only as long as the type is still at
// index 0, so a type already chosen is never replaced. The result must be an index the combo has:
// with five items, 4 is set and 5 is ignored.
void TFrameKeys::KeyNameEdExit()
{
    if (KeysEditMode == 0 || KeyTypeCombo->currentIndex() > 0)
        return;
    const int type = KeysHolders::keyTypeFromName(KeyNameEd->text());
    if (type > 0 && type < KeyTypeCombo->count())
        KeyTypeCombo->setCurrentIndex(type);
}

void TFrameKeys::KeyHistoryBtnClick()
{
    UnitMorvek100Win::showHistoryOf(KeysLogic::KeyClass, CurrentKeyId, KeyNameEd->text());
}

void TFrameKeys::KeyPrintBtnClick()
{
    // Open edits are checked first; if they stop the command, the print right is not asked at all.
    if (!FrameMotherUnit::checkOpenEdits() && !UserAuthUnit::CurrentUserAuth().isDenied(UserCanPrint))
        PrintPopup->popup(QCursor::pos());
}

void TFrameKeys::CabLabelClick()
{
    // The cabinet is made the current record before the page changes. Without one the cabinet page
    // still comes up, provided the switch hook is set.
    if (const int64_t cabinet = CabInFrame->getCurrentCabinet(); cabinet != 0)
        UnitMorvek100Win::gotoRecord(cabinet, false);
    if (UnitMorvek100Win::OnSwitchToPage)
        UnitMorvek100Win::OnSwitchToPage(CabinetPage, false);
}

void TFrameKeys::LockLabelClick()
{
    const int64_t system = ListingFrameUnit::comboId(KeyKeysystemCombo);
    const QString number = LockNrEd->text().trimmed();
    // The number is passed in quotation marks, so 12 becomes "12"; an empty field passes an empty
    // string and not a pair of quotation marks.
    shell::toolServices().showKeyStockFor(system,
                                          number.isEmpty() ? QString() : QLatin1Char('"') + number + QLatin1Char('"'));
}

// Fills the combo with the different areas of all active keys, read anew from the store at every
// press. Without a store the present list stays.
void TFrameKeys::AreaComboDropDown()
{
    TMiniDB* db = UnitMorvek100::mainDB();
    if (!db)
        return;
    const QString typed = AreaCombo->currentText();
    QSet<QString> seen;
    QStringList areas;
    TItemList keys;
    db->getActiveIdsOfClass(KeysLogic::KeyClass, &keys);
    for (int64_t id : keys.ids()) {
        const QString area = QString::fromUtf8(db->peekValue(id, "area")).trimmed();
        // Areas are compared with their case, so "Nord" and "nord" both stay in the list; the
        // sorting ignores case and puts them next to each other.
        if (!area.isEmpty() && !seen.contains(area)) {
            seen.insert(area);
            areas << area;
        }
    }
    areas.sort(Qt::CaseInsensitive);
    AreaCombo->clear();
    AreaCombo->addItems(areas);
    // Clearing and refilling the combo changes its edit text, so what the user had entered is put
    // back, even when no key has that area yet.
    AreaCombo->setEditText(typed);
}
