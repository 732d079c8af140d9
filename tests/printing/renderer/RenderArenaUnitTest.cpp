#include "printing/renderer/RenderArenaUnit.h"

#include "printing/renderer/RenderOrderUnit.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// Under a sanitizer the arena hands every object to the heap and counts nothing.
bool arenaOn()
{
    void* probe = RenderArena::allocate(8);
    const bool on = RenderArena::liveObjects() > 0;
    RenderArena::release(probe, 8);
    return on;
}

// A conversion's objects fill the blocks; once the last is freed the next conversion starts over in the same
// memory, and only a few blocks stay held. Large objects never count.
TEST(RenderArenaTest, BlocksAreRefilledOnceEveryObjectIsFreed)
{
    if (!arenaOn())
        GTEST_SKIP() << "the arena is off under a sanitizer";
    ASSERT_EQ(RenderArena::liveObjects(), 0u);
    constexpr std::size_t Size = 4000;
    std::vector<void*> objects;
    for (int i = 0; i < 20 * 2 * 1024 * 1024 / static_cast<int>(Size); ++i) // some 20 blocks
        objects.push_back(RenderArena::allocate(Size));
    EXPECT_GE(RenderArena::blockCount(), 19u);
    void* large = RenderArena::allocate(RenderArena::LargeObject + 1);
    EXPECT_EQ(RenderArena::liveObjects(), objects.size());
    RenderArena::release(large, RenderArena::LargeObject + 1);

    void* const first = objects.front();
    for (std::size_t i = 0; i + 1 < objects.size(); ++i)
        RenderArena::release(objects[i], Size);
    void* const next = RenderArena::allocate(8);
    EXPECT_NE(next, first) << "freed objects are not reused while one still lives";
    EXPECT_GE(RenderArena::blockCount(), 19u);
    RenderArena::release(next, 8);
    RenderArena::release(objects.back(), Size);
    EXPECT_EQ(RenderArena::liveObjects(), 0u);
    EXPECT_EQ(RenderArena::blockCount(), RenderArena::KeptBlocks) << "the blocks beyond a few are given back";
    void* const again = RenderArena::allocate(Size);
    EXPECT_EQ(again, first);
    RenderArena::release(again, Size);
}

// Every element, box and line of a conversion, finished or failed, is freed when it ends: an object left
// behind would keep the arena from ever starting over.
TEST(RenderArenaTest, ConversionsLeaveNothingBehind)
{
    if (!arenaOn())
        GTEST_SKIP() << "the arena is off under a sanitizer";
    const std::size_t before = RenderArena::liveObjects();
    for (const char* html : {"<html><body><table><tr><td>a <b>b</b></td><td>c<br>d</td></tr></table></body></html>",
                             "<html><body><div><p>open</body></html>", "<html><body>x"}) {
        TRenderOrder order;
        order.html = html;
        order.execute();
        EXPECT_EQ(RenderArena::liveObjects(), before) << html;
    }
}

} // namespace
