#pragma once
// PNG pictures through libpng, fed from a StreamSource.
#include <png.h>

#include <cstdint>

#include "file/stream_source.h"
#include "graphics/image/pixel_format.h"

// libpng's I/O pointer: the stream and the absolute offset of its end.
struct PngStreamIo {
    StreamSource* Stream;
    int64_t Size;
};

// Measures the stream and installs ReadPngSourceStream. 0.
int SetupPngSourceStream(png_structp png, PngStreamIo* io, StreamSource* src);
// libpng read callback; a request past the end raises "Read Error".
void ReadPngSourceStream(png_structp png, png_bytep buffer, png_size_t length);

int DecodePngToGraphImage(StreamSource* src, GraphImage* image);
