#pragma once

namespace platform {

// Nesting depth of processMessagesGuarded; above 0 while a long action lets the window breathe, which is
// how the menu gate knows to refuse new commands.
int processMessagesDepth();

// The one place where the program's own code pumps pending events. Does nothing without an application
// object (windowless runs, core tests).
void processMessagesGuarded();
// Sleeps until events arrive and handles them, guarded the same way: a loop that waits for the user (a framed
// window's modal loop) costs no processor time while nothing happens.
void waitForMessagesGuarded();
// Ends such a wait even when what the loop looks for changed without an event of its own.
void wakeMessageWait();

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
