#pragma once
// A direct-colour pixel format split into its alpha, red, green and blue
// fields, for reading texels and target pixels as 8-bit channels (widened by
// repeating their high bits; alpha 255 where the format has none) and for
// writing them back by truncation.
#include <cstdint>

#include "platform/ddraw/ddraw_types.h"

namespace plat {

struct PixelCodec {
    uint32_t mask[4];         // alpha, red, green, blue
    uint8_t shift[4];         // lowest bit of each field
    uint8_t width[4];         // bits of each field, 0..8 (wider fields keep their top 8)
    const uint8_t* widen[4];  // field value -> 8 bits, one table per width
    int32_t bytes;            // 2 or 4
    int32_t hasAlpha;
    uint32_t colourMask;  // the bits of the red, green and blue fields
    int32_t argb8888;     // 32-bit, red 0xFF0000, green 0xFF00, blue 0xFF (alpha 0xFF000000 or none)
    // What of the format decides the codec (CodecKey), when made (made 1).
    uint32_t key[6];
    int32_t made;
};

constexpr int kCodecKeyWords = 6;

// The fields of a format that decide its codec.
inline void CodecKey(const DDPIXELFORMAT& format, uint32_t key[kCodecKeyWords]) {
    key[0] = format.dwFlags & DDPF_ALPHAPIXELS;
    key[1] = format.dwRGBBitCount;
    key[2] = format.dwRBitMask;
    key[3] = format.dwGBitMask;
    key[4] = format.dwBBitMask;
    key[5] = format.dwRGBAlphaBitMask;
}

PixelCodec MakePixelCodec(const DDPIXELFORMAT& format);
// Makes *codec the codec of `format`, unless it is that already.
void UpdatePixelCodec(const DDPIXELFORMAT& format, PixelCodec* codec);

// 0xAARRGGBB of a raw pixel.
inline uint32_t DecodePixel(const PixelCodec& c, uint32_t raw) {
    if (c.argb8888) return c.hasAlpha ? raw : raw | 0xFF000000u;
    uint32_t out = c.hasAlpha ? 0 : 0xFF000000u;
    for (int i = 0; i < 4; ++i) {
        if (c.width[i] == 0) continue;
        uint32_t field = (raw & c.mask[i]) >> c.shift[i];
        out |= static_cast<uint32_t>(c.widen[i][field & 0xFFu]) << (24 - 8 * i);
    }
    return out;
}

// The raw pixel of 0xAARRGGBB: each channel cut to its field's width.
inline uint32_t EncodePixel(const PixelCodec& c, uint32_t argb) {
    if (c.argb8888) return c.hasAlpha ? argb : argb & 0x00FFFFFFu;
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i) {
        if (c.width[i] == 0) continue;
        uint32_t channel = (argb >> (24 - 8 * i)) & 0xFFu;
        out |= ((channel >> (8 - c.width[i])) << c.shift[i]) & c.mask[i];
    }
    return out;
}

inline uint32_t LoadRaw(const uint8_t* p, int32_t bytes) {
    if (bytes == 4)
        return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
               static_cast<uint32_t>(p[3]) << 24;
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
}

inline void StoreRaw(uint8_t* p, int32_t bytes, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    if (bytes == 4) {
        p[2] = static_cast<uint8_t>(v >> 16);
        p[3] = static_cast<uint8_t>(v >> 24);
    }
}

}  // namespace plat
