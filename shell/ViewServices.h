#pragma once

#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <functional>

class QWidget;

// What the shell needs of the views, attachments and floor plans.
namespace shell {

// A hit of the extended search: the record, a holder, and a text that is not empty for a possession.
struct SearchHit
{
    int64_t recordId = 0;
    int64_t holderId = 0;
    QString text;
};

// The keys-and-holders window after it ran: the chosen key and holder (0 none).
struct KeyHolderChoice
{
    int64_t keyId = 0;
    int64_t holderId = 0;
};

class ViewServices
{
public:
    virtual ~ViewServices() = default;

    // The user's "PlanView" after login, kept for the locking plan.
    virtual void setPlanView(const QString& value) { Q_UNUSED(value); }
    virtual void prepareChangeLog() {}
    // Runs the change log and goes to the record chosen in it.
    virtual void showChangeLog() {}
    // 1 when a hit was chosen.
    virtual int showFindWindow(SearchHit& hit);
    // The record chosen in the locking plan, 0 none.
    virtual int64_t showPlan() { return 0; }
    virtual void showRelations() {}
    // Runs the keys-and-holders window over form; false when it could not be made.
    virtual bool showKeysAndHolders(QWidget* form, KeyHolderChoice& choice);
    virtual void showFloorplan(QWidget* floorPlanFrame);
    // A floor-plan frame for a page to show in place of its list; its close and full-screen buttons call the
    // two functions. nullptr until the views are installed.
    virtual QWidget* newFloorPlanFrame(QWidget* parent, std::function<void()> onClose,
                                       std::function<void()> onFullScreen);
    // Opens the plan of the building's floor in a frame made above with the door's symbol selected; resetting
    // forgets the plan shown, so the next opening reads it anew.
    virtual void openFloorPlan(QWidget* floorPlanFrame, int64_t building, const QString& floor, int64_t doorId);
    virtual void resetFloorPlan(QWidget* floorPlanFrame);
    virtual void showLinkedFiles(QWidget* parent, int64_t recordId, const QString& caption);
    // Lets the user choose a file and links it to the record; the link record's id, 0 when none.
    virtual int64_t linkFileToRecord(int64_t recordId, const QString& dateText, const QString& remark, bool linkDirect);
    virtual bool exportInventoryTemplate() { return false; }
    virtual void importInventoryCounts() {}
    virtual void linkToExtraDatabase(int64_t recordId);
    // Whether that window has anything for the logged-in user: a database to jump to, or the right to name one.
    virtual bool offersExtraDatabase(int64_t recordId)
    {
        Q_UNUSED(recordId);
        return false;
    }
    // Floor plans of doors: whether one exists for the building's floor, the plan a record's symbol sits on
    // (0 none), and showing that plan with the symbol.
    virtual bool hasFloorplan(int64_t building, const QString& floor)
    {
        Q_UNUSED(building);
        Q_UNUSED(floor);
        return false;
    }
    virtual int64_t floorplanOfRecord(int64_t recordId)
    {
        Q_UNUSED(recordId);
        return 0;
    }
    virtual void showFloorPlanOfRecord(int64_t recordId, bool allowBuildingFloor)
    {
        Q_UNUSED(recordId);
        Q_UNUSED(allowBuildingFloor);
    }
};

ViewServices& viewServices();
// Installs the views (not owned); nullptr restores the placeholder.
void setViewServices(ViewServices* services);

} // namespace shell
