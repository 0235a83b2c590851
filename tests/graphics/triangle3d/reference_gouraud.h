#pragma once
// Reference for the vertex-colour kernels, from the per-mode formula table in
// 64-bit arithmetic. Factors are used unclamped; a result outside its channel
// keeps the channel's low bits.
#include <cstdint>

#include "tests/graphics/triangle2d/reference_kernel.h"

// in: Is32, Mode, Source (0 RGB, 1 palette), AlphaTexture, Trans, Graph,
// GraphWeight, Texel/Alpha/Index/Entry/Key as for RefFlatPixel. Param and
// Bright are ignored. k: blue, green, red factors; v: the alpha factor.
uint32_t RefGouraudPixel(const RefPixelInput& in, uint32_t dst, const int64_t k[3], int64_t v);
