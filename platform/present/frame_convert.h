#pragma once
// Conversion of display rows to 0x00RRGGBB: table-driven for 16-bit formats,
// mask-driven for the rest.
#include <cstdint>

#include "platform/ddraw/pixel_ops.h"

namespace plat {

struct RowConverter {
    PixelLayout layout;
    uint32_t table16[65536];  // filled for 16-bit layouts
};

// Prepares a converter for a layout (cheap to call again with the same one).
void PrepareRowConverter(RowConverter* c, const PixelLayout& layout);
void ConvertRowToRgb(const RowConverter& c, const uint8_t* src, int32_t count, uint32_t* out);

}  // namespace plat
