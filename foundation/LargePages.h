#pragma once

#include <cstddef>
#include <new>
#include <vector>

// Memory for large arrays that are touched whole right after they are made: the system backs whole 2 MB pages of
// it with one large page each where it offers them, so it makes the memory ready in one step per 2 MB instead of
// one per 4 KB. Only advice: everything works the same where it is not taken.
namespace LargePages {

constexpr std::size_t PageSize = std::size_t(2) << 20;

// Advises large pages for the whole 2 MB pages within [p, p + n).
void advise(void* p, std::size_t n);

// n bytes; from half a large page on aligned and rounded to large pages and advised, below that plain operator
// new: the rounding costs at most as much again, where first use of the memory costs several times less.
void* allocate(std::size_t n);
void release(void* p, std::size_t n) noexcept;

// The allocator's own memory in large pages as well: a first visit of a page makes tens of thousands of small
// texts and keys, and fresh memory in 4 KB pages costs more than making them. The main heap grows in steps of
// HeapStep, takes allocations below 32 MB instead of mapping each anew, and is advised as far as it reaches. The
// worker threads' own heaps stay in small pages: a large page under each thread's first few blocks took more
// memory than the faults it saved took time. Cheap when nothing grew: called at the start and before each piece
// of bulk work.
constexpr std::size_t HeapStep = std::size_t(64) << 20;
void adviseHeap();

template <typename T> struct Allocator
{
    using value_type = T;
    Allocator() = default;
    template <typename U> Allocator(const Allocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(LargePages::allocate(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { LargePages::release(p, n * sizeof(T)); }
    template <typename U> bool operator==(const Allocator<U>&) const noexcept { return true; }
};

template <typename T> using Vector = std::vector<T, Allocator<T>>;

} // namespace LargePages
