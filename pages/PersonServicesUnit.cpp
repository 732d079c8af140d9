#include "pages/PersonServicesUnit.h"

namespace pages {

namespace {

PersonServices*& installed()
{
    static PersonServices* services = nullptr;
    return services;
}

} // namespace

PersonServices& personServices()
{
    static PersonServices defaults;
    return installed() ? *installed() : defaults;
}

void setPersonServices(PersonServices* services)
{
    installed() = services;
}

} // namespace pages
