// The 2D triangle: coverage, texture mapping, guards and the kernels' worked
// values, and every span loop against the per-pixel reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "graphics/blend/blend_tables.h"
#include "graphics/model/draw_state.h"
#include "graphics/triangle2d/triangle2d.h"
#include "graphics/triangle2d/triangle_kernels.h"
#include "tests/graphics/triangle2d/reference_kernel.h"
#include "tests/graphics/triangle2d/test_image.h"
#include "tests/graphics/triangle2d/triangle_test_state.h"

namespace {

class Triangle2D : public TriangleStateTest {
  protected:
    // Each test starts with blending off, full brightness and a 4096 by 4096 draw area, which
    // covers every image here until a test narrows it through SetState.
    void SetUp() override { ResetState(4096, 4096); }
};

using Pixel = std::pair<int, int>;

// Pixels of a flat fill drawn on a cleared image.
std::set<Pixel> Coverage(const std::vector<MemImgVertex2D>& v, int w = 40, int h = 40) {
    // The destination is a 32-bit image that starts at zero. The fill 0x00FFFFFF stays nonzero
    // under the default full brightness, so the returned set holds exactly the pixels the triangle
    // wrote.
    TestImage img = MakeDest(true, w, h);
    DrawMemImgTriangle(&img.Img, nullptr, v.data(), 0, nullptr, 0x00FFFFFF);
    std::set<Pixel> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (img.Get(x, y) != 0) out.insert({x, y});
    return out;
}

// Row k of this right triangle spans x = 0 through 10 - k inclusive. Rows 0..9 therefore hold 11 +
// 10 + ... + 2 = 65 pixels, and row 10, where the lower vertex lies, gets none.
TEST_F(Triangle2D, CoversTopRowAndBothSpanEndsButNotTheBottomRow) {
    const std::set<Pixel> got = Coverage({{0, 0, 0, 0}, {10, 0, 0, 0}, {0, 10, 0, 0}});
    std::set<Pixel> want;
    for (int k = 0; k < 10; ++k)
        for (int x = 0; x <= 10 - k; ++x) want.insert({x, k});
    EXPECT_EQ(want.size(), 65u);
    EXPECT_EQ(got, want);
}

TEST_F(Triangle2D, VertexOrderDoesNotChangeCoverage) {
    // A fixed seed keeps the 60 trials repeatable. Coordinates from -5 to 44 push vertices past
    // every edge of the 40 by 40 image.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> coord(-5, 44);
    for (int trial = 0; trial < 60; ++trial) {
        std::vector<MemImgVertex2D> v(3);
        for (auto& p : v) p = {coord(rng), coord(rng), 0, 0};
        const std::set<Pixel> first = Coverage(v);
        std::vector<int> order = {0, 1, 2};
        // Starting from the sorted order {0, 1, 2}, next_permutation yields the other five orders
        // before returning false, so every ordering is compared with the first.
        while (std::next_permutation(order.begin(), order.end())) {
            std::vector<MemImgVertex2D> w = {v[order[0]], v[order[1]], v[order[2]]};
            EXPECT_EQ(Coverage(w), first) << "trial " << trial;
        }
    }
}

TEST_F(Triangle2D, QuadAsTwoTrianglesDrawsTheSharedDiagonalTwice) {
    // Additive blending at full parameter makes a pixel drawn twice read 0x10 + 0x10 = 0x20 in
    // blue, so any overlap between the two halves shows.
    SetState(BlendAdd, 255, 0xFFFFFF, 0, 0, 4096, 4096);
    TestImage img = MakeDest(true, 16, 16);
    const MemImgVertex2D v1{0, 0, 0, 0}, v2{10, 0, 0, 0}, v3{0, 10, 0, 0}, v4{10, 10, 0, 0};
    const MemImgVertex2D a[3] = {v1, v2, v3}, b[3] = {v2, v3, v4};
    DrawMemImgTriangle(&img.Img, nullptr, a, 0, nullptr, 0x10);
    DrawMemImgTriangle(&img.Img, nullptr, b, 0, nullptr, 0x10);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const uint32_t blue = img.Get(x, y) & 0xFF;
            uint32_t want = 0;
            // Together the halves cover x = 0..10 on rows 0..9. A pixel on the diagonal x = 10 - y
            // ends a span in the first triangle and starts one in the second, so it reads 0x20.
            if (y < 10 && x <= 10) want = (x == 10 - y) ? 0x20 : 0x10;
            EXPECT_EQ(blue, want) << x << "," << y;
        }
    }
}

TEST_F(Triangle2D, DegenerateAndRefusedTrianglesLeaveTheImageAlone) {
    // WideTriangleAtTheEdgesOfTheRangeDraws accepts -8192 and 8191, so 9000, -8193 and a u of 8192
    // each lie just outside the range. The u case is refused even though no texture is passed.
    const std::vector<std::vector<MemImgVertex2D>> cases = {
        {{0, 0, 0, 0}, {5, 5, 0, 0}, {10, 10, 0, 0}},    // collinear
        {{3, 3, 0, 0}, {3, 3, 0, 0}, {3, 3, 0, 0}},      // coincident
        {{0, 0, 0, 0}, {9000, 0, 0, 0}, {0, 10, 0, 0}},  // beyond the fixed-point range
        {{0, -8193, 0, 0}, {10, 0, 0, 0}, {0, 10, 0, 0}},
        {{0, 0, 0, 0}, {10, 0, 8192, 0}, {0, 10, 0, 0}},  // texture coordinate out of range
    };
    for (const auto& v : cases) EXPECT_TRUE(Coverage(v).empty());
}

TEST_F(Triangle2D, DrawAreaLimitsDrawingAndIsKeptInsideTheImage) {
    // A draw area from (10, 10) to (20, 20) exclusive, under a triangle that covers all of it,
    // must yield exactly its 10 x 10 = 100 pixels.
    SetState(0, 0, 0xFFFFFF, 10, 10, 20, 20);
    const std::set<Pixel> got = Coverage({{-100, -100, 0, 0}, {200, -100, 0, 0}, {-100, 200, 0, 0}});
    EXPECT_EQ(got.size(), 100u);
    for (const auto& p : got) {
        EXPECT_GE(p.first, 10);
        EXPECT_LT(p.first, 20);
        EXPECT_GE(p.second, 10);
        EXPECT_LT(p.second, 20);
    }
    // An area larger than the image: every pixel, no write outside (ASan).
    SetState(0, 0, 0xFFFFFF, -50, -50, 500, 500);
    // The oversized area is clamped to the 8 by 6 image, giving all 48 pixels.
    EXPECT_EQ(Coverage({{-100, -100, 0, 0}, {200, -100, 0, 0}, {-100, 200, 0, 0}}, 8, 6).size(), 48u);
}

TEST_F(Triangle2D, TopVertexAboveTheImageStartsAtRowZero) {
    // The top vertex lies at y = -1, so rows above the image are skipped, but row 0 must still be
    // drawn.
    const std::set<Pixel> got = Coverage({{0, -1, 0, 0}, {12, 4, 0, 0}, {0, 9, 0, 0}});
    ASSERT_FALSE(got.empty());
    int minRow = 100;
    for (const auto& p : got) minRow = std::min(minRow, p.second);
    EXPECT_EQ(minRow, 0);
}

TEST_F(Triangle2D, WideTriangleAtTheEdgesOfTheRangeDraws) {
    // Even at row 7 the span reaches far beyond x = 0 and x = 31, so all 32 x 8 = 256 pixels are
    // covered.
    const std::set<Pixel> got = Coverage({{-8192, 0, 0, 0}, {8191, 0, 0, 0}, {0, 8191, 0, 0}}, 32, 8);
    EXPECT_EQ(got.size(), 32u * 8u);
}

TEST_F(Triangle2D, TextureMapsOneToOneAndDoesNotRepeat) {
    // Texel values depend on both column and row in every byte, including byte 3, so sampling the
    // wrong texel or dropping byte 3 shows as a mismatch.
    TestImage tex(16, 16, MemImgXRGB8888, 4);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) tex.Set(x, y, 0x01000000u * (x + 1) + 0x010203u * (y * 16 + x));
    TestImage img = MakeDest(true, 40, 40);
    // 0xDEADBEEF marks pixels the draw must leave untouched.
    img.Fill(0xDEADBEEF);
    // u and v rise by 32 over 32 pixels, one texel per pixel, so the 16 by 16 texture covers only
    // the top-left 16 by 16 pixels. The rest of the triangle falls outside the texture and must be
    // skipped, not wrapped.
    const MemImgVertex2D v[3] = {{0, 0, 0, 0}, {32, 0, 32, 0}, {0, 32, 0, 32}};
    DrawMemImgTriangle(&img.Img, &tex.Img, v, 0, nullptr, 0);
    int copied = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x <= 32 - y; ++x) {
            if (x < 16 && y < 16) {
                EXPECT_EQ(img.Get(x, y), tex.Get(x, y)) << x << "," << y;
                ++copied;
            } else {
                EXPECT_EQ(img.Get(x, y), 0xDEADBEEFu) << x << "," << y;
            }
        }
    }
    // All 256 pixels with x < 16 and y < 16 are inside the triangle, because x <= 32 - y holds for
    // every one of them.
    EXPECT_GT(copied, 200);
}

TEST_F(Triangle2D, KindAndFormatGuards) {
    TestImage tex16(4, 4, MemImgRGB565, 2);
    tex16.Fill(0xFFFF);
    const MemImgVertex2D v[3] = {{0, 0, 0, 0}, {8, 0, 4, 0}, {0, 8, 0, 4}};
    TestImage img = MakeDest(true, 8, 8);
    TestImage clean = MakeDest(true, 8, 8);
    DrawMemImgTriangle(&img.Img, &tex16.Img, v, 0, nullptr, 0);  // texture of another kind
    // The RGB565 texture does not match the 32-bit destination, so the draw must leave img
    // identical to the cleared image.
    EXPECT_EQ(img.CountDiffs(clean), 0);

    // A paletted destination, an alpha-flagged destination and a depth destination are each
    // refused. All three start at zero and must stay there.
    TestImage pal(8, 8, MemImgXRGB8888, 1, 1, 0);
    DrawMemImgTriangle(&pal.Img, nullptr, v, 0, nullptr, 0xFFFFFF);
    TestImage alpha(8, 8, MemImgXRGB8888, 4, 0, 1);
    DrawMemImgTriangle(&alpha.Img, nullptr, v, 0, nullptr, 0xFFFFFF);
    TestImage depth(8, 8, MemImgDepth16, 2);
    DrawMemImgTriangle(&depth.Img, nullptr, v, 0, nullptr, 0xFFFF);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(pal.Get(x, y), 0u);
            EXPECT_EQ(alpha.Get(x, y), 0u);
            EXPECT_EQ(depth.Get(x, y), 0u);
        }
    }
    // Mode 5 lies outside the range 0..4 that the other tests draw with, and it draws nothing.
    DrawState.BlendMode = 5;
    EXPECT_TRUE(Coverage({{0, 0, 0, 0}, {10, 0, 0, 0}, {0, 10, 0, 0}}).empty());
}

TEST_F(Triangle2D, BlendGraphSmallerThanTheTextureIsRefused) {
    // The blend graph is read at texel coordinates, so it is measured against the 8 by 8 texture,
    // not the 16 by 16 destination. The 7-wide graph is refused, while the 8 by 8 one is used.
    TestImage tex(8, 8, MemImgXRGB8888, 4);
    tex.Fill(0x00FFFFFF);
    TestImage small(7, 8, MemImgChannel8, 1), fits(8, 8, MemImgChannel8, 1);
    small.Fill(255);
    fits.Fill(255);
    const MemImgVertex2D v[3] = {{0, 0, 0, 0}, {16, 0, 8, 0}, {0, 16, 0, 8}};
    TestImage img = MakeDest(true, 16, 16);
    DrawMemImgTriangle(&img.Img, &tex.Img, v, 0, &small.Img, 0);
    EXPECT_EQ(img.Get(0, 0), 0u);
    DrawMemImgTriangle(&img.Img, &tex.Img, v, 0, &fits.Img, 0);
    EXPECT_NE(img.Get(0, 0), 0u);
}

TEST_F(Triangle2D, WildVerticesNeverTouchAnythingOutsideTheDrawArea) {
    std::mt19937 rng(5);
    // The three scales place vertices near the area, a few hundred pixels away, or across the
    // whole accepted range. Positions are clamped to -8192..8191, and texture coordinates stay
    // within half a scale.
    const int scales[] = {10, 300, 8191};
    TestImage tex(9, 7, MemImgXRGB8888, 4);
    tex.Fill(0x00808080);
    int drawnTriangles = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        // Mode 0..4 and parameter 0..255 are random in each trial. The draw area [5, 40) x [4, 30)
        // leaves a border of the 48 by 36 image that must keep 0x1234.
        SetState(static_cast<int>(rng() % 5), static_cast<int>(rng() % 256), 0xFFFFFF, 5, 4, 40, 30);
        MemImgVertex2D v[3];
        for (auto& p : v) {
            const int s = scales[rng() % 3];
            std::uniform_int_distribution<int> d(-s, s);
            p = {std::clamp(20 + d(rng), -8192, 8191), std::clamp(16 + d(rng), -8192, 8191), d(rng) / 2, d(rng) / 2};
        }
        TestImage dst = MakeDest(true, 48, 36);
        dst.Fill(0x1234);
        // Half the trials draw textured and half draw a flat fill.
        DrawMemImgTriangle(&dst.Img, (rng() & 1) ? &tex.Img : nullptr, v, 0, nullptr, 0x00FFFFFF);
        bool any = false;
        for (int y = 0; y < 36; ++y) {
            for (int x = 0; x < 48; ++x) {
                const bool inside = x >= 5 && x < 40 && y >= 4 && y < 30;
                if (!inside) { ASSERT_EQ(dst.Get(x, y), 0x1234u) << trial << " " << x << "," << y; }
                any = any || dst.Get(x, y) != 0x1234u;
            }
        }
        drawnTriangles += any;
    }
    // At least 300 of the 3000 trials must change some pixel, so the check cannot pass on refused
    // triangles alone.
    EXPECT_GT(drawnTriangles, 300);
}

// ---- the kernels' worked values, drawn on a single pixel ------------------

struct OnePixel {
    // When true, both images use XRGB8888; when false, RGB565.
    bool is32 = true;
    // The destination pixel before the draw.
    uint32_t dst = 0;
    // The single texel. For a 16-bit texture with alphaFlag set, the texel is 4 bytes wide.
    uint32_t texel = 0;
    int alphaFlag = 0;
    // Passed straight through as the draw's trans argument.
    int trans = 0;
};
uint32_t DrawOnePixel(const OnePixel& c) {
    const int texBytes = c.is32 ? 4 : (c.alphaFlag ? 4 : 2);
    TestImage tex(1, 1, c.is32 ? MemImgXRGB8888 : MemImgRGB565, texBytes, 0, c.alphaFlag);
    tex.Set(0, 0, c.texel);
    // The colour key for the key cases. The cases show a texel equal to it is skipped under trans,
    // but a texel differing only in byte 3 is drawn.
    tex.Img.TransColor = 0x00123456;
    TestImage img = MakeDest(c.is32, 1, 1);
    img.Set(0, 0, c.dst);
    // The 1 by 1 destination holds only pixel (0, 0), which lies inside this triangle. Sampling of
    // the 1 by 1 texture is cut to texel (0, 0).
    const MemImgVertex2D v[3] = {{0, 0, 0, 0}, {4, 0, 1, 0}, {0, 4, 0, 1}};
    DrawMemImgTriangle(&img.Img, &tex.Img, v, c.trans, nullptr, 0);
    return img.Get(0, 0);
}

TEST_F(Triangle2D, KernelWorkedValues) {
    struct Case {
        const char* what;
        int mode, param;
        OnePixel px;
        uint32_t want;
    };
    const uint32_t grey = 0x00808080;
    // Two worked traces. For 32-bit alpha with parameter 100, dst 200 and texel 10: 200 +
    // floor(-190 * 100 / 256) = 200 - 75 = 125. For parameter 128 with dst 31 and texel 0: 31 +
    // floor(-15.5) = 15 in 32 bits, but 16 in 16 bits, where the step is truncated toward zero.
    const Case cases[] = {
        {"alpha 255 copies the whole texel", BlendAlpha, 255, {true, 0x11223344, 0x7F102030}, 0x7F102030},
        {"alpha 0 draws nothing", BlendAlpha, 0, {true, 0x11223344, 0x7F102030}, 0x11223344},
        {"add 0 draws nothing", BlendAdd, 0, {true, 0x11223344, 0x7F102030}, 0x11223344},
        {"sub 0 draws nothing", BlendSubtract, 0, {true, 0x11223344, 0x7F102030}, 0x11223344},
        {"add saturates, carry in byte 3", BlendAdd, 255, {true, grey, grey}, 0x01FFFFFF},
        {"add of (1,1,1) to (48,32,16)", BlendAdd, 255, {true, 0x00102030, 0x00010101}, 0x00112131},
        {"sub of equal greys", BlendSubtract, 255, {true, grey, grey}, 0x00010100},
        {"sub (32,32,32) from (48,32,16)", BlendSubtract, 255, {true, 0x00102030, 0x00202020}, 0x00000110},
        {"sub (1,1,1) from grey", BlendSubtract, 255, {true, 0xAA808080, 0x00010101}, 0x0081817F},
        {"16-bit add (1,1,1)", BlendAdd, 255, {false, 0x0821, 0x0821}, 0x0822},
        {"16-bit alpha rounds toward zero", BlendAlpha, 128, {false, 31, 0}, 16},
        {"32-bit alpha rounds down", BlendAlpha, 128, {true, 31, 0}, 15},
        {"32-bit alpha p100 negative", BlendAlpha, 100, {true, 200, 10}, 125},
        {"alpha texel 255 without trans blends", BlendNone, 0, {true, 0, 0xFFFFFFFF, 1, 0}, 0x00FEFEFE},
        {"alpha texel 255 with trans copies", BlendNone, 0, {true, 0, 0xFFFFFFFF, 1, 1}, 0xFFFFFFFF},
        {"alpha texel 0 with trans skips", BlendNone, 0, {true, 0x00445566, 0x00FFFFFF, 1, 1}, 0x00445566},
        {"multiply under alpha 0 with trans is black",
         BlendMultiply,
         0,
         {true, 0x7F445566, 0x00FFFFFF, 1, 1},
         0x7F000000},
        {"sub of alpha 0 without trans", BlendSubtract, 255, {true, 0x55102030, 0x00FFFFFF, 1, 0}, 0x00112130},
        {"add of alpha 0 without trans", BlendAdd, 255, {true, 0x55102030, 0x00FFFFFF, 1, 0}, 0x00102030},
        {"key skips the texel", BlendNone, 0, {true, 7, 0x00123456, 0, 1}, 7},
        {"key compares byte 3", BlendNone, 0, {true, 7, 0x01123456, 0, 1}, 0x01123456},
        {"key ignored without trans", BlendNone, 0, {true, 7, 0x00123456, 0, 0}, 0x00123456},
    };
    for (const Case& c : cases) {
        SetState(c.mode, c.param, 0xFFFFFF, 0, 0, 100, 100);
        EXPECT_EQ(DrawOnePixel(c.px), c.want) << c.what;
    }
    // 16-bit subtract of 0 from (10, 20, 10): red's lowest bit set, green's cleared.
    SetState(BlendSubtract, 255, 0xFFFFFF, 0, 0, 100, 100);
    EXPECT_EQ(DrawOnePixel({false, (10u << 11) | (20u << 5) | 10u, 0}), (11u << 11) | (20u << 5) | 10u);
}

TEST_F(Triangle2D, FillColourIsBrightenedOnceAndKeepsByte3) {
    SetState(BlendNone, 0, 0x808080, 0, 0, 100, 100);
    TestImage img = MakeDest(true, 4, 4);
    const MemImgVertex2D v[3] = {{0, 0, 0, 0}, {4, 0, 0, 0}, {0, 4, 0, 0}};
    DrawMemImgTriangle(&img.Img, nullptr, v, 0, nullptr, 0xAAFF4020);
    // Brightness 0x80 per channel turns 0xFF, 0x40 and 0x20 into 0x80, 0x20 and 0x10, while byte 3
    // (0xAA) passes through unchanged.
    EXPECT_EQ(img.Get(0, 0), 0xAA802010u);
    TestImage img16 = MakeDest(false, 4, 4);
    // Bits above 15 of a 16-bit fill colour are ignored.
    DrawMemImgTriangle(&img16.Img, nullptr, v, 0, nullptr, 0xFFFF0000u | (31u << 11) | (63u << 5) | 31u);
    // Under the same brightness, the 16-bit white (31, 63, 31) becomes (15, 31, 15).
    EXPECT_EQ(img16.Get(0, 0), (15u << 11) | (31u << 5) | 15u);
}

TEST_F(Triangle2D, PackedOperationsMatchTheirPerChannelRules) {
    std::mt19937 rng(11);
    for (int i = 0; i < 200000; ++i) {
        // The 32-bit source has byte 3 cleared, while the destination keeps all four bytes. The
        // 16-bit pair uses the low halves of the same values.
        const uint32_t s = rng() & 0x00FFFFFF, d = rng();
        ASSERT_EQ(tri::PackedAdd32(s, d), RefPackedAdd32(s, d)) << std::hex << s << " " << d;
        ASSERT_EQ(tri::PackedSub32(s, d), RefPackedSub32(s, d)) << std::hex << s << " " << d;
        const uint32_t s16 = s & 0xFFFF, d16 = d & 0xFFFF;
        ASSERT_EQ(tri::PackedAdd16(s16, d16), RefPackedAdd16(s16, d16)) << std::hex << s16 << " " << d16;
        ASSERT_EQ(tri::PackedSub16(s16, d16), RefPackedSub16(s16, d16)) << std::hex << s16 << " " << d16;
    }
}

// ---- every span loop against the reference --------------------------------

struct RefSpanCtx {
    // The reference image that the spans write into.
    TestImage* dst;
    // Null for a flat fill, which then draws base.Texel.
    const TestImage* tex;
    // Read only when base.Graph is set, at the sampled texel's column and row.
    const TestImage* graph;
    // Plane origin (XL, YL, UL, VL) and gradients for evaluating u and v at any pixel.
    const Triangle2DSetup* setup;
    // Per-draw inputs, copied for each pixel before the texel fields are filled.
    RefPixelInput base;
};

void RefSpan(const Triangle2DSpan& span, void* user) {
    auto* c = static_cast<RefSpanCtx*>(user);
    const Triangle2DSetup& s = *c->setup;
    for (int x = span.X; x < span.X + span.Count; ++x) {
        RefPixelInput in = c->base;
        if (c->tex != nullptr) {
            // Texture plane evaluated directly at the pixel.
            const uint32_t u =
                static_cast<uint32_t>(x - s.XL) * s.DuDx + static_cast<uint32_t>(span.Row - s.YL) * s.DuDy + s.UL;
            const uint32_t v =
                static_cast<uint32_t>(x - s.XL) * s.DvDx + static_cast<uint32_t>(span.Row - s.YL) * s.DvDy + s.VL;
            const MEMIMG& t = c->tex->Img;
            // Comparing in 64 bits keeps width << 18 from overflowing. A negative u or v wraps to
            // a large value and fails too, so pixels off the texture stay unchanged.
            if (u >= static_cast<uint64_t>(t.Width) << 18 || v >= static_cast<uint64_t>(t.Height) << 18) continue;
            const int col = static_cast<int>(u >> 18), row = static_cast<int>(v >> 18);
            TestImage& tm = const_cast<TestImage&>(*c->tex);
            const uint32_t raw = tm.Get(col, row);
            if (t.PaletteFlag == 1) {
                in.Index = static_cast<int>(raw & 0xFF);
                uint32_t e = 0;
                // A palette entry is 4 bytes for a 32-bit image and 2 bytes for a 16-bit one.
                std::memcpy(&e, t.PaletteArea + in.Index * (in.Is32 ? 4 : 2), in.Is32 ? 4 : 2);
                in.Entry = e;
            } else {
                in.Texel = in.Is32 ? raw : (raw & 0xFFFF);
                // 32-bit texels keep alpha in byte 3. 16-bit alpha textures keep it in bits 16..23
                // of their 4-byte texel.
                in.Alpha = in.Is32 ? static_cast<int>(raw >> 24) : static_cast<int>((raw >> 16) & 0xFF);
            }
            if (in.Graph) {
                const uint8_t byte = c->graph->Img.Pixels[col + row * c->graph->Img.Pitch];
                // The graph byte at the texel's position is mapped through BlendGraphAlphaTable to
                // a weight.
                in.GraphWeight = BlendGraphAlphaTable[byte];
            }
        }
        // The expected value is computed from the prepared input and the current reference pixel.
        c->dst->Set(x, span.Row, RefFlatPixel(in, c->dst->Get(x, span.Row)));
    }
}

TEST_F(Triangle2D, EverySpanLoopMatchesTheReference) {
    std::mt19937 rng(2024);
    // Entries 0..7 alternate 0 and 255 so the extreme weights appear, and the rest are random.
    // This replaces the identity table that ResetState installed.
    for (int i = 0; i < 256; ++i) BlendGraphAlphaTable[i] = static_cast<uint8_t>(i < 8 ? (i & 1) * 255 : rng());
    const int params[] = {0, 1, 100, 128, 255};
    int drawnPixels = 0;
    for (int is32 = 0; is32 < 2; ++is32) {
        // Source 0 is an RGB texture, 1 a palette texture and 2 a flat fill.
        for (int source = 0; source < 3; ++source) {
            const int switchCount = source == 2 ? 1 : 16;
            for (int sw = 0; sw < switchCount; ++sw) {
                // Switch bits are 8 for graph, 4 for brightness, 2 for texture alpha (RGB textures
                // only) and 1 for colour key. The flat fill runs only with every switch off.
                const bool graph = sw & 8, bright = sw & 4, alpha = source == 0 && (sw & 2), trans = sw & 1;
                // A palette texture has no alpha, so its bit-2 combinations would repeat the
                // others. That leaves 16 + 8 + 1 = 25 combinations per depth.
                if (source == 1 && (sw & 2)) continue;
                // Texture with texels that hit the key and the alpha shortcuts.
                const int texBytes = source == 1 ? 1 : ((is32 || alpha) ? 4 : 2);
                TestImage tex(13, 11, is32 ? MemImgXRGB8888 : MemImgRGB565, texBytes, source == 1, alpha);
                for (int y = 0; y < 11; ++y) {
                    for (int x = 0; x < 13; ++x) {
                        uint32_t t = rng();
                        if (alpha) {
                            // Alpha is 0, 255, 128 or random, stored where RefSpan reads it back.
                            const uint32_t pick[4] = {0, 255, 128, static_cast<uint32_t>(rng() & 255)};
                            const uint32_t av = pick[rng() % 4];
                            t = is32 ? ((t & 0xFFFFFF) | (av << 24)) : ((t & 0xFFFF) | (av << 16));
                        }
                        tex.Set(x, y, t);
                    }
                }
                for (int i = 0; i < 256; ++i) tex.SetPalette(i, rng());
                if (source == 1) {
                    tex.Set(7, 4, 3);  // more texels on the key index
                    tex.Set(2, 2, 3);
                }
                // The key is palette index 3, placed at (7, 4) and (2, 2), or else the colour at
                // (2, 2). Either way, at least one texel matches it.
                tex.Img.TransColor = source == 1 ? 3 : (is32 ? tex.Get(2, 2) : (tex.Get(2, 2) & 0xFFFF));
                TestImage graphImg(13, 11, MemImgChannel8, 1);
                for (int y = 0; y < 11; ++y)
                    for (int x = 0; x < 13; ++x) graphImg.Set(x, y, rng() & 255);
                for (int mode = 0; mode < 5; ++mode) {
                    for (int param : params) {
                        // A random brightness with bit 16 set, or full brightness when the
                        // brightness switch is off.
                        const uint32_t brightValue = bright ? (rng() & 0xFFFFFF) | 0x010000 : 0xFFFFFF;
                        // The area [3, 45) x [2, 30) trims every side of the 48 by 32 destination.
                        SetState(mode, param, brightValue, 3, 2, 45, 30);
                        for (int trial = 0; trial < 3; ++trial) {
                            // Positions from -10 to 55 cross every image edge. u and v from -3 to
                            // 16 reach past both sides of the 13 by 11 texture.
                            std::uniform_int_distribution<int> px(-10, 55), uvd(-3, 16);
                            MemImgVertex2D v[3];
                            for (auto& p : v) p = {px(rng), px(rng), uvd(rng), uvd(rng)};
                            if (trial == 2) v[1].u = 8191;  // gradients beyond 32 bits
                            TestImage got = MakeDest(is32, 48, 32);
                            for (int y = 0; y < 32; ++y)
                                for (int x = 0; x < 48; ++x) got.Set(x, y, rng() & (is32 ? 0xFFFFFFFF : 0xFFFF));
                            // want receives the reference drawing. before keeps the original so
                            // changed pixels can be counted.
                            TestImage want(got), before(got);
                            const uint32_t fill = rng() & (is32 ? 0xFFFFFFFF : 0xFFFF);
                            const MEMIMG* texArg = source == 2 ? nullptr : &tex.Img;
                            DrawMemImgTriangle(&got.Img, texArg, v, trans, graph ? &graphImg.Img : nullptr, fill);

                            Triangle2DSetup setup;
                            // A nonzero return refuses the triangle, so want stays untouched and
                            // the real draw must have left got alone as well.
                            if (SetupTriangle2D(v, 3, 2, 45, 30, &setup) == 0) {
                                RefSpanCtx ctx{&want, source == 2 ? nullptr : &tex, &graphImg, &setup, {}};
                                ctx.base.Is32 = is32;
                                ctx.base.Mode = mode;
                                ctx.base.Param = param;
                                ctx.base.Bright = brightValue;
                                ctx.base.Source = source;
                                ctx.base.AlphaTexture = alpha;
                                ctx.base.Trans = trans;
                                ctx.base.Graph = graph;
                                ctx.base.Key = tex.Img.TransColor;
                                // For a flat fill, the fill colour stands in as the texel. RefSpan
                                // overwrites it whenever a texture is sampled.
                                ctx.base.Texel = fill;
                                WalkTriangle2DSpans(setup, RefSpan, &ctx);
                            }
                            const int diffs = got.CountDiffs(want);
                            ASSERT_EQ(diffs, 0) << "is32 " << is32 << " source " << source << " switches " << sw
                                                << " mode " << mode << " param " << param << " trial " << trial;
                            // Counts pixels whose value changed. A pixel redrawn with its old
                            // value does not count.
                            drawnPixels += got.CountDiffs(before);
                        }
                    }
                }
            }
        }
    }
    // The comparison must have seen real drawing, not only refused triangles.
    EXPECT_GT(drawnPixels, 100000);
}

}  // namespace
