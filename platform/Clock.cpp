#include "platform/Clock.h"

#include <QThread>

namespace platform {

QDateTime SystemClock::now() const
{
    // Turning the system time into local time looks the time zone up, and bulk work asks thousands of times a
    // second (every status entry): within one millisecond the answer is the same.
    thread_local qint64 lastMs = -1;
    thread_local QDateTime last;
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    if (ms != lastMs) {
        last = QDateTime::fromMSecsSinceEpoch(ms);
        lastMs = ms;
    }
    return last;
}

void SystemClock::sleepMs(int ms)
{
    if (ms > 0)
        QThread::msleep(static_cast<unsigned long>(ms));
}

ManualClock::ManualClock(QDateTime start) : m_now(std::move(start)) {}

void ManualClock::sleepMs(int ms)
{
    if (ms <= 0)
        return;
    m_now = m_now.addMSecs(ms);
    m_slept += ms;
}

namespace {
SystemClock g_systemClock;
Clock* g_clock = &g_systemClock;
} // namespace

Clock& clock()
{
    return *g_clock;
}

void setClock(Clock* c)
{
    g_clock = c ? c : &g_systemClock;
}

} // namespace platform
