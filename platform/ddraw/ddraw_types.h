#pragma once
// DirectDraw value types shared by the DirectDraw stand-in and the library's
// pixel-format code: the pixel format record, the colour key and the palette
// entry. Types and flag values only; no calls live here.
#include <cstdint>

namespace plat {

// Pixel format flags (dwFlags of DDPIXELFORMAT).
constexpr uint32_t DDPF_ALPHAPIXELS = 0x00000001u;      // the RGB format carries an alpha mask
constexpr uint32_t DDPF_ALPHA = 0x00000002u;            // alpha-only surface
constexpr uint32_t DDPF_FOURCC = 0x00000004u;           // dwFourCC names the format
constexpr uint32_t DDPF_PALETTEINDEXED8 = 0x00000020u;  // 8-bit palette indices
constexpr uint32_t DDPF_RGB = 0x00000040u;              // direct colour by masks
constexpr uint32_t DDPF_ZBUFFER = 0x00000400u;          // depth buffer format
constexpr uint32_t DDPF_LUMINANCE = 0x00020000u;
constexpr uint32_t DDPF_BUMPLUMINANCE = 0x00040000u;
constexpr uint32_t DDPF_BUMPDUDV = 0x00080000u;

// The 32-byte pixel format record. The unions give the other names under
// which the same words are read for depth, luminance and bump formats.
struct DDPIXELFORMAT {
    uint32_t dwSize;
    uint32_t dwFlags;
    uint32_t dwFourCC;
    union {
        uint32_t dwRGBBitCount;
        uint32_t dwZBufferBitDepth;
        uint32_t dwAlphaBitDepth;
        uint32_t dwLuminanceBitCount;
        uint32_t dwBumpBitCount;
    };
    union {
        uint32_t dwRBitMask;
        uint32_t dwStencilBitDepth;
        uint32_t dwLuminanceBitMask;
        uint32_t dwBumpDuBitMask;
    };
    union {
        uint32_t dwGBitMask;
        uint32_t dwZBitMask;
        uint32_t dwBumpDvBitMask;
    };
    union {
        uint32_t dwBBitMask;
        uint32_t dwStencilBitMask;
        uint32_t dwBumpLuminanceBitMask;
    };
    union {
        uint32_t dwRGBAlphaBitMask;
        uint32_t dwLuminanceAlphaBitMask;
        uint32_t dwRGBZBitMask;
    };
};
static_assert(sizeof(DDPIXELFORMAT) == 32, "DDPIXELFORMAT is a 32-byte record");

// A colour key: the range of raw pixel values that count as transparent.
struct DDCOLORKEY {
    uint32_t dwColorSpaceLowValue;
    uint32_t dwColorSpaceHighValue;
};
static_assert(sizeof(DDCOLORKEY) == 8, "DDCOLORKEY is an 8-byte record");

// One palette entry: red, green, blue, flags, one byte each.
struct PALETTEENTRY {
    uint8_t peRed;
    uint8_t peGreen;
    uint8_t peBlue;
    uint8_t peFlags;
};
static_assert(sizeof(PALETTEENTRY) == 4, "PALETTEENTRY is a 4-byte record");

}  // namespace plat
