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
        // Half of one processor's share: the cache also keeps everything
        // else the processor works on (on the 8-processor machine these
        // figures come from, a 24 MB fill ran faster streamed, a 1.2 MB one
        // cached).
        const size_t half = static_cast<size_t>(cache) / static_cast<size_t>(cpus) / 2;
        return half < (static_cast<size_t>(1) << 20) ? static_cast<size_t>(1) << 20 : half;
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

namespace {
std::atomic<int> g_wideStores{-1};
}  // namespace

void SetMaskedWideStores(int use) {
    g_wideStores.store(use == 0 ? 0 : -1, std::memory_order_relaxed);
}

bool HasMaskedWideStores() {
#if defined(KZ_WIDE_STORES)
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("bmi2");
    return has && g_wideStores.load(std::memory_order_relaxed) != 0;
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
// One piece of 64 bytes from pixel i: drawn where (v - low) > span,
// unsigned at the pixel's width, and inside `row` (the row's end).
template <typename T>
__attribute__((target("avx512f,avx512bw"))) inline void CopyUnkeyedPiece(uint8_t* dst, const uint8_t* src, size_t i,
                                                                         uint64_t row, T low, T span) {
    if constexpr (sizeof(T) == 2) {
        const __m512i v = _mm512_maskz_loadu_epi16(static_cast<__mmask32>(row), src + 2 * i);
        const __mmask32 draw = _mm512_mask_cmpgt_epu16_mask(
            static_cast<__mmask32>(row), _mm512_sub_epi16(v, _mm512_set1_epi16(static_cast<short>(low))),
            _mm512_set1_epi16(static_cast<short>(span)));
        _mm512_mask_storeu_epi16(dst + 2 * i, draw, v);
    } else {
        const __m512i v = _mm512_maskz_loadu_epi32(static_cast<__mmask16>(row), src + 4 * i);
        const __mmask16 draw = _mm512_mask_cmpgt_epu32_mask(
            static_cast<__mmask16>(row), _mm512_sub_epi32(v, _mm512_set1_epi32(static_cast<int>(low))),
            _mm512_set1_epi32(static_cast<int>(span)));
        _mm512_mask_storeu_epi32(dst + 4 * i, draw, v);
    }
}

template <typename T>
__attribute__((target("avx512f,avx512bw"))) void CopyUnkeyedWide(uint8_t* dst, const uint8_t* src, size_t count, T low,
                                                                 T span) {
    constexpr size_t PerPiece = 64 / sizeof(T);
    size_t i = 0;
    for (; i + PerPiece <= count; i += PerPiece) CopyUnkeyedPiece<T>(dst, src, i, ~0ull, low, span);
    if (i < count) CopyUnkeyedPiece<T>(dst, src, i, (1ull << (count - i)) - 1, low, span);
}
#endif

}  // namespace

void CopyUnkeyed16(uint8_t* dst, const uint8_t* src, size_t count, uint16_t low, uint16_t span) {
#if defined(KZ_WIDE_STORES)
    if (HasMaskedWideStores()) return CopyUnkeyedWide<uint16_t>(dst, src, count, low, span);
#endif
    CopyUnkeyedSelect<uint16_t>(dst, src, count, low, span);
}

void CopyUnkeyed32(uint8_t* dst, const uint8_t* src, size_t count, uint32_t low, uint32_t span) {
#if defined(KZ_WIDE_STORES)
    if (HasMaskedWideStores()) return CopyUnkeyedWide<uint32_t>(dst, src, count, low, span);
#endif
    CopyUnkeyedSelect<uint32_t>(dst, src, count, low, span);
}

}  // namespace plat
