#pragma once
// Small operations on decoded images: blank image, release, colour fill,
// left-right mirror and pixel read.
#include <cstdint>

#include "graphics/image/pixel_format.h"

// 24-bit R8G8B8, Pitch = width * 3 rounded up to 4, pixels not cleared
// (null when they cannot be allocated or the size is unusable). 0.
int CreateBlankGraphImage(int width, int height, GraphImage* image);
// Frees Pixels when set and zeroes the record. 0.
int ReleaseGraphImage(GraphImage* image);
// The same; a second name the loaders call, kept because it is part of the
// library's interface.
int ReleaseGraphImageAlt(GraphImage* image);
// Writes the colour value of (r, g, b, a) into every pixel of a 2-, 3- or
// 4-byte image; a 1-byte image is left alone. 0.
int FillGraphImageColor(GraphImage* image, int r, int g, int b, int a);
// Reverses every row in place. -1 for an empty image, else 0.
int MirrorGraphImage(GraphImage* image);
// The pixel at (x, y) as 0xAARRGGBB, each channel at the top of its byte;
// alpha only when the format has it. A 1-byte pixel gives its palette
// entry. 0 with no pixels or outside the image.
uint32_t ReadGraphImagePixel(const GraphImage* image, int x, int y);
