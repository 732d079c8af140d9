/*
 * Checks that WorkerPool::runPieces calls its function once for each index from 0 to n - 1 and
 * returns only after those calls have finished. Pieces record themselves in atomics on the test's
 * stack, captured by reference, and the totals are read right after the call. Help from other
 * threads, nested calls and two simultaneous callers are covered too.
 */
#include "foundation/WorkerPool.h"

#include "tests/support/TestSupport.h"

#include <QThread>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

TEST(WorkerPool, EveryPieceRunsOnceAndIsDoneOnReturnCallAfterCall)
{
    for (const int n : {1, 2, 3, 8, 17, 64}) {
        for (int round = 0; round < 50; ++round) {
            std::vector<std::atomic<int>> runs(static_cast<size_t>(n));
            WorkerPool::runPieces(n, [&](int k) {
                // A failed assertion leaves only the lambda, before an index out of range could
                // reach the vector.
                ASSERT_GE(k, 0);
                ASSERT_LT(k, n);
                runs[static_cast<size_t>(k)].fetch_add(1);
            });
            for (int k = 0; k < n; ++k)
                ASSERT_EQ(runs[static_cast<size_t>(k)].load(), 1) << "n " << n << " piece " << k;
        }
    }
}

TEST(WorkerPool, PiecesRunOnOtherThreadsWhileTheCallerIsHeldUp)
{
    if (QThread::idealThreadCount() < 2)
        GTEST_SKIP() << "one processor: the caller runs every piece";
    const auto caller = std::this_thread::get_id();
    std::atomic<int> elsewhere{0};
    std::mutex lock;
    std::set<std::thread::id> threads;
    WorkerPool::runPieces(4, [&](int) {
        {
            // The set needs the lock, and the scope frees it before the wait below; held longer,
            // it would block the very pieces the caller waits for.
            const std::lock_guard<std::mutex> hold(lock);
            threads.insert(std::this_thread::get_id());
        }
        if (std::this_thread::get_id() != caller) {
            ++elsewhere;
            return;
        }
        // The caller waits here until the pool has taken a piece, or it hung.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(morvek::test::HangMs);
        while (elsewhere.load() == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
    });
    EXPECT_GT(elsewhere.load(), 0);
    // The pool may take every piece before the caller takes one; what counts is a thread besides the caller.
    threads.erase(caller);
    EXPECT_FALSE(threads.empty());
}

TEST(WorkerPool, CallsFromPiecesAndFromTwoThreadsAtOnceEachFinishTheirOwnPieces)
{
    std::atomic<int> inner{0};
    // Four outer pieces each start a call of five, so 20 inner runs.
    WorkerPool::runPieces(4, [&](int) { WorkerPool::runPieces(5, [&](int) { ++inner; }); });
    EXPECT_EQ(inner.load(), 20);

    std::atomic<int> sums[2] = {0, 0};
    const auto caller = [&](int who) {
        for (int round = 0; round < 200; ++round)
            WorkerPool::runPieces(6, [&](int k) { sums[who] += k + 1; });
    };
    std::thread other(caller, 1);
    caller(0);
    other.join();
    // Each round adds 1 + 2 + ... + 6 = 21, so 200 rounds give 4200 per caller.
    EXPECT_EQ(sums[0].load(), 200 * 21);
    EXPECT_EQ(sums[1].load(), 200 * 21);
}
