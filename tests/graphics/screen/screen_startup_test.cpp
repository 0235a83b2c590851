// Start-up and shut-down through the screen: both output states headless,
// the failure tables with fault injection, the fatal cases and a display loss.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/log.h"
#include "core/system/subsystems.h"
#include "graphics/manager/graph_handles.h"
#include "graphics/model/draw_state.h"
#include "graphics/model/graph_data.h"
#include "graphics/screen/ddraw_device.h"
#include "graphics/screen/draw_state_setters.h"
#include "graphics/screen/draw_target.h"
#include "graphics/screen/graph_access.h"
#include "graphics/screen/output_surfaces.h"
#include "graphics/screen/present_frame.h"
#include "graphics/screen/screen_mode.h"
#include "graphics/screen/screen_neighbours.h"
#include "platform/ddraw/ddraw_testing.h"
#include "platform/present/present.h"
#include "platform/testing/testing.h"
#include "platform/user/user.h"
#include "platform/user/user_controls.h"
#include "screen_fixture.h"

using namespace kztest;
namespace ddt = plat::ddraw_testing;

namespace {

struct OutputCase {
    const char* name;
    int softwareRequest;
    int windowMode;
};

class StartupOutputTest : public ScreenTest, public ::testing::WithParamInterface<OutputCase> {};

// Checks the state Start leaves for one output case, then clears the back screen to a new colour,
// presents one frame and checks the capture, and finally ends and checks that no surface, object
// or allocation is left.
TEST_P(StartupOutputTest, ReachesScreenPresentsClearedBackAndEndsClean) {
    const OutputCase& c = GetParam();
    // The request is set before Start so that start-up sees it; GdiOutput and SoftwareDraw are
    // expected to repeat this value.
    SetSoftwareRenderingRequest(c.softwareRequest);
    // A 16-bit desktop, so the window gets the same depth as full screen.
    ddt::SetDesktopMode(1024, 768, 16);
    // The platform desktop format is given the same 1024 x 768 x 16 as the DirectDraw desktop, so
    // both layers report one desktop.
    plat::SetDesktopFormat(1024, 768, 16);
    // Start returns 0 on success; the taken log is printed only when the assertion fails, to show
    // why start-up stopped.
    ASSERT_EQ(Start(c.windowMode), 0) << TakeLog();
    int32_t w = 0, h = 0, depth = 0;
    GetScreenSizeAndDepth(&w, &h, &depth);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(depth, 16);
    EXPECT_EQ(ScreenModeState.ColorBitDepth, 16);
    EXPECT_EQ(ScreenModeState.GdiOutput, c.softwareRequest);
    EXPECT_EQ(ScreenModeState.SoftwareDraw, c.softwareRequest);
    EXPECT_EQ(ScreenModeState.DirectDrawReady, 1);
    EXPECT_NE(DirectDrawState.DirectDraw, nullptr);
    // Software output draws into one RGB565 memory image screen instead of DirectDraw surfaces, so
    // there is no primary and no clipper, and both frame timings stay at -1.
    if (c.softwareRequest) {
        EXPECT_EQ(OutputSurfaceSet.MemImgScreens, 1);
        EXPECT_EQ(OutputSurfaceSet.BackMemImg.Kind, MemImgRGB565);
        EXPECT_EQ(OutputSurfaceSet.Primary, nullptr);
        EXPECT_EQ(DirectDrawState.Clipper, nullptr);
        EXPECT_EQ(ScreenModeState.FrameTime, -1);
        EXPECT_EQ(ScreenModeState.EarlyWaitTime, -1);
    } else {
        EXPECT_NE(OutputSurfaceSet.Primary, nullptr);
        EXPECT_NE(OutputSurfaceSet.Back, nullptr);
        EXPECT_NE(OutputSurfaceSet.Work, nullptr);
        EXPECT_NE(OutputSurfaceSet.Work2, nullptr);
        EXPECT_NE(OutputSurfaceSet.ZBuffer, nullptr);
        EXPECT_NE(DirectDrawState.Clipper, nullptr);
        // 60 Hz on the virtual clock: 16 or 17 ms, and the early wait from it.
        EXPECT_GE(ScreenModeState.FrameTime, 16);
        EXPECT_LE(ScreenModeState.FrameTime, 17);
        // Integer division: a 16 ms frame gives (32 - 4) / 3 = 9 ms, a 17 ms frame gives (34 - 4)
        // / 3 = 10 ms.
        EXPECT_EQ(ScreenModeState.EarlyWaitTime, (2 * ScreenModeState.FrameTime - 4) / 3);
    }
    EXPECT_EQ(ScreenModeState.FullScreenFlag, c.windowMode ? 0 : 1);
    // Start leaves the front screen selected, so the back screen is selected explicitly below
    // before it is cleared.
    EXPECT_EQ(DrawState.DrawTarget, FrontScreen);

    // A new background colour: the capture then shows the cleared back screen,
    // not the start-up fill.
    SystemState.BackgroundRed = 0;
    SystemState.BackgroundGreen = 255;
    SystemState.BackgroundBlue = 0;
    // The clear uses the background colour just set, so a uniform capture of it shows that this
    // clear was presented.
    ASSERT_EQ(SelectDrawTargetImpl(BackScreen), 0);
    ASSERT_EQ(ClearTargetScreen2D(), 0);
    // Comparing with the counter read here proves that exactly one present happened.
    const uint64_t before = GetPresentCounter();
    ASSERT_EQ(PresentFrame(), 0);
    EXPECT_EQ(GetPresentCounter(), before + 1);
    // 0x00FF00 is the RGB of the background (0, 255, 0), expected over the whole 640 x 480 screen.
    EXPECT_TRUE(CaptureIsUniform(0x00FF00, 640, 480));

    // After End every counter must be back at zero, which shows that start-up and the present
    // released all they made.
    End();
    const ddt::Counters n = ddt::GetCounters();
    EXPECT_EQ(n.liveSurfaces, 0);
    EXPECT_EQ(n.liveObjects, 0);
    EXPECT_EQ(SystemState.AllocCount, 0);
    EXPECT_EQ(DirectDrawState.DirectDraw, nullptr);
    EXPECT_EQ(ScreenModeState.DirectDrawReady, 0);
}

// The four cases cover software request 0/1 against window mode 0/1; the lambda turns each case's
// name into the test name.
INSTANTIATE_TEST_SUITE_P(Outputs, StartupOutputTest,
                         ::testing::Values(OutputCase{"DirectDrawFullScreen", 0, 0},
                                           OutputCase{"SoftwareFullScreen", 1, 0}, OutputCase{"DirectDrawWindow", 0, 1},
                                           OutputCase{"SoftwareWindow", 1, 1}),
                         [](const ::testing::TestParamInfo<OutputCase>& i) { return std::string(i.param.name); });

// Failures that start-up survives, some by falling back to software rendering.
struct SurvivedFault {
    const char* name;
    const char* fault;  // fault name, or null for the cooperative-level answer
    // How many times the fault fires, passed to InjectFault or to FailCooperativeLevel.
    int count;
    // Expected value of both GdiOutput and SoftwareDraw after start-up.
    int expectSoftware;
    // Text that must appear somewhere in the start-up log.
    const char* logText;
};

class StartupFaultTest : public ScreenTest, public ::testing::WithParamInterface<SurvivedFault> {};

TEST_P(StartupFaultTest, StartsAndEndsClean) {
    const SurvivedFault& c = GetParam();
    // A null fault means the cooperative level is refused with DDERR_EXCLUSIVEMODEALREADYSET
    // instead of a named fault being injected.
    if (c.fault)
        plat::testing::InjectFault(c.fault, c.count);
    else
        ddt::FailCooperativeLevel(plat::DDERR_EXCLUSIVEMODEALREADYSET, c.count);
    // Start must still succeed despite the fault.
    ASSERT_EQ(Start(), 0);
    const std::string log = TakeLog();
    EXPECT_EQ(ScreenModeState.GdiOutput, c.expectSoftware);
    EXPECT_EQ(ScreenModeState.SoftwareDraw, c.expectSoftware);
    EXPECT_NE(log.find(c.logText), std::string::npos) << log;
    // Whenever start-up falls back, the log must also carry the message announcing the change to
    // software rendering.
    if (c.expectSoftware) {
        EXPECT_NE(log.find("ソフトウエアレンダリングモードに変更します"), std::string::npos);
    }
    // The fall-back paths must release everything too, just as the normal path does.
    End();
    EXPECT_EQ(ddt::GetCounters().liveSurfaces, 0);
    EXPECT_EQ(ddt::GetCounters().liveObjects, 0);
    EXPECT_EQ(SystemState.AllocCount, 0);
}

// RefreshRefusedOnce shows that a single refused SetDisplayMode is absorbed by the next try
// without any fall-back, unlike the two-refusal case.
INSTANTIATE_TEST_SUITE_P(
    Faults, StartupFaultTest,
    ::testing::Values(SurvivedFault{"ZBufferRefused", "CreateSurface:zbuffer", 1, 1, "Ｚバッファの作成に失敗しました"},
                      SurvivedFault{"ZBufferRefusedLogsSurfaceFailure", "CreateSurface:zbuffer", 1, 1,
                                    "DirectDrawSurface の初期化に失敗しました"},
                      // The accepted answer does not end the program; the level stays unset,
                      // so the stand-in refuses the mode and software rendering takes over.
                      SurvivedFault{"ExclusiveAlreadySet", nullptr, 1, 1, "画面モードの変更に失敗しました"},
                      SurvivedFault{"RefreshRefusedOnce", "SetDisplayMode", 1, 0, "成功しました"},
                      // Requested and refresh-0 tries refused, 640 x 480 x 16 accepted: the
                      // fall-back counts as a failed first mode set, so software rendering.
                      SurvivedFault{"ModeRefusedTwice", "SetDisplayMode", 2, 1, "画面モードの変更に失敗しました"}),
    [](const ::testing::TestParamInfo<SurvivedFault>& i) { return std::string(i.param.name); });

// Fatal cases: the process ends with -1 and the log ends with the text.
struct FatalCase {
    const char* name;
    const char* fault;  // null: cooperative level refused
    int count;
    // An optional second fault, injected after the first, for cases that need two different
    // failures.
    const char* fault2;
    int count2;
    // A nonzero value starts in a window and first sets the 16-bit desktop used for windowed
    // output.
    int windowMode;
    const char* text;
};

class StartupFatalTest : public ScreenTest, public ::testing::WithParamInterface<FatalCase> {
  protected:
    // Reads dir_/Log.txt whole, in 4096-byte chunks until fread returns 0; when the file cannot be
    // opened it returns an empty string, so the search below fails and prints the missing text.
    std::string ReadLogFile() {
        FILE* f = std::fopen((dir_ + "/Log.txt").c_str(), "rb");
        if (f == nullptr) return std::string();
        std::string text;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        std::fclose(f);
        return text;
    }
};

TEST_P(StartupFatalTest, EndsTheProcessWithTheText) {
    const FatalCase& c = GetParam();
    // EXPECT_EXIT runs the block in a child process, so the injected faults only affect that
    // child; Start must end it with code 255 (-1 as an exit status), and if Start returns instead,
    // exit(0) makes the test fail. The empty pattern accepts any stderr.
    EXPECT_EXIT(
        {
            if (c.fault)
                plat::testing::InjectFault(c.fault, c.count);
            else
                ddt::FailCooperativeLevel(plat::DDERR_GENERIC, c.count);
            if (c.fault2) plat::testing::InjectFault(c.fault2, c.count2);
            if (c.windowMode) {
                ddt::SetDesktopMode(1024, 768, 16);
                plat::SetDesktopFormat(1024, 768, 16);
            }
            Start(c.windowMode);
            std::exit(0);
        },
        ::testing::ExitedWithCode(255), "");
    // The parent reads the log from disk, because the child's in-memory log is gone once the child
    // exits.
    const std::string log = ReadLogFile();
    EXPECT_NE(log.find(c.text), std::string::npos) << c.text;
}

// EveryModeRefused uses 1000 so every SetDisplayMode try fails; SoftwareRenderingFailsToo pairs
// the Z-buffer refusal, which in the survived table leads to software rendering, with two
// ChangeDisplaySettings failures, so the fall-back fails as well.
INSTANTIATE_TEST_SUITE_P(Fatal, StartupFatalTest,
                         ::testing::Values(FatalCase{"ObjectNotCreated", "CoCreateInstance:DirectDraw7", 1, nullptr, 0,
                                                     0, "DirectDrawオブジェクトの作成に失敗しました"},
                                           FatalCase{"ObjectNotInitialised", "Initialize", 1, nullptr, 0, 0,
                                                     "DirectDrawオブジェクトの作成に失敗しました"},
                                           FatalCase{"ClipperRefused", "CreateClipper", 1, nullptr, 0, 0,
                                                     "DirectDrawClipperオブジェクトの作成時にエラーが発生しました"},
                                           FatalCase{"CooperativeLevelRefused", nullptr, 1, nullptr, 0, 0,
                                                     "DirectDrawの協調レベルの設定に失敗しました、ソフトを終了します"},
                                           FatalCase{"PrimaryRefused", "CreateSurface:primary", 1, nullptr, 0, 0,
                                                     "プライマリサーフェスの作成に失敗しました"},
                                           FatalCase{"WindowBackRefused", "CreateSurface:offscreen", 1, nullptr, 0, 1,
                                                     "バックサーフェスの作成に失敗しました"},
                                           FatalCase{"WorkRefused", "CreateSurface:offscreen", 1, nullptr, 0, 0,
                                                     "作業用サーフェスの作成に失敗しました"},
                                           FatalCase{"EveryModeRefused", "SetDisplayMode", 1000, nullptr, 0, 0,
                                                     "予期せぬ画面モード変更不能現象が起きました"},
                                           FatalCase{"SoftwareRenderingFailsToo", "CreateSurface:zbuffer", 1,
                                                     "ChangeDisplaySettings", 2, 0,
                                                     "DirectDraw の初期化に失敗しました"}),
                         [](const ::testing::TestParamInfo<FatalCase>& i) { return std::string(i.param.name); });

// A display loss: every video-memory surface is lost; the loss steps release
// the object and build it again, and the next frame shows the cleared screen.
TEST_F(ScreenTest, DisplayLossRebuildsObjectAndOutputSurfaces) {
    ASSERT_EQ(Start(), 0);
    // This marks every video-memory surface lost; the primary must now report DDERR_SURFACELOST.
    ddt::LoseVideoMemorySurfaces();
    ASSERT_EQ(OutputSurfaceSet.Primary->IsLost(), plat::DDERR_SURFACELOST);

    // Direct3D lets go of its device and textures first, as the rebuild does.
    ScreenNeighbours.ReleaseDirect3D();
    // Release runs from the output surfaces, through the 2D data and the clipper, to the object
    // they were made from; afterwards no surface may remain alive.
    ReleaseOutputSurfaces();
    ReleaseAllSurface2DData();
    ReleaseWindowClipper();
    ReleaseDirectDrawObject();
    EXPECT_EQ(DirectDrawState.DirectDraw, nullptr);
    EXPECT_EQ(ddt::GetCounters().liveSurfaces, 0);
    // Recreating the object also makes the window clipper again, as the next check shows.
    ASSERT_EQ(RecreateDirectDrawObject(), 0);
    ASSERT_NE(DirectDrawState.DirectDraw, nullptr);
    EXPECT_NE(DirectDrawState.Clipper, nullptr);
    // Newly built output surfaces are not lost, and full-screen mode is kept across the rebuild.
    ASSERT_EQ(BuildOutputSurfaces(), 0);
    EXPECT_EQ(OutputSurfaceSet.Primary->IsLost(), plat::DD_OK);
    EXPECT_EQ(ScreenModeState.FullScreenFlag, 1);
    RefreshScreenPalette();
    // The current target is selected again with the same value in both arguments, so drawing goes
    // to the new surfaces.
    SelectDrawTarget2D(DrawState.DrawTarget, DrawState.DrawTarget);
    EXPECT_EQ(ScreenNeighbours.ReacquireDirect3D(), 0);

    SystemState.BackgroundRed = 0;
    SystemState.BackgroundGreen = 0;
    SystemState.BackgroundBlue = 255;
    ASSERT_EQ(SelectDrawTargetImpl(BackScreen), 0);
    ASSERT_EQ(ClearTargetScreen2D(), 0);
    ASSERT_EQ(PresentFrame(), 0);
    // 0x0000FF is the blue background (0, 0, 255) set above; a uniform capture proves that the
    // rebuilt chain presents.
    EXPECT_TRUE(CaptureIsUniform(0x0000FF, 640, 480));
    End();
    EXPECT_EQ(ddt::GetCounters().liveSurfaces, 0);
    EXPECT_EQ(ddt::GetCounters().liveObjects, 0);
    EXPECT_EQ(SystemState.AllocCount, 0);
}

// Lost surfaces are restored in place, only when lost and never while the
// screen's pixels are locked.
TEST_F(ScreenTest, RestoreLostOutputSurfacesRestoresOnlyWhenUnlocked) {
    ASSERT_EQ(Start(), 0);
    ddt::LoseVideoMemorySurfaces();
    // While the screen is locked, the restore still returns 0 but leaves the primary lost.
    DrawState.ScreenLocked = 1;
    EXPECT_EQ(RestoreLostOutputSurfaces(), 0);
    EXPECT_EQ(OutputSurfaceSet.Primary->IsLost(), plat::DDERR_SURFACELOST);
    DrawState.ScreenLocked = 0;
    // Once unlocked, the restore works in place: the same Primary, Back and ZBuffer pointers
    // answer DD_OK.
    EXPECT_EQ(RestoreLostOutputSurfaces(), 0);
    EXPECT_EQ(OutputSurfaceSet.Primary->IsLost(), plat::DD_OK);
    EXPECT_EQ(OutputSurfaceSet.Back->IsLost(), plat::DD_OK);
    EXPECT_EQ(OutputSurfaceSet.ZBuffer->IsLost(), plat::DD_OK);
}

}  // namespace

namespace {

// Deactivation in GDI output releases the object; shut-down then meets none.
TEST_F(ScreenTest, ShutdownAfterReleaseInSoftwareRendering) {
    SetSoftwareRenderingRequest(1);
    ASSERT_EQ(Start(), 0);
    // The object is released before End, so End has to handle a null DirectDraw pointer and must
    // still leave no live object or allocation.
    ASSERT_EQ(ReleaseDirectDrawObject(), 0);
    EXPECT_EQ(DirectDrawState.DirectDraw, nullptr);
    End();
    EXPECT_EQ(ddt::GetCounters().liveObjects, 0);
    EXPECT_EQ(SystemState.AllocCount, 0);
}

// A graphic whose pieces cannot be made gives its record back at once.
TEST_F(ScreenTest, FailedBlankGraphKeepsNoRecord) {
    ASSERT_EQ(Start(), 0);
    // The graph count and allocation count are taken before the failure so the failed creation can
    // be checked to add neither.
    const int32_t count = GraphTable.Count;
    const int32_t blocks = SystemState.AllocCount;
    // 1000 makes every surface creation fail during this creation; the faults are cleared before
    // the next one.
    plat::testing::InjectFault("CreateSurface", 1000);
    TakeLog();
    EXPECT_EQ(CreateBlankGraph(64, 64, 0, 0, 0), -1);
    plat::testing::ClearFaults();
    EXPECT_NE(TakeLog().find("グラフィックの作成に失敗しました"), std::string::npos);
    EXPECT_EQ(GraphTable.Count, count);
    EXPECT_EQ(SystemState.AllocCount, blocks);
    // A later creation succeeds with a positive handle, so the failure left the graph table
    // usable.
    const HandleValue ok = CreateBlankGraph(64, 64, 0, 0, 0);
    EXPECT_GT(ok, 0);
    EXPECT_EQ(ReleaseGraph(ok, 0), 0);
}

}  // namespace
