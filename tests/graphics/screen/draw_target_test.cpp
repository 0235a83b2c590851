// The 2D draw target: screen pixel locks, clears and pixel reads on screens
// and on cell graphics.
#include <gtest/gtest.h>

#include <vector>

#include "core/system_state.h"
#include "graphics/blend/shapes_2d.h"
#include "graphics/image/screen_color.h"
#include "graphics/model/draw_state.h"
#include "graphics/screen/draw_state_setters.h"
#include "graphics/screen/draw_target.h"
#include "graphics/screen/output_surfaces.h"
#include "graphics/screen/screen_mode.h"
#include "platform/ddraw/ddraw_testing.h"
#include "platform/testing/faults.h"
#include "tests/graphics/screen/screen2_fixture.h"

namespace {

using screen2_test::Output;
using screen2_test::ScreenFixture;
using screen2_test::ScreenOptions;

// Gives each pixel of a graph a distinct 16-bit value, 0x0800 + y*32 + x; for example (4,2) gives
// 0x0844.
uint16_t Canary(int x, int y) {
    return static_cast<uint16_t>(0x0800 + y * 32 + x);
}

// What a pixel read gives for a stored screen value: the value in the screen
// format, with the format's spare bits set.
int Read(uint32_t stored) {
    // Converts the stored value from the screen format to itself, which sets the format's spare
    // bits the way a pixel read reports them.
    const PixelFormatDesc* f = GetScreenPixelFormat();
    return static_cast<int>(ConvertColorValue(f, f, stored));
}

// Runs over software, 5:6:5 and 5:5:5 output. TearDown resets the background colour and blend mode
// because both are global.
class DrawTargetTest : public ::testing::TestWithParam<Output> {
  protected:
    void SetUp() override {
        ScreenOptions o;
        o.output = GetParam();
        ASSERT_TRUE(screen.Start(o));
    }
    void TearDown() override {
        SystemState.BackgroundRed = SystemState.BackgroundGreen = SystemState.BackgroundBlue = 0;
        SetBlendMode(0, 0);
        screen.Stop();
    }
    ScreenFixture screen;
};

TEST_P(DrawTargetTest, CellTargetDrawsClearsAndReadsOnlyItsCell) {
    const HandleValue parent = screen.MakeGraph(16, 8, 0);
    // A 6x3 cell at (4,2) in a 16x8 parent, so cell pixel (x,y) is parent pixel (x+4,y+2).
    const HandleValue cell = screen.MakeCell(parent, 4, 2, 6, 3);
    ASSERT_NE(cell, -1);
    screen.PaintRecord(parent, Canary);
    ASSERT_EQ(SelectDrawTargetImpl(cell), 0);
    EXPECT_EQ(DrawState.DrawScreenSize[0], 6);
    EXPECT_EQ(DrawState.DrawScreenSize[1], 3);
    // Reads address the cell.
    EXPECT_EQ(GetDrawTargetPixel(0, 0), Read(Canary(4, 2)));
    // Cell (5,2) is parent (9,4). x=6 is one past the cell's width, so it reads -1, as does x=-1.
    EXPECT_EQ(GetDrawTargetPixel(5, 2), Read(Canary(9, 4)));
    EXPECT_EQ(GetDrawTargetPixel(6, 0), -1);
    EXPECT_EQ(GetDrawTargetPixel(-1, 0), -1);

    // A fill addresses the cell and stays inside it.
    const uint32_t blue = ScreenColorFromRGB(0, 0, 255);
    // The fill from -5 to 50 is clipped to the cell, so only parent x 4..9, y 2..4 turn blue.
    ASSERT_EQ(FillRectangle2D(-5, -5, 50, 50, blue), 0);
    // A clear under a half blend is still a plain clear of the cell.
    SystemState.BackgroundRed = 255;
    SetBlendMode(1, 128);
    // This second cell covers parent x 0..3, y 6..7. Its clear fills it with the background red
    // even though blend mode 1 is set.
    const HandleValue other = screen.MakeCell(parent, 0, 6, 4, 2);
    ASSERT_NE(other, -1);
    ASSERT_EQ(SelectDrawTargetImpl(other), 0);
    ASSERT_EQ(ClearTargetScreen2D(), 0);
    SetBlendMode(0, 0);
    const uint16_t red = static_cast<uint16_t>(ScreenColorFromRGB(255, 0, 0));
    const std::vector<uint16_t> all = screen.RecordPixels(parent);
    // Every parent pixel outside the two cells must still hold its Canary value.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            uint16_t want = Canary(x, y);
            if (x >= 4 && x < 10 && y >= 2 && y < 5) want = static_cast<uint16_t>(blue);
            if (x < 4 && y >= 6) want = red;
            EXPECT_EQ(all[static_cast<size_t>(y * 16 + x)], want) << x << "," << y;
        }
    EXPECT_EQ(GetDrawTargetPixel(0, 0), Read(red));
    SetScreenLockFlag(1);
    // While the screen lock flag is set, a read returns 0 instead of a pixel.
    EXPECT_EQ(GetDrawTargetPixel(0, 0), 0);
    SetScreenLockFlag(0);
}

TEST_P(DrawTargetTest, BackScreenPixelReadGivesTheDrawnColour) {
    ASSERT_EQ(SelectDrawTargetImpl(BackScreen), 0);
    ASSERT_EQ(FillRectangle2D(0, 0, 64, 48, ScreenColorFromRGB(0, 0, 0)), 0);
    const uint32_t c = ScreenColorFromRGB(16, 128, 200);
    // Right and bottom edges are exclusive: the rectangle 3..5 fills x 3 and 4, so (5,4) still
    // reads black.
    ASSERT_EQ(FillRectangle2D(3, 4, 5, 6, c), 0);
    EXPECT_EQ(GetDrawTargetPixel(3, 4), Read(c));
    EXPECT_EQ(GetDrawTargetPixel(5, 4), Read(0));
    // x=64 is outside the screen at the fixture's default size.
    EXPECT_EQ(GetDrawTargetPixel(64, 0), -1);
}

INSTANTIATE_TEST_SUITE_P(Outputs, DrawTargetTest, ::testing::Values(Output::Soft, Output::Dd565, Output::Dd555));

class ScreenLockTest : public ::testing::Test {
  protected:
    void TearDown() override { screen.Stop(); }
    ScreenFixture screen;
};

TEST_F(ScreenLockTest, RelockGivesTheSamePixelsAndTheLastUnlockClearsTheFlag) {
    ScreenOptions o;
    ASSERT_TRUE(screen.Start(o));
    int32_t pitch = 0, pitch2 = 0;
    void* px = nullptr;
    void* px2 = nullptr;
    ASSERT_EQ(LockScreenPixels(BackScreen, &pitch, &px, nullptr), 0);
    EXPECT_EQ(DrawState.ScreenLocked, 1);
    // A second lock of a locked screen returns -2 with the same pointer and pitch, and takes no
    // extra surface lock.
    EXPECT_EQ(LockScreenPixels(BackScreen, &pitch2, &px2, nullptr), -2);
    EXPECT_EQ(px2, px);
    EXPECT_EQ(pitch2, pitch);
    ASSERT_EQ(LockScreenPixels(WorkScreen, &pitch2, &px2, nullptr), 0);
    // Locking the work screen raises the count to 2. ScreenLocked stays 1 until the last unlock,
    // and one more unlock returns -1.
    EXPECT_EQ(ScreenLocks.ScreenLockCount, 2);
    EXPECT_EQ(UnlockScreenPixels(BackScreen), 0);
    EXPECT_EQ(DrawState.ScreenLocked, 1);
    EXPECT_EQ(UnlockScreenPixels(WorkScreen), 0);
    EXPECT_EQ(DrawState.ScreenLocked, 0);
    EXPECT_EQ(UnlockScreenPixels(BackScreen), -1);
    // Every surface lock was released, so the -2 relock held none of its own.
    EXPECT_EQ(plat::ddraw_testing::GetCounters().locksHeld, 0);

    // When the surface lock fails, neither the flag nor the count moves.
    plat::testing::InjectFault("Lock", 1);
    EXPECT_EQ(LockScreenPixels(BackScreen, &pitch, &px, nullptr), -1);
    EXPECT_EQ(DrawState.ScreenLocked, 0);
    EXPECT_EQ(ScreenLocks.ScreenLockCount, 0);

    // A graphic's second lock nests on its record.
    const HandleValue g = screen.MakeGraph(8, 8, 0);
    // The nested graph lock needs two unlocks before the surface lock count returns to 0.
    ASSERT_EQ(LockGraphSurface2Ds(g, &pitch, &px, nullptr), 0);
    EXPECT_EQ(LockGraphSurface2Ds(g, &pitch2, &px2, nullptr), -2);
    EXPECT_EQ(px2, px);
    UnlockGraphSurface2Ds(g);
    UnlockGraphSurface2Ds(g);
    EXPECT_EQ(plat::ddraw_testing::GetCounters().locksHeld, 0);
}

TEST_F(ScreenLockTest, SoftwareRenderingHasNoWorkScreen) {
    ScreenOptions o;
    o.output = Output::Soft;
    ASSERT_TRUE(screen.Start(o));
    int32_t pitch = 0;
    void* px = nullptr;
    // Software output has no work screen, so locking it fails.
    EXPECT_EQ(LockScreenPixels(WorkScreen, &pitch, &px, nullptr), -1);
    ASSERT_EQ(LockScreenPixels(BackScreen, &pitch, &px, nullptr), 0);
    // The back screen's lock hands out the MEMIMG pixels directly and leaves ScreenLocked at 0.
    EXPECT_EQ(px, OutputSurfaceSet.BackMemImg.Pixels);
    EXPECT_EQ(DrawState.ScreenLocked, 0);  // nothing is counted
    EXPECT_EQ(UnlockScreenPixels(BackScreen), 0);
}

TEST_F(ScreenLockTest, TargetPlacementFollowsTheSurface) {
    // Restarts the fixture with the back screen in system memory and then in video memory.
    // TargetInVideoMemory follows the back surface, but is 0 for a MEMIMG graphic in both cases.
    for (int video = 0; video <= 1; ++video) {
        ScreenOptions o;
        o.backInVideo = video;
        ASSERT_TRUE(screen.Start(o));
        EXPECT_EQ(SelectDrawTargetImpl(BackScreen), 0);
        EXPECT_EQ(DrawState.TargetInVideoMemory, video);
        const HandleValue g = screen.MakeGraph(8, 8, 1);  // a MEMIMG graphic
        EXPECT_EQ(SelectDrawTargetImpl(g), 0);
        EXPECT_EQ(DrawState.TargetInVideoMemory, 0);
        EXPECT_NE(DrawTargetState.MemImg, nullptr);
        screen.Stop();
    }
    ScreenOptions o;
    // Starts once more, so the fixture's TearDown has a running screen to stop.
    ASSERT_TRUE(screen.Start(o));
}

}  // namespace
