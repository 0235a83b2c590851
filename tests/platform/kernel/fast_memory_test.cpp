// The pixel-sized memory moves against byte-by-byte references: every length
// around the vector widths, every start offset within 16 bytes, and guard
// bytes around the destination that must stay as they were.
#include "platform/kernel/fast_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Bytes checked on each side of the destination; both sides must come through each call unchanged.
constexpr size_t Guard = 80;

// Returns n pseudo-random bytes from a linear congruential step, taking the top byte of each
// state; the same seed always gives the same bytes.
std::vector<uint8_t> Bytes(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        v[i] = static_cast<uint8_t>(seed >> 24);
    }
    return v;
}

// Lengths on both sides of each power of two from 4 to 256, plus 1000 and 4099. Each routine thus
// meets full blocks, partial tails and lengths too short for any block.
const size_t Lengths[] = {0,  1,  2,  3,  4,   7,   8,   9,   15,  16,  17,   31,  32,
                          33, 63, 64, 65, 127, 128, 129, 255, 256, 257, 1000, 4099};

TEST(FastMemory, CopiesEveryLengthAndOffsetAndNothingElse) {
    for (size_t n : Lengths) {
        for (size_t offset = 0; offset < 16; ++offset) {
            // The source has 16 spare bytes, so offsets up to 15 stay in range; its seed differs
            // for each length and offset.
            const std::vector<uint8_t> src = Bytes(n + 16, static_cast<uint32_t>(n * 31 + offset));
            for (int stream = 0; stream < 2; ++stream) {
                // want starts as a copy of the destination and then gets the source bytes one at a
                // time. A store outside [Guard+offset, Guard+offset+n) then shows up as a
                // difference, unless it happens to write the same value.
                std::vector<uint8_t> dst = Bytes(n + 2 * Guard, 7);
                std::vector<uint8_t> want = dst;
                for (size_t i = 0; i < n; ++i) want[Guard + offset + i] = src[offset + i];
                // Stream 1 checks StreamCopy and stream 0 checks CopySpan, on identical inputs.
                if (stream) {
                    plat::StreamCopy(dst.data() + Guard + offset, src.data() + offset, n);
                } else {
                    plat::CopySpan(dst.data() + Guard + offset, src.data() + offset, n);
                }
                ASSERT_EQ(dst, want) << "length " << n << " offset " << offset << (stream ? " streamed" : "");
            }
        }
    }
}

// The 16-byte pattern restarts at the destination's first byte whatever its alignment. At offset 3
// and length 20, the bytes are 0x10..0x1F, then 0x10..0x13.
TEST(FastMemory, StreamFillRepeatsThePatternFromTheStart) {
    uint8_t pattern[16];
    for (int i = 0; i < 16; ++i) pattern[i] = static_cast<uint8_t>(0x10 + i);
    for (size_t n : Lengths) {
        for (size_t offset = 0; offset < 16; ++offset) {
            std::vector<uint8_t> dst = Bytes(n + 2 * Guard, 9);
            std::vector<uint8_t> want = dst;
            for (size_t i = 0; i < n; ++i) want[Guard + offset + i] = pattern[i % 16];
            plat::StreamFill(dst.data() + Guard + offset, pattern, n);
            ASSERT_EQ(dst, want) << "length " << n << " offset " << offset;
        }
    }
}

TEST(FastMemory, StreamingThresholdIsAtLeastOneMegabyte) {
    EXPECT_GE(plat::StreamingStoreThreshold(), size_t{1} << 20);
}

// Source pixels of a mix that puts keyed and drawn pixels at every place of
// a 64-byte piece: runs of 1 to 9 of each, and values on both edges of the
// key range.
template <typename T>
std::vector<T> KeyedSource(size_t count, T low, T high) {
    std::vector<T> v(count);
    const T edges[] = {
        low, high, static_cast<T>(low - 1), static_cast<T>(high + 1), static_cast<T>(0), static_cast<T>(~T{0})};
    uint32_t seed = 12345;
    for (size_t i = 0; i < count; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // Whether a pixel is keyed follows the parity of i / (1 + i % 9), which flips at uneven
        // steps, so runs vary in length. Keyed pixels are drawn inside [low, high] by taking the
        // seed modulo the range size.
        const bool keyed = ((i / (1 + (i % 9))) & 1) != 0;
        v[i] = keyed ? static_cast<T>(low + (seed >> 8) % (static_cast<uint32_t>(high - low) + 1))
                     : static_cast<T>(seed >> 4);
        // Every 13th pixel cycles through the six edge values, overriding the keyed choice. Random
        // unkeyed pixels can still land inside the range; the reference treats them by value, not
        // by how they were made.
        if (i % 13 == 0) v[i] = edges[(i / 13) % 6];
    }
    return v;
}

// A pixel is drawn when (src - low), wrapped to T, exceeds (high - low). For low 0x0100 and high
// 0x01FF: 0x0150 gives 0x50 and is skipped, while 0x00FF wraps to 0xFFFF at 16 bits and is drawn.
template <typename T>
void CheckKeyed(T low, T high) {
    for (size_t n : Lengths) {
        const std::vector<T> src = KeyedSource<T>(n, low, high);
        std::vector<T> dst(n + 2 * Guard);
        // The destination is preset to 0x5A5A5A5A plus the index, truncated to T, so a skipped
        // pixel keeps a known value that differs from its neighbours.
        for (size_t i = 0; i < dst.size(); ++i) dst[i] = static_cast<T>(0x5A5A5A5Au + i);
        std::vector<T> want = dst;
        for (size_t i = 0; i < n; ++i)
            if (static_cast<T>(src[i] - low) > static_cast<T>(high - low)) want[Guard + i] = src[i];
        auto* out = reinterpret_cast<uint8_t*>(dst.data() + Guard);
        const auto* in = reinterpret_cast<const uint8_t*>(src.data());
        // The copy routines take the low end and the width high - low, not the high end, through
        // byte pointers; the destination starts at Guard with no offset.
        if constexpr (sizeof(T) == 2) {
            plat::CopyUnkeyed16(out, in, n, low, static_cast<T>(high - low));
        } else {
            plat::CopyUnkeyed32(out, in, n, low, static_cast<T>(high - low));
        }
        ASSERT_EQ(dst, want) << "length " << n << " key " << low << ".." << high;
    }
}

// Each range runs at both pixel sizes: single values, a 256-wide range, 0xFFFF alone, and
// 0..0xFFFF, which at 16 bits keys every pixel so nothing is drawn.
void CheckKeyedRanges() {
    const struct {
        uint32_t low, high;
    } ranges[] = {{0, 0}, {0x1234, 0x1234}, {0x0100, 0x01FF}, {0xFFFF, 0xFFFF}, {0, 0xFFFF}, {0x8000, 0x8001}};
    for (const auto& r : ranges) {
        CheckKeyed<uint16_t>(static_cast<uint16_t>(r.low), static_cast<uint16_t>(r.high));
        CheckKeyed<uint32_t>(r.low, r.high);
    }
    // Ranges checked at 32 bits only: one crossing a carry between bytes, the single all-ones
    // value, and one straddling the sign change of a signed 32-bit reading.
    CheckKeyed<uint32_t>(0x00FF00FFu, 0x01000000u);
    CheckKeyed<uint32_t>(0xFFFFFFFFu, 0xFFFFFFFFu);
    CheckKeyed<uint32_t>(0x7FFFFFFFu, 0x80000000u);
}

// With the 512-bit masked form where the processor has it, and the plain one.
TEST(FastMemory, KeyedCopiesDrawExactlyTheUnkeyedPixels) {
    // -1 selects the masked 512-bit form when the processor has it, and 0 the plain form; every
    // range runs under each.
    for (int wide : {-1, 0}) {
        SCOPED_TRACE(wide == 0 ? "plain" : "as the processor has it");
        plat::SetMaskedWideStores(wide);
        CheckKeyedRanges();
    }
    // Leaves the setting at -1 for any test that follows.
    plat::SetMaskedWideStores(-1);
}

}  // namespace
