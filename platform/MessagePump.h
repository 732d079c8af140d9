#pragma once

namespace platform {

// Nesting depth of processMessagesGuarded; above 0 while a long action lets the window breathe, which is
// how the menu gate knows to refuse new commands.
int processMessagesDepth();

// The one place where the program's own code pumps pending events. Does nothing without an application
// object (windowless runs, core tests).
void processMessagesGuarded();

} // namespace platform
