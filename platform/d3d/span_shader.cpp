// The pixels of one span: colours, texels, the colour key, the texture-stage
// cascade, the alpha test, the depth test, blending and the write into the
// target, a chunk of up to 64 pixels at a time.
#include <cmath>
#include <cstring>

#include "platform/d3d/raster_state.h"

namespace plat {

namespace {

constexpr int kChunk = 64;
// Texel coordinates are 48.16 fixed point in texels.
constexpr int kFracBits = 16;
constexpr double kFixedOne = 65536.0;
constexpr double kCoordLimit = 70368744177664.0;  // 2^46: far beyond any texture
constexpr double kStepLimit = 1099511627776.0;    // 2^40

int64_t ToFixed(double v, double limit) {
    if (!(v == v)) return 0;  // NaN
    if (v > limit) v = limit;
    if (v < -limit) v = -limit;
    return static_cast<int64_t>(std::floor(v + 0.5));
}

uint32_t Channel(uint32_t argb, int i) {
    return (argb >> (24 - 8 * i)) & 0xFFu;
}

uint32_t Pack(const uint32_t c[4]) {
    return c[0] << 24 | c[1] << 16 | c[2] << 8 | c[3];
}

// round(a * b * n / 255), at most 255.
uint32_t Scale(uint32_t a, uint32_t b, uint32_t n) {
    uint32_t v = (a * b * n + 127) / 255;
    return v > 255 ? 255 : v;
}

// One texture-stage operation on all four channels.
uint32_t Combine(uint8_t op, uint32_t a, uint32_t b) {
    uint32_t r[4];
    for (int i = 0; i < 4; ++i) {
        uint32_t x = Channel(a, i), y = Channel(b, i);
        switch (op) {
        case D3DTOP_SELECTARG2:
            r[i] = y;
            break;
        case D3DTOP_MODULATE:
            r[i] = Scale(x, y, 1);
            break;
        case D3DTOP_MODULATE2X:
            r[i] = Scale(x, y, 2);
            break;
        case D3DTOP_MODULATE4X:
            r[i] = Scale(x, y, 4);
            break;
        case D3DTOP_ADD:
            r[i] = x + y > 255 ? 255 : x + y;
            break;
        case D3DTOP_SUBTRACT:
            r[i] = x > y ? x - y : 0;
            break;
        default:
            r[i] = x;
            break;  // SELECTARG1, and operations this device does not offer
        }
    }
    return Pack(r);
}

uint32_t Arg(uint8_t arg, uint32_t diffuse, uint32_t current, uint32_t texel, uint32_t factor, uint32_t specular) {
    switch (arg & 0x0F) {
    case D3DTA_DIFFUSE:
        return diffuse;
    case D3DTA_TEXTURE:
        return texel;
    case D3DTA_TFACTOR:
        return factor;
    case D3DTA_SPECULAR:
        return specular;
    default:
        return current;
    }
}

bool Passes(DWORD func, uint32_t value, uint32_t reference) {
    switch (func) {
    case D3DCMP_NEVER:
        return false;
    case D3DCMP_LESS:
        return value < reference;
    case D3DCMP_EQUAL:
        return value == reference;
    case D3DCMP_LESSEQUAL:
        return value <= reference;
    case D3DCMP_GREATER:
        return value > reference;
    case D3DCMP_NOTEQUAL:
        return value != reference;
    case D3DCMP_GREATEREQUAL:
        return value >= reference;
    default:
        return true;  // ALWAYS, and values outside the set
    }
}

// The four channel weights of a blend factor.
void Factor(DWORD factor, bool isSource, const uint32_t s[4], const uint32_t d[4], uint32_t f[4]) {
    switch (factor) {
    case D3DBLEND_ZERO:
        for (int i = 0; i < 4; ++i) f[i] = 0;
        return;
    case D3DBLEND_ONE:
        for (int i = 0; i < 4; ++i) f[i] = 255;
        return;
    case D3DBLEND_SRCCOLOR:
        for (int i = 0; i < 4; ++i) f[i] = s[i];
        return;
    case D3DBLEND_INVSRCCOLOR:
        for (int i = 0; i < 4; ++i) f[i] = 255 - s[i];
        return;
    case D3DBLEND_SRCALPHA:
        for (int i = 0; i < 4; ++i) f[i] = s[0];
        return;
    case D3DBLEND_INVSRCALPHA:
        for (int i = 0; i < 4; ++i) f[i] = 255 - s[0];
        return;
    case D3DBLEND_DESTALPHA:
        for (int i = 0; i < 4; ++i) f[i] = d[0];
        return;
    case D3DBLEND_INVDESTALPHA:
        for (int i = 0; i < 4; ++i) f[i] = 255 - d[0];
        return;
    case D3DBLEND_DESTCOLOR:
        for (int i = 0; i < 4; ++i) f[i] = d[i];
        return;
    case D3DBLEND_INVDESTCOLOR:
        for (int i = 0; i < 4; ++i) f[i] = 255 - d[i];
        return;
    case D3DBLEND_SRCALPHASAT: {
        uint32_t w = s[0] < 255 - d[0] ? s[0] : 255 - d[0];
        f[0] = 255;
        f[1] = f[2] = f[3] = w;
        return;
    }
    default:
        // A factor outside the set acts as the device's default.
        for (int i = 0; i < 4; ++i) f[i] = isSource ? 255 : 0;
        return;
    }
}

uint32_t Blend(const RasterState& rs, uint32_t src, uint32_t dst) {
    uint32_t s[4], d[4], fs[4], fd[4], out[4];
    for (int i = 0; i < 4; ++i) {
        s[i] = Channel(src, i);
        d[i] = Channel(dst, i);
    }
    Factor(rs.srcBlend, true, s, d, fs);
    Factor(rs.dstBlend, false, s, d, fd);
    for (int i = 0; i < 4; ++i) {
        uint32_t v = (s[i] * fs[i] + d[i] * fd[i] + 127) / 255;
        out[i] = v > 255 ? 255 : v;
    }
    return Pack(out);
}

int32_t Address(int64_t i, int32_t size, bool wrap) {
    if (wrap) {
        int64_t m = i % size;
        return static_cast<int32_t>(m < 0 ? m + size : m);
    }
    return i < 0 ? 0 : (i >= size ? size - 1 : static_cast<int32_t>(i));
}

uint32_t RawTexel(const TextureSource& t, int32_t x, int32_t y) {
    return LoadRaw(t.pixels + static_cast<intptr_t>(y) * t.pitch + static_cast<intptr_t>(x) * t.codec.bytes,
                   t.codec.bytes);
}

bool Keyed(const TextureSource& t, uint32_t raw) {
    return t.hasKey && raw >= t.keyLow && raw <= t.keyHigh;
}

// Texel coordinates of n pixels from x0 on row y, in 48.16 texels.
void TexelCoords(const RasterState& rs, const PrimitiveSetup& ps, int stage, int32_t x0, int32_t y, int n, int64_t* s,
                 int64_t* t) {
    const TextureSource& tex = rs.stages[stage].tex;
    const Plane& pu = ps.uv[stage][0];
    const Plane& pv = ps.uv[stage][1];
    double w = tex.width * kFixedOne, h = tex.height * kFixedOne;
    if (!rs.perspective) {
        int64_t s0 = ToFixed(pu.At(x0, y) * w, kCoordLimit), ds = ToFixed(pu.dx * w, kStepLimit);
        int64_t t0 = ToFixed(pv.At(x0, y) * h, kCoordLimit), dt = ToFixed(pv.dx * h, kStepLimit);
        for (int k = 0; k < n; ++k) {
            s[k] = s0 + k * ds;
            t[k] = t0 + k * dt;
        }
        return;
    }
    for (int k = 0; k < n; ++k) {
        double x = static_cast<double>(x0) + k;
        double q = ps.q.At(x, y);
        if (!(q != 0.0) || !std::isfinite(q)) {
            s[k] = t[k] = 0;
            continue;
        }
        s[k] = ToFixed(pu.At(x, y) / q * w, kCoordLimit);
        t[k] = ToFixed(pv.At(x, y) / q * h, kCoordLimit);
    }
}

// Samples n texels of a stage; keyed texels clear `alive` (or turn
// transparent black when keyed texels are blended).
void Sample(const RasterState& rs, const StageSetup& st, bool linear, const int64_t* s, const int64_t* t, int n,
            uint32_t* out, uint8_t* alive) {
    const TextureSource& tex = st.tex;
    const bool wrap = st.wrap != 0;
    if (!linear) {
        for (int k = 0; k < n; ++k) {
            uint32_t raw = RawTexel(tex, Address(s[k] >> kFracBits, tex.width, wrap),
                                    Address(t[k] >> kFracBits, tex.height, wrap));
            if (Keyed(tex, raw)) {
                out[k] = 0;
                if (rs.colourKeyDiscards) alive[k] = 0;
                continue;
            }
            out[k] = DecodePixel(tex.codec, raw);
        }
        return;
    }
    const int64_t half = int64_t{1} << (kFracBits - 1);
    for (int k = 0; k < n; ++k) {
        int64_t sx = s[k] - half, sy = t[k] - half;
        uint32_t fx = static_cast<uint32_t>((sx >> (kFracBits - 8)) & 0xFF);
        uint32_t fy = static_cast<uint32_t>((sy >> (kFracBits - 8)) & 0xFF);
        int64_t ix = sx >> kFracBits, iy = sy >> kFracBits;
        int32_t xs[2] = {Address(ix, tex.width, wrap), Address(ix + 1, tex.width, wrap)};
        int32_t ys[2] = {Address(iy, tex.height, wrap), Address(iy + 1, tex.height, wrap)};
        uint32_t weight[4] = {(256 - fx) * (256 - fy), fx * (256 - fy), (256 - fx) * fy, fx * fy};
        uint32_t taps[4];
        bool anyShown = false;
        for (int i = 0; i < 4; ++i) {
            uint32_t raw = RawTexel(tex, xs[i & 1], ys[i >> 1]);
            if (Keyed(tex, raw)) {
                taps[i] = 0;  // a keyed texel counts as transparent black
                continue;
            }
            taps[i] = DecodePixel(tex.codec, raw);
            if (weight[i] != 0) anyShown = true;
        }
        if (!anyShown && tex.hasKey && rs.colourKeyDiscards) alive[k] = 0;
        uint32_t c[4];
        for (int ch = 0; ch < 4; ++ch) {
            uint32_t sum = 0;
            for (int i = 0; i < 4; ++i) sum += Channel(taps[i], ch) * weight[i];
            c[ch] = (sum + 32768) >> 16;
        }
        out[k] = Pack(c);
    }
}

// Interpolated or flat colours of n pixels.
void Colours(const Plane* planes, bool flat, uint32_t flatValue, int32_t x0, int32_t y, int n, uint32_t* out) {
    if (flat) {
        for (int k = 0; k < n; ++k) out[k] = flatValue;
        return;
    }
    float start[4], step[4];
    for (int i = 0; i < 4; ++i) {
        start[i] = static_cast<float>(planes[i].At(x0, y));
        step[i] = static_cast<float>(planes[i].dx);
    }
    for (int k = 0; k < n; ++k) {
        uint32_t c[4];
        for (int i = 0; i < 4; ++i) {
            float v = start[i] + static_cast<float>(k) * step[i];
            v = v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v);
            c[i] = static_cast<uint32_t>(v + 0.5f);
        }
        out[k] = Pack(c);
    }
}

template <typename T>
void CopyRow(const RasterState& rs, const TextureSource& tex, bool wrap, const int64_t* s, const int64_t* t, int n,
             uint8_t* dst) {
    const T mask = static_cast<T>(rs.codec.colourMask);
    T* out = reinterpret_cast<T*>(dst);
    for (int k = 0; k < n; ++k) {
        int32_t x = Address(s[k] >> kFracBits, tex.width, wrap), y = Address(t[k] >> kFracBits, tex.height, wrap);
        T v;
        memcpy(&v, tex.pixels + static_cast<intptr_t>(y) * tex.pitch + static_cast<intptr_t>(x) * sizeof(T), sizeof(T));
        v = static_cast<T>(v & mask);
        memcpy(out + k, &v, sizeof(T));
    }
}

void ShadeChunk(const RasterState& rs, const PrimitiveSetup& ps, int32_t y, int32_t x0, int n) {
    uint8_t* row = rs.pixels + static_cast<intptr_t>(y) * rs.pitch + static_cast<intptr_t>(x0) * rs.codec.bytes;
    int64_t s[kChunk], t[kChunk];
    if (rs.copyTexels) {
        const StageSetup& st = rs.stages[0];
        TexelCoords(rs, ps, 0, x0, y, n, s, t);
        if (rs.codec.bytes == 4)
            CopyRow<uint32_t>(rs, st.tex, st.wrap != 0, s, t, n, row);
        else
            CopyRow<uint16_t>(rs, st.tex, st.wrap != 0, s, t, n, row);
        return;
    }

    uint8_t alive[kChunk];
    memset(alive, 1, static_cast<size_t>(n));
    uint32_t diffuse[kChunk], specular[kChunk], texel[kRasterStages][kChunk];
    Colours(ps.colour[0], rs.flat != 0, ps.flatDiffuse, x0, y, n, diffuse);
    if (rs.usesSpecular)
        Colours(ps.colour[1], rs.flat != 0, ps.flatSpecular, x0, y, n, specular);
    else
        memset(specular, 0, sizeof(uint32_t) * static_cast<size_t>(n));
    for (int i = 0; i < rs.stageCount; ++i) {
        const StageSetup& st = rs.stages[i];
        if (!st.textured || !st.readsTexture) continue;
        TexelCoords(rs, ps, i, x0, y, n, s, t);
        Sample(rs, st, ps.linear[i] != 0, s, t, n, texel[i], alive);
    }

    uint32_t colour[kChunk];
    for (int k = 0; k < n; ++k) {
        uint32_t current = diffuse[k];
        for (int i = 0; i < rs.stageCount; ++i) {
            const StageSetup& st = rs.stages[i];
            // A stage without a texture reads its current colour as the texel.
            uint32_t tx = st.textured ? texel[i][k] : current;
            uint32_t c = Combine(st.colorOp, Arg(st.colorArg1, diffuse[k], current, tx, rs.textureFactor, specular[k]),
                                 Arg(st.colorArg2, diffuse[k], current, tx, rs.textureFactor, specular[k]));
            uint32_t a = current;
            if (st.alphaOp != D3DTOP_DISABLE)
                a = Combine(st.alphaOp, Arg(st.alphaArg1, diffuse[k], current, tx, rs.textureFactor, specular[k]),
                            Arg(st.alphaArg2, diffuse[k], current, tx, rs.textureFactor, specular[k]));
            current = (c & 0x00FFFFFFu) | (a & 0xFF000000u);
        }
        colour[k] = current;
    }

    if (rs.alphaTest)
        for (int k = 0; k < n; ++k)
            if (!Passes(rs.alphaFunc, colour[k] >> 24, rs.alphaRef)) alive[k] = 0;

    if (rs.depthTest) {
        uint8_t* zrow = rs.depthPixels + static_cast<intptr_t>(y) * rs.depthPitch + static_cast<intptr_t>(x0) * 2;
        float z0 = static_cast<float>(ps.z.At(x0, y)), dz = static_cast<float>(ps.z.dx);
        for (int k = 0; k < n; ++k) {
            if (!alive[k]) continue;
            float z = z0 + static_cast<float>(k) * dz;
            z = z < 0.0f ? 0.0f : (z > 1.0f ? 1.0f : z);
            uint32_t z16 = static_cast<uint32_t>(z * 65535.0f + 0.5f);
            uint32_t stored = LoadRaw(zrow + 2 * k, 2);
            if (!Passes(rs.depthFunc, z16, stored)) {
                alive[k] = 0;
                continue;
            }
            if (rs.depthWrite) StoreRaw(zrow + 2 * k, 2, z16);
        }
    }

    const int32_t bytes = rs.codec.bytes;
    for (int k = 0; k < n; ++k) {
        if (!alive[k]) continue;
        uint8_t* p = row + static_cast<intptr_t>(k) * bytes;
        uint32_t c = colour[k];
        if (rs.blend) c = Blend(rs, c, DecodePixel(rs.codec, LoadRaw(p, bytes)));
        StoreRaw(p, bytes, EncodePixel(rs.codec, c));
    }
}

}  // namespace

void ShadeSpan(const RasterState& rs, const PrimitiveSetup& ps, int32_t y, int32_t x0, int32_t x1) {
    for (int32_t x = x0; x < x1; x += kChunk) {
        int n = x1 - x < kChunk ? x1 - x : kChunk;
        ShadeChunk(rs, ps, y, x, n);
    }
}

}  // namespace plat
