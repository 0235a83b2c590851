#pragma once
// Lists of triangles whose screen vertices the caller built (colours with
// brightness and blend alpha, z and rhw), untextured or textured by a graph's
// first piece, drawn at once outside the batch.
#include <cstdint>

#include "graphics/model/graph_data.h"
#include "graphics/triangle3d/screen_vertex.h"

// count triangles of three vertices each; graph null: untextured. The last
// two arguments are those of the 2D twin and are not used here. 0 (also
// while the target is unusable, nothing drawn), or -1 while Direct3D is off,
// for a graph whose first piece is gone or a count out of range.
int G_D3D_DrawPolygonList(const ScreenVertex* vertices, int32_t count, GraphData* graph, int32_t trans,
                          int32_t plainFlag = 0, int32_t useDepth = 0);
