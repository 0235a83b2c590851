// The library started through its one registration point, as the game does:
// every subsystem reached from start-up, frames drawn and shown, a clean end;
// and the stand-in libraries answering as one machine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/library_lock.h"
#include "core/system/subsystems.h"
#include "core/system_state.h"
#include "file/archive_table.h"
#include "graphics/blend/blend_tables.h"
#include "graphics/blend/shapes_2d.h"
#include "graphics/draw/draw_front.h"
#include "graphics/image/screen_color.h"
#include "graphics/model/draw_state.h"
#include "graphics/model/graph_data.h"
#include "graphics/screen/draw_state_setters.h"
#include "graphics/screen/present_frame.h"
#include "input/keyboard_state.h"
#include "platform/ddraw/ddraw_testing.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_controls.h"
#include "platform/present/present.h"
#include "platform/testing/config.h"
#include "platform/testing/testing.h"
#include "platform/user/user.h"
#include "platform/user/user_controls.h"
#include "screen_fixture.h"

namespace {

// The log without the line of a refused Direct3D object.
std::string WithoutDirect3DRefusal(std::string log) {
    const std::string refusal = "Direct3Dオブジェクトの作成に失敗しました";
    for (size_t at = log.find(refusal); at != std::string::npos; at = log.find(refusal)) log.erase(at, refusal.size());
    return log;
}

// The screen fixture starts the library through the public StartLibrary,
// which registers every subsystem.
class LibraryWiringTest : public kztest::ScreenTest {
  protected:
    std::string ReadLogFile() {
        std::ifstream in(dir_ + "/Log.txt", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(LibraryWiringTest, StartsPresentsTheClearedBackScreenAndEndsClean) {
    ASSERT_EQ(Start(), 0);
    // Start-up reached the file layer: the archive manager took the working
    // directory as the only place archives are looked for.
    EXPECT_GT(GetArchiveManager()->probeRootLength, 0);
    ASSERT_EQ(SelectDrawTargetImpl(BackScreen), 0);
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(ClearTargetScreenImpl(), 0);
        EXPECT_EQ(PresentFrame(), 0);
    }
    EXPECT_TRUE(CaptureIsUniform(0xFF00FF, 640, 480));  // the fixture's background colour
    End();

    const std::string log = ReadLogFile();
    // The stand-in offers no Direct3D unless a profile is chosen, and the
    // library logs that refusal; any other failure is one too many.
    EXPECT_EQ(WithoutDirect3DRefusal(log).find("失敗"), std::string::npos) << "a failure was logged";
    EXPECT_EQ(log.find("エラー"), std::string::npos) << "an error was logged";
    EXPECT_NE(log.find("Alloc num:0\r\n"), std::string::npos) << "tracked blocks left alive";
}

TEST_F(LibraryWiringTest, BlendEngineShapesReachTheDirectDrawBackScreen) {
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(SelectDrawTargetImpl(BackScreen), 0);
    ASSERT_EQ(ClearTargetScreenImpl(), 0);
    ASSERT_EQ(FillRectangle2D(10, 10, 20, 20, ScreenColorFromRGB(255, 255, 255)), 0);
    ASSERT_EQ(DrawLineSegment2D(100, 50, 200, 50, ScreenColorFromRGB(255, 255, 255)), 0);
    ASSERT_EQ(PresentFrame(), 0);
    struct Probe {
        int32_t x, y;
        uint32_t rgb;
    };
    const Probe probes[] = {
        {10, 10, 0xFFFFFF},  {19, 19, 0xFFFFFF},  {15, 15, 0xFFFFFF},  // inside the fill
        {9, 10, 0xFF00FF},   {20, 15, 0xFF00FF},  {15, 20, 0xFF00FF},  // just outside it
        {150, 50, 0xFFFFFF}, {150, 51, 0xFF00FF},                      // on and under the line
    };
    for (const Probe& p : probes) EXPECT_EQ(CapturedPixel(p.x, p.y), p.rgb) << "at " << p.x << "," << p.y;
}

TEST_F(LibraryWiringTest, BlitsFollowTheProcessorMmxFlag) {
    for (int mmx : {1, 0}) {
        plat::testing::SetMmxOverride(mmx);
        SetBlendMMXUsable(1 - mmx);  // a stale value start-up must replace
        ASSERT_EQ(Start(), 0);
        EXPECT_EQ(SystemState.MMXUsable, mmx);
        EXPECT_EQ(GetBlendMMXUsable(), mmx);
        End();
        ResetGraphicsState();
    }
}

// Graphics start-up writes the draw defaults itself; the draw state's own
// reset must give the same picture of them (both are used after a re-init).
TEST_F(LibraryWiringTest, GraphicsStartUpLeavesTheDrawStateDefaults) {
    ASSERT_EQ(Start(), 0);
    const DrawStateBlock started = DrawState;
    ResetDrawStateDefaults();
    const DrawStateBlock reset = DrawState;
    DrawState = started;
    struct Field {
        const char* name;
        int64_t (*get)(const DrawStateBlock&);
    };
    const Field fields[] = {
        {"DrawTarget", [](const DrawStateBlock& d) -> int64_t { return d.DrawTarget; }},
        {"DrawArea.right", [](const DrawStateBlock& d) -> int64_t { return d.DrawArea.right; }},
        {"DrawArea.bottom", [](const DrawStateBlock& d) -> int64_t { return d.DrawArea.bottom; }},
        {"DrawAreaF[2]", [](const DrawStateBlock& d) -> int64_t { return static_cast<int64_t>(d.DrawAreaF[2]); }},
        {"DrawScreenSize[0]", [](const DrawStateBlock& d) -> int64_t { return d.DrawScreenSize[0]; }},
        {"DrawScreenSize[1]", [](const DrawStateBlock& d) -> int64_t { return d.DrawScreenSize[1]; }},
        {"ZCompareMode", [](const DrawStateBlock& d) -> int64_t { return d.ZCompareMode; }},
        {"DrawZ*10", [](const DrawStateBlock& d) -> int64_t { return static_cast<int64_t>(d.DrawZ * 10.0f + 0.5f); }},
        {"BlendMode", [](const DrawStateBlock& d) -> int64_t { return d.BlendMode; }},
        {"BlendGraph", [](const DrawStateBlock& d) -> int64_t { return d.BlendGraph; }},
        {"DrawBright", [](const DrawStateBlock& d) -> int64_t { return d.DrawBright; }},
        {"MaskEnabled", [](const DrawStateBlock& d) -> int64_t { return d.MaskEnabled; }},
        {"ScreenLocked", [](const DrawStateBlock& d) -> int64_t { return d.ScreenLocked; }},
    };
    for (const Field& f : fields) EXPECT_EQ(f.get(started), f.get(reset)) << f.name;
}

// With every subsystem registered the input script's frames are presented
// pictures: a key scripted for frames 2 to 3 after start-up is down exactly
// while those frames are on screen, through the key queries the game uses.
TEST_F(LibraryWiringTest, ScriptedKeysFollowThePresentedFrames) {
    SystemState.NoInput = 0;
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(SelectDrawTargetImpl(BackScreen), 0);
    ASSERT_EQ(PresentFrame(), 0);  // frames count from a present made after start-up
    const uint64_t base = plat::testing::ScriptFrame();
    plat::testing::ScriptKey(base + 2, 0x39, true);
    plat::testing::ScriptKey(base + 4, 0x39, false);
    std::string seen;
    for (int frame = 0; frame < 6; ++frame) {
        char keys[256];
        ASSERT_EQ(GetAllKeyStatesImpl(keys), 0);
        seen += CheckKeyDownImpl(0x39) ? (keys[0x39] ? 'D' : '?') : (keys[0x39] ? '?' : '.');
        ASSERT_EQ(ClearTargetScreenImpl(), 0);
        ASSERT_EQ(PresentFrame(), 0);
        ASSERT_EQ(plat::testing::ScriptFrame(), base + frame + 1u);
        plat::Sleep(16);  // a frame's time, so every frame polls the keyboard afresh
    }
    EXPECT_EQ(seen, "..DD..");
}

// The simulated display is the desktop: window metrics and device caps
// report it whatever the machine's own screen is.
TEST(StandInAgreement, DesktopMetricsFollowTheSimulatedDisplay) {
    plat::testing::ResetTestControls();
    struct Mode {
        int32_t width, height, bits;
    };
    const Mode modes[] = {{800, 600, 16}, {1280, 1024, 32}, {1024, 768, 24}, {1024, 768, 32}};
    for (const Mode& m : modes) {
        plat::ddraw_testing::SetDesktopMode(m.width, m.height, m.bits);
        plat::HDC desktop = plat::GetDC(nullptr);
        EXPECT_EQ(plat::GetSystemMetrics(plat::SM_CXSCREEN), m.width);
        EXPECT_EQ(plat::GetSystemMetrics(plat::SM_CYSCREEN), m.height);
        EXPECT_EQ(plat::GetDeviceCaps(desktop, plat::HORZRES), m.width);
        EXPECT_EQ(plat::GetDeviceCaps(desktop, plat::VERTRES), m.height);
        EXPECT_EQ(plat::GetDeviceCaps(desktop, plat::BITSPIXEL), m.bits);
        plat::ReleaseDC(nullptr, desktop);
    }
    plat::testing::ResetTestControls();
}

// With a real window the SDL back end knows another desktop (the dummy
// driver's, or the X server's at 24 bits); the library must still see the
// simulated one. The child starts afresh, so it can choose the SDL back end.
TEST(StandInAgreement, SdlBackEndKeepsTheSimulatedDesktop) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("KZ_BACKEND", "sdl", 1);
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            plat::WNDCLASSA wc = {};
            wc.lpfnWndProc = plat::DefWindowProcA;
            wc.lpszClassName = "KzWiringDesktop";
            if (plat::RegisterClassA(&wc) == 0) std::_Exit(2);
            plat::HWND w = plat::CreateWindowExA(0, "KzWiringDesktop", "t", plat::WS_POPUP, 0, 0, 64, 64, nullptr,
                                                 nullptr, nullptr, nullptr);
            if (w == nullptr || plat::GetSdlWindow(w) == nullptr) std::_Exit(3);
            plat::ddraw_testing::SetDesktopMode(800, 600, 16);
            plat::HDC desktop = plat::GetDC(nullptr);
            const bool agree = plat::GetSystemMetrics(plat::SM_CXSCREEN) == 800 &&
                               plat::GetSystemMetrics(plat::SM_CYSCREEN) == 600 &&
                               plat::GetDeviceCaps(desktop, plat::BITSPIXEL) == 16;
            plat::DestroyWindow(w);
            std::_Exit(agree ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(StandInAgreement, WindowCallsHandGdiObjectsAndRefreshToTheGdi) {
    plat::testing::ResetTestControls();
    plat::ddraw_testing::SetRaster(75, 45);
    plat::HDC desktop = plat::GetDC(nullptr);
    EXPECT_EQ(plat::GetDeviceCaps(desktop, plat::VREFRESH), 75);

    plat::BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(plat::BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 8;
    info.bmiHeader.biHeight = -8;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    const int32_t before = plat::GetGdiCounters().bitmaps;
    plat::HBITMAP section = plat::CreateDIBSection(desktop, &info, 0, &bits, nullptr, 0);
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(plat::GetGdiCounters().bitmaps, before + 1);
    EXPECT_TRUE(plat::DeleteObject(section));  // the window layer does not know bitmaps
    EXPECT_EQ(plat::GetGdiCounters().bitmaps, before);
    EXPECT_FALSE(plat::DeleteObject(section));  // already gone
    // The window layer's own objects are still its own.
    plat::HBRUSH brush = plat::CreateSolidBrush(0x123456);
    EXPECT_TRUE(plat::DeleteObject(brush));
    plat::ReleaseDC(nullptr, desktop);
    plat::testing::ResetTestControls();
}

}  // namespace
