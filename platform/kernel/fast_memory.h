#pragma once
// Memory moves sized for pixel work: short spans copied inline (a sprite run
// or a tile row of a few dozen bytes costs less than a call), and fills and
// copies of destinations larger than the cache keeps for one processor
// written with streaming stores, which do not read the destination into the
// cache first. Same bytes either way.
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace plat {

// Destinations of more bytes than this are written with streaming stores:
// half of the last-level cache's share of one online processor (of the
// level-2 cache where no last level is reported), at least 1 MiB; 4 MiB where
// no cache size is reported.
size_t StreamingStoreThreshold();
// Test control: puts the threshold at `bytes` (0: back to the measured one),
// so that tests reach the streaming paths with small pictures.
void SetStreamingStoreThreshold(size_t bytes);

// Copies n bytes between blocks that do not overlap.
inline void CopySpan(uint8_t* dst, const uint8_t* src, size_t n) {
#if defined(__SSE2__)
    if (n >= 16) {
        if (n > 256) {
            std::memcpy(dst, src, n);
            return;
        }
        // 16 bytes at a time; the last 16 bytes again, overlapping, for the tail.
        const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + n - 16));
        for (size_t i = 0; i + 16 < n; i += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + n - 16), last);
        return;
    }
#endif
    if (n >= 8) {
        uint64_t a, b;
        std::memcpy(&a, src, 8);
        std::memcpy(&b, src + n - 8, 8);
        std::memcpy(dst, &a, 8);
        std::memcpy(dst + n - 8, &b, 8);
    } else if (n >= 4) {
        uint32_t a, b;
        std::memcpy(&a, src, 4);
        std::memcpy(&b, src + n - 4, 4);
        std::memcpy(dst, &a, 4);
        std::memcpy(dst + n - 4, &b, 4);
    } else {
        for (size_t i = 0; i < n; ++i) dst[i] = src[i];
    }
}

// Copies n bytes between blocks that do not overlap with streaming stores;
// ends with a store fence, so the bytes are in memory order with later stores.
void StreamCopy(uint8_t* dst, const uint8_t* src, size_t n);

// Writes `bytes` bytes of the 16-byte `pattern` (a pixel value repeated),
// repeated from dst on, with streaming stores and a closing store fence.
void StreamFill(uint8_t* dst, const uint8_t pattern[16], size_t bytes);

// Whether the processor and the system give 512-bit vectors with masked
// stores (AVX-512 F, BW and VL, with BMI2), which the keyed copies below and
// some pixel loops use when present.
bool HasMaskedWideStores();
// Test control: 0 makes HasMaskedWideStores false, so that tests reach the
// plain forms on any processor; -1 gives back what the processor has.
void SetMaskedWideStores(int use);

// Keyed copies of one row of `count` pixels: a source pixel v is keyed when
// (v - low) <= span, unsigned at the pixel's width; keyed pixels leave the
// destination as it was, the others are copied. Source and destination do
// not overlap.
void CopyUnkeyed16(uint8_t* dst, const uint8_t* src, size_t count, uint16_t low, uint16_t span);
void CopyUnkeyed32(uint8_t* dst, const uint8_t* src, size_t count, uint32_t low, uint32_t span);

}  // namespace plat
