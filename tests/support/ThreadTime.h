#pragma once

#include <QtGlobal>
#include <ctime>

namespace morvek::test {

// This thread's own processor time in milliseconds: a bound on it holds however busy the machine is.
inline qint64 threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

} // namespace morvek::test
