#pragma once
// The software 3D triangle: perspective-textured triangles with an optional
// 16-bit depth image, flat or shaded by the vertex colours, drawn into a
// MEMIMG under the draw state's blend settings.
#include <cstdint>

#include "graphics/image/mem_img.h"
#include "graphics/triangle3d/screen_vertex.h"

// Draws one triangle. zbuf: MemImgDepth16 of the destination's size, or null
// (no depth test). tex null: an all-white 8 x 8 texture. zClip 1 clips
// against the depth range first and draws the pieces with zWriteClipped,
// vertex colours and depth clipping. Refused input draws nothing.
void DrawMemImgTriangle3D(MEMIMG* dst, MEMIMG* zbuf, const MEMIMG* tex, const ScreenVertex tri[3], int32_t trans,
                          const MEMIMG* blendGraph, int32_t zWrite, int32_t zWriteClipped, int32_t gouraud,
                          int32_t zClip);

// One row of the span table: first column and pixel count (0: nothing).
struct SpanRow3D {
    int32_t X;
    int32_t Count;
};
constexpr int SpanTable3DRows = 4096;
// Rows of the triangle being drawn; a taller triangle is walked in several
// passes of at most this many rows.
extern SpanRow3D SpanTable3D[SpanTable3DRows];

// The interpolated quantities and their fixed-point scales: Rhw, U = u * rhw
// and V = v * rhw at 2^26, Z at 2^24, the diffuse R, G, B, A at 2^14.
enum Quantity3D : int { QRhw = 0, QU, QV, QZ, QR, QG, QB, QA, QuantityCount3D };

// What the set-up hands to the span loops. Values wrap in 32 bits.
struct TriangleSetup3D {
    int32_t RowCount;  // entries of SpanTable3D filled in this pass
    int32_t FirstRow;  // destination row of entry 0
    uint32_t StepX[QuantityCount3D];
    uint32_t StepY[QuantityCount3D];
    uint32_t RowValue[QuantityCount3D];  // value at column 0 of the current row (pixel centre)
    uint8_t* DstRow;
    int32_t DstPitch;
    uint8_t* DepthRow;  // null without a depth image
    int32_t DepthPitch;
    const uint8_t* TexPixels;
    int32_t TexPitch;
    int32_t TexWidth, TexHeight;
    const uint8_t* TexPalette;
    uint32_t TexKey;
    const uint8_t* GraphPixels;  // null without a blend graph
    int32_t GraphPitch;
    const int32_t* ParamMulRow;
    const int32_t* ParamDiffRow;
    const int32_t* BrightMulRowR;
    const int32_t* BrightMulRowG;
    const int32_t* BrightMulRowB;
};

// The edge walk between passes.
struct EdgeWalk3D {
    int64_t Y;       // row centre, 14.18
    int64_t End;     // 14.18; rows run while End > Y
    int64_t Pos[2];  // left, right position, 14.18
    int64_t Step[2];
    int32_t Pending[2];  // a second segment waits
    int64_t SwitchY[2];
    double NextStartX[2], NextStartY[2], NextSlope[2];
    int32_t AreaLeft, AreaRight;
    int32_t NextRow;
};

// Sorting, rejection, gradients, edges, row values and pointers of one
// triangle with its (non-null) texture. 0 when there is something to walk,
// -1 when it is rejected. No draw-state blend settings are read here except
// the table rows.
int SetupTriangle3D(MEMIMG* dst, MEMIMG* zbuf, const MEMIMG* tex, const MEMIMG* blendGraph, const ScreenVertex tri[3],
                    TriangleSetup3D* setup, EdgeWalk3D* walk);
// Fills SpanTable3D with the next rows (at most SpanTable3DRows) and sets
// FirstRow and RowCount; returns RowCount, 0 when the walk is done.
int NextSpanChunk3D(EdgeWalk3D* walk, TriangleSetup3D* setup);

// The stored depth of an interpolated Z (2^24 per unit): Z >> 8, kept in
// 0..0xFFFF so that depths at or beyond 1.0 stay farthest and those below 0
// nearest instead of wrapping round.
inline uint32_t DepthValue3D(uint32_t z) {
    const int32_t v = static_cast<int32_t>(z) >> 8;
    return v < 0 ? 0u : (v > 0xFFFF ? 0xFFFFu : static_cast<uint32_t>(v));
}
