#include "foundation/LargePages.h"

#include <QFile>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <numeric>
#include <unistd.h>
#include <vector>

// A vector in large pages holds what a plain one holds, at every size it passes through while it grows, and one
// of a large page or more starts on a large page's border.
TEST(LargePagesTest, AVectorKeepsItsElementsAcrossTheLargePageSize)
{
    LargePages::Vector<int64_t> values;
    const size_t n = 3 * LargePages::PageSize / sizeof(int64_t) + 5;
    for (size_t i = 0; i < n; ++i) {
        values.push_back(static_cast<int64_t>(i) * 7);
        if (values.capacity() * sizeof(int64_t) >= LargePages::PageSize / 2) {
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(values.data()) % LargePages::PageSize, 0u) << i;
        }
    }
    for (size_t i = 0; i < n; ++i)
        ASSERT_EQ(values[i], static_cast<int64_t>(i) * 7) << i;
    LargePages::Vector<int64_t> copy = values;
    EXPECT_EQ(copy, values);
    values.clear();
    values.shrink_to_fit();
    values.assign(3, 1);
    EXPECT_EQ(std::accumulate(values.begin(), values.end(), int64_t{0}), 3);
}

namespace {

// Whether the mapping that holds p is advised for large pages ("hg" among its flags in the process's own table).
bool isAdvised(const void* p)
{
    QFile maps(QStringLiteral("/proc/self/smaps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    bool inside = false;
    for (QByteArray line = maps.readLine(); !line.isEmpty(); line = maps.readLine()) {
        const qsizetype dash = line.indexOf('-');
        const qsizetype blank = line.indexOf(' ');
        if (dash > 0 && blank > dash) {
            bool okFrom = false, okTo = false;
            const qulonglong from = line.left(dash).toULongLong(&okFrom, 16);
            const qulonglong to = line.mid(dash + 1, blank - dash - 1).toULongLong(&okTo, 16);
            if (okFrom && okTo)
                inside = from <= at && at < to;
        } else if (inside && line.startsWith("VmFlags:")) {
            return line.contains(" hg");
        }
    }
    return false;
}

bool largePagesOffered()
{
    QFile mode(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
    return mode.open(QIODevice::ReadOnly) && !mode.readAll().contains("[never]");
}

} // namespace

// The heap's memory is advised as it grows, also for blocks that were mapped one by one before, and memory the
// heap grows by later is advised at the next call.
TEST(LargePagesTest, TheHeapIsAdvisedAsItGrows)
{
    if (!largePagesOffered())
        GTEST_SKIP() << "the system offers no large pages";
    constexpr size_t Block = size_t(1) << 20;
    LargePages::adviseHeap();
    EXPECT_TRUE(isAdvised(static_cast<char*>(::sbrk(0)) - 1));
    // Blocks of a megabyte, mapped one by one by default, come from the heap until it grows.
    std::vector<char*> blocks;
    const char* end = static_cast<const char*>(::sbrk(0));
    while (static_cast<const char*>(::sbrk(0)) == end && blocks.size() < 4 * LargePages::HeapStep / Block)
        blocks.push_back(static_cast<char*>(std::malloc(Block)));
    ASSERT_NE(static_cast<const char*>(::sbrk(0)), end);
    EXPECT_FALSE(isAdvised(static_cast<char*>(::sbrk(0)) - 1));
    LargePages::adviseHeap();
    EXPECT_TRUE(isAdvised(blocks.back() + Block - 1));
    EXPECT_TRUE(isAdvised(static_cast<char*>(::sbrk(0)) - 1));
    for (char* block : blocks)
        std::free(block);
}
