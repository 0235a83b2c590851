// Fonts with Direct3D: the glyph cache lives in texture graphics, glyphs
// reach their cells (and the edge half) in the texture's own format, the
// renderer draws each cell through the graphic draw front ends, the cache
// comes back after a display loss, and a font whose texture cannot be made
// keeps its glyphs in memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/special_screens.h"
#include "font/font_handles.h"
#include "font/font_system.h"
#include "font/glyph_cache.h"
#include "font/string_render.h"
#include "graphics/d3d/surface3d.h"
#include "graphics/draw/draw_front.h"
#include "graphics/draw/draw_string.h"
#include "graphics/image/screen_color.h"
#include "graphics/manager/restore.h"
#include "graphics/model/draw_state.h"
#include "graphics/model/graph_data.h"
#include "graphics/model/surface_records.h"
#include "graphics/screen/draw_state_setters.h"
#include "graphics/screen/screen_mode.h"
#include "graphics/screen/surface2d.h"
#include "platform/ddraw/ddraw_testing.h"
#include "platform/testing/testing.h"
#include "tests/font/font_test_env.h"

using namespace fonttest;

namespace {

class TextureFontTest : public FontLibraryTest {
  protected:
    void SetUp() override { Start(drawtest::Output::DirectDraw565, "hal"); }
};

// The 16-bit texels of a graph's one texture, row by row.
struct Texels {
    std::vector<uint16_t> values;
    int32_t width = 0;
    uint16_t At(int32_t x, int32_t y) const { return values[static_cast<size_t>(y * width + x)]; }
};

Texels ReadCache(HandleValue graph) {
    Texels t;
    const GraphData* g = GetGraphData(graph);
    const Surface3DData* p = g != nullptr ? GetSurface3DData(g->Pieces[0]) : nullptr;
    const SurfaceData* sd = p != nullptr ? GetSurfaceData(p->DataHandle) : nullptr;
    if (sd == nullptr || sd->Surface == nullptr) return t;
    plat::DDSURFACEDESC2 desc{};
    desc.dwSize = plat::DDSurfaceDesc2Size;
    if (sd->Surface->Lock(nullptr, &desc, plat::DDLOCK_WAIT, nullptr) != plat::DD_OK) return t;
    t.width = static_cast<int32_t>(desc.dwWidth);
    for (uint32_t y = 0; y < desc.dwHeight; ++y) {
        const auto* row =
            reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(desc.lpSurface) + y * desc.lPitch);
        t.values.insert(t.values.end(), row, row + desc.dwWidth);
    }
    sd->Surface->Unlock(nullptr);
    return t;
}

uint16_t Staged(const FontData* f, int32_t x, int32_t y) {
    const auto* row = static_cast<const uint8_t*>(f->stagingImage.Pixels) + y * f->stagingImage.Pitch;
    return reinterpret_cast<const uint16_t*>(row)[x];
}

TEST_F(TextureFontTest, GlyphsReachTheirCellsInTheTexture) {
    Synthetic().glyphs['A'] = Picture(3, 2, 0, 13, 8, "#.#..#");
    Synthetic().glyphs['B'] = Picture(3, 1, 0, 13, 8, "g1#");
    struct Case {
        int32_t type, edge;
        const char* text;
        uint16_t fill;  // white with alpha 0 in the cell format
    };
    const Case cases[] = {
        {0, -1, "A", 0x7FFF},  // 1-5-5-5
        {1, 1, "A", 0x7FFF},
        {2, -1, "B", 0x0FFF},  // 4-4-4-4
        {3, 2, "B", 0x0FFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const HandleValue h = Make(16, c.type, c.edge);
        ASSERT_NE(h, -1);
        FontData* f = GetFontData(h);
        ASSERT_EQ(f->textureCache, 1);
        const GraphData* cache = GetGraphData(f->cacheGraph);
        ASSERT_NE(cache, nullptr);
        ASSERT_EQ(cache->Flags.TextureFlag, 1);
        EXPECT_EQ(f->edgeGraph != -1, c.edge > 0);
        // Skip two cells, so the glyph lands away from the texture's corner.
        ASSERT_EQ(CacheFontStringChars(h, "xy", -1, nullptr, 0, nullptr), 0);
        ASSERT_EQ(CacheFontStringChars(h, c.text, -1, nullptr, 0, nullptr), 0);
        const FontCacheEntry* e = f->codeTable[static_cast<uint8_t>(c.text[0])].entry;
        ASSERT_NE(e, nullptr);
        int32_t l = 0, t = 0;
        FontCellOrigin(f, e->cell, &l, &t);
        ASSERT_EQ(t, 2 * f->cellSize);

        const Texels texels = ReadCache(f->cacheGraph);
        ASSERT_FALSE(texels.values.empty());
        int32_t wrong = 0, inked = 0;
        for (int32_t y = 0; y < e->boxHeight; ++y) {
            for (int32_t x = 0; x < e->boxWidth; ++x) {
                wrong += texels.At(l + x, t + y) != Staged(f, x, y) ? 1 : 0;
                inked += (texels.At(l + x, t + y) & 0xF000) != 0 ? 1 : 0;
                if (c.edge > 0)
                    wrong += texels.At(f->cacheWidth + l + x, t + y) != Staged(f, f->cellSize + x, y) ? 1 : 0;
            }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(inked, 0);
        // Beside the box the cell keeps the fill it was made with.
        EXPECT_EQ(texels.At(l + e->boxWidth, t), c.fill);
        EXPECT_EQ(texels.At(l, t + e->boxHeight), c.fill);
        DeleteFontHandle(h);
    }
}

TEST_F(TextureFontTest, AnAntiAliasedSizeOneEdgeLiesOnTheNeighboursOnly) {
    // Two glyph pixels on a diagonal, levels 16 and 8: each stamps its four
    // neighbours and never itself, so neither glyph pixel carries an edge.
    Synthetic().glyphs['D'] = Picture(2, 2, 0, 13, 8, "g..8");
    // Memory cells: low nibble glyph level - 1, high nibble the strongest
    // edge stamped, (level - 1) x 16. The glyph sits one edge in.
    const uint8_t memory[4][4] = {
        {0x00, 0xF0, 0x00, 0x00},
        {0xF0, 0x0F, 0xF0, 0x00},
        {0x00, 0xF0, 0x07, 0x70},
        {0x00, 0x00, 0x70, 0x00},
    };
    // Texture cells, 4-4-4-4 white: glyph level L gives alpha L - 1; an edge
    // pixel stamped by L from v becomes (256 - (16 - v)(16 - L)) / 16, so 16
    // from 16, 8 from 8, and 16 again when 8 stamps over 16.
    const uint16_t glyphHalf[4][4] = {
        {0x0FFF, 0x0FFF, 0x0FFF, 0x0FFF},
        {0x0FFF, 0xFFFF, 0x0FFF, 0x0FFF},
        {0x0FFF, 0x0FFF, 0x7FFF, 0x0FFF},
        {0x0FFF, 0x0FFF, 0x0FFF, 0x0FFF},
    };
    const uint16_t edgeHalf[4][4] = {
        {0x0FFF, 0xFFFF, 0x0FFF, 0x0FFF},
        {0xFFFF, 0x0FFF, 0xFFFF, 0x0FFF},
        {0x0FFF, 0xFFFF, 0x0FFF, 0x7FFF},
        {0x0FFF, 0x0FFF, 0x7FFF, 0x0FFF},
    };
    for (const int32_t texture : {1, 0}) {
        SCOPED_TRACE(texture);
        FontSystem.NoFontTextureCache = texture == 0 ? 1 : 0;
        const HandleValue h = Make(16, 3, 1);
        ASSERT_NE(h, -1);
        const FontData* f = GetFontData(h);
        ASSERT_EQ(f->textureCache, texture);
        ASSERT_EQ(CacheFontStringChars(h, "D", -1, nullptr, 0, nullptr), 0);
        const FontCacheEntry* e = f->codeTable['D'].entry;
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->boxWidth, 4);
        EXPECT_EQ(e->boxHeight, 4);
        int32_t l = 0, t = 0;
        FontCellOrigin(f, e->cell, &l, &t);
        if (texture == 0) {
            for (int32_t y = 0; y < 4; ++y)
                for (int32_t x = 0; x < 4; ++x)
                    EXPECT_EQ(f->memCache[static_cast<size_t>(t + y) * f->memCachePitch + static_cast<size_t>(l + x)],
                              memory[y][x])
                        << x << "," << y;
            continue;
        }
        const Texels texels = ReadCache(f->cacheGraph);
        ASSERT_FALSE(texels.values.empty());
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x) {
                EXPECT_EQ(texels.At(l + x, t + y), glyphHalf[y][x]) << "glyph " << x << "," << y;
                EXPECT_EQ(texels.At(f->cacheWidth + l + x, t + y), edgeHalf[y][x]) << "edge " << x << "," << y;
            }
    }
}

struct Draw {
    int32_t x, y;
    int32_t graph;
    plat::RECT area;
    uint32_t bright;
};
std::vector<Draw> Draws;

int RecordPutGraph(int32_t x, int32_t y, GraphData* graph, int32_t, int32_t) {
    Draws.push_back(Draw{x, y, graph->Handle, DrawState.DrawArea, DrawState.DrawBright});
    return 0;
}

TEST_F(TextureFontTest, EachGlyphIsDrawnFromItsCellThroughTheFrontEnds) {
    Synthetic().glyphs['A'] = Picture(3, 2, 0, 13, 8, "#.#..#");
    Synthetic().glyphs['B'] = Picture(2, 3, 1, 12, 9, "######");
    const HandleValue h = Make(16, 1, 1);
    ASSERT_NE(h, -1);
    const FontData* f = GetFontData(h);
    ASSERT_EQ(f->textureCache, 1);
    const Direct3DDrawEntries saved = Direct3DDraws;
    Direct3DDraws.PutGraph = RecordPutGraph;
    Draws.clear();
    const plat::RECT area = DrawState.DrawArea;
    const int width =
        RenderFontString(1, 100, 50, 0, 1.0, 1.0, "AB", 0xF800, nullptr, nullptr, 1, h, 0x07E0, -1, 0, nullptr);
    Direct3DDraws = saved;
    EXPECT_EQ(width, (8 + 2) + (9 + 2));
    ASSERT_EQ(Draws.size(), 4u);  // per glyph its edge, then the glyph
    int32_t pen = 0;
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const FontCacheEntry* e = f->codeTable[static_cast<uint8_t>("AB"[i])].entry;
        int32_t l = 0, t = 0;
        FontCellOrigin(f, e->cell, &l, &t);
        const int32_t x = 100 + pen + e->offsetX, y = 50 + e->offsetY;
        const Draw& edge = Draws[static_cast<size_t>(2 * i)];
        const Draw& glyph = Draws[static_cast<size_t>(2 * i + 1)];
        EXPECT_EQ(edge.graph, f->edgeGraph);
        EXPECT_EQ(glyph.graph, f->cacheGraph);
        for (const Draw* d : {&edge, &glyph}) {
            // The graph is placed so that the cell lands on the pen, and the
            // draw area lets only the glyph's box through.
            EXPECT_EQ(d->x, x - l);
            EXPECT_EQ(d->y, y - t);
            EXPECT_EQ(d->area.left, x);
            EXPECT_EQ(d->area.top, y);
            EXPECT_EQ(d->area.right, x + e->boxWidth);
            EXPECT_EQ(d->area.bottom, y + e->boxHeight);
        }
        EXPECT_EQ(glyph.bright, 0xFF0000u);
        EXPECT_EQ(edge.bright, 0x00FF00u);
        pen += e->advance;
    }
    // Everything the drawing changed is back.
    EXPECT_EQ(DrawState.DrawArea.right, area.right);
    EXPECT_EQ(DrawState.DrawBright, 0xFFFFFFu);
}

TEST_F(TextureFontTest, TheCacheComesBackAfterADisplayLoss) {
    Synthetic().glyphs['A'] = Picture(3, 2, 0, 13, 8, "#.#..#");
    const HandleValue h = Make(16, 0, -1);
    ASSERT_NE(h, -1);
    ASSERT_EQ(CacheFontStringChars(h, "A", -1, nullptr, 0, nullptr), 0);
    ASSERT_EQ(RebuildDisplayAfterLoss(), 0);
    FontData* f = GetFontData(h);
    ASSERT_NE(f, nullptr) << "the handle stays valid";
    ASSERT_EQ(f->textureCache, 1);
    EXPECT_EQ(f->codeTable['A'].cached, 0) << "the cache starts empty";
    ASSERT_EQ(CacheFontStringChars(h, "A", -1, nullptr, 0, nullptr), 0);
    const FontCacheEntry* e = f->codeTable['A'].entry;
    ASSERT_NE(e, nullptr);
    int32_t l = 0, t = 0;
    FontCellOrigin(f, e->cell, &l, &t);
    const Texels texels = ReadCache(f->cacheGraph);
    ASSERT_FALSE(texels.values.empty());
    EXPECT_EQ(texels.At(l, t), 0xFFFF);
    EXPECT_EQ(texels.At(l + 1, t), 0x7FFF);
    EXPECT_EQ(texels.At(l + 2, t + 1), 0xFFFF);
}

// The pixels an edged glyph (edge 1) puts at (x, y), its box's corner: the
// glyph's own pixels in the colour, their four neighbours that are not glyph
// in the edge colour, the rest of the box and its ring the background.
std::vector<uint32_t> EdgedGlyphPicture(const char* const* rows, int32_t w, int32_t h, uint32_t colour, uint32_t edge,
                                        uint32_t background) {
    auto ink = [&](int32_t r, int32_t c) { return r >= 0 && c >= 0 && r < h && c < w && rows[r][c] == '#'; };
    std::vector<uint32_t> out;
    for (int32_t r = -1; r <= h; ++r)
        for (int32_t c = -1; c <= w; ++c) {
            const bool ring = ink(r - 1, c) || ink(r + 1, c) || ink(r, c - 1) || ink(r, c + 1);
            out.push_back(ink(r, c) ? colour : (ring ? edge : background));
        }
    return out;
}

TEST_F(TextureFontTest, AFontWhoseTextureCannotBeMadeDrawsFromMemory) {
    // 'L' (3 x 4) one right of the pen and 13 - 11 below the line's top.
    Synthetic().glyphs['L'] = Picture(3, 4, 1, 11, 8, "#..#..#..###");
    const char* const rows[] = {"#..", "#..", "#..", "###"};
    const uint32_t background = 0x284868, red = 0xFF0000, green = 0x00FF00;
    struct Case {
        const char* what;
        int32_t textureFaults;  // texture surfaces refused from now on
        bool videoMemoryFull;
        bool standardFont;  // made by the settings a game calls
    } cases[] = {
        {"every texture refused", 1000, false, false},
        {"one texture refused", 1, false, false},
        {"video memory full, the standard font", 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The standard font made anew gives up the graphs of the one before.
        const FontData* old = GetFontData(GetStandardFontHandle());
        const int32_t oldGraphs = old == nullptr ? 0 : (old->cacheGraph >= 0) + (old->edgeGraph >= 0);
        const int32_t graphs = GraphTable.Count - (c.standardFont ? oldGraphs : 0);
        plat::DDSCAPS2 caps{};
        plat::DWORD total = 0, free = 0;
        ASSERT_EQ(GetDirectDrawObject()->GetAvailableVidMem(&caps, &total, &free), plat::DD_OK);
        if (c.videoMemoryFull) plat::ddraw_testing::SetVideoMemorySize(total - free);
        if (c.textureFaults > 0) plat::testing::InjectFault("CreateSurface:texture", c.textureFaults);
        TakeLog();
        HandleValue h = -1;
        // One case's assertions end that case only.
        [&] {
            if (c.standardFont) {
                ASSERT_EQ(SetStandardFontTypeImpl(1), 0);
                ASSERT_EQ(SetStandardFontSizeImpl(20), 0);
                h = GetStandardFontHandle();
            } else {
                h = Make(16, 1, 1);
            }
            const std::string log = TakeLog();
            ASSERT_EQ(IsValidFontHandle(h), 1);
            EXPECT_NE(log.find("テクスチャ文字キャッシュの作成に失敗しました"), std::string::npos);
            EXPECT_EQ(log.find("フォント用描画スクリーンの作成に失敗しました"), std::string::npos);
            const FontData* f = GetFontData(h);
            EXPECT_EQ(f->textureCache, 0);
            EXPECT_NE(f->memCache, nullptr);
            EXPECT_NE(GetSurface2D(f->cacheScreen), nullptr);

            ASSERT_EQ(SelectDrawTargetImpl(BackScreen), 0);
            drawtest::FillPixels(BackScreen, background);
            const int32_t x = 40, y = 30;
            const uint32_t redValue = ScreenColorFromRGB(255, 0, 0), greenValue = ScreenColorFromRGB(0, 255, 0);
            if (c.standardFont) {
                ASSERT_EQ(PutStringImpl(x, y, "L", redValue, greenValue), 0);
            } else {
                ASSERT_EQ(PutStringWithFont(x, y, "L", redValue, h, greenValue, 0), 0);
            }
            // The box: pen 0 + offset 1, line top + 2; the glyph one edge in.
            const std::vector<uint32_t> screen = drawtest::ReadPixels(BackScreen);
            const std::vector<uint32_t> got = drawtest::Region(screen, 640, x + 1, y + 2, 3 + 2, 4 + 2);
            EXPECT_EQ(got, drawtest::QuantizeAll(EdgedGlyphPicture(rows, 3, 4, red, green, background)));
            EXPECT_EQ(drawtest::ChangedOutside(screen, 640, x + 1, y + 2, 5, 6, drawtest::Quantize(background)), 0);

            // Neither creating nor drawing left the memory font a texture.
            EXPECT_EQ(f->cacheGraph, -1);
            EXPECT_EQ(f->edgeGraph, -1);
            EXPECT_EQ(GraphTable.Count, graphs);
        }();
        plat::testing::ClearFaults();
        plat::ddraw_testing::SetVideoMemorySize(total);
        if (!c.standardFont) DeleteFontHandle(h);
    }
}

}  // namespace
