#pragma once
// Formats the library uses, built from their masks for the tests.
#include <cstdint>
#include <cstring>
#include <vector>

#include "graphics/image/pixel_format.h"

inline PixelFormatDesc FormatFromMasks(int depth, uint32_t rm, uint32_t gm, uint32_t bm, uint32_t am) {
    PixelFormatDesc f{};
    BuildPixelFormatFromMasks(&f, depth, rm, gm, bm, am);
    return f;
}
inline PixelFormatDesc Fmt565() {
    return FormatFromMasks(16, 0xF800, 0x7E0, 0x1F, 0);
}
inline PixelFormatDesc Fmt555() {
    return FormatFromMasks(16, 0x7C00, 0x3E0, 0x1F, 0);
}
inline PixelFormatDesc Fmt1555() {
    return FormatFromMasks(16, 0x7C00, 0x3E0, 0x1F, 0x8000);
}
inline PixelFormatDesc Fmt4444() {
    return FormatFromMasks(16, 0xF00, 0xF0, 0xF, 0xF000);
}
inline PixelFormatDesc FmtX8888() {
    return FormatFromMasks(32, 0xFF0000, 0xFF00, 0xFF, 0);
}
inline PixelFormatDesc FmtA8888() {
    return FormatFromMasks(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
}
inline PixelFormatDesc Fmt888() {
    return FormatFromMasks(24, 0xFF0000, 0xFF00, 0xFF, 0);
}
inline PixelFormatDesc Fmt565A() {
    return FormatFromMasks(32, 0xF800, 0x7E0, 0x1F, 0xFF0000);
}
inline PixelFormatDesc FmtChannel8() {
    return FormatFromMasks(8, 0xFF, 0xFF, 0xFF, 0xFF);
}
// An indexed image whose palette entry i is (red 3i, green 255 - i, blue i ^ 0x5A).
inline PixelFormatDesc FmtIndexed() {
    PixelFormatDesc f{};
    SetupPalette8Format(&f);
    for (int i = 0; i < 256; ++i) {
        f.Palette[i].Red = static_cast<uint8_t>(3 * i);
        f.Palette[i].Green = static_cast<uint8_t>(255 - i);
        f.Palette[i].Blue = static_cast<uint8_t>(i ^ 0x5A);
        f.Palette[i].Zero = 0;
    }
    return f;
}

// A small image buffer with a pitch wider than its rows, filled with a guard
// byte so that writes outside the copied rectangle show.
struct TestImage {
    int Width, Height, PixelByte, Pitch;
    std::vector<uint8_t> Bytes;
    TestImage(int width, int height, int pixelByte, int padding = 7, uint8_t fill = 0xA5)
        : Width(width),
          Height(height),
          PixelByte(pixelByte),
          Pitch(width * pixelByte + padding),
          Bytes(static_cast<size_t>(Pitch) * height, fill) {}
    uint8_t* At(int x, int y) {
        return Bytes.data() + static_cast<size_t>(y) * Pitch + static_cast<size_t>(x) * PixelByte;
    }
    uint32_t Get(int x, int y) {
        uint32_t v = 0;
        memcpy(&v, At(x, y), PixelByte);  // little-endian
        return v;
    }
    void Set(int x, int y, uint32_t v) { memcpy(At(x, y), &v, PixelByte); }
};
