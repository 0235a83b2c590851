/*
 * Draws one glyph bitmap into a cache cell in the layouts the header lists. GlyphLevel reads a
 * pixel in either bitmap form, and Visible trims the glyph to the cell after an edge offset.
 * ForEachStamp, with IsEdgeStamped, visits the neighbours an edge of a given size covers, clipped
 * to the cell. Memory cells keep raw levels. The staging picture turns levels into 16-bit pixels
 * through TexturePixel; in the grey edged case that happens only after every stamp has been
 * combined.
 */
#include "font/glyph_cell_render.h"

#include <algorithm>

namespace {

// The stamp shapes of edge sizes 2-4, 9 x 9 each, centred on the pixel.
constexpr const char* EdgeShapes[3][9] = {
    {".XXX.", "XXXXX", "XXXXX", "XXXXX", ".XXX."},
    {"...X...", ".XXXXX.", ".XXXXX.", "XXXXXXX", ".XXXXX.", ".XXXXX.", "...X..."},
    {"..XXXXX..", ".XXXXXXX.", "XXXXXXXXX", "XXXXXXXXX", "XXXXXXXXX", "XXXXXXXXX", "XXXXXXXXX", ".XXXXXXX.",
     "..XXXXX.."},
};

// Grey bytes above 16 are read as 16, so every level stays within 0..16 and fits a nibble once 1
// is taken off. The 1-bit form gives 0 or 1, with bit 7 of each byte as its first pixel.
int GlyphLevel(const GlyphBits& g, int32_t r, int32_t c) {
    const uint8_t* row = g.bits + static_cast<intptr_t>(r) * g.pitch;
    if (g.grey) return row[c] > 16 ? 16 : row[c];
    return (row[c >> 3] >> (7 - (c & 7))) & 1;
}

// Rows and columns of the glyph that land inside a cell of `side` pixels at
// an offset of `edge` pixels.
int32_t Visible(int32_t count, int32_t edge, int32_t side) {
    // Keeps the glyph pixel plus its offset inside the cell: a 20-row glyph with edge 2 in a
    // 16-pixel cell gives 14 rows, so the last one lands on row 15. A negative count, or an edge
    // at least as wide as the cell, gives 0.
    return std::clamp(side - edge, 0, std::max(count, 0));
}

// Calls stamp(y, x) for every stamped position around (y, x) inside
// [0, height) x [0, width).
template <class Stamp>
void ForEachStamp(int32_t edge, int32_t y, int32_t x, int32_t height, int32_t width, Stamp stamp) {
    for (int32_t dy = -edge; dy <= edge; ++dy) {
        const int32_t yy = y + dy;
        if (yy < 0 || yy >= height) continue;
        for (int32_t dx = -edge; dx <= edge; ++dx) {
            const int32_t xx = x + dx;
            if (xx < 0 || xx >= width || !IsEdgeStamped(edge, dx, dy)) continue;
            stamp(yy, xx);
        }
    }
}

// Level 0 keeps only the colour bits. Any other level is moved so that 16 lands on bit AW + AL,
// and 1 is taken off to set the bits below: with AW + AL = 4, level 16 gives 15 and level 8 gives
// 7.
uint16_t TexturePixel(const PixelFormatDesc& f, int32_t level) {
    const uint32_t rgb = f.RM | f.GM | f.BM;
    if (level == 0) return static_cast<uint16_t>(rgb);
    const int32_t shift = f.AW + f.AL - 4;
    const uint32_t alpha =
        shift >= 0 ? (static_cast<uint32_t>(level) << shift) : (static_cast<uint32_t>(level) >> -shift);
    return static_cast<uint16_t>((alpha - 1) | rgb);
}

}  // namespace

int IsEdgeStamped(int32_t edge, int32_t dx, int32_t dy) {
    // Rejecting offsets outside the square keeps the lookup below inside the table: dy + edge and
    // dx + edge run 0..2 * edge, which matches the row count and row length of each shape.
    if (dx < -edge || dx > edge || dy < -edge || dy > edge) return 0;
    if (edge == 1) return (dx == 0) != (dy == 0) ? 1 : 0;
    if (edge >= 2 && edge <= 4) return EdgeShapes[edge - 2][dy + edge][dx + edge] == 'X' ? 1 : 0;
    return 1;
}

void RenderGlyphToMemoryCell(uint8_t* cell, int32_t pitch, int32_t cellSize, int32_t typeFlags, int32_t edge,
                             const GlyphBits& g) {
    // Only the edged types (1 and 3) shift the glyph by the edge, so that its stamps fit on the
    // top and left; types 0 and 2 start at the cell's corner.
    const int32_t e = (typeFlags & 1) != 0 ? edge : 0;
    const int32_t rows = Visible(g.rows, e, cellSize), cols = Visible(g.width, e, cellSize);
    auto at = [&](int32_t y, int32_t x) -> uint8_t& { return cell[static_cast<intptr_t>(y) * pitch + x]; };
    switch (typeFlags) {
    case 0:
        for (int32_t r = 0; r < rows; ++r) {
            const int32_t bytes = std::min(g.pitch, pitch);
            for (int32_t i = 0; i < bytes; ++i) at(r, i) = g.bits[static_cast<intptr_t>(r) * g.pitch + i];
        }
        break;
    case 2:
        for (int32_t r = 0; r < rows; ++r) {
            for (int32_t c = 0; c < cols; ++c) {
                const int level = GlyphLevel(g, r, c);
                // The level is stored less 1, so that 16 fits in 0..15.
                if (level > 0) at(r, c) = static_cast<uint8_t>(level - 1);
            }
        }
        break;
    case 1:
        for (int32_t r = 0; r < rows; ++r) {
            for (int32_t c = 0; c < cols; ++c) {
                if (GlyphLevel(g, r, c) == 0) continue;
                // A stamp never turns a glyph pixel (1) into edge, and a later glyph pixel
                // overwrites any 2 already there, so the glyph wins whatever order its pixels come
                // in.
                at(e + r, e + c) = 1;
                ForEachStamp(e, e + r, e + c, cellSize, cellSize, [&](int32_t y, int32_t x) {
                    if (at(y, x) != 1) at(y, x) = 2;
                });
            }
        }
        break;
    case 3:
        for (int32_t r = 0; r < rows; ++r) {
            for (int32_t c = 0; c < cols; ++c) {
                const int level = GlyphLevel(g, r, c);
                if (level == 0) continue;
                at(e + r, e + c) |= static_cast<uint8_t>(level - 1);
                const uint8_t edgeLevel = static_cast<uint8_t>((level - 1) * 16);
                ForEachStamp(e, e + r, e + c, cellSize, cellSize, [&](int32_t y, int32_t x) {
                    uint8_t& v = at(y, x);
                    // Overlapping stamps keep the highest edge level and leave the low glyph
                    // nibble alone: level 16 stamps 0xF0, and level 5 stamps 0x40 except where a
                    // higher level is already set.
                    if ((v & 0xF0) < edgeLevel) v = static_cast<uint8_t>(edgeLevel | (v & 0x0F));
                });
            }
        }
        break;
    default:
        break;
    }
}

// Edged types shift the glyph by the edge, putting glyph pixels in the left half and stamps,
// bounded by height and cellSize, in the right half. Unedged types write from the corner, covering
// every visible pixel; a level-0 pixel there gets the colour bits without alpha.
void RenderGlyphToStaging(uint16_t* staging, int32_t pitchPixels, int32_t stagingHeight, int32_t cellSize,
                          int32_t typeFlags, int32_t edge, const PixelFormatDesc& f, const GlyphBits& g) {
    const uint16_t rgb = static_cast<uint16_t>(f.RM | f.GM | f.BM);
    const uint16_t alpha = static_cast<uint16_t>(f.AM);
    auto at = [&](int32_t y, int32_t x) -> uint16_t& { return staging[static_cast<intptr_t>(y) * pitchPixels + x]; };
    const int32_t height = std::min(stagingHeight, cellSize + 2 * edge);
    if ((typeFlags & 1) == 0) {
        const int32_t rows = Visible(g.rows, 0, std::min(cellSize, stagingHeight));
        const int32_t cols = Visible(g.width, 0, cellSize);
        for (int32_t r = 0; r < rows; ++r) {
            for (int32_t c = 0; c < cols; ++c) {
                const int level = GlyphLevel(g, r, c);
                if (g.grey) {
                    at(r, c) = TexturePixel(f, level);
                } else {
                    at(r, c) = static_cast<uint16_t>(rgb | (level != 0 ? alpha : 0));
                }
            }
        }
        return;
    }
    const int32_t e = edge;
    const int32_t rows = Visible(g.rows, e, std::min(cellSize, height)), cols = Visible(g.width, e, cellSize);
    // The edge half: the same place, cellSize pixels to the right.
    auto edgeAt = [&](int32_t y, int32_t x) -> uint16_t& { return at(y, cellSize + x); };
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < cols; ++c) {
            const int level = GlyphLevel(g, r, c);
            if (level == 0) continue;
            if (!g.grey) {
                at(e + r, e + c) = static_cast<uint16_t>(alpha | rgb);
                ForEachStamp(e, e + r, e + c, height, cellSize, [&](int32_t y, int32_t x) {
                    // The first stamp to reach a position sets it; later stamps find its alpha
                    // bits set and leave it.
                    if ((edgeAt(y, x) & alpha) == 0) edgeAt(y, x) = static_cast<uint16_t>(alpha | rgb);
                });
            } else {
                at(e + r, e + c) = static_cast<uint16_t>(level);
                ForEachStamp(e, e + r, e + c, height, cellSize, [&](int32_t y, int32_t x) {
                    uint16_t& v = edgeAt(y, x);
                    // Coverage combines as 1 - (1 - a)(1 - b) in sixteenths: 0 then level 8 gives
                    // 8, a second level 8 gives (256 - 64) / 16 = 12, and level 16 gives 16 at
                    // once. Values stay within 0..16.
                    v = static_cast<uint16_t>((256 - (16 - v) * (16 - level)) / 16);
                });
            }
        }
    }
    if (!g.grey) return;
    // Levels become pixels over the box and its edge, in both halves.
    const int32_t areaRows = std::min(height, Visible(g.rows, 0, cellSize) + 2 * e);
    const int32_t areaCols = std::min(cellSize, Visible(g.width, 0, cellSize) + 2 * e);
    for (int32_t y = 0; y < areaRows; ++y) {
        for (int32_t x = 0; x < areaCols; ++x) {
            at(y, x) = TexturePixel(f, at(y, x));
            edgeAt(y, x) = TexturePixel(f, edgeAt(y, x));
        }
    }
}
