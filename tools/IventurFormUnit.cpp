/*
 * Records the counted available stock of one key through a modal dialog. runStocktaking fetches
 * the kept window, loads the key, takes its record lock and runs the dialog; the save button hands
 * the raw field texts to saveCount, which checks them, writes the stock, saves the data file and
 * then logs. loadKey has to run before beginCount, because beginCount locks the id that loadKey
 * stored in KeyId. The dialog closes itself only on ssSaved, so after a refusal or a failed save
 * the typed count and remark are still there for another try.
 */
#include "tools/IventurFormUnit.h"

#include "foundation/LngLineBreaks.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "platform/Dialogs.h"
#include "shell/BasicsWinUnit.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "store/HistoryUnit.h"
#include "store/HolderUnit.h"
#include "store/MiniDBUnit.h"
#include "store/RecordClasses.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Stock.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "tools/ToolsUi.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using ToolsUi::german;
using ToolsUi::named;

namespace IventurFormUnit {

// Checks run from cheap to costly: the text first, then the store, the user's consent and last the
// write access. Each early return before the bracket leaves the stock unchanged.
TStocktakingSave saveCount(int64_t keyId, const QString& countText, const QString& remark)
{
    bool ok = false;
    const int count = countText.trimmed().toInt(&ok);
    // A count that is no whole number is refused as a negative one: storing 0 for a typing slip would wipe
    // the stock.
    if (!ok || count < 0)
        return ssRefused;
    TMiniDB* db = UnitMorvek100::openMainDB();
    if (!db)
        return ssBlocked;
    // Asked before the write access is taken, so no other workstation waits on the answer.
    db->reloadDB();
    // Stays 0 when the key has no numeric total, in which case no question is asked. With a total
    // of 10 and 3 pieces held outside, a count of 7 passes silently and a count of 8 asks, since 8
    // + 3 = 11.
    int32_t total = 0;
    const int32_t held = HolderUnit::countOutsideStorage(keyId);
    if (UnitMorvek100::toNumber(db->getValueW(keyId, QByteArrayLiteral("total")), total) && count + held > total &&
        MsgDlgUnit::askYesNo(LngUnit::withLineBreaks(german("Verfügbar und ausgegeben zusammen (%1 Stück) sind mehr "
                                                            "als der Gesamtbestand (%2 Stück).#13#Trotzdem übernehmen?")
                                                         .arg(count + held)
                                                         .arg(total),
                                                     LngUnit::LineBreak::Lf)) != platform::drYes)
        return ssRefused;
    // The question above may have stood open for a while, so the data is brought up to date again
    // under the write access before it is changed.
    TWriteAccess access(*db, UserCanEditKeys);
    if (!UnitMorvek100Win::reloadedUnderWriteAccess(*db, access))
        return ssBlocked;
    TUpdateBracket bracket(*db);
    db->setValueW(keyId, QByteArrayLiteral("cnt"), QString::number(count));
    // With one cabinet every available piece hangs there; with several the count cannot be shared out.
    TItemList cabinets;
    db->getLinks(keyId, RecordClass::Cabinet, cabinets);
    if (cabinets.count() == 1) {
        const int64_t cabinet = cabinets.ids().front();
        QByteArray inCabinet;
        db->getLinkAttribute(inCabinet, keyId, cabinet, QByteArrayLiteral("ct"));
        // The cabinet's own count is replaced only where it already holds a number; a cabinet link
        // without a count stays without one.
        int32_t counted = 0;
        if (UnitMorvek100::toNumber(QString::fromUtf8(inCabinet), counted))
            db->setLinkAttribute(keyId, cabinet, QByteArrayLiteral("ct"), QByteArray::number(count));
    }
    // Built from the stored values after the change, for example "8 / 10", and used for the
    // history line once the save has succeeded.
    const QString stock = db->getValueW(keyId, QByteArrayLiteral("cnt")) + QStringLiteral(" / ") +
                          db->getValueW(keyId, QByteArrayLiteral("total"));
    // The bracket has to close before the flush; if closing fails, the flush is not tried and no
    // history line is written.
    if (!bracket.close() || !db->flushCacheAndSaveDB()) {
        ToolsUi::showNotSaved();
        return ssNotSaved;
    }
    // The history names the count only once it stands in the data file.
    HistoryUnit::logInventory(static_cast<uint8_t>(db->getClass(keyId)), keyId, db->getCachedName(keyId),
                              stock.toUtf8(), remark.trimmed().toUtf8());
    return ssSaved;
}

bool runStocktaking(int64_t keyId, QWidget* parent)
{
    TIventurForm* form = BasicsWinUnit::ensureKeptWindow<TIventurForm>(parent ? parent : UnitMorvek100Win::mainForm());
    form->loadKey(keyId);
    // A refused lock ends the expression here, so the dialog is not shown and the result is false.
    return form->beginCount() && form->exec() == QDialog::Accepted;
}

} // namespace IventurFormUnit

TIventurForm::TIventurForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("IventurForm"));
    Label1 = named(new QLabel(this), "Label1");
    KeyLabel = named(new QLabel(this), "KeyLabel");
    EmbossLabel = named(new QLabel(this), "EmbossLabel");
    CntEd = named(new QLineEdit(this), "CntEd");
    // Nine digits reach at most 999999999, which fits the int that saveCount converts to.
    CntEd->setMaxLength(9);
    Label2 = named(new QLabel(this), "Label2");
    Label3 = named(new QLabel(this), "Label3");
    TotalLabel = named(new QLabel(this), "TotalLabel");
    Label4 = named(new QLabel(this), "Label4");
    Label5 = named(new QLabel(this), "Label5");
    RemEd = named(new QLineEdit(this), "RemEd");
    RemEd->setMaxLength(63);
    EmbossLabel->setBuddy(CntEd);
    Label5->setBuddy(RemEd);
    SaveBtn = named(new QPushButton(this), "SaveBtn");
    CancelBtn = named(new QPushButton(this), "CancelBtn");

    auto* grid = new QGridLayout;
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(KeyLabel, 0, 1, 1, 2);
    grid->addWidget(EmbossLabel, 1, 0);
    grid->addWidget(CntEd, 1, 1);
    grid->addWidget(Label2, 1, 2);
    grid->addWidget(Label3, 2, 0);
    grid->addWidget(TotalLabel, 2, 1, Qt::AlignRight);
    grid->addWidget(Label4, 2, 2);
    grid->addWidget(Label5, 3, 0, 1, 3);
    grid->addWidget(RemEd, 4, 0, 1, 3);
    grid->setColumnStretch(2, 1);
    ToolsUi::layOutDialog(this, grid, SaveBtn, CancelBtn);
    setMinimumWidth(420);

    connect(SaveBtn, &QPushButton::clicked, this, [this] { SaveBtnClick(); });
    // textEdited reports typing but not setText, so filling the field in loadKey leaves the button
    // disabled. A changed remark alone does not enable saving either.
    connect(CntEd, &QLineEdit::textEdited, this, [this] { SaveBtn->setEnabled(true); });
    retranslate();
}

void TIventurForm::retranslate()
{
    setWindowTitle(german("verfügbarer Bestand laut Inventur"));
    Label1->setText(german("Schlüssel:"));
    EmbossLabel->setText(german("Verfügbare Menge:"));
    Label2->setText(german("Stück"));
    Label3->setText(german("von insgesamt ..."));
    Label4->setText(german("Stück"));
    Label5->setText(german("Bemerkung (für das Protokoll)"));
    SaveBtn->setText(german("Übernehmen"));
    CancelBtn->setText(german("Abbrechen"));
}

// Runs once to show the key and again from beginCount's callback, so it resets everything typed:
// the count is read anew, the remark is emptied and saving is disabled.
void TIventurForm::loadKey(int64_t keyId)
{
    KeyId = keyId;
    m_edit.shown(keyId);
    TMiniDB* db = UnitMorvek100::openMainDB();
    KeyLabel->setText(db ? QString::fromUtf8(db->getDisplayText(keyId, false, '(')) : QString());
    CntEd->setText(db ? db->getValueW(keyId, QByteArrayLiteral("cnt")) : QString());
    TotalLabel->setText(db ? db->getValueW(keyId, QByteArrayLiteral("total")) : QString());
    RemEd->clear();
    CntEd->setFocus();
    SaveBtn->setEnabled(false);
}

bool TIventurForm::beginCount()
{
    // loadKey assigns KeyId itself, so the callback works with its own copy of the id.
    const int64_t keyId = KeyId;
    return m_edit.begin([this, keyId] { loadKey(keyId); });
}

void TIventurForm::done(int result)
{
    // Accepting, rejecting and closing the dialog all pass through done, which makes this the one
    // place where the record edit has to end.
    m_edit.end();
    QDialog::done(result);
}

void TIventurForm::SaveBtnClick()
{
    m_lastSave = IventurFormUnit::saveCount(KeyId, CntEd->text(), RemEd->text());
    if (m_lastSave == IventurFormUnit::ssSaved)
        accept();
}
