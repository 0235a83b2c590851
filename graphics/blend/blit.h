#pragma once
// The software blit: a whole MEMIMG drawn unscaled into another of the same
// kind, clipped to DrawState.DrawArea, under the blend mode, parameter and
// brightness of DrawState, with the source's colour key or alpha channel
// (trans non-zero) and an optional blend graph (a MemImgChannel8 image at
// least the source's size). Unsupported combinations draw nothing.
#include <cstdint>

#include "graphics/image/mem_img.h"

void BlitMemImg(MEMIMG* dst, const MEMIMG* src, int32_t x, int32_t y, int32_t trans, const MEMIMG* blendGraph);
