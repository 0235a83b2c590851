#pragma once
// Texture graphs drawn onto four corner points: scaled, rotated, sheared or
// bent into any quadrilateral. Corners in the order top-left (P1), top-right
// (P2), bottom-left (P3), bottom-right (P4) of the graph, in draw-target
// pixels before the draw target's offset.
#include <cstdint>

#include "core/handle_table.h"
#include "graphics/model/graph_data.h"

// Every piece mapped bilinearly into the quad and drawn by
// G_D3D_PutSurface3DQuad; while a blend graph is selected the corners,
// truncated, go to G_D3D_PutGraphByCorners. 0 when drawn or the target is
// unusable, -1 while Direct3D is off or for a piece that is gone.
int G_D3D_PutGraphByCornersF(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                             GraphData* graph, int32_t trans);
// The blend-graph path on whole coordinates: each piece a four-vertex strip
// drawn at once, placed by two affine maps (one per half of the quad). An
// upright rectangle is a stretched draw; without a blend graph the float
// routine draws. 0 also when the device draws untextured (nothing drawn).
int G_D3D_PutGraphByCorners(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4,
                            int32_t y4, GraphData* graph, int32_t trans);
// One piece onto four float corners (already moved by the offset): two
// batched triangles for a parallelogram, else an 8 x 8 grid drawn at once.
// The caller has begun the scene and selected the draw state. A handle that
// names no piece draws nothing.
void G_D3D_PutSurface3DQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                            HandleValue piece);
