#pragma once
// Sixteen pixels at a time with 512-bit vectors and masked loads and stores,
// for processors that have them (plat::HasMaskedWideStores): the row's tail is
// one more masked step, so these draw whole rows. Each gives exactly the bits
// of the per-pixel kernel.
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KZ_BLIT_ROWS_WIDE 1
#endif

namespace blend_ops {

#if defined(KZ_BLIT_ROWS_WIDE)

// AlphaSourceRow32 (LerpKernel32 with W = the source alpha) over a whole row.
// A pixel of alpha 0 gives the destination back bit for bit with or without
// trans, so it is not written at all: runs of clear pixels, which text and
// sprites are mostly made of, cost one test per sixteen.
__attribute__((target("avx512f,avx512bw,avx512vl,bmi2"))) inline int32_t AlphaSourceRow32Wide(uint8_t* dst,
                                                                                              const uint8_t* src,
                                                                                              int32_t n, bool trans) {
    const __m512i alpha = _mm512_set1_epi32(static_cast<int32_t>(0xFF000000u));
    const __m512i evenBytes = _mm512_set1_epi32(0x00FF00FF);
    const __m512i k256 = _mm512_set1_epi16(256);
    // Byte 3 of each pixel into bytes 0 and 2, zeros into bytes 1 and 3.
    alignas(64) static constexpr uint8_t AlphaTwice[64] = {
        3,  128, 3,  128, 7,  128, 7,  128, 11, 128, 11, 128, 15, 128, 15, 128, 3,  128, 3,  128, 7,  128,
        7,  128, 11, 128, 11, 128, 15, 128, 15, 128, 3,  128, 3,  128, 7,  128, 7,  128, 11, 128, 11, 128,
        15, 128, 15, 128, 3,  128, 3,  128, 7,  128, 7,  128, 11, 128, 11, 128, 15, 128, 15, 128};
    const __m512i alphaTwice = _mm512_load_si512(AlphaTwice);
    for (int32_t x = 0; x < n; x += 16) {
        const uint32_t left = static_cast<uint32_t>(n - x);
        const __mmask16 lanes =
            left >= 16 ? static_cast<__mmask16>(0xFFFF) : static_cast<__mmask16>(_bzhi_u32(0xFFFFu, left));
        const __m512i s = _mm512_maskz_loadu_epi32(lanes, src + 4 * static_cast<intptr_t>(x));
        const __mmask16 inked = _mm512_test_epi32_mask(s, alpha);
        if (inked == 0) continue;
        uint8_t* d0 = dst + 4 * static_cast<intptr_t>(x);
        const __m512i d = _mm512_maskz_loadu_epi32(inked, d0);
        // Each pixel's two 16-bit lanes hold blue and red, then green and
        // byte 3, one byte each; W and 256 - W in both lanes. The lerp
        // (s * W + d * (256 - W)) >> 8 of the SSE2 form, without shuffles.
        const __m512i w = _mm512_shuffle_epi8(s, alphaTwice);
        const __m512i iw = _mm512_sub_epi16(k256, w);
        const __m512i br = _mm512_srli_epi16(_mm512_add_epi16(_mm512_mullo_epi16(_mm512_and_si512(s, evenBytes), w),
                                                              _mm512_mullo_epi16(_mm512_and_si512(d, evenBytes), iw)),
                                             8);
        const __m512i g = _mm512_srli_epi16(_mm512_add_epi16(_mm512_mullo_epi16(_mm512_srli_epi16(s, 8), w),
                                                             _mm512_mullo_epi16(_mm512_srli_epi16(d, 8), iw)),
                                            8);
        const __m512i lerp = _mm512_or_si512(br, _mm512_slli_epi16(g, 8));
        // Colour bytes from the lerp, byte 3 from the destination.
        __m512i r = _mm512_ternarylogic_epi32(alpha, d, lerp, 0xCA);
        if (trans) {
            // Opaque pixels copy the source word.
            const __mmask16 opaque = _mm512_cmpeq_epi32_mask(_mm512_and_si512(s, alpha), alpha);
            r = _mm512_mask_mov_epi32(r, opaque, s);
        }
        _mm512_mask_storeu_epi32(d0, inked, r);
    }
    return n;
}

#endif  // KZ_BLIT_ROWS_WIDE

}  // namespace blend_ops
