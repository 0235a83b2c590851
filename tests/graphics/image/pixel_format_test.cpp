/*
 * Checks the pixel-format routines: building a PixelFormatDesc from depth and masks, reading and
 * writing a plat::DDPIXELFORMAT, the fixed 8-bit and 24-bit formats, comparing formats,
 * recomputing unused bits, packing and converting pixel values, and the shared memory-image
 * descriptors. Most tests walk tables under SCOPED_TRACE so a failure names its row. Descriptors
 * are often prefilled with a byte pattern, so a field a routine leaves unwritten fails its check.
 */
#include <gtest/gtest.h>

#include "format_fixtures.h"
#include "graphics/image/pixel_format.h"

namespace {

// Widths are the length of the lowest run of set bits in each mask, and shifts are that run's
// lowest bit, so 565 red 0xF800 gives 5 and 11. nm, nl and nw describe the bits within depth that
// no mask covers.
struct MaskCase {
    const char* name;
    int depth;
    uint32_t rm, gm, bm, am;
    int rw, gw, bw, aw, rl, gl, bl, al;
    uint32_t nm;
    int nl, nw, pixelByte;
};

// For 555 the masks cover 0x7FFF and leave 0x8000, a run of 1 at bit 15. In "gapped NM", 0xFF and
// 0xFF0000 leave 0xFF00FF00, whose lowest bit is 8 and lowest run is 8 long.
const MaskCase kMaskCases[] = {
    {"565", 16, 0xF800, 0x7E0, 0x1F, 0, 5, 6, 5, 0, 11, 5, 0, 0, 0, 0, 0, 2},
    {"555", 16, 0x7C00, 0x3E0, 0x1F, 0, 5, 5, 5, 0, 10, 5, 0, 0, 0x8000, 15, 1, 2},
    {"4444", 16, 0xF00, 0xF0, 0xF, 0xF000, 4, 4, 4, 4, 8, 4, 0, 12, 0, 0, 0, 2},
    {"1555", 16, 0x7C00, 0x3E0, 0x1F, 0x8000, 5, 5, 5, 1, 10, 5, 0, 15, 0, 0, 0, 2},
    {"8888", 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 8, 8, 8, 8, 16, 8, 0, 24, 0, 0, 0, 4},
    {"X888", 32, 0xFF0000, 0xFF00, 0xFF, 0, 8, 8, 8, 0, 16, 8, 0, 0, 0xFF000000, 24, 8, 4},
    {"888", 24, 0xFF0000, 0xFF00, 0xFF, 0, 8, 8, 8, 0, 16, 8, 0, 0, 0, 0, 0, 3},
    {"palette", 8, 0xFF0000, 0xFF00, 0xFF, 0, 8, 8, 8, 0, 16, 8, 0, 0, 0, 0, 0, 1},
    // A mask with a gap counts its lowest run; NM is whatever the masks leave.
    {"gapped red", 16, 0x0F0F, 0x00F0, 0, 0, 4, 4, 0, 0, 0, 4, 0, 0, 0xF000, 12, 4, 2},
    {"gapped NM", 32, 0xFF, 0xFF0000, 0, 0, 8, 8, 0, 0, 0, 16, 0, 0, 0xFF00FF00, 8, 8, 4},
};

// The 0x77 fill catches unwritten fields, and the marked palette entry shows that the builder
// writes no palette bytes.
TEST(PixelFormat, BuildFromMasksTable) {
    for (const MaskCase& c : kMaskCases) {
        SCOPED_TRACE(c.name);
        PixelFormatDesc f;
        memset(&f, 0x77, sizeof(f));
        f.Palette[5].Red = 9;
        EXPECT_EQ(0, BuildPixelFormatFromMasks(&f, c.depth, c.rm, c.gm, c.bm, c.am));
        EXPECT_EQ(c.depth, f.ColorBitDepth);
        EXPECT_EQ(c.pixelByte, f.PixelByte);
        EXPECT_EQ(c.rm, f.RM);
        EXPECT_EQ(c.am, f.AM);
        EXPECT_EQ(c.rw, f.RW);
        EXPECT_EQ(c.gw, f.GW);
        EXPECT_EQ(c.bw, f.BW);
        EXPECT_EQ(c.aw, f.AW);
        EXPECT_EQ(c.rl, f.RL);
        EXPECT_EQ(c.gl, f.GL);
        EXPECT_EQ(c.bl, f.BL);
        EXPECT_EQ(c.al, f.AL);
        EXPECT_EQ(c.nm, f.NM);
        EXPECT_EQ(c.nl, f.NL);
        EXPECT_EQ(c.nw, f.NW);
        EXPECT_EQ(9, f.Palette[5].Red) << "the palette is left alone";
    }
}

TEST(PixelFormat, FromDDPixelFormatUsesLowByteOfBitCount) {
    plat::DDPIXELFORMAT dd{};
    dd.dwSize = 32;
    dd.dwFlags = plat::DDPF_RGB | plat::DDPF_ALPHAPIXELS;
    dd.dwRGBBitCount = 0x110;  // only the low byte counts: 16
    dd.dwRBitMask = 0xF00;
    dd.dwGBitMask = 0xF0;
    dd.dwBBitMask = 0xF;
    dd.dwRGBAlphaBitMask = 0xF000;
    PixelFormatDesc f{};
    // The alpha mask 0xF000 yields width 4 at shift 12, and the four masks together fill 0xFFFF,
    // so no bit is left unused.
    EXPECT_EQ(0, PixelFormatFromDDPixelFormat(&dd, &f));
    EXPECT_EQ(16, f.ColorBitDepth);
    EXPECT_EQ(2, f.PixelByte);
    EXPECT_EQ(4, f.AW);
    EXPECT_EQ(12, f.AL);
    EXPECT_EQ(0u, f.NM);

    // A channel covering all 32 bits is 32 wide, not absent.
    dd.dwRGBBitCount = 32;
    dd.dwRBitMask = 0xFFFFFFFF;
    dd.dwGBitMask = dd.dwBBitMask = dd.dwRGBAlphaBitMask = 0;
    // f is reused without clearing, so the call must rewrite each checked field.
    PixelFormatFromDDPixelFormat(&dd, &f);
    EXPECT_EQ(32, f.RW);
    EXPECT_EQ(0, f.RL);
    EXPECT_EQ(0u, f.NM);
}

TEST(PixelFormat, SetupDDPixelFormatKeepsRgbFlagOnly) {
    plat::DDPIXELFORMAT dd;
    memset(&dd, 0xCC, sizeof(dd));
    // The 0xCC fill forces every checked field to be written. dwFlags comes out as 0x40 alone even
    // though the nonzero alpha mask is stored, and dwFourCC is cleared.
    EXPECT_EQ(0, SetupDDPixelFormat(&dd, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000));
    EXPECT_EQ(32u, dd.dwSize);
    EXPECT_EQ(0x40u, dd.dwFlags);
    EXPECT_EQ(0u, dd.dwFourCC);
    EXPECT_EQ(32u, dd.dwRGBBitCount);
    EXPECT_EQ(0xFF0000u, dd.dwRBitMask);
    EXPECT_EQ(0xFF00u, dd.dwGBitMask);
    EXPECT_EQ(0xFFu, dd.dwBBitMask);
    EXPECT_EQ(0xFF000000u, dd.dwRGBAlphaBitMask);
}

TEST(PixelFormat, FixedIndexedAndRgb24Formats) {
    PixelFormatDesc f;
    memset(&f, 0x33, sizeof(f));
    // The 8-bit gray format carries 24 bits of RGB masks with the top byte marked unused. Each
    // palette entry holds its own index in blue, green and red, with 0 in the fourth byte.
    SetupGrayPalette8Format(&f);
    EXPECT_EQ(8, f.ColorBitDepth);
    EXPECT_EQ(1, f.PixelByte);
    EXPECT_EQ(0xFF0000u, f.RM);
    EXPECT_EQ(16, f.RL);
    EXPECT_EQ(8, f.GL);
    EXPECT_EQ(0u, f.AM);
    EXPECT_EQ(0, f.AW);
    EXPECT_EQ(0xFF000000u, f.NM);
    for (int i : {0, 1, 127, 200, 255}) {
        EXPECT_EQ(i, f.Palette[i].Blue);
        EXPECT_EQ(i, f.Palette[i].Green);
        EXPECT_EQ(i, f.Palette[i].Red);
        EXPECT_EQ(0, f.Palette[i].Zero);
    }
    memset(&f, 0x33, sizeof(f));
    SetupPalette8Format(&f);
    EXPECT_EQ(0x33, f.Palette[10].Red) << "the plain indexed format leaves the palette alone";

    // The call runs over leftover 0x33 bytes and must still set every checked field.
    SetupRGB24Format(&f);
    EXPECT_EQ(24, f.ColorBitDepth);
    EXPECT_EQ(3, f.PixelByte);
    EXPECT_EQ(0u, f.NM);
    EXPECT_EQ(0u, f.AM);
    EXPECT_EQ(8, f.BW);
}

// 555 and 1555 differ only by the 0x8000 alpha mask, and e has the 565 masks at depth 32, so both
// pairs give 0.
TEST(PixelFormat, SameFormatComparesDepthAndMasksOnly) {
    PixelFormatDesc a = Fmt565(), b = Fmt565();
    b.Palette[3].Red = 200;
    EXPECT_EQ(1, IsSamePixelFormat(&a, &b));
    PixelFormatDesc c = Fmt555(), d = Fmt1555();
    EXPECT_EQ(0, IsSamePixelFormat(&c, &d));
    PixelFormatDesc e = FormatFromMasks(32, 0xF800, 0x7E0, 0x1F, 0);
    EXPECT_EQ(0, IsSamePixelFormat(&a, &e));
}

// NM is derived afresh from depth and masks, and the call returns its argument. 565 fills all 16
// bits, so the stale 0x1234 drops to 0.
TEST(PixelFormat, UnusedBitsRecomputed) {
    PixelFormatDesc f = Fmt555();
    f.NM = 0;
    ComputeUnusedBitsMask(&f);
    EXPECT_EQ(0x8000u, f.NM);
    f = Fmt565();
    f.NM = 0x1234;
    EXPECT_EQ(&f, ComputeUnusedBitsMask(&f));
    EXPECT_EQ(0u, f.NM);
}

struct ColorCase {
    const char* name;
    PixelFormatDesc (*format)();
    int r, g, b, a;
    uint32_t expected;
};

// Kind 3 is the one-channel 16-bit descriptor checked in MemImgKindDescriptors, giving a channel
// wider than 8 bits.
PixelFormatDesc FmtDepth16() {
    return *GetMemImgFormatDesc(3, 0, 0);
}

// Components keep their top bits and NM is ORed in. In "565 top bits", 0x84>>3 = 0x10 at bit 11,
// 0x42>>2 = 0x10 at bit 5 and 0x21>>3 = 4 sum to 0x8204. In 1555 only alpha 128 or more sets the
// alpha bit.
TEST(PixelFormat, MakeColorValueTable) {
    const ColorCase cases[] = {
        {"X8888 white includes NM", FmtX8888, 255, 255, 255, 0, 0xFFFFFFFF},
        {"565 red", Fmt565, 255, 0, 0, 0, 0xF800},
        {"565 top bits", Fmt565, 0x84, 0x42, 0x21, 0, 0x8204},
        {"565 ignores alpha", Fmt565, 0, 0, 0, 255, 0},
        {"555 black has NM bit", Fmt555, 0, 0, 0, 0, 0x8000},
        {"A8888", FmtA8888, 1, 2, 3, 4, 0x04010203},
        {"4444", Fmt4444, 0xFF, 0x80, 0x10, 0x7F, 0x7F81},
        {"1555 opaque", Fmt1555, 0, 0, 0, 255, 0x8000},
        {"1555 half alpha drops", Fmt1555, 0, 0, 0, 127, 0},
        {"565 with alpha byte", Fmt565A, 255, 255, 255, 0x80, 0xFF80FFFF},
        // Channels wider than 8 bits take the component shifted up.
        {"depth16 red", FmtDepth16, 0xFF, 0, 0, 0, 0xFF00},
    };
    for (const ColorCase& c : cases) {
        SCOPED_TRACE(c.name);
        PixelFormatDesc f = c.format();
        EXPECT_EQ(c.expected, MakeColorValue(&f, c.r, c.g, c.b, c.a));
    }
}

// Channels move by their top bits, so 31 in five bits becomes 0xF8, and a source without alpha
// gives full alpha. In "X8888 to 555", 6 at bit 10, 10 at bit 5 and 15 make 0x194F, and NM 0x8000
// turns that into 0x994F.
TEST(PixelFormat, ConvertColorValueTable) {
    struct Case {
        const char* name;
        PixelFormatDesc (*dst)();
        PixelFormatDesc (*src)();
        uint32_t value, expected;
    } cases[] = {
        {"565 white to X8888: no bit replication", FmtX8888, Fmt565, 0xFFFF, 0xFFF8FCF8},
        {"X8888 to 565", Fmt565, FmtX8888, 0x00FF8040, 0xFC08},
        {"555 to 1555: opaque", Fmt1555, Fmt555, 0x7FFF, 0xFFFF},
        {"A8888 to 4444", Fmt4444, FmtA8888, 0x80102030, 0x8123},
        {"565 black to A8888: opaque", FmtA8888, Fmt565, 0x0000, 0xFF000000},
        {"X8888 to 555 with NM", Fmt555, FmtX8888, 0x12345678, 0x994F},
        {"A8888 to X8888 drops alpha", FmtX8888, FmtA8888, 0x00123456, 0xFF123456},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PixelFormatDesc d = c.dst(), s = c.src();
        EXPECT_EQ(c.expected, ConvertColorValue(&d, &s, c.value));
    }
}

// Kinds 0 and 1 keep one record per alpha/palette pair, and any nonzero flag selects the same
// record. Palette variants are 8-bit, and kind 0 puts alpha at 0xFF0000.
TEST(PixelFormat, MemImgKindDescriptors) {
    struct Case {
        int kind, alpha, palette;
        int depth;
        uint32_t rm, am, nm;
    } cases[] = {
        {0, 0, 0, 16, 0xF800, 0, 0},
        {0, 0, 1, 8, 0xF800, 0, 0},
        {0, 1, 0, 32, 0xF800, 0xFF0000, 0xFF000000},
        {0, 1, 1, 8, 0xF800, 0xFF0000, 0},
        {1, 0, 0, 32, 0xFF0000, 0, 0xFF000000},
        {1, 0, 1, 8, 0xFF0000, 0, 0},
        {1, 1, 0, 32, 0xFF0000, 0xFF000000, 0},
        {1, 1, 1, 8, 0xFF0000, 0xFF000000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " alpha " << c.alpha << " palette " << c.palette);
        const PixelFormatDesc* f = GetMemImgFormatDesc(c.kind, c.alpha, c.palette);
        ASSERT_NE(nullptr, f);
        EXPECT_EQ(f, GetMemImgFormatDesc(c.kind, c.alpha ? 7 : 0, c.palette ? 3 : 0)) << "one record per combination";
        EXPECT_EQ(c.depth, f->ColorBitDepth);
        EXPECT_EQ(c.depth / 8, f->PixelByte);
        EXPECT_EQ(c.rm, f->RM);
        EXPECT_EQ(c.am, f->AM);
        EXPECT_EQ(c.nm, f->NM);
        EXPECT_EQ(0, f->Palette[1].Red);
        const plat::DDPIXELFORMAT* dd = GetMemImgDDFormat(c.kind, c.alpha, c.palette);
        ASSERT_NE(nullptr, dd);
        EXPECT_EQ(32u, dd->dwSize);
        EXPECT_EQ(0x40u, dd->dwFlags);
        EXPECT_EQ(static_cast<uint32_t>(c.depth), dd->dwRGBBitCount);
        EXPECT_EQ(c.rm, dd->dwRBitMask);
        EXPECT_EQ(c.am, dd->dwRGBAlphaBitMask);
    }
    // Kinds 2 and 3 use one mask for red, blue and alpha. Their DD records carry depth and mask,
    // but dwSize and dwFlags stay 0.
    struct Single {
        int kind, depth, width;
        uint32_t mask;
    } singles[] = {{2, 8, 8, 0xFF}, {3, 16, 16, 0xFFFF}};
    for (const Single& s : singles) {
        for (int alpha = 0; alpha < 2; ++alpha) {
            const PixelFormatDesc* f = GetMemImgFormatDesc(s.kind, alpha, 1 - alpha);
            ASSERT_NE(nullptr, f);
            EXPECT_EQ(s.depth, f->ColorBitDepth);
            EXPECT_EQ(s.depth / 8, f->PixelByte);
            EXPECT_EQ(s.width, f->RW);
            EXPECT_EQ(s.width, f->AW);
            EXPECT_EQ(0, f->GL);
            EXPECT_EQ(s.mask, f->BM);
            EXPECT_EQ(s.mask, f->AM);
            EXPECT_EQ(0u, f->NM);
        }
        const plat::DDPIXELFORMAT* dd = GetMemImgDDFormat(s.kind, 0, 0);
        ASSERT_NE(nullptr, dd);
        EXPECT_EQ(0u, dd->dwSize);
        EXPECT_EQ(0u, dd->dwFlags);
        EXPECT_EQ(static_cast<uint32_t>(s.depth), dd->dwRGBBitCount);
        EXPECT_EQ(s.mask, dd->dwGBitMask);
        EXPECT_EQ(s.mask, dd->dwRGBAlphaBitMask);
    }
    // Kinds on either side of 0..3 give nullptr from both lookups.
    for (int bad : {-1, 4, 100}) {
        EXPECT_EQ(nullptr, GetMemImgFormatDesc(bad, 0, 0));
        EXPECT_EQ(nullptr, GetMemImgDDFormat(bad, 0, 0));
    }
}

}  // namespace
