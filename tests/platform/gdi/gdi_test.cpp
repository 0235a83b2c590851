/*
 * Exercises the emulated GDI layer through its public calls: DIB sections in memory DCs,
 * StretchDIBits and SetDIBitsToDevice decoding each depth and compression, BitBlt between a
 * DirectDraw surface's DC and a bitmap, and window DCs that paint into the display's visible
 * storage. It also covers selection and deletion rules, clipping of extreme coordinates and
 * display-mode changes. The Gdi fixture snapshots the bitmap and DC counters after resetting test
 * controls and compares them at teardown, so every test must free what it creates. Canvas is the
 * common drawing target, with direct pixel access and cleanup in its destructor.
 */
#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_controls.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/ddraw/ddraw.h"
#include "platform/ddraw/ddraw_testing.h"
#include "platform/ddraw/display.h"
#include "platform/testing/testing.h"
#include "platform/user/user.h"

namespace plat {
namespace {

// A BITMAPINFO with room for 256 colours or three masks.
struct Info {
    // Header comes first so an Info's address can be handed out as a BITMAPINFO, with table
    // sitting where bmiColors is read.
    BITMAPINFOHEADER h;
    // Palette entries for 1, 4 and 8-bit pictures, or the red, green and blue masks in entries 0
    // to 2 for BI_BITFIELDS.
    uint32_t table[256];
};

// Returns a zeroed description; a negative h makes the picture top-down and a positive one
// bottom-up, which the tests below depend on. biSize 40 is the size of BITMAPINFOHEADER, and
// fields not set here, such as biSizeImage and biClrUsed, stay zero.
Info MakeInfo(int w, int h, int bits, DWORD compression = BI_RGB) {
    Info i = {};
    i.h.biSize = 40;
    i.h.biWidth = w;
    i.h.biHeight = h;
    i.h.biPlanes = 1;
    i.h.biBitCount = static_cast<WORD>(bits);
    i.h.biCompression = compression;
    return i;
}

// Valid only because h is Info's first member; the result points into i, so it must not outlive
// it.
const BITMAPINFO* AsInfo(const Info& i) {
    return reinterpret_cast<const BITMAPINFO*>(&i);
}

class Gdi : public ::testing::Test {
  protected:
    // The snapshot is taken after the reset so TearDown compares against this test's own starting
    // counts.
    void SetUp() override {
        testing::ResetTestControls();
        before = GetGdiCounters();
    }
    // A failed ASSERT returns before a test's explicit DeleteDC or GdiDeleteObject calls, so such
    // a failure shows up here as a leak too.
    void TearDown() override {
        GdiCounters after = GetGdiCounters();
        EXPECT_EQ(after.bitmaps, before.bitmaps) << "a bitmap outlived the test";
        EXPECT_EQ(after.dcs, before.dcs) << "a DC outlived the test";
        testing::ResetTestControls();
    }
    GdiCounters before;
};

// A 32-bit top-down DIB section selected into a memory DC.
struct Canvas {
    HDC dc = nullptr;
    HBITMAP bmp = nullptr;
    HGDIOBJ old = nullptr;
    // Points into the section's memory and is valid only while bmp lives; 32-bit rows need no
    // padding, so rows are exactly w pixels apart.
    uint32_t* px = nullptr;
    int w = 0, h = 0;
    // The negative height makes row 0 the top, so px[y * w + x] is pixel (x, y). The DC's previous
    // bitmap is kept in old so the destructor can put it back.
    Canvas(int width, int height) : w(width), h(height) {
        Info i = MakeInfo(width, -height, 32);
        void* bits = nullptr;
        dc = CreateCompatibleDC(nullptr);
        bmp = CreateDIBSection(dc, AsInfo(i), DIB_RGB_COLORS, &bits, nullptr, 0);
        px = static_cast<uint32_t*>(bits);
        old = SelectObject(dc, bmp);
    }
    // Order matters: a bitmap still selected into a DC cannot be deleted, so it is deselected
    // first and freed last, or the fixture's counter check fails.
    ~Canvas() {
        SelectObject(dc, old);
        DeleteDC(dc);
        GdiDeleteObject(bmp);
    }
    // Drops the top byte so only RGB is compared; 0xFF123456 reads as 0x123456.
    uint32_t At(int x, int y) const { return px[y * w + x] & 0xFFFFFF; }
};

// The source y passed is 4 - bottom: the first source scan line is counted from the bottom edge
// even for a top-down picture. Rectangle {0, 2, 4, 4} gives y 0 there, which must select top-down
// rows 2 and 3. The call returns the number of lines drawn, h.
TEST_F(Gdi, StretchDIBitsCountsSourceRowsFromTheBottom) {
    // A 4 x 4 top-down 565 picture whose pixel (x, y) has red = x*8, blue = y*8
    // (exact in 5 bits), drawn in parts the way a window update does it.
    Info info = MakeInfo(4, -4, 16, BI_BITFIELDS);
    // 565 masks: red in bits 11 to 15, green 5 to 10, blue 0 to 4.
    info.table[0] = 0xF800, info.table[1] = 0x07E0, info.table[2] = 0x001F;
    uint16_t src[16];
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) src[y * 4 + x] = static_cast<uint16_t>((x << 11) | y);
    struct Case {
        RECT r;  // destination = source rectangle, top-down picture coordinates
    } cases[] = {{{0, 0, 4, 4}}, {{1, 1, 3, 3}}, {{0, 2, 4, 4}}, {{2, 0, 3, 1}}};
    // A fresh canvas for each case, so every pixel outside the rectangle must still read 0.
    for (const Case& c : cases) {
        Canvas canvas(4, 4);
        int w = c.r.right - c.r.left, h = c.r.bottom - c.r.top;
        ASSERT_EQ(StretchDIBits(canvas.dc, c.r.left, c.r.top, w, h, c.r.left, 4 - c.r.bottom, w, h, src, AsInfo(info),
                                DIB_RGB_COLORS, SRCCOPY),
                  h);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                // A 5-bit value v widens to (v << 3) | (v >> 2); with v below 4 the second term is
                // 0, so x = 3 gives red 24 and the expected pixel is red x*8, blue y*8.
                bool in = x >= c.r.left && x < c.r.right && y >= c.r.top && y < c.r.bottom;
                // 5-bit x and y widened by bit replication.
                uint32_t want = in ? ((static_cast<uint32_t>((x << 3) | (x >> 2)) << 16) |
                                      static_cast<uint32_t>((y << 3) | (y >> 2)))
                                   : 0;
                EXPECT_EQ(canvas.At(x, y), want) << x << "," << y;
            }
    }
}

// With source x 2 and width -3, the source is walked from column 2 leftwards, so destination
// columns 0, 1, 2 get source columns 2, 1, 0.
TEST_F(Gdi, StretchDIBitsMirrorsAndScales) {
    // One top-down row of three colours, on a 6 x 2 canvas so the doubled copy fits exactly.
    Info info = MakeInfo(3, -1, 32);
    uint32_t src[3] = {0x110000, 0x002200, 0x000033};
    Canvas canvas(6, 2);
    // Mirrored: start at the last column, negative width.
    ASSERT_GT(StretchDIBits(canvas.dc, 0, 0, 3, 1, 2, 0, -3, 1, src, AsInfo(info), DIB_RGB_COLORS, SRCCOPY), 0);
    EXPECT_EQ(canvas.At(0, 0), 0x000033u);
    EXPECT_EQ(canvas.At(1, 0), 0x002200u);
    EXPECT_EQ(canvas.At(2, 0), 0x110000u);
    // Doubled in both directions.
    ASSERT_GT(StretchDIBits(canvas.dc, 0, 0, 6, 2, 0, 0, 3, 1, src, AsInfo(info), DIB_RGB_COLORS, SRCCOPY), 0);
    const uint32_t row[6] = {0x110000, 0x110000, 0x002200, 0x002200, 0x000033, 0x000033};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(canvas.At(x, y), row[x]);
    // Refused forms draw nothing.
    EXPECT_EQ(StretchDIBits(canvas.dc, 0, 0, 3, 1, 0, 0, 3, 1, src, AsInfo(info), DIB_RGB_COLORS, 0x00EE0086), 0);
    // A null DC draws nothing and reports 0 lines, as do the raster operation other than SRCCOPY
    // above and the RLE8 source below.
    EXPECT_EQ(StretchDIBits(nullptr, 0, 0, 3, 1, 0, 0, 3, 1, src, AsInfo(info), DIB_RGB_COLORS, SRCCOPY), 0);
    Info rle = MakeInfo(3, 1, 8, BI_RLE8);
    EXPECT_EQ(StretchDIBits(canvas.dc, 0, 0, 3, 1, 0, 0, 3, 1, src, AsInfo(rle), DIB_RGB_COLORS, SRCCOPY), 0);
}

// Positive heights store the bottom row first, so each case's first 4-byte row holds blue, white
// and the second red, green. SetDIBitsToDevice must put them in the right order in the top-down
// 24-bit target and return 2 lines.
TEST_F(Gdi, SetDIBitsToDeviceReadsEveryDepthIntoTwentyFourBits) {
    // 2 x 2 pictures, stored bottom-up (positive height), read into a 24-bit
    // top-down section as a BMP reader does. Top row: red, green; bottom row:
    // blue, white.
    const uint32_t want[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    struct Case {
        const char* name;
        int bits;
        DWORD compression;
        // Multi-byte pixels are little-endian: in the 555 case 0x1F, 0x00 is 0x001F (blue) and
        // 0xFF, 0x7F is 0x7FFF (white), together the bottom row.
        std::vector<uint8_t> data;  // rows bottom first, 4-byte aligned
        std::vector<uint32_t> table;
    } cases[] = {
        {"1-bit", 1, BI_RGB, {0x80, 0, 0, 0, 0x40, 0, 0, 0}, {}},
        {"4-bit", 4, BI_RGB, {0x23, 0, 0, 0, 0x01, 0, 0, 0}, {}},
        {"8-bit", 8, BI_RGB, {2, 3, 0, 0, 0, 1, 0, 0}, {}},
        {"16-bit 555", 16, BI_RGB, {0x1F, 0x00, 0xFF, 0x7F, 0x00, 0x7C, 0xE0, 0x03}, {}},
        {"16-bit 565", 16, BI_BITFIELDS, {0x1F, 0x00, 0xFF, 0xFF, 0x00, 0xF8, 0xE0, 0x07}, {0xF800, 0x07E0, 0x001F}},
        {"24-bit", 24, BI_RGB, {0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0, 0xFF, 0, 0, 0}, {}},
        {"32-bit", 32, BI_RGB, {0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0}, {}},
    };
    // The 1-bit picture has only black and white: top row black, white;
    // bottom row white, black.
    for (Case& c : cases) {
        Info info = MakeInfo(2, 2, c.bits, c.compression);
        if (c.compression == BI_BITFIELDS)
            for (size_t i = 0; i < c.table.size(); ++i) info.table[i] = c.table[i];
        // The palette order red, green, blue, white makes the 8-bit bottom row {2, 3} blue then
        // white; the 4-bit byte 0x23 holds the same indices, high nibble first.
        if (c.bits == 8 || c.bits == 4) {
            info.table[0] = 0xFF0000, info.table[1] = 0x00FF00, info.table[2] = 0x0000FF, info.table[3] = 0xFFFFFF;
        }
        // In the 1-bit picture the leftmost pixel is the most significant bit, so 0x80 in the
        // bottom row is white then black and 0x40 in the top row black then white.
        if (c.bits == 1) info.table[0] = 0x000000, info.table[1] = 0xFFFFFF;
        // Top-down 24-bit output: 2 pixels are 6 bytes, padded to 8 per row, which GetObjectA must
        // report as bmWidthBytes.
        Info out = MakeInfo(2, -2, 24);
        void* bits = nullptr;
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP section = CreateDIBSection(dc, AsInfo(out), DIB_RGB_COLORS, &bits, nullptr, 0);
        ASSERT_NE(section, nullptr);
        HGDIOBJ old = SelectObject(dc, section);
        EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, 2, 2, 0, 0, 0, 2, c.data.data(), AsInfo(info), DIB_RGB_COLORS), 2)
            << c.name;
        // The section is deselected before deletion, since a selected bitmap cannot be deleted.
        SelectObject(dc, old);
        const uint8_t* p = static_cast<const uint8_t*>(bits);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) {
                const uint8_t* q = p + y * 8 + x * 3;  // rows of 6 bytes padded to 8
                // 24-bit pixels are stored blue, green, red, so q[2] is the red byte.
                uint32_t got = (static_cast<uint32_t>(q[2]) << 16) | (static_cast<uint32_t>(q[1]) << 8) | q[0];
                uint32_t expect = want[y * 2 + x];
                if (c.bits == 1) expect = (y == 0 && x == 1) ? 0xFFFFFF : (y == 1 && x == 0 ? 0xFFFFFF : 0);
                EXPECT_EQ(got, expect) << c.name << " at " << x << "," << y;
            }
        BITMAP bm = {};
        // For a DIB section, bmBits must be the same pointer CreateDIBSection handed back.
        ASSERT_EQ(GetObjectA(section, sizeof(bm), &bm), static_cast<int>(sizeof(bm)));
        EXPECT_EQ(bm.bmWidthBytes, 8);
        EXPECT_EQ(bm.bmBits, bits);
        EXPECT_EQ(bm.bmBitsPixel, 24);
        DeleteDC(dc);
        GdiDeleteObject(section);
    }
}

// A surface DC from GetDC works as both BitBlt source and target, converting between 565 and the
// 32-bit canvas. While that DC is out, the surface can be neither locked nor asked for a second
// DC.
TEST_F(Gdi, BitBltConvertsBetweenSurfaceAndBitmap) {
    testing::UseVirtualClock();
    RegisterDirectDrawClass();
    // ASSERT_GE against 0 accepts any success code, including S_FALSE.
    ASSERT_GE(CoInitialize(nullptr), 0);
    IDirectDraw7* dd = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_DirectDraw7, nullptr, CLSCTX_ALL, IID_IDirectDraw7, reinterpret_cast<void**>(&dd)),
              S_OK);
    ASSERT_EQ(dd->Initialize(nullptr), DD_OK);
    DDSURFACEDESC2 d = {};
    d.dwSize = 124;
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    d.dwWidth = 4;
    d.dwHeight = 2;
    d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
    d.ddpfPixelFormat = FormatForBitCount(16).ddpf;  // 565
    IDirectDrawSurface7* s = nullptr;
    ASSERT_EQ(dd->CreateSurface(&d, &s, nullptr), DD_OK);
    DDBLTFX fx = {};
    fx.dwSize = sizeof(fx);
    // 0xF81F in 565 has full red and blue and no green, which is 0xFF00FF at 32 bits.
    fx.dwFillColor = 0xF81F;  // magenta
    // Only columns 2 and 3 are filled, and columns 0 and 1 are expected to stay black.
    RECT half = {2, 0, 4, 2};
    ASSERT_EQ(s->Blt(&half, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);

    HDC sdc = nullptr;
    ASSERT_EQ(s->GetDC(&sdc), DD_OK);
    DDSURFACEDESC2 l = {};
    EXPECT_EQ(s->Lock(nullptr, &l, DDLOCK_WAIT, nullptr), DDERR_SURFACEBUSY);  // the DC holds it
    HDC other = nullptr;
    EXPECT_NE(s->GetDC(&other), DD_OK);
    Canvas canvas(4, 2);
    ASSERT_TRUE(BitBlt(canvas.dc, 0, 0, 4, 2, sdc, 0, 0, SRCCOPY));
    EXPECT_EQ(canvas.At(0, 0), 0u);
    EXPECT_EQ(canvas.At(3, 1), 0xFF00FFu);
    // Back the other way, shifted: green onto the surface.
    canvas.px[0] = 0x00FF00;
    ASSERT_TRUE(BitBlt(sdc, 1, 1, 1, 1, canvas.dc, 0, 0, SRCCOPY));
    // The DC has to be released before Lock can succeed.
    ASSERT_EQ(s->ReleaseDC(sdc), DD_OK);
    ASSERT_EQ(s->Lock(nullptr, &l, DDLOCK_WAIT, nullptr), DD_OK);
    // Row 1 starts lPitch bytes past row 0; the pitch may exceed width * 2.
    const uint16_t* row1 = reinterpret_cast<const uint16_t*>(static_cast<uint8_t*>(l.lpSurface) + l.lPitch);
    EXPECT_EQ(row1[1], 0x07E0);
    EXPECT_EQ(row1[0], 0x0000);
    s->Unlock(nullptr);
    // A released DC is dead.
    EXPECT_FALSE(BitBlt(canvas.dc, 0, 0, 1, 1, sdc, 0, 0, SRCCOPY));
    // The surface is released before the DirectDraw object that created it.
    s->Release();
    dd->Release();
    CoUninitialize();
}

// An 8 x 4 popup at (200, 100) whose client area covers screen x 200 to 207 and y 100 to 103. The
// 10 x 6 picture below must be clipped to it, writing nothing outside.
TEST_F(Gdi, WindowDcDrawsIntoTheClientAreaOfTheDisplay) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "GdiWindowTest";
    RegisterClassA(&wc);
    HWND w = CreateWindowExA(0, "GdiWindowTest", "t", WS_POPUP, 200, 100, 8, 4, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    HDC wdc = GetDC(w);
    ASSERT_NE(wdc, nullptr);
    // A 10 x 6 top-down picture of one colour, larger than the client area.
    Info info = MakeInfo(10, -6, 32);
    std::vector<uint32_t> src(60, 0x00ABCDEF);
    // The return value still counts all 6 scan lines, though only 4 rows are visible.
    ASSERT_EQ(SetDIBitsToDevice(wdc, 0, 0, 10, 6, 0, 0, 0, 6, src.data(), AsInfo(info), DIB_RGB_COLORS), 6);
    const DisplayState& d = Display();
    // The view is read in screen coordinates, so the client origin is at (200, 100).
    PixelView v = StorageView(d.visible);
    EXPECT_EQ(ReadPixel(v, 200, 100), 0xABCDEFu);
    EXPECT_EQ(ReadPixel(v, 207, 103), 0xABCDEFu);
    EXPECT_EQ(ReadPixel(v, 208, 103), 0u);  // right of the client area
    EXPECT_EQ(ReadPixel(v, 207, 104), 0u);  // below it
    EXPECT_EQ(ReadPixel(v, 199, 100), 0u);

    // Read back through a compatible bitmap and GetDIBits, as a reload does.
    HDC mem = CreateCompatibleDC(wdc);
    HBITMAP bmp = CreateCompatibleBitmap(wdc, 8, 4);
    HGDIOBJ old = SelectObject(mem, bmp);
    ASSERT_TRUE(BitBlt(mem, 0, 0, 8, 4, wdc, 0, 0, SRCCOPY));
    SelectObject(mem, old);
    Info out = MakeInfo(8, -4, 16, BI_BITFIELDS);
    out.table[0] = 0xF800, out.table[1] = 0x07E0, out.table[2] = 0x001F;
    uint16_t pixels[32] = {};
    ASSERT_EQ(GetDIBits(mem, bmp, 0, 4, pixels, reinterpret_cast<BITMAPINFO*>(&out), DIB_RGB_COLORS), 4);
    // Each channel is truncated: 0xAB >> 3 = 21 red, 0xCD >> 2 = 51 green, 0xEF >> 3 = 29 blue.
    const uint16_t want565 = static_cast<uint16_t>(((0xAB >> 3) << 11) | ((0xCD >> 2) << 5) | (0xEF >> 3));
    for (uint16_t p : pixels) EXPECT_EQ(p, want565);
    // Deleting a null handle fails.
    EXPECT_FALSE(GdiDeleteObject(nullptr));
    DeleteDC(mem);
    // Succeeds because bmp was deselected and mem deleted beforehand.
    EXPECT_TRUE(GdiDeleteObject(bmp));
    ReleaseDC(w, wdc);
    DestroyWindow(w);
    // After ReleaseDC and DestroyWindow the old DC handle is refused and 0 lines are reported.
    EXPECT_EQ(SetDIBitsToDevice(wdc, 0, 0, 10, 6, 0, 0, 0, 6, src.data(), AsInfo(info), DIB_RGB_COLORS), 0);
}

TEST_F(Gdi, ObjectRulesAndBadDescriptions) {
    HDC a = CreateCompatibleDC(nullptr);
    HDC b = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(nullptr, 4, 4);
    ASSERT_NE(bmp, nullptr);
    HGDIOBJ oldA = SelectObject(a, bmp);
    ASSERT_NE(oldA, nullptr);
    // A bitmap can be selected into only one DC at a time.
    EXPECT_EQ(SelectObject(b, bmp), nullptr);  // one DC at a time
    EXPECT_FALSE(GdiDeleteObject(bmp));        // still selected
    EXPECT_EQ(SelectObject(a, oldA), bmp);
    // A null DC refuses the selection and returns null.
    EXPECT_EQ(SelectObject(nullptr, bmp), nullptr);
    EXPECT_TRUE(GdiDeleteObject(bmp));
    EXPECT_FALSE(GdiDeleteObject(bmp));  // already gone
    // A deleted bitmap handle no longer answers GetObjectA.
    EXPECT_EQ(GetObjectA(bmp, sizeof(BITMAP), nullptr), 0);
    EXPECT_TRUE(DeleteDC(a));
    EXPECT_TRUE(DeleteDC(b));
    // A second DeleteDC on the same handle fails.
    EXPECT_FALSE(DeleteDC(b));

    // Rejected descriptions: zero width, zero height, a 12-bit depth, BI_BITFIELDS with 24 bits,
    // RLE8, a 2^20 x 2^20 size whose byte count needs over 40 bits, and a negative width.
    struct Bad {
        LONG w, h;
        WORD bits;
        DWORD compression;
    } bad[] = {{0, 4, 32, BI_RGB},       {4, 0, 32, BI_RGB}, {4, 4, 12, BI_RGB},
               {4, 4, 24, BI_BITFIELDS}, {4, 4, 8, BI_RLE8}, {1 << 20, 1 << 20, 32, BI_RGB},
               {-4, 4, 32, BI_RGB}};
    for (const Bad& c : bad) {
        Info i = MakeInfo(c.w, c.h, c.bits, c.compression);
        // A non-null starting value, so the check below proves CreateDIBSection clears the
        // out-pointer on failure.
        void* bits = reinterpret_cast<void*>(1);
        EXPECT_EQ(CreateDIBSection(nullptr, AsInfo(i), DIB_RGB_COLORS, &bits, nullptr, 0), nullptr)
            << c.w << "x" << c.h;
        EXPECT_EQ(bits, nullptr);
    }
}

TEST_F(Gdi, HostileCoordinatesWriteNothingOutside) {
    Info info = MakeInfo(4, 4, 32);
    uint32_t src[16];
    for (uint32_t& v : src) v = 0x00FFFFFF;
    Canvas canvas(4, 4);
    Canvas other(4, 4);
    // The extremes make sums such as origin plus width overflow int32 if computed carelessly.
    const int kMin = INT32_MIN, kMax = INT32_MAX;
    // Each call either refuses or draws only inside the 4 x 4 picture.
    StretchDIBits(canvas.dc, kMin, kMin, 4, 4, 0, 0, 4, 4, src, AsInfo(info), DIB_RGB_COLORS, SRCCOPY);
    // kMax - 1 + 4 exceeds INT32_MAX.
    StretchDIBits(canvas.dc, kMax - 1, 0, 4, 4, 0, 0, 4, 4, src, AsInfo(info), DIB_RGB_COLORS, SRCCOPY);
    StretchDIBits(canvas.dc, 0, 0, 4, 4, kMin, kMax, 4, 4, src, AsInfo(info), DIB_RGB_COLORS, SRCCOPY);
    // A destination of kMax x kMax from a 4 x 4 source gives a scale far beyond the canvas.
    StretchDIBits(canvas.dc, 0, 0, kMax, kMax, 0, 0, 4, 4, src, AsInfo(info), DIB_RGB_COLORS, SRCCOPY);
    SetDIBitsToDevice(canvas.dc, kMin, 0, 4, 4, 0, 0, 0, 4, src, AsInfo(info), DIB_RGB_COLORS);
    SetDIBitsToDevice(canvas.dc, 0, 0, 4, 4, 0, kMax, 0, 4, src, AsInfo(info), DIB_RGB_COLORS);
    // A line count near UINT32_MAX from start scan 3 leaves only one of the picture's 4 scan lines
    // to draw.
    SetDIBitsToDevice(canvas.dc, 0, 0, 4, 4, 0, 0, 3, 0xFFFFFFFFu, src, AsInfo(info), DIB_RGB_COLORS);
    BitBlt(canvas.dc, kMax, kMax, 4, 4, other.dc, 0, 0, SRCCOPY);
    BitBlt(canvas.dc, 0, 0, 4, 4, other.dc, kMin, 0, SRCCOPY);
    BitBlt(canvas.dc, 0, 0, 4, 4, canvas.dc, 2, 2, SRCCOPY);  // reaches past the source: refused
    // Exactly 4 non-black pixels, all in row 0, means no other call wrote anything.
    int painted = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) painted += canvas.At(x, y) != 0;
    // Only the band call (scan lines 3.. of a bottom-up picture) may land: its
    // one row is the picture's top row.
    for (int x = 0; x < 4; ++x) EXPECT_EQ(canvas.At(x, 0), 0x00FFFFFFu);
    EXPECT_EQ(painted, 4);
}

// A request succeeds only for a width, height, depth and rate the display's mode list offers. The
// cases expect 640x480 at 16 and 32 bits to be listed, but not 85 Hz at 16 bits, 24 bits, or
// 1280x1024. A success must update Display() and SM_CXSCREEN.
TEST_F(Gdi, ChangeDisplaySettingsUsesTheModeList) {
    struct Case {
        DWORD fields, w, h, bits, rate, flags;
        LONG want;
    } cases[] = {
        {DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL, 640, 480, 16, 0, CDS_FULLSCREEN, DISP_CHANGE_SUCCESSFUL},
        {DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL | DM_DISPLAYFREQUENCY, 640, 480, 32, 60, 0,
         DISP_CHANGE_SUCCESSFUL},
        {DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL | DM_DISPLAYFREQUENCY, 640, 480, 16, 85, 0, DISP_CHANGE_BADMODE},
        {DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL, 640, 480, 24, 0, 0, DISP_CHANGE_BADMODE},
        {DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL, 1280, 1024, 16, 0, 0, DISP_CHANGE_BADMODE},
    };
    for (const Case& c : cases) {
        DEVMODEA m = {};
        m.dmSize = sizeof(m);
        m.dmFields = c.fields;
        m.dmPelsWidth = c.w;
        m.dmPelsHeight = c.h;
        m.dmBitsPerPel = c.bits;
        m.dmDisplayFrequency = c.rate;
        EXPECT_EQ(ChangeDisplaySettingsA(&m, c.flags), c.want) << c.w << "x" << c.h << "x" << c.bits << "@" << c.rate;
        if (c.want == DISP_CHANGE_SUCCESSFUL) {
            EXPECT_EQ(Display().width, static_cast<int32_t>(c.w));
            EXPECT_EQ(Display().format.layout.bitCount, static_cast<int32_t>(c.bits));
            EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), static_cast<int>(c.w));
        }
    }
    // A fault injected under the name ChangeDisplaySettings makes this otherwise valid request
    // return DISP_CHANGE_FAILED.
    testing::InjectFault("ChangeDisplaySettings", 1);
    DEVMODEA m = {};
    m.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
    m.dmPelsWidth = 640, m.dmPelsHeight = 480, m.dmBitsPerPel = 16;
    EXPECT_EQ(ChangeDisplaySettingsA(&m, CDS_FULLSCREEN), DISP_CHANGE_FAILED);
    // A null mode returns to the default: windowed, 1024 wide.
    EXPECT_EQ(ChangeDisplaySettingsA(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(Display().fullScreen, 0);
    EXPECT_EQ(Display().width, 1024);
    bool known = false;
    // The placeholder DC still yields a 60 Hz refresh and sets known.
    EXPECT_EQ(GdiGetDeviceCaps(reinterpret_cast<HDC>(uintptr_t{1}), VREFRESH, &known), 60);
    EXPECT_TRUE(known);
    EXPECT_EQ(GdiGetDeviceCaps(reinterpret_cast<HDC>(uintptr_t{1}), 12, &known), 32);
}

}  // namespace
}  // namespace plat
