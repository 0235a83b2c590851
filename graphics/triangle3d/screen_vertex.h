#pragma once
// The pre-transformed vertex shared by the software 3D triangle and the
// Direct3D back end (same bytes as the device's XYZRHW | DIFFUSE | TEX1).
#include <cstdint>

#pragma pack(push, 1)
struct ScreenVertex {
    float x;             // screen column in pixels
    float y;             // screen row in pixels, growing downwards
    float z;             // depth: 0.0 nearest, 1.0 farthest
    float rhw;           // reciprocal of the homogeneous w
    uint8_t diffuse[4];  // blue, green, red, alpha
    float u;             // texture column as a fraction of the width
    float v;             // texture row as a fraction of the height
};
#pragma pack(pop)
static_assert(sizeof(ScreenVertex) == 28, "ScreenVertex is 28 packed bytes");
