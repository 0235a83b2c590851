#pragma once
// The stretched software blit: a whole MEMIMG scaled (nearest source pixel,
// 16.16 fixed-point stepping) into rect = {x1, y1, x2, y2} of another of the
// same kind; x2 < x1 mirrors left to right, y2 < y1 top to bottom. Settings,
// key, alpha and blend graph as for BlitMemImg; a rectangle of the source's
// own size without mirroring is handed to BlitMemImg.
#include <cstdint>

#include "graphics/image/mem_img.h"
#include "platform/kernel/win_types.h"

void BlitMemImgStretched(MEMIMG* dst, const MEMIMG* src, const plat::RECT* rect, int32_t trans,
                         const MEMIMG* blendGraph);
