/*
 * Carries the shell's report requests to the units that do the work. Most calls pass straight
 * through; the search and the keys and holders window also translate their outcome into the
 * shell's own types, so the shell needs none of the views' records.
 */
#include "shell/WindowFrameUnit.h"
#include "tools/TableGridUnit.h"
#include "views/ChangeLogUnit.h"
#include "views/FindWindowUnit.h"
#include "views/InventoryUnit.h"
#include "views/KeysHoldersUnit.h"
#include "views/LockingPlanForm.h"
#include "views/RelationsUnit.h"
#include "views/ViewsUnit.h"

#include <memory>

namespace ViewsUnit {

void TViewServices::setPlanView(const QString& value)
{
    // An empty stored value leaves the choice of the previous login in place.
    if (!value.isEmpty())
        PlanUnit::planViewText() = value;
}

int64_t TViewServices::showPlan()
{
    return PlanUnit::showPlan();
}

int TViewServices::showFindWindow(shell::SearchHit& hit)
{
    hit = shell::SearchHit();
    SeekUnit::TFindResultRec found;
    const int result = SeekUnit::showFindWindow(found);
    // Copied whatever the result code is, so the caller judges by the returned value.
    hit.recordId = found.recordId;
    hit.holderId = found.holderId;
    hit.text = found.documentNumber;
    return result;
}

void TViewServices::prepareChangeLog()
{
    ChangeLogUnit::prepareChangeLog();
}

void TViewServices::showChangeLog()
{
    ChangeLogUnit::showChangeLog();
}

bool TViewServices::showKeysAndHolders(QWidget* form, shell::KeyHolderChoice& choice)
{
    // Reset first, so that no choice from an earlier call survives when no window is made.
    choice = shell::KeyHolderChoice();
    std::unique_ptr<TWindowFrame> window(KeysAndHoldersFrameUnit::showKeysAndHolders(form));
    if (!window)
        return false;
    // The frame belongs to the window: its ids must be read before the pointer deletes the window
    // on return.
    auto* frame = window->findChild<TKeysAndHoldersFrame*>();
    window->showModal(frame ? frame->Grid : nullptr);
    if (frame) {
        choice.keyId = frame->gotoKeyId;
        choice.holderId = frame->gotoPersonId;
    }
    // True means that the window was shown, not that a key or holder was chosen.
    return true;
}

bool TViewServices::exportInventoryTemplate()
{
    return InventoryTakingUnit::exportInventoryTemplate();
}

void TViewServices::importInventoryCounts()
{
    InventoryTakingUnit::importInventory();
}

void TViewServices::showRelations()
{
    RelationsUnit::showRelations();
}

} // namespace ViewsUnit
