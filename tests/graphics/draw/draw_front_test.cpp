// The graphic draw front ends end to end, on both output states: software
// rendering and DirectDraw output (565 and 555 displays).
#include <gtest/gtest.h>

#include <functional>

#include "draw_front_test_env.h"
#include "graphics/blend/blend_tables.h"
#include "graphics/draw/draw_front.h"
#include "graphics/manager/graph_handles.h"
#include "graphics/model/draw_state.h"
#include "graphics/screen/draw_state_setters.h"
#include "graphics/screen/present_frame.h"
#include "platform/ddraw/ddraw_testing.h"
#include "platform/present/present.h"

using namespace drawtest;

namespace {

// Both the captured frame and the back screen use 640 as their row length.
constexpr int32_t ScreenW = 640, ScreenH = 480;
constexpr uint32_t Background = 0x102030;

// Each test runs on a freshly started library in the parameter's output state, targeting the back
// screen filled with Background; TearDown ends the library.
class DrawFrontTest : public ::testing::TestWithParam<Output> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(StartDrawLibrary(GetParam()));
        ASSERT_EQ(SelectDrawTargetImpl(BackScreen), 0);
        FillPixels(BackScreen, Background);
        bg_ = Quantize(Background);
    }
    void TearDown() override { EndDrawLibrary(); }
    // True for every output state but Software; used where DirectDraw output and the software
    // engine answer differently.
    bool DirectDraw() const { return GetParam() != Output::Software; }
    uint32_t bg_ = 0;
};

std::string OutputParamName(const ::testing::TestParamInfo<Output>& info) {
    return OutputName(info.param);
}

// A 2 x 2 graph has black, the key colour, at (1, 0). Drawn with trans 1, it must reach the
// presented frame with that pixel left at the background and nothing else changed.
TEST_P(DrawFrontTest, PutGraphReachesThePresentedFrameWithTheKeyColourTransparent) {
    const HandleValue g = MakeGraph(2, 2, {0xFF0000, 0x000000, 0x00FF00, 0x0000FF});
    ASSERT_NE(g, -1);
    // The lock count is taken before the draw; on the DirectDraw paths it must not move.
    const int32_t locksBefore = plat::ddraw_testing::GetCounters().locks;
    EXPECT_EQ(PutGraphImpl(10, 20, g, 1), 0);
    if (DirectDraw()) {
        // A plain draw between surfaces of one memory kind is a single BltFast.
        EXPECT_EQ(plat::ddraw_testing::GetCounters().locks, locksBefore);
    }
    ASSERT_EQ(PresentFrame(), 0);
    std::vector<uint32_t> frame(static_cast<size_t>(ScreenW) * ScreenH);
    int32_t w = 0, h = 0;
    ASSERT_EQ(plat::GetCapturedFrame(frame.data(), static_cast<int64_t>(frame.size()), &w, &h), 0);
    ASSERT_EQ(w, ScreenW);
    ASSERT_EQ(h, ScreenH);
    // Captured pixels may carry a top byte, so only the 24 colour bits are compared.
    for (auto& p : frame) p &= 0xFFFFFF;
    EXPECT_EQ(frame[20 * ScreenW + 10], Quantize(0xFF0000));
    EXPECT_EQ(frame[20 * ScreenW + 11], bg_);  // key colour: not drawn
    EXPECT_EQ(frame[21 * ScreenW + 10], Quantize(0x00FF00));
    EXPECT_EQ(frame[21 * ScreenW + 11], Quantize(0x0000FF));
    EXPECT_EQ(ChangedOutside(frame, ScreenW, 10, 20, 2, 2, bg_), 0);
}

// With trans 0, the key colour black is copied like any other colour and reads back as 0.
TEST_P(DrawFrontTest, WithoutTransTheKeyColourIsDrawn) {
    const HandleValue g = MakeGraph(2, 1, {0x000000, 0xF8F8F8});
    EXPECT_EQ(PutGraphImpl(0, 0, g, 0), 0);
    EXPECT_EQ(ReadPixel(BackScreen, 0, 0), 0u);
    EXPECT_EQ(ReadPixel(BackScreen, 1, 0), Quantize(0xF8F8F8));
}

// There are two suspensions: mode 0 locks the screen, and mode 1 sets a viewport with left equal
// to right, which marks the draw area empty. Each draw must return 0 and leave the screen at the
// background.
TEST_P(DrawFrontTest, SuspendedDrawingReturnsZeroAndLeavesThePixels) {
    const HandleValue g = MakeGraph(8, 8, Pattern(8, 8, 1));
    const std::vector<std::pair<const char*, std::function<int()>>> draws = {
        {"PutGraphImpl", [&] { return PutGraphImpl(4, 4, g, 0); }},
        {"PutStretchedGraph", [&] { return PutStretchedGraph(0, 0, 40, 40, g, 0); }},
        {"PutMirroredGraph", [&] { return PutMirroredGraph(4, 4, g, 0); }},
        {"PutGraphPart", [&] { return PutGraphPart(4, 4, 0, 0, 4, 4, g, 0, 0); }},
        {"PutScaledGraphPart", [&] { return PutScaledGraphPart(0, 0, 20, 20, 0, 0, 4, 4, g, 0); }},
        // Even an invalid handle is not looked at.
        {"PutGraphImplInvalid", [&] { return PutGraphImpl(4, 4, 0x12345, 0); }},
    };
    for (int mode = 0; mode < 2; ++mode) {
        for (const auto& [name, draw] : draws) {
            if (mode == 0) {
                DrawState.ScreenLocked = 1;
            } else {
                ASSERT_EQ(SetDrawViewport(10, 10, 10, 200), 0);
                ASSERT_EQ(DrawState.DrawAreaEmpty, 1);
            }
            EXPECT_EQ(draw(), 0) << name << (mode == 0 ? " locked" : " empty area");
            // Lock and viewport are reset before reading, so each draw is checked alone and the
            // next one starts unsuspended.
            DrawState.ScreenLocked = 0;
            SetDrawViewport(0, 0, ScreenW, ScreenH);
            EXPECT_EQ(ChangedOutside(ReadPixels(BackScreen), ScreenW, 0, 0, 0, 0, bg_), 0) << name;
        }
    }
    // A locked screen also stops the clear and the capture.
    DrawState.ScreenLocked = 1;
    // While the screen is locked, the clear and the capture both still return 0.
    EXPECT_EQ(ClearTargetScreenImpl(), 0);
    EXPECT_EQ(GetDrawScreenGraphImpl(0, 0, 8, 8, g, 0), 0);
    DrawState.ScreenLocked = 0;
    EXPECT_EQ(ChangedOutside(ReadPixels(BackScreen), ScreenW, 0, 0, 0, 0, bg_), 0);
    // The capture wrote nothing (g still holds its pattern), and the clear left the background in
    // place.
    EXPECT_EQ(ReadPixels(g), QuantizeAll(Pattern(8, 8, 1)));
}

// A released graph and handle -1 fail at every front end, as do parts with zero width or negative
// height. Each failure must leave the draw area as it was.
TEST_P(DrawFrontTest, InvalidGraphicsAndSmallBlendGraphsFail) {
    const HandleValue g = MakeGraph(64, 32, Pattern(64, 32, 2));
    const HandleValue gone = MakeGraph(4, 4, Pattern(4, 4, 3));
    ASSERT_EQ(ReleaseGraph(gone, 0), 0);
    // The area is copied before any draw, so each failing call can be checked against it.
    const plat::RECT area = DrawState.DrawArea;
    const std::vector<std::pair<const char*, std::function<int()>>> draws = {
        {"PutGraphImpl", [&] { return PutGraphImpl(0, 0, gone, 0); }},
        {"PutStretchedGraph", [&] { return PutStretchedGraph(0, 0, 9, 9, gone, 0); }},
        {"PutMirroredGraph", [&] { return PutMirroredGraph(0, 0, -1, 0); }},
        {"PutGraphPart", [&] { return PutGraphPart(0, 0, 0, 0, 4, 4, gone, 0, 0); }},
        {"PutGraphPartMirrored", [&] { return PutGraphPart(0, 0, 0, 0, 4, 4, gone, 0, 1); }},
        {"PutScaledGraphPart", [&] { return PutScaledGraphPart(0, 0, 8, 8, 0, 0, 4, 4, gone, 0); }},
        {"PutScaledGraphPartNoWidth", [&] { return PutScaledGraphPart(0, 0, 8, 8, 0, 0, 0, 4, g, 0); }},
        {"PutScaledGraphPartNegativeHeight", [&] { return PutScaledGraphPart(0, 0, 8, 8, 0, 0, 4, -2, g, 0); }},
        {"FillGraph", [&] { return FillGraph(gone, 1, 2, 3, 4); }},
        {"GetDrawScreenGraphImpl", [&] { return GetDrawScreenGraphImpl(0, 0, 4, 4, gone, 0); }},
    };
    for (const auto& [name, draw] : draws) {
        EXPECT_EQ(draw(), -1) << name;
        EXPECT_EQ(DrawState.DrawArea.left, area.left) << name;
        EXPECT_EQ(DrawState.DrawArea.right, area.right) << name;
        EXPECT_EQ(DrawState.DrawArea.bottom, area.bottom) << name;
    }
    // A blend graph smaller than the drawn graphic refuses the draw.
    const HandleValue small = MakeGraph(32, 32, Pattern(32, 32, 4));
    const HandleValue large = MakeGraph(64, 32, Pattern(64, 32, 5));
    // The blend graph must be at least as large as the graphic. At 32 x 32 against g's 64 x 32,
    // both draws are refused; at 64 x 32, the draw goes through.
    ASSERT_EQ(SelectBlendGraph(small, 0, 0), 0);
    EXPECT_EQ(PutGraphImpl(0, 0, g, 0), -1);
    EXPECT_EQ(PutStretchedGraph(0, 0, 64, 32, g, 0), -1);
    ASSERT_EQ(SelectBlendGraph(large, 0, 0), 0);
    EXPECT_EQ(PutGraphImpl(0, 0, g, 0), 0);
    // Handle -1 is passed to select no blend graph again.
    ASSERT_EQ(SelectBlendGraph(-1, 0, 0), 0);
    // Only the 64 x 32 draw at the origin may have changed pixels.
    EXPECT_EQ(ChangedOutside(ReadPixels(BackScreen), ScreenW, 0, 0, 64, 32, bg_), 0);
}

// Draws lying wholly outside the area must return 0 without locking any surface, even with a
// brightness set.
TEST_P(DrawFrontTest, DrawsOutsideTheAreaLockNothing) {
    const HandleValue g = MakeGraph(16, 16, Pattern(16, 16, 6));
    const int32_t locks = plat::ddraw_testing::GetCounters().locks;
    SetBrightnessRGBImpl(128, 128, 128);  // would need the bridge if anything were visible
    EXPECT_EQ(PutGraphImpl(ScreenW, 0, g, 0), 0);
    EXPECT_EQ(PutGraphImpl(-16, -16, g, 0), 0);
    SetBrightnessRGBImpl(255, 255, 255);
    EXPECT_EQ(plat::ddraw_testing::GetCounters().locks, locks);
    EXPECT_EQ(ChangedOutside(ReadPixels(BackScreen), ScreenW, 0, 0, 0, 0, bg_), 0);
    // Half visible: clipped at the edge.
    EXPECT_EQ(PutGraphImpl(ScreenW - 8, ScreenH - 8, g, 0), 0);
    const auto screen = ReadPixels(BackScreen);
    // At (632, 472) only an 8 x 8 corner is visible, and its top-left pixel is the picture's first
    // pixel.
    EXPECT_EQ(ChangedOutside(screen, ScreenW, ScreenW - 8, ScreenH - 8, 8, 8, bg_), 0);
    EXPECT_EQ(screen[(ScreenH - 8) * ScreenW + ScreenW - 8], Quantize(Pattern(16, 16, 6)[0]));
}

// Destination column 10 + 31 - x takes source column x, so column 0 lands at 41 and column 31 at
// 10; rows keep their order.
TEST_P(DrawFrontTest, MirroredGraphIsStretchedRightToLeft) {
    const auto pic = Pattern(32, 16, 7);
    const HandleValue g = MakeGraph(32, 16, pic);
    EXPECT_EQ(PutMirroredGraph(10, 20, g, 0), 0);
    const auto screen = ReadPixels(BackScreen);
    for (int32_t y = 0; y < 16; ++y) {
        for (int32_t x = 0; x < 32; ++x) {
            ASSERT_EQ(screen[static_cast<size_t>((20 + y) * ScreenW + 10 + 31 - x)], Quantize(pic[y * 32 + x]))
                << x << "," << y;
        }
    }
    EXPECT_EQ(ChangedOutside(screen, ScreenW, 10, 20, 32, 16, bg_), 0);
}

// A 4 x 4 picture doubled into 8 x 8 in each direction: each destination
// pixel shows the source pixel at half its position, flipped as asked.
TEST_P(DrawFrontTest, StretchDirectionsMirrorThePicture) {
    const auto pic = Pattern(4, 4, 8);
    const HandleValue g = MakeGraph(4, 4, pic);
    struct Case {
        const char* name;
        int32_t x1, y1, x2, y2;
        bool flipX, flipY;
    } cases[] = {
        {"LeftToRight", 100, 100, 108, 108, false, false},
        {"RightToLeft", 108, 100, 100, 108, true, false},
        {"BottomToTop", 100, 108, 108, 100, false, true},
        {"Both", 108, 108, 100, 100, true, true},
    };
    // Swapping x or y in the call mirrors that direction; each case starts from a freshly filled
    // screen.
    for (const Case& c : cases) {
        FillPixels(BackScreen, Background);
        ASSERT_EQ(PutStretchedGraph(c.x1, c.y1, c.x2, c.y2, g, 0), 0) << c.name;
        const auto screen = ReadPixels(BackScreen);
        for (int32_t dy = 0; dy < 8; ++dy) {
            for (int32_t dx = 0; dx < 8; ++dx) {
                // A flipped axis reads source 3 - d / 2, so destination column 0 shows source
                // column 3 and column 7 shows column 0.
                const int32_t sx = c.flipX ? 3 - dx / 2 : dx / 2, sy = c.flipY ? 3 - dy / 2 : dy / 2;
                ASSERT_EQ(screen[static_cast<size_t>((100 + dy) * ScreenW + 100 + dx)], Quantize(pic[sy * 4 + sx]))
                    << c.name << " " << dx << "," << dy;
            }
        }
        EXPECT_EQ(ChangedOutside(screen, ScreenW, 100, 100, 8, 8, bg_), 0) << c.name;
    }
}

// Stretching to 24 x 12, the graph's own size, must copy the picture unscaled.
TEST_P(DrawFrontTest, StretchOfTheGraphicsOwnSizeDrawsLikePutGraph) {
    const auto pic = Pattern(24, 12, 9);
    const HandleValue g = MakeGraph(24, 12, pic);
    EXPECT_EQ(PutStretchedGraph(30, 40, 54, 52, g, 0), 0);
    const auto screen = ReadPixels(BackScreen);
    EXPECT_EQ(Region(screen, ScreenW, 30, 40, 24, 12), QuantizeAll(pic));
    EXPECT_EQ(ChangedOutside(screen, ScreenW, 30, 40, 24, 12, bg_), 0);
}

// 300 columns stretched to 640 with the area narrowed: the visible part is
// exactly that of the full draw, and nothing outside the area changes.
TEST_P(DrawFrontTest, ClippedStretchMatchesTheFullDrawInsideTheArea) {
    // 300 columns into 640 is not a whole scale (about 2.13 per column). Even so, the visible
    // region of the clipped draw must equal the full draw's pixel for pixel.
    const auto pic = Pattern(300, 20, 10);
    const HandleValue g = MakeGraph(300, 20, pic);
    ASSERT_EQ(PutStretchedGraph(0, 100, 640, 140, g, 0), 0);
    const auto full = ReadPixels(BackScreen);
    FillPixels(BackScreen, Background);
    // The viewport runs from (101, 110) to (403, 133), so the compared region is 302 x 23.
    ASSERT_EQ(SetDrawViewport(101, 110, 403, 133), 0);
    ASSERT_EQ(PutStretchedGraph(0, 100, 640, 140, g, 0), 0);
    const auto mirroredClip = ReadPixels(BackScreen);
    SetDrawViewport(0, 0, ScreenW, ScreenH);
    EXPECT_EQ(Region(mirroredClip, ScreenW, 101, 110, 302, 23), Region(full, ScreenW, 101, 110, 302, 23));
    EXPECT_EQ(ChangedOutside(mirroredClip, ScreenW, 101, 110, 302, 23, bg_), 0);
    // The same mirrored.
    FillPixels(BackScreen, Background);
    // With x1 at 640 and x2 at 0 the draw is mirrored; the same viewport clip must again match the
    // full mirrored draw.
    ASSERT_EQ(PutStretchedGraph(640, 100, 0, 140, g, 0), 0);
    const auto fullMirrored = ReadPixels(BackScreen);
    FillPixels(BackScreen, Background);
    SetDrawViewport(101, 110, 403, 133);
    ASSERT_EQ(PutStretchedGraph(640, 100, 0, 140, g, 0), 0);
    SetDrawViewport(0, 0, ScreenW, ScreenH);
    const auto clipped = ReadPixels(BackScreen);
    EXPECT_EQ(Region(clipped, ScreenW, 101, 110, 302, 23), Region(fullMirrored, ScreenW, 101, 110, 302, 23));
    EXPECT_EQ(ChangedOutside(clipped, ScreenW, 101, 110, 302, 23, bg_), 0);
}

// Equal x or equal y gives an empty destination rectangle.
TEST_P(DrawFrontTest, ZeroSizedStretchDrawsNothing) {
    const HandleValue g = MakeGraph(4, 4, Pattern(4, 4, 11));
    const int r1 = PutStretchedGraph(10, 10, 10, 50, g, 0);
    const int r2 = PutStretchedGraph(10, 10, 50, 10, g, 0);
    // DirectDraw output refuses the empty rectangle; the software engine draws nothing.
    EXPECT_EQ(r1, DirectDraw() ? -1 : 0);
    EXPECT_EQ(r2, DirectDraw() ? -1 : 0);
    EXPECT_EQ(ChangedOutside(ReadPixels(BackScreen), ScreenW, 0, 0, 0, 0, bg_), 0);
}

// After a viewport of (5, 5) to (600, 400), a 3 x 2 part from (1, 2) is drawn plain and mirrored.
// The draw area, in both its forms, must stay as set.
TEST_P(DrawFrontTest, GraphPartDrawsOnlyThePartAndKeepsTheArea) {
    const auto pic = Pattern(6, 5, 12);
    const HandleValue g = MakeGraph(6, 5, pic);
    ASSERT_EQ(SetDrawViewport(5, 5, 600, 400), 0);
    const plat::RECT area = DrawState.DrawArea;
    // One element of the float form of the area, checked alongside the integer rectangle.
    const float areaF2 = DrawState.DrawAreaF[2];
    for (int32_t mirror = 0; mirror < 2; ++mirror) {
        FillPixels(BackScreen, Background);
        ASSERT_EQ(PutGraphPart(50, 60, 1, 2, 3, 2, g, 0, mirror), 0);
        const auto screen = ReadPixels(BackScreen);
        for (int32_t j = 0; j < 2; ++j) {
            for (int32_t i = 0; i < 3; ++i) {
                // Mirrored, destination column i reads 1 + 2 - i, so column 0 shows source column
                // 3 and column 2 shows column 1.
                const int32_t sx = mirror ? 1 + 2 - i : 1 + i;
                EXPECT_EQ(screen[static_cast<size_t>((60 + j) * ScreenW + 50 + i)], Quantize(pic[(2 + j) * 6 + sx]))
                    << "mirror " << mirror << " " << i << "," << j;
            }
        }
        EXPECT_EQ(ChangedOutside(screen, ScreenW, 50, 60, 3, 2, bg_), 0);
        EXPECT_EQ(DrawState.DrawArea.left, area.left);
        EXPECT_EQ(DrawState.DrawArea.top, area.top);
        EXPECT_EQ(DrawState.DrawArea.right, area.right);
        EXPECT_EQ(DrawState.DrawArea.bottom, area.bottom);
        EXPECT_EQ(DrawState.DrawAreaF[2], areaF2);
    }
    // A part reaching past the area is cut at the area.
    FillPixels(BackScreen, Background);
    // The whole 6 x 5 picture at (2, 2) is cut at the area's corner (5, 5). Only columns 5 to 7
    // and rows 5 to 6 show.
    ASSERT_EQ(PutGraphPart(2, 2, 0, 0, 6, 5, g, 0, 0), 0);
    EXPECT_EQ(ChangedOutside(ReadPixels(BackScreen), ScreenW, 5, 5, 3, 2, bg_), 0);
}

TEST_P(DrawFrontTest, ScaledGraphPartStretchesThePart) {
    const auto pic = Pattern(4, 4, 13);
    const HandleValue g = MakeGraph(4, 4, pic);
    struct Case {
        int32_t x1, y1, x2, y2;
        bool flipX, flipY;
    } cases[] = {
        {100, 100, 108, 108, false, false}, {108, 100, 100, 108, true, false}, {100, 108, 108, 100, false, true}};
    for (const Case& c : cases) {
        FillPixels(BackScreen, Background);
        // The 2 x 2 part at (1, 1), scaled by 4.
        ASSERT_EQ(PutScaledGraphPart(c.x1, c.y1, c.x2, c.y2, 1, 1, 2, 2, g, 0), 0);
        const auto screen = ReadPixels(BackScreen);
        for (int32_t dy = 0; dy < 8; ++dy) {
            for (int32_t dx = 0; dx < 8; ++dx) {
                // Each source pixel covers 4 x 4 destination pixels. A flipped axis reads 1 + 1 -
                // d / 4, so d 0 to 3 show source 2 and d 4 to 7 show source 1.
                const int32_t sx = 1 + (c.flipX ? 1 - dx / 4 : dx / 4), sy = 1 + (c.flipY ? 1 - dy / 4 : dy / 4);
                ASSERT_EQ(screen[static_cast<size_t>((100 + dy) * ScreenW + 100 + dx)], Quantize(pic[sy * 4 + sx]))
                    << c.flipX << c.flipY << " " << dx << "," << dy;
            }
        }
        EXPECT_EQ(ChangedOutside(screen, ScreenW, 100, 100, 8, 8, bg_), 0);
    }
}

// Captures an 8 x 8 block the size of copy and checks that a size mismatch is refused. It then
// fills copy with one colour and clears the whole screen to 0.
TEST_P(DrawFrontTest, CaptureClearAndFill) {
    const auto pic = Pattern(8, 8, 14);
    const HandleValue g = MakeGraph(8, 8, pic);
    const HandleValue copy = MakeGraph(8, 8, Pattern(8, 8, 15));
    ASSERT_EQ(PutGraphImpl(20, 30, g, 0), 0);
    // The rectangle from (20, 30) to (28, 38) is exactly where g was drawn, so copy must end up
    // holding g's picture.
    EXPECT_EQ(GetDrawScreenGraphImpl(20, 30, 28, 38, copy, 0), 0);
    EXPECT_EQ(ReadPixels(copy), QuantizeAll(pic));
    // A rectangle of another size than the graphic is refused.
    EXPECT_EQ(GetDrawScreenGraphImpl(20, 30, 29, 38, copy, 0), -1);
    // Every one of the 64 pixels takes 0xF88008.
    EXPECT_EQ(FillGraph(copy, 0xF8, 0x80, 0x08, 255), 0);
    EXPECT_EQ(ReadPixels(copy), std::vector<uint32_t>(64, Quantize(0xF88008)));
    EXPECT_EQ(ClearTargetScreenImpl(), 0);
    // Background argument 0: after the clear, every pixel is black.
    EXPECT_EQ(ChangedOutside(ReadPixels(BackScreen), ScreenW, 0, 0, 0, 0, 0), 0);
}

// Every test above runs in the four output states, each named by OutputName.
INSTANTIATE_TEST_SUITE_P(Outputs, DrawFrontTest,
                         ::testing::Values(Output::Software, Output::DirectDraw565, Output::DirectDraw555,
                                           Output::Direct3D565),
                         OutputParamName);

// One scene with blending, brightness, stretching and parts drawn in each
// output state: software rendering and DirectDraw on 565 agree pixel for
// pixel; a 555 display agrees within its one lost green bit.
std::vector<uint32_t> DrawScene(Output out) {
    // Each call starts and ends the library itself, so the three output states draw independently.
    EXPECT_TRUE(StartDrawLibrary(out));
    SelectDrawTargetImpl(BackScreen);
    FillPixels(BackScreen, 0x304050);
    const HandleValue a = MakeGraph(32, 32, Pattern(32, 32, 20));
    const HandleValue b = MakeGraph(20, 10, Pattern(20, 10, 21));
    PutGraphImpl(5, 5, a, 1);
    SetBlendMode(BlendAlpha, 128);
    PutGraphImpl(20, 20, a, 1);
    SetBlendMode(BlendAdd, 200);
    PutStretchedGraph(60, 10, 100, 50, b, 1);
    SetBlendMode(BlendSubtract, 90);
    PutMirroredGraph(70, 30, a, 0);
    SetBlendMode(BlendMultiply, 0);
    PutGraphPart(10, 60, 4, 4, 16, 8, a, 0, 0);
    // The blend mode goes back to none before the brightness is set, so the scaled part is drawn
    // with brightness alone.
    SetBlendMode(BlendNone, 0);
    SetBrightnessRGBImpl(200, 100, 50);
    // With x running from 120 to 80, the 10 x 5 part of b at (2, 2) is drawn mirrored into 40 x
    // 40.
    PutScaledGraphPart(120, 60, 80, 100, 2, 2, 10, 5, b, 0);
    SetBrightnessRGBImpl(255, 255, 255);
    // With x1 at 150 over x2 at 130, graph a is stretched mirrored, with brightness back at full.
    PutStretchedGraph(150, 5, 130, 40, a, 1);
    std::vector<uint32_t> screen = ReadPixels(BackScreen);
    EndDrawLibrary();
    // Only the 200 x 120 top-left region, where every draw lands, is compared.
    return Region(screen, ScreenW, 0, 0, 200, 120);
}

TEST(DrawFrontCrossPathTest, SameSceneInEveryOutputState) {
    // The blend tables are built once, before the three scenes are drawn.
    BuildBlendTables();
    const auto soft = DrawScene(Output::Software);
    const auto dd565 = DrawScene(Output::DirectDraw565);
    const auto dd555 = DrawScene(Output::DirectDraw555);
    ASSERT_EQ(soft.size(), dd565.size());
    ASSERT_EQ(soft.size(), dd555.size());
    int32_t differ565 = 0, differ555 = 0;
    // A pixel counts against 565 at any difference. It counts against 555 only when a channel's
    // top five bits differ by more than one: 0xF8 against 0xF0 is 31 against 30 and passes.
    for (size_t i = 0; i < soft.size(); ++i) {
        differ565 += soft[i] != dd565[i];
        for (int shift = 0; shift < 24; shift += 8) {
            // In steps of the 555 display's five bits.
            const int a = static_cast<int>((dd565[i] >> (shift + 3)) & 31);
            const int b = static_cast<int>((dd555[i] >> (shift + 3)) & 31);
            if (a - b > 1 || b - a > 1) {
                ++differ555;
                // The break keeps a pixel from counting more than once.
                break;
            }
        }
    }
    EXPECT_EQ(differ565, 0);
    EXPECT_EQ(differ555, 0);
}

}  // namespace
