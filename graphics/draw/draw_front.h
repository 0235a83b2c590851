#pragma once
// The drawing operations callers use: graphics at a point, stretched, on four
// corners, mirrored or in part; vertex primitives and lines; clearing the
// target, capturing it into a graphic and filling a graphic. Each checks its
// arguments against the draw state, brackets the draw (inactive-window wait,
// mask, software front screen) and hands it to the Direct3D back end or the
// 2D back end.
#include <cstdint>

#include "graphics/draw/draw_front_vertices.h"
#include "graphics/model/graph_data.h"
#include "graphics/triangle3d/screen_vertex.h"
#include "platform/ddraw/ddraw.h"

// The Direct3D back end's draws. It installs its entries when it exists;
// until then each is absent (AbsentDirect3DDraws): a draw that needs it fails
// with -1, clears do nothing.
struct Direct3DDrawEntries {
    int (*PutGraph)(int32_t x, int32_t y, GraphData* graph, int32_t trans, int32_t intFlag);
    int (*PutStretchedGraph)(int32_t x1, int32_t y1, int32_t x2, int32_t y2, GraphData* graph, int32_t trans,
                             int32_t intFlag);
    int (*PutGraphByCornersF)(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                              GraphData* graph, int32_t trans);
    int (*DrawPolygonList)(const ScreenVertex* tris, int32_t count, GraphData* graph, int32_t trans, int32_t plainFlag,
                           int32_t useDepth);
    int (*DrawLineSegment)(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour);
    int (*FillRectangle)(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour);
    int (*ClearTargetScreen)();
    int (*GetDrawScreenGraph)(int32_t x1, int32_t y1, int32_t x2, int32_t y2, GraphData* graph, int32_t option);
    int (*FillGraphSurface3Ds)(GraphData* graph, int32_t r, int32_t g, int32_t b, int32_t a);
    int (*PutString)(int32_t x, int32_t y, const char* string, uint32_t colour, int32_t font, uint32_t edgeColour,
                     int32_t vertical);
    // Masking on or off: the device draws into the mask's work surface or
    // back into the draw target.
    int (*SetMaskRenderTarget)(int32_t maskOn, plat::IDirectDrawSurface7* maskWorkSurface);
};
extern const Direct3DDrawEntries AbsentDirect3DDraws;
extern Direct3DDrawEntries Direct3DDraws;

// graph -5 in DrawVertexPrimitive: no texture.
constexpr int32_t PrimitiveNoGraph = -5;

int PutGraphImpl(int32_t x, int32_t y, int32_t graph, int32_t trans);
int PutStretchedGraph(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t graph, int32_t trans);
// Corners in the order top-left, top-right, bottom-right, bottom-left.
int PutGraphByCorners(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, int32_t graph,
                      int32_t trans);
int PutMirroredGraph(int32_t x, int32_t y, int32_t graph, int32_t trans);
int PutGraphPart(int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t width, int32_t height, int32_t graph,
                 int32_t trans, int32_t mirror);
int PutScaledGraphPart(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t srcX, int32_t srcY, int32_t srcWidth,
                       int32_t srcHeight, int32_t graph, int32_t trans);
// kind: PrimitiveTriangleList, PrimitiveTriangleStrip or PrimitiveTriangleFan.
int DrawVertexPrimitive(const PrimitiveVertex* vertices, int32_t count, int32_t kind, int32_t graph, int32_t trans);
int DrawLineAsQuad(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour, int32_t thickness);
int PutLineImpl(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour, int32_t thickness);
int ClearTargetScreenImpl();
int GetDrawScreenGraphImpl(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t graph, int32_t option);
int FillGraph(int32_t graph, int32_t r, int32_t g, int32_t b, int32_t a);

// Fills the draw entries of the core's and the screen's tables.
int InstallDrawFrontEntries();
