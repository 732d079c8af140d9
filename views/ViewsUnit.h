#pragma once

#include "shell/ViewServices.h"

// The views as the shell and the pages reach them.
namespace ViewsUnit {

class TViewServices : public shell::ViewServices
{
public:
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

// Installs the views into the shell for the rest of the run.
void installViewServices();

} // namespace ViewsUnit
