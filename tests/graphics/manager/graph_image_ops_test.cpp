/*
 * Exercises the image helpers on small hand-built buffers: blank-image creation and release,
 * filling with one colour, mirroring rows in place, and reading a pixel back as a 32-bit colour.
 * Most checks wrap stack arrays with ImageOver, so only the blank-image test allocates and checks
 * the tracked-block count. The expected byte layouts store each pixel lowest byte first.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/tracked_memory.h"
#include "graphics/manager/graph_image_ops.h"
#include "image_test_support.h"

namespace {

// Points an image at caller-owned bytes with a format built from the given masks; nothing is
// allocated, so these images are never passed to ReleaseGraphImage.
GraphImage ImageOver(uint8_t* pixels, int width, int height, int pitch, int bits, uint32_t rm, uint32_t gm, uint32_t bm,
                     uint32_t am) {
    GraphImage image{};
    BuildPixelFormatFromMasks(&image.Format, bits, rm, gm, bm, am);
    image.Width = width;
    image.Height = height;
    image.Pitch = pitch;
    image.Pixels = pixels;
    return image;
}

TEST(GraphImageOps, BlankImageIs24BitWithAlignedRows) {
    const int32_t before = LiveTrackedBlocks();
    // Pitch is width x 3 rounded up to a multiple of 4: 5 x 3 = 15 becomes 16, and 7 x 3 = 21
    // becomes 24.
    const struct { int Width, Pitch; } cases[] = {{1, 4}, {4, 12}, {5, 16}, {7, 24}};
    for (const auto& c : cases) {
        GraphImage image;
        EXPECT_EQ(0, CreateBlankGraphImage(c.Width, 3, &image));
        EXPECT_EQ(24, image.Format.ColorBitDepth);
        EXPECT_EQ(0xFF0000u, image.Format.RM);
        EXPECT_EQ(c.Pitch, image.Pitch) << c.Width;
        ASSERT_NE(nullptr, image.Pixels);
        EXPECT_EQ(0, ReleaseGraphImage(&image));
        EXPECT_EQ(nullptr, image.Pixels);
        EXPECT_EQ(0, image.Width);
    }
    GraphImage none;
    // A zero width still returns 0 but allocates no pixels.
    EXPECT_EQ(0, CreateBlankGraphImage(0, 3, &none));
    EXPECT_EQ(nullptr, none.Pixels);
    EXPECT_EQ(before, LiveTrackedBlocks());
}

TEST(GraphImageOps, FillWritesTheWholeValueOfEachPixel) {
    uint8_t px32[2 * 4 + 4] = {};
    GraphImage img32 = ImageOver(px32, 2, 1, 8, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    FillGraphImageColor(&img32, 0x11, 0x22, 0x33, 0x44);
    // Red 0x11, green 0x22, blue 0x33 and alpha 0x44 are stored blue first, and the four bytes
    // past the 8-byte row stay 0.
    const uint8_t want32[12] = {0x33, 0x22, 0x11, 0x44, 0x33, 0x22, 0x11, 0x44, 0, 0, 0, 0};
    EXPECT_EQ(0, memcmp(want32, px32, sizeof(px32)));

    uint8_t px16[2 * 2 + 2] = {};
    GraphImage img16 = ImageOver(px16, 2, 1, 4, 16, 0xF800, 0x7E0, 0x1F, 0);
    FillGraphImageColor(&img16, 255, 0, 0, 0);
    // Red 255 in 5:6:5 is 0xF800, stored low byte first; green and blue are 0.
    const uint8_t want16[6] = {0x00, 0xF8, 0x00, 0xF8, 0, 0};
    EXPECT_EQ(0, memcmp(want16, px16, sizeof(px16)));

    uint8_t px8[4] = {1, 2, 3, 4};
    GraphImage img8{};
    SetupPalette8Format(&img8.Format);
    img8.Width = 4;
    img8.Height = 1;
    img8.Pitch = 4;
    img8.Pixels = px8;
    FillGraphImageColor(&img8, 255, 255, 255, 0);
    // A palette image is left as it was.
    const uint8_t want8[4] = {1, 2, 3, 4};
    EXPECT_EQ(0, memcmp(want8, px8, 4));
}

TEST(GraphImageOps, MirrorReversesEachRow) {
    uint8_t px[2 * 8] = {1, 2, 3, 4, 5, 6, 9, 9, 7, 8, 9, 10, 11, 12, 9, 9};  // 3 pixels of 2 bytes, pitch 8
    GraphImage image = ImageOver(px, 3, 2, 8, 16, 0xF800, 0x7E0, 0x1F, 0);
    EXPECT_EQ(0, MirrorGraphImage(&image));
    // The two padding bytes (9, 9) at the end of each row stay in place while the three 2-byte
    // pixels reverse.
    const uint8_t want[16] = {5, 6, 3, 4, 1, 2, 9, 9, 11, 12, 9, 10, 7, 8, 9, 9};
    EXPECT_EQ(0, memcmp(want, px, 16));
    uint8_t px24[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    GraphImage four = ImageOver(px24, 4, 1, 12, 24, 0xFF0000, 0xFF00, 0xFF, 0);
    EXPECT_EQ(0, MirrorGraphImage(&four));
    const uint8_t want24[12] = {10, 11, 12, 7, 8, 9, 4, 5, 6, 1, 2, 3};
    EXPECT_EQ(0, memcmp(want24, px24, 12));
    GraphImage empty = ImageOver(px, 0, 2, 8, 16, 0xF800, 0x7E0, 0x1F, 0);
    // Zero width or zero height returns -1.
    EXPECT_EQ(-1, MirrorGraphImage(&empty));
    empty.Width = 3;
    empty.Height = 0;
    EXPECT_EQ(-1, MirrorGraphImage(&empty));
}

TEST(GraphImageOps, PixelReadPlacesChannelsAtTheTopOfTheirBytes) {
    uint8_t p565[2] = {0x00, 0xF8};
    GraphImage i565 = ImageOver(p565, 1, 1, 2, 16, 0xF800, 0x7E0, 0x1F, 0);
    // A 5-bit red of 31 is shifted to the top of its byte, 0xF8, not stretched to 0xFF.
    EXPECT_EQ(0x00F80000u, ReadGraphImagePixel(&i565, 0, 0));
    uint8_t p4444[2] = {0x21, 0x43};  // A4R4G4B4 0x4321
    GraphImage i4444 = ImageOver(p4444, 1, 1, 2, 16, 0xF00, 0xF0, 0xF, 0xF000);
    EXPECT_EQ(0x40302010u, ReadGraphImagePixel(&i4444, 0, 0));
    // A2R10G10B10: ten-bit channels keep their top eight bits.
    const uint32_t v = (3u << 30) | (0x3FFu << 20) | (0x200u << 10) | 0x004u;
    uint8_t p1010[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    GraphImage i1010 = ImageOver(p1010, 1, 1, 4, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000);
    // Alpha 3 in two bits gives 0xC0; red 0x3FF, green 0x200 and blue 0x004 keep their top eight
    // bits: 0xFF, 0x80 and 0x01.
    EXPECT_EQ(0xC0FF8001u, ReadGraphImagePixel(&i1010, 0, 0));
    uint8_t p32[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    GraphImage noAlpha = ImageOver(p32, 2, 1, 8, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    // Pixel 1 is bytes 5, 6, 7, 8: blue 5, green 6, red 7, and with no alpha mask the fourth byte
    // is dropped.
    EXPECT_EQ(0x00070605u, ReadGraphImagePixel(&noAlpha, 1, 0));
    // Out-of-range coordinates and a null pixel pointer read as 0.
    EXPECT_EQ(0u, ReadGraphImagePixel(&noAlpha, 2, 0));
    EXPECT_EQ(0u, ReadGraphImagePixel(&noAlpha, 0, -1));
    noAlpha.Pixels = nullptr;
    EXPECT_EQ(0u, ReadGraphImagePixel(&noAlpha, 0, 0));
    uint8_t index[1] = {7};
    GraphImage pal{};
    SetupPalette8Format(&pal.Format);
    pal.Format.Palette[7] = {0x30, 0x20, 0x10, 0};
    pal.Width = pal.Height = pal.Pitch = 1;
    pal.Pixels = index;
    // The palette entry's first member lands in the low byte: {0x30, 0x20, 0x10} gives 0x102030.
    EXPECT_EQ(0x00102030u, ReadGraphImagePixel(&pal, 0, 0));
}

}  // namespace
