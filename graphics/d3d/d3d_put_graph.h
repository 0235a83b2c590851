#pragma once
// Texture graphs drawn at a point and stretched into a rectangle: every piece
// becomes one quad of two triangles in the current device's batch, clipped
// by hand against the draw area (PutGraphPart narrows the area without
// touching the viewport).
#include <cstdint>

#include "graphics/model/graph_data.h"

// x, y: integers when intFlag is 1, else float bit patterns. 0 when batched
// or when nothing is to be drawn (target unusable, wholly outside the draw
// area); -1 while Direct3D is off or for a piece that is gone.
int G_D3D_PutGraph(int32_t x, int32_t y, GraphData* graph, int32_t trans, int32_t intFlag);
// The graph's edges go to x1, y1 (left, top) and x2, y2 (right, bottom); a
// pair given the other way round mirrors the graph in that axis. As
// G_D3D_PutGraph, and -1 for a rectangle of no width or height.
int G_D3D_PutStretchedGraph(int32_t x1, int32_t y1, int32_t x2, int32_t y2, GraphData* graph, int32_t trans,
                            int32_t intFlag);
