#pragma once
// The vertex work of the draw front ends: caller vertices turned into screen
// vertices under the draw state's brightness and blend parameter, lists,
// strips and fans expanded into triangle lists, and the quad of a thick line.
#include <cstdint>

#include "graphics/triangle3d/screen_vertex.h"

#pragma pack(push, 1)
struct PrimitiveVertex {
    float x, y;  // screen pixels
    float u, v;  // texture coordinates
    uint8_t b, g, r, a;
};
#pragma pack(pop)
static_assert(sizeof(PrimitiveVertex) == 20, "PrimitiveVertex is 20 packed bytes");

enum PrimitiveKind : int32_t {
    PrimitiveTriangleList = 4,
    PrimitiveTriangleStrip = 5,
    PrimitiveTriangleFan = 6,
};

// Triangles a primitive of `count` vertices makes, or -1 for a bad kind or count.
int32_t CountPrimitiveTriangles(int32_t kind, int32_t count);

// Writes 3 * CountPrimitiveTriangles vertex indices into `indices`; returns the
// triangle count, or -1 (nothing written).
int32_t ExpandPrimitiveIndices(int32_t kind, int32_t count, int32_t* indices);

// out[i] = in[i] as a pre-transformed vertex: z 0, rhw 1, each colour byte
// through BlendMulTable (blue, green, red in the rows of `bright`'s bytes,
// alpha in the row of blendParam when blendMode is not 0, else row 255), and
// (offsetX, offsetY) added to the position.
void BuildScreenVertices(const PrimitiveVertex* in, int32_t count, ScreenVertex* out, uint32_t bright,
                         int32_t blendMode, int32_t blendParam, int32_t offsetX, int32_t offsetY);

// The strip of four vertices covering a line `thickness` pixels wide (below 1
// counts as 1): (x1 + n), (x2 + n), (x1 - n), (x2 - n), n the half-thickness
// normal. Colour in r, g, b with alpha 255, u = v = 0. -1 when both end points
// are equal (a line without direction has no quad), else 0.
int BuildLineQuad(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t r, int32_t g, int32_t b, int32_t thickness,
                  PrimitiveVertex out[4]);
