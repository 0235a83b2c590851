/*
 * Base gtest fixture for the screen tests: each test runs in its own temporary working directory,
 * on the virtual clock, with every library subsystem registered and the log captured through the
 * debug output. SetUp prepares the system settings that StartLibrary reads; Start starts the
 * library and holds the library lock, End releases it and ends the library, and TearDown calls End
 * before checking that no DirectDraw object is left. TearDown then returns the directory, graphics
 * state and shared settings to load-time values for other suites. The capture helpers read the
 * last presented frame as 0x00RRGGBB values.
 */
#include "screen_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "api/library_registration.h"
#include "api/public_api.h"
#include "core/library_lock.h"
#include "core/numbers.h"
#include "core/system/subsystems.h"
#include "graphics/draw/graphics_reset.h"
#include "graphics/model/draw_state.h"
#include "graphics/model/graph_data.h"
#include "graphics/screen/ddraw_device.h"
#include "graphics/screen/output_surfaces.h"
#include "graphics/screen/present_frame.h"
#include "graphics/screen/screen_mode.h"
#include "platform/ddraw/ddraw_testing.h"
#include "platform/present/present.h"
#include "platform/testing/testing.h"
#include "platform/user/user.h"
#include "platform/user/user_controls.h"

namespace kztest {

void ScreenTest::SetUp() {
    plat::testing::ResetTestControls();
    plat::testing::UseVirtualClock();
    char dir[] = "/tmp/kzscreenXXXXXX";
    // mkdtemp replaces the XXXXXX in place, so dir holds the real path afterwards.
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    ASSERT_NE(getcwd(oldDir_, sizeof oldDir_), nullptr);
    ASSERT_EQ(chdir(dir), 0);
    plat::SetInstanceLockDirectory(dir);
    // The log goes to this directory (the start directory in drive form).
    FormatStringN(SystemState.StartDirectory, sizeof SystemState.StartDirectory, "C:%s", dir);
    FormatStringN(SystemState.LogFileName, sizeof SystemState.LogFileName, "Log.txt");
    SystemState.NoLogFile = 0;
    SystemState.UserWindowFlag = 0;
    SystemState.LogLineContinues = 0;
    SystemState.WindowModeFlag = 0;
    SystemState.NoWindow = 0;
    SystemState.NoSound = 1;
    SystemState.NoInput = 1;
    SystemState.WindowText[0] = '\0';
    SystemState.WindowClassName[0] = '\0';
    SystemState.EndFlag = 0;
    SystemState.MainWindow = nullptr;
    SystemState.WindowSizeRate = 0.0;
    // The background is set to 255, 0, 255, so tests can tell background pixels apart from pixels
    // that were drawn.
    SystemState.BackgroundColorSet = 1;
    SystemState.BackgroundRed = 255;
    SystemState.BackgroundGreen = 0;
    SystemState.BackgroundBlue = 255;
    ResetGraphicsState();
    // Cleared before registering, so only what RegisterLibrarySubsystems adds is present.
    Subsystems = AbsentSubsystems;
    RegisterLibrarySubsystems();
    plat::testing::StartDebugCapture();
}

void ScreenTest::TearDown() {
    // The library must be ended before the object count is checked, and before the directory it
    // logs into is removed.
    End();
    EXPECT_EQ(plat::ddraw_testing::GetCounters().liveObjects, 0) << "DirectDraw objects left alive";
    plat::testing::StopDebugCapture();
    // The old working directory is restored first, so the temporary directory is no longer the
    // current one when it is deleted.
    ASSERT_EQ(chdir(oldDir_), 0);
    plat::SetInstanceLockDirectory(nullptr);
    std::string cleanup = "rm -rf " + dir_;
    (void)!std::system(cleanup.c_str());
    Subsystems = AbsentSubsystems;
    ResetGraphicsState();
    plat::testing::ResetTestControls();
    // Settings other suites in this program read: back to program load.
    SystemState.BackgroundColorSet = 0;
    SystemState.BackgroundRed = SystemState.BackgroundGreen = SystemState.BackgroundBlue = 0;
    SystemState.WindowSizeRate = 0.0;
    SystemState.WindowModeFlag = 0;
    SystemState.NoSound = SystemState.NoInput = 0;
    SystemState.StartDirectory[0] = '\0';
}

int ScreenTest::Start(int windowMode) {
    SystemState.WindowModeFlag = windowMode;
    const int r = kzpub::StartLibrary();
    // Only a successful start is recorded, so End does nothing after a failed start.
    started_ = (r == 0);
    // The tests call the library's inner routines directly: hold the lock as a
    // public function would, so the message thread's passes wait meanwhile.
    if (started_) LockLibrary();
    return r;
}

void ScreenTest::End() {
    if (!started_) return;
    // Unlocks before EndLibrary, reversing the order Start used.
    UnlockLibrary();
    kzpub::EndLibrary();
    started_ = false;
}

std::string ScreenTest::TakeLog() {
    return plat::testing::TakeDebugCapture();
}

uint32_t ScreenTest::CapturedPixel(int32_t x, int32_t y) {
    // Sized for a 640 x 480 frame. A failed capture or any other width returns bit 31, which no
    // masked pixel can have.
    std::vector<uint32_t> pixels(640 * 480);
    int32_t w = 0, h = 0;
    if (plat::GetCapturedFrame(pixels.data(), static_cast<int64_t>(pixels.size()), &w, &h) != 0 || w != 640)
        return 1u << 31;
    // Keeps the low 24 bits, which drops whatever the capture stores in the top byte.
    return pixels[static_cast<size_t>(y) * w + x] & 0xFFFFFF;
}

::testing::AssertionResult ScreenTest::CaptureIsUniform(uint32_t rgb, int32_t width, int32_t height) {
    // The buffer holds exactly width by height pixels, so a larger frame would show up as a failed
    // capture or a size mismatch.
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    int32_t w = 0, h = 0;
    if (plat::GetCapturedFrame(pixels.data(), static_cast<int64_t>(pixels.size()), &w, &h) != 0)
        return ::testing::AssertionFailure() << "no frame captured (" << w << " x " << h << ")";
    if (w != width || h != height) return ::testing::AssertionFailure() << "frame is " << w << " x " << h;
    for (size_t i = 0; i < pixels.size(); ++i) {
        if ((pixels[i] & 0xFFFFFF) != rgb)
            return ::testing::AssertionFailure() << "pixel " << i << " is " << std::hex << pixels[i];
    }
    return ::testing::AssertionSuccess();
}

}  // namespace kztest
