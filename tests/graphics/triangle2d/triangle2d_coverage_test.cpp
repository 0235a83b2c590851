// The 2D triangle in the general case (three different rows, an edge of two
// segments): the covered pixels and the texel of each, against spans worked
// by hand and against the reference walk built from the vertex rules alone.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "graphics/triangle2d/triangle2d.h"
#include "tests/graphics/triangle2d/reference_walk.h"
#include "tests/graphics/triangle2d/test_image.h"
#include "tests/graphics/triangle2d/triangle_test_state.h"

namespace {

class Triangle2DGeneral : public TriangleStateTest {
  protected:
    void SetUp() override { ResetState(4096, 4096); }
};

struct RowSpan {
    int row, first, last;  // columns first..last drawn
};

std::vector<RowSpan> DrawnRows(TestImage& img) {
    std::vector<RowSpan> rows;
    for (int y = 0; y < img.Img.Height; ++y) {
        int first = -1, last = -1;
        for (int x = 0; x < img.Img.Width; ++x) {
            if (img.Get(x, y) == 0) continue;
            if (first < 0) first = x;
            EXPECT_EQ(last, first < x ? x - 1 : -1) << "gap in row " << y;
            last = x;
        }
        if (first >= 0) rows.push_back({y, first, last});
    }
    return rows;
}

bool operator==(const RowSpan& a, const RowSpan& b) {
    return a.row == b.row && a.first == b.first && a.last == b.last;
}
void PrintTo(const RowSpan& s, std::ostream* os) {
    *os << "row " << s.row << ": " << s.first << ".." << s.last;
}

// Worked by hand (positions in pixels, the 14.18 steps truncated):
// (0,0) (8,3) (2,7): the middle vertex is on the right (8/3 > 2/7). Left edge
// 0.5 + row * 0.2857 (step 74898); right edge 0.5 + row * 2.6667 (step
// 699050) for rows 0-2, then from 8.5 + 2^-18 with step -393216 (-1.5).
// (6,0) (0,4) (3,8): the middle vertex is on the left (-1.5 < -0.375). Left
// edge 6.5 - 1.5 * row for rows 0-3, then 0.5 + 0.75 * (row - 4); right edge
// 6.5 - 0.375 * row. The bottom vertex's row is not drawn in either.
TEST_F(Triangle2DGeneral, WorkedSpansOfBothMiddleVertexSides) {
    struct Case {
        MemImgVertex2D v[3];
        std::vector<RowSpan> rows;
    } cases[] = {
        {{{0, 0, 0, 0}, {8, 3, 0, 0}, {2, 7, 0, 0}},
         {{0, 0, 0}, {1, 0, 3}, {2, 1, 5}, {3, 1, 8}, {4, 1, 7}, {5, 1, 5}, {6, 2, 4}}},
        {{{6, 0, 0, 0}, {0, 4, 0, 0}, {3, 8, 0, 0}},
         {{0, 6, 6}, {1, 5, 6}, {2, 3, 5}, {3, 2, 5}, {4, 0, 5}, {5, 1, 4}, {6, 2, 4}, {7, 2, 3}}},
    };
    for (const Case& c : cases) {
        TestImage img = MakeDest(true, 16, 12);
        DrawMemImgTriangle(&img.Img, nullptr, c.v, 0, nullptr, 0x00FFFFFF);
        EXPECT_EQ(DrawnRows(img), c.rows);
        // The reference walk gives the same spans.
        const RefTriangle2D ref = RefWalkTriangle2D(c.v, RefArea2D{0, 0, 16, 12});
        ASSERT_TRUE(ref.General);
        std::vector<RowSpan> refRows;
        for (const RefSpan2D& s : ref.Spans) refRows.push_back({s.Row, s.First, s.First + s.Count - 1});
        EXPECT_EQ(refRows, c.rows);
    }
}

// The pixels of the reference spans, set to `value` on a cleared image.
void PaintSpans(TestImage& img, const RefTriangle2D& ref, uint32_t value) {
    for (const RefSpan2D& s : ref.Spans)
        for (int i = 0; i < s.Count; ++i) img.Set(s.First + i, s.Row, value);
}

TEST_F(Triangle2DGeneral, CoverageMatchesTheVertexRules) {
    std::mt19937 rng(181);
    const RefArea2D area{3, 2, 60, 45};
    SetState(0, 0, 0xFFFFFF, area.Left, area.Top, area.Right, area.Bottom);
    const int ranges[] = {12, 40, 200};
    int general = 0;
    for (int trial = 0; trial < 2000; ++trial) {
        const int r = ranges[trial % 3];
        std::uniform_int_distribution<int> d(-r, r);
        MemImgVertex2D v[3];
        for (auto& p : v) p = {32 + d(rng), 24 + d(rng), 0, 0};
        TestImage got = MakeDest(trial & 1, 64, 48), want = MakeDest(trial & 1, 64, 48);
        DrawMemImgTriangle(&got.Img, nullptr, v, 0, nullptr, 0xFFFF);
        const RefTriangle2D ref = RefWalkTriangle2D(v, area);
        PaintSpans(want, ref, 0xFFFF);
        ASSERT_EQ(got.CountDiffs(want), 0) << "trial " << trial << ": (" << v[0].x << "," << v[0].y << ") (" << v[1].x
                                           << "," << v[1].y << ") (" << v[2].x << "," << v[2].y << ")";
        general += ref.General && !ref.Spans.empty();
    }
    EXPECT_GT(general, 1200);
}

TEST_F(Triangle2DGeneral, EachPixelTakesTheTexelOfItsPlane) {
    std::mt19937 rng(182);
    const RefArea2D area{5, 4, 58, 44};
    SetState(0, 0, 0xFFFFFF, area.Left, area.Top, area.Right, area.Bottom);
    // Every texel differs from every other and from the cleared destination.
    TestImage tex(40, 30, MemImgXRGB8888, 4);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) tex.Set(x, y, 0x01000000u | static_cast<uint32_t>(y << 8 | x));
    std::uniform_int_distribution<int> pos(-20, 80), uv(-12, 52);
    int textured = 0, skippedOutside = 0;
    for (int trial = 0; trial < 2000; ++trial) {
        MemImgVertex2D v[3];
        for (auto& p : v) p = {pos(rng), pos(rng), uv(rng), uv(rng)};
        TestImage got = MakeDest(true, 64, 48), want = MakeDest(true, 64, 48);
        DrawMemImgTriangle(&got.Img, &tex.Img, v, 0, nullptr, 0);
        const RefTriangle2D ref = RefWalkTriangle2D(v, area);
        for (const RefSpan2D& s : ref.Spans) {
            uint32_t u = s.U, w = s.V;
            for (int i = 0; i < s.Count; ++i, u += ref.DuDx, w += ref.DvDx) {
                if (u >= 40u << 18 || w >= 30u << 18) {
                    ++skippedOutside;  // no texel there: the pixel stays
                    continue;
                }
                want.Set(s.First + i, s.Row, tex.Get(static_cast<int>(u >> 18), static_cast<int>(w >> 18)));
                ++textured;
            }
        }
        ASSERT_EQ(got.CountDiffs(want), 0)
            << "trial " << trial << ": (" << v[0].x << "," << v[0].y << " uv " << v[0].u << "," << v[0].v << ") ("
            << v[1].x << "," << v[1].y << " uv " << v[1].u << "," << v[1].v << ") (" << v[2].x << "," << v[2].y
            << " uv " << v[2].u << "," << v[2].v << ")";
    }
    EXPECT_GT(textured, 100000);
    EXPECT_GT(skippedOutside, 10000);
}

}  // namespace
