#include "font/glyph_rows.h"

#include <cstring>

#include "platform/kernel/fast_memory.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KZ_GLYPH_ROWS_WIDE 1
#endif

namespace {

inline void StorePixel(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, sizeof v);
}

void PlainRow(uint8_t* dst, const uint8_t* levels, int32_t n, const AlphaGlyphRowArgs& args) {
    for (int32_t i = 0; i < n; ++i, dst += 4) {
        if (levels[i] != 0) {
            StorePixel(dst, args.color | static_cast<uint32_t>(16 * levels[i]) << args.alphaShift);
        } else if (args.opaque) {
            StorePixel(dst, 0);
        }
    }
}

#if defined(__SSE2__)
// Four pixels of a row from their levels and the pixels there now; false
// when nothing is to be written.
inline bool Sse2Step(const uint8_t* d0, const uint8_t* levels, __m128i color, __m128i shift, bool opaque,
                     __m128i* out) {
    const __m128i zero = _mm_setzero_si128();
    uint32_t four = 0;
    std::memcpy(&four, levels, 4);
    if (four == 0) {
        *out = zero;
        return opaque;
    }
    const __m128i v = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int32_t>(four)), zero), zero);
    const __m128i clear = _mm_cmpeq_epi32(v, zero);
    __m128i px = _mm_andnot_si128(clear, _mm_or_si128(color, _mm_sll_epi32(v, shift)));
    if (!opaque) px = _mm_or_si128(px, _mm_and_si128(clear, _mm_loadu_si128(reinterpret_cast<const __m128i*>(d0))));
    *out = px;
    return true;
}

// Four pixels a step. A row whose width is not a multiple of 4 ends with a
// step over its last four pixels, overlapping the step before. That step is
// worked out before any pixel of the row is written (its pixels are read
// unchanged, and a read over a fresh store of the step before would stall)
// and stored last: a pixel worked out twice from the same level and pixel
// gets the same bits both times. Rows under four pixels go one pixel at a
// time. 16 * v << shift is v << (shift + 4) in a 32-bit lane, bits past the
// word lost alike.
void AlphaGlyphRowsSse2(uint8_t* dst, intptr_t dstPitch, const uint8_t* levels, intptr_t levelPitch, int32_t n,
                        int32_t rows, const AlphaGlyphRowArgs& args) {
    if (n < 4) {
        AlphaGlyphRowsPlain(dst, dstPitch, levels, levelPitch, n, rows, args);
        return;
    }
    const __m128i color = _mm_set1_epi32(static_cast<int32_t>(args.color));
    const __m128i shift = _mm_cvtsi32_si128(args.alphaShift + 4);
    const bool opaque = args.opaque, ragged = (n & 3) != 0;
    for (int32_t r = 0; r < rows; ++r, dst += dstPitch, levels += levelPitch) {
        uint8_t* const t0 = dst + 4 * static_cast<intptr_t>(n - 4);
        __m128i tail = _mm_setzero_si128();
        const bool storeTail = ragged && Sse2Step(t0, levels + (n - 4), color, shift, opaque, &tail);
        for (int32_t x = 0; x + 4 <= n; x += 4) {
            uint8_t* d0 = dst + 4 * static_cast<intptr_t>(x);
            __m128i px;
            if (Sse2Step(d0, levels + x, color, shift, opaque, &px))
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d0), px);
        }
        if (storeTail) _mm_storeu_si128(reinterpret_cast<__m128i*>(t0), tail);
    }
}
#endif

#if defined(KZ_GLYPH_ROWS_WIDE)
#define KZ_WIDE_TARGET __attribute__((target("avx512f,avx512bw,avx512vl,bmi2")))

// One step of up to 16 pixels, the lanes past the row masked off.
KZ_WIDE_TARGET inline void WideStep(uint8_t* dst, const uint8_t* levels, __mmask16 lanes, __m512i color, __m128i shift,
                                    bool opaque) {
    const __m512i v = _mm512_maskz_cvtepu8_epi32(lanes, _mm_maskz_loadu_epi8(lanes, levels));
    const __mmask16 inked = _mm512_test_epi32_mask(v, v);
    const __m512i out = _mm512_or_si512(color, _mm512_maskz_sll_epi32(inked, v, shift));
    if (opaque) {
        _mm512_mask_storeu_epi32(dst, lanes, _mm512_maskz_mov_epi32(inked, out));
    } else {
        _mm512_mask_storeu_epi32(dst, inked, out);
    }
}

// Sixteen pixels a step under masks, so a glyph row of up to 16 pixels is
// one step; nothing is read or written past a row's n levels and pixels.
KZ_WIDE_TARGET void AlphaGlyphRowsWide(uint8_t* dst, intptr_t dstPitch, const uint8_t* levels, intptr_t levelPitch,
                                       int32_t n, int32_t rows, const AlphaGlyphRowArgs& args) {
    const __m512i color = _mm512_set1_epi32(static_cast<int32_t>(args.color));
    const __m128i shift = _mm_cvtsi32_si128(args.alphaShift + 4);
    const bool opaque = args.opaque;
    const __mmask16 tail = static_cast<__mmask16>(_bzhi_u32(0xFFFFu, static_cast<uint32_t>(n & 15)));
    if (n <= 16) {
        const __mmask16 lanes = n == 16 ? static_cast<__mmask16>(0xFFFF) : tail;
        for (int32_t r = 0; r < rows; ++r, dst += dstPitch, levels += levelPitch)
            WideStep(dst, levels, lanes, color, shift, opaque);
        return;
    }
    for (int32_t r = 0; r < rows; ++r, dst += dstPitch, levels += levelPitch) {
        int32_t x = 0;
        for (; x + 16 <= n; x += 16)
            WideStep(dst + 4 * static_cast<intptr_t>(x), levels + x, 0xFFFF, color, shift, opaque);
        if (x < n) WideStep(dst + 4 * static_cast<intptr_t>(x), levels + x, tail, color, shift, opaque);
    }
}
#endif

}  // namespace

void AlphaGlyphRowsPlain(uint8_t* dst, intptr_t dstPitch, const uint8_t* levels, intptr_t levelPitch, int32_t n,
                         int32_t rows, const AlphaGlyphRowArgs& args) {
    for (int32_t r = 0; r < rows; ++r, dst += dstPitch, levels += levelPitch) PlainRow(dst, levels, n, args);
}

AlphaGlyphRowsFn SelectAlphaGlyphRows() {
#if defined(KZ_GLYPH_ROWS_WIDE)
    if (plat::HasMaskedWideStores()) return AlphaGlyphRowsWide;
#endif
#if defined(__SSE2__)
    return AlphaGlyphRowsSse2;
#else
    return AlphaGlyphRowsPlain;
#endif
}
