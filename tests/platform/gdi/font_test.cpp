// GDI fonts over FreeType: glyph outlines against FreeType's own rendering of
// the same face file at the same size, the two bitmap forms and their row
// padding, the face mapping, the DC bookkeeping, and bad faces.
#include <ft2build.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include "platform/gdi/font.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_controls.h"
#include "platform/gdi/glyph_source.h"
#include "platform/testing/testing.h"
#include "platform/user/user.h"

namespace plat {
namespace {

// MAT2 entries are FIXED {fract, value}, so each {0, 1} is 1.0 and this matrix leaves glyphs
// unscaled.
const MAT2 Identity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};

// The charset defaults to Shift-JIS, so character codes given to GetGlyphOutlineA are read as
// Shift-JIS.
HFONT MakeFont(const char* face, int height, int weight = 400, DWORD charSet = SHIFTJIS_CHARSET) {
    return CreateFontA(height, 0, 0, 0, weight, 0, 0, 0, charSet, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       NONANTIALIASED_QUALITY, FIXED_PITCH | FF_DONTCARE, face);
}

// A glyph as one value per pixel, read back from the padded GDI rows.
struct Glyph {
    GLYPHMETRICS gm{};
    DWORD bytes = 0;
    std::vector<uint8_t> pixels;  // gmBlackBoxX * gmBlackBoxY
};

// Asks for the size with no buffer, then fetches into a buffer of that size and strips the row
// padding. On GDI_ERROR or 0 bytes it returns the metrics with no pixels.
Glyph Outline(HDC dc, UINT code, UINT format) {
    Glyph g;
    g.bytes = GetGlyphOutlineA(dc, code, format, &g.gm, 0, nullptr, &Identity);
    if (g.bytes == GDI_ERROR || g.bytes == 0) return g;
    std::vector<uint8_t> raw(g.bytes);
    GLYPHMETRICS again{};
    EXPECT_EQ(GetGlyphOutlineA(dc, code, format, &again, g.bytes, raw.data(), &Identity), g.bytes);
    const uint32_t w = g.gm.gmBlackBoxX, h = g.gm.gmBlackBoxY;
    // For w = 33, 1-bit rows take (33 + 31) / 32 * 4 = 8 bytes and grey rows take (33 + 3) / 4 * 4
    // = 36.
    const uint32_t pitch = format == GGO_BITMAP ? (w + 31) / 32 * 4 : (w + 3) / 4 * 4;
    EXPECT_EQ(g.bytes, pitch * h) << "rows are padded to 4 bytes";
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t* row = raw.data() + y * pitch;
            // 1-bit rows pack the leftmost pixel in the high bit: x = 9 is byte 1, shifted right
            // by 7 - 1 = 6. Grey rows hold one level per byte.
            g.pixels.push_back(format == GGO_BITMAP ? (row[x >> 3] >> (7 - (x & 7))) & 1 : row[x]);
        }
    }
    return g;
}

// FreeType's own rendering of a code point: the face scaled so that the OS/2
// Windows ascent plus descent is `height` pixels, as GDI scales it.
struct Reference {
    int32_t width = 0, rows = 0, left = 0, top = 0, advance = 0;
    std::vector<uint8_t> pixels;  // 0/1, or 17 levels
};

// If FreeType cannot start or the file cannot be opened, this returns an empty Reference, which
// the caller's ASSERT_GT on width rejects.
Reference FreeTypeReference(const std::string& file, int height, uint32_t codePoint, bool grey) {
    Reference r;
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&lib) != 0) return r;
    if (FT_New_Face(lib, file.c_str(), 0, &face) == 0) {
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        // For example, with 2048 units per em and a Windows ascent plus descent of 2048, height 16
        // gives ppem 16.
        const double ppem = static_cast<double>(height) * face->units_per_EM / (os2->usWinAscent + os2->usWinDescent);
        // The size is in 26.6 fixed point at 72 dpi, where one point is one pixel, so ppem * 64
        // asks for ppem pixels.
        FT_Set_Char_Size(face, 0, std::lround(ppem * 64), 72, 72);
        FT_Load_Glyph(face, FT_Get_Char_Index(face, codePoint),
                      FT_LOAD_NO_BITMAP | (grey ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO));
        FT_Render_Glyph(face->glyph, grey ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO);
        const FT_Bitmap& b = face->glyph->bitmap;
        r.width = static_cast<int32_t>(b.width);
        r.rows = static_cast<int32_t>(b.rows);
        r.left = face->glyph->bitmap_left;
        r.top = face->glyph->bitmap_top;
        // The advance is in 26.6 fixed point; adding 32 before the shift rounds to the nearest
        // pixel, so 544 (8.5 px) becomes 9.
        r.advance = static_cast<int32_t>((face->glyph->advance.x + 32) >> 6);
        for (int32_t y = 0; y < r.rows; ++y) {
            for (int32_t x = 0; x < r.width; ++x) {
                const uint8_t* row = b.buffer + y * b.pitch;
                // Coverage 0..255 scales with rounding to the 17 levels 0..16: 255 becomes 16 and
                // 128 becomes 8.
                r.pixels.push_back(grey ? static_cast<uint8_t>((row[x] * 16 + 127) / 255)
                                        : (row[x >> 3] >> (7 - (x & 7))) & 1);
            }
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
    return r;
}

class GdiFont : public ::testing::Test {
  protected:
    void SetUp() override { testing::ResetTestControls(); }
    // The DC's original object goes back in before DeleteDC, so no test font is still selected
    // when the fonts are deleted. The counter must then reach 0, so each font a test makes must be
    // in fonts_ or deleted by the test itself.
    void TearDown() override {
        if (dc_ != nullptr) {
            SelectObject(dc_, old_);
            DeleteDC(dc_);
        }
        for (HFONT f : fonts_) EXPECT_TRUE(DeleteObject(f));
        EXPECT_EQ(GetGdiCounters().fonts, 0);
        testing::ResetTestControls();
    }
    // A memory DC holding a new font; null when the font was refused.
    HDC Select(HFONT font) {
        if (font == nullptr) return nullptr;
        fonts_.push_back(font);
        if (dc_ == nullptr) {
            dc_ = CreateCompatibleDC(nullptr);
            // Only the first selection's return is kept, because that is the DC's original object.
            // Later selections swap one test font for another, and the replaced font stays in
            // fonts_ to be deleted.
            old_ = SelectObject(dc_, font);
        } else {
            SelectObject(dc_, font);
        }
        return dc_;
    }
    HDC dc_ = nullptr;
    HGDIOBJ old_ = nullptr;
    std::vector<HFONT> fonts_;
};

struct GlyphCase {
    UINT code;           // Shift-JIS
    uint32_t codePoint;  // Unicode
    const char* what;
};

// Each case pairs the Shift-JIS code given to GDI with the Unicode code point given to FreeType
// for the same character.
const GlyphCase GlyphCases[] = {
    {'A', 0x41, "ASCII letter"},
    {'g', 0x67, "descender"},
    {0x82A0, 0x3042, "hiragana a"},
    {0x8756, 0x2162, "roman numeral three (NEC row 13, CP932 only)"},
    {0x955C, 0x8868, "kanji with trail byte 0x5C"},
    {0x8160, 0xFF5E, "full-width tilde (CP932 mapping)"},
};

TEST_F(GdiFont, GlyphsMatchFreeTypeOfTheSameFaceInBothForms) {
    HDC dc = Select(MakeFont("ＭＳ ゴシック", 16));
    ASSERT_NE(dc, nullptr);
    // The reference is rendered from the very file the font resolved to, and the gothic face must
    // resolve to ipag.ttf.
    const std::string file = GetFontFilePath(fonts_.back());
    EXPECT_NE(std::filesystem::canonical(file).string().find("ipag.ttf"), std::string::npos) << file;
    for (const GlyphCase& c : GlyphCases) {
        // Each glyph is checked in both forms for its box, origin, advance and every pixel.
        for (UINT format : {GGO_BITMAP, GGO_GRAY4_BITMAP}) {
            SCOPED_TRACE(std::string(c.what) + (format == GGO_BITMAP ? " 1-bit" : " grey"));
            const Glyph g = Outline(dc, c.code, format);
            const Reference r = FreeTypeReference(file, 16, c.codePoint, format == GGO_GRAY4_BITMAP);
            ASSERT_GT(r.width, 0);
            EXPECT_EQ(static_cast<int32_t>(g.gm.gmBlackBoxX), r.width);
            EXPECT_EQ(static_cast<int32_t>(g.gm.gmBlackBoxY), r.rows);
            EXPECT_EQ(g.gm.gmptGlyphOrigin.x, r.left);
            EXPECT_EQ(g.gm.gmptGlyphOrigin.y, r.top);
            EXPECT_EQ(g.gm.gmCellIncX, r.advance);
            EXPECT_EQ(g.pixels, r.pixels);
        }
    }
}

TEST_F(GdiFont, GreyLevelsRunFromZeroToSixteen) {
    HDC dc = Select(MakeFont("ＭＳ ゴシック", 24));
    ASSERT_NE(dc, nullptr);
    // A 24-pixel kanji has both empty and fully covered pixels, so both ends of the level range
    // appear.
    const Glyph g = Outline(dc, 0x88A4 /* 亜 */, GGO_GRAY4_BITMAP);
    uint8_t low = 255, high = 0;
    for (uint8_t v : g.pixels) {
        low = std::min(low, v);
        high = std::max(high, v);
    }
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 16);
}

TEST_F(GdiFont, BlankGlyphsAreOneByOneWithoutBytes) {
    HDC dc = Select(MakeFont("ＭＳ ゴシック", 16));
    ASSERT_NE(dc, nullptr);
    // Both the half-width space 0x20 and the full-width space 0x8140 return no bytes, yet still
    // report a 1 by 1 box and a positive advance.
    for (UINT code : {0x20u, 0x8140u}) {
        GLYPHMETRICS gm{};
        EXPECT_EQ(GetGlyphOutlineA(dc, code, GGO_BITMAP, &gm, 0, nullptr, &Identity), 0u) << code;
        EXPECT_EQ(gm.gmBlackBoxX, 1u);
        EXPECT_EQ(gm.gmBlackBoxY, 1u);
        EXPECT_GT(gm.gmCellIncX, 0);
    }
    // A full-width space advances further than a half-width one.
    GLYPHMETRICS half{}, full{};
    GetGlyphOutlineA(dc, 0x20, GGO_BITMAP, &half, 0, nullptr, &Identity);
    GetGlyphOutlineA(dc, 0x8140, GGO_BITMAP, &full, 0, nullptr, &Identity);
    EXPECT_GT(full.gmCellIncX, half.gmCellIncX);
}

TEST_F(GdiFont, RefusedCalls) {
    // A DC with no font selected refuses both the glyph and the metrics calls.
    HDC bare = CreateCompatibleDC(nullptr);
    GLYPHMETRICS gm{};
    TEXTMETRICA tm{};
    EXPECT_EQ(GetGlyphOutlineA(bare, 'A', GGO_BITMAP, &gm, 0, nullptr, &Identity), GDI_ERROR) << "no font selected";
    EXPECT_FALSE(GetTextMetricsA(bare, &tm));
    DeleteDC(bare);

    HDC dc = Select(MakeFont("ＭＳ ゴシック", 16));
    ASSERT_NE(dc, nullptr);
    // eM11 = 2.0 doubles the width, which GetGlyphOutlineA refuses.
    const MAT2 doubled = {{0, 2}, {0, 0}, {0, 0}, {0, 1}};
    uint8_t small[4];
    struct Case {
        UINT format;
        const MAT2* matrix;
        DWORD size;
        void* buffer;
        const char* what;
    } cases[] = {
        {2, &Identity, 0, nullptr, "an outline format"},
        {GGO_BITMAP, nullptr, 0, nullptr, "no matrix"},
        {GGO_BITMAP, &doubled, 0, nullptr, "a scaling matrix"},
        {GGO_BITMAP, &Identity, sizeof small, small, "a buffer too small"},
    };
    // Each case breaks exactly one rule; the same character otherwise renders in this DC.
    for (const Case& c : cases) {
        EXPECT_EQ(GetGlyphOutlineA(dc, 0x82A0, c.format, &gm, c.size, c.buffer, c.matrix), GDI_ERROR) << c.what;
    }
}

TEST_F(GdiFont, TextMetricsGiveTheCellAskedFor) {
    // Each height's font is selected into the same DC and replaces the last one; TearDown deletes
    // them all.
    for (int height : {12, 16, 20, 32}) {
        HDC dc = Select(MakeFont("ＭＳ 明朝", height));
        ASSERT_NE(dc, nullptr);
        TEXTMETRICA tm{};
        ASSERT_TRUE(GetTextMetricsA(dc, &tm));
        EXPECT_EQ(tm.tmHeight, height);
        EXPECT_EQ(tm.tmAscent + tm.tmDescent, height);
        EXPECT_GT(tm.tmDescent, 0);
        // The widest character fits the maximum width.
        for (UINT code : {0x82A0u, 0x88A4u, 0x8756u, static_cast<UINT>('W')}) {
            GLYPHMETRICS gm{};
            // Only the metrics are used; the byte count returned is ignored.
            GetGlyphOutlineA(dc, code, GGO_BITMAP, &gm, 0, nullptr, &Identity);
            EXPECT_LE(gm.gmCellIncX, tm.tmMaxCharWidth) << height << " " << code;
        }
    }
}

TEST_F(GdiFont, BoldWeightWidensARegularFaceByOnePixel) {
    HDC dc = Select(MakeFont("ＭＳ ゴシック", 16, 400));
    ASSERT_NE(dc, nullptr);
    TEXTMETRICA regular{};
    GetTextMetricsA(dc, &regular);
    const Glyph a = Outline(dc, 0x82A0, GGO_BITMAP);
    // The bold font replaces the regular one in the same DC, after the regular metrics and glyph
    // were taken.
    Select(MakeFont("ＭＳ ゴシック", 16, 600));
    TEXTMETRICA bold{};
    GetTextMetricsA(dc, &bold);
    const Glyph b = Outline(dc, 0x82A0, GGO_BITMAP);
    EXPECT_EQ(bold.tmMaxCharWidth, regular.tmMaxCharWidth + 1);
    EXPECT_EQ(b.gm.gmCellIncX, a.gm.gmCellIncX + 1);
    EXPECT_EQ(b.gm.gmBlackBoxX, a.gm.gmBlackBoxX + 1);
}

TEST_F(GdiFont, FaceNamesMapToFiles) {
    struct Case {
        const char* face;
        const char* file;
    } cases[] = {
        {"ＭＳ ゴシック", "ipag.ttf"}, {"ＭＳ 明朝", "ipam.ttf"}, {"", "ipag.ttf"},
        {nullptr, "ipag.ttf"},         {"MS Mincho", "ipam.ttf"}, {"DejaVu Sans Mono", "DejaVuSansMono.ttf"},
    };
    // Empty and null face names fall back to the gothic file, and the ASCII name MS Mincho maps
    // like the full-width one.
    for (const Case& c : cases) {
        HFONT f = MakeFont(c.face, 16);
        ASSERT_NE(f, nullptr) << (c.face ? c.face : "(null)");
        // The font is recorded even though it is never selected, so TearDown deletes it.
        fonts_.push_back(f);
        const std::string file = std::filesystem::canonical(GetFontFilePath(f)).string();
        EXPECT_NE(file.find(c.file), std::string::npos) << file;
    }
}

TEST_F(GdiFont, SelectionAndDeletion) {
    HFONT f = MakeFont("ＭＳ ゴシック", 16);
    ASSERT_NE(f, nullptr);
    // This test deletes its fonts itself rather than through fonts_, so the count is 0 again by
    // TearDown.
    EXPECT_EQ(GetGdiCounters().fonts, 1);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ stock = SelectObject(dc, f);
    ASSERT_NE(stock, nullptr);
    // A font cannot be deleted while a DC holds it.
    EXPECT_FALSE(DeleteObject(f)) << "selected into a DC";
    EXPECT_EQ(SelectObject(dc, stock), f);
    EXPECT_TRUE(DeleteObject(f));
    EXPECT_FALSE(DeleteObject(f)) << "already deleted";
    // Selecting a deleted handle gives null.
    EXPECT_EQ(SelectObject(dc, f), nullptr) << "a dead font";
    // A DC deleted with a font selected lets it go.
    HFONT g = MakeFont("ＭＳ ゴシック", 16);
    SelectObject(dc, g);
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_TRUE(DeleteObject(g));
}

TEST_F(GdiFont, DamagedMissingAndRefusedFaces) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kz_gdi_font_test";
    std::filesystem::create_directories(dir);
    const std::string junk = (dir / "junk.ttf").string();
    // 4096 copies of one byte, which is not a font file.
    std::ofstream(junk, std::ios::binary) << std::string(4096, '\x5A');
    const std::string cut = (dir / "cut.ttf").string();
    {
        std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GT(bytes.size(), 30000u);
        // The first third of a real font file, so its start is intact and the rest is cut off.
        std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 3);
    }
    // These bindings point each made-up face name at a path for the CreateFontA calls that follow.
    SetFontFileForFace("Junk", junk.c_str());
    SetFontFileForFace("Missing", (dir / "none.ttf").c_str());
    SetFontFileForFace("Cut", cut.c_str());
    EXPECT_EQ(MakeFont("Junk", 16), nullptr);
    EXPECT_EQ(MakeFont("Missing", 16), nullptr);
    // A face cut short may open; its glyphs then come out empty, never as an error.
    if (HDC dc = Select(MakeFont("Cut", 16))) {
        for (UINT code : {static_cast<UINT>('A'), static_cast<UINT>('z'), 0x82A0u}) {
            GLYPHMETRICS gm{};
            const DWORD bytes = GetGlyphOutlineA(dc, code, GGO_GRAY4_BITMAP, &gm, 0, nullptr, &Identity);
            EXPECT_NE(bytes, GDI_ERROR);
            // The extra byte keeps data() pointing at a buffer even when bytes is 0.
            std::vector<uint8_t> buf(bytes + 1);
            EXPECT_EQ(GetGlyphOutlineA(dc, code, GGO_GRAY4_BITMAP, &gm, bytes, buf.data(), &Identity), bytes);
        }
    }
    // The injected failure covers a single call: the very next CreateFontA succeeds.
    testing::InjectFault("CreateFontA", 1);
    EXPECT_EQ(MakeFont("ＭＳ ゴシック", 16), nullptr);
    HFONT after = MakeFont("ＭＳ ゴシック", 16);
    EXPECT_NE(after, nullptr);
    fonts_.push_back(after);
    std::filesystem::remove_all(dir);
}

// A glyph source of fixed pictures, put in FreeType's place.
struct FixedFace {
    int32_t height;
};
// Each open allocates a FixedFace holding the requested height, and FixedClose frees it.
void* FixedOpen(const FontRequest& r) {
    return new FixedFace{r.height};
}
void FixedClose(void* f) {
    delete static_cast<FixedFace*>(f);
}
// The 8 in these metrics is the advance the test expects for a character the source cannot draw.
void FixedMetrics(void* f, FontFaceMetrics* m) {
    *m = FontFaceMetrics{static_cast<FixedFace*>(f)->height, 12, 4, 8, 16, 400};
}
// Draws the same 33 by 2 picture for every code point, but reports success only for U+3042, which
// is 0x82A0 in Shift-JIS.
bool FixedRender(void*, uint32_t cp, bool grey, GlyphPicture* out) {
    *out = GlyphPicture{};
    out->advance = 9;
    out->width = 33;  // one past a 32-pixel row of the 1-bit form
    out->rows = 2;
    out->left = 1;
    out->top = 10;
    out->pixels.assign(66, 0);
    // Index 0 is row 0, column 0; index 32 is row 0, column 32, the first pixel past one DWORD of
    // 1-bit row; index 64 is row 1, column 31.
    out->pixels[0] = grey ? 16 : 1;
    out->pixels[32] = grey ? 7 : 1;
    out->pixels[33 + 31] = grey ? 1 : 1;
    return cp == 0x3042;
}
std::string FixedFile(void*) {
    return "";
}
const GlyphSourceOps FixedSource = {FixedOpen, FixedClose, FixedMetrics, FixedRender, FixedFile};

TEST_F(GdiFont, PackingOfASourcesPictures) {
    // This source replaces FreeType for the fonts created after it is set.
    SetGlyphSource(&FixedSource);
    HDC dc = Select(MakeFont("any", 16));
    ASSERT_NE(dc, nullptr);
    // 33 columns: two DWORDs per 1-bit row, 36 bytes per grey row.
    const Glyph mono = Outline(dc, 0x82A0, GGO_BITMAP);
    // 8 bytes per 1-bit row times 2 rows gives 16; 36 bytes per grey row times 2 rows gives 72.
    EXPECT_EQ(mono.bytes, 16u);
    const Glyph grey = Outline(dc, 0x82A0, GGO_GRAY4_BITMAP);
    EXPECT_EQ(grey.bytes, 72u);
    ASSERT_EQ(grey.pixels.size(), 66u);
    EXPECT_EQ(grey.pixels[0], 16);
    EXPECT_EQ(grey.pixels[32], 7);
    EXPECT_EQ(grey.pixels[64], 1);
    EXPECT_EQ(mono.pixels[32], 1);
    // A character the source cannot draw is empty, with the average width.
    GLYPHMETRICS gm{};
    // 'A' is not drawn by this source, so it yields no bytes, a 1 by 1 box and the advance of 8
    // from FixedMetrics.
    EXPECT_EQ(GetGlyphOutlineA(dc, 'A', GGO_BITMAP, &gm, 0, nullptr, &Identity), 0u);
    EXPECT_EQ(gm.gmBlackBoxX, 1u);
    EXPECT_EQ(gm.gmCellIncX, 8);
}

}  // namespace
}  // namespace plat
