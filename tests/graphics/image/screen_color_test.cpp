/*
 * Checks conversion between RGB components and screen pixel values through a ScreenColorSource
 * holding depth, screen format, software-draw settings and an 8-bit palette. The On variants take
 * a source built by Screen, while the plain variants and GetScreenSoftImageKind obtain theirs from
 * the query installed by SetScreenColorQuery.
 */
#include <gtest/gtest.h>

#include "format_fixtures.h"
#include "graphics/image/mem_img.h"
#include "graphics/image/screen_color.h"

namespace {

// Fields not passed stay zero, so there is no palette and no software drawing unless asked.
ScreenColorSource Screen(int depth, const PixelFormatDesc* format, int softwareDraw = 0, int softDepth = 0,
                         const plat::PALETTEENTRY* palette = nullptr) {
    ScreenColorSource s{};
    s.ColorBitDepth = depth;
    s.ScreenFormat = format;
    s.SoftwareDraw = softwareDraw;
    s.SoftImageDepth = softDepth;
    s.PaletteEntries = palette;
    return s;
}

TEST(ScreenColor, ToRGBScalesEachChannel) {
    PixelFormatDesc f565 = Fmt565();
    ScreenColorSource s = Screen(16, &f565);
    struct Case {
        uint32_t value;
        int r, g, b;
    } cases[] = {
        {0xF800, 255, 0, 0},
        {0x0020, 0, 4, 0},  // 1 * 255 / 63
        {0xFFFF, 255, 255, 255},
        {0x0841, 8, 8, 8},  // 1*255/31, 2*255/63, 1*255/31
    };
    for (const Case& c : cases) {
        int r = -1, g = -1, b = -1;
        // Outputs start at -1, so a component left unwritten fails.
        EXPECT_EQ(0, ScreenColorToRGBOn(&s, c.value, &r, &g, &b));
        EXPECT_EQ(c.r, r) << std::hex << c.value;
        EXPECT_EQ(c.g, g) << std::hex << c.value;
        EXPECT_EQ(c.b, b) << std::hex << c.value;
    }
    // A format without a green channel reads green as 0 instead of dividing by zero.
    PixelFormatDesc noGreen = FormatFromMasks(16, 0xF800, 0, 0x1F, 0);
    s.ScreenFormat = &noGreen;
    int r, g = -1, b;
    EXPECT_EQ(0, ScreenColorToRGBOn(&s, 0xFFFF, &r, &g, &b));
    EXPECT_EQ(0, g);
    EXPECT_EQ(255, r);
}

TEST(ScreenColor, FromRGBInScreenFormat) {
    PixelFormatDesc f565 = Fmt565(), f555 = Fmt555();
    ScreenColorSource s = Screen(16, &f565);
    EXPECT_EQ(0xF800u, ScreenColorFromRGBOn(&s, 255, 0, 0));
    // 0x84, 0x42 and 0x21 keep their top 5, 6 and 5 bits, giving 0x8204.
    EXPECT_EQ(0x8204u, ScreenColorFromRGBOn(&s, 0x84, 0x42, 0x21));
    s.ScreenFormat = &f555;
    EXPECT_EQ(0x8000u, ScreenColorFromRGBOn(&s, 0, 0, 0)) << "NM is part of every value";
}

TEST(ScreenColor, SoftwareDrawingUsesSoftwareImageFormat) {
    PixelFormatDesc f565 = Fmt565();
    // With SoftwareDraw set, SoftImageDepth picks the format. At 32 the result carries 0xFF000000;
    // at 16, the values 1, 2 and 3 truncate to 0.
    ScreenColorSource s = Screen(16, &f565, 1, 32);
    EXPECT_EQ(0xFF010203u, ScreenColorFromRGBOn(&s, 1, 2, 3));
    s.SoftImageDepth = 16;
    EXPECT_EQ(0x0000u, ScreenColorFromRGBOn(&s, 1, 2, 3));
    EXPECT_EQ(0xF800u, ScreenColorFromRGBOn(&s, 255, 0, 0));
    s.SoftImageDepth = 0;  // unset reads as 16
    EXPECT_EQ(0xF800u, ScreenColorFromRGBOn(&s, 255, 0, 0));

    // Splitting follows the software format only when its depth differs from the screen's.
    int r, g, b;
    s = Screen(16, &f565, 1, 32);
    ScreenColorToRGBOn(&s, 0x00FF8000, &r, &g, &b);
    EXPECT_EQ(255, r);
    EXPECT_EQ(128, g);
    EXPECT_EQ(0, b);
    s.SoftImageDepth = 16;
    ScreenColorToRGBOn(&s, 0xF800, &r, &g, &b);
    EXPECT_EQ(255, r);
    EXPECT_EQ(0, g);
}

TEST(ScreenColor, EightBitScreenUsesPalette) {
    plat::PALETTEENTRY pal[256] = {};
    for (int i = 0; i < 256; ++i) pal[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 40, 0};
    pal[3] = {10, 200, 30, 0};
    pal[7] = {10, 200, 30, 0};
    // With an 8-bit screen, joining picks the closest palette entry, lowest index first. Entry i
    // holds i, 255 - i and 40, so entry 100 matches 100, 155, 40 exactly.
    ScreenColorSource s = Screen(8, nullptr, 0, 0, pal);
    EXPECT_EQ(3u, ScreenColorFromRGBOn(&s, 10, 200, 30)) << "first of equal entries wins";
    EXPECT_EQ(3u, ScreenColorFromRGBOn(&s, 11, 199, 31)) << "nearest entry";
    EXPECT_EQ(100u, ScreenColorFromRGBOn(&s, 100, 155, 40));
    int r = -1, g = -1, b = -1;
    EXPECT_EQ(0, ScreenColorToRGBOn(&s, 7, &r, &g, &b));
    EXPECT_EQ(10, r);
    EXPECT_EQ(200, g);
    EXPECT_EQ(30, b);
    r = 99;
    // Out-of-range values return -1 and leave the outputs unchanged, which r = 99 detects.
    EXPECT_EQ(-1, ScreenColorToRGBOn(&s, 256, &r, &g, &b));
    EXPECT_EQ(-1, ScreenColorToRGBOn(&s, 0xFFFFFFFFu, &r, &g, &b));
    EXPECT_EQ(99, r);
}

// Global so that the format pointer handed out outlives each call.
PixelFormatDesc QueryFormat;
void Query32BitSoftScreen(ScreenColorSource* out) {
    out->ColorBitDepth = 32;
    out->SoftwareDraw = 1;
    out->SoftImageDepth = 32;
    out->ScreenFormat = &QueryFormat;
}

TEST(ScreenColor, CurrentScreenComesFromInstalledQuery) {
    QueryFormat = FmtX8888();
    SetScreenColorQuery(Query32BitSoftScreen);
    EXPECT_EQ(0xFF102030u, ScreenColorFromRGB(0x10, 0x20, 0x30));
    int r, g, b;
    EXPECT_EQ(0, ScreenColorToRGB(0x00102030, &r, &g, &b));
    EXPECT_EQ(0x10, r);
    EXPECT_EQ(0x30, b);
    EXPECT_EQ(MemImgXRGB8888, GetScreenSoftImageKind());
    // Removing the query restores the default kind and keeps later tests from using it.
    SetScreenColorQuery(nullptr);
    EXPECT_EQ(MemImgRGB565, GetScreenSoftImageKind());
}

}  // namespace
