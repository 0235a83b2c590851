#pragma once
// Rows of 16-level glyph cells written over 32-bit pixels, the commonest
// string draw (anti-aliased text, horizontal): a level v gives the colour
// with 16 * v in the alpha byte; level 0 leaves the pixel, or writes 0 when
// the glyph box is drawn opaque. A plain form one pixel at a time, and
// vector forms that give the same bits, chosen for the processor.
#include <cstdint>

struct AlphaGlyphRowArgs {
    uint32_t color;      // the colour bits of every written pixel
    int32_t alphaShift;  // 16 for the 565 + alpha layout, 24 for 32 bits
    bool opaque;         // level 0 writes 0 instead of leaving the pixel
};

// Writes `rows` rows of n pixels: row r of the pixels (32-bit words, any
// alignment) starts at dst + r * dstPitch, its levels at levels + r *
// levelPitch. Nothing past the n pixels or the n levels of a row is touched.
using AlphaGlyphRowsFn = void (*)(uint8_t* dst, intptr_t dstPitch, const uint8_t* levels, intptr_t levelPitch,
                                  int32_t n, int32_t rows, const AlphaGlyphRowArgs& args);

void AlphaGlyphRowsPlain(uint8_t* dst, intptr_t dstPitch, const uint8_t* levels, intptr_t levelPitch, int32_t n,
                         int32_t rows, const AlphaGlyphRowArgs& args);
// The fastest form this processor has (reads plat::HasMaskedWideStores on
// every call, so tests can switch the wide form off).
AlphaGlyphRowsFn SelectAlphaGlyphRows();
