#include "foundation/LargePages.h"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace LargePages {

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

} // namespace LargePages
