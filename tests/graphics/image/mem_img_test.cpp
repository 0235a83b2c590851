/*
 * Tests for the in-memory image records: creating them, viewing part of one, loading decoded
 * images into them, building transparency run maps, clearing, copying and storing back out. Each
 * test builds an MEMIMG through SetupMemImg, AllocMemImg or SetupMemImgView, acts on it, then
 * reads fields or raw pixels with PixelAt. LiveBlocks reads SystemState.AllocCount before and
 * after a call, so a test can see that a failed or freed set-up leaves no live block. Decoded
 * inputs come from OwnedGraphImage, which holds pixels of any PixelFormatDesc from the fixtures.
 * The Img wrapper frees the record when it leaves scope, so an ASSERT that returns early does not
 * disturb the counts later tests rely on.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/system_state.h"
#include "core/tracked_memory.h"
#include "format_fixtures.h"
#include "graphics/image/mem_img.h"
#include "graphics/image/screen_color.h"
#include "platform/testing/faults.h"

namespace {

// A record that frees itself, so a failing check leaks nothing.
struct Img {
    // Zero-initialised, so the first SetupMemImg sees a null Pixels pointer and allocates its own
    // block instead of borrowing one.
    MEMIMG m{};
    // The return value is ignored; a second free of an already freed record returns 0, as
    // SecondSetupNeedsFreeAndThenAllocatesAfresh shows.
    ~Img() { FreeMemImg(&m); }
};

// Tests take this count before a call and compare it afterwards, so they do not depend on how many
// blocks other tests left live.
int LiveBlocks() {
    return SystemState.AllocCount;
}

// A decoded image that owns its pixels through a vector.
struct OwnedGraphImage {
    GraphImage g{};
    std::vector<uint8_t> bytes;
    // The format is copied into the record, and Pixels points into the vector, so the object must
    // outlive any load or store that uses g.
    OwnedGraphImage(const PixelFormatDesc& f, int width, int height) {
        g.Format = f;
        g.Width = width;
        g.Height = height;
        // Three spare bytes end each row, so a loader that takes the row length as the pitch would
        // read the wrong bytes.
        g.Pitch = width * f.PixelByte + 3;
        bytes.assign(static_cast<size_t>(g.Pitch) * height, 0);
        g.Pixels = bytes.data();
    }
    void Set(int x, int y, uint32_t v) {
        memcpy(bytes.data() + static_cast<size_t>(y) * g.Pitch + static_cast<size_t>(x) * g.Format.PixelByte, &v,
               g.Format.PixelByte);
    }
    uint32_t Get(int x, int y) {
        uint32_t v = 0;
        memcpy(&v, bytes.data() + static_cast<size_t>(y) * g.Pitch + static_cast<size_t>(x) * g.Format.PixelByte,
               g.Format.PixelByte);
        return v;
    }
};

// Reads up to four bytes of one pixel, little-endian, from the record's own pitch and pixel size;
// bytes beyond PixelByte stay zero.
uint32_t PixelAt(const MEMIMG& m, int x, int y) {
    uint32_t v = 0;
    memcpy(&v, m.Pixels + static_cast<ptrdiff_t>(y) * m.Pitch + static_cast<ptrdiff_t>(x) * m.Format->PixelByte,
           m.Format->PixelByte);
    return v;
}

// The pitch is the row length rounded up to a multiple of 16, and PitchShift is its log2 when it
// is a power of two, else -1. For example, 100 RGB565 pixels take 200 bytes, giving pitch 208 and
// shift -1, while 128 pixels give 256 and shift 8. A palette makes pixels one byte and clears
// AlphaFlag; Channel8 and Depth16 ignore both flags.
TEST(MemImg, PitchAndPixelSizeTable) {
    struct Case {
        int kind, palette, alpha, width;
        int pitch, pitchShift, pixelByte, paletteFlag, alphaFlag;
    } cases[] = {
        {MemImgRGB565, 0, 0, 100, 208, -1, 2, 0, 0}, {MemImgRGB565, 0, 0, 128, 256, 8, 2, 0, 0},
        {MemImgRGB565, 0, 0, 2, 16, 4, 2, 0, 0},     {MemImgRGB565, 0, 1, 5, 32, 5, 4, 0, 1},
        {MemImgXRGB8888, 0, 0, 3, 16, 4, 4, 0, 0},   {MemImgXRGB8888, 0, 1, 24, 96, -1, 4, 0, 1},
        {MemImgRGB565, 1, 1, 17, 32, 5, 1, 1, 0},    {MemImgXRGB8888, 1, 1, 17, 32, 5, 1, 1, 0},
        {MemImgChannel8, 1, 1, 1, 16, 4, 1, 0, 0},   {MemImgDepth16, 1, 1, 9, 32, 5, 2, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " width " << c.width);
        Img img;
        // The -1 pitch asks SetupMemImg to work the pitch out; height 3 leaves each row width
        // alone.
        ASSERT_EQ(0, SetupMemImg(&img.m, c.width, 3, -1, 0, c.kind, c.palette, c.alpha, 0));
        EXPECT_EQ(MemImgMagicValue, img.m.Magic);
        EXPECT_EQ(c.pitch, img.m.Pitch);
        EXPECT_EQ(c.pitchShift, img.m.PitchShift);
        EXPECT_EQ(c.pixelByte, img.m.Format->PixelByte);
        EXPECT_EQ(c.paletteFlag, img.m.PaletteFlag);
        EXPECT_EQ(c.alphaFlag, img.m.AlphaFlag);
        // The format pointer comes from a shared table keyed by kind and the two resulting flags,
        // not from a per-record copy.
        EXPECT_EQ(GetMemImgFormatDesc(c.kind, c.alphaFlag, c.paletteFlag), img.m.Format);
        EXPECT_EQ(img.m.PaletteArea, img.m.Palette);
        EXPECT_EQ(img.m.PaletteArea2, img.m.Palette2);
        EXPECT_EQ(nullptr, img.m.RunMap);
        EXPECT_EQ(nullptr, img.m.PremulPixels);
        // A fresh set-up has neither a run map nor premultiplied pixels, because its last argument
        // here is 0.
        EXPECT_EQ(1, MemImgHasPixels(&img.m));
    }
}

// Each bad set-up must return -1 without stamping the magic value, without setting Pixels and
// without a live block. The 2 GiB case asks for 0x10000 by 0x10000 pixels of kind 1, four bytes
// each.
TEST(MemImg, RefusesBadSetups) {
    struct Case {
        const char* name;
        int width, height, pitch, kind;
    } cases[] = {
        {"unknown kind", 4, 4, -1, 4},
        {"negative kind", 4, 4, -1, -2},
        {"negative width", -1, 4, -1, 0},
        {"negative height", 4, -1, -1, 0},
        {"pitch shorter than a row", 10, 2, 19, 0},
        {"size past 2 GiB", 0x10000, 0x10000, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MEMIMG m{};
        int before = LiveBlocks();
        // The record is zeroed for each case so a half-done set-up would show in Magic or Pixels.
        EXPECT_EQ(-1, SetupMemImg(&m, c.width, c.height, c.pitch, 0, c.kind, 0, 0, 0));
        EXPECT_NE(MemImgMagicValue, m.Magic);
        EXPECT_EQ(nullptr, m.Pixels);
        EXPECT_EQ(before, LiveBlocks());
    }
}

// SetupMemImg refuses a record that is already set up, rather than leaking its block, so the
// caller must free it first.
TEST(MemImg, SecondSetupNeedsFreeAndThenAllocatesAfresh) {
    const int base = LiveBlocks();
    Img img;
    ASSERT_EQ(0, SetupMemImg(&img.m, 8, 8, -1, 0, MemImgXRGB8888, 0, 0, 0));
    EXPECT_EQ(base + 1, LiveBlocks());
    EXPECT_EQ(0, img.m.PixelsBorrowed);
    // Refused because the record is still live; the block count stays at base + 1.
    EXPECT_EQ(-1, SetupMemImg(&img.m, 8, 8, -1, 0, MemImgXRGB8888, 0, 0, 0));
    EXPECT_EQ(0, FreeMemImg(&img.m));
    EXPECT_EQ(base, LiveBlocks());
    // The freed block is not left behind to be borrowed by the next set-up.
    EXPECT_EQ(nullptr, img.m.Pixels);
    EXPECT_EQ(0, MemImgHasPixels(&img.m));
    // Pixels was cleared by the free, so this set-up allocates instead of taking the stale pointer
    // as a caller's buffer.
    ASSERT_EQ(0, SetupMemImg(&img.m, 8, 8, -1, 0, MemImgXRGB8888, 0, 0, 0));
    EXPECT_EQ(0, img.m.PixelsBorrowed);
    EXPECT_EQ(base + 1, LiveBlocks());
    memset(img.m.Pixels, 0x5A, static_cast<size_t>(img.m.Pitch) * 8);  // the block is ours to write
    EXPECT_EQ(0, FreeMemImg(&img.m));
    // A second free of the same record returns 0 and changes no count.
    EXPECT_EQ(0, FreeMemImg(&img.m)) << "freeing a record that is not set up does nothing";
    EXPECT_EQ(base, LiveBlocks());
}

// A non-null Pixels before set-up is taken as a caller's buffer: it is marked borrowed, allocates
// nothing, and the free only forgets it.
TEST(MemImg, BorrowedPixelsAreNeverFreed) {
    const int base = LiveBlocks();
    std::vector<uint8_t> pixels(64 * 4, 7);
    MEMIMG m{};
    m.Pixels = pixels.data();
    // An explicit pitch of 64 is kept even though a row needs only 8 * 4 = 32 bytes; 64 being a
    // power of two gives PitchShift 6.
    ASSERT_EQ(0, SetupMemImg(&m, 8, 4, 64, 0, MemImgXRGB8888, 0, 0, 0));
    EXPECT_EQ(1, m.PixelsBorrowed);
    EXPECT_EQ(64, m.Pitch);
    EXPECT_EQ(6, m.PitchShift);
    EXPECT_EQ(base, LiveBlocks());
    FreeMemImg(&m);
    EXPECT_EQ(base, LiveBlocks());
    EXPECT_EQ(nullptr, m.Pixels);
    EXPECT_EQ(0, m.PixelsBorrowed);
    // Byte 100 lies in row 1, so the free left the caller's pixels as they were.
    EXPECT_EQ(7, pixels[100]);
}

// Asking for a run map on an RGB565 image with alpha adds two blocks to the pixels, three in all;
// Channel8 ignores the request.
TEST(MemImg, ExtrasOnlyWhenAskedAndFailureLeavesNothing) {
    const int base = LiveBlocks();
    {
        Img img;
        ASSERT_EQ(0, SetupMemImg(&img.m, 10, 3, -1, 0, MemImgRGB565, 0, 1, 1));
        EXPECT_NE(nullptr, img.m.PremulPixels);
        EXPECT_NE(nullptr, img.m.RunMap);
        EXPECT_EQ(base + 3, LiveBlocks());
        Img channel;
        ASSERT_EQ(0, SetupMemImg(&channel.m, 10, 3, -1, 0, MemImgChannel8, 0, 0, 1));
        EXPECT_EQ(nullptr, channel.m.RunMap);
        EXPECT_EQ(nullptr, channel.m.PremulPixels);
    }
    EXPECT_EQ(base, LiveBlocks());
    MEMIMG m{};
    // With an allocation failure injected, set-up must fail whole, leaving no magic, no pointer
    // and no block.
    plat::testing::InjectFault("HeapAlloc", 1);
    EXPECT_EQ(-1, SetupMemImg(&m, 10, 3, -1, 0, MemImgXRGB8888, 0, 0, 0));
    plat::testing::ClearFaults();
    EXPECT_NE(MemImgMagicValue, m.Magic);
    EXPECT_EQ(nullptr, m.Pixels);
    EXPECT_EQ(base, LiveBlocks());
    // Pixels was left null by the failure, so the retry is not taken as a borrow.
    EXPECT_EQ(0, SetupMemImg(&m, 10, 3, -1, 0, MemImgXRGB8888, 0, 0, 0)) << "a retry allocates its own pixels";
    EXPECT_EQ(0, m.PixelsBorrowed);
    FreeMemImg(&m);
    EXPECT_EQ(base, LiveBlocks());
}

// Screen format handed out by the query below; only its address is used.
PixelFormatDesc SoftQueryFormat;
void SoftScreen32(ScreenColorSource* out) {
    out->ColorBitDepth = 32;
    out->SoftImageDepth = 32;
    out->ScreenFormat = &SoftQueryFormat;
}

// Without a screen query AllocMemImg picks RGB565; a query that reports 32-bit colour makes it
// pick XRGB8888. AllocZBufferMemImg always gives a Depth16 image.
TEST(MemImg, AllocUsesScreenKindAndDepthBufferKind) {
    Img a, b, z;
    MEMIMG dirty;
    // The record is filled with a non-zero byte first, so a kept TransColor or PixelsBorrowed
    // would show.
    memset(&dirty, 0x5C, sizeof(dirty));  // AllocMemImg zeroes what it is given
    a.m = dirty;
    ASSERT_EQ(0, AllocMemImg(&a.m, 4, 4, -1));
    EXPECT_EQ(MemImgRGB565, a.m.Kind);
    EXPECT_EQ(0u, a.m.TransColor);
    EXPECT_EQ(0, a.m.PixelsBorrowed);
    SetScreenColorQuery(SoftScreen32);
    ASSERT_EQ(0, AllocMemImg(&b.m, 4, 4, -1));
    // Cleared right away, so later tests get the default kind again.
    SetScreenColorQuery(nullptr);
    EXPECT_EQ(MemImgXRGB8888, b.m.Kind);
    ASSERT_EQ(0, AllocZBufferMemImg(&z.m, 5, 2));
    EXPECT_EQ(MemImgDepth16, z.m.Kind);
    EXPECT_EQ(2, z.m.Format->PixelByte);
    // Five two-byte pixels make 10 bytes, rounded up to 16.
    EXPECT_EQ(16, z.m.Pitch);
}

// A view points into its parent's block and copies its pitch, format, key, alpha flag and palette,
// but is marked borrowed and has no run map or premultiplied pixels of its own.
TEST(MemImg, ViewSharesParentPixels) {
    Img parent;
    ASSERT_EQ(0, SetupMemImg(&parent.m, 40, 20, -1, 0x123, MemImgXRGB8888, 0, 1, 0));
    parent.m.PaletteCount = 9;
    MEMIMG view;
    memset(&view, 0x11, sizeof(view));
    EXPECT_EQ(&view, SetupMemImgView(&view, &parent.m, 10, 5, 8, 4));
    // The view at (10, 5) begins 10 pixels of 4 bytes plus 5 parent rows into the parent's block.
    EXPECT_EQ(parent.m.Pixels + 10 * 4 + 5 * parent.m.Pitch, view.Pixels);
    EXPECT_EQ(8, view.Width);
    EXPECT_EQ(4, view.Height);
    EXPECT_EQ(parent.m.Pitch, view.Pitch);
    EXPECT_EQ(parent.m.PitchShift, view.PitchShift);
    EXPECT_EQ(parent.m.Format, view.Format);
    EXPECT_EQ(0x123u, view.TransColor);
    EXPECT_EQ(1, view.AlphaFlag);
    EXPECT_EQ(9, view.PaletteCount);
    EXPECT_EQ(parent.m.Palette, view.Palette);
    EXPECT_EQ(1, view.PixelsBorrowed);
    EXPECT_EQ(nullptr, view.RunMap);
    EXPECT_EQ(nullptr, view.PremulPixels);
    EXPECT_EQ(0, view.RunMapValid);
    const int base = LiveBlocks();
    FreeMemImg(&view);
    EXPECT_EQ(base, LiveBlocks()) << "a view owns nothing";

    // Each rectangle leaves the 40 by 20 parent: a negative origin, x 37 + 4 = 41, y 17 + 4 = 21,
    // or a negative width. SetupMemImgView returns null and the zeroed view keeps zero size.
    struct Bad {
        int x, y, w, h;
    } bad[] = {{-1, 0, 4, 4}, {0, -1, 4, 4}, {37, 0, 4, 4}, {0, 17, 4, 4}, {0, 0, -2, 4}};
    for (const Bad& b : bad) {
        MEMIMG v{};
        EXPECT_EQ(nullptr, SetupMemImgView(&v, &parent.m, b.x, b.y, b.w, b.h));
        EXPECT_EQ(0, v.Width);
        EXPECT_EQ(0, v.Height);
    }
}

// Loading indices sets PaletteCount to the highest index seen plus one, and a later load never
// lowers it. The palette is converted to the image's kind and copied into both palette areas.
TEST(MemImg, LoadIndexedImageKeepsHighestPaletteCount) {
    PixelFormatDesc f = FmtIndexed();
    OwnedGraphImage image(f, 6, 2);
    // Index 17 is the largest in the image, so the first load must give a count of 18.
    image.Set(2, 1, 17);
    image.Set(4, 0, 3);
    for (int kind : {MemImgRGB565, MemImgXRGB8888}) {
        SCOPED_TRACE(kind);
        Img img;
        ASSERT_EQ(0, SetupMemImg(&img.m, 6, 2, -1, 0, kind, 1, 0, 0));
        EXPECT_GE(LoadGraphImageIntoMemImg(&image.g, nullptr, &img.m, 0, 0, 6, 2, 0, 0, 0), 0);
        EXPECT_EQ(18, img.m.PaletteCount);
        EXPECT_EQ(17u, PixelAt(img.m, 2, 1));
        // Entry 10: red 0x1E, green 0xF5, blue 0x50.
        if (kind == MemImgRGB565) {
            uint16_t e;
            memcpy(&e, static_cast<uint8_t*>(img.m.Palette) + 20, 2);
            // Entry 10 in 565: 0x1E >> 3 = 3, 0xF5 >> 2 = 0x3D, 0x50 >> 3 = 0x0A, so (3 << 11) |
            // (0x3D << 5) | 0x0A = 0x1FAA, at byte 20 as each entry is two bytes.
            EXPECT_EQ(0x1FAA, e);
            // 256 two-byte entries make 512 bytes; the XRGB branch compares 1024.
            EXPECT_EQ(0, memcmp(img.m.PaletteArea, img.m.PaletteArea2, 512));
        } else {
            uint32_t e;
            memcpy(&e, static_cast<uint8_t*>(img.m.Palette) + 40, 4);
            EXPECT_EQ(0x001EF550u, e);
            EXPECT_EQ(0, memcmp(img.m.PaletteArea, img.m.PaletteArea2, 1024));
        }
        // A later load of a part with lower indices keeps the count that covers the earlier ones.
        EXPECT_GE(LoadGraphImageIntoMemImg(&image.g, nullptr, &img.m, 3, 0, 2, 1, 3, 0, 0), 0);
        // The part covers (3, 0) and (4, 0), whose highest index 3 alone would give 4.
        EXPECT_EQ(18, img.m.PaletteCount);
        // So does a load that comes with an alpha image.
        OwnedGraphImage alpha(FmtX8888(), 6, 2);
        // Index 40 at (5, 1) raises the count to 41 when loaded with an alpha image.
        image.Set(5, 1, 40);
        EXPECT_GE(LoadGraphImageIntoMemImg(&image.g, &alpha.g, &img.m, 5, 1, 1, 1, 5, 1, 0), 0);
        EXPECT_EQ(41, img.m.PaletteCount);
        // Restored so the next kind in the loop sees the first maximum of 17 again.
        image.Set(5, 1, 0);
        // Direct colour into a palette image fails and is passed on.
        OwnedGraphImage rgb(Fmt888(), 2, 2);
        // A 24-bit source has no indices to store, so the load returns a negative value.
        EXPECT_LT(LoadGraphImageIntoMemImg(&rgb.g, nullptr, &img.m, 0, 0, 2, 2, 0, 0, 0), 0);
    }
}

// Single-channel kinds keep only the red byte; Depth16 widens it by multiplying by 257, so 0xFF
// becomes 0xFFFF and 0x12 becomes 0x1212.
TEST(MemImg, LoadSingleChannelTakesRed) {
    OwnedGraphImage image(Fmt888(), 3, 1);
    image.Set(0, 0, 0x123456);
    image.Set(1, 0, 0xFF0000);
    image.Set(2, 0, 0x00FFFF);
    Img c8, d16;
    ASSERT_EQ(0, SetupMemImg(&c8.m, 3, 1, -1, 0, MemImgChannel8, 0, 0, 0));
    ASSERT_EQ(0, SetupMemImg(&d16.m, 3, 1, -1, 0, MemImgDepth16, 0, 0, 0));
    EXPECT_GE(LoadGraphImageIntoMemImg(&image.g, nullptr, &c8.m, 0, 0, 3, 1, 0, 0, 0), 0);
    EXPECT_GE(LoadGraphImageIntoMemImg(&image.g, nullptr, &d16.m, 0, 0, 3, 1, 0, 0, 0), 0);
    const uint32_t red[] = {0x12, 0xFF, 0};
    for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(red[x], PixelAt(c8.m, x, 0));
        EXPECT_EQ(red[x] * 257, PixelAt(d16.m, x, 0));
    }
}

TEST(MemImg, LoadRefusesRectanglesOutsideEitherImage) {
    OwnedGraphImage image(Fmt888(), 4, 4);
    Img img;
    ASSERT_EQ(0, SetupMemImg(&img.m, 4, 4, -1, 0, MemImgXRGB8888, 0, 0, 0));
    memset(img.m.Pixels, 0x33, static_cast<size_t>(img.m.Pitch) * 4);
    // Each case pokes past an edge: x 1 + 4 > 4, dx 3 + 2 > 4, negative x, negative dy, or y 3 + 2
    // > 4.
    struct Case {
        int x, y, w, h, dx, dy;
    } cases[] = {{1, 0, 4, 1, 0, 0}, {0, 0, 2, 2, 3, 0}, {-1, 0, 2, 2, 0, 0}, {0, 0, 2, 2, 0, -1}, {0, 3, 1, 2, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(-1, LoadGraphImageIntoMemImg(&image.g, nullptr, &img.m, c.x, c.y, c.w, c.h, c.dx, c.dy, 0));
    }
    OwnedGraphImage smallAlpha(Fmt888(), 2, 2);
    // An alpha image smaller than the rectangle is refused as well.
    EXPECT_EQ(-1, LoadGraphImageIntoMemImg(&image.g, &smallAlpha.g, &img.m, 0, 0, 4, 4, 0, 0, 0));
    // The corner still holds the 0x33 fill, so none of the refused loads wrote anything.
    EXPECT_EQ(0x33333333u, PixelAt(img.m, 3, 3));
}

// A full load of an image that asked for a run map rebuilds it and sets RunMapValid; a partial
// load clears RunMapValid instead. BuildTransparencyRunMap then reads alpha or the colour key from
// the stored pixels by kind.
TEST(MemImg, RunMapFromLoadedPixels) {
    // 130 opaque pixels of a kind-1 image without alpha.
    OwnedGraphImage wide(Fmt888(), 130, 1);
    for (int x = 0; x < 130; ++x) wide.Set(x, 0, 0x010203);
    Img img;
    // The last argument 1 requests the run map block.
    ASSERT_EQ(0, SetupMemImg(&img.m, 130, 1, -1, 0, MemImgXRGB8888, 0, 0, 1));
    EXPECT_GE(LoadGraphImageIntoMemImg(&wide.g, nullptr, &img.m, 0, 0, 130, 1, 0, 0, 0), 0);
    EXPECT_EQ(1, img.m.RunMapValid);
    const uint8_t expected[] = {0x7F, 0x7F, 0x41, 0xC0};
    EXPECT_EQ(0, memcmp(expected, img.m.RunMap, sizeof(expected)));
    // A part of the image does not rebuild it.
    EXPECT_GE(LoadGraphImageIntoMemImg(&wide.g, nullptr, &img.m, 0, 0, 10, 1, 0, 0, 0), 0);
    // After the ten-pixel load the map no longer matches the pixels, so it is marked not valid.
    EXPECT_EQ(0, img.m.RunMapValid);

    // Both rows hold the same pixels, so each expected map is one row's entries twice, each row
    // ending with 0xC0.
    struct Case {
        const char* name;
        int kind, alpha, palette;
        uint32_t trans;
        std::vector<uint32_t> pixels;  // two rows of these
        std::vector<uint8_t> map;
    } cases[] = {
        {"kind 0 with alpha: third byte",
         MemImgRGB565,
         1,
         0,
         0,
         {0x00000000, 0x0000FFFF, 0x00FF0000, 0x00800000, 0x00010000, 0x00FF1234},
         {0x01, 0x40, 0x81, 0x40, 0xC0, 0x01, 0x40, 0x81, 0x40, 0xC0}},
        {"kind 1 with alpha: fourth byte",
         MemImgXRGB8888,
         1,
         0,
         0,
         {0xFF000000, 0x7F000000, 0x00FFFFFF, 0x00000000, 0xFF000000, 0xFF000000},
         {0x40, 0x80, 0x01, 0x41, 0xC0, 0x40, 0x80, 0x01, 0x41, 0xC0}},
        {"kind 0 colour key",
         MemImgRGB565,
         0,
         0,
         0xF81F,
         {0xF81F, 0xF81F, 0xF81E, 0x0000, 0xF81F, 0x0001},
         {0x01, 0x41, 0x00, 0x40, 0xC0, 0x01, 0x41, 0x00, 0x40, 0xC0}},
        {"kind 1 compares all 32 bits",
         MemImgXRGB8888,
         0,
         0,
         0xFF00FF00,
         {0xFF00FF00, 0x0000FF00, 0xFF00FF00, 0xFF00FF00, 0x1, 0x2},
         {0x00, 0x40, 0x01, 0x41, 0xC0, 0x00, 0x40, 0x01, 0x41, 0xC0}},
        {"palette index",
         MemImgXRGB8888,
         0,
         1,
         7,
         {7, 1, 2, 7, 7, 7},
         {0x00, 0x41, 0x02, 0xC0, 0x00, 0x41, 0x02, 0xC0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Img m;
        // The colour key goes in as TransColor, so the key cases decide transparency by it.
        ASSERT_EQ(0, SetupMemImg(&m.m, 6, 2, -1, c.trans, c.kind, c.palette, c.alpha, 1));
        ASSERT_NE(nullptr, m.m.RunMap);
        const int pb = m.m.Format->PixelByte;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 6; ++x) memcpy(m.m.Pixels + y * m.m.Pitch + x * pb, &c.pixels[x], pb);
        EXPECT_EQ(0, BuildTransparencyRunMap(&m.m));
        EXPECT_EQ(c.map, std::vector<uint8_t>(m.m.RunMap, m.m.RunMap + c.map.size()));
    }
    Img channel;
    ASSERT_EQ(0, SetupMemImg(&channel.m, 4, 1, -1, 0, MemImgChannel8, 0, 0, 1));
    // A Channel8 image has no run map, so building one fails with -1.
    EXPECT_EQ(-1, BuildTransparencyRunMap(&channel.m));
}

// ClearMemImgRect clips the rectangle to the image, treats right and bottom as exclusive, and does
// nothing for an empty or inverted one. Only as many low bytes of the value as the pixel size are
// written.
TEST(MemImg, ClearClipsToImage) {
    // The corner case {-2, 2, 3, 9} is clipped to x 0 to 3 and y 2 to 4.
    struct Case {
        const char* name;
        bool useRect;
        plat::RECT rect;
        int left, top, right, bottom;  // area expected to change
    } cases[] = {
        {"whole image", false, {}, 0, 0, 6, 4},
        {"inside", true, {1, 1, 3, 2}, 1, 1, 3, 2},
        {"outside", true, {10, 10, 20, 20}, 0, 0, 0, 0},
        {"left of image", true, {-9, 0, -1, 4}, 0, 0, 0, 0},
        {"straddles corner", true, {-2, 2, 3, 9}, 0, 2, 3, 4},
        {"inverted", true, {4, 3, 1, 1}, 0, 0, 0, 0},
    };
    // RGB565 takes the low 16 bits, 0x1234; a palette image takes the low byte, 0x34.
    struct KindCase {
        int kind, palette;
        uint32_t value, written;
    } kinds[] = {{MemImgRGB565, 0, 0xABCD1234, 0x1234},
                 {MemImgXRGB8888, 0, 0xABCD1234, 0xABCD1234},
                 {MemImgXRGB8888, 1, 0xABCD1234, 0x34}};
    for (const KindCase& k : kinds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " kind " << k.kind << " palette " << k.palette);
            Img img;
            ASSERT_EQ(0, SetupMemImg(&img.m, 6, 4, -1, 0, k.kind, k.palette, 0, 0));
            memset(img.m.Pixels, 0, static_cast<size_t>(img.m.Pitch) * 4);
            // A null rectangle clears the whole 6 by 4 image.
            EXPECT_EQ(0, ClearMemImgRect(&img.m, c.useRect ? &c.rect : nullptr, k.value));
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 6; ++x) {
                    // Pixels outside the expected area must stay at the zero written above.
                    bool in = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
                    EXPECT_EQ(in ? k.written : 0u, PixelAt(img.m, x, y)) << x << "," << y;
                }
        }
    }
}

// CopyMemImgRect converts between kinds and refuses, with -1 and no writes, any source rectangle
// or destination place that does not fit.
TEST(MemImg, CopyRectConvertsAndChecksBounds) {
    Img src, dst;
    ASSERT_EQ(0, SetupMemImg(&src.m, 3, 2, -1, 0, MemImgRGB565, 0, 0, 0));
    ASSERT_EQ(0, SetupMemImg(&dst.m, 5, 4, -1, 0, MemImgXRGB8888, 0, 0, 0));
    ClearMemImgRect(&src.m, nullptr, 0xF800);
    ClearMemImgRect(&dst.m, nullptr, 0x11111111);
    EXPECT_EQ(0, CopyMemImgRect(&dst.m, &src.m, nullptr, 2, 2));
    // Red 0xF800 in 565 has five bits 0x1F, stored as 0xF8 in the red byte of the 32-bit pixel.
    EXPECT_EQ(0x00F80000u, PixelAt(dst.m, 2, 2));
    EXPECT_EQ(0x00F80000u, PixelAt(dst.m, 4, 3));
    EXPECT_EQ(0x11111111u, PixelAt(dst.m, 1, 2));
    EXPECT_EQ(0x11111111u, PixelAt(dst.m, 2, 1));
    const plat::RECT part{1, 1, 3, 2};
    // The two-pixel part starting at source (1, 1) lands at (0, 0) and (1, 0), so (2, 0) keeps the
    // fill.
    EXPECT_EQ(0, CopyMemImgRect(&dst.m, &src.m, &part, 0, 0));
    EXPECT_EQ(0x00F80000u, PixelAt(dst.m, 1, 0));
    EXPECT_EQ(0x11111111u, PixelAt(dst.m, 2, 0));

    ClearMemImgRect(&dst.m, nullptr, 0x22222222);
    const plat::RECT outside{2, 0, 4, 2};
    // Right edge 4 passes the source's width of 3; the next call puts 3 pixels at x 3 in a 5-wide
    // target.
    EXPECT_EQ(-1, CopyMemImgRect(&dst.m, &src.m, &outside, 0, 0));
    EXPECT_EQ(-1, CopyMemImgRect(&dst.m, &src.m, nullptr, 3, 0));
    EXPECT_EQ(-1, CopyMemImgRect(&dst.m, &src.m, nullptr, 0, -1));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(0x22222222u, PixelAt(dst.m, x, y));
}

// Storing 565 pixels into a 24-bit image can skip pixels equal to a key, leave target pixels
// outside the rectangle alone, and refuse an unknown mode.
TEST(MemImg, StoreIntoGraphImageWithKey) {
    Img img;
    ASSERT_EQ(0, SetupMemImg(&img.m, 3, 1, -1, 0, MemImgRGB565, 0, 0, 0));
    const uint16_t px[] = {0xF81F, 0x07E0, 0xF81F};
    memcpy(img.m.Pixels, px, sizeof(px));
    OwnedGraphImage out(Fmt888(), 4, 1);
    for (int x = 0; x < 4; ++x) out.Set(x, 0, 0x121212);
    // With keying, the two 0xF81F pixels are skipped, so the 0x121212 fill shows through at x 0
    // and x 2.
    EXPECT_EQ(0, StoreMemImgIntoGraphImage(&out.g, &img.m, 0, 0, 3, 1, 1, 0, 0xF81F, 1));
    EXPECT_EQ(0x121212u, out.Get(0, 0));
    EXPECT_EQ(0x121212u, out.Get(1, 0));
    // The 565 pixel 0x07E0 lands at target x 2, as the store starts at x 1.
    EXPECT_EQ(0x00FF00u, out.Get(2, 0));
    EXPECT_EQ(0x121212u, out.Get(3, 0));
    EXPECT_EQ(0, StoreMemImgIntoGraphImage(&out.g, &img.m, 0, 0, 3, 1, 0, 0, 0xF81F, 0));
    EXPECT_EQ(0xF800F8u, out.Get(0, 0)) << "no key: the fixed 565 to 888 pair";
    // The value 2 in the seventh argument is refused with -1.
    EXPECT_EQ(-1, StoreMemImgIntoGraphImage(&out.g, &img.m, 0, 0, 3, 1, 2, 0, 0, 0));

    // Palette and alpha images are not stored.
    for (int palette = 0; palette < 2; ++palette) {
        Img other;
        // The first pass makes an alpha image without a palette, the second a palette image
        // without alpha.
        ASSERT_EQ(0, SetupMemImg(&other.m, 3, 1, -1, 0, MemImgXRGB8888, palette, 1 - palette, 0));
        ClearMemImgRect(&other.m, nullptr, 0xFFFFFFFF);
        OwnedGraphImage untouched(Fmt888(), 3, 1);
        // The call returns 0 yet the zeroed target stays unchanged.
        EXPECT_EQ(0, StoreMemImgIntoGraphImage(&untouched.g, &other.m, 0, 0, 3, 1, 0, 0, 0, 0));
        EXPECT_EQ(0u, untouched.Get(1, 0));
    }
}

// With keying, a pixel equal to the record's key is stored as the key with a zero fourth byte,
// others with 0xFF there. With an alpha image, an RGB565 record holds the colour in its low two
// bytes and the alpha image's red in the third.
TEST(MemImg, LoadWithKeyOrAlphaImage) {
    OwnedGraphImage image(Fmt888(), 3, 1);
    image.Set(0, 0, 0xFF00FF);
    image.Set(1, 0, 0x102030);
    image.Set(2, 0, 0xFF00FF);
    Img keyed;
    // The key 0x00FF00FF matches the 24-bit pixels 0xFF00FF.
    ASSERT_EQ(0, SetupMemImg(&keyed.m, 3, 1, -1, 0x00FF00FF, MemImgXRGB8888, 0, 1, 0));
    EXPECT_GE(LoadGraphImageIntoMemImg(&image.g, nullptr, &keyed.m, 0, 0, 3, 1, 0, 0, 1), 0);
    EXPECT_EQ(0x00FF00FFu, PixelAt(keyed.m, 0, 0));
    EXPECT_EQ(0xFF102030u, PixelAt(keyed.m, 1, 0));
    EXPECT_EQ(0x00FF00FFu, PixelAt(keyed.m, 2, 0));

    OwnedGraphImage alpha(Fmt888(), 3, 1);
    alpha.Set(0, 0, 0x800000);
    alpha.Set(1, 0, 0x00FFFF);
    alpha.Set(2, 0, 0xFF0000);
    Img withAlpha;
    ASSERT_EQ(0, SetupMemImg(&withAlpha.m, 3, 1, -1, 0, MemImgRGB565, 0, 1, 0));
    EXPECT_GE(LoadGraphImageIntoMemImg(&image.g, &alpha.g, &withAlpha.m, 0, 0, 3, 1, 0, 0, 1), 0);
    // 565 colour low, the alpha image's red in the third byte, NM in the fourth.
    EXPECT_EQ(0xFF80F81Fu, PixelAt(withAlpha.m, 0, 0));
    // 0x102030 in 565: 0x10 >> 3 = 2, 0x20 >> 2 = 8, 0x30 >> 3 = 6, giving 0x1106; the alpha
    // image's red at x 1 is 0.
    EXPECT_EQ(0xFF001106u, PixelAt(withAlpha.m, 1, 0));
    EXPECT_EQ(0xFFFFF81Fu, PixelAt(withAlpha.m, 2, 0));
}

}  // namespace
