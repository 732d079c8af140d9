/*
 * Loads, edits and saves the client's name, branch and next form number, which live in the
 * settings record of the main database. showMandantWindow fills the dialog through loadClientData
 * before running it, and the save button hands the three texts to saveClientData. Both functions
 * open the database, take write access and go on only once reloadedUnderWriteAccess succeeds. The
 * record keeps the last number used while the dialog shows the one after it, so loading adds one
 * and saving takes one off.
 */
#include "tools/ClientData.h"

#include "foundation/MsgDlgUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "store/MiniDBUnit.h"
#include "store/UnitMorvek100/Documents.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "tools/ToolsUi.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using ToolsUi::german;
using ToolsUi::named;

namespace MandantInfoUnit {

bool loadClientData(TClientData& data)
{
    TMiniDB* db = UnitMorvek100::openMainDB();
    if (!db) {
        UnitMorvek100Win::showCannotOpenDatabaseMessage();
        return false;
    }
    // Read only, as the file stands now.
    TWriteAccess access(*db, ProgramOwnWrite);
    if (!UnitMorvek100Win::reloadedUnderWriteAccess(*db, access))
        return false;
    // Zero means there is no settings record: name and branch then come back empty and the number
    // starts at 1, so loading still succeeds.
    const int64_t settings = db->getSettingsRecordId(false);
    data.name = settings ? db->getValueW(settings, "MandantName") : QString();
    data.branch = settings ? db->getValueW(settings, "MandantBranch") : QString();
    bool ok = false;
    // ok stays false without a record and for text that is no number, and the count then starts at
    // 1; a stored 41 gives 42.
    const int64_t last = settings ? db->getValue(settings, "FormSeqNo").trimmed().toLongLong(&ok) : 0;
    data.nextNumber = UnitMorvek100::formatSeqNo(ok ? last + 1 : 1);
    return true;
}

TClientSave saveClientData(const TClientData& data)
{
    // Checked before the database is opened, so a bad number changes nothing. Leading zeros do no
    // harm: 0042 is read as 42.
    bool ok = false;
    const int64_t next = data.nextNumber.trimmed().toLongLong(&ok);
    if (!ok || next < 1) {
        MsgDlgUnit::showError(german("Die nächste Laufnummer muss eine Zahl ab 1 aufwärts sein."));
        return csBadNumber;
    }
    TMiniDB* db = UnitMorvek100::openMainDB();
    if (!db) {
        UnitMorvek100Win::showCannotOpenDatabaseMessage();
        return csBlocked;
    }
    TWriteAccess access(*db, UserCanSettings);
    if (!UnitMorvek100Win::reloadedUnderWriteAccess(*db, access))
        return csBlocked;
    const int64_t settings = db->getSettingsRecordId(true);
    if (settings == 0) {
        ToolsUi::showNotSaved();
        return csNotSaved;
    }
    db->setValueW(settings, "MandantName", data.name.trimmed());
    db->setValueW(settings, "MandantBranch", data.branch.trimmed());
    // The counterpart of the + 1 in loadClientData: 42 in the window is stored as 41, and the
    // lowest input, 1, as 0.
    db->setValue(settings, "FormSeqNo", QByteArray::number(next - 1));
    if (!db->flushCacheAndSaveDB()) {
        ToolsUi::showNotSaved();
        return csNotSaved;
    }
    return csSaved;
}

void showMandantWindow()
{
    // Texts and values are set anew on each call, since the window may be one left from an earlier
    // call.
    TMandantForm* form = BasicsWinUnit::ensureKeptWindow<TMandantForm>(UnitMorvek100Win::mainForm());
    form->retranslate();
    if (form->loadValues())
        form->exec();
}

} // namespace MandantInfoUnit

TMandantForm::TMandantForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("MandantForm"));
    TitleLabel = named(new QLabel(this), "TitleLabel");
    TitleHintLabel = named(new QLabel(this), "TitleHintLabel");
    TitleEd = named(new QLineEdit(this), "TitleEd");
    BranchLabel = named(new QLabel(this), "BranchLabel");
    BranchEd = named(new QLineEdit(this), "BranchEd");
    SeqNrLabel = named(new QLabel(this), "SeqNrLabel");
    SeqNrEd = named(new QLineEdit(this), "SeqNrEd");
    // Fifteen digits stay far below the 64-bit limit, so a typed number cannot overflow in
    // toLongLong.
    SeqNrEd->setMaxLength(15);
    SeqNrEd->setMaximumWidth(140);
    SeqNrHintLabel = named(new QLabel(this), "SeqNrHintLabel");
    TitleLabel->setBuddy(TitleEd);
    BranchLabel->setBuddy(BranchEd);
    SeqNrLabel->setBuddy(SeqNrEd);
    SaveBtn = named(new QPushButton(this), "SaveBtn");
    CancelBtn = named(new QPushButton(this), "CancelBtn");
    auto* grid = new QGridLayout;
    grid->addWidget(TitleLabel, 0, 0);
    grid->addWidget(TitleHintLabel, 0, 1);
    grid->addWidget(TitleEd, 1, 1);
    grid->addWidget(BranchLabel, 2, 0);
    grid->addWidget(BranchEd, 2, 1);
    grid->addWidget(SeqNrLabel, 3, 0);
    grid->addWidget(SeqNrEd, 3, 1, Qt::AlignLeft);
    grid->addWidget(SeqNrHintLabel, 4, 1);
    grid->setColumnStretch(1, 1);
    ToolsUi::layOutDialog(this, grid, SaveBtn, CancelBtn);
    setMinimumWidth(520);
    connect(SaveBtn, &QPushButton::clicked, this, [this] { SaveBtnClick(); });
    retranslate();
}

void TMandantForm::retranslate()
{
    setWindowTitle(german("Angaben zum Mandanten"));
    TitleLabel->setText(german("Bezeichnung:"));
    TitleHintLabel->setText(german("Name des Mandanten bzw. des Standorts"));
    BranchLabel->setText(german("Filiale Nr.:"));
    SeqNrLabel->setText(german("Nächste Lauf-Nr."));
    SeqNrHintLabel->setText(german("Laufende Nummer für Formular-Ausdrucke (#SeqNumber#)"));
    SaveBtn->setText(german("Speichern"));
    CancelBtn->setText(german("Abbrechen"));
}

// On false the fields keep what they held and showMandantWindow does not run the dialog.
bool TMandantForm::loadValues()
{
    MandantInfoUnit::TClientData data;
    if (!MandantInfoUnit::loadClientData(data))
        return false;
    TitleEd->setText(data.name);
    BranchEd->setText(data.branch);
    SeqNrEd->setText(data.nextNumber);
    TitleEd->setFocus();
    return true;
}

void TMandantForm::SaveBtnClick()
{
    // The braces fill TClientData by position: name, branch, next number. saveClientData has
    // already told the user of a failure, so the dialog just stays open with the input kept.
    m_lastSave = MandantInfoUnit::saveClientData({TitleEd->text(), BranchEd->text(), SeqNrEd->text()});
    if (m_lastSave == MandantInfoUnit::csSaved)
        accept();
}
