// Which pixels a triangle, a rectangle of two triangles, a strip or a line
// covers: pixel centres at integer coordinates, the top-left rule, culling,
// the viewport as scissor, line end points.
#include <gtest/gtest.h>

#include "tests/platform/d3d/d3d_fixture.h"

namespace plat::test {
namespace {

using Rasterizer = Direct3DTest;
using Art = std::vector<std::string>;

TEST_F(Rasterizer, RectanglesCoverThePixelsWhoseCentresLieInsideOrOnTheTopAndLeftEdges) {
    struct Case {
        float l, t, r, b;
        Art expected;
    } cases[] = {
        // The library's graph quads lie half a pixel up and left: 4 x 3 pixels from (1, 1).
        {0.5f, 0.5f, 4.5f, 3.5f, {"......", ".####.", ".####.", ".####.", "......"}},
        // Edges through centres: left and top take the pixel, right and bottom do not.
        {1.0f, 1.0f, 4.0f, 3.0f, {"......", ".###..", ".###..", "......", "......"}},
        // Edges just past a centre.
        {1.01f, 0.99f, 4.01f, 2.99f, {"......", "..###.", "..###.", "......", "......"}},
        // Narrower than a pixel, between two centres: nothing.
        {1.1f, 1.1f, 1.9f, 3.9f, {"......", "......", "......", "......", "......"}},
        // One pixel exactly.
        {2.5f, 1.5f, 3.5f, 2.5f, {"......", "......", "...#..", "......", "......"}},
        // Larger than the target: clipped to it.
        {-100.0f, -100.0f, 100.0f, 2.5f, {"######", "######", "######", "......", "......"}},
    };
    for (const Case& c : cases) {
        IDirectDrawSurface7* target = nullptr;
        IDirect3DDevice7* device = Canvas(6, 5, &target);
        ASSERT_EQ(Draw(device, D3DPT_TRIANGLELIST, kColorFvf, ColorQuad(c.l, c.t, c.r, c.b, 0xFFFFFFFF)), D3D_OK);
        EXPECT_EQ(Coverage(target), c.expected) << c.l << "," << c.t << " " << c.r << "," << c.b;
    }
}

TEST_F(Rasterizer, TrianglesSharingAnEdgeDrawEachPixelOnce) {
    // Additive blending shows a pixel drawn twice as 0x80 instead of 0x40.
    IDirectDrawSurface7* target = nullptr;
    IDirect3DDevice7* device = Canvas(9, 9, &target);
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
    const uint32_t c = 0xFF404040;
    // A fan of triangles around (4.3, 4.6) over the whole target, with
    // shared edges at every slope.
    const float cx = 4.3f, cy = 4.6f;
    const float ring[][2] = {{-1, -1}, {4, -1}, {10, -1}, {10, 3}, {10, 10}, {5, 10}, {-1, 10}, {-1, 5}};
    std::vector<ColorVertex> tris;
    for (int i = 0; i < 8; ++i) {
        const float* p = ring[i];
        const float* q = ring[(i + 1) % 8];
        tris.push_back({cx, cy, 0, 1, c});
        tris.push_back({p[0], p[1], 0, 1, c});
        tris.push_back({q[0], q[1], 0, 1, c});
    }
    ASSERT_EQ(Draw(device, D3DPT_TRIANGLELIST, kColorFvf, tris), D3D_OK);
    for (uint32_t v : Pixels(target)) EXPECT_EQ(v, 0x404040u);
}

TEST_F(Rasterizer, TrianglesFollowTheTopLeftRule) {
    struct Case {
        const char* what;
        std::vector<float> xy;  // three vertices
        Art expected;
    } cases[] = {
        {"right angle at top-left", {0, 0, 4, 0, 0, 4}, {"####..", "###...", "##....", "#.....", "......"}},
        {"right angle at bottom-right", {4, 0, 4, 4, 0, 4}, {"......", "...#..", "..##..", ".###..", "......"}},
        // The apex lies on the right edge too, and the bottom edge is no top edge.
        {"flat bottom", {2, 0, 4.5f, 4, -0.5f, 4}, {"......", "..#...", ".###..", ".###..", "......"}},
        {"thin sliver", {0, 0.5f, 5.5f, 0.5f, 5.5f, 1.6f}, {"......", "...###", "......", "......", "......"}},
        {"zero area", {0, 0, 2, 2, 4, 4}, {"......", "......", "......", "......", "......"}},
    };
    for (const Case& c : cases) {
        IDirectDrawSurface7* target = nullptr;
        IDirect3DDevice7* device = Canvas(6, 5, &target);
        std::vector<ColorVertex> v;
        for (int i = 0; i < 3; ++i) v.push_back({c.xy[2 * i], c.xy[2 * i + 1], 0, 1, 0xFFFFFFFF});
        ASSERT_EQ(Draw(device, D3DPT_TRIANGLELIST, kColorFvf, v), D3D_OK);
        EXPECT_EQ(Coverage(target), c.expected) << c.what;
    }
}

TEST_F(Rasterizer, CullModesDropTrianglesByTheirWindingOnScreen) {
    const std::vector<float> clockwise = {0, 0, 4, 0, 0, 4};
    const std::vector<float> counter = {0, 0, 0, 4, 4, 0};
    struct Case {
        DWORD cull;
        bool cwDrawn, ccwDrawn;
    } cases[] = {{D3DCULL_NONE, true, true}, {D3DCULL_CW, false, true}, {D3DCULL_CCW, true, false}, {0, true, true}};
    for (const Case& c : cases) {
        for (int pass = 0; pass < 2; ++pass) {
            const std::vector<float>& xy = pass == 0 ? clockwise : counter;
            IDirectDrawSurface7* target = nullptr;
            IDirect3DDevice7* device = Canvas(5, 5, &target);
            device->SetRenderState(D3DRENDERSTATE_CULLMODE, c.cull);
            std::vector<ColorVertex> v;
            for (int i = 0; i < 3; ++i) v.push_back({xy[2 * i], xy[2 * i + 1], 0, 1, 0xFFFFFFFF});
            Draw(device, D3DPT_TRIANGLELIST, kColorFvf, v);
            bool drawn = Pixels(target)[0] != 0;
            EXPECT_EQ(drawn, pass == 0 ? c.cwDrawn : c.ccwDrawn) << "cull " << c.cull << " pass " << pass;
        }
    }
}

TEST_F(Rasterizer, TheViewportScissorsAndVerticesStayInTargetPixels) {
    IDirectDrawSurface7* target = nullptr;
    IDirect3DDevice7* device = Canvas(8, 6, &target);
    D3DVIEWPORT7 vp = {2, 1, 4, 3, 0, 1};
    ASSERT_EQ(device->SetViewport(&vp), D3D_OK);
    // A quad over the whole target is cut to the viewport; a quad at the
    // viewport's own origin is not moved there.
    Draw(device, D3DPT_TRIANGLELIST, kColorFvf, ColorQuad(-10, -10, 20, 20, 0xFFFFFFFF));
    EXPECT_EQ(Coverage(target), (Art{"........", "..####..", "..####..", "..####..", "........", "........"}));
    Fill(target, 0);
    Draw(device, D3DPT_TRIANGLELIST, kColorFvf, ColorQuad(-0.5f, -0.5f, 2.5f, 1.5f, 0xFFFFFFFF));
    EXPECT_EQ(Coverage(target), (Art{"........", "..#.....", "........", "........", "........", "........"}));
}

TEST_F(Rasterizer, StripsAlternateWindingAndFlatShadingTakesVertexIOfTriangleI) {
    IDirectDrawSurface7* target = nullptr;
    IDirect3DDevice7* device = Canvas(6, 2, &target);
    device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CCW);
    // A strip along x: every triangle faces the same way, none is culled.
    std::vector<ColorVertex> strip;
    const uint32_t colours[] = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004, 0xFF000005, 0xFF000006};
    for (int i = 0; i < 6; ++i)
        strip.push_back({-0.5f + static_cast<float>(i / 2) * 3.0f, i % 2 == 0 ? 1.5f : -0.5f, 0, 1, colours[i]});
    ASSERT_EQ(Draw(device, D3DPT_TRIANGLESTRIP, kColorFvf, strip), D3D_OK);
    std::vector<uint32_t> px = Pixels(target);
    // Triangle 0 (vertices 0, 1, 2) covers the lower left half of the first
    // cell, triangle 1 (1, 2, 3) its upper right half, and so on.
    EXPECT_EQ(px[6 + 0], 1u);
    EXPECT_EQ(px[2], 2u);
    EXPECT_EQ(px[6 + 3], 3u);
    EXPECT_EQ(px[5], 4u);
    for (uint32_t v : px) EXPECT_NE(v, 0u) << "a pixel of the strip was not drawn";
    // Indexed, and joined by a repeated vertex: the degenerate triangles draw nothing.
    Fill(target, 0);
    WORD idx[] = {0, 1, 2, 2, 2, 3};
    ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, kColorFvf, strip.data(), 6, idx, 6, 0), D3D_OK);
    EXPECT_EQ(Coverage(target), (Art{"#.....", "##...."}));
}

TEST_F(Rasterizer, LinesDrawTheirStartPixelAndNotTheirEndPixel) {
    struct Case {
        const char* what;
        float x0, y0, x1, y1;
        Art expected;
    } cases[] = {
        // Axis-parallel lines as the library sends them, end pulled back 0.1.
        {"right", 1, 1, 5.9f, 1, {"......", ".#####", "......", "......", "......"}},
        {"left", 5, 3, 1.1f, 3, {"......", "......", "......", "..####", "......"}},
        {"down", 0, 0, 0, 3.9f, {"#.....", "#.....", "#.....", "#.....", "......"}},
        {"up", 4, 4, 4, 0.1f, {"......", "....#.", "....#.", "....#.", "....#."}},
        {"diagonal", 0, 0, 4, 4, {"#.....", ".#....", "..#...", "...#..", "......"}},
        {"shallow", 0, 0, 6, 2, {"##....", "..###.", ".....#", "......", "......"}},
        {"steep", 1, 0, 3, 5, {".#....", ".#....", "..#...", "..#...", "...#.."}},
        {"shorter than a pixel", 2, 2, 2.4f, 2, {"......", "......", "......", "......", "......"}},
        {"clipped at both ends", -3, 2, 9, 2, {"......", "......", "######", "......", "......"}},
    };
    for (const Case& c : cases) {
        IDirectDrawSurface7* target = nullptr;
        IDirect3DDevice7* device = Canvas(6, 5, &target);
        std::vector<ColorVertex> line = {{c.x0, c.y0, 0, 1, 0xFFFFFFFF}, {c.x1, c.y1, 0, 1, 0xFFFFFFFF}};
        ASSERT_EQ(Draw(device, D3DPT_LINELIST, kColorFvf, line), D3D_OK);
        EXPECT_EQ(Coverage(target), c.expected) << c.what;
    }
}

TEST_F(Rasterizer, LinesTakeTheFirstVertexColourWhenFlatAndPairUpInALineList) {
    IDirectDrawSurface7* target = nullptr;
    IDirect3DDevice7* device = Canvas(4, 3, &target);
    std::vector<ColorVertex> lines = {{0, 0, 0, 1, 0xFF112233},
                                      {4, 0, 0, 1, 0xFF445566},
                                      {0, 2, 0, 1, 0xFF778899},
                                      {4, 2, 0, 1, 0xFFAABBCC},
                                      {0, 1, 0, 1, 0xFFFFFFFF}};  // an odd vertex out is not drawn
    ASSERT_EQ(Draw(device, D3DPT_LINELIST, kColorFvf, lines), D3D_OK);
    std::vector<uint32_t> px = Pixels(target);
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(px[x], 0x112233u);
        EXPECT_EQ(px[4 + x], 0u);
        EXPECT_EQ(px[8 + x], 0x778899u);
    }
}

TEST_F(Rasterizer, VerticesFarOutsideOrNotNumbersDrawNothing) {
    IDirectDrawSurface7* target = nullptr;
    IDirect3DDevice7* device = Canvas(4, 4, &target);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float bad : {nan, inf, -inf, 1e7f, -3e6f}) {
        std::vector<ColorVertex> tri = {{bad, 0, 0, 1, ~0u}, {4, 0, 0, 1, ~0u}, {0, 4, 0, 1, ~0u}};
        EXPECT_EQ(Draw(device, D3DPT_TRIANGLELIST, kColorFvf, tri), D3D_OK);
        std::vector<ColorVertex> line = {{bad, 1, 0, 1, ~0u}, {3, 1, 0, 1, ~0u}};
        EXPECT_EQ(Draw(device, D3DPT_LINELIST, kColorFvf, line), D3D_OK);
    }
    EXPECT_EQ(Coverage(target), Art(4, "...."));
    // A triangle reaching far out but within range covers the target.
    std::vector<ColorVertex> big = {{-1e6f, -1e6f, 0, 1, ~0u}, {2e6f, -1e6f, 0, 1, ~0u}, {-1e6f, 2e6f, 0, 1, ~0u}};
    Draw(device, D3DPT_TRIANGLELIST, kColorFvf, big);
    EXPECT_EQ(Coverage(target), Art(4, "####"));
}

}  // namespace
}  // namespace plat::test
