// Turning the recorded blend inputs of an entry into device states: the
// blend factor table, the texture-stage presets, the blend-graph edge, and the
// re-sending of the whole mirror.
#include "graphics/d3d/d3d_batch.h"
#include "graphics/d3d/d3d_device.h"

namespace {

using plat::D3DTA_CURRENT;
using plat::D3DTA_DIFFUSE;
using plat::D3DTA_SPECULAR;
using plat::D3DTA_TEXTURE;
using plat::D3DTA_TFACTOR;

// Marks a value the send step leaves alone. SendStageValue skips it even under Force; SendFactor
// then only re-sends the mirror under Force.
constexpr int32_t Keep = -1;

// An operation with its two arguments.
struct Op {
    int32_t op, arg1, arg2;
};
// SELECTARG1 reads only the first argument, so the second is Keep and its cached value is not
// sent. Sel2 is the mirror case.
constexpr Op Sel1(int32_t a) {
    return {plat::D3DTOP_SELECTARG1, a, Keep};
}
constexpr Op Sel2(int32_t a) {
    return {plat::D3DTOP_SELECTARG2, Keep, a};
}
constexpr Op Mod(int32_t a, int32_t b) {
    return {plat::D3DTOP_MODULATE, a, b};
}
constexpr Op Add(int32_t a, int32_t b) {
    return {plat::D3DTOP_ADD, a, b};
}

// Fields follow TextureStagePresetStage's order: count, alpha arguments and op, then colour
// arguments and op. Only stage 0's count is read, as the number of stages in use.
constexpr TextureStagePresetStage Stage(Op alpha, Op colour, int32_t count = 0) {
    return {count,
            static_cast<int16_t>(alpha.arg1),
            static_cast<int16_t>(alpha.arg2),
            static_cast<int16_t>(alpha.op),
            static_cast<int16_t>(colour.arg1),
            static_cast<int16_t>(colour.arg2),
            static_cast<int16_t>(colour.op)};
}
constexpr TextureStagePresetStage Disable = {0, Keep, Keep, plat::D3DTOP_DISABLE, Keep, Keep, plat::D3DTOP_DISABLE};

// index = ColorModulate x 6 + AlphaModulate x 3 + alpha kind (1 alpha channel,
// 2 alpha test, 0 neither).
constexpr TextureStagePreset OneTexturePreset(int32_t index) {
    // Example: index 7 gives 7/6 = 1, so colour modulate; (7/3)%2 = 0, so no alpha modulate; 7%3 =
    // 1, the alpha channel. The result is colour TEXTURE x DIFFUSE and alpha TEXTURE alone.
    const bool colourModulate = index / 6 != 0;
    const bool alphaModulate = (index / 3) % 2 != 0;
    const int32_t kind = index % 3;
    const Op colour = colourModulate ? Mod(D3DTA_TEXTURE, D3DTA_DIFFUSE) : Sel1(D3DTA_TEXTURE);
    // Kind 0 takes alpha from the vertices only, ignoring the texture's alpha.
    const Op alpha = kind == 0       ? Sel2(D3DTA_DIFFUSE)
                     : alphaModulate ? Mod(D3DTA_TEXTURE, D3DTA_DIFFUSE)
                                     : Sel1(D3DTA_TEXTURE);
    return {{Stage(alpha, colour, 1), Disable, Disable, Disable}};
}

// Stage 0 of a blend-graph draw: the blend graph's alpha plus the texture
// factor, colour from the vertices.
constexpr TextureStagePresetStage BlendStage0(int32_t count) {
    // SoftEdge may change this ADD to SUBTRACT. With a texture factor alpha of 0 the ADD leaves
    // the graph's alpha as it is.
    return Stage(Add(D3DTA_TEXTURE, D3DTA_TFACTOR), Sel2(D3DTA_DIFFUSE), count);
}

// Stage operations for stages 1 to 3 of a blend-graph draw. Each alpha op multiplies its source
// (specular, texture or vertex alpha) into the running value.
constexpr Op TexColour = Sel1(D3DTA_TEXTURE);
constexpr Op TexColourMod = Mod(D3DTA_TEXTURE, D3DTA_DIFFUSE);
constexpr Op CurColour = Sel1(D3DTA_CURRENT);
constexpr Op UnitAlpha = Mod(D3DTA_SPECULAR, D3DTA_CURRENT);
constexpr Op TexAlpha = Mod(D3DTA_TEXTURE, D3DTA_CURRENT);
constexpr Op VertexAlpha = Mod(D3DTA_DIFFUSE, D3DTA_CURRENT);
constexpr Op CurAlpha = Sel1(D3DTA_CURRENT);

}  // namespace

const TextureStagePreset UntexturedPreset = {
    {Stage(Sel2(D3DTA_DIFFUSE), Sel1(D3DTA_DIFFUSE), 1), Disable, Disable, Disable}};

const TextureStagePreset OneTexturePresets[12] = {
    OneTexturePreset(0), OneTexturePreset(1), OneTexturePreset(2),  OneTexturePreset(3),
    OneTexturePreset(4), OneTexturePreset(5), OneTexturePreset(6),  OneTexturePreset(7),
    OneTexturePreset(8), OneTexturePreset(9), OneTexturePreset(10), OneTexturePreset(11),
};

// Indexed like OneTexturePresets. Rows 6 to 11 differ from 0 to 5 only in modulating the texture
// colour by the vertex colour. The alpha-channel rows (1, 4, 7, 10) take one more stage, so the
// texture sits on stage 2, as BuildBlendGraph binds it.
const TextureStagePreset TwoTexturePresets[12] = {
    {{BlendStage0(2), Stage(CurAlpha, TexColour), Disable, Disable}},
    {{BlendStage0(3), Stage(UnitAlpha, CurColour), Stage(TexAlpha, TexColour), Disable}},
    {{BlendStage0(2), Stage(TexAlpha, TexColour), Disable, Disable}},
    {{BlendStage0(2), Stage(VertexAlpha, TexColour), Disable, Disable}},
    {{BlendStage0(4), Stage(UnitAlpha, CurColour), Stage(TexAlpha, TexColour), Stage(VertexAlpha, CurColour)}},
    {{BlendStage0(3), Stage(TexAlpha, TexColour), Stage(VertexAlpha, CurColour), Disable}},
    {{BlendStage0(2), Stage(CurAlpha, TexColourMod), Disable, Disable}},
    {{BlendStage0(3), Stage(UnitAlpha, CurColour), Stage(TexAlpha, TexColourMod), Disable}},
    {{BlendStage0(2), Stage(TexAlpha, TexColourMod), Disable, Disable}},
    {{BlendStage0(2), Stage(VertexAlpha, TexColourMod), Disable, Disable}},
    {{BlendStage0(4), Stage(UnitAlpha, CurColour), Stage(TexAlpha, TexColourMod), Stage(VertexAlpha, CurColour)}},
    {{BlendStage0(3), Stage(TexAlpha, TexColourMod), Stage(VertexAlpha, CurColour), Disable}},
};

// Indexed by BlendMode. Keep entries leave the device's factors unchanged; G_D3D_ApplyBlendState
// maps modes outside the table to row 0.
const BlendFactorPair BlendFactorPairTable[BlendModeCount] = {
    {Keep, Keep},                                           // 0 none
    {plat::D3DBLEND_INVSRCALPHA, plat::D3DBLEND_SRCALPHA},  // 1 alpha
    {plat::D3DBLEND_ONE, plat::D3DBLEND_SRCALPHA},          // 2 add
    {plat::D3DBLEND_ZERO, plat::D3DBLEND_INVDESTCOLOR},     // 3 subtract: inverts under a white draw
    {plat::D3DBLEND_SRCCOLOR, plat::D3DBLEND_ZERO},         // 4 multiply
    {plat::D3DBLEND_ONE, plat::D3DBLEND_SRCALPHA},          // 5 the additive pass of a subtraction
    {Keep, Keep},                                           // 6 factors kept, blending off
    {Keep, Keep},                                           // 7 factors kept, blending on
    {plat::D3DBLEND_ONE, plat::D3DBLEND_ZERO},              // 8 colour kept, depth only
};

namespace {

// What one application sends, before the cache filters it.
struct BlendRequest {
    int32_t DestFactor, SrcFactor;  // Keep: leave alone
    uint32_t AlphaFunc, AlphaRef, AlphaTestEnable, AlphaBlendEnable, TextureFactor;
    // Indexed by stage. The request is value-initialised, so stages given no texture are sent null
    // and unbound.
    plat::IDirectDrawSurface7* StageTextures[D3DStageCount];
    TextureStagePreset Preset;
};

// An equal value is skipped unless Force is set. The mirror is written after the send, so it
// tracks what the device was last given.
void SendRenderState(D3DDeviceEntry* e, plat::DWORD state, uint32_t value, uint32_t* mirror) {
    if (e->Force == 0 && value == *mirror) return;
    e->Device->SetRenderState(state, value);
    *mirror = value;
}

void SendFactor(D3DDeviceEntry* e, plat::DWORD state, int32_t factor, uint32_t* mirror) {
    if (factor == Keep) {
        if (e->Force != 0) e->Device->SetRenderState(state, *mirror);
        return;
    }
    SendRenderState(e, state, static_cast<uint32_t>(factor), mirror);
}

// Updates one field of a stage's cache. Keep leaves both the device and the cache untouched.
void SendStageValue(D3DDeviceEntry* e, plat::DWORD stage, plat::DWORD state, int16_t value, int16_t* cache) {
    if (value == Keep) return;
    if (e->Force == 0 && value == *cache) return;
    e->Device->SetTextureStageState(stage, state, static_cast<plat::DWORD>(value));
    *cache = value;
}

int32_t PresetIndex(const D3DDeviceEntry* e) {
    // An alpha channel takes priority over an alpha test. Example: AlphaCh 1, AlphaTest 1,
    // ColorModulate 1, AlphaModulate 0 gives 6 + 0 + 1 = 7.
    const int32_t kind = e->AlphaCh != 0 ? 1 : (e->AlphaTest != 0 ? 2 : 0);
    return (e->ColorModulate != 0 ? 6 : 0) + (e->AlphaModulate != 0 ? 3 : 0) + kind;
}

// The soft edge of a blend graph: stage 0 forms the graph's alpha minus or
// plus an offset that moves with the border parameter, stage 1 scales the
// result by 4, 2 or 1; the wider the border range, the wider the edge.
void SoftEdge(int32_t border, int32_t param, TextureStagePreset* preset, uint32_t* textureFactor) {
    int32_t full, below, scaleOp;
    if (border <= 64) {
        full = 1280, below = 1024, scaleOp = plat::D3DTOP_MODULATE4X;
    } else if (border <= 128) {
        full = 768, below = 512, scaleOp = plat::D3DTOP_MODULATE2X;
    } else {
        full = 512, below = 256, scaleOp = plat::D3DTOP_MODULATE;
    }
    // Example: border 100 and param 128 give full 768 and t = 768 - 98304/255 = 768 - 385 = 383.
    // That is below 512, so a = 255 - (97665 >> 9) = 65 with SUBTRACT and MODULATE2X. Param 0
    // instead gives t = 768 and a = (98304 - 65536) >> 8 = 128 with ADD.
    const int32_t t = full - param * full / 255;
    int32_t a;
    int32_t op;
    if (t < below) {
        const int32_t shift = border <= 64 ? 10 : (border <= 128 ? 9 : 8);
        a = 255 - ((t * 255) >> shift);
        op = plat::D3DTOP_SUBTRACT;
    } else {
        if (border <= 64) {
            a = (t * 64 - 65536) >> 8;
        } else if (border <= 128) {
            a = (t * 128 - 65536) >> 8;
        } else {
            a = (t * 255 - 65280) >> 8;
        }
        op = plat::D3DTOP_ADD;
    }
    // Writes into the request's copy of the preset; the shared tables stay unchanged.
    preset->Stages[1].AlphaOp = static_cast<int16_t>(scaleOp);
    preset->Stages[0].AlphaOp = static_cast<int16_t>(op);
    *textureFactor = (static_cast<uint32_t>(a) & 0xFFu) << 24 | 0x00FFFFFFu;
}

void BuildUntextured(D3DDeviceEntry* e, bool blending, BlendRequest* r) {
    e->NoDraw = 0;
    // Copying the cached operations makes SendStageValue find nothing to send unless Force is set.
    // Only the null textures then reach the device.
    if (e->BlendMode == 3) {
        r->Preset = UntexturedPreset;
    } else {
        // The stage operations stay as they are; only the textures go.
        for (int32_t s = 0; s < D3DStageCount; ++s) {
            const StageCacheEntry& c = e->StageCache[s];
            r->Preset.Stages[s] = {0, c.AlphaArg1, c.AlphaArg2, c.AlphaOp, c.ColorArg1, c.ColorArg2, c.ColorOp};
        }
        // Keeping the stage count stops G_D3D_ApplyBlendState from re-sending the filter.
        r->Preset.Stages[0].StageCount = e->StagesInUse;
    }
    r->AlphaTestEnable = 0;
    // The mirrored values are reused so that these render states are not re-sent.
    r->AlphaRef = e->AlphaRef;
    r->AlphaFunc = e->AlphaFunc;
    r->TextureFactor = e->TextureFactor;
    r->AlphaBlendEnable = blending ? 1 : 0;
}

void BuildOneTexture(D3DDeviceEntry* e, bool blending, BlendRequest* r) {
    e->NoDraw = 0;
    r->Preset = OneTexturePresets[PresetIndex(e)];
    r->StageTextures[0] = e->Texture;
    // A texture with an alpha test always uses the fixed rule alpha > 16, whatever the entry's own
    // AlphaRef and AlphaFunc.
    if (e->AlphaTest == 1) {
        r->AlphaTestEnable = 1, r->AlphaRef = 16, r->AlphaFunc = plat::D3DCMP_GREATER;
    } else if (e->ZEnable != 0) {
        // Fully transparent texels leave the depth buffer alone.
        r->AlphaTestEnable = 1, r->AlphaRef = 0, r->AlphaFunc = plat::D3DCMP_GREATER;
    } else {
        r->AlphaTestEnable = 0, r->AlphaRef = e->AlphaRef, r->AlphaFunc = e->AlphaFunc;
    }
    // A texture alpha channel still blends with row 1's factors when the blend mode itself does
    // not blend.
    if (e->AlphaTest != 1 && e->AlphaCh == 1 && !blending) {
        r->DestFactor = BlendFactorPairTable[1].Dest;
        r->SrcFactor = BlendFactorPairTable[1].Src;
    }
    r->AlphaBlendEnable = (e->AlphaCh == 1 || blending) ? 1 : 0;
}

void BuildBlendGraph(D3DDeviceEntry* e, bool blending, BlendRequest* r) {
    r->Preset = TwoTexturePresets[PresetIndex(e)];
    if (!blending) {
        r->DestFactor = BlendFactorPairTable[1].Dest;
        r->SrcFactor = BlendFactorPairTable[1].Src;
    }
    // A parameter of 255 suppresses drawing: G_D3D_FlushBatch then discards this entry's vertices.
    e->NoDraw = e->BlendParam == 255 ? 1 : 0;
    r->StageTextures[0] = e->BlendTexture;
    // With an alpha channel, stage 1 only multiplies in specular alpha, so the texture moves to
    // stage 2, matching TwoTexturePresets.
    r->StageTextures[e->AlphaCh == 1 ? 2 : 1] = e->Texture;
    // A border of 0 or 1 gives a hard edge: the alpha test keeps pixels whose alpha is at least
    // the parameter.
    if (e->BlendBorder <= 1) {
        r->AlphaTestEnable = 1;
        r->AlphaRef = static_cast<uint32_t>(e->BlendParam);
        // With parameter 0 and an alpha source, the reference 1 still rejects fully transparent
        // pixels.
        if (e->BlendParam == 0 && (e->AlphaCh != 0 || e->AlphaTest != 0)) r->AlphaRef = 1;
        r->AlphaFunc = plat::D3DCMP_GREATEREQUAL;
        r->AlphaBlendEnable = 0;
        // A texture factor alpha of 0 makes stage 0's ADD pass the graph's alpha through
        // unchanged.
        r->TextureFactor = 0x00FFFFFFu;
    } else {
        r->AlphaTestEnable = 0;
        r->AlphaRef = e->AlphaRef;
        r->AlphaFunc = e->AlphaFunc;
        r->AlphaBlendEnable = 1;
        SoftEdge(e->BlendBorder, e->BlendParam, &r->Preset, &r->TextureFactor);
    }
}

void SendStages(D3DDeviceEntry* e, const BlendRequest& r) {
    // One stage past the last active one is visited so its Disable ends the chain. Example: a
    // count of 2 sends stages 0, 1 and 2.
    const int32_t visit =
        r.Preset.Stages[0].StageCount + 1 < D3DStageCount ? r.Preset.Stages[0].StageCount + 1 : D3DStageCount;
    for (int32_t s = 0; s < visit; ++s) {
        // Stops at the first stage that follows a stage whose alpha op is disabled.
        if (s >= 2 && r.Preset.Stages[s - 1].AlphaOp == plat::D3DTOP_DISABLE) break;
        const plat::DWORD stage = static_cast<plat::DWORD>(s);
        StageCacheEntry& c = e->StageCache[s];
        const TextureStagePresetStage& p = r.Preset.Stages[s];
        // Textures are compared by pointer against the cache, or always rebound under Force.
        if (e->Force != 0 || r.StageTextures[s] != c.Texture) {
            e->Device->SetTexture(stage, r.StageTextures[s]);
            c.Texture = r.StageTextures[s];
        }
        SendStageValue(e, stage, plat::D3DTSS_ALPHAOP, p.AlphaOp, &c.AlphaOp);
        SendStageValue(e, stage, plat::D3DTSS_ALPHAARG1, p.AlphaArg1, &c.AlphaArg1);
        SendStageValue(e, stage, plat::D3DTSS_ALPHAARG2, p.AlphaArg2, &c.AlphaArg2);
        SendStageValue(e, stage, plat::D3DTSS_COLOROP, p.ColorOp, &c.ColorOp);
        SendStageValue(e, stage, plat::D3DTSS_COLORARG1, p.ColorArg1, &c.ColorArg1);
        SendStageValue(e, stage, plat::D3DTSS_COLORARG2, p.ColorArg2, &c.ColorArg2);
    }
}

}  // namespace

int G_D3D_ApplyBlendState(int32_t device) {
    D3DDeviceEntry* e = FindDeviceEntry(device);
    if (e == nullptr) return -1;
    // Returns -1 both for a missing entry and when nothing is dirty and Force is off.
    if (e->Force == 0 && e->BlendDirty == 0 && e->TextureDirty == 0) return -1;
    if (e->Force == 0 && e->BlendDirty == 0) {
        // Only the graph's texture changed: bind it on its stage.
        const int32_t stage = e->BlendTexture == nullptr ? 0 : (e->AlphaCh == 1 ? 2 : 1);
        e->Device->SetTexture(static_cast<plat::DWORD>(stage), e->Texture);
        e->StageCache[stage].Texture = e->Texture;
        e->TextureDirty = 0;
        return 0;
    }
    e->TextureDirty = 0;
    e->BlendDirty = 0;
    // A mode outside the table draws with the factors of BlendNone.
    const int32_t mode = e->BlendMode >= 0 && e->BlendMode < BlendModeCount ? e->BlendMode : 0;
    // Modes 0 and 6 count as not blending. Every other mode in the table, including 8, does.
    const bool blending = mode != 0 && mode != 6;
    BlendRequest r{};
    r.DestFactor = BlendFactorPairTable[mode].Dest;
    r.SrcFactor = BlendFactorPairTable[mode].Src;
    // Opaque white. Only the blend-graph path changes it.
    r.TextureFactor = 0xFFFFFFFFu;
    int32_t kind;
    if (e->Texture == nullptr) {
        BuildUntextured(e, blending, &r);
        kind = D3DVertexColor;
    } else if (e->BlendTexture == nullptr) {
        BuildOneTexture(e, blending, &r);
        kind = D3DVertexTex;
    } else {
        BuildBlendGraph(e, blending, &r);
        kind = D3DVertexBlend;
    }
    // Every setter that dirtied the state has emptied the batch already.
    e->VertexKind = kind;
    e->WritePtr = D3DVertexArray(e, kind);

    const int32_t stageCount = r.Preset.Stages[0].StageCount;
    // A new stage count re-sends the filter with Force set to 1 for that call only, then restores
    // the previous Force.
    if (stageCount != e->StagesInUse) {
        e->StagesInUse = stageCount;
        const int32_t force = e->Force;
        e->Force = 1;
        G_D3D_SetTextureFilter(e->Filter, device);
        e->Force = force;
    }
    // Every value goes through the mirror, so with Force off only changed values reach the device.
    SendRenderState(e, plat::D3DRENDERSTATE_ALPHAFUNC, r.AlphaFunc, &e->AlphaFunc);
    SendRenderState(e, plat::D3DRENDERSTATE_ALPHAREF, r.AlphaRef, &e->AlphaRef);
    SendRenderState(e, plat::D3DRENDERSTATE_ALPHATESTENABLE, r.AlphaTestEnable, &e->AlphaTestEnable);
    SendRenderState(e, plat::D3DRENDERSTATE_ALPHABLENDENABLE, r.AlphaBlendEnable, &e->AlphaBlendEnable);
    SendRenderState(e, plat::D3DRENDERSTATE_TEXTUREFACTOR, r.TextureFactor, &e->TextureFactor);
    SendFactor(e, plat::D3DRENDERSTATE_SRCBLEND, r.SrcFactor, &e->SrcBlend);
    SendFactor(e, plat::D3DRENDERSTATE_DESTBLEND, r.DestFactor, &e->DestBlend);
    // Stages are sent last, after every render state.
    SendStages(e, r);
    return 0;
}

int G_D3D_ReapplyStageStates(int32_t device) {
    D3DDeviceEntry* e = FindDeviceEntry(device);
    if (e == nullptr) return -1;
    // The batch is drawn first, so pending vertices keep the states they were written under.
    G_D3D_FlushBatch(device);
    plat::IDirect3DDevice7* d = e->Device;
    // These states are sent directly on every call, bypassing the mirrors and caches.
    for (plat::DWORD s = 0; s < D3DStageCount; ++s)
        d->SetTextureStageState(s, plat::D3DTSS_ADDRESS, static_cast<plat::DWORD>(e->TexAddress));
    // Stages 1 and 2 read the graph's coordinates, the second pair of a
    // blend vertex.
    static constexpr plat::DWORD CoordIndex[D3DStageCount] = {0, 1, 1, 0};
    for (plat::DWORD s = 0; s < D3DStageCount; ++s)
        d->SetTextureStageState(s, plat::D3DTSS_TEXCOORDINDEX, CoordIndex[s]);
    d->SetRenderState(plat::D3DRENDERSTATE_TEXTUREPERSPECTIVE, static_cast<plat::DWORD>(e->Perspective));
    d->SetRenderState(plat::D3DRENDERSTATE_SHADEMODE, static_cast<plat::DWORD>(e->ShadeMode));
    d->SetRenderState(plat::D3DRENDERSTATE_COLORKEYENABLE, static_cast<plat::DWORD>(e->ColorKeyEnable));
    d->SetRenderState(plat::D3DRENDERSTATE_LIGHTING, static_cast<plat::DWORD>(e->Lighting));
    // Culling off and dithering off are fixed here, whatever the entry holds.
    d->SetRenderState(plat::D3DRENDERSTATE_CULLMODE, plat::D3DCULL_NONE);
    d->SetRenderState(plat::D3DRENDERSTATE_DITHERENABLE, 0);
    return 0;
}

void G_D3D_ReapplyAllStates(int32_t device) {
    D3DDeviceEntry* e = FindDeviceEntry(device);
    if (e == nullptr) return;
    // While Force is 1, each setter below and G_D3D_ApplyBlendState send their values even when
    // they match the mirrors. The blend state then takes its full path, not the texture-only one.
    e->Force = 1;
    const plat::D3DVIEWPORT7 viewport = e->Viewport;
    G_D3D_SetViewport(&viewport, device);
    // Draw-state selection sets the colour key again for each draw.
    G_D3D_SetColorKeyEnable(0, device);
    G_D3D_ReapplyStageStates(device);
    G_D3D_SetTextureFilter(e->Filter, device);
    G_D3D_ApplyBlendState(device);
    G_D3D_SetZEnable(e->ZEnable, device);
    G_D3D_SetZWriteEnable(e->ZWrite, device);
    G_D3D_SetZFunc(e->ZFunc, device);
    G_D3D_SetCullMode(e->Cull, device);
    G_D3D_SetPerspective(e->Perspective, device);
    G_D3D_SetShadeMode(e->ShadeMode, device);
    // Force is cleared only at the end, after every re-send.
    e->Force = 0;
}

int G_D3D_CopyDrawState(int32_t destination, int32_t source) {
    D3DDeviceEntry* to = FindDeviceEntry(destination);
    const D3DDeviceEntry* from = FindDeviceEntry(source);
    if (to == nullptr || from == nullptr) return -1;
    // Copies only the blend mode, the alpha flags, the filter and the texture, through the
    // destination's own setters. The blend texture and its parameters are not copied.
    G_D3D_SetBlendState(from->BlendMode, from->AlphaTest, from->AlphaCh, destination);
    G_D3D_SetTextureFilter(from->Filter, destination);
    G_D3D_SetTexture(from->Texture, destination);
    // Applies the copied state at once rather than waiting for the next vertex reserve.
    G_D3D_ApplyBlendState(destination);
    return 0;
}
