#pragma once
// The one copy of a rectangle between any two pixel formats.
#include <cstdint>

#include "graphics/image/pixel_format.h"
#include "platform/kernel/win_types.h"

// Copies srcRect (right and bottom exclusive) of the source into the
// destination at (destX, destY), converting each pixel. The alpha image, when
// given, is read at the source coordinates. The caller keeps both rectangles
// inside their images.
// Returns -1 for an empty rectangle, an unusable format or a direct-colour
// source into an indexed destination; the highest index copied when both
// images are indexed; 0 otherwise.
int ConvertColorImage(void* destPixels, int destPitch, const PixelFormatDesc* destFormat, const void* srcPixels,
                      int srcPitch, const PixelFormatDesc* srcFormat, const void* alphaPixels, int alphaPitch,
                      const PixelFormatDesc* alphaFormat, int destX, int destY, const plat::RECT* srcRect,
                      int mirrorFlag, int keyToAlphaFlag, uint32_t keyColor, int ditherMode, int zeroColorFlag,
                      int alphaFromRedFlag, int skipKeyFlag);

// Whether the multimedia-register form of the 565 to 555 copy is used (its
// result is the same either way): the processor's MMX flag of SystemState.
int GetConvertMMXUsable();
