#pragma once

#include <QThreadPool>
#include <latch>
#include <memory>

// Threads shared by the work that is split in pieces (loading the data file, making texts in bulk) and by
// what is freed off the waiting path.
namespace WorkerPool {

// Its threads wait for the next task instead of ending after a while: a reload before a change comes minutes
// later, and starting them again would cost it a share of its time.
QThreadPool& pool();

// Runs work(0) to work(n - 1): one on the calling thread, the rest on the pool; returns when all are done.
template <typename Work> void runPieces(int n, const Work& work)
{
    if (n <= 1) {
        work(0);
        return;
    }
    // Shared with the pool's tasks, which may still be inside count_down when the wait is over.
    const auto done = std::make_shared<std::latch>(n - 1);
    for (int k = 1; k < n; ++k)
        pool().start([&work, done, k] {
            work(k);
            done->count_down();
        });
    work(0);
    done->wait();
}

} // namespace WorkerPool
