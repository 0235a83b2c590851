#pragma once
// Putting one glyph bitmap from GDI into its glyph cache cell: the memory
// cells (1 bit, or one byte of glyph and edge levels per pixel) and the
// 16-bit staging picture of texture caches, with the edge stamped around every
// glyph pixel. Every write stays inside the cell, whatever size the glyph has.
#include <cstdint>

#include "graphics/image/pixel_format.h"

// A glyph as GDI gave it: rows of `pitch` bytes, most significant bit first
// (1-bit form) or one level 0..16 per byte (grey form).
struct GlyphBits {
    const uint8_t* bits;
    int32_t pitch;
    int32_t width;
    int32_t rows;
    bool grey;
};

// 1 when the position (dx, dy) from a glyph pixel is stamped by an edge of
// size `edge`: the four direct neighbours for 1, the rounded shapes for 2-4,
// the whole square of side 2 * edge + 1 above 4.
int IsEdgeStamped(int32_t edge, int32_t dx, int32_t dy);

// Renders into the memory cell whose first row is `cell` (rows of `pitch`
// bytes, cellSize rows and cellSize pixels wide). The cell must be cleared.
// typeFlags 0: 1 bit per pixel; 1: 1 glyph, 2 edge; 2: level - 1; 3: low
// nibble glyph level, high nibble edge level.
void RenderGlyphToMemoryCell(uint8_t* cell, int32_t pitch, int32_t cellSize, int32_t typeFlags, int32_t edge,
                             const GlyphBits& glyph);

// Renders into the staging picture of a texture cache (16-bit pixels of
// `format`; the left cellSize columns hold the glyph, the right ones its edge
// when edged). The staging picture must be cleared. `edge` is 0 for fonts
// without an edge.
void RenderGlyphToStaging(uint16_t* staging, int32_t pitchPixels, int32_t stagingHeight, int32_t cellSize,
                          int32_t typeFlags, int32_t edge, const PixelFormatDesc& format, const GlyphBits& glyph);
