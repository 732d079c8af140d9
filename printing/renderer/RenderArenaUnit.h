#pragma once

#include <cstddef>
#include <new>
#include <vector>

// Memory for the layout's many small objects: the element list, the boxes and their text runs. A list of
// 30,000 rows makes over a million of them and frees them all at once when its conversion ends, so they are
// cut from blocks of one huge page each: the system then hands a conversion its memory in a few hundred page
// faults instead of tens of thousands, and no object carries an allocation header of its own. Freed objects
// are not reused one by one; once none is left, the next conversion fills the blocks from the start, and the
// blocks beyond a few are given back. A conversion runs on one thread, and its objects are freed there.
namespace RenderArena {
void* allocate(std::size_t size);
void release(void* p, std::size_t size) noexcept;
// Objects handed out and not yet released, and the blocks held; for tests.
std::size_t liveObjects();
std::size_t blockCount();
// Objects larger than this come from the ordinary heap.
inline constexpr std::size_t LargeObject = std::size_t(64) << 10;
// Blocks held for the next conversion once every object is freed.
inline constexpr std::size_t KeptBlocks = 8;
} // namespace RenderArena

// A class whose objects are made with new takes their memory from the render arena.
struct TRenderArenaObject
{
    static void* operator new(std::size_t size) { return RenderArena::allocate(size); }
    static void operator delete(void* p, std::size_t size) noexcept { RenderArena::release(p, size); }
};

// For containers of the layout's objects.
template <typename T> struct TRenderArenaAllocator
{
    using value_type = T;
    static_assert(alignof(T) <= alignof(void*), "the arena aligns to pointers");
    TRenderArenaAllocator() = default;
    template <typename U> TRenderArenaAllocator(const TRenderArenaAllocator<U>&) noexcept {}
    T* allocate(std::size_t n)
    {
        if (n > std::size_t(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(RenderArena::allocate(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { RenderArena::release(p, n * sizeof(T)); }
    template <typename U> bool operator==(const TRenderArenaAllocator<U>&) const noexcept { return true; }
};

// The small lists of the layout (a cell's boxes, its output lines). Growing leaves the shorter copies unused
// until the conversion ends, which costs less than an allocation of its own for each: lists that long go to
// the heap anyway.
template <typename T> using TRenderArenaVector = std::vector<T, TRenderArenaAllocator<T>>;
