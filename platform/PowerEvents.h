#pragma once

#include <functional>

// Power events of the system as the main window reacts to them. Kinds keep the numbers of the broadcast
// they stand for: 4 suspend, 7 resume.
namespace platform {

enum PowerEventKind : int
{
    pwSuspend = 4,
    pwResume = 7
};

// The main window installs its reaction; none ignores the events.
void setPowerEventHandler(std::function<void(int kind)> handler);
void handlePowerEvent(int kind);

} // namespace platform
