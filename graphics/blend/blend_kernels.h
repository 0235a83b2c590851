#pragma once
// The pixel kernels and modifiers of the five blend modes, shared by the blit,
// the stretched blit, the fill, the line and the triangle engines. Every kernel
// is exact integer arithmetic; the odd low-bit rules of the packed add and
// subtract are part of the result and must not be "fixed".
//
// 32-bit pixels (MemImgXRGB8888): byte 0 blue, 1 green, 2 red, 3 carried along
// (the alpha of an alpha source). 16-bit pixels (MemImgRGB565): red bits 11-15,
// green 5-10, blue 0-4; 16-bit kernels take and give the colour word in the low
// 16 bits of a uint32_t.
#include <cstdint>

#include "graphics/blend/blend_tables.h"

// ---- channel access ------------------------------------------------------

inline uint32_t Blue32(uint32_t p) {
    return p & 0xFF;
}
inline uint32_t Green32(uint32_t p) {
    return (p >> 8) & 0xFF;
}
inline uint32_t Red32(uint32_t p) {
    return (p >> 16) & 0xFF;
}
inline uint32_t Pack32(uint32_t r, uint32_t g, uint32_t b) {
    return (r << 16) | (g << 8) | b;
}

inline uint32_t Red565(uint32_t w) {
    return (w >> 11) & 31;
}
inline uint32_t Green565(uint32_t w) {
    return (w >> 5) & 63;
}
inline uint32_t Blue565(uint32_t w) {
    return w & 31;
}
inline uint32_t Pack565(uint32_t r, uint32_t g, uint32_t b) {
    return (r << 11) | (g << 5) | b;
}

// ---- modifiers -----------------------------------------------------------

// Brightness is on unless the low 24 bits of DrawBright are 0xFFFFFF.
inline bool BrightIsOn(uint32_t drawBright) {
    return (drawBright & 0xFFFFFF) != 0xFFFFFF;
}

// The three BlendMulTable rows of a brightness value 0x00RRGGBB.
struct BrightRows {
    const int32_t* R;
    const int32_t* G;
    const int32_t* B;
};
inline BrightRows MakeBrightRows(uint32_t drawBright) {
    return BrightRows{BlendMulTable[(drawBright >> 16) & 0xFF], BlendMulTable[(drawBright >> 8) & 0xFF],
                      BlendMulTable[drawBright & 0xFF]};
}

// BrightModulation: s'_c = BlendMulTable[bright_c][s_c]. The 32-bit form gives
// the three channels with byte 3 zero; the 16-bit form looks the 5- and 6-bit
// values up as they are.
inline uint32_t BrightModulation32(const BrightRows& b, uint32_t s) {
    return Pack32(static_cast<uint32_t>(b.R[Red32(s)]), static_cast<uint32_t>(b.G[Green32(s)]),
                  static_cast<uint32_t>(b.B[Blue32(s)]));
}
inline uint32_t BrightModulation16(const BrightRows& b, uint32_t s) {
    return Pack565(static_cast<uint32_t>(b.R[Red565(s)]), static_cast<uint32_t>(b.G[Green565(s)]),
                   static_cast<uint32_t>(b.B[Blue565(s)]));
}

// GraphAlphaWeight: the weight g of a blend-graph byte.
inline uint32_t GraphAlphaWeight(uint8_t graphByte) {
    return BlendGraphAlphaTable[graphByte];
}
// SourceAlphaWeight: the alpha byte a of an alpha source pixel (byte 3 of a
// 32-bit pixel, byte 2 of the 4-byte 565 pixel).
inline uint32_t SourceAlphaWeight32(uint32_t pixel) {
    return pixel >> 24;
}
inline uint32_t SourceAlphaWeight565(uint32_t pixel) {
    return (pixel >> 16) & 0xFF;
}

// AlphaShortcuts (transparency switch on, alpha source): what to do with a
// pixel of alpha a.
enum AlphaShortcut : int32_t {
    AlphaSkip = 0,      // a = 0: leave the destination as it is
    AlphaOpaque = 1,    // a = 255: draw without the factor a
    AlphaWeighted = 2,  // anything else: draw with the factor a
};
inline AlphaShortcut AlphaShortcuts(uint32_t a) {
    return a == 0 ? AlphaSkip : (a == 255 ? AlphaOpaque : AlphaWeighted);
}

// ColorKeySkip (transparency switch on, source without alpha): 565 compares
// the 16-bit word, X8888 the whole 32-bit word (byte 3 included), a palette
// source the index byte.
inline bool ColorKeySkip(uint32_t sourceValue, uint32_t transColor) {
    return sourceValue == transColor;
}

// ---- weighted channel arithmetic ----------------------------------------

// One channel of LerpKernel: ((s - d) * W + (d << S)) >> S with an arithmetic
// shift. W is the product of up to three 8-bit factors and S = 8 per factor;
// three factors exceed 32 bits, so S = 24 computes in 64 bits.
template <int S>
inline uint32_t LerpChannel(uint32_t s, uint32_t d, uint32_t w) {
    if constexpr (S >= 24) {
        const int64_t v = (static_cast<int64_t>(s) - static_cast<int64_t>(d)) * static_cast<int64_t>(w) +
                          (static_cast<int64_t>(d) << S);
        return static_cast<uint32_t>(v >> S);
    } else {
        const int32_t v = (static_cast<int32_t>(s) - static_cast<int32_t>(d)) * static_cast<int32_t>(w) +
                          (static_cast<int32_t>(d) << S);
        return static_cast<uint32_t>(v >> S);
    }
}

// One channel of MulKernel: (s * W * d) >> (width + S). s * W * d stays below
// 2^32 (at most 255^4), so unsigned 32-bit arithmetic is exact.
template <int S>
inline uint32_t MulChannel(uint32_t s, uint32_t w, uint32_t d, int width) {
    return (s * w * d) >> (width + S);
}

// ---- kernels -------------------------------------------------------------

// LerpKernel: per channel d_c <- ((s_c - d_c) * W + (d_c << S)) >> S. Byte 3 of
// a 32-bit destination is kept.
template <int S>
inline uint32_t LerpKernel32(uint32_t s, uint32_t d, uint32_t w) {
    return (d & 0xFF000000u) | Pack32(LerpChannel<S>(Red32(s), Red32(d), w), LerpChannel<S>(Green32(s), Green32(d), w),
                                      LerpChannel<S>(Blue32(s), Blue32(d), w));
}
template <int S>
inline uint32_t LerpKernel16(uint32_t s, uint32_t d, uint32_t w) {
    return Pack565(LerpChannel<S>(Red565(s), Red565(d), w), LerpChannel<S>(Green565(s), Green565(d), w),
                   LerpChannel<S>(Blue565(s), Blue565(d), w));
}

// Lerp6Kernel16: plane is BlendAlpha6Table[P >> 2].
inline uint32_t Lerp6Kernel16(const uint8_t (*plane)[64], uint32_t s, uint32_t d) {
    return Pack565(plane[Red565(s)][Red565(d)], plane[Green565(s)][Green565(d)], plane[Blue565(s)][Blue565(d)]);
}

// DiffLerpKernel16: d_c + BlendDiffTable[P][s_c - d_c]; diffRow is the row's
// zero column (BlendDiffRow).
inline uint32_t DiffLerpKernel16(const int32_t* diffRow, uint32_t s, uint32_t d) {
    const int32_t dr = static_cast<int32_t>(Red565(d)), dg = static_cast<int32_t>(Green565(d)),
                  db = static_cast<int32_t>(Blue565(d));
    const int32_t r = dr + diffRow[static_cast<int32_t>(Red565(s)) - dr];
    const int32_t g = dg + diffRow[static_cast<int32_t>(Green565(s)) - dg];
    const int32_t b = db + diffRow[static_cast<int32_t>(Blue565(s)) - db];
    return Pack565(static_cast<uint32_t>(r), static_cast<uint32_t>(g), static_cast<uint32_t>(b));
}

// HalfKernel32 (P = 128): byte 3 becomes 0. The MMX form gives the same bits.
inline uint32_t HalfKernel32(uint32_t s, uint32_t d) {
    return ((s >> 1) & 0x007F7F7F) + ((d >> 1) & 0x007F7F7F);
}
// HalfKernel16, single pixel and a pair packed in one word (first pixel low).
inline uint32_t HalfKernel16(uint32_t s, uint32_t d) {
    return ((s >> 1) & 0x7BEF) + ((d >> 1) & 0x7BEF);
}
inline uint32_t HalfKernel16Pair(uint32_t s, uint32_t d) {
    return ((s >> 1) & 0x7BEF7BEFu) + ((d >> 1) & 0x7BEF7BEFu);
}

// ScaleSource, the source of BlendAdd and BlendSubtract. paramRow is
// BlendMulTable[P]. Without blend-graph or alpha factor:
inline uint32_t ScaleSource32(const int32_t* paramRow, uint32_t s) {
    return Pack32(static_cast<uint32_t>(paramRow[Red32(s)]), static_cast<uint32_t>(paramRow[Green32(s)]),
                  static_cast<uint32_t>(paramRow[Blue32(s)]));
}
inline uint32_t ScaleSource16(const int32_t* paramRow, uint32_t s) {
    return Pack565(static_cast<uint32_t>(paramRow[Red565(s)]), static_cast<uint32_t>(paramRow[Green565(s)]),
                   static_cast<uint32_t>(paramRow[Blue565(s)]));
}
// With factors W (S = 8 per factor). 32-bit: (s_c * P * W) >> (8 + S), below
// 2^32 for up to two factors.
template <int S>
inline uint32_t ScaleSourceWeighted32(uint32_t s, uint32_t param, uint32_t w) {
    const uint32_t pw = param * w;
    return Pack32((Red32(s) * pw) >> (8 + S), (Green32(s) * pw) >> (8 + S), (Blue32(s) * pw) >> (8 + S));
}
// 16-bit: BlendMulTable[P][(s_c * W) >> S].
template <int S>
inline uint32_t ScaleSourceWeighted16(const int32_t* paramRow, uint32_t s, uint32_t w) {
    return Pack565(static_cast<uint32_t>(paramRow[(Red565(s) * w) >> S]),
                   static_cast<uint32_t>(paramRow[(Green565(s) * w) >> S]),
                   static_cast<uint32_t>(paramRow[(Blue565(s) * w) >> S]));
}
// 16-bit with brightness and an alpha factor but no blend graph: the alpha
// weighting comes before the brightness. s is the unbrightened source.
inline uint32_t ScaleSourceAlphaBright16(const int32_t* paramRow, const BrightRows& b, uint32_t s, uint32_t a) {
    return Pack565(static_cast<uint32_t>(paramRow[b.R[(Red565(s) * a) >> 8]]),
                   static_cast<uint32_t>(paramRow[b.G[(Green565(s) * a) >> 8]]),
                   static_cast<uint32_t>(paramRow[b.B[(Blue565(s) * a) >> 8]]));
}

// Packed add of a scaled source (byte 3 of the result: the carry out of red).
inline uint32_t AddKernel32(uint32_t s2, uint32_t d) {
    const uint32_t t = (s2 & 0x00FEFEFFu) + (d & 0x00FEFEFFu);
    const uint32_t k = t & 0x01010100u;
    return t | (k - (k >> 8)) | ((d | s2) & 0x00010100u);
}
// The P = 255 shortcut: the same without OR-ing the lowest green/red bits in.
inline uint32_t SatAddKernel32(uint32_t s, uint32_t d) {
    const uint32_t t = (s & 0x00FEFEFFu) + (d & 0x00FEFEFFu);
    const uint32_t k = t & 0x01010100u;
    return t | (k - (k >> 8));
}
// MMX form: exact per-byte unsigned saturating add of all four bytes.
inline uint32_t SatAddKernel32Mmx(uint32_t s, uint32_t d) {
    uint32_t r = 0;
    for (int i = 0; i < 32; i += 8) {
        uint32_t v = ((s >> i) & 0xFF) + ((d >> i) & 0xFF);
        r |= (v > 255 ? 255u : v) << i;
    }
    return r;
}

inline uint32_t AddKernel16(uint32_t s2, uint32_t d) {
    const uint32_t t = (s2 & 0xF7DFu) + (d & 0xF7DFu);
    const uint32_t k = t & 0x08210820u;
    return ((t | (k - (k >> 5))) & 0xFFFFu) | ((d | s2) & 0x0820u);
}
// Single form of SatAddKernel16 (odd last pixel, or the unkeyed pixel of a
// pair).
inline uint32_t SatAddKernel16(uint32_t s, uint32_t d) {
    const uint32_t t = (s & 0xF7DFu) + (d & 0xF7DFu);
    const uint32_t k = t & 0x08210820u;
    return (t | (k - (k >> 5))) & 0xFFFFu;
}
// Pair form: two pixels per word, the first in the low half. The second
// pixel's blue receives the carry out of the first pixel's red.
inline uint32_t SatAddKernel16Pair(uint32_t s, uint32_t d) {
    const uint64_t wide = static_cast<uint64_t>(s & 0xF7DEF7DFu) + (d & 0xF7DEF7DFu);
    const uint32_t t = static_cast<uint32_t>(wide);
    const uint32_t c = static_cast<uint32_t>(wide >> 32);
    const uint32_t k = t & 0x08210820u;
    return t | (k - ((k >> 5) | (c << 27)));
}

// Packed subtract of a scaled source; byte 3 becomes 0. SatSubKernel32 (the
// P = 255 shortcut) is the same operation on the unscaled source.
inline uint32_t SubKernel32(uint32_t s2, uint32_t d) {
    const uint32_t t = (d | 0x01010100u) - (s2 & 0x00FEFEFFu);
    const uint32_t k = t & 0x01010100u;
    return t & (k - (k >> 8));
}
inline uint32_t SatSubKernel32(uint32_t s, uint32_t d) {
    return SubKernel32(s, d);
}
// MMX form: exact per-byte unsigned saturating d - s of all four bytes.
inline uint32_t SatSubKernel32Mmx(uint32_t s, uint32_t d) {
    uint32_t r = 0;
    for (int i = 0; i < 32; i += 8) {
        const uint32_t a = (d >> i) & 0xFF, b = (s >> i) & 0xFF;
        r |= (a > b ? a - b : 0u) << i;
    }
    return r;
}

// 16-bit subtract: the lowest green bit of the result is always 0.
inline uint32_t SubKernel16(uint32_t s2, uint32_t d) {
    const uint32_t t = (d | 0x08210820u) - (s2 & 0xF7DFu);
    const uint32_t k = t & 0x08210820u;
    return t & (k - (k >> 5)) & 0xFFFFu;
}
inline uint32_t SatSubKernel16(uint32_t s, uint32_t d) {
    return SubKernel16(s, d);
}
// Pair form; the second pixel's blue receives the borrow out of the first
// pixel's red.
inline uint32_t SatSubKernel16Pair(uint32_t s, uint32_t d) {
    const uint32_t dd = d | 0x08210820u, ss = s & 0xF7DEF7DFu;
    const uint32_t t = dd - ss;
    const uint32_t m = dd >= ss ? 0xF8000000u : 0u;  // no borrow out of bit 31
    const uint32_t k = t & 0x08210820u;
    return t & ((k - (k >> 5)) | m);
}

// MulKernel: per channel (s_c * W * d_c) >> (width_c + S); with no factor
// (S = 0) W is 1. Byte 3 of a 32-bit destination is kept.
template <int S>
inline uint32_t MulKernel32(uint32_t s, uint32_t d, uint32_t w) {
    return (d & 0xFF000000u) |
           Pack32(MulChannel<S>(Red32(s), w, Red32(d), 8), MulChannel<S>(Green32(s), w, Green32(d), 8),
                  MulChannel<S>(Blue32(s), w, Blue32(d), 8));
}
template <int S>
inline uint32_t MulKernel16(uint32_t s, uint32_t d, uint32_t w) {
    return Pack565(MulChannel<S>(Red565(s), w, Red565(d), 5), MulChannel<S>(Green565(s), w, Green565(d), 6),
                   MulChannel<S>(Blue565(s), w, Blue565(d), 5));
}
