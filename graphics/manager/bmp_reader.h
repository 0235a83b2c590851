#pragma once
// Windows bitmaps: 1, 2, 4, 8, 16, 24 and 32 bits, RLE8, RLE4 and bit
// fields, with the 40-byte header or its longer successors.
#include <cstdint>

#include "file/stream_source.h"
#include "graphics/image/pixel_format.h"

int DecodeBmpToGraphImage(StreamSource* src, GraphImage* image);

// Expands run-length coded indices (RLE8, or RLE4 when fourBit is 1) into
// one byte per pixel. Stored row 0 is the bottom row when bottomUp is 1.
// Runs, literals and deltas are clipped to the picture; decoding stops at
// the end-of-bitmap code, below the last row or at the end of the data.
// Pixels no code writes keep their value.
void DecodeBmpRunLength(const uint8_t* data, int64_t length, int fourBit, uint8_t* out, int32_t pitch, int32_t width,
                        int32_t height, int bottomUp);
