// Corners, vertex primitives and lines through the draw front ends, on both
// output states.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "draw_front_test_env.h"
#include "graphics/blend/blend_tables.h"
#include "graphics/draw/draw2d_entries.h"
#include "graphics/draw/draw_front.h"
#include "graphics/image/screen_color.h"
#include "graphics/model/draw_state.h"
#include "graphics/screen/draw_state_setters.h"

using namespace drawtest;

namespace {

// Row length of the back screen: pixel (x, y) of a ReadPixels result sits at index y * 640 + x.
constexpr int32_t ScreenW = 640;
// Fill colour for every test; comparisons use its Quantize form, since the screen holds it rounded
// to the display's format.
constexpr uint32_t Background = 0x102030;

// Packs a 0xRRGGBB colour into the vertex bytes low byte first, so 0x80FF40 gives 0x40, 0xFF,
// 0x80, with the fourth byte fixed at 255.
PrimitiveVertex Vertex(float x, float y, float u, float v, uint32_t rgb) {
    return PrimitiveVertex{
        x, y, u, v, static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb >> 16), 255};
}

// Each test starts the library in the parameter's output state and draws on a back screen filled
// with Background. TearDown ends the library, so no state carries into the next test.
class DrawPrimitivesTest : public ::testing::TestWithParam<Output> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(StartDrawLibrary(GetParam()));
        ASSERT_EQ(SelectDrawTargetImpl(BackScreen), 0);
        FillPixels(BackScreen, Background);
        bg_ = Quantize(Background);
    }
    void TearDown() override { EndDrawLibrary(); }
    // True for every output state but Software.
    bool DirectDraw() const { return GetParam() != Output::Software; }
    // Counts the back-screen pixels that differ from the background. The excluded rectangle is
    // empty, so a change anywhere counts.
    int32_t Changed() { return ChangedOutside(ReadPixels(BackScreen), ScreenW, 0, 0, 0, 0, bg_); }
    uint32_t bg_ = 0;
};

std::string OutputParamName(const ::testing::TestParamInfo<Output>& info) {
    return OutputName(info.param);
}

// Drawing is suspended in two ways: a locked screen (mode 0) and a viewport whose top equals its
// bottom (mode 1). Every draw must still return 0 and change nothing.
TEST_P(DrawPrimitivesTest, SuspendedDrawingReturnsZeroAndLeavesThePixels) {
    const HandleValue g = MakeGraph(8, 8, Pattern(8, 8, 60));
    const PrimitiveVertex quad[4] = {Vertex(0, 0, 0, 0, 0xFFFFFF), Vertex(50, 0, 1, 0, 0xFFFFFF),
                                     Vertex(0, 50, 0, 1, 0xFFFFFF), Vertex(50, 50, 1, 1, 0xFFFFFF)};
    const uint32_t white = ScreenColorFromRGB(255, 255, 255);
    const std::vector<std::pair<const char*, std::function<int()>>> draws = {
        {"DrawVertexPrimitive", [&] { return DrawVertexPrimitive(quad, 4, PrimitiveTriangleStrip, g, 0); }},
        {"DrawVertexPrimitiveUntextured",
         [&] { return DrawVertexPrimitive(quad, 4, PrimitiveTriangleStrip, PrimitiveNoGraph, 0); }},
        {"PutLineThin", [&] { return PutLineImpl(0, 0, 100, 30, white, 1); }},
        {"PutLineThick", [&] { return PutLineImpl(0, 0, 100, 30, white, 4); }},
        {"PutGraphByCorners", [&] { return PutGraphByCorners(0, 0, 30, 0, 30, 30, 0, 30, g, 0); }},
        // Not even the handle or the kind is looked at.
        {"BadKindWhileSuspended", [&] { return DrawVertexPrimitive(quad, 4, 9, -77, 0); }},
    };
    for (int mode = 0; mode < 2; ++mode) {
        for (const auto& [name, draw] : draws) {
            if (mode == 0) {
                DrawState.ScreenLocked = 1;
            } else {
                SetDrawViewport(0, 5, 640, 5);
            }
            EXPECT_EQ(draw(), 0) << name << " mode " << mode;
            // Both suspensions are undone after each draw, so the check below reads a normal
            // screen and the next draw starts from the mode it sets.
            DrawState.ScreenLocked = 0;
            SetDrawViewport(0, 0, 640, 480);
            EXPECT_EQ(Changed(), 0) << name << " mode " << mode;
        }
    }
}

// Each case breaks one rule: a list count that is not a multiple of three, a strip or fan with
// fewer than three vertices, an unknown kind, a negative count, no vertex array, or a value that
// is no graph handle.
TEST_P(DrawPrimitivesTest, BadPrimitivesAreRefused) {
    const HandleValue g = MakeGraph(8, 8, Pattern(8, 8, 61));
    PrimitiveVertex v[6];
    // Six vertices zigzag along x 0 to 50, with y alternating 0 and 5, so only the count, kind or
    // graph makes a case wrong.
    for (int i = 0; i < 6; ++i) v[i] = Vertex(10.0f * i, 5.0f * (i % 2), 0, 0, 0xFFFFFF);
    struct Case {
        const char* name;
        const PrimitiveVertex* vertices;
        int32_t count, kind, graph;
    } cases[] = {
        {"ListOfFour", v, 4, PrimitiveTriangleList, PrimitiveNoGraph},
        {"StripOfTwo", v, 2, PrimitiveTriangleStrip, PrimitiveNoGraph},
        {"FanOfTwo", v, 2, PrimitiveTriangleFan, g},
        {"Kind7", v, 6, 7, PrimitiveNoGraph},
        {"NegativeCount", v, -3, PrimitiveTriangleList, PrimitiveNoGraph},
        {"NoVertices", nullptr, 3, PrimitiveTriangleList, PrimitiveNoGraph},
        {"InvalidGraphic", v, 3, PrimitiveTriangleList, 0x0123},
    };
    for (const Case& c : cases) EXPECT_EQ(DrawVertexPrimitive(c.vertices, c.count, c.kind, c.graph, 0), -1) << c.name;
    EXPECT_EQ(Changed(), 0);
    // An empty polygon list draws nothing on either path.
    EXPECT_EQ(DrawPolygonList2D(nullptr, 0, nullptr, 0, 0, 0), 0);
    EXPECT_EQ(Changed(), 0);
}

// The line runs from x 10 to 20 on row 5, and columns 10 to 19 must carry the colour. The allowed
// rectangle is 11 wide, so the end pixel at x 20 may be drawn or not.
TEST_P(DrawPrimitivesTest, ThinLineIsOnePixelWide) {
    const uint32_t colour = ScreenColorFromRGB(0xF8, 0xF8, 0x08);
    ASSERT_EQ(PutLineImpl(10, 5, 20, 5, colour, 1), 0);
    const auto screen = ReadPixels(BackScreen);
    for (int32_t x = 10; x < 20; ++x) EXPECT_EQ(screen[5 * ScreenW + x], Quantize(0xF8F808)) << x;
    EXPECT_EQ(ChangedOutside(screen, ScreenW, 10, 5, 11, 1, bg_), 0);
}

TEST_P(DrawPrimitivesTest, ThickLineCoversItsQuad) {
    const uint32_t colour = ScreenColorFromRGB(0xF8, 0x08, 0xF8);
    // Thickness 3 from (100, 100) to (120, 100): the quad spans y 98.5 to 101.5.
    ASSERT_EQ(PutLineImpl(100, 100, 120, 100, colour, 3), 0);
    const auto screen = ReadPixels(BackScreen);
    // The line's colour (through the shading engine, within one step) on
    // both paths alike.
    const uint32_t drawn = screen[100 * ScreenW + 110];
    // Shifts 0, 8 and 16 take blue, green and red. The limit of 12 is more than one step of a
    // 5-bit channel (8), so 0xF8 read back as 0xF0 passes.
    for (int shift = 0; shift < 24; shift += 8) {
        const int want = (0xF808F8 >> shift) & 255, got = static_cast<int>((drawn >> shift) & 255);
        EXPECT_LE(std::abs(want - got), 12) << std::hex << drawn;
    }
    // Columns 102 to 117 keep clear of the ends. Rows 99 and 100 lie wholly inside 98.5 to 101.5,
    // so both must show the same colour.
    for (int32_t x = 102; x < 118; ++x) {
        EXPECT_EQ(screen[100 * ScreenW + x], drawn) << x;
        EXPECT_EQ(screen[99 * ScreenW + x], drawn) << x;
    }
    // The allowed rectangle, x 99 to 121 and y 98 to 102, leaves a pixel of slack around the quad
    // for either path's rounding.
    EXPECT_EQ(ChangedOutside(screen, ScreenW, 99, 98, 23, 5, bg_), 0);
    // A thick line without length draws nothing.
    FillPixels(BackScreen, Background);
    EXPECT_EQ(PutLineImpl(50, 50, 50, 50, colour, 5), 0);
    EXPECT_EQ(Changed(), 0);
}

// The float corners truncate to the integer ones (20.9 to 20, 62.99 to 62), so both draws must
// give the very same pixels. Drawing 16 x 16 into 32 x 32 doubles the picture.
TEST_P(DrawPrimitivesTest, CornersAreTruncatedAndFillTheirQuad) {
    const auto pic = Pattern(16, 16, 62);
    const HandleValue g = MakeGraph(16, 16, pic);
    ASSERT_EQ(PutGraphByCorners(20.9f, 30.5f, 52.9f, 30.0f, 52.2f, 62.7f, 20.0f, 62.99f, g, 0), 0);
    const auto floats = ReadPixels(BackScreen);
    FillPixels(BackScreen, Background);
    ASSERT_EQ(PutGraphByCorners(20, 30, 52, 30, 52, 62, 20, 62, g, 0), 0);
    const auto ints = ReadPixels(BackScreen);
    EXPECT_EQ(floats, ints);
    EXPECT_EQ(ChangedOutside(ints, ScreenW, 20, 30, 33, 33, bg_), 0);
    // The inside shows the picture doubled.
    int32_t matches = 0;
    // Seven rows by seven columns of samples give 49 in all. Sample (x, y) shows source pixel (x /
    // 2, y / 2), so x 6 reads column 3.
    for (int32_t y = 2; y < 30; y += 4) {
        for (int32_t x = 2; x < 30; x += 4) {
            matches += ints[static_cast<size_t>((30 + y) * ScreenW + 20 + x)] == Quantize(pic[(y / 2) * 16 + x / 2]);
        }
    }
    EXPECT_EQ(matches, 49);
    // Negative corners: the draw still happens where it is visible.
    FillPixels(BackScreen, Background);
    // Only x and y 0 to 8 of the quad lie on the screen, so the change stays inside 9 x 9 and
    // pixel (2, 2) is drawn.
    ASSERT_EQ(PutGraphByCorners(-40, -40, 8, -40, 8, 8, -40, 8, g, 0), 0);
    EXPECT_EQ(ChangedOutside(ReadPixels(BackScreen), ScreenW, 0, 0, 9, 9, bg_), 0);
    EXPECT_NE(ReadPixel(BackScreen, 2, 2), bg_);
}

// White vertices under brightness 0x80, 0xFF, 0x40 should give 0x80FF40. Pixel (210, 210) lies
// inside the triangle, since 10 + 10 is under 60.
TEST_P(DrawPrimitivesTest, UntexturedTrianglesTakeTheModulatedColour) {
    const PrimitiveVertex tri[3] = {Vertex(200, 200, 0, 0, 0xFFFFFF), Vertex(260, 200, 0, 0, 0xFFFFFF),
                                    Vertex(200, 260, 0, 0, 0xFFFFFF)};
    SetBrightnessRGBImpl(0x80, 0xFF, 0x40);
    ASSERT_EQ(DrawVertexPrimitive(tri, 3, PrimitiveTriangleList, PrimitiveNoGraph, 0), 0);
    SetBrightnessRGBImpl(255, 255, 255);
    const auto screen = ReadPixels(BackScreen);
    // Brightness scales the white vertices; the shading engine's fixed point
    // may land one step below.
    const uint32_t drawn = screen[210 * ScreenW + 210];
    for (int shift = 0; shift < 24; shift += 8) {
        const int want = (0x80FF40 >> shift) & 255, got = static_cast<int>((drawn >> shift) & 255);
        EXPECT_LE(std::abs(want - got), 12) << std::hex << drawn;
    }
    EXPECT_EQ(ChangedOutside(screen, ScreenW, 199, 199, 62, 62, bg_), 0);
}

INSTANTIATE_TEST_SUITE_P(Outputs, DrawPrimitivesTest,
                         ::testing::Values(Output::Software, Output::DirectDraw565, Output::DirectDraw555,
                                           Output::Direct3D565),
                         OutputParamName);

// Draws a textured fan, alpha-blended corners, an added thin line and a plain thick line, then
// returns the 200 x 120 top-left region. The library is ended before returning, so the next output
// state starts afresh.
std::vector<uint32_t> DrawPrimitiveScene(Output out) {
    EXPECT_TRUE(StartDrawLibrary(out));
    SelectDrawTargetImpl(BackScreen);
    FillPixels(BackScreen, 0x304050);
    const HandleValue g = MakeGraph(16, 16, Pattern(16, 16, 63));
    // The fan's centre (60, 60) takes texture (0.5, 0.5); its four rim vertices span the square 20
    // to 100 and take the texture's corners.
    const PrimitiveVertex fan[5] = {Vertex(60, 60, 0.5f, 0.5f, 0xFFFFFF), Vertex(20, 20, 0, 0, 0xFFFFFF),
                                    Vertex(100, 20, 1, 0, 0xFFFFFF), Vertex(100, 100, 1, 1, 0xFFFFFF),
                                    Vertex(20, 100, 0, 1, 0xFFFFFF)};
    DrawVertexPrimitive(fan, 5, PrimitiveTriangleFan, g, 1);
    SetBlendMode(BlendAlpha, 160);
    PutGraphByCorners(110, 10, 170, 20, 160, 80, 115, 70, g, 0);
    SetBlendMode(BlendAdd, 255);
    PutLineImpl(5, 110, 190, 115, ScreenColorFromRGB(200, 40, 40), 1);
    SetBlendMode(BlendNone, 0);
    PutLineImpl(5, 5, 190, 100, ScreenColorFromRGB(40, 200, 40), 4);
    std::vector<uint32_t> screen = ReadPixels(BackScreen);
    EndDrawLibrary();
    return Region(screen, ScreenW, 0, 0, 200, 120);
}

// Software rendering and DirectDraw on a 565 display must agree on every pixel of the region.
TEST(DrawPrimitivesCrossPathTest, SoftwareAndDirectDrawAgree) {
    const auto soft = DrawPrimitiveScene(Output::Software);
    const auto dd = DrawPrimitiveScene(Output::DirectDraw565);
    ASSERT_EQ(soft.size(), dd.size());
    int32_t differ = 0;
    for (size_t i = 0; i < soft.size(); ++i) differ += soft[i] != dd[i];
    EXPECT_EQ(differ, 0);
}

}  // namespace
