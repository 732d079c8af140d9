#pragma once

namespace platform {

// Notes every modal window that opens while this run holds the write access (noteWaitUnderLock): its loop keeps
// the lock from every other workstation until the user closes it. Installed once on the application.
void watchModalWindows();

} // namespace platform
