// Strings on the 2D back end in fonts whose glyphs carry alpha: the text is
// rendered into the font's string surface and drawn from there.
#include <gtest/gtest.h>

#include <vector>

#include "core/special_screens.h"
#include "font/font_system.h"
#include "graphics/draw/draw_string.h"
#include "graphics/image/screen_color.h"
#include "graphics/screen/draw_state_setters.h"
#include "tests/font/font_test_env.h"

using namespace fonttest;

namespace {

class StringDraw2DTest : public FontLibraryTest {
  protected:
    void SetUp() override {
        Start(drawtest::Output::DirectDraw565);
        ASSERT_EQ(SelectDrawTargetImpl(BackScreen), 0);
    }
};

TEST_F(StringDraw2DTest, AntiAliasedTextIsDimmedByTheBrightnessOnce) {
    // 'L' (3 x 4, every pixel at the top level) one right of the pen and 2
    // below the line's top.
    Synthetic().glyphs['L'] = Picture(3, 4, 1, 11, 8, "#..#..#..###");
    const char* const rows[] = {"#..", "#..", "#..", "###"};
    const uint32_t background = 0x284868;
    const int32_t x = 30, y = 20;
    for (const int32_t type : {2, 3}) {
        SCOPED_TRACE(type);
        ASSERT_EQ(SetStandardFontTypeImpl(type), 0);
        const int32_t edge = type == 3 ? 1 : 0;
        auto draw = [&](int32_t bright, uint32_t rgb) {
            drawtest::FillPixels(BackScreen, background);
            SetBrightnessRGBImpl(bright, bright, bright);
            const int result = PutStringImpl(x, y, "L", ScreenColorFromRGB(rgb >> 16, (rgb >> 8) & 255, rgb & 255), 0);
            SetBrightnessRGBImpl(255, 255, 255);
            EXPECT_EQ(result, 0);
            return drawtest::Region(drawtest::ReadPixels(BackScreen), 640, x, y, 16, 16);
        };
        // White at brightness 128 is the colour 255 x 128 / 255 = 128: the
        // same text as grey 128 at full brightness.
        const std::vector<uint32_t> dimmed = draw(128, 0xFFFFFF);
        const std::vector<uint32_t> grey = draw(255, 0x808080);
        EXPECT_EQ(dimmed, grey);
        for (int32_t r = 0; r < 4; ++r)
            for (int32_t c = 0; c < 3; ++c) {
                if (rows[r][c] != '#') continue;
                const uint32_t got = dimmed[static_cast<size_t>((2 + edge + r) * 16 + 1 + edge + c)];
                // Edged, a fully covered pixel is opaque: exactly the colour.
                if (type == 3) { EXPECT_EQ(got, drawtest::Quantize(0x808080)) << r << "," << c; }
                EXPECT_NE(got, drawtest::Quantize(background)) << r << "," << c;
            }
    }
}

}  // namespace
