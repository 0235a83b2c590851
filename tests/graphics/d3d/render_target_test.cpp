// The device follows the draw target: which surface it renders into and the
// two flags every draw reads, the clear of texture targets, the mask's work
// surface, and texture graphics as targets of the 2D back end.
#include "graphics/d3d/d3d_render_target.h"

#include <string>
#include <vector>

#include "d3d_fixture.h"
#include "graphics/blend/shapes_2d.h"
#include "graphics/d3d/d3d_batch.h"
#include "graphics/draw/draw_front.h"
#include "graphics/draw/mask_screen.h"
#include "graphics/manager/graph_create.h"
#include "graphics/manager/graph_handles.h"
#include "graphics/model/draw_state.h"
#include "graphics/model/surface_records.h"
#include "graphics/screen/draw_state_setters.h"
#include "graphics/screen/draw_target.h"
#include "graphics/screen/output_surfaces.h"
#include "graphics/screen/surface_data.h"
#include "platform/testing/faults.h"

namespace kztest {
namespace {

namespace dt = plat::d3d_testing;

// SetUp makes a drawable texture, a plain texture, a 2D graph in video memory, one in system
// memory and a two-piece texture; each creation setting is reset right after use so it does not
// reach the next graph.
class RenderTargetTest : public D3DHalTest {
  protected:
    void SetUp() override {
        D3DHalTest::SetUp();
        GraphCreateSettings.DrawValid = 1;
        drawable_ = CreateBlankGraph(64, 32, 1, 0, 0);
        GraphCreateSettings.DrawValid = 0;
        plain_ = CreateBlankGraph(64, 32, 1, 0, 0);
        video_ = CreateBlankGraph(64, 32, 0, 0, 0);
        GraphCreateSettings.SystemMem = 1;
        memory_ = CreateBlankGraph(64, 32, 0, 0, 0);
        GraphCreateSettings.SystemMem = 0;
        wide_ = CreateBlankGraph(640, 32, 1, 0, 0);
        ASSERT_NE(drawable_, -1);
        ASSERT_NE(plain_, -1);
        ASSERT_NE(video_, -1);
        ASSERT_NE(memory_, -1);
        ASSERT_NE(wide_, -1);
        // 640 across needs two texture pieces, which makes wide_ a target Direct3D cannot use.
        ASSERT_EQ(GetGraphData(wide_)->PieceCount, 2);
        ASSERT_EQ(GetGraphData(memory_)->Flags.TextureFlag, 0);
    }
    // The target the device state last received.
    plat::IDirectDrawSurface7* DeviceTarget() { return dt::StateOf(Entry().Device).target; }
    // The surface behind the first piece's 2D record.
    plat::IDirectDrawSurface7* Surface2DOf(HandleValue graph) {
        const Surface2D* p = GetSurface2DFast(PieceOf(graph, 0));
        return GetSurfaceData(p->DataHandle)->Surface;
    }
    HandleValue drawable_ = -1, plain_ = -1, video_ = -1, memory_ = -1, wide_ = -1;
};

TEST_F(RenderTargetTest, SelectionsSetTheRenderTargetAndTheFlags) {
    EXPECT_EQ(Direct3DState.FrontTarget, 1);
    EXPECT_EQ(Direct3DState.TargetUnusable, 0);
    struct Case {
        const char* name;
        int32_t before;  // selected first, to show what is kept
        int32_t target;
        plat::IDirectDrawSurface7* surface;
        // Expected FrontTarget, TargetUnusable and return value.
        int32_t front, unusable, result;
    };
    plat::IDirectDrawSurface7* front = GetFrontSurface();
    // Targets Direct3D cannot use return -1 and leave the device on the front surface; only the
    // system-memory and two-piece graphs set TargetUnusable, and the last case shows a refused
    // target keeps the flag set before.
    const Case cases[] = {
        {"front", BackScreen, FrontScreen, front, 1, 0, 0},
        {"back", FrontScreen, BackScreen, GetBackSurface(), 0, 0, 0},
        {"texture graph to draw into", FrontScreen, drawable_, TextureOf(PieceOf(drawable_, 0)), 0, 0, 0},
        {"texture graph not to draw into", FrontScreen, plain_, front, 1, 0, -1},
        {"2D graph in video memory", FrontScreen, video_, Surface2DOf(video_), 0, 0, 0},
        {"2D graph in system memory", FrontScreen, memory_, front, 1, 1, -1},
        {"several pieces", FrontScreen, wide_, front, 1, 1, -1},
        {"no graph", FrontScreen, 0x0400FFFF, front, 1, 0, -1},
        {"work screen", FrontScreen, WorkScreen, front, 1, 0, -1},
        {"kept while unusable", memory_, plain_, front, 1, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Moves from the front screen to the case's starting target first.
        G_D3D_SelectDrawTarget(c.before, FrontScreen);
        EXPECT_EQ(G_D3D_SelectDrawTarget(c.target, c.before), c.result);
        EXPECT_EQ(DeviceTarget(), c.surface);
        EXPECT_EQ(Entry().Target, c.surface);
        EXPECT_EQ(Direct3DState.FrontTarget, c.front);
        EXPECT_EQ(Direct3DState.TargetUnusable, c.unusable);
    }
}

TEST_F(RenderTargetTest, SelectionEndsTheSceneAndUnbindsTheTexture) {
    ASSERT_EQ(G_D3D_BeginScene(device_), 0);
    QueueVertices(6);
    Entry().Texture = TextureOf(PieceOf(plain_, 0));
    TakeJournal();
    // Changing target draws the queued batch first, then ends the scene, and leaves no texture
    // bound.
    ASSERT_EQ(G_D3D_SelectDrawTarget(BackScreen, FrontScreen), 0);
    const std::vector<std::string> sent = TakeJournal();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[0].rfind("DrawPrimitive 4 ", 0), 0u) << sent[0];
    EXPECT_EQ(sent[1], "EndScene");
    EXPECT_EQ(Entry().InScene, 0);
    EXPECT_EQ(Entry().Texture, nullptr);
}

TEST_F(RenderTargetTest, ATargetDirect3DRefusesIsNotSelectedAtAll) {
    ASSERT_EQ(SelectDrawTargetImpl(BackScreen), 0);
    // A texture that cannot be drawn into: the selection goes back.
    EXPECT_EQ(SelectDrawTargetImpl(plain_), -1);
    EXPECT_EQ(DrawState.DrawTarget, BackScreen);
    EXPECT_EQ(DeviceTarget(), GetBackSurface());
    EXPECT_EQ(DrawTargetState.Surface, GetBackSurface());
    // A system-memory graph is drawn in software: taken, but unusable to
    // Direct3D until a target it can render into comes.
    EXPECT_EQ(SelectDrawTargetImpl(memory_), 0);
    EXPECT_EQ(DrawState.DrawTarget, memory_);
    EXPECT_EQ(Direct3DState.TargetUnusable, 1);
    EXPECT_EQ(SelectDrawTargetImpl(BackScreen), 0);
    EXPECT_EQ(Direct3DState.TargetUnusable, 0);
    EXPECT_EQ(Direct3DState.FrontTarget, 0);
}

TEST_F(RenderTargetTest, ClearingFinishesTheWorkAndFillsOnlyTextureTargets) {
    // The screens: the batch is drawn and the scene ended, nothing filled
    // here (the 2D clear follows).
    ASSERT_EQ(SelectDrawTargetImpl(BackScreen), 0);
    ASSERT_EQ(G_D3D_BeginScene(device_), 0);
    QueueVertices(6);
    TakeJournal();
    EXPECT_EQ(G_D3D_ClearTargetScreen(), 0);
    const std::vector<std::string> sent = TakeJournal();
    // Exactly two calls: no clear reaches the device for a screen target.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].rfind("DrawPrimitive 4 ", 0), 0u) << sent[0];
    EXPECT_EQ(sent[1], "EndScene");

    // A locked screen: nothing happens at all.
    QueueVertices(6);
    // While the screen is locked the clear does nothing, so the six vertices stay queued.
    DrawState.ScreenLocked = 1;
    EXPECT_EQ(G_D3D_ClearTargetScreen(), 0);
    DrawState.ScreenLocked = 0;
    EXPECT_EQ(Entry().PendingCount, 6);
    // Flushed so the texture cases start with an empty batch.
    G_D3D_FlushCurrentBatch();

    // A texture target: its texels take the background (magenta) with alpha
    // 0; in an alpha format the cleared texture is transparent.
    struct Case {
        const char* name;
        int32_t alpha;
        uint32_t cleared;
    };
    // Magenta in R5G6B5 is 0xF81F, red 0xF800 plus blue 0x001F; in A8R8G8B8 it is 0x00FF00FF with
    // alpha 0.
    const Case cases[] = {{"R5G6B5", 0, 0xF81Fu}, {"A8R8G8B8", 1, 0x00FF00FFu}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GraphCreateSettings.DrawValid = 1;
        GraphCreateSettings.DrawValidAlpha = c.alpha;
        const HandleValue g = CreateBlankGraph(40, 20, 1, 0, 0);
        GraphCreateSettings.DrawValid = GraphCreateSettings.DrawValidAlpha = 0;
        ASSERT_NE(g, -1);
        // A different fill first makes the clear visible and lets the texels past the graph be
        // compared.
        ASSERT_EQ(FillGraph(g, 1, 2, 3, 255), 0);
        const std::vector<uint32_t> filled = TextureTexels(PieceOf(g, 0));
        ASSERT_EQ(SelectDrawTargetImpl(g), 0);
        EXPECT_EQ(G_D3D_ClearTargetScreen(), 0);
        const std::vector<uint32_t> texels = TextureTexels(PieceOf(g, 0));
        EXPECT_EQ(texels[0], c.cleared);
        // The 40x20 graph sits in a texture 64 texels wide: 19*64+39 is its last texel and
        // 19*64+40 the first past it, which must keep the fill.
        EXPECT_EQ(texels[19 * 64 + 39], c.cleared);
        EXPECT_EQ(texels[19 * 64 + 40], filled[19 * 64 + 40]) << "texels beyond the graph";
        SelectDrawTargetImpl(BackScreen);
        ReleaseGraph(g, 0);
    }
}

TEST_F(RenderTargetTest, ClearingACellLeavesItsNeighboursAndFillsItsDepth) {
    // A 16x8 cell at (16,8) of the 64x32 drawable texture.
    const HandleValue cell = DeriveGraph(16, 8, 16, 8, drawable_);
    ASSERT_NE(cell, -1);
    const HandleValue piece = PieceOf(drawable_, 0);
    SurfaceData* sd = GetSurfaceData(GetSurface3DData(piece)->DataHandle);
    // The texture gets a depth surface, filled with 0 so the clear's depth fill shows.
    ASSERT_EQ(CreateSurfaceDataZBuffer(GetSurface3DData(piece)->DataHandle, 1), 0);
    ASSERT_NE(sd->DepthSurface, nullptr);
    plat::DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    fx.dwFillDepth = 0;
    ASSERT_EQ(sd->DepthSurface->Blt(nullptr, nullptr, nullptr, plat::DDBLT_DEPTHFILL | plat::DDBLT_WAIT, &fx),
              plat::DD_OK);
    // Black everywhere, so only cleared texels hold 0xF81F.
    ASSERT_EQ(FillGraph(drawable_, 0, 0, 0, 255), 0);

    ASSERT_EQ(SelectDrawTargetImpl(cell), 0);
    EXPECT_EQ(G_D3D_ClearTargetScreen(), 0);
    const std::vector<uint32_t> texels = TextureTexels(piece);
    int32_t inside = 0, outside = 0;
    for (int32_t y = 0; y < 32; ++y) {
        for (int32_t x = 0; x < 64; ++x) {
            const bool in = x >= 16 && x < 32 && y >= 8 && y < 16;
            const bool cleared = texels[static_cast<size_t>(y * 64 + x)] == 0xF81Fu;
            inside += in && cleared ? 1 : 0;
            outside += !in && cleared ? 1 : 0;
        }
    }
    // Exactly the 128 texels of the cell are cleared and none outside it.
    EXPECT_EQ(inside, 16 * 8);
    EXPECT_EQ(outside, 0);

    plat::DDSURFACEDESC2 desc{};
    desc.dwSize = plat::DDSurfaceDesc2Size;
    ASSERT_EQ(sd->DepthSurface->Lock(nullptr, &desc, plat::DDLOCK_WAIT, nullptr), plat::DD_OK);
    auto depth = [&](int32_t x, int32_t y) {
        return *reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(desc.lpSurface) + y * desc.lPitch +
                                                  x * 2);
    };
    // Depth is 0xFFFF only inside the cell: (16,8) and (31,15) are its corners, (15,8) and (32,15)
    // lie just outside.
    EXPECT_EQ(depth(16, 8), 0xFFFF);
    EXPECT_EQ(depth(31, 15), 0xFFFF);
    EXPECT_EQ(depth(15, 8), 0);
    EXPECT_EQ(depth(32, 15), 0);
    sd->DepthSurface->Unlock(nullptr);
    SelectDrawTargetImpl(BackScreen);
    ReleaseGraph(cell, 0);
}

TEST_F(RenderTargetTest, MaskingSwitchesToTheWorkSurfaceAndBack) {
    ASSERT_EQ(SelectDrawTargetImpl(BackScreen), 0);
    // No work surface: the device goes back to its default target.
    EXPECT_EQ(G_D3D_SetMaskRenderTarget(1, nullptr), 0);
    EXPECT_EQ(DeviceTarget(), GetFrontSurface());
    plat::IDirectDrawSurface7* work = Surface2DOf(video_);
    // Given a work surface, the device renders into it while masking; turning masking off returns
    // it to the selected back surface.
    EXPECT_EQ(G_D3D_SetMaskRenderTarget(1, work), 0);
    EXPECT_EQ(DeviceTarget(), work);
    EXPECT_EQ(G_D3D_SetMaskRenderTarget(0, work), 0);
    EXPECT_EQ(DeviceTarget(), GetBackSurface());

    // The mask screen switches the device as it switches masking.
    ASSERT_EQ(CreateMaskScreen(1, 1), 0);
    ASSERT_NE(MaskScreen.WorkSurface, nullptr);
    EXPECT_EQ(SetMaskEnabled(1), 0);
    EXPECT_EQ(DeviceTarget(), MaskScreen.WorkSurface);
    EXPECT_EQ(SetMaskEnabled(0), 0);
    EXPECT_EQ(DeviceTarget(), GetBackSurface());
    EndMaskScreen();
}

TEST_F(D3DTest, MaskOnThePrimaryInAWindowSetsItsOwnViewport) {
    // The second argument makes this start windowed, where the front screen is the draw target.
    ASSERT_EQ(StartWith("hal", 1), 0);
    ASSERT_EQ(DrawState.DrawTarget, FrontScreen);
    TakeLog();
    // The mirror holds another viewport, so the new one is sent.
    Entry().Viewport.dwX = 7;
    plat::testing::InjectFault("SetViewport", 1);
    // A failing SetViewport makes the call return -1 and log; the retry sends the viewport of the
    // draw area.
    EXPECT_EQ(G_D3D_SetMaskRenderTarget(1, nullptr), -1);
    EXPECT_TRUE(LogHas(TakeLog(), "ビューポートのセットに失敗しました\n"));
    EXPECT_EQ(G_D3D_SetMaskRenderTarget(1, nullptr), 0);
    const plat::RECT& a = DrawState.DrawArea;
    EXPECT_EQ(dt::StateOf(Entry().Device).viewport.dwX, static_cast<plat::DWORD>(a.left));
    EXPECT_EQ(dt::StateOf(Entry().Device).viewport.dwWidth, static_cast<plat::DWORD>(a.right - a.left));
}

TEST_F(RenderTargetTest, TextureGraphsAreTargetsOfThe2DEnginesInTheScreenFormat) {
    // A cell of a texture in the screen's format: the 2D fill lands at the
    // cell's place in the texture.
    const HandleValue cell = DeriveGraph(16, 8, 16, 8, drawable_);
    ASSERT_NE(cell, -1);
    ASSERT_EQ(SelectDrawTargetImpl(cell), 0);
    EXPECT_EQ(DrawTargetState.Surface, TextureOf(PieceOf(drawable_, 0)));
    // The cell's offsets shift 2D drawing to (16,8) inside the texture.
    EXPECT_EQ(DrawTargetState.OffsetX, 16);
    EXPECT_EQ(DrawTargetState.OffsetY, 8);
    // A 2x2 fill of 0x07E0 covers only texels (16,8) to (17,9); (18,8) and (0,0) keep 0.
    EXPECT_EQ(FillRectangle2D(0, 0, 2, 2, 0x07E0), 0);
    std::vector<uint32_t> texels = TextureTexels(PieceOf(drawable_, 0));
    EXPECT_EQ(texels[8 * 64 + 16], 0x07E0u);
    EXPECT_EQ(texels[9 * 64 + 17], 0x07E0u);
    EXPECT_EQ(texels[8 * 64 + 18], 0u);
    EXPECT_EQ(texels[0], 0u);

    // A 32-bit texture on the 16-bit screen: the 2D engines leave it alone.
    GraphCreateSettings.DrawValid = GraphCreateSettings.DrawValidAlpha = 1;
    const HandleValue wide = CreateBlankGraph(16, 16, 1, 0, 0);
    GraphCreateSettings.DrawValid = GraphCreateSettings.DrawValidAlpha = 0;
    ASSERT_NE(wide, -1);
    ASSERT_EQ(SelectDrawTargetImpl(wide), 0);
    const std::vector<uint32_t> before = TextureTexels(PieceOf(wide, 0));
    // The fill returns -1 and not one texel changes.
    EXPECT_EQ(FillRectangle2D(0, 0, 16, 16, 0xFFFF), -1);
    EXPECT_EQ(TextureTexels(PieceOf(wide, 0)), before);
    SelectDrawTargetImpl(BackScreen);
    ReleaseGraph(wide, 0);
    ReleaseGraph(cell, 0);
}

}  // namespace
}  // namespace kztest
