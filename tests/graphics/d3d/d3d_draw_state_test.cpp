// Per-draw state selection, the vertex colour, the blend graph and the
// viewport from the draw area, on a started library with the HAL profile.
#include <algorithm>
#include <string>
#include <vector>

#include "d3d_fixture.h"
#include "graphics/d3d/d3d_batch.h"
#include "graphics/d3d/d3d_device.h"
#include "graphics/d3d/d3d_draw_state.h"
#include "graphics/model/draw_state.h"
#include "graphics/screen/draw_state_setters.h"
#include "graphics/screen/output_surfaces.h"
#include "graphics/screen/screen_mode.h"

namespace kztest {
namespace {

namespace dt = plat::d3d_testing;
using Lines = std::vector<std::string>;

class D3DDrawStateTest : public D3DHalTest {
  protected:
    void SetUp() override {
        D3DHalTest::SetUp();
        plain_ = PlantPiece(32, 0, 0);
        alphaTest_ = PlantPiece(32, 0, 1);
        alphaCh_ = PlantPiece(32, 1, 0);
        ASSERT_NE(plain_, -1);
        ASSERT_NE(alphaTest_, -1);
        ASSERT_NE(alphaCh_, -1);
        TakeJournal();
    }
    const Surface3DData* Piece(HandleValue h) { return GetSurface3DData(h); }
    uint32_t RenderState(plat::DWORD s) { return dt::StateOf(Entry().Device).renderStates[s]; }
    HandleValue plain_ = -1, alphaTest_ = -1, alphaCh_ = -1;
};

// Transparency of a graph by its flags, the draw flags and the draw state.
TEST_F(D3DDrawStateTest, TransparencyFollowsFlagsBlendAndFilter) {
    enum Graph { Plain, AlphaTest, AlphaCh };
    struct Case {
        Graph graph;
        int trans, blend, linear, intCoords;
        int alphaTest, alphaCh, colorKey;
    };
    const Case cases[] = {
        // Neither flag: the colour key, only when transparency is asked for.
        {Plain, 1, 0, 0, 1, 0, 0, 1},
        {Plain, 1, 1, 1, 0, 0, 0, 1},
        {Plain, 0, 0, 0, 1, 0, 0, 0},
        // An alpha-tested graph keeps its test with point filtering, or with
        // linear filtering at whole pixels, and only without a blend mode.
        {AlphaTest, 1, 0, 0, 0, 1, 0, 0},
        {AlphaTest, 1, 0, 1, 1, 1, 0, 0},
        {AlphaTest, 1, 0, 1, 0, 0, 1, 0},
        {AlphaTest, 1, 1, 0, 1, 0, 1, 0},
        {AlphaTest, 0, 0, 0, 1, 0, 0, 0},
        {AlphaCh, 1, 0, 0, 1, 0, 1, 0},
        {AlphaCh, 1, 1, 1, 0, 0, 1, 0},
        {AlphaCh, 0, 1, 0, 1, 0, 0, 0},
    };
    const HandleValue pieces[] = {plain_, alphaTest_, alphaCh_};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "graph " << c.graph << " trans " << c.trans << " blend " << c.blend
                                        << " linear " << c.linear << " int " << c.intCoords);
        DrawState.BlendMode = c.blend ? 1 : 0;
        DrawState.DrawFilterMode = c.linear;
        const int32_t flags = (c.trans ? D3DDrawTrans : 0) | (c.intCoords ? D3DDrawIntCoords : 0);
        G_D3D_SelectDrawState(Piece(pieces[c.graph]), flags);
        const D3DDeviceEntry& e = Entry();
        EXPECT_EQ(e.AlphaTest, c.alphaTest);
        EXPECT_EQ(e.AlphaCh, c.alphaCh);
        EXPECT_EQ(e.ColorKeyEnable, c.colorKey);
        EXPECT_EQ(RenderState(plat::D3DRENDERSTATE_COLORKEYENABLE), static_cast<uint32_t>(c.colorKey));
        EXPECT_EQ(e.Texture, TextureOf(pieces[c.graph]));
        EXPECT_EQ(e.BlendDirty, 0);
        EXPECT_EQ(e.TextureDirty, 0);
    }
}

TEST_F(D3DDrawStateTest, ModulationShadeAndPerspectiveFromTheDrawState) {
    struct Case {
        uint32_t bright;
        int blend, flags;
        int colorMod, alphaMod, shade, perspective;
    };
    const Case cases[] = {
        {0xFFFFFF, 0, 0, 0, 0, 1, 0},
        {0xFFFFFE, 0, 0, 1, 0, 1, 0},
        {0xFFFFFF, 2, 0, 0, 1, 1, 0},
        {0xFFFFFF, 0, D3DDrawColorModulate | D3DDrawAlphaModulate, 1, 1, 1, 0},
        {0xFFFFFF, 0, D3DDrawGouraud | D3DDrawPerspective, 0, 0, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        DrawState.DrawBright = c.bright;
        DrawState.BlendMode = c.blend;
        G_D3D_SelectDrawState(Piece(plain_), c.flags);
        const D3DDeviceEntry& e = Entry();
        EXPECT_EQ(e.ColorModulate, c.colorMod);
        EXPECT_EQ(e.AlphaModulate, c.alphaMod);
        EXPECT_EQ(RenderState(plat::D3DRENDERSTATE_SHADEMODE), static_cast<uint32_t>(c.shade));
        EXPECT_EQ(RenderState(plat::D3DRENDERSTATE_TEXTUREPERSPECTIVE), static_cast<uint32_t>(c.perspective));
    }
}

TEST_F(D3DDrawStateTest, AnEqualSecondDrawSendsNothingAndKeepsTheBatch) {
    DrawState.CullFlag = 1;
    G_D3D_SelectDrawState(Piece(plain_), D3DDrawTrans | D3DDrawIntCoords);
    EXPECT_EQ(RenderState(plat::D3DRENDERSTATE_CULLMODE), plat::D3DCULL_CCW);
    QueueVertices(6);
    TakeJournal();
    G_D3D_SelectDrawState(Piece(plain_), D3DDrawTrans | D3DDrawIntCoords);
    EXPECT_TRUE(TakeJournal().empty());
    EXPECT_EQ(Entry().PendingCount, 6);
    // Another texture draws the batch before it is bound.
    G_D3D_SelectDrawState(Piece(alphaCh_), D3DDrawIntCoords);
    const Lines sent = TakeJournal();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front(), "DrawPrimitive 4 0x144 6");
}

TEST_F(D3DDrawStateTest, TexturedAfterUntexturedAppliesTheBlendStateBeforeTheColourKey) {
    G_D3D_SelectDrawState(nullptr, 0);
    EXPECT_EQ(Entry().VertexKind, D3DVertexColor);
    TakeJournal();
    G_D3D_SelectDrawState(Piece(plain_), D3DDrawTrans);
    const Lines sent = TakeJournal();
    const auto texture = std::find(sent.begin(), sent.end(), "SetTexture 0 surface");
    const auto colorKey = std::find(sent.begin(), sent.end(), "SetRenderState 41 1");
    ASSERT_NE(texture, sent.end());
    ASSERT_NE(colorKey, sent.end());
    EXPECT_LT(texture, colorKey);
    EXPECT_EQ(Entry().VertexKind, D3DVertexTex);
}

TEST_F(D3DDrawStateTest, DepthFollowsTheDepthFlag) {
    D3DDeviceEntry& e = Entry();
    ASSERT_EQ(G_D3D_SetZEnable(1, device_), 0);
    TakeJournal();
    // Without the flag an entry testing depth stops.
    G_D3D_SelectDrawState(nullptr, 0);
    EXPECT_EQ(e.ZEnable, 0);
    EXPECT_EQ(RenderState(plat::D3DRENDERSTATE_ZENABLE), 0u);

    DrawState.ZEnable = 1;
    DrawState.ZWriteFlag = 1;
    DrawState.ZCompareMode = 7;
    G_D3D_SelectDrawState(nullptr, D3DDrawDepth);
    EXPECT_EQ(RenderState(plat::D3DRENDERSTATE_ZENABLE), 1u);
    EXPECT_EQ(RenderState(plat::D3DRENDERSTATE_ZWRITEENABLE), 1u);
    EXPECT_EQ(RenderState(plat::D3DRENDERSTATE_ZFUNC), 7u);
    // With the flag and depth off in the draw state, the device gets 0.
    DrawState.ZEnable = 0;
    TakeJournal();
    G_D3D_SelectDrawState(nullptr, D3DDrawDepth);
    EXPECT_EQ(TakeJournal(), Lines{"SetRenderState 7 0"});
}

// A new device mirrors depth testing as on; the first textured draw without
// depth must not inherit the depth-only alpha test, so that it draws like
// every later one.
TEST_F(D3DDrawStateTest, FirstTexturedDrawAfterCreationGetsNoStrayAlphaTest) {
    const int index = G_D3D_CreateDevice(GetBackSurface());
    ASSERT_GE(index, 0);
    const int32_t current = Direct3DState.CurrentDevice;
    Direct3DState.CurrentDevice = index;
    ASSERT_EQ(Direct3DState.Devices[index].ZEnable, 1);
    DrawState.BlendMode = 4;
    for (int draw = 0; draw < 2; ++draw) {
        G_D3D_SelectDrawState(Piece(plain_), 0);
        EXPECT_EQ(dt::StateOf(Direct3DState.Devices[index].Device).renderStates[plat::D3DRENDERSTATE_ALPHATESTENABLE],
                  0u)
            << "draw " << draw;
    }
    Direct3DState.CurrentDevice = current;
    EXPECT_EQ(G_D3D_DeleteDevice(index), 0);
}

TEST_F(D3DDrawStateTest, DiffuseColourFromBlendAndBrightness) {
    // Through the draw-state setters, as graphics management calls them.
    ASSERT_EQ(SetBlendMode(1, 128), 0);
    ASSERT_EQ(SetBrightnessPacked(0x804020), 0);
    EXPECT_EQ(Direct3DState.DiffuseColor, 0x80804020u);
    ASSERT_EQ(SetBlendMode(0, 128), 0);
    EXPECT_EQ(Direct3DState.DiffuseColor, 0xFF804020u);
    ASSERT_EQ(SetBrightnessPacked(0xFFFFFF), 0);
    EXPECT_EQ(Direct3DState.DiffuseColor, 0xFFFFFFFFu);
}

TEST_F(D3DDrawStateTest, GraphicsStartUpFillsTheDiffuseColour) {
    // A mode change starts Direct3D afresh and then graphics management,
    // whose full brightness is the draws' vertex colour from the first one on.
    ASSERT_EQ(SwitchScreenMode(640, 480, 32, 0, -1), 0);
    ASSERT_NE(Direct3DState.Direct3D, nullptr);
    EXPECT_EQ(Direct3DState.DiffuseColor, 0xFFFFFFFFu);
}

TEST_F(D3DDrawStateTest, BlendGraphTakesTheFirstPiecesTexture) {
    D3DDeviceEntry& e = Entry();
    // Nothing selected and nothing to clear: no flush, nothing dirty.
    e.BlendDirty = 0;
    QueueVertices(3);
    EXPECT_EQ(G_D3D_SetBlendGraph(nullptr, 5, 6), 0);
    EXPECT_EQ(e.PendingCount, 3);
    EXPECT_EQ(e.BlendDirty, 0);

    const HandleValue wide = PlantPiece(128, 0, 0);
    const GraphData graph = GraphOver(wide);
    EXPECT_EQ(G_D3D_SetBlendGraph(&graph, 40, 60), 0);
    EXPECT_EQ(e.BlendTexture, TextureOf(wide));
    EXPECT_EQ(e.BlendParam, 40);
    EXPECT_EQ(e.BlendBorder, 60);
    EXPECT_EQ(e.BlendDirty, 1);
    EXPECT_EQ(e.PendingCount, 0);
    EXPECT_EQ(Direct3DState.BlendTextureInvWidth, 1.0f / 128);
    EXPECT_EQ(Direct3DState.BlendTextureInvHeight, 1.0f / 128);

    // The same graph and values again: nothing changes.
    e.BlendDirty = 0;
    EXPECT_EQ(G_D3D_SetBlendGraph(&graph, 40, 60), 0);
    EXPECT_EQ(e.BlendDirty, 0);

    // A graph whose first piece is gone: -1, nothing touched.
    GraphData dead = GraphOver(wide ^ 0x00010000);
    EXPECT_EQ(G_D3D_SetBlendGraph(&dead, 1, 2), -1);
    EXPECT_EQ(e.BlendTexture, TextureOf(wide));
    EXPECT_EQ(e.BlendParam, 40);

    // Removing it keeps the reciprocal sizes.
    EXPECT_EQ(G_D3D_SetBlendGraph(nullptr, 0, 0), 0);
    EXPECT_EQ(e.BlendTexture, nullptr);
    EXPECT_EQ(e.BlendDirty, 1);
    EXPECT_EQ(Direct3DState.BlendTextureInvWidth, 1.0f / 128);
}

TEST_F(D3DDrawStateTest, ViewportFromTheDrawArea) {
    plat::RECT empty = {10, 10, 10, 50};
    EXPECT_EQ(G_D3D_SetViewportFromArea(&empty), -1);
    Direct3DState.TargetUnusable = 1;
    plat::RECT area = {10, 20, 110, 70};
    EXPECT_EQ(G_D3D_SetViewportFromArea(&area), 0);
    EXPECT_TRUE(TakeJournal().empty());
    Direct3DState.TargetUnusable = 0;
    DrawState.DrawTargetOffset = plat::RECT{5, 7, 0, 0};
    EXPECT_EQ(G_D3D_SetViewportFromArea(&area), 0);
    EXPECT_EQ(TakeJournal(), Lines{"SetViewport 15 27 100 50"});
    const plat::D3DVIEWPORT7& v = dt::StateOf(Entry().Device).viewport;
    EXPECT_EQ(v.dvMinZ, 0.0f);
    EXPECT_EQ(v.dvMaxZ, 1.0f);
    DrawState.DrawTargetOffset = plat::RECT{};
}

TEST_F(D3DDrawStateTest, SetDrawViewportReachesTheDevice) {
    ASSERT_EQ(SetDrawViewport(0, 0, 320, 240), 0);
    EXPECT_EQ(dt::StateOf(Entry().Device).viewport.dwWidth, 320u);
    EXPECT_EQ(dt::StateOf(Entry().Device).viewport.dwHeight, 240u);
}

}  // namespace
}  // namespace kztest
