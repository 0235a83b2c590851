/*
 * Builds and caches, per thread, the tables that turn a texel of one pixel format into the colour
 * bits of another. BuildConversion pushes every possible red, green and blue field value through
 * the texture codec's decode and the target codec's encode. FindTexelConversion keeps up to four
 * format pairs, keyed by both codec keys, checks the most recently used pair first, and builds a
 * new entry when no key matches.
 */
#include "platform/d3d/texel_convert.h"

#include <cstring>

namespace plat {

namespace {

void BuildConversion(const PixelCodec& texture, const PixelCodec& target, TexelConversion* c) {
    for (int i = 0; i < 3; ++i) {
        const int ch = i + 1;  // red, green, blue
        c->shift[i] = texture.shift[ch];
        // A channel the texture lacks gets field 0, so every texel indexes entry 0 of that
        // channel's table.
        c->field[i] = texture.width[ch] == 0 ? 0u : (texture.mask[ch] >> texture.shift[ch]);
        for (uint32_t f = 0; f < 256; ++f) {
            // The field alone through the codecs: the other channels decode
            // to nothing, and the target keeps only its colour fields.
            const uint32_t raw = (f & c->field[i]) << c->shift[i];
            c->bits[i][f] = EncodePixel(target, DecodePixel(texture, raw)) & target.colourMask &
                            (target.mask[ch] != 0 ? target.mask[ch] : 0u);
        }
    }
    c->from555To565 = texture.bytes == 2 && texture.mask[1] == 0x7C00u && texture.mask[2] == 0x03E0u &&
                              texture.mask[3] == 0x001Fu && target.bytes == 2 && target.mask[1] == 0xF800u &&
                              target.mask[2] == 0x07E0u && target.mask[3] == 0x001Fu
                          ? 1
                          : 0;
}

}  // namespace

const TexelConversion* FindTexelConversion(const PixelCodec& texture, const PixelCodec& target) {
    // A frame converts the same few pairs over and over.
    static thread_local TexelConversion known[4];
    static thread_local int count = 0, next = 0, last = 0;
    auto matches = [&](const TexelConversion& k) {
        return memcmp(k.key[0], texture.key, sizeof k.key[0]) == 0 &&
               memcmp(k.key[1], target.key, sizeof k.key[1]) == 0;
    };
    // The last pair found is checked first, because consecutive calls mostly ask for the same
    // pair.
    if (count > 0 && matches(known[last])) return &known[last];
    for (int i = 0; i < count; ++i)
        if (matches(known[i])) {
            last = i;
            return &known[i];
        }
    TexelConversion& k = known[next];
    BuildConversion(texture, target, &k);
    memcpy(k.key[0], texture.key, sizeof k.key[0]);
    memcpy(k.key[1], target.key, sizeof k.key[1]);
    k.made = 1;
    last = next;
    // Entries are replaced in turn, so the fifth new pair overwrites the first, and a pointer
    // returned earlier for that pair then sees the new tables.
    next = (next + 1) % 4;
    if (count < 4) ++count;
    return &k;
}

}  // namespace plat
