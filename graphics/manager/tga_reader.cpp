/*
 * Decodes TGA types 1, 2, 9 and 10 from a stream into a GraphImage. It measures the stream, checks
 * for a TGA 2.0 footer and reads and validates the 18-byte header. Colour-mapped pictures read
 * their map, then raw or run-length indices, and expand each index to its map colour. True-colour
 * pictures read raw or run-length pixels directly. The rows are then reordered to top-first,
 * left-to-right. The pixel block passes to the image on success and is freed on every failure.
 */
#include "graphics/manager/tga_reader.h"

#include "core/bytes.h"
#include "core/tracked_memory.h"
#include "graphics/manager/image_reader_io.h"

namespace {

// Two 4-byte offsets, the 16-byte signature, a dot and a NUL, as in the TGA 2.0 footer.
constexpr int TgaFooterSize = 26;

struct TgaHeader {
    int IdLength;
    int MapType;
    int ImageType;
    int MapFirst;
    int MapLength;
    int MapEntryBits;
    int Width;
    int Height;
    int PixelBits;
    int Descriptor;
};

// 1 only when the signature sits at bytes 8 to 23 of the tail and the extension offset is 0. The
// stream position is left moved.
int HasTgaFooter(StreamSource* src, int64_t fileSize) {
    if (fileSize < 18 + TgaFooterSize) return 0;
    uint8_t foot[TgaFooterSize];
    if (SeekStreamTo(src, fileSize - TgaFooterSize) != 0 || ReadStreamExact(src, foot, TgaFooterSize) != 0) return 0;
    static const char kSignature[] = "TRUEVISION-XFILE";
    for (int i = 0; i < 16; ++i) {
        if (foot[8 + i] != static_cast<uint8_t>(kSignature[i])) return 0;
    }
    return ReadLE32(foot) == 0;
}

// Expands packets of count items of itemBytes each into out, until total
// items are written. Packets may cross rows; a packet that runs past the
// end is cut. -1 when the data ends first.
int ExpandTgaPackets(const uint8_t* data, int64_t length, int itemBytes, uint8_t* out, int64_t total) {
    int64_t i = 0;
    int64_t done = 0;
    while (done < total) {
        if (i >= length) return -1;
        const uint8_t head = data[i++];
        // The low seven bits hold the count less one, so 1 to 128 items.
        int64_t count = (head & 0x7F) + 1;
        if (count > total - done) count = total - done;
        // Run packet: with head 0x83 and 3-byte items, the next 3 bytes are written 4 times and i
        // advances by 3.
        if (head & 0x80) {
            if (i + itemBytes > length) return -1;
            for (int64_t k = 0; k < count; ++k) CopyBytes(out + (done + k) * itemBytes, data + i, itemBytes);
            i += itemBytes;
            // A cut packet still consumes its one value.
        } else {
            // A raw packet cut short still skips all its stored items, so the next header is read
            // from the right place.
            const int64_t stored = (head & 0x7F) + 1;
            if (i + count * itemBytes > length) return -1;
            CopyBytes(out + done * itemBytes, data + i, static_cast<size_t>(count * itemBytes));
            i += stored * itemBytes;
        }
        done += count;
    }
    return 0;
}

// Reads the packet data (to the end of the stream, less a footer) and
// expands it.
int ReadTgaPackets(StreamSource* src, int64_t dataEnd, int itemBytes, uint8_t* out, int64_t total) {
    const int32_t here = src->Functions.Tell(src->Data);
    const int64_t length = dataEnd - here;
    // The packed data is read whole into memory, so it is capped at ImageReaderMaxBlock.
    if (here < 0 || length <= 0 || length > ImageReaderMaxBlock) return -1;
    uint8_t* data = AllocImageBlock(length);
    if (data == nullptr) return -1;
    int result = ReadStreamExact(src, data, length);
    if (result == 0) result = ExpandTgaPackets(data, length, itemBytes, out, total);
    TrackedFree(data);
    return result;
}

void SetTgaFormat(PixelFormatDesc* fmt, int depth) {
    FillBytes(fmt, 0, sizeof(*fmt));
    if (depth == 16) {
        // Bit 15 (the attribute bit) lies outside every channel: no alpha.
        BuildPixelFormatFromMasks(fmt, 16, 0x7C00, 0x3E0, 0x1F, 0);
    } else if (depth == 24) {
        SetupRGB24Format(fmt);
    } else {
        BuildPixelFormatFromMasks(fmt, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u);
    }
}

// Stored order to top row first, left to right.
uint8_t* OrientTga(uint8_t* pixels, const TgaHeader* h, int pixelBytes) {
    // Descriptor bit 5 clear means the bottom row is stored first; bit 4 set means pixels run
    // right to left.
    const int bottomFirst = (h->Descriptor & 0x20) == 0;
    const int rightToLeft = (h->Descriptor & 0x10) != 0;
    // Already top-first and left-to-right: the block is returned without a copy.
    if (!bottomFirst && !rightToLeft) return pixels;
    const int64_t rowBytes = static_cast<int64_t>(h->Width) * pixelBytes;
    uint8_t* out = AllocImageBlock(rowBytes * h->Height);
    if (out == nullptr) {
        // The input is freed on failure as well, so callers only test for null.
        TrackedFree(pixels);
        return nullptr;
    }
    for (int64_t y = 0; y < h->Height; ++y) {
        const uint8_t* s = pixels + (bottomFirst ? h->Height - 1 - y : y) * rowBytes;
        uint8_t* d = out + y * rowBytes;
        if (!rightToLeft) {
            CopyBytes(d, s, static_cast<size_t>(rowBytes));
        } else {
            for (int64_t x = 0; x < h->Width; ++x)
                CopyBytes(d + x * pixelBytes, s + (h->Width - 1 - x) * pixelBytes, pixelBytes);
        }
    }
    TrackedFree(pixels);
    return out;
}

int ReadTgaHeader(StreamSource* src, TgaHeader* h) {
    uint8_t b[18];
    if (ReadStreamExact(src, b, 18) != 0) return -1;
    h->IdLength = b[0];
    h->MapType = b[1];
    h->ImageType = b[2];
    h->MapFirst = ReadLE16(b + 3);
    h->MapLength = ReadLE16(b + 5);
    h->MapEntryBits = b[7];
    h->Width = ReadLE16(b + 12);
    h->Height = ReadLE16(b + 14);
    h->PixelBits = b[16];
    h->Descriptor = b[17];
    const int mapped = h->ImageType == 1 || h->ImageType == 9;
    if (!mapped && h->ImageType != 2 && h->ImageType != 10) return -1;
    // Bytes 8 to 11 hold the origin, which must be zero.
    if (ReadLE16(b + 8) != 0 || ReadLE16(b + 10) != 0) return -1;
    if (h->Width <= 0 || h->Width > TgaMaxSide || h->Height <= 0 || h->Height > TgaMaxSide) return -1;
    const int depth = mapped ? h->MapEntryBits : h->PixelBits;
    if (depth != 16 && depth != 24 && depth != 32) return -1;
    // Colour-mapped pictures need their map, single-byte indices, and a map
    // that fits the 256 entries.
    if (mapped && (h->MapType != 1 || h->PixelBits != 8 || h->MapFirst + h->MapLength > 256)) return -1;
    return 0;
}

}  // namespace

int DecodeTgaToGraphImage(StreamSource* src, GraphImage* image) {
    const int64_t fileSize = MeasureStreamRest(src);
    if (fileSize < 18) return -1;
    const int footer = HasTgaFooter(src, fileSize);
    TgaHeader h;
    // The footer check moved the position, so the header is read from offset 0.
    if (SeekStreamTo(src, 0) != 0 || ReadTgaHeader(src, &h) != 0) return -1;
    const int mapped = h.ImageType == 1 || h.ImageType == 9;
    const int depth = mapped ? h.MapEntryBits : h.PixelBits;
    const int b = depth / 8;
    // A true-colour file may still carry a map; it is skipped, not used.
    const int64_t mapBytes = h.MapType == 1 ? static_cast<int64_t>(h.MapLength) * ((h.MapEntryBits + 7) / 8) : 0;
    const int64_t pixelCount = static_cast<int64_t>(h.Width) * h.Height;
    const int64_t size = pixelCount * b;
    const int64_t dataEnd = fileSize - (footer ? TgaFooterSize : 0);
    // Skips the image ID field that follows the header.
    if (SeekStreamTo(src, 18 + h.IdLength) != 0) return -1;

    uint8_t* pixels = nullptr;
    if (mapped) {
        // Entries outside the map stay zero. With MapFirst 16, MapLength 32 and 3-byte entries, 96
        // bytes land at offset 48.
        uint8_t palette[256 * 4] = {};
        if (ReadStreamExact(src, palette + h.MapFirst * b, static_cast<int64_t>(h.MapLength) * b) != 0) return -1;
        uint8_t* index = AllocImageBlock(pixelCount);
        pixels = AllocImageBlock(size);
        int result = index != nullptr && pixels != nullptr ? 0 : -1;
        if (result == 0) {
            if (h.ImageType == 1) {
                // A raw index block larger than the stream cannot be read, so it is refused before
                // the read.
                result = pixelCount <= fileSize ? ReadStreamExact(src, index, pixelCount) : -1;
            } else {
                result = ReadTgaPackets(src, dataEnd, 1, index, pixelCount);
            }
        }
        if (result == 0) {
            // Each index byte selects b bytes of the map.
            for (int64_t i = 0; i < pixelCount; ++i) CopyBytes(pixels + i * b, palette + index[i] * b, b);
        }
        TrackedFree(index);
        if (result != 0) {
            TrackedFree(pixels);
            return -1;
        }
    } else {
        if (mapBytes > 0 && SeekStreamTo(src, 18 + h.IdLength + mapBytes) != 0) return -1;
        // The same size check for raw pixels.
        if (h.ImageType == 2 && size > fileSize) return -1;
        pixels = AllocImageBlock(size);
        if (pixels == nullptr) return -1;
        const int result =
            h.ImageType == 2 ? ReadStreamExact(src, pixels, size) : ReadTgaPackets(src, dataEnd, b, pixels, pixelCount);
        if (result != 0) {
            TrackedFree(pixels);
            return -1;
        }
    }
    pixels = OrientTga(pixels, &h, b);
    if (pixels == nullptr) return -1;
    SetTgaFormat(&image->Format, depth);
    image->Width = h.Width;
    image->Height = h.Height;
    // Rows are packed with no padding.
    image->Pitch = h.Width * b;
    image->Pixels = pixels;
    return 0;
}
