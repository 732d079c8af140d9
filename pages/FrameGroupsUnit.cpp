#include "pages/FrameGroupsUnit.h"

#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "pages/FrameKeysUnit.h"
#include "pages/LinkingFrameUnit.h"
#include "pages/ListingFrameUnit.h"
#include "pages/PageWidgets.h"
#include "shell/BasicsWinUnit.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "shell/UnitMorvek100Win/RecordLists.h"
#include "store/MiniDBUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "store/UserAuthUnit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace GroupsLogic;
using namespace PageWidgets;

namespace FrameGroupsUnit {

QString getText(int number)
{
    static const TMLStringList* section = FrameMotherUnit::newSectionTexts({
        {0, "FrameGroups"},
        {1, "Diese Gruppe wurde zwischenzeitlich gelöscht#13#und kann nicht mehr bearbeitet werden."},
        {2, "Es gibt bereits eine Gruppe mit diesem Namen."},
        {3, "Es kann keine neue Gruppe angelegt werden."},
        {6, "Bitte wählen Sie zunächst eine Schließanlage für diese Gruppe."},
    });
    return FrameMotherUnit::sectionText(section, number);
}

} // namespace FrameGroupsUnit

using FrameGroupsUnit::getText;

namespace {

TMiniDB* store()
{
    return UnitMorvek100::mainDB();
}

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

TFrameGroups::TFrameGroups(QWidget* parent) : TFrameMother(parent, GroupClass, UserCanEditSystems)
{
    setObjectName(QStringLiteral("FrameGroups"));
    auto* grid = new QGridLayout(EdContent);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(5);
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

    LinkPageControl = new QTabWidget(EdPanel->parentWidget());
    LinkPageControl->setObjectName(QStringLiteral("LinkPageControl"));
    LinkSubgroupsFrame = makeLinkSheet(
        LinkPageControl, {"LinkSubgroupsFrame", "Untergruppen", GroupClass, "ohne die Untergruppen der Untergruppen",
                          "Doppelklick zeigt die markierte Gruppe", "zur Gruppe wechseln"});
    LinkSubgroupsFrame->logic().oneWay = true;
    LinkCylsFrame =
        makeLinkSheet(LinkPageControl, {"LinkCylsFrame", "Zylinder", CylinderClass, "ohne Zylinder von Untergruppen",
                                        "Doppelklick zeigt den markierten Zylinder", "zum Zylinder wechseln"});
    if (auto* right = qobject_cast<QVBoxLayout*>(EdPanel->parentWidget()->layout())) {
        right->setStretchFactor(EdPanel, 0);
        right->addWidget(LinkPageControl, 1);
    }

    auto* splitter = qobject_cast<QSplitter*>(ListingFrame->parentWidget());
    auto* left = new QSplitter(Qt::Vertical, this);
    left->setObjectName(QStringLiteral("LeftSplitter"));
    if (splitter)
        splitter->insertWidget(0, left);
    left->addWidget(ListingFrame);
    KeysPageControl = new QTabWidget(left);
    KeysPageControl->setObjectName(QStringLiteral("KeysPageControl"));
    LinkKeysFrame = makeLinkSheet(KeysPageControl,
                                  {"LinkKeysFrame", "Gruppenschlüssel", KeyClass, "ohne Schlüssel aus Untergruppen",
                                   "Doppelklick zeigt den markierten Schlüssel", "zum Schlüssel wechseln"});
    left->addWidget(KeysPageControl);
    left->setStretchFactor(0, 1);
    left->setStretchFactor(1, 1);
    if (splitter) {
        splitter->setStretchFactor(0, 1);
        splitter->setStretchFactor(1, 1);
    }
    for (TLinkingFrame* f : {LinkSubgroupsFrame, LinkCylsFrame, LinkKeysFrame})
        connect(f->EdBtn, &QPushButton::clicked, this, [this, f] { linkEdBtnClick(f); });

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

void TFrameGroups::setupPage()
{
    ListingFrame->captionLabel()->setText(LngUnit::translateGerman("Schließgruppen"));
    ListingFrame->seekCombo()->setVisible(true);
    LinkPageControl->setCurrentIndex(0);
    UnitMorvek100Win::fillKeySystemFilterCombo(KeysystemCombo, true);
    setBrowseState();
    translateTexts();
}

void TFrameGroups::translateTexts()
{
    ListingFrame->translateTexts();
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
    BasicsWinUnit::lockComboWhite(KeysystemCombo);
    RemMemo->setReadOnly(true);
    BasicsWinUnit::lockEditWhite(RemMemo);
}

void TFrameGroups::setEditState()
{
    TFrameMother::setEditState();
    ListingFrame->seekCombo()->setEnabled(false);
    BasicsWinUnit::unlockCombo(KeysystemCombo);
    RemMemo->setReadOnly(false);
    BasicsWinUnit::unlockEdit(RemMemo);
}

void TFrameGroups::setLinkContext(int64_t systemId)
{
    for (TLinkingFrame* f : {LinkSubgroupsFrame, LinkCylsFrame, LinkKeysFrame})
        f->setRecord(currentId(), systemId);
}

void TFrameGroups::clearRecord()
{
    TFrameMother::clearRecord();
    RemMemo->clear();
    {
        const QSignalBlocker blocker(KeysystemCombo);
        KeysystemCombo->setCurrentIndex(0);
    }
    setLinkContext(0);
    for (TLinkingFrame* f : {LinkSubgroupsFrame, LinkCylsFrame, LinkKeysFrame})
        f->clear();
}

void TFrameGroups::showRecord(int64_t id)
{
    TMiniDB* db = store();
    if (!db || id == 0 || db->getName(id).isEmpty())
        return;
    TFrameMother::showRecord(id);
    setFitted(NameEd, QString::fromUtf8(db->getName(id)));
    const int64_t system = db->getKeySystemId(id);
    UnitMorvek100Win::selectComboId(KeysystemCombo, system);
    RemMemo->setPlainText(KeysLogic::remarkFromField(db->getRemark(id)).join(QLatin1Char('\n')));
    setLinkContext(system);
    for (TLinkingFrame* f : {LinkSubgroupsFrame, LinkCylsFrame, LinkKeysFrame}) {
        f->setBrowseState(false);
        f->showLinks();
        f->fillHouseCombo();
    }
    const QString mark = QString::fromUtf8("\u2022");
    LinkPageControl->setCurrentIndex(tabWithLinks(LinkPageControl->currentIndex(),
                                                  LinkPageControl->tabText(0).contains(mark),
                                                  LinkPageControl->tabText(1).contains(mark)));
}

bool TFrameGroups::startEdit()
{
    if (!beginEditOfCurrent(getText(1)))
        return false;
    for (TLinkingFrame* f : {LinkSubgroupsFrame, LinkCylsFrame, LinkKeysFrame})
        f->setBrowseState(true);
    NameEd->setFocus();
    return true;
}

void TFrameGroups::NewBtnClick()
{
    if (FrameMotherUnit::checkOpenEdits() || UserAuthUnit::CurrentUserAuth().isDenied(UserCanEditSystems))
        return;
    if (!beginNewRecord())
        return;
    {
        const QSignalBlocker blocker(KeysystemCombo);
        KeysystemCombo->setCurrentIndex(0);
    }
    for (TLinkingFrame* f : {LinkSubgroupsFrame, LinkCylsFrame, LinkKeysFrame})
        f->setBrowseState(true);
    setLinkContext(0);
    for (TLinkingFrame* f : {LinkSubgroupsFrame, LinkCylsFrame, LinkKeysFrame}) {
        f->fillHouseCombo();
        f->HouseCombo->setCurrentIndex(-1);
    }
    NameEd->setFocus();
}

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
    setLinkContext(system);
    frame->setEditState();
    frame->startEdit(0);
}

bool TFrameGroups::saveAllLinks()
{
    if (currentId() == 0)
        return false;
    for (TLinkingFrame* f : {LinkSubgroupsFrame, LinkCylsFrame, LinkKeysFrame})
        if (!f->saveLinks(currentId(), GroupClass))
            return false;
    return true;
}

void TFrameGroups::SaveBtnClick()
{
    TMiniDB* db = saveGate(NameEd, NameEd->text(), QStringLiteral("TFrameGroups.SaveBtnClick"),
                           QStringLiteral("User clicked SAVE Group"));
    if (!db)
        return;
    TGroupInput input;
    input.name = NameEd->text();
    input.system = ListingFrameUnit::comboId(KeysystemCombo);
    const QString remark = RemMemo->toPlainText();
    input.remark = remark.isEmpty() ? QStringList() : remark.split(QLatin1Char('\n'));
    const TGroupSaveResult result = saveGroup(*db, currentId(), input, [this](int64_t id) {
        setCurrentRecord(id);
        return saveAllLinks();
    });
    if (!takeSaveResult(result, NameEd))
        return;
    for (TLinkingFrame* f : {LinkSubgroupsFrame, LinkCylsFrame, LinkKeysFrame})
        f->setBrowseState(false);
    endSave();
}
