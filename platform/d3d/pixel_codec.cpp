/*
 * Builds PixelCodec values out of DDPIXELFORMAT bit masks. Each of the four masks is reduced to a
 * shift, a width of at most 8 and a pointer into a widening table; the alpha mask counts only when
 * DDPF_ALPHAPIXELS is set. The tables are built once, on first use, and all codecs share them.
 * MakePixelCodec keeps the last four codecs it built on each thread, matched by CodecKey.
 * UpdatePixelCodec lets a caller that holds a codec skip even that lookup while the format stays
 * the same.
 */
#include "platform/d3d/pixel_codec.h"

#include <cstring>

namespace plat {

namespace {

// kWiden[w][v]: a w-bit value v repeated downwards to fill 8 bits.
struct WidenTables {
    // Indexed by width 0..8, then by value. Only the low `w` bits of the value are used, so every
    // row has 256 entries and any byte can index it.
    uint8_t table[9][256];
    WidenTables() {
        for (int w = 0; w <= 8; ++w)
            for (int v = 0; v < 256; ++v) {
                // A missing field widens to 0.
                if (w == 0) {
                    table[w][v] = 0;
                    continue;
                }
                uint32_t field = static_cast<uint32_t>(v) & ((1u << w) - 1u);
                uint32_t out = 0;
                int filled = 0;
                // Appends copies of the field until at least 8 bits are filled, then keeps the top
                // 8. For w=5 and v=22 (10110), two copies give 1011010110, and shifting right by 2
                // leaves 10110101 = 181.
                while (filled < 8) {
                    out = (out << w) | field;
                    filled += w;
                }
                table[w][v] = static_cast<uint8_t>(out >> (filled - 8));
            }
    }
};

const WidenTables& Tables() {
    static const WidenTables tables;
    return tables;
}

}  // namespace

namespace {

// Field order is alpha, red, green, blue, matching the comments on PixelCodec.
PixelCodec BuildPixelCodec(const DDPIXELFORMAT& format) {
    PixelCodec c = {};
    const uint32_t masks[4] = {(format.dwFlags & DDPF_ALPHAPIXELS) ? format.dwRGBAlphaBitMask : 0u, format.dwRBitMask,
                               format.dwGBitMask, format.dwBBitMask};
    for (int i = 0; i < 4; ++i) {
        uint32_t m = masks[i];
        int shift = 0, width = 0;
        // Finds the lowest set bit, then counts the run of ones above it. The `m != 0` test keeps
        // the first loop from running forever.
        if (m != 0) {
            while (((m >> shift) & 1u) == 0) ++shift;
            while (shift + width < 32 && ((m >> (shift + width)) & 1u) != 0) ++width;
        }
        // A field wider than 8 bits is read and written through its top 8.
        if (width > 8) {
            // A 10-bit mask 0x3FF starts as shift 0, width 10, and ends as shift 2, width 8.
            shift += width - 8;
            width = 8;
        }
        c.shift[i] = static_cast<uint8_t>(shift);
        c.width[i] = static_cast<uint8_t>(width);
        c.mask[i] = width == 0 ? 0u : ((width == 32 ? 0xFFFFFFFFu : ((1u << width) - 1u)) << shift);
        c.widen[i] = Tables().table[width];
    }
    // The byte size comes from the bit count alone, so a 16-bit format gives 2 and a 32-bit format
    // gives 4.
    c.bytes = static_cast<int32_t>(format.dwRGBBitCount / 8);
    c.hasAlpha = c.width[0] != 0 ? 1 : 0;
    c.colourMask = c.mask[1] | c.mask[2] | c.mask[3];
    c.argb8888 = c.bytes == 4 && c.mask[1] == 0xFF0000u && c.mask[2] == 0xFF00u && c.mask[3] == 0xFFu &&
                         (c.mask[0] == 0 || c.mask[0] == 0xFF000000u)
                     ? 1
                     : 0;
    return c;
}

}  // namespace

PixelCodec MakePixelCodec(const DDPIXELFORMAT& format) {
    // Every draw asks for the codecs of its target and textures: the few
    // formats in use are kept, per thread, with what identifies them.
    static thread_local PixelCodec known[4];
    // `next` replaces the oldest entry once all four are used, while `count` stops growing at 4.
    static thread_local int count = 0, next = 0;
    uint32_t key[kCodecKeyWords];
    CodecKey(format, key);
    for (int i = 0; i < count; ++i)
        if (memcmp(known[i].key, key, sizeof key) == 0) return known[i];
    PixelCodec& k = known[next];
    k = BuildPixelCodec(format);
    memcpy(k.key, key, sizeof key);
    k.made = 1;
    next = (next + 1) % 4;
    if (count < 4) ++count;
    // Returns a copy, so a later replacement in the cache does not change what the caller holds.
    return k;
}

void UpdatePixelCodec(const DDPIXELFORMAT& format, PixelCodec* codec) {
    uint32_t key[kCodecKeyWords];
    CodecKey(format, key);
    // The `made` flag keeps a zero-filled codec from matching a format whose key is also all
    // zeros.
    if (codec->made && memcmp(codec->key, key, sizeof key) == 0) return;
    *codec = MakePixelCodec(format);
}

}  // namespace plat
