#pragma once
// Choice of the 3D span loop, once per triangle.
#include <cstddef>

#include "graphics/triangle3d/span3d_pipeline.h"

namespace tri {

// Flat loops (no vertex colours): mode after the parameter rules; index =
// blend graph << 3 | brightness << 2 | alpha channel << 1 | trans.
Loop3D SelectFlatLoop3D(bool is32, bool palette, int mode, size_t index);
// Loops with vertex colours: index = blend graph << 3 | alpha channel << 1 | trans.
Loop3D SelectGouraudLoop3D(bool is32, bool palette, int mode, size_t index);

}  // namespace tri
