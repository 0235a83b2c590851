#pragma once
// Texels of one format written as pixels of another, bit for bit as the
// pixel codecs decode and encode them (each colour field widened to 8 bits,
// then cut to the target's width): for the plain texel copy between formats
// whose colour fields differ. The target's alpha takes no part (the copy
// never writes a target with alpha).
#include <cstdint>

#include "platform/d3d/pixel_codec.h"

namespace plat {

struct TexelConversion {
    uint32_t key[2][kCodecKeyWords];  // the texture's and the target's codec keys
    int32_t made;
    // The texture's red, green and blue fields: (raw >> shift) & field.
    uint32_t shift[3], field[3];
    // A field's value -> the target's bits of that channel.
    uint32_t bits[3][256];
    // Five-bit red, green and blue (any alpha bit above) onto r5g6b5: a few
    // shifts give the same bits as the tables.
    int32_t from555To565;
};

// The conversion from `texture` to `target` (both made codecs). Kept per
// thread with the few others in use: valid until the thread asks for
// another pair.
const TexelConversion* FindTexelConversion(const PixelCodec& texture, const PixelCodec& target);

inline uint32_t ConvertTexel(const TexelConversion& c, uint32_t raw) {
    return c.bits[0][(raw >> c.shift[0]) & c.field[0]] | c.bits[1][(raw >> c.shift[1]) & c.field[1]] |
           c.bits[2][(raw >> c.shift[2]) & c.field[2]];
}

// x1r5g5b5 -> r5g6b5: red up one bit, green widened to six bits by its top
// bit repeated below, blue as it is.
inline uint16_t Convert555To565(uint16_t raw) {
    return static_cast<uint16_t>(((raw & 0x7FE0u) << 1) | ((raw >> 4) & 0x20u) | (raw & 0x1Fu));
}

}  // namespace plat
