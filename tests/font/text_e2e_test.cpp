// Text through the whole library, read back from the presented frame: the
// standard font (1-bit and anti-aliased) and the on-screen log, compared with
// a picture composed here from the GDI stand-in's own glyphs of the same
// face (FreeType), and the on-screen log across display losses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/system/screen_log.h"
#include "core/system_state.h"
#include "font/font_data.h"
#include "font/font_handles.h"
#include "font/font_system.h"
#include "graphics/draw/draw_string.h"
#include "graphics/image/screen_color.h"
#include "graphics/manager/restore.h"
#include "graphics/screen/draw_state_setters.h"
#include "graphics/screen/present_frame.h"
#include "platform/gdi/font.h"
#include "platform/gdi/gdi.h"
#include "platform/present/present.h"
#include "platform/user/user.h"
#include "tests/graphics/draw/draw_front_test_env.h"

using namespace drawtest;

namespace {

constexpr int32_t ScreenW = 640, ScreenH = 480;
constexpr uint32_t Background = 0x284868;
// GDI's MAT2 is made of FIXED {fraction, whole} pairs, so {0, 1} is 1.0 and this is the identity
// transform GetGlyphOutlineA is given.
const plat::MAT2 Identity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};

// A glyph of the reference face: one level per pixel (0/1, or 0..16).
struct RefGlyph {
    // gm is filled even for blank glyphs; levels then stays empty, which callers test before
    // indexing.
    plat::GLYPHMETRICS gm{};
    std::vector<uint8_t> levels;
};

// Owns a font selected into a memory DC, used to measure and rasterise the reference glyphs. The
// destructor puts the DC's previous object back before deleting the DC and then the font, so the
// font is not deleted while it is selected.
struct Reference {
    plat::HFONT font = nullptr;
    plat::HDC dc = nullptr;
    plat::HGDIOBJ old = nullptr;
    plat::TEXTMETRICA tm{};
    Reference(int32_t size, int32_t weight) {
        font = plat::CreateFontA(size, 0, 0, 0, weight, 0, 0, 0, plat::SHIFTJIS_CHARSET, plat::OUT_DEFAULT_PRECIS,
                                 plat::CLIP_DEFAULT_PRECIS, plat::NONANTIALIASED_QUALITY,
                                 plat::FIXED_PITCH | plat::FF_DONTCARE, "ＭＳ ゴシック");
        dc = plat::CreateCompatibleDC(nullptr);
        old = plat::SelectObject(dc, font);
        plat::GetTextMetricsA(dc, &tm);
    }
    ~Reference() {
        plat::SelectObject(dc, old);
        plat::DeleteDC(dc);
        plat::DeleteObject(font);
    }
    // Calls GetGlyphOutlineA twice: first with no buffer to get the size and metrics, then to
    // fetch the bitmap. Levels are stored row by row, gmBlackBoxX per row.
    RefGlyph Glyph(unsigned code, bool grey) const {
        RefGlyph g;
        const plat::UINT format = grey ? plat::GGO_GRAY4_BITMAP : plat::GGO_BITMAP;
        const plat::DWORD bytes = plat::GetGlyphOutlineA(dc, code, format, &g.gm, 0, nullptr, &Identity);
        // A size of zero means a glyph with no ink, and GDI_ERROR a failed call; both leave levels
        // empty.
        if (bytes == 0 || bytes == plat::GDI_ERROR) return g;
        std::vector<uint8_t> raw(bytes);
        plat::GetGlyphOutlineA(dc, code, format, &g.gm, bytes, raw.data(), &Identity);
        // Rows are padded to four bytes, so the total size over the row count gives the stride.
        // For example, a 10-pixel-wide 1-bit glyph of 16 rows takes 64 bytes, a pitch of 4.
        const uint32_t pitch = bytes / g.gm.gmBlackBoxY;
        for (uint32_t y = 0; y < g.gm.gmBlackBoxY; ++y)
            for (uint32_t x = 0; x < g.gm.gmBlackBoxX; ++x) {
                const uint8_t* row = raw.data() + y * pitch;
                // Grey bitmaps hold one byte (0..16) per pixel. 1-bit bitmaps pack pixels most
                // significant bit first, so x 9 reads bit 6 of byte 1.
                g.levels.push_back(grey ? row[x] : (row[x >> 3] >> (7 - (x & 7))) & 1);
            }
        return g;
    }
};

// Walks Shift-JIS text as the library does: code, and the pen after it.
template <class Visit>
void WalkText(const char* text, const Reference& ref, int32_t edge, Visit visit) {
    int32_t pen = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p;) {
        // Shift-JIS lead bytes lie in 0x81-0x9F and 0xE0-0xFC; any other byte is a character on
        // its own.
        const bool lead = (*p >= 0x81 && *p <= 0x9F) || (*p >= 0xE0 && *p <= 0xFC);
        // A lead and trail byte combine into the code GDI expects, so \x81\x40 becomes 0x8140, the
        // full-width space.
        const unsigned code = lead ? p[0] * 256u + p[1] : p[0];
        const bool blank = code == 0x20 || code == 0x8140;
        // visit sees the pen before this character's advance is added.
        visit(code, blank, pen);
        plat::GLYPHMETRICS gm{};
        plat::GetGlyphOutlineA(ref.dc, code, plat::GGO_BITMAP, &gm, 0, nullptr, &Identity);
        // Each character adds its cell advance plus an edge on both sides: an advance of 8 with
        // edge 1 moves the pen 10.
        pen += gm.gmCellIncX + 2 * edge;
        p += lead ? 2 : 1;
    }
}

std::vector<uint32_t> CaptureFrame() {
    std::vector<uint32_t> frame(static_cast<size_t>(ScreenW) * ScreenH);
    int32_t w = 0, h = 0;
    EXPECT_EQ(plat::GetCapturedFrame(frame.data(), static_cast<int64_t>(frame.size()), &w, &h), 0);
    // Only RGB is compared; the top byte is dropped.
    for (auto& p : frame) p &= 0xFFFFFF;
    return frame;
}

// Converts 0xRRGGBB into the value the drawing functions take for the current screen mode.
uint32_t ScreenValue(uint32_t rgb) {
    return ScreenColorFromRGB((rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255);
}

class TextE2ETest : public ::testing::TestWithParam<Output> {
  protected:
    // Every test starts drawing to the back screen over a known background.
    void SetUp() override {
        ASSERT_TRUE(StartDrawLibrary(GetParam()));
        ASSERT_EQ(SelectDrawTargetImpl(BackScreen), 0);
        FillPixels(BackScreen, Background);
    }
    void TearDown() override { EndDrawLibrary(); }
};

// Double-byte text with the NEC roman numeral, a kanji whose trail byte is
// 0x5C, and a full-width space.
const char* const Text = "Score: Ⅲ表示\x81\x40gj";

TEST_P(TextE2ETest, StandardFontPixelsAreTheFaceGlyphs) {
    const int32_t x = 37, y = 101;
    const uint32_t colour = 0xF8FC00;
    ASSERT_EQ(PutStringImpl(x, y, Text, ScreenValue(colour), 0), 0);
    ASSERT_EQ(PresentFrame(), 0);
    const std::vector<uint32_t> frame = CaptureFrame();

    // The standard font: default face, size 16, thickness 6 (weight 600).
    const Reference ref(16, 600);
    // The expected frame is background everywhere, with ink pixels set below. Every pixel is
    // compared, so stray drawing outside the text fails as well.
    std::vector<uint32_t> want(frame.size(), Quantize(Background));
    int32_t inked = 0;
    WalkText(Text, ref, 0, [&](unsigned code, bool blank, int32_t pen) {
        if (blank) return;
        const RefGlyph g = ref.Glyph(code, false);
        for (uint32_t r = 0; r < g.gm.gmBlackBoxY && !g.levels.empty(); ++r)
            for (uint32_t c = 0; c < g.gm.gmBlackBoxX; ++c) {
                if (g.levels[r * g.gm.gmBlackBoxX + c] == 0) continue;
                // origin.y is the black box's top above the baseline, and the baseline sits
                // tmAscent below y. With an ascent of 14 and origin.y of 12, the first row lands
                // at y + 2.
                const int32_t px = x + pen + g.gm.gmptGlyphOrigin.x + static_cast<int32_t>(c);
                const int32_t py = y + ref.tm.tmAscent - g.gm.gmptGlyphOrigin.y + static_cast<int32_t>(r);
                want[static_cast<size_t>(py * ScreenW + px)] = Quantize(colour);
                ++inked;
            }
    });
    // Makes sure the comparison covered real ink for this text, not only background.
    EXPECT_GT(inked, 150);
    int32_t differ = 0;
    for (size_t i = 0; i < frame.size(); ++i) differ += frame[i] != want[i];
    EXPECT_EQ(differ, 0);
}

TEST_P(TextE2ETest, AntiAliasedLevelsReachTheFrame) {
    ASSERT_EQ(SetStandardFontTypeImpl(2), 0);
    // A black background makes each colour channel equal the blended alpha of the white text.
    FillPixels(BackScreen, 0);
    const int32_t x = 20, y = 60;
    ASSERT_EQ(PutStringImpl(x, y, Text, ScreenValue(0xFFFFFF), 0), 0);
    ASSERT_EQ(PresentFrame(), 0);
    const std::vector<uint32_t> frame = CaptureFrame();

    // White on black: each channel shows the glyph's alpha, 16 * (level - 1)
    // (GDI's level 1 is stored as 0), within the 16-bit screen's precision.
    // Through Direct3D the glyphs sit in a texture with four bits of alpha,
    // widened by repeating them: 17 * (level - 1).
    const int32_t step = GetParam() == Output::Direct3D565 ? 17 : 16;
    const Reference ref(16, 600);
    std::vector<int32_t> alpha(frame.size(), 0);
    WalkText(Text, ref, 0, [&](unsigned code, bool blank, int32_t pen) {
        if (blank) return;
        const RefGlyph g = ref.Glyph(code, true);
        for (uint32_t r = 0; r < g.gm.gmBlackBoxY && !g.levels.empty(); ++r)
            for (uint32_t c = 0; c < g.gm.gmBlackBoxX; ++c) {
                const int32_t level = g.levels[r * g.gm.gmBlackBoxX + c];
                const int32_t px = x + pen + g.gm.gmptGlyphOrigin.x + static_cast<int32_t>(c);
                const int32_t py = y + ref.tm.tmAscent - g.gm.gmptGlyphOrigin.y + static_cast<int32_t>(r);
                // Levels 0 and 1 both give alpha 0. Level 9 gives 128 in software and 136 through
                // Direct3D.
                alpha[static_cast<size_t>(py * ScreenW + px)] = level > 1 ? step * (level - 1) : 0;
            }
    });
    int32_t levelsSeen[16] = {};
    int32_t worst = 0;
    for (size_t i = 0; i < frame.size(); ++i) {
        // Blue is not checked; red and green must both follow the alpha.
        const int32_t green = static_cast<int32_t>((frame[i] >> 8) & 255);
        const int32_t red = static_cast<int32_t>((frame[i] >> 16) & 255);
        worst = std::max({worst, std::abs(green - alpha[i]), std::abs(red - alpha[i])});
        // alpha / step recovers level - 1, from 1 to 15, so levelsSeen records which grey levels
        // appeared.
        if (alpha[i] > 0) ++levelsSeen[alpha[i] / step];
        // Where no glyph pixel is expected, the frame must stay exactly black; the test stops at
        // the first pixel that is not.
        if (alpha[i] == 0) { ASSERT_EQ(frame[i], 0u) << "pixel " << i % ScreenW << "," << i / ScreenW; }
    }
    EXPECT_LE(worst, 12) << "a 5-bit channel and the blend's rounding";
    int32_t distinct = 0;
    for (int32_t n : levelsSeen) distinct += n > 0;
    EXPECT_GE(distinct, 10) << "many grey levels, not two";
}

TEST_P(TextE2ETest, OnScreenLogIsDrawnAndSurvivesDisplayLosses) {
    ScreenLogPrint("LOG Ⅲ\n2nd line");
    SystemState.ScreenLog.drawFlag = 1;  // nothing in the program turns it on
    auto checkLog = [&](const char* when) {
        FillPixels(BackScreen, Background);
        ASSERT_EQ(PresentFrame(), 0);
        const std::vector<uint32_t> frame = CaptureFrame();
        // The log's font: default face, size 16, thickness 4, edge 1; white
        // glyphs edged in black, a line every 16 pixels.
        const Reference ref(16, 400);
        int32_t glyphPixels = 0, edgePixels = 0;
        const char* lines[] = {"LOG Ⅲ", "2nd line"};
        for (int32_t line = 0; line < 2; ++line) {
            // Edge 1 widens each advance by two and shifts the glyph one pixel right and down from
            // its pen, hence the + 1 on both origins below.
            WalkText(lines[line], ref, 1, [&](unsigned code, bool blank, int32_t pen) {
                if (blank) return;
                const RefGlyph g = ref.Glyph(code, false);
                const int32_t w = static_cast<int32_t>(g.gm.gmBlackBoxX), h = static_cast<int32_t>(g.gm.gmBlackBoxY);
                auto bit = [&](int32_t r, int32_t c) {
                    return r >= 0 && c >= 0 && r < h && c < w && g.levels[static_cast<size_t>(r * w + c)] != 0;
                };
                const int32_t ox = pen + g.gm.gmptGlyphOrigin.x + 1;
                // Each line sits 16 pixels below the one before.
                const int32_t oy = line * 16 + ref.tm.tmAscent - g.gm.gmptGlyphOrigin.y + 1;
                // The loops run one pixel past the box on every side, so the edge ring around
                // border pixels is checked too.
                for (int32_t r = -1; r <= h; ++r)
                    for (int32_t c = -1; c <= w; ++c) {
                        const uint32_t got = frame[static_cast<size_t>((oy + r) * ScreenW + ox + c)];
                        if (bit(r, c)) {
                            EXPECT_EQ(got, 0xFFFFFFu) << when << " glyph " << code;
                            ++glyphPixels;
                        } else if (bit(r - 1, c) || bit(r + 1, c) || bit(r, c - 1) || bit(r, c + 1)) {
                            EXPECT_EQ(got, 0u) << when << " edge " << code;
                            ++edgePixels;
                        }
                    }
            });
        }
        EXPECT_GT(glyphPixels, 60) << when;
        // Strokes one pixel wide have more outside neighbours than ink pixels, so an edge count no
        // greater than the glyph count means edges were lost.
        EXPECT_GT(edgePixels, glyphPixels) << when;
    };
    checkLog("before");
    // The slot count and the log's handle are taken before any loss, so each rebuild can be shown
    // to keep the same font rather than make a new one.
    const int32_t fonts = FontSystem.Table.Count;
    const HandleValue logFont = SystemState.ScreenLog.fontHandle;
    // Three losses in a row check repeated rebuilds, not only the first.
    for (int loss = 0; loss < 3; ++loss) {
        ASSERT_EQ(RebuildDisplayAfterLoss(), 0);
        ASSERT_EQ(SelectDrawTargetImpl(BackScreen), 0);
        checkLog("after a loss");
        EXPECT_EQ(FontSystem.Table.Count, fonts) << "no font slot leaked";
        EXPECT_EQ(SystemState.ScreenLog.fontHandle, logFont);
        EXPECT_EQ(SystemState.ScreenLog.fontNeedsCreating, 0);
        EXPECT_EQ(IsValidFontHandle(logFont), 1);
    }
    // Turned back off so the log is not drawn in later tests.
    SystemState.ScreenLog.drawFlag = 0;
}

// Each test runs once per output path, named by OutputName.
INSTANTIATE_TEST_SUITE_P(Outputs, TextE2ETest,
                         ::testing::Values(Output::Software, Output::DirectDraw565, Output::Direct3D565),
                         [](const ::testing::TestParamInfo<Output>& info) {
                             return std::string(OutputName(info.param));
                         });

}  // namespace
