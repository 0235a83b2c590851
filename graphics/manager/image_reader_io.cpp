/*
 * Wraps the Tell, Seek and Read functions of a StreamSource with range checks that keep every
 * offset and count within 32 bits. It also provides size checks that hold pixel blocks to
 * ImageReaderMaxBlock before anything is allocated, so a size taken from a file cannot overflow
 * the 32-bit allocator.
 */
#include "graphics/manager/image_reader_io.h"

#include "core/bytes.h"
#include "core/tracked_memory.h"

int64_t MeasureStreamRest(StreamSource* src) {
    const int32_t here = src->Functions.Tell(src->Data);
    if (here < 0) return -1;
    // The length is found by seeking to the end and reading the position there, then seeking back
    // to here.
    src->Functions.Seek(src->Data, 0, 2);
    const int32_t end = src->Functions.Tell(src->Data);
    src->Functions.Seek(src->Data, here, 0);
    // An end position before the start position means the stream cannot be measured.
    if (end < here) return -1;
    return static_cast<int64_t>(end) - here;
}

int ReadStreamExact(StreamSource* src, void* buffer, int64_t count) {
    // Read takes and returns 32-bit counts, so anything larger than int32 is refused before the
    // call.
    if (count < 0 || count > 0x7FFFFFFF) return -1;
    if (count == 0) return 0;
    // One-byte elements: the result then tells exactly how many bytes came.
    const int32_t got = src->Functions.Read(buffer, 1, static_cast<uint32_t>(count), src->Data);
    return got == count ? 0 : -1;
}

int SeekStreamTo(StreamSource* src, int64_t offset) {
    if (offset < 0 || offset > 0x7FFFFFFF) return -1;
    if (src->Functions.Seek(src->Data, static_cast<int32_t>(offset), 0) != 0) return -1;
    // Success needs the seek to report 0 and Tell to confirm that the stream landed on offset.
    return src->Functions.Tell(src->Data) == offset ? 0 : -1;
}

int IsImageSideUsable(int64_t side) {
    return side > 0 && side <= ImageReaderMaxSide;
}

int64_t ImageBlockSize(int64_t rowBytes, int64_t rows) {
    if (rowBytes <= 0 || rows <= 0) return -1;
    // The check divides instead of multiplying, so it cannot overflow. Example: 65536 bytes per
    // row by 32768 rows fails, because 0x7FFFFFFF / 32768 = 65535.
    if (rowBytes > ImageReaderMaxBlock / rows) return -1;
    return rowBytes * rows;
}

uint8_t* AllocImageBlock(int64_t size) {
    // The same bound makes the cast to int32 lossless.
    if (size <= 0 || size > ImageReaderMaxBlock) return nullptr;
    return static_cast<uint8_t*>(TrackedAlloc(static_cast<int32_t>(size), "", 0));
}

uint8_t* AllocImageBlockZeroed(int64_t size) {
    if (size <= 0 || size > ImageReaderMaxBlock) return nullptr;
    return static_cast<uint8_t*>(TrackedAllocZeroed(static_cast<int32_t>(size), "", 0));
}
