#pragma once
// The blend parameter as every software drawing routine reads it.
#include <cstdint>

#include "graphics/blend/blend_tables.h"

// A BlendParam clamped to 0..255.
inline int32_t ClampBlendParam(int32_t raw) {
    return raw < 0 ? 0 : (raw > 255 ? 255 : raw);
}

// BlendAlpha at 255 draws as BlendNone; BlendAlpha, BlendAdd and
// BlendSubtract at 0 draw nothing (false).
inline bool ApplyBlendParamRules(int32_t* mode, int32_t param) {
    if (*mode == BlendAlpha && param == 255) *mode = BlendNone;
    return !((*mode == BlendAlpha || *mode == BlendAdd || *mode == BlendSubtract) && param == 0);
}
