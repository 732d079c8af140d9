#include "foundation/WorkerPool.h"

namespace WorkerPool {

QThreadPool& pool()
{
    static QThreadPool threads;
    static const bool kept = (threads.setExpiryTimeout(-1), true);
    Q_UNUSED(kept);
    return threads;
}

} // namespace WorkerPool
