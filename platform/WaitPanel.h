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
    // While a dialog asks the user something, the panel of the action behind it steps aside: a "please wait"
    // shown under the question would stay on the screen with nothing to wait for. It comes back with the answer
    // when the action still runs. Calls nest; each true is ended by a false.
    virtual void setAside(bool aside) { Q_UNUSED(aside); }
    // Where the action stands of how much; a maximum of 0 shows no bar.
    virtual void setProgress(int position, int maximum)
    {
        Q_UNUSED(position);
        Q_UNUSED(maximum);
    }
    virtual bool cancelled() const { return false; }
};

// The steps of a long action on the wait panel: every few milliseconds the panel's bar moves on, the windows
// get their pending events (they keep painting) and Cancel is asked for. Without a panel nothing is pumped.
class ProgressSteps
{
public:
    explicit ProgressSteps(int maximum);
    // After the step's work; false once the user cancelled (also for every later step).
    bool step();
    bool cancelled() const { return m_cancelled; }
    // More steps than first thought.
    void setMaximum(int maximum) { m_maximum = maximum; }
    // For work that counts for itself (pages done of all): the same bar, pumping and Cancel as step. A maximum
    // of 0 shows no bar yet, while the work cannot tell how much there is.
    bool reach(int position, int maximum);

private:
    int m_position = 0;
    int m_maximum = 0;
    qint64 m_nextPump = 0;
    bool m_cancelled = false;
};

WaitPanel& waitPanel();
// Installs a panel (not owned); nullptr restores the silent default.
void setWaitPanel(WaitPanel* panel);

// A panel in place of the installed one for as long as the object lives (an action that shows its own over
// one window); the one before comes back after.
class ScopedWaitPanel
{
public:
    explicit ScopedWaitPanel(WaitPanel* panel);
    ~ScopedWaitPanel();
    ScopedWaitPanel(const ScopedWaitPanel&) = delete;
    ScopedWaitPanel& operator=(const ScopedWaitPanel&) = delete;

private:
    WaitPanel* m_previous;
};

} // namespace platform
