#pragma once
// The spans a 2D triangle draws, worked out afresh from the vertex rules:
// pixel-centre fixed point, the two index orders, the texture gradients from
// whole-pixel differences, the edge segments of the three cases and the row
// walk. It shares no code with the engine's own set-up or walk, so the engine
// can be checked against it pixel by pixel.
#include <cstdint>
#include <vector>

#include "graphics/triangle2d/triangle2d.h"

struct RefArea2D {
    int32_t Left, Top, Right, Bottom;  // right and bottom exclusive
};

struct RefSpan2D {
    int32_t Row;
    int32_t First;  // first drawn column, already clipped to the area
    int32_t Count;  // drawn pixels
    uint32_t U, V;  // texture coordinates (14.18) at the first drawn pixel
};

struct RefTriangle2D {
    bool Drawn = false;    // false: refused (range, determinant, empty edge)
    bool General = false;  // three different rows: the two-segment case
    uint32_t DuDx = 0, DvDx = 0;
    std::vector<RefSpan2D> Spans;
};

RefTriangle2D RefWalkTriangle2D(const MemImgVertex2D v[3], const RefArea2D& area);
