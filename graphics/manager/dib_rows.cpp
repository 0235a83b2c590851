/*
 * Converts one stored bitmap row into blue, green, red bytes. Indices of 8 bits or fewer are
 * looked up in the palette, 24-bit rows are copied, and 16- or 32-bit pixels are split using
 * channel positions from DibChannelFromMask and widened by WidenChannelTo8.
 */
#include "graphics/manager/dib_rows.h"

DibChannel DibChannelFromMask(uint32_t mask) {
    DibChannel c{0, 0};
    if (mask == 0) return c;
    while (((mask >> c.Shift) & 1u) == 0) ++c.Shift;
    while (c.Shift + c.Width < 32 && ((mask >> (c.Shift + c.Width)) & 1u) != 0) ++c.Width;
    return c;
}

uint8_t WidenChannelTo8(uint32_t value, int width) {
    if (width <= 0) return 0;
    // Wider channels keep their top 8 bits.
    if (width >= 8) return static_cast<uint8_t>(value >> (width - 8));
    uint32_t out = 0;
    int filled = 0;
    // Copies of the value are stacked until at least 8 bits are filled, then the top 8 are kept:
    // width 5, value 0x1F gives 0x3FF over 10 bits and 0xFF after the shift; value 0x10 gives
    // 0x210 and 0x84.
    while (filled < 8) {
        out = (out << width) | value;
        filled += width;
    }
    return static_cast<uint8_t>(out >> (filled - 8));
}

namespace {

inline uint32_t ChannelOf(uint32_t pixel, DibChannel c) {
    const uint32_t lowMask = c.Width >= 32 ? 0xFFFFFFFFu : ((1u << c.Width) - 1u);
    return (pixel >> c.Shift) & lowMask;
}

}  // namespace

void ExpandDibRowToBGR24(const uint8_t* row, int width, const DibRowFormat* format, uint8_t* out) {
    const int bits = format->BitCount;
    if (bits <= 8) {
        const int perByte = 8 / bits;
        const uint32_t indexMask = (1u << bits) - 1u;
        for (int x = 0; x < width; ++x) {
            const uint8_t byte = row[x / perByte];
            // The first pixel sits in the high bits: with 4 bits, x 0 shifts by 4 and x 1 by 0.
            const int shift = 8 - bits * (x % perByte + 1);
            const PaletteColorBGR0& e = format->Palette[(byte >> shift) & indexMask];
            out[0] = e.Blue;
            out[1] = e.Green;
            out[2] = e.Red;
            out += 3;
        }
        return;
    }
    if (bits == 24) {
        for (int i = 0; i < width * 3; ++i) out[i] = row[i];
        return;
    }
    const int bytes = bits / 8;
    for (int x = 0; x < width; ++x) {
        const uint8_t* p = row + x * bytes;
        // The bytes are little-endian; 16-bit pixels use only the first two.
        uint32_t pixel = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8);
        if (bytes == 4) pixel |= (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
        out[0] = WidenChannelTo8(ChannelOf(pixel, format->Blue), format->Blue.Width);
        out[1] = WidenChannelTo8(ChannelOf(pixel, format->Green), format->Green.Width);
        out[2] = WidenChannelTo8(ChannelOf(pixel, format->Red), format->Red.Width);
        out += 3;
    }
}
