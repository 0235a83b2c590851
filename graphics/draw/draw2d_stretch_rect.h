#pragma once
// Where a stretched draw lands and which source pixels it reads, so that the
// bridge locks no more than the draw needs.
#include <cstdint>

#include "platform/kernel/win_types.h"

// dst: the sorted destination rectangle (left <= right, top <= bottom);
// srcWidth, srcHeight: the source size; area: the draw area. On success
// clipped = dst clipped to the area and src = the source rectangle that maps
// onto it (mirrored when asked), kept inside (0, 0, srcWidth, srcHeight) with
// one spare pixel around it for the blit's own stepping. -1 when the
// destination or the source is empty, the steps do not fit, or nothing of the
// destination lies in the area.
int ComputeStretchSourceRect(const plat::RECT* dst, int32_t srcWidth, int32_t srcHeight, int32_t mirrorX,
                             int32_t mirrorY, const plat::RECT* area, plat::RECT* clipped, plat::RECT* src);
