/*
 * Runs bulk deletions, assignments and conversions on the open data from one three-tab dialog. A
 * table ties buttons to the rights their runs need; it decides which buttons are enabled when the
 * window is shown, and the handlers consult it again at the click. From there a handler typically
 * asks its question, calls the run function that changes the records, refreshes the main window's
 * pages through afterRun and reports the count. The window is kept and shown again, so
 * showSpecialFunctions has to renew the button states before each exec.
 */
#include "tools/SpecialDeleteUnit.h"

#include "foundation/LngLineBreaks.h"
#include "foundation/LngUnit.h"
#include "foundation/LngUnitForms.h"
#include "foundation/MsgDlgUnit.h"
#include "platform/Dialogs.h"
#include "platform/MessagePump.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ObjectSelUnit.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "shell/WaitPanelUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/UnitMorvek100/LockingSystems.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "tools/KsSelFormUnit.h"
#include "tools/SpecialFunctions.h"
#include "tools/ToolsUi.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <array>
#include <vector>

using ToolsUi::german;
using ToolsUi::lngText;
using ToolsUi::named;

namespace {
// Pages of the main window, handed to OnSwitchToPage by afterRun. They are not the tabs of this
// dialog, which run from 0 to 2.
constexpr int PageDoors = 2, PageCyls = 3, PageKeys = 5, PagePersons = 7;

// Heads the records a deletion had to leave alone; both the run for persons without keys and the
// shared deleteAllOfClass pass it to reportResult.
QString notDeletedCaption()
{
    return german("Nicht gelöscht, weil nicht alles zurückgebucht werden konnte:");
}

QString systemName(int32_t system)
{
    return UnitMorvek100::getLockingSystemName(system);
}

// The rights a button's run needs for every record of its kinds (-1: none). Buttons not listed need none.
struct TRunRights
{
    // A pointer to the member, not to a widget, so the table can be read before any window exists:
    // offersSpecialFunctions does that to decide whether the window is opened at all.
    TSpecialDeleteForm::TButton button;
    // All rights of a row are needed together, and a row with one right is filled up with -1.
    // offersRun skips the -1 itself, while refusesRun and showSpecialFunctions pass it on to
    // isRunDenied, which therefore has to take a negative right as nothing to deny.
    std::array<int, 2> rights;
};

// The table is static and built on the first call; the four edit rights are looked up on later
// calls too, but only their first values are in it. The order of the rows matters in one place:
// showSpecialFunctions takes its refusal from the first row.
const std::vector<TRunRights>& runRightsTable()
{
    using F = TSpecialDeleteForm;
    const int persons = UserAuthUnit::editRightOfClass(RecordClass::Person);
    const int keys = UserAuthUnit::editRightOfClass(RecordClass::Key);
    const int doors = UserAuthUnit::editRightOfClass(RecordClass::Door);
    const int cylinders = UserAuthUnit::editRightOfClass(RecordClass::Cylinder);
    static const std::vector<TRunRights> table{
        {&F::DeletePersonsWithoutKeysBtn, {persons, -1}},
        {&F::DeleteAllPersonsBtn, {persons, -1}},
        {&F::DeleteAllKeysBtn, {keys, -1}},
        {&F::DeleteAllKeyIssuancesBtn, {SpecialDeleteUnit::ReturnAllKeyIssuesRight, -1}},
        {&F::DeleteAllDoorsBtn, {doors, -1}},
        {&F::DeleteAllCylsBtn, {cylinders, -1}},
        {&F::ChangeKsBtn, {UserCanEditSystems, -1}},
        {&F::ChangeCabBtn, {UserCanEditSystems, keys}},
        {&F::AssignDoorsBtn, {doors, -1}},
        {&F::NewKeysBtn, {keys, -1}},
        {&F::NewCylsBtn, {cylinders, -1}},
        {&F::ESCylBtn, {UserCanEditKeys, -1}},
        // A run that may change the keys' links is the key editors' alone, whether it then finds any or not.
        {&F::GSBtn, {UserCanEditKeys, -1}},
        {&F::MeldKeysBtn, {keys, -1}},
        {&F::MeldCylsBtn, {cylinders, -1}},
        {&F::MeldKeysBtn2, {keys, -1}},
        {&F::DoorsToCylsBtn, {cylinders, -1}},
        {&F::ConvertCylsBtn, {cylinders, -1}},
        {&F::ConvertKeysBtn, {keys, -1}},
        {&F::DelRedundantLinksBtn, {UserCanEditKeys, UserCanEditSystems}},
    };
    return table;
}

// Searches the table row by row. A button without a row yields {-1, -1}, which offersRun counts as
// offered, so a new button whose run needs a right must get a row here.
std::array<int, 2> runRightsOf(TSpecialDeleteForm::TButton button)
{
    for (const TRunRights& entry : runRightsTable())
        if (entry.button == button)
            return entry.rights;
    return {-1, -1};
}

} // namespace

namespace SpecialDeleteUnit {

// Texts are numbered by their place in the array. Number 0 is not handed out, and the gaps 16 to
// 19 keep 20 to 22 at their places, so removing an entry would shift the callers' numbers.
QString getText(int number)
{
    static const char* const Texts[] = {
        "SpecialDelete",
        "Wollen Sie wirklich alle Personen ohne Schlüssel unwiederbringlich löschen?",
        "Es wurden %1 Personen gelöscht.",
        "Wollen Sie wirklich alle %1 unwiederbringlich löschen?",
        "%1: %2 gelöscht",
        "Sollen aus den Eingaben bei den Türen#13#echte Zylinder-Datensätze erzeugt werden?",
        "Es wurden %1 neue Zylinder extrahiert.",
        "Sollen aus Schlüssel-Tür-Zuordnungen echte Schlüssel-Zylinder-Schließungen erzeugt werden?",
        "Bei %1 Schlüsseln wurden die Zuordnungen aktualisiert.",
        "Wie sollen die neuen Zylinder benannt werden?",
        "wie Türen",
        "wie Schlüssel",
        "Führen Sie vor der Benutzung dieser Spezialfunktionen eine Datensicherung durch.",
        "Es wurden %1 redundante Schlüssel:Tür-Schließungen entfernt.",
        "Es wurden %1 redundante Obergruppen:Zylinder-Schließungen entfernt.",
        "%1 zuvor undefinierte Schlüssel schließen nun ihre gleichnamigen Zylinder.",
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        "Schlüssel gelöscht",
        "Person gelöscht",
        "Bemerkungstext für die Einträge im Protokoll"};
    // The range is tested before the array is read, and a gap gives an empty string like a number
    // outside it. A text appended after 22 stays unreachable until this limit is raised as well.
    if (number < 1 || number > 22 || !Texts[number])
        return {};
    // german() receives the text with its marker still in it, such as the #13# of text 5; the line
    // breaks are made in its result.
    return LngUnit::withLineBreaks(german(Texts[number]), LngUnit::LineBreak::Lf);
}

// Replaces each %1 and leaves %2 standing, which deletedText relies on to fill in the count
// afterwards.
QString getTextWithParam(int number, const QString& param)
{
    return getText(number).replace(QStringLiteral("%1"), param);
}

// Fills text 4 in two steps, first the caption, then the count: "Türen/Haus A" and 12 give
// "Türen/Haus A: 12 gelöscht" in German.
QString deletedText(const QString& caption, int64_t count)
{
    // What was deleted is named before the count, so the text reads right for one as for many; it stands bare, as
    // a building's or a department's name may hold brackets of its own.
    return getTextWithParam(4, caption).replace(QStringLiteral("%2"), QString::number(count));
}

// Hands out the one kept window, so the tab and the button states of its last use are still there
// when it comes back.
TSpecialDeleteForm* specialDeleteForm()
{
    TSpecialDeleteForm* form = BasicsWinUnit::ensureKeptWindow<TSpecialDeleteForm>(UnitMorvek100Win::mainForm());
    return form;
}

// Says whether the button is enabled, which takes the consent of all rights in its row:
// ChangeCabBtn needs UserCanEditSystems and the edit right for keys, and lacking either one
// disables it. The lambda lets offers() decide by its quiet argument whether isRunDenied may speak
// up.
bool offersRun(TSpecialDeleteForm::TButton button)
{
    const TUserAuth& auth = UserAuthUnit::CurrentUserAuth();
    for (const int right : runRightsOf(button))
        if (right >= 0 &&
            !auth.offers(static_cast<TUserAuthIndex>(right), [right](bool quiet) { return isRunDenied(right, quiet); }))
            return false;
    return true;
}

// One offered run is enough to make the window worth opening. The answer comes from the table
// alone, so asking does not create the window.
bool offersSpecialFunctions()
{
    for (const TRunRights& entry : runRightsTable())
        if (offersRun(entry.button))
            return true;
    return false;
}

void showSpecialFunctions(bool startOnDeletionPage)
{
    // Comes first, so that the rights check and the button states below rest on the reloaded data.
    UnitMorvek100Win::reloadDBIfChanged();
    // A window whose every run the user is refused would only be looked at: he is told why instead, as its first
    // run tells him (the past state where that is the cause).
    if (!offersSpecialFunctions()) {
        // The loop ends at the first denied right, so the user gets one message and not one for
        // each right of the row.
        for (const int right : runRightsTable().front().rights)
            if (isRunDenied(right))
                break;
        return;
    }
    TSpecialDeleteForm* form = specialDeleteForm();
    // Has to run at each showing: the window is reused, and the rights may have changed since its
    // buttons were last set.
    form->offerButtons();
    // Without the wish for the deletion page the window must not open on it, but otherwise keeps
    // the tab last used: left on tab 2 it opens on 2 again, left on 0 it moves to 1.
    if (startOnDeletionPage)
        form->PageControl->setCurrentIndex(0);
    else if (form->PageControl->currentIndex() == 0)
        form->PageControl->setCurrentIndex(1);
    form->NoticeLabel->setText(getText(12));
    form->exec();
}

// Checks quietly first and then shows the refusal written for this right, so that one message
// appears and not the general one as well. Used by the button through refusesRun and again by
// askReturnAllKeyIssues, which can be called without the button.
bool isReturnAllDenied()
{
    if (!isRunDenied(ReturnAllKeyIssuesRight, true))
        return false;
    MsgDlgUnit::showError(returnAllRefusal());
    return true;
}

// Returns the number of key issues taken back, 0 when the right is lacking, the question is
// declined or an edit is pending, and -1 when the run took place but could not be saved. A caller
// must test for -1 before using the result as a count.
int askReturnAllKeyIssues(int32_t system, const QString& remark)
{
    if (isReturnAllDenied())
        return 0;
    int count = 0;
    const QString caption = UnitMorvek100::getText(92);
    // The pending edit is looked at only after a Yes, since && stops at the first false; a
    // declined question does not touch it.
    if (MsgDlgUnit::askYesCancel(getTextWithParam(3, QLatin1Char('(') + caption + QLatin1Char(')'))) ==
            platform::drYes &&
        !UnitMorvek100Win::checkEditPending()) {
        // The special-functions window serves as the owner even if the call comes from elsewhere;
        // it is created here if it does not exist yet.
        const TBulkResult result = returnAllKeyIssues(system, remark, specialDeleteForm());
        UnitMorvek100Win::refreshAllPages(false);
        // The pages are already refreshed at this point, so they show the true state after a
        // failed save too. A run that did not start is not a failed save and goes on to the count.
        if (result.ran && !result.saved)
            return -1;
        count = result.count;
    }
    // The count with what was counted, as the question named it: a bare number read as records deleted.
    MsgDlgUnit::showInfo(deletedText(caption, count));
    return count;
}

} // namespace SpecialDeleteUnit

using namespace SpecialDeleteUnit;

// Builds the widgets without any texts, connects the buttons and calls retranslate last, because
// that writes to all of them and needs them to exist. Which buttons are enabled is not settled
// here but by offerButtons.
TSpecialDeleteForm::TSpecialDeleteForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SpecialDeleteForm"));
    QFont f(QStringLiteral("Verdana"));
    f.setPixelSize(13);
    setFont(f);
    NoticeLabel = named(new QLabel(this), "NoticeLabel");
    NoticeLabel->setWordWrap(true);
    PageControl = named(new QTabWidget(this), "PageControl");
    // All three tabs stay readable: the window grows with a longer translation instead of scrolling its tabs.
    PageControl->setUsesScrollButtons(false);
    // Makes one tab page with a grey panel at its top and returns both: the page goes into the tab
    // widget, the panel takes the buttons. The stretch below the panel keeps it as high as its
    // contents.
    const auto sheet = [this](const char* name) {
        auto* page = named(new QWidget(PageControl), name);
        auto* panel = named(new QFrame(page), (QByteArray(name) + "Panel").constData());
        // A child widget does not paint its palette's window colour by itself; without this the
        // grey set below would not show.
        panel->setAutoFillBackground(true);
        QPalette p = panel->palette();
        p.setColor(QPalette::Window, QColor(208, 208, 208));
        panel->setPalette(p);
        auto* outer = new QVBoxLayout(page);
        outer->addWidget(panel);
        outer->addStretch(1);
        auto* inner = new QVBoxLayout(panel);
        inner->setSpacing(8);
        return std::make_pair(page, panel);
    };
    auto [del, delPanel] = sheet("DelSheet");
    auto [autoPage, autoPanel] = sheet("AutoSheet");
    auto [old, oldPanel] = sheet("OldSheet");
    DelSheet = del;
    AutoSheet = autoPage;
    OldSheet = old;
    // The order of these calls fixes the tab numbers that retranslate and showSpecialFunctions
    // use: 0 for deletions, 1 for automation, 2 for compatibility. The titles stay empty until
    // retranslate.
    PageControl->addTab(DelSheet, QString());
    PageControl->addTab(AutoSheet, QString());
    PageControl->addTab(OldSheet, QString());

    DeletePersonsWithoutKeysBtn = addButton(delPanel, "DeletePersonsWithoutKeysBtn");
    DeleteAllPersonsBtn = addButton(delPanel, "DeleteAllPersonsBtn");
    DeleteAllKeysBtn = addButton(delPanel, "DeleteAllKeysBtn");
    DeleteAllKeyIssuancesBtn = addButton(delPanel, "DeleteAllKeyIssuancesBtn");
    DeleteAllDoorsBtn = addButton(delPanel, "DeleteAllDoorsBtn");
    DeleteAllCylsBtn = addButton(delPanel, "DeleteAllCylsBtn");
    DeleteAllIrrevocable1 = addButton(delPanel, "DeleteAllIrrevocable1");
    DeleteAllIrrevocable1->setVisible(false);
    ChangeKsBtn = addButton(autoPanel, "ChangeKsBtn");
    ChangeCabBtn = addButton(autoPanel, "ChangeCabBtn");
    AssignDoorsBtn = addButton(autoPanel, "AssignDoorsBtn");
    NewKeysBtn = addButton(autoPanel, "NewKeysBtn");
    NewCylsBtn = addButton(autoPanel, "NewCylsBtn");
    ESCylBtn = addButton(autoPanel, "ESCylBtn");
    GSBtn = addButton(autoPanel, "GSBtn");
    MeldKeysBtn = addButton(autoPanel, "MeldKeysBtn");
    MeldCylsBtn = addButton(autoPanel, "MeldCylsBtn");
    MeldKeysBtn2 = addButton(autoPanel, "MeldKeysBtn2");
    OldLabel = named(new QLabel(oldPanel), "OldLabel");
    // Added before the buttons of this panel, as the layout shows its widgets in the order they
    // are added and the label introduces the captions beginning with "...".
    oldPanel->layout()->addWidget(OldLabel);
    DoorsToCylsBtn = addButton(oldPanel, "DoorsToCylsBtn");
    ConvertCylsBtn = addButton(oldPanel, "ConvertCylsBtn");
    ConvertKeysBtn = addButton(oldPanel, "ConvertKeysBtn");
    DelRedundantLinksBtn = addButton(oldPanel, "DelRedundantLinksBtn");
    CloseBtn = named(new QPushButton(this), "CloseBtn");

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(NoticeLabel);
    layout->addWidget(PageControl, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(CloseBtn);
    layout->addLayout(bottom);
    // Ties the smallest window size to what the contents need, so longer captions after a language
    // switch are not cut off.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    setMinimumSize(388, 581);

    const std::pair<QPushButton*, void (TSpecialDeleteForm::*)()> handlers[] = {
        {DeletePersonsWithoutKeysBtn, &TSpecialDeleteForm::DeletePersonsWithoutKeysBtnClick},
        {DeleteAllPersonsBtn, &TSpecialDeleteForm::DeleteAllPersonsBtnClick},
        {DeleteAllKeysBtn, &TSpecialDeleteForm::DeleteAllKeysBtnClick},
        {DeleteAllKeyIssuancesBtn, &TSpecialDeleteForm::DeleteAllKeyIssuancesBtnClick},
        {DeleteAllDoorsBtn, &TSpecialDeleteForm::DeleteAllDoorsBtnClick},
        {DeleteAllCylsBtn, &TSpecialDeleteForm::DeleteAllCylsBtnClick},
        {DeleteAllIrrevocable1, &TSpecialDeleteForm::DeleteAllIrrevocable1Click},
        {ChangeKsBtn, &TSpecialDeleteForm::ChangeKsBtnClick},
        {ChangeCabBtn, &TSpecialDeleteForm::ChangeCabBtnClick},
        {AssignDoorsBtn, &TSpecialDeleteForm::AssignDoorsBtnClick},
        {NewKeysBtn, &TSpecialDeleteForm::NewKeysBtnClick},
        {NewCylsBtn, &TSpecialDeleteForm::NewCylsBtnClick},
        {ESCylBtn, &TSpecialDeleteForm::ESCylBtnClick},
        {GSBtn, &TSpecialDeleteForm::GSBtnClick},
        {MeldKeysBtn, &TSpecialDeleteForm::MeldKeysBtnClick},
        {MeldCylsBtn, &TSpecialDeleteForm::MeldCylsBtnClick},
        {MeldKeysBtn2, &TSpecialDeleteForm::MeldKeysBtn2Click},
        {DoorsToCylsBtn, &TSpecialDeleteForm::DoorsToCylsBtnClick},
        {ConvertCylsBtn, &TSpecialDeleteForm::ConvertCylsBtnClick},
        {ConvertKeysBtn, &TSpecialDeleteForm::ConvertKeysBtnClick},
        {DelRedundantLinksBtn, &TSpecialDeleteForm::DelRedundantLinksBtnClick},
    };
    // The init capture copies the member pointer into the lambda. A structured binding cannot be
    // captured by its plain name before C++20, and a reference into the local array would dangle
    // once the constructor has returned.
    for (const auto& [button, handler] : handlers)
        connect(button, &QPushButton::clicked, this, [this, h = handler] { (this->*h)(); });
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
    PageControl->setCurrentIndex(0);
    retranslate();
}

// The panel must already have a layout, which the sheet lambda gives it. The order of the calls is
// the order of the buttons on the page.
QPushButton* TSpecialDeleteForm::addButton(QWidget* panel, const char* name)
{
    auto* button = named(new QPushButton(panel), name);
    panel->layout()->addWidget(button);
    return button;
}

// The only place that sets the captions, called by the constructor and again on a language change.
// Several handlers pass their button's caption on to chooseKeySystem or chooseBuilding, so a
// changed wording reaches those calls too.
void TSpecialDeleteForm::retranslate()
{
    setWindowTitle(german("Spezialfunktionen"));
    PageControl->setTabText(0, german("Massenlöschung"));
    PageControl->setTabText(1, german("Automatisierung"));
    PageControl->setTabText(2, german("Kompatibilität"));
    const std::pair<QPushButton*, const char*> captions[] = {
        {DeletePersonsWithoutKeysBtn, "Personen ohne Schlüssel löschen"},
        {DeleteAllPersonsBtn, "alle Personen löschen"},
        {DeleteAllKeysBtn, "alle Schlüssel löschen"},
        {DeleteAllKeyIssuancesBtn, "alle Schlüsselübergaben löschen"},
        {DeleteAllDoorsBtn, "alle Türen löschen"},
        {DeleteAllCylsBtn, "alle Zylinder löschen"},
        {DeleteAllIrrevocable1, "Gelöschte Datensätze endgültig löschen"},
        {ChangeKsBtn, "Schließanlagen-Zuordnungen ändern"},
        {ChangeCabBtn, "Schlüsselschränke zuordnen"},
        {AssignDoorsBtn, "Türen zuordnen"},
        {NewKeysBtn, "Schlüssel erzeugen (wie vorhandene Zylinder)"},
        {NewCylsBtn, "Zylinder erzeugen (wie vorhandene Schlüssel)"},
        {ESCylBtn, "Einzelschlüssel schließen Zylinder"},
        {GSBtn, "Verknüpfungen reparieren"},
        {MeldKeysBtn, "Schlüssel gleicher Schließung vereinen"},
        {MeldCylsBtn, "Zylinder gleicher Schließung vereinen"},
        {MeldKeysBtn2, "Schlüssel mit ähnlichem Namen vereinen"},
        {DoorsToCylsBtn, "... für Türen ohne Zyl.-Angaben"},
        {ConvertCylsBtn, "... für Türen mit Zylinder-Angaben"},
        {ConvertKeysBtn, "Schlüssel schließen Zylinder"},
        {DelRedundantLinksBtn, "Redundante Schließungen entfernen"},
    };
    for (const auto& [button, caption] : captions)
        button->setText(german(caption));
    ESCylBtn->setToolTip(german("gleichnamige Schlüssel und Zylinder verknüpfen"));
    ConvertKeysBtn->setToolTip(german("Schlüssel:Türen wandeln zu Schlüssel:Zylinder Schließungen"));
    OldLabel->setText(german("Zylinder erstellen ..."));
    CloseBtn->setText(german("Schließen"));
    NoticeLabel->setText(getText(12));
}

void TSpecialDeleteForm::changeEvent(QEvent* event)
{
    // The window is kept for the run: it follows a language switch.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

// Called at the click although the buttons were set when the window was shown, because the state
// may have changed while it stood open. It tells the user the reason, so a handler has only to
// return.
bool TSpecialDeleteForm::refusesRun(TButton button)
{
    // Without the right for every cabinet the refusal names that right: the handover refusal alone leaves a desk
    // that takes keys back into its own cabinets guessing.
    if (button == &TSpecialDeleteForm::DeleteAllKeyIssuancesBtn)
        return isReturnAllDenied();
    // Ends at the first denied right: a user who lacks both rights of a row is told about the
    // first one only.
    for (const int right : runRightsOf(button))
        if (isRunDenied(right))
            return true;
    return false;
}

// Touches just the buttons that have a row in the table; others keep the state they were built
// with.
void TSpecialDeleteForm::offerButtons()
{
    for (const TRunRights& entry : runRightsTable())
        (this->*entry.button)->setEnabled(offersRun(entry.button));
}

// Refreshes before switching, so the page brought to the front already has the new data. A page of
// -1 leaves the user where he is, and the switch is a callback that may be unset.
void TSpecialDeleteForm::afterRun(int page)
{
    UnitMorvek100Win::refreshAllPages(false);
    if (page >= 0 && UnitMorvek100Win::OnSwitchToPage)
        UnitMorvek100Win::OnSwitchToPage(page, true);
}

// ---------------------------------------------------------------- mass deletions

void TSpecialDeleteForm::DeletePersonsWithoutKeysBtnClick()
{
    // The right is checked before the question, so nobody confirms a run that is then refused.
    if (refusesRun(&TSpecialDeleteForm::DeletePersonsWithoutKeysBtn))
        return;
    if (MsgDlgUnit::askYesCancel(getText(1)) != platform::drYes || UnitMorvek100Win::checkEditPending())
        return;
    const TBulkResult result = deletePersonsWithoutKeys(this);
    afterRun(PagePersons);
    // Two wordings go in, the plural from the table and the singular given here, so one deleted
    // person reads "Es wurde 1 Person gelöscht." in German.
    reportResult(result, LngUnit::textForCount(result.count, getText(2), "Es wurde %1 Person gelöscht."),
                 notDeletedCaption());
}

// Shared last part of the deletions of persons, keys, doors and cylinders; the caller has checked
// the right and gathered the limits. Keys and cylinders are limited by system, doors by building,
// persons by department, and the limits that do not apply come in as 0 or empty.
void TSpecialDeleteForm::deleteAllOfClass(const QString& caption, int recordClass, int page, int32_t system,
                                          const QString& remark, const QString& department, int64_t building)
{
    if (MsgDlgUnit::askYesCancel(getTextWithParam(3, caption)) != platform::drYes ||
        UnitMorvek100Win::checkEditPending())
        return;
    // The namespace has to be written out: inside the class the plain name would find this member
    // function and not the run of the same name.
    const TBulkResult result =
        SpecialDeleteUnit::deleteAllOfClass({recordClass, system, remark, department, building}, this);
    afterRun(page);
    // Uses the caption of the question again, so the report names exactly what the user agreed to
    // delete.
    reportResult(result, deletedText(caption, result.count), notDeletedCaption());
}

void TSpecialDeleteForm::DeleteAllPersonsBtnClick()
{
    if (refusesRun(&TSpecialDeleteForm::DeleteAllPersonsBtn))
        return;
    // Cancelling this input or the one for the remark ends the handler before anything is asked or
    // deleted.
    QString department;
    if (!MsgDlgUnit::inputText(lngText(25), department, true))
        return;
    QString remark = getText(21);
    if (!MsgDlgUnit::inputText(getText(22), remark, true))
        return;
    // The question and the report name the department, so that nobody takes a department's run for all persons.
    QString caption = UnitMorvek100::getHoldersCaption().text;
    // The department follows the caption after a slash, without surrounding blanks; an input of
    // blanks alone leaves the bare caption.
    if (!department.trimmed().isEmpty())
        caption += QLatin1Char('/') + department.trimmed();
    deleteAllOfClass(caption, RecordClass::Person, PagePersons, 0, remark, department, 0);
}

void TSpecialDeleteForm::DeleteAllKeysBtnClick()
{
    if (refusesRun(&TSpecialDeleteForm::DeleteAllKeysBtn))
        return;
    // Here 0 means that no system was chosen and ends the handler. It must not be passed on, since
    // in deleteAllOfClass a system of 0 is what the runs without a system limit use.
    const auto system = static_cast<int32_t>(KsSelFormUnit::chooseKeySystem(DeleteAllKeysBtn->text()));
    if (system == 0)
        return;
    // A proposal the user can edit; for a system named A1 it reads "Schlüssel gelöscht (A1)" in
    // German.
    QString remark = getText(20) + QStringLiteral(" (") + systemName(system) + QLatin1Char(')');
    if (!MsgDlgUnit::inputText(getText(22), remark, true))
        return;
    deleteAllOfClass(UnitMorvek100::getKeysCaption().text + QLatin1Char('/') + systemName(system), RecordClass::Key,
                     PageKeys, system, remark, {}, 0);
}

void TSpecialDeleteForm::DeleteAllDoorsBtnClick()
{
    if (refusesRun(&TSpecialDeleteForm::DeleteAllDoorsBtn))
        return;
    const int64_t building = KsSelFormUnit::chooseBuilding(DeleteAllDoorsBtn->text());
    if (building == 0)
        return;
    // The name is only for the question and the report, as the run goes by the building's id. If
    // the data cannot be opened, the text after the slash stays empty.
    TMiniDB* db = UnitMorvek100::openMainDB();
    const QString buildingName = db ? QString::fromUtf8(db->getCachedName(building)) : QString();
    deleteAllOfClass(UnitMorvek100::getDoorsCaption().text + QLatin1Char('/') + buildingName, RecordClass::Door,
                     PageDoors, 0, {}, {}, building);
}

void TSpecialDeleteForm::DeleteAllCylsBtnClick()
{
    if (refusesRun(&TSpecialDeleteForm::DeleteAllCylsBtn))
        return;
    const auto system = static_cast<int32_t>(KsSelFormUnit::chooseKeySystem(DeleteAllCylsBtn->text()));
    if (system == 0)
        return;
    // Unlike for keys and persons, no remark is asked for here, nor for doors; the run gets an
    // empty one.
    deleteAllOfClass(UnitMorvek100::getCylindersCaption().text + QLatin1Char('/') + systemName(system),
                     RecordClass::Cylinder, PageCyls, system, {}, {}, 0);
}

void TSpecialDeleteForm::DeleteAllKeyIssuancesBtnClick()
{
    if (refusesRun(&TSpecialDeleteForm::DeleteAllKeyIssuancesBtn))
        return;
    const auto system = static_cast<int32_t>(KsSelFormUnit::chooseKeySystem(DeleteAllKeyIssuancesBtn->text()));
    // Question, run, refresh and report all happen in the called function, so neither afterRun nor
    // reportResult follows and the main window stays on its page.
    if (system != 0)
        askReturnAllKeyIssues(system, {});
}

void TSpecialDeleteForm::DeleteAllIrrevocable1Click()
{
    TMiniDB* db = UnitMorvek100::openMainDB();
    if (!db)
        return;
    TWaitPanel* panel = WaitPanelUnit::showWaitPanel(this, german("Bitte warten"), {});
    const int count = db->purgeInactiveRecords(false, UserCanSettings);
    // The wait panel goes before either message is shown, so it does not stand behind an open
    // dialog.
    delete panel;
    // A negative count signals a purge that could not be saved; 0 is a normal result and is
    // reported as such.
    if (count < 0) {
        ToolsUi::showNotSaved();
        return;
    }
    MsgDlgUnit::showInfo(QString::number(count) + QStringLiteral(" Datensätze endgültig gelöscht"));
}

// ---------------------------------------------------------------- tools and assignments

void TSpecialDeleteForm::ChangeKsBtnClick()
{
    if (refusesRun(&TSpecialDeleteForm::ChangeKsBtn))
        return;
    // The window leaves the screen while the tool is open, and the reject afterwards closes it, so
    // the user returns to the main window. The pages are refreshed only if the tool returns true.
    hide();
    if (KsToolFormUnit::showKsTool())
        UnitMorvek100Win::refreshAllPages(false);
    reject();
}

void TSpecialDeleteForm::ChangeCabBtnClick()
{
    if (refusesRun(&TSpecialDeleteForm::ChangeCabBtn))
        return;
    hide();
    if (CabinetToolFormUnit::showCabinetTool())
        UnitMorvek100Win::refreshAllPages(false);
    reject();
}

void TSpecialDeleteForm::AssignDoorsBtnClick()
{
    if (refusesRun(&TSpecialDeleteForm::AssignDoorsBtn))
        return;
    int64_t source = 0;
    // The answer has three ways on: Yes asks for a source building, No goes on with source 0, and
    // anything else gives up. Picking no building after a Yes also ends here, so that a missing
    // choice is not taken for the No case.
    const int fromBuilding = MsgDlgUnit::askYesNo(lngText(172));
    if (fromBuilding == platform::drYes) {
        if (MsgDlgUnit::askOkCancel(lngText(170)) != platform::drOk)
            return;
        source = ObjectSelUnit::pickBuilding();
        if (source == 0)
            return;
    } else if (fromBuilding != platform::drNo) {
        return;
    }
    if (MsgDlgUnit::askOkCancel(lngText(171)) != platform::drOk)
        return;
    const int64_t target = ObjectSelUnit::pickBuilding();
    if (target == 0)
        return;
    // Disabled before messages are processed, so a click arriving then cannot start a second run.
    AssignDoorsBtn->setEnabled(false);
    platform::processMessagesGuarded();
    // The doors' display texts are renewed only if a door was moved, and before the pages are
    // refreshed, so that the pages pick up the new texts.
    if (moveDoorsToBuilding(source, target) > 0)
        if (TMiniDB* db = UnitMorvek100::openMainDB())
            db->refreshDisplayTexts(RecordClass::Door);
    UnitMorvek100Win::refreshAllPages(false);
    // Needed although the window closes next: it is kept, and the button would otherwise still be
    // disabled.
    AssignDoorsBtn->setEnabled(true);
    reject();
}

void TSpecialDeleteForm::NewKeysBtnClick()
{
    if (refusesRun(&TSpecialDeleteForm::NewKeysBtn))
        return;
    const auto system = static_cast<int32_t>(KsSelFormUnit::chooseKeySystem(NewKeysBtn->text()));
    if (system == 0)
        return;
    // Yes and No both continue and differ only in the flag passed to the run; closing the question
    // any other way cancels.
    const int naming = MsgDlgUnit::askYesNo(lngText(52));
    if (naming != platform::drYes && naming != platform::drNo)
        return;
    const TBulkResult result = createKeysFromCylinders(system, naming == platform::drYes, this);
    afterRun(-1);
    reportResult(result, LngUnit::textForCount(result.count, lngText(28), "Es wurde %1 Datensatz erzeugt."));
}

void TSpecialDeleteForm::NewCylsBtnClick()
{
    if (refusesRun(&TSpecialDeleteForm::NewCylsBtn))
        return;
    const auto system = static_cast<int32_t>(KsSelFormUnit::chooseKeySystem(NewCylsBtn->text()));
    if (system == 0)
        return;
    const TBulkResult result = createCylindersFromKeys(system, this);
    afterRun(-1);
    reportResult(result, LngUnit::textForCount(result.count, lngText(28), "Es wurde %1 Datensatz erzeugt."));
}

void TSpecialDeleteForm::ESCylBtnClick()
{
    if (refusesRun(&TSpecialDeleteForm::ESCylBtn))
        return;
    // This run needs neither a system nor a confirmation: once the right is given, the click
    // starts it.
    const TBulkResult result = linkSingleKeysToCylinders(this);
    afterRun(-1);
    reportResult(result, LngUnit::textForCount(result.count, getText(15),
                                               "%1 zuvor undefinierter Schlüssel schließt nun seine gleichnamigen "
                                               "Zylinder."));
}

void TSpecialDeleteForm::GSBtnClick()
{
    // Asked before the count, found or not.
    if (refusesRun(&TSpecialDeleteForm::GSBtn))
        return;
    // With false the function only counts. Nothing found ends in a short message without a run;
    // otherwise repairLinkListsRun does the repair and supplies the count that is reported.
    if (repairLinkLists(RecordClass::Key, RecordClass::Cylinder, false) == 0) {
        MsgDlgUnit::showInfo(LngUnit::translateGerman("Keine fehlerhaften Verknüpfungen gefunden."));
        return;
    }
    const TBulkResult result = repairLinkListsRun(RecordClass::Key, RecordClass::Cylinder, this);
    afterRun(-1);
    reportResult(result,
                 LngUnit::textForCount(result.count, LngUnit::translateGerman("%1 Verknüpfungen wurden repariert."),
                                       "%1 Verknüpfung wurde repariert."));
}

void TSpecialDeleteForm::MeldKeysBtnClick()
{
    if (refusesRun(&TSpecialDeleteForm::MeldKeysBtn))
        return;
    // No report follows here, unlike after the runs that create or delete records; this handler
    // only refreshes the pages, without switching to another.
    if (const auto system = static_cast<int32_t>(KsSelFormUnit::chooseKeySystem({})); system != 0) {
        meldKeys(system, this);
        afterRun(-1);
    }
}

void TSpecialDeleteForm::MeldCylsBtnClick()
{
    if (refusesRun(&TSpecialDeleteForm::MeldCylsBtn))
        return;
    if (const auto system = static_cast<int32_t>(KsSelFormUnit::chooseKeySystem({})); system != 0) {
        meldCylinders(system, this);
        afterRun(-1);
    }
}

void TSpecialDeleteForm::MeldKeysBtn2Click()
{
    if (refusesRun(&TSpecialDeleteForm::MeldKeysBtn2))
        return;
    if (const auto system = static_cast<int32_t>(KsSelFormUnit::chooseKeySystem({})); system != 0) {
        meldSimilarKeys(system, this);
        afterRun(-1);
    }
}

// ---------------------------------------------------------------- conversions

void TSpecialDeleteForm::ConvertCylsBtnClick()
{
    if (refusesRun(&TSpecialDeleteForm::ConvertCylsBtn))
        return;
    if (MsgDlgUnit::askYesCancel(getText(5)) != platform::drYes || UnitMorvek100Win::checkEditPending())
        return;
    const TBulkResult result = extractCylindersFromDoors(true, this);
    afterRun(PageCyls);
    reportResult(result, LngUnit::textForCount(result.count, getText(6), "Es wurde %1 neuer Zylinder extrahiert."));
}

void TSpecialDeleteForm::DoorsToCylsBtnClick()
{
    if (refusesRun(&TSpecialDeleteForm::DoorsToCylsBtn))
        return;
    // The answers 1 and 2 stand for naming the cylinders like the doors or like the keys, and 2
    // becomes the run's true flag. Any other answer cancels before the pending edit is looked at.
    const int naming = MsgDlgUnit::askCustomButtons(getText(9), getText(10), getText(11), {}, false);
    if ((naming != 1 && naming != 2) || UnitMorvek100Win::checkEditPending())
        return;
    const TBulkResult result = createCylindersForBareDoors(true, naming == 2, this);
    afterRun(PageCyls);
    reportResult(result, LngUnit::textForCount(result.count, getText(6), "Es wurde %1 neuer Zylinder extrahiert."));
}

void TSpecialDeleteForm::ConvertKeysBtnClick()
{
    if (refusesRun(&TSpecialDeleteForm::ConvertKeysBtn))
        return;
    if (MsgDlgUnit::askYesCancel(getText(7)) != platform::drYes || UnitMorvek100Win::checkEditPending())
        return;
    const TBulkResult result = convertAllKeyDoorLockings(this);
    // Leads to the keys, whose links this run has changed, where the two cylinder conversions lead
    // to the cylinders.
    afterRun(PageKeys);
    reportResult(result, LngUnit::textForCount(result.count, getText(8),
                                               "Bei %1 Schlüssel wurden die Zuordnungen aktualisiert."));
}

void TSpecialDeleteForm::DelRedundantLinksBtnClick()
{
    // Both rights asked once, before anything runs: each of the two runs would show its refusal again.
    if (refusesRun(&TSpecialDeleteForm::DelRedundantLinksBtn))
        return;
    // Holds what disableControls noted until restoreControls at the end. A return added in between
    // would leave the kept window with its controls disabled at the next showing.
    std::unique_ptr<TControlList> controls;
    WaitPanelUnit::disableControls(this, controls);
    platform::processMessagesGuarded();
    // The second run starts whatever the first one returned, and the pages are refreshed in either
    // case.
    const TBulkResult doors = removeRedundantDoorLockings(this);
    const TBulkResult groups = removeRedundantGroupLockings(this);
    UnitMorvek100Win::refreshAllPages(false);
    // The shared message appears only if both runs succeeded. Each count picks its own wording: 3
    // doors and 1 group give a plural line followed by a singular one.
    if (doors.ok() && groups.ok())
        MsgDlgUnit::showInfo(LngUnit::textForCount(doors.count, getText(13),
                                                   "Es wurde %1 redundante Schlüssel:Tür-Schließung entfernt.") +
                             QLatin1Char('\r') +
                             LngUnit::textForCount(groups.count, getText(14),
                                                   "Es wurde %1 redundante Obergruppen:Zylinder-Schließung entfernt."));
    WaitPanelUnit::restoreControls(this, controls, true);
}
