/*
 * Keeps one process-wide handler for power events and passes each event's number to it; installing
 * another replaces the one before.
 */
#include "platform/PowerEvents.h"

namespace platform {

namespace {
std::function<void(int)>& handlerSlot()
{
    static std::function<void(int)> handler;
    return handler;
}
} // namespace

void setPowerEventHandler(std::function<void(int kind)> handler)
{
    handlerSlot() = std::move(handler);
}

void handlePowerEvent(int kind)
{
    if (handlerSlot())
        handlerSlot()(kind);
}

} // namespace platform
