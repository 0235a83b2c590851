// The software front screen and the window: a partial update shows the right
// rows, and reading the window back gives what it shows.
#include <gtest/gtest.h>

#include <string>

#include "core/bytes.h"
#include "core/system_state.h"
#include "graphics/screen/draw_target.h"
#include "graphics/screen/output_surfaces.h"
#include "platform/user/user.h"
#include "tests/graphics/screen/screen2_fixture.h"

namespace {

using screen2_test::Output;
using screen2_test::ScreenFixture;
using screen2_test::ScreenOptions;

plat::LRESULT Proc(plat::HWND h, plat::UINT m, plat::WPARAM w, plat::LPARAM l) {
    // Passes every message to DefWindowProcA.
    return plat::DefWindowProcA(h, m, w, l);
}

class FrontWindowTest : public ::testing::Test {
  protected:
    // Software output with a 64x48 popup registered as SystemState.MainWindow, which gives the
    // front-screen updates a window to draw into.
    void SetUp() override {
        ScreenOptions o;
        o.output = Output::Soft;
        ASSERT_TRUE(screen.Start(o));
        plat::WNDCLASSA wc{};
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = "Screen2FrontWindow";
        plat::RegisterClassA(&wc);
        window = plat::CreateWindowExA(0, "Screen2FrontWindow", "w", plat::WS_POPUP, 0, 0, 64, 48, nullptr, nullptr,
                                       nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        SystemState.MainWindow = window;
    }
    void TearDown() override {
        // MainWindow is cleared before the window is destroyed, so nothing reaches a dead handle
        // through it.
        SystemState.MainWindow = nullptr;
        if (window != nullptr) plat::DestroyWindow(window);
        plat::UnregisterClassA("Screen2FrontWindow", nullptr);
        screen.Stop();
    }
    void PaintFront(uint16_t (*f)(int, int)) {
        MEMIMG& m = OutputSurfaceSet.FrontMemImg;
        for (int y = 0; y < m.Height; ++y)
            for (int x = 0; x < m.Width; ++x) {
                const uint16_t v = f(x, y);
                // Pixels are 2 bytes each, at y*Pitch + x*2. The intptr_t cast keeps the row
                // offset in pointer width.
                CopyBytes(m.Pixels + static_cast<intptr_t>(y) * m.Pitch + x * 2, &v, 2);
            }
    }
    uint16_t FrontAt(int x, int y) {
        const MEMIMG& m = OutputSurfaceSet.FrontMemImg;
        uint16_t v;
        CopyBytes(&v, m.Pixels + static_cast<intptr_t>(y) * m.Pitch + x * 2, 2);
        return v;
    }
    void ReadWindowBack() {
        // Marks the front MEMIMG stale so that ReloadFrontMemImg reads the window into it. The
        // reload must clear the flag.
        OutputSurfaceSet.FrontMemImgStale = 1;
        EXPECT_EQ(ReloadFrontMemImg(), 0);
        EXPECT_EQ(OutputSurfaceSet.FrontMemImgStale, 0);
    }
    ScreenFixture screen;
    plat::HWND window = nullptr;
};

uint16_t Grey(int, int) {
    return 0x8410;
}
uint16_t Pattern(int x, int y) {
    return static_cast<uint16_t>(((x * 2) << 11) | ((y * 1) << 5) | (x + y) % 32);
}
uint16_t Zero(int, int) {
    return 0;
}

// Grey is shown everywhere, then Pattern only inside {10,20,30,40}. The front is then zeroed, so
// anything read back can only come from the window: Pattern inside the rectangle and Grey outside.
TEST_F(FrontWindowTest, PartialUpdateShowsTheRectangleRowForRow) {
    PaintFront(Grey);
    const plat::RECT all{0, 0, 64, 48};
    UpdateWindowFromFrontMemImg(&all);
    PaintFront(Pattern);
    const plat::RECT part{10, 20, 30, 40};
    UpdateWindowFromFrontMemImg(&part);
    PaintFront(Zero);
    ReadWindowBack();
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool inside = x >= 10 && x < 30 && y >= 20 && y < 40;
            ASSERT_EQ(FrontAt(x, y), inside ? Pattern(x, y) : Grey(x, y)) << x << "," << y;
        }
}

TEST_F(FrontWindowTest, UnlockingTheFrontScreenShowsIt) {
    PaintFront(Grey);
    int32_t pitch = 0;
    void* px = nullptr;
    // The lock hands out the front MEMIMG pixels themselves.
    ASSERT_EQ(LockScreenPixels(FrontScreen, &pitch, &px, nullptr), 0);
    ASSERT_EQ(px, OutputSurfaceSet.FrontMemImg.Pixels);
    PaintFront(Pattern);
    // The unlock pushes the whole front screen to the window, which is why both (5,7) and the far
    // corner (63,47) read back as Pattern.
    EXPECT_EQ(UnlockScreenPixels(FrontScreen), 0);
    PaintFront(Zero);
    ReadWindowBack();
    EXPECT_EQ(FrontAt(5, 7), Pattern(5, 7));
    EXPECT_EQ(FrontAt(63, 47), Pattern(63, 47));
    // A stale front screen is read back before a lock hands it out.
    PaintFront(Zero);
    OutputSurfaceSet.FrontMemImgStale = 1;
    // The stale flag makes the lock reload from the window, so the zeroed pixels show Pattern
    // again.
    ASSERT_EQ(LockScreenPixels(FrontScreen, &pitch, &px, nullptr), 0);
    EXPECT_EQ(FrontAt(5, 7), Pattern(5, 7));
    UnlockScreenPixels(FrontScreen);
}

}  // namespace
