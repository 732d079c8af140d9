#include "foundation/LargePages.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>

#if defined(__linux__)
#include <QByteArray>
#include <QFile>
#include <QList>
#include <sys/mman.h>
#include <unistd.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace LargePages {

namespace {

#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
constexpr std::size_t MapThreshold = std::size_t(32) << 20;

std::mutex g_heapLock;
std::uintptr_t g_heapFrom = 0; // under g_heapLock
std::uintptr_t g_heapSeen = 0; // under g_heapLock

std::uintptr_t heapEnd()
{
    return reinterpret_cast<std::uintptr_t>(::sbrk(0));
}

// Where the main heap starts (the process's start_brk, the 47th field of its stat line), 0 when unknown.
std::uintptr_t heapStart()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 44 ? static_cast<std::uintptr_t>(fields.at(44).toULongLong()) : 0;
}

// The whole main heap: parts already in use stay as they are, what it grows by is made in large pages.
void adviseMainHeap()
{
    const std::lock_guard<std::mutex> hold(g_heapLock);
    if (g_heapFrom == 0) {
        g_heapFrom = heapStart() & ~std::uintptr_t(4095);
        if (g_heapFrom == 0)
            g_heapFrom = heapEnd() & ~std::uintptr_t(4095);
        ::mallopt(M_TOP_PAD, static_cast<int>(HeapStep));
        ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(MapThreshold));
        // The heap grows by a whole step now unless it has the room, so that the step is advised before it is
        // used (kept from the compiler, which would drop a block freed unused).
        void* grown = std::malloc(PageSize);
        asm volatile("" : "+r"(grown));
        std::free(grown);
    }
    const std::uintptr_t end = heapEnd();
    if (end > g_heapFrom && end != g_heapSeen)
        ::madvise(reinterpret_cast<void*>(g_heapFrom), end - g_heapFrom, MADV_HUGEPAGE);
    g_heapSeen = end;
}
#endif

} // namespace

void advise(void* p, std::size_t n)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const auto start = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t from = (start + PageSize - 1) & ~(PageSize - 1);
    const std::uintptr_t to = (start + n) & ~(PageSize - 1);
    if (to > from)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
    (void)p;
    (void)n;
#endif
}

void* allocate(std::size_t n)
{
    if (n < PageSize / 2)
        return ::operator new(n);
    const std::size_t rounded = (n + PageSize - 1) / PageSize * PageSize;
    void* p = std::aligned_alloc(PageSize, rounded);
    if (!p)
        throw std::bad_alloc();
    advise(p, rounded);
    return p;
}

void release(void* p, std::size_t n) noexcept
{
    if (n < PageSize / 2)
        ::operator delete(p);
    else
        std::free(p);
}

void adviseHeap()
{
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
    adviseMainHeap();
#endif
}

} // namespace LargePages
