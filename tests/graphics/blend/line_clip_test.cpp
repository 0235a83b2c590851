// DrawMemImgLine with end points outside the draw area: the start goes to
// the inside of the area and the end one pixel outside it, each on the line
// equation truncated toward zero (not on the stepped line), and the stepping
// then runs from the clipped start to the clipped end, which is not drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "blend_test_support.h"
#include "graphics/blend/blend_tables.h"
#include "graphics/blend/draw_line.h"

namespace {

using namespace blendtest;
using Pixel = std::pair<int, int>;

// The line's pixels in drawing order, from the clipping and stepping rules.
std::vector<Pixel> RefLine(int64_t x1, int64_t y1, int64_t x2, int64_t y2, const plat::RECT& a) {
    const int64_t L = a.left, T = a.top, R = a.right, B = a.bottom;
    if (std::max(x1, x2) < L || std::max(y1, y2) < T || std::min(x1, x2) >= R || std::min(y1, y2) >= B) return {};
    const double kx = y1 == y2 ? 0.0 : static_cast<double>(x2 - x1) / static_cast<double>(y2 - y1);
    const double ky = x1 == x2 ? 0.0 : static_cast<double>(y2 - y1) / static_cast<double>(x2 - x1);
    const double x0 = static_cast<double>(x1) - static_cast<double>(y1) * kx;
    const double y0 = static_cast<double>(y1) - static_cast<double>(x1) * ky;
    auto X = [&](int64_t y) { return static_cast<int64_t>(std::trunc(static_cast<double>(y) * kx + x0)); };
    auto Y = [&](int64_t x) { return static_cast<int64_t>(std::trunc(static_cast<double>(x) * ky + y0)); };
    if (x1 < L) {
        x1 = L;
        y1 = Y(L);
    } else if (x1 >= R) {
        x1 = R - 1;
        y1 = Y(R - 1);
    }
    if (x2 < L) {
        x2 = L - 1;
        y2 = Y(L - 1);
    } else if (x2 >= R) {
        x2 = R;
        y2 = Y(R);
    }
    if (y1 < T) {
        y1 = T;
        x1 = X(T);
    } else if (y1 >= B) {
        y1 = B - 1;
        x1 = X(B - 1);
    }
    if (y2 < T) {
        y2 = T - 1;
        x2 = X(T - 1);
    } else if (y2 >= B) {
        y2 = B;
        x2 = X(B);
    }
    x1 = std::clamp(x1, L, R - 1);
    y1 = std::clamp(y1, T, B - 1);
    x2 = std::clamp(x2, L - 1, R);
    y2 = std::clamp(y2, T - 1, B);
    const int64_t dx = x2 - x1, dy = y2 - y1;
    const int64_t sx = dx >= 0 ? 1 : -1, sy = dy >= 0 ? 1 : -1;
    const int64_t major = std::max(std::abs(dx), std::abs(dy)), minor = std::min(std::abs(dx), std::abs(dy));
    const bool alongX = std::abs(dx) >= std::abs(dy);
    std::vector<Pixel> out;
    int64_t x = x1, y = y1, err = 0;
    for (int64_t i = 0; i < major; ++i) {
        out.push_back({static_cast<int>(x), static_cast<int>(y)});
        (alongX ? x : y) += alongX ? sx : sy;
        err += minor;
        if (err >= major) {
            (alongX ? y : x) += alongX ? sy : sx;
            err -= major;
        }
    }
    return out;
}

std::set<Pixel> Drawn(TestImage& img) {
    std::set<Pixel> s;
    for (int y = 0; y < img.img.Height; ++y)
        for (int x = 0; x < img.img.Width; ++x)
            if (img.Get(x, y) != 0) s.insert({x, y});
    return s;
}

class LineClip : public ::testing::Test {
  protected:
    void SetUp() override {
        BuildBlendTables();
        SetDrawSettings(0, 0, 0xFFFFFF, area_);
    }
    const plat::RECT area_{4, 3, 20, 15};
};

// Worked by hand in the area {4, 3, 20, 15}.
TEST_F(LineClip, WorkedEndsOnEachSide) {
    struct Case {
        const char* what;
        int x1, y1, x2, y2;
        Pixel first, last;
        size_t count;
    } cases[] = {
        // ky = 4/30: the start goes to (4, trunc(5.53)) = (4, 5), the end to
        // (20, trunc(7.67)) = (20, 7); 16 pixels, the last (19, 6) where the
        // unclipped stepping would be on row 7.
        {"through left and right", 0, 5, 30, 9, {4, 5}, {19, 6}, 16},
        // kx = 4/45: the start goes to (trunc(10.71), 3), the end to
        // (trunc(11.78), 15); dx 1 over 12 rows never steps sideways.
        {"through top and bottom", 10, -5, 14, 40, {10, 3}, {10, 14}, 12},
        // Right to left, ky = 12/31: start (19, trunc(11.68)), end
        // (3, trunc(5.48)); 16 pixels down to (4, 6).
        {"backwards through right and left", 25, 14, -6, 2, {19, 11}, {4, 6}, 16},
        // kx = -1/2: the end goes one row above the area, to
        // (trunc(12.0), 2); 12 pixels up to (11, 3).
        {"up through the top", 6, 14, 16, -6, {6, 14}, {11, 3}, 12},
        // Start cut by x to (4, trunc(3.47)); end cut by x to (20, trunc(15.26))
        // and then by y to (trunc(19.64), 15); 15 pixels.
        {"diagonal through a corner", 2, 2, 40, 30, {4, 3}, {18, 14}, 15},
        // Past the top-left corner: the start is cut by x to (4, 2), then by
        // y to (trunc(3.5), 3), and the final clamp moves it to (4, 3); the
        // end is cut by y to (4, 2): one pixel.
        {"past a corner, final clamp", 0, 10, 10, -10, {4, 3}, {4, 3}, 1},
    };
    for (const Case& c : cases) {
        const std::vector<Pixel> ref = RefLine(c.x1, c.y1, c.x2, c.y2, area_);
        ASSERT_EQ(ref.size(), c.count) << c.what;
        EXPECT_EQ(ref.front(), c.first) << c.what;
        EXPECT_EQ(ref.back(), c.last) << c.what;
        TestImage img;
        img.Make(MemImgXRGB8888, 32, 24, false, false);
        img.Fill(0);
        DrawMemImgLine(&img.img, c.x1, c.y1, c.x2, c.y2, 0x00FFFFFF);
        EXPECT_EQ(Drawn(img), std::set<Pixel>(ref.begin(), ref.end())) << c.what;
        EXPECT_TRUE(img.CanariesIntact());
    }
}

TEST_F(LineClip, ClippedLinesDrawWhatTheRulesGive) {
    std::mt19937 rng(104);
    const int spans[] = {30, 200, 4000};
    int drawnLines = 0, clippedBoth = 0;
    for (int i = 0; i < 6000; ++i) {
        const int s = spans[i % 3];
        std::uniform_int_distribution<int> d(-s, s);
        const int x1 = 12 + d(rng), y1 = 9 + d(rng), x2 = 12 + d(rng), y2 = 9 + d(rng);
        TestImage img;
        img.Make(i & 1 ? MemImgXRGB8888 : MemImgRGB565, 32, 24, false, false);
        img.Fill(0);
        DrawMemImgLine(&img.img, x1, y1, x2, y2, 0x00FFFFFF);
        const std::vector<Pixel> ref = RefLine(x1, y1, x2, y2, area_);
        ASSERT_EQ(Drawn(img), std::set<Pixel>(ref.begin(), ref.end()))
            << "(" << x1 << "," << y1 << ") to (" << x2 << "," << y2 << ")";
        ASSERT_TRUE(img.CanariesIntact());
        drawnLines += !ref.empty();
        const bool startOut = x1 < 4 || x1 >= 20 || y1 < 3 || y1 >= 15;
        const bool endOut = x2 < 4 || x2 >= 20 || y2 < 3 || y2 >= 15;
        clippedBoth += !ref.empty() && startOut && endOut;
    }
    EXPECT_GT(drawnLines, 2000);
    EXPECT_GT(clippedBoth, 1000);
}

}  // namespace
