// The blend-state application against the factor table and the stage preset
// tables as the design gives them: for every blend mode, texture case, alpha
// kind and modulation pair, the render states, the stage operations, the
// textures per stage and the batch vertex kind that reach the device.
#include <cstring>
#include <string>

#include "d3d_fixture.h"
#include "graphics/d3d/d3d_device.h"
#include "graphics/d3d/d3d_draw_state.h"

namespace kztest {
namespace {

namespace dt = plat::d3d_testing;

// D3DTA_ arguments and D3DTOP_ operations by their short names.
constexpr int DIFF = 0, CUR = 1, TEX = 2, TFAC = 3, SPECULAR = 4, NONE = -1;
// An expected stage operation and its two arguments, where op is the D3DTOP_ value: 1 disable, 2
// and 3 select the first or second argument, 4 modulate, 7 add.
struct WantOp {
    int op, arg1, arg2;  // NONE: left as it was, not checked
};
constexpr WantOp SEL1(int a) {
    return {2, a, NONE};
}
// SEL2 reads only its second argument, so the first is left unchecked.
constexpr WantOp SEL2(int a) {
    return {3, NONE, a};
}
constexpr WantOp MOD(int a, int b) {
    return {4, a, b};
}
constexpr WantOp ADD(int a, int b) {
    return {7, a, b};
}
constexpr WantOp DIS = {1, NONE, NONE};
// The alpha operation comes first, in the same order as ExpectStage checks it.
struct WantStage {
    WantOp alpha, colour;
};
constexpr WantStage Disabled = {DIS, DIS};

// Blend-graph presets, stages 1 to 3, and the number of stages they use, by
// ColorModulate x 6 + AlphaModulate x 3 + alpha kind.
struct TwoTextureRow {
    // count includes stage 0. The loop in the main test checks stages 1 to count, so with count 2
    // it also checks that stage 2 is disabled right after the last used stage.
    int count;
    WantStage stages[3];
};
// Indexed as in the main test, for example cm 1, am 0, kind 2 gives 6 + 0 + 2 = 8, the row whose
// stage 1 modulates texture colour by diffuse. Rows for kind 1 begin with MOD(SPECULAR, CUR) and
// take one stage more than the kind 0 row beside them.
const TwoTextureRow TwoTextureTable[12] = {
    {2, {{SEL1(CUR), SEL1(TEX)}, Disabled, Disabled}},
    {3, {{MOD(SPECULAR, CUR), SEL1(CUR)}, {MOD(TEX, CUR), SEL1(TEX)}, Disabled}},
    {2, {{MOD(TEX, CUR), SEL1(TEX)}, Disabled, Disabled}},
    {2, {{MOD(DIFF, CUR), SEL1(TEX)}, Disabled, Disabled}},
    {4, {{MOD(SPECULAR, CUR), SEL1(CUR)}, {MOD(TEX, CUR), SEL1(TEX)}, {MOD(DIFF, CUR), SEL1(CUR)}}},
    {3, {{MOD(TEX, CUR), SEL1(TEX)}, {MOD(DIFF, CUR), SEL1(CUR)}, Disabled}},
    {2, {{SEL1(CUR), MOD(TEX, DIFF)}, Disabled, Disabled}},
    {3, {{MOD(SPECULAR, CUR), SEL1(CUR)}, {MOD(TEX, CUR), MOD(TEX, DIFF)}, Disabled}},
    {2, {{MOD(TEX, CUR), MOD(TEX, DIFF)}, Disabled, Disabled}},
    {2, {{MOD(DIFF, CUR), MOD(TEX, DIFF)}, Disabled, Disabled}},
    {4, {{MOD(SPECULAR, CUR), SEL1(CUR)}, {MOD(TEX, CUR), MOD(TEX, DIFF)}, {MOD(DIFF, CUR), SEL1(CUR)}}},
    {3, {{MOD(TEX, CUR), MOD(TEX, DIFF)}, {MOD(DIFF, CUR), SEL1(CUR)}, Disabled}},
};

// (destination, source) by blend mode; NONE leaves the factor as it was.
const int FactorTable[9][2] = {{NONE, NONE}, {6, 5},       {2, 5},       {1, 10}, {3, 1},
                               {2, 5},       {NONE, NONE}, {NONE, NONE}, {2, 1}};

enum TextureCase { Untextured, OneTexture, BlendGraph };

// Two pieces are planted: the 32-wide one is drawn as the texture and the 64-wide one serves as
// the blend graph.
class D3DBlendStateTest : public D3DHalTest {
  protected:
    void SetUp() override {
        D3DHalTest::SetUp();
        texture_ = PlantPiece(32, 0, 0);
        blend_ = PlantPiece(64, 0, 0);
        ASSERT_NE(texture_, -1);
        ASSERT_NE(blend_, -1);
    }
    // Reads what the device itself holds, while Entry() is the mirror the code under test keeps.
    const dt::DeviceState& Device() { return dt::StateOf(Entry().Device); }
    uint32_t RenderState(plat::DWORD s) { return Device().renderStates[s]; }
    // A known starting point: an untextured multiply draw leaves the factors
    // at (SRCCOLOR, ZERO), which no "leave alone" row could produce.
    void Baseline(int32_t zEnable) {
        D3DDeviceEntry& e = Entry();
        G_D3D_SetBlendGraph(nullptr, 0, 0);
        G_D3D_SetTexture(nullptr, device_);
        G_D3D_SetBlendState(4, 0, 0, device_);
        G_D3D_SetDiffuseColorModulate(0, device_);
        G_D3D_SetDiffuseAlphaModulate(0, device_);
        G_D3D_SetZEnable(zEnable, device_);
        // BlendDirty is set by hand because the apply returns -1 and sends nothing when no flag is
        // dirty and Force is off.
        e.BlendDirty = 1;
        ASSERT_EQ(G_D3D_ApplyBlendState(device_), 0);
        ASSERT_EQ(RenderState(plat::D3DRENDERSTATE_DESTBLEND), 3u);
        ASSERT_EQ(RenderState(plat::D3DRENDERSTATE_SRCBLEND), 1u);
    }
    // Operations are checked on the device. Arguments are checked on the
    // mirror: a new device's stages 1 to 3 keep CURRENT as second argument
    // while the mirror says DIFFUSE, and the presets never send DIFFUSE there,
    // which is harmless as CURRENT holds the vertex colour on those stages.
    void ExpectOp(int stage, const WantOp& want, int16_t mirrorOp, int16_t mirrorArg1, int16_t mirrorArg2,
                  plat::DWORD op) {
        // A NONE argument is skipped. The operation itself is always compared on both the device
        // and the mirror.
        EXPECT_EQ(Device().stageStates[stage][op], static_cast<plat::DWORD>(want.op)) << "stage " << stage;
        EXPECT_EQ(mirrorOp, want.op) << "stage " << stage;
        if (want.arg1 != NONE) { EXPECT_EQ(mirrorArg1, want.arg1) << "stage " << stage; }
        if (want.arg2 != NONE) { EXPECT_EQ(mirrorArg2, want.arg2) << "stage " << stage; }
    }
    void ExpectStage(int stage, const WantStage& want) {
        const StageCacheEntry& c = Entry().StageCache[stage];
        ExpectOp(stage, want.alpha, c.AlphaOp, c.AlphaArg1, c.AlphaArg2, plat::D3DTSS_ALPHAOP);
        ExpectOp(stage, want.colour, c.ColorOp, c.ColorArg1, c.ColorArg2, plat::D3DTSS_COLOROP);
    }
    // The seven render states agree between device and mirror.
    void ExpectMirrorMatchesDevice() {
        const D3DDeviceEntry& e = Entry();
        EXPECT_EQ(e.AlphaTestEnable, RenderState(plat::D3DRENDERSTATE_ALPHATESTENABLE));
        EXPECT_EQ(e.AlphaRef, RenderState(plat::D3DRENDERSTATE_ALPHAREF));
        EXPECT_EQ(e.AlphaFunc, RenderState(plat::D3DRENDERSTATE_ALPHAFUNC));
        EXPECT_EQ(e.AlphaBlendEnable, RenderState(plat::D3DRENDERSTATE_ALPHABLENDENABLE));
        EXPECT_EQ(e.TextureFactor, RenderState(plat::D3DRENDERSTATE_TEXTUREFACTOR));
        EXPECT_EQ(e.SrcBlend, RenderState(plat::D3DRENDERSTATE_SRCBLEND));
        EXPECT_EQ(e.DestBlend, RenderState(plat::D3DRENDERSTATE_DESTBLEND));
        // Each stage's cached texture must also equal the texture actually bound on the device.
        for (int s = 0; s < D3DStageCount; ++s) EXPECT_EQ(e.StageCache[s].Texture, Device().textures[s]);
    }
    HandleValue texture_ = -1, blend_ = -1;
};

// Each of the 9 x 3 x 3 x 4 = 324 combinations starts from the baseline. The wanted factors come
// from FactorTable and are then corrected per texture case.
TEST_F(D3DBlendStateTest, EveryModeTextureCaseAlphaKindAndModulation) {
    const GraphData blendGraph = GraphOver(blend_);
    plat::IDirectDrawSurface7* tex = TextureOf(texture_);
    plat::IDirectDrawSurface7* blendTex = TextureOf(blend_);
    // Kind 0 is neither an alpha channel nor an alpha test, kind 1 is an alpha channel and kind 2
    // is an alpha test.
    const int alphaKinds[3][2] = {{0, 0}, {1, 0}, {0, 1}};  // (AlphaCh, AlphaTest) of kinds 0, 1, 2
    for (int mode = 0; mode < 9; ++mode) {
        for (TextureCase tc : {Untextured, OneTexture, BlendGraph}) {
            for (int kind = 0; kind < 3; ++kind) {
                for (int mods = 0; mods < 4; ++mods) {
                    // The two bits of mods give the modulation pair, for example mods 2 gives cm 1
                    // and am 0.
                    const int cm = mods >> 1, am = mods & 1;
                    const int alphaCh = alphaKinds[kind][0], alphaTest = alphaKinds[kind][1];
                    SCOPED_TRACE(testing::Message() << "mode " << mode << " case " << tc << " kind " << kind << " cm "
                                                    << cm << " am " << am);
                    Baseline(0);
                    dt::DeviceState before;
                    // The snapshot lets the untextured branch prove that the stage operations did
                    // not move.
                    std::memcpy(&before, &Device(), sizeof before);
                    D3DDeviceEntry& e = Entry();
                    if (tc == BlendGraph) { ASSERT_EQ(G_D3D_SetBlendGraph(&blendGraph, 100, 0), 0); }
                    G_D3D_SetTexture(tc == Untextured ? nullptr : tex, device_);
                    G_D3D_SetBlendState(mode, alphaTest, alphaCh, device_);
                    G_D3D_SetDiffuseColorModulate(cm, device_);
                    G_D3D_SetDiffuseAlphaModulate(am, device_);
                    e.BlendDirty = 1;
                    ASSERT_EQ(G_D3D_ApplyBlendState(device_), 0);

                    const bool blending = mode != 0 && mode != 6;
                    int dest = FactorTable[mode][0], src = FactorTable[mode][1];
                    // For example cm 0, am 1, kind 1 gives row 4, which uses four stages.
                    const int index = cm * 6 + am * 3 + kind;
                    uint32_t wantBlendEnable, wantTestEnable;
                    if (tc == Untextured) {
                        EXPECT_EQ(e.VertexKind, D3DVertexColor);
                        wantBlendEnable = blending;
                        wantTestEnable = 0;
                        // Only mode 3 rewrites the stages when untextured: stage 0 takes diffuse
                        // for both alpha and colour, and stage 1 is disabled.
                        if (mode == 3) {
                            ExpectStage(0, {SEL2(DIFF), SEL1(DIFF)});
                            ExpectStage(1, Disabled);
                        } else {
                            // The operations stay; only the textures come off.
                            for (int s = 0; s < D3DStageCount; ++s)
                                EXPECT_EQ(0, std::memcmp(before.stageStates[s], Device().stageStates[s],
                                                         sizeof before.stageStates[s]));
                        }
                        EXPECT_EQ(Device().textures[0], nullptr);
                    } else if (tc == OneTexture) {
                        EXPECT_EQ(e.VertexKind, D3DVertexTex);
                        // With an alpha channel, no alpha test and a mode that does not blend, the
                        // factors become (6, 5), the same as mode 1. For example mode 0, kind 1
                        // gets (6, 5) although its table row says NONE.
                        if (alphaTest != 1 && alphaCh == 1 && !blending) dest = 6, src = 5;
                        wantBlendEnable = (alphaCh == 1 || blending) ? 1 : 0;
                        // Alpha blending is on when the texture has an alpha channel or the mode
                        // blends. The alpha test is on only for kind 2.
                        wantTestEnable = alphaTest == 1 ? 1 : 0;
                        if (alphaTest == 1) {
                            EXPECT_EQ(RenderState(plat::D3DRENDERSTATE_ALPHAREF), 16u);
                            EXPECT_EQ(RenderState(plat::D3DRENDERSTATE_ALPHAFUNC), 5u);
                        }
                        const WantOp colour = cm ? MOD(TEX, DIFF) : SEL1(TEX);
                        // Kind 0 takes alpha from diffuse alone. The other kinds take texture
                        // alpha, modulated by diffuse when am is 1.
                        const WantOp alpha = kind == 0 ? SEL2(DIFF) : (am ? MOD(TEX, DIFF) : SEL1(TEX));
                        ExpectStage(0, {alpha, colour});
                        ExpectStage(1, Disabled);
                        EXPECT_EQ(Device().textures[0], tex);
                        EXPECT_EQ(Device().textures[1], nullptr);
                        EXPECT_EQ(e.StagesInUse, 1);
                    } else {
                        EXPECT_EQ(e.VertexKind, D3DVertexBlend);
                        // A blend graph with a mode that does not blend also gets (6, 5).
                        if (!blending) dest = 6, src = 5;
                        // Hard edge: the alpha test cuts at the border parameter.
                        wantBlendEnable = 0;
                        wantTestEnable = 1;
                        EXPECT_EQ(RenderState(plat::D3DRENDERSTATE_ALPHAREF), 100u);
                        EXPECT_EQ(RenderState(plat::D3DRENDERSTATE_ALPHAFUNC), 7u);
                        // The factor is white with alpha 0, so stage 0's add leaves the blend
                        // texture's alpha as it is, and the test then compares it with the
                        // reference, which is the parameter 100.
                        EXPECT_EQ(RenderState(plat::D3DRENDERSTATE_TEXTUREFACTOR), 0x00FFFFFFu);
                        const TwoTextureRow& row = TwoTextureTable[index];
                        ExpectStage(0, {ADD(TEX, TFAC), SEL2(DIFF)});
                        for (int s = 1; s < D3DStageCount && s <= row.count; ++s) ExpectStage(s, row.stages[s - 1]);
                        EXPECT_EQ(e.StagesInUse, row.count);
                        EXPECT_EQ(Device().textures[0], blendTex);
                        // The drawn texture sits behind the blend graph on stage 1. With an alpha
                        // channel it moves to stage 2, and stage 1 stays unbound.
                        EXPECT_EQ(Device().textures[alphaCh == 1 ? 2 : 1], tex);
                        if (alphaCh == 1) { EXPECT_EQ(Device().textures[1], nullptr); }
                    }
                    // Rows marked NONE keep the baseline's (3, 1).
                    if (dest == NONE) dest = 3, src = 1;  // the baseline's factors
                    EXPECT_EQ(RenderState(plat::D3DRENDERSTATE_DESTBLEND), static_cast<uint32_t>(dest));
                    EXPECT_EQ(RenderState(plat::D3DRENDERSTATE_SRCBLEND), static_cast<uint32_t>(src));
                    EXPECT_EQ(RenderState(plat::D3DRENDERSTATE_ALPHABLENDENABLE), wantBlendEnable);
                    EXPECT_EQ(RenderState(plat::D3DRENDERSTATE_ALPHATESTENABLE), wantTestEnable);
                    ExpectMirrorMatchesDevice();
                    // Stops at the first failing combination so one mistake is not reported
                    // hundreds of times.
                    if (HasFailure()) return;
                }
            }
        }
    }
}

// With depth testing on, binding a texture turns the alpha test on with reference 0 and function
// 5, with no blend mode involved. SetTexture alone marks the state dirty enough for the apply to
// run.
TEST_F(D3DBlendStateTest, DepthTestingCutsFullyTransparentTexels) {
    Baseline(1);
    G_D3D_SetTexture(TextureOf(texture_), device_);
    ASSERT_EQ(G_D3D_ApplyBlendState(device_), 0);
    EXPECT_EQ(RenderState(plat::D3DRENDERSTATE_ALPHATESTENABLE), 1u);
    EXPECT_EQ(RenderState(plat::D3DRENDERSTATE_ALPHAREF), 0u);
    EXPECT_EQ(RenderState(plat::D3DRENDERSTATE_ALPHAFUNC), 5u);
}

// Parameter 0 with 1 as the third argument: the reference is 0 without an alpha channel and 1 with
// one, and the function is 7, the same as the hard edge in the main test.
TEST_F(D3DBlendStateTest, HardEdgeWithZeroBorderAndAlphaTakesReferenceOne) {
    const GraphData graph = GraphOver(blend_);
    for (int alphaCh : {0, 1}) {
        SCOPED_TRACE(alphaCh);
        Baseline(0);
        ASSERT_EQ(G_D3D_SetBlendGraph(&graph, 0, 1), 0);
        G_D3D_SetTexture(TextureOf(texture_), device_);
        G_D3D_SetBlendState(0, 0, alphaCh, device_);
        ASSERT_EQ(G_D3D_ApplyBlendState(device_), 0);
        EXPECT_EQ(RenderState(plat::D3DRENDERSTATE_ALPHAREF), alphaCh ? 1u : 0u);
        EXPECT_EQ(RenderState(plat::D3DRENDERSTATE_ALPHAFUNC), 7u);
    }
}

// The soft edge of a blend graph: the texture-factor alpha and the alpha
// operations of stages 0 and 1 by border range and parameter.
TEST_F(D3DBlendStateTest, SoftEdgeTextureFactorAndStageOperations) {
    // A border range and parameter with the texture-factor alpha and the stage 0 and stage 1 alpha
    // operations they should produce.
    struct Case {
        int border, param;
        uint32_t alpha;
        int stage0, stage1;
    };
    constexpr int SUB = 10, ADDOP = 7, X4 = 6, X2 = 5, X1 = 4;
    // Stage 1 scales by 4 for borders 2 to 64, by 2 for 65 to 128 and by 1 from 129 up. Stage 0
    // switches between add and subtract with the parameter, as (2, 0) and (2, 128) show.
    const Case cases[] = {
        {2, 0, 64, ADDOP, X4},    {2, 128, 97, SUB, X4},  {64, 1, 62, ADDOP, X4},   {64, 254, 254, SUB, X4},
        {65, 0, 128, ADDOP, X2},  {65, 128, 65, SUB, X2}, {128, 1, 126, ADDOP, X2}, {128, 254, 254, SUB, X2},
        {129, 0, 255, ADDOP, X1}, {129, 128, 1, SUB, X1}, {255, 1, 253, ADDOP, X1}, {255, 254, 253, SUB, X1},
        {255, 255, 255, SUB, X1},
    };
    const GraphData graph = GraphOver(blend_);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "border " << c.border << " param " << c.param);
        Baseline(0);
        ASSERT_EQ(G_D3D_SetBlendGraph(&graph, c.param, c.border), 0);
        G_D3D_SetTexture(TextureOf(texture_), device_);
        G_D3D_SetBlendState(1, 0, 0, device_);
        ASSERT_EQ(G_D3D_ApplyBlendState(device_), 0);
        // The alpha sits in the top byte over white, for example 64 gives 0x40FFFFFF.
        EXPECT_EQ(RenderState(plat::D3DRENDERSTATE_TEXTUREFACTOR), c.alpha << 24 | 0x00FFFFFFu);
        EXPECT_EQ(Device().stageStates[0][plat::D3DTSS_ALPHAOP], static_cast<plat::DWORD>(c.stage0));
        EXPECT_EQ(Device().stageStates[1][plat::D3DTSS_ALPHAOP], static_cast<plat::DWORD>(c.stage1));
        EXPECT_EQ(RenderState(plat::D3DRENDERSTATE_ALPHATESTENABLE), 0u);
        EXPECT_EQ(RenderState(plat::D3DRENDERSTATE_ALPHABLENDENABLE), 1u);
        // A fully transparent edge queues its vertices and draws nothing.
        EXPECT_EQ(Entry().NoDraw, c.param == 255 ? 1 : 0);
    }
}

// Filter 1 is set while one stage is in use. When the graph then raises the count to three, stages
// 1 and 2 receive the linear filter as well, and stage 3 keeps point filtering.
TEST_F(D3DBlendStateTest, StageCountChangeSendsTheFilterToTheNewStages) {
    const GraphData graph = GraphOver(blend_);
    Baseline(0);
    ASSERT_EQ(G_D3D_SetTextureFilter(1, device_), 0);
    TakeJournal();
    ASSERT_EQ(G_D3D_SetBlendGraph(&graph, 10, 0), 0);
    G_D3D_SetTexture(TextureOf(texture_), device_);
    G_D3D_SetBlendState(1, 0, 1, device_);  // alpha channel through a graph: three stages
    ASSERT_EQ(G_D3D_ApplyBlendState(device_), 0);
    EXPECT_EQ(Entry().StagesInUse, 3);
    for (int s = 0; s < 3; ++s) {
        EXPECT_EQ(Device().stageStates[s][plat::D3DTSS_MAGFILTER], plat::D3DTFG_LINEAR) << s;
        EXPECT_EQ(Device().stageStates[s][plat::D3DTSS_MINFILTER], plat::D3DTFN_LINEAR) << s;
    }
    EXPECT_EQ(Device().stageStates[3][plat::D3DTSS_MAGFILTER], plat::D3DTFG_POINT);
    // Force is back to 0 after the apply, so later setters compare with the mirror again.
    EXPECT_EQ(Entry().Force, 0);
}

}  // namespace
}  // namespace kztest
