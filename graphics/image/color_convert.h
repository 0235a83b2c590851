#pragma once
// The one copy of a rectangle between any two pixel formats.
#include <cstdint>

#include "graphics/image/pixel_format.h"
#include "platform/kernel/win_types.h"

// One rectangle copy between two pixel formats. The images come first, the
// options after SrcRect are all off by default; a call names only what it
// uses:
//     ConvertColorImage({.DestPixels = d, .DestPitch = dp, .DestFormat = &df, .SrcPixels = s, .SrcPitch = sp,
//                        .SrcFormat = &sf, .SrcRect = &r, .KeyColor = key, .SkipKeyFlag = 1});
struct ColorConvertRequest {
    void* DestPixels = nullptr;
    int DestPitch = 0;
    const PixelFormatDesc* DestFormat = nullptr;
    const void* SrcPixels = nullptr;
    int SrcPitch = 0;
    const PixelFormatDesc* SrcFormat = nullptr;
    // Optional alpha image, read at the source coordinates.
    const void* AlphaPixels = nullptr;
    int AlphaPitch = 0;
    const PixelFormatDesc* AlphaFormat = nullptr;
    int DestX = 0, DestY = 0;
    const plat::RECT* SrcRect = nullptr;  // right and bottom exclusive
    int MirrorFlag = 0;                   // 1: each row is written right to left
    int KeyToAlphaFlag = 0;  // 1: in a destination with alpha, pixels of KeyColor get alpha 0, all others full alpha
    uint32_t KeyColor = 0;
    int DitherMode = 0;        // 0 none, 1 ordered 4 x 4, 2 carried error, on channels that lose bits
    int ZeroColorFlag = 0;     // 1: red, green and blue of the result are 0
    int AlphaFromRedFlag = 0;  // 1: the result's alpha is the source's red channel
    int SkipKeyFlag = 0;       // 1: destination pixels stay where the source pixel equals KeyColor
};

// Copies SrcRect of the source into the destination at (DestX, DestY),
// converting each pixel. The caller keeps both rectangles inside their
// images. Returns -1 for an empty rectangle, an unusable format or a
// direct-colour source into an indexed destination; the highest index copied
// when both images are indexed; 0 otherwise.
int ConvertColorImage(const ColorConvertRequest& request);

// Whether the multimedia-register form of the 565 to 555 copy is used (its
// result is the same either way): the processor's MMX flag of SystemState.
int GetConvertMMXUsable();
