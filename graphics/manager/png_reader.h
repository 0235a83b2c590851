#pragma once
// PNG pictures through libpng, fed from a StreamSource. libpng's types and
// the stream callbacks stay inside the reader.
#include "file/stream_source.h"
#include "graphics/image/pixel_format.h"

int DecodePngToGraphImage(StreamSource* src, GraphImage* image);
