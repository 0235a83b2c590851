#pragma once
// Four or eight pixels at a time for the commonest blends, with SSE2. Each
// row function gives exactly the bits of the per-pixel kernel and returns how
// many pixels it drew; the caller's per-pixel loop does the rest of the row.
//
// The one-factor lerp ((s - d) * W + (d << 8)) >> 8 equals
// (s * W + d * (256 - W)) >> 8, whose terms are non-negative and stay below
// 65536, so it runs in unsigned 16-bit lanes. Lerp6Kernel16's
// floor(n / 63) for n <= 3969 is (n * 2081) >> 17.
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/kernel/fast_memory.h"

namespace blend_ops {

#if defined(__SSE2__)

inline __m128i LerpLanes8(__m128i s16, __m128i d16, __m128i w16) {
    const __m128i inv = _mm_sub_epi16(_mm_set1_epi16(256), w16);
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(s16, w16), _mm_mullo_epi16(d16, inv)), 8);
}

// LerpKernel32 with W = the source alpha (BlendNone, alpha source, no blend
// graph or brightness). With trans, a = 0 keeps the destination and a = 255
// copies the source word. Without trans a = 0 gives the destination back too,
// so four clear pixels are passed over either way.
inline int32_t AlphaSourceRow32(uint8_t* dst, const uint8_t* src, int32_t n, bool trans) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    int32_t x = 0;
    for (; x + 4 <= n; x += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * x));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_andnot_si128(colour, s), zero)) == 0xFFFF) continue;
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + 4 * x));
        const __m128i slo = _mm_unpacklo_epi8(s, zero), shi = _mm_unpackhi_epi8(s, zero);
        const __m128i alo = _mm_shufflehi_epi16(_mm_shufflelo_epi16(slo, 0xFF), 0xFF);
        const __m128i ahi = _mm_shufflehi_epi16(_mm_shufflelo_epi16(shi, 0xFF), 0xFF);
        const __m128i rlo = LerpLanes8(slo, _mm_unpacklo_epi8(d, zero), alo);
        const __m128i rhi = LerpLanes8(shi, _mm_unpackhi_epi8(d, zero), ahi);
        __m128i r = _mm_or_si128(_mm_and_si128(_mm_packus_epi16(rlo, rhi), colour), _mm_andnot_si128(colour, d));
        if (trans) {
            const __m128i a = _mm_srli_epi32(s, 24);
            const __m128i opaque = _mm_cmpeq_epi32(a, _mm_set1_epi32(255));
            const __m128i clear = _mm_cmpeq_epi32(a, zero);
            r = _mm_or_si128(_mm_and_si128(opaque, s), _mm_andnot_si128(opaque, r));
            r = _mm_or_si128(_mm_and_si128(clear, d), _mm_andnot_si128(clear, r));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * x), r);
    }
    return x;
}

// LerpKernel32 with W = P (BlendAlpha, plain 32-bit source); with trans the
// pixels equal to the key keep the destination.
inline int32_t ConstLerpRow32(uint8_t* dst, const uint8_t* src, int32_t n, uint32_t w, bool trans, uint32_t key) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    const __m128i w16 = _mm_set1_epi16(static_cast<int16_t>(w));
    const __m128i key4 = _mm_set1_epi32(static_cast<int32_t>(key));
    int32_t x = 0;
    for (; x + 4 <= n; x += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * x));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + 4 * x));
        const __m128i rlo = LerpLanes8(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero), w16);
        const __m128i rhi = LerpLanes8(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero), w16);
        __m128i r = _mm_or_si128(_mm_and_si128(_mm_packus_epi16(rlo, rhi), colour), _mm_andnot_si128(colour, d));
        if (trans) {
            const __m128i keyed = _mm_cmpeq_epi32(s, key4);
            r = _mm_or_si128(_mm_and_si128(keyed, d), _mm_andnot_si128(keyed, r));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * x), r);
    }
    return x;
}

// Lerp6Kernel16 (BlendAlpha, plain 565 source) with weight w6 = P >> 2.
inline int32_t Lerp6Row16(uint8_t* dst, const uint8_t* src, int32_t n, uint32_t w6, bool trans, uint32_t key) {
    const __m128i m5 = _mm_set1_epi16(31), m6 = _mm_set1_epi16(63);
    const __m128i w = _mm_set1_epi16(static_cast<int16_t>(w6)), iw = _mm_set1_epi16(static_cast<int16_t>(63 - w6));
    const __m128i magic = _mm_set1_epi16(2081);
    const bool keyed = trans && key <= 0xFFFF;
    const __m128i key8 = _mm_set1_epi16(static_cast<int16_t>(key & 0xFFFF));
    auto mix = [&](__m128i a, __m128i b) {
        const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(a, w), _mm_mullo_epi16(b, iw));
        return _mm_srli_epi16(_mm_mulhi_epu16(sum, magic), 1);
    };
    int32_t x = 0;
    for (; x + 8 <= n; x += 8) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * x));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + 2 * x));
        const __m128i r = mix(_mm_srli_epi16(s, 11), _mm_srli_epi16(d, 11));
        const __m128i g = mix(_mm_and_si128(_mm_srli_epi16(s, 5), m6), _mm_and_si128(_mm_srli_epi16(d, 5), m6));
        const __m128i b = mix(_mm_and_si128(s, m5), _mm_and_si128(d, m5));
        __m128i out = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(r, 11), _mm_slli_epi16(g, 5)), b);
        if (trans && keyed) {
            const __m128i k = _mm_cmpeq_epi16(s, key8);
            out = _mm_or_si128(_mm_and_si128(k, d), _mm_andnot_si128(k, out));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * x), out);
    }
    return x;
}

// Whether a row's source and destination bytes are apart, so that the order
// in which its pixels are drawn cannot change the result.
inline bool RowsApart(const uint8_t* dst, const uint8_t* src, size_t bytes) {
    return dst + bytes <= src || src + bytes <= dst;
}

// CopyKernel with the colour key: pixels equal to the key keep the
// destination (32-bit: the whole word; 16-bit: the word, a key above 0xFFFF
// matching nothing).
inline int32_t KeyCopyRow32(uint8_t* dst, const uint8_t* src, int32_t n, uint32_t key) {
    if (n > 0 && RowsApart(dst, src, 4 * static_cast<size_t>(n))) {
        plat::CopyUnkeyed32(dst, src, static_cast<size_t>(n), key, 0);
        return n;
    }
    const __m128i key4 = _mm_set1_epi32(static_cast<int32_t>(key));
    int32_t x = 0;
    for (; x + 4 <= n; x += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * x));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + 4 * x));
        const __m128i keyed = _mm_cmpeq_epi32(s, key4);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * x),
                         _mm_or_si128(_mm_and_si128(keyed, d), _mm_andnot_si128(keyed, s)));
    }
    return x;
}
inline int32_t KeyCopyRow16(uint8_t* dst, const uint8_t* src, int32_t n, uint32_t key) {
    if (key > 0xFFFF) return 0;
    if (n > 0 && RowsApart(dst, src, 2 * static_cast<size_t>(n))) {
        plat::CopyUnkeyed16(dst, src, static_cast<size_t>(n), static_cast<uint16_t>(key), 0);
        return n;
    }
    const __m128i key8 = _mm_set1_epi16(static_cast<int16_t>(key));
    int32_t x = 0;
    for (; x + 8 <= n; x += 8) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * x));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + 2 * x));
        const __m128i keyed = _mm_cmpeq_epi16(s, key8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * x),
                         _mm_or_si128(_mm_and_si128(keyed, d), _mm_andnot_si128(keyed, s)));
    }
    return x;
}

#endif  // __SSE2__

}  // namespace blend_ops
