// The floor plans as the shell reaches them.
#include "views/FloorPlanFrameUnit.h"
#include "views/FloorplanFormUnit.h"
#include "views/ViewsUnit.h"

namespace ViewsUnit {

// This call needs no valid frame: frameFor replaces a widget that is no floor-plan frame with the
// views' own one.
void TViewServices::showFloorplan(QWidget* floorPlanFrame)
{
    FloorplanFormUnit::showFullScreen(FloorplanFormUnit::frameFor(floorPlanFrame));
}

// With a parent, Qt's object tree deletes the frame; without one the caller has to.
QWidget* TViewServices::newFloorPlanFrame(QWidget* parent, std::function<void()> onClose,
                                          std::function<void()> onFullScreen)
{
    auto* frame = new TFloorPlanFrame(parent);
    frame->setHost(FloorplanFormUnit::doorsPageHost());
    frame->onClose = std::move(onClose);
    frame->onFullScreen = std::move(onFullScreen);
    return frame;
}

// The cast tests the real type, so null or a widget of another type makes this call do nothing
// instead of failing.
void TViewServices::openFloorPlan(QWidget* floorPlanFrame, int64_t building, const QString& floor, int64_t doorId)
{
    if (auto* frame = dynamic_cast<TFloorPlanFrame*>(floorPlanFrame))
        frame->showPlan(building, floor, doorId, frame);
}

void TViewServices::resetFloorPlan(QWidget* floorPlanFrame)
{
    if (auto* frame = dynamic_cast<TFloorPlanFrame*>(floorPlanFrame))
        frame->newVisual();
}

bool TViewServices::hasFloorplan(int64_t building, const QString& floor)
{
    return FloorplanFrameUnit::hasFloorplan(building, floor);
}

int64_t TViewServices::floorplanOfRecord(int64_t recordId)
{
    return FloorplanDoorsUnit::floorplanOfRecord(recordId);
}

// The bool that the helper returns is dropped, so the caller is not told how the call went.
void TViewServices::showFloorPlanOfRecord(int64_t recordId, bool allowBuildingFloor)
{
    FloorplanFormUnit::showFloorPlanOfRecord(recordId, allowBuildingFloor);
}

} // namespace ViewsUnit
