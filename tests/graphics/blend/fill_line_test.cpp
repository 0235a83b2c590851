// FillMemImgRect, DrawMemImgLine and the two 2D entries.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>

#include "blend_test_support.h"
#include "graphics/blend/blend_tables.h"
#include "graphics/blend/draw_line.h"
#include "graphics/blend/fill_rect.h"
#include "graphics/blend/shapes_2d.h"

namespace {

using namespace blendtest;

// The colour as the shapes brighten it (each channel times its byte >> 8).
uint32_t ShapeBrightRef(uint32_t c, uint32_t bright, bool is32) {
    // Each brightness byte scales one channel as channel * byte >> 8, so even 255 loses a step:
    // for 16-bit white under 0xFFFFFE, red 31 * 255 >> 8 = 30, green 62 and blue 31 * 254 >> 8 =
    // 30, giving 0xF7DE.
    const uint32_t br = (bright >> 16) & 255, bg = (bright >> 8) & 255, bb = bright & 255;
    // Only full white on all three low bytes skips the scaling; its top byte is ignored, and
    // 0xFFFFFE already takes the scaled path.
    if ((bright & 0xFFFFFF) == 0xFFFFFF) return c;
    if (is32) {
        // In 32-bit the colour's byte 3 passes through unscaled; only the three low bytes are
        // brightened.
        return (c & 0xFF000000u) | ((((c >> 16) & 255) * br >> 8) << 16) | ((((c >> 8) & 255) * bg >> 8) << 8) |
               ((c & 255) * bb >> 8);
    }
    // The 565 fields are 5, 6 and 5 bits wide, and the masks drop anything above bit 15 of the
    // colour.
    return ((((c >> 11) & 31) * br >> 8) << 11) | ((((c >> 5) & 63) * bg >> 8) << 5) | ((c & 31) * bb >> 8);
}

// Expected result for one shape pixel: the colour is brightened here before RefPixel sees it, and
// out is meaningful only when RefPixel returns true, which callers take as "this pixel is
// written".
bool ShapeRef(int mode, int param, uint32_t bright, bool is32, uint32_t colour, uint32_t d, uint32_t* out) {
    RefSource s{};
    s.color = ShapeBrightRef(is32 ? colour : colour & 0xFFFF, bright, is32);
    s.transColor = 0;
    const RefSettings st{mode, static_cast<uint32_t>(param), 0xFFFFFF, false, false, false, Driver::Shape, is32};
    return RefPixel(st, s, 0, d, out);
}

// Each test starts from fresh blend tables, mode 0, param 0, full brightness, a 32x40 area and no
// mask; tests needing other settings call SetDrawSettings again.
class Shapes : public ::testing::Test {
  protected:
    void SetUp() override {
        BuildBlendTables();
        SetDrawSettings(0, 0, 0xFFFFFF, plat::RECT{0, 0, 32, 40});
        DrawState.MaskActive = 0;
    }
};

// Randomised comparison of FillMemImgRect with the per-pixel reference over both pixel kinds,
// modes 0 to 5, edge params and three brightness values.
TEST_F(Shapes, FillMatchesReferenceInEveryMode) {
    std::mt19937 rng(5);
    for (int kind : {MemImgRGB565, MemImgXRGB8888})
        for (int mode = 0; mode <= 5; ++mode)
            for (int param : {0, 1, 128, 254, 255})
                for (uint32_t bright : {0xFFFFFFu, 0xFFFFFEu, 0x3080C0u}) {
                    TestImage img, ref;
                    img.Make(kind, 13, 9, false, false);
                    img.Randomize(rng);
                    ref.Make(kind, 13, 9, false, false);
                    // ref starts as a byte copy of img, so only pixels the reference writes may
                    // differ afterwards.
                    std::memcpy(ref.buffer.data(), img.buffer.data(), img.buffer.size());
                    const plat::RECT area{1, 2, 12, 8};
                    SetDrawSettings(mode, param, bright, area);
                    // Corners fall in -2..13 and -2..9, so rectangles may be reversed, empty,
                    // partly outside the image or outside the 1,2 to 12,8 area.
                    plat::RECT r{static_cast<int32_t>(rng() % 16) - 2, static_cast<int32_t>(rng() % 12) - 2, 0, 0};
                    r.right = static_cast<int32_t>(rng() % 16) - 2;
                    r.bottom = static_cast<int32_t>(rng() % 12) - 2;
                    const uint32_t colour = rng();
                    FillMemImgRect(&img.img, &r, colour);
                    // Expected span: order the corners, then intersect with the area; for r{10, 7,
                    // 3, -1} this gives x 3..9 and y 2..6, with right and bottom exclusive.
                    const int l = std::max(std::min(r.left, r.right), 1), rr = std::min(std::max(r.left, r.right), 12);
                    const int t = std::max(std::min(r.top, r.bottom), 2), b = std::min(std::max(r.top, r.bottom), 8);
                    for (int y = t; y < b; ++y) {
                        for (int x = l; x < rr; ++x) {
                            uint32_t out;
                            if (ShapeRef(mode, param, bright, kind == MemImgXRGB8888, colour, ref.Get(x, y), &out))
                                ref.Set(x, y, out);
                        }
                    }
                    // Canaries catch writes before or after the pixel buffer that the buffer
                    // comparison cannot see.
                    ASSERT_TRUE(img.CanariesIntact());
                    ASSERT_EQ(img.buffer, ref.buffer)
                        << "kind " << kind << " mode " << mode << " P " << param << " bright " << bright;
                }
}

// Each case fills a four-pixel row with before, fills the whole image and expects after on every
// pixel.
TEST_F(Shapes, FillWorkedValues) {
    TestImage a16, a32;
    a16.Make(MemImgRGB565, 4, 1, false, false);
    a32.Make(MemImgXRGB8888, 4, 1, false, false);
    struct Case {
        const char* what;
        TestImage* img;
        int mode, param;
        uint32_t bright, colour, before, after;
    } cases[] = {
        {"16-bit subtract of black from white", &a16, 3, 255, 0xFFFFFF, 0, 0xFFFF, 0xFFDF},
        {"32-bit add at 255 carries into byte 3", &a32, 2, 255, 0xFFFFFF, 0x00FF0000, 0x00800000, 0x01FF0000},
        {"brightness 0xFFFFFE shifts by 8", &a16, 0, 0, 0xFFFFFE, 0xFFFF, 0, 0xF7DE},
        {"alpha at 255 is a plain store", &a32, 1, 255, 0xFFFFFF, 0x12345678, 0, 0x12345678},
        {"32-bit store keeps the colour's byte 3 after brightness", &a32, 0, 0, 0x808080, 0xAAFFFFFF, 0, 0xAA7F7F7F},
        {"multiply by white darkens", &a32, 4, 0, 0xFFFFFF, 0x00FFFFFF, 0x33FFFFFF, 0x33FEFEFE},
        {"multiply ignores P", &a32, 4, 77, 0xFFFFFF, 0x00FFFFFF, 0x33FFFFFF, 0x33FEFEFE},
        {"alpha at 0 draws nothing", &a32, 1, 0, 0xFFFFFF, 0x00FFFFFF, 0x00123456, 0x00123456},
        {"16-bit high half plays no part", &a16, 0, 0, 0xFFFFFF, 0xFFFF1234, 0, 0x1234},
    };
    for (const Case& c : cases) {
        c.img->Fill(c.before);
        SetDrawSettings(c.mode, c.param, c.bright, plat::RECT{0, 0, 4, 1});
        // A null rectangle here covers the full 4x1 area, as every pixel is expected to change.
        FillMemImgRect(&c.img->img, nullptr, c.colour);
        for (int x = 0; x < 4; ++x) EXPECT_EQ(c.img->Get(x, 0), c.after) << c.what;
        EXPECT_TRUE(c.img->CanariesIntact()) << c.what;
    }
}

// Reversed corners must fill the same pixels as ordered ones, with right and bottom exclusive:
// (19, 29) is filled, (20, 29) is not.
TEST_F(Shapes, FillCornersEitherWayRefusedImagesAndOddRows) {
    TestImage a, b;
    a.Make(MemImgXRGB8888, 32, 40, false, false);
    b.Make(MemImgXRGB8888, 32, 40, false, false);
    a.Fill(0);
    b.Fill(0);
    const plat::RECT r1{20, 30, 10, 5}, r2{10, 5, 20, 30}, empty{10, 5, 10, 30};
    FillMemImgRect(&a.img, &r1, 0x00ABCDEF);
    FillMemImgRect(&b.img, &r2, 0x00ABCDEF);
    EXPECT_EQ(a.buffer, b.buffer);
    EXPECT_EQ(a.Get(10, 5), 0x00ABCDEFu);
    EXPECT_EQ(a.Get(19, 29), 0x00ABCDEFu);
    EXPECT_EQ(a.Get(20, 29), 0u);
    // Zero width (left == right) must leave the image untouched.
    FillMemImgRect(&b.img, &empty, 0x00FFFFFF);
    EXPECT_EQ(a.buffer, b.buffer);
    // Palette and alpha images are left alone.
    for (bool palette : {true, false}) {
        TestImage p;
        // One pass builds an alpha image and the other a palette image; neither may change.
        p.Make(MemImgXRGB8888, 4, 4, !palette, palette);
        p.Fill(0x5A);
        FillMemImgRect(&p.img, nullptr, 0xFFFFFFFF);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) EXPECT_EQ(p.Get(x, y), 0x5Au);
        }
    }
    // 16-bit rows of odd width at odd x: every pixel and nothing beside.
    TestImage h;
    h.Make(MemImgRGB565, 9, 3, false, false);
    for (int x0 : {0, 1}) {
        for (int w : {1, 2, 3, 7}) {
            h.Fill(0x0101);
            SetDrawSettings(0, 0, 0xFFFFFF, plat::RECT{0, 0, 9, 3});
            // Row 1 only, x0 up to but not including x0 + w; widths 1, 2, 3 and 7 at x0 0 and 1
            // cover odd starts and odd ends in the 16-bit row.
            FillMemImgBox(&h.img, x0, 1, x0 + w, 2, 0xBEEF);
            for (int y = 0; y < 3; ++y) {
                for (int x = 0; x < 9; ++x) {
                    const bool in = y == 1 && x >= x0 && x < x0 + w;
                    ASSERT_EQ(h.Get(x, y), in ? 0xBEEFu : 0x0101u) << x0 << " " << w << " " << x;
                }
            }
            ASSERT_TRUE(h.CanariesIntact());
        }
    }
}

// Pixels differing from background; the drawn colour must differ from it, or drawn pixels go
// uncounted.
std::set<std::pair<int, int>> DrawnPixels(TestImage& img, uint32_t background) {
    std::set<std::pair<int, int>> s;
    for (int y = 0; y < img.img.Height; ++y) {
        for (int x = 0; x < img.img.Width; ++x) {
            if (img.Get(x, y) != background) s.insert({x, y});
        }
    }
    return s;
}

TEST_F(Shapes, LineWorkedPixelsAndOctants) {
    TestImage img;
    img.Make(MemImgXRGB8888, 16, 16, false, false);
    SetDrawSettings(0, 0, 0xFFFFFF, plat::RECT{0, 0, 16, 16});
    img.Fill(0);
    // Major axis 4, minor 2: minor offsets 0, 0, 1, 1, so (4, 2) itself is left undrawn.
    DrawMemImgLine(&img.img, 0, 0, 4, 2, 0x00FFFFFF);
    EXPECT_EQ(DrawnPixels(img, 0), (std::set<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 1}, {3, 1}}));
    img.Fill(0);
    // A zero-length line draws nothing.
    DrawMemImgLine(&img.img, 3, 3, 3, 3, 0x00FFFFFF);
    EXPECT_TRUE(DrawnPixels(img, 0).empty());
    // All eight octants from the centre: pixel i of the major axis sits at
    // minor offset floor(i * minor / major); the end point is not drawn.
    const int ends[][2] = {{14, 11}, {11, 14}, {2, 13}, {1, 10}, {1, 4}, {4, 1}, {11, 0}, {15, 5}, {14, 7}, {7, 14}};
    for (const auto& e : ends) {
        img.Fill(0);
        const int x1 = 7, y1 = 7, x2 = e[0], y2 = e[1];
        DrawMemImgLine(&img.img, x1, y1, x2, y2, 0x00FFFFFF);
        const int dx = x2 - x1, dy = y2 - y1, adx = std::abs(dx), ady = std::abs(dy);
        const int sx = dx >= 0 ? 1 : -1, sy = dy >= 0 ? 1 : -1;
        std::set<std::pair<int, int>> expected;
        const int major = std::max(adx, ady), minor = std::min(adx, ady);
        for (int i = 0; i < major; ++i) {
            // Both operands are non-negative here, so integer division is the floor.
            const int m = i * minor / major;
            expected.insert(adx >= ady ? std::make_pair(x1 + sx * i, y1 + sy * m)
                                       : std::make_pair(x1 + sx * m, y1 + sy * i));
        }
        EXPECT_EQ(DrawnPixels(img, 0), expected) << x2 << "," << y2;
    }
    // Clipped at the area: from (5, 5) leftwards past the edge.
    TestImage big;
    big.Make(MemImgRGB565, 640, 480, false, false);
    big.Fill(0);
    SetDrawSettings(0, 0, 0xFFFFFF, plat::RECT{0, 0, 640, 480});
    // From x 5 towards x -10 on row 5: the start is drawn and the part left of 0 is clipped,
    // leaving x 0 to 5.
    DrawMemImgLine(&big.img, 5, 5, -10, 5, 0xFFFF);
    std::set<std::pair<int, int>> row5;
    for (int x = 0; x <= 5; ++x) row5.insert({x, 5});
    EXPECT_EQ(DrawnPixels(big, 0), row5);
    EXPECT_TRUE(big.CanariesIntact());
}

TEST_F(Shapes, LineModesMatchReference) {
    std::mt19937 rng(8);
    for (int kind : {MemImgRGB565, MemImgXRGB8888})
        for (int mode = 0; mode <= 4; ++mode)
            for (int param : {0, 100, 255})
                for (uint32_t bright : {0xFFFFFFu, 0x9090F0u}) {
                    TestImage img, ref;
                    img.Make(kind, 12, 12, false, false);
                    img.Randomize(rng);
                    ref.Make(kind, 12, 12, false, false);
                    std::memcpy(ref.buffer.data(), img.buffer.data(), img.buffer.size());
                    SetDrawSettings(mode, param, bright, plat::RECT{0, 0, 12, 12});
                    const uint32_t colour = rng();
                    // dx 10 and dy 7, so pixel i sits at (1 + i, 2 + i * 7 / 10), matching the
                    // loop below.
                    DrawMemImgLine(&img.img, 1, 2, 11, 9, colour);  // shallow: 10 pixels
                    for (int i = 0; i < 10; ++i) {
                        const int x = 1 + i, y = 2 + i * 7 / 10;
                        uint32_t out;
                        if (ShapeRef(mode, param, bright, kind == MemImgXRGB8888, colour, ref.Get(x, y), &out))
                            ref.Set(x, y, out);
                    }
                    ASSERT_EQ(img.buffer, ref.buffer) << kind << " " << mode << " " << param;
                }
    // 565 with alpha: the colour word is written, the alpha byte stays.
    TestImage al;
    // This 565 image carries an alpha plane; Fill and Get combine it as bits 16 to 23 above the
    // 16-bit colour.
    al.Make(MemImgRGB565, 4, 1, true, false);
    al.Fill(0x00770000);
    SetDrawSettings(0, 0, 0xFFFFFF, plat::RECT{0, 0, 4, 1});
    DrawMemImgLine(&al.img, 0, 0, 4, 0, 0x1234);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(al.Get(x, 0), 0x00771234u);
    // A palette image has one-byte pixels: refused rather than overrun.
    TestImage pal;
    pal.Make(MemImgXRGB8888, 4, 1, false, true);
    pal.Fill(7);
    // The palette image must keep every pixel and its canaries.
    DrawMemImgLine(&pal.img, 0, 0, 4, 0, 0xFFFFFFFF);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(pal.Get(x, 0), 7u);
    EXPECT_TRUE(pal.CanariesIntact());
}

TEST_F(Shapes, FarLinesStayInsideTheArea) {
    // End points up to the int32 limits (steep and shallow, all directions):
    // no undefined conversion, nothing drawn outside the area.
    std::mt19937 rng(21);
    TestImage img;
    img.Make(MemImgXRGB8888, 40, 30, false, false);
    const plat::RECT area{5, 4, 33, 25};
    SetDrawSettings(0, 0, 0xFFFFFF, area);
    const int64_t spans[] = {40, 1 << 20, 1 << 30, int64_t{1} << 31};
    int drawnLines = 0;
    for (int i = 0; i < 4000; ++i) {
        auto coord = [&](int64_t span) {
            // v lies in -span..span; at span 2^31 the ends exceed int32, so the clamp keeps the
            // conversion defined.
            const int64_t v = static_cast<int64_t>(rng() % (2 * span + 1)) - span;
            return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
        };
        const int64_t span = spans[i % 4];
        // Every third line starts within 40 of the origin, so enough lines cross the area for the
        // count check below.
        const int32_t x1 = coord(span), y1 = coord(i % 3 == 0 ? 40 : span), x2 = coord(span), y2 = coord(span);
        img.Fill(0);
        DrawMemImgLine(&img.img, x1, y1, x2, y2, 0x00FFFFFF);
        const auto px = DrawnPixels(img, 0);
        drawnLines += px.empty() ? 0 : 1;
        for (const auto& p : px) {
            ASSERT_TRUE(p.first >= 5 && p.first < 33 && p.second >= 4 && p.second < 25)
                << x1 << "," << y1 << " " << x2 << "," << y2 << " drew " << p.first << "," << p.second;
        }
        ASSERT_TRUE(img.CanariesIntact());
    }
    // Guards against a clipper that passes the bounds check by drawing nothing.
    EXPECT_GT(drawnLines, 100);
    // A full diagonal through the area.
    img.Fill(0);
    // Both ends lie far outside, yet the line crosses the area and must land only on x == y.
    DrawMemImgLine(&img.img, -1000, -1000, 1000, 1000, 0x00FFFFFF);
    const auto diag = DrawnPixels(img, 0);
    EXPECT_FALSE(diag.empty());
    for (const auto& p : diag) EXPECT_EQ(p.first, p.second);
}

// ---- 2D entries ----

TestImage* gTarget = nullptr;
// Hooks below read these globals, letting the test steer the 2D entries' back end.
TestImage* gMask = nullptr;
int gDisplay = 1, gSoftware = 1, gSurfaceCalls = 0, gSurfaceResult = 0;
int32_t DisplayReady() {
    return gDisplay;
}
int32_t SoftwareRendering() {
    return gSoftware;
}
MEMIMG* MaskImage() {
    return &gMask->img;
}
MEMIMG* TargetImage() {
    return &gTarget->img;
}
// Counts each call and returns the configured result without drawing.
int32_t OnSurfaces(int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t) {
    ++gSurfaceCalls;
    return gSurfaceResult;
}

TEST_F(Shapes, Entries2DChooseTheImage) {
    TestImage target, mask;
    target.Make(MemImgXRGB8888, 32, 40, false, false);
    mask.Make(MemImgXRGB8888, 32, 40, false, false);
    target.Fill(0);
    mask.Fill(0);
    gTarget = &target;
    gMask = &mask;
    // Installs the hooks in Shape2DBackEnd's field order: display check, software check, mask
    // image, target image, surface call.
    Shape2DTargets = Shape2DBackEnd{DisplayReady, SoftwareRendering, MaskImage, TargetImage, OnSurfaces};
    gDisplay = 1;
    gSoftware = 1;
    gSurfaceCalls = 0;
    gSurfaceResult = 0;
    // Reversed corners return 0 and fill the target with right and bottom exclusive, as
    // FillMemImgRect does.
    EXPECT_EQ(FillRectangle2D(20, 30, 10, 5, 0x00FFFFFF), 0);
    EXPECT_EQ(target.Get(10, 5), 0x00FFFFFFu);
    EXPECT_EQ(target.Get(19, 29), 0x00FFFFFFu);
    // Zero width still returns 0 with software rendering on.
    EXPECT_EQ(FillRectangle2D(3, 3, 3, 9, 0x00FFFFFF), 0);  // empty: still 0 here
    EXPECT_EQ(DrawLineSegment2D(0, 0, 0, 0, 0x00FFFFFF), 0);
    DrawState.MaskActive = 1;
    // With the mask active the line lands in the mask image, and the target stays unchanged at (2,
    // 1).
    EXPECT_EQ(DrawLineSegment2D(0, 0, 4, 2, 0x00123456), 0);
    EXPECT_EQ(mask.Get(2, 1), 0x00123456u);
    EXPECT_EQ(target.Get(2, 1), 0u);
    DrawState.MaskActive = 0;
    // DirectDraw surfaces: the screen layer's path and its result.
    gSoftware = 0;
    gSurfaceResult = -1;
    EXPECT_EQ(FillRectangle2D(0, 0, 4, 4, 1), -1);
    gSurfaceResult = 0;
    EXPECT_EQ(DrawLineSegment2D(0, 0, 4, 4, 1), 0);
    EXPECT_EQ(gSurfaceCalls, 2);
    // No display: -1 without drawing.
    gDisplay = 0;
    gSoftware = 1;
    target.Fill(0);
    EXPECT_EQ(FillRectangle2D(0, 0, 4, 4, 0x00FFFFFF), -1);
    EXPECT_EQ(target.Get(0, 0), 0u);
    // With AbsentShape2DTargets installed, the entry also returns -1.
    Shape2DTargets = AbsentShape2DTargets;
    EXPECT_EQ(FillRectangle2D(0, 0, 4, 4, 0x00FFFFFF), -1);
}

}  // namespace
