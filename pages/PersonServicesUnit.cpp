/*
 * Keeps one pointer to the installed services, shared by setter and getter; while it is null the
 * getter hands out a static default object, and two default methods reach the history and transfer
 * pages through the shell.
 */
#include "pages/PersonServicesUnit.h"

#include "pages/FrameTransferUnit.h"
#include "shell/PageServices.h"
#include "shell/UnitMorvek100Win/Navigation.h"

namespace pages {

namespace {

PersonServices*& installed()
{
    static PersonServices* services = nullptr;
    return services;
}

} // namespace

void PersonServices::clearHistoryList()
{
    if (auto* history = dynamic_cast<shell::HistoryPage*>(UnitMorvek100Win::getFrameOfPage(shell::pgHistory)))
        history->clearGrid();
}

void PersonServices::refreshHolderChoice()
{
    if (auto* transfer = dynamic_cast<TFrameTransfer*>(UnitMorvek100Win::getFrameOfPage(shell::pgTransfer)))
        transfer->refreshPersonsCombo();
}

PersonServices& personServices()
{
    static PersonServices defaults;
    // Decided anew at each call, so a later setPersonServices reaches every caller that has not
    // kept the reference.
    return installed() ? *installed() : defaults;
}

void setPersonServices(PersonServices* services)
{
    installed() = services;
}

} // namespace pages
