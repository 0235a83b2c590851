#include "platform/kernel/fast_memory.h"

#include <unistd.h>

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KZ_WIDE_STORES 1
#endif

namespace plat {

namespace {
std::atomic<size_t> g_thresholdOverride{0};
}  // namespace

void SetStreamingStoreThreshold(size_t bytes) {
    g_thresholdOverride.store(bytes, std::memory_order_relaxed);
}

size_t StreamingStoreThreshold() {
    const size_t override = g_thresholdOverride.load(std::memory_order_relaxed);
    if (override != 0) return override;
    static const size_t threshold = [] {
        long cache = sysconf(_SC_LEVEL3_CACHE_SIZE);
        if (cache <= 0) cache = sysconf(_SC_LEVEL2_CACHE_SIZE);
        if (cache <= 0) return static_cast<size_t>(4) << 20;
        long cpus = sysconf(_SC_NPROCESSORS_ONLN);
        if (cpus < 1) cpus = 1;
        const size_t share = static_cast<size_t>(cache) / static_cast<size_t>(cpus);
        return share < (static_cast<size_t>(1) << 20) ? static_cast<size_t>(1) << 20 : share;
    }();
    return threshold;
}

void StreamCopy(uint8_t* dst, const uint8_t* src, size_t n) {
#if defined(__SSE2__)
    // Plain stores up to the first 16-byte boundary of the destination.
    const size_t head = (16 - (reinterpret_cast<uintptr_t>(dst) & 15)) & 15;
    if (n < head + 64) {
        std::memcpy(dst, src, n);
        return;
    }
    std::memcpy(dst, src, head);
    size_t i = head;
    for (; i + 64 <= n; i += 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 32));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 48));
        _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i), a);
        _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i + 16), b);
        _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i + 32), c);
        _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i + 48), d);
    }
    _mm_sfence();
    std::memcpy(dst + i, src + i, n - i);
#else
    std::memcpy(dst, src, n);
#endif
}

void StreamFill(uint8_t* dst, const uint8_t pattern[16], size_t bytes) {
#if defined(__SSE2__)
    // Plain stores up to the first 16-byte boundary; the pattern is then
    // rotated so that it still starts over at dst.
    const size_t head = (16 - (reinterpret_cast<uintptr_t>(dst) & 15)) & 15;
    if (bytes < head + 64) {
        for (size_t i = 0; i < bytes; ++i) dst[i] = pattern[i & 15];
        return;
    }
    for (size_t i = 0; i < head; ++i) dst[i] = pattern[i];
    uint8_t rotated[16];
    for (size_t i = 0; i < 16; ++i) rotated[i] = pattern[(head + i) & 15];
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rotated));
    size_t i = head;
    for (; i + 64 <= bytes; i += 64) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i), v);
        _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i + 16), v);
        _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i + 32), v);
        _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i + 48), v);
    }
    _mm_sfence();
    for (; i < bytes; ++i) dst[i] = pattern[i & 15];
#else
    for (size_t i = 0; i < bytes; ++i) dst[i] = pattern[i & 15];
#endif
}

bool HasMaskedWideStores() {
#if defined(KZ_WIDE_STORES)
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return has;
#else
    return false;
#endif
}

namespace {

// The plain form: each destination pixel rewritten with itself where the
// source is keyed, a select without branches that the compiler vectorises.
template <typename T>
void CopyUnkeyedSelect(uint8_t* dst, const uint8_t* src, size_t count, T low, T span) {
    for (size_t i = 0; i < count; ++i) {
        T v, o;
        std::memcpy(&v, src + sizeof(T) * i, sizeof(T));
        std::memcpy(&o, dst + sizeof(T) * i, sizeof(T));
        const T pick = static_cast<T>(v - low) <= span ? o : v;
        std::memcpy(dst + sizeof(T) * i, &pick, sizeof(T));
    }
}

#if defined(KZ_WIDE_STORES)
// 64 bytes of source at a time, stored under a mask of the unkeyed pixels:
// the destination is never read, keyed ground is never written, and there is
// no branch on the picture. The last part of the row goes under a mask that
// also stops at the row's end.
__attribute__((target("avx512f,avx512bw"))) void CopyUnkeyedWide16(uint8_t* dst, const uint8_t* src, size_t count,
                                                                   uint16_t low, uint16_t span) {
    const __m512i lo = _mm512_set1_epi16(static_cast<short>(low));
    const __m512i sp = _mm512_set1_epi16(static_cast<short>(span));
    size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m512i v = _mm512_loadu_si512(src + 2 * i);
        const __mmask32 draw = _mm512_cmpgt_epu16_mask(_mm512_sub_epi16(v, lo), sp);
        _mm512_mask_storeu_epi16(dst + 2 * i, draw, v);
    }
    if (i < count) {
        const __mmask32 row = static_cast<__mmask32>((1ull << (count - i)) - 1);
        const __m512i v = _mm512_maskz_loadu_epi16(row, src + 2 * i);
        const __mmask32 draw = _mm512_mask_cmpgt_epu16_mask(row, _mm512_sub_epi16(v, lo), sp);
        _mm512_mask_storeu_epi16(dst + 2 * i, draw, v);
    }
}

__attribute__((target("avx512f,avx512bw"))) void CopyUnkeyedWide32(uint8_t* dst, const uint8_t* src, size_t count,
                                                                   uint32_t low, uint32_t span) {
    const __m512i lo = _mm512_set1_epi32(static_cast<int>(low));
    const __m512i sp = _mm512_set1_epi32(static_cast<int>(span));
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m512i v = _mm512_loadu_si512(src + 4 * i);
        const __mmask16 draw = _mm512_cmpgt_epu32_mask(_mm512_sub_epi32(v, lo), sp);
        _mm512_mask_storeu_epi32(dst + 4 * i, draw, v);
    }
    if (i < count) {
        const __mmask16 row = static_cast<__mmask16>((1u << (count - i)) - 1);
        const __m512i v = _mm512_maskz_loadu_epi32(row, src + 4 * i);
        const __mmask16 draw = _mm512_mask_cmpgt_epu32_mask(row, _mm512_sub_epi32(v, lo), sp);
        _mm512_mask_storeu_epi32(dst + 4 * i, draw, v);
    }
}
#endif

}  // namespace

void CopyUnkeyed16(uint8_t* dst, const uint8_t* src, size_t count, uint16_t low, uint16_t span) {
#if defined(KZ_WIDE_STORES)
    if (HasMaskedWideStores()) return CopyUnkeyedWide16(dst, src, count, low, span);
#endif
    CopyUnkeyedSelect<uint16_t>(dst, src, count, low, span);
}

void CopyUnkeyed32(uint8_t* dst, const uint8_t* src, size_t count, uint32_t low, uint32_t span) {
#if defined(KZ_WIDE_STORES)
    if (HasMaskedWideStores()) return CopyUnkeyedWide32(dst, src, count, low, span);
#endif
    CopyUnkeyedSelect<uint32_t>(dst, src, count, low, span);
}

}  // namespace plat
