#pragma once
// JPEG pictures through libjpeg, fed from a StreamSource. libjpeg's types and
// the source and error callbacks stay inside the reader.
#include "file/stream_source.h"
#include "graphics/image/pixel_format.h"

// Bytes the reader asks of the stream per refill.
constexpr int JpegInputBufferSize = 4096;

int DecodeJpegToGraphImage(StreamSource* src, GraphImage* image);
