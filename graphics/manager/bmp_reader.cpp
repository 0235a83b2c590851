/*
 * Decodes Windows bitmaps into a GraphImage. ReadBmpHeader checks the header, fills BmpHeader with
 * the size, masks and palette, and leaves the stream at the pixel data. DecodeBmpToGraphImage then
 * sends each kind to one decoder. RLE and 4-bit pictures become one palette index per byte, 8-bit
 * and 24-bit pictures keep their stored pixels, and everything else is expanded to 24-bit BGR.
 * Every decoder writes rows top-down, using PictureRow to flip bottom-up files. Every decoder
 * checks the needed sizes against the rest of the stream before it allocates the output.
 */
#include "graphics/manager/bmp_reader.h"

#include "core/bytes.h"
#include "core/log.h"
#include "core/tracked_memory.h"
#include "graphics/manager/dib_rows.h"
#include "graphics/manager/image_reader_io.h"

namespace {

constexpr uint32_t BmpRGB = 0;
constexpr uint32_t BmpRLE8 = 1;
constexpr uint32_t BmpRLE4 = 2;
constexpr uint32_t BmpBitFields = 3;

struct BmpHeader {
    int32_t Width;
    int32_t Height;  // rows, positive
    int BottomUp;
    int BitCount;
    uint32_t Compression;
    uint32_t Masks[3];  // red, green, blue
    PaletteColorBGR0 Palette[256];
    int64_t OffBits;
    int64_t FileSize;
};

// These are the only info-header lengths read; head is sized for the 14-byte file header plus the
// longest, 124.
int IsKnownInfoSize(uint32_t size) {
    return size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

int IsUsableCombination(int bits, uint32_t compression) {
    switch (compression) {
    case BmpRGB:
        return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    case BmpRLE8:
        return bits == 8;
    case BmpRLE4:
        return bits == 4;
    case BmpBitFields:
        return bits == 16 || bits == 32;
    default:
        return 0;
    }
}

// Each colour mask must name some bits inside the pixel.
int AreMasksUsable(const uint32_t* masks, int bits) {
    // For 16 bits, inside is 0xFFFF, so a mask of 0x10000, or a mask of 0, rejects the file.
    const uint32_t inside = bits == 32 ? 0xFFFFFFFFu : ((1u << bits) - 1u);
    for (int i = 0; i < 3; ++i) {
        if (masks[i] == 0 || (masks[i] & ~inside) != 0) return 0;
    }
    return 1;
}

int ReadBmpHeader(StreamSource* src, BmpHeader* h) {
    uint8_t head[14 + 124];
    h->FileSize = MeasureStreamRest(src);
    // The first 18 bytes are the 14-byte file header and the info header's own 4-byte size, which
    // says how much more to read.
    if (h->FileSize < 0 || ReadStreamExact(src, head, 18) != 0) return -1;
    if (head[0] != 'B' || head[1] != 'M') return -1;
    h->OffBits = ReadLE32(head + 10);
    const uint32_t infoSize = ReadLE32(head + 14);
    // The rest of the info header lands directly after, so every field sits at a fixed offset from
    // info.
    if (!IsKnownInfoSize(infoSize) || ReadStreamExact(src, head + 18, infoSize - 4) != 0) return -1;
    const uint8_t* info = head + 14;
    const int64_t width = static_cast<int32_t>(ReadLE32(info + 4));
    int64_t height = static_cast<int32_t>(ReadLE32(info + 8));
    h->BitCount = ReadLE16(info + 14);
    h->Compression = ReadLE32(info + 16);
    const uint32_t colorsUsed = ReadLE32(info + 32);
    // A negative height marks a top-down file: -20 gives 20 rows with BottomUp 0, while 20 gives
    // BottomUp 1.
    h->BottomUp = height > 0;
    if (height < 0) height = -height;
    if (!IsImageSideUsable(width) || !IsImageSideUsable(height)) return -1;
    if (!IsUsableCombination(h->BitCount, h->Compression)) return -1;
    h->Width = static_cast<int32_t>(width);
    h->Height = static_cast<int32_t>(height);

    if (h->Compression == BmpBitFields) {
        uint8_t m[12];
        // Longer headers carry the three masks at offset 40; after a 40-byte header they follow it
        // in the stream.
        if (infoSize >= 52) {
            CopyBytes(m, info + 40, 12);
        } else if (ReadStreamExact(src, m, 12) != 0) {
            return -1;
        }
        for (int i = 0; i < 3; ++i) h->Masks[i] = ReadLE32(m + 4 * i);
    } else if (h->BitCount == 16) {
        h->Masks[0] = 0x7C00;
        h->Masks[1] = 0x3E0;
        h->Masks[2] = 0x1F;
    } else {
        h->Masks[0] = 0xFF0000;
        h->Masks[1] = 0xFF00;
        h->Masks[2] = 0xFF;
    }
    if ((h->BitCount == 16 || h->BitCount == 32) && !AreMasksUsable(h->Masks, h->BitCount)) return -1;

    FillBytes(h->Palette, 0, sizeof(h->Palette));
    if (h->BitCount <= 8) {
        // The palette follows the header, as long as biClrUsed says.
        int64_t count = int64_t{1} << h->BitCount;
        // biClrUsed only shortens the palette: 8 bits with biClrUsed 16 reads 64 bytes, and
        // entries 16 to 255 stay 0 from the FillBytes above.
        if (colorsUsed > 0 && colorsUsed < count) count = colorsUsed;
        uint8_t entries[256 * 4];
        // The palette starts right after the info header; bit-field masks never come first here,
        // since they are only used with 16 or 32 bits.
        if (SeekStreamTo(src, 14 + infoSize) != 0 || ReadStreamExact(src, entries, count * 4) != 0) return -1;
        for (int64_t i = 0; i < count; ++i) {
            h->Palette[i].Blue = entries[i * 4];
            h->Palette[i].Green = entries[i * 4 + 1];
            h->Palette[i].Red = entries[i * 4 + 2];
            h->Palette[i].Zero = 0;
        }
    }
    // The pixel offset is checked against the size measured before the header was read, and the
    // seek leaves each decoder at the first stored row.
    if (h->OffBits > h->FileSize || SeekStreamTo(src, h->OffBits) != 0) return -1;
    return 0;
}

// Maps a stored row to a picture row: with height 4 and bottomUp set, stored row 0 is picture row
// 3.
inline uint8_t* PictureRow(uint8_t* block, int32_t pitch, int32_t height, int bottomUp, int64_t storedRow) {
    const int64_t row = bottomUp ? height - 1 - storedRow : storedRow;
    return block + row * pitch;
}

void SetPaletteFormat(GraphImage* image, const BmpHeader* h) {
    SetupPalette8Format(&image->Format);
    CopyBytes(image->Format.Palette, h->Palette, sizeof(h->Palette));
}

int DecodeRunLengthBmp(StreamSource* src, const BmpHeader* h, GraphImage* image) {
    // Output rows are one byte per pixel, rounded up to 4 bytes (width 5 gives 8). The whole rest
    // of the file after OffBits is read as code.
    const int32_t pitch = (h->Width + 3) & ~3;
    const int64_t dataLength = h->FileSize - h->OffBits;
    if (dataLength > ImageReaderMaxBlock) return -1;
    const int64_t size = ImageBlockSize(pitch, h->Height);
    if (size < 0) return -1;
    uint8_t* data = dataLength > 0 ? AllocImageBlock(dataLength) : nullptr;
    // This block is zeroed, so pixels that no run-length code reaches are palette index 0.
    uint8_t* out = AllocImageBlockZeroed(size);
    if ((dataLength > 0 && data == nullptr) || out == nullptr ||
        (dataLength > 0 && ReadStreamExact(src, data, dataLength) != 0)) {
        TrackedFree(data);
        TrackedFree(out);
        return -1;
    }
    DecodeBmpRunLength(data, dataLength, h->Compression == BmpRLE4, out, pitch, h->Width, h->Height, h->BottomUp);
    TrackedFree(data);
    SetPaletteFormat(image, h);
    image->Pitch = pitch;
    image->Pixels = out;
    return 0;
}

// 8 and 24 bits: the stored rows are the picture's rows.
int DecodeDirectBmp(StreamSource* src, const BmpHeader* h, GraphImage* image) {
    // Stored rows are padded to 4 bytes: 24 bits at width 5 gives (120 + 31) / 32 * 4 = 16 bytes.
    const int64_t stride = ((static_cast<int64_t>(h->BitCount) * h->Width + 31) / 32) * 4;
    const int64_t size = ImageBlockSize(stride, h->Height);
    if (size < 0 || size > h->FileSize - h->OffBits) return -1;
    uint8_t* out = AllocImageBlock(size);
    if (out == nullptr) return -1;
    // Top-down rows already come in picture order at the same stride, so one read takes the whole
    // block.
    if (h->BottomUp) {
        for (int64_t s = 0; s < h->Height; ++s) {
            if (ReadStreamExact(src, PictureRow(out, static_cast<int32_t>(stride), h->Height, 1, s), stride) != 0) {
                TrackedFree(out);
                return -1;
            }
        }
    } else if (ReadStreamExact(src, out, size) != 0) {
        TrackedFree(out);
        return -1;
    }
    if (h->BitCount == 8) {
        SetPaletteFormat(image, h);
    } else {
        SetupRGB24Format(&image->Format);
    }
    image->Pitch = static_cast<int32_t>(stride);
    image->Pixels = out;
    return 0;
}

// 4 bits: one byte per pixel, high nibble first.
int DecodeFourBitBmp(StreamSource* src, const BmpHeader* h, GraphImage* image) {
    // Width 5 gives a stored stride of (20 + 31) / 32 * 4 = 4 bytes, and an output pitch of 8.
    const int64_t stride = ((4 * static_cast<int64_t>(h->Width) + 31) / 32) * 4;
    const int32_t pitch = (h->Width + 3) & ~3;
    const int64_t size = ImageBlockSize(pitch, h->Height);
    if (size < 0 || ImageBlockSize(stride, h->Height) > h->FileSize - h->OffBits) return -1;
    uint8_t* row = AllocImageBlock(stride);
    uint8_t* out = AllocImageBlockZeroed(size);
    if (row == nullptr || out == nullptr) {
        TrackedFree(row);
        TrackedFree(out);
        return -1;
    }
    for (int64_t s = 0; s < h->Height; ++s) {
        if (ReadStreamExact(src, row, stride) != 0) {
            TrackedFree(row);
            TrackedFree(out);
            return -1;
        }
        uint8_t* dst = PictureRow(out, pitch, h->Height, h->BottomUp, s);
        // Even x takes the high nibble: x = 3 reads the low nibble of row[1].
        for (int32_t x = 0; x < h->Width; ++x) dst[x] = (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
    }
    TrackedFree(row);
    SetPaletteFormat(image, h);
    image->Pitch = pitch;
    image->Pixels = out;
    return 0;
}

// Everything else becomes 24 bits; a fourth byte (alpha) is dropped.
int DecodeConvertedBmp(StreamSource* src, const BmpHeader* h, GraphImage* image) {
    const int64_t stride = ((static_cast<int64_t>(h->BitCount) * h->Width + 31) / 32) * 4;
    // 24-bit output rows are rounded up to 4 bytes: width 5 gives 15 bytes of pixels in a pitch of
    // 16.
    const int64_t pitch = (static_cast<int64_t>(h->Width) * 3 + 3) & ~int64_t{3};
    const int64_t size = ImageBlockSize(pitch, h->Height);
    if (size < 0 || ImageBlockSize(stride, h->Height) > h->FileSize - h->OffBits) return -1;
    DibRowFormat format;
    format.BitCount = h->BitCount;
    format.Palette = h->Palette;
    format.Red = DibChannelFromMask(h->Masks[0]);
    format.Green = DibChannelFromMask(h->Masks[1]);
    format.Blue = DibChannelFromMask(h->Masks[2]);
    uint8_t* row = AllocImageBlock(stride);
    if (row == nullptr) return -1;
    uint8_t* out = AllocImageBlock(size);
    if (out == nullptr) {
        TrackedFree(row);
        // After logging, the function returns whatever WriteLog returns, and row has already been
        // freed.
        return WriteLog("２４ビットカラー化したグラフィックを格納するメモリ領域の確保に失敗しました\n");
    }
    for (int64_t s = 0; s < h->Height; ++s) {
        if (ReadStreamExact(src, row, stride) != 0) {
            TrackedFree(row);
            TrackedFree(out);
            return -1;
        }
        uint8_t* dst = PictureRow(out, static_cast<int32_t>(pitch), h->Height, h->BottomUp, s);
        ExpandDibRowToBGR24(row, h->Width, &format, dst);
        // This block is not the zeroed kind, so each row's padding bytes are cleared here.
        for (int64_t pad = static_cast<int64_t>(h->Width) * 3; pad < pitch; ++pad) dst[pad] = 0;
    }
    TrackedFree(row);
    SetupRGB24Format(&image->Format);
    image->Pitch = static_cast<int32_t>(pitch);
    image->Pixels = out;
    return 0;
}

}  // namespace

void DecodeBmpRunLength(const uint8_t* data, int64_t length, int fourBit, uint8_t* out, int32_t pitch, int32_t width,
                        int32_t height, int bottomUp) {
    int64_t i = 0;
    int64_t stored = 0;
    int32_t x = 0;
    // Every code takes two bytes, so decoding stops when fewer than two are left or when all rows
    // are done.
    while (i + 1 < length && stored < height) {
        const uint8_t n = data[i];
        const uint8_t v = data[i + 1];
        i += 2;
        uint8_t* row = PictureRow(out, pitch, height, bottomUp, stored);
        if (n > 0) {
            // An encoded run repeats v, clipped at width. In 4-bit mode the nibbles alternate high
            // first, so n = 3 with v = 0x12 gives 1, 2, 1.
            const int32_t end = x + n < width ? x + n : width;
            for (int32_t k = 0; x < end; ++x, ++k) row[x] = fourBit ? ((k & 1) ? (v & 0x0F) : (v >> 4)) : v;
            continue;
        }
        if (v == 0) {  // end of line
            x = 0;
            ++stored;
        } else if (v == 1) {  // end of bitmap
            return;
        } else if (v == 2) {  // delta
            if (i + 1 >= length) return;
            // A delta moves right by data[i] (clipped at width) and down by data[i + 1] stored
            // rows. The rows it skips keep their values.
            x = x + data[i] < width ? x + data[i] : width;
            stored += data[i + 1];
            i += 2;
        } else {  // literal run of v pixels, padded to an even byte count
            // A literal of v pixels takes v bytes (or (v + 1) / 2 bytes in 4-bit mode). The step
            // then rounds up to even, so 8-bit v = 3 skips 4 bytes.
            const int64_t bytes = fourBit ? (v + 1) / 2 : v;
            for (int k = 0; k < v; ++k) {
                const int64_t at = i + (fourBit ? k / 2 : k);
                if (at >= length) return;
                if (x < width) row[x] = fourBit ? ((k & 1) ? (data[at] & 0x0F) : (data[at] >> 4)) : data[at];
                if (x < width) ++x;
            }
            i += (bytes + 1) & ~int64_t{1};
        }
    }
}

int DecodeBmpToGraphImage(StreamSource* src, GraphImage* image) {
    BmpHeader header;
    BmpHeader* h = &header;
    // Zeroing first means a failed decode leaves the image all zero. Width and Height are set only
    // on success.
    FillBytes(image, 0, sizeof(*image));
    int result = ReadBmpHeader(src, h);
    if (result == 0) {
        // RLE goes by compression alone. Uncompressed 8-bit and 24-bit pictures are kept as
        // stored, and 4-bit pictures become bytes. Uncompressed 1, 2, 16 and 32 bits and all
        // bit-field files are converted.
        if (h->Compression == BmpRLE8 || h->Compression == BmpRLE4) {
            result = DecodeRunLengthBmp(src, h, image);
        } else if (h->Compression == BmpRGB && (h->BitCount == 8 || h->BitCount == 24)) {
            result = DecodeDirectBmp(src, h, image);
        } else if (h->Compression == BmpRGB && h->BitCount == 4) {
            result = DecodeFourBitBmp(src, h, image);
        } else {
            result = DecodeConvertedBmp(src, h, image);
        }
    }
    if (result == 0) {
        image->Width = h->Width;
        image->Height = h->Height;
    }
    return result;
}
