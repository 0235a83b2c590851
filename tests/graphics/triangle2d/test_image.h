/*
 * Wraps a MEMIMG around a byte vector so tests can build images, read and write 2- or 4-byte
 * pixels, set palette entries and count pixels that differ. The copy constructor re-points Pixels
 * and both palette pointers at the copy's own storage, and assignment is deleted.
 */
#pragma once
// Small MEMIMGs over vectors for the triangle engine checks, filled by hand so
// the checks do not depend on the allocator.
#include <cstdint>
#include <cstring>
#include <vector>

#include "graphics/image/mem_img.h"

struct TestImage {
    MEMIMG Img{};
    std::vector<uint8_t> Bytes;

    TestImage(int width, int height, int kind, int bytesPerPixel, int paletteFlag = 0, int alphaFlag = 0) {
        Img.Magic = MemImgMagicValue;
        Img.Width = width;
        Img.Height = height;
        // The pitch is rounded up to 16 bytes. Example: width 5 at 4 bytes is 20, which becomes
        // 32.
        Img.Pitch = ((width * bytesPerPixel + 15) / 16) * 16;
        Img.PitchShift = -1;
        Img.Kind = kind;
        Img.PaletteFlag = paletteFlag;
        Img.AlphaFlag = alphaFlag;
        Img.Palette = Img.PaletteArea;
        Img.Palette2 = Img.PaletteArea2;
        Bytes.assign(static_cast<size_t>(Img.Pitch) * height, 0);
        Img.Pixels = Bytes.data();
        bpp = bytesPerPixel;
    }
    TestImage(const TestImage& o) : Img(o.Img), Bytes(o.Bytes), bpp(o.bpp) {
        // The copied MEMIMG would still point into the source's vector and palette areas.
        Img.Pixels = Bytes.data();
        Img.Palette = Img.PaletteArea;
        Img.Palette2 = Img.PaletteArea2;
    }
    TestImage& operator=(const TestImage&) = delete;

    uint8_t* At(int x, int y) {
        return Bytes.data() + static_cast<size_t>(y) * Img.Pitch + static_cast<size_t>(x) * bpp;
    }
    uint32_t Get(int x, int y) {
        uint32_t v = 0;
        // Copying bpp bytes into a zeroed word reads 2- and 4-byte pixels alike.
        std::memcpy(&v, At(x, y), static_cast<size_t>(bpp));
        return v;
    }
    void Set(int x, int y, uint32_t v) { std::memcpy(At(x, y), &v, static_cast<size_t>(bpp)); }
    void Fill(uint32_t v) {
        for (int y = 0; y < Img.Height; ++y)
            for (int x = 0; x < Img.Width; ++x) Set(x, y, v);
    }
    void SetPalette(int index, uint32_t v) {
        // 565 palette entries take 2 bytes; others take 4.
        std::memcpy(Img.PaletteArea + index * (Img.Kind == MemImgRGB565 ? 2 : 4), &v, Img.Kind == MemImgRGB565 ? 2 : 4);
    }
    // Pixels that differ from another image of the same size.
    int CountDiffs(TestImage& o) {
        int n = 0;
        for (int y = 0; y < Img.Height; ++y)
            for (int x = 0; x < Img.Width; ++x) n += Get(x, y) != o.Get(x, y);
        return n;
    }
    int bpp;
};

inline TestImage MakeDest(bool is32, int w, int h) {
    return TestImage(w, h, is32 ? MemImgXRGB8888 : MemImgRGB565, is32 ? 4 : 2);
}
