/*
 * Builds and runs the dialog in which one user's rights are chosen, with a label and a combo box
 * for each right. editUserRights takes the kept form, has loadFor fill it from the pending rights
 * or else from the store, runs it, and after OK lets takeResult copy the choices back into the
 * pending set; the rights are not stored here. A right's value is its combo's index plus one, and
 * 0 stands for no selection. Positions passed to fillRightCombo count from 1, while the arrays
 * count from 0. loadFor must run before the restrictions button is used, because it sets the user
 * that button works on.
 */
#include "pages/AuthorisationsFormUnit.h"

#include "foundation/LngUnit.h"
#include "foundation/LngUnitForms.h"
#include "pages/DisallowFormUnit.h"
#include "pages/GridPageHelpers.h"
#include "shell/BasicsWinUnit.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "store/MiniDBUnit.h"
#include "store/RunStateUnit.h"
#include "store/UnitMorvek100/MainStore.h"
#include "store/UnitMorvek100/Vocabulary.h"
#include "store/UserAuthUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Object names of the combos in the order of TUserAuthIndex: the constructor turns the same n - 1
// into the index here and into the right, so a name out of place would label the wrong right.
constexpr std::array<const char*, UsersLogic::RightCount> Combos{
    "PersonsCombo", "KeysCombo", "DoorsCombo", "SystemsCombo",  "UsersCombo",        "IssueCombo",
    "ReturnCombo",  "LostCombo", "OrderCombo", "SettingsCombo", "TextSettingsCombo", "PrintCombo",
};

// Width in pixels to which padRightLabels fills the captions with dots.
constexpr int LabelWidth = 200;

} // namespace

// Creates the controls with their German captions but without any choices; loadFor fills the
// combos later.
TAuthorisationsForm::TAuthorisationsForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AuthorisationsForm"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    int row = 0;
    const auto heading = [&](const char* text) {
        auto* h = new QLabel(QString::fromUtf8(text), this);
        // Named: the translator finds a control by its name.
        h->setObjectName(QStringLiteral("HeadingLabel%1").arg(row));
        QFont f = h->font();
        f.setBold(true);
        h->setFont(f);
        grid->addWidget(h, row++, 0, 1, 2);
    };
    for (int n = 1; n <= UsersLogic::RightCount; ++n) {
        // Headings go in before positions 1, 6 and 10, which groups the rights as 1 to 5, 6 to 9
        // and 10 to 12. They take a grid row of their own, so row runs ahead of n.
        if (n == 1)
            heading("Stammdaten ändern");
        else if (n == 6)
            heading("Übergabe");
        else if (n == 10)
            heading("Sonstiges");
        const auto right = static_cast<TUserAuthIndex>(n - 1);
        // The keys label starts empty because its caption comes from the vocabulary, which loadFor
        // asks at each opening.
        auto* label = new QLabel(right == UserCanEditKeys ? QString() : UserAuthUnit::rightGermanCaption(right), this);
        label->setObjectName(n == 2 ? QStringLiteral("KeysLabel") : QStringLiteral("RightLabel%1").arg(n));
        label->setProperty("tag", n);
        auto* combo = new QComboBox(this);
        combo->setObjectName(QLatin1String(Combos[static_cast<size_t>(n - 1)]));
        combo->setProperty("tag", n);
        combo->setMinimumWidth(260);
        connect(combo, &QComboBox::currentIndexChanged, this, [combo] { AuthorisationsFormUnit::colourCombo(combo); });
        grid->addWidget(label, row, 0);
        grid->addWidget(combo, row++, 1);
        labels[static_cast<size_t>(n - 1)] = label;
        combos[static_cast<size_t>(n - 1)] = combo;
        m_captions[static_cast<size_t>(n - 1)] = label->text();
    }
    KeysLabel = labels[1];
    layout->addLayout(grid);
    ShowOnlyAssignedCabsCheck =
        new QCheckBox(QString::fromUtf8("Dem Benutzer nur Schlüssel aus zugewiesenen Schränken anzeigen"), this);
    ShowOnlyAssignedCabsCheck->setObjectName(QStringLiteral("ShowOnlyAssignedCabsCheck"));
    layout->addWidget(ShowOnlyAssignedCabsCheck);
    auto* row1 = new QHBoxLayout;
    AllYesBtn = GridPageHelpers::makeButton(this, "AllYesBtn", QStringLiteral("Alle \"Ja\""));
    AllNoBtn = GridPageHelpers::makeButton(this, "AllNoBtn", QStringLiteral("Alle \"Nein\""));
    ViewBtn = GridPageHelpers::makeButton(this, "ViewBtn", QStringLiteral("Ansicht einschränken ..."));
    row1->addWidget(AllYesBtn);
    row1->addWidget(AllNoBtn);
    row1->addStretch();
    row1->addWidget(ViewBtn);
    layout->addLayout(row1);
    auto* row2 = new QHBoxLayout;
    OkBtn = GridPageHelpers::makeButton(this, "OkBtn", QStringLiteral("OK"));
    EscBtn = GridPageHelpers::makeButton(this, "EscBtn", QStringLiteral("Abbrechen"));
    row2->addStretch();
    row2->addWidget(OkBtn);
    row2->addWidget(EscBtn);
    layout->addLayout(row2);
    // Value 2 selects the second choice, "Ja", and value 1 the first, "Nein".
    connect(AllYesBtn, &QPushButton::clicked, this, [this] { setAllRights(2); });
    connect(AllNoBtn, &QPushButton::clicked, this, [this] { setAllRights(1); });
    connect(ViewBtn, &QPushButton::clicked, this, [this] { ViewBtnClick(); });
    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(EscBtn, &QPushButton::clicked, this, &QDialog::reject);
    // Registered last, when all controls exist and carry the names by which the translator finds
    // them.
    if (LngEnv())
        LngUnit::registerForm(*LngEnv(), this, langGerman);
}

// Takes the form out of the translator's list, which would otherwise keep a pointer to a destroyed
// window.
TAuthorisationsForm::~TAuthorisationsForm()
{
    if (LngEnv())
        LngUnit::unregisterForm(*LngEnv(), this);
}

// Fills the whole form for one user. Since the window is kept between openings, whatever is not
// set here would still show the previous user's state.
void TAuthorisationsForm::loadFor(int64_t userId, const UsersLogic::TPendingRights& pending)
{
    m_userId = userId;
    TMiniDB* db = UnitMorvek100::mainDB();
    const QString name = db ? QString::fromUtf8(db->getName(userId)) : QString();
    setWindowTitle(UsersLogic::rightsText(3).replace(QStringLiteral("%1"), name));
    // Must come before padRightLabels, which builds the keys label from this caption.
    m_captions[1] = UnitMorvek100::getKeysCaption().text;
    padRightLabels();
    // Only the owner-bound decode: a rights text copied from another user shows as none.
    std::optional<TUserAuthArray> decoded = pending.rights;
    if (!decoded && db)
        decoded = UserAuthUnit::decodeStoredRights(*db, userId);
    const bool inUse = RunStateUnit::runState().RightsInUse || (db && UserAuthUnit::rightsInUseIn(*db));
    const std::array<int, UsersLogic::RightCount> v = UsersLogic::comboValues(decoded, inUse);
    for (int n = 1; n <= UsersLogic::RightCount; ++n)
        fillRightCombo(n, v[static_cast<size_t>(n - 1)]);
    // The optional is tested for being set, not for its value: a pending "off" wins over a stored
    // "on". In the store, any non-empty "saco" means on.
    const bool saco = pending.onlyAssignedCabinets ? *pending.onlyAssignedCabinets
                                                   : db && !db->getValue(userId, QByteArrayLiteral("saco")).isEmpty();
    ShowOnlyAssignedCabsCheck->setChecked(saco);
    EscBtn->setFocus();
}

// Rebuilds the choices, because they depend on the value as well as on the position, then selects
// value - 1: value 3 selects index 2.
void TAuthorisationsForm::fillRightCombo(int position, int value)
{
    QComboBox* combo = combos[static_cast<size_t>(position - 1)];
    combo->clear();
    combo->addItems(UsersLogic::comboChoices(position, value));
    // Filling an empty combo selects its first entry by itself, so a value outside 1 to 3 has to
    // be set to -1 explicitly or it would show as "Nein".
    combo->setCurrentIndex(value >= 1 && value <= 3 ? value - 1 : -1);
    // Called directly too, because no signal comes when the index does not change.
    AuthorisationsFormUnit::colourCombo(combo);
}

void TAuthorisationsForm::padRightLabels()
{
    // Dot leaders to one width from the design captions, so a second opening pads to the same width.
    for (int n = 0; n < UsersLogic::RightCount; ++n) {
        QLabel* label = labels[static_cast<size_t>(n)];
        const QFontMetrics fm(label->font());
        // The keys' caption comes in the shown language already; the others are the German design captions.
        const QString caption = n == 1 ? m_captions[1] : UserAuthUnit::rightCaption(static_cast<TUserAuthIndex>(n));
        QString text = caption + QStringLiteral("  .");
        // A caption that reaches the width with its two blanks and first dot loses these three
        // characters again. The loop below then adds dots until the width is reached, so a label
        // overshoots by less than one dot.
        if (fm.horizontalAdvance(text) >= LabelWidth)
            text.chop(3);
        while (fm.horizontalAdvance(text) < LabelWidth)
            text += QLatin1Char('.');
        // Final: the translator would put back the bare design caption.
        LngUnit::setTranslatedCaption(label, text, langFinal);
    }
}

// The reverse of fillRightCombo: index 0 gives 1, and a combo without a selection (-1) gives 0.
std::array<int, UsersLogic::RightCount> TAuthorisationsForm::values() const
{
    std::array<int, UsersLogic::RightCount> v{};
    for (int n = 0; n < UsersLogic::RightCount; ++n)
        v[static_cast<size_t>(n)] = combos[static_cast<size_t>(n)]->currentIndex() + 1;
    return v;
}

// Goes through fillRightCombo rather than setting the index, so that each combo also gets the
// choices belonging to the new value.
void TAuthorisationsForm::setAllRights(int value)
{
    for (int n = 1; n <= UsersLogic::RightCount; ++n)
        fillRightCombo(n, value);
}

// Sets both optionals, so the next loadFor with the same pending set shows these choices instead
// of the stored ones.
void TAuthorisationsForm::takeResult(UsersLogic::TPendingRights& pending) const
{
    pending.rights = UsersLogic::rightsOfValues(values());
    pending.onlyAssignedCabinets = ShowOnlyAssignedCabsCheck->isChecked();
}

// Works on the user of the last loadFor. Pending rights are not touched, and a later Cancel in
// this dialog does not take the restrictions back.
void TAuthorisationsForm::ViewBtnClick()
{
    DisallowFormUnit::editUserRestrictions(m_userId);
}

namespace AuthorisationsFormUnit {

TAuthorisationsForm* ensureForm()
{
    // Made for the main window, never for the window active at the moment (a menu, a window freed at the next
    // login), which would take it along when it goes, in the middle of its modal loop.
    return BasicsWinUnit::ensureKeptWindow<TAuthorisationsForm>(UnitMorvek100Win::mainForm());
}

// The form is filled before it is run, as it may still hold another user's choices, and it is read
// only after OK.
bool editUserRights(int64_t userId, UsersLogic::TPendingRights& pending)
{
    TAuthorisationsForm* form = ensureForm();
    form->loadFor(userId, pending);
    if (form->exec() != QDialog::Accepted)
        return false;
    form->takeResult(pending);
    return true;
}

void colourCombo(QComboBox* combo)
{
    const int index = combo->currentIndex();
    const char* colour = index < 0 ? "#F0F0F0" : index == 0 ? "#FFF0F0" : "#F0FFF0";
    // Tinted through the palette's button colour, which only the closed box is drawn with: a style sheet's
    // background reaches its open list too, where the chosen entry then stood in white text on the pale tint.
    QPalette palette = combo->palette();
    // Only the Button role of the combo's own palette is changed; its other colours stay as they
    // are.
    palette.setColor(QPalette::Button, QColor(QLatin1String(colour)));
    combo->setPalette(palette);
}

} // namespace AuthorisationsFormUnit
