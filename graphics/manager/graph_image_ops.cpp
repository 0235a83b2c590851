/*
 * Works directly on GraphImage records: it makes a blank 24-bit image, frees one, fills one with a
 * single colour, mirrors one in place and reads a pixel back as 0xAARRGGBB. Each routine finds a
 * pixel at Pixels + y * Pitch + x * PixelByte, so Pitch may be larger than a row's bytes.
 */
#include "graphics/manager/graph_image_ops.h"

#include "core/bytes.h"
#include "core/tracked_memory.h"
#include "graphics/manager/image_reader_io.h"

int CreateBlankGraphImage(int width, int height, GraphImage* image) {
    FillBytes(image, 0, sizeof(*image));
    SetupRGB24Format(&image->Format);
    image->Width = width;
    image->Height = height;
    // Width 5 gives 15 bytes, rounded up to 16. A pitch beyond the int32 range is stored as 0.
    const int64_t pitch = (static_cast<int64_t>(width) * 3 + 3) & ~int64_t{3};
    image->Pitch = pitch > 0x7FFFFFFF ? 0 : static_cast<int32_t>(pitch);
    const int64_t size = ImageBlockSize(pitch, height);
    // Still gives 0 when no block was made, so callers must test Pixels.
    image->Pixels = size > 0 ? AllocImageBlock(size) : nullptr;
    return 0;
}

int ReleaseGraphImage(GraphImage* image) {
    if (image->Pixels != nullptr) TrackedFree(image->Pixels);
    FillBytes(image, 0, sizeof(*image));
    return 0;
}

int ReleaseGraphImageAlt(GraphImage* image) {
    return ReleaseGraphImage(image);
}

int FillGraphImageColor(GraphImage* image, int r, int g, int b, int a) {
    const int bytes = image->Format.PixelByte;
    // 1-byte (palette) images and images without pixels are left unchanged, and the result is
    // still 0.
    if (bytes < 2 || bytes > 4 || image->Pixels == nullptr) return 0;
    const uint32_t value = MakeColorValue(&image->Format, r, g, b, a);
    for (int32_t y = 0; y < image->Height; ++y) {
        uint8_t* p = static_cast<uint8_t*>(image->Pixels) + static_cast<int64_t>(y) * image->Pitch;
        for (int32_t x = 0; x < image->Width; ++x, p += bytes) {
            // The value is written lowest byte first, the order ReadGraphImagePixel reads it back
            // in.
            for (int k = 0; k < bytes; ++k) p[k] = static_cast<uint8_t>(value >> (8 * k));
        }
    }
    return 0;
}

int MirrorGraphImage(GraphImage* image) {
    if (image->Width <= 0 || image->Height <= 0) return -1;
    const int bytes = image->Format.PixelByte;
    // Unlike an empty image, an unsupported pixel size or missing pixels give 0, not -1.
    if (bytes < 1 || bytes > 4 || image->Pixels == nullptr) return 0;
    for (int32_t y = 0; y < image->Height; ++y) {
        uint8_t* row = static_cast<uint8_t*>(image->Pixels) + static_cast<int64_t>(y) * image->Pitch;
        // Width / 2 swaps; with an odd width the middle column stays where it is.
        for (int32_t i = 0; i < image->Width / 2; ++i) {
            uint8_t* l = row + static_cast<int64_t>(i) * bytes;
            uint8_t* r = row + static_cast<int64_t>(image->Width - 1 - i) * bytes;
            for (int k = 0; k < bytes; ++k) {
                const uint8_t t = l[k];
                l[k] = r[k];
                r[k] = t;
            }
        }
    }
    return 0;
}

namespace {

// A channel of width w placed at the top of its byte; wider channels keep
// their top 8 bits.
uint32_t ChannelByte(uint32_t value, uint32_t mask, int shift, int width) {
    // A channel the format lacks (width 0) reads as 0. A 5-bit value of 0x1F becomes 0xF8, and a
    // 10-bit 0x3FF becomes 0xFF.
    if (width == 0) return 0;
    const uint32_t c = (value & mask) >> shift;
    return (width <= 8 ? c << (8 - width) : c >> (width - 8)) & 0xFF;
}

}  // namespace

uint32_t ReadGraphImagePixel(const GraphImage* image, int x, int y) {
    if (image->Pixels == nullptr || x < 0 || y < 0 || x >= image->Width || y >= image->Height) return 0;
    const PixelFormatDesc& f = image->Format;
    const int bytes = f.PixelByte;
    if (bytes < 1 || bytes > 4) return 0;
    const uint8_t* p = static_cast<const uint8_t*>(image->Pixels) + static_cast<int64_t>(y) * image->Pitch +
                       static_cast<int64_t>(x) * bytes;
    if (bytes == 1) {
        const PaletteColorBGR0& e = f.Palette[p[0]];
        return (static_cast<uint32_t>(e.Red) << 16) | (static_cast<uint32_t>(e.Green) << 8) | e.Blue;
    }
    uint32_t v = 0;
    // Pixels are assembled little-endian before the masks are applied.
    for (int k = 0; k < bytes; ++k) v |= static_cast<uint32_t>(p[k]) << (8 * k);
    uint32_t out = (ChannelByte(v, f.RM, f.RL, f.RW) << 16) | (ChannelByte(v, f.GM, f.GL, f.GW) << 8) |
                   ChannelByte(v, f.BM, f.BL, f.BW);
    // Without an alpha channel the top byte stays 0.
    if (f.AW != 0) out |= ChannelByte(v, f.AM, f.AL, f.AW) << 24;
    return out;
}
