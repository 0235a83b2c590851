// Presenting a frame: flips and copies per output state, the window size
// rate, the vertical-blank waits on the virtual clock, the window rectangle,
// the surface copy and the present counter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/clocks.h"
#include "core/system/main_window.h"
#include "core/system_state.h"
#include "graphics/model/draw_state.h"
#include "graphics/model/graph_data.h"
#include "graphics/screen/ddraw_device.h"
#include "graphics/screen/draw_state_setters.h"
#include "graphics/screen/draw_target.h"
#include "graphics/screen/output_surfaces.h"
#include "graphics/screen/present_frame.h"
#include "graphics/screen/screen_mode.h"
#include "platform/ddraw/ddraw_testing.h"
#include "platform/present/present.h"
#include "platform/testing/testing.h"
#include "platform/user/user.h"
#include "platform/user/user_controls.h"
#include "screen_fixture.h"

using namespace kztest;
namespace ddt = plat::ddraw_testing;

namespace {

TEST(PresentCounter, CarriesIntoTheHighHalf) {
    // The counter is 64-bit: 0xFFFFFFFF + 1 carries to 0x100000000.
    PresentState.PresentCount = 0xFFFFFFFFull;
    CountPresent();
    EXPECT_EQ(GetPresentCounter(), 0x100000000ull);
    ResetPresentCounter();
    EXPECT_EQ(GetPresentCounter(), 0u);
}

class PresentTest : public ScreenTest {};

// Drawing to the back screen flips once per present whatever the wait setting. Drawing to the
// front screen never flips. Every PresentFrame adds exactly one to the counter.
TEST_F(PresentTest, FlipPerTargetAndWaitSetting) {
    ASSERT_EQ(Start(), 0);
    struct Case {
        int32_t target;
        int32_t wait;
        int flips;
    } cases[] = {
        {BackScreen, 1, 1},
        {BackScreen, 0, 1},
        {FrontScreen, 1, 0},  // only a wait for one blank
        {FrontScreen, 0, 0},  // never a flip while drawing to the visible buffer
    };
    for (const Case& c : cases) {
        SelectDrawTargetImpl(c.target);
        SetWaitVBlankOnPresent(c.wait);
        const int32_t flips = ddt::GetCounters().flips;
        const uint64_t count = GetPresentCounter();
        EXPECT_EQ(PresentFrame(), 0);
        EXPECT_EQ(ddt::GetCounters().flips - flips, c.flips) << c.target << " " << c.wait;
        EXPECT_EQ(GetPresentCounter(), count + 1);
    }
}

TEST_F(PresentTest, FlipSleepsOneMillisecondOnlyWhenWaiting) {
    ASSERT_EQ(Start(), 0);
    SelectDrawTargetImpl(BackScreen);
    // With clock step 0, reading the virtual clock does not advance it, so only the flip's sleep
    // shows up as elapsed time.
    plat::testing::SetClockReadStep(0);
    SetWaitVBlankOnPresent(0);
    uint64_t t0 = plat::testing::ClockPeekNanoseconds();
    PresentFrame();
    EXPECT_LT(plat::testing::ClockPeekNanoseconds() - t0, 1000000u);
    SetWaitVBlankOnPresent(1);
    t0 = plat::testing::ClockPeekNanoseconds();
    PresentFrame();
    EXPECT_GE(plat::testing::ClockPeekNanoseconds() - t0, 1000000u);
}

struct RateCase {
    const char* name;
    int software;
    double rate;
    int32_t width, height;
};

class WindowRateTest : public ScreenTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(WindowRateTest, CopyFillsTheScaledClientArea) {
    const RateCase& c = GetParam();
    // The same 1280x1024 16-bit desktop is set in both the DirectDraw and user layers, so the
    // scaled window fits.
    ddt::SetDesktopMode(1280, 1024, 16);
    plat::SetDesktopFormat(1280, 1024, 16);
    SystemState.WindowSizeRate = c.rate;
    SetSoftwareRenderingRequest(c.software);
    ASSERT_EQ(Start(1), 0);
    SystemState.BackgroundRed = 255;
    SystemState.BackgroundGreen = 255;
    SystemState.BackgroundBlue = 0;
    SelectDrawTargetImpl(BackScreen);
    ClearTargetScreen2D();
    ASSERT_EQ(PresentFrame(), 0);
    // The client area is the 640x480 screen times the rate, so 1.5 gives 960x720. The whole
    // capture must be the background yellow 0xFFFF00.
    EXPECT_TRUE(CaptureIsUniform(0xFFFF00, c.width, c.height));
}

INSTANTIATE_TEST_SUITE_P(Rates, WindowRateTest,
                         ::testing::Values(RateCase{"DirectDrawRateOne", 0, 1.0, 640, 480},
                                           RateCase{"DirectDrawStretched", 0, 1.5, 960, 720},
                                           RateCase{"SoftwareRateOne", 1, 1.0, 640, 480},
                                           RateCase{"SoftwareStretched", 1, 1.5, 960, 720}),
                         [](const ::testing::TestParamInfo<RateCase>& i) { return std::string(i.param.name); });

TEST_F(PresentTest, TimedWaitSleepsThroughTheEarlyPartOfTheFrame) {
    ASSERT_EQ(Start(), 0);
    struct Case {
        int32_t early, expectedSleep;
    } cases[] = {{9, 9}, {-1, 5}};
    for (const Case& c : cases) {
        ScreenModeState.EarlyWaitTime = c.early;
        plat::testing::SetClockReadStep(0);
        // The last wait is placed 3 ms in the past. The sleep bound is then measured from that
        // point, not from the call.
        PresentState.LastVBlankWaitTime = GetMilliCountImpl(0) - 3;
        const uint32_t last = static_cast<uint32_t>(PresentState.LastVBlankWaitTime);
        const uint32_t end = static_cast<uint32_t>(WaitVBlankTimed());
        // Slept until the early time had passed, then waited for one blank at most.
        EXPECT_GE(end - last, static_cast<uint32_t>(c.expectedSleep)) << c.early;
        // The upper bound allows 17 ms beyond the expected sleep for the one blank.
        EXPECT_LE(end - last, static_cast<uint32_t>(c.expectedSleep + 17)) << c.early;
        // WaitVBlankTimed stores the time it returns as the new last wait time.
        EXPECT_EQ(static_cast<uint32_t>(PresentState.LastVBlankWaitTime), end);
    }
}

TEST_F(PresentTest, BlankCountWaitsEndEvenWhenTheBlankNeverEnds) {
    // Before Start there is no object, so the wait fails with -1.
    EXPECT_EQ(WaitVBlankCount(1), -1);  // no object
    ASSERT_EQ(Start(), 0);
    DrawState.ScreenLocked = 1;
    // With the screen locked, the wait returns 0 at once.
    EXPECT_EQ(WaitVBlankCount(1), 0);
    DrawState.ScreenLocked = 0;
    // A display stuck in its blank: the wait gives up after its limit instead
    // of polling for ever.
    // (The script holds 64 answers; a coarse clock step keeps the wait's polls
    // fewer than that.)
    std::vector<ddt::RasterAnswer> stuck(64, ddt::RasterAnswer{1, 0});
    ddt::SetRasterScript(stuck.data(), static_cast<int>(stuck.size()));
    // Each clock read advances 10 ms, so reaching VBlankWaitLimitMs takes far fewer than 64 polls.
    // A script left with answers proves that the time limit, not the script, ended the wait.
    plat::testing::SetClockReadStep(10000000);
    const int32_t t0 = GetMilliCountImpl(0);
    EXPECT_EQ(WaitVBlankCount(1), 0);
    const uint32_t spent = static_cast<uint32_t>(GetMilliCountImpl(0)) - static_cast<uint32_t>(t0);
    EXPECT_GE(spent, static_cast<uint32_t>(VBlankWaitLimitMs));
    EXPECT_GT(ddt::RasterScriptLeft(), 0);
    ddt::SetRasterScript(nullptr, 0);
    // Back to a 0.1 ms step per clock read.
    plat::testing::SetClockReadStep(100000);
    // Count 0 returns at the first read that finds a blank.
    ddt::RasterAnswer inBlank{1, 0};
    ddt::SetRasterScript(&inBlank, 1);
    EXPECT_EQ(WaitVBlankCount(0), 0);
    // Count 0 consumes exactly one raster answer.
    EXPECT_EQ(ddt::RasterScriptLeft(), 0);
}

TEST_F(PresentTest, WindowScreenRectFollowsTheClientArea) {
    ddt::SetDesktopMode(1280, 1024, 16);
    plat::SetDesktopFormat(1280, 1024, 16);
    ASSERT_EQ(Start(1), 0);
    plat::RECT client{};
    GetClientAreaScreenRect(&client);
    plat::RECT r{};
    // The rectangle starts at the client area's screen origin and spans the 640x480 screen.
    ASSERT_EQ(GetWindowScreenRect(&r), 0);
    EXPECT_EQ(r.left, client.left);
    EXPECT_EQ(r.top, client.top);
    EXPECT_EQ(r.right, client.left + 640);
    EXPECT_EQ(r.bottom, client.top + 480);
    // With the temporary primary in use, the rectangle is screen-sized and starts at 0,0.
    OutputSurfaceSet.UseTempPrimary = 1;
    ASSERT_EQ(GetWindowScreenRect(&r), 0);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 640);
    EXPECT_EQ(r.bottom, 480);
    OutputSurfaceSet.UseTempPrimary = 0;
}

uint16_t ReadPixel16(plat::IDirectDrawSurface7* s, int x, int y) {
    plat::DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    // 0xDEAD marks a failed lock; it differs from both fill colours.
    if (s->Lock(nullptr, &d, plat::DDLOCK_WAIT, nullptr) != plat::DD_OK) return 0xDEAD;
    const uint16_t v =
        *reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(d.lpSurface) + y * d.lPitch + x * 2);
    s->Unlock(nullptr);
    return v;
}

TEST_F(PresentTest, CopySurfaceRectByBothRoutes) {
    ASSERT_EQ(Start(), 0);
    plat::IDirectDrawSurface7* src = OutputSurfaceSet.Work;
    plat::IDirectDrawSurface7* dst = OutputSurfaceSet.Work2;
    // Each copy mode is tried on freshly filled surfaces: source red 0xF800, destination blue
    // 0x001F.
    for (int mode : {0, 1, -1}) {
        ScreenModeState.UseBitBlt = 1;
        plat::DDBLTFX fx{};
        fx.dwSize = sizeof fx;
        fx.dwFillColor = 0xF800;
        src->Blt(nullptr, nullptr, nullptr, plat::DDBLT_COLORFILL | plat::DDBLT_WAIT, &fx);
        fx.dwFillColor = 0x001F;
        dst->Blt(nullptr, nullptr, nullptr, plat::DDBLT_COLORFILL | plat::DDBLT_WAIT, &fx);
        plat::RECT r{10, 20, 30, 25};
        // The 20x5 source rectangle {10,20,30,25} lands at (100,200), covering x 100..119 and y
        // 200..204. The test checks both inner corners and the pixels just past them.
        ASSERT_EQ(CopySurfaceRect(dst, src, 100, 200, &r, mode), 0) << mode;
        EXPECT_EQ(ReadPixel16(dst, 100, 200), 0xF800) << mode;
        EXPECT_EQ(ReadPixel16(dst, 119, 204), 0xF800) << mode;
        EXPECT_EQ(ReadPixel16(dst, 120, 204), 0x001F) << mode;
        EXPECT_EQ(ReadPixel16(dst, 100, 205), 0x001F) << mode;
    }
    // Every device context the copies took has been released.
    EXPECT_EQ(ddt::GetCounters().dcsHeld, 0);
    plat::RECT r{0, 0, 8, 8};
    // A null destination returns -1, and so does a source rectangle reaching past the 640-wide
    // source.
    EXPECT_EQ(CopySurfaceRect(nullptr, src, 0, 0, &r, 0), -1);
    // A source rectangle outside the source fails the copy.
    plat::RECT outside{600, 0, 700, 8};
    EXPECT_EQ(CopySurfaceRect(dst, src, 0, 0, &outside, 0), -1);
}

TEST_F(PresentTest, NoDisplayNoPresent) {
    // Without Start, both present routes fail and the counter stays 0, so a failed present is not
    // counted.
    EXPECT_EQ(PresentFrame(), -1);
    EXPECT_EQ(PresentByCopy(), -1);
    EXPECT_EQ(GetPresentCounter(), 0u);
}

}  // namespace

namespace {

TEST_F(PresentTest, GdiFlipModeCopiesInsteadOfFlipping) {
    ASSERT_EQ(Start(), 0);
    SelectDrawTargetImpl(BackScreen);
    SetDrawViewport(10, 20, 110, 220);
    // Switching GDI flip mode on sets both state and request, and keeps the draw target and
    // viewport.
    ASSERT_EQ(SetGdiFlipMode(1), 0);
    EXPECT_EQ(ScreenModeState.GdiFlipState, 1);
    EXPECT_EQ(GetGdiFlipModeRequest(), 1);
    EXPECT_EQ(DrawState.DrawTarget, BackScreen);
    plat::RECT area{};
    GetDrawViewport(&area);
    EXPECT_EQ(area.left, 10);
    EXPECT_EQ(area.bottom, 220);
    // With the state already 1, a repeat leaves the request untouched, so the planted 7 survives.
    ScreenModeState.GdiFlipRequest = 7;  // a repeat with the same state changes nothing
    EXPECT_EQ(SetGdiFlipMode(1), 0);
    EXPECT_EQ(ScreenModeState.GdiFlipRequest, 7);
    ScreenModeState.GdiFlipRequest = 1;

    SystemState.BackgroundRed = 0;
    SystemState.BackgroundGreen = 255;
    SystemState.BackgroundBlue = 255;
    SetDrawViewport(0, 0, 640, 480);
    ClearTargetScreen2D();
    const int32_t flips = ddt::GetCounters().flips;
    // In GDI flip mode the present copies instead of flipping: the flip count does not move, yet
    // the capture shows the cleared cyan.
    ASSERT_EQ(PresentFrame(), 0);
    EXPECT_EQ(ddt::GetCounters().flips, flips);
    EXPECT_TRUE(CaptureIsUniform(0x00FFFF, 640, 480));
    ASSERT_EQ(SetGdiFlipMode(0), 0);
    EXPECT_EQ(ScreenModeState.GdiFlipState, 0);
}

uint16_t FirstPixel(plat::IDirectDrawSurface7* s) {
    plat::DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    if (s->Lock(nullptr, &d, plat::DDLOCK_WAIT, nullptr) != plat::DD_OK) return 0xDEAD;
    const uint16_t v = *static_cast<const uint16_t*>(d.lpSurface);
    s->Unlock(nullptr);
    return v;
}

TEST_F(PresentTest, TemporaryPrimaryMirrorsAndTimerRearmsOnlyWithAPrimary) {
    // Must be set before Start, so the output surfaces are built with a temporary primary, which
    // GetFrontSurface then returns.
    SetUseTempPrimary(1);
    ASSERT_EQ(Start(), 0);
    ASSERT_NE(OutputSurfaceSet.TempPrimary, nullptr);
    EXPECT_EQ(GetFrontSurface(), OutputSurfaceSet.TempPrimary);
    plat::DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    fx.dwFillColor = 0x07E0;
    OutputSurfaceSet.TempPrimary->Blt(nullptr, nullptr, nullptr, plat::DDBLT_COLORFILL | plat::DDBLT_WAIT, &fx);
    // The timer procedure copies the temporary primary to the real primary and sets the timer
    // again.
    TempPrimaryTimerProc(GetMainWindow(), 0, TempPrimaryTimerId, 0);
    EXPECT_EQ(FirstPixel(OutputSurfaceSet.Primary), 0x07E0);
    // The timer was set again: killing it succeeds once.
    EXPECT_TRUE(plat::KillTimer(GetMainWindow(), TempPrimaryTimerId));
    fx.dwFillColor = 0x001F;
    OutputSurfaceSet.Primary->Blt(nullptr, nullptr, nullptr, plat::DDBLT_COLORFILL | plat::DDBLT_WAIT, &fx);
    // Mirroring copies the other way, from primary to temporary primary.
    MirrorPrimaryToTempPrimary();
    EXPECT_EQ(FirstPixel(OutputSurfaceSet.TempPrimary), 0x001F);
    // Without a primary the procedure leaves the timer off.
    plat::IDirectDrawSurface7* primary = OutputSurfaceSet.Primary;
    OutputSurfaceSet.Primary = nullptr;
    // With Primary null, the procedure does not rearm, so KillTimer finds no timer. The primary is
    // put back afterwards for teardown.
    TempPrimaryTimerProc(GetMainWindow(), 0, TempPrimaryTimerId, 0);
    EXPECT_FALSE(plat::KillTimer(GetMainWindow(), TempPrimaryTimerId));
    OutputSurfaceSet.Primary = primary;
}

}  // namespace
