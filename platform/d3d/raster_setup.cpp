// Turns a device's render states, texture-stage states, bound textures,
// render target and viewport into the raster state of one draw call.
#include "platform/d3d/raster_state.h"

namespace plat {

namespace {

bool Usable(const SurfaceRecord* s, HRESULT* result) {
    if (s->lost) {
        *result = DDERR_SURFACELOST;
        return false;
    }
    if (s->lockCount > 0 || s->dc != nullptr) {
        *result = DDERR_SURFACEBUSY;
        return false;
    }
    return true;
}

bool ArgIsTexture(uint8_t arg) {
    return (arg & 0x0F) == D3DTA_TEXTURE;
}

bool ArgIsSpecular(uint8_t arg) {
    return (arg & 0x0F) == D3DTA_SPECULAR;
}

// MODULATE of the texel and the diffuse colour, unmodified.
bool ModulatesTexel(uint8_t op, uint8_t arg1, uint8_t arg2) {
    return op == D3DTOP_MODULATE && arg1 < 0x10 && arg2 < 0x10 &&
           ((ArgIsTexture(arg1) && arg2 == D3DTA_DIFFUSE) || (arg1 == D3DTA_DIFFUSE && ArgIsTexture(arg2)));
}

uint8_t Byte(DWORD v) {
    return static_cast<uint8_t>(v > 0xFF ? 0xFF : v);
}

}  // namespace

void BuildRasterStates(const DeviceRecord* device, RasterState* out) {
    const d3d_testing::DeviceState& st = device->state;
    const DWORD* rs = st.renderStates;
    RasterState& r = *out;
    r = RasterState{};
    r.textureFactor = rs[D3DRENDERSTATE_TEXTUREFACTOR];
    r.flat = rs[D3DRENDERSTATE_SHADEMODE] == D3DSHADE_FLAT ? 1 : 0;
    r.perspective = rs[D3DRENDERSTATE_TEXTUREPERSPECTIVE] != 0 ? 1 : 0;
    r.cullMode = rs[D3DRENDERSTATE_CULLMODE];
    r.alphaTest = rs[D3DRENDERSTATE_ALPHATESTENABLE] != 0 ? 1 : 0;
    r.alphaFunc = rs[D3DRENDERSTATE_ALPHAFUNC];
    r.alphaRef = rs[D3DRENDERSTATE_ALPHAREF] & 0xFFu;
    r.blend = rs[D3DRENDERSTATE_ALPHABLENDENABLE] != 0 ? 1 : 0;
    r.srcBlend = rs[D3DRENDERSTATE_SRCBLEND];
    r.dstBlend = rs[D3DRENDERSTATE_DESTBLEND];
    r.colourKeyDiscards = rs[D3DRENDERSTATE_COLORKEYBLENDENABLE] == 0 ? 1 : 0;

    r.stageCount = 0;
    while (r.stageCount < kRasterStages && st.stageStates[r.stageCount][D3DTSS_COLOROP] != D3DTOP_DISABLE)
        ++r.stageCount;
    for (int i = 0; i < r.stageCount; ++i) {
        const DWORD* ts = st.stageStates[i];
        StageSetup& s = r.stages[i];
        s.colorOp = Byte(ts[D3DTSS_COLOROP]);
        s.colorArg1 = Byte(ts[D3DTSS_COLORARG1]);
        s.colorArg2 = Byte(ts[D3DTSS_COLORARG2]);
        s.alphaOp = Byte(ts[D3DTSS_ALPHAOP]);
        s.alphaArg1 = Byte(ts[D3DTSS_ALPHAARG1]);
        s.alphaArg2 = Byte(ts[D3DTSS_ALPHAARG2]);
        s.readsTexture = ArgIsTexture(s.colorArg1) || ArgIsTexture(s.colorArg2) || ArgIsTexture(s.alphaArg1) ||
                         ArgIsTexture(s.alphaArg2);
        if (ArgIsSpecular(s.colorArg1) || ArgIsSpecular(s.colorArg2) || ArgIsSpecular(s.alphaArg1) ||
            ArgIsSpecular(s.alphaArg2))
            r.usesSpecular = 1;
        s.wrap = ts[D3DTSS_ADDRESS] == D3DTADDRESS_WRAP ? 1 : 0;
        s.magLinear = ts[D3DTSS_MAGFILTER] == D3DTFG_LINEAR ? 1 : 0;
        s.minLinear = ts[D3DTSS_MINFILTER] == D3DTFN_LINEAR ? 1 : 0;
    }
}

bool BindRasterSurfaces(const DeviceRecord* device, RasterState* out, HRESULT* result) {
    const d3d_testing::DeviceState& st = device->state;
    const DWORD* rs = st.renderStates;
    RasterState& r = *out;
    *result = D3D_OK;

    SurfaceRecord* target = RecordOf(st.target);
    if (!Usable(target, result)) return false;
    PixelView tv = SurfaceView(target);
    r.pixels = tv.pixels;
    r.pitch = tv.pitch;
    UpdatePixelCodec(target->format.ddpf, &r.codec);

    // Scissor: the viewport inside the target.
    const D3DVIEWPORT7& vp = st.viewport;
    int64_t right = static_cast<int64_t>(vp.dwX) + vp.dwWidth, bottom = static_cast<int64_t>(vp.dwY) + vp.dwHeight;
    r.clipLeft = vp.dwX < static_cast<DWORD>(tv.width) ? static_cast<int32_t>(vp.dwX) : tv.width;
    r.clipTop = vp.dwY < static_cast<DWORD>(tv.height) ? static_cast<int32_t>(vp.dwY) : tv.height;
    r.clipRight = right < tv.width ? static_cast<int32_t>(right) : tv.width;
    r.clipBottom = bottom < tv.height ? static_cast<int32_t>(bottom) : tv.height;

    r.depthPixels = nullptr;
    r.depthPitch = 0;
    r.depthTest = 0;
    r.depthFunc = 0;
    r.depthWrite = 0;
    SurfaceRecord* depth = rs[D3DRENDERSTATE_ZENABLE] == D3DZB_TRUE ? AttachedDepth(target) : nullptr;
    if (depth != nullptr) {
        if (!Usable(depth, result)) return false;
        PixelView dv = SurfaceView(depth);
        r.depthPixels = dv.pixels;
        r.depthPitch = dv.pitch;
        r.depthTest = 1;
        r.depthFunc = rs[D3DRENDERSTATE_ZFUNC];
        r.depthWrite = rs[D3DRENDERSTATE_ZWRITEENABLE] != 0 ? 1 : 0;
    }

    for (int i = 0; i < r.stageCount; ++i) {
        StageSetup& s = r.stages[i];
        SurfaceRecord* t = RecordOf(st.textures[i]);
        if (t == nullptr || !Usable(t, result)) {
            s.textured = 0;
            s.tex = TextureSource{};
            if (t == nullptr) continue;
            return false;
        }
        PixelView v = SurfaceView(t);
        s.textured = 1;
        s.tex.pixels = v.pixels;
        s.tex.pitch = v.pitch;
        s.tex.width = v.width;
        s.tex.height = v.height;
        // The codec stays from the draw before when the format is the same.
        UpdatePixelCodec(t->format.ddpf, &s.tex.codec);
        s.tex.hasKey = 0;
        s.tex.keyMask = s.tex.keyLow = s.tex.keyHigh = 0;
        // Only stage 0's texture is keyed.
        if (i == 0 && rs[D3DRENDERSTATE_COLORKEYENABLE] != 0 && t->hasKey) {
            s.tex.keyMask = s.tex.codec.mask[0] | s.tex.codec.colourMask;
            s.tex.keyLow = t->key.dwColorSpaceLowValue & s.tex.keyMask;
            s.tex.keyHigh = t->key.dwColorSpaceHighValue & s.tex.keyMask;
            s.tex.hasKey = s.tex.keyLow <= s.tex.keyHigh ? 1 : 0;
        }
    }

    // The plain copy: one textured stage whose colour is the texel, with
    // nothing reading alpha but an alpha test of the texel's own alpha, into
    // a target without alpha; keyed texels may be left out. Texels whose
    // colour fields differ from the target's are converted on the way.
    const StageSetup& s0 = r.stages[0];
    bool colourIsTexel = (s0.colorOp == D3DTOP_SELECTARG1 && ArgIsTexture(s0.colorArg1) && s0.colorArg1 < 0x10) ||
                         (s0.colorOp == D3DTOP_SELECTARG2 && ArgIsTexture(s0.colorArg2) && s0.colorArg2 < 0x10);
    const PixelCodec& tc = s0.tex.codec;
    bool sameFields = s0.textured && tc.bytes == r.codec.bytes && tc.mask[1] == r.codec.mask[1] &&
                      tc.mask[2] == r.codec.mask[2] && tc.mask[3] == r.codec.mask[3];
    bool alphaIsTexel = (s0.alphaOp == D3DTOP_SELECTARG1 && ArgIsTexture(s0.alphaArg1) && s0.alphaArg1 < 0x10) ||
                        (s0.alphaOp == D3DTOP_SELECTARG2 && ArgIsTexture(s0.alphaArg2) && s0.alphaArg2 < 0x10);
    // The texel modulated by the diffuse colour is the texel itself where
    // that colour is opaque white, as it is for pictures drawn at full
    // brightness: those draws copy, primitive by primitive.
    const bool colourByWhite = ModulatesTexel(s0.colorOp, s0.colorArg1, s0.colorArg2);
    const bool alphaByWhite = ModulatesTexel(s0.alphaOp, s0.alphaArg1, s0.alphaArg2);
    if (alphaByWhite) alphaIsTexel = true;
    r.copyAlphaTest = 0;
    r.copyAlphaMask = r.copyAlphaBelow = 0;
    r.copyConversion = nullptr;
    bool alphaCopyable = !r.alphaTest;
    if (r.alphaTest && alphaIsTexel && s0.textured &&
        (r.alphaFunc == D3DCMP_GREATER || r.alphaFunc == D3DCMP_GREATEREQUAL)) {
        // The texel's alpha reaching `least` (up to 256: none does) is a
        // threshold on its alpha field, which widens without changing order.
        const uint32_t least = r.alphaFunc == D3DCMP_GREATER ? r.alphaRef + 1 : r.alphaRef;
        alphaCopyable = true;
        if (!tc.hasAlpha) {
            // Opaque texels: all pass, or none.
            if (least > 0xFF) {
                r.copyAlphaTest = 1;
                r.copyAlphaBelow = 0xFFFFFFFFu;
            }
        } else {
            const uint32_t top = tc.mask[0] >> tc.shift[0];
            uint32_t f = 0;
            while (f <= top && tc.widen[0][f] < least) ++f;
            if (f > 0) {
                r.copyAlphaTest = 1;
                r.copyAlphaMask = tc.mask[0];
                r.copyAlphaBelow = f > top ? tc.mask[0] : (f << tc.shift[0]) - 1;
            }
        }
    }
    const bool copies = s0.textured && r.stageCount == 1 && (colourIsTexel || colourByWhite) && !r.codec.hasAlpha &&
                        alphaCopyable && !r.blend && !r.depthTest && (!s0.tex.hasKey || r.colourKeyDiscards) &&
                        !s0.magLinear && !s0.minLinear && !r.perspective;
    const bool needsWhite = colourByWhite || (alphaByWhite && r.alphaTest);
    r.copyTexels = copies && !needsWhite ? 1 : 0;
    r.copyWhenWhite = copies && needsWhite ? 1 : 0;
    if (copies && !sameFields) r.copyConversion = FindTexelConversion(tc, r.codec);
    return true;
}

}  // namespace plat
