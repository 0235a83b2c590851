/*
 * Checks the presenter, which keeps a copy of each picture that reaches the screen and can write
 * it out as a PNG. Each fixture test starts from reset test controls, the virtual clock, a running
 * presenter with no present window and no frame dump, and an open DirectDraw object. TearDown
 * releases that object, uninitialises COM and requires that no surface is still alive. Tests draw
 * a known scene, present it by flip, blit, GDI transfer or vertical-blank wait, and compare
 * GetCapturedFrame with the scene as the current display format shows it. Further tests cover the
 * choice between the null and SDL back ends and an optional on-screen demonstration.
 */
#include "platform/present/present.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ddraw/ddraw.h"
#include "platform/ddraw/ddraw_testing.h"
#include "platform/ddraw/display.h"
#include "platform/gdi/gdi.h"
#include "platform/present/present_backend.h"
#include "platform/testing/testing.h"
#include "platform/user/user.h"
#include "platform/user/user_controls.h"
#include "tests/platform/ddraw/ddraw_fixture.h"

namespace plat {
namespace {

// Colour of the test picture at (x, y) as 0x00RRGGBB.
uint32_t Scene(int x, int y) {
    // Each channel is a multiple of the coordinates that wraps at 256. At (40, 10), r = 280 & 0xFF
    // = 24, g = 50 and b = 150, giving 0x183296.
    uint32_t r = (x * 7) & 0xFF, g = (y * 5) & 0xFF, b = ((x + y) * 3) & 0xFF;
    return (r << 16) | (g << 8) | b;
}

// The scene as a display of the given layout shows it.
uint32_t SceneOn(const PixelLayout& l, int x, int y) {
    // Round-trips through the layout, so precision a narrow format drops, such as the low bits in
    // 565, is dropped from the expected value too.
    return PixelToRgb(l, RgbToPixel(l, Scene(x, y)));
}

// The header of a top-down 32-bit DIB.
BITMAPINFO TopDownDib32(int width, int height) {
    // The negative height makes row 0 the top line. 40 is the size of the bitmap info header.
    BITMAPINFO info = {};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    return info;
}

// Reads a PNG into 0x00RRGGBB values, assuming three bytes per pixel in R, G, B order. It returns
// an empty vector if the file does not open or libpng reports an error.
std::vector<uint32_t> ReadPng(const std::string& path, int* w, int* h) {
    std::vector<uint32_t> out;
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) return out;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng jumps back here on a read error. The structures and the file are released before the
    // empty result is returned.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(f);
        return {};
    }
    png_init_io(png, f);
    png_read_info(png, info);
    *w = static_cast<int>(png_get_image_width(png, info));
    *h = static_cast<int>(png_get_image_height(png, info));
    std::vector<png_byte> row(png_get_rowbytes(png, info));
    for (int y = 0; y < *h; ++y) {
        png_read_row(png, row.data(), nullptr);
        for (int x = 0; x < *w; ++x)
            out.push_back((static_cast<uint32_t>(row[3 * x]) << 16) | (static_cast<uint32_t>(row[3 * x + 1]) << 8) |
                          row[3 * x + 2]);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(f);
    return out;
}

class Presenting : public ::testing::Test {
  protected:
    IDirectDraw7* dd = nullptr;
    void SetUp() override {
        testing::ResetTestControls();
        testing::UseVirtualClock();
        StartPresenter();
        SetPresentWindow(nullptr);
        SetFrameDump(0, nullptr);
        test::OpenDirectDraw(&dd);
    }
    void TearDown() override {
        if (dd != nullptr) dd->Release();
        CoUninitialize();
        // Checked after the DirectDraw object and COM are released, so any surface a test did not
        // release shows up as a nonzero count.
        EXPECT_EQ(ddraw_testing::GetCounters().liveSurfaces, 0);
        testing::ResetTestControls();
    }

    // Draws Scene into a locked surface in its own format.
    static void DrawScene(IDirectDrawSurface7* s) {
        DDSURFACEDESC2 d = {};
        d.dwSize = 124;
        ASSERT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr), DD_OK);
        // The layout comes from the locked surface's own format, so the scene is written correctly
        // at 16 or 32 bits per pixel.
        PixelLayout layout = {static_cast<int32_t>(d.ddpfPixelFormat.dwRGBBitCount), d.ddpfPixelFormat.dwRBitMask,
                              d.ddpfPixelFormat.dwGBitMask, d.ddpfPixelFormat.dwBBitMask, nullptr};
        PixelView v = {static_cast<uint8_t*>(d.lpSurface), d.lPitch, static_cast<int32_t>(d.dwWidth),
                       static_cast<int32_t>(d.dwHeight), layout.bitCount / 8};
        for (int y = 0; y < v.height; ++y)
            for (int x = 0; x < v.width; ++x) WritePixel(v, x, y, RgbToPixel(layout, Scene(x, y)));
        ASSERT_EQ(s->Unlock(nullptr), DD_OK);
    }

    // Compares every captured pixel with the scene seen through the current display layout,
    // shifted by the offsets. A size mismatch fails at once. Wrong pixels are counted, so one
    // failure reports them all.
    static void ExpectCapturedScene(int w, int h, int offsetX = 0, int offsetY = 0) {
        std::vector<uint32_t> frame(static_cast<size_t>(w) * h);
        int32_t cw = 0, ch = 0;
        ASSERT_EQ(GetCapturedFrame(frame.data(), static_cast<int64_t>(frame.size()), &cw, &ch), 0);
        ASSERT_EQ(cw, w);
        ASSERT_EQ(ch, h);
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (frame[static_cast<size_t>(y) * w + x] != SceneOn(Display().format.layout, x + offsetX, y + offsetY))
                    ++wrong;
        EXPECT_EQ(wrong, 0);
    }
};

// For 565, 555, 32-bit RGB and 32-bit BGR displays, one flip must add exactly one presented frame
// and capture the scene drawn into the back buffer.
TEST_F(Presenting, FlippedBackBufferIsCapturedInEveryDisplayFormat) {
    struct Case {
        int bits, is555, bgr;
    } cases[] = {{16, 0, 0}, {16, 1, 0}, {32, 0, 0}, {32, 0, 1}};
    // An arbitrary nonzero handle value, which SetCooperativeLevel accepts for exclusive mode
    // here.
    HWND fake = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7000));
    for (const Case& c : cases) {
        ddraw_testing::SetSixteenBitFormat(c.is555);
        ddraw_testing::SetThirtyTwoBitFormat(c.bgr);
        ASSERT_EQ(dd->SetCooperativeLevel(fake, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), DD_OK);
        ASSERT_EQ(dd->SetDisplayMode(640, 480, static_cast<DWORD>(c.bits), 0, 0), DD_OK);
        DDSURFACEDESC2 d = {};
        d.dwSize = 124;
        d.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
        d.dwBackBufferCount = 1;
        d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
        IDirectDrawSurface7* front = nullptr;
        ASSERT_EQ(dd->CreateSurface(&d, &front, nullptr), DD_OK);
        DDSCAPS2 caps = {DDSCAPS_BACKBUFFER, 0, 0, 0};
        IDirectDrawSurface7* back = nullptr;
        ASSERT_EQ(front->GetAttachedSurface(&caps, &back), DD_OK);
        DrawScene(back);
        uint64_t before = GetPresentedFrameCount();
        ASSERT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
        EXPECT_EQ(GetPresentedFrameCount(), before + 1);
        // The next frame drawn into the back buffer is not on screen yet.
        DDBLTFX fx = {};
        fx.dwSize = sizeof(fx);
        fx.dwFillColor = 0;
        ASSERT_EQ(back->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
        ExpectCapturedScene(640, 480);
        back->Release();
        front->Release();
        // Restoring the mode lets the next case set a different format.
        ASSERT_EQ(dd->RestoreDisplayMode(), DD_OK);
    }
}

// In windowed mode the capture is the window's 640x480 client area, not the whole desktop, so the
// blit into that rectangle is captured from its origin.
TEST_F(Presenting, WindowModeShowsTheClientAreaOfTheDesktop) {
    HWND w = test::MakePopupWindow("PresentWindowTest", "t", 120, 60, 640, 480);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(dd->SetCooperativeLevel(w, DDSCL_NORMAL), DD_OK);
    IDirectDrawSurface7* primary = test::CreatePrimary(dd);
    ASSERT_NE(primary, nullptr);
    IDirectDrawSurface7* back = test::CreateOffscreen(dd, 640, 480);
    ASSERT_NE(back, nullptr);
    DrawScene(back);
    IDirectDrawClipper* clipper = nullptr;
    ASSERT_EQ(dd->CreateClipper(0, &clipper, nullptr), DD_OK);
    clipper->SetHWnd(0, w);
    primary->SetClipper(clipper);
    // The client area in screen coordinates: 120..760 by 60..540.
    RECT to = {120, 60, 760, 540};
    ASSERT_EQ(primary->Blt(&to, back, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    ExpectCapturedScene(640, 480);

    // A GDI transfer into the window is a presented picture too: the scene
    // shifted by (5, 7), as a top-down 32-bit DIB.
    std::vector<uint32_t> dib(640 * 480);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) dib[static_cast<size_t>(y) * 640 + x] = Scene(x + 5, y + 7);
    const BITMAPINFO info = TopDownDib32(640, 480);
    HDC dc = GetDC(w);
    // Returns the 480 scan lines copied. The DIB holds the scene shifted by (5, 7).
    ASSERT_EQ(SetDIBitsToDevice(dc, 0, 0, 640, 480, 0, 0, 0, 480, dib.data(), &info, DIB_RGB_COLORS), 480);
    ReleaseDC(w, dc);
    ExpectCapturedScene(640, 480, 5, 7);

    // The picture as a PNG file, and every second picture dumped.
    char dir[] = "/tmp/kzpresentXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string file = std::string(dir) + "/frame.png";
    ASSERT_EQ(WriteCapturedFramePng(file.c_str()), 0);
    int pw = 0, ph = 0;
    std::vector<uint32_t> png = ReadPng(file, &pw, &ph);
    ASSERT_EQ(pw, 640);
    ASSERT_EQ(ph, 480);
    EXPECT_EQ(png[0], SceneOn(Display().format.layout, 5, 7));
    // Bottom-right pixel (639, 479) plus the (5, 7) shift is scene point (644, 486).
    EXPECT_EQ(png[479 * 640 + 639], SceneOn(Display().format.layout, 644, 486));
    std::string prefix = std::string(dir) + "/dump";
    // Writes every second presented frame to the prefix, a six-digit frame number and ".png".
    SetFrameDump(2, prefix.c_str());
    uint64_t n = GetPresentedFrameCount();
    // Three blits are three presents, numbered n+1 to n+3.
    for (int i = 0; i < 3; ++i) primary->Blt(&to, back, nullptr, DDBLT_WAIT, nullptr);
    SetFrameDump(0, nullptr);
    int dumped = 0;
    for (uint64_t k = n + 1; k <= n + 3; ++k) {
        char name[600];
        snprintf(name, sizeof(name), "%s%06llu.png", prefix.c_str(), static_cast<unsigned long long>(k));
        if (access(name, F_OK) == 0) {
            ++dumped;
            unlink(name);
        }
    }
    // With n = 4, frames 5, 6 and 7 are presented and only 6 is written: 7/2 - 4/2 = 3 - 2 = 1.
    EXPECT_EQ(dumped, static_cast<int>((n + 3) / 2 - n / 2));  // multiples of 2 among n+1..n+3
    unlink(file.c_str());
    rmdir(dir);
    primary->Release();
    back->Release();
    clipper->Release();
    DestroyWindow(w);
}

// A lock or a fill on the primary itself is not a present. The writes appear, and the count rises
// by one, at the next WaitForVerticalBlank.
TEST_F(Presenting, DirectWritesShowAtTheNextVerticalBlank) {
    ASSERT_EQ(dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
    IDirectDrawSurface7* primary = test::CreatePrimary(dd);
    ASSERT_NE(primary, nullptr);
    uint64_t n = GetPresentedFrameCount();
    DrawScene(primary);  // a lock on the screen itself
    DDBLTFX fx = {};
    fx.dwSize = sizeof(fx);
    fx.dwFillColor = 0x00FFFFFF;
    RECT corner = {0, 0, 1, 1};
    ASSERT_EQ(primary->Blt(&corner, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
    EXPECT_EQ(GetPresentedFrameCount(), n);  // nothing counted while drawing
    ASSERT_EQ(dd->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr), DD_OK);
    EXPECT_EQ(GetPresentedFrameCount(), n + 1);
    std::vector<uint32_t> frame(1024 * 768);
    int32_t w = 0, h = 0;
    ASSERT_EQ(GetCapturedFrame(frame.data(), static_cast<int64_t>(frame.size()), &w, &h), 0);
    EXPECT_EQ(w, 1024);  // no window: the whole desktop
    // The 1x1 white fill at the top-left corner sits next to the scene.
    EXPECT_EQ(frame[0], 0xFFFFFFu);
    EXPECT_EQ(frame[1], SceneOn(Display().format.layout, 1, 0));
    ASSERT_EQ(dd->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr), DD_OK);
    EXPECT_EQ(GetPresentedFrameCount(), n + 1);                 // nothing new to show
    // Ten pixels cannot hold a 1024x768 frame, so -1 is returned.
    EXPECT_EQ(GetCapturedFrame(frame.data(), 10, &w, &h), -1);  // too small a buffer
    primary->Release();
}

// The captured picture is the one presented, whatever is written into the
// screen afterwards, until the next present shows those writes.
TEST_F(Presenting, CapturedPictureStaysAsPresentedUntilTheNextPresent) {
    // BltFast from the back buffer presents the scene, and n is read after it.
    ASSERT_EQ(dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
    IDirectDrawSurface7* primary = test::CreatePrimary(dd);
    ASSERT_NE(primary, nullptr);
    IDirectDrawSurface7* back = test::CreateOffscreen(dd, 1024, 768);
    ASSERT_NE(back, nullptr);
    DrawScene(back);
    ASSERT_EQ(primary->BltFast(0, 0, back, nullptr, DDBLTFAST_WAIT), DD_OK);
    const uint64_t n = GetPresentedFrameCount();

    // Not presents: a fill, then a write through a lock, then a surface DC.
    DDBLTFX fx = {};
    fx.dwSize = sizeof(fx);
    fx.dwFillColor = 0;
    ASSERT_EQ(primary->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
    ExpectCapturedScene(1024, 768);
    DDSURFACEDESC2 lock = {};
    lock.dwSize = 124;
    // Overwrites the first 4 bytes of the screen. The vertical blank later shows this as the white
    // top-left pixel.
    ASSERT_EQ(primary->Lock(nullptr, &lock, DDLOCK_WAIT, nullptr), DD_OK);
    memset(lock.lpSurface, 0xFF, 4);
    ASSERT_EQ(primary->Unlock(nullptr), DD_OK);
    HDC dc = nullptr;
    // Taking and releasing a DC draws nothing, and it is not a present either.
    ASSERT_EQ(primary->GetDC(&dc), DD_OK);
    ASSERT_EQ(primary->ReleaseDC(dc), DD_OK);
    ExpectCapturedScene(1024, 768);
    EXPECT_EQ(GetPresentedFrameCount(), n);

    // The vertical blank shows the pending writes: black from the fill everywhere except the first
    // pixel.
    ASSERT_EQ(dd->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr), DD_OK);
    EXPECT_EQ(GetPresentedFrameCount(), n + 1);
    std::vector<uint32_t> frame(1024 * 768);
    int32_t w = 0, h = 0;
    ASSERT_EQ(GetCapturedFrame(frame.data(), static_cast<int64_t>(frame.size()), &w, &h), 0);
    EXPECT_EQ(frame[0], 0xFFFFFFu);
    EXPECT_EQ(frame[1], 0u);
    EXPECT_EQ(frame[1024 * 768 - 1], 0u);

    // Presented again: the back buffer's scene.
    ASSERT_EQ(primary->Blt(nullptr, back, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    ExpectCapturedScene(1024, 768);
    back->Release();
    primary->Release();
}

// The present back end follows the window back end: the null one keeps
// pictures only; with windows on a real display pictures are shown.
TEST(PresentBackendChoice, NullWindowsKeepPicturesOnly) {
    // With this binary's default back end there is no real display and the window is not on one.
    // The null present back end, which shows no frames, is chosen.
    HWND w = test::MakePopupWindow("PresentChoiceNull", "t", 0, 0, 64, 64);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(HasRealDisplay(), FALSE);
    EXPECT_EQ(IsWindowOnDisplay(w), FALSE);
    EXPECT_EQ(&ChoosePresentBackend(), &NullPresentBackend);
    EXPECT_FALSE(NullPresentBackend.showsFrames);
    DestroyWindow(w);
}

// Here SDL's dummy driver, in a fresh child that can still choose its back end.
TEST(PresentBackendChoice, WindowsOnADisplayShowPictures) {
    // The threadsafe style runs the block in a newly executed child, so the environment variables
    // are set there before anything picks a back end.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("KZ_BACKEND", "sdl", 1);
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            HWND shown = test::MakePopupWindow("PresentChoiceSdl", "t", 0, 0, 64, 64);
            const bool ok = shown != nullptr && HasRealDisplay() && IsWindowOnDisplay(shown) &&
                            !IsWindowOnDisplay(nullptr) && &ChoosePresentBackend() == &SdlPresentBackend &&
                            SdlPresentBackend.showsFrames;
            DestroyWindow(shown);
            std::_Exit(ok && !IsWindowOnDisplay(shown) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Shows the scene in a real window for a screenshot (one line):
//   KZ_BACKEND=sdl KZ_PRESENT_HOLD_SECONDS=4 /work/shared/tools/screenshot shot.png 3
//   build/<dir>/tests/platform/present/kz_platform_present_tests --gtest_filter=PresentSdl.*
TEST(PresentSdl, ShowsAFrameInTheRealWindow) {
    // Skipped unless a hold time is given and the SDL user back end is active.
    const char* hold = getenv("KZ_PRESENT_HOLD_SECONDS");
    if (hold == nullptr || strcmp(GetUserBackendName(), "sdl") != 0)
        GTEST_SKIP() << "needs KZ_BACKEND=sdl and a display";
    testing::ResetTestControls();
    // This test has no fixture, so it resets the controls and starts the presenter itself.
    StartPresenter();
    HWND w = test::MakePopupWindow("PresentSdlDemo", "KzLib present", 100, 100, 640, 480);
    ASSERT_NE(w, nullptr);
    ShowWindow(w, 1);
    // Presented pictures go to this window.
    SetPresentWindow(w);
    std::vector<uint32_t> dib(640 * 480);
    // The scene at three times the scale, with red bit 0x80 added on a checkerboard of 64-pixel
    // squares taken from bit 6 of x XOR y.
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            dib[static_cast<size_t>(y) * 640 + x] = Scene(x * 3, y * 3) | ((x ^ y) & 0x40 ? 0x800000 : 0);
    const BITMAPINFO info = TopDownDib32(640, 480);
    int seconds = atoi(hold);
    // Ten rounds per second for the held time: each round drains pending messages, redraws through
    // GDI, then sleeps 100 ms.
    for (int i = 0; i < seconds * 10; ++i) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, 1)) DispatchMessageA(&m);
        HDC dc = GetDC(w);
        SetDIBitsToDevice(dc, 0, 0, 640, 480, 0, 0, 0, 480, dib.data(), &info, DIB_RGB_COLORS);
        ReleaseDC(w, dc);
        usleep(100000);
    }
    // At least one of the GDI transfers was counted as presented.
    EXPECT_GT(GetPresentedFrameCount(), 0u);
    DestroyWindow(w);
}

}  // namespace
}  // namespace plat
