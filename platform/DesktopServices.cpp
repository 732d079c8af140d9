#include "platform/DesktopServices.h"

namespace platform {

namespace {
DesktopServices g_none;
DesktopServices* g_services = nullptr;
} // namespace

DesktopServices& desktopServices()
{
    return g_services ? *g_services : g_none;
}
void setDesktopServices(DesktopServices* services)
{
    g_services = services;
}

} // namespace platform
