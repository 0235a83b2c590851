// The glyph cache: its geometry, round-robin replacement, the batch limit,
// blanks, grey levels, edge stamps, glyphs larger than their cell, and the
// string surface's lost flag.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "font/font_handles.h"
#include "font/glyph_cache.h"
#include "font/glyph_cell_render.h"
#include "graphics/model/draw_state.h"
#include "graphics/screen/surface2d.h"
#include "platform/testing/testing.h"
#include "tests/font/font_test_env.h"

using namespace fonttest;

namespace {

// With no count asked, a cache is 512 x 512 where the cells fit: 16-pixel cells give 512 / 16 = 32
// per column and 32 x 32 = 1024 cells, and 8-pixel cells would give 64 x 64 but stop at 2024.
// Large cells widen it: 200 gives 1024 x 512, 2 per column in 5 columns, 10 cells. A request of 3
// with 16-pixel cells is met by a 32 x 32 texture holding 4, while a request of 100 with 24-pixel
// cells keeps the default 441.
TEST(GlyphCacheGeometry, TextureCaches) {
    struct Case {
        int32_t cell, asked;
        int32_t width, height, cells, perColumn;
    } cases[] = {
        {16, 0, 512, 512, 1024, 32}, {24, 0, 512, 512, 441, 21},   {8, 0, 512, 512, 2024, 64},
        {200, 0, 1024, 512, 10, 2},  {24, 100, 512, 512, 441, 21}, {16, 3, 32, 32, 4, 2},
        {256, 0, 1024, 1024, 16, 4},
    };
    for (const Case& c : cases) {
        FontCacheGeometry g{};
        ASSERT_EQ(ComputeTextureCacheGeometry(c.cell, c.asked, &g), 0);
        EXPECT_EQ(g.cacheWidth, c.width) << c.cell << "/" << c.asked;
        EXPECT_EQ(g.cacheHeight, c.height) << c.cell << "/" << c.asked;
        EXPECT_EQ(g.cellCount, c.cells) << c.cell << "/" << c.asked;
        EXPECT_EQ(g.cellsPerColumn, c.perColumn) << c.cell << "/" << c.asked;
    }
}

// A memory cache is one column one cell wide, so its height is the count times the cell size.
// Without a request the count falls as cells grow, 1280 at 16 and 568 at 24, to a floor of 20, and
// never passes 2024, which also caps a request of 5000.
TEST(GlyphCacheGeometry, MemoryCaches) {
    struct Case {
        int32_t cell, asked, cells;
    } cases[] = {{16, 0, 1280}, {24, 0, 568}, {128, 0, 20}, {256, 0, 20}, {8, 0, 2024}, {16, 50, 50}, {16, 5000, 2024}};
    for (const Case& c : cases) {
        FontCacheGeometry g{};
        ASSERT_EQ(ComputeMemoryCacheGeometry(c.cell, c.asked, &g), 0);
        EXPECT_EQ(g.cellCount, c.cells) << c.cell;
        EXPECT_EQ(g.cacheWidth, c.cell);
        EXPECT_EQ(g.cacheHeight, c.cells * c.cell);
        EXPECT_EQ(g.cellsPerColumn, c.cells);
    }
}

// Adds up the cached flag of every code table slot, so the total is a count only while each flag
// is 0 or 1.
int32_t CachedCount(const FontData* f) {
    int32_t n = 0;
    for (const FontCodeSlot& s : f->codeTable) n += s.cached;
    return n;
}

bool IsCached(const FontData* f, const char* ch) {
    const auto* b = reinterpret_cast<const unsigned char*>(ch);
    // A single byte indexes by its value; a byte from 0x81 up is taken as a lead and adds 256
    // times its trail byte, so "\x81\x40" indexes 0x81 + 0x40 x 256 = 16513.
    return f->codeTable[b[0] + 256 * (b[0] >= 0x81 ? b[1] : 0)].cached != 0;
}

TEST_F(FontLibraryTest, EntriesAreReplacedRoundRobin) {
    // Twenty cells make the cache exactly full after the twenty letters A to T, which is why
    // nextEntry has come round to 0.
    FontSystem.FontCacheCellCount = 20;
    const HandleValue h = Make();
    const FontData* f = GetFontData(h);
    ASSERT_EQ(f->cellCount, 20);
    const std::string twenty = "ABCDEFGHIJKLMNOPQRST";
    ASSERT_EQ(CacheFontStringChars(h, twenty.c_str(), -1, nullptr, 0, nullptr), 0);
    EXPECT_EQ(CachedCount(f), 20);
    EXPECT_EQ(f->nextEntry, 0);
    // renders counts glyphs drawn by the synthetic source, so a cache hit leaves it unchanged.
    const int64_t renders = Synthetic().renders;
    CacheFontStringChars(h, "U", -1, nullptr, 0, nullptr);
    EXPECT_FALSE(IsCached(f, "A")) << "the first entry was taken";
    EXPECT_TRUE(IsCached(f, "U"));
    EXPECT_TRUE(IsCached(f, "B"));
    EXPECT_EQ(Synthetic().renders, renders + 1);
    CacheFontStringChars(h, "B", -1, nullptr, 0, nullptr);
    EXPECT_EQ(Synthetic().renders, renders + 1) << "still cached";
    // A takes the next entry in turn, the one B was given after A's, so B drops out of the cache.
    CacheFontStringChars(h, "A", -1, nullptr, 0, nullptr);
    EXPECT_EQ(Synthetic().renders, renders + 2) << "rendered again";
    EXPECT_FALSE(IsCached(f, "B"));
}

TEST_F(FontLibraryTest, OneCallCachesAtMostOneBatch) {
    const HandleValue h = Make();
    const FontData* f = GetFontData(h);
    // 300 different double-byte characters: kanji from 0x889F on.
    std::string text;
    for (int i = 0; i < 300; ++i) {
        text += static_cast<char>(0x88 + (0x9F + i) / 0xFD - 0);
        text += static_cast<char>(0x40 + (0x9F + i) % 0xBC);
    }
    int32_t count = 0;
    std::vector<FontCodeItem> items(300);
    // The item list receives all 300 characters of the string, yet a single call caches no more
    // than FontCharBatchSize of them.
    ASSERT_EQ(CacheFontStringChars(h, text.c_str(), -1, items.data(), 300, &count), 0);
    EXPECT_EQ(count, 300);
    EXPECT_EQ(CachedCount(f), FontCharBatchSize);
    // The last item holds the 300th character, whose lead byte sits at offset 2 x 299 = 598.
    EXPECT_EQ(items[299].bytes[0], static_cast<uint8_t>(text[598]));

    // A new character twice in one string takes two entries.
    const int32_t next = f->nextEntry;
    CacheFontStringChars(h, "zz", -1, nullptr, 0, nullptr);
    EXPECT_EQ(f->nextEntry, next + 2);
    // A lead byte at the end of the length takes its trail byte with it.
    CacheFontStringChars(h, "\x82\xA0", 1, items.data(), 300, &count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(items[0].bytes[1], 0xA0);
}

TEST_F(FontLibraryTest, BlanksTakeAnEntryWithoutPixels) {
    for (int32_t edge : {0, 2}) {
        // Edge 0 uses type 0 with the default edge; edge 2 uses type 1, so an edged blank gets a 4
        // x 4 box and an advance 4 wider.
        const HandleValue h = Make(16, edge > 0 ? 1 : 0, edge > 0 ? edge : -1);
        FontData* f = GetFontData(h);
        for (const char* blank : {" ", "\x81\x40"}) {
            // The blank is cached into the entry nextEntry names before the call.
            const int32_t index = f->nextEntry;
            CacheFontStringChars(h, blank, -1, nullptr, 0, nullptr);
            const FontCacheEntry& e = f->entries[index];
            EXPECT_EQ(e.boxWidth, 2 * edge);
            EXPECT_EQ(e.boxHeight, 2 * edge);
            EXPECT_EQ(e.advance, Synthetic().advance + 2 * edge);
            // The cell's bytes begin cell index x cellSize rows of memCachePitch bytes into the
            // one-column memory cache.
            const uint8_t* cell = f->memCache + static_cast<size_t>(e.cell) * f->cellSize * f->memCachePitch;
            int32_t ink = 0;
            for (int32_t i = 0; i < f->cellSize * f->memCachePitch; ++i) ink += cell[i] != 0;
            EXPECT_EQ(ink, 0);
        }
    }
}

// The bytes of a memory cell, row by row (one per pixel for 8-bit cells).
std::vector<uint8_t> Cell(const FontData* f, const FontCacheEntry* e) {
    const uint8_t* p = f->memCache + static_cast<size_t>(e->cell) * f->cellSize * f->memCachePitch;
    return std::vector<uint8_t>(p, p + static_cast<size_t>(f->cellSize) * f->memCachePitch);
}

TEST_F(FontLibraryTest, GreyLevelsAndTheSizeOneEdgeInMemoryCells) {
    Synthetic().glyphs[0x41] = Picture(3, 1, 0, 13, 8, "g1#");  // levels 16, 1, 16
    Synthetic().glyphs[0x42] = Picture(1, 1, 0, 13, 8, "#");
    const HandleValue grey = Make(16, 2);
    CacheFontStringChars(grey, "A", -1, nullptr, 0, nullptr);
    const FontData* g = GetFontData(grey);
    const std::vector<uint8_t> a = Cell(g, g->codeTable['A'].entry);
    // Level 16 is stored as 15 and level 1 as 0 in the grey cell.
    EXPECT_EQ(a[0], 15);
    EXPECT_EQ(a[1], 0);
    EXPECT_EQ(a[2], 15);

    const HandleValue edged = Make(16, 1, 1);
    CacheFontStringChars(edged, "B", -1, nullptr, 0, nullptr);
    const FontData* e = GetFontData(edged);
    const std::vector<uint8_t> b = Cell(e, e->codeTable['B'].entry);
    const int32_t s = e->cellSize;
    // The pixel sits one edge in: (1, 1).
    const uint8_t want[3][3] = {{0, 2, 0}, {2, 1, 2}, {0, 2, 0}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(b[static_cast<size_t>(y * s + x)], want[y][x]) << x << "," << y;
    // The box grows by the edge on both sides: 1 + 2 x 1 = 3.
    EXPECT_EQ(e->codeTable['B'].entry->boxWidth, 3);
}

TEST(EdgeStamps, ShapesBySize) {
    const char* shapes[] = {
        ".X./X.X/.X.",
        ".XXX./XXXXX/XXXXX/XXXXX/.XXX.",
        "...X.../.XXXXX./.XXXXX./XXXXXXX/.XXXXX./.XXXXX./...X...",
        "..XXXXX../.XXXXXXX./XXXXXXXXX/XXXXXXXXX/XXXXXXXXX/XXXXXXXXX/XXXXXXXXX/.XXXXXXX./..XXXXX..",
        "XXXXXXXXXXX/XXXXXXXXXXX/XXXXXXXXXXX/XXXXXXXXXXX/XXXXXXXXXXX/XXXXXXXXXXX/XXXXXXXXXXX/XXXXXXXXXXX/"
        "XXXXXXXXXXX/XXXXXXXXXXX/XXXXXXXXXXX",
    };
    for (int32_t edge = 1; edge <= 5; ++edge) {
        // One glyph pixel stamped into an 8-bit cell of type 1.
        const int32_t side = 2 * edge + 1;
        std::vector<uint8_t> cell(static_cast<size_t>(side) * side, 0);
        const uint8_t bit = 0x80;
        // A 1 x 1 glyph whose only pixel is the top bit of its byte.
        GlyphBits g{&bit, 4, 1, 1, false};
        // The stamp is centred on the side x side cell, with the glyph pixel at (edge, edge), so
        // every shape fits exactly.
        RenderGlyphToMemoryCell(cell.data(), side, side, 1, edge, g);
        std::string got;
        for (int32_t y = 0; y < side; ++y) {
            if (y > 0) got += '/';
            for (int32_t x = 0; x < side; ++x) {
                const uint8_t v = cell[static_cast<size_t>(y * side + x)];
                // Edge pixels (2) show as X, and the glyph pixel (1) counts too from edge 2 up, so
                // only the size-1 shape has a hole at its centre; size 5 fills the whole 11 x 11
                // square.
                got += (v == 2 || (v == 1 && edge > 1)) ? 'X' : '.';
            }
        }
        EXPECT_EQ(got, shapes[edge - 1]) << "edge " << edge;
    }
}

TEST(EdgeStamps, TextureEdgeLevelsAccumulate) {
    // 4-4-4-4: alpha in the top nibble.
    PixelFormatDesc f{};
    BuildPixelFormatFromMasks(&f, 16, 0x0F00, 0x00F0, 0x000F, 0xF000);
    struct Case {
        const char* levels;  // glyph pixels in one row
        int32_t column;      // of the edge half's pixel looked at, in the glyph's row
        uint16_t edge;
    } cases[] = {
        {"g", 2, 0xFFFF},    // stamped once by 16: level 16, alpha 15
        {"8", 2, 0x7FFF},    // stamped once by 8: alpha 7
        {"8.8", 2, 0xBFFF},  // stamped by 8 and 8: 8, then 12 (alpha 11)
        {"8", 3, 0x0000},    // outside the box and its edge: left as cleared
    };
    for (const auto& c : cases) {
        const int32_t cell = 8, e = 1;
        // The staging buffer is two cells wide, a glyph half then an edge half, and cell + 2e rows
        // tall: 16 x 10 words here.
        std::vector<uint16_t> staging(static_cast<size_t>(2 * cell) * (cell + 2 * e), 0);
        std::vector<uint8_t> bits(4, 0);
        int32_t width = 0;
        for (const char* p = c.levels; *p; ++p, ++width) {
            // 'g' stands for level 16 and a digit for its own level; anything else is 0.
            bits[static_cast<size_t>(width)] = *p == 'g' ? 16 : (*p >= '0' && *p <= '9' ? *p - '0' : 0);
        }
        GlyphBits g{bits.data(), 4, width, 1, true};
        RenderGlyphToStaging(staging.data(), 2 * cell, cell + 2 * e, cell, 3, e, f, g);
        // Glyph pixel (0, 0) sits at (1, 1).
        EXPECT_EQ(staging[static_cast<size_t>(1 * 2 * cell + cell + c.column)], c.edge) << c.levels << " " << c.column;
    }
}

TEST_F(FontLibraryTest, GlyphsLargerThanTheCellStayInTheirCell) {
    Synthetic().glyphs[0x57] = Picture(40, 40, 0, 13, 40, std::string(1600, '#').c_str());
    for (int32_t type : {0, 1, 2, 3}) {
        // Types 1 and 3 get edge 2, so the edge stamp has to stay inside the cell as well.
        const HandleValue h = Make(16, type, type & 1 ? 2 : -1);
        FontData* f = GetFontData(h);
        const size_t cellBytes = static_cast<size_t>(f->cellSize) * f->memCachePitch;
        // 0xAA over the first three cells marks bytes the glyph must not reach; with the glyph in
        // cell 0, cells 1 and 2 must come back unchanged.
        std::fill(f->memCache, f->memCache + cellBytes * 3, 0xAA);
        CacheFontStringChars(h, "W", -1, nullptr, 0, nullptr);
        const FontCacheEntry* e = f->codeTable['W'].entry;
        ASSERT_EQ(e->cell, 0);
        // A 40 x 40 glyph keeps a box no larger than its cell.
        EXPECT_EQ(e->boxWidth, f->cellSize) << type;
        EXPECT_EQ(e->boxHeight, f->cellSize) << type;
        for (size_t i = cellBytes; i < cellBytes * 3; ++i)
            ASSERT_EQ(f->memCache[i], 0xAA) << "type " << type << " byte " << i;
    }
}

TEST_F(FontLibraryTest, EmptyBitmapsAndTheLockedScreen) {
    // A glyph that is not a blank but has no pixels: GDI's 1 x 1 box, no bytes.
    Synthetic().glyphs[0x51] = Picture(0, 0, 2, 5, 9, "");
    const HandleValue h = Make();
    FontData* f = GetFontData(h);
    CacheFontStringChars(h, "Q", -1, nullptr, 0, nullptr);
    const FontCacheEntry* e = f->codeTable['Q'].entry;
    EXPECT_EQ(e->boxWidth, 1);
    EXPECT_EQ(e->boxHeight, 1);
    // The advance still comes from the glyph, 9, although nothing is drawn.
    EXPECT_EQ(e->advance, 9);
    for (uint8_t v : Cell(f, e)) EXPECT_EQ(v, 0);

    DrawState.ScreenLocked = 1;
    // The item holds R with both trail bytes zero.
    const FontCodeItem item{{'R', 0, 0}};
    // While the screen is locked, adding characters returns null and caching a string still
    // answers 0, yet R is never cached.
    EXPECT_EQ(AddCharsToFontCache(1, &item, h), nullptr);
    EXPECT_EQ(CacheFontStringChars(h, "RS", -1, nullptr, 0, nullptr), 0);
    DrawState.ScreenLocked = 0;
    EXPECT_FALSE(IsCached(f, "R"));
}

TEST_F(FontLibraryTest, ALostStringSurfaceStaysLostUntilItIsRemade) {
    const HandleValue h = Make();
    FontData* f = GetFontData(h);
    DeleteSurface2D(f->cacheScreen);
    f->cacheScreenLost = 1;
    // With a HeapAlloc fault injected the first remake fails with -1 and leaves the flag set; the
    // second call succeeds and clears it.
    plat::testing::InjectFault("HeapAlloc", 1);
    EXPECT_EQ(CreateFontCacheScreen(h), -1);
    EXPECT_EQ(f->cacheScreenLost, 1) << "tried again next time";
    EXPECT_EQ(CreateFontCacheScreen(h), 0);
    EXPECT_EQ(f->cacheScreenLost, 0);
    EXPECT_NE(GetSurface2D(f->cacheScreen), nullptr);
}

}  // namespace
