#pragma once
// The image reader chain: every picture the library loads is decoded by the
// first reader that recognises its bytes.
#include <cstdint>

#include "file/stream_source.h"
#include "graphics/image/pixel_format.h"

// 0 with image filled (format, size, pitch, tracked Pixels with the top row
// first, owned by the caller), non-zero when the data is not its format or
// does not decode. After a failure the image must not be used.
using ImageReader = int (*)(StreamSource* src, GraphImage* image);

constexpr int UserImageReaderSlots = 10;
// Tried before the built-in table. Nothing in the library adds one.
extern ImageReader UserImageReaders[UserImageReaderSlots];
extern int32_t UserImageReaderCount;
// BMP, JPEG, PNG, BGRA, TGA, DDS, then null.
extern const ImageReader ImageReaderTable[];

// Rewinds the stream before every reader. 0 when one decoded the image,
// -1 when none did.
int RunImageReaders(StreamSource* src, GraphImage* image);
