#pragma once
// Rows of a device-independent bitmap widened to 24-bit blue, green, red.
// Bitmaps of 1, 2, 16 and 32 bits (and bit-field bitmaps) reach the library
// in this form.
#include <cstdint>

#include "graphics/image/pixel_format.h"

// Where a channel sits in a bit-field pixel: its lowest bit and the width of
// the run of bits from there.
struct DibChannel {
    uint8_t Shift;
    uint8_t Width;
};

struct DibRowFormat {
    int BitCount;                     // 1, 2, 4, 8, 16, 24 or 32
    const PaletteColorBGR0* Palette;  // 256 entries for BitCount <= 8 (unused ones zero)
    DibChannel Red, Green, Blue;      // for 16 and 32 bits
};

// Shift and run width of a mask; width 0 for a zero mask.
DibChannel DibChannelFromMask(uint32_t mask);

// Widens a channel value of width bits to 8 bits, repeating its top bits
// into the low ones (so full intensity stays full).
uint8_t WidenChannelTo8(uint32_t value, int width);

// Converts width pixels of one stored row into 3 * width bytes.
void ExpandDibRowToBGR24(const uint8_t* row, int width, const DibRowFormat* format, uint8_t* out);
