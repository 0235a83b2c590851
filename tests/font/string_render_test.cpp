// The string renderer on memory fonts: measuring, spacing, blanks, scale,
// brightness, clipping, vertical writing, the opaque mode, the pixel kernels
// of every type and depth, and strings longer than the cache or any buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "font/font_handles.h"
#include "font/glyph_cache.h"
#include "font/string_render.h"
#include "graphics/image/mem_img.h"
#include "graphics/image/screen_color.h"
#include "graphics/model/draw_state.h"
#include "graphics/screen/screen_mode.h"
#include "tests/font/font_test_env.h"

using namespace fonttest;

namespace {

// Adds memory targets and pixel helpers to the font fixture; TearDown frees and deletes every
// target and puts the soft image depth back to 16 before the library ends.
class RenderTest : public FontLibraryTest {
  protected:
    void SetUp() override {
        FontLibraryTest::SetUp();
        // 'L': an asymmetric 3 x 4 glyph; its box starts 1 right of the pen and
        // 2 below the line's top (ascent 13, top 11).
        Synthetic().glyphs['L'] = Picture(3, 4, 1, 11, 8, "#..#..#..###");
        // Every synthetic glyph advances 8, the unit all widths below are counted in.
        Synthetic().advance = 8;
    }
    void TearDown() override {
        for (MEMIMG* m : images_) {
            FreeMemImg(m);
            delete m;
        }
        ScreenModeState.SoftImageDepth = 16;
        FontLibraryTest::TearDown();
    }
    // A cleared target of the layout the renderer writes at `depth`.
    MEMIMG* Target(int32_t depth, bool alpha, int32_t w = 64, int32_t h = 32) {
        // The renderer picks its pixel layout from this depth, so each target is made to match it;
        // changing the depth later leaves the target mismatched.
        ScreenModeState.SoftImageDepth = depth;
        auto* m = new MEMIMG{};
        // 32 maps to XRGB8888, 16 to RGB565 and any other depth to a single 8-bit channel.
        const int kind = depth == 32 ? MemImgXRGB8888 : (depth == 16 ? MemImgRGB565 : MemImgChannel8);
        EXPECT_EQ(SetupMemImg(m, w, h, -1, 0, kind, 0, alpha ? 1 : 0, 0), 0);
        ClearMemImgRect(m, nullptr, 0);
        images_.push_back(m);
        return m;
    }
    static uint32_t At(const MEMIMG* m, int32_t x, int32_t y) {
        const int bytes = GetMemImgPixelByte(m);
        uint32_t v = 0;
        // Copies only the pixel's bytes into a zeroed word, so on a little-endian machine a 16-bit
        // pixel reads as its value in the low half.
        std::memcpy(&v, m->Pixels + static_cast<size_t>(y) * m->Pitch + static_cast<size_t>(x) * bytes, bytes);
        return v;
    }
    static int32_t Ink(const MEMIMG* m) {
        int32_t n = 0;
        for (int32_t y = 0; y < m->Height; ++y)
            for (int32_t x = 0; x < m->Width; ++x) n += At(m, x, y) != 0;
        return n;
    }
    int Draw(HandleValue font, const char* text, MEMIMG* target, int32_t x = 0, int32_t y = 0,
             const plat::RECT* clip = nullptr, int32_t trans = 1, int32_t vertical = 0, uint32_t colour = 0xFFFFFF,
             uint32_t edge = 0) {
        const plat::RECT whole{0, 0, target->Width, target->Height};
        // Draws (first argument 1) at scale 1.0 with the whole string (length -1) and returns the
        // pen's advance; without a clip the whole target clips.
        return RenderFontString(1, x, y, 0, 1.0, 1.0, text, colour, target, clip ? clip : &whole, trans, font, edge, -1,
                                vertical, nullptr);
    }
    std::vector<MEMIMG*> images_;
};

TEST_F(RenderTest, MeasuringWidthsAndTheTextBox) {
    const HandleValue h = Make();
    SetFontCharSpacing(2, h);
    const int32_t textHeight = GetFontData(h)->textHeight;
    int32_t size[2] = {-7, -7};
    // With spacing 2 each character adds 8 + 2, so "AB" is 20, one character 10, and the four
    // characters of the last case, space, double-byte blank, tab and newline, 40.
    struct Case {
        const char* text;
        int32_t length, vertical;
        int32_t width, outW, outH;  // outW -7: not written
    } cases[] = {
        {nullptr, -1, 0, 0, -7, -7},
        {"", -1, 0, 0, -7, -7},
        {"AB", 0, 0, 0, 0, textHeight},
        {"AB", -5, 0, 0, 0, textHeight},
        {"AB", -1, 0, 20, 20, textHeight},  // spacing after the last character too
        {"AB", 99, 0, 20, 20, textHeight},
        {"AB", -1, 1, 20, textHeight, 20},
        {"AB", 1, 0, 10, 10, textHeight},
        {"\x82\xA0"
         "A",
         1, 0, 10, 10, textHeight},  // a lead byte takes its trail byte
        {" \x81\x40\t\n", -1, 0, 40, 40, textHeight},
    };
    for (const Case& c : cases) {
        // Sizes are reset to -7 each time so an unwritten output shows: null and empty text leave
        // them, while a zero or negative length other than -1 writes a 0 by textHeight box.
        size[0] = size[1] = -7;
        EXPECT_EQ(
            RenderFontString(0, 0, 0, 0, 1.0, 1.0, c.text, 0, nullptr, nullptr, 0, h, 0, c.length, c.vertical, size),
            c.width)
            << (c.text ? c.text : "(null)") << " " << c.length;
        EXPECT_EQ(size[0], c.outW);
        EXPECT_EQ(size[1], c.outH);
    }
    // Memory fonts never scale, measured or drawn.
    EXPECT_EQ(RenderFontString(0, 0, 0, 1, 2.0, 3.0, "AB", 0, nullptr, nullptr, 0, h, 0, -1, 0, nullptr), 20);
    DrawState.ScreenLocked = 1;
    // GetFontStringWidth answers -1 while the screen is locked and for the handle -1.
    EXPECT_EQ(GetFontStringWidth("AB", -1, h, 0), -1);
    DrawState.ScreenLocked = 0;
    EXPECT_EQ(GetFontStringWidth("AB", -1, -1, 0), -1);
}

TEST_F(RenderTest, GlyphsLandAtPenPlusOffsetHorizontallyAndTurnedVertically) {
    const HandleValue h = Make();
    MEMIMG* t = Target(32, false);
    const uint32_t white = ScreenColorFromRGB(255, 255, 255);
    // Two characters at 8 each give the returned 16.
    EXPECT_EQ(Draw(h, "AL", t, 5, 3, nullptr, 1, 0, white), 16);
    // 'L' is the second character: pen 8, box at (5 + 8 + 1, 3 + 13 - 11).
    const char* rows[] = {"#..", "#..", "#..", "###"};
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 3; ++x)
            EXPECT_EQ(At(t, 14 + x, 5 + y) & 0xFFFFFF, rows[y][x] == '#' ? 0xFFFFFFu : 0u) << x << "," << y;

    // Vertical: the cell's first row fills the box's rightmost column.
    MEMIMG* v = Target(32, false);
    const int32_t textHeight = GetFontData(h)->textHeight;
    EXPECT_EQ(Draw(h, "L", v, 5, 3, nullptr, 1, 1, white), 8);
    const int32_t right = 5 + textHeight - 2;  // one past the box
    // Turned a quarter, glyph row r lands in column right - 1 - r and glyph column c in row 3 + 1
    // + c, the offset 1 now running down from the pen.
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t c = 0; c < 3; ++c)
            EXPECT_EQ(At(v, right - 1 - r, 3 + 1 + c) & 0xFFFFFF, rows[r][c] == '#' ? 0xFFFFFFu : 0u) << r << "," << c;
    // 'L' has six set pixels, so nothing else may be drawn.
    EXPECT_EQ(Ink(v), 6);
}

TEST_F(RenderTest, DrawnGlyphsAdvanceByTheSpacingThatMeasuringCounts) {
    const HandleValue h = Make();
    SetFontCharSpacing(2, h);
    const int32_t textHeight = GetFontData(h)->textHeight;
    const char* rows[] = {"#..", "#..", "#..", "###"};
    for (const int32_t vertical : {0, 1}) {
        SCOPED_TRACE(vertical);
        MEMIMG* t = Target(32, false);
        const uint32_t white = ScreenColorFromRGB(255, 255, 255);
        // Measured and drawn advances agree in both directions: 8 + 2 per character.
        ASSERT_EQ(GetFontStringWidth("AL", -1, h, vertical), 20);
        EXPECT_EQ(Draw(h, "AL", t, 5, 3, nullptr, 1, vertical, white), 20);
        // 'L' starts at pen 8 + 2: its box at (5 + 10 + 1, 3 + 2); turned, at
        // the column 5 + textHeight - 2 - 1 leftwards from row 3 + 10 + 1.
        for (int32_t r = 0; r < 4; ++r)
            for (int32_t c = 0; c < 3; ++c) {
                const uint32_t want = rows[r][c] == '#' ? 0xFFFFFFu : 0u;
                const int32_t x = vertical ? 5 + textHeight - 2 - 1 - r : 16 + c;
                const int32_t y = vertical ? 14 + c : 5 + r;
                EXPECT_EQ(At(t, x, y) & 0xFFFFFF, want) << r << "," << c;
            }
    }
}

TEST_F(RenderTest, BlanksAdvanceAndControlCodesAreGlyphs) {
    const HandleValue h = Make();
    MEMIMG* t = Target(32, false, 80, 32);
    // A space and the double-byte blank 0x81 0x40 each advance 8 and leave the target empty.
    EXPECT_EQ(Draw(h, " \x81\x40", t), 16);
    EXPECT_EQ(Ink(t), 0);
    // Tab and newline are not blanks: they are rendered from the synthetic source and leave ink.
    EXPECT_EQ(Draw(h, "\t\n", t), 16);
    EXPECT_GT(Ink(t), 0);
}

TEST_F(RenderTest, BrightnessClippingAndTheDrawStateLeftAsFound) {
    const HandleValue h = Make();
    const uint32_t white = 0xFFFFFF;
    DrawState.DrawBright = 0x000000;
    MEMIMG* dark = Target(32, false);
    ClearMemImgRect(dark, nullptr, 0x123456);
    // L's top-left pixel lands at (0 + 1, 0 + 13 - 11) = (1, 2), and (2, 2) is a clear bit of its
    // first row.
    Draw(h, "L", dark, 0, 0, nullptr, 1, 0, ScreenColorFromRGB(255, 255, 255));
    EXPECT_EQ(At(dark, 1, 2) & 0xFFFFFF, 0u) << "black at brightness 0";
    EXPECT_EQ(At(dark, 2, 2) & 0xFFFFFF, 0x123456u) << "clear bits leave the target";
    DrawState.DrawBright = 0x80FF40;
    Draw(h, "L", dark, 10, 0, nullptr, 1, 0, ScreenColorFromRGB(255, 255, 255));
    EXPECT_EQ(At(dark, 11, 2) & 0xFFFFFF, 0x80FF40u) << "each channel times its brightness";
    DrawState.DrawBright = 0xFFFFFF;

    // DrawArea and BlendGraph are saved so the checks at the end can show them as found after
    // drawing.
    const plat::RECT area = DrawState.DrawArea;
    const int32_t blendGraph = DrawState.BlendGraph;
    // Clipped: only the inside pixels; wholly outside: none; the pen goes on.
    MEMIMG* t = Target(32, false);
    const plat::RECT clip{0, 0, 10, 32};
    // The second L's box starts at 8 + 1 = 9, so only its column 9 lies left of 10: the four
    // pixels of its first column.
    EXPECT_EQ(Draw(h, "LL", t, 0, 0, &clip, 1, 0, white), 16);
    EXPECT_EQ(Ink(t), 6 + 4) << "the second L keeps its first column";
    MEMIMG* none = Target(32, false);
    const plat::RECT away{40, 0, 64, 32};
    EXPECT_EQ(Draw(h, "LL", none, 0, 0, &away, 1, 0, white), 16);
    EXPECT_EQ(Ink(none), 0);
    // A clip reaching past the image stays inside it.
    MEMIMG* edge = Target(32, false, 10, 8);
    const plat::RECT wide{-100, -100, 1000, 1000};
    // The pen at (-3, -3) in opaque mode puts boxes across the image's top and left edges.
    Draw(h, "LLLL", edge, -3, -3, &wide, 0, 0, white);
    EXPECT_EQ(DrawState.DrawBright, 0xFFFFFFu);
    EXPECT_EQ(DrawState.BlendGraph, blendGraph);
    EXPECT_EQ(std::memcmp(&DrawState.DrawArea, &area, sizeof area), 0);
}

TEST_F(RenderTest, OpaqueModeZeroesTheClearBitsOfTheBox) {
    const HandleValue h = Make();
    MEMIMG* t = Target(16, false);
    ClearMemImgRect(t, nullptr, 0x1234);
    // Transparency 0 selects the opaque mode.
    Draw(h, "L", t, 0, 0, nullptr, 0, 0, 0xFFFF);
    EXPECT_EQ(At(t, 1, 2), 0xFFFFu);
    EXPECT_EQ(At(t, 2, 2), 0u) << "inside the box";
    // The box spans x 1 to 3, so x 4 keeps the fill.
    EXPECT_EQ(At(t, 4, 2), 0x1234u) << "outside the box";
}

// Draws a one-pixel glyph whose memory cell byte is `cell` in a font of the
// type, and gives the target pixel.
uint32_t KernelPixel(RenderTest* test, HandleValue h, MEMIMG* t, uint8_t cell, uint32_t colour, uint32_t edge) {
    FontData* f = GetFontData(h);
    CacheFontStringChars(h, "P", -1, nullptr, 0, nullptr);
    const FontCacheEntry* e = f->codeTable['P'].entry;
    int32_t l = 0, top = 0;
    FontCellOrigin(f, e->cell, &l, &top);
    // Replaces the byte at the start of the cell's top row with the byte under test before drawing
    // from the cache.
    f->memCache[static_cast<size_t>(top) * f->memCachePitch] = cell;
    ClearMemImgRect(t, nullptr, 0);
    const plat::RECT whole{0, 0, t->Width, t->Height};
    RenderFontString(1, 0, 0, 0, 1.0, 1.0, "P", colour, t, &whole, 1, h, edge, -1, 0, nullptr);
    uint32_t v = 0;
    std::memcpy(&v, t->Pixels + static_cast<size_t>(e->offsetY) * t->Pitch + static_cast<size_t>(e->offsetX) * 4, 4);
    return v;
}

TEST_F(RenderTest, AntiAliasedKernelsByDepth) {
    Synthetic().glyphs['P'] = Picture(1, 1, 0, 13, 8, "#");
    struct Case {
        int32_t depth, type;
        uint8_t cell;
        // cell's low nibble is the glyph level and its high nibble the edge level, so 0xF7 reads g
        // 7, e 15.
        uint32_t colour, edge, want;
        const char* what;
    } cases[] = {
        {32, 3, 0x0F, 0xFFFFFF, 0x000000, 0xFFFFFFFF, "full glyph: the colour, alpha 255"},
        {32, 3, 0xF0, 0xFFFFFF, 0x102030, 0xF0102030, "edge only: the edge colour, alpha 240"},
        {32, 3, 0xF7, 0xFFFFFF, 0x000000, 0xE87A7A7A, "g 7, e 15: alpha 232, k 123, channel 122"},
        // Glyph darker than its edge: 255 + (-255 x 123) / 256, rounded
        // toward minus infinity (-123, not -122).
        {32, 3, 0xF7, 0x000000, 0xFFFFFF, 0xE8848484, "black glyph, white edge: channel 132"},
        {32, 3, 0x00, 0xFFFFFF, 0x000000, 0x00000000, "nothing"},
        {16, 3, 0x0F, 0xFFFF, 0x0000, 0x00FFFFFF, "565: colour word and alpha byte"},
        {16, 3, 0xF7, 0xFFFF, 0x0000, 0x00E873CE, "565: 31 -> 14, 63 -> 30"},
        // 31 - 3813 / 256 and 63 - 7749 / 256, rounded down: 16 and 32.
        {16, 3, 0xF7, 0x0000, 0xFFFF, 0x00E88410, "565, black glyph, white edge: 31 -> 16, 63 -> 32"},
        {32, 2, 0x0F, 0x00FF00, 0, 0xF000FF00, "16 levels: alpha 16 v, never 255"},
        {16, 2, 0x01, 0xF800, 0, 0x0010F800, "16 levels at 16 bits"},
    };
    for (const Case& c : cases) {
        ScreenModeState.SoftImageDepth = c.depth;
        // Type 3 gets edge size 1; type 2 keeps the default edge.
        const HandleValue h = Make(16, c.type, c.type & 1 ? 1 : -1);
        MEMIMG* t = Target(c.depth, true);
        EXPECT_EQ(KernelPixel(this, h, t, c.cell, c.colour, c.edge), c.want) << c.what;
    }
}

TEST_F(RenderTest, EightBitTargetsTakeTheOneBitTypesOnly) {
    Synthetic().glyphs['P'] = Picture(1, 1, 0, 13, 8, "#");
    const HandleValue plain = Make(16, 1, 1), grey = Make(16, 2);
    MEMIMG* t = Target(8, false);
    // The grey type still advances 8 per character, 16 for "PP".
    EXPECT_EQ(Draw(grey, "PP", t, 0, 0, nullptr, 1, 0, 7), 16) << "advances";
    EXPECT_EQ(Ink(t), 0) << "but draws nothing";
    // Type 1 with edge size 1 stamps the pixel and its four neighbours, as in the memory cell
    // test, in colour 7 with edge colour 3.
    Draw(plain, "P", t, 0, 0, nullptr, 1, 0, 7, 3);
    EXPECT_EQ(Ink(t), 5) << "the glyph pixel and its four edge pixels";
    // A target of another layout than the depth asks for is left alone.
    MEMIMG* wide = Target(32, false);
    // The renderer now expects RGB565 while the image is XRGB8888.
    ScreenModeState.SoftImageDepth = 16;
    Draw(plain, "P", wide, 0, 0, nullptr, 1, 0, 7, 3);
    EXPECT_EQ(Ink(wide), 0);
}

TEST_F(RenderTest, MoreNewCharactersThanCellsAndLongStringsAreAllDrawn) {
    // Twenty cells for thirty distinct characters make the one string reuse entries while it is
    // drawn.
    FontSystem.FontCacheCellCount = 20;
    const HandleValue h = Make();
    std::string text;
    for (char c = 'a'; c <= 'z'; ++c) text += c;
    text += "0123";
    MEMIMG* t = Target(32, false, 30 * 8 + 8, 24);
    EXPECT_EQ(Draw(h, text.c_str(), t, 0, 0, nullptr, 1, 0, 0xFFFFFF), 240);
    for (size_t i = 0; i < text.size(); ++i) {
        // The synthetic box's lower rows are full: every glyph shows there.
        EXPECT_EQ(At(t, static_cast<int32_t>(i) * 8 + 1, 2 + 5) & 0xFFFFFF, 0xFFFFFFu) << text[i];
    }
    // Past any fixed item buffer.
    std::string lengthy(3000, 'x');
    lengthy += "\x82\xA0";
    // 3000 single-byte characters and one double-byte character, 3001 in all at 8 each.
    EXPECT_EQ(GetFontStringWidth(lengthy.c_str(), -1, h, 0), 3001 * 8);
    MEMIMG* big = Target(32, false, 200, 20);
    // Most of the string falls outside the 200-wide target, yet the full advance is still
    // returned.
    EXPECT_EQ(Draw(h, lengthy.c_str(), big), 3001 * 8);
}

}  // namespace
