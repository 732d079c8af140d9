/*
 * Limits the lists of the other pages to one building. One dialog is kept and reused, so its check
 * boxes also serve as the memory of the last choices, which resetChoices puts back at logout.
 * restrictViewToBuilding adapts the dialog to the building, asks if needed, and then passes each
 * ticked option to narrowPage, which creates the page when necessary, sets its filter and
 * refreshes it.
 */
#include "pages/OnlyThisHouseUnit.h"

#include "foundation/LngUnit.h"
#include "foundation/LngUnitForms.h"
#include "pages/FrameBuildings2Unit.h"
#include "pages/ListingFrameUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/UnitMorvek100Win/MainWindowSupport.h"
#include "shell/UnitMorvek100Win/Navigation.h"
#include "store/MiniDBUnit.h"
#include "store/UnitMorvek100/MainStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

TOnlyThisHouseForm::TOnlyThisHouseForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("OnlyThisHouseForm"));
    setWindowTitle(QString::fromUtf8("Ansicht auf dieses Gebäude beschränken"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->setSpacing(8);
    // Each call appends to the layout, so the order of the calls below is the order on screen.
    const auto check = [&](const char* name, const char* text) {
        auto* c = new QCheckBox(QString::fromUtf8(text), this);
        c->setObjectName(QLatin1String(name));
        layout->addWidget(c);
        return c;
    };
    DoorsCheck = check("DoorsCheck", "nur Türen von diesem Gebäude anzeigen");
    KeysystemCheck = check("KeysystemCheck", "nur Schlüssel von der zugehörigen Schließanlage anzeigen");
    Keys2Check = check("Keys2Check", "nur Schlüssel zu diesem Gebäude anzeigen");
    PersonsCheck = check("PersonsCheck", "nur Personen anzeigen, die diesem Gebäude zugewiesen wurden");
    layout->addSpacing(8);
    DontAskAgainCheck = check("DontAskAgainCheck", "beim nächsten Mal nicht mehr nachfragen");
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    OkBtn = new QPushButton(QStringLiteral("OK"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    EscBtn = new QPushButton(this);
    EscBtn->setObjectName(QStringLiteral("EscBtn"));
    LngUnit::applyBitBtnKindCaption(EscBtn, bkCancel);
    buttons->addWidget(OkBtn);
    buttons->addWidget(EscBtn);
    layout->addLayout(buttons);
    // The results are set by hand: 1 for OK and 2 for Cancel. Closing the dialog through reject
    // gives 0, and the caller goes on only with 1.
    connect(OkBtn, &QPushButton::clicked, this, [this] { done(1); });
    connect(EscBtn, &QPushButton::clicked, this, [this] { done(2); });
    restoreDefaults();
    // Registered last, when all captions and child widgets exist. The destructor unregisters the
    // form again, so the language environment keeps no pointer to a deleted dialog.
    if (TLngEnvironment* env = LngEnv())
        LngUnit::registerForm(*env, this, langGerman);
}

TOnlyThisHouseForm::~TOnlyThisHouseForm()
{
    if (TLngEnvironment* env = LngEnv())
        LngUnit::unregisterForm(*env, this);
}

void TOnlyThisHouseForm::restoreDefaults()
{
    DoorsCheck->setChecked(true);
    KeysystemCheck->setChecked(false);
    KeysystemCheck->setEnabled(true);
    Keys2Check->setChecked(true);
    PersonsCheck->setChecked(false);
    DontAskAgainCheck->setChecked(false);
    // Cleared too, or a choice from before the reset would return with the next building that has
    // a locking system.
    m_rememberedKeysystem = false;
}

// The enabled state of the box tells whether the user's choice is still in it. If it was ticked, a
// first building without a system stores true and clears the box. A second such building finds it
// disabled and leaves the stored true alone, and the next building with a system gets the tick
// back.
void TOnlyThisHouseForm::offerSystemChoice(bool buildingHasSystem)
{
    if (!buildingHasSystem) {
        if (KeysystemCheck->isEnabled())
            m_rememberedKeysystem = KeysystemCheck->isChecked();
        KeysystemCheck->setChecked(false);
        KeysystemCheck->setEnabled(false);
    } else if (!KeysystemCheck->isEnabled()) {
        KeysystemCheck->setChecked(m_rememberedKeysystem);
        KeysystemCheck->setEnabled(true);
    }
}

namespace OnlyThisHouseUnit {

namespace {

QPointer<TOnlyThisHouseForm>& instance()
{
    return BasicsWinUnit::keptWindow<TOnlyThisHouseForm>();
}

std::function<int(TOnlyThisHouseForm&)>& runner()
{
    static std::function<int(TOnlyThisHouseForm&)> r;
    return r;
}

// The page is looked up again after the hook has run, and the result is still null if the hook is
// unset or made no page.
shell::RecordPage* ensuredPage(int page)
{
    if (!UnitMorvek100Win::getFrameOfPage(page) && UnitMorvek100Win::OnEnsurePage)
        UnitMorvek100Win::OnEnsurePage(page);
    return UnitMorvek100Win::getFrameOfPage(page);
}

// Selects the id in the page's list filter (building or locking system) and refreshes the page.
void narrowPage(int page, int64_t id, bool bySystem)
{
    shell::RecordPage* frame = ensuredPage(page);
    // A page that is missing or has no listing of this type is skipped silently, and the other
    // pages are still narrowed.
    auto* listing = frame ? qobject_cast<TListingFrame*>(frame->listingFrame()) : nullptr;
    if (!listing)
        return;
    BasicsWinUnit::selectComboById(bySystem ? listing->sysCombo() : listing->houseCombo(), id, 0);
    frame->refreshPage();
}

} // namespace

TOnlyThisHouseForm* form()
{
    return instance();
}

// An empty function brings back the dialog's own exec.
void setModalRunner(std::function<int(TOnlyThisHouseForm&)> r)
{
    runner() = std::move(r);
}

void resetChoices()
{
    // The dialog is not created just to be reset; a new one starts with the defaults anyway.
    if (instance())
        instance()->restoreDefaults();
}

void restrictViewToBuilding(int64_t buildingId, bool askAlways)
{
    TMiniDB* db = UnitMorvek100::openMainDB();
    if (buildingId == 0 || !db)
        return;
    // Made for the main window, as the rights window is.
    TOnlyThisHouseForm& dialog = *BasicsWinUnit::ensureKeptWindow<TOnlyThisHouseForm>(UnitMorvek100Win::mainForm());
    const int64_t system = BuildingsLogic::systemForView(*db, buildingId);
    // Must come before the check boxes are read, even when no question is asked. For a building
    // without a system it unticks the system option, so narrowPage is never called with system 0
    // below.
    dialog.offerSystemChoice(system != 0);
    // When the question is left out, the ticks from the last time apply as they stand.
    if (askAlways || !dialog.DontAskAgainCheck->isChecked()) {
        const int answer = runner() ? runner()(dialog) : dialog.exec();
        if (answer != 1)
            return;
    }
    if (dialog.DoorsCheck->isChecked())
        narrowPage(shell::pgDoors, buildingId, false);
    if (dialog.KeysystemCheck->isChecked()) {
        narrowPage(shell::pgKeys, system, true);
        narrowPage(shell::pgCyls, system, true);
    }
    // Independent of the system option: with both ticked, the keys and cylinders pages get both
    // filters, each through its own combo box and with its own refresh.
    if (dialog.Keys2Check->isChecked()) {
        narrowPage(shell::pgKeys, buildingId, false);
        narrowPage(shell::pgCyls, buildingId, false);
    }
    if (dialog.PersonsCheck->isChecked())
        narrowPage(shell::pgPersons, buildingId, false);
}

} // namespace OnlyThisHouseUnit
