/*
 * Shows the export window, turns its fields into export options and runs the export when the user
 * saves. showDatabaseExport() presets the window through prepare() and then runs it modally.
 * SaveBtnClick() gathers the choices, has exportOptions() encode them, asks for a file name and
 * hands everything to exportDatabase(), whose result decides whether the window closes or stays
 * open for another try. The widgets themselves hold the state; the choices are read from them only
 * at the click.
 */
#include "tools/DatabaseExportForm.h"

#include "foundation/BasicsUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "platform/Dialogs.h"
#include "platform/MessagePump.h"
#include "platform/WaitPanel.h"
#include "shell/BasicsWinUnit.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "store/MarkedBuildingsUnit.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "tools/DatabaseExport.h"
#include "tools/ToolsUi.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using ToolsUi::german;
using ToolsUi::lngText;
using ToolsUi::named;

namespace DBExportUnit {

// Text 2 is the second line of the message about an existing target, text 4 the note that
// prepare() puts into InfoLabel. Other numbers give an empty text.
QString getText(int number)
{
    switch (number) {
    case 2:
        return german("Bitte wählen Sie einen anderen Namen.");
    case 4:
        return german("Fotos, Grundrisse und das Protokoll sind in der exportierten Datenbank nicht enthalten.");
    default:
        return {};
    }
}

TDBExportForm* dbExportForm()
{
    TDBExportForm* form = BasicsWinUnit::ensureKeptWindow<TDBExportForm>(UnitMorvek100Win::mainForm());
    return form;
}

void showDatabaseExport()
{
    TDBExportForm* form = dbExportForm();
    form->prepare();
    form->exec();
}

} // namespace DBExportUnit

TDBExportForm::TDBExportForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DBExportForm"));
    // Radio buttons exclude one another within the same parent, so each group box is the parent of
    // its own set. With one shared parent, choosing a building option would clear the person
    // option.
    HousesBox = named(new QGroupBox(this), "HousesBox");
    AllHousesRadio = named(new QRadioButton(HousesBox), "AllHousesRadio");
    OnlyMarkedHousesRadio = named(new QRadioButton(HousesBox), "OnlyMarkedHousesRadio");
    auto* houses = new QVBoxLayout(HousesBox);
    houses->addWidget(AllHousesRadio);
    houses->addWidget(OnlyMarkedHousesRadio);

    PersonsBox = named(new QGroupBox(this), "PersonsBox");
    WithPersonsRadio = named(new QRadioButton(PersonsBox), "WithPersonsRadio");
    WOPersonsRadio = named(new QRadioButton(PersonsBox), "WOPersonsRadio");
    OnlyHousePersonsRadio = named(new QRadioButton(PersonsBox), "OnlyHousePersonsRadio");
    AnoPersonsRadio = named(new QCheckBox(PersonsBox), "AnoPersonsRadio");
    AnoNamesCheck = named(new QCheckBox(PersonsBox), "AnoNamesCheck");
    AnoDeptCheck = named(new QCheckBox(PersonsBox), "AnoDeptCheck");
    AnoNrCheck = named(new QCheckBox(PersonsBox), "AnoNrCheck");
    AnoRemCheck = named(new QCheckBox(PersonsBox), "AnoRemCheck");
    auto* persons = new QGridLayout(PersonsBox);
    persons->addWidget(WithPersonsRadio, 0, 0, 1, 2);
    persons->addWidget(WOPersonsRadio, 1, 0, 1, 2);
    persons->addWidget(OnlyHousePersonsRadio, 2, 0, 1, 2);
    persons->addWidget(AnoPersonsRadio, 3, 0, 1, 2);
    // The four details take rows 4 to 7 in column 1; the 20 pixel column 0 beside them indents
    // them below the anonymising box.
    int row = 4;
    for (QCheckBox* detail : {AnoNamesCheck, AnoDeptCheck, AnoNrCheck, AnoRemCheck})
        persons->addWidget(detail, row++, 1);
    persons->setColumnMinimumWidth(0, 20);
    persons->setColumnStretch(1, 1);

    PasswordsBox = named(new QGroupBox(this), "PasswordsBox");
    DelUsersCheck = named(new QCheckBox(PasswordsBox), "DelUsersCheck");
    NewUserCheck = named(new QCheckBox(PasswordsBox), "NewUserCheck");
    UserLabel = named(new QLabel(PasswordsBox), "UserLabel");
    UserEd = named(new QLineEdit(PasswordsBox), "UserEd");
    PWLabel = named(new QLabel(PasswordsBox), "PWLabel");
    PWEd = named(new QLineEdit(PasswordsBox), "PWEd");
    PWEd->setEchoMode(QLineEdit::Password);
    UserLabel->setBuddy(UserEd);
    PWLabel->setBuddy(PWEd);
    auto* passwords = new QGridLayout(PasswordsBox);
    passwords->addWidget(DelUsersCheck, 0, 0, 1, 4);
    passwords->addWidget(NewUserCheck, 1, 0, 1, 4);
    passwords->addWidget(UserLabel, 2, 0);
    passwords->addWidget(UserEd, 2, 1);
    passwords->addWidget(PWLabel, 2, 2);
    passwords->addWidget(PWEd, 2, 3);
    passwords->setColumnStretch(1, 1);
    passwords->setColumnStretch(3, 1);

    InfoLabel = named(new QLabel(this), "InfoLabel");
    InfoLabel->setWordWrap(true);
    SaveBtn = named(new QPushButton(this), "SaveBtn");
    CancelBtn = named(new QPushButton(this), "CancelBtn");
    auto* fields = new QVBoxLayout;
    fields->addWidget(HousesBox);
    fields->addWidget(PersonsBox);
    fields->addWidget(PasswordsBox);
    fields->addWidget(InfoLabel);
    ToolsUi::layOutDialog(this, fields, SaveBtn, CancelBtn);
    setMinimumWidth(560);
    layout()->setSizeConstraint(QLayout::SetMinimumSize);

    // Set once, at construction: prepare() leaves the person choices alone, so they stay as the
    // user last set them in this window.
    WOPersonsRadio->setChecked(true);
    AnoPersonsRadio->setChecked(true);
    for (QCheckBox* detail : {AnoNamesCheck, AnoDeptCheck, AnoNrCheck, AnoRemCheck})
        detail->setChecked(true);
    // The clicked signal comes from the user's clicks and not from setChecked(), which is why
    // prepare() calls RadioClick() itself.
    connect(AnoPersonsRadio, &QCheckBox::clicked, this, [this] { RadioClick(); });
    connect(UserEd, &QLineEdit::editingFinished, this, [this] { UserEdExit(); });
    connect(PWEd, &QLineEdit::editingFinished, this, [this] { UserEdExit(); });
    connect(SaveBtn, &QPushButton::clicked, this, [this] { SaveBtnClick(); });
    // Comes last because it writes to the widgets created above.
    retranslate();
}

// Sets captions only and changes no choice, so it can be repeated on a finished window. InfoLabel
// gets its text in prepare() instead.
void TDBExportForm::retranslate()
{
    setWindowTitle(german("Datenbank exportieren"));
    HousesBox->setTitle(german(" Gebäude-Zugehörigkeit "));
    AllHousesRadio->setText(german("Alle Gebäude, Türen, Zylinder, Schlüssel (und ggf. Personen, s.u.) exportieren"));
    OnlyMarkedHousesRadio->setText(
        german("Nur markierte Gebäude und deren Türen, Zylinder, Schlüssel und Personen exportieren"));
    PersonsBox->setTitle(german(" Personen "));
    WithPersonsRadio->setText(german("inklusive aller Personen"));
    WOPersonsRadio->setText(german("ohne Personen"));
    OnlyHousePersonsRadio->setText(german("nur Personen, die zu den ausgewählten Gebäuden gehören"));
    AnoPersonsRadio->setText(german("Personen anonymisieren"));
    AnoNamesCheck->setText(german("Namen ersetzen (Person1, Person2, ...)"));
    AnoDeptCheck->setText(german("Abteilung entfernen"));
    AnoNrCheck->setText(german("Nr. entfernen"));
    AnoRemCheck->setText(german("Bemerkungen entfernen"));
    PasswordsBox->setTitle(german(" Passwörter "));
    DelUsersCheck->setText(german("Alle Benutzer und Passwörter entfernen"));
    NewUserCheck->setText(german("Neuen Benutzer hinzufügen"));
    UserLabel->setText(german("Benutzer"));
    PWLabel->setText(german("Passwort"));
    SaveBtn->setText(german("Speichern unter ..."));
    CancelBtn->setText(german("Abbrechen"));
}

void TDBExportForm::prepare()
{
    // Without a marked building the limited export is disabled and all buildings are chosen. With
    // at least one, the limited export is preselected, whatever was chosen before.
    const bool anyMarked = !MarkedBuildingsUnit::markedBuildingsForExport().empty();
    OnlyMarkedHousesRadio->setEnabled(anyMarked);
    (anyMarked ? OnlyMarkedHousesRadio : AllHousesRadio)->setChecked(true);
    InfoLabel->setText(DBExportUnit::getText(4));
    // A successful export leaves SaveBtnClick() with this button still disabled, so it has to be
    // enabled again here.
    SaveBtn->setEnabled(true);
    RadioClick();
}

// Enables or disables the four details but keeps their ticks; SaveBtnClick() reads those ticks
// even while the boxes are disabled.
void TDBExportForm::RadioClick()
{
    for (QCheckBox* detail : {AnoNamesCheck, AnoDeptCheck, AnoNrCheck, AnoRemCheck})
        detail->setEnabled(AnoPersonsRadio->isChecked());
}

// Runs when editing of either field ends and overrides a tick set by hand. A name alone is enough:
// "anna" without a password ticks the box, and SaveBtnClick() then asks for the password. Emptying
// both fields clears it.
void TDBExportForm::UserEdExit()
{
    NewUserCheck->setChecked(BasicsUnit::isNotBlank(UserEd->text()) || BasicsUnit::isNotBlank(PWEd->text()));
}

void TDBExportForm::SaveBtnClick()
{
    using DBExportUnit::TExportChoices;
    TExportChoices c;
    c.onlyMarkedBuildings = OnlyMarkedHousesRadio->isChecked();
    c.persons = WOPersonsRadio->isChecked()          ? TExportChoices::NoPersons
                : OnlyHousePersonsRadio->isChecked() ? TExportChoices::HousePersons
                                                     : TExportChoices::AllPersons;
    c.anonymise = AnoPersonsRadio->isChecked();
    c.names = AnoNamesCheck->isChecked();
    c.department = AnoDeptCheck->isChecked();
    c.number = AnoNrCheck->isChecked();
    c.remark = AnoRemCheck->isChecked();
    c.removeUsers = DelUsersCheck->isChecked();
    c.addUser = NewUserCheck->isChecked();
    const int options = DBExportUnit::exportOptions(c);
    // A negative result means there are no usable options. The click ends before any file dialog,
    // and the window stays open with all persons chosen.
    if (options < 0) {
        WithPersonsRadio->setChecked(true);
        return;
    }
    // Checked before the file dialog, so the user does not pick a file name for an export that
    // would be refused with PasswordMissing.
    if (c.addUser && !BasicsUnit::isNotBlank(PWEd->text())) {
        MsgDlgUnit::showError(german("Bitte geben Sie ein Passwort für den neuen Benutzer ein."));
        PWEd->setFocus();
        return;
    }
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogKind::Save;
    request.title = windowTitle();
    // The trailing star lets the dialog list both extensions, .vdb and .vdbX.
    request.filter = UnitMorvek100::getText(103) + QStringLiteral("|*.vdb*");
    request.fileName = QStringLiteral("Data.vdb");
    if (!platform::dialogs().runFileDialog(request) || request.fileName.isEmpty())
        return;
    // Disabled before pending messages are processed, so that a second click among them cannot
    // start another export. The early returns above come before this point and have nothing to
    // undo.
    SaveBtn->setEnabled(false);
    platform::processMessagesGuarded();
    // The extension follows the options, so the final name can differ from the one picked in the
    // dialog. That is why an existing target is reported by exportDatabase() and the message below
    // names the target, not the chosen file.
    const QString target = DBExportUnit::targetFileName(request.fileName, options);
    platform::waitPanel().show(german("Bitte warten"), true);
    const DBExportUnit::TExportResult result =
        DBExportUnit::exportDatabase(target, options, UserEd->text(), PWEd->text());
    // Hidden before the result is handled, so the wait panel is gone when a message box opens.
    platform::waitPanel().hide();
    switch (result) {
    case DBExportUnit::TExportResult::Written:
        hide();
        accept();
        return;
    case DBExportUnit::TExportResult::TargetExists:
        MsgDlgUnit::showError(LngUnit::lngTextByIdParam(111, QFileInfo(target).fileName()) + QLatin1Char('\r') +
                              DBExportUnit::getText(2));
        break;
    // The user stopped the export, so no message follows; the window stays open with its choices.
    case DBExportUnit::TExportResult::Cancelled:
        break;
    case DBExportUnit::TExportResult::PasswordMissing:
    case DBExportUnit::TExportResult::Failed:
        MsgDlgUnit::showError(UnitMorvek100::getText(74));
        break;
    }
    SaveBtn->setEnabled(true);
}
