#include "graphics/manager/png_reader.h"

#include <png.h>

#include <csetjmp>
#include <cstdint>

#include "core/bytes.h"
#include "core/log.h"
#include "core/tracked_memory.h"
#include "graphics/manager/image_reader_io.h"

namespace {

// libpng's I/O pointer: the stream and the absolute offset of its end.
struct PngStreamIo {
    StreamSource* Stream;
    int64_t Size;
};

void ReadPngSourceStream(png_structp png, png_bytep buffer, png_size_t length);

// Measures the stream and installs ReadPngSourceStream. 0.
int SetupPngSourceStream(png_structp png, PngStreamIo* io, StreamSource* src) {
    io->Stream = src;
    const int64_t rest = MeasureStreamRest(src);
    const int32_t here = src->Functions.Tell(src->Data);
    io->Size = rest < 0 || here < 0 ? 0 : here + rest;
    png_set_read_fn(png, io, ReadPngSourceStream);
    return 0;
}

// libpng read callback; a request past the end raises "Read Error".
void ReadPngSourceStream(png_structp png, png_bytep buffer, png_size_t length) {
    PngStreamIo* io = static_cast<PngStreamIo*>(png_get_io_ptr(png));
    StreamSource* src = io->Stream;
    const int64_t here = src->Functions.Tell(src->Data);
    if (here < 0 || static_cast<uint64_t>(length) > static_cast<uint64_t>(io->Size - here))
        png_error(png, "Read Error");
    if (ReadStreamExact(src, buffer, static_cast<int64_t>(length)) != 0) png_error(png, "Read Error");
}

// libpng's errors and warnings go to the library's log, never to the console.
[[noreturn]] void LogPngError(png_structp png, png_const_charp message) {
    WriteLogFormat("libpng error: %s", message != nullptr ? message : "");
    png_longjmp(png, 1);
}

void LogPngWarning(png_structp, png_const_charp message) {
    WriteLogFormat("libpng warning: %s", message != nullptr ? message : "");
}

// Whether the stream starts with the PNG signature; the position is kept.
// Every reader of the chain is offered every picture, and data that is not a
// PNG at all is declined without a word.
bool StartsWithPngSignature(StreamSource* src) {
    const int32_t here = src->Functions.Tell(src->Data);
    if (here < 0) return false;
    png_byte signature[8];
    const bool png =
        ReadStreamExact(src, signature, sizeof signature) == 0 && png_sig_cmp(signature, 0, sizeof signature) == 0;
    return SeekStreamTo(src, here) == 0 && png;
}

// The output format from the colour type, whether expansion was asked for
// and the bytes per pixel after the transformations.
void ChoosePngFormat(png_structp png, png_infop info, int colorType, int expanded, png_size_t rowBytes,
                     png_uint_32 width, PixelFormatDesc* fmt) {
    FillBytes(fmt, 0, sizeof(*fmt));
    const int channels = png_get_channels(png, info);
    if (colorType == PNG_COLOR_TYPE_PALETTE && !expanded) {
        SetupPalette8Format(fmt);
        png_colorp palette = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &palette, &count) != 0 && palette != nullptr) {
            if (count > 256) count = 256;
            for (int j = 0; j < count; ++j) {
                fmt->Palette[j].Blue = palette[j].blue;
                fmt->Palette[j].Green = palette[j].green;
                fmt->Palette[j].Red = palette[j].red;
                fmt->Palette[j].Zero = 0;
            }
        }
    } else if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        if (rowBytes / 2 < width) {
            SetupGrayPalette8Format(fmt);
        } else {
            // Grey and alpha bytes: the grey byte feeds all three channels;
            // the alpha byte lies outside them, so the picture is opaque.
            fmt->ColorBitDepth = 16;
            fmt->PixelByte = 2;
            fmt->RW = fmt->GW = fmt->BW = 8;
            fmt->RM = fmt->GM = fmt->BM = 0xFF;
            fmt->NM = 0xFF00;
            fmt->NL = 8;
            fmt->NW = 8;
        }
    } else if (channels == 4) {
        SetupRGB24Format(fmt);
        fmt->ColorBitDepth = 32;
        fmt->PixelByte = 4;
        fmt->AW = 8;
        fmt->AL = 24;
        fmt->AM = 0xFF000000u;
    } else {
        SetupRGB24Format(fmt);
    }
}

}  // namespace

int DecodePngToGraphImage(StreamSource* src, GraphImage* image) {
    if (!StartsWithPngSignature(src)) return -1;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, LogPngError, LogPngWarning);
    if (png == nullptr) return -1;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return -1;
    }
    PngStreamIo io;
    // Blocks that must be freed when libpng jumps back.
    uint8_t* volatile pixels = nullptr;
    png_bytep* volatile rows = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        TrackedFree(rows);
        TrackedFree(pixels);
        png_destroy_read_struct(&png, &info, nullptr);
        return -1;
    }
    SetupPngSourceStream(png, &io, src);
    // A forged chunk length must not make libpng allocate gigabytes: the
    // ancillary chunks we meet (text, palettes, profiles) are small.
    png_set_user_limits(png, ImageReaderMaxSide, ImageReaderMaxSide);
    png_set_chunk_malloc_max(png, 8 * 1024 * 1024);
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    // Let mutated files past their checksums so the decoder behind them is reached.
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
    png_set_sig_bytes(png, 0);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    if (!IsImageSideUsable(width) || !IsImageSideUsable(height)) png_error(png, "Image too large");

    png_set_strip_16(png);
    png_set_packing(png);
    png_set_packswap(png);
    int expanded = 0;
    if ((colorType == PNG_COLOR_TYPE_GRAY && bitDepth <= 8) || png_get_valid(png, info, PNG_INFO_tRNS) != 0) {
        png_set_expand(png);
        expanded = 1;
    }
    png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const png_size_t rowBytes = png_get_rowbytes(png, info);
    const int64_t blockSize = ImageBlockSize(static_cast<int64_t>(rowBytes), height);
    if (blockSize < 0) png_error(png, "Image too large");
    rows = static_cast<png_bytep*>(TrackedAlloc(static_cast<int32_t>(sizeof(png_bytep) * height), "", 0));
    pixels = AllocImageBlock(blockSize);
    if (rows == nullptr || pixels == nullptr) png_error(png, "Out of memory");
    for (png_uint_32 i = 0; i < height; ++i) rows[i] = pixels + static_cast<size_t>(i) * rowBytes;
    png_read_image(png, rows);
    png_read_end(png, nullptr);

    ChoosePngFormat(png, info, colorType, expanded, rowBytes, width, &image->Format);
    image->Width = static_cast<int32_t>(width);
    image->Height = static_cast<int32_t>(height);
    image->Pitch = static_cast<int32_t>(rowBytes);
    image->Pixels = pixels;
    TrackedFree(rows);
    png_destroy_read_struct(&png, &info, nullptr);
    return 0;
}
