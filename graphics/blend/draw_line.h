#pragma once
// A one-pixel line in a MEMIMG from (x1, y1), drawn, to (x2, y2), not drawn,
// under the blend mode, parameter and brightness of DrawState, clipped to
// DrawState.DrawArea. Palette images and kinds other than the two colour kinds
// are left alone; in a 565 image with alpha only the colour word is written.
#include <cstdint>

#include "graphics/image/mem_img.h"

void DrawMemImgLine(MEMIMG* image, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour);
