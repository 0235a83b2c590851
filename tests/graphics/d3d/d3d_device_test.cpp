// The device table and its cached states, read through the stand-in's call
// journal: what creation sends, that an unchanged state sends nothing, that a
// change draws the pending batch first, and the setters' edge cases.
#include <string>
#include <vector>

#include "d3d_fixture.h"
#include "graphics/d3d/d3d_batch.h"
#include "graphics/d3d/d3d_device.h"
#include "graphics/screen/output_surfaces.h"
#include "platform/testing/faults.h"

namespace kztest {
namespace {

namespace dt = plat::d3d_testing;
using Lines = std::vector<std::string>;

class D3DDeviceTest : public D3DHalTest {
  protected:
    // What the pending batch looks like when it is drawn.
    std::string PendingDraw() {
        // Builds the journal line the pending batch will produce, in the same format the device
        // journals, so each expectation follows whatever is queued.
        const D3DDeviceEntry& e = Entry();
        char text[64];
        snprintf(text, sizeof text, "DrawPrimitive %d 0x%x %d", e.PrimitiveType, D3DVertexFvf(e.VertexKind),
                 e.PendingCount);
        return text;
    }
};

// Entry 0 already belongs to the fixture's device, so the first free index is 1.
TEST_F(D3DDeviceTest, CreationSendsTheStartStatesThenTheWholeMirror) {
    const int index = G_D3D_CreateDevice(GetBackSurface());
    ASSERT_EQ(index, 1);
    // The start states go straight to the device and then the whole mirror is forced out, so some
    // states appear more than once.
    const Lines want = {"CreateDevice surface",
                        // Start states: clamped addressing, point filtering, fixed render states.
                        "SetTextureStageState 0 12 3", "SetTextureStageState 1 12 3", "SetTextureStageState 2 12 3",
                        "SetTextureStageState 3 12 3", "SetTextureStageState 0 16 1", "SetTextureStageState 0 17 1",
                        "SetTextureStageState 1 16 1", "SetTextureStageState 1 17 1", "SetTextureStageState 2 16 1",
                        "SetTextureStageState 2 17 1", "SetTextureStageState 3 16 1", "SetTextureStageState 3 17 1",
                        "SetRenderState 144 0", "SetRenderState 22 1", "SetRenderState 137 0", "SetRenderState 4 0",
                        "SetRenderState 9 1", "SetRenderState 41 0", "SetRenderState 26 0",
                        // The mirror, forced: no viewport yet (no render target), colour key off,
                        // the fixed stage states, then the blend state of an untextured draw.
                        "SetRenderState 41 0", "SetTextureStageState 0 12 3", "SetTextureStageState 1 12 3",
                        "SetTextureStageState 2 12 3", "SetTextureStageState 3 12 3", "SetTextureStageState 0 11 0",
                        "SetTextureStageState 1 11 1", "SetTextureStageState 2 11 1", "SetTextureStageState 3 11 0",
                        "SetRenderState 4 0", "SetRenderState 9 1", "SetRenderState 41 0", "SetRenderState 137 0",
                        "SetRenderState 22 1", "SetRenderState 26 0",
                        // Alpha function ALWAYS, source ONE, destination ZERO: valid values.
                        "SetRenderState 25 8", "SetRenderState 24 0", "SetRenderState 15 0", "SetRenderState 27 0",
                        "SetRenderState 60 0", "SetRenderState 19 2", "SetRenderState 20 1", "SetTexture 0 null",
                        "SetTextureStageState 0 4 1", "SetTextureStageState 0 5 2", "SetTextureStageState 0 6 0",
                        "SetTextureStageState 0 1 1", "SetTextureStageState 0 2 2", "SetTextureStageState 0 3 0",
                        "SetRenderState 7 1", "SetRenderState 14 0", "SetRenderState 23 4", "SetRenderState 22 1",
                        "SetRenderState 4 0", "SetRenderState 9 1"};
    EXPECT_EQ(TakeJournal(), want);
    EXPECT_EQ(TakeLog(), "３Ｄデバイスを作成します... ３Ｄデバイスの作成に成功しました\r\n");
    const D3DDeviceEntry& e = Direct3DState.Devices[index];
    // No render target is selected until one is set. The surface given at creation is kept as the
    // default.
    EXPECT_EQ(e.Target, nullptr);
    EXPECT_EQ(e.DefaultTarget, GetBackSurface());
    EXPECT_EQ(e.BlendParam, -1);
    EXPECT_EQ(e.VertexKind, D3DVertexColor);
    // The last element of each prefilled vertex array is checked: the specular of the blend
    // vertices and the rhw of the textured ones.
    EXPECT_EQ(e.BlendVertices[BlendVertexCapacity - 1].specular, 0xFFFFFFFFu);
    EXPECT_EQ(e.Vertices[TexVertexCapacity - 1].rhw, 1.0f);

    ASSERT_EQ(G_D3D_DeleteDevice(index), 0);
    EXPECT_EQ(TakeJournal(), Lines{"ReleaseDevice"});
    EXPECT_EQ(TakeLog(), "３Ｄデバイスの削除は正常に終了しました\r\n");
    EXPECT_EQ(Direct3DState.Devices[index].InUse, 0);
    // A second delete of the same entry fails, as does any setter aimed at the freed index.
    EXPECT_EQ(G_D3D_DeleteDevice(index), -1);
    EXPECT_EQ(G_D3D_SetZEnable(0, index), -1);
}

TEST_F(D3DDeviceTest, TableHoldsFourDevices) {
    // Indexes 1 to D3DDeviceCount - 1 fill the table behind the fixture's entry 0.
    for (int i = 1; i < D3DDeviceCount; ++i) EXPECT_EQ(G_D3D_CreateDevice(GetBackSurface()), i);
    TakeLog();
    TakeJournal();
    // A full table refuses creation with no log line and no device call, so the free entry is
    // looked for before anything is created.
    EXPECT_EQ(G_D3D_CreateDevice(GetBackSurface()), -1);
    EXPECT_EQ(TakeLog(), "");
    EXPECT_TRUE(TakeJournal().empty());
    EXPECT_EQ(dt::GetCounters().liveDevices, 4);
    // Indexes outside the table name nothing.
    EXPECT_EQ(G_D3D_GetDevice(4), nullptr);
    EXPECT_EQ(G_D3D_GetDevice(-1), nullptr);
    EXPECT_EQ(G_D3D_FlushBatch(4), -1);
    EXPECT_EQ(G_D3D_SetZEnable(0, -1), -1);
    for (int i = 1; i < D3DDeviceCount; ++i) EXPECT_EQ(G_D3D_DeleteDevice(i), 0);
    EXPECT_EQ(dt::GetCounters().liveDevices, 1);
}

TEST_F(D3DDeviceTest, RefusedCreationLeavesTheEntryFree) {
    plat::testing::InjectFault("CreateDevice", 1);
    EXPECT_EQ(G_D3D_CreateDevice(GetBackSurface()), -1);
    EXPECT_EQ(TakeLog(), "３Ｄデバイスを作成します... ３Ｄデバイスの作成に失敗しました\r\n");
    // The refused entry stays free, so the next creation takes index 1 again.
    EXPECT_EQ(Direct3DState.Devices[1].InUse, 0);
    EXPECT_EQ(G_D3D_CreateDevice(GetBackSurface()), 1);
    EXPECT_EQ(G_D3D_DeleteDevice(1), 0);
}

// A cached setter: the mirror it compares with, a value different from it,
// what the device gets for that value and whether the batch goes first.
struct SetterCase {
    const char* name;
    int (*set)(int32_t value, int32_t device);
    // A pointer to member lets one loop read each setter's cached field.
    int32_t D3DDeviceEntry::*mirror;
    int32_t value;
    Lines sent;
    bool flushes;
};

TEST_F(D3DDeviceTest, SettersSendOnlyRealChangesAndDrawTheBatchFirst) {
    // The alpha settings stay as the entry holds them: only the mode changes.
    auto blend = [](int32_t mode, int32_t device) {
        const D3DDeviceEntry& e = Direct3DState.Devices[device];
        return G_D3D_SetBlendState(mode, e.AlphaTest, e.AlphaCh, device);
    };
    const SetterCase cases[] = {
        {"ZEnable", G_D3D_SetZEnable, &D3DDeviceEntry::ZEnable, 1, {"SetRenderState 7 1"}, true},
        {"ZWrite", G_D3D_SetZWriteEnable, &D3DDeviceEntry::ZWrite, 1, {"SetRenderState 14 1"}, true},
        {"ZFunc", G_D3D_SetZFunc, &D3DDeviceEntry::ZFunc, 8, {"SetRenderState 23 8"}, true},
        {"Cull", G_D3D_SetCullMode, &D3DDeviceEntry::Cull, 1, {"SetRenderState 22 3"}, true},
        {"Shade", G_D3D_SetShadeMode, &D3DDeviceEntry::ShadeMode, 2, {"SetRenderState 9 2"}, true},
        {"ColorKey", G_D3D_SetColorKeyEnable, &D3DDeviceEntry::ColorKeyEnable, 1, {"SetRenderState 41 1"}, true},
        {"Address",
         G_D3D_SetTextureAddress,
         &D3DDeviceEntry::TexAddress,
         1,
         {"SetTextureStageState 3 12 1", "SetTextureStageState 2 12 1", "SetTextureStageState 1 12 1",
          "SetTextureStageState 0 12 1"},
         true},
        {"Filter",
         G_D3D_SetTextureFilter,
         &D3DDeviceEntry::Filter,
         1,
         {"SetTextureStageState 0 16 2", "SetTextureStageState 0 17 2"},
         true},
        {"ColorModulate", G_D3D_SetDiffuseColorModulate, &D3DDeviceEntry::ColorModulate, 1, {}, true},
        {"AlphaModulate", G_D3D_SetDiffuseAlphaModulate, &D3DDeviceEntry::AlphaModulate, 1, {}, true},
        {"BlendMode", blend, &D3DDeviceEntry::BlendMode, 2, {}, true},
        // These two apply to what is batched already: no flush.
        {"Perspective", G_D3D_SetPerspective, &D3DDeviceEntry::Perspective, 1, {"SetRenderState 4 1"}, false},
        {"Lighting", G_D3D_SetLighting, &D3DDeviceEntry::Lighting, 1, {"SetRenderState 137 1"}, false},
    };
    for (const SetterCase& c : cases) {
        SCOPED_TRACE(c.name);
        D3DDeviceEntry& e = Entry();
        // BlendDirty is cleared first so the check below sees only what this setter did.
        e.BlendDirty = 0;
        QueueVertices(6);
        const int32_t old = e.*c.mirror;
        // Guards the case: a value equal to the mirror would test nothing.
        ASSERT_NE(old, c.value);
        // Setting the value the mirror already holds sends nothing and keeps the 6 queued
        // vertices.
        EXPECT_EQ(c.set(old, device_), 0);
        EXPECT_TRUE(TakeJournal().empty());
        EXPECT_EQ(e.PendingCount, 6);

        const std::string draw = PendingDraw();
        EXPECT_EQ(c.set(c.value, device_), 0);
        Lines want = c.sent;
        if (c.flushes) want.insert(want.begin(), draw);
        EXPECT_EQ(TakeJournal(), want);
        EXPECT_EQ(e.*c.mirror, c.value);
        EXPECT_EQ(e.PendingCount, c.flushes ? 0 : 6);
        // Blend inputs are only recorded, for the next application.
        if (c.sent.empty() && c.mirror != &D3DDeviceEntry::Filter) { EXPECT_EQ(e.BlendDirty, 1); }
        // Draws what the non-flushing cases left queued and empties the journal before the next
        // case.
        G_D3D_FlushBatch(device_);
        TakeJournal();
    }
}

TEST_F(D3DDeviceTest, ForceSendsUnchangedValues) {
    D3DDeviceEntry& e = Entry();
    // With Force set, setters send even values equal to the mirror, here the current ZFunc and
    // Cull. Force is cleared before other setters run.
    e.Force = 1;
    EXPECT_EQ(G_D3D_SetZFunc(e.ZFunc, device_), 0);
    EXPECT_EQ(G_D3D_SetCullMode(e.Cull, device_), 0);
    e.Force = 0;
    EXPECT_EQ(TakeJournal(), (Lines{"SetRenderState 23 4", "SetRenderState 22 1"}));
}

TEST_F(D3DDeviceTest, SetterEdgeCases) {
    D3DDeviceEntry& e = Entry();
    // ZENABLE is on only for the value 1; the mirror keeps what was asked.
    EXPECT_EQ(G_D3D_SetZEnable(2, device_), 0);
    EXPECT_EQ(TakeJournal(), Lines{"SetRenderState 7 0"});
    EXPECT_EQ(e.ZEnable, 2);

    // An unknown filter draws the batch and changes nothing else.
    QueueVertices(3);
    const std::string draw = PendingDraw();
    // The filter value 2 is refused: the batch is still drawn and the mirror stays at 0.
    EXPECT_EQ(G_D3D_SetTextureFilter(2, device_), -1);
    EXPECT_EQ(TakeJournal(), Lines{draw});
    EXPECT_EQ(e.Filter, 0);
    // The current-device form reports success whatever the entry says.
    EXPECT_EQ(G_D3D_SetTextureFilterCurrent(2), 0);

    // Nothing dirty, nothing forced: nothing to apply.
    e.BlendDirty = e.TextureDirty = 0;
    // With no dirty flag and no Force, the apply returns -1.
    EXPECT_EQ(G_D3D_ApplyBlendState(device_), -1);
    EXPECT_TRUE(TakeJournal().empty());

    // Refused states whose answer the setter reports: the mirror still moves.
    plat::testing::InjectFault("SetRenderState:9", 1);
    EXPECT_EQ(G_D3D_SetShadeMode(2, device_), -1);
    EXPECT_EQ(e.ShadeMode, 2);
    // Four refusals, one for each stage the address is sent to.
    plat::testing::InjectFault("SetTextureStageState:12", 4);
    EXPECT_EQ(G_D3D_SetTextureAddress(1, device_), -1);
    plat::testing::InjectFault("SetRenderState:143", 1);
    EXPECT_EQ(G_D3D_SetNormalizeNormals(1, device_), -1);
    // The single refusal is used up, so the same call now returns 0.
    EXPECT_EQ(G_D3D_SetNormalizeNormals(1, device_), 0);
}

// A texture-only change sets TextureDirty but not BlendDirty. The apply then rebinds just the
// stage holding the drawn texture: 0 when alone, 1 behind a blend graph, 2 when the alpha channel
// goes through one.
TEST_F(D3DDeviceTest, TextureOnlyChangeBindsTheGraphStageAlone) {
    const HandleValue a = PlantPiece(32, 0, 0);
    const HandleValue b = PlantPiece(32, 0, 0);
    const HandleValue blend = PlantPiece(32, 0, 0);
    ASSERT_NE(a, -1);
    ASSERT_NE(b, -1);
    ASSERT_NE(blend, -1);
    D3DDeviceEntry& e = Entry();
    struct Case {
        const char* name;
        plat::IDirectDrawSurface7* blendTexture;
        int32_t alphaCh;
        const char* bind;
    };
    const Case cases[] = {
        {"one texture", nullptr, 0, "SetTexture 0 surface"},
        {"through a blend graph", TextureOf(blend), 0, "SetTexture 1 surface"},
        {"alpha channel through a blend graph", TextureOf(blend), 1, "SetTexture 2 surface"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        G_D3D_SetTexture(TextureOf(a), device_);
        // The blend texture is written directly on the entry rather than through
        // G_D3D_SetBlendGraph.
        e.BlendTexture = c.blendTexture;
        G_D3D_SetBlendState(0, 0, c.alphaCh, device_);
        e.BlendDirty = 1;
        ASSERT_EQ(G_D3D_ApplyBlendState(device_), 0);
        TakeJournal();
        ASSERT_EQ(G_D3D_SetTexture(TextureOf(b), device_), 0);
        EXPECT_EQ(e.TextureDirty, 1);
        EXPECT_EQ(e.BlendDirty, 0);
        EXPECT_EQ(G_D3D_ApplyBlendState(device_), 0);
        EXPECT_EQ(TakeJournal(), Lines{c.bind});
        EXPECT_EQ(e.TextureDirty, 0);
    }
    e.BlendTexture = nullptr;
    // Texture to none and back marks the whole blend state.
    G_D3D_SetTexture(nullptr, device_);
    EXPECT_EQ(e.BlendDirty, 1);
}

TEST_F(D3DDeviceTest, ViewportIsSentOnlyWhenItsRectangleChanges) {
    D3DDeviceEntry& e = Entry();
    const plat::D3DVIEWPORT7 current = e.Viewport;
    ASSERT_EQ(current.dwWidth, 640u);
    plat::D3DVIEWPORT7 v = current;
    v.dvMinZ = 0.5f;
    v.dvMaxZ = 0.75f;
    // Only the rectangle is compared, so a new depth range alone sends nothing.
    EXPECT_EQ(G_D3D_SetViewport(&v, device_), 0);
    EXPECT_TRUE(TakeJournal().empty());

    G_D3D_BeginScene(device_);
    QueueVertices(3);
    const std::string draw = PendingDraw();
    // X, Y, width, height, then the depth range.
    v = {10, 20, 100, 50, 0.0f, 1.0f};
    TakeJournal();
    EXPECT_EQ(G_D3D_SetViewport(&v, device_), 0);
    // Inside a scene a new rectangle draws the batch, ends the scene and then sends the viewport.
    EXPECT_EQ(TakeJournal(), (Lines{draw, "EndScene", "SetViewport 10 20 100 50"}));
    EXPECT_EQ(e.Viewport.dwX, 10u);
    EXPECT_EQ(e.InScene, 0);

    plat::testing::InjectFault("SetViewport", 1);
    const plat::D3DVIEWPORT7 refused = {1, 2, 3, 4, 0.0f, 1.0f};
    EXPECT_EQ(G_D3D_SetViewport(&refused, device_), -1);
    EXPECT_TRUE(LogHas(TakeLog(), "ビューポートのセットに失敗しました ErrorCode 80070057\n"));
    // A refused viewport leaves the mirror at the last accepted rectangle.
    EXPECT_EQ(e.Viewport.dwX, 10u);
    EXPECT_EQ(e.Viewport.dwWidth, 100u);
}

TEST_F(D3DDeviceTest, RenderTargetAndViewportBeforeAnyTarget) {
    const int index = G_D3D_CreateDevice(GetBackSurface());
    ASSERT_EQ(index, 1);
    D3DDeviceEntry& e = Direct3DState.Devices[index];
    TakeJournal();
    // No target selected yet: no viewport, and "the default" changes nothing.
    const plat::D3DVIEWPORT7 v = {0, 0, 64, 64, 0.0f, 1.0f};
    // Without a selected target, the viewport is refused.
    EXPECT_EQ(G_D3D_SetViewport(&v, index), -1);
    e.Force = 1;
    // With no target selected, the default target is not sent even under Force.
    EXPECT_EQ(G_D3D_SetRenderTarget(nullptr, index), 0);
    e.Force = 0;
    EXPECT_TRUE(TakeJournal().empty());
    EXPECT_EQ(e.Target, nullptr);

    EXPECT_EQ(G_D3D_SetRenderTarget(GetFrontSurface(), index), 0);
    EXPECT_EQ(G_D3D_SetRenderTarget(GetFrontSurface(), index), 0);
    EXPECT_EQ(G_D3D_SetRenderTarget(nullptr, index), 0);
    // Three calls send two targets. Both the entry and the device end on the back surface, which
    // is the default given at creation.
    EXPECT_EQ(TakeJournal(), (Lines{"SetRenderTarget surface", "SetRenderTarget surface"}));
    EXPECT_EQ(e.Target, GetBackSurface());
    EXPECT_EQ(dt::StateOf(e.Device).target, GetBackSurface());
    EXPECT_EQ(G_D3D_DeleteDevice(index), 0);
}

TEST_F(D3DDeviceTest, ReapplyingTheMirrorLeavesTheColourKeyOff) {
    D3DDeviceEntry& e = Entry();
    ASSERT_EQ(G_D3D_SetColorKeyEnable(1, device_), 0);
    ASSERT_EQ(G_D3D_SetZFunc(7, device_), 0);
    TakeJournal();
    // Reapplying forces colour keying off in the mirror and on the device, keeps ZFunc 7 and
    // clears Force afterwards.
    G_D3D_ReapplyAllStates(device_);
    const dt::DeviceState& s = dt::StateOf(e.Device);
    EXPECT_EQ(e.ColorKeyEnable, 0);
    EXPECT_EQ(s.renderStates[plat::D3DRENDERSTATE_COLORKEYENABLE], 0u);
    EXPECT_EQ(s.renderStates[plat::D3DRENDERSTATE_ZFUNC], 7u);
    EXPECT_EQ(e.Force, 0);
    const Lines sent = TakeJournal();
    // The viewport goes again (the target is set), ending the open scene.
    ASSERT_FALSE(sent.empty());
    // The viewport is sent first because the fixture's device has its target set.
    EXPECT_EQ(sent.front(), "SetViewport 0 0 640 480");
}

TEST_F(D3DDeviceTest, TransformsGoToTheDeviceEveryTime) {
    float m[16] = {};
    for (int i = 0; i < 16; ++i) m[i] = static_cast<float>(i + 1);
    // Transforms are not cached: the same world matrix goes out twice.
    EXPECT_EQ(G_D3D_SetWorldTransformCurrent(m), 0);
    EXPECT_EQ(G_D3D_SetWorldTransformCurrent(m), 0);
    EXPECT_EQ(G_D3D_SetViewTransformCurrent(m), 0);
    EXPECT_EQ(G_D3D_SetProjectionTransformCurrent(m), 0);
    EXPECT_EQ(TakeJournal(), (Lines{"SetTransform 1", "SetTransform 1", "SetTransform 2", "SetTransform 3"}));
    // Every transform sent is m, so _24 (row 2, column 4) is m[7] = 8 and _44 is m[15] = 16.
    const plat::D3DMATRIX& p = dt::StateOf(Entry().Device).transforms[2];
    EXPECT_EQ(p._11, 1.0f);
    EXPECT_EQ(p._24, 8.0f);
    EXPECT_EQ(p._44, 16.0f);
}

}  // namespace
}  // namespace kztest
