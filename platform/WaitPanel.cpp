#include "platform/WaitPanel.h"

namespace platform {

namespace {
WaitPanel g_silent;
WaitPanel* g_panel = nullptr;
} // namespace

WaitPanel& waitPanel()
{
    return g_panel ? *g_panel : g_silent;
}
void setWaitPanel(WaitPanel* panel)
{
    g_panel = panel;
}

} // namespace platform
