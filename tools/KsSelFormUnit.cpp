/*
 * Runs three modal dialogs: one picks a locking system or a building and returns its id, and two
 * change many records at once, either moving them from one locking system to another or assigning
 * a system's keys to a cabinet. The free functions at the end are the way in. They check rights
 * where records are changed, fetch the window, refill its combo boxes and run it. The dialogs only
 * collect the choice and a confirmation; SpecialDeleteUnit does the work and hands back a
 * TBulkResult, which decides whether the dialog reports and closes or stays open.
 */
#include "tools/KsSelFormUnit.h"

#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "platform/Dialogs.h"
#include "shell/BasicsWinUnit.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "shell/UnitMorvek100Win/RecordLists.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/RecordLookups.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UserAuthUnit.h"
#include "tools/SpecialFunctions.h"
#include "tools/ToolsUi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

using ToolsUi::german;
using ToolsUi::named;

namespace {

// Holds the replacement for the choice dialog that setChooser installs. Being a static inside a
// function, it is built on first use, so it does not depend on the initialisation order of other
// source files.
KsSelFormUnit::TChooser& chooser()
{
    static KsSelFormUnit::TChooser c;
    return c;
}

QWidget* owner()
{
    return UnitMorvek100Win::mainForm();
}

// The id belongs to the entry, not to its position, so callers need not know how the list was
// sorted or filtered.
int64_t selectedId(const QComboBox* combo)
{
    return UnitMorvek100Win::comboObject(combo, combo->currentIndex());
}

QString changedText(int64_t count, const QString& plural)
{
    return LngUnit::textForCount(count, plural, "%1 Datensatz wurde geändert.");
}

// The shared list is refreshed before it is copied, so each call shows the current systems. Any
// earlier selection is lost, because the first entry is chosen again.
void fillSystems(QComboBox* combo)
{
    UnitMorvek100Win::fillKeySystemLists();
    UnitMorvek100Win::setComboEntries(combo, UnitMorvek100Win::keySystemList());
    combo->setCurrentIndex(0);
}

// Every active building the user may see, in id order; the first one chosen.
void fillBuildings(QComboBox* combo)
{
    combo->clear();
    TMiniDB* db = UnitMorvek100::openMainDB();
    TItemList ids;
    // Without a database ids stays empty, so the loop below never reaches its use of db.
    if (db)
        db->getActiveIdsOfClass(RecordClass::Building, &ids);
    for (int64_t id : ids.ids())
        if (!UnitMorvek100::isHiddenFromUser(id))
            combo->addItem(QString::fromUtf8(db->getCachedName(id)), QVariant::fromValue<qlonglong>(id));
    // If no building was added, Qt leaves the current index at -1.
    combo->setCurrentIndex(0);
}

void layOutPair(QGridLayout* grid, int row, QLabel* label, QWidget* field)
{
    label->setBuddy(field);
    grid->addWidget(label, row, 0);
    grid->addWidget(field, row, 1);
}

// Returns the chosen id, or 0 when the dialog is cancelled. An installed chooser answers instead,
// and then no window is made. Only Building is told apart here: any other kind, such as the 9 from
// chooseKeySystem, lists the locking systems, while the chooser receives the number unchanged.
int64_t runChoice(int kind, const QString& explanation)
{
    if (chooser())
        return chooser()(kind, explanation);
    TKsSelForm* form = KsSelFormUnit::ksSelForm();
    form->Label1->setText(explanation);
    if (kind == RecordClass::Building) {
        form->setWindowTitle(german("Gebäude wählen"));
        form->Label2->setText(UnitMorvek100::getBuildingCaption().text);
        fillBuildings(form->Combo);
    } else {
        form->setWindowTitle(german("Schließanlage wählen"));
        form->Label2->setText(UnitMorvek100::getLockingSystemLabel().text);
        fillSystems(form->Combo);
    }
    // The explanation wraps and differs from call to call, so the size is worked out again once
    // all texts and entries are in place.
    form->adjustSize();
    return form->exec() == QDialog::Accepted ? selectedId(form->Combo) : 0;
}

} // namespace

// ---------------------------------------------------------------- choice dialog

void TKeptToolDialog::changeEvent(QEvent* event)
{
    // Qt sends LanguageChange when a translator is installed or removed. A window that outlives
    // its first use thus gets new texts without being rebuilt; the event still goes on to QDialog
    // for its own handling.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

TKsSelForm::TKsSelForm(QWidget* parent) : TKeptToolDialog(parent)
{
    setObjectName(QStringLiteral("KsSelForm"));
    Label1 = named(new QLabel(this), "Label1");
    Label1->setWordWrap(true);
    Label2 = named(new QLabel(this), "Label2");
    Combo = named(new QComboBox(this), "Combo");
    Combo->setMinimumWidth(260);
    OkBtn = named(new QPushButton(QStringLiteral("OK"), this), "OkBtn");
    CancelBtn = named(new QPushButton(this), "CancelBtn");
    auto* grid = new QGridLayout;
    grid->addWidget(Label1, 0, 0, 1, 2);
    layOutPair(grid, 1, Label2, Combo);
    grid->setColumnStretch(1, 1);
    ToolsUi::layOutDialog(this, grid, OkBtn, CancelBtn);
    setMinimumWidth(380);
    // layout() is null until layOutDialog has installed the grid, so this has to follow it. The
    // constraint stops the user from making the window smaller than its contents need.
    layout()->setSizeConstraint(QLayout::SetMinimumSize);
    connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
    retranslate();
}

void TKsSelForm::retranslate()
{
    // Title and the two labels are set with each choice.
    CancelBtn->setText(german("Abbrechen"));
}

// An entry with id 0 does not close the dialog. This keeps 0 free to mean "cancelled" in the
// result of runChoice.
void TKsSelForm::OkBtnClick()
{
    if (selectedId(Combo) != 0)
        accept();
}

// ---------------------------------------------------------------- locking-system tool

TKsToolForm::TKsToolForm(QWidget* parent) : TKeptToolDialog(parent)
{
    setObjectName(QStringLiteral("KsToolForm"));
    Label1 = named(new QLabel(this), "Label1");
    Label2 = named(new QLabel(this), "Label2");
    KsOldCombo = named(new QComboBox(this), "KsOldCombo");
    KsNewCombo = named(new QComboBox(this), "KsNewCombo");
    ChangeBtn = named(new QPushButton(this), "ChangeBtn");
    CancelBtn = named(new QPushButton(this), "CancelBtn");
    // Comes after the widgets exist, since it writes to them, and before setMinimumWidthForTitle,
    // so that the title is already set there.
    retranslate();
    auto* grid = new QGridLayout;
    layOutPair(grid, 0, Label1, KsOldCombo);
    layOutPair(grid, 1, Label2, KsNewCombo);
    grid->setColumnStretch(1, 1);
    ToolsUi::layOutDialog(this, grid, ChangeBtn, CancelBtn);
    ToolsUi::setMinimumWidthForTitle(this, 380);
    layout()->setSizeConstraint(QLayout::SetMinimumSize);
    connect(ChangeBtn, &QPushButton::clicked, this, [this] { ChangeBtnClick(); });
}

void TKsToolForm::retranslate()
{
    setWindowTitle(german("Schließanlagen-Zuordnungen ändern"));
    Label1->setText(german("bisher"));
    Label2->setText(german("Ziel"));
    ChangeBtn->setText(german("Umstellen"));
    CancelBtn->setText(german("Abbrechen"));
}

// Run before each showing, so both combo boxes start at the first system, which makes old and new
// equal until the user changes one.
void TKsToolForm::fill()
{
    fillSystems(KsOldCombo);
    fillSystems(KsNewCombo);
}

void TKsToolForm::ChangeBtnClick()
{
    const auto oldSystem = static_cast<int32_t>(selectedId(KsOldCombo));
    const auto newSystem = static_cast<int32_t>(selectedId(KsNewCombo));
    // Equal systems leave nothing to move; the window stays open without a message.
    if (oldSystem == newSystem)
        return;
    if (MsgDlgUnit::askYesCancel(KsToolFormUnit::getText(4)) != platform::drYes)
        return;
    // The button is locked during the run so that a second click cannot start another one. It is
    // released before the result is looked at, so it is usable again after a failed run too.
    ChangeBtn->setEnabled(false);
    const TBulkResult result = SpecialDeleteUnit::changeLockingSystem(oldSystem, newSystem, this);
    ChangeBtn->setEnabled(true);
    if (!result.ok())
        return;
    // With nothing found the window stays open, and another system can be tried.
    if (result.count == 0) {
        MsgDlgUnit::showInfo(KsToolFormUnit::getText(3));
        return;
    }
    MsgDlgUnit::showInfo(changedText(result.count, KsToolFormUnit::getText(1)) + QLatin1Char('\r') +
                         KsToolFormUnit::getText(2));
    accept();
}

// ---------------------------------------------------------------- cabinet tool

TCabinetToolForm::TCabinetToolForm(QWidget* parent) : TKeptToolDialog(parent)
{
    setObjectName(QStringLiteral("CabinetToolForm"));
    InfoLabel = named(new QLabel(this), "InfoLabel");
    InfoLabel->setWordWrap(true);
    Label1 = named(new QLabel(this), "Label1");
    Label2 = named(new QLabel(this), "Label2");
    KsCombo = named(new QComboBox(this), "KsCombo");
    CabCombo = named(new QComboBox(this), "CabCombo");
    OnlyOrphansCheck = named(new QCheckBox(this), "OnlyOrphansCheck");
    // Set only here and not in fill(), so a window that is shown again keeps the user's last
    // setting.
    OnlyOrphansCheck->setChecked(true);
    ChangeBtn = named(new QPushButton(this), "ChangeBtn");
    CancelBtn = named(new QPushButton(this), "CancelBtn");
    retranslate();
    auto* grid = new QGridLayout;
    grid->addWidget(InfoLabel, 0, 0, 1, 2);
    layOutPair(grid, 1, Label1, KsCombo);
    layOutPair(grid, 2, Label2, CabCombo);
    grid->addWidget(OnlyOrphansCheck, 3, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    ToolsUi::layOutDialog(this, grid, ChangeBtn, CancelBtn);
    ToolsUi::setMinimumWidthForTitle(this, 420);
    layout()->setSizeConstraint(QLayout::SetMinimumSize);
    connect(ChangeBtn, &QPushButton::clicked, this, [this] { ChangeBtnClick(); });
}

void TCabinetToolForm::retranslate()
{
    setWindowTitle(german("Schlüssel und Schlüsselschränke"));
    InfoLabel->setText(german("Alle Schlüssel einer Schließanlage zu einem Schlüsselschrank zuordnen."));
    Label1->setText(german("Schließanlage"));
    Label2->setText(german("Schlüsselschrank"));
    OnlyOrphansCheck->setText(german("nur Schlüssel, die noch keinem Schrank angehören"));
    ChangeBtn->setText(german("Ausführen"));
    CancelBtn->setText(german("Abbrechen"));
}

void TCabinetToolForm::fill()
{
    fillSystems(KsCombo);
    UnitMorvek100Win::fillClassCombo(CabCombo, RecordClass::Cabinet, 0);
}

void TCabinetToolForm::ChangeBtnClick()
{
    if (MsgDlgUnit::askYesCancel(CabinetToolFormUnit::getText(1)) != platform::drYes)
        return;
    ChangeBtn->setEnabled(false);
    const TBulkResult result = SpecialDeleteUnit::assignKeysToCabinet(
        static_cast<int32_t>(selectedId(KsCombo)), selectedId(CabCombo), OnlyOrphansCheck->isChecked(), this);
    ChangeBtn->setEnabled(true);
    if (!result.ok())
        return;
    if (result.count == 0) {
        MsgDlgUnit::showInfo(CabinetToolFormUnit::getText(3));
        return;
    }
    // A run can succeed in part: records being edited at another workstation are left unchanged
    // and come under the second text. The window closes all the same, as at least one record was
    // changed.
    SpecialDeleteUnit::reportResult(result, changedText(result.count, CabinetToolFormUnit::getText(2)),
                                    german("Nicht geändert (von einer anderen Arbeitsstation bearbeitet):"));
    accept();
}

// ---------------------------------------------------------------- units

namespace KsSelFormUnit {

int64_t chooseKeySystem(const QString& explanation)
{
    return runChoice(9, explanation);
}

int64_t chooseBuilding(const QString& explanation)
{
    return runChoice(RecordClass::Building, explanation);
}

// Passing an empty chooser brings the dialog back, because runChoice tests it before each call.
void setChooser(TChooser c)
{
    chooser() = std::move(c);
}

TKsSelForm* ksSelForm()
{
    return BasicsWinUnit::ensureKeptWindow<TKsSelForm>(owner());
}

TKsToolForm* ksToolForm()
{
    return BasicsWinUnit::ensureKeptWindow<TKsToolForm>(owner());
}

TCabinetToolForm* cabinetToolForm()
{
    return BasicsWinUnit::ensureKeptWindow<TCabinetToolForm>(owner());
}

} // namespace KsSelFormUnit

namespace KsToolFormUnit {

// Index 0 is a null placeholder so that the numbers match the array positions. Numbers outside 1
// to 4, such as 0 or 5, give an empty string instead of reading past the array.
QString getText(int number)
{
    static const char* const Texts[] = {
        nullptr, "%1 Datensätze wurden geändert.", "Bitte führen Sie ggf. die Änderung an den Gebäuden von Hand durch!",
        "Es wurde kein Datensatz mit der alten Anlage gefunden.", "Alle Datensätze jetzt unwiderruflich ändern?"};
    return number >= 1 && number <= 4 ? german(Texts[number]) : QString();
}

// True means that records were changed, since ChangeBtnClick accepts only after a run with a count
// above 0. A missing right and a cancelled dialog both give false, so the caller cannot tell them
// apart.
bool showKsTool()
{
    if (UserAuthUnit::CurrentUserAuth().isDenied(UserCanEditSystems))
        return false;
    TKsToolForm* form = KsSelFormUnit::ksToolForm();
    form->fill();
    return form->exec() == QDialog::Accepted;
}

} // namespace KsToolFormUnit

namespace CabinetToolFormUnit {

QString getText(int number)
{
    static const char* const Texts[] = {nullptr, "Alle Datensätze jetzt unwiderruflich ändern?",
                                        "%1 Datensätze wurden geändert.",
                                        "Es wurde kein Datensatz mit dieser Schließanlage gefunden."};
    return number >= 1 && number <= 3 ? german(Texts[number]) : QString();
}

// Both rights are checked before the window is fetched, and a denial returns false just as
// cancelling does.
bool showCabinetTool()
{
    // The assignment changes keys: a user who may not change them is not asked for it.
    if (UserAuthUnit::CurrentUserAuth().isDenied(UserCanEditSystems) ||
        SpecialDeleteUnit::isRunDenied(UserAuthUnit::editRightOfClass(RecordClass::Key)))
        return false;
    TCabinetToolForm* form = KsSelFormUnit::cabinetToolForm();
    form->fill();
    return form->exec() == QDialog::Accepted;
}

} // namespace CabinetToolFormUnit
