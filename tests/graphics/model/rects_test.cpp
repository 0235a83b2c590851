// The rectangle helpers every graphics floor uses.
#include "graphics/model/rects.h"

#include <gtest/gtest.h>

namespace {

// ClipRectByRect must return 0 for every row, even empty or wholly outside inputs, and must leave
// left <= right and top <= bottom. An inverted input is not swapped; it collapses to zero size at
// its left/top edge. For example {10,10,5,20} becomes {10,10,10,20}, and {20,30,10,5} becomes
// {20,30,20,30}. In the last row, the full int32 range clipped to {5,6,7,8} gives exactly the clip
// rectangle, so no width is computed that could overflow.
TEST(Rects, ClipRectByRectTable) {
    struct Case {
        plat::RECT in, clip, out;
    } cases[] = {
        {{10, 10, 5, 20}, {0, 0, 100, 100}, {10, 10, 10, 20}},  // inverted: empty at its left edge
        {{-5, -5, 200, 50}, {0, 0, 100, 100}, {0, 0, 100, 50}},
        {{150, 150, 300, 300}, {0, 0, 100, 100}, {100, 100, 100, 100}},  // wholly outside: empty
        {{-50, -50, -10, -10}, {0, 0, 100, 100}, {0, 0, 0, 0}},
        {{20, 30, 10, 5}, {0, 0, 100, 100}, {20, 30, 20, 30}},
        {{1, 2, 3, 4}, {0, 0, 100, 100}, {1, 2, 3, 4}},
        {{-2147483647 - 1, -2147483647 - 1, 2147483647, 2147483647}, {5, 6, 7, 8}, {5, 6, 7, 8}},
    };
    // Each row is clipped in a copy, so the table's input stays intact for comparison.
    for (const Case& c : cases) {
        plat::RECT r = c.in;
        EXPECT_EQ(ClipRectByRect(&r, &c.clip), 0);
        EXPECT_EQ(r.left, c.out.left);
        EXPECT_EQ(r.top, c.out.top);
        EXPECT_EQ(r.right, c.out.right);
        EXPECT_EQ(r.bottom, c.out.bottom);
        EXPECT_LE(r.left, r.right);
        EXPECT_LE(r.top, r.bottom);
    }
}

TEST(Rects, NormalizeAndSize) {
    plat::RECT r{30, 40, 10, 5};
    // NormalizeRect swaps each inverted pair, so {30,40,10,5} becomes {10,5,30,40}. GetRectSize
    // then gives 30-10=20 and 40-5=35.
    NormalizeRect(&r);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.right, 30);
    EXPECT_EQ(r.top, 5);
    EXPECT_EQ(r.bottom, 40);
    int32_t w = 0, h = 0;
    GetRectSize(&r, &w, &h);
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 35);
    // The widest rectangle wraps instead of overflowing.
    plat::RECT wide{-2147483647 - 1, 0, 2147483647, 1};
    // The height pointer may be null. 2147483647 - (-2147483648) is 4294967295, which lands on -1
    // in int32.
    GetRectSize(&wide, &w, nullptr);
    EXPECT_EQ(w, -1);
}

}  // namespace
