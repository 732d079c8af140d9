#include "printing/renderer/RenderArenaUnit.h"

#include <cstdint>
#include <sys/mman.h>
#include <vector>

// Under the address sanitizer every object keeps its own allocation, so that a use after free is still found.
#if defined(__SANITIZE_ADDRESS__)
#define RENDER_ARENA_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define RENDER_ARENA_OFF 1
#endif
#endif

namespace {

constexpr std::size_t BlockSize = std::size_t(2) << 20; // one huge page
constexpr std::size_t Alignment = alignof(void*);

struct Arena
{
    std::vector<char*> blocks;
    std::size_t current = 0; // the block being filled
    std::size_t used = 0;    // bytes of it handed out
    std::size_t live = 0;
    Arena() = default;
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    ~Arena()
    {
        for (char* block : blocks)
            ::munmap(block, BlockSize);
    }
};

thread_local Arena arena;

// A block aligned to its size, so that the system can back it with one huge page where it offers them.
char* newBlock()
{
    void* raw = ::mmap(nullptr, 2 * BlockSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const auto from = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t start = (from + BlockSize - 1) & ~(BlockSize - 1);
    if (start > from)
        ::munmap(raw, start - from);
    const std::uintptr_t end = from + 2 * BlockSize;
    if (end > start + BlockSize)
        ::munmap(reinterpret_cast<void*>(start + BlockSize), end - start - BlockSize);
    ::madvise(reinterpret_cast<void*>(start), BlockSize, MADV_HUGEPAGE);
    return reinterpret_cast<char*>(start);
}

bool fromHeap(std::size_t size)
{
#ifdef RENDER_ARENA_OFF
    (void)size;
    return true;
#else
    return size > RenderArena::LargeObject;
#endif
}

} // namespace

namespace RenderArena {

void* allocate(std::size_t size)
{
    if (fromHeap(size))
        return ::operator new(size);
    // Even an empty object gets an address of its own.
    size = size == 0 ? Alignment : (size + Alignment - 1) & ~(Alignment - 1);
    Arena& a = arena;
    if (a.blocks.empty() || a.used + size > BlockSize) {
        if (a.blocks.empty() || a.current + 1 == a.blocks.size()) {
            char* block = newBlock();
            if (!block)
                throw std::bad_alloc();
            a.blocks.push_back(block);
            a.current = a.blocks.size() - 1;
        } else {
            ++a.current;
        }
        a.used = 0;
    }
    void* p = a.blocks[a.current] + a.used;
    a.used += size;
    ++a.live;
    return p;
}

void release(void* p, std::size_t size) noexcept
{
    if (!p)
        return;
    if (fromHeap(size)) {
        ::operator delete(p);
        return;
    }
    Arena& a = arena;
    if (--a.live > 0)
        return;
    while (a.blocks.size() > RenderArena::KeptBlocks) {
        ::munmap(a.blocks.back(), BlockSize);
        a.blocks.pop_back();
    }
    a.current = 0;
    a.used = 0;
}

std::size_t liveObjects()
{
    return arena.live;
}

std::size_t blockCount()
{
    return arena.blocks.size();
}

} // namespace RenderArena
