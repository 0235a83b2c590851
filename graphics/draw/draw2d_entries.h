#pragma once
// The 2D back end's draws: a graphic's piece at a point, stretched into a
// rectangle, as one triangle or onto four corners, and lists of
// pre-transformed triangles. Each draws with the software engines straight
// into the software screens, or on DirectDraw surfaces through the bridge
// (one BltFast when the draw needs no blending).
#include <cstdint>

#include "graphics/model/graph_data.h"
#include "graphics/triangle2d/triangle2d.h"
#include "graphics/triangle3d/screen_vertex.h"

// 0 (also when nothing is visible), or -1.
int DrawSurface2D(int32_t x, int32_t y, HandleValue piece, int32_t trans);
// intFlag 1: x and y are integers; otherwise they hold float bit patterns.
int PutGraph2D(int32_t x, int32_t y, GraphData* graph, int32_t trans, int32_t intFlag);
// (x1, y1)-(x2, y2) unsorted: right-to-left mirrors horizontally, bottom-to-top
// vertically. piece -1: the graphic's first piece at the graphic's size.
int PutStretchedGraph2D(int32_t x1, int32_t y1, int32_t x2, int32_t y2, GraphData* graph, int32_t trans,
                        int32_t intFlag, HandleValue piece);
// graph null: the triangle is filled with colour (a pixel value of the target).
int PutTriangleGraph2D(const MemImgVertex2D v[3], GraphData* graph, int32_t trans, uint32_t colour);
// Corners top-left, top-right, bottom-left, bottom-right of the picture.
int PutGraphByCorners2D(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4,
                        GraphData* graph, int32_t trans);
int PutGraphByCornersF2D(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                         GraphData* graph, int32_t trans);
// count triangles of three vertices each; graph null draws untextured.
// plainFlag 1: no depth writes, no vertex colours; useDepth 1: the target's
// depth image takes part.
int DrawPolygonList2D(const ScreenVertex* tris, int32_t count, GraphData* graph, int32_t trans, int32_t plainFlag,
                      int32_t useDepth);
