// Where the Direct3D draws put a graph: the batched quads of graphs at a
// point and stretched (positions, texture and blend-graph coordinates, the
// cut at the draw area's edges), which draws keep an alpha test under linear
// filtering, the corner draws (the order of a mirrored parallelogram, the
// pieces of a graph on four corners, upright corners as a stretched draw)
// and a triangle list after the batch. Every expected value is worked out
// here from the drawing rules, not read back from the code that draws.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "d3d_fixture.h"
#include "graphics/d3d/d3d_batch.h"
#include "graphics/d3d/d3d_corner_draw.h"
#include "graphics/d3d/d3d_device.h"
#include "graphics/d3d/d3d_polygon_list.h"
#include "graphics/d3d/d3d_put_graph.h"
#include "graphics/d3d/d3d_render_target.h"
#include "graphics/image/screen_color.h"
#include "graphics/manager/graph_create.h"
#include "graphics/manager/graph_handles.h"
#include "graphics/model/draw_state.h"
#include "graphics/model/surface_records.h"
#include "graphics/screen/draw_state_setters.h"
#include "graphics/screen/output_surfaces.h"
#include "graphics/screen/surface_data.h"

namespace kztest {
namespace {

namespace dt = plat::d3d_testing;

constexpr int32_t ScreenW = 640, ScreenH = 480;

// A graphic of one colour per column range: columns below `split` in `left`,
// the others in `right` (0x00RRGGBB).
HandleValue TwoColourGraph(int32_t width, int32_t height, int32_t split, uint32_t left, uint32_t right) {
    std::vector<uint32_t> rgb(static_cast<size_t>(width) * height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) rgb[static_cast<size_t>(y * width + x)] = x < split ? left : right;
    }
    TestImage image = MakeImage(width, height, rgb);
    return CreateGraphFromSingleImage(&image.Image, 1, 0, 0);
}

class D3DDrawGeometryTest : public D3DHalTest {
  protected:
    void SetUp() override {
        D3DHalTest::SetUp();
        WatchDevice();
        ASSERT_EQ(SelectDrawTargetImpl(BackScreen), 0);
        // A 32 x 16 graph takes a 32 x 16 texture (u and v run 0 to 1), the
        // blend graph a 64 x 32 one (a graph pixel is 1/64 by 1/32 of it).
        graph_ = CreateBlankGraph(32, 16, 1, 0, 0);
        blend_ = CreateBlankGraph(64, 32, 1, 0, 0);
        ASSERT_NE(graph_, -1);
        ASSERT_NE(blend_, -1);
        ASSERT_EQ(TextureWidth(PieceOf(graph_, 0)), 32);
        ASSERT_EQ(TextureWidth(PieceOf(blend_, 0)), 64);
        G_D3D_FlushBatch(device_);
        DeviceDraws();
    }
    void TearDown() override {
        SelectBlendGraph(-1, 0, 0);
        SetDrawFilterMode(0);
        ReleaseGraph(graph_, 0);
        ReleaseGraph(blend_, 0);
        D3DHalTest::TearDown();
    }
    // The journal holds what the device was asked; it is switched on and
    // read only through these two.
    static void WatchDevice() { dt::SetJournalEnabled(true); }
    // The draw calls the device received since the last look, as journal
    // lines ("DrawPrimitive 4 0x144 6").
    std::vector<std::string> DeviceDraws() {
        std::vector<std::string> draws;
        for (const std::string& line : TakeJournal()) {
            if (line.rfind("DrawPrimitive ", 0) == 0 || line.rfind("DrawIndexedPrimitive ", 0) == 0)
                draws.push_back(line);
        }
        return draws;
    }
    GraphData* G(HandleValue h) { return GetGraphData(h); }
    // The back screen as the device left it, one value per pixel.
    std::vector<uint32_t> BackPixels() {
        G_D3D_EndSceneCurrent();
        std::vector<uint32_t> out;
        plat::IDirectDrawSurface7* back = GetBackSurface();
        plat::DDSURFACEDESC2 desc{};
        desc.dwSize = plat::DDSurfaceDesc2Size;
        if (back == nullptr || back->Lock(nullptr, &desc, plat::DDLOCK_WAIT, nullptr) != plat::DD_OK) return out;
        const uint32_t bytes = desc.ddpfPixelFormat.dwRGBBitCount / 8;
        for (int32_t y = 0; y < ScreenH; ++y) {
            const auto* row = static_cast<const uint8_t*>(desc.lpSurface) + static_cast<intptr_t>(y) * desc.lPitch;
            for (int32_t x = 0; x < ScreenW; ++x) {
                uint32_t v = 0;
                std::memcpy(&v, row + x * bytes, bytes);
                out.push_back(v);
            }
        }
        back->Unlock(nullptr);
        return out;
    }
    void ClearBack(uint32_t colour) {
        G_D3D_EndSceneCurrent();
        plat::DDBLTFX fx{};
        fx.dwSize = sizeof fx;
        fx.dwFillColor = colour;
        ASSERT_EQ(GetBackSurface()->Blt(nullptr, nullptr, nullptr, plat::DDBLT_COLORFILL | plat::DDBLT_WAIT, &fx),
                  plat::DD_OK);
    }
    HandleValue graph_ = -1, blend_ = -1;
};

// ---- graphs at a point and stretched ----------------------------------------

// One corner of a quad as it must reach the batch: position, the graph's
// texture coordinates and the blend graph's.
struct Corner {
    float x, y, u, v, bu, bv;
};

struct QuadCase {
    const char* name;
    bool blend;
    int (*draw)(GraphData* g);
    Corner want[4];  // top-left, top-right, bottom-left, bottom-right
};

// Quads lie half a pixel up and left; the cut moves a corner onto the clip
// edge and its coordinates by the distance times texels per pixel. The
// clip edges of an unstretched draw are the draw area's (0, 0)-(640, 480);
// a stretched draw's lie half a pixel inside, and its texels per pixel are
// divided by the stretch, for the blend graph's coordinates as well.
const QuadCase kQuads[] = {
    {"at a point with a blend graph",
     true,
     [](GraphData* g) { return G_D3D_PutGraph(100, 50, g, 1, 1); },
     {{99.5f, 49.5f, 0, 0, 0, 0},
      {131.5f, 49.5f, 1, 0, 0.5f, 0},
      {99.5f, 65.5f, 0, 1, 0, 0.5f},
      {131.5f, 65.5f, 1, 1, 0.5f, 0.5f}}},
    // 10.5 and 4.5 pixels cut: u + 10.5 / 32, blend u + 10.5 / 64, v + 4.5 /
    // 16, blend v + 4.5 / 32.
    {"at a point over the top-left edges with a blend graph",
     true,
     [](GraphData* g) { return G_D3D_PutGraph(-10, -4, g, 1, 1); },
     {{0, 0, 0.328125f, 0.28125f, 0.1640625f, 0.140625f},
      {21.5f, 0, 1, 0.28125f, 0.5f, 0.140625f},
      {0, 11.5f, 0.328125f, 1, 0.1640625f, 0.5f},
      {21.5f, 11.5f, 1, 1, 0.5f, 0.5f}}},
    // Twice the size: the corner at -10.5 goes to the edge at -0.5, 10 pixels
    // or 5 graph pixels: u + 5 / 32, blend u + 5 / 64; 6 pixels down: v + 3 /
    // 16, blend v + 3 / 32.
    {"stretched twice over the top-left edges with a blend graph",
     true,
     [](GraphData* g) { return G_D3D_PutStretchedGraph(-10, -6, 54, 26, g, 1, 1); },
     {{-0.5f, -0.5f, 0.15625f, 0.1875f, 0.078125f, 0.09375f},
      {53.5f, -0.5f, 1, 0.1875f, 0.5f, 0.09375f},
      {-0.5f, 25.5f, 0.15625f, 1, 0.078125f, 0.5f},
      {53.5f, 25.5f, 1, 1, 0.5f, 0.5f}}},
    // Mirrored: the top-right corner lies left, at -10.5, and loses 5 graph
    // pixels from its right end.
    {"mirrored over the left edge with a blend graph",
     true,
     [](GraphData* g) { return G_D3D_PutStretchedGraph(54, -6, -10, 26, g, 1, 1); },
     {{53.5f, -0.5f, 0, 0.1875f, 0, 0.09375f},
      {-0.5f, -0.5f, 0.84375f, 0.1875f, 0.421875f, 0.09375f},
      {53.5f, 25.5f, 0, 1, 0, 0.5f},
      {-0.5f, 25.5f, 0.84375f, 1, 0.421875f, 0.5f}}},
    // Right and bottom at 663.5 and 491.5, cut at 639.5 and 479.5: 12 and 6
    // graph pixels off.
    {"stretched twice over the bottom-right edges",
     false,
     [](GraphData* g) { return G_D3D_PutStretchedGraph(600, 460, 664, 492, g, 1, 1); },
     {{599.5f, 459.5f, 0, 0, 0, 0},
      {639.5f, 459.5f, 0.625f, 0, 0, 0},
      {599.5f, 479.5f, 0, 0.625f, 0, 0},
      {639.5f, 479.5f, 0.625f, 0.625f, 0, 0}}},
    // Right and bottom at 651.5 and 485.5, cut at 640 and 480.
    {"at a point over the bottom-right edges",
     false,
     [](GraphData* g) { return G_D3D_PutGraph(620, 470, g, 1, 1); },
     {{619.5f, 469.5f, 0, 0, 0, 0},
      {640, 469.5f, 0.640625f, 0, 0, 0},
      {619.5f, 480, 0, 0.65625f, 0, 0},
      {640, 480, 0.640625f, 0.65625f, 0, 0}}},
};

TEST_F(D3DDrawGeometryTest, QuadsOfGraphsAtAPointAndStretched) {
    // Vertices 1 to 6: top-left, top-right, bottom-left, bottom-right,
    // bottom-left, top-right.
    const int32_t order[6] = {0, 1, 2, 3, 2, 1};
    for (const QuadCase& c : kQuads) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(SelectBlendGraph(c.blend ? blend_ : -1, 0, 0), 0);
        G_D3D_FlushBatch(device_);
        ASSERT_EQ(c.draw(G(graph_)), 0);
        ASSERT_EQ(Entry().PendingCount, 6);
        ASSERT_EQ(Entry().VertexKind, c.blend ? D3DVertexBlend : D3DVertexTex);
        for (int32_t k = 0; k < 6; ++k) {
            SCOPED_TRACE(testing::Message() << "vertex " << k + 1);
            const Corner& w = c.want[order[k]];
            if (c.blend) {
                const ScreenBlendVertex& v = Entry().BlendVertices[k];
                EXPECT_FLOAT_EQ(v.x, w.x);
                EXPECT_FLOAT_EQ(v.y, w.y);
                EXPECT_FLOAT_EQ(v.u2, w.u);
                EXPECT_FLOAT_EQ(v.v2, w.v);
                EXPECT_FLOAT_EQ(v.u, w.bu);
                EXPECT_FLOAT_EQ(v.v, w.bv);
            } else {
                const ScreenVertex& v = Entry().Vertices[k];
                EXPECT_FLOAT_EQ(v.x, w.x);
                EXPECT_FLOAT_EQ(v.y, w.y);
                EXPECT_FLOAT_EQ(v.u, w.u);
                EXPECT_FLOAT_EQ(v.v, w.v);
            }
        }
    }
}

// Linear filtering between texels would show an alpha test's hard edges: a
// stretched draw, whose pixels fall between texels even at whole
// coordinates, draws an alpha-tested graph by its alpha channel instead,
// while a graph at a whole point keeps the test.
TEST_F(D3DDrawGeometryTest, OnlyUnstretchedDrawsKeepTheAlphaTestUnderLinearFiltering) {
    const HandleValue piece = PlantPiece(32, 0, 1);
    ASSERT_NE(piece, -1);
    GraphData g = GraphOver(piece);
    g.Width = g.Height = 32;
    const struct {
        const char* name;
        int32_t filter;
        bool stretched;
        uint32_t alphaTest, alphaBlend;
    } cases[] = {
        {"at a point, point filtering", 0, false, 1, 0},
        {"stretched, point filtering", 0, true, 1, 0},
        {"at a point, linear filtering", 1, false, 1, 0},
        {"stretched, linear filtering", 1, true, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(SetDrawFilterMode(c.filter), 0);
        ASSERT_EQ(c.stretched ? G_D3D_PutStretchedGraph(100, 50, 164, 114, &g, 1, 1) : G_D3D_PutGraph(100, 50, &g, 1, 1),
                  0);
        const dt::DeviceState& s = dt::StateOf(Entry().Device);
        EXPECT_EQ(s.renderStates[plat::D3DRENDERSTATE_ALPHATESTENABLE], c.alphaTest);
        EXPECT_EQ(s.renderStates[plat::D3DRENDERSTATE_ALPHABLENDENABLE], c.alphaBlend);
    }
}

// A cell of a shared texture as draw target: quads and the viewport move to
// the cell's place, except while the mask's work surface, which holds the
// target at its own coordinates, is the render target.
TEST_F(D3DDrawGeometryTest, ACellTargetMovesTheDrawsUnlessTheMaskHoldsThem) {
    GraphCreateSettings.DrawValid = 1;
    const HandleValue parent = CreateBlankGraph(64, 32, 1, 0, 0);
    GraphCreateSettings.DrawValid = 0;
    const HandleValue work = CreateBlankGraph(64, 32, 0, 0, 0);
    ASSERT_NE(parent, -1);
    ASSERT_NE(work, -1);
    const HandleValue cell = DeriveGraph(16, 8, 32, 16, parent);
    ASSERT_NE(cell, -1);
    ASSERT_EQ(SelectDrawTargetImpl(cell), 0);
    plat::IDirectDrawSurface7* workSurface = GetSurfaceData(GetSurface2DFast(PieceOf(work, 0))->DataHandle)->Surface;
    const struct {
        const char* name;
        int32_t mask;
        float x, y;         // the quad's top-left corner for a graph at (3, 2)
        plat::DWORD vx, vy;  // the viewport's corner
    } cases[] = {
        {"the cell", 0, 18.5f, 9.5f, 16, 8},
        {"the mask's work copy", 1, 2.5f, 1.5f, 0, 0},
        {"the cell again", 0, 18.5f, 9.5f, 16, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(G_D3D_SetMaskRenderTarget(c.mask, workSurface), 0);
        ASSERT_EQ(G_D3D_PutGraph(3, 2, G(graph_), 1, 1), 0);
        EXPECT_EQ(Entry().Vertices[0].x, c.x);
        EXPECT_EQ(Entry().Vertices[0].y, c.y);
        const plat::D3DVIEWPORT7& v = dt::StateOf(Entry().Device).viewport;
        EXPECT_EQ(v.dwX, c.vx);
        EXPECT_EQ(v.dwY, c.vy);
        EXPECT_EQ(v.dwWidth, 32u);
        G_D3D_FlushBatch(device_);
    }
    ASSERT_EQ(SelectDrawTargetImpl(BackScreen), 0);
    ReleaseGraph(cell, 0);
    ReleaseGraph(work, 0);
    ReleaseGraph(parent, 0);
}

// ---- corner draws -------------------------------------------------------------

// A parallelogram is two batched triangles, top-left, top-right, bottom-left
// and bottom-right, bottom-left, top-right; given mirrored (its triangles
// wound the other way), the second and third vertex of each change places.
TEST_F(D3DDrawGeometryTest, AMirroredParallelogramIsTurnedRound) {
    struct Point {
        float x, y;
    };
    const struct {
        const char* name;
        Point p[4];  // top-left, top-right, bottom-left, bottom-right of the graph
        bool turned;
    } cases[] = {
        {"upright", {{100, 50}, {164, 50}, {100, 82}, {164, 82}}, false},
        {"mirrored left to right", {{164, 50}, {100, 50}, {164, 82}, {100, 82}}, true},
        {"mirrored top to bottom", {{100, 82}, {164, 82}, {100, 50}, {164, 50}}, true},
        {"half a turn", {{164, 82}, {100, 82}, {164, 50}, {100, 50}}, false},
        {"sheared and mirrored", {{110, 50}, {50, 60}, {120, 90}, {60, 100}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        G_D3D_FlushBatch(device_);
        ASSERT_EQ(G_D3D_PutGraphByCornersF(c.p[0].x, c.p[0].y, c.p[1].x, c.p[1].y, c.p[2].x, c.p[2].y, c.p[3].x,
                                           c.p[3].y, G(graph_), 1),
                  0);
        ASSERT_EQ(Entry().PendingCount, 6);
        // Corner of each vertex; u is 0 on the left corners, v 0 on the top.
        const int32_t straight[6] = {0, 1, 2, 3, 2, 1};
        const int32_t turned[6] = {0, 2, 1, 3, 1, 2};
        for (int32_t k = 0; k < 6; ++k) {
            const int32_t corner = c.turned ? turned[k] : straight[k];
            const ScreenVertex& v = Entry().Vertices[k];
            EXPECT_EQ(v.x, c.p[corner].x) << "vertex " << k;
            EXPECT_EQ(v.y, c.p[corner].y) << "vertex " << k;
            EXPECT_EQ(v.u, corner == 1 || corner == 3 ? 1.0f : 0.0f) << "vertex " << k;
            EXPECT_EQ(v.v, corner >= 2 ? 1.0f : 0.0f) << "vertex " << k;
        }
    }
}

// A 640-pixel-wide graph is two pieces, columns 0-511 and 512-639, here red
// and blue. Drawn on four corners, the pieces meet on the line from 4/5 of
// the top edge to 4/5 of the bottom edge, through the bilinear map of the
// float corners and through the two affine maps of the blend-graph draw
// alike. Pixels well inside either part, or well outside the quad, are
// checked.
TEST_F(D3DDrawGeometryTest, TheTwoPiecesOfAGraphOnCornersMeetWhereTheyShould) {
    const HandleValue wide = TwoColourGraph(640, 32, 512, 0xF80000, 0x0000F8);
    ASSERT_NE(wide, -1);
    ASSERT_EQ(G(wide)->PieceCount, 2);
    const uint32_t red = ScreenColorFromRGB(0xF8, 0, 0), blue = ScreenColorFromRGB(0, 0, 0xF8);
    const uint32_t black = ScreenColorFromRGB(0, 0, 0);
    struct Point {
        double x, y;
    };
    const struct {
        const char* name;
        bool blendGraph;  // the integer corners' two affine maps
        Point p[4];       // top-left, top-right, bottom-left, bottom-right
    } cases[] = {
        {"parallelogram", false, {{100, 100}, {420, 120}, {80, 180}, {400, 200}}},
        {"trapezoid", false, {{100, 100}, {420, 100}, {60, 200}, {470, 220}}},
        {"parallelogram through a blend graph", true, {{100, 100}, {420, 120}, {80, 180}, {400, 200}}},
        {"trapezoid through a blend graph", true, {{100, 100}, {420, 100}, {60, 200}, {470, 220}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearBack(black);
        ASSERT_EQ(SelectBlendGraph(c.blendGraph ? blend_ : -1, 0, 0), 0);
        const Point* p = c.p;
        const int r = c.blendGraph ? G_D3D_PutGraphByCorners(static_cast<int32_t>(p[0].x), static_cast<int32_t>(p[0].y),
                                                             static_cast<int32_t>(p[1].x), static_cast<int32_t>(p[1].y),
                                                             static_cast<int32_t>(p[2].x), static_cast<int32_t>(p[2].y),
                                                             static_cast<int32_t>(p[3].x), static_cast<int32_t>(p[3].y),
                                                             G(wide), 0)
                                   : G_D3D_PutGraphByCornersF(static_cast<float>(p[0].x), static_cast<float>(p[0].y),
                                                              static_cast<float>(p[1].x), static_cast<float>(p[1].y),
                                                              static_cast<float>(p[2].x), static_cast<float>(p[2].y),
                                                              static_cast<float>(p[3].x), static_cast<float>(p[3].y),
                                                              G(wide), 0);
        ASSERT_EQ(r, 0);
        const std::vector<uint32_t> pixels = BackPixels();
        ASSERT_EQ(pixels.size(), static_cast<size_t>(ScreenW * ScreenH));
        // Pixel centres lie on whole coordinates; the integer corners' quad
        // lies half a pixel up and left, the float corners' where given.
        const double shift = c.blendGraph ? -0.5 : 0.0;
        auto at = [&](Point a) { return Point{a.x + shift, a.y + shift}; };
        auto lerp = [](Point a, Point b, double t) { return Point{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; };
        const Point tl = at(p[0]), tr = at(p[1]), bl = at(p[2]), br = at(p[3]);
        const Point top = lerp(tl, tr, 0.8), bottom = lerp(bl, br, 0.8);
        // Each part clockwise on the screen.
        const Point redPart[4] = {tl, top, bottom, bl}, bluePart[4] = {top, tr, br, bottom},
                    whole[4] = {tl, tr, br, bl};
        // +1: at least `margin` inside; -1: at least `margin` outside; 0:
        // too near an edge to tell.
        auto side = [](const Point (&q)[4], double px, double py) {
            constexpr double margin = 1.5;
            double least = 1e9;
            for (int32_t i = 0; i < 4; ++i) {
                const Point a = q[i], b = q[(i + 1) % 4];
                const double dx = b.x - a.x, dy = b.y - a.y;
                const double d = (dx * (py - a.y) - dy * (px - a.x)) / std::sqrt(dx * dx + dy * dy);
                if (d <= -margin) return -1;
                least = std::min(least, d);
            }
            return least >= margin ? 1 : 0;
        };
        int32_t seen[3] = {0, 0, 0};  // red, blue, outside
        for (int32_t y = 90; y < 230; ++y) {
            for (int32_t x = 50; x < 480; ++x) {
                uint32_t want = 0;
                int32_t kind = -1;
                if (side(redPart, x, y) == 1) {
                    want = red, kind = 0;
                } else if (side(bluePart, x, y) == 1) {
                    want = blue, kind = 1;
                } else if (side(whole, x, y) == -1) {
                    want = black, kind = 2;
                } else {
                    continue;
                }
                ++seen[kind];
                ASSERT_EQ(pixels[static_cast<size_t>(y * ScreenW + x)], want) << "pixel " << x << ", " << y;
            }
        }
        EXPECT_GT(seen[0], 1000);
        EXPECT_GT(seen[1], 500);
        EXPECT_GT(seen[2], 1000);
    }
    SelectBlendGraph(-1, 0, 0);
    ReleaseGraph(wide, 0);
}

// Integer corners of an upright rectangle, mirrored or not, are a stretched
// draw (batched, half a pixel up and left); other corners are drawn at once
// as a strip.
TEST_F(D3DDrawGeometryTest, UprightCornersAreAStretchedDraw) {
    ASSERT_EQ(SelectBlendGraph(blend_, 0, 0), 0);
    const struct {
        const char* name;
        bool floats;
        float p[8];  // top-left, top-right, bottom-left, bottom-right
        bool stretched;
        float left, right;  // x of the first two vertices when stretched
    } cases[] = {
        {"upright", false, {10, 20, 110, 20, 10, 70, 110, 70}, true, 9.5f, 109.5f},
        {"mirrored", false, {110, 20, 10, 20, 110, 70, 10, 70}, true, 109.5f, 9.5f},
        {"upright floats, cut to whole pixels", true, {10.7f, 20.2f, 110.3f, 20.9f, 10.2f, 70.5f, 110.9f, 70.1f}, true,
         9.5f, 109.5f},
        {"sheared", false, {10, 20, 110, 24, 6, 70, 106, 74}, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        G_D3D_FlushBatch(device_);
        DeviceDraws();
        const float* p = c.p;
        const int r =
            c.floats ? G_D3D_PutGraphByCornersF(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], G(graph_), 1)
                     : G_D3D_PutGraphByCorners(static_cast<int32_t>(p[0]), static_cast<int32_t>(p[1]),
                                               static_cast<int32_t>(p[2]), static_cast<int32_t>(p[3]),
                                               static_cast<int32_t>(p[4]), static_cast<int32_t>(p[5]),
                                               static_cast<int32_t>(p[6]), static_cast<int32_t>(p[7]), G(graph_), 1);
        ASSERT_EQ(r, 0);
        const std::vector<std::string> draws = DeviceDraws();
        if (c.stretched) {
            EXPECT_EQ(draws.size(), 0u);
            ASSERT_EQ(Entry().PendingCount, 6);
            ASSERT_EQ(Entry().VertexKind, D3DVertexBlend);
            const ScreenBlendVertex* v = Entry().BlendVertices;
            EXPECT_EQ(v[0].x, c.left);
            EXPECT_EQ(v[1].x, c.right);
            EXPECT_EQ(v[0].y, 19.5f);
            EXPECT_EQ(v[2].y, 69.5f);
        } else {
            EXPECT_EQ(Entry().PendingCount, 0);
            ASSERT_EQ(draws.size(), 1u);
            EXPECT_EQ(draws[0], "DrawPrimitive 5 0x2c4 4");
        }
    }
}

// ---- triangle lists ---------------------------------------------------------

// What was batched before a triangle list reaches the target first: the
// list, drawn over a batched quad, stays on top.
TEST_F(D3DDrawGeometryTest, ATriangleListDrawsAfterTheBatch) {
    const HandleValue red = TwoColourGraph(32, 16, 32, 0xF80000, 0);
    ASSERT_NE(red, -1);
    const struct {
        const char* name;
        bool textured;  // with the quad's own graph, which adds no texture change
        uint32_t diffuse;
        uint32_t want;  // the list's colour where it covers the quad
    } cases[] = {
        {"untextured", false, 0xFF00FF00u, ScreenColorFromRGB(0, 255, 0)},
        // Red texels times green vertices: black.
        {"textured", true, 0xFF00FF00u, ScreenColorFromRGB(0, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearBack(ScreenColorFromRGB(0, 0, 255));
        DeviceDraws();
        ASSERT_EQ(G_D3D_PutGraph(100, 50, G(red), 0, 1), 0);
        ASSERT_EQ(Entry().PendingCount, 6);
        ScreenVertex tri[3] = {};
        const float corners[3][2] = {{90, 40}, {160, 40}, {90, 90}};
        for (int32_t k = 0; k < 3; ++k) {
            tri[k].x = corners[k][0];
            tri[k].y = corners[k][1];
            tri[k].rhw = 1.0f;
            std::memcpy(tri[k].diffuse, &c.diffuse, 4);
        }
        ASSERT_EQ(G_D3D_DrawPolygonList(tri, 1, c.textured ? G(red) : nullptr, 0), 0);
        const std::vector<uint32_t> pixels = BackPixels();
        ASSERT_FALSE(pixels.empty());
        EXPECT_EQ(pixels[static_cast<size_t>(52 * ScreenW + 102)], c.want);   // under both
        EXPECT_EQ(pixels[static_cast<size_t>(64 * ScreenW + 130)], ScreenColorFromRGB(248, 0, 0));  // the quad alone
        const std::vector<std::string> draws = DeviceDraws();
        ASSERT_EQ(draws.size(), 2u);
        EXPECT_EQ(draws[0], "DrawPrimitive 4 0x144 6");
        EXPECT_EQ(draws[1], "DrawPrimitive 4 0x144 3");
    }
    ReleaseGraph(red, 0);
}

}  // namespace
}  // namespace kztest
