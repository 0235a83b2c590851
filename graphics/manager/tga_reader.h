#pragma once
// Truevision TGA pictures: true colour and colour-mapped, plain or
// run-length coded, 16, 24 or 32 bits.
#include <cstdint>

#include "file/stream_source.h"
#include "graphics/image/pixel_format.h"

// Sides of 4096 or more are refused.
constexpr int32_t TgaMaxSide = 4095;

int DecodeTgaToGraphImage(StreamSource* src, GraphImage* image);
