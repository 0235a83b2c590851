#pragma once
// Capturing a rectangle of the draw target into a texture graph, piece by
// piece, through five methods tried in table order. The method that worked
// last is remembered, one for graphs with transparency and one for those
// without, and tried first next time. Every method writes only the pieces'
// own texels: the textures of a graph cut into cells are shared.
#include <cstdint>

#include "graphics/model/graph_data.h"

// option (the target-coordinates flag) 0 in a window on the front screen
// takes desktop coordinates; otherwise the draw target's, moved by its
// offset. Each piece takes the frame's pixels at its own place counted from
// (x1, y1), cut at the frame's edge. 0 on success; -1 while Direct3D is off,
// while the target is one Direct3D cannot use (nothing captured), for a
// graph whose first piece is gone, or when every method failed.
int G_D3D_GetDrawScreenGraph(int32_t x1, int32_t y1, int32_t x2, int32_t y2, GraphData* graph, int32_t option);

using ScreenCaptureMethod = int (*)(int32_t x1, int32_t y1, int32_t x2, int32_t y2, GraphData* graph, int32_t option);
// Screen work surface and conversion.
int G_D3D_GetDrawScreenGraphFunction5(int32_t x1, int32_t y1, int32_t x2, int32_t y2, GraphData* graph, int32_t option);
// Direct blit into each piece's texture.
int G_D3D_GetDrawScreenGraphFunction1(int32_t x1, int32_t y1, int32_t x2, int32_t y2, GraphData* graph, int32_t option);
// GDI into a system-memory work texture, converted into the piece.
int G_D3D_GetDrawScreenGraphFunction3(int32_t x1, int32_t y1, int32_t x2, int32_t y2, GraphData* graph, int32_t option);
// GDI from the target's DC into each texture's DC.
int G_D3D_GetDrawScreenGraphFunction2(int32_t x1, int32_t y1, int32_t x2, int32_t y2, GraphData* graph, int32_t option);
// GDI into a system-memory work texture, loaded into the piece by the device.
int G_D3D_GetDrawScreenGraphFunction4(int32_t x1, int32_t y1, int32_t x2, int32_t y2, GraphData* graph, int32_t option);

// The methods in the order they are tried; a null entry ends it.
constexpr int32_t ScreenCaptureMethodCount = 5;
extern ScreenCaptureMethod ScreenCaptureMethodTable[ScreenCaptureMethodCount + 1];
