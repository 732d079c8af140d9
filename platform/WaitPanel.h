#pragma once

#include <QString>

namespace platform {

// The panel that tells the user the program waits (for a lock, a long action). Core code shows it through
// here; the shell installs one with a real panel, windowless runs keep the silent default.
class WaitPanel
{
public:
    virtual ~WaitPanel() = default;
    virtual void show(const QString& text, bool cancellable)
    {
        Q_UNUSED(text);
        Q_UNUSED(cancellable);
    }
    virtual void hide() {}
    virtual bool cancelled() const { return false; }
};

WaitPanel& waitPanel();
// Installs a panel (not owned); nullptr restores the silent default.
void setWaitPanel(WaitPanel* panel);

} // namespace platform
