// The mask screen: its buffers, the enable switch and the bracket that keys
// closed pixels out of a draw (software rendering).
#include <gtest/gtest.h>

#include <cstring>

#include "draw_front_test_env.h"
#include "graphics/draw/draw_front.h"
#include "graphics/draw/mask_screen.h"
#include "graphics/image/pixel_format.h"
#include "graphics/model/draw_state.h"
#include "graphics/screen/draw_state_setters.h"
#include "graphics/screen/draw_target.h"
#include "graphics/screen/screen_mode.h"

using namespace drawtest;

namespace {

// The checks assume a 640 x 480 screen: full-screen mask fills and back-screen reads index rows by
// ScreenW and count ScreenH rows.
constexpr int32_t ScreenW = 640, ScreenH = 480;
constexpr uint32_t Background = 0x102030;

// Each test starts software output and draws on the back screen filled with Background. TearDown
// ends the library, so mask state set by one test is gone before the next one starts.
class MaskScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(StartDrawLibrary(Output::Software));
        ASSERT_EQ(SelectDrawTargetImpl(BackScreen), 0);
        FillPixels(BackScreen, Background);
        // Read-back pixels come through the screen format, so background comparisons use
        // Quantize(Background) rather than the raw value.
        bg_ = Quantize(Background);
    }
    void TearDown() override { EndDrawLibrary(); }
    // A requested mask with buffer and work copy, masking in force.
    void MakeMask() {
        // Exists is the request flag. CreateMaskScreen makes a buffer without it, but masking only
        // becomes active when it is set and the mask is enabled, as the release test below shows.
        MaskScreen.Exists = 1;
        ASSERT_EQ(CreateMaskScreen(1, 1), 0);
        ASSERT_EQ(SetMaskEnabled(1), 0);
        ASSERT_EQ(DrawState.MaskActive, 1);
    }
    void SetMaskBytes(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t value) {
        // Rows step by the mask pitch, not the screen width. The rectangle is not clipped, so
        // callers keep it inside the screen.
        for (int32_t j = y; j < y + h; ++j) std::memset(MaskScreen.Buffer + j * MaskScreen.Pitch + x, value, w);
    }
    uint32_t bg_ = 0;
};

TEST_F(MaskScreenTest, PitchIsTheWidthRoundedUpToFour) {
    // Pairs of screen width and expected pitch: 641, 642 and 643 all round up to 644, while 640
    // and 644 stay as they are.
    const int32_t widths[][2] = {{640, 640}, {642, 644}, {641, 644}, {643, 644}, {644, 644}};
    for (const auto& w : widths) {
        // Drops the buffer from the previous pass so the create below builds one at the new width.
        ReleaseMaskScreenBuffers();
        const int32_t saved = ScreenModeState.Width;
        ScreenModeState.Width = w[0];
        ASSERT_EQ(CreateMaskScreen(1, 0), 0);
        // The real width is put back at once, so the rest of the test and the library see the
        // started screen.
        ScreenModeState.Width = saved;
        EXPECT_EQ(MaskScreen.Pitch, w[1]) << w[0];
        ASSERT_NE(MaskScreen.Buffer, nullptr);
        // Zero-filled over the whole pitch x height.
        int32_t nonZero = 0;
        for (int32_t i = 0; i < MaskScreen.Pitch * ScreenH; ++i) nonZero += MaskScreen.Buffer[i] != 0;
        EXPECT_EQ(nonZero, 0);
    }
}

TEST_F(MaskScreenTest, EnableWithoutBufferFailsAndChangesNothing) {
    // The fixture never creates a mask buffer, so switching in either direction must fail and
    // leave both flags as they were.
    for (int32_t was : {0, 1}) {
        DrawState.MaskEnabled = was;
        EXPECT_EQ(SetMaskEnabled(1 - was), -1);
        EXPECT_EQ(DrawState.MaskEnabled, was);
        EXPECT_EQ(DrawState.MaskActive, 0);
    }
}

TEST_F(MaskScreenTest, ReleaseAndRecreateWithoutRequestMakeNothing) {
    MaskScreen.Exists = 0;
    ASSERT_EQ(CreateMaskScreen(1, 1), 0);
    ASSERT_EQ(SetMaskEnabled(1), 0);
    EXPECT_EQ(DrawState.MaskActive, 0);  // enabled, but no mask requested
    ASSERT_EQ(ReleaseMaskScreenBuffers(), 0);
    EXPECT_EQ(MaskScreen.Buffer, nullptr);
    EXPECT_EQ(MemImgHasPixels(&MaskScreen.WorkImage), 0);
    // With no request recorded, recreating restores neither the buffer nor the work copy.
    ASSERT_EQ(RecreateMaskScreen(), 0);
    EXPECT_EQ(MaskScreen.Buffer, nullptr);
    EXPECT_EQ(MemImgHasPixels(&MaskScreen.WorkImage), 0);
    EXPECT_EQ(SetMaskEnabled(1), -1);
    // The failed enable leaves the flag set by the earlier successful one.
    EXPECT_EQ(DrawState.MaskEnabled, 1);
}

TEST_F(MaskScreenTest, RecreateAfterReleaseKeepsARequestedMask) {
    MakeMask();
    ASSERT_EQ(ReleaseMaskScreenBuffers(), 0);
    ASSERT_EQ(RecreateMaskScreen(), 0);
    EXPECT_NE(MaskScreen.Buffer, nullptr);
    EXPECT_EQ(MemImgHasPixels(&MaskScreen.WorkImage), 1);
    EXPECT_EQ(DrawState.MaskActive, 1);
    // EndMaskScreen clears the buffer, the request and the active state together, unlike a plain
    // release.
    ASSERT_EQ(EndMaskScreen(), 0);
    EXPECT_EQ(MaskScreen.Buffer, nullptr);
    EXPECT_EQ(MaskScreen.Exists, 0);
    EXPECT_EQ(DrawState.MaskActive, 0);
}

// The bracket around a draw: which pixels of an 8 x 8 picture reach the
// target for each mask content and sense.
TEST_F(MaskScreenTest, OnlyOpenPixelsTakeTheDraw) {
    MakeMask();
    const auto pic = Pattern(8, 8, 30);
    const HandleValue g = MakeGraph(8, 8, pic);
    // A pixel is open when its mask byte is zero in the normal sense, or nonzero in reverse. So
    // All255 with reverse 0 closes everything, and so does AllZeroReverse.
    struct Case {
        const char* name;
        uint8_t fill;       // mask byte over the whole draw
        bool leftHalfOpen;  // else: the fill decides alone
        int32_t reverse;
    } cases[] = {
        {"AllZero", 0, false, 0},  {"AllOne", 1, false, 0},      {"AllZeroReverse", 0, false, 1},
        {"All255", 255, false, 0}, {"LeftHalfOpen", 1, true, 0}, {"LeftHalfOpenReverse", 0, true, 1},
    };
    for (const Case& c : cases) {
        // Refilled for each case so pixels from the previous case cannot pass as this one's.
        FillPixels(BackScreen, Background);
        MaskScreen.Reverse = c.reverse;
        SetMaskBytes(0, 0, ScreenW, ScreenH, c.fill);
        // The left half gets the byte that opens a pixel in this sense.
        if (c.leftHalfOpen) SetMaskBytes(100, 50, 4, 8, c.reverse ? 1 : 0);
        ASSERT_EQ(PutGraphImpl(100, 50, g, 0), 0) << c.name;
        const auto screen = ReadPixels(BackScreen);
        // Of the cases without a split, only AllZero is fully open. The split cases open exactly
        // picture columns 0 to 3.
        const bool allOpen = !c.leftHalfOpen && ((c.reverse == 0) == (c.fill == 0));
        for (int32_t y = 0; y < 8; ++y) {
            for (int32_t x = 0; x < 8; ++x) {
                const bool open = allOpen || (c.leftHalfOpen && x < 4);
                EXPECT_EQ(screen[static_cast<size_t>((50 + y) * ScreenW + 100 + x)],
                          open ? Quantize(pic[y * 8 + x]) : bg_)
                    << c.name << " " << x << "," << y;
            }
        }
        // The bracket must not spill past the 8 x 8 block at (100, 50).
        EXPECT_EQ(ChangedOutside(screen, ScreenW, 100, 50, 8, 8, bg_), 0) << c.name;
    }
}

TEST_F(MaskScreenTest, PixelsOfTheKeyColourNeverReachTheTarget) {
    MakeMask();
    const uint32_t keyRgb = 0xF80000;
    // The key is built in the work image's own format. The freshly created mask is zero-filled, so
    // every pixel is open and only the key decides.
    MaskScreen.KeyColor = MakeColorValue(GetMemImgFormatDesc(MaskScreen.WorkImage.Kind, 0, 0), 0xF8, 0, 0, 255);
    const HandleValue g = MakeGraph(2, 1, {keyRgb, 0x00F800});
    ASSERT_EQ(PutGraphImpl(10, 10, g, 0), 0);
    EXPECT_EQ(ReadPixel(BackScreen, 10, 10), bg_);
    // The green pixel beside it still draws, so only the pixel whose colour equals the key is left
    // out.
    EXPECT_EQ(ReadPixel(BackScreen, 11, 10), Quantize(0x00F800));
}

TEST_F(MaskScreenTest, DrawsAtTheScreensEdgesStayInsideTheMask) {
    MakeMask();
    SetMaskBytes(0, 0, ScreenW, ScreenH, 0);
    const auto pic = Pattern(5, 3, 31);
    const HandleValue g = MakeGraph(5, 3, pic);
    // Bottom-right corner, partly outside: the bracket reads mask bytes only
    // inside the screen (the sanitizer build checks the reads).
    ASSERT_EQ(PutGraphImpl(ScreenW - 5, ScreenH - 2, g, 0), 0);
    // Drawn at (-3, -1), the top-left screen pixel is picture pixel (3, 1).
    ASSERT_EQ(PutGraphImpl(-3, -1, g, 0), 0);
    const auto screen = ReadPixels(BackScreen);
    EXPECT_EQ(screen[static_cast<size_t>((ScreenH - 1) * ScreenW + ScreenW - 1)], Quantize(pic[1 * 5 + 4]));
    EXPECT_EQ(screen[0], Quantize(pic[1 * 5 + 3]));
}

// With DirectDraw output the work copy is a surface: the bracket copies the
// target in, keys out the closed pixels and copies back by colour-keyed blit.
TEST(MaskScreenSurfaceTest, BracketOnSurfacesKeysOutClosedPixels) {
    // A plain TEST without the fixture, so the library is started and ended here in DirectDraw
    // output.
    ASSERT_TRUE(StartDrawLibrary(Output::DirectDraw565));
    ASSERT_EQ(SelectDrawTargetImpl(BackScreen), 0);
    FillPixels(BackScreen, Background);
    const uint32_t bg = Quantize(Background);
    MaskScreen.Exists = 1;
    ASSERT_EQ(CreateMaskScreen(1, 1), 0);
    // Under DirectDraw the work copy must be a surface, not the image the software fixture uses.
    ASSERT_NE(MaskScreen.WorkSurface, nullptr);
    ASSERT_EQ(SetMaskEnabled(1), 0);
    // Columns 100..103 open, 104..107 closed.
    for (int32_t y = 50; y < 58; ++y) {
        // Byte 1 closes a pixel in the normal sense.
        for (int32_t x = 104; x < 108; ++x) MaskScreen.Buffer[y * MaskScreen.Pitch + x] = 1;
    }
    // Rectangles are left, top, right, bottom, with right and bottom exclusive, giving an 8 x 8
    // block.
    ASSERT_EQ(BeginMaskDraw(100, 50, 108, 58, DrawTargetState.Surface, nullptr), 0);
    // The draw lands in the work copy.
    const uint32_t drawn = MakeColorValue(GetScreenPixelFormat(), 0xF8, 0xF8, 0x08, 255);
    plat::RECT r{100, 50, 108, 58};
    plat::DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    ASSERT_EQ(MaskScreen.WorkSurface->Lock(&r, &desc, plat::DDLOCK_WAIT, nullptr), 0);
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 8; ++x) {
            // Rows advance by the lock's lPitch, which can be wider than the 8 pixels written.
            reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(desc.lpSurface) + y * desc.lPitch)[x] =
                static_cast<uint16_t>(drawn);
        }
    }
    // Unlocked before EndMaskDraw copies the work surface back.
    MaskScreen.WorkSurface->Unlock(&r);
    ASSERT_EQ(EndMaskDraw(100, 50, 108, 58, DrawTargetState.Surface, nullptr), 0);
    SetMaskEnabled(0);
    const auto screen = ReadPixels(BackScreen);
    for (int32_t y = 50; y < 58; ++y) {
        for (int32_t x = 100; x < 108; ++x) {
            // Open columns show the drawn yellow as the screen quantizes it, and closed columns
            // keep the background.
            EXPECT_EQ(screen[static_cast<size_t>(y * ScreenW + x)], x < 104 ? Quantize(0xF8F808) : bg) << x << "," << y;
        }
    }
    EXPECT_EQ(ChangedOutside(screen, ScreenW, 100, 50, 8, 8, bg), 0);
    EndDrawLibrary();
}

}  // namespace
