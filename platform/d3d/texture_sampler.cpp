// Texel coordinates, sampling and the texel copy of the pixel pipeline.
#include "platform/d3d/texture_sampler.h"

#include <cmath>
#include <cstring>

namespace plat {

namespace {

constexpr int kFracBits = kTexelFracBits;

// Maps an integer texel index into [0, size): wrapping takes the true modulo, so with size 8, -1
// gives 7 and 9 gives 1; otherwise the index is clamped, -1 to 0 and 9 to 7.
int32_t Address(int64_t i, int32_t size, bool wrap) {
    if (wrap) {
        int64_t m = i % size;
        return static_cast<int32_t>(m < 0 ? m + size : m);
    }
    return i < 0 ? 0 : (i >= size ? size - 1 : static_cast<int32_t>(i));
}

// Reads one texel at integer (x, y); callers pass coordinates already addressed into range.
uint32_t RawTexel(const TextureSource& t, int32_t x, int32_t y) {
    return LoadRaw(t.pixels + static_cast<intptr_t>(y) * t.pitch + static_cast<intptr_t>(x) * t.codec.bytes,
                   t.codec.bytes);
}

// A texel is keyed when its masked bits lie in the inclusive range keyLow..keyHigh; a texture
// without a key has no keyed texels.
bool Keyed(const TextureSource& t, uint32_t raw) {
    return t.hasKey && (raw & t.keyMask) >= t.keyLow && (raw & t.keyMask) <= t.keyHigh;
}

// Texel coordinates of n pixels from x0 on row y, in 48.16 texels.
void TexelCoords(const RasterState& rs, const PrimitiveSetup& ps, int stage, int32_t x0, int32_t y, int n, int64_t* s,
                 int64_t* t) {
    // Affine mapping steps the fixed-point start coordinates linearly across the run.
    if (!rs.perspective) {
        AffineCoords c = Affine(ps, stage, x0, y);
        for (int k = 0; k < n; ++k) {
            s[k] = c.s0 + k * c.ds;
            t[k] = c.t0 + k * c.dt;
        }
        return;
    }
    const TextureSource& tex = rs.stages[stage].tex;
    const Plane& pu = ps.uv[stage][0];
    const Plane& pv = ps.uv[stage][1];
    // Perspective mapping divides the interpolated u and v by q at each pixel and scales them by
    // the texture size times kTexelOne before the conversion to fixed point.
    double w = tex.width * kTexelOne, h = tex.height * kTexelOne;
    for (int k = 0; k < n; ++k) {
        double x = static_cast<double>(x0) + k;
        double q = ps.q.At(x, y);
        // A zero, infinite or NaN q gives coordinate 0 instead of a division by it.
        if (!(q != 0.0) || !std::isfinite(q)) {
            s[k] = t[k] = 0;
            continue;
        }
        s[k] = ToFixed(pu.At(x, y) / q * w, kTexelCoordLimit);
        t[k] = ToFixed(pv.At(x, y) / q * h, kTexelCoordLimit);
    }
}

// Point sampling: the texel each coordinate falls in.
template <typename T>
void PointTexels(const RasterState& rs, const TextureSource& tex, bool wrap, const int64_t* s, const int64_t* t, int n,
                 uint32_t* out, uint8_t* alive) {
    // Addressing only where a coordinate leaves the texture.
    int64_t sMin = s[0], sMax = s[0], tMin = t[0], tMax = t[0];
    // The run's bounding box decides once whether any coordinate leaves the texture.
    for (int k = 1; k < n; ++k) {
        sMin = s[k] < sMin ? s[k] : sMin;
        sMax = s[k] > sMax ? s[k] : sMax;
        tMin = t[k] < tMin ? t[k] : tMin;
        tMax = t[k] > tMax ? t[k] : tMax;
    }
    // When inside holds, every pixel skips Address: on a 64-wide texture, s from 0 to 63.9 texels
    // stays inside, while a single pixel at -0.1 sends the whole run through addressing.
    const bool inside = sMin >= 0 && tMin >= 0 && (sMax >> kFracBits) < tex.width && (tMax >> kFracBits) < tex.height;
    const bool keyed = tex.hasKey != 0, direct = tex.codec.argb8888 != 0;
    // On the argb8888 path, formats without alpha are forced opaque; other texels take their alpha
    // from the codec's decode.
    const uint32_t opaque = tex.codec.hasAlpha ? 0u : 0xFF000000u;
    for (int k = 0; k < n; ++k) {
        int32_t x = inside ? static_cast<int32_t>(s[k] >> kFracBits) : Address(s[k] >> kFracBits, tex.width, wrap);
        int32_t y = inside ? static_cast<int32_t>(t[k] >> kFracBits) : Address(t[k] >> kFracBits, tex.height, wrap);
        T raw;
        memcpy(&raw, tex.pixels + static_cast<intptr_t>(y) * tex.pitch + static_cast<intptr_t>(x) * sizeof(T),
               sizeof(T));
        // A keyed texel samples as transparent black, and it also kills the pixel when colour-key
        // discard is on.
        if (keyed && Keyed(tex, raw)) {
            out[k] = 0;
            if (rs.colourKeyDiscards) alive[k] = 0;
            continue;
        }
        out[k] = direct ? raw | opaque : DecodePixel(tex.codec, raw);
    }
}

}  // namespace

AffineCoords Affine(const PrimitiveSetup& ps, int stage, int32_t x0, int32_t y) {
    return AffineCoords{ToFixed(ps.texel[stage][0].At(x0, y), kTexelCoordLimit), ps.texelStep[stage][0],
                        ToFixed(ps.texel[stage][1].At(x0, y), kTexelCoordLimit), ps.texelStep[stage][1]};
}

// Fills out with n ARGB texels of one stage from (x0, y): coordinates first, then either point
// sampling at the texel's byte width or a bilinear filter. Alive entries are cleared for discarded
// keyed pixels.
void SampleTexels(const RasterState& rs, const PrimitiveSetup& ps, int stage, int32_t x0, int32_t y, int n,
                  uint32_t* out, uint8_t* alive) {
    const StageSetup& st = rs.stages[stage];
    const TextureSource& tex = st.tex;
    const bool linear = ps.linear[stage] != 0;
    int64_t s[kMaxTexelRun], t[kMaxTexelRun];
    TexelCoords(rs, ps, stage, x0, y, n, s, t);
    const bool wrap = st.wrap != 0;
    if (!linear) {
        if (tex.codec.bytes == 4)
            PointTexels<uint32_t>(rs, tex, wrap, s, t, n, out, alive);
        else
            PointTexels<uint16_t>(rs, tex, wrap, s, t, n, out, alive);
        return;
    }
    const int64_t half = int64_t{1} << (kFracBits - 1);
    for (int k = 0; k < n; ++k) {
        // Moving back half a texel puts texel centres on whole coordinates, and the top 8 fraction
        // bits become the weights: s at 2.75 texels gives sx 2.25, ix 2 and fx 64, so texel 2
        // weighs 192/256 and texel 3 weighs 64/256 across.
        int64_t sx = s[k] - half, sy = t[k] - half;
        uint32_t fx = static_cast<uint32_t>((sx >> (kFracBits - 8)) & 0xFF);
        uint32_t fy = static_cast<uint32_t>((sy >> (kFracBits - 8)) & 0xFF);
        int64_t ix = sx >> kFracBits, iy = sy >> kFracBits;
        int32_t xs[2] = {Address(ix, tex.width, wrap), Address(ix + 1, tex.width, wrap)};
        int32_t ys[2] = {Address(iy, tex.height, wrap), Address(iy + 1, tex.height, wrap)};
        // The four weights always sum to 65536, so the rounding shift by 16 below brings each
        // channel back to 0..255.
        uint32_t weight[4] = {(256 - fx) * (256 - fy), fx * (256 - fy), (256 - fx) * fy, fx * fy};
        uint32_t taps[4];
        bool anyShown = false;
        // Tap i reads column i & 1 and row i >> 1, matching the order of the weights.
        for (int i = 0; i < 4; ++i) {
            uint32_t raw = RawTexel(tex, xs[i & 1], ys[i >> 1]);
            if (Keyed(tex, raw)) {
                taps[i] = 0;  // a keyed texel counts as transparent black
                continue;
            }
            taps[i] = DecodePixel(tex.codec, raw);
            // A tap counts as shown only when it is not keyed and has a non-zero weight; the pixel
            // is discarded only when no tap is shown.
            if (weight[i] != 0) anyShown = true;
        }
        if (!anyShown && tex.hasKey && rs.colourKeyDiscards) alive[k] = 0;
        uint32_t c = 0;
        // Each 8-bit channel, alpha included, is filtered on its own, so keyed taps pull both
        // colour and alpha toward zero.
        for (int shift = 0; shift < 32; shift += 8) {
            uint32_t sum = 0;
            for (int i = 0; i < 4; ++i) sum += ((taps[i] >> shift) & 0xFFu) * weight[i];
            c |= ((sum + 32768) >> 16) << shift;
        }
        out[k] = c;
    }
}

// The plain copy of a row of texels into the target; keyed texels, and
// texels the copy's alpha test fails, are left out.
namespace {

// What a texel kept by the copy writes: its own colour bits, or the
// target's pixel converted from it.
struct SameFields {
    // Used when texture and target share a layout: the raw texel is written with only the target's
    // colour bits kept.
    uint32_t mask;
    uint32_t operator()(uint32_t v) const { return v & mask; }
};
struct Converted {
    const TexelConversion* c;
    uint32_t operator()(uint32_t v) const { return ConvertTexel(*c, v); }
};

// keySpan holds keyHigh - keyLow, so the key range needs only one unsigned compare.
struct Exclusions {
    uint32_t keyMask, keyLow, keySpan;
    uint32_t alphaMask, alphaBelow;
};

Exclusions ExclusionsOf(const RasterState& rs, const TextureSource& tex) {
    return Exclusions{tex.keyMask, tex.keyLow, tex.keyHigh - tex.keyLow, rs.copyAlphaMask, rs.copyAlphaBelow};
}

template <bool KeyedCopy, bool AlphaTested>
bool Kept(const Exclusions& e, uint32_t v) {
    // Unsigned subtraction turns values below keyLow into huge numbers, so one compare checks both
    // ends: with keyLow 16 and keySpan 4, 18 gives 2 and is left out, while 15 gives 0xFFFFFFFF
    // and is kept. The alpha test keeps alpha strictly above alphaBelow.
    if (KeyedCopy && ((v & e.keyMask) - e.keyLow) <= e.keySpan) return false;
    return !AlphaTested || (v & e.alphaMask) > e.alphaBelow;
}

// Writes one pixel per texel, skipping excluded texels so their pixels keep their old value. A run
// on one texture row is read directly; any other run is addressed pixel by pixel.
template <typename S, typename D, bool KeyedCopy, bool AlphaTested, typename Conv>
void CopyRow(const RasterState& rs, const TextureSource& tex, bool wrap, const AffineCoords& c, int n, uint8_t* dst,
             Conv conv) {
    const Exclusions e = ExclusionsOf(rs, tex);
    auto put = [&](int k, S v) {
        if (!Kept<KeyedCopy, AlphaTested>(e, v)) return;
        const D out = static_cast<D>(conv(v));
        memcpy(dst + static_cast<size_t>(k) * sizeof(D), &out, sizeof(D));
    };
    const int64_t sLast = c.s0 + (n - 1) * c.ds, tLast = c.t0 + (n - 1) * c.dt;
    const int64_t sLimit = static_cast<int64_t>(tex.width) << kFracBits;
    const int64_t tLimit = static_cast<int64_t>(tex.height) << kFracBits;
    // Coordinates change linearly, so checking both ends of the run bounds every pixel in between.
    bool inside = c.s0 >= 0 && sLast >= 0 && c.s0 < sLimit && sLast < sLimit && c.t0 >= 0 && tLast >= 0 &&
                  c.t0 < tLimit && tLast < tLimit;
    if (inside && c.dt == 0) {
        // The common case: one texture row, no addressing needed.
        const uint8_t* texRow = tex.pixels + static_cast<intptr_t>(c.t0 >> kFracBits) * tex.pitch;
        if (c.ds == (int64_t{1} << kFracBits)) {
            // Texel for pixel (an unscaled graph): a straight run of the row.
            const uint8_t* src = texRow + static_cast<intptr_t>(c.s0 >> kFracBits) * sizeof(S);
            for (int k = 0; k < n; ++k) {
                S v;
                memcpy(&v, src + static_cast<size_t>(k) * sizeof(S), sizeof(S));
                put(k, v);
            }
            return;
        }
        int64_t s = c.s0;
        for (int k = 0; k < n; ++k, s += c.ds) {
            S v;
            memcpy(&v, texRow + static_cast<intptr_t>(s >> kFracBits) * sizeof(S), sizeof(S));
            put(k, v);
        }
        return;
    }
    // A run that leaves the texture or moves in t is addressed pixel by pixel, wrapped or clamped.
    int64_t s = c.s0, t = c.t0;
    for (int k = 0; k < n; ++k, s += c.ds, t += c.dt) {
        int32_t x = inside ? static_cast<int32_t>(s >> kFracBits) : Address(s >> kFracBits, tex.width, wrap);
        int32_t y = inside ? static_cast<int32_t>(t >> kFracBits) : Address(t >> kFracBits, tex.height, wrap);
        S v;
        memcpy(&v, tex.pixels + static_cast<intptr_t>(y) * tex.pitch + static_cast<intptr_t>(x) * sizeof(S), sizeof(S));
        put(k, v);
    }
}

// Rows of texel-for-pixel copies, every one inside the texture: the bounds
// and the addressing are settled once for the whole block.
template <typename S, typename D, bool KeyedCopy, bool AlphaTested, typename Conv>
void CopyBlock(const RasterState& rs, const TextureSource& tex, int64_t s0, int64_t t0, int64_t tRow, int n, int rows,
               uint8_t* dst, Conv conv) {
    const Exclusions e = ExclusionsOf(rs, tex);
    // The step is one texel per pixel and s0 is the same for every row, so the starting column is
    // computed once.
    const intptr_t column = static_cast<intptr_t>(s0 >> kFracBits) * static_cast<intptr_t>(sizeof(S));
    // Each target row moves t by tRow and dst by the target's pitch.
    for (int r = 0; r < rows; ++r, t0 += tRow, dst += rs.pitch) {
        const uint8_t* src = tex.pixels + static_cast<intptr_t>(t0 >> kFracBits) * tex.pitch + column;
        for (int k = 0; k < n; ++k) {
            S v;
            memcpy(&v, src + static_cast<size_t>(k) * sizeof(S), sizeof(S));
            if (!Kept<KeyedCopy, AlphaTested>(e, v)) continue;
            const D out = static_cast<D>(conv(v));
            memcpy(dst + static_cast<size_t>(k) * sizeof(D), &out, sizeof(D));
        }
    }
}

// The copy's row and block, with the key and the alpha test settled.
template <typename S, typename D, typename Conv>
void RowAs(const RasterState& rs, const TextureSource& tex, bool wrap, const AffineCoords& c, int n, uint8_t* dst,
           Conv conv) {
    // One of four instantiations is picked so that the key and alpha checks are settled at compile
    // time instead of per texel.
    const bool keyed = tex.hasKey != 0, tested = rs.copyAlphaTest != 0;
    if (keyed && tested)
        CopyRow<S, D, true, true>(rs, tex, wrap, c, n, dst, conv);
    else if (keyed)
        CopyRow<S, D, true, false>(rs, tex, wrap, c, n, dst, conv);
    else if (tested)
        CopyRow<S, D, false, true>(rs, tex, wrap, c, n, dst, conv);
    else
        CopyRow<S, D, false, false>(rs, tex, wrap, c, n, dst, conv);
}

template <typename S, typename D, typename Conv>
void BlockAs(const RasterState& rs, const TextureSource& tex, int64_t s0, int64_t t0, int64_t tRow, int n, int rows,
             uint8_t* dst, Conv conv) {
    const bool keyed = tex.hasKey != 0, tested = rs.copyAlphaTest != 0;
    if (keyed && tested)
        CopyBlock<S, D, true, true>(rs, tex, s0, t0, tRow, n, rows, dst, conv);
    else if (keyed)
        CopyBlock<S, D, true, false>(rs, tex, s0, t0, tRow, n, rows, dst, conv);
    else if (tested)
        CopyBlock<S, D, false, true>(rs, tex, s0, t0, tRow, n, rows, dst, conv);
    else
        CopyBlock<S, D, false, false>(rs, tex, s0, t0, tRow, n, rows, dst, conv);
}

// A block of texels, as CopyBlock lays it out.
struct BlockRef {
    const uint8_t* texels;  // the block's first texel column, texture row 0
    int32_t texPitch;
    int64_t t0, tRow;  // 48.16 texture rows
    int n, rows;
    uint8_t* dst;
    int32_t dstPitch;
    uint32_t mask;  // the target's colour bits
};

// The common blocks, written so that whole vectors of texels go at once: a
// texel left out stores back the pixel it would have replaced, so every
// pixel is loaded and stored the same way and the choice is a mask. Built
// for the wider vector units too, picked by the processor at load.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define KZ_D3D_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KZ_D3D_VECTOR_CLONES
#endif

// No exclusions: every texel is stored with the target's non-colour bits cleared.
KZ_D3D_VECTOR_CLONES void CopyBlockPlain32(const BlockRef b) {
    int64_t t = b.t0;
    uint8_t* dst = b.dst;
    const int n = b.n;
    const uint32_t mask = b.mask;
    for (int r = 0; r < b.rows; ++r, t += b.tRow, dst += b.dstPitch) {
        const uint8_t* src = b.texels + static_cast<intptr_t>(t >> kFracBits) * b.texPitch;
        for (int k = 0; k < n; ++k) {
            uint32_t v;
            memcpy(&v, src + 4 * static_cast<size_t>(k), 4);
            v &= mask;
            memcpy(dst + 4 * static_cast<size_t>(k), &v, 4);
        }
    }
}

// Texels whose raw & fieldMask lies in [low, low + span] are left out: they
// leave their pixels as they are. That is the colour key, and the alpha
// test of the texel's own alpha (the alpha field below the threshold).
KZ_D3D_VECTOR_CLONES void CopyBlockExcept32(const BlockRef b, uint32_t fieldMask, uint32_t low, uint32_t span) {
    int64_t t = b.t0;
    uint8_t* dst = b.dst;
    const int n = b.n;
    const uint32_t mask = b.mask;
    for (int r = 0; r < b.rows; ++r, t += b.tRow, dst += b.dstPitch) {
        const uint8_t* src = b.texels + static_cast<intptr_t>(t >> kFracBits) * b.texPitch;
        for (int k = 0; k < n; ++k) {
            uint32_t v, old;
            memcpy(&v, src + 4 * static_cast<size_t>(k), 4);
            memcpy(&old, dst + 4 * static_cast<size_t>(k), 4);
            // keep is all ones for a kept texel and zero for an excluded one, so the store mixes
            // new and old bits without a branch: low 16, span 4 and field 18 give keep 0, and the
            // old pixel is stored back.
            const uint32_t keep = ((v & fieldMask) - low) <= span ? 0u : 0xFFFFFFFFu;
            const uint32_t out = (v & mask & keep) | (old & ~keep);
            memcpy(dst + 4 * static_cast<size_t>(k), &out, 4);
        }
    }
}

// x1r5g5b5 texels onto an r5g6b5 target (the colour-keyed pictures of a
// 16-bit screen), texels as CopyBlockExcept32 leaves them out; with
// fieldMask 0, low 1 and span 0 none is.
KZ_D3D_VECTOR_CLONES void CopyBlock555To565(const BlockRef b, uint16_t fieldMask, uint16_t low, uint16_t span) {
    int64_t t = b.t0;
    uint8_t* dst = b.dst;
    const int n = b.n;
    for (int r = 0; r < b.rows; ++r, t += b.tRow, dst += b.dstPitch) {
        const uint8_t* src = b.texels + static_cast<intptr_t>(t >> kFracBits) * b.texPitch;
        for (int k = 0; k < n; ++k) {
            uint16_t v, old;
            memcpy(&v, src + 2 * static_cast<size_t>(k), 2);
            memcpy(&old, dst + 2 * static_cast<size_t>(k), 2);
            // The cast makes the subtraction wrap within 16 bits, just as the 32-bit version wraps
            // within 32.
            const uint16_t keep = static_cast<uint16_t>((v & fieldMask) - low) <= span ? 0 : 0xFFFF;
            const uint16_t out = static_cast<uint16_t>((Convert555To565(v) & keep) | (old & ~keep));
            memcpy(dst + 2 * static_cast<size_t>(k), &out, 2);
        }
    }
}

template <typename Conv>
void BlockConverted(const RasterState& rs, const TextureSource& tex, int64_t s0, int64_t t0, int64_t tRow, int n,
                    int rows, uint8_t* dst, Conv conv) {
    // Source and target widths come from the two codecs, and conv handles the change of layout.
    if (tex.codec.bytes == 4)
        (rs.codec.bytes == 4 ? BlockAs<uint32_t, uint32_t, Conv>
                             : BlockAs<uint32_t, uint16_t, Conv>)(rs, tex, s0, t0, tRow, n, rows, dst, conv);
    else
        (rs.codec.bytes == 4 ? BlockAs<uint16_t, uint32_t, Conv>
                             : BlockAs<uint16_t, uint16_t, Conv>)(rs, tex, s0, t0, tRow, n, rows, dst, conv);
}

}  // namespace

// Copies a rectangle of texel-for-pixel rows in one call. It returns false and writes nothing when
// s does not step one texel per pixel, t changes along a row, the size is empty, or any row leaves
// the texture.
bool CopyTexelBlock(const RasterState& rs, const AffineCoords& first, int64_t tRow, int n, int rows, uint8_t* dst) {
    const StageSetup& st = rs.stages[0];
    const TextureSource& tex = st.tex;
    if (first.ds != (int64_t{1} << kFracBits) || first.dt != 0 || n <= 0 || rows <= 0) return false;
    const int64_t sLast = first.s0 + (n - 1) * first.ds, tLast = first.t0 + (rows - 1) * tRow;
    const int64_t sLimit = static_cast<int64_t>(tex.width) << kFracBits;
    const int64_t tLimit = static_cast<int64_t>(tex.height) << kFracBits;
    // s only grows along a row, so its two ends need one check each; tRow may have either sign, so
    // the first and last t are each bounded on both sides.
    if (first.s0 < 0 || sLast >= sLimit || first.t0 < 0 || first.t0 >= tLimit || tLast < 0 || tLast >= tLimit)
        return false;
    const bool keyed = tex.hasKey != 0, tested = rs.copyAlphaTest != 0;
    const BlockRef b{tex.pixels + static_cast<intptr_t>(first.s0 >> kFracBits) * tex.codec.bytes,
                     tex.pitch,
                     first.t0,
                     tRow,
                     n,
                     rows,
                     dst,
                     rs.pitch,
                     rs.codec.colourMask};
    if (rs.copyConversion != nullptr) {
        // The 555 to 565 block takes either the key or the alpha test but not both; with both, the
        // converted block applies them through Kept.
        if (rs.copyConversion->from555To565 && !(keyed && tested)) {
            if (keyed)
                CopyBlock555To565(b, static_cast<uint16_t>(tex.keyMask), static_cast<uint16_t>(tex.keyLow),
                                  static_cast<uint16_t>(tex.keyHigh - tex.keyLow));
            else if (tested)
                CopyBlock555To565(b, static_cast<uint16_t>(rs.copyAlphaMask), 0,
                                  static_cast<uint16_t>(rs.copyAlphaBelow));
            else
                CopyBlock555To565(b, 0, 1, 0);
        } else {
            BlockConverted(rs, tex, first.s0, first.t0, tRow, n, rows, dst, Converted{rs.copyConversion});
        }
    } else if (rs.codec.bytes == 4) {
        // CopyBlockExcept32 takes only one range, so the key together with the alpha test goes
        // through the templated block.
        if (tested && keyed) {
            CopyBlock<uint32_t, uint32_t, true, true>(rs, tex, first.s0, first.t0, tRow, n, rows, dst,
                                                      SameFields{rs.codec.colourMask});
        } else if (tested) {
            CopyBlockExcept32(b, rs.copyAlphaMask, 0, rs.copyAlphaBelow);
        } else if (keyed) {
            CopyBlockExcept32(b, tex.keyMask, tex.keyLow, tex.keyHigh - tex.keyLow);
        } else {
            CopyBlockPlain32(b);
        }
    } else {
        // 16-bit targets without a conversion use the templated block with the target's colour
        // mask.
        BlockAs<uint16_t, uint16_t>(rs, tex, first.s0, first.t0, tRow, n, rows, dst, SameFields{rs.codec.colourMask});
    }
    return true;
}

// ShadeChunk's copy path: stage 0's affine coordinates at (x0, y) drive the row copy.
void CopyTexelRow(const RasterState& rs, const PrimitiveSetup& ps, int32_t y, int32_t x0, int n, uint8_t* row) {
    CopyTexelRun(rs, Affine(ps, 0, x0, y), n, row);
}

void CopyTexelRun(const RasterState& rs, const AffineCoords& c, int n, uint8_t* row) {
    const StageSetup& st = rs.stages[0];
    const TextureSource& tex = st.tex;
    const bool wrap = st.wrap != 0;
    // Without a conversion, texels are read and pixels written at the target's width.
    if (rs.copyConversion == nullptr) {
        const SameFields same{rs.codec.colourMask};
        (rs.codec.bytes == 4 ? RowAs<uint32_t, uint32_t, SameFields>
                             : RowAs<uint16_t, uint16_t, SameFields>)(rs, tex, wrap, c, n, row, same);
        return;
    }
    // With a conversion, each of the four source and target width pairs has its own instantiation.
    const Converted conv{rs.copyConversion};
    if (tex.codec.bytes == 4)
        (rs.codec.bytes == 4 ? RowAs<uint32_t, uint32_t, Converted>
                             : RowAs<uint32_t, uint16_t, Converted>)(rs, tex, wrap, c, n, row, conv);
    else
        (rs.codec.bytes == 4 ? RowAs<uint16_t, uint32_t, Converted>
                             : RowAs<uint16_t, uint16_t, Converted>)(rs, tex, wrap, c, n, row, conv);
}

}  // namespace plat
