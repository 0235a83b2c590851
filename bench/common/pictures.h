#pragma once
// Test pictures the pixel benchmarks share, and the check that both sides of
// a comparison drew the same pixels before either is timed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace kzbench {

// A sprite sheet: one opaque shape per 64 x 64 cell (a disc, a diamond or a
// box with a window, 24 to 60 pixels across) on a transparent ground, as
// game art is drawn. About 40 % of the pixels are opaque.
inline bool SpriteOpaque(int x, int y) {
    const int u = x % 64 - 32, v = y % 64 - 32;
    const uint32_t cell =
        (static_cast<uint32_t>(x / 64) * 7919u + static_cast<uint32_t>(y / 64) * 104729u) * 2654435761u >> 24;
    const int r = 12 + static_cast<int>(cell % 19);
    const int au = u < 0 ? -u : u, av = v < 0 ? -v : v;
    switch (cell % 3) {
    case 0:
        return u * u + v * v < r * r;
    case 1:
        return au + av < r + 4;
    default:
        return au < r && av < r * 2 / 3 && !(au < r / 3 && av < r / 4);
    }
}

// An opaque pixel's colour, 0x00RRGGBB, every channel at least 0x40: never
// the black key, in 32 or 16 bits.
inline uint32_t SpriteColour(int x, int y) {
    return 0x00404040u | static_cast<uint32_t>((x * 5) & 0xBF) << 16 | static_cast<uint32_t>((y * 3) & 0xBF) << 8 |
           static_cast<uint32_t>((x ^ y) & 0xBF);
}

inline uint16_t To565(uint32_t rgb) {
    return static_cast<uint16_t>((rgb >> 8 & 0xF800) | (rgb >> 5 & 0x07E0) | (rgb >> 3 & 0x001F));
}

// FNV-1a over w x h pixels of `pixelByte` bytes, rows `pitch` bytes apart;
// 4-byte pixels count the bits of `mask32` only (the colour of a pixel whose
// fourth byte no one reads).
inline uint64_t HashPixels(const void* pixels, intptr_t pitch, int w, int h, int pixelByte,
                           uint32_t mask32 = 0x00FFFFFFu) {
    uint64_t hash = 1469598103934665603ull;
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(pixels) + y * pitch;
        for (int i = 0; i < w * pixelByte; ++i) {
            uint8_t b = row[i];
            if (pixelByte == 4) b &= static_cast<uint8_t>(mask32 >> (8 * (i % 4)));
            hash = (hash ^ b) * 1099511628211ull;
        }
    }
    return hash;
}

// Before timing: both sides of a comparison produced the same picture. Prints
// `same_pixels <what> <hash>`; on a difference prints both hashes and ends the
// program, so no ratio is printed for pictures that differ.
inline void RequireSamePixels(const std::string& what, uint64_t ours, uint64_t theirs) {
    if (ours == theirs) {
        std::printf("same_pixels %s %016llx\n", what.c_str(), static_cast<unsigned long long>(ours));
        return;
    }
    std::fprintf(stderr, "different pixels in %s: ours %016llx, theirs %016llx\n", what.c_str(),
                 static_cast<unsigned long long>(ours), static_cast<unsigned long long>(theirs));
    std::exit(1);
}

// For conversions and blends whose rounding differs between the two sides:
// the largest difference of one colour channel must stay within `allowance`.
// Prints `close_pixels <what> largest_channel_difference <d>`; beyond the
// allowance ends the program.
inline void RequireClosePixels(const std::string& what, int difference, int allowance) {
    if (difference > allowance) {
        std::fprintf(stderr, "pixels of %s differ by %d, more than the rounding allowance %d\n", what.c_str(),
                     difference, allowance);
        std::exit(1);
    }
    std::printf("close_pixels %s largest_channel_difference %d (rounding)\n", what.c_str(), difference);
}

// The largest difference of one 8-bit channel of 0x00RRGGBB pixels.
inline int MaxChannelDifference32(const uint32_t* a, const uint32_t* b, size_t count) {
    int worst = 0;
    for (size_t i = 0; i < count; ++i) {
        for (int shift = 0; shift < 24; shift += 8) {
            const int d = static_cast<int>((a[i] >> shift) & 255) - static_cast<int>((b[i] >> shift) & 255);
            if (d > worst) worst = d;
            if (-d > worst) worst = -d;
        }
    }
    return worst;
}

}  // namespace kzbench
