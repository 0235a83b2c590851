/*
 * Decodes the top surface of a DDS file into a GraphImage with one uncompressed format. The pixel
 * format either names a code that is looked up in DdsFormatTable, or spells out its bit count and
 * masks. In both cases IsDdsFormatUsable must accept it before the pixels are read in a single
 * block. The masks are then handed to BuildPixelFormatFromMasks.
 */
#include "graphics/manager/dds_reader.h"

#include "core/bytes.h"
#include "core/tracked_memory.h"
#include "graphics/manager/image_reader_io.h"

// Each entry gives a code, a bit count and the red, green, blue and alpha masks. Lookup stops at
// the entry with code 0xFFFFFFFF.
const DdsFormat DdsFormatTable[] = {
    {20, 24, 0xFF0000, 0xFF00, 0xFF, 0},               // R8G8B8
    {21, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},      // A8R8G8B8
    {22, 32, 0xFF0000, 0xFF00, 0xFF, 0},               // X8R8G8B8
    {23, 16, 0xF800, 0x7E0, 0x1F, 0},                  // R5G6B5
    {24, 16, 0x7C00, 0x3E0, 0x1F, 0},                  // X1R5G5B5
    {25, 16, 0x7C00, 0x3E0, 0x1F, 0x8000},             // A1R5G5B5
    {26, 16, 0xF00, 0xF0, 0xF, 0xF000},                // A4R4G4B4
    {27, 8, 0xE0, 0x1C, 0x3, 0},                       // R3G3B2
    {29, 16, 0xE0, 0x1C, 0x3, 0xFF00},                 // A8R3G3B2
    {30, 16, 0xF00, 0xF0, 0xF, 0},                     // X4R4G4B4
    {31, 32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000},  // A2B10G10R10
    {32, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000},      // A8B8G8R8
    {33, 32, 0xFF, 0xFF00, 0xFF0000, 0},               // X8B8G8R8
    {35, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000},  // A2R10G10B10
    {0xFFFFFFFF, 0, 0, 0, 0, 0},
};

namespace {

constexpr uint32_t DdsdPitch = 0x8;
constexpr uint32_t DdpfAlphaPixels = 0x1;
constexpr uint32_t DdpfFourCC = 0x4;
constexpr uint32_t DdpfRGB = 0x40;

// Counts the contiguous set bits from the lowest set bit: 0x3FF00000 starts at bit 20 and gives
// 10.
int RunWidth(uint32_t mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1u) == 0) ++shift;
    int width = 0;
    while (shift + width < 32 && ((mask >> (shift + width)) & 1u) != 0) ++width;
    return width;
}

// The pixel must be 16, 24 or 32 bits (an 8-bit one would be taken for a
// palette index), every colour channel present, all masks inside the pixel,
// disjoint, and no channel wider than 16 bits.
int IsDdsFormatUsable(const DdsFormat* f) {
    if (f->BitCount != 16 && f->BitCount != 24 && f->BitCount != 32) return 0;
    // With 24 bits, inside is 0xFFFFFF. The alpha mask may be 0, but a nonzero one must also fit
    // and must not overlap a colour mask.
    const uint32_t inside = f->BitCount == 32 ? 0xFFFFFFFFu : ((1u << f->BitCount) - 1u);
    const uint32_t masks[4] = {f->RedMask, f->GreenMask, f->BlueMask, f->AlphaMask};
    uint32_t seen = 0;
    for (int i = 0; i < 4; ++i) {
        if (i < 3 && masks[i] == 0) return 0;
        if ((masks[i] & ~inside) != 0 || (masks[i] & seen) != 0 || RunWidth(masks[i]) > 16) return 0;
        seen |= masks[i];
    }
    return 1;
}

}  // namespace

int DecodeDdsToGraphImage(StreamSource* src, GraphImage* image) {
    uint8_t head[128];
    const int64_t fileSize = MeasureStreamRest(src);
    // The 128 bytes are the 4-byte magic and the 124-byte descriptor. Only the first three magic
    // bytes are compared.
    if (fileSize < 128 || ReadStreamExact(src, head, 128) != 0) return -1;
    if (head[0] != 'D' || head[1] != 'D' || head[2] != 'S') return -1;
    const uint8_t* desc = head + 4;
    const uint32_t flags = ReadLE32(desc + 4);
    // Sides are read unsigned into 64 bits, so they are never negative here; IsImageSideUsable
    // bounds them.
    const int64_t height = ReadLE32(desc + 8);
    const int64_t width = ReadLE32(desc + 12);
    const int64_t pitchOrSize = ReadLE32(desc + 16);
    const uint8_t* pf = desc + 72;
    const uint32_t pfFlags = ReadLE32(pf + 4);

    DdsFormat format{};
    // The table is used only when the FourCC flag is the sole flag set; for example, code 21 gives
    // the 32-bit ARGB entry.
    if (pfFlags == DdpfFourCC) {
        const uint32_t code = ReadLE32(pf + 8);
        const DdsFormat* f = DdsFormatTable;
        while (f->Code != 0xFFFFFFFF && f->Code != code) ++f;
        if (f->Code == 0xFFFFFFFF) return -1;
        format = *f;
    } else if (pfFlags & DdpfRGB) {
        format.BitCount = ReadLE32(pf + 12);
        format.RedMask = ReadLE32(pf + 16);
        format.GreenMask = ReadLE32(pf + 20);
        format.BlueMask = ReadLE32(pf + 24);
        // Alpha is taken only when the alpha-pixels flag is set; otherwise the field is ignored.
        format.AlphaMask = (pfFlags & DdpfAlphaPixels) ? ReadLE32(pf + 28) : 0;
    } else {
        return -1;
    }
    if (!IsDdsFormatUsable(&format)) return -1;
    if (!IsImageSideUsable(width) || !IsImageSideUsable(height)) return -1;
    const int64_t rowBytes = width * (format.BitCount / 8);
    // Without the pitch flag, rows are packed: width 10 at 32 bits gives a pitch of 40. A stated
    // pitch must be at least that.
    const int64_t pitch = (flags & DdsdPitch) ? pitchOrSize : rowBytes;
    if (pitch < rowBytes) return -1;
    const int64_t size = ImageBlockSize(pitch, height);
    // The whole pixel block must follow the header before anything is allocated.
    if (size < 0 || size > fileSize - 128) return -1;
    uint8_t* pixels = AllocImageBlock(size);
    if (pixels == nullptr) return -1;
    if (ReadStreamExact(src, pixels, size) != 0) {
        TrackedFree(pixels);
        return -1;
    }
    FillBytes(&image->Format, 0, sizeof(image->Format));
    BuildPixelFormatFromMasks(&image->Format, static_cast<int>(format.BitCount), format.RedMask, format.GreenMask,
                              format.BlueMask, format.AlphaMask);
    image->Width = static_cast<int32_t>(width);
    image->Height = static_cast<int32_t>(height);
    image->Pitch = static_cast<int32_t>(pitch);
    image->Pixels = pixels;
    return 0;
}
