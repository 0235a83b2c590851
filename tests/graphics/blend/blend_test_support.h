#pragma once
// Test images with canary bytes around their pixels, and a plain per-pixel
// reference of the blend rules written channel by channel.
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "graphics/image/mem_img.h"
#include "graphics/model/draw_state.h"

namespace blendtest {

constexpr uint8_t Canary = 0xA5;
constexpr int MarginBytes = 24;

// A MEMIMG built by hand over a buffer whose bytes outside the pixel rows
// (row padding included) hold Canary.
struct TestImage {
    MEMIMG img{};
    std::vector<uint8_t> buffer;
    int pixelByte = 0;
    int rowBytes = 0;

    TestImage() = default;
    TestImage(const TestImage&) = delete;
    TestImage& operator=(const TestImage&) = delete;

    void Make(int kind, int width, int height, bool alpha, bool palette) {
        std::memset(&img, 0, sizeof img);
        img.Magic = MemImgMagicValue;
        img.Width = width;
        img.Height = height;
        img.Kind = kind;
        img.PaletteFlag = palette ? 1 : 0;
        img.AlphaFlag = alpha && !palette ? 1 : 0;
        pixelByte = palette ? 1 : (kind == MemImgRGB565 ? (img.AlphaFlag ? 4 : 2) : (kind == MemImgChannel8 ? 1 : 4));
        rowBytes = width * pixelByte;
        img.Pitch = rowBytes + 12;  // padding between rows is canary too
        img.PitchShift = -1;
        img.Palette = img.PaletteArea;
        img.Palette2 = img.PaletteArea2;
        img.PaletteCount = 256;
        buffer.assign(static_cast<size_t>(img.Pitch) * height + 2 * MarginBytes, Canary);
        img.Pixels = buffer.data() + MarginBytes;
    }
    uint8_t* Row(int y) { return img.Pixels + static_cast<intptr_t>(y) * img.Pitch; }
    uint32_t Get(int x, int y) const {
        const uint8_t* p = img.Pixels + static_cast<intptr_t>(y) * img.Pitch + x * pixelByte;
        uint32_t v = 0;
        std::memcpy(&v, p, pixelByte == 1 ? 1 : (pixelByte == 2 ? 2 : 4));
        return v;
    }
    void Set(int x, int y, uint32_t v) {
        uint8_t* p = img.Pixels + static_cast<intptr_t>(y) * img.Pitch + x * pixelByte;
        std::memcpy(p, &v, pixelByte == 1 ? 1 : (pixelByte == 2 ? 2 : 4));
    }
    void Randomize(std::mt19937& rng) {
        for (int y = 0; y < img.Height; ++y) {
            for (int x = 0; x < img.Width; ++x) Set(x, y, rng());
        }
        for (int i = 0; i < 1024; ++i) img.PaletteArea[i] = static_cast<uint8_t>(rng());
        std::memcpy(img.PaletteArea2, img.PaletteArea, 1024);
    }
    void Fill(uint32_t v) {
        for (int y = 0; y < img.Height; ++y) {
            for (int x = 0; x < img.Width; ++x) Set(x, y, v);
        }
    }
    // True when every byte outside the pixel rows still holds Canary.
    bool CanariesIntact() const {
        const uint8_t* base = img.Pixels;
        for (intptr_t i = -MarginBytes; i < 0; ++i) {
            if (base[i] != Canary) return false;
        }
        for (int y = 0; y < img.Height; ++y) {
            const uint8_t* row = base + static_cast<intptr_t>(y) * img.Pitch;
            for (int i = rowBytes; i < img.Pitch; ++i) {
                if (row[i] != Canary) return false;
            }
        }
        const uint8_t* end = base + static_cast<intptr_t>(img.Height) * img.Pitch;
        for (int i = 0; i < MarginBytes; ++i) {
            if (end[i] != Canary) return false;
        }
        return true;
    }
};

inline void SetDrawSettings(int mode, int param, uint32_t bright, plat::RECT area) {
    DrawState.BlendMode = mode;
    DrawState.BlendParam = param;
    DrawState.DrawBright = bright;
    DrawState.DrawArea = area;
}

// ---- reference --------------------------------------------------------

enum class Driver { Blit, RunCode, Stretch, Shape };

struct RefSettings {
    int mode;
    uint32_t param;
    uint32_t bright;
    bool trans;
    bool mmx;
    bool graph;
    Driver driver;
    bool is32;
};

// What the reference knows of one source pixel.
struct RefSource {
    uint32_t color;  // 16-bit word, or 32-bit word
    bool hasAlpha;   // the source image has an alpha channel
    uint32_t alpha;
    uint32_t keyValue;  // what the key compares (word or index)
    uint32_t transColor;
    int runType;  // run-code drawing: 1 opaque, 2 translucent
};

// Result of one pixel: drawn or left alone. Pair kernels are not decided
// here; see RefPairKernel.
bool RefPixel(const RefSettings& st, const RefSource& src, uint32_t g, uint32_t d, uint32_t* out);
// The 16-bit pair kernels of plain per-pixel blits: 0 none, 2 add, 3 subtract.
int RefPairKernel(const RefSettings& st, bool plainSource);
uint32_t RefSatAdd16Single(uint32_t s, uint32_t d);
uint32_t RefSatSub16Single(uint32_t s, uint32_t d);
// Pair forms (first pixel low).
uint32_t RefSatAdd16Pair(uint32_t s, uint32_t d);
uint32_t RefSatSub16Pair(uint32_t s, uint32_t d);

}  // namespace blendtest
