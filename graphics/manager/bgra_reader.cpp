/*
 * Reads a raw BGRA picture into a GraphImage. It checks the 16-byte header, makes sure the rest of
 * the stream can hold the pixel block, and reads the block into memory from AllocImageBlock.
 * Word-sized channels are narrowed to their high byte, so the result always has one byte per
 * channel and a 32-bit format whose masks match the stored byte order. On any failure, every block
 * allocated so far is freed with TrackedFree and the image is left untouched.
 */
#include "graphics/manager/bgra_reader.h"

#include "core/bytes.h"
#include "core/tracked_memory.h"
#include "graphics/manager/image_reader_io.h"

int DecodeBgraToGraphImage(StreamSource* src, GraphImage* image) {
    uint8_t head[16];
    const int64_t fileSize = MeasureStreamRest(src);
    if (fileSize < 0 || ReadStreamExact(src, head, 16) != 0) return -1;
    if (head[0] != 'B' || head[1] != 'G' || head[2] != 'R' || head[3] != 'A') return -1;
    const uint32_t bits = ReadLE32(head + 4);
    // Only these two channel-layout words are accepted; the second one selects 16-bit channels
    // (wide becomes 2), the first one bytes.
    if (bits != 0x08080808u && bits != 0x10101010u) return -1;
    const int64_t width = static_cast<int32_t>(ReadLE32(head + 8));
    const int64_t height = static_cast<int32_t>(ReadLE32(head + 12));
    if (!IsImageSideUsable(width) || !IsImageSideUsable(height)) return -1;
    const int64_t size = ImageBlockSize(width * 4, height);
    // wide is the number of bytes per stored channel. size * wide is what must remain after the
    // header, so a 10x10 picture with word channels needs 400 * 2 = 800 bytes.
    const int64_t wide = bits == 0x10101010u ? 2 : 1;
    // Refuse a short pixel block before allocating for it.
    if (size < 0 || size * wide > fileSize - 16) return -1;
    uint8_t* out = AllocImageBlock(size);
    if (out == nullptr) return -1;
    if (wide == 1) {
        if (ReadStreamExact(src, out, size) != 0) {
            TrackedFree(out);
            return -1;
        }
    } else {
        uint8_t* row = AllocImageBlock(width * 8);
        if (row == nullptr) {
            TrackedFree(out);
            return -1;
        }
        for (int64_t y = 0; y < height; ++y) {
            if (ReadStreamExact(src, row, width * 8) != 0) {
                TrackedFree(row);
                TrackedFree(out);
                return -1;
            }
            // Keep the high byte of every little-endian word.
            uint8_t* dst = out + y * width * 4;
            // Words are little-endian, so the high byte sits at the odd offset: a channel stored
            // as AB 12 becomes 0x12.
            for (int64_t i = 0; i < width * 4; ++i) dst[i] = row[i * 2 + 1];
        }
        TrackedFree(row);
    }
    // Read as a little-endian 32-bit word, the bytes blue, green, red, alpha give exactly these
    // masks, so the block is used as read.
    FillBytes(&image->Format, 0, sizeof(image->Format));
    BuildPixelFormatFromMasks(&image->Format, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u);
    image->Width = static_cast<int32_t>(width);
    image->Height = static_cast<int32_t>(height);
    image->Pitch = static_cast<int32_t>(width * 4);
    image->Pixels = out;
    return 0;
}
