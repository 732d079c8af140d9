// The floor plans as the shell reaches them.
#include "views/FloorPlanFrameUnit.h"
#include "views/FloorplanFormUnit.h"
#include "views/ViewsUnit.h"

namespace ViewsUnit {

void TViewServices::showFloorplan(QWidget* floorPlanFrame)
{
    FloorplanFormUnit::showFullScreen(FloorplanFormUnit::frameFor(floorPlanFrame));
}

bool TViewServices::hasFloorplan(int64_t building, const QString& floor)
{
    return FloorplanFrameUnit::hasFloorplan(building, floor);
}

int64_t TViewServices::floorplanOfRecord(int64_t recordId)
{
    return FloorplanDoorsUnit::floorplanOfRecord(recordId);
}

void TViewServices::showFloorPlanOfRecord(int64_t recordId, bool allowBuildingFloor)
{
    FloorplanFormUnit::showFloorPlanOfRecord(recordId, allowBuildingFloor);
}

} // namespace ViewsUnit
