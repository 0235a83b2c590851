/*
 * Computes the expected pixel of a vertex-colour triangle kernel in 64-bit arithmetic.
 * RefTextureSource supplies the source colour and possibly a texel alpha. Each channel is scaled
 * by its vertex factor k, then combined per blend mode using the alpha factor v, the blend graph
 * weight and the texel alpha. Each result keeps only its channel's low bits before packing, and
 * modes 2 and 3 finish through the packed add and subtract references.
 */
#include "tests/graphics/triangle3d/reference_gouraud.h"

uint32_t RefGouraudPixel(const RefPixelInput& in, uint32_t dst, const int64_t k[3], int64_t v) {
    const bool is32 = in.Is32;
    const int mode = in.Mode;
    // A mode outside 0..4 leaves the destination unchanged.
    if (mode < 0 || mode > 4) return dst;
    uint32_t src = 0;
    int64_t a = 0;
    bool useA = false;
    // When no source is reported, the destination is returned as it was.
    if (!RefTextureSource(in, &src, &a, &useA)) return dst;
    const int n = (in.Graph ? 1 : 0) + (useA ? 1 : 0);
    // n counts the 8-bit weights present and F is their product, each weight adding 8 bits to the
    // divisor. For example, graph weight 128 with alpha 255 gives n = 2 and F = 32640, divided by
    // 2^16.
    const int64_t F = (in.Graph ? in.GraphWeight : 1) * (useA ? a : 1);
    int64_t c[3], d[3], width[3];
    if (is32) {
        for (int ch = 0; ch < 3; ++ch) {
            c[ch] = (src >> (8 * ch)) & 255;
            d[ch] = (dst >> (8 * ch)) & 255;
            width[ch] = 8;
        }
    } else {
        c[0] = src & 31, c[1] = (src >> 5) & 63, c[2] = (src >> 11) & 31;
        d[0] = dst & 31, d[1] = (dst >> 5) & 63, d[2] = (dst >> 11) & 31;
        width[0] = 5, width[1] = 6, width[2] = 5;
    }
    int64_t out[3];
    for (int ch = 0; ch < 3; ++ch) {
        // The source is scaled by its vertex factor: c = 255 gives 255 with k = 256, and 127 with
        // k = 128.
        const int64_t t = RefFloorDiv(c[ch] * k[ch], 256);
        const int64_t w = width[ch];
        const int64_t p2w = int64_t{1} << w;
        int64_t r = 0;
        switch (mode) {
        case 0:
            r = n == 0 ? t
                       : (n == 1 ? d[ch] + RefFloorDiv((t - d[ch]) * F, 1 << 8)
                                 : d[ch] + RefFloorDiv((t - d[ch]) * F, 1 << 16));
            break;
        case 1:
            r = n == 0   ? d[ch] + RefFloorDiv((t - d[ch]) * v, 1 << 8)
                : n == 1 ? d[ch] + RefFloorDiv((t - d[ch]) * v * F, 1 << 16)
                         : d[ch] + RefFloorDiv((t - d[ch]) * v * F, 1 << 24);
            break;
        case 2:
        case 3:
            r = n == 0   ? RefFloorDiv(c[ch] * k[ch] * v, 1 << 16)
                : n == 1 ? RefFloorDiv(c[ch] * k[ch] * F * v, 1 << 24)
                         : RefFloorDiv(t * F * v, 1 << 24);
            break;
        case 4:
            // The destination joins the product, so the divisor grows by the channel width. For
            // 32-bit with n = 0, c = 255, k = 256 and d = 128: floor(255 * 256 * 128 / 2^16) =
            // 127.
            r = n == 0   ? RefFloorDiv(c[ch] * k[ch] * d[ch], int64_t{1} << (8 + w))
                : n == 1 ? RefFloorDiv(c[ch] * k[ch] * F * d[ch], int64_t{1} << (16 + w))
                         : RefFloorDiv(t * F * d[ch], int64_t{1} << (16 + w));
            break;
        }
        // Low bits of the channel (a non-negative remainder).
        out[ch] = ((r % p2w) + p2w) % p2w;
    }
    uint32_t packed;
    if (is32) {
        packed = static_cast<uint32_t>(out[0] | (out[1] << 8) | (out[2] << 16));
        if (mode == 2) return RefPackedAdd32(packed, dst);
        if (mode == 3) return RefPackedSub32(packed, dst);
        // Modes 0, 1 and 4 keep the destination's byte 3.
        return (dst & 0xFF000000u) | packed;
    }
    packed = static_cast<uint32_t>(out[0] | (out[1] << 5) | (out[2] << 11));
    if (mode == 2) return RefPackedAdd16(packed, dst);
    if (mode == 3) return RefPackedSub16(packed, dst);
    return packed;
}
