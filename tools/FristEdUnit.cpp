/*
 * Edits the properties of one key possession: its copy id, its deadline and its remark.
 * editPossession loads the entry into the modal form, begins the edit and shows the window only if
 * that succeeds. Saving passes the raw field texts to savePossession, which checks them, books the
 * change and returns a result that decides whether the window closes. The date helpers share one
 * convention, in which parseDeadline yields 0 for text it cannot read.
 */
#include "tools/FristEdUnit.h"

#include "foundation/LngLineBreaks.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "platform/MessagePump.h"
#include "shell/BasicsWinUnit.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "store/HolderUnit.h"
#include "store/MiniDBUnit.h"
#include "store/TransferUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100Win/StandardMessages.h"
#include "tools/BasketTableUnit.h"
#include "tools/ToolsUi.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using ToolsUi::german;
using ToolsUi::named;

namespace {

// savePossession puts this before the remark and sends it alone for an empty copy id, so neither
// text reaches bookHolding empty.
const QChar ReplaceMark(0x00FF);

} // namespace

namespace FristEdUnit {

// Blank text is accepted, since a possession may have no deadline; other text must parse to a
// date.
bool isDeadlineText(const QString& text)
{
    return text.trimmed().isEmpty() || TBasketTable::parseDeadline(text.trimmed()) != 0;
}

QString deadlineDisplayText(const QString& text)
{
    const YmdDate date = TBasketTable::parseDeadline(text.trimmed());
    // Unreadable text comes back untouched, so the user can correct what was typed rather than
    // lose it.
    if (date == 0)
        return text;
    QString display;
    ParamsUnit::formatYmd(display, date);
    return display;
}

QString stepDate(const QString& text, bool up)
{
    YmdDate date = TBasketTable::parseDeadline(text.trimmed());
    // Empty or unreadable text counts from today, so the up arrow gives tomorrow and the down
    // arrow yesterday.
    if (date == 0)
        date = ParamsUnit::todayYmd();
    date = up ? ParamsUnit::nextDayYmd(date) : ParamsUnit::previousDayYmd(date);
    QString display;
    ParamsUnit::formatYmd(display, date);
    return display;
}

TPossessionSave savePossession(const TOwnerInfo& possession, const QString& copyIdText, const QString& deadlineText,
                               const QString& remarkText)
{
    const QString deadlineTrimmed = deadlineText.trimmed();
    // Two values must be kept apart: -1 is passed on when the field is blank, while 0 from the
    // parser means unreadable text and stops the save with a message.
    YmdDate deadline = -1;
    if (!deadlineTrimmed.isEmpty()) {
        deadline = TBasketTable::parseDeadline(deadlineTrimmed);
        if (deadline == 0) {
            MsgDlgUnit::showError(LngUnit::withLineBreaks(LngUnit::lngTextById(230), LngUnit::LineBreak::Lf));
            return psBadDate;
        }
    }
    const QString remark = remarkText.trimmed();
    const QString copyId = copyIdText.trimmed();
    // Both texts are tested trimmed and before the mark is added, and nothing is booked if either
    // fails.
    if (!UnitMorvek100Win::isValidRecordName(remark, QStringLiteral("Bemerkung")) ||
        !UnitMorvek100Win::isValidRecordName(copyId, QStringLiteral("Kennung")))
        return psBadText;
    QString guid;
    // A remark "abc" goes out as the mark followed by "abc", and an empty one as the mark alone; a
    // copy id "12" goes out unchanged. The last argument is the guid of the entry being edited.
    HolderUnit::bookHolding(UserCanKeyIssue, guid, possession.itemId, true, {possession.ownerType, possession.holderId}, 0, 0, deadline,
                            ReplaceMark + remark, QString(), copyId.isEmpty() ? QString(ReplaceMark) : copyId,
                            QString(), QString(), 0, possession.guid);
    // bookHolding reports through guid: if it is still empty afterwards, the booking did not take
    // place.
    return guid.isEmpty() ? psNotBooked : psSaved;
}

bool editPossession(const TOwnerInfo& possession)
{
    TMiniDB* db = UnitMorvek100::openMainDB();
    if (!db || possession.itemId == 0)
        return false;
    UnitMorvek100Win::showUpgradeHint();
    TFristEdForm* form = BasicsWinUnit::ensureKeptWindow<TFristEdForm>(UnitMorvek100Win::mainForm());
    // The form keeps a pointer to the possession, not a copy, so the caller's object must stay
    // alive until exec returns.
    form->loadPossession(possession);
    return form->beginEdit() && form->exec() == QDialog::Accepted;
}

} // namespace FristEdUnit

TFristEdForm::TFristEdForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FristEdForm"));
    auto* grid = new QGridLayout;
    Label1 = named(new QLabel(this), "Label1");
    KeyLabel = named(new QLabel(this), "KeyLabel");
    Label2 = named(new QLabel(this), "Label2");
    HolderLabel = named(new QLabel(this), "HolderLabel");
    EmbossLabel = named(new QLabel(this), "EmbossLabel");
    EmbossEd = named(new QLineEdit(this), "EmbossEd");
    FristLabel = named(new QLabel(this), "FristLabel");
    FristEd = named(new QLineEdit(this), "FristEd");
    auto* upDown = named(new QWidget(this), "LimitUpDown");
    auto* upDownLayout = new QVBoxLayout(upDown);
    upDownLayout->setContentsMargins(0, 0, 0, 0);
    upDownLayout->setSpacing(0);
    LimitUpBtn = named(new QToolButton(upDown), "LimitUpBtn");
    LimitUpBtn->setArrowType(Qt::UpArrow);
    LimitDownBtn = named(new QToolButton(upDown), "LimitDownBtn");
    LimitDownBtn->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {LimitUpBtn, LimitDownBtn}) {
        b->setFixedSize(18, 12);
        upDownLayout->addWidget(b);
    }
    Label4 = named(new QLabel(this), "Label4");
    RemEd = named(new QLineEdit(this), "RemEd");
    EmbossLabel->setBuddy(EmbossEd);
    FristLabel->setBuddy(FristEd);
    Label4->setBuddy(RemEd);
    auto* deadline = new QHBoxLayout;
    deadline->addWidget(FristEd);
    deadline->addWidget(upDown);
    deadline->addStretch(1);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(KeyLabel, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(HolderLabel, 1, 1);
    grid->addWidget(EmbossLabel, 2, 0);
    grid->addWidget(EmbossEd, 2, 1);
    grid->addWidget(FristLabel, 3, 0);
    grid->addLayout(deadline, 3, 1);
    grid->addWidget(Label4, 4, 0);
    grid->addWidget(RemEd, 4, 1);
    grid->setColumnStretch(1, 1);
    SaveBtn = named(new QPushButton(this), "SaveBtn");
    CancelBtn = named(new QPushButton(this), "CancelBtn");
    ToolsUi::layOutDialog(this, grid, SaveBtn, CancelBtn);
    setMinimumWidth(460);

    connect(SaveBtn, &QPushButton::clicked, this, [this] { SaveBtnClick(); });
    connect(LimitUpBtn, &QToolButton::clicked, this, [this] { LimitUpDownClick(true); });
    connect(LimitDownBtn, &QToolButton::clicked, this, [this] { LimitUpDownClick(false); });
    // textChanged also fires for setText, so the colour follows the arrow buttons and a freshly
    // loaded entry as well as typing.
    connect(FristEd, &QLineEdit::textChanged, this, [this] { FristEdChange(); });
    connect(FristEd, &QLineEdit::editingFinished, this, [this] { FristEdExit(); });
    retranslate();
}

void TFristEdForm::retranslate()
{
    setWindowTitle(german("Eigenschaften Schlüsselbesitz"));
    Label1->setText(german("Schlüssel:"));
    Label2->setText(german("Besitzer:"));
    EmbossLabel->setText(german("Kennung:"));
    EmbossLabel->setToolTip(german("individuelle Kennung des einzelnen Schlüssels, z.B. Gravur"));
    // The fields copy the tooltips of their labels, so the label's tooltip has to be set first.
    EmbossEd->setToolTip(EmbossLabel->toolTip());
    FristLabel->setText(german("Frist:"));
    FristLabel->setToolTip(german("Rückgabefrist / Erinnerungstermin"));
    FristEd->setToolTip(FristLabel->toolTip());
    Label4->setText(german("Bemerkung:"));
    SaveBtn->setText(german("Übernehmen"));
    CancelBtn->setText(german("Abbrechen"));
}

void TFristEdForm::loadPossession(const TOwnerInfo& possession)
{
    m_possession = &possession;
    // Tells the edit which record is on display; this has to happen before beginEdit starts it.
    m_edit.shown(possession.itemId);
    TMiniDB* db = UnitMorvek100::openMainDB();
    KeyLabel->setText(db ? QString::fromUtf8(db->getDisplayText(possession.itemId, false, '(')) : QString());
    QString holder;
    HolderUnit::holderText(holder, {possession.ownerType, possession.holderId});
    HolderLabel->setText(holder);
    showEntry(possession);
    // The form can be used again for another possession, so both buttons are enabled explicitly at
    // each load.
    SaveBtn->setEnabled(true);
    CancelBtn->setEnabled(true);
    EmbossEd->setFocus();
}

void TFristEdForm::showEntry(const TOwnerInfo& entry)
{
    EmbossEd->setText(entry.copyId);
    QString deadline;
    // The entry stores its deadline in ISO form; the field works with the display form that the
    // arrows and FristEdExit also write.
    ParamsUnit::isoToDisplayDate(deadline, entry.deadline);
    FristEd->setText(deadline);
    RemEd->setText(entry.remark);
}

bool TFristEdForm::beginEdit()
{
    if (!m_possession)
        return false;
    // Item and guid are copied into the callback, so it does not depend on m_possession when it
    // runs.
    const int64_t item = m_possession->itemId;
    const QString guid = m_possession->guid;
    return m_edit.begin([this, item, guid] {
        // Fetches the owner list anew and shows the entry with the same guid. Without a list, a
        // guid or a match, the fields keep what they hold.
        const auto saved = HolderUnit::loadOwnerList(item, 0, true);
        if (const TOwnerInfo* entry = saved && !guid.isEmpty() ? saved->findByGuid(guid) : nullptr)
            showEntry(*entry);
    });
}

// Accepting and rejecting both come through here, so the edit begun in beginEdit ends however the
// window is closed.
void TFristEdForm::done(int result)
{
    m_edit.end();
    QDialog::done(result);
}

void TFristEdForm::SaveBtnClick()
{
    if (!m_possession)
        return;
    // Both buttons go off before the pending messages are processed; otherwise a queued second
    // click could start another save or close the window in the middle of this one.
    SaveBtn->setEnabled(false);
    CancelBtn->setEnabled(false);
    platform::processMessagesGuarded();
    // A bad date or bad text leaves the window open with the entries intact, just as a failed
    // booking does, but adds no message here.
    m_lastSave = FristEdUnit::savePossession(*m_possession, EmbossEd->text(), FristEd->text(), RemEd->text());
    SaveBtn->setEnabled(true);
    CancelBtn->setEnabled(true);
    // Closed with OK only once the change landed; else the failure shows and the entries stay for a retry.
    if (m_lastSave == FristEdUnit::psSaved)
        accept();
    else if (m_lastSave == FristEdUnit::psNotBooked)
        ToolsUi::showNotSaved();
}

void TFristEdForm::LimitUpDownClick(bool up)
{
    FristEd->setText(FristEdUnit::stepDate(FristEd->text(), up));
}

// White for blank or readable text, reddish for anything that does not parse. This only marks the
// field; savePossession is what stops an unreadable date.
void TFristEdForm::FristEdChange()
{
    FristEd->setStyleSheet(FristEdUnit::isDeadlineText(FristEd->text()) ? QStringLiteral("background: #FFFFFF;")
                                                                        : QStringLiteral("background: #FFA0A0;"));
}

// Runs when editing of the field finishes and rewrites a readable date in the common display form.
void TFristEdForm::FristEdExit()
{
    FristEd->setText(FristEdUnit::deadlineDisplayText(FristEd->text()));
}
