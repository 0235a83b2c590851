// The Direct3D draws as they reach the batch: the quad of a graph and its
// clipping at the draw area, the front screen's scene on every way out, the
// blend graph around a triangle list, the corner strips that show nothing,
// and the vertices of lines and rectangles.
#include <cstring>
#include <string>
#include <vector>

#include "d3d_fixture.h"
#include "graphics/d3d/d3d_batch.h"
#include "graphics/d3d/d3d_corner_draw.h"
#include "graphics/d3d/d3d_device.h"
#include "graphics/d3d/d3d_polygon_list.h"
#include "graphics/d3d/d3d_put_graph.h"
#include "graphics/d3d/d3d_shapes.h"
#include "graphics/image/screen_color.h"
#include "graphics/manager/graph_handles.h"
#include "graphics/model/draw_state.h"
#include "graphics/screen/draw_state_setters.h"

namespace kztest {
namespace {

using Lines = std::vector<std::string>;

class D3DDrawsTest : public D3DHalTest {
  protected:
    void SetUp() override {
        D3DHalTest::SetUp();
        ASSERT_EQ(SelectDrawTargetImpl(BackScreen), 0);
        graph_ = CreateBlankGraph(32, 16, 1, 0, 0);
        ASSERT_NE(graph_, -1);
        ASSERT_EQ(GetGraphData(graph_)->Flags.TextureFlag, 1);
        G_D3D_FlushBatch(device_);
        TakeJournal();
    }
    void TearDown() override {
        SelectBlendGraph(-1, 0, 0);
        SetBlendMode(0, 0);
        ReleaseGraph(graph_, 0);
        D3DHalTest::TearDown();
    }
    GraphData* G() { return GetGraphData(graph_); }
    const Surface3DData* Piece() { return GetSurface3DData(G()->Pieces[0]); }
    // The texture-kind vertices queued since the batch was last emptied.
    const ScreenVertex* Queued() {
        return reinterpret_cast<const ScreenVertex*>(D3DVertexArray(&Entry(), D3DVertexTex));
    }
    HandleValue graph_ = -1;
};

TEST_F(D3DDrawsTest, AGraphIsAQuadHalfAPixelUpAndLeftCutAtTheDrawArea) {
    const Surface3DData* p = Piece();
    const float tw = 1.0f / p->Corners[CornerTopRight].u * 32.0f;  // the texture's width in texels
    ASSERT_EQ(G_D3D_PutGraph(10, 20, G(), 1, 1), 0);
    ASSERT_EQ(Entry().PendingCount, 6);
    const ScreenVertex* v = Queued();
    EXPECT_EQ(v[0].x, 9.5f);
    EXPECT_EQ(v[0].y, 19.5f);
    EXPECT_EQ(v[3].x, 41.5f);
    EXPECT_EQ(v[3].y, 35.5f);
    EXPECT_EQ(v[0].u, p->Corners[CornerTopLeft].u);
    EXPECT_EQ(v[3].v, p->Corners[CornerBottomLeft].v);
    uint32_t first = 0, fourth = 0;
    std::memcpy(&first, v[0].diffuse, 4);
    std::memcpy(&fourth, v[3].diffuse, 4);
    EXPECT_EQ(first, Direct3DState.DiffuseColor);
    EXPECT_EQ(fourth, Direct3DState.DiffuseColor);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(v[k].z, DrawState.DrawZ) << k;

    // Ten pixels over the left edge: the left corners sit on the edge and
    // sample from the centre of texel column 10.
    G_D3D_FlushBatch(device_);
    ASSERT_EQ(G_D3D_PutGraph(-10, 20, G(), 1, 1), 0);
    v = Queued();
    EXPECT_EQ(v[0].x, 0.0f);
    EXPECT_FLOAT_EQ(v[0].u, p->Corners[CornerTopLeft].u + 10.5f / tw);
    EXPECT_EQ(v[1].x, 21.5f);

    // Starting at the right edge, or ending at the top: nothing queued.
    G_D3D_FlushBatch(device_);
    EXPECT_EQ(G_D3D_PutGraph(640, 20, G(), 1, 1), 0);
    EXPECT_EQ(G_D3D_PutGraph(10, -16, G(), 1, 1), 0);
    EXPECT_EQ(Entry().PendingCount, 0);

    // Stretched the other way round: mirrored over the same columns.
    ASSERT_EQ(G_D3D_PutStretchedGraph(42, 20, 10, 36, G(), 1, 1), 0);
    v = Queued();
    EXPECT_EQ(v[0].x, 41.5f);
    EXPECT_EQ(v[1].x, 9.5f);
    EXPECT_EQ(G_D3D_PutStretchedGraph(10, 20, 10, 36, G(), 1, 1), -1);
}

// On the front screen nothing waits in an open scene, whichever way a draw
// ends: also when it found nothing to draw.
TEST_F(D3DDrawsTest, OnTheFrontScreenEveryDrawEndsTheScene) {
    ASSERT_EQ(SelectDrawTargetImpl(FrontScreen), 0);
    ASSERT_EQ(Direct3DState.FrontTarget, 1);
    const struct {
        const char* name;
        int (*draw)(GraphData*);
    } draws[] = {
        {"inside", [](GraphData* g) { return G_D3D_PutGraph(10, 10, g, 1, 1); }},
        {"wholly outside", [](GraphData* g) { return G_D3D_PutGraph(700, 10, g, 1, 1); }},
        {"stretched outside", [](GraphData* g) { return G_D3D_PutStretchedGraph(700, 10, 740, 30, g, 1, 1); }},
    };
    for (const auto& d : draws) {
        SCOPED_TRACE(d.name);
        EXPECT_EQ(d.draw(G()), 0);
        EXPECT_EQ(Entry().InScene, 0);
        EXPECT_EQ(Entry().PendingCount, 0);
    }
    ASSERT_EQ(SelectDrawTargetImpl(BackScreen), 0);
}

TEST_F(D3DDrawsTest, ATriangleListLeavesTheSelectedBlendGraphInPlace) {
    const HandleValue blend = CreateBlankGraph(32, 16, 1, 0, 0);
    ASSERT_NE(blend, -1);
    ASSERT_EQ(SelectBlendGraph(blend, 128, 64), 0);
    plat::IDirectDrawSurface7* const blendTexture = Entry().BlendTexture;
    ASSERT_NE(blendTexture, nullptr);
    ScreenVertex triangle[3] = {};
    triangle[1].x = 20;
    triangle[2].y = 20;
    ASSERT_EQ(G_D3D_DrawPolygonList(triangle, 1, G(), 1), 0);
    EXPECT_EQ(Entry().BlendTexture, blendTexture);
    // The next graph is drawn through the blend graph again.
    ASSERT_EQ(G_D3D_PutGraph(10, 10, G(), 1, 1), 0);
    EXPECT_EQ(Entry().VertexKind, D3DVertexBlend);
    SelectBlendGraph(-1, 0, 0);
    ReleaseGraph(blend, 0);
}

// A blend graph at its full border parameter shows nothing: the corner
// strips, drawn outside the batch, must draw nothing either, as the batched
// draws do.
TEST_F(D3DDrawsTest, CornerStripsDrawNothingWhereTheBlendGraphShowsNothing) {
    const HandleValue blend = CreateBlankGraph(32, 16, 1, 0, 0);
    ASSERT_NE(blend, -1);
    for (int32_t param : {128, 255}) {
        SCOPED_TRACE(param);
        ASSERT_EQ(SelectBlendGraph(blend, param, 0), 0);
        TakeJournal();
        ASSERT_EQ(G_D3D_PutGraphByCorners(10, 10, 40, 12, 8, 30, 38, 32, G(), 1), 0);
        int strips = 0;
        for (const std::string& line : TakeJournal()) strips += line.rfind("DrawPrimitive 5 ", 0) == 0;
        EXPECT_EQ(strips, param == 255 ? 0 : 1);
    }
    SelectBlendGraph(-1, 0, 0);
    ReleaseGraph(blend, 0);
}

TEST_F(D3DDrawsTest, LinesStopATenthShortAndRectanglesTakeTheBrightness) {
    const uint32_t colour = ScreenColorFromRGB(200, 100, 50);
    const struct {
        int32_t x1, y1, x2, y2;
        float ex, ey;  // where the second vertex lies
    } lines[] = {{0, 5, 10, 5, 9.9f, 5.0f}, {10, 5, 0, 5, 0.1f, 5.0f}, {3, 0, 3, 8, 3.0f, 7.9f}, {0, 0, 10, 7, 10, 7}};
    for (const auto& l : lines) {
        G_D3D_FlushBatch(device_);
        ASSERT_EQ(G_D3D_DrawLineSegment(l.x1, l.y1, l.x2, l.y2, colour), 0);
        ASSERT_EQ(Entry().PrimitiveType, static_cast<int32_t>(plat::D3DPT_LINELIST));
        const auto* v = reinterpret_cast<const ScreenColorVertex*>(D3DVertexArray(&Entry(), D3DVertexColor));
        EXPECT_EQ(v[0].x, static_cast<float>(l.x1));
        EXPECT_EQ(v[1].x, l.ex);
        EXPECT_EQ(v[1].y, l.ey);
    }
    EXPECT_EQ(G_D3D_DrawLineSegment(4, 4, 4, 4, colour), 0);

    // Full brightness: the colour as it is; half red: red times 128 / 255.
    int r = 0, g = 0, b = 0;
    ScreenColorToRGB(colour, &r, &g, &b);
    for (int32_t red : {255, 128}) {
        SCOPED_TRACE(red);
        SetBrightnessRGBImpl(red, 255, 255);
        G_D3D_FlushBatch(device_);
        ASSERT_EQ(G_D3D_FillRectangle(50, 40, 10, 10, colour), 0);
        const auto* v = reinterpret_cast<const ScreenColorVertex*>(D3DVertexArray(&Entry(), D3DVertexColor));
        EXPECT_EQ(v[0].x, 10.0f);
        EXPECT_EQ(v[0].y, 10.0f);
        EXPECT_EQ(v[3].x, 50.0f);
        EXPECT_EQ(v[3].y, 40.0f);
        const uint32_t want = 0xFF000000u | static_cast<uint32_t>(red * r / 255) << 16 | static_cast<uint32_t>(g) << 8 |
                              static_cast<uint32_t>(b);
        EXPECT_EQ(v[0].diffuse, want);
        EXPECT_EQ(v[3].diffuse, want);
    }
    SetBrightnessRGBImpl(255, 255, 255);
    G_D3D_FlushBatch(device_);
    EXPECT_EQ(G_D3D_FillRectangle(10, 10, 10, 50, colour), 0);
    EXPECT_EQ(Entry().PendingCount, 0);
}

}  // namespace
}  // namespace kztest
