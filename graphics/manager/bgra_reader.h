#pragma once
// The library's raw "BGRA" pictures: a 16-byte header, then blue, green,
// red and alpha per pixel as bytes or as 16-bit words.
#include "file/stream_source.h"
#include "graphics/image/pixel_format.h"

int DecodeBgraToGraphImage(StreamSource* src, GraphImage* image);
