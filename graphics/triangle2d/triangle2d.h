#pragma once
// The software 2D triangle: affine-textured or flat-filled triangles with
// integer vertices drawn into a MEMIMG under the draw state's blend mode,
// parameter, brightness and draw area.
#include <cstdint>

#include "graphics/image/mem_img.h"

struct MemImgVertex2D {
    int32_t x;  // destination column
    int32_t y;  // destination row
    int32_t u;  // texture column in texels
    int32_t v;  // texture row in texels
};

// Vertex coordinates (texture coordinates included) outside this range do not
// fit the 14.18 fixed point; such triangles are refused.
constexpr int32_t Triangle2DCoordMin = -8192;
constexpr int32_t Triangle2DCoordMax = 8191;

// tex null: flat fill with colour (in the destination's pixel format).
// blendGraph: one byte per pixel, at least as large as the texture, or null.
// Draws nothing for refused input; reports nothing.
void DrawMemImgTriangle(MEMIMG* dst, const MEMIMG* tex, const MemImgVertex2D v[3], int32_t trans,
                        const MEMIMG* blendGraph, uint32_t colour);

// The set-up of one triangle, as the span loops use it. Edge positions are
// 14.18 values kept in 64 bits so that wide triangles cannot overflow.
struct Triangle2DEdge {
    int64_t StartX;
    int64_t StartY;
    int64_t Step;
    int32_t Rows;
};
struct Triangle2DSide {
    Triangle2DEdge Seg[2];
    int32_t Cur;  // 0 while a first of two segments is walked, 1 on the last
};
struct Triangle2DSetup {
    Triangle2DSide Left, Right;
    uint32_t DuDx, DuDy, DvDx, DvDy;                   // 14.18 per pixel, wrapping
    int32_t XL, YL;                                    // integer position of the reference vertex
    uint32_t UL, VL;                                   // its texture coordinates, 14.18
    int32_t AreaLeft, AreaTop, AreaRight, AreaBottom;  // draw area inside the destination
};

// Runs the vertex set-up: 0 when there is something to walk, -1 when the
// triangle is refused (degenerate, out of range). Clip area given by caller.
int SetupTriangle2D(const MemImgVertex2D v[3], int32_t areaLeft, int32_t areaTop, int32_t areaRight, int32_t areaBottom,
                    Triangle2DSetup* setup);

// One drawn span: row, first column, pixel count and the texture coordinates
// at its first pixel.
struct Triangle2DSpan {
    int32_t Row;
    int32_t X;
    int32_t Count;
    uint32_t U;
    uint32_t V;
};
// Walks the rows of a set-up triangle and hands each span that would be drawn
// to the callback (the same walk the span loops use).
using Triangle2DSpanCallback = void (*)(const Triangle2DSpan& span, void* user);
void WalkTriangle2DSpans(const Triangle2DSetup& setup, Triangle2DSpanCallback callback, void* user);
