#pragma once
// Pixel format descriptors, decoded images and colour values.
#include <cstdint>

#include "platform/ddraw/ddraw_types.h"

// One palette entry of a descriptor, in memory order blue, green, red, 0
// (read as a little-endian 32-bit word it is 0x00RRGGBB).
struct PaletteColorBGR0 {
    uint8_t Blue;
    uint8_t Green;
    uint8_t Red;
    uint8_t Zero;
};

// Describes the bits of one pixel. For an indexed format (ColorBitDepth 8)
// the masks, shifts and widths describe the palette entries instead.
struct PixelFormatDesc {
    uint16_t ColorBitDepth;   // 8, 16, 24 or 32
    uint16_t PixelByte;       // ColorBitDepth / 8
    uint8_t RW, GW, BW, AW;   // channel widths, 0 for an absent channel
    uint8_t RL, GL, BL, AL;   // lowest bit of each channel
    uint32_t RM, GM, BM, AM;  // channel masks
    uint32_t NM;              // bits of the pixel outside every channel; set in every colour value made
    PaletteColorBGR0 Palette[256];
    uint8_t NL, NW;  // lowest bit and width of the first run of NM
};

// A decoded image, or a wrapper around pixels that belong to someone else.
// Pixels from an image reader come from TrackedAlloc and are freed by the
// holder with TrackedFree.
struct GraphImage {
    PixelFormatDesc Format;
    int32_t Width;
    int32_t Height;
    int32_t Pitch;
    void* Pixels;
};

// Descriptor builders; each returns 0.
int BuildPixelFormatFromMasks(PixelFormatDesc* desc, int bitDepth, uint32_t redMask, uint32_t greenMask,
                              uint32_t blueMask, uint32_t alphaMask);
int PixelFormatFromDDPixelFormat(const plat::DDPIXELFORMAT* ddpf, PixelFormatDesc* desc);
PixelFormatDesc* ComputeUnusedBitsMask(PixelFormatDesc* desc);
int SetupDDPixelFormat(plat::DDPIXELFORMAT* ddpf, int bitCount, uint32_t redMask, uint32_t greenMask, uint32_t blueMask,
                       uint32_t alphaMask);
int SetupPalette8Format(PixelFormatDesc* desc);
int SetupGrayPalette8Format(PixelFormatDesc* desc);
int SetupRGB24Format(PixelFormatDesc* desc);

// 1 when the depth and all four masks agree, else 0.
int IsSamePixelFormat(const PixelFormatDesc* a, const PixelFormatDesc* b);

// Colour value of the 8-bit components in desc: each channel's top bits, NM,
// and alpha when the format has it.
uint32_t MakeColorValue(const PixelFormatDesc* desc, int r, int g, int b, int a);
// Re-packs a value from srcDesc into dstDesc (shifts only, no bit replication;
// opaque alpha when the source has none; NM of the destination set).
uint32_t ConvertColorValue(const PixelFormatDesc* dstDesc, const PixelFormatDesc* srcDesc, uint32_t value);

// The fixed descriptors of the software image kinds (see mem_img.h), built on
// first use and kept for the life of the process. Null for an unknown kind.
const PixelFormatDesc* GetMemImgFormatDesc(int kind, int alphaFlag, int paletteFlag);
const plat::DDPIXELFORMAT* GetMemImgDDFormat(int kind, int alphaFlag, int paletteFlag);
