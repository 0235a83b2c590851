#pragma once
// The untextured Direct3D draws and text: a filled rectangle as two
// triangles, a one-pixel line as a two-vertex line list, and strings in
// fonts whose glyph cache lives in texture graphs. While the draw target is
// a graph Direct3D cannot render into, the rectangle and the line are drawn
// by the software engine instead.
#include <cstdint>

#include "platform/kernel/win_types.h"

// The font services the text draw needs, from the floors above; the
// registration fills them. Absent: no font has a texture cache, and nothing
// is drawn.
struct D3DTextEntries {
    // 1 when the font's glyphs live in texture graphs, 0 when not, -1 for a
    // handle that names no font.
    int (*FontTextureCache)(int32_t font);
    int (*PutString2D)(int32_t x, int32_t y, const char* string, uint32_t colour, int32_t font, uint32_t edgeColour,
                       int32_t vertical);
    int (*CreateFontCacheScreen)(int32_t font);
    // Draws the string's glyphs through the graph draws, clipped to clip.
    int (*DrawFontString)(int32_t x, int32_t y, const char* string, uint32_t colour, int32_t font, uint32_t edgeColour,
                          int32_t length, int32_t vertical, const plat::RECT* clip);
};
extern const D3DTextEntries AbsentD3DText;
extern D3DTextEntries D3DText;

// Corners in either order, right and bottom exclusive; colour a screen
// colour value. 0 when batched or empty, -1 while Direct3D is off; while the
// target is unusable the software fill's result.
int G_D3D_FillRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour);
// (x1, y1) drawn, (x2, y2) not. 0 when batched or for a single point, -1
// while Direct3D is off; while the target is unusable the software line's.
int G_D3D_DrawLineSegment(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour);
// A font without a texture cache goes to the 2D text draw. 0 once handed to
// the renderer, -1 for a handle that names no font or while the target is
// unusable.
int G_D3D_PutString(int32_t x, int32_t y, const char* string, uint32_t colour, int32_t font, uint32_t edgeColour,
                    int32_t vertical);
