// Screen mode and timing: colour types, frame-time rules, settings before
// start-up, the switches, the display-mode ladder and the mode-change spacing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/clocks.h"
#include "core/system/main_window.h"
#include "core/system/subsystems.h"
#include "core/system_state.h"
#include "graphics/manager/graph_handles.h"
#include "graphics/model/draw_state.h"
#include "graphics/model/graph_data.h"
#include "graphics/screen/ddraw_device.h"
#include "graphics/screen/draw_state_setters.h"
#include "graphics/screen/output_surfaces.h"
#include "graphics/screen/present_frame.h"
#include "graphics/screen/screen_mode.h"
#include "platform/ddraw/ddraw_testing.h"
#include "platform/kernel/com.h"
#include "platform/kernel/kernel.h"
#include "platform/testing/testing.h"
#include "platform/user/user.h"
#include "platform/user/user_controls.h"
#include "screen_fixture.h"

using namespace kztest;
namespace ddt = plat::ddraw_testing;

namespace {

// Only the exact 565, 555 and 888 red, green and blue masks give a named type; swapped channel
// order and all-zero masks both give ColorTypeOther.
TEST(ScreenModeRules, ColorTypeFromMasks) {
    struct Case {
        uint32_t r, g, b;
        int32_t type;
    } cases[] = {
        {0xF800, 0x07E0, 0x001F, ColorType565},   {0x7C00, 0x03E0, 0x001F, ColorType555},
        {0xFF0000, 0xFF00, 0xFF, ColorType888},   {0xFF, 0xFF00, 0xFF0000, ColorTypeOther},
        {0x001F, 0x07E0, 0xF800, ColorTypeOther}, {0, 0, 0, ColorTypeOther},
    };
    for (const Case& c : cases) EXPECT_EQ(ClassifyScreenColorType(c.r, c.g, c.b), c.type) << std::hex << c.r;
}

TEST(ScreenModeRules, FrameTimeIsTheFirstRepeatedTrial) {
    struct Case {
        std::vector<int32_t> trials;
        int32_t frameTime;
    } cases[] = {
        {{17, 16, 17, 16}, 17}, {{16, 17, 17, 16}, 16},  // first in trial order whose value comes again
        {{15, 16, 17, 18}, -1}, {{20, 21, 22, 20}, 20}, {{}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindRepeatedFrameTime(c.trials.data(), static_cast<int32_t>(c.trials.size())), c.frameTime);
    // These numbers expect an early wait seven less than the frame time, and -1 to pass through
    // unchanged.
    EXPECT_EQ(ComputeEarlyWaitTime(16), 9);
    EXPECT_EQ(ComputeEarlyWaitTime(17), 10);
    EXPECT_EQ(ComputeEarlyWaitTime(-1), -1);
}

class ScreenModeTest : public ScreenTest {};

TEST_F(ScreenModeTest, BeforeStartupValuesAreOnlyStored) {
    TakeLog();
    // All -1 arguments change nothing and log nothing; real values are only stored, with no object
    // made and no change time recorded.
    EXPECT_EQ(SwitchScreenMode(-1, -1, -1, 0, -1), 0);
    EXPECT_EQ(TakeLog(), "");
    EXPECT_EQ(SwitchScreenMode(800, 600, 32, 0, 75), 0);
    EXPECT_EQ(ScreenModeState.Width, 800);
    EXPECT_EQ(ScreenModeState.Height, 600);
    EXPECT_EQ(ScreenModeState.ColorBitDepth, 32);
    EXPECT_EQ(ScreenModeState.RefreshRate, 75);
    EXPECT_EQ(ScreenModeState.LastModeChangeTime, 0);
    EXPECT_EQ(DirectDrawState.DirectDraw, nullptr);
    int32_t w = 0, h = 0;
    GetScreenSizeOrDefault(&w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
}

TEST_F(ScreenModeTest, EnterSoftwareRenderingSwitchTable) {
    struct Case {
        int32_t gdiBefore, argument, gdiAfter, softwareAfter;
    } cases[] = {{0, 0, 1, 1}, {0, 1, 0, 0}, {1, 1, 1, 1}, {1, 0, 1, 1}};
    for (const Case& c : cases) {
        ResetGraphicsState();
        ScreenModeState.GdiOutput = c.gdiBefore;
        EXPECT_EQ(EnterSoftwareRendering(c.argument), 0);
        EXPECT_EQ(ScreenModeState.GdiOutput, c.gdiAfter) << c.gdiBefore << " " << c.argument;
        EXPECT_EQ(ScreenModeState.SoftwareDraw, c.softwareAfter) << c.gdiBefore << " " << c.argument;
    }
    ResetGraphicsState();
    ScreenModeState.GdiOutput = 1;
    // With GdiOutput already 1, a request of 0 still reads back as 1.
    SetSoftwareRenderingRequest(0);
    EXPECT_EQ(GetSoftwareRenderingRequest(), 1);
}

TEST_F(ScreenModeTest, SettersAndDefaults) {
    EXPECT_EQ(SetFullScreenFlag(1), 1);
    EXPECT_EQ(GetFullScreenFlag(), 1);
    EXPECT_EQ(GetSoftImageBitDepth(), 16);
    EXPECT_EQ(IsDisplayAvailable(), 0);
    EXPECT_EQ(IsDirectDrawOutput(), 1);
    SetUseTempPrimary(1);
    EXPECT_EQ(OutputSurfaceSet.UseTempPrimary, 1);
}

struct FormatCase {
    const char* name;
    int depth;
    int is555, isBgr;
    int32_t type;
    const char* masksLine;
};

class DisplayFormatTest : public ScreenTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(DisplayFormatTest, StartupReadsTheDisplayFormat) {
    const FormatCase& c = GetParam();
    // The testing DirectDraw reports 555 or 565 for 16 bits and BGR or RGB for 32 bits; the depth
    // is set before Start so start-up picks that format.
    ddt::SetSixteenBitFormat(c.is555);
    ddt::SetThirtyTwoBitFormat(c.isBgr);
    ScreenModeState.ColorBitDepth = c.depth;
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(ScreenModeState.ColorType, c.type);
    EXPECT_EQ(ScreenModeState.ColorBitDepth, c.depth);
    EXPECT_EQ(ScreenModeState.ScreenFormat.ColorBitDepth, c.depth);
    EXPECT_EQ(GetScreenDDPixelFormat()->dwRGBBitCount, static_cast<uint32_t>(c.depth));
    const std::string log = TakeLog();
    // The expected log substring carries the masks exactly as start-up writes them; the BGR case
    // is matched without the alpha field.
    EXPECT_NE(log.find(c.masksLine), std::string::npos) << c.masksLine;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, DisplayFormatTest,
    ::testing::Values(FormatCase{"Rgb565", 16, 0, 0, ColorType565, "A:00000000  B:0000f800  G:000007e0  B:0000001f"},
                      FormatCase{"Rgb555", 16, 1, 0, ColorType555, "A:00000000  B:00007c00  G:000003e0  B:0000001f"},
                      FormatCase{"Xrgb8888", 32, 0, 0, ColorType888, "A:00000000  B:00ff0000  G:0000ff00  B:000000ff"},
                      FormatCase{"Xbgr8888", 32, 0, 1, ColorTypeOther, "B:000000ff  G:0000ff00  B:00ff0000"}),
    [](const ::testing::TestParamInfo<FormatCase>& i) { return std::string(i.param.name); });

TEST_F(ScreenModeTest, ModeChangesAreSpacedAndRebuildEverything) {
    ASSERT_EQ(Start(), 0);
    const int32_t first = ScreenModeState.LastModeChangeTime;
    ASSERT_NE(first, 0);
    // 500 ms later: the next change waits until 2060 ms after the first.
    const uint32_t now = static_cast<uint32_t>(GetMilliCountImpl(0));
    // Sleeps only what is left of 500 ms after the first change.
    if (now - static_cast<uint32_t>(first) < 500) plat::Sleep(500 - (now - static_cast<uint32_t>(first)));
    const HandleValue graph = CreateBlankGraphDefault(32, 32, 0);
    ASSERT_GT(graph, 0);
    GraphCreateSettings.AlphaTest = 0;
    GraphCreateSettings.TransColor = 0x123456;
    // A captureless lambda converts to a plain function pointer, so it can be stored and compared
    // at the end.
    auto restore = [] {};
    GraphSystemState.RestoreFunc = restore;
    // Set to a non-zero value so the reset to 0 by the mode change is visible.
    PresentState.PresentCount = 77;
    ASSERT_EQ(SwitchScreenMode(-1, -1, -1, 1, -1), 0);
    const uint32_t spacing = static_cast<uint32_t>(ScreenModeState.LastModeChangeTime) - static_cast<uint32_t>(first);
    // The change waits until 2060 ms after the previous one; up to 2 ms of slack is allowed.
    EXPECT_GE(spacing, 2060u);
    EXPECT_LE(spacing, 2062u);
    // A mode change deletes every graphic and restores the defaults, but keeps
    // the restore function and the transparent colour.
    EXPECT_EQ(GetGraphData(graph), nullptr);
    EXPECT_EQ(GraphCreateSettings.AlphaTest, 1);
    EXPECT_EQ(GraphCreateSettings.TransColor, 0x123456u);
    EXPECT_EQ(GraphSystemState.RestoreFunc, static_cast<GraphRestoreFunc>(restore));
    EXPECT_EQ(GetPresentCounter(), 0u);
    // The run-time path made a new object and clipper and set the mode itself.
    EXPECT_NE(DirectDrawState.DirectDraw, nullptr);
    EXPECT_NE(DirectDrawState.Clipper, nullptr);
    EXPECT_EQ(ScreenModeState.FullScreenFlag, 1);
    EXPECT_NE(OutputSurfaceSet.Primary, nullptr);

    // Long after the last change: only the short wait.
    plat::Sleep(5000);
    const int32_t before = GetMilliCountImpl(0);
    ASSERT_EQ(SwitchScreenMode(-1, -1, -1, 1, -1), 0);
    const uint32_t waited = static_cast<uint32_t>(ScreenModeState.LastModeChangeTime) - static_cast<uint32_t>(before);
    EXPECT_GE(waited, 60u);
    EXPECT_LE(waited, 62u);
}

TEST_F(ScreenModeTest, RunTimeLadderReportsARefusedMode) {
    ASSERT_EQ(Start(), 0);
    // 800 x 600 is not offered: the previous mode comes back and the change
    // reports its failure.
    EXPECT_EQ(SwitchScreenMode(800, 600, 16, 0, -1), -1);
    int32_t w = 0, h = 0;
    GetScreenSizeOrDefault(&w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(ScreenModeState.FullScreenFlag, 1);
    EXPECT_NE(OutputSurfaceSet.Primary, nullptr);
    EXPECT_EQ(PresentFrame(), 0);
}

TEST_F(ScreenModeTest, CopySpeedTieChoosesBitBlt) {
    ASSERT_EQ(Start(), 0);
    // On the virtual clock both copies take the same time.
    EXPECT_EQ(ScreenModeState.UseBitBlt, 1);
    EXPECT_NE(TakeLog().find("サーフェス間転送には BitBlt を使用します"), std::string::npos);
}

TEST_F(ScreenModeTest, EnteringSoftwareRenderingAtRunTimeKeepsTheTarget) {
    ASSERT_EQ(Start(), 0);
    SelectDrawTargetImpl(BackScreen);
    // Switching at run time swaps in MEMIMG screens and drops the primary surface, but DrawTarget
    // stays BackScreen and the frame time becomes -1.
    ASSERT_EQ(EnterSoftwareRendering(0), 0);
    EXPECT_EQ(ScreenModeState.GdiOutput, 1);
    EXPECT_EQ(ScreenModeState.SoftwareDraw, 1);
    EXPECT_EQ(OutputSurfaceSet.MemImgScreens, 1);
    EXPECT_EQ(OutputSurfaceSet.Primary, nullptr);
    EXPECT_EQ(DrawState.DrawTarget, BackScreen);
    EXPECT_EQ(ScreenModeState.FrameTime, -1);
    EXPECT_EQ(PresentFrame(), 0);
}

class ApplyModeTest : public ScreenTest {
  protected:
    // A started library gives the object and the main window.
    void SetUp() override {
        ScreenTest::SetUp();
        ASSERT_EQ(Start(), 0);
    }
    // The desktop size (dw, dh) comes before the requested screen size; depth, cooperative level
    // and full-screen flag come back through the member pointers.
    int Apply(int32_t dw, int32_t dh, int32_t w, int32_t h, int32_t depth, int32_t windowMode) {
        return ApplyDisplayMode(DirectDrawState.DirectDraw, dw, dh, w, h, depth, &depthOut_, &coop_, windowMode, &full_,
                                GetMainWindow());
    }
    int32_t depthOut_ = 0;
    uint32_t coop_ = 0;
    int32_t full_ = 0;
};

TEST_F(ApplyModeTest, FullScreenSetsTheModeAndRefusesTwentyFourBits) {
    ScreenModeState.RefreshRate = 60;
    ASSERT_EQ(Apply(1024, 768, 640, 480, 16, 0), 0);
    EXPECT_EQ(full_, 1);
    EXPECT_EQ(depthOut_, 16);
    EXPECT_EQ(coop_, plat::DDSCL_FULLSCREEN | plat::DDSCL_EXCLUSIVE);
    full_ = 0;
    // 24 bits is refused before the full-screen flag is written, so full_ stays 0.
    EXPECT_EQ(Apply(1024, 768, 640, 480, 24, 0), -1);
    EXPECT_EQ(full_, 0);
    // A refresh rate the display does not offer is dropped and stored as 0.
    ScreenModeState.RefreshRate = 85;
    ASSERT_EQ(Apply(1024, 768, 640, 480, 16, 0), 0);
    EXPECT_EQ(ScreenModeState.RefreshRate, 0);
    // The injected SetDisplayMode failure makes the next Apply return -1 and write the mode-change
    // failure line to the log.
    plat::testing::InjectFault("SetDisplayMode", 2);
    TakeLog();
    EXPECT_EQ(Apply(1024, 768, 640, 480, 16, 0), -1);
    EXPECT_NE(TakeLog().find("画面モードの変更に失敗しました"), std::string::npos);
}

TEST_F(ApplyModeTest, WindowModeTakesTheDesktopDepth) {
    // The platform desktop and the testing DirectDraw are both set so that they agree on the
    // desktop mode.
    plat::SetDesktopFormat(1024, 768, 32);
    ddt::SetDesktopMode(1024, 768, 32);
    full_ = 1;
    // Window mode ignores the requested 16 bits and uses the desktop's 32, clears full_ and asks
    // for the normal cooperative level; a 24-bit desktop is refused.
    ASSERT_EQ(Apply(1024, 768, 640, 480, 16, 1), 0);
    EXPECT_EQ(full_, 0);
    EXPECT_EQ(depthOut_, 32);
    EXPECT_EQ(coop_, plat::DDSCL_NORMAL);
    plat::SetDesktopFormat(1024, 768, 24);
    ddt::SetDesktopMode(1024, 768, 24);
    EXPECT_EQ(Apply(1024, 768, 640, 480, 16, 1), -1);
}

TEST_F(ScreenModeTest, WindowLargerThanTheDesktopIsFatal) {
    // Runs in a child process: a 640 x 480 window on a 600 x 400 desktop ends the program with
    // code 255.
    EXPECT_EXIT(
        {
            plat::CoInitialize(nullptr);
            plat::IDirectDraw7* dd = nullptr;
            AcquireDirectDrawObject(&dd);
            int32_t full = 0;
            ApplyDisplayMode(dd, 600, 400, 640, 480, 16, nullptr, nullptr, 1, &full, nullptr);
            std::exit(0);
        },
        ::testing::ExitedWithCode(255), "");
    // The child logged into the shared temporary directory, so the parent reads Log.txt from there
    // to find the desktop-size message.
    FILE* f = std::fopen((dir_ + "/Log.txt").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::string log;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) log.append(buf, n);
    std::fclose(f);
    EXPECT_NE(log.find("デスクトップ画面のサイズが足りません、ソフトを終了します"), std::string::npos);
}

}  // namespace
