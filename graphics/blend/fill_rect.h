#pragma once
// Rectangle fill of a MEMIMG with one colour (a pixel value of the image's own
// format) under the blend mode, parameter and brightness of DrawState,
// clipped to DrawState.DrawArea. Images with a palette or an alpha channel
// and kinds other than the two colour kinds are left alone.
#include <cstdint>

#include "graphics/image/mem_img.h"
#include "platform/kernel/win_types.h"

// rect null fills {0, 0, Width, Height}; its corners may come in either order.
void FillMemImgRect(MEMIMG* image, const plat::RECT* rect, uint32_t colour);
// FillMemImgRect on {x1, y1, x2, y2}.
void FillMemImgBox(MEMIMG* image, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour);
