#include "foundation/LargePages.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <numeric>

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
