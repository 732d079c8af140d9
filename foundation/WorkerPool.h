#pragma once

#include <QThreadPool>

// Threads for the work that is split in pieces (loading the data file, making texts in bulk, reading history
// files: runPieces), and a pool for what is freed off the waiting path.
namespace WorkerPool {

// The pool for what is freed off the waiting path. Its threads wait for the next task instead of ending after
// a while, so that letting go of a reload's old lines does not start a thread each time.
QThreadPool& pool();

namespace Detail {
using PieceFunction = void (*)(const void* work, int piece);
void run(int n, PieceFunction function, const void* work);
} // namespace Detail

// Runs work(0) to work(n - 1), each once, and returns when all are done. The calling thread takes pieces
// too, and any thread may take any piece: one that starts late or is held up takes fewer. A call made while
// another is under way (from a piece, or from another thread) runs its pieces on its own thread.
template <typename Work> void runPieces(int n, const Work& work)
{
    if (n <= 1) {
        if (n == 1)
            work(0);
        return;
    }
    Detail::run(
        n, [](const void* w, int piece) { (*static_cast<const Work*>(w))(piece); }, &work);
}

} // namespace WorkerPool
