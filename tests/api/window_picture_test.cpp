// The window's shape from a picture and the picture shown while the window is
// inactive, with the whole library behind them, seen through the window
// stand-in: the region the window holds and the frames presented.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/library_lock.h"
#include "core/system/main_window.h"
#include "core/system/subsystems.h"
#include "core/system_state.h"
#include "graphics/draw/draw_front.h"
#include "graphics/image/screen_color.h"
#include "graphics/manager/graph_handles.h"
#include "graphics/model/draw_state.h"
#include "graphics/screen/draw_state_setters.h"
#include "graphics/screen/draw_target.h"
#include "graphics/screen/present_frame.h"
#include "platform/present/present.h"
#include "platform/user/user.h"
#include "platform/user/user_controls.h"
#include "public/public_fixture.h"
#include "screen_fixture.h"

namespace {

using kzpublic::Blue;
using kzpublic::Green;
using kzpublic::Red;
using kzpublic::WriteBmp24;

class WindowPictureTest : public kztest::ScreenTest {
  protected:
    // Whether (x, y) lies in the region the main window holds.
    bool InWindowShape(int32_t x, int32_t y) {
        std::vector<plat::RECT> rects;
        if (!plat::GetRegionRects(plat::GetWindowRegion(SystemState.MainWindow), &rects)) return false;
        for (const plat::RECT& r : rects)
            if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
        return false;
    }

    void SetActive(bool active) {
        plat::SendMessageA(SystemState.MainWindow, plat::WM_ACTIVATE, active ? plat::WA_ACTIVE : plat::WA_INACTIVE, 0);
    }
};

// Rows of '#' (kept) and '.' (black, cut out), top row first.
const char* const ShapeRows[] = {
    "..####..",
    "........",
    "##....##",
    "########",
};

TEST_F(WindowPictureTest, ShapeKeepsEveryPixelThatIsNotBlack) {
    WriteBmp24("shape.bmp", 8, 4, [](int32_t x, int32_t y) {
        // Red alone is not black: only all-zero pixels are cut.
        return ShapeRows[y][x] == '#' ? (x % 2 ? Red : 0x000001u) : 0u;
    });
    ASSERT_EQ(Start(1), 0);
    ASSERT_EQ(plat::GetWindowRegion(SystemState.MainWindow), nullptr);
    ASSERT_EQ(SetWindowShapeFromImage("shape.bmp"), 0);
    ASSERT_NE(plat::GetWindowRegion(SystemState.MainWindow), nullptr);
    EXPECT_EQ(plat::GetWindowRegion(SystemState.MainWindow), SystemState.WindowRegion);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 10; ++x) {
            const bool kept = y < 4 && x < 8 && ShapeRows[y][x] == '#';
            EXPECT_EQ(InWindowShape(x, y), kept) << x << "," << y;
        }

    // A picture that cannot be loaded leaves the shape as it was.
    const plat::HRGN before = plat::GetWindowRegion(SystemState.MainWindow);
    EXPECT_EQ(SetWindowShapeFromImage("none.bmp"), -1);
    EXPECT_EQ(plat::GetWindowRegion(SystemState.MainWindow), before);
    EXPECT_TRUE(InWindowShape(2, 0));

    EXPECT_EQ(SetWindowShapeFromImage(nullptr), 0);
    EXPECT_EQ(plat::GetWindowRegion(SystemState.MainWindow), nullptr);
    EXPECT_EQ(SystemState.WindowRegion, nullptr);

    // A shape still set at the end goes with the window.
    ASSERT_EQ(SetWindowShapeFromImage("shape.bmp"), 0);
    End();
    EXPECT_EQ(SystemState.WindowRegion, nullptr);
}

TEST_F(WindowPictureTest, InactiveWindowShowsThePictureAndKeepsTheBackScreen) {
    struct Case {
        const char* what;
        int32_t width, height;
    } cases[] = {{"screen-sized picture", 640, 480}, {"smaller picture, stretched", 64, 48}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBmp24("inactive.bmp", c.width, c.height, [&](int32_t x, int32_t) { return x < c.width / 2 ? Red : Blue; });
        ASSERT_EQ(Start(1), 0);
        ASSERT_EQ(SelectDrawTargetImpl(BackScreen), 0);
        ASSERT_EQ(ClearTargetScreenImpl(), 0);
        const uint32_t green = ScreenColorFromRGB(0, 255, 0);
        ASSERT_EQ(PutLineImpl(0, 100, 640, 100, green, 1), 0);
        const int background = GetDrawTargetPixel(5, 5);
        ASSERT_EQ(PresentFrame(), 0);
        EXPECT_EQ(CapturedPixel(300, 100), Green);

        // Without a picture a deactivation shows nothing new.
        SetActive(false);
        EXPECT_EQ(CapturedPixel(300, 100), Green);
        SetActive(true);

        ASSERT_EQ(SetInactiveWindowGraph("inactive.bmp", nullptr, 0), 0);
        ASSERT_EQ(SystemState.InactivePictureSet, 1);
        SetActive(false);
        EXPECT_EQ(CapturedPixel(10, 10), Red);
        EXPECT_EQ(CapturedPixel(300, 100), Red);
        EXPECT_EQ(CapturedPixel(630, 470), Blue);
        EXPECT_EQ(SystemState.AlwaysRunFlag, 0);
        SetActive(true);
        // The scene under the picture is back, and so is the draw target.
        EXPECT_EQ(Subsystems.GetDrawTarget(), BackScreen);
        EXPECT_EQ(GetDrawTargetPixel(300, 100), static_cast<int>(green));
        EXPECT_EQ(GetDrawTargetPixel(5, 5), background);

        // Deleting every graphic takes the picture's graphic too: it is made
        // again from the kept image.
        ASSERT_EQ(DeleteAllGraphsImpl(0), 0);
        ASSERT_EQ(PresentFrame(), 0);
        SetActive(false);
        EXPECT_EQ(CapturedPixel(10, 10), Red);
        SetActive(true);

        // A picture that cannot be read leaves the old one.
        EXPECT_EQ(SetInactiveWindowGraph("none.bmp", nullptr, 0), -1);
        EXPECT_EQ(SystemState.InactivePictureSet, 1);
        End();
        EXPECT_EQ(SystemState.InactivePictureSet, 0);
        EXPECT_NE(TakeLog().find("Alloc num:0"), std::string::npos) << "tracked blocks left alive";
    }
}

TEST_F(WindowPictureTest, InactivePictureFromAMemoryBlock) {
    WriteBmp24("inactive.bmp", 32, 24, [](int32_t, int32_t) { return Blue; });
    FILE* f = std::fopen("inactive.bmp", "rb");
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> bytes(4096);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    ASSERT_EQ(Start(1), 0);
    EXPECT_EQ(SetInactiveWindowGraph(nullptr, nullptr, 0), 0);  // nothing given: nothing set
    EXPECT_EQ(SystemState.InactivePictureSet, 0);
    ASSERT_EQ(SetInactiveWindowGraph(nullptr, bytes.data(), static_cast<int32_t>(bytes.size())), 0);
    SetActive(false);
    EXPECT_EQ(CapturedPixel(320, 240), Blue);
    SetActive(true);
}

}  // namespace
