#include "foundation/WorkerPool.h"

#include "foundation/LargePages.h"

#include <QThread>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace WorkerPool {

QThreadPool& pool()
{
    static QThreadPool threads;
    static const bool kept = (threads.setExpiryTimeout(-1), true);
    Q_UNUSED(kept);
    return threads;
}

namespace {

inline void pause()
{
#if defined(__SSE2__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

// One call of runPieces. Its threads hold it by a shared pointer: one that comes late finds no piece left
// and never touches the caller's work, which may be gone by then.
struct Job
{
    Detail::PieceFunction function = nullptr;
    const void* work = nullptr;
    int n = 0;
    std::unique_ptr<std::atomic<bool>[]> taken;
    std::atomic<int> done{0};

    explicit Job(int pieces) : n(pieces), taken(std::make_unique<std::atomic<bool>[]>(static_cast<size_t>(pieces))) {}

    // A thread starts with the pieces of its own number (slot, slot + threads, ...): calls one after the other
    // over the same bytes then mostly find them in the cache of the thread that handled them last.
    void takePieces(int slot, int threads)
    {
        const auto take = [&](int k) {
            if (taken[static_cast<size_t>(k)].load(std::memory_order_relaxed) ||
                taken[static_cast<size_t>(k)].exchange(true, std::memory_order_acq_rel))
                return;
            function(work, k);
            if (done.fetch_add(1, std::memory_order_acq_rel) + 1 == n)
                done.notify_one();
        };
        for (int k = slot; k < n; k += threads)
            take(k);
        for (int i = 0; i < n; ++i)
            take((slot + i) % n);
    }
};

// Threads that stay awake a little after each call: a load runs its passes one right after the other, and
// waking a thread again costs a multiple of such a pass's share on a virtual machine. Asleep, they are all
// woken at once, instead of one task start (and one wake) after another from the caller.
class Team
{
public:
    Team() : m_participants(std::max(1, QThread::idealThreadCount()))
    {
        m_threads.reserve(static_cast<size_t>(m_participants - 1));
        for (int k = 1; k < m_participants; ++k)
            m_threads.emplace_back([this, k] { serve(k); });
    }

    ~Team()
    {
        {
            const std::lock_guard<std::mutex> hold(m_lock);
            m_stop = true;
            m_generation.fetch_add(1, std::memory_order_release);
        }
        m_wake.notify_all();
        for (std::thread& t : m_threads)
            t.join();
    }

    void run(int n, Detail::PieceFunction function, const void* work)
    {
        if (m_threads.empty() || m_busy.exchange(true, std::memory_order_acquire)) {
            for (int k = 0; k < n; ++k)
                function(work, k);
            return;
        }
        const auto job = std::make_shared<Job>(n);
        job->function = function;
        job->work = work;
        bool sleepers = false;
        {
            const std::lock_guard<std::mutex> hold(m_lock);
            m_job = job;
            m_generation.fetch_add(1, std::memory_order_release);
            sleepers = m_sleeping > 0;
        }
        if (sleepers)
            m_wake.notify_all();
        job->takePieces(0, m_participants);
        for (int done; (done = job->done.load(std::memory_order_acquire)) < n;)
            job->done.wait(done, std::memory_order_acquire);
        {
            const std::lock_guard<std::mutex> hold(m_lock);
            m_job.reset();
        }
        m_busy.store(false, std::memory_order_release);
    }

private:
    // How long a thread looks for the next call before it sleeps.
    static constexpr auto Awake = std::chrono::microseconds(500);

    void serve(int slot)
    {
        uint64_t seen = 0;
        for (;;) {
            const auto until = std::chrono::steady_clock::now() + Awake;
            for (int spins = 0; m_generation.load(std::memory_order_acquire) == seen; ++spins) {
                pause();
                if ((spins & 63) == 63 && std::chrono::steady_clock::now() >= until)
                    break;
            }
            std::shared_ptr<Job> job;
            {
                std::unique_lock<std::mutex> hold(m_lock);
                if (m_generation.load(std::memory_order_relaxed) == seen) {
                    ++m_sleeping;
                    m_wake.wait(hold, [&] { return m_generation.load(std::memory_order_relaxed) != seen; });
                    --m_sleeping;
                }
                if (m_stop)
                    return;
                seen = m_generation.load(std::memory_order_relaxed);
                job = m_job;
            }
            if (job)
                job->takePieces(slot, m_participants);
        }
    }

    const int m_participants; // the helper threads and the caller
    std::vector<std::thread> m_threads;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::shared_ptr<Job> m_job;            // under m_lock
    int m_sleeping = 0;                    // under m_lock
    bool m_stop = false;                   // under m_lock
    std::atomic<uint64_t> m_generation{0}; // changed under m_lock, read by waiting threads without it
    std::atomic<bool> m_busy{false};
};

Team& team()
{
    static Team threads;
    return threads;
}

} // namespace

namespace Detail {
void run(int n, PieceFunction function, const void* work)
{
    // Bulk work makes many small objects: the memory the heap grew by since is advised before they are made.
    LargePages::adviseHeap();
    team().run(n, function, work);
}
} // namespace Detail

} // namespace WorkerPool
