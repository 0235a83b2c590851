// Pixel format descriptors and colour values.
#include "graphics/image/pixel_format.h"

#include "core/bytes.h"

namespace {

// Shift and width of a mask: the lowest set bit, and the run of set bits
// that starts there (a mask with gaps gets the width of its lowest run).
void MaskShiftWidth(uint32_t mask, uint8_t* shift, uint8_t* width) {
    // An empty mask gives shift 0 and width 0. For example, 0x7E0 gives shift 5 and width 6, and
    // 0x0F0F gives shift 0 and width 4.
    if (mask == 0) {
        *shift = 0;
        *width = 0;
        return;
    }
    int s = 0;
    while (((mask >> s) & 1u) == 0) ++s;
    int w = 0;
    while (s + w < 32 && ((mask >> (s + w)) & 1u) != 0) ++w;
    *shift = static_cast<uint8_t>(s);
    *width = static_cast<uint8_t>(w);
}

// Counts are clamped so that 1u << 32, which is undefined, is never formed; 16 gives 0xFFFF.
uint32_t LowBits(int count) {
    if (count <= 0) return 0;
    if (count >= 32) return 0xFFFFFFFFu;
    return (1u << count) - 1u;
}

// One 8-bit component placed into a channel: its top bits, or for channels
// wider than 8 bits the component scaled up by shifting; kept inside the mask.
uint32_t PlaceComponent(int component, uint8_t width, uint8_t shift, uint32_t mask) {
    // For example, component 0xFF into width 5 at shift 11 gives 0x1F << 11 = 0xF800. A channel of
    // width 0 contributes nothing.
    if (width == 0) return 0;
    uint32_t c = static_cast<uint32_t>(component) & 0xFFu;
    if (width <= 8) {
        c >>= (8 - width);
    } else {
        int up = width - 8;
        c = up >= 32 ? 0 : c << up;
    }
    if (shift >= 32) return 0;
    return (c << shift) & mask;
}

// In C++ a shift of 32 or more on a 32-bit value is undefined, so these helpers return 0 instead.
uint32_t ShiftLeftSafe(uint32_t v, int n) {
    return n >= 32 ? 0 : v << n;
}
uint32_t ShiftRightSafe(uint32_t v, int n) {
    return n >= 32 ? 0 : v >> n;
}

// One channel of ConvertColorValue: extracted, then widened or narrowed by
// shifting only.
uint32_t MoveChannel(uint32_t value, uint32_t srcMask, uint8_t srcShift, uint8_t srcWidth, uint8_t dstWidth) {
    // Widening shifts left without repeating low bits: a full 6-bit green of 63 becomes 252, not
    // 255.
    uint32_t c = ShiftRightSafe(value & srcMask, srcShift);
    if (srcWidth < dstWidth) return ShiftLeftSafe(c, dstWidth - srcWidth);
    return ShiftRightSafe(c, srcWidth - dstWidth);
}

struct MemImgFormatTable {
    // The descriptors and their DD counterparts are indexed alike by kind, alpha and palette.
    PixelFormatDesc Desc[2][2][2];  // [kind][alpha][palette] for kinds 0 and 1
    PixelFormatDesc Channel8;
    PixelFormatDesc Depth16;
    plat::DDPIXELFORMAT DD[2][2][2];
    plat::DDPIXELFORMAT DDChannel8;
    plat::DDPIXELFORMAT DDDepth16;
};

struct MemImgLayout {
    int BitDepth;
    uint32_t RM, GM, BM, AM;
};

// 565 with alpha takes 32 bits with alpha in the third byte. The palette variants keep their
// kind's masks but have a depth of 8, so their pixel is one byte.
MemImgLayout KindLayout(int kind, int alpha, int palette) {
    MemImgLayout l{};
    if (kind == 0) {
        l.RM = 0xF800u;
        l.GM = 0x7E0u;
        l.BM = 0x1Fu;
        l.AM = alpha ? 0xFF0000u : 0u;
        l.BitDepth = palette ? 8 : (alpha ? 32 : 16);
    } else {
        l.RM = 0xFF0000u;
        l.GM = 0xFF00u;
        l.BM = 0xFFu;
        l.AM = alpha ? 0xFF000000u : 0u;
        l.BitDepth = palette ? 8 : 32;
    }
    return l;
}

void FillSingleWidthDesc(PixelFormatDesc* d, int bitDepth, uint8_t width, uint32_t mask) {
    // All four channels share one mask and width with shift 0. The zeroing leaves the unused field
    // at 0.
    FillBytes(d, 0, sizeof(*d));
    d->ColorBitDepth = static_cast<uint16_t>(bitDepth);
    d->PixelByte = static_cast<uint16_t>(bitDepth / 8);
    d->RW = d->GW = d->BW = d->AW = width;
    d->RM = d->GM = d->BM = d->AM = mask;
}

MemImgFormatTable* BuildMemImgFormatTable() {
    static MemImgFormatTable table;
    // The static table lives for the whole process; the zeroing covers every field that the loop
    // below does not set.
    FillBytes(&table, 0, sizeof(table));
    for (int kind = 0; kind < 2; ++kind) {
        for (int alpha = 0; alpha < 2; ++alpha) {
            for (int palette = 0; palette < 2; ++palette) {
                MemImgLayout l = KindLayout(kind, alpha, palette);
                BuildPixelFormatFromMasks(&table.Desc[kind][alpha][palette], l.BitDepth, l.RM, l.GM, l.BM, l.AM);
                SetupDDPixelFormat(&table.DD[kind][alpha][palette], l.BitDepth, l.RM, l.GM, l.BM, l.AM);
            }
        }
    }
    FillSingleWidthDesc(&table.Channel8, 8, 8, 0xFFu);
    FillSingleWidthDesc(&table.Depth16, 16, 16, 0xFFFFu);
    // The single-channel formats carry only the bit count and the masks.
    table.DDChannel8.dwRGBBitCount = 8;
    table.DDChannel8.dwRBitMask = table.DDChannel8.dwGBitMask = table.DDChannel8.dwBBitMask =
        table.DDChannel8.dwRGBAlphaBitMask = 0xFFu;
    table.DDDepth16.dwRGBBitCount = 16;
    table.DDDepth16.dwRBitMask = table.DDDepth16.dwGBitMask = table.DDDepth16.dwBBitMask =
        table.DDDepth16.dwRGBAlphaBitMask = 0xFFFFu;
    return &table;
}

const MemImgFormatTable* GetMemImgFormatTable() {
    // Built on the first request and kept for the life of the process.
    static const MemImgFormatTable* table = BuildMemImgFormatTable();
    return table;
}

}  // namespace

int BuildPixelFormatFromMasks(PixelFormatDesc* desc, int bitDepth, uint32_t redMask, uint32_t greenMask,
                              uint32_t blueMask, uint32_t alphaMask) {
    desc->ColorBitDepth = static_cast<uint16_t>(bitDepth);
    desc->PixelByte = static_cast<uint16_t>(bitDepth / 8);
    desc->RM = redMask;
    desc->GM = greenMask;
    desc->BM = blueMask;
    desc->AM = alphaMask;
    // The unused field is every bit within the depth that belongs to no channel. For example, 8888
    // without alpha at depth 32 gives 0xFF000000, with NL 24 and NW 8; 565 at depth 16 gives 0.
    desc->NM = LowBits(bitDepth) & ~(redMask | greenMask | blueMask | alphaMask);
    MaskShiftWidth(redMask, &desc->RL, &desc->RW);
    MaskShiftWidth(greenMask, &desc->GL, &desc->GW);
    MaskShiftWidth(blueMask, &desc->BL, &desc->BW);
    MaskShiftWidth(alphaMask, &desc->AL, &desc->AW);
    MaskShiftWidth(desc->NM, &desc->NL, &desc->NW);
    return 0;
}

int PixelFormatFromDDPixelFormat(const plat::DDPIXELFORMAT* ddpf, PixelFormatDesc* desc) {
    // Only the low byte of dwRGBBitCount is taken as the depth.
    return BuildPixelFormatFromMasks(desc, static_cast<int>(ddpf->dwRGBBitCount & 0xFFu), ddpf->dwRBitMask,
                                     ddpf->dwGBitMask, ddpf->dwBBitMask, ddpf->dwRGBAlphaBitMask);
}

PixelFormatDesc* ComputeUnusedBitsMask(PixelFormatDesc* desc) {
    int used = desc->RW + desc->GW + desc->BW + desc->AW;
    // When the channel widths add up to the depth, NM is 0 without looking at the masks; otherwise
    // it is derived from the masks as in BuildPixelFormatFromMasks.
    if (used == desc->ColorBitDepth) {
        desc->NM = 0;
    } else {
        desc->NM = LowBits(desc->ColorBitDepth) & ~(desc->RM | desc->GM | desc->BM | desc->AM);
    }
    MaskShiftWidth(desc->NM, &desc->NL, &desc->NW);
    return desc;
}

int SetupDDPixelFormat(plat::DDPIXELFORMAT* ddpf, int bitCount, uint32_t redMask, uint32_t greenMask, uint32_t blueMask,
                       uint32_t alphaMask) {
    FillBytes(ddpf, 0, sizeof(*ddpf));
    ddpf->dwSize = sizeof(*ddpf);
    // RGB only, even with an alpha mask: the alpha mask travels without its flag.
    ddpf->dwFlags = plat::DDPF_RGB;
    ddpf->dwRGBBitCount = static_cast<uint32_t>(bitCount);
    ddpf->dwRBitMask = redMask;
    ddpf->dwGBitMask = greenMask;
    ddpf->dwBBitMask = blueMask;
    ddpf->dwRGBAlphaBitMask = alphaMask;
    return 0;
}

// Byte-wide red, green and blue at bits 16, 8 and 0, no alpha; what lies
// above them is the unused field.
static void SetByteChannelFormat(PixelFormatDesc* desc, uint16_t depth, uint16_t pixelByte, uint32_t unusedMask,
                                 uint8_t unusedShift, uint8_t unusedWidth) {
    desc->ColorBitDepth = depth;
    desc->PixelByte = pixelByte;
    desc->RM = 0xFF0000u;
    desc->GM = 0xFF00u;
    desc->BM = 0xFFu;
    desc->AM = 0;
    desc->RL = 16;
    desc->GL = 8;
    desc->BL = 0;
    desc->AL = 0;
    desc->RW = desc->GW = desc->BW = 8;
    desc->AW = 0;
    desc->NM = unusedMask;
    desc->NL = unusedShift;
    desc->NW = unusedWidth;
}

int SetupPalette8Format(PixelFormatDesc* desc) {
    // The format is one byte per pixel, but its channel fields are the byte-wide 0x00RRGGBB layout
    // with the top byte as the unused field.
    SetByteChannelFormat(desc, 8, 1, 0xFF000000u, 24, 8);
    return 0;
}

int SetupGrayPalette8Format(PixelFormatDesc* desc) {
    SetupPalette8Format(desc);
    // Entry i is grey (i, i, i).
    for (int i = 0; i < 256; ++i) {
        desc->Palette[i].Blue = desc->Palette[i].Green = desc->Palette[i].Red = static_cast<uint8_t>(i);
        desc->Palette[i].Zero = 0;
    }
    return 0;
}

int SetupRGB24Format(PixelFormatDesc* desc) {
    // Three bytes per pixel with nothing unused.
    SetByteChannelFormat(desc, 24, 3, 0, 0, 0);
    return 0;
}

int IsSamePixelFormat(const PixelFormatDesc* a, const PixelFormatDesc* b) {
    // Only the depth and the four masks are compared; the unused field and the palette are not, so
    // two 8-bit formats with different palettes compare equal.
    return a->ColorBitDepth == b->ColorBitDepth && a->RM == b->RM && a->GM == b->GM && a->BM == b->BM && a->AM == b->AM
               ? 1
               : 0;
}

uint32_t MakeColorValue(const PixelFormatDesc* desc, int r, int g, int b, int a) {
    // The channel fields are added together with NM, so unused bits come out set; for example,
    // 8888 without alpha puts 0xFF in the top byte. In 565, r 255, g 128 and b 0 give 0xFC00.
    // Alpha is placed only when the format has an alpha channel.
    uint32_t v = PlaceComponent(r, desc->RW, desc->RL, desc->RM) + PlaceComponent(g, desc->GW, desc->GL, desc->GM) +
                 PlaceComponent(b, desc->BW, desc->BL, desc->BM) + desc->NM;
    if (desc->AW != 0) v += PlaceComponent(a, desc->AW, desc->AL, desc->AM);
    return v;
}

uint32_t ConvertColorValue(const PixelFormatDesc* dstDesc, const PixelFormatDesc* srcDesc, uint32_t value) {
    uint32_t r = MoveChannel(value, srcDesc->RM, srcDesc->RL, srcDesc->RW, dstDesc->RW);
    uint32_t g = MoveChannel(value, srcDesc->GM, srcDesc->GL, srcDesc->GW, dstDesc->GW);
    uint32_t b = MoveChannel(value, srcDesc->BM, srcDesc->BL, srcDesc->BW, dstDesc->BW);
    uint32_t a;
    // A source without alpha gives full destination alpha, AM >> AL, so 0xFF000000 gives 0xFF. For
    // example, 565 0xFFFF into 8888 with alpha gives 0xFFF8FCF8.
    if (srcDesc->AW == 0) {
        a = ShiftRightSafe(dstDesc->AM, dstDesc->AL);  // opaque
    } else {
        a = MoveChannel(value, srcDesc->AM, srcDesc->AL, srcDesc->AW, dstDesc->AW);
    }
    return ShiftLeftSafe(r, dstDesc->RL) | ShiftLeftSafe(g, dstDesc->GL) | ShiftLeftSafe(b, dstDesc->BL) |
           ShiftLeftSafe(a, dstDesc->AL) | dstDesc->NM;
}

const PixelFormatDesc* GetMemImgFormatDesc(int kind, int alphaFlag, int paletteFlag) {
    const MemImgFormatTable* t = GetMemImgFormatTable();
    // The flags are reduced to 0 or 1 for the index; a negative kind or one above 3 gives null,
    // which SetupMemImg prevents by checking the range first.
    switch (kind) {
    case 0:
    case 1:
        return &t->Desc[kind][alphaFlag != 0][paletteFlag != 0];
    case 2:
        return &t->Channel8;
    case 3:
        return &t->Depth16;
    default:
        return nullptr;
    }
}

const plat::DDPIXELFORMAT* GetMemImgDDFormat(int kind, int alphaFlag, int paletteFlag) {
    const MemImgFormatTable* t = GetMemImgFormatTable();
    switch (kind) {
    case 0:
    case 1:
        return &t->DD[kind][alphaFlag != 0][paletteFlag != 0];
    case 2:
        return &t->DDChannel8;
    case 3:
        return &t->DDDepth16;
    default:
        return nullptr;
    }
}
