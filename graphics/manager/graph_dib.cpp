// Decoded images as device-independent bitmaps and DIB sections.
#include "graphics/manager/graph_dib.h"

#include "core/bytes.h"
#include "core/log.h"
#include "core/tracked_memory.h"
#include "graphics/image/color_convert.h"
#include "graphics/manager/graph_load.h"
#include "graphics/manager/image_reader_io.h"
#include "graphics/model/graph_data.h"
#include "platform/user/user.h"

namespace {

// The header of a new section with a full colour table behind it.
struct DibHeaderBlock {
    // The fixed-size header of the section being built. Its height is always stored negative, so
    // the section is top-down.
    plat::BITMAPINFOHEADER Header;
    // The full 256-entry colour table for an 8-bit section, or the red, green and blue masks in
    // the first three entries for a BI_BITFIELDS section. Entries that are not set stay 0 because
    // the block is zero-initialised.
    uint32_t Table[256];
};
// The header and table take 40 + 1024 = 1064 bytes. The check holds that within
// BitmapInfoBlockSize (1068), the size of the info blocks this file fills and reads.
static_assert(sizeof(DibHeaderBlock) <= BitmapInfoBlockSize, "a loaded header fits the block");

// Copies each row's first copyBytes bytes into a new zeroed block whose rows are rowBytes apart,
// so the padding past copyBytes stays zero. Gives null when the size is unusable or the allocation
// fails. Otherwise the caller owns the block and frees it with TrackedFree.
uint8_t* RowCopyBlock(const GraphImage* image, int32_t rowBytes, int32_t copyBytes) {
    const int64_t size = ImageBlockSize(rowBytes, image->Height);
    if (size <= 0) return nullptr;
    uint8_t* block = AllocImageBlockZeroed(size);
    if (block == nullptr) return nullptr;
    const auto* src = static_cast<const uint8_t*>(image->Pixels);
    for (int32_t y = 0; y < image->Height; ++y) {
        CopyBytes(block + static_cast<int64_t>(y) * rowBytes, src + static_cast<int64_t>(y) * image->Pitch,
                  static_cast<size_t>(copyBytes));
    }
    return block;
}

// True only for 24 bits with red in the high byte and blue in the low byte. That is the order a
// 24-bit BI_RGB DIB keeps in memory (blue first), so such pixels need no conversion.
bool IsR8G8B8(const PixelFormatDesc& f) {
    return f.ColorBitDepth == 24 && f.RM == 0xFF0000u && f.GM == 0x00FF00u && f.BM == 0x0000FFu;
}

// Shared by the two section makers; keep8 lets an 8-bit picture stay 8-bit
// when no format is asked for, logs selects the loader's log lines.
plat::HBITMAP BuildDibSection(const plat::BITMAPINFO* source, const void* bits, int32_t mirror, PixelFormatDesc* format,
                              bool keep8, bool logs) {
    if (source == nullptr || bits == nullptr) return nullptr;
    const plat::BITMAPINFOHEADER& sh = source->bmiHeader;
    // Width must be 1 to ImageReaderMaxSide. The height may be negative (top-down) but not zero,
    // and its magnitude obeys the same limit.
    if (sh.biWidth <= 0 || sh.biWidth > ImageReaderMaxSide || sh.biHeight == 0 || sh.biHeight < -ImageReaderMaxSide ||
        sh.biHeight > ImageReaderMaxSide) {
        return nullptr;
    }
    const int32_t width = sh.biWidth;
    const int32_t height = sh.biHeight < 0 ? -sh.biHeight : sh.biHeight;
    const int32_t sourceBits = sh.biBitCount;

    // A memory DC is needed only to select the new section into, so GDI can copy the source bits
    // into it.
    plat::HDC dc = plat::CreateCompatibleDC(nullptr);
    if (dc == nullptr) return nullptr;

    DibHeaderBlock info{};
    info.Header.biSize = sizeof(plat::BITMAPINFOHEADER);
    info.Header.biWidth = width;
    info.Header.biHeight = -height;
    info.Header.biPlanes = 1;
    // Depth 0 with no format; the three branches below pick the section's layout from it.
    const int32_t depth = format != nullptr ? format->ColorBitDepth : 0;
    // A format of 8 bits or less has no colour table to go with it; such a
    // caller gets 24 bits and is told so through the format.
    const bool noFormat =
        format == nullptr || (depth != 16 && depth != 24 && depth != 32) ||
        (depth == 16 && (GraphCreateSettings.TransferConvertOption != 0 || GraphSystemState.DibAs24Bit != 0));
    if (noFormat) {
        // This copies 1024 bytes from right behind the source header whatever biClrUsed says, so
        // the source block must extend that far.
        if (keep8 && sourceBits == 8) {
            info.Header.biBitCount = 8;
            info.Header.biCompression = plat::BI_RGB;
            CopyBytes(info.Table, reinterpret_cast<const uint8_t*>(source) + sizeof(plat::BITMAPINFOHEADER),
                      sizeof info.Table);
        } else {
            info.Header.biBitCount = 24;
            info.Header.biCompression = plat::BI_RGB;
            // A format that asked for 8 bits or less, or a 16-bit one ruled out by the settings,
            // is rewritten to R8G8B8 to match the section.
            if (format != nullptr) SetupRGB24Format(format);
        }
    } else if (depth == 16 || (depth > 24 && sourceBits != 24)) {
        info.Header.biBitCount = static_cast<plat::WORD>(depth);
        info.Header.biCompression = plat::BI_BITFIELDS;
        info.Table[0] = format->RM;
        info.Table[1] = format->GM;
        info.Table[2] = format->BM;
    } else {
        info.Header.biCompression = plat::BI_RGB;
        // Reached by 24-bit requests and by 32-bit requests with a 24-bit source. The latter get a
        // 24-bit section instead, and their format is rewritten to R8G8B8 to say so.
        info.Header.biBitCount = static_cast<plat::WORD>(depth == 32 ? 24 : depth);
        if (depth == 32) SetupRGB24Format(format);
    }

    void* sectionBits = nullptr;
    plat::HBITMAP section = plat::CreateDIBSection(dc, reinterpret_cast<const plat::BITMAPINFO*>(&info),
                                                   plat::DIB_RGB_COLORS, &sectionBits, nullptr, 0);
    // Each failure path releases exactly what was made so far: the DC here, and both the section
    // and the DC below.
    if (section == nullptr) {
        if (logs) WriteLog("ＤＩＢの作成に失敗しました3\n");
        plat::DeleteDC(dc);
        return nullptr;
    }
    if (sectionBits == nullptr) {
        if (logs) WriteLog("ＤＩＢの作成に失敗しました2\n");
        plat::DeleteObject(section);
        plat::DeleteDC(dc);
        return nullptr;
    }
    // The section must be selected into the DC for the copies to land in it. The previous object
    // is put back before the DC is deleted, so the section is not left selected in it.
    plat::HGDIOBJ previous = plat::SelectObject(dc, section);
    if (mirror == 1) {
        // Reading from the last column with a negative source width makes each row come out right
        // to left. With width 4, source columns 3, 2, 1, 0 land in 0 to 3.
        plat::StretchDIBits(dc, 0, 0, width, height, width - 1, 0, -width, height, bits, source, plat::DIB_RGB_COLORS,
                            plat::SRCCOPY);
    } else {
        // An unscaled copy of all rows; the source header tells GDI how to read the bits and
        // convert them to the section's format.
        plat::SetDIBitsToDevice(dc, 0, 0, static_cast<plat::DWORD>(width), static_cast<plat::DWORD>(height), 0, 0, 0,
                                static_cast<plat::UINT>(height), bits, source, plat::DIB_RGB_COLORS);
    }
    plat::SelectObject(dc, previous);
    plat::DeleteDC(dc);
    return section;
}

}  // namespace

int ConvertGraphImageToBmp(const GraphImage* image, plat::BITMAPINFO* info, void** bits, int32_t forceCopy,
                           int32_t force24) {
    const PixelFormatDesc& f = image->Format;
    // Rejects an image whose pitch cannot hold one row: width 10 at 3 bytes per pixel needs a
    // pitch of at least 30.
    if (image->Pixels == nullptr || !IsImageSideUsable(image->Width) || !IsImageSideUsable(image->Height) ||
        f.PixelByte < 1 || f.PixelByte > 4 || image->Pitch < static_cast<int64_t>(image->Width) * f.PixelByte) {
        return -1;
    }
    plat::BITMAPINFOHEADER& h = info->bmiHeader;
    // The whole header is cleared first, so fields not set below, such as biSizeImage and
    // biClrUsed, are 0.
    FillBytes(&h, 0, sizeof h);
    h.biSize = sizeof(plat::BITMAPINFOHEADER);
    h.biWidth = image->Width;
    h.biHeight = -image->Height;
    h.biPlanes = 1;
    h.biCompression = plat::BI_RGB;

    if (f.ColorBitDepth == 8 && force24 == 0) {
        h.biBitCount = 8;
        // The palette goes into the 1024 bytes behind the header, which is why info must span
        // BitmapInfoBlockSize.
        auto* table = reinterpret_cast<plat::RGBQUAD*>(reinterpret_cast<uint8_t*>(info) + sizeof h);
        for (int i = 0; i < 256; ++i) {
            table[i].rgbBlue = f.Palette[i].Blue;
            table[i].rgbGreen = f.Palette[i].Green;
            table[i].rgbRed = f.Palette[i].Red;
            table[i].rgbReserved = 0;
        }
        // DIB rows are padded to a multiple of 4 bytes: width 10 gives 12. The image's own pixels
        // serve only when its pitch equals that exactly.
        const int32_t row = (image->Width + 3) & ~3;
        if (forceCopy == 1 || row != image->Pitch) {
            uint8_t* block = RowCopyBlock(image, row, image->Width);
            if (block == nullptr) return -1;
            *bits = block;
            return 1;
        }
        *bits = image->Pixels;
        return 0;
    }

    h.biBitCount = 24;
    // Width 10 gives 30 bytes, rounded up to 32. The sum is formed in 64 bits, so a wide image
    // cannot overflow before the rounding.
    const int32_t row = static_cast<int32_t>((static_cast<int64_t>(image->Width) * 3 + 3) & ~int64_t{3});
    // Any layout other than R8G8B8, and any forced copy, is colour-converted into a fresh zeroed
    // 24-bit block.
    if (!IsR8G8B8(f) || forceCopy == 1) {
        const int64_t size = ImageBlockSize(row, image->Height);
        uint8_t* block = size > 0 ? AllocImageBlockZeroed(size) : nullptr;
        if (block == nullptr) return -1;
        PixelFormatDesc rgb24{};
        SetupRGB24Format(&rgb24);
        const plat::RECT all{0, 0, image->Width, image->Height};
        if (ConvertColorImage({.DestPixels = block,
                               .DestPitch = row,
                               .DestFormat = &rgb24,
                               .SrcPixels = image->Pixels,
                               .SrcPitch = image->Pitch,
                               .SrcFormat = &f,
                               .SrcRect = &all}) < 0) {
            TrackedFree(block);
            return -1;
        }
        *bits = block;
        return 1;
    }
    // Already R8G8B8 but with a pitch that is not the DIB row size: the rows are copied unchanged
    // into a padded block.
    if (image->Pitch != row) {
        uint8_t* block = RowCopyBlock(image, row, image->Width * 3);
        if (block == nullptr) return -1;
        *bits = block;
        return 1;
    }
    *bits = image->Pixels;
    return 0;
}

plat::HBITMAP CreateBitmapFromBmpData(const plat::BITMAPINFO* info, const void* bits, int32_t mirror,
                                      PixelFormatDesc* format) {
    // With keep8 off, an 8-bit source becomes 24-bit when no usable format is given, and failures
    // are not logged.
    return BuildDibSection(info, bits, mirror, format, false, false);
}

plat::HBITMAP CreateDIBGraph(const char* name, const void* memData, int32_t memSize, int32_t fromMemory, int32_t mirror,
                             PixelFormatDesc* format) {
    plat::BITMAPINFO* loadedInfo = nullptr;
    void* loadedBits = nullptr;
    // Any nonzero result from the loader counts as failure and gives null without building a
    // section.
    if (LoadImageToGraphImageEx(name, memData, memSize, fromMemory, 1, 0, nullptr, &loadedInfo, &loadedBits) != 0) {
        return nullptr;
    }
    plat::HBITMAP section = BuildDibSection(loadedInfo, loadedBits, mirror, format, true, true);
    // The section holds its own pixels, so both loaded blocks are freed whether or not it was
    // made.
    TrackedFree(loadedBits);
    TrackedFree(loadedInfo);
    return section;
}

plat::HBITMAP CreateDIBGraphFromFile(const char* name, int32_t mirror, PixelFormatDesc* format) {
    return CreateDIBGraph(name, nullptr, 0, 0, mirror, format);
}
