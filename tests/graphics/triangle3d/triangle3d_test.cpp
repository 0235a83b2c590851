// The 3D triangle: span table and set-up worked values, guards, the depth
// pipeline, depth clipping, the kernels' worked values and every span loop
// against the per-pixel reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "graphics/blend/blend_tables.h"
#include "graphics/model/draw_state.h"
#include "graphics/triangle3d/triangle3d.h"
#include "tests/graphics/triangle2d/reference_kernel.h"
#include "tests/graphics/triangle2d/test_image.h"
#include "tests/graphics/triangle2d/triangle_test_state.h"
#include "tests/graphics/triangle3d/reference_gouraud.h"

namespace {

// Every test builds its vertices here. The defaults are depth 0.5, rhw 1, opaque white and texture
// coordinate 0.5, 0.5, so a test only spells out the values it varies.
ScreenVertex SV(float x, float y, float z = 0.5f, float rhw = 1.0f, uint32_t argb = 0xFFFFFFFF, float u = 0.5f,
                float v = 0.5f) {
    ScreenVertex s;
    s.x = x;
    s.y = y;
    s.z = z;
    s.rhw = rhw;
    std::memcpy(s.diffuse, &argb, 4);  // blue, green, red, alpha
    s.u = u;
    s.v = v;
    return s;
}

class Triangle3D : public TriangleStateTest {
  protected:
    // gtest runs SetUp before each test, so draw-area, mode and parameter changes made through
    // SetState in one test start over from this reset in the next.
    void SetUp() override { ResetState(4096, 8192); }
};

// FirstRow stays -1 when set-up rejects the triangle or no chunk yields rows. Rows holds the rows
// of every chunk, appended in walk order.
struct SpanResult {
    int FirstRow = -1;
    std::vector<SpanRow3D> Rows;
};
// Runs the real set-up and then drains the edge walker chunk by chunk. SpanTable3D is refilled for
// each chunk, so its rows are copied out right after each NextSpanChunk3D call. The 8x8 texture
// only satisfies set-up; its texels are never read here.
SpanResult Spans(const ScreenVertex tri[3], int w = 64, int h = 64) {
    TestImage dst = MakeDest(true, w, h);
    TestImage tex(8, 8, MemImgXRGB8888, 4);
    TriangleSetup3D s;
    EdgeWalk3D walk;
    SpanResult r;
    // A nonzero return means rejection. The result then keeps FirstRow -1, which the "far" case
    // below depends on.
    if (SetupTriangle3D(&dst.Img, nullptr, &tex.Img, nullptr, tri, &s, &walk) != 0) return r;
    bool first = true;
    while (NextSpanChunk3D(&walk, &s) > 0) {
        // Only the first chunk's FirstRow is kept. Later chunks are taken to continue on
        // consecutive rows, so their rows are simply appended.
        if (first) r.FirstRow = s.FirstRow;
        first = false;
        // SpanTable3D starts again at index 0 for each chunk. Entry i describes row s.FirstRow +
        // i.
        for (int i = 0; i < s.RowCount; ++i) r.Rows.push_back(SpanTable3D[i]);
    }
    return r;
}

// The hypotenuse runs from (30,10) to (10,30), so row 10+i ends at column 30-(10+i). Row 10 gives
// 20 pixels and row 29 gives 1. The bottom vertex row 30 is not drawn, which leaves exactly 20
// rows.
TEST_F(Triangle3D, FlatTopSpans) {
    const ScreenVertex t[3] = {SV(10, 10), SV(30, 10), SV(10, 30)};
    const SpanResult r = Spans(t);
    ASSERT_EQ(r.FirstRow, 10);
    ASSERT_EQ(r.Rows.size(), 20u);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(r.Rows[i].X, 10) << i;
        EXPECT_EQ(r.Rows[i].Count, 30 - (10 + i)) << i;
    }
}

TEST_F(Triangle3D, MiddleVertexOnTheRightSwitchesAfterTheStoredRow) {
    const ScreenVertex t[3] = {SV(10, 10), SV(30, 20), SV(10, 30)};
    const SpanResult r = Spans(t);
    ASSERT_EQ(r.FirstRow, 10);
    ASSERT_EQ(r.Rows.size(), 20u);
    // Counts rise along the upper right edge, reaching 19 at row 19 and 20 at the middle vertex's
    // own row 20. Row 21 already follows the lower edge with 18 pixels, so the walker switches
    // edges after row 20 is stored.
    const struct { int row, count; } want[] = {{10, 1}, {19, 19}, {20, 20}, {21, 18}};
    for (const auto& w : want) {
        EXPECT_EQ(r.Rows[w.row - 10].X, 10);
        EXPECT_EQ(r.Rows[w.row - 10].Count, w.count) << "row " << w.row;
    }
}

TEST_F(Triangle3D, FirstRowRoundsTheTopVertex) {
    const struct {
        float top;
        int first;
    } cases[] = {{10.3f, 10}, {10.5f, 11}, {10.6f, 11}, {10.0f, 10}};
    for (const auto& c : cases) {
        const ScreenVertex t[3] = {SV(10, c.top), SV(30, 30), SV(5, 30)};
        EXPECT_EQ(Spans(t).FirstRow, c.first) << c.top;
    }
}

TEST_F(Triangle3D, DrawAreaCutsRowsAndColumns) {
    // The last four arguments form the draw area: left 20, top 15, right 25, bottom 18, with right
    // and bottom exclusive as the expected rows and counts show.
    SetState(0, 0, 0xFFFFFF, 20, 15, 25, 18);
    const ScreenVertex t[3] = {SV(10, 10), SV(30, 10), SV(10, 30)};
    const SpanResult r = Spans(t);
    ASSERT_EQ(r.FirstRow, 15);
    ASSERT_EQ(r.Rows.size(), 3u);  // rows 15..17
    for (int i = 0; i < 3; ++i) {
        const int row = 15 + i;
        EXPECT_EQ(r.Rows[i].X, 20);
        // Worked values: on row 15 the hypotenuse ends at 40-15 = 25, which meets the area's right
        // edge, so Count is 5. On row 17 it ends at 23, so Count is 3.
        EXPECT_EQ(r.Rows[i].Count, std::min(25, 40 - row) - 20) << row;
    }
    // Restores a wide area, so in the next case only the 64-column image width can cut the spans.
    SetState(0, 0, 0xFFFFFF, 0, 0, 4096, 8192);
    const ScreenVertex right[3] = {SV(50, 10), SV(80, 10), SV(50, 30)};  // beyond the 64 columns
    const SpanResult outside = Spans(right);
    // Each nonempty row must stop at the image's last column even though the triangle reaches
    // column 80.
    for (const auto& row : outside.Rows) {
        if (row.Count > 0) { EXPECT_LE(row.X + row.Count, 64); }
    }
    const ScreenVertex far[3] = {SV(200, 10), SV(300, 10), SV(200, 30)};
    EXPECT_EQ(Spans(far).FirstRow, -1);  // rejected against the area
}

// All 5000 rows of column 0 lie inside the triangle. A chunk boundary that dropped a row would
// leave one pixel at 0 and lower the count. Pixels come out white because no texture is given and
// the vertices are opaque white.
TEST_F(Triangle3D, TallTriangleIsWalkedInSeveralPasses) {
    TestImage dst = MakeDest(true, 4, 5000);
    const ScreenVertex t[3] = {SV(-10, -10), SV(40, -10), SV(-10, 10000)};
    // Argument order, as used throughout: destination, depth image, texture, vertices, trans,
    // blend graph, zWrite, zWriteClipped, gouraud, zClip.
    DrawMemImgTriangle3D(&dst.Img, nullptr, nullptr, t, 0, nullptr, 0, 0, 0, 0);
    int drawn = 0;
    for (int y = 0; y < 5000; ++y) drawn += dst.Get(0, y) == 0xFFFFFFFFu;
    EXPECT_EQ(drawn, 5000);
}

// Counts pixels that differ from zero. The tests apply it to images they never filled, so zero is
// read as untouched.
int DrawnPixels(TestImage& img) {
    int n = 0;
    for (int y = 0; y < img.Img.Height; ++y)
        for (int x = 0; x < img.Img.Width; ++x) n += img.Get(x, y) != 0;
    return n;
}

// Each case names an input and whether any pixel reaches a 40x40 image. Spans of about one pixel
// (1.0 wide, 1.05 high) and collinear points draw nothing, while 1.1 in both directions draws.
// Depths wholly below 0 or at or beyond 1 are rejected even without clipping. Mixed depths draw
// unless zClip is set, and NaN rejects. Coordinates of 3e30 still draw.
TEST_F(Triangle3D, RejectionTable) {
    struct Case {
        const char* what;
        ScreenVertex v[3];
        int zClip;
        bool drawn;
    };
    const Case cases[] = {
        {"1.0 wide", {SV(10, 10), SV(11, 10), SV(10.5f, 30)}, 0, false},
        {"1.05 high", {SV(10, 10), SV(30, 11.05f), SV(10, 10.5f)}, 0, false},
        {"1.1 both ways", {SV(10, 10), SV(11.1f, 10), SV(10, 11.1f)}, 0, true},
        {"collinear", {SV(10, 10), SV(20, 20), SV(30, 30)}, 0, false},
        {"all z below 0", {SV(0, 0, -0.1f), SV(30, 0, -0.5f), SV(0, 30, -1)}, 0, false},
        {"all z at or beyond 1", {SV(0, 0, 1), SV(30, 0, 1.5f), SV(0, 30, 1)}, 0, false},
        {"mixed z unclipped", {SV(0, 0, -1), SV(30, 0, 0.5f), SV(0, 30, 2)}, 0, true},
        {"one below two above, clipped", {SV(0, 0, -1), SV(30, 0, 2), SV(0, 30, 2)}, 1, false},
        {"all inside, clipped", {SV(0, 0, 0.1f), SV(30, 0, 0.5f), SV(0, 30, 0.9f)}, 1, true},
        {"not finite", {SV(0, 0), SV(NAN, 0), SV(0, 30)}, 0, false},
        {"huge coordinates", {SV(-3e30f, 0), SV(3e30f, 0), SV(0, 30)}, 0, true},
    };
    for (const Case& c : cases) {
        // A fresh image per case keeps one case's pixels from counting for the next.
        TestImage dst = MakeDest(true, 40, 40);
        DrawMemImgTriangle3D(&dst.Img, nullptr, nullptr, c.v, 0, nullptr, 0, 0, 0, c.zClip);
        EXPECT_EQ(DrawnPixels(dst) > 0, c.drawn) << c.what;
    }
}

// Each guarded input must leave the destination at zero, and the depth image too where one is
// given.
TEST_F(Triangle3D, GuardsLeaveEverythingUntouched) {
    const ScreenVertex t[3] = {SV(-10, -10), SV(40, -10), SV(-10, 40)};
    TestImage tex16(2, 2, MemImgRGB565, 2);
    tex16.Fill(0xFFFF);
    TestImage dst = MakeDest(true, 8, 8);
    // The texture is 16-bit RGB565 while the destination is 32-bit, so the kinds differ.
    DrawMemImgTriangle3D(&dst.Img, nullptr, &tex16.Img, t, 0, nullptr, 0, 0, 0, 0);
    EXPECT_EQ(DrawnPixels(dst), 0) << "texture of another kind";
    // A 7x8 depth image against the 8x8 destination. zWrite is 1, yet neither image may change.
    TestImage smallZ(7, 8, MemImgDepth16, 2);
    DrawMemImgTriangle3D(&dst.Img, &smallZ.Img, nullptr, t, 0, nullptr, 1, 0, 0, 0);
    EXPECT_EQ(DrawnPixels(dst), 0) << "depth image of another size";
    EXPECT_EQ(DrawnPixels(smallZ), 0);
    // The constructor's last two arguments are the palette flag and the alpha flag. Palette or
    // alpha destinations, 8-bit channel images and depth images are all refused as targets.
    TestImage pal(8, 8, MemImgXRGB8888, 1, 1, 0), alpha(8, 8, MemImgXRGB8888, 4, 0, 1);
    TestImage ch8(8, 8, MemImgChannel8, 1), d16(8, 8, MemImgDepth16, 2);
    for (TestImage* img : {&pal, &alpha, &ch8, &d16}) {
        DrawMemImgTriangle3D(&img->Img, nullptr, nullptr, t, 0, nullptr, 0, 0, 0, 0);
        EXPECT_EQ(DrawnPixels(*img), 0) << "kind " << img->Img.Kind;
    }
    TestImage tex(8, 8, MemImgXRGB8888, 4), smallGraph(8, 7, MemImgChannel8, 1);
    // The texel is opaque-looking white and every graph byte is 255. The only thing wrong is the
    // graph's 7 rows against the texture's 8.
    tex.Fill(0x00FFFFFF);
    smallGraph.Fill(255);
    DrawMemImgTriangle3D(&dst.Img, nullptr, &tex.Img, t, 0, &smallGraph.Img, 0, 0, 0, 0);
    EXPECT_EQ(DrawnPixels(dst), 0) << "blend graph smaller than the texture";
    // Mode 5 lies past the five modes 0..4 the reference accepts. It is refused on the
    // vertex-colour path as well, since gouraud is 1 here.
    DrawState.BlendMode = 5;
    DrawMemImgTriangle3D(&dst.Img, nullptr, nullptr, t, 0, nullptr, 0, 0, 1, 0);
    EXPECT_EQ(DrawnPixels(dst), 0) << "mode 5";
    DrawState.BlendMode = 0;
    // The same dst is drawn again. It still holding zero before this call shows that every earlier
    // call above left it untouched.
    DrawMemImgTriangle3D(&dst.Img, nullptr, nullptr, t, 0, nullptr, 0, 0, 0, 0);
    EXPECT_EQ(dst.Get(3, 3), 0xFFFFFFFFu) << "white texture without a texture";
}

// Across 3000 random triangles, with coordinates scaled up to 1e20, rhw anywhere in -2..2, random
// modes, parameters and pixel depth, and random gouraud and zClip, nothing outside the area
// 5,4..40,30 may change in the destination or the depth image.
TEST_F(Triangle3D, WildVerticesNeverTouchAnythingOutsideTheDrawArea) {
    std::mt19937 rng(5);
    const float scales[] = {1.0f, 100.0f, 1e6f, 1e20f};
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    int drawnTriangles = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        // rng() % 5 picks modes 0..4 and rng() % 256 a parameter 0..255. The area's right and
        // bottom edges are exclusive, as the inside test below uses.
        SetState(static_cast<int>(rng() % 5), static_cast<int>(rng() % 256), 0xFFFFFF, 5, 4, 40, 30);
        ScreenVertex v[3];
        for (auto& p : v) {
            const float s = scales[rng() % 4];
            p = SV(20 + unit(rng) * s, 16 + unit(rng) * s, 0.5f + unit(rng) * 2, unit(rng) * 2,
                   static_cast<uint32_t>(rng()), unit(rng) * 3, unit(rng) * 3);
        }
        const bool is32 = rng() & 1;
        TestImage dst = MakeDest(is32, 48, 36), z(48, 36, MemImgDepth16, 2);
        // 0x1234 fits both 16-bit and 32-bit pixels, so one sentinel serves either destination.
        dst.Fill(0x1234);
        // Filling depth with 0xFFFF lets every in-range depth pass the test, so as many pixels as
        // possible are attempted.
        z.Fill(0xFFFF);
        DrawMemImgTriangle3D(&dst.Img, &z.Img, nullptr, v, 0, nullptr, 1, 1, static_cast<int>(rng() & 1),
                             static_cast<int>(rng() & 1));
        bool any = false;
        for (int y = 0; y < 36; ++y) {
            for (int x = 0; x < 48; ++x) {
                const bool inside = x >= 5 && x < 40 && y >= 4 && y < 30;
                if (!inside) {
                    ASSERT_EQ(dst.Get(x, y), 0x1234u) << trial << " " << x << "," << y;
                    ASSERT_EQ(z.Get(x, y), 0xFFFFu) << trial << " " << x << "," << y;
                }
                any = any || dst.Get(x, y) != 0x1234u;
            }
        }
        drawnTriangles += any;
    }
    // Requiring more than 150 drawing triangles keeps the test from passing through everything
    // being rejected.
    EXPECT_GT(drawnTriangles, 150);
}

// ---- depth ----------------------------------------------------------------

struct DepthRun {
    // The depth image matches the destination's 8x8 size. A mismatched size is refused outright,
    // as GuardsLeaveEverythingUntouched checks.
    TestImage dst = MakeDest(true, 8, 8);
    TestImage z = TestImage(8, 8, MemImgDepth16, 2);
};

TEST_F(Triangle3D, DepthTestAndWrite) {
    // z 0.5 everywhere gives the depth value 0x8000.
    const ScreenVertex t[3] = {SV(-10, -10, 0.5f), SV(40, -10, 0.5f), SV(-10, 40, 0.5f)};
    const struct {
        uint32_t stored;
        int zWrite;
        bool drawn;
        uint32_t after;
    } cases[] = {
        {0x8000, 1, true, 0x8000},
        {0x8001, 1, true, 0x8000},
        {0x7FFF, 1, false, 0x7FFF},
        {0xFFFF, 0, true, 0xFFFF},
    };
    for (const auto& c : cases) {
        DepthRun r;
        r.z.Fill(c.stored);
        DrawMemImgTriangle3D(&r.dst.Img, &r.z.Img, nullptr, t, 0, nullptr, c.zWrite, 0, 0, 0);
        EXPECT_EQ(r.dst.Get(4, 4) != 0, c.drawn) << c.stored;
        EXPECT_EQ(r.z.Get(4, 4), c.after) << c.stored;
    }
    // Without a depth image zWrite has no effect and every pixel draws.
    TestImage dst = MakeDest(true, 8, 8);
    DrawMemImgTriangle3D(&dst.Img, nullptr, nullptr, t, 0, nullptr, 1, 0, 0, 0);
    EXPECT_EQ(DrawnPixels(dst), 64);
}

// The texture carries alpha 0 everywhere. In every case the pixel stays 0 yet depth 0x4000 (z
// 0.25) is written. So the depth write comes before the texture-range check, the trans test and
// the texel's alpha.
TEST_F(Triangle3D, DepthIsStoredBeforeTheTextureTests) {
    TestImage tex(2, 2, MemImgXRGB8888, 4, 0, 1);
    tex.Fill(0x00FFFFFF);  // alpha 0
    const struct {
        const char* what;
        float u;
        int trans;
    } cases[] = {
        {"outside the texture", 1.5f, 1}, {"alpha 0 under trans", 0.5f, 1}, {"alpha 0 without trans", 0.5f, 0}};
    for (const auto& c : cases) {
        DepthRun r;
        r.z.Fill(0xFFFF);
        const ScreenVertex t[3] = {SV(-10, -10, 0.25f, 1, ~0u, c.u), SV(40, -10, 0.25f, 1, ~0u, c.u),
                                   SV(-10, 40, 0.25f, 1, ~0u, c.u)};
        DrawMemImgTriangle3D(&r.dst.Img, &r.z.Img, &tex.Img, t, c.trans, nullptr, 1, 0, 0, 0);
        EXPECT_EQ(r.z.Get(4, 4), 0x4000u) << c.what;
        EXPECT_EQ(r.dst.Get(4, 4), 0u) << c.what;
    }
}

TEST_F(Triangle3D, DepthBeyondTheRangeStaysAtItsEnd) {
    const struct {
        float z;
        uint32_t want;
    } cases[] = {{1.0f, 0xFFFF}, {1.5f, 0xFFFF}, {-0.25f, 0}, {0.0f, 0}};
    for (const auto& c : cases) {
        DepthRun r;
        r.z.Fill(0xFFFF);
        // One vertex inside the range keeps the triangle from being rejected.
        const ScreenVertex t[3] = {SV(-1, -1, c.z), SV(10000, -1, c.z), SV(-1, 10000, 0.5f)};
        DrawMemImgTriangle3D(&r.dst.Img, &r.z.Img, nullptr, t, 0, nullptr, 1, 0, 0, 0);
        // Near the two equal vertices the depth is close to theirs.
        const uint32_t got = r.z.Get(0, 0);
        // The tolerance of 0x100 leaves room for the small slope toward the third vertex at z 0.5.
        if (c.want == 0xFFFF) {
            EXPECT_GE(got, 0xFF00u) << c.z;
        } else {
            EXPECT_LE(got, 0x0100u) << c.z;
        }
    }
}

// ---- perspective ----------------------------------------------------------

int ColumnOf(float u, float rhw, int texWidth) {
    TestImage tex(texWidth, 1, MemImgXRGB8888, 4);
    for (int x = 0; x < texWidth; ++x) tex.Set(x, 0, 0x01000000u + static_cast<uint32_t>(x));
    TestImage dst = MakeDest(true, 4, 4);
    const ScreenVertex t[3] = {SV(-10, -10, 0.5f, rhw, ~0u, u, 0), SV(40, -10, 0.5f, rhw, ~0u, u, 0),
                               SV(-10, 40, 0.5f, rhw, ~0u, u, 0)};
    DrawMemImgTriangle3D(&dst.Img, nullptr, &tex.Img, t, 0, nullptr, 0, 0, 0, 0);
    const uint32_t p = dst.Get(1, 1);
    return p == 0 ? -1 : static_cast<int>(p & 0xFFFFFF);
}

TEST_F(Triangle3D, PerspectiveTexelColumns) {
    // u 1.0 times width 16 is column 16, one past the end, so the pixel is skipped. 0.999 gives
    // 15.98, which truncates to 15, and 0.5 gives exactly 8.
    EXPECT_EQ(ColumnOf(1.0f, 1.0f, 16), -1) << "u 1.0 is outside";
    EXPECT_EQ(ColumnOf(0.999f, 1.0f, 16), 15);
    EXPECT_EQ(ColumnOf(-0.01f, 1.0f, 16), -1) << "small negative u";
    EXPECT_EQ(ColumnOf(0.5f, 1.0f, 16), 8);
    // The reference takes the reciprocal as the whole-number quotient 0x20000000 / rhw. The
    // expected 249 rests on that truncated w, where an exact u of 1.0 would fall outside like the
    // first case.
    EXPECT_EQ(ColumnOf(1.0f, 0.3f, 256), 249) << "w is a whole number";
}

TEST_F(Triangle3D, ReciprocalReachingZeroSkipsPixels) {
    TestImage dst = MakeDest(true, 40, 8);
    // rhw 0 everywhere: every row's first pixel has Rhw 0.
    const ScreenVertex zero[3] = {SV(-10, -10, 0.5f, 0), SV(60, -10, 0.5f, 0), SV(-10, 40, 0.5f, 0)};
    DrawMemImgTriangle3D(&dst.Img, nullptr, nullptr, zero, 0, nullptr, 0, 0, 0, 0);
    EXPECT_EQ(DrawnPixels(dst), 0);
    // rhw crosses 0 inside the rows: no division by zero, the rest still draws.
    const ScreenVertex cross[3] = {SV(0, -10, 0.5f, 1.0f), SV(40, -10, 0.5f, -1.0f), SV(0, 40, 0.5f, 1.0f)};
    DrawMemImgTriangle3D(&dst.Img, nullptr, nullptr, cross, 0, nullptr, 0, 0, 0, 0);
    EXPECT_GT(DrawnPixels(dst), 0);
}

// ---- depth clipping -------------------------------------------------------

TEST_F(Triangle3D, NearClippingDrawsTheInsidePartWithVertexColours) {
    // Black outside vertex at z -1, white inside vertices at z 0.5: the part
    // with z < 0 (near the first vertex) is cut away.
    const ScreenVertex t[3] = {SV(0, 0, -1, 1, 0xFF000000), SV(60, 0, 0.5f, 1, 0xFFFFFFFF),
                               SV(0, 60, 0.5f, 1, 0xFFFFFFFF)};
    const struct {
        int zWrite, zWriteClipped;
        bool depthWritten;
    } cases[] = {{0, 1, true}, {1, 0, false}};
    for (const auto& c : cases) {
        TestImage dst = MakeDest(true, 64, 64), z(64, 64, MemImgDepth16, 2);
        z.Fill(0xFFFF);
        // gouraud is 0 here, yet the pieces are drawn with vertex colours, as the per-pixel check
        // below expects.
        DrawMemImgTriangle3D(&dst.Img, &z.Img, nullptr, t, 0, nullptr, c.zWrite, c.zWriteClipped, 0, 1);
        // (5,5) lies near the black vertex at z -1, inside the part cut by the near plane.
        EXPECT_EQ(dst.Get(5, 5), 0u) << "z below 0 is cut";
        // (50,3) lies near the white vertex at (60,0). It must be drawn, or the loop below would
        // check nothing.
        ASSERT_NE(dst.Get(50, 3), 0u);
        uint32_t minDepth = 0xFFFF;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                if (dst.Get(x, y) == 0) continue;
                // Gouraud pieces: white vertices give 254 at most, never 255.
                EXPECT_LT(dst.Get(x, y) & 0xFF, 255u);
                minDepth = std::min(minDepth, z.Get(x, y));
            }
        }
        if (c.depthWritten) {
            EXPECT_LT(minDepth, 0x0800u) << "the cut edge lies at depth 0";
        } else {
            EXPECT_EQ(minDepth, 0xFFFFu);
        }
    }
}

TEST_F(Triangle3D, FarClippingEndsAndSkipsUnusableVertices) {
    // Different w per vertex: the crossing must still land on the far plane.
    const ScreenVertex t[3] = {SV(0, 0, 0.2f, 1.0f), SV(60, 0, 3.0f, 0.1f), SV(0, 60, 0.9f, 4.0f)};
    TestImage dst = MakeDest(true, 64, 64), z(64, 64, MemImgDepth16, 2);
    z.Fill(0xFFFF);
    // zWrite is 0 and zWriteClipped is 1, so any depth written here comes from the clipped pieces.
    DrawMemImgTriangle3D(&dst.Img, &z.Img, nullptr, t, 0, nullptr, 0, 1, 0, 1);
    EXPECT_GT(DrawnPixels(dst), 0);
    // (57,1) is next to the far vertex, in the part cut off.
    EXPECT_EQ(dst.Get(57, 1), 0u) << "beyond the far plane";
    EXPECT_NE(dst.Get(2, 2), 0u);
    EXPECT_LT(z.Get(2, 2), 0xFFFFu) << "the pieces write depth";
    // rhw 0 or negative makes the homogeneous form unusable: nothing.
    const ScreenVertex bad[3] = {SV(0, 0, -0.5f, 0.0f), SV(60, 0, 0.5f, 1.0f), SV(0, 60, 0.5f, -1.0f)};
    TestImage dst2 = MakeDest(true, 64, 64);
    DrawMemImgTriangle3D(&dst2.Img, nullptr, nullptr, bad, 0, nullptr, 0, 0, 0, 1);
    EXPECT_EQ(DrawnPixels(dst2), 0);
}

// ---- kernels' worked values -----------------------------------------------

struct One3D {
    bool is32 = true;
    uint32_t dst = 0;
    uint32_t texel = 0;
    int alphaFlag = 0;
    int trans = 0;
    uint32_t diffuse = 0xFFFFFFFF;  // 0xAARRGGBB
    int gouraud = 0;
    int graphByte = -1;
};
uint32_t DrawOne3D(const One3D& c) {
    // A 16-bit alpha texture uses 4 bytes per texel. The reference reads its alpha from bits
    // 16..23 and the colour from the low 16 bits.
    const int texBytes = c.is32 ? 4 : (c.alphaFlag ? 4 : 2);
    TestImage tex(1, 1, c.is32 ? MemImgXRGB8888 : MemImgRGB565, texBytes, 0, c.alphaFlag);
    tex.Set(0, 0, c.texel);
    // The colour key is 0x00123456, which the "key" cases match or miss by a single byte.
    tex.Img.TransColor = 0x00123456;
    TestImage graph(1, 1, MemImgChannel8, 1);
    graph.Set(0, 0, static_cast<uint32_t>(c.graphByte < 0 ? 0 : c.graphByte));
    TestImage dst = MakeDest(c.is32, 4, 4);
    dst.Fill(c.dst);
    // The 1x1 texture and identical vertices make every pixel see the same texel and colour, so
    // pixel (1,1) stands for them all.
    const ScreenVertex t[3] = {SV(-10, -10, 0.5f, 1, c.diffuse), SV(40, -10, 0.5f, 1, c.diffuse),
                               SV(-10, 40, 0.5f, 1, c.diffuse)};
    DrawMemImgTriangle3D(&dst.Img, nullptr, &tex.Img, t, c.trans, c.graphByte >= 0 ? &graph.Img : nullptr, 0, 0,
                         c.gouraud, 0);
    return dst.Get(1, 1);
}

TEST_F(Triangle3D, FlatKernelWorkedValues) {
    // graphByte 7 in the first two cases then weighs 200.
    BlendGraphAlphaTable[7] = 200;
    struct Case {
        const char* what;
        int mode, param;
        uint32_t bright;
        One3D px;
        uint32_t want;
    };
    const Case cases[] = {
        {"every switch, alpha 100",
         BlendAlpha,
         128,
         0x808080,
         {true, 0x11282828, 0x64C8C8C8, 1, 1, ~0u, 0, 7},
         0x11313131},
        {"every switch, alpha 255",
         BlendAlpha,
         128,
         0x808080,
         {true, 0x11282828, 0xFFC8C8C8, 1, 1, ~0u, 0, 7},
         0x113F3F3F},
        {"alpha p100 rounds down", BlendAlpha, 100, 0xFFFFFF, {true, 200, 10}, 125},
        {"alpha 255 is a whole copy", BlendAlpha, 255, 0xFFFFFF, {true, 0x11223344, 0x7F102030}, 0x7F102030},
        {"alpha texel 255 copied whole", BlendNone, 0, 0xFFFFFF, {true, 0, 0xFFFFFFFF, 1, 1}, 0xFFFFFFFF},
        {"alpha texel 255 without trans", BlendNone, 0, 0xFFFFFF, {true, 0, 0xFFFFFFFF, 1, 0}, 0x00FEFEFE},
        {"vertex colours ignored", BlendNone, 0, 0xFFFFFF, {true, 0, 0x00406080, 0, 0, 0xFF000000}, 0x00406080},
        {"graph weight 0 keeps the pixel",
         BlendNone,
         0,
         0xFFFFFF,
         {true, 0x55555555, 0x00FFFFFF, 0, 0, ~0u, 0, 0},
         0x55555555},
        {"graph weight 0 under multiply",
         BlendMultiply,
         0,
         0xFFFFFF,
         {true, 0x55555555, 0x00FFFFFF, 0, 0, ~0u, 0, 0},
         0x55000000},
        {"key compares byte 3", BlendNone, 0, 0xFFFFFF, {true, 9, 0x01123456, 0, 1}, 0x01123456},
        {"key skips", BlendNone, 0, 0xFFFFFF, {true, 9, 0x00123456, 0, 1}, 9},
        {"16-bit alpha toward zero", BlendAlpha, 128, 0xFFFFFF, {false, 31, 0}, 16},
    };
    for (const Case& c : cases) {
        SetState(c.mode, c.param, c.bright, 0, 0, 100, 100);
        EXPECT_EQ(DrawOne3D(c.px), c.want) << c.what;
    }
    // Multiply ignores the parameter.
    for (int p : {0, 1, 77, 255}) {
        SetState(BlendMultiply, p, 0xFFFFFF, 0, 0, 100, 100);
        EXPECT_EQ(DrawOne3D({true, 0x00808080, 0x00FF4020}), 0x007F2010u) << p;
    }
}

// For these three modes parameter 0 refuses the flat loops entirely, so even the depth stays
// 0xFFFF. The reference applies the same rule for flat drawing only.
TEST_F(Triangle3D, ParameterZeroWritesNeitherPixelsNorDepth) {
    for (int mode : {BlendAlpha, BlendAdd, BlendSubtract}) {
        SetState(mode, 0, 0xFFFFFF, 0, 0, 100, 100);
        DepthRun r;
        r.z.Fill(0xFFFF);
        const ScreenVertex t[3] = {SV(-10, -10), SV(40, -10), SV(-10, 40)};
        DrawMemImgTriangle3D(&r.dst.Img, &r.z.Img, nullptr, t, 0, nullptr, 1, 0, 0, 0);
        EXPECT_EQ(DrawnPixels(r.dst), 0) << mode;
        EXPECT_EQ(r.z.Get(3, 3), 0xFFFFu) << mode;
        // The vertex-colour loops have no parameter rule.
        DrawMemImgTriangle3D(&r.dst.Img, &r.z.Img, nullptr, t, 0, nullptr, 1, 0, 1, 0);
        EXPECT_NE(r.z.Get(3, 3), 0xFFFFu) << mode;
    }
}

TEST_F(Triangle3D, GouraudKernelWorkedValues) {
    struct Case {
        const char* what;
        int mode;
        One3D px;
        uint32_t want;
    };
    const Case cases[] = {
        {"white vertices: 255 -> 254", BlendNone, {true, 0x77000000, 0x00FF8000, 0, 0, ~0u, 1}, 0x77FE7F00},
        {"black vertices draw black", BlendNone, {true, 0x00123456, 0x00FFFFFF, 0, 0, 0xFF000000, 1}, 0},
        {"black vertices under alpha", BlendAlpha, {true, 0, 0x00FFFFFF, 0, 0, 0xFF000000, 1}, 0},
        {"vertex alpha 255 still blends", BlendAlpha, {true, 0, 0x00FFFFFF, 0, 0, 0xFFC9C9C9, 1}, 0x00C7C7C7},
        {"vertex alpha 0 leaves the pixel",
         BlendAlpha,
         {true, 0x00101010, 0x00FFFFFF, 0, 0, 0x00FFFFFF, 1},
         0x00101010},
        {"16-bit alpha rounds down", BlendAlpha, {false, 31, 0, 0, 0, 0x80FFFFFF, 1}, 15},
        {"add at vertex alpha 0", BlendAdd, {true, 0x55102030, 0x00FFFFFF, 0, 0, 0x00FFFFFF, 1}, 0x00102030},
        {"sub at vertex alpha 0", BlendSubtract, {true, 0x55102030, 0x00FFFFFF, 0, 0, 0x00FFFFFF, 1}, 0x00112130},
        {"multiply, alpha 0 texel with trans", BlendMultiply, {true, 0x33646464, 0x00C8C8C8, 1, 1, ~0u, 1}, 0x33000000},
        {"multiply, alpha 255 texel with trans",
         BlendMultiply,
         {true, 0x33646464, 0xFFC8C8C8, 1, 1, ~0u, 1},
         0x334D4D4D},
        {"alpha 0 texel without trans", BlendNone, {true, 0x33646464, 0x00C8C8C8, 1, 0, ~0u, 1}, 0x33646464},
        {"key compares byte 3", BlendNone, {true, 0, 0x01123456, 0, 1, ~0u, 1}, 0x00113355},
        {"key skips", BlendNone, {true, 9, 0x00123456, 0, 1, ~0u, 1}, 9},
    };
    for (const Case& c : cases) {
        // Parameter and brightness have no effect on these loops.
        for (int p : {0, 255}) {
            SetState(c.mode, p, p == 0 ? 0x102030 : 0xFFFFFF, 0, 0, 100, 100);
            EXPECT_EQ(DrawOne3D(c.px), c.want) << c.what << " p " << p;
        }
    }
    // Without a texture: 32-bit channel k - 1 (0 for k 0), 16-bit white (30, 62, 30).
    SetState(BlendNone, 0, 0xFFFFFF, 0, 0, 100, 100);
    TestImage dst = MakeDest(true, 4, 4), dst16 = MakeDest(false, 4, 4);
    const ScreenVertex t[3] = {SV(-10, -10, 0.5f, 1, 0xFF0064FF), SV(40, -10, 0.5f, 1, 0xFF0064FF),
                               SV(-10, 40, 0.5f, 1, 0xFF0064FF)};
    DrawMemImgTriangle3D(&dst.Img, nullptr, nullptr, t, 0, nullptr, 0, 0, 1, 0);
    EXPECT_EQ(dst.Get(1, 1), 0x000063FEu);
    const ScreenVertex w[3] = {SV(-10, -10), SV(40, -10), SV(-10, 40)};
    DrawMemImgTriangle3D(&dst16.Img, nullptr, nullptr, w, 0, nullptr, 0, 0, 1, 0);
    EXPECT_EQ(dst16.Get(1, 1), (30u << 11) | (62u << 5) | 30u);
    // Sub at vertex alpha 0 on red 16, green 32, blue 48 gives 17, 33, 48.
    SetState(BlendSubtract, 0, 0xFFFFFF, 0, 0, 100, 100);
    EXPECT_EQ(DrawOne3D({true, 0x00102030, 0x00FFFFFF, 0, 0, 0x00FFFFFF, 1}), 0x00112130u);
}

// ---- every span loop against the reference --------------------------------

struct Ref3D {
    TestImage* dst;
    TestImage* z;
    TestImage* tex;
    TestImage* graph;
    int zWrite, gouraud, trans;
    int outOfRangeFactors = 0;
};

// Per-pixel reference for one triangle. It uses the real set-up and span walk, so only the pixel
// work is computed independently. Each quantity is recomputed from the first row's values and the
// steps, and the result is written into r.dst and r.z.
void RefDraw3D(Ref3D& r, const ScreenVertex tri[3]) {
    const int mode = DrawState.BlendMode, p = DrawState.BlendParam;
    // Mirrors the guards: modes outside 0..4 draw nothing. Flat drawing in modes 1..3 with
    // parameter 0 draws nothing, with no depth write either.
    if (mode < 0 || mode > 4) return;
    if (!r.gouraud && (mode == 1 || mode == 2 || mode == 3) && p == 0) return;
    TriangleSetup3D s;
    EdgeWalk3D walk;
    if (SetupTriangle3D(&r.dst->Img, r.z ? &r.z->Img : nullptr, &r.tex->Img, r.graph ? &r.graph->Img : nullptr, tri, &s,
                        &walk) != 0)
        return;
    // The first row's values are taken before walking, so every pixel is computed from the start
    // rather than from whatever the walk leaves in s.
    const uint32_t row0[QuantityCount3D] = {s.RowValue[0], s.RowValue[1], s.RowValue[2], s.RowValue[3],
                                            s.RowValue[4], s.RowValue[5], s.RowValue[6], s.RowValue[7]};
    const int firstRow = s.FirstRow;
    const MEMIMG& t = r.tex->Img;
    const bool is32 = r.dst->Img.Kind == MemImgXRGB8888;
    while (NextSpanChunk3D(&walk, &s) > 0) {
        for (int i = 0; i < s.RowCount; ++i) {
            const int row = s.FirstRow + i;
            const SpanRow3D sp = SpanTable3D[i];
            if (sp.Count <= 0) continue;
            // Value at (row, col) is the first row's value plus StepY per row and StepX per
            // column, plus half a StepX, which samples at col + 0.5. Unsigned arithmetic wraps mod
            // 2^32 like the fixed-point sums, and the cast to int32 makes the half step keep its
            // sign.
            auto value = [&](int k, int col) {
                return row0[k] + s.StepY[k] * static_cast<uint32_t>(row - firstRow) +
                       s.StepX[k] * static_cast<uint32_t>(col) +
                       static_cast<uint32_t>(static_cast<int32_t>(s.StepX[k]) / 2);
            };
            // A row whose first column has rhw 0 is skipped whole.
            if (value(QRhw, sp.X) == 0) continue;
            for (int col = sp.X; col < sp.X + sp.Count; ++col) {
                if (r.z) {
                    // Depth is the Z quantity shifted right by 8 and clamped to 0..0xFFFF. It is
                    // tested and stored before any texture work, matching
                    // DepthIsStoredBeforeTheTextureTests.
                    int64_t dv = static_cast<int32_t>(value(QZ, col)) >> 8;
                    dv = dv < 0 ? 0 : (dv > 0xFFFF ? 0xFFFF : dv);
                    if (dv > r.z->Get(col, row)) continue;
                    if (r.zWrite) r.z->Set(col, row, static_cast<uint32_t>(dv));
                }
                const int32_t rhw = static_cast<int32_t>(value(QRhw, col));
                if (rhw == 0) continue;
                // Integer division truncates w to a whole number, the effect
                // PerspectiveTexelColumns relies on.
                const int64_t w = 0x20000000 / rhw;
                const uint64_t cu = static_cast<uint64_t>(
                    (static_cast<int64_t>(static_cast<int32_t>(value(QU, col)) >> 10)) * t.Width * w);
                const uint64_t cv = static_cast<uint64_t>(
                    (static_cast<int64_t>(static_cast<int32_t>(value(QV, col)) >> 10)) * t.Height * w);
                // Only the low 32 bits of the product are kept, and they are shifted down by 19 to
                // get the texel index. A negative product reads as 4096 or more after the shift,
                // so it fails the range check below instead of wrapping into the texture.
                const uint32_t tc = static_cast<uint32_t>(cu & 0xFFFFFFFFu) >> 19,
                               tr = static_cast<uint32_t>(cv & 0xFFFFFFFFu) >> 19;
                if (tc >= static_cast<uint32_t>(t.Width) || tr >= static_cast<uint32_t>(t.Height)) continue;
                RefPixelInput in;
                in.Is32 = is32;
                in.Mode = mode;
                in.Param = p;
                in.Bright = DrawState.DrawBright;
                in.Source = t.PaletteFlag == 1 ? 1 : 0;
                in.AlphaTexture = t.PaletteFlag != 1 && t.AlphaFlag == 1;
                in.Trans = r.trans != 0;
                in.Key = t.TransColor;
                const uint32_t raw = r.tex->Get(static_cast<int>(tc), static_cast<int>(tr));
                if (in.Source == 1) {
                    in.Index = static_cast<int>(raw & 0xFF);
                    uint32_t e = 0;
                    // Palette entries are 4 bytes for 32-bit destinations and 2 for 16-bit,
                    // indexed by the texel's low byte.
                    std::memcpy(&e, t.PaletteArea + in.Index * (is32 ? 4 : 2), is32 ? 4 : 2);
                    in.Entry = e;
                } else {
                    in.Texel = is32 ? raw : (raw & 0xFFFF);
                    in.Alpha = is32 ? static_cast<int>(raw >> 24) : static_cast<int>((raw >> 16) & 0xFF);
                }
                if (r.graph) {
                    in.Graph = true;
                    // The graph is read at the texel's own column and row, so it must be at least
                    // as large as the texture.
                    in.GraphWeight = BlendGraphAlphaTable[r.graph->Img.Pixels[tc + tr * r.graph->Img.Pitch]];
                }
                const uint32_t d = r.dst->Get(col, row);
                if (r.gouraud) {
                    // Factors are the interpolated colours divided by 16384, truncated toward zero
                    // and not clamped. Values outside 0..255 are counted so the test can confirm
                    // such cases occurred.
                    const int64_t k[3] = {static_cast<int32_t>(value(QB, col)) / 16384,
                                          static_cast<int32_t>(value(QG, col)) / 16384,
                                          static_cast<int32_t>(value(QR, col)) / 16384};
                    const int64_t v = static_cast<int32_t>(value(QA, col)) / 16384;
                    for (int64_t f : {k[0], k[1], k[2], v}) r.outOfRangeFactors += f < 0 || f > 255;
                    r.dst->Set(col, row, RefGouraudPixel(in, d, k, v));
                } else {
                    r.dst->Set(col, row, RefFlatPixel(in, d));
                }
            }
        }
    }
}

// Tries every span loop: 16- and 32-bit, palette or not, flat or Gouraud, with the graph,
// brightness, alpha and trans switches. Each loop runs under all five modes and three parameters,
// and pixels and depth must match the reference exactly.
TEST_F(Triangle3D, EverySpanLoopMatchesTheReference) {
    std::mt19937 rng(99);
    // Graph entries 0..7 alternate between 0 and 255 so the end weights occur, while the rest are
    // random.
    for (int i = 0; i < 256; ++i) BlendGraphAlphaTable[i] = static_cast<uint8_t>(i < 8 ? (i & 1) * 255 : rng());
    std::uniform_real_distribution<float> pos(-12.0f, 60.0f), depth(-0.2f, 1.2f), recip(0.05f, 2.0f),
        coord(-0.3f, 1.3f);
    const int params[] = {0, 128, 255};
    int changed = 0, outOfRange = 0;
    for (int is32 = 0; is32 < 2; ++is32) {
        for (int palette = 0; palette < 2; ++palette) {
            for (int gouraud = 0; gouraud < 2; ++gouraud) {
                for (int sw = 0; sw < 16; ++sw) {
                    const bool graph = sw & 8, bright = sw & 4, alpha = !palette && (sw & 2), trans = sw & 1;
                    // Palette textures have no alpha switch, and brightness has no effect on
                    // Gouraud loops, so those combinations would only repeat others.
                    if ((palette && (sw & 2)) || (gouraud && bright)) continue;
                    const int texBytes = palette ? 1 : ((is32 || alpha) ? 4 : 2);
                    TestImage tex(11, 9, is32 ? MemImgXRGB8888 : MemImgRGB565, texBytes, palette, alpha);
                    for (int y = 0; y < 9; ++y) {
                        for (int x = 0; x < 11; ++x) {
                            uint32_t t = static_cast<uint32_t>(rng());
                            if (alpha) {
                                // Alpha values of 0, 255 and 100 are picked as often as a random
                                // one, so the end cases come up often.
                                const uint32_t pick[4] = {0, 255, 100, static_cast<uint32_t>(rng() & 255)};
                                const uint32_t av = pick[rng() % 4];
                                t = is32 ? ((t & 0xFFFFFF) | (av << 24)) : ((t & 0xFFFF) | (av << 16));
                            }
                            tex.Set(x, y, t);
                        }
                    }
                    for (int i = 0; i < 256; ++i) tex.SetPalette(i, static_cast<uint32_t>(rng()));
                    if (palette) {
                        // In palette textures the key is index 5, placed on extra texels so keyed
                        // texels are sampled often.
                        tex.Set(6, 2, 5);  // more texels on the key index
                        tex.Set(3, 3, 5);
                    }
                    // Non-palette keys copy texel (3,3), so at least one texel matches the key.
                    tex.Img.TransColor = palette ? 5 : (is32 ? tex.Get(3, 3) : (tex.Get(3, 3) & 0xFFFF));
                    TestImage graphImg(11, 9, MemImgChannel8, 1);
                    for (int y = 0; y < 9; ++y)
                        for (int x = 0; x < 11; ++x) graphImg.Set(x, y, static_cast<uint32_t>(rng() & 255));
                    for (int mode = 0; mode < 5; ++mode) {
                        for (int param : params) {
                            const uint32_t brightValue =
                                bright ? (static_cast<uint32_t>(rng()) & 0xFFFFFF) | 0x1 : 0xFFFFFF;
                            SetState(mode, param, brightValue, 2, 3, 46, 31);
                            for (int trial = 0; trial < 2; ++trial) {
                                ScreenVertex v[3];
                                for (auto& p : v) {
                                    const uint32_t colour =
                                        trial == 0 ? static_cast<uint32_t>(rng()) : ((rng() & 1) ? 0xFFFFFFFFu : 0u);
                                    p = SV(pos(rng), pos(rng), depth(rng), recip(rng), colour, coord(rng), coord(rng));
                                }
                                const int zWrite = static_cast<int>(rng() & 1);
                                // About one trial in three runs without a depth image.
                                const bool withZ = (rng() % 3) != 0;
                                TestImage got = MakeDest(is32, 48, 34);
                                TestImage gz(48, 34, MemImgDepth16, 2);
                                for (int y = 0; y < 34; ++y) {
                                    for (int x = 0; x < 48; ++x) {
                                        got.Set(x, y, static_cast<uint32_t>(rng()) & (is32 ? 0xFFFFFFFFu : 0xFFFFu));
                                        gz.Set(x, y, static_cast<uint32_t>(rng()) & 0xFFFF);
                                    }
                                }
                                // want and wz start as copies of the same random content, and
                                // before keeps it for counting changed pixels.
                                TestImage want(got), wz(gz), before(got);
                                DrawMemImgTriangle3D(&got.Img, withZ ? &gz.Img : nullptr, &tex.Img, v, trans,
                                                     graph ? &graphImg.Img : nullptr, zWrite, 0, gouraud, 0);
                                Ref3D r{
                                    &want, withZ ? &wz : nullptr, &tex, graph ? &graphImg : nullptr, zWrite, gouraud,
                                    trans};
                                RefDraw3D(r, v);
                                outOfRange += r.outOfRangeFactors;
                                ASSERT_EQ(got.CountDiffs(want), 0)
                                    << "is32 " << is32 << " palette " << palette << " gouraud " << gouraud << " sw "
                                    << sw << " mode " << mode << " param " << param << " trial " << trial;
                                ASSERT_EQ(gz.CountDiffs(wz), 0) << "depth, sw " << sw << " mode " << mode;
                                changed += got.CountDiffs(before);
                            }
                        }
                    }
                }
            }
        }
    }
    // The change count guards against the comparison passing only because little was drawn.
    EXPECT_GT(changed, 50000);
    EXPECT_GT(outOfRange, 0) << "no unclamped vertex-colour factor was exercised";
}

}  // namespace
