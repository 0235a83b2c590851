/*
 * Works texture-stage operations and blend factors on colours held channel by channel in a
 * ChannelBlock: four arrays of kChunkPixels values in 0..255, so n must not exceed kChunkPixels.
 * SplitChannels loads a block from packed ARGB words and FillChannels loads one colour into every
 * pixel. ChannelOp combines one channel of two arguments, BlendChannels mixes a source and a
 * target block by their factors, and JoinChannels packs the result back. ChannelOp and the factor
 * lookup may return an argument, a shared constant table or a scratch array rather than out. A
 * result is therefore read-only and lasts only as long as the array it points into.
 */
#include "platform/d3d/channel_ops.h"

#include <initializer_list>

#include "platform/d3d/d3d.h"

namespace plat {

namespace {

// Any value other than 0 yields the table of 255s; both tables are built once and shared, so
// callers must not write through the pointer.
const uint16_t* Constant(uint16_t value) {
    struct Tables {
        uint16_t zero[kChunkPixels];
        uint16_t full[kChunkPixels];
        Tables() {
            for (int k = 0; k < kChunkPixels; ++k) {
                zero[k] = 0;
                full[k] = 255;
            }
        }
    };
    static const Tables tables;
    return value == 0 ? tables.zero : tables.full;
}

const uint16_t* Inverse(const uint16_t* v, int n, uint16_t* out) {
    for (int k = 0; k < n; ++k) out[k] = static_cast<uint16_t>(255 - v[k]);
    return out;
}

// The weights of a blend factor for channel ch (0 alpha).
const uint16_t* FactorChannel(DWORD factor, bool isSource, int ch, const ChannelBlock& s, const ChannelBlock& d, int n,
                              uint16_t* scratch) {
    switch (factor) {
    case D3DBLEND_ZERO:
        return Constant(0);
    case D3DBLEND_ONE:
        return Constant(255);
    case D3DBLEND_SRCCOLOR:
        return s.c[ch];
    case D3DBLEND_INVSRCCOLOR:
        return Inverse(s.c[ch], n, scratch);
    case D3DBLEND_SRCALPHA:
        return s.c[0];
    case D3DBLEND_INVSRCALPHA:
        return Inverse(s.c[0], n, scratch);
    case D3DBLEND_DESTALPHA:
        return d.c[0];
    case D3DBLEND_INVDESTALPHA:
        return Inverse(d.c[0], n, scratch);
    case D3DBLEND_DESTCOLOR:
        return d.c[ch];
    case D3DBLEND_INVDESTCOLOR:
        return Inverse(d.c[ch], n, scratch);
    // Alpha's weight is 255; each colour's weight is min(source alpha, 255 - target alpha), so
    // source alpha 200 over target alpha 100 gives 155.
    case D3DBLEND_SRCALPHASAT:
        if (ch == 0) return Constant(255);
        for (int k = 0; k < n; ++k) {
            uint16_t inv = static_cast<uint16_t>(255 - d.c[0][k]);
            scratch[k] = s.c[0][k] < inv ? s.c[0][k] : inv;
        }
        return scratch;
    default:
        return Constant(isSource ? 255 : 0);
    }
}

}  // namespace

void SplitChannels(const uint32_t* argb, int n, ChannelBlock* out) {
    for (int k = 0; k < n; ++k) {
        uint32_t v = argb[k];
        out->c[0][k] = static_cast<uint16_t>(v >> 24);
        out->c[1][k] = static_cast<uint16_t>((v >> 16) & 0xFFu);
        out->c[2][k] = static_cast<uint16_t>((v >> 8) & 0xFFu);
        out->c[3][k] = static_cast<uint16_t>(v & 0xFFu);
    }
}

void JoinChannels(const ChannelBlock& in, int n, uint32_t* argb) {
    for (int k = 0; k < n; ++k)
        argb[k] = static_cast<uint32_t>(in.c[0][k]) << 24 | static_cast<uint32_t>(in.c[1][k]) << 16 |
                  static_cast<uint32_t>(in.c[2][k]) << 8 | in.c[3][k];
}

void FillChannels(uint32_t argb, int n, ChannelBlock* out) {
    for (int i = 0; i < 4; ++i) {
        uint16_t v = static_cast<uint16_t>((argb >> (24 - 8 * i)) & 0xFFu);
        for (int k = 0; k < n; ++k) out->c[i][k] = v;
    }
}

const uint16_t* ChannelOp(DWORD op, const uint16_t* a, const uint16_t* b, int n, uint16_t* out) {
    switch (op) {
    case D3DTOP_SELECTARG2:
        return b;
    case D3DTOP_MODULATE:
        // round(a * b / 255): the product plus a half, plus its high
        // byte, shifted down, is exact for every pair of bytes.
        for (int k = 0; k < n; ++k) {
            // For 255 x 128, t is 32768 and (32768 + 128) >> 8 is 128, which is 32640 / 255
            // rounded.
            uint32_t t = static_cast<uint32_t>(a[k]) * b[k] + 128;
            out[k] = static_cast<uint16_t>((t + (t >> 8)) >> 8);
        }
        return out;
    case D3DTOP_MODULATE2X:
    case D3DTOP_MODULATE4X: {
        uint32_t times = op == D3DTOP_MODULATE2X ? 2 : 4;
        for (int k = 0; k < n; ++k) {
            // Rounded, then capped: 200 x 200 x 2 gives (80000 + 127) / 255 = 314, which is stored
            // as 255.
            uint32_t v = (static_cast<uint32_t>(a[k]) * b[k] * times + 127) / 255;
            out[k] = static_cast<uint16_t>(v > 255 ? 255 : v);
        }
        return out;
    }
    case D3DTOP_ADD:
        for (int k = 0; k < n; ++k) {
            uint32_t v = static_cast<uint32_t>(a[k]) + b[k];
            out[k] = static_cast<uint16_t>(v > 255 ? 255 : v);
        }
        return out;
    case D3DTOP_SUBTRACT:
        for (int k = 0; k < n; ++k) out[k] = static_cast<uint16_t>(a[k] > b[k] ? a[k] - b[k] : 0);
        return out;
    // This branch also covers SELECTARG1, and out is left untouched.
    default:
        return a;
    }
}

// True for factors whose weights are the same for the red, green and blue
// channels.
bool SameForColours(DWORD factor) {
    return factor != D3DBLEND_SRCCOLOR && factor != D3DBLEND_INVSRCCOLOR && factor != D3DBLEND_DESTCOLOR &&
           factor != D3DBLEND_INVDESTCOLOR;
}

void BlendChannels(DWORD srcFactor, DWORD dstFactor, const ChannelBlock& src, const ChannelBlock& dst, int n,
                   ChannelBlock* out) {
    uint16_t scratchS[kChunkPixels], scratchD[kChunkPixels];
    const uint16_t* fs = nullptr;
    const uint16_t* fd = nullptr;
    // Red, green, blue, then alpha.
    for (int ch : {1, 2, 3, 0}) {
        // A factor with one weight for all colours is worked out on red and reused for green and
        // blue. Alpha always gets its own weights, because SRCALPHASAT and the colour factors give
        // different ones there. A recomputation overwrites the scratch array only after the
        // previous channel is done with it.
        if (ch == 0 || fs == nullptr || !SameForColours(srcFactor))
            fs = FactorChannel(srcFactor, true, ch, src, dst, n, scratchS);
        if (ch == 0 || fd == nullptr || !SameForColours(dstFactor))
            fd = FactorChannel(dstFactor, false, ch, src, dst, n, scratchD);
        const uint16_t* s = src.c[ch];
        const uint16_t* d = dst.c[ch];
        uint16_t* o = out->c[ch];
        for (int k = 0; k < n; ++k) {
            // Source 200 weighted 128 plus target 100 weighted 127 gives (25600 + 12700 + 127) /
            // 255 = 150.
            uint32_t v = (static_cast<uint32_t>(s[k]) * fs[k] + static_cast<uint32_t>(d[k]) * fd[k] + 127) / 255;
            o[k] = static_cast<uint16_t>(v > 255 ? 255 : v);
        }
    }
}

}  // namespace plat
