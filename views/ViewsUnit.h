#pragma once

#include "shell/ViewServices.h"

// The views as the shell and the pages reach them.
namespace ViewsUnit {

class TViewServices : public shell::ViewServices
{
public:
    // Floor plans, pictures, photo store, linked files and further data folders.
    void showFloorplan(QWidget* floorPlanFrame) override;
    QWidget* newFloorPlanFrame(QWidget* parent, std::function<void()> onClose,
                               std::function<void()> onFullScreen) override;
    void openFloorPlan(QWidget* floorPlanFrame, int64_t building, const QString& floor, int64_t doorId) override;
    void resetFloorPlan(QWidget* floorPlanFrame) override;
    bool hasFloorplan(int64_t building, const QString& floor) override;
    int64_t floorplanOfRecord(int64_t recordId) override;
    void showFloorPlanOfRecord(int64_t recordId, bool allowBuildingFloor) override;
    void showLinkedFiles(QWidget* parent, int64_t recordId, const QString& caption) override;
    int64_t linkFileToRecord(int64_t recordId, const QString& dateText, const QString& remark,
                             bool linkDirect) override;
    void linkToExtraDatabase(int64_t recordId) override;
    bool offersExtraDatabase(int64_t recordId) override;

    // Locking plan, search, change log, keys and holders, inventory, relations.
    void setPlanView(const QString& value) override;
    int64_t showPlan() override;
    int showFindWindow(shell::SearchHit& hit) override;
    void prepareChangeLog() override;
    void showChangeLog() override;
    bool showKeysAndHolders(QWidget* form, shell::KeyHolderChoice& choice) override;
    bool exportInventoryTemplate() override;
    void importInventoryCounts() override;
    void showRelations() override;
};

// The persons page's photo store and linked files; the services installed before stay for the rest.
void installPersonServices();

// Installs the views into the shell for the rest of the run.
void installViewServices();

} // namespace ViewsUnit
