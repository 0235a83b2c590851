// The colour conversion copy: one rectangle from any format into any other.
#include "graphics/image/color_convert.h"

#include <cstring>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "core/log.h"
#include "core/system_state.h"
#include "platform/kernel/fast_memory.h"

namespace {

// An all-zero format stands in for a missing alpha image. Its zero widths and pixel size leave the
// alpha-image channel unused.
const PixelFormatDesc* NoFormat() {
    static const PixelFormatDesc none{};
    return &none;
}

// Depth and pixel size must agree. A 32-bit depth with 4-byte pixels passes; a 24-bit depth with
// 4-byte pixels does not.
bool IsUsableFormat(const PixelFormatDesc* f) {
    if (f == nullptr) return false;
    switch (f->ColorBitDepth) {
    case 8:
    case 16:
    case 24:
    case 32:
        return f->PixelByte == f->ColorBitDepth / 8;
    default:
        return false;
    }
}

// memcpy allows unaligned reads. 3-byte pixels are put together low byte first, and any size other
// than 1, 2 or 3 reads four bytes.
inline uint32_t ReadRaw(const uint8_t* p, int pixelByte) {
    switch (pixelByte) {
    case 1:
        return p[0];
    case 2: {
        uint16_t v;
        memcpy(&v, p, 2);
        return v;
    }
    case 3:
        return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16);
    default: {
        uint32_t v;
        memcpy(&v, p, 4);
        return v;
    }
    }
}

// Writes the low bytes of v in the same layout ReadRaw reads.
inline void WriteRaw(uint8_t* p, int pixelByte, uint32_t v) {
    switch (pixelByte) {
    case 1:
        p[0] = static_cast<uint8_t>(v);
        break;
    case 2: {
        uint16_t w = static_cast<uint16_t>(v);
        memcpy(p, &w, 2);
        break;
    }
    case 3:
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16);
        break;
    default:
        memcpy(p, &v, 4);
        break;
    }
}

// A palette entry of an indexed image as 0x00RRGGBB.
inline uint32_t PaletteEntry(const PixelFormatDesc* f, uint8_t index) {
    // The entry's bytes become one 0x00RRGGBB value, so an indexed pixel can be compared and split
    // like a 24-bit colour.
    const PaletteColorBGR0& e = f->Palette[index];
    return (static_cast<uint32_t>(e.Red) << 16) | (static_cast<uint32_t>(e.Green) << 8) | e.Blue;
}

// The value of a pixel: a palette entry for an indexed image, else the raw bits.
inline uint32_t ReadValue(const uint8_t* p, const PixelFormatDesc* f) {
    // An indexed image yields its palette colour; every other image yields its raw bits.
    if (f->ColorBitDepth == 8) return PaletteEntry(f, p[0]);
    return ReadRaw(p, f->PixelByte);
}

// Keeps the top 5, 6 and 5 bits of red, green and blue. For example, 0x00FF8040 gives 31 << 11 |
// 32 << 5 | 8 = 0xFC08.
inline uint32_t To565(uint32_t e) {
    return (((e >> 16) & 0xFFu) >> 3) << 11 | (((e >> 8) & 0xFFu) >> 2) << 5 | ((e & 0xFFu) >> 3);
}

// Keeps the top 5 bits of each channel. Bit 15 stays clear.
inline uint32_t To555(uint32_t e) {
    return (((e >> 16) & 0xFFu) >> 3) << 10 | (((e >> 8) & 0xFFu) >> 3) << 5 | ((e & 0xFFu) >> 3);
}

// Shifts of 32 or more are undefined in C++. These give 0 instead, which zero-width or empty masks
// need.
inline uint32_t Shl(uint32_t v, int n) {
    return n >= 32 ? 0 : v << n;
}
inline uint32_t Shr(uint32_t v, int n) {
    return n >= 32 ? 0 : v >> n;
}
// Gives all ones for 32 bits or more and nothing for zero or fewer. For example, 5 gives 0x1F.
inline uint32_t LowMask(int bits) {
    return bits <= 0 ? 0 : bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
}

// Every colour mask must match exactly. The checks below that have no alpha test accept any alpha
// mask.
bool Masks(const PixelFormatDesc* f, int depth, uint32_t rm, uint32_t gm, uint32_t bm) {
    return f->ColorBitDepth == depth && f->RM == rm && f->GM == gm && f->BM == bm;
}
bool Is565(const PixelFormatDesc* f) {
    return Masks(f, 16, 0xF800u, 0x7E0u, 0x1Fu) && f->AM == 0;
}
bool Is555(const PixelFormatDesc* f) {
    return Masks(f, 16, 0x7C00u, 0x3E0u, 0x1Fu) && f->AM == 0;
}
// Differs from Is555 only in its alpha mask: bit 15 as alpha.
bool Is1555(const PixelFormatDesc* f) {
    return Masks(f, 16, 0x7C00u, 0x3E0u, 0x1Fu) && f->AM == 0x8000u;
}
// Accepts both X8888 and A8888, because the alpha mask is not checked.
bool IsX8888Colour(const PixelFormatDesc* f) {
    return Masks(f, 32, 0xFF0000u, 0xFF00u, 0xFFu);
}
bool IsX8888(const PixelFormatDesc* f) {
    return IsX8888Colour(f) && f->AM == 0;
}
bool IsA8888(const PixelFormatDesc* f) {
    return IsX8888Colour(f) && f->AM == 0xFF000000u;
}
bool Is888(const PixelFormatDesc* f) {
    return Masks(f, 24, 0xFF0000u, 0xFF00u, 0xFFu) && f->AM == 0;
}

// Geometry of one call: rows and pixel steps of the three images.
struct CopyArea {
    // The first pixel of each image's rectangle. Pitches are signed, so rows may also run upward.
    uint8_t* Dest;
    const uint8_t* Src;
    const uint8_t* Alpha;
    ptrdiff_t DestPitch, SrcPitch, AlphaPitch;
    int DestByte, SrcByte, AlphaByte;
    int Width, Height;
    // When set, each row is written right to left, so source column x lands in column Width - 1 -
    // x.
    int Mirror;

    uint8_t* DestRow(int y) const { return Dest + DestPitch * y; }
    const uint8_t* SrcRow(int y) const { return Src + SrcPitch * y; }
    const uint8_t* AlphaRow(int y) const { return Alpha + AlphaPitch * y; }
    // Destination column of source column x.
    int DestColumn(int x) const { return Mirror ? Width - 1 - x : x; }
};

// Runs fn(destPixel, srcPixel) over every pixel of the area, unmirrored,
// with the pixel steps known at compile time.
template <int SrcByte, int DestByte, typename Fn>
void ForEachPixel(const CopyArea& a, Fn fn) {
    // Does not mirror. It is used only by CopyFixedPair, which ConvertColorImage calls only
    // without mirroring.
    for (int y = 0; y < a.Height; ++y) {
        uint8_t* d = a.DestRow(y);
        const uint8_t* s = a.SrcRow(y);
        for (int x = 0; x < a.Width; ++x) fn(d + x * DestByte, s + x * SrcByte);
    }
}

// Fixed-size loads and stores that compile to plain moves.
inline uint32_t Load16(const uint8_t* p) {
    uint16_t v;
    memcpy(&v, p, 2);
    return v;
}
inline uint32_t Load24(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16);
}
inline uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
inline void Store16(uint8_t* p, uint32_t v) {
    uint16_t w = static_cast<uint16_t>(v);
    memcpy(p, &w, 2);
}
inline void Store32(uint8_t* p, uint32_t v) {
    memcpy(p, &v, 4);
}

// Returns the highest index seen, which becomes ConvertColorImage's result. For example, indices
// 3, 200 and 17 return 200.
int CopyIndexed(const CopyArea& a) {
    int highest = 0;
    for (int y = 0; y < a.Height; ++y) {
        uint8_t* d = a.DestRow(y);
        const uint8_t* s = a.SrcRow(y);
        for (int x = 0; x < a.Width; ++x) {
            uint8_t index = s[x];
            d[a.DestColumn(x)] = index;
            if (index > highest) highest = index;
        }
    }
    return highest;
}

// With skipKey, pixels equal to the key leave the destination untouched. The key is cut to the
// pixel size, so a 2-byte image keeps only the key's low 16 bits. ConvertColorImage turns skipKey
// off when mirroring, so the keyed loop never mirrors.
int CopyEqualFormat(const CopyArea& a, int skipKey, uint32_t keyColor) {
    const int pb = a.SrcByte;
    if (skipKey) {
        uint32_t key = keyColor & LowMask(pb * 8);
        for (int y = 0; y < a.Height; ++y) {
            uint8_t* d = a.DestRow(y);
            const uint8_t* s = a.SrcRow(y);
            for (int x = 0; x < a.Width; ++x) {
                uint32_t v = ReadRaw(s + x * pb, pb);
                if (v != key) WriteRaw(d + x * pb, pb, v);
            }
        }
        return 0;
    }
    for (int y = 0; y < a.Height; ++y) {
        uint8_t* d = a.DestRow(y);
        const uint8_t* s = a.SrcRow(y);
        if (!a.Mirror) {
            // memmove keeps the row correct even when source and destination are the same memory,
            // as in an in-place conversion.
            memmove(d, s, static_cast<size_t>(a.Width) * pb);
        } else {
            for (int x = 0; x < a.Width; ++x) memmove(d + static_cast<ptrdiff_t>(a.DestColumn(x)) * pb, s + x * pb, pb);
        }
    }
    return 0;
}

// Source and destination share their colour masks, so only the alpha bits change: clear for pixels
// of the key colour, set for all others.
int CopyKeyToAlphaSameLayout(const CopyArea& a, const PixelFormatDesc* df, uint32_t keyColor) {
    const uint32_t rgb = df->RM | df->GM | df->BM;
    const uint32_t key = MakeColorValue(df, (keyColor >> 16) & 0xFF, (keyColor >> 8) & 0xFF, keyColor & 0xFF, 255);
    const int pb = a.DestByte;
    for (int y = 0; y < a.Height; ++y) {
        uint8_t* d = a.DestRow(y);
        const uint8_t* s = a.SrcRow(y);
        for (int x = 0; x < a.Width; ++x) {
            uint32_t v = ReadRaw(s + x * pb, pb);
            // For 4-byte pixels the alpha and unused bits start out set. With A8888 and key
            // 0x00FF00FF, a pixel 0x00FF00FF ends as 0x00FF00FF, and any other colour ends with
            // alpha 0xFF. Pixels of other sizes keep their own non-colour bits.
            if (pb == 4) v |= ~rgb;  // every bit outside the colour masks set
            // Only the colour bits decide: the key carries the alpha bits of
            // the destination, which the source pixel need not have.
            v = ((v & rgb) == (key & rgb)) ? (v & ~df->AM) : (v | df->AM);
            WriteRaw(d + static_cast<ptrdiff_t>(a.DestColumn(x)) * pb, pb, v);
        }
    }
    return 0;
}

// Two pixels are handled per 32-bit word. Masking before the shift keeps the high pixel's bits out
// of the low pixel. The lowest green bit is dropped and blue stays, so 0xFFFF becomes 0x7FFF. An
// odd last pixel is done on its own.
void Copy565To555Words(const CopyArea& a) {
    for (int y = 0; y < a.Height; ++y) {
        uint8_t* d = a.DestRow(y);
        const uint8_t* s = a.SrcRow(y);
        int x = 0;
        for (; x + 2 <= a.Width; x += 2) {
            uint32_t p;
            memcpy(&p, s + x * 2, 4);
            p = ((p & 0xFFC0FFC0u) >> 1) | (p & 0x001F001Fu);
            memcpy(d + x * 2, &p, 4);
        }
        for (; x < a.Width; ++x) {
            uint32_t p = ReadRaw(s + x * 2, 2);
            WriteRaw(d + x * 2, 2, ((p & 0xFFC0u) >> 1) | (p & 0x1Fu));
        }
    }
}

// Four pixels per step in one 64-bit register word.
void Copy565To555Quads(const CopyArea& a) {
    for (int y = 0; y < a.Height; ++y) {
        uint8_t* d = a.DestRow(y);
        const uint8_t* s = a.SrcRow(y);
        int x = 0;
        // The same masking as the word loop, applied to four pixels in one 64-bit word. Fewer than
        // four remaining pixels go through the single-pixel loop.
        for (; x + 4 <= a.Width; x += 4) {
            uint64_t p;
            memcpy(&p, s + x * 2, 8);
            p = ((p & 0xFFC0FFC0FFC0FFC0ull) >> 1) | (p & 0x001F001F001F001Full);
            memcpy(d + x * 2, &p, 8);
        }
        for (; x < a.Width; ++x) {
            uint32_t p = ReadRaw(s + x * 2, 2);
            WriteRaw(d + x * 2, 2, ((p & 0xFFC0u) >> 1) | (p & 0x1Fu));
        }
    }
}

// Whether any byte the area reads is also one it writes.
bool AreaOverlaps(const CopyArea& a) {
    // Gives the half-open byte range an image touches, from its first row to the end of its last
    // row. A negative pitch means the range starts Height - 1 rows back. For example, width 4,
    // 2-byte pixels, pitch 16 and height 3 span start to start + 32 + 8.
    const auto span = [&](const uint8_t* first, ptrdiff_t pitch, int pixelByte) {
        const uintptr_t start = reinterpret_cast<uintptr_t>(first);
        const uintptr_t rows =
            static_cast<uintptr_t>(pitch < 0 ? -pitch : pitch) * static_cast<uintptr_t>(a.Height - 1);
        const uintptr_t row = static_cast<uintptr_t>(a.Width) * static_cast<uintptr_t>(pixelByte);
        return pitch < 0 ? std::pair{start - rows, start + row} : std::pair{start, start + rows + row};
    };
    const auto [d0, d1] = span(a.Dest, a.DestPitch, a.DestByte);
    const auto [s0, s1] = span(a.Src, a.SrcPitch, a.SrcByte);
    // Two half-open ranges share a byte exactly when each starts before the other ends.
    return d0 < s1 && s0 < d1;
}

// 565 into X8888 without widening: each channel's bits at the top of its
// byte, byte 3 zero. Eight pixels at a time where the area does not write
// what it reads.
void Copy565ToX8888(const CopyArea& a) {
    // The vector loop reads 16 source bytes and writes 32 destination bytes per step, so it is
    // taken only when the two areas share no byte.
    const bool vector = !AreaOverlaps(a);
    for (int y = 0; y < a.Height; ++y) {
        uint8_t* d = a.DestRow(y);
        const uint8_t* s = a.SrcRow(y);
        int x = 0;
#if defined(__SSE2__)
        if (vector) {
            // Per 16-bit lane: 0x00F8 keeps a 5-bit channel at the top of the low byte, and 0xFC00
            // keeps green at the top of the high byte.
            const __m128i blue = _mm_set1_epi16(0x00F8), green = _mm_set1_epi16(static_cast<short>(0xFC00));
            for (; x + 8 <= a.Width; x += 8) {
                const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * x));
                // Low half: green << 10 | blue << 3; high half: red << 3.
                const __m128i lo =
                    _mm_or_si128(_mm_and_si128(_mm_slli_epi16(p, 3), blue), _mm_and_si128(_mm_slli_epi16(p, 5), green));
                // Red moves down to the top five bits of the lane's low byte. It becomes bits 19
                // to 23 once paired with lo.
                const __m128i hi = _mm_and_si128(_mm_srli_epi16(p, 8), blue);
                // Interleaving puts hi above lo in each 32-bit lane. For example, 0xFFFF gives lo
                // 0xFCF8 and hi 0xF8, so 0x00F8FCF8, the same as the scalar loop.
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * x), _mm_unpacklo_epi16(lo, hi));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * x + 16), _mm_unpackhi_epi16(lo, hi));
            }
        }
#endif
        // Finishes the row's last pixels, and every pixel where SSE2 is absent or the areas
        // overlap.
        for (; x < a.Width; ++x) {
            const uint32_t p = Load16(s + 2 * x);
            Store32(d + 4 * x, ((p & 0x1Fu) << 3) | ((p & 0x7E0u) << 5) | ((p & 0xF800u) << 8));
        }
    }
}

// The fixed pairs. Returns 1 when one of them did the copy.
int CopyFixedPair(const CopyArea& a, const PixelFormatDesc* df, const PixelFormatDesc* sf, int keyToAlpha,
                  uint32_t keyColor, int alphaTransfer) {
    // Keys here are colours. key555 lets narrowed pixels be compared in 555 form, so any source
    // colour that narrows to the key's 555 value is keyed too. For example, 0x00FC00FC and
    // 0x00FF00FF both give 0x7C1F.
    const uint32_t key = keyColor & 0xFFFFFFu;  // keys here are 0x00RRGGBB
    const uint32_t key555 = To555(key);
    if (sf->ColorBitDepth == 8) {
        if (!keyToAlpha && Is565(df)) {
            ForEachPixel<1, 2>(a, [&](uint8_t* d, const uint8_t* s) { Store16(d, To565(PaletteEntry(sf, *s))); });
            return 1;
        }
        if (!keyToAlpha && Is555(df)) {
            ForEachPixel<1, 2>(
                a, [&](uint8_t* d, const uint8_t* s) { Store16(d, To555(PaletteEntry(sf, *s)) | 0x8000u); });
            return 1;
        }
        if (!keyToAlpha && IsX8888(df)) {
            ForEachPixel<1, 4>(a,
                               [&](uint8_t* d, const uint8_t* s) { Store32(d, PaletteEntry(sf, *s) | 0xFF000000u); });
            return 1;
        }
        // An indexed source is keyed by its palette colour here, not by its index.
        if (keyToAlpha && Is1555(df)) {
            ForEachPixel<1, 2>(a, [&](uint8_t* d, const uint8_t* s) {
                uint32_t e = PaletteEntry(sf, *s);
                Store16(d, To555(e) | (e == key ? 0u : 0x8000u));
            });
            return 1;
        }
        if (keyToAlpha && IsA8888(df)) {
            ForEachPixel<1, 4>(a, [&](uint8_t* d, const uint8_t* s) {
                uint32_t e = PaletteEntry(sf, *s);
                Store32(d, e | (e == key ? 0u : 0xFF000000u));
            });
            return 1;
        }
        return 0;
    }
    if (Is888(sf)) {
        if (!keyToAlpha && Is565(df)) {
            ForEachPixel<3, 2>(a, [&](uint8_t* d, const uint8_t* s) { Store16(d, To565(Load24(s))); });
            return 1;
        }
        if (!keyToAlpha && Is555(df)) {
            ForEachPixel<3, 2>(a, [&](uint8_t* d, const uint8_t* s) { Store16(d, To555(Load24(s)) | 0x8000u); });
            return 1;
        }
        // This also takes A8888, which gets full alpha on every pixel because no alpha is
        // transferred.
        if (!keyToAlpha && IsX8888Colour(df)) {
            ForEachPixel<3, 4>(a, [&](uint8_t* d, const uint8_t* s) { Store32(d, Load24(s) | 0xFF000000u); });
            return 1;
        }
        if (keyToAlpha && Is1555(df)) {
            ForEachPixel<3, 2>(a, [&](uint8_t* d, const uint8_t* s) {
                uint32_t p = To555(Load24(s));
                Store16(d, p | (p == key555 ? 0u : 0x8000u));
            });
            return 1;
        }
        if (keyToAlpha && IsA8888(df)) {
            ForEachPixel<3, 4>(a, [&](uint8_t* d, const uint8_t* s) {
                uint32_t p = Load24(s);
                Store32(d, p | (p == key ? 0u : 0xFF000000u));
            });
            return 1;
        }
        return 0;
    }
    // Keeps the top 5, 6 and 5 bits of blue, green and red. 0x00FF8040 gives 0xFC08, as To565
    // does.
    if (IsX8888(sf) && !alphaTransfer) {
        if (!keyToAlpha && Is565(df)) {
            ForEachPixel<4, 2>(a, [&](uint8_t* d, const uint8_t* s) {
                uint32_t p = Load32(s);
                Store16(d, ((p & 0xF8u) >> 3) | ((p & 0xFC00u) >> 5) | ((p >> 8) & 0xF800u));
            });
            return 1;
        }
        return 0;
    }
    if (Is565(sf)) {
        // The lowest green bit is dropped before comparing with the key in 555 form. Bit 15 is set
        // on every pixel except keyed ones.
        if (keyToAlpha && Is1555(df)) {
            ForEachPixel<2, 2>(a, [&](uint8_t* d, const uint8_t* s) {
                uint32_t p = Load16(s);
                uint32_t c = ((p & 0xFFC0u) >> 1) | (p & 0x1Fu);
                Store16(d, c | (c == key555 ? 0u : 0x8000u));
            });
            return 1;
        }
        // The 565 pairs below handle neither alpha nor key.
        if (alphaTransfer || keyToAlpha) return 0;
        // No widening: each channel's low bits are zero, so 0xFFFF gives the bytes F8, FC, F8.
        if (Is888(df)) {
            ForEachPixel<2, 3>(a, [&](uint8_t* d, const uint8_t* s) {
                uint32_t p = Load16(s);
                d[0] = static_cast<uint8_t>((p & 0x1Fu) << 3);
                d[1] = static_cast<uint8_t>(((p & 0x7E0u) >> 5) << 2);
                d[2] = static_cast<uint8_t>((p >> 8) & 0xF8u);
            });
            return 1;
        }
        if (IsX8888(df)) {
            Copy565ToX8888(a);
            return 1;
        }
        if (Is555(df)) {
            // Both loops give the same pixels; the flag only picks the step width.
            if (GetConvertMMXUsable()) {
                Copy565To555Quads(a);
            } else {
                Copy565To555Words(a);
            }
            return 1;
        }
        return 0;
    }
    // Red and green move up one bit and blue stays. The old lowest green bit is kept at bit 5, so
    // it also becomes the new lowest green bit: 0x7FFF gives 0xFFFF. Source bit 15 is dropped.
    if (Is555(sf) && !alphaTransfer && !keyToAlpha && Is565(df)) {
        ForEachPixel<2, 2>(a, [&](uint8_t* d, const uint8_t* s) {
            uint32_t p = Load16(s);
            Store16(d, ((p & 0x7FE0u) << 1) | (p & 0x3Fu));
        });
        return 1;
    }
    return 0;
}

// A 4 x 4 matrix indexed by (y & 3) * 4 + (x & 3). Channel::Setup scales it to each channel's
// dropped bits.
const int OrderedDither[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};

// A channel brought from srcWidth to dstWidth bits; a widened channel keeps
// full intensity full. A zero-width source gives 0.
inline uint32_t Rescale(uint32_t c, int srcWidth, int dstWidth) {
    // Narrowing drops low bits. Widening by n adds c * (2^n - 1) / (2^srcWidth - 1), so 0 stays 0
    // and full stays full. From 5 to 8 bits, 31 gives 248 + 7 = 255 and 16 gives 128 + 3 = 131.
    if (srcWidth > dstWidth) return Shr(c, srcWidth - dstWidth);
    if (srcWidth == dstWidth) return c;
    if (srcWidth == 0) return 0;
    int n = dstWidth - srcWidth;
    // The 64-bit arithmetic keeps c << n and the product from overflowing for wide channels.
    uint64_t full = (n >= 64) ? ~0ull : ((1ull << n) - 1);
    uint64_t srcFull = (1ull << srcWidth) - 1;
    uint64_t widened = (static_cast<uint64_t>(c) << n) + static_cast<uint64_t>(c) * full / srcFull;
    return static_cast<uint32_t>(widened);
}

// One channel of the general path, worked out once per call.
struct Channel {
    // SrcMask and SrcShift take the channel out of a source pixel; the widths decide rescaling.
    uint32_t SrcMask;
    int SrcShift, SrcWidth;
    int DstShift, DstWidth;
    uint32_t DstMax;         // DstMask >> DstShift
    // Lost is how many low bits narrowing drops; DroppedMask covers those bits where they sit in
    // the source pixel.
    int Lost;                // bits lost when narrowing (dither), else 0
    uint64_t DroppedMask;    // the lost bits in source position
    uint64_t Threshold[16];  // ordered dither thresholds in source position
    uint64_t Carry;          // carried error of dither mode 2
    static constexpr int TableBits = 10;
    // TableSize is the number of precomputed entries in Scaled, at most 1024. Channels wider than
    // TableBits keep 0 and are rescaled per pixel.
    int TableSize;  // entries of Scaled, 0 when scaled per pixel
    uint32_t Scaled[1 << TableBits];

    // Resets the dither carry and empties the table, so one Channel can be set up again for each
    // call. Thresholds scale the 0 to 15 matrix to Lost bits. For example, Lost 3 and matrix value
    // 12 give (12 << 3) >> 4 = 6 in source position.
    void Setup(uint32_t srcMask, int srcShift, int srcWidth, uint32_t dstMask, int dstShift, int dstWidth) {
        SrcMask = srcMask;
        SrcShift = srcShift;
        SrcWidth = srcWidth;
        DstShift = dstShift;
        DstWidth = dstWidth;
        DstMax = Shr(dstMask, dstShift);
        Lost = srcWidth > dstWidth ? srcWidth - dstWidth : 0;
        DroppedMask = Lost > 0 ? (((1ull << Lost) - 1) << srcShift) : 0;
        for (int i = 0; i < 16; ++i) {
            Threshold[i] = Lost > 0 ? ((static_cast<uint64_t>(OrderedDither[i]) << Lost) >> 4) << srcShift : 0;
        }
        Carry = 0;
        TableSize = 0;
    }
    // Precomputes the rescaled value of every channel value of a narrow source.
    void PrepareRescale() {
        // Only narrow channels are tabulated. Wider ones keep TableSize 0, so RescaleValue
        // computes every value.
        if (SrcWidth > TableBits) return;
        TableSize = 1 << SrcWidth;
        for (int c = 0; c < TableSize; ++c) Scaled[c] = Rescale(static_cast<uint32_t>(c), SrcWidth, DstWidth);
    }
    // For 565 green, mask 0x7E0 and shift 5 give a value of 0 to 63.
    uint32_t Extract(uint32_t v) const { return Shr(v & SrcMask, SrcShift); }
    uint32_t RescaleValue(uint32_t c) const {
        // Values the table does not cover are computed directly, so the result never depends on
        // whether PrepareRescale ran.
        return c < static_cast<uint32_t>(TableSize) ? Scaled[c] : Rescale(c, SrcWidth, DstWidth);
    }
};

// Dither one narrowed channel: one destination unit more when the dropped
// bits pass the threshold (mode 1) or the carried error overflows (mode 2).
inline uint32_t Dither(Channel& ch, uint32_t c, uint32_t v, int ditherMode, int x, int y) {
    // Only narrowed channels are dithered. Mode 1 bumps c when the dropped bits pass the pixel's
    // threshold: with Lost 3 at (1, 0) the threshold is 4, so dropped bits of 5 bump. Mode 2 adds
    // the dropped bits into a running carry, kept across pixels and rows. It bumps when the carry
    // passes the field, then keeps only the bits inside the field. A bump can exceed DstMax; the
    // caller clamps afterwards.
    if (ch.Lost <= 0) return c;
    uint64_t dropped = static_cast<uint64_t>(v) & ch.DroppedMask;
    if (ditherMode == 1) {
        if (dropped > ch.Threshold[(y & 3) * 4 + (x & 3)]) ++c;
    } else if (ditherMode == 2) {
        ch.Carry += dropped;
        if (ch.Carry > ch.DroppedMask) ++c;
        ch.Carry &= ch.DroppedMask;
    }
    return c;
}

struct GeneralOptions {
    // KeyToAlpha sets alpha from the key. SkipKey leaves keyed pixels unwritten. ZeroColor clears
    // the colour channels. AlphaFromRed takes alpha from red. UseAlphaImage takes alpha from the
    // separate alpha image.
    int KeyToAlpha;
    uint32_t KeyColor;
    int DitherMode;
    int ZeroColor;
    int AlphaFromRed;
    int SkipKey;
    int UseAlphaImage;
};

// The general conversion without options, from per-channel tables that hold
// each source channel value already rescaled, clamped and placed.
struct PlacedTables {
    // Each table holds a source channel value already rescaled, clamped and shifted to its
    // destination place, so a pixel is the OR of four lookups.
    const uint32_t* Red;
    const uint32_t* Green;
    const uint32_t* Blue;
    const uint32_t* Alpha;  // null: AlphaConst for every pixel
    uint32_t AlphaConst;
    uint32_t RedMask, GreenMask, BlueMask, AlphaMask;
    int RedShift, GreenShift, BlueShift, AlphaShift;
    // Ored into every 2- and 4-byte destination pixel. 1- and 3-byte destinations do not get it.
    uint32_t NM;
};

// The pixel sizes are template arguments, so the load and store branches are fixed at compile
// time.
template <int SrcByte, int DestByte>
void CopyPlaced(const CopyArea& a, const PlacedTables& t) {
    const PlacedTables k = t;
    const int width = a.Width;
    const bool mirror = a.Mirror != 0;
    for (int y = 0; y < a.Height; ++y) {
        uint8_t* dRow = a.DestRow(y);
        const uint8_t* s = a.SrcRow(y);
        for (int x = 0; x < width; ++x, s += SrcByte) {
            uint32_t v = SrcByte == 2 ? Load16(s) : (SrcByte == 3 ? Load24(s) : Load32(s));
            uint32_t value = k.Red[(v & k.RedMask) >> k.RedShift] | k.Green[(v & k.GreenMask) >> k.GreenShift] |
                             k.Blue[(v & k.BlueMask) >> k.BlueShift] |
                             (k.Alpha ? k.Alpha[(v & k.AlphaMask) >> k.AlphaShift] : k.AlphaConst);
            uint8_t* d = dRow + static_cast<ptrdiff_t>(mirror ? width - 1 - x : x) * DestByte;
            if (DestByte == 1) {
                d[0] = static_cast<uint8_t>(value);
            } else if (DestByte == 2) {
                Store16(d, value | k.NM);
            } else if (DestByte == 3) {
                d[0] = static_cast<uint8_t>(value);
                d[1] = static_cast<uint8_t>(value >> 8);
                d[2] = static_cast<uint8_t>(value >> 16);
            } else {
                Store32(d, value | k.NM);
            }
        }
    }
}

// Turns the runtime destination size into a template argument. Sizes other than 1, 2 and 3 are
// written as 4 bytes.
template <int SrcByte>
void CopyPlacedTo(const CopyArea& a, const PlacedTables& t) {
    switch (a.DestByte) {
    case 1:
        CopyPlaced<SrcByte, 1>(a, t);
        break;
    case 2:
        CopyPlaced<SrcByte, 2>(a, t);
        break;
    case 3:
        CopyPlaced<SrcByte, 3>(a, t);
        break;
    default:
        CopyPlaced<SrcByte, 4>(a, t);
        break;
    }
}

// CopyPlaced<2, 4> in arithmetic: each channel's placed value is
// ((v & Mask) * K) >> S, shifted to its place; the form of a channel table
// is found once per call and checked against every entry of the table before
// it is used, so the pixels are the table's.
struct ArithmeticChannel {
    // Mask selects the channel in the 16-bit source, K multiplies it, S shifts it right and Place
    // shifts the result to its destination position.
    uint32_t Mask, K;
    int S, Place;
};

// Finds K and S for a table of 2^width entries of a channel at srcShift that
// lands at dstShift; false when no form gives every entry.
bool FitArithmeticChannel(const uint32_t* table, int srcShift, int width, int dstShift, ArithmeticChannel* out) {
    // Only channels of 1 to 10 bits that lie inside a 16-bit pixel are tried. Each candidate form
    // is tested against every table entry, and the first exact one is kept. False means the table
    // path is used.
    if (width < 1 || width > 10 || srcShift + width > 16) return false;
    const int count = 1 << width;
    auto fits = [&](uint32_t k, int s) {
        for (int c = 0; c < count; ++c) {
            // The product must fit 32 bits because the vector multiply keeps only the low 32 bits
            // of each lane.
            const uint64_t product = (static_cast<uint64_t>(c) << srcShift) * k;
            if (product > 0xFFFFFFFFu || ((product >> s) << dstShift) != table[c]) return false;
        }
        return true;
    };
    // Cut or kept bits: a plain shift.
    for (int cut = 0; cut <= width; ++cut) {
        if (fits(1, srcShift + cut)) {
            *out = ArithmeticChannel{static_cast<uint32_t>(count - 1) << srcShift, 1, srcShift + cut, dstShift};
            return true;
        }
    }
    // Widened by n bits: (c << n) + floor(c * (2^n - 1) / (2^width - 1)),
    // which is (c * (mul + 2^(n + shift))) >> shift for a mul that rounds the
    // division exactly.
    for (int n = 1; n <= 16 - width; ++n) {
        const uint32_t numerator = (1u << n) - 1, denominator = static_cast<uint32_t>(count - 1);
        if (denominator == 0) break;
        for (int shift = 0; shift <= 16; ++shift) {
            // mul is the division rounded up. It is kept only if fits finds every entry exact, so
            // a rounding that misses any value moves on to the next shift.
            const uint32_t mul = (numerator * (1u << shift) + denominator - 1) / denominator;
            const uint32_t k = mul + (1u << (n + shift));
            if (fits(k, shift + srcShift)) {
                *out = ArithmeticChannel{static_cast<uint32_t>(count - 1) << srcShift, k, shift + srcShift, dstShift};
                return true;
            }
        }
    }
    return false;
}

#if defined(__x86_64__) || defined(__i386__)
// Handles 16 pixels per step. Each row is loaded with a lane mask so the tail reads and writes
// only its own pixels. Every channel is and-multiply-shift placed and ORed onto the constant. It
// is built for AVX-512 and is reached only after the processor check in TryCopyPlacedArithmetic.
__attribute__((target("avx512f,avx512bw,avx512vl"))) void CopyArithmeticWide(const CopyArea& a,
                                                                             const ArithmeticChannel (&ch)[4],
                                                                             int channels, uint32_t constant) {
    __m512i mask[4], k[4];
    __m128i s[4], place[4];
    for (int i = 0; i < channels; ++i) {
        mask[i] = _mm512_set1_epi32(static_cast<int>(ch[i].Mask));
        k[i] = _mm512_set1_epi32(static_cast<int>(ch[i].K));
        s[i] = _mm_cvtsi32_si128(ch[i].S);
        place[i] = _mm_cvtsi32_si128(ch[i].Place);
    }
    const __m512i fill = _mm512_set1_epi32(static_cast<int>(constant));
    for (int y = 0; y < a.Height; ++y) {
        uint8_t* d = a.DestRow(y);
        const uint8_t* src = a.SrcRow(y);
        for (int x = 0; x < a.Width; x += 16) {
            const int left = a.Width - x;
            // Lanes past the row's end are off. For example, 5 pixels left gives 0x1F.
            const __mmask16 lanes =
                left >= 16 ? static_cast<__mmask16>(0xFFFF) : static_cast<__mmask16>((1u << left) - 1);
            // The zero-masking forms with every lane on: the plain ones start
            // from an undefined vector, which GCC 12 warns about.
            const __m512i v = _mm512_maskz_cvtepu16_epi32(0xFFFF, _mm256_maskz_loadu_epi16(lanes, src + 2 * x));
            // The constant already holds the fixed alpha and the NM bits, so each channel only ORs
            // its own field in.
            __m512i out = fill;
            for (int i = 0; i < channels; ++i) {
                const __m512i value =
                    _mm512_maskz_srl_epi32(0xFFFF, _mm512_mullo_epi32(_mm512_and_si512(v, mask[i]), k[i]), s[i]);
                out = _mm512_or_si512(out, _mm512_maskz_sll_epi32(0xFFFF, value, place[i]));
            }
            _mm512_mask_storeu_epi32(d + 4 * x, lanes, out);
        }
    }
}
#endif

// The arithmetic form of CopyPlaced for a 16-bit source into a 32-bit
// destination where the processor has AVX-512 and every table fits it;
// false when it does not apply.
bool TryCopyPlacedArithmetic(const CopyArea& a, const PlacedTables& t, const PixelFormatDesc* sf,
                             const PixelFormatDesc* df) {
#if defined(__x86_64__) || defined(__i386__)
    // Mirroring is excluded because stores go left to right, and overlap is excluded because a
    // step reads and writes whole vectors.
    if (!plat::HasMaskedWideStores() || a.SrcByte != 2 || a.DestByte != 4 || a.Mirror || AreaOverlaps(a)) return false;
    const struct {
        const uint32_t* table;
        int srcShift, width, dstShift;
    } parts[4] = {{t.Red, sf->RL, sf->RW, df->RL},
                  {t.Green, sf->GL, sf->GW, df->GL},
                  {t.Blue, sf->BL, sf->BW, df->BL},
                  {t.Alpha, sf->AL, sf->AW, df->AL}};
    ArithmeticChannel ch[4] = {};
    int channels = 0;
    for (const auto& p : parts) {
        // A channel with no table (alpha given as a constant) is skipped. Any channel with no
        // exact form gives up the whole path.
        if (p.table == nullptr) continue;
        if (!FitArithmeticChannel(p.table, p.srcShift, p.width, p.dstShift, &ch[channels])) return false;
        ++channels;
    }
    CopyArithmeticWide(a, ch, channels, (t.Alpha ? 0 : t.AlphaConst) | t.NM);
    return true;
#else
    return false;
#endif
}

// Without per-pixel options each channel depends only on its own bits, and placed tables do the
// work. Otherwise every pixel is extracted, rescaled, dithered, clamped and placed in turn. The
// alpha image's red channel is the source of destination alpha when it is used.
int CopyGeneral(const CopyArea& a, const PixelFormatDesc* df, const PixelFormatDesc* sf, const PixelFormatDesc* af,
                const GeneralOptions& o) {
    Channel red, green, blue, alpha, alphaImage;
    red.Setup(sf->RM, sf->RL, sf->RW, df->RM, df->RL, df->RW);
    green.Setup(sf->GM, sf->GL, sf->GW, df->GM, df->GL, df->GW);
    blue.Setup(sf->BM, sf->BL, sf->BW, df->BM, df->BL, df->BW);
    alpha.Setup(sf->AM, sf->AL, sf->AW, df->AM, df->AL, df->AW);
    alphaImage.Setup(af->RM, af->RL, af->RW, df->AM, df->AL, df->AW);

    const bool srcIndexed = sf->ColorBitDepth == 8;
    // Rescaling is needed when any width differs. For example, 565 into 555 turns it on through
    // green's 6 bits against 5.
    const bool rescale =
        sf->RW != df->RW || sf->GW != df->GW || sf->BW != df->BW || (o.UseAlphaImage && af->RW != df->AW);
    if (rescale) {
        red.PrepareRescale();
        green.PrepareRescale();
        blue.PrepareRescale();
        if (o.UseAlphaImage) {
            alphaImage.PrepareRescale();
        } else if (sf->AW != 0 && df->AM != 0) {
            alpha.PrepareRescale();
        }
    }
    {
        // Without per-pixel options every channel is a function of its own
        // bits alone: look each one up, already placed.
        const int alphaKind = sf->AW == 0 ? 1 : (df->AM == 0 ? 2 : 3);
        // The indexed source is excluded because its pixels are palette lookups, not bit fields.
        const bool plain = !o.SkipKey && !o.UseAlphaImage && !o.KeyToAlpha && !o.ZeroColor && !o.AlphaFromRed &&
                           o.DitherMode == 0 && sf->ColorBitDepth != 8;
        // Every channel that is read must fit a 1024-entry table.
        const bool narrow = red.SrcWidth <= Channel::TableBits && green.SrcWidth <= Channel::TableBits &&
                            blue.SrcWidth <= Channel::TableBits &&
                            (alphaKind != 3 || alpha.SrcWidth <= Channel::TableBits);
        // Masks with gaps can give channel values past the table.
        const bool packed = (sf->RM == (LowMask(sf->RW) << sf->RL)) && (sf->GM == (LowMask(sf->GW) << sf->GL)) &&
                            (sf->BM == (LowMask(sf->BW) << sf->BL)) &&
                            (alphaKind != 3 || sf->AM == (LowMask(sf->AW) << sf->AL));
        // alphaKind 1 means the source has no alpha, so destination alpha is full. 2 means the
        // destination has no alpha, so none is written. 3 means alpha comes from the source's own
        // channel.
        if (plain && narrow && packed) {
            // Thread-local, so calls on different threads do not share tables. They are refilled
            // on every call.
            static thread_local uint32_t placed[4][1 << Channel::TableBits];
            // Covers every value of the channel's width. Rescaled values are clamped to the
            // destination maximum before placing: 5-bit red 31 into X8888 gives 255 << 16.
            auto fill = [&](Channel& ch, int index, int dstShift) {
                int size = 1 << ch.SrcWidth;
                for (int c = 0; c < size; ++c) {
                    uint32_t value = static_cast<uint32_t>(c);
                    if (rescale) {
                        value = ch.RescaleValue(value);
                        if (value > ch.DstMax) value = ch.DstMax;
                    }
                    placed[index][c] = Shl(value, dstShift);
                }
            };
            fill(red, 0, df->RL);
            fill(green, 1, df->GL);
            fill(blue, 2, df->BL);
            PlacedTables t;
            t.Red = placed[0];
            t.Green = placed[1];
            t.Blue = placed[2];
            t.Alpha = nullptr;
            t.AlphaConst = 0;
            if (alphaKind == 1) {
                // Full alpha in place is the destination alpha mask cut to its own field.
                t.AlphaConst = Shl(Shr(df->AM, df->AL), df->AL);
            } else if (alphaKind == 3) {
                fill(alpha, 3, df->AL);
                t.Alpha = placed[3];
            }
            t.RedMask = sf->RM;
            t.GreenMask = sf->GM;
            t.BlueMask = sf->BM;
            t.AlphaMask = alphaKind == 3 ? sf->AM : 0;
            t.RedShift = sf->RL;
            t.GreenShift = sf->GL;
            t.BlueShift = sf->BL;
            t.AlphaShift = alphaKind == 3 ? sf->AL : 0;
            t.NM = df->NM;
            // The vector form is tried first; the table loop runs whenever it declines.
            if (TryCopyPlacedArithmetic(a, t, sf, df)) return 0;
            // An 8-bit source never gets here; plain excludes it.
            switch (sf->PixelByte) {
            case 2:
                CopyPlacedTo<2>(a, t);
                break;
            case 3:
                CopyPlacedTo<3>(a, t);
                break;
            default:
                CopyPlacedTo<4>(a, t);
                break;
            }
            return 0;
        }
    }
    // The key is cut to the source pixel size, except for key-to-alpha, which compares against the
    // destination colour instead.
    uint32_t cutKey = o.KeyColor;
    if (!o.KeyToAlpha && sf->PixelByte < 4) cutKey &= LowMask(sf->PixelByte * 8);
    const uint32_t rgbMask = df->RM | df->GM | df->BM;
    // The key in the destination format, colour bits only, matching the comparison on the placed
    // value below.
    const uint32_t alphaKey =
        MakeColorValue(df, (o.KeyColor >> 16) & 0xFF, (o.KeyColor >> 8) & 0xFF, o.KeyColor & 0xFF, 255) & rgbMask;
    const uint32_t fullAlpha = Shr(df->AM, df->AL);
    // Alpha from the source's own channel is the only alpha that is dithered.
    const bool ditherAlpha = !o.UseAlphaImage && sf->AW != 0 && df->AM != 0 && !o.AlphaFromRed;
    // Everything the loop reads is held in locals: the byte stores below may
    // alias anything reached through a pointer.
    const int db = a.DestByte, sb = a.SrcByte, ab = a.AlphaByte, width = a.Width, height = a.Height;
    // Mirroring and the option flags are copied into locals once, for the same reason as the
    // sizes.
    const bool mirror = a.Mirror != 0, skip = o.SkipKey != 0, useAlphaImage = o.UseAlphaImage != 0;
    const bool keyToAlpha = o.KeyToAlpha != 0, zeroColor = o.ZeroColor != 0, alphaFromRed = o.AlphaFromRed != 0;
    const int ditherMode = o.DitherMode;
    // 0 is the alpha image, 1 is full alpha, 2 is no alpha, and 3 is the source's own alpha
    // channel.
    const int alphaSource = useAlphaImage ? 0 : (sf->AW == 0 ? 1 : (df->AM == 0 ? 2 : 3));
    const int rl = df->RL, gl = df->GL, bl = df->BL, al0 = df->AL;
    const uint32_t destAM = df->AM, destNM = df->NM;
    const PixelFormatDesc* const srcFormat = sf;
    const PixelFormatDesc* const alphaFormat = af;

    for (int y = 0; y < height; ++y) {
        uint8_t* dRow = a.DestRow(y);
        const uint8_t* s = a.SrcRow(y);
        // The alpha image advances one pixel per source pixel, from the same rectangle as the
        // source.
        const uint8_t* ap = useAlphaImage ? a.AlphaRow(y) : nullptr;
        for (int x = 0; x < width; ++x, s += sb) {
            const uint32_t v = ReadValue(s, srcFormat);
            uint32_t av = 0;
            if (ap) {
                av = ReadValue(ap, alphaFormat);
                ap += ab;
            }
            if (skip) {
                // An indexed source is keyed by its index byte.
                uint32_t probe = srcIndexed ? s[0] : v;
                // A skipped pixel leaves the destination as it was. The alpha pointer has already
                // moved and s moves in the loop step, so the columns stay in step.
                if (probe == cutKey) continue;
            }
            uint32_t r = red.Extract(v), g = green.Extract(v), b = blue.Extract(v), al;
            if (rescale) {
                r = red.RescaleValue(r);
                g = green.RescaleValue(g);
                b = blue.RescaleValue(b);
            }
            switch (alphaSource) {
            case 0:
                al = alphaImage.Extract(av);
                if (rescale) al = alphaImage.RescaleValue(al);
                break;
            case 1:
                al = fullAlpha;
                break;
            case 2:
                al = 0;
                break;
            default:
                al = alpha.Extract(v);
                if (rescale) al = alpha.RescaleValue(al);
                break;
            }
            // Alpha copies red after rescaling but before dithering and clamping.
            if (alphaFromRed) al = r;
            if (zeroColor) r = g = b = 0;
            if (rescale) {
                if (ditherMode != 0) {
                    // Zeroed colours are not dithered, so they stay 0.
                    if (!zeroColor) {
                        r = Dither(red, r, v, ditherMode, x, y);
                        g = Dither(green, g, v, ditherMode, x, y);
                        b = Dither(blue, b, v, ditherMode, x, y);
                    }
                    if (ditherAlpha) al = Dither(alpha, al, v, ditherMode, x, y);
                }
                // Clamping follows dithering because a bump at the top can pass the maximum: 8 to
                // 5 bits, 31 bumped to 32 is held at 31. Equal widths need no clamp.
                if (r > red.DstMax) r = red.DstMax;
                if (g > green.DstMax) g = green.DstMax;
                if (b > blue.DstMax) b = blue.DstMax;
                if (al > alpha.DstMax) al = alpha.DstMax;
            }
            uint32_t value = Shl(r, rl) | Shl(g, gl) | Shl(b, bl) | Shl(al, al0);
            // Only colour bits are compared. A match clears the destination alpha; anything else
            // sets it in full.
            if (keyToAlpha) value = ((value & rgbMask) == alphaKey) ? (value & ~destAM) : (value | destAM);
            uint8_t* d = dRow + static_cast<ptrdiff_t>(mirror ? width - 1 - x : x) * db;
            // 2- and 4-byte pixels get the NM bits; any other size keeps only the low byte.
            switch (db) {
            case 2:
                Store16(d, value | destNM);
                break;
            case 3:
                d[0] = static_cast<uint8_t>(value);
                d[1] = static_cast<uint8_t>(value >> 8);
                d[2] = static_cast<uint8_t>(value >> 16);
                break;
            case 4:
                Store32(d, value | destNM);
                break;
            default:
                d[0] = static_cast<uint8_t>(value);
                break;
            }
        }
    }
    return 0;
}

}  // namespace

// Reports the system's MMX flag as 0 or 1.
int GetConvertMMXUsable() {
    return SystemState.MMXUsable != 0 ? 1 : 0;
}

// Checks the request, settles which options can apply, works out the three images' first pixels,
// then takes the first path that fits: indices, equal formats, key to alpha in the same layout, a
// fixed pair, or the general conversion. It returns -1 for a bad request, the highest index for
// the index copy, and otherwise 0.
int ConvertColorImage(const ColorConvertRequest& request) {
    void* const destPixels = request.DestPixels;
    const int destPitch = request.DestPitch;
    const PixelFormatDesc* const destFormat = request.DestFormat;
    const void* const srcPixels = request.SrcPixels;
    const int srcPitch = request.SrcPitch;
    const PixelFormatDesc* const srcFormat = request.SrcFormat;
    const void* const alphaPixels = request.AlphaPixels;
    const int alphaPitch = request.AlphaPitch;
    const PixelFormatDesc* const alphaFormat = request.AlphaFormat;
    const int destX = request.DestX;
    const int destY = request.DestY;
    const plat::RECT* const srcRect = request.SrcRect;
    const int mirrorFlag = request.MirrorFlag;
    const int keyToAlphaFlag = request.KeyToAlphaFlag;
    const uint32_t keyColor = request.KeyColor;
    const int ditherMode = request.DitherMode;
    const int zeroColorFlag = request.ZeroColorFlag;
    const int alphaFromRedFlag = request.AlphaFromRedFlag;
    const int skipKeyFlag = request.SkipKeyFlag;
    // Without a source rectangle there is no area to copy.
    if (srcRect == nullptr) return -1;
    // The sizes are computed in 64 bits so that extreme coordinates cannot wrap. Empty, negative
    // and oversized rectangles are refused.
    const int64_t width = static_cast<int64_t>(srcRect->right) - srcRect->left;
    const int64_t height = static_cast<int64_t>(srcRect->bottom) - srcRect->top;
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) return -1;
    if (destPixels == nullptr || srcPixels == nullptr || !IsUsableFormat(destFormat) || !IsUsableFormat(srcFormat)) {
        WriteLog("ConvertColorImage: 使えないピクセルフォーマットです\n");
        return -1;
    }
    // An alpha image needs both its pixels and its format.
    const bool haveAlphaImage = alphaPixels != nullptr && alphaFormat != nullptr;
    if (haveAlphaImage && !IsUsableFormat(alphaFormat)) {
        WriteLog("ConvertColorImage: 使えないピクセルフォーマットです\n");
        return -1;
    }
    const PixelFormatDesc* df = destFormat;
    const PixelFormatDesc* sf = srcFormat;
    const PixelFormatDesc* af = haveAlphaImage ? alphaFormat : NoFormat();

    // Alpha is transferred when the destination has alpha and there is some source for it. The
    // alpha image is used only when the source has no alpha of its own.
    const bool alphaTransfer = df->AW != 0 && (haveAlphaImage || sf->AW != 0);
    const bool useAlphaImage = df->AW != 0 && haveAlphaImage && sf->AW == 0;
    int keyToAlpha = keyToAlphaFlag;
    // Key-to-alpha is dropped when alpha already comes from elsewhere, when the destination has no
    // alpha, or when alpha is to come from red.
    if (alphaTransfer || df->AW == 0 || alphaFromRedFlag) keyToAlpha = 0;
    int skipKey = skipKeyFlag;
    // Skipping keyed pixels is off while alpha is transferred or the copy is mirrored.
    if (alphaTransfer || mirrorFlag) skipKey = 0;

    CopyArea a;
    a.DestByte = df->PixelByte;
    a.SrcByte = sf->PixelByte;
    a.AlphaByte = af->PixelByte;
    a.DestPitch = destPitch;
    a.SrcPitch = srcPitch;
    a.AlphaPitch = alphaPitch;
    a.Width = static_cast<int>(width);
    a.Height = static_cast<int>(height);
    a.Mirror = mirrorFlag != 0;
    // The destination starts at (destX, destY). Source and alpha image both start at the source
    // rectangle's top-left.
    a.Dest = static_cast<uint8_t*>(destPixels) + static_cast<ptrdiff_t>(destY) * destPitch +
             static_cast<ptrdiff_t>(destX) * a.DestByte;
    a.Src = static_cast<const uint8_t*>(srcPixels) + static_cast<ptrdiff_t>(srcRect->top) * srcPitch +
            static_cast<ptrdiff_t>(srcRect->left) * a.SrcByte;
    a.Alpha = haveAlphaImage
                  ? static_cast<const uint8_t*>(alphaPixels) + static_cast<ptrdiff_t>(srcRect->top) * alphaPitch +
                        static_cast<ptrdiff_t>(srcRect->left) * a.AlphaByte
                  : nullptr;

    // Indexed to indexed: the indices travel unchanged.
    if (df->ColorBitDepth == 8 && !zeroColorFlag && !skipKey) {
        if (sf->ColorBitDepth != 8) return -1;
        return CopyIndexed(a);
    }
    // Identical formats with no option that changes pixels copy raw bits.
    if (!keyToAlpha && !useAlphaImage && !zeroColorFlag && !alphaFromRedFlag && IsSamePixelFormat(df, sf)) {
        return CopyEqualFormat(a, skipKey, keyColor);
    }
    // Same depth and colour masks: only the alpha bits need setting from the key.
    if (!skipKey && df->AW != 0 && keyToAlpha && !zeroColorFlag && !alphaFromRedFlag &&
        df->ColorBitDepth == sf->ColorBitDepth && df->RM == sf->RM && df->GM == sf->GM && df->BM == sf->BM) {
        return CopyKeyToAlphaSameLayout(a, df, keyColor);
    }
    // The fixed pairs handle neither these options nor an alpha image. They write unmirrored, so
    // mirroring falls through to the general path.
    if (!skipKey && ditherMode == 0 && !zeroColorFlag && !alphaFromRedFlag && !mirrorFlag && !haveAlphaImage) {
        if (CopyFixedPair(a, df, sf, keyToAlpha, keyColor, alphaTransfer)) return 0;
    }
    // Everything left, including dithering, zeroed colours, alpha from red and an alpha image,
    // goes through the general path.
    GeneralOptions o;
    o.KeyToAlpha = keyToAlpha;
    o.KeyColor = keyColor;
    o.DitherMode = ditherMode;
    o.ZeroColor = zeroColorFlag;
    o.AlphaFromRed = alphaFromRedFlag;
    o.SkipKey = skipKey;
    o.UseAlphaImage = useAlphaImage;
    return CopyGeneral(a, df, sf, af, o);
}
