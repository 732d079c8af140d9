#pragma once

#include <QDateTime>

namespace platform {

// Every wait and every "now" of the program goes through this, so tests can run retry loops without
// sleeping and pin the date.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    virtual QDateTime nowUtc() const { return now().toUTC(); }
    virtual void sleepMs(int ms) = 0;
};

class SystemClock : public Clock
{
public:
    QDateTime now() const override;
    // Without the time zone lookup that turning local time into UTC makes (a file system call per record a
    // bulk deletion stamps).
    QDateTime nowUtc() const override { return QDateTime::currentDateTimeUtc(); }
    void sleepMs(int ms) override;
};

// A clock that only moves when told to; sleeping advances it instead of blocking.
class ManualClock : public Clock
{
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
    QDateTime now() const override { return m_now; }
    void sleepMs(int ms) override;
    void setNow(const QDateTime& t) { m_now = t; }
    qint64 sleptMs() const { return m_slept; }

private:
    QDateTime m_now;
    qint64 m_slept = 0;
};

Clock& clock();
// Installs another clock (not owned); nullptr restores the system clock.
void setClock(Clock* c);

inline QDateTime now()
{
    return clock().now();
}
inline QDateTime nowUtc()
{
    return clock().nowUtc();
}
inline void sleepMs(int ms)
{
    clock().sleepMs(ms);
}

} // namespace platform
