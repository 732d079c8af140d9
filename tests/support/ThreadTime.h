#pragma once

#include <QtGlobal>
#include <algorithm>
#include <ctime>

namespace morvek::test {

// This thread's own processor time in milliseconds: other processes' work does not count, but on a virtual
// machine time the host gave elsewhere and a crowded memory bus still do.
inline qint64 threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The least processor time of a few runs of work: what a busy machine adds only ever adds, so the least is the
// work's own cost, and a bound on it stays tight without failing when the machine is crowded.
template <typename Work>
qint64 leastThreadCpuMs(int runs, Work&& work)
{
    qint64 least = -1;
    for (int i = 0; i < runs; ++i) {
        const qint64 start = threadCpuMs();
        work();
        const qint64 spent = threadCpuMs() - start;
        least = least < 0 ? spent : std::min(least, spent);
    }
    return least;
}

} // namespace morvek::test
