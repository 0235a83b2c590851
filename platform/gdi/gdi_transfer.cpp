// Pixel transfers between DCs and from and to DIB bits: BitBlt,
// StretchDIBits, SetDIBitsToDevice and GetDIBits, converting between formats.
#include <cstring>

#include "platform/ddraw/display.h"
#include "platform/gdi/gdi_internal.h"

namespace plat {

using namespace gdi_detail;

namespace gdi_detail {

Source SourceFromTarget(const DcTarget& t) {
    Source s = {};
    s.topRow = t.view.pixels;
    s.rowStep = t.view.pitch;
    s.width = t.view.width;
    s.height = t.view.height;
    s.bitCount = t.layout.bitCount;
    s.rMask = t.layout.rMask;
    s.gMask = t.layout.gMask;
    s.bMask = t.layout.bMask;
    s.palette = t.layout.palette;
    return s;
}

uint32_t ReadSourceRgb(const Source& s, int32_t x, int32_t y) {
    const uint8_t* row = s.topRow + static_cast<intptr_t>(y) * s.rowStep;
    uint32_t value = 0;
    switch (s.bitCount) {
    case 1: value = (row[x >> 3] >> (7 - (x & 7))) & 1u; break;
    case 4: value = (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xFu; break;
    case 8: value = row[x]; break;
    case 16: value = static_cast<uint32_t>(row[2 * x]) | (static_cast<uint32_t>(row[2 * x + 1]) << 8); break;
    case 24:
        value = static_cast<uint32_t>(row[3 * x]) | (static_cast<uint32_t>(row[3 * x + 1]) << 8) |
                (static_cast<uint32_t>(row[3 * x + 2]) << 16);
        break;
    default: memcpy(&value, row + 4 * x, 4); break;
    }
    if (s.bitCount <= 8) {
        if (s.palette != nullptr) return s.palette[value] & 0xFFFFFFu;
        return (value << 16) | (value << 8) | value;
    }
    return PixelToRgb(PixelLayout{s.bitCount, s.rMask, s.gMask, s.bMask, nullptr}, value);
}

void TransferRect(const DcTarget& dst, int32_t dx, int32_t dy, int32_t dw, int32_t dh, const Source& src, int32_t sx,
                  int32_t sy, int32_t sw, int32_t sh) {
    if (dw <= 0 || dh <= 0 || sw == 0 || sh == 0) return;
    int32_t aw = sw < 0 ? -sw : sw, ah = sh < 0 ? -sh : sh;
    int32_t x0 = dx < 0 ? 0 : dx, y0 = dy < 0 ? 0 : dy;
    int64_t xEnd = static_cast<int64_t>(dx) + dw, yEnd = static_cast<int64_t>(dy) + dh;
    int32_t x1 = xEnd > dst.view.width ? dst.view.width : static_cast<int32_t>(xEnd);
    int32_t y1 = yEnd > dst.view.height ? dst.view.height : static_cast<int32_t>(yEnd);
    bool raw = src.bitCount == dst.layout.bitCount && src.bitCount > 8 && src.rMask == dst.layout.rMask &&
               src.gMask == dst.layout.gMask && src.bMask == dst.layout.bMask;
    for (int32_t y = y0; y < y1; ++y) {
        int32_t k = static_cast<int32_t>(((2 * (static_cast<int64_t>(y) - dy) + 1) * ah) / (2 * static_cast<int64_t>(dh)));
        int64_t syy = sh > 0 ? static_cast<int64_t>(sy) + k : static_cast<int64_t>(sy) - k;
        if (syy < 0 || syy >= src.height) continue;
        for (int32_t x = x0; x < x1; ++x) {
            int32_t kx =
                static_cast<int32_t>(((2 * (static_cast<int64_t>(x) - dx) + 1) * aw) / (2 * static_cast<int64_t>(dw)));
            int64_t sxx = sw > 0 ? static_cast<int64_t>(sx) + kx : static_cast<int64_t>(sx) - kx;
            if (sxx < 0 || sxx >= src.width) continue;
            uint32_t value;
            if (raw) {
                const uint8_t* p = src.topRow + static_cast<intptr_t>(syy) * src.rowStep + sxx * (src.bitCount / 8);
                value = 0;
                for (int32_t i = 0; i < src.bitCount / 8; ++i) value |= static_cast<uint32_t>(p[i]) << (8 * i);
            } else {
                value = RgbToPixel(dst.layout, ReadSourceRgb(src, static_cast<int32_t>(sxx), static_cast<int32_t>(syy)));
            }
            WritePixel(dst.view, x, y, value);
        }
    }
}

}  // namespace gdi_detail

namespace {

// Reads a DIB description: false for what this GDI cannot read (RLE, odd
// depths, zero or huge sizes).
bool DibSource(const void* bits, const BITMAPINFO* info, Source* out, uint32_t* palette) {
    if (bits == nullptr || info == nullptr) return false;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biWidth > 32768 || h.biHeight == 0 ||
        h.biHeight < -32768 || h.biHeight > 32768)
        return false;
    int32_t bitCount = h.biBitCount;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        return false;
    bool fields = h.biCompression == BI_BITFIELDS;
    if (h.biCompression != BI_RGB && !(fields && (bitCount == 16 || bitCount == 32))) return false;
    Source s = {};
    s.width = h.biWidth;
    s.height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    s.bitCount = bitCount;
    intptr_t stride = ((static_cast<intptr_t>(h.biWidth) * bitCount + 31) / 32) * 4;
    const auto* base = static_cast<const uint8_t*>(bits);
    if (h.biHeight < 0) {
        s.topRow = base;
        s.rowStep = stride;
    } else {
        s.topRow = base + (s.height - 1) * stride;
        s.rowStep = -stride;
    }
    const auto* table = reinterpret_cast<const uint8_t*>(info) + h.biSize;
    if (fields) {
        memcpy(&s.rMask, table, 4);
        memcpy(&s.gMask, table + 4, 4);
        memcpy(&s.bMask, table + 8, 4);
    } else if (bitCount == 16) {
        s.rMask = 0x7C00, s.gMask = 0x03E0, s.bMask = 0x001F;
    } else if (bitCount >= 24) {
        s.rMask = 0xFF0000, s.gMask = 0x00FF00, s.bMask = 0x0000FF;
    } else {
        uint32_t entries = 1u << bitCount;
        if (h.biClrUsed != 0 && h.biClrUsed < entries) entries = h.biClrUsed;
        memset(palette, 0, 256 * sizeof(uint32_t));
        for (uint32_t i = 0; i < entries; ++i) {
            const uint8_t* q = table + 4 * i;
            palette[i] = (static_cast<uint32_t>(q[2]) << 16) | (static_cast<uint32_t>(q[1]) << 8) | q[0];
        }
        s.palette = palette;
    }
    *out = s;
    return true;
}

void AfterWrite(const DcTarget& t) {
    if (t.onScreen) NotifyPresented();
}

}  // namespace

BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop) {
    if (rop != SRCCOPY || width < 0 || height < 0 || width > 32768 || height > 32768) return FALSE;
    const int kFar = 1 << 24;  // coordinates beyond any picture
    if (x < -kFar || x > kFar || y < -kFar || y > kFar || srcX < -kFar || srcX > kFar || srcY < -kFar || srcY > kFar)
        return FALSE;
    DcTarget d, s;
    if (!ResolveDc(dst, &d) || !ResolveDc(src, &s)) return FALSE;
    if (width == 0 || height == 0) return TRUE;
    Source from = SourceFromTarget(s);
    if (d.view.pixels == s.view.pixels && d.view.pitch == s.view.pitch && d.layout.bitCount == s.layout.bitCount) {
        // Within one picture: go through the same-format copy, which reads
        // overlapping sources first.
        PixelRect dr = {x, y, x + width, y + height}, sr = {srcX, srcY, srcX + width, srcY + height};
        if (!RectInsideView(s.view, sr)) return FALSE;
        CopyPixelRect(d.view, dr, s.view, sr, PixelRect{0, 0, d.view.width, d.view.height});
    } else {
        TransferRect(d, x, y, width, height, from, srcX, srcY, width, height);
    }
    AfterWrite(d);
    return TRUE;
}

int StretchDIBits(HDC dc, int x, int y, int width, int height, int srcX, int srcY, int srcWidth, int srcHeight,
                  const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
    if (rop != SRCCOPY || usage != DIB_RGB_COLORS || width <= 0 || height <= 0 || srcWidth == 0 || srcHeight <= 0)
        return 0;
    if (width > 32768 || height > 32768 || srcWidth < -32768 || srcWidth > 32768 || srcHeight > 32768) return 0;
    DcTarget d;
    Source s;
    uint32_t palette[256];
    if (!ResolveDc(dc, &d) || !DibSource(bits, info, &s, palette)) return 0;
    // The source y counts rows from the bottom of the picture.
    int64_t top = static_cast<int64_t>(s.height) - srcY - srcHeight;
    if (top < -32768 || top > 65536) return 0;
    TransferRect(d, x, y, width, height, s, srcX, static_cast<int32_t>(top), srcWidth, srcHeight);
    AfterWrite(d);
    return srcHeight;
}

int SetDIBitsToDevice(HDC dc, int x, int y, DWORD width, DWORD height, int srcX, int srcY, UINT startScan, UINT lines,
                      const void* bits, const BITMAPINFO* info, UINT usage) {
    if (usage != DIB_RGB_COLORS || width > 32768 || height > 32768 || lines == 0) return 0;
    DcTarget d;
    Source s;
    uint32_t palette[256];
    if (!ResolveDc(dc, &d) || !DibSource(bits, info, &s, palette)) return 0;
    if (info->bmiHeader.biHeight > 0) {
        // Bottom-up bits may hold a band of scan lines: startScan counts from
        // the bottom row, and the block holds `lines` of them.
        if (startScan >= static_cast<UINT>(s.height)) return 0;
        UINT band = lines < static_cast<UINT>(s.height) - startScan ? lines : static_cast<UINT>(s.height) - startScan;
        intptr_t stride = -s.rowStep;
        s.topRow = static_cast<const uint8_t*>(bits) + static_cast<intptr_t>(band - 1) * stride;
        // Band rows are scan lines startScan .. startScan+band-1; as a picture
        // they sit at rows height-startScan-band .. height-startScan-1.
        int64_t bandTop = static_cast<int64_t>(s.height) - startScan - band;
        int64_t top = static_cast<int64_t>(s.height) - srcY - static_cast<int64_t>(height);
        if (top - bandTop < -65536 || top - bandTop > 65536) return 0;
        Source b = s;
        b.height = static_cast<int32_t>(band);
        TransferRect(d, x, y, static_cast<int32_t>(width), static_cast<int32_t>(height), b, srcX,
                     static_cast<int32_t>(top - bandTop), static_cast<int32_t>(width), static_cast<int32_t>(height));
        AfterWrite(d);
        return static_cast<int>(band);
    }
    if (startScan != 0) return 0;
    if (lines < static_cast<UINT>(s.height)) s.height = static_cast<int32_t>(lines);
    int64_t top = static_cast<int64_t>(-info->bmiHeader.biHeight) - srcY - static_cast<int64_t>(height);
    if (top < -65536 || top > 65536) return 0;
    TransferRect(d, x, y, static_cast<int32_t>(width), static_cast<int32_t>(height), s, srcX, static_cast<int32_t>(top),
                 static_cast<int32_t>(width), static_cast<int32_t>(height));
    AfterWrite(d);
    return s.height;
}

int GetDIBits(HDC dc, HBITMAP bitmap, UINT startScan, UINT lines, void* bits, BITMAPINFO* info, UINT usage) {
    BitmapRec* b = FindBitmap(bitmap);
    if (b == nullptr || info == nullptr || usage != DIB_RGB_COLORS) return 0;
    BITMAPINFOHEADER& h = info->bmiHeader;
    if (bits == nullptr) {
        h.biWidth = b->width;
        h.biHeight = b->height;
        h.biPlanes = 1;
        h.biBitCount = static_cast<WORD>(b->bitCount);
        h.biCompression = BI_RGB;
        h.biSizeImage = static_cast<DWORD>(b->stride) * static_cast<DWORD>(b->height);
        return 1;
    }
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth != b->width || h.biHeight == 0 || h.biHeight < -32768 ||
        h.biHeight > 32768)
        return 0;
    int32_t outHeight = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    if (outHeight != b->height || startScan >= static_cast<UINT>(b->height)) return 0;
    int32_t bitCount = h.biBitCount;
    if (bitCount != 16 && bitCount != 24 && bitCount != 32) return 0;
    PixelLayout layout = {bitCount, 0xFF0000, 0x00FF00, 0x0000FF, nullptr};
    const auto* table = reinterpret_cast<const uint8_t*>(info) + h.biSize;
    if (h.biCompression == BI_BITFIELDS) {
        if (bitCount == 24) return 0;
        memcpy(&layout.rMask, table, 4);
        memcpy(&layout.gMask, table + 4, 4);
        memcpy(&layout.bMask, table + 8, 4);
    } else if (h.biCompression != BI_RGB) {
        return 0;
    } else if (bitCount == 16) {
        layout.rMask = 0x7C00, layout.gMask = 0x03E0, layout.bMask = 0x001F;
    }
    UINT count = lines < static_cast<UINT>(b->height) - startScan ? lines : static_cast<UINT>(b->height) - startScan;
    int32_t stride = ((b->width * bitCount + 31) / 32) * 4;
    // The rows asked for are scan lines startScan.. counted from the bottom;
    // the output holds them in its own row order.
    DcTarget out;
    out.layout = layout;
    out.onScreen = false;
    int32_t firstPictureRow = b->height - static_cast<int32_t>(startScan) - static_cast<int32_t>(count);
    if (h.biHeight < 0) {
        out.view = PixelView{static_cast<uint8_t*>(bits), stride, b->width, static_cast<int32_t>(count), bitCount / 8};
    } else {
        out.view = PixelView{static_cast<uint8_t*>(bits) + static_cast<intptr_t>(count - 1) * stride, -stride, b->width,
                             static_cast<int32_t>(count), bitCount / 8};
    }
    Source s = {};
    s.bitCount = b->bitCount;
    s.width = b->width;
    s.height = b->height;
    s.rMask = b->rMask;
    s.gMask = b->gMask;
    s.bMask = b->bMask;
    s.palette = b->bitCount <= 8 ? b->palette : nullptr;
    s.topRow = b->topDown ? b->block : b->block + static_cast<intptr_t>(b->height - 1) * b->stride;
    s.rowStep = b->topDown ? b->stride : -b->stride;
    TransferRect(out, 0, 0, b->width, static_cast<int32_t>(count), s, 0, firstPictureRow, b->width,
                 static_cast<int32_t>(count));
    return static_cast<int>(count);
}

}  // namespace plat
