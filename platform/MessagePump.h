#pragma once

namespace platform {

// Nesting depth of processMessagesGuarded; above 0 while a long action lets the window breathe, which is
// how the menu gate knows to refuse new commands.
int processMessagesDepth();

// The one place where the program's own code pumps pending events. Does nothing without an application
// object (windowless runs, core tests).
void processMessagesGuarded();

// Counts a stretch of code that runs its own message loop (a framed window's modal loop) as guarded
// processing for as long as the object lives, so the menu gate refuses commands meanwhile.
class GuardedProcessingScope
{
public:
    GuardedProcessingScope();
    ~GuardedProcessingScope();
    GuardedProcessingScope(const GuardedProcessingScope&) = delete;
    GuardedProcessingScope& operator=(const GuardedProcessingScope&) = delete;
};

} // namespace platform
