/*
 * Builds the handover page and keeps its widgets in step with m_logic, which holds the state of
 * the handover. User input goes from the widgets into m_logic, whose onChanged calls applyState,
 * and that writes the whole state back to the widgets. A handover begins in prepareTransfer and is
 * then either applied or cancelled; some mode buttons only explain where to start theirs. Persons
 * and users picked on other pages are collected when this page is shown again. The form, the help
 * panel and the gaps are sized by arrangePanels from the page's width.
 */
#include "pages/FrameTransferUnit.h"

#include "foundation/LngUnit.h"
#include "foundation/LngUnitForms.h"
#include "foundation/MsgDlgUnit.h"
#include "platform/Dialogs.h"
#include "platform/MessagePump.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "shell/UnitMorvek100Win/RecordLists.h"
#include "shell/WebBrowserUnit.h"
#include "store/RecordClasses.h"
#include "store/RunStateUnit.h"
#include "store/TransferUnit.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UserCommandUnit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

using FrameTransferUnit::getText;

namespace {
// German source text, translated through setCaption. It carries the same blanks at both ends that
// applyState puts around a mode's caption.
const QString IdleCaption = QStringLiteral(" Übergabe ");

// Field colours of the page, by state.
QColor colourOf(TFieldState state)
{
    switch (state) {
    case TFieldState::Idle:
        return QColor(0xC0, 0xC0, 0xC0);
    case TFieldState::Editable:
        return QColor(0xFF, 0xFF, 0xD0);
    case TFieldState::ReadOnly:
        return QColor(0xFF, 0xFF, 0xFF);
    case TFieldState::Disabled:
        return QColor(0xD0, 0xD0, 0xD0);
    case TFieldState::Invalid:
        return QColor(0xFF, 0xA0, 0xA0);
    }
    // Reached only by a value that none of the cases names.
    return Qt::white;
}

// Each id ends with a comma, so different lists cannot run together: 1 and 23 give "1,23,", while
// 12 and 3 give "12,3,". An empty list gives an empty key. Order counts, so the same ids in
// another order make a new key.
QString idsKey(const TItemList& ids)
{
    QString key;
    for (int64_t id : ids.ids())
        key += QString::number(id) + QLatin1Char(',');
    return key;
}

// Hands the same pointer back in its own type, so a widget can be created, named and assigned in
// one expression.
template <typename T> T* named(T* control, const char* name)
{
    control->setObjectName(QString::fromLatin1(name));
    return control;
}

// The label has no parent at first; it gets one from the layout it is added to. The returned
// pointer is needed only where a tooltip or a later change of text follows.
QLabel* addLabel(QGridLayout* grid, int row, const char* text, const char* name = nullptr)
{
    auto* label = new QLabel(QString::fromUtf8(text));
    if (name)
        label->setObjectName(QString::fromLatin1(name));
    grid->addWidget(label, row, 0);
    return label;
}

// The pixels an edit lacks to show its whole text (negative: the pixels it has to spare), as the edit lays its text
// out: within its contents, two pixels in from either side.
int lackingWidth(const QLineEdit* edit)
{
    QStyleOptionFrame option;
    option.initFrom(edit);
    // The style works out the contents rectangle from the frame width, so a frameless edit must
    // report 0 or its room would come out too small.
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    const QMargins margins = edit->textMargins();
    const int room = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit).width() -
                     margins.left() - margins.right() - 4;
    // With a text of 300 pixels and a room of 250 this gives 300 + 1 - 250 = 51 missing pixels;
    // with a room of 400 it gives -99, that is 99 to spare.
    return edit->fontMetrics().horizontalAdvance(edit->text()) + 1 - room;
}

// A length of 0 leaves Qt's own limit in place.
QLineEdit* newEdit(const char* name, int maxLength = 0)
{
    auto* edit = named(new QLineEdit, name);
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    return edit;
}

} // namespace

// ---------------------------------------------------------------- TUpDown

TUpDown::TUpDown(QWidget* parent) : QWidget(parent)
{
    // The pair knows nothing of the field it stands beside: it only reports the direction through
    // stepped, and the page decides what a step means.
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    m_up = new QToolButton(this);
    m_up->setArrowType(Qt::UpArrow);
    m_down = new QToolButton(this);
    m_down->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {m_up, m_down}) {
        // Two buttons of 12 pixels without spacing make the pair 24 high, about the height of the
        // edit beside it.
        b->setFixedSize(18, 12);
        box->addWidget(b);
    }
    connect(m_up, &QToolButton::clicked, this, [this] { emit stepped(true); });
    connect(m_down, &QToolButton::clicked, this, [this] { emit stepped(false); });
}

// ---------------------------------------------------------------- TFrameTransfer

TFrameTransfer::TFrameTransfer(QWidget* parent) : QFrame(parent)
{
    // The widgets are built first, then connected, then tied to m_logic, and the page is reset
    // last. That order matters, as applyState touches nearly all of them.
    setObjectName(QStringLiteral("FrameTransfer"));
    auto* outer = new QHBoxLayout(this);
    m_formPanel = named(new QWidget(this), "TransferFormPanel");
    auto* left = new QVBoxLayout(m_formPanel);
    left->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_formPanel);

    TransferSelectPanel = named(new QFrame(this), "TransferSelectPanel");
    auto* modes = new QHBoxLayout(TransferSelectPanel);
    modes->setContentsMargins(0, 0, 0, 0);
    // panel and button refer to the page's members and are filled here. Each panel holds a button
    // and a hidden label named ModeLabel, of which highlightModePanel shows one at a time; it
    // finds them as children of the panel, so both must stay inside it.
    const auto addMode = [&](QFrame*& panel, const char* panelName, QPushButton*& button, const char* buttonName,
                             const char* caption, void (TFrameTransfer::*handler)()) {
        panel = named(new QFrame(TransferSelectPanel), panelName);
        panel->setFrameShape(QFrame::StyledPanel);
        // Without this the panel would not paint the background colour that highlightModePanel
        // gives it.
        panel->setAutoFillBackground(true);
        auto* box = new QVBoxLayout(panel);
        box->setContentsMargins(2, 2, 2, 2);
        button = named(new QPushButton(QString::fromUtf8(caption), panel), buttonName);
        box->addWidget(button);
        auto* label = named(new QLabel(panel), "ModeLabel");
        label->setAlignment(Qt::AlignCenter);
        label->setVisible(false);
        box->addWidget(label);
        modes->addWidget(panel);
        connect(button, &QPushButton::clicked, this, handler);
    };
    addMode(TransferOrderPanel, "TransferOrderPanel", OrderBtn, "OrderBtn", "Nachlieferung",
            &TFrameTransfer::OrderBtnClick);
    OrderBtn->setToolTip(QStringLiteral("beim Liefereingang einer Bestellung"));
    addMode(TransferReleasePanel, "TransferReleasePanel", IssueBtn, "IssueBtn", "Ausgabe",
            &TFrameTransfer::IssueBtnClick);
    addMode(TransferRetractionPanel, "TransferRetractionPanel", ReturnBtn, "ReturnBtn", "Rücknahme",
            &TFrameTransfer::ReturnBtnClick);
    addMode(TransferDamagedPanel, "TransferDamagedPanel", DamagedBtn, "DamagedBtn", "Defekt",
            &TFrameTransfer::DamagedBtnClick);
    addMode(TransferLostPanel, "TransferLostPanel", LostBtn, "LostBtn", "Verlust", &TFrameTransfer::LostBtnClick);
    addMode(TransferFoundPanel, "TransferFoundPanel", FoundBtn, "FoundBtn", "Wiedergefunden",
            &TFrameTransfer::FoundBtnClick);
    left->addWidget(TransferSelectPanel);

    TransferGroupBox = named(new QGroupBox(IdleCaption, this), "TransferGroupBox");
    auto* grid = new QGridLayout(TransferGroupBox);
    grid->setColumnStretch(1, 1);
    // row is raised by the last widget placed in each row. Labels stand in column 0, fields span
    // columns 1 to 4, and the pick buttons stand in column 5.
    int row = 0;
    KeyLabel = addLabel(grid, row, "Schlüssel", "KeyLabel");
    TransferKeyNameEd = newEdit("TransferKeyNameEd");
    grid->addWidget(TransferKeyNameEd, row++, 1, 1, 4);

    Label2 = addLabel(grid, row, "Kennung", "Label2");
    Label2->setToolTip(QStringLiteral("Einzelkennung, z.B. Laufnummer"));
    TransferKeyEmbossCombo = newEdit("TransferKeyEmbossCombo", 100);
    grid->addWidget(TransferKeyEmbossCombo, row++, 1, 1, 4);

    addLabel(grid, row, "bisher Besitzer", "OldOwnerLabel");
    TransferOldOwnerEd = named(new QComboBox, "TransferOldOwnerEd");
    TransferGoOldOwnerBtn = named(new QToolButton, "TransferGoOldOwnerBtn");
    TransferGoOldOwnerBtn->setText(QStringLiteral("..."));
    TransferGoOldOwnerBtn->setToolTip(QStringLiteral("Person wählen"));
    grid->addWidget(TransferOldOwnerEd, row, 1, 1, 4);
    grid->addWidget(TransferGoOldOwnerBtn, row++, 5);

    addLabel(grid, row, "neuer Besitzer", "NewOwnerLabel");
    TransferNewOwnerEd = named(new QComboBox, "TransferNewOwnerEd");
    // Tens of thousands of persons: picked by typing part of the name, not by scrolling.
    UnitMorvek100Win::makeTypeAheadCombo(TransferNewOwnerEd, [this] { takeTypedHolder(); });
    TransferGoNewOwnerBtn = named(new QToolButton, "TransferGoNewOwnerBtn");
    TransferGoNewOwnerBtn->setText(QStringLiteral("..."));
    TransferGoNewOwnerBtn->setToolTip(QStringLiteral("Person wählen"));
    grid->addWidget(TransferNewOwnerEd, row, 1, 1, 4);
    grid->addWidget(TransferGoNewOwnerBtn, row++, 5);

    addLabel(grid, row, "Datum", "DateLabel");
    // Takes more characters than the limit field's 11, because this date can carry a time;
    // applyState goes by the same 11 to tell the two apart.
    TransferDateEd = newEdit("TransferDateEd", 17);
    TransferDateUpDown = named(new TUpDown, "TransferDateUpDown");
    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(TransferDateEd);
    dateRow->addWidget(TransferDateUpDown);
    dateRow->addStretch(1);
    grid->addLayout(dateRow, row++, 1, 1, 4);

    auto* limitLabel = addLabel(grid, row, "Frist", "LimitLabel");
    limitLabel->setToolTip(QStringLiteral("Rückgabefrist / Erinnerungstermin"));
    TransferLimitEd = newEdit("TransferLimitEd", 11);
    TransferLimitUpDown = named(new TUpDown, "TransferLimitUpDown");
    auto* limitRow = new QHBoxLayout;
    limitRow->addWidget(TransferLimitEd);
    limitRow->addWidget(TransferLimitUpDown);
    limitRow->addStretch(1);
    grid->addLayout(limitRow, row++, 1, 1, 4);

    addLabel(grid, row, "Sachbearbeiter", "UserLabel");
    TransferUserEd = newEdit("TransferUserEd");
    TransferGoUserBtn = named(new QToolButton, "TransferGoUserBtn");
    TransferGoUserBtn->setText(QStringLiteral("..."));
    TransferGoUserBtn->setToolTip(QStringLiteral("Benutzer wählen"));
    TransferGoUserBtn->setVisible(false);
    grid->addWidget(TransferUserEd, row, 1, 1, 4);
    grid->addWidget(TransferGoUserBtn, row++, 5);

    addLabel(grid, row, "Bemerkung", "RemLabel");
    TransferRemEd = newEdit("TransferRemEd", 127);
    grid->addWidget(TransferRemEd, row++, 1, 1, 4);

    addLabel(grid, row, "Anzahl", "QuantityLabel");
    TransferOldQuantityEd = newEdit("TransferOldQuantityEd");
    TransferQuantitySignLabel = named(new QLabel(QStringLiteral("+")), "TransferQuantitySignLabel");
    // Three characters hold at most 999. The sign is not typed: it stands in the label before the
    // field and follows the order's factor.
    TransferAdjustQuantityEd = newEdit("TransferAdjustQuantityEd", 3);
    TransferQuantityUpDown = named(new TUpDown, "TransferQuantityUpDown");
    auto* newLabel = named(new QLabel(QStringLiteral("neu")), "NewQuantityLabel");
    TransferNewQuantityEd = newEdit("TransferNewQuantityEd");
    auto* quantityRow = new QHBoxLayout;
    for (QLineEdit* e : {TransferOldQuantityEd, TransferAdjustQuantityEd, TransferNewQuantityEd})
        e->setMaximumWidth(60);
    quantityRow->addWidget(TransferOldQuantityEd);
    quantityRow->addWidget(TransferQuantitySignLabel);
    quantityRow->addWidget(TransferAdjustQuantityEd);
    quantityRow->addWidget(TransferQuantityUpDown);
    quantityRow->addSpacing(12);
    quantityRow->addWidget(newLabel);
    quantityRow->addWidget(TransferNewQuantityEd);
    quantityRow->addStretch(1);
    grid->addLayout(quantityRow, row++, 1, 1, 4);

    PrintCheck = named(new QCheckBox(QStringLiteral("Quittung")), "PrintCheck");
    PrintCheck->setToolTip(QStringLiteral("Einzelquittung"));
    BestandCheck = named(new QCheckBox(QStringLiteral("Übersicht")), "BestandCheck");
    BestandCheck->setToolTip(QStringLiteral("Ausleihübersicht"));
    getSignatureCheck = named(new QCheckBox(QStringLiteral("Unterschriften-Pad")), "getSignatureCheck");
    getSignatureCheck->setToolTip(QStringLiteral("Unterschrift per Signatur-Pad anfordern"));
    // Hidden until applyState shows it according to signatureCheck.
    getSignatureCheck->setVisible(false);
    auto* checks = new QHBoxLayout;
    checks->addWidget(PrintCheck);
    checks->addWidget(BestandCheck);
    checks->addWidget(getSignatureCheck);
    checks->addStretch(1);
    grid->addLayout(checks, row++, 1, 1, 5);

    TransferCancelBtn = named(new QPushButton(QStringLiteral("Abbruch")), "TransferCancelBtn");
    TransferApplyBtn = named(new QPushButton(QStringLiteral("Ausführen")), "TransferApplyBtn");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(TransferCancelBtn);
    buttons->addWidget(TransferApplyBtn);
    grid->addLayout(buttons, row++, 0, 1, 6);
    left->addWidget(TransferGroupBox);
    left->addStretch(1);

    HelpBrowserPanel = named(new QFrame(this), "HelpBrowserPanel");
    auto* helpBox = new QVBoxLayout(HelpBrowserPanel);
    helpBox->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(HelpBrowserPanel);
    outer->addStretch(1);

    // These connections use textEdited, activated and clicked, which report the user's actions and
    // not a setText, setCurrentIndex or setChecked from code. With textChanged, what applyState
    // writes would come back to m_logic as if it had been typed.
    connect(TransferKeyEmbossCombo, &QLineEdit::textEdited, this, [this](const QString& t) { m_logic.setCopyMark(t); });
    connect(TransferRemEd, &QLineEdit::textEdited, this, [this](const QString& t) { m_logic.setRemark(t); });
    connect(TransferDateEd, &QLineEdit::textEdited, this, [this](const QString& t) { m_logic.setDateText(t); });
    // editingFinished comes with Enter or when the focus leaves, so the date is settled only after
    // the typing and not at each character.
    connect(TransferDateEd, &QLineEdit::editingFinished, this, [this] { m_logic.leaveDate(); });
    connect(TransferLimitEd, &QLineEdit::textEdited, this, [this](const QString& t) { m_logic.setLimitText(t); });
    connect(TransferLimitEd, &QLineEdit::editingFinished, this, [this] { m_logic.leaveLimit(); });
    connect(TransferAdjustQuantityEd, &QLineEdit::textEdited, this,
            [this](const QString& t) { m_logic.setQuantityText(t); });
    connect(TransferDateUpDown, &TUpDown::stepped, this, [this](bool up) { m_logic.stepDate(up); });
    connect(TransferLimitUpDown, &TUpDown::stepped, this, [this](bool up) { m_logic.stepLimit(up); });
    connect(TransferQuantityUpDown, &TUpDown::stepped, this, [this](bool up) { m_logic.stepQuantity(up); });
    connect(TransferOldOwnerEd, &QComboBox::activated, this,
            [this](int index) { m_logic.selectOldHolder(UnitMorvek100Win::comboObject(TransferOldOwnerEd, index)); });
    connect(TransferNewOwnerEd, &QComboBox::activated, this,
            [this](int index) { m_logic.selectNewHolder(UnitMorvek100Win::comboObject(TransferNewOwnerEd, index)); });
    // A name typed over the holder shown replaces him: it is kept, and decided when the field is left.
    connect(TransferNewOwnerEd->lineEdit(), &QLineEdit::textEdited, this,
            [this](const QString& t) { m_logic.typeNewHolder(t); });
    connect(PrintCheck, &QCheckBox::clicked, this, [this](bool on) { m_logic.setPrintChecked(on); });
    connect(BestandCheck, &QCheckBox::clicked, this, [this](bool on) { m_logic.setOverviewChecked(on); });
    connect(getSignatureCheck, &QCheckBox::clicked, this, [this](bool on) { m_logic.setSignatureChecked(on); });
    connect(TransferGoOldOwnerBtn, &QToolButton::clicked, this, &TFrameTransfer::TransferGoOldOwnerBtnClick);
    connect(TransferGoNewOwnerBtn, &QToolButton::clicked, this, &TFrameTransfer::TransferGoNewOwnerBtnClick);
    connect(TransferGoUserBtn, &QToolButton::clicked, this, &TFrameTransfer::TransferGoUserBtnClick);
    connect(TransferCancelBtn, &QPushButton::clicked, this, &TFrameTransfer::TransferCancelBtnClick);
    // A refused booking names the button and keeps the handover prepared for the next press.
    connect(TransferApplyBtn, &QPushButton::clicked, this, [this] {
        UserCommandUnit::carryOut(TransferApplyBtn->text(), true, [this] { TransferApplyBtnClick(); });
    });

    // Set only now, because applyState needs the widgets above to exist. The destructor takes it
    // away again.
    m_logic.onChanged = [this] { applyState(); };
    // Gives the caption as the button shows it, thus in the language in use. A kind without a
    // button falls back to the built-in caption.
    m_logic.modeCaptionOf = [this](int kind) {
        QPushButton* button = modeButton(kind);
        return button ? button->text() : TTransferLogic::modeCaption(kind);
    };
    // Registered after the widgets are built and with German as the source language, which is the
    // language of the captions above.
    if (TLngEnvironment* env = LngEnv())
        LngUnit::registerForm(*env, this, langGerman);
    resetPage();
}

TFrameTransfer::~TFrameTransfer()
{
    // The child widgets are deleted only after this body, in the base class. Without onChanged a
    // late change in m_logic can no longer reach applyState on a page that is being taken down.
    m_logic.onChanged = nullptr;
    if (TLngEnvironment* env = LngEnv())
        LngUnit::unregisterForm(*env, this);
}

// Returns null for a kind without a button. Callers count on that: offerModes skips such a kind,
// and highlightModePanel takes null as no mode chosen.
QPushButton* TFrameTransfer::modeButton(int kind) const
{
    switch (kind) {
    case tmOrder:
        return OrderBtn;
    case tmIssue:
        return IssueBtn;
    case tmReturn:
        return ReturnBtn;
    case tmDamaged:
        return DamagedBtn;
    case tmLost:
        return LostBtn;
    case tmFound:
        return FoundBtn;
    default:
        return nullptr;
    }
}

void TFrameTransfer::resetPage()
{
    m_logic.resetPage();
}

// Covers the texts that depend on settings or on the state of the handover: the key's caption, the
// words m_logic puts into fields, and the help.
void TFrameTransfer::translateTexts()
{
    KeyLabel->setText(UnitMorvek100::getKeyCaption().text);
    m_logic.translateNowWord();
    m_logic.translateHolderWords();
    UnitMorvek100Win::refreshTransferHelp();
}

void TFrameTransfer::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        translateTexts();
    QFrame::changeEvent(event);
}

void TFrameTransfer::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    arrangePanels();
}

// The width the six mode panels need side by side. If each has an inner width of 90, margins of 2
// and 2 and a frame of 1, it takes 90 + 4 + 2 = 96; six of them with five gaps of 6 make 576 + 30
// = 606.
int TFrameTransfer::modeRowWidth() const
{
    // Measured from the buttons also while a handover hides them behind its mode's caption: a width fixed then
    // cut their texts once they came back ("achlieferung").
    const QMargins row = TransferSelectPanel->layout()->contentsMargins();
    int width = row.left() + row.right();
    int panels = 0;
    for (const QFrame* panel : {TransferOrderPanel, TransferReleasePanel, TransferRetractionPanel, TransferDamagedPanel,
                                TransferLostPanel, TransferFoundPanel}) {
        const QMargins box = panel->layout()->contentsMargins();
        int inner = 0;
        // sizeHint does not depend on visibility, so the hidden one of button and label counts as
        // well and the wider of the two decides.
        for (const QWidget* w : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            inner = std::max(inner, w->sizeHint().width());
        width += inner + box.left() + box.right() + 2 * panel->frameWidth();
        ++panels;
    }
    // A style may leave the spacing to its own measure between controls (-1): room for that is kept.
    return width + std::max(0, panels - 1) * std::max(6, TransferSelectPanel->layout()->spacing());
}

int TFrameTransfer::leastFormWidth() const
{
    // The form's own wish is capped at 720, but the mode row is not, so its buttons stay readable.
    // A wish of 800 and a row of 606 give 720; with a row of 740 the result is 740.
    return std::max({560, std::min(720, m_formPanel->sizeHint().width()), modeRowWidth()});
}

// These figures match arrangePanels: with a form of 560 the minimum is 560 + 200 + 12 = 772, and
// at that width it arrives at exactly a help of 200 and gaps of 4.
QSize TFrameTransfer::minimumSizeHint() const
{
    // The least help (200) and the least three gaps (4 each) beside the form.
    return QSize(leastFormWidth() + 200 + 3 * 4, QFrame::minimumSizeHint().height());
}

void TFrameTransfer::arrangePanels()
{
    // The form keeps its width, the help takes up to 650 pixels, and what is left is shared by three gaps. A key's
    // name with its locking system is the form's longest text: the form widens for it as far as the help keeps its
    // least width.
    int formWidth = leastFormWidth();
    // An edit shares its row with the label, so one as wide as the panel has not been laid out yet
    // and its width says nothing. lackingWidth is relative to the present width, so the form also
    // narrows again for a shorter name. In a page of 1000 with a form of 560, a name lacking 80
    // pixels gives min(640, 756) = 640.
    if (TransferKeyNameEd->isVisible() && TransferKeyNameEd->width() < m_formPanel->width())
        formWidth =
            std::max(formWidth, std::min(m_formPanel->width() + lackingWidth(TransferKeyNameEd), width() - 244));
    // The 44 keeps some room for the gaps. A page of 1000 with a form of 640 gives a help of 316
    // and gaps of 44 / 3 = 14; a page of 1600 with a form of 560 gives the full 650 and gaps of
    // 130.
    const int helpWidth = std::max(200, std::min(650, width() - formWidth - 44));
    const int gap = std::max(4, (width() - formWidth - helpWidth) / 3);
    m_formPanel->setFixedWidth(formWidth);
    HelpBrowserPanel->setFixedWidth(helpWidth);
    // The gap is used as left margin, as spacing between form and help, and as right margin.
    layout()->setContentsMargins(gap, 8, gap, 8);
    layout()->setSpacing(gap);
}

void TFrameTransfer::offerModes()
{
    // Relies on the kinds from tmOrder to tmFound being consecutive numbers.
    for (int kind = tmOrder; kind <= tmFound; ++kind)
        if (QPushButton* button = modeButton(kind))
            button->setEnabled(TTransferLogic::offersMode(kind));
}

void TFrameTransfer::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    // The rights and the key shown may have changed while the page was hidden.
    offerModes();
    arrangePanels();
    // This is where a pick started by TransferGoNewOwnerBtnClick comes back: the user returns from
    // the persons page and the chosen person is read from there.
    takeOverPickedHolder();
}

// With a button given, all six panels swap their buttons for labels, and the chosen one stands out
// in bold on yellow, so no other mode can be clicked during a handover. With null the buttons come
// back and the panels turn grey.
void TFrameTransfer::highlightModePanel(QWidget* button)
{
    QFrame* chosen = button ? qobject_cast<QFrame*>(button->parentWidget()) : nullptr;
    for (QFrame* panel : {TransferOrderPanel, TransferReleasePanel, TransferRetractionPanel, TransferDamagedPanel,
                          TransferLostPanel, TransferFoundPanel}) {
        auto* modeBtn = panel->findChild<QPushButton*>();
        auto* label = panel->findChild<QLabel*>(QStringLiteral("ModeLabel"));
        QPalette palette = panel->palette();
        palette.setColor(QPalette::Window, panel == chosen ? QColor(0xFF, 0xFF, 0x00) : QColor(0xC0, 0xC0, 0xC0));
        panel->setPalette(palette);
        QFont font = label->font();
        font.setBold(panel == chosen);
        label->setFont(font);
        // The label takes the button's design text, so a later change of language renames the chosen mode too.
        const TFormTranslator* t = LngUnit::findTranslatorOf(*LngEnv(), modeBtn);
        const TComponentInfo* info = t ? t->findInfo(modeBtn) : nullptr;
        // No mode chosen empties the label. Otherwise the button's design text and its language
        // are passed on, and if the translator knows none, the text the button shows at the
        // moment.
        if (!chosen)
            LngUnit::setCaption(LngEnv(), label, QString(), langFinal);
        else if (info)
            LngUnit::setCaption(LngEnv(), label, info->caption.source, info->caption.langId);
        else
            LngUnit::setCaption(LngEnv(), label, modeBtn->text(), langFinal);
        label->setVisible(chosen != nullptr);
        modeBtn->setVisible(chosen == nullptr);
    }
}

// A read-only field stays enabled, so its text can still be selected and copied; Idle and Disabled
// switch the control off. Combos are also coloured through the Button role, since some styles draw
// them with it.
void TFrameTransfer::showField(QWidget* control, const TFieldValue& value)
{
    QPalette palette = control->palette();
    palette.setColor(QPalette::Base, colourOf(value.state));
    if (qobject_cast<QComboBox*>(control))
        palette.setColor(QPalette::Button, colourOf(value.state));
    control->setPalette(palette);
    control->setEnabled(m_logic.groupEnabled() && value.state != TFieldState::Idle &&
                        value.state != TFieldState::Disabled);
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->setReadOnly(value.state == TFieldState::ReadOnly);
        // setText puts the cursor at the end. Without the comparison each keystroke in the middle
        // of a text would throw the cursor there, because the typed text comes back through
        // applyState.
        if (edit->text() != value.text)
            edit->setText(value.text);
    }
}

// shownKey belongs to one combo and records what its list was last filled for. The selected id is
// not part of the key, so choosing another entry does not fill the list again but is handled
// further down. Clearing the key forces a new filling.
void TFrameTransfer::showHolderChoice(QComboBox* combo, const THolderChoice& choice, QString& shownKey)
{
    // The persons' entries tell namesakes apart in the program's language: filled again after a switch.
    const QString key = QString::number(choice.fill) + QLatin1Char('|') + choice.word + QLatin1Char('|') +
                        idsKey(choice.cabinets) + QLatin1Char('|') + QString::number(choice.singleId) +
                        QLatin1Char('|') + LngUnit::getCurrentLangCode();
    if (key != shownKey) {
        shownKey = key;
        // The persons list is kept in the combo between handovers: it is filled again only when it changed.
        if (choice.fill != THolderChoice::Persons)
            combo->clear();
        switch (choice.fill) {
        case THolderChoice::Single:
            combo->addItem(choice.word, QVariant::fromValue<qlonglong>(choice.singleId));
            break;
        case THolderChoice::Cabinets:
            UnitMorvek100Win::fillIdCombo(combo, choice.cabinets, true, choice.selected);
            break;
        case THolderChoice::Persons:
            UnitMorvek100Win::fillClassCombo(combo, RecordClass::Person, choice.selected);
            break;
        case THolderChoice::None:
            break;
        }
    }
    if (choice.typed) {
        // What the user typed stays in view until a person is chosen, also where it named nobody.
        if (combo->lineEdit()->text() != choice.typedText)
            combo->lineEdit()->setText(choice.typedText);
        // Leaves before the selection below, which would replace the typed text by an entry's
        // name.
        return;
    }
    // A Single list holds just one entry and needs no choice. For the others the present entry is
    // compared first, so an unchanged selection is not set again.
    if (choice.fill != THolderChoice::Single &&
        UnitMorvek100Win::comboObject(combo, combo->currentIndex()) != choice.selected)
        UnitMorvek100Win::selectComboId(combo, choice.selected);
    // An index of -1 leaves the field empty; otherwise it could show a person whom nobody chose.
    if (choice.fill == THolderChoice::Persons && choice.selected == 0)
        combo->setCurrentIndex(-1);
}

void TFrameTransfer::applyState()
{
    const bool group = m_logic.groupEnabled();
    TransferGroupBox->setEnabled(group);
    const QString caption =
        group ? QLatin1Char(' ') + TTransferLogic::modeCaption(m_logic.kind()) + QLatin1Char(' ') : IdleCaption;
    // Compares German source texts, not what the box shows, since the shown caption may be a
    // translation and would then differ at every call.
    if (caption != m_groupSource) {
        m_groupSource = caption;
        LngUnit::setCaption(LngEnv(), TransferGroupBox, caption, langGerman);
    }
    if (m_logic.pending())
        highlightModePanel(modeButton(m_logic.kind()));
    else
        highlightModePanel(nullptr);
    offerModes();

    // The old text is kept because the form's width depends on this name: the panels are arranged
    // again only when it changed.
    const QString keyName = TransferKeyNameEd->text();
    showField(TransferKeyNameEd, m_logic.field(tfKeyName));
    // A name longer than the field the page can give it shows its beginning; the hint holds it whole.
    TransferKeyNameEd->setCursorPosition(0);
    TransferKeyNameEd->setToolTip(m_logic.field(tfKeyName).text);
    if (TransferKeyNameEd->text() != keyName)
        arrangePanels();
    showField(TransferKeyEmbossCombo, m_logic.field(tfCopyMark));
    showField(TransferOldOwnerEd, m_logic.field(tfOldOwner));
    showField(TransferNewOwnerEd, m_logic.field(tfNewOwner));
    showField(TransferDateEd, m_logic.field(tfDate));
    showField(TransferLimitEd, m_logic.field(tfLimit));
    showField(TransferUserEd, m_logic.field(tfUser));
    showField(TransferRemEd, m_logic.field(tfRemark));
    showField(TransferOldQuantityEd, m_logic.field(tfOldQuantity));
    showField(TransferAdjustQuantityEd, m_logic.field(tfAdjustQuantity));
    showField(TransferNewQuantityEd, m_logic.field(tfNewQuantity));
    // The source combo takes part only where the user chooses a cabinet to issue from.
    TransferOldOwnerEd->setEnabled(group && m_logic.field(tfOldOwner).state == TFieldState::Editable);
    showHolderChoice(TransferOldOwnerEd, m_logic.oldHolder(), m_oldFillKey);
    showHolderChoice(TransferNewOwnerEd, m_logic.newHolder(), m_newFillKey);

    // A date with a time needs the room of the up-down.
    const bool longDate = TransferDateEd->text().size() > 11;
    TransferDateUpDown->setVisible(!longDate);
    TransferDateEd->setFixedWidth(longDate ? 124 : 101);
    TransferLimitEd->setFixedWidth(101);
    TransferDateUpDown->setEnabled(m_logic.dateUpDownEnabled());
    TransferLimitUpDown->setEnabled(m_logic.limitUpDownEnabled());
    TransferQuantityUpDown->setEnabled(m_logic.quantityUpDownEnabled());
    const TTransferOrder* order = m_logic.order();
    // Without an order the sign falls back to plus.
    TransferQuantitySignLabel->setText(order && order->factor < 0 ? QStringLiteral("-") : QStringLiteral("+"));

    TransferGoOldOwnerBtn->setEnabled(false);
    TransferGoNewOwnerBtn->setEnabled(group && m_logic.newHolderPickEnabled());
    TransferGoUserBtn->setEnabled(group);
    const auto showCheck = [](QCheckBox* box, const TCheckValue& value) {
        box->setVisible(value.visible);
        box->setEnabled(value.enabled);
        box->setChecked(value.checked);
    };
    showCheck(PrintCheck, m_logic.printCheck());
    showCheck(BestandCheck, m_logic.overviewCheck());
    showCheck(getSignatureCheck, m_logic.signatureCheck());
    TransferCancelBtn->setEnabled(m_logic.cancelEnabled());
    TransferApplyBtn->setEnabled(m_logic.applyEnabled());
}

// False means that m_logic refused the request. True also covers a request that was accepted but
// left no handover pending, in which case page, focus and help stay as they are.
bool TFrameTransfer::prepareTransfer(int kind, int64_t holderId, int64_t storageId, const QString& prevDate,
                                     const QString& prevDocNumber, const QString& copyMark, int count,
                                     const TItemList* items, const QString& remark, const QString& prevLineGuid)
{
    TTransferRequest request;
    request.kind = kind;
    request.holderId = holderId;
    request.storageId = storageId;
    request.prevDate = prevDate;
    request.prevDocNumber = prevDocNumber;
    request.copyMark = copyMark;
    request.count = count;
    request.items = items;
    request.remark = remark;
    request.prevLineGuid = prevLineGuid;
    if (!m_logic.prepare(request))
        return false;
    if (!m_logic.pending())
        return true;
    // Switching shows the page, and showEvent then takes over a person still marked as picked, as
    // the handover is already pending at this point.
    if (UnitMorvek100Win::OnSwitchToPage && !isVisible())
        UnitMorvek100Win::OnSwitchToPage(shell::pgTransfer, false);
    // The focus goes to the copy mark if it can be written, otherwise to the date, which is the
    // next thing to fill in.
    if (TransferKeyEmbossCombo->isEnabled() && !TransferKeyEmbossCombo->isReadOnly())
        TransferKeyEmbossCombo->setFocus();
    else
        TransferDateEd->setFocus();
    // Lets waiting events run, so the prepared page can be drawn before the help page is loaded.
    platform::processMessagesGuarded();
    // Indexed by kind, so the entries must keep the order of the tm constants, with slot 0 left
    // empty. The range check below keeps the index inside the table.
    static const char* const pages[] = {"",          "order.html", "issue.html", "return.html", "defect.html",
                                        "lost.html", "found.html"};
    if (kind >= tmOrder && kind <= tmFound)
        UnitMorvek100Win::showTransferHelp(QString::fromLatin1(pages[kind]));
    return true;
}

void TFrameTransfer::IssueBtnClick()
{
    // Only the kind is given; the zeros and empty texts leave everything else for m_logic to
    // settle.
    prepareTransfer(tmIssue, 0, 0, {}, {}, {}, 0, nullptr, {}, {});
}

void TFrameTransfer::OrderBtnClick()
{
    prepareTransfer(tmOrder, 0, 0, {}, {}, {}, 0, nullptr, {}, {});
}

void TFrameTransfer::DamagedBtnClick()
{
    prepareTransfer(tmDamaged, 0, 0, {}, {}, {}, 0, nullptr, {}, {});
}

// Shows help and a message but prepares no handover.
void TFrameTransfer::showModeHelp(const QString& page, int kind)
{
    // These handovers start from a holder entry, chosen on the key or person card.
    UnitMorvek100Win::showTransferHelp(page);
    const QStringList names = UnitMorvek100::getText(47).split(QLatin1Char(';'));
    // Kinds count from 1 and the list from 0, so kind 3 takes names[2]. If the text has too few
    // parts, the name stays empty instead of reading past the end.
    const QString name = kind - 1 < names.size() ? names[kind - 1] : QString();
    MsgDlgUnit::showInfo(getText(4).replace(QStringLiteral("%1"), name));
}

void TFrameTransfer::ReturnBtnClick()
{
    showModeHelp(QStringLiteral("return.html"), tmReturn);
}

void TFrameTransfer::LostBtnClick()
{
    showModeHelp(QStringLiteral("lost.html"), tmLost);
}

void TFrameTransfer::FoundBtnClick()
{
    showModeHelp(QStringLiteral("found.html"), tmFound);
}

void TFrameTransfer::TransferGoOldOwnerBtnClick()
{
    TransferOldOwnerEd->clear();
    m_oldFillKey.clear();
    m_logic.selectOldHolder(0);
    if (UnitMorvek100Win::OnSwitchToPage)
        UnitMorvek100Win::OnSwitchToPage(shell::pgPersons, true);
}

void TFrameTransfer::TransferGoNewOwnerBtnClick()
{
    // The persons page must exist before getFrameOfPage can return it, so it is ensured first.
    // Pick mode is then already on when the page comes into view.
    if (UnitMorvek100Win::OnEnsurePage)
        UnitMorvek100Win::OnEnsurePage(shell::pgPersons);
    if (shell::RecordPage* persons = UnitMorvek100Win::getFrameOfPage(shell::pgPersons))
        persons->setPickMode(true);
    if (UnitMorvek100Win::OnSwitchToPage)
        UnitMorvek100Win::OnSwitchToPage(shell::pgPersons, true);
}

void TFrameTransfer::TransferGoUserBtnClick()
{
    if (UnitMorvek100Win::OnSwitchToPage)
        UnitMorvek100Win::OnSwitchToPage(shell::pgUsers, true);
    shell::RecordPage* users = UnitMorvek100Win::getFrameOfPage(shell::pgUsers);
    if (!users)
        return;
    // Starts the choice at the user who is logged in, but leaves the page's record alone while it
    // is being edited.
    if (RunStateUnit::runState().LoggedUserId != 0 && !users->isEditing())
        users->showRecord(RunStateUnit::runState().LoggedUserId);
    users->setPickMode(true);
}

// Without a pending handover there is nowhere to put a person, so nothing is read. An id of 0
// means that no record is shown; pick mode then stays on and a later return can still bring a
// choice.
void TFrameTransfer::takeOverPickedHolder()
{
    if (!m_logic.pending())
        return;
    shell::RecordPage* persons = UnitMorvek100Win::getFrameOfPage(shell::pgPersons);
    if (persons && persons->pickMode() && persons->currentId() != 0) {
        // Pick mode ends with the first take-over; otherwise each later showing of this page would
        // put the same person over whatever was chosen since.
        UnitMorvek100Win::endPersonsPickMode();
        m_logic.selectNewHolder(persons->currentId());
    }
    shell::RecordPage* users = UnitMorvek100Win::getFrameOfPage(shell::pgUsers);
    if (users && users->pickMode() && users->currentId() != 0) {
        UnitMorvek100Win::endUsersPickMode();
        m_logic.setClerk(users->currentId());
    }
}

// Fills the list directly, past the key in showHolderChoice: that key does not reflect changes to
// the persons themselves, so a new or renamed person would go unnoticed. It applies only while a
// person can be chosen as the destination.
void TFrameTransfer::refreshPersonsCombo()
{
    const TTransferOrder* order = m_logic.order();
    if (!TransferNewOwnerEd->isEnabled() || !order || order->destination.kind != UnitMorvek100::owAPerson)
        return;
    UnitMorvek100Win::fillClassCombo(TransferNewOwnerEd, RecordClass::Person, m_logic.newHolder().selected);
    // Filling selects an entry, so a name still being typed is written back afterwards.
    if (m_logic.newHolder().typed)
        TransferNewOwnerEd->lineEdit()->setText(m_logic.newHolder().typedText);
}

void TFrameTransfer::TransferCancelBtnClick()
{
    // Any answer but yes keeps the handover as it is.
    if (MsgDlgUnit::askYesNo(getText(11)) == platform::drYes)
        m_logic.cancel();
}

// Does nothing once a holder was chosen from the list, as typed is then off. Otherwise the text is
// resolved to an id, and m_logic gets it together with the refusal text for an entry that cannot
// be used.
void TFrameTransfer::takeTypedHolder()
{
    if (!m_logic.newHolder().typed)
        return;
    const UnitMorvek100Win::TTypedEntry typed = UnitMorvek100Win::typedEntry(TransferNewOwnerEd);
    m_logic.settleTypedNewHolder(typed.id, UnitMorvek100Win::typedEntryRefusal(typed, RecordClass::Person));
}

void TFrameTransfer::TransferApplyBtnClick()
{
    // A person the field names is reported as picked from the list, which ends the typing.
    UnitMorvek100Win::settleTypedEntry(TransferNewOwnerEd);
    takeTypedHolder();
    m_logic.apply();
}

void TFrameTransfer::createHelpBrowser()
{
    // Creates the browser once. The member is set before the waiting messages run, so a call
    // arriving meanwhile ends here instead of making a second one.
    if (helpBrowser)
        return;
    helpBrowser = WebBrowserUnit::createWebBrowser(HelpBrowserPanel);
    platform::processMessagesGuarded();
    WebBrowserUnit::transferUrlBuffer().attachBrowser(
        helpBrowser, true, UnitMorvek100Win::getHelpFilePath(QStringLiteral("transfer/index.html"), true));
}

bool TFrameTransfer::loadHelpPage(const QString& path)
{
    // False tells the caller that createHelpBrowser has not run yet; after that the result is the
    // one openPage gives.
    if (!helpBrowser)
        return false;
    return WebBrowserUnit::transferUrlBuffer().openPage(path, true);
}
