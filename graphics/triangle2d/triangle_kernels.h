#pragma once
// Per-pixel kernels shared by the 2D and 3D software triangle engines: one
// source colour (texel, palette entry or fill colour) combined with one
// destination pixel under the blend mode and its modifiers. Every choice that
// does not depend on the pixel is a template argument, so each combination is
// its own straight-line code; the triangle is resolved to one of them before
// its first pixel. The arithmetic is exact and must stay bit for bit as it is:
// the odd low bits of the packed add and subtract are part of the result.
// No processor vector extensions.
#include <cstdint>

#include "graphics/blend/blend_kernels.h"
#include "graphics/blend/pixel_access.h"

namespace tri {

enum SourceKind : int { SourceRgb = 0, SourcePalette = 1, SourceFill = 2 };

// What a kernel needs besides the pixel: the table rows chosen once per
// triangle and the source's key and palette.
struct KernelContext {
    const int32_t* ParamMulRow;   // BlendMulTable[BlendParam]
    const int32_t* ParamDiffRow;  // BlendDiffTable[BlendParam] at its zero column
    const int32_t* BrightRowR;    // BlendMulTable rows of the DrawBright bytes
    const int32_t* BrightRowG;
    const int32_t* BrightRowB;
    const uint8_t* GraphAlpha;  // BlendGraphAlphaTable
    const uint8_t* Palette;     // 256 entries in the destination's format
    uint32_t Param;             // BlendParam, 0..255
    uint32_t Key;               // the texture's TransColor
    uint32_t Fill;              // prepared fill colour (already brightened)
};

using blend_ops::Load16;
using blend_ops::Load32;
using blend_ops::Store16;
using blend_ops::Store32;

// Packed add of a scaled source s (byte 3 zero) to d. Blue saturates exactly;
// green and red add their upper seven bits and OR their lowest bits; byte 3 of
// the result is the carry out of red. The blit's kernels, unchanged.
inline uint32_t PackedAdd32(uint32_t s, uint32_t d) {
    return AddKernel32(s, d);
}
inline uint32_t PackedAdd16(uint32_t s, uint32_t d) {
    return AddKernel16(s, d);
}
inline uint32_t PackedSub16(uint32_t s, uint32_t d) {
    return SubKernel16(s, d);
}
// Packed subtract: a channel that borrows becomes 0; byte 3 becomes 0. Unlike
// the blit's SubKernel32 it keeps the source's byte 3 in the subtraction, where
// it would take red's no-borrow bit; the sources here have byte 3 clear.
inline uint32_t PackedSub32(uint32_t s, uint32_t d) {
    const uint32_t x = (d | 0x01010100u) - (s & 0xFEFEFEFFu);
    const uint32_t b = x & 0x01010100u;
    return (b - (b >> 8)) & x;
}

// Channel widths in bits: index 0 blue, 1 green, 2 red.
template <bool Is32>
constexpr int ChannelWidth(int ch) {
    return Is32 ? 8 : (ch == 1 ? 6 : 5);
}
template <bool Is32>
inline uint32_t GetChannel(uint32_t pixel, int ch) {
    if constexpr (Is32) {
        return (pixel >> (8 * ch)) & 0xFFu;
    } else {
        return ch == 0 ? (pixel & 31u) : (ch == 1 ? ((pixel >> 5) & 63u) : ((pixel >> 11) & 31u));
    }
}
template <bool Is32>
inline uint32_t PackChannels(uint32_t b, uint32_t g, uint32_t r) {
    if constexpr (Is32) {
        return (r << 16) | (g << 8) | b;
    } else {
        return (r << 11) | (g << 5) | b;
    }
}

// Writes blue, green and red; a 32-bit destination keeps its byte 3. This and
// ReadTexel are always inlined so the pixel loops compile as one piece.
template <bool Is32>
[[gnu::always_inline]] inline void StoreChannels(uint8_t* dst, uint32_t b, uint32_t g, uint32_t r) {
    if constexpr (Is32) {
        dst[0] = static_cast<uint8_t>(b);
        dst[1] = static_cast<uint8_t>(g);
        dst[2] = static_cast<uint8_t>(r);
    } else {
        Store16(dst, PackChannels<false>(b, g, r));
    }
}

// Reads a texture source: the texel itself or, for a palette texture, the
// entry its index byte selects; with Alpha also the alpha byte, and useA tells
// whether it takes part as a factor. False when the pixel is skipped: the key
// matched, or under Trans a zero alpha (except in mode 4).
template <bool Is32, int Mode, bool Palette, bool Alpha, bool Trans>
[[gnu::always_inline]] inline bool ReadTexel(const uint8_t* texel, const uint8_t* palette, uint32_t key, uint32_t* src,
                                             uint32_t* a, bool* useA) {
    if constexpr (Palette) {
        const uint32_t index = texel[0];
        if constexpr (Trans) {
            if (index == key) return false;
        }
        *src = Is32 ? Load32(palette + 4 * index) : Load16(palette + 2 * index);
    } else {
        *src = Is32 ? Load32(texel) : Load16(texel);
        if constexpr (Alpha) {
            *a = Is32 ? (*src >> 24) : texel[2];
            if constexpr (Trans) {
                if (*a == 0 && Mode != 4) return false;
                *useA = *a != 255;
            } else {
                *useA = true;
            }
        } else if constexpr (Trans) {
            if (*src == key) return false;
        }
    }
    return true;
}

// The flat kernel (no vertex colours). Mode is the blend mode after the
// parameter rules (BlendAlpha at 255 arrives as BlendNone). Graph, Bright,
// Alpha and Trans are the loop switches; Alpha only for RGB sources, Graph and
// Bright never for the fill colour (it is brightened once beforehand).
// texel: the texel bytes (RGB), the index byte (palette); ignored for fill.
template <bool Is32, int Mode, int Source, bool Graph, bool Bright, bool Alpha, bool Trans>
inline void FlatPixel(const KernelContext& k, uint8_t* dst, const uint8_t* texel, const uint8_t* graphByte) {
    uint32_t src;
    uint32_t a = 0;
    bool useA = false;
    if constexpr (Source == SourceFill) {
        src = k.Fill;
    } else if (!ReadTexel<Is32, Mode, Source == SourcePalette, Alpha, Trans>(texel, k.Palette, k.Key, &src, &a,
                                                                             &useA)) {
        return;
    }

    const uint32_t d = Is32 ? Load32(dst) : Load16(dst);
    const uint32_t g = Graph ? k.GraphAlpha[*graphByte] : 1u;
    // F and n: the active factors among g and a.
    const int n = (Graph ? 1 : 0) + (useA ? 1 : 0);
    const int64_t f = static_cast<int64_t>(g) * (useA ? a : 1u);

    uint32_t raw[3], c[3], dc[3];
    for (int ch = 0; ch < 3; ++ch) {
        raw[ch] = GetChannel<Is32>(src, ch);
        dc[ch] = GetChannel<Is32>(d, ch);
        c[ch] = raw[ch];
    }
    if constexpr (Bright) {
        c[0] = static_cast<uint32_t>(k.BrightRowB[raw[0]]);
        c[1] = static_cast<uint32_t>(k.BrightRowG[raw[1]]);
        c[2] = static_cast<uint32_t>(k.BrightRowR[raw[2]]);
    }

    if constexpr (Mode == 0) {
        if (n == 0) {
            if constexpr (Bright) {
                StoreChannels<Is32>(dst, c[0], c[1], c[2]);
            } else if constexpr (Is32) {
                Store32(dst, src);
            } else {
                Store16(dst, src);
            }
            return;
        }
        uint32_t out[3];
        for (int ch = 0; ch < 3; ++ch) {
            const int64_t diff = static_cast<int64_t>(c[ch]) - static_cast<int64_t>(dc[ch]);
            out[ch] = static_cast<uint32_t>(static_cast<int64_t>(dc[ch]) + ((diff * f) >> (8 * n)));
        }
        StoreChannels<Is32>(dst, out[0], out[1], out[2]);
    } else if constexpr (Mode == 1) {
        uint32_t out[3];
        for (int ch = 0; ch < 3; ++ch) {
            const int64_t diff = static_cast<int64_t>(c[ch]) - static_cast<int64_t>(dc[ch]);
            int64_t v;
            if (n == 0) {
                if constexpr (Is32) {
                    v = static_cast<int64_t>(dc[ch]) + ((diff * k.Param) >> 8);
                } else {
                    v = static_cast<int64_t>(dc[ch]) + k.ParamDiffRow[diff];
                }
            } else {
                v = static_cast<int64_t>(dc[ch]) + ((diff * k.Param * f) >> (8 * (n + 1)));
            }
            out[ch] = static_cast<uint32_t>(v);
        }
        StoreChannels<Is32>(dst, out[0], out[1], out[2]);
    } else if constexpr (Mode == 2 || Mode == 3) {
        uint32_t s[3];
        if (!Is32 && Bright && !Graph && useA) {
            // 16-bit with an alpha factor alone: brightness after the alpha scaling.
            s[0] = static_cast<uint32_t>(k.ParamMulRow[k.BrightRowB[(raw[0] * a) >> 8]]);
            s[1] = static_cast<uint32_t>(k.ParamMulRow[k.BrightRowG[(raw[1] * a) >> 8]]);
            s[2] = static_cast<uint32_t>(k.ParamMulRow[k.BrightRowR[(raw[2] * a) >> 8]]);
        } else {
            for (int ch = 0; ch < 3; ++ch) {
                if (n == 0) {
                    s[ch] = static_cast<uint32_t>(k.ParamMulRow[c[ch]]);
                } else if constexpr (Is32) {
                    s[ch] = static_cast<uint32_t>((static_cast<int64_t>(c[ch]) * f * k.Param) >> (8 * (n + 1)));
                } else {
                    s[ch] = static_cast<uint32_t>(k.ParamMulRow[(static_cast<int64_t>(c[ch]) * f) >> (8 * n)]);
                }
            }
        }
        const uint32_t sp = PackChannels<Is32>(s[0], s[1], s[2]);
        if constexpr (Is32) {
            Store32(dst, Mode == 2 ? PackedAdd32(sp, d) : PackedSub32(sp, d));
        } else {
            Store16(dst, Mode == 2 ? PackedAdd16(sp, d) : PackedSub16(sp, d));
        }
    } else if constexpr (Mode == 4) {
        uint32_t out[3];
        for (int ch = 0; ch < 3; ++ch) {
            const int shift = Is32 ? 8 * (n + 1) : 8 * n + ChannelWidth<Is32>(ch);
            out[ch] = static_cast<uint32_t>((static_cast<int64_t>(c[ch]) * dc[ch] * f) >> shift);
        }
        StoreChannels<Is32>(dst, out[0], out[1], out[2]);
    }
}

}  // namespace tri
