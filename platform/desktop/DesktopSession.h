#pragma once

#include <memory>

namespace platform {

class QtDesktopServices;
class QtDialogs;

// The program's desktop implementations of the platform seams, installed for the object's lifetime: real
// dialogs (not on the offscreen platform, where no one could answer them), the desktop's services, and the system's
// sleep notices fed to the power-event handler.
class DesktopSession
{
public:
    DesktopSession();
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

private:
    std::unique_ptr<QtDialogs> m_dialogs;
    std::unique_ptr<QtDesktopServices> m_desktop;
    std::unique_ptr<class SleepWatcher> m_sleep;
};

} // namespace platform
