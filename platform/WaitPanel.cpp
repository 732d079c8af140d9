/*
 * Holds the one installed wait panel and drives it from the steps of long actions. Each step may
 * move the bar and let pending events run, at most about every 50 ms, but asks for Cancel every
 * time.
 */
#include "platform/WaitPanel.h"

#include "platform/MessagePump.h"

#include <QElapsedTimer>
#include <algorithm>

namespace platform {

namespace {
WaitPanel g_silent;
WaitPanel* g_panel = nullptr;
// Often enough that a window stays responsive, seldom enough that the pumping costs nothing.
constexpr qint64 PumpIntervalMs = 50;

QElapsedTimer& clock()
{
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer;
}
} // namespace

ProgressSteps::ProgressSteps(int maximum) : m_maximum(maximum) {}

bool ProgressSteps::step()
{
    return reach(m_position + 1, m_maximum);
}

bool ProgressSteps::reach(int position, int maximum)
{
    m_position = position;
    m_maximum = maximum;
    if (m_cancelled || !g_panel)
        return !m_cancelled;
    if (const qint64 now = clock().elapsed(); now >= m_nextPump) {
        // Steps may outnumber the maximum; the bar then stays full.
        g_panel->setProgress(std::min(m_position, m_maximum), m_maximum);
        processMessagesGuarded();
        // The clock is read again, so the pause counts from the end of the pumping and slow events
        // do not cause pumping at every step.
        m_nextPump = clock().elapsed() + PumpIntervalMs;
    }
    // The pumped events may have replaced the panel.
    m_cancelled = g_panel && g_panel->cancelled();
    return !m_cancelled;
}

WaitPanel& waitPanel()
{
    return g_panel ? *g_panel : g_silent;
}
void setWaitPanel(WaitPanel* panel)
{
    g_panel = panel;
}

// Nested objects must end in reverse order, as each restores the panel it found.
ScopedWaitPanel::ScopedWaitPanel(WaitPanel* panel) : m_previous(g_panel)
{
    g_panel = panel;
}
ScopedWaitPanel::~ScopedWaitPanel()
{
    g_panel = m_previous;
}

} // namespace platform
