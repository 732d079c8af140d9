/*
 * Takes cylinders out of stock as damaged or lost, from a dialog that is kept between uses.
 * retireCylinder renews the texts, has loadCylinder reset the inputs and runs the dialog.
 * OkBtnClick passes the raw field texts to retire, which does all checking, asks when stock is
 * short, draws a form number and books through HolderUnit. Its result code decides whether the
 * dialog closes or stays open with the inputs as typed. The date buttons go through stepDate,
 * which reads dates by the same parser as retire.
 */
#include "tools/PinningRetire.h"

#include "foundation/LngLineBreaks.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "platform/Dialogs.h"
#include "shell/BasicsWinUnit.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "store/HolderUnit.h"
#include "store/MiniDBUnit.h"
#include "store/UnitMorvek100/Documents.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Stock.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "tools/ToolsUi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using ToolsUi::german;
using ToolsUi::named;

namespace DefectCylUnit {

// The checks run in the order action, count, date, stock, form number, and the first that fails
// returns its own code before anything is booked. Messages for bad input are shown here, while
// rrNoNumber and rrNotBooked are left for the caller to report.
TRetireResult retire(int64_t cylinderId, int action, const QString& countText, const QString& dateText,
                     const QString& remark, QString& guid)
{
    // An empty guid after bookHolding is read as "not booked", so a value left over from the
    // caller must not survive to this point.
    guid.clear();
    if (action < 0 || action > 1) {
        MsgDlgUnit::showInfo(ToolsUi::lngText(232));
        return rrNoAction;
    }
    bool ok = false;
    // toInt clears ok on empty text, on "2.5" and on a number too big for int. "0" does parse, so
    // it needs the separate lower bound.
    const int count = countText.trimmed().toInt(&ok);
    if (!ok || count < 1) {
        MsgDlgUnit::showError(ToolsUi::lngText(233));
        return rrBadCount;
    }
    const YmdDate date = ParamsUnit::parseDateText(dateText.trimmed(), true, false);
    if (date == 0) {
        MsgDlgUnit::showError(ToolsUi::lngText(230));
        return rrBadDate;
    }
    // As every booking that takes a stock below zero, this one asks first; the number is not used up on Cancel.
    UnitMorvek100Win::reloadDBIfChanged();
    // With 3 available, a count of 3 goes through silently and a count of 4 brings up the
    // question. The left side must stay first, since it is what keeps the question from appearing
    // when there is enough stock.
    if (UnitMorvek100::getAvailableCount(cylinderId, false) < count &&
        MsgDlgUnit::askErrorYesCancel(LngUnit::withLineBreaks(UnitMorvek100::getText(111), LngUnit::LineBreak::Cr)) !=
            platform::drYes)
        return rrCancelled;
    // The running number is used up only once every input is valid.
    const int64_t number = UnitMorvek100::nextFormSeqNo(true);
    // Leaving here means that no entry is booked without a form number.
    if (number <= 0)
        return rrNoNumber;
    // Action can only be 0 or 1 by now, so whatever is not 0 is a loss. The pseudo-holders have no
    // record of their own, hence the id 0.
    const THolder holder{action == 0 ? UnitMorvek100::owDamaged : UnitMorvek100::owLost, 0};
    HolderUnit::bookHolding(UserCanEditSystems, guid, cylinderId, false, holder, count, date, 0, remark.trimmed(),
                            UnitMorvek100::formatSeqNo(number), QString(), QString(), QString(), 0, QString());
    return guid.isEmpty() ? rrNotBooked : rrBooked;
}

// A time after the date is dropped, so the result is a bare date. Text that is no date counts as
// today before the step is made: up then gives tomorrow and down gives yesterday.
QString stepDate(const QString& text, bool up)
{
    QString part = text.trimmed();
    // indexOf gives -1 when there is no blank and the text is then used whole. As it was trimmed
    // before, a blank cannot stand at position 0.
    const qsizetype blank = part.indexOf(QLatin1Char(' '));
    if (blank > 0)
        part = part.left(blank);
    YmdDate date = ParamsUnit::parseDateText(part, true, false);
    if (date == 0)
        date = ParamsUnit::todayYmd();
    date = up ? ParamsUnit::nextDayYmd(date) : ParamsUnit::previousDayYmd(date);
    QString shown;
    ParamsUnit::formatYmd(shown, date);
    return shown;
}

// Accepted can be read as "booked" because OkBtnClick calls accept() for rrBooked alone. Another
// way to accept the dialog would break that.
bool retireCylinder(int64_t cylinderId)
{
    TDefectCylForm* form = BasicsWinUnit::ensureKeptWindow<TDefectCylForm>(UnitMorvek100Win::mainForm());
    form->retranslate();
    form->loadCylinder(cylinderId);
    return form->exec() == QDialog::Accepted;
}

} // namespace DefectCylUnit

TDefectCylForm::TDefectCylForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DefectCylForm"));
    CylLabel = named(new QLabel(this), "CylLabel");
    CylNameLabel = named(new QLabel(this), "CylNameLabel");
    ActionLabel = named(new QLabel(this), "ActionLabel");
    ActionCombo = named(new QComboBox(this), "ActionCombo");
    CntLabel = named(new QLabel(this), "CntLabel");
    CntEd = named(new QLineEdit(this), "CntEd");
    CntEd->setMaximumWidth(80);
    DateLabel = named(new QLabel(this), "DateLabel");
    DateEd = named(new QLineEdit(this), "DateEd");
    DateEd->setMaxLength(17);
    DateEd->setMaximumWidth(140);
    DateUpBtn = named(new QPushButton(QStringLiteral("▲"), this), "DateUpBtn");
    DateDownBtn = named(new QPushButton(QStringLiteral("▼"), this), "DateDownBtn");
    for (QPushButton* b : {DateUpBtn, DateDownBtn})
        b->setFixedWidth(28);
    RemLabel = named(new QLabel(this), "RemLabel");
    RemEd = named(new QLineEdit(this), "RemEd");
    PrintCheck = named(new QCheckBox(this), "PrintCheck");
    // No receipt is printed from here.
    PrintCheck->setEnabled(false);
    ActionLabel->setBuddy(ActionCombo);
    CntLabel->setBuddy(CntEd);
    DateLabel->setBuddy(DateEd);
    RemLabel->setBuddy(RemEd);
    OkBtn = named(new QPushButton(this), "OkBtn");
    CancelBtn = named(new QPushButton(this), "CancelBtn");
    // The date field and its two buttons get a row layout of their own so that they share one grid
    // cell.
    auto* date = new QHBoxLayout;
    date->addWidget(DateEd);
    date->addWidget(DateUpBtn);
    date->addWidget(DateDownBtn);
    date->addStretch(1);
    auto* grid = new QGridLayout;
    grid->addWidget(CylLabel, 0, 0);
    grid->addWidget(CylNameLabel, 0, 1);
    grid->addWidget(ActionLabel, 1, 0);
    grid->addWidget(ActionCombo, 1, 1);
    grid->addWidget(CntLabel, 2, 0);
    grid->addWidget(CntEd, 2, 1);
    grid->addWidget(DateLabel, 3, 0);
    grid->addLayout(date, 3, 1);
    grid->addWidget(RemLabel, 4, 0);
    grid->addWidget(RemEd, 4, 1);
    grid->addWidget(PrintCheck, 5, 1);
    grid->setColumnStretch(1, 1);
    ToolsUi::layOutDialog(this, grid, OkBtn, CancelBtn);
    setMinimumWidth(440);
    connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
    connect(DateUpBtn, &QPushButton::clicked, this, [this] { DateUpDownClick(true); });
    connect(DateDownBtn, &QPushButton::clicked, this, [this] { DateUpDownClick(false); });
    // Comes last, as it sets texts on widgets that must all exist by then.
    retranslate();
}

void TDefectCylForm::retranslate()
{
    setWindowTitle(german("Zylinder ausmustern"));
    CylLabel->setText(german("Zylinder"));
    ActionLabel->setText(german("Aktion"));
    // Refilling the combo loses the selection, and Qt selects the first entry when items are added
    // to an empty one. Putting the old index back keeps the choice, and keeps -1 as "nothing
    // chosen".
    const int action = ActionCombo->currentIndex();
    ActionCombo->clear();
    ActionCombo->addItems({german("Defekt/Vernichtung"), german("Verlust")});
    ActionCombo->setCurrentIndex(action);
    CntLabel->setText(german("Anzahl"));
    DateLabel->setText(german("Datum"));
    RemLabel->setText(german("Bemerkung"));
    PrintCheck->setText(german("Beleg drucken"));
    OkBtn->setText(german("Übernehmen"));
    CancelBtn->setText(german("Abbrechen"));
}

void TDefectCylForm::loadCylinder(int64_t cylinderId)
{
    m_cylinderId = cylinderId;
    const TMiniDB* db = UnitMorvek100::openMainDB();
    CylNameLabel->setText(db ? QString::fromUtf8(db->getCachedName(cylinderId)) : QString());
    CntEd->setText(QStringLiteral("1"));
    // No action is preselected, so the user has to choose one: retire answers index -1 with
    // rrNoAction.
    ActionCombo->setCurrentIndex(-1);
    QString today;
    ParamsUnit::formatYmd(today, ParamsUnit::todayYmd());
    DateEd->setText(today);
    RemEd->clear();
    PrintCheck->setChecked(false);
    CntEd->setFocus();
}

void TDefectCylForm::DateUpDownClick(bool up)
{
    DateEd->setText(DefectCylUnit::stepDate(DateEd->text(), up));
}

// After bad input retire has already shown its message, and after rrCancelled the user knows, so
// those codes just leave the dialog open.
void TDefectCylForm::OkBtnClick()
{
    QString guid;
    m_lastResult = DefectCylUnit::retire(m_cylinderId, ActionCombo->currentIndex(), CntEd->text(), DateEd->text(),
                                         RemEd->text(), guid);
    if (m_lastResult == DefectCylUnit::rrBooked)
        accept();
    else if (m_lastResult == DefectCylUnit::rrNotBooked || m_lastResult == DefectCylUnit::rrNoNumber)
        ToolsUi::showNotSaved();
}
