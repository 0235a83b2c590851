#pragma once
// Rectangle helpers shared by every graphics floor.
#include <cstdint>

#include "platform/kernel/win_types.h"

// Clamps rect into clip (an inverted rect first collapses to its left/top).
int ClipRectByRect(plat::RECT* rect, const plat::RECT* clip);
// Swaps inverted edges.
int NormalizeRect(plat::RECT* rect);
int GetRectSize(const plat::RECT* rect, int32_t* width, int32_t* height);
