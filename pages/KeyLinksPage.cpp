/*
 * Fills the link sheets of the keys page (doors, groups, cylinders and the keys on a bunch) and
 * handles their menus and edit buttons. showLinkSheets hands the frames their record and then
 * takes the key or the bunch branch by the stored class; the fill methods read the shared
 * CurrentKeyId instead of taking an id. An edit starts in linkEdBtnClick and is written later by
 * saveLinks. Copying only remembers a key id, so a paste takes the links which the source has at
 * that moment.
 */
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "pages/FrameKeysUnit.h"
#include "pages/FrameMotherUnit.h"
#include "pages/KeyLinks.h"
#include "pages/LinkingFrameUnit.h"
#include "pages/ListingFrameUnit.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "store/MandantUnitRelations.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/UnitMorvek100/LockingSystems.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Vocabulary.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QTabWidget>

using FrameKeysUnit::CurrentKeyId;
using FrameKeysUnit::KeysEditMode;

namespace {

using KeysLogic::BunchClass;
using KeysLogic::KeyClass;
constexpr int GeneralMasterKeyType = 5;
constexpr int64_t BuildingsOwnSystem = 1001;

void setListEntries(TLinkingFrame* frame, const std::vector<TListEntry>& entries)
{
    UnitMorvek100Win::TListEntries listed;
    listed.reserve(static_cast<qsizetype>(entries.size()));
    for (const TListEntry& e : entries)
        listed.append({e.text, e.id});
    // The new entries replace the list's former ones as a whole, so an empty vector clears the
    // sheet.
    frame->Listbox->recordModel()->setEntries(std::move(listed));
}

} // namespace

void TFrameKeys::setupKeyLinks()
{
    GhsDoorsDetailedCheck = new QCheckBox(QStringLiteral("GHS ausführlich"), LinkDoorsFrame->TopPanel);
    GhsDoorsDetailedCheck->setObjectName(QStringLiteral("GhsDoorsDetailedCheck"));
    GhsDoorsDetailedCheck->hide();
    // Columns 0 and 1 of the panel's first row hold the frame's title and search box, so the check
    // box goes into column 2.
    if (auto* grid = qobject_cast<QGridLayout*>(LinkDoorsFrame->TopPanel->layout()))
        grid->addWidget(GhsDoorsDetailedCheck, 0, 2, Qt::AlignRight);
    // clicked comes from the user's click and not from setChecked, so code may set the box without
    // refilling the doors.
    connect(GhsDoorsDetailedCheck, &QCheckBox::clicked, this, [this] { fillLinkedDoors(); });

    const auto action = [this](QObject* parent, const char* name, const char* caption) {
        auto* a = new QAction(QString::fromUtf8(caption), parent);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    CopyLinksMenu = action(this, "CopyLinksMenu", "Schließ-Verknüpfungen kopieren");
    PasteLinksMenu = action(this, "PasteLinksMenu", "Schließ-Verknüpfungen einfügen");
    // Nothing has been copied yet; CopyLinksMenuClick enables the entry once there is a source
    // key.
    PasteLinksMenu->setEnabled(false);
    ReactivateEntry1 = action(this, "ReactivateEntry1", "gelöschten Eintrag reaktivieren");
    connect(CopyLinksMenu, &QAction::triggered, this, [this] { CopyLinksMenuClick(); });
    connect(PasteLinksMenu, &QAction::triggered, this, [this] { PasteLinksMenuClick(); });
    connect(ReactivateEntry1, &QAction::triggered, this, [this] { ReactivateEntry1Click(); });

    LinkKeysListBox->setItemDelegate(new TTabbedItemDelegate(LinkKeysListBox));
    LinkKeysPopup = new QMenu(LinkKeysListBox);
    LinkKeysPopup->setObjectName(QStringLiteral("LinkKeysPopup"));
    ShowLinkedKey1 = LinkKeysPopup->addAction(QStringLiteral("Schlüssel anzeigen"));
    ShowLinkedKey1->setObjectName(QStringLiteral("ShowLinkedKey1"));
    RemoveKeyFromBunch1 = LinkKeysPopup->addAction(QStringLiteral("Schlüssel vom Bund entfernen"));
    RemoveKeyFromBunch1->setObjectName(QStringLiteral("RemoveKeyFromBunch1"));
    connect(ShowLinkedKey1, &QAction::triggered, this, [this] { LinkKeysListBoxDblClick(); });
    connect(RemoveKeyFromBunch1, &QAction::triggered, this, [this] { RemoveKeyFromBunch1Click(); });
    connect(LinkKeysListBox, &QListWidget::itemDoubleClicked, this, [this] { LinkKeysListBoxDblClick(); });
    LinkKeysListBox->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(LinkKeysListBox, &QListWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // A right click selects the item under the mouse, or nothing.
        LinkKeysListBox->setCurrentItem(LinkKeysListBox->itemAt(pos));
        LinkKeysPopupPopup();
        LinkKeysPopup->popup(LinkKeysListBox->viewport()->mapToGlobal(pos));
    });
}

void TFrameKeys::showLinkSheets(int64_t id, int64_t system)
{
    // The frames need their record before any fill, since showLinks reads it from them. Doors get
    // system 0 while groups and cylinders get the key's system. The fill methods below go by
    // CurrentKeyId, so it has to name the same record as id.
    LinkDoorsFrame->setRecord(id, 0);
    LinkGroupsFrame->setRecord(id, system);
    LinkCylsFrame->setRecord(id, system);
    TMiniDB* db = UnitMorvek100::mainDB();
    const bool bunch = db && id != 0 && db->getClass(id) == BunchClass;
    fillLinkedDoors();
    if (bunch) {
        fillBunchCylinders();
        fillBunchGroups();
    } else {
        // A key's cylinders are its own stored links, which the frame can load itself. A bunch's
        // come from related records and are therefore collected outside the frame.
        LinkCylsFrame->showLinks();
        fillKeyGroups();
    }
    fillBunchKeys();
}

void TFrameKeys::fillLinkedDoors()
{
    TMiniDB* db = UnitMorvek100::mainDB();
    if (!db)
        return;
    // A value other than 0 means that the key stands for a whole locking system; the sheet then
    // shows one line naming it, unless the detailed list is asked for.
    const int32_t system = CurrentKeyId != 0 ? MandantUnit::masterKeySystem(CurrentKeyId) : 0;
    GhsDoorsDetailedCheck->setVisible(system != 0);
    if (system != 0) {
        LinkDoorsFrame->markTitleChanged(false);
        if (!GhsDoorsDetailedCheck->isChecked()) {
            // The line carries id 0, which gotoSelected ignores, so a double click on it goes
            // nowhere.
            setListEntries(
                LinkDoorsFrame,
                {{UnitMorvek100::getText(19) + QLatin1Char(' ') + UnitMorvek100::getLockingSystemName(system), 0}});
            return;
        }
    }
    setListEntries(LinkDoorsFrame,
                   CurrentKeyId != 0 ? KeyLinksLogic::lockedDoors(*db, CurrentKeyId) : std::vector<TListEntry>{});
    // The mark tells of the key's own door links. A key that reaches doors only through its groups
    // or cylinders fills the list but leaves the tab unmarked.
    if (system == 0)
        LinkDoorsFrame->markTitleChanged(CurrentKeyId != 0 && db->hasLinks(CurrentKeyId, RecordClass::Door));
}

void TFrameKeys::fillKeyGroups()
{
    TMiniDB* db = UnitMorvek100::mainDB();
    if (!db)
        return;
    std::vector<TListEntry> groups = KeyLinksLogic::keyGroups(*db, CurrentKeyId);
    const bool any = !groups.empty();
    setListEntries(LinkGroupsFrame, std::move(groups));
    LinkGroupsFrame->markTitleChanged(any);
}

void TFrameKeys::fillBunchGroups()
{
    if (TMiniDB* db = UnitMorvek100::mainDB()) {
        setListEntries(LinkGroupsFrame, KeyLinksLogic::bunchGroups(*db, CurrentKeyId));
        // These groups belong to the related records and are not links of the bunch itself, so the
        // tab gets no mark.
        LinkGroupsFrame->markTitleChanged(false);
    }
}

void TFrameKeys::fillBunchCylinders()
{
    if (TMiniDB* db = UnitMorvek100::mainDB()) {
        setListEntries(LinkCylsFrame, KeyLinksLogic::bunchCylinders(*db, CurrentKeyId));
        LinkCylsFrame->markTitleChanged(false);
    }
}

void TFrameKeys::fillBunchKeys()
{
    // Cleared before the early return, so that changing from a bunch to a plain key does not leave
    // the bunch's keys standing.
    LinkKeysListBox->clear();
    TMiniDB* db = UnitMorvek100::mainDB();
    if (!db || CurrentKeyId == 0 || db->getClass(CurrentKeyId) != BunchClass)
        return;
    for (const TListEntry& e : KeyLinksLogic::bunchKeys(*db, CurrentKeyId)) {
        auto* item = new QListWidgetItem(e.text, LinkKeysListBox);
        // showKeyOfBunch reads the key's id back from this role; the item's text alone would not
        // identify the key.
        item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(e.id));
    }
}

bool TFrameKeys::saveLinks(int64_t id)
{
    return m_links.saveLinks(id, KeyClass);
}

void TFrameKeys::linkEdBtnClick(TLinkingFrame* frame)
{
    if (!UnitMorvek100Win::isFreeOfOtherLocks())
        return;
    // The check lists are filtered by the locking system read next, so the choice is held fixed
    // while links are edited.
    KeyKeysystemCombo->setEnabled(false);
    int64_t system = ListingFrameUnit::comboId(KeyKeysystemCombo);
    // Without a chosen system the key is treated as one of system 1001, so the groups and
    // cylinders on offer are still limited to a system.
    if (system == 0)
        system = BuildingsOwnSystem;
    LinkDoorsFrame->setRecord(CurrentKeyId, 0);
    LinkGroupsFrame->setRecord(CurrentKeyId, system);
    LinkCylsFrame->setRecord(CurrentKeyId, system);
    // Returning before setEditState leaves the sheet's check list hidden, so a later saveLinks
    // writes nothing for it.
    if (KeyTypeCombo->currentIndex() == GeneralMasterKeyType) {
        MsgDlgUnit::showInfo(FrameKeysUnit::getText(16));
        return;
    }
    // Has to come before the fill: fillCheckList reads the search text, which is cleared here, and
    // uses the building filter only if its combo has been shown.
    frame->setEditState();
    if (KeysEditMode == 2) {
        // A record being entered has no stored links: the check list starts from what was preset.
        frame->CheckListBox->show();
        // startEdit would empty the working list and lose the preset links, so the check list is
        // filled from that list directly.
        frame->fillCheckList();
    } else {
        frame->startEdit(0);
    }
}

void TFrameKeys::CopyLinksMenuClick()
{
    // The former copy is dropped first. If this key has no links, pasting stays disabled instead
    // of using the key copied before.
    CopiedLinksKeyId = 0;
    PasteLinksMenu->setEnabled(false);
    TMiniDB* db = UnitMorvek100::mainDB();
    if (CurrentKeyId == 0 || !db)
        return;
    if (!KeyLinksLogic::hasLockingLinks(*db, CurrentKeyId)) {
        MsgDlgUnit::showError(LngUnit::translateGerman("Der Schlüssel hat keine Verknüpfungen."));
        return;
    }
    CopiedLinksKeyId = CurrentKeyId;
    PasteLinksMenu->setEnabled(true);
}

void TFrameKeys::PasteLinksMenuClick()
{
    if (FrameMotherUnit::checkOpenEdits() || CopiedLinksKeyId == 0 || CurrentKeyId == 0 ||
        CopiedLinksKeyId == CurrentKeyId)
        return;
    if (KeysEditMode != 0) {
        MsgDlgUnit::showError(LngUnit::translateGerman("Beenden Sie zuerst die Eingabe."));
        return;
    }
    // The pasted links change the key as its edit does.
    TItemList pastedInto;
    pastedInto.add(CurrentKeyId);
    if (UserAuthUnit::CurrentUserAuth().isDeniedToChangeEach(pastedInto))
        return;
    TMiniDB* db = UnitMorvek100::mainDB();
    // Keys of two locking systems share no links (the store keeps the same rule); every other refusal is told
    // where it happens.
    const bool systemsDiffer = !db || KeyLinksLogic::lockingSystemsDiffer(*db, CopiedLinksKeyId, CurrentKeyId);
    // A missing store counts as differing systems, so the short circuit keeps db from being used
    // when it is null.
    const bool merged = !systemsDiffer && db->mergeKeyInto(CopiedLinksKeyId, CurrentKeyId, UserCanEditKeys);
    // The page is reloaded whatever the outcome, and before the message, so the user reads it over
    // the links as they are stored now.
    showRecord(CurrentKeyId);
    if (systemsDiffer)
        MsgDlgUnit::showError(LngUnit::translateGerman("Konnte nicht kopiert werden."));
    if (!merged)
        return;
    // A successful paste uses up the copy, and pasting into a second key needs a new one. After a
    // refusal the source stays remembered, so another target can be tried.
    CopiedLinksKeyId = 0;
    PasteLinksMenu->setEnabled(false);
}

void TFrameKeys::showKeyOfBunch(int action)
{
    QListWidgetItem* item = LinkKeysListBox->currentItem();
    if (!item)
        return;
    // A copy taken before the call still names the bunch even if the selection changes
    // CurrentKeyId.
    const int64_t bunch = CurrentKeyId;
    selectPossession(item->data(Qt::UserRole).toLongLong(), bunch, {}, {}, action);
}

void TFrameKeys::LinkKeysListBoxDblClick()
{
    showKeyOfBunch(0);
}

void TFrameKeys::RemoveKeyFromBunch1Click()
{
    // With exactly one entry of that key on the bunch its return is prepared on the transfer page.
    showKeyOfBunch(3);
}

void TFrameKeys::LinkKeysPopupPopup()
{
    // A right click on empty space has cleared the current item just before this, which disables
    // both entries.
    const bool selected = LinkKeysListBox->currentItem() != nullptr;
    ShowLinkedKey1->setEnabled(selected);
    RemoveKeyFromBunch1->setEnabled(selected);
}
