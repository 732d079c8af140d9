#include "views/ChangeLogUnit.h"
#include "views/FindWindowUnit.h"
#include "views/LockingPlanForm.h"
#include "views/ViewsUnit.h"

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

} // namespace ViewsUnit
