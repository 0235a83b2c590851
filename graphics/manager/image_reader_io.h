#pragma once
// Byte access and size checks shared by the image readers. Every size that
// comes from a file goes through these before anything is allocated.
#include <cstdint>

#include "file/stream_source.h"

// Longest side any reader accepts. Surface data keeps sizes in 16 bits and
// blocks come from a 32-bit allocator; this keeps both far away.
constexpr int32_t ImageReaderMaxSide = 16384;
// Largest pixel block a reader allocates.
constexpr int64_t ImageReaderMaxBlock = 0x7FFFFFFF;

// Bytes from the current position to the end; the position is kept.
// -1 when the stream cannot report it.
int64_t MeasureStreamRest(StreamSource* src);
// Reads exactly count bytes; 0, or -1 when fewer arrive.
int ReadStreamExact(StreamSource* src, void* buffer, int64_t count);
int SeekStreamTo(StreamSource* src, int64_t offset);

// 1 when 0 < side <= ImageReaderMaxSide.
int IsImageSideUsable(int64_t side);
// rows * rowBytes when it is positive and fits ImageReaderMaxBlock, else -1.
int64_t ImageBlockSize(int64_t rowBytes, int64_t rows);
// A tracked block of size bytes (from ImageBlockSize); null on failure.
uint8_t* AllocImageBlock(int64_t size);
uint8_t* AllocImageBlockZeroed(int64_t size);

inline uint16_t ReadLE16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t ReadLE32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
