/*
 * Edits a group's name, locking system and remark, with link sheets for its subgroups, cylinders
 * and keys. Showing a record hands its id and system to the sheets, which then load their links.
 * Starting an edit or a new group puts the sheets into page editing, and editing one sheet needs a
 * chosen system, which is then held fixed. Saving gathers the fields, lets saveGroup call back for
 * the links, and leaves editing once the result is accepted.
 */
#include "pages/FrameGroupsUnit.h"

#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "pages/FrameKeysUnit.h"
#include "pages/LinkingFrameUnit.h"
#include "pages/ListingFrameUnit.h"
#include "pages/PageWidgets.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "shell/UnitMorvek100Win/RecordLists.h"
#include "store/MiniDBUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UnitMorvek100Win/StandardMessages.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolButton>

using namespace GroupsLogic;
using namespace PageWidgets;

namespace FrameGroupsUnit {

QString getText(int number)
{
    // Static, so the section is set up on the first call and reused afterwards. The numbers are
    // the keys callers pass, here and in saveGroup, and they have gaps: a new text needs a number
    // of its own, not the next position.
    static const TMLStringList* section = PageTexts::newSectionTexts({
        {0, "FrameGroups"},
        {1, "Diese Gruppe wurde zwischenzeitlich gelöscht#13#und kann nicht mehr bearbeitet werden."},
        {2, "Es gibt bereits eine Gruppe mit diesem Namen."},
        {3, "Es kann keine neue Gruppe angelegt werden."},
        {6, "Bitte wählen Sie zunächst eine Schließanlage für diese Gruppe."},
    });
    return PageTexts::sectionText(section, number);
}

} // namespace FrameGroupsUnit

using FrameGroupsUnit::getText;

namespace {

// The result may be null, so callers check it before use.
TMiniDB* store()
{
    return UnitMorvek100::mainDB();
}

// Filled by position in the constructor, so the order of the fields matters: five of the six are
// plain strings, and the compiler would accept two of them swapped. The texts are UTF-8 and are
// converted in makeLinkSheet.
struct TLinkSheet
{
    const char* name;
    const char* caption;
    int linkClass;
    const char* hint;
    const char* listHint;
    const char* gotoText;
};

TLinkingFrame* makeLinkSheet(QTabWidget* tabs, const TLinkSheet& s)
{
    TLinkingFrame* frame = LinkingFrameUnit::addLinkSheet(tabs, s.name, QString::fromUtf8(s.caption), s.linkClass);
    frame->TitleLabel->setToolTip(QString::fromUtf8(s.hint));
    frame->Listbox->setToolTip(QString::fromUtf8(s.listHint));
    frame->Goto1->setText(QString::fromUtf8(s.gotoText));
    return frame;
}

} // namespace

// Builds the widgets first, then the link sheets, then the list settings. The closing
// setBrowseState comes last because it reaches into these widgets; called from a constructor, it
// runs this class's own version.
TFrameGroups::TFrameGroups(QWidget* parent) : TFrameMother(parent, GroupClass, UserCanEditSystems)
{
    setObjectName(QStringLiteral("FrameGroups"));
    QGridLayout* grid = makeEditorGrid();
    StaticText1 = makeLabel(EdContent, "StaticText1", QStringLiteral(" Gruppe:"));
    StaticText1->setToolTip(QStringLiteral("Bezeichnung"));
    StaticText3 = makeLabel(EdContent, "StaticText3", QString::fromUtf8(" Schließanlage:"));
    StaticText2 = makeLabel(EdContent, "StaticText2", QStringLiteral(" Bemerkung:"));
    NameEd = makeEdit(EdContent, "NameEd");
    KeysystemCombo = new QComboBox(EdContent);
    KeysystemCombo->setObjectName(QStringLiteral("KeysystemCombo"));
    RemMemo = new QPlainTextEdit(EdContent);
    RemMemo->setObjectName(QStringLiteral("RemMemo"));
    RemMemo->setMaximumHeight(80);
    grid->addWidget(StaticText1, 0, 0);
    grid->addWidget(NameEd, 0, 1);
    grid->addWidget(StaticText3, 1, 0);
    grid->addWidget(KeysystemCombo, 1, 1);
    grid->addWidget(StaticText2, 2, 0, Qt::AlignTop);
    grid->addWidget(RemMemo, 2, 1);
    grid->setColumnStretch(1, 1);
    addEditorFields({KeysystemCombo, RemMemo});

    LinkPageControl = new QTabWidget(EdPanel->parentWidget());
    LinkPageControl->setObjectName(QStringLiteral("LinkPageControl"));
    LinkSubgroupsFrame = makeLinkSheet(
        LinkPageControl, {"LinkSubgroupsFrame", "Untergruppen", GroupClass, "ohne die Untergruppen der Untergruppen",
                          "Doppelklick zeigt die markierte Gruppe", "zur Gruppe wechseln"});
    // Both ends of a subgroup link are groups, so the record class alone cannot tell the upper
    // group from the lower one. The cylinder and key sheets link different classes and leave this
    // unset.
    LinkSubgroupsFrame->logic().oneWay = true;
    LinkCylsFrame =
        makeLinkSheet(LinkPageControl, {"LinkCylsFrame", "Zylinder", CylinderClass, "ohne Zylinder von Untergruppen",
                                        "Doppelklick zeigt den markierten Zylinder", "zum Zylinder wechseln"});
    addBelowEditor(LinkPageControl);

    KeysPageControl = new QTabWidget(this);
    KeysPageControl->setObjectName(QStringLiteral("KeysPageControl"));
    LinkKeysFrame = makeLinkSheet(KeysPageControl,
                                  {"LinkKeysFrame", "Gruppenschlüssel", KeyClass, "ohne Schlüssel aus Untergruppen",
                                   "Doppelklick zeigt den markierten Schlüssel", "zum Schlüssel wechseln"});
    addBelowList(KeysPageControl, 1, 1, 1);
    // The sheets must exist before they are collected here, since the later loops over m_links
    // reach just the frames listed. One handler serves all three and is told which frame's button
    // was clicked.
    m_links = {LinkSubgroupsFrame, LinkCylsFrame, LinkKeysFrame};
    m_links.connectEdit(this, [this](TLinkingFrame* f) { linkEdBtnClick(f); });

    NewBtn->setToolTip(QStringLiteral("Neue Gruppe anlegen"));
    ListingFrame->setRecordClasses(GroupClass, 0, 0, 0);
    ListingFrame->sysCombo()->setVisible(true);
    setBrowseState();
}

TFrameGroups::~TFrameGroups() = default;

QComboBox* TFrameGroups::systemFilterCombo()
{
    return ListingFrame->sysCombo();
}

// Fills the system combo before any record is shown, so that showRecord finds the entries it
// selects by id.
void TFrameGroups::setupPage()
{
    setListHead("Schließgruppen");
    LinkPageControl->setCurrentIndex(0);
    UnitMorvek100Win::fillKeySystemFilterCombo(KeysystemCombo, true);
    setBrowseState();
    translateTexts();
}

// The tab numbers follow the order in which the constructor added the sheets: subgroups 0,
// cylinders 1. Changing that order means changing these calls and tabWithLinks as well.
void TFrameGroups::translateTexts()
{
    StaticText3->setText(QLatin1Char(' ') + UnitMorvek100::getLockingSystemLabel().text);
    LinkPageControl->setTabText(0, LngUnit::translateGerman("Untergruppen"));
    LinkPageControl->setTabText(1, UnitMorvek100::getCylindersCaption().text);
    KeysPageControl->setTabText(0, LngUnit::translateGerman("Gruppenschlüssel"));
    LinkSubgroupsFrame->TitleLabel->setText(LngUnit::translateGerman("direkt untergeordnete Gruppen"));
    LinkCylsFrame->TitleLabel->setText(LngUnit::translateGerman("direkt zugehörige Zylinder"));
    LinkKeysFrame->TitleLabel->setText(LngUnit::translateGerman("Schlüssel, der diese gesamte Gruppe schließt"));
}

void TFrameGroups::setBrowseState(int kind)
{
    TFrameMother::setBrowseState(kind);
    ListingFrame->seekCombo()->setEnabled(true);
}

// Counterpart of setBrowseState: the list's seek combo is locked while a group is edited and
// released on the way back.
void TFrameGroups::setEditState()
{
    TFrameMother::setEditState();
    ListingFrame->seekCombo()->setEnabled(false);
}

// Reads currentId() at the time of the call, so the base class must have switched, cleared or
// begun the record beforehand. A systemId of 0 means that no system is chosen.
void TFrameGroups::setLinkContext(int64_t systemId)
{
    for (TLinkingFrame* f : m_links.frames())
        f->setRecord(currentId(), systemId);
}

void TFrameGroups::clearRecord()
{
    TFrameMother::clearRecord();
    RemMemo->clear();
    {
        // The reset is the page's own doing, so the combo's change signals are held back for it.
        const QSignalBlocker blocker(KeysystemCombo);
        KeysystemCombo->setCurrentIndex(0);
    }
    setLinkContext(0);
    m_links.clear();
}

void TFrameGroups::showRecord(int64_t id)
{
    TMiniDB* db = store();
    // Without a store, an id or a stored name the page keeps what it was showing, as nothing has
    // been changed yet.
    if (!db || id == 0 || db->getName(id).isEmpty())
        return;
    TFrameMother::showRecord(id);
    setFitted(NameEd, QString::fromUtf8(db->getName(id)));
    const int64_t system = db->getKeySystemId(id);
    UnitMorvek100Win::selectComboId(KeysystemCombo, system);
    PageWidgets::setMemoLines(RemMemo, KeysLogic::remarkFromField(db->getRemark(id)));
    // The sheets need the record and its system before showLinks loads their links.
    setLinkContext(system);
    m_links.showLinks();
    m_links.fillHouseCombos();
    const QString mark = QString::fromUtf8("\u2022");
    // The marks are read back from the tab captions, so this has to follow showLinks. A group with
    // cylinders but no subgroups opened on tab 0 moves to tab 1.
    LinkPageControl->setCurrentIndex(tabWithLinks(LinkPageControl->currentIndex(),
                                                  LinkPageControl->tabText(0).contains(mark),
                                                  LinkPageControl->tabText(1).contains(mark)));
}

bool TFrameGroups::startEdit()
{
    // When the edit cannot begin, the link sheets stay out of page editing too.
    if (!beginEditOfCurrent(getText(1), NameEd))
        return false;
    m_links.setPageEditing(true);
    return true;
}

void TFrameGroups::NewBtnClick()
{
    if (!beginNewRecord())
        return;
    {
        const QSignalBlocker blocker(KeysystemCombo);
        KeysystemCombo->setCurrentIndex(0);
    }
    m_links.setPageEditing(true);
    setLinkContext(0);
    m_links.fillHouseCombos();
    // Cleared after the fill, because a combo box can take its first entry as current when items
    // are added. A new group thus starts with no house chosen.
    for (TLinkingFrame* f : m_links.frames())
        f->HouseCombo->setCurrentIndex(-1);
    NameEd->setFocus();
}

// Opens one sheet for editing once no other locks stand in the way and a system is chosen.
void TFrameGroups::linkEdBtnClick(TLinkingFrame* frame)
{
    if (!UnitMorvek100Win::isFreeOfOtherLocks())
        return;
    const int64_t system = ListingFrameUnit::comboId(KeysystemCombo);
    if (system == 0) {
        MsgDlgUnit::showInfo(getText(6));
        return;
    }
    // The system cannot change while links of it are edited.
    KeysystemCombo->setEnabled(false);
    // Passed again because the combo may have changed since the record was shown: a new group
    // starts with system 0, and the sheets learn the chosen one here.
    setLinkContext(system);
    frame->setEditState();
    frame->startEdit(0);
}

void TFrameGroups::SaveBtnClick()
{
    // A null result means the save may not go on; the page then stays as it is.
    TMiniDB* db = saveGate(NameEd, NameEd->text(), QStringLiteral("TFrameGroups.SaveBtnClick"),
                           QStringLiteral("User clicked SAVE Group"));
    if (!db)
        return;
    TGroupInput input;
    input.name = NameEd->text();
    input.system = ListingFrameUnit::comboId(KeysystemCombo);
    input.remark = PageWidgets::memoLines(RemMemo);
    const int64_t id = currentId();
    // The link callback uses the id that the save hands over, not the id read above, so the links
    // go to the record just written. The carry-over question is asked with the id from before the
    // save.
    const TGroupSaveResult result = saveGroup(
        *db, id, input, [this](int64_t saved) { return m_links.saveLinks(saved, GroupClass); },
        [this, id] { m_links.askCarryOver(id); });
    // A result that is not accepted returns with the sheets still in page editing, so the entries
    // stay open for another try.
    if (!takeSaveResult(result, NameEd))
        return;
    m_links.setPageEditing(false);
    endSave();
}
