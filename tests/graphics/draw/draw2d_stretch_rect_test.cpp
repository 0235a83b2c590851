// The destination and source rectangles of a stretched draw on surfaces.
#include <gtest/gtest.h>

#include "graphics/draw/draw2d_stretch_rect.h"

namespace {

struct StretchRectCase {
    const char* name;
    plat::RECT dst;
    int32_t srcW, srcH, mirrorX, mirrorY;
    plat::RECT area;
    int result;
    plat::RECT clipped, src;
};

void PrintTo(const StretchRectCase& c, std::ostream* os) {
    *os << c.name;
}

class StretchRectTest : public ::testing::TestWithParam<StretchRectCase> {};

TEST_P(StretchRectTest, ClipsAndMapsBack) {
    const StretchRectCase& c = GetParam();
    plat::RECT clipped{-9, -9, -9, -9}, src{-9, -9, -9, -9};
    ASSERT_EQ(ComputeStretchSourceRect(&c.dst, c.srcW, c.srcH, c.mirrorX, c.mirrorY, &c.area, &clipped, &src),
              c.result);
    if (c.result != 0) return;
    EXPECT_EQ(clipped.left, c.clipped.left);
    EXPECT_EQ(clipped.top, c.clipped.top);
    EXPECT_EQ(clipped.right, c.clipped.right);
    EXPECT_EQ(clipped.bottom, c.clipped.bottom);
    EXPECT_EQ(src.left, c.src.left);
    EXPECT_EQ(src.top, c.src.top);
    EXPECT_EQ(src.right, c.src.right);
    EXPECT_EQ(src.bottom, c.src.bottom);
    // Never outside the source, whatever the rounding.
    EXPECT_GE(src.left, 0);
    EXPECT_GE(src.top, 0);
    EXPECT_LE(src.right, c.srcW);
    EXPECT_LE(src.bottom, c.srcH);
}

constexpr plat::RECT Screen{0, 0, 640, 480};

INSTANTIATE_TEST_SUITE_P(
    Cases, StretchRectTest,
    ::testing::Values(
        // Doubling, wholly visible: the whole source.
        StretchRectCase{"Double", {10, 10, 74, 74}, 32, 32, 0, 0, Screen, 0, {10, 10, 74, 74}, {0, 0, 32, 32}},
        // 300 wide to 640: the step rounds down, so the plain ceiling would
        // reach column 301; it stays at the source's edge.
        StretchRectCase{
            "Wide300To640", {0, 0, 640, 300}, 300, 300, 0, 0, Screen, 0, {0, 0, 640, 300}, {0, 0, 300, 300}},
        StretchRectCase{
            "Wide300To640Mirrored", {0, 0, 640, 300}, 300, 300, 1, 0, Screen, 0, {0, 0, 640, 300}, {0, 0, 300, 300}},
        // Left half clipped away: source from column 16 (one spare column).
        StretchRectCase{"ClippedLeft", {-64, 0, 64, 64}, 64, 32, 0, 0, Screen, 0, {0, 0, 64, 64}, {31, 0, 64, 32}},
        // The same mirrored: the visible right half reads the source's left half.
        StretchRectCase{
            "ClippedLeftMirrored", {-64, 0, 64, 64}, 64, 32, 1, 0, Screen, 0, {0, 0, 64, 64}, {0, 0, 33, 32}},
        // Clipped at the bottom edge of a narrowed area.
        StretchRectCase{
            "ClippedBottom", {0, 0, 32, 64}, 32, 32, 0, 1, {0, 0, 640, 16}, 0, {0, 0, 32, 16}, {0, 23, 32, 32}},
        StretchRectCase{"Outside", {700, 0, 800, 100}, 32, 32, 0, 0, Screen, -1, {}, {}},
        StretchRectCase{"ZeroWidth", {5, 5, 5, 50}, 32, 32, 0, 0, Screen, -1, {}, {}},
        StretchRectCase{"EmptySource", {0, 0, 32, 32}, 0, 32, 0, 0, Screen, -1, {}, {}},
        // Shrinking 100000 columns to 1 gives a step of 0: refused, not divided by.
        StretchRectCase{"StepZero", {0, 0, 1, 1}, 100000, 1, 0, 0, Screen, -1, {}, {}},
        // Wide destinations do not overflow the 16.16 arithmetic.
        StretchRectCase{
            "HugeDestination", {-1000000, 0, 1000000, 10}, 100, 10, 0, 0, Screen, 0, {0, 0, 640, 10}, {49, 0, 52, 10}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
