/*
 * Pixel routines over PixelView blocks: single-pixel reads and writes as little-endian values of 1
 * to 4 bytes, solid fills, plain and nearest-neighbour stretched copies, colour-keyed copies, and
 * format conversion through 0xRRGGBB. Fills and same-size copies work a row at a time. Above
 * StreamingStoreThreshold they use streaming stores, and when the source and destination byte
 * spans intersect they use memmove in a safe row order. 3-byte pixels fall back to per-pixel
 * loops. Channel conversion works from each mask's shift and width, and widens short channels by
 * repeating their high bits. Only CopyPixelRect and ConvertPixelRect clip; the other routines
 * write wherever their rectangles point.
 */
#include "platform/ddraw/pixel_ops.h"

#include <cstdlib>
#include <cstring>

#include "platform/kernel/fast_memory.h"

namespace plat {

namespace {

uint8_t* PixelAddress(const PixelView& v, int32_t x, int32_t y) {
    // The offset is computed in intptr_t, so y * pitch is not formed in 32-bit arithmetic.
    return v.pixels + static_cast<intptr_t>(y) * v.pitch + static_cast<intptr_t>(x) * v.bytesPerPixel;
}

int32_t Max32(int32_t a, int32_t b) {
    return a > b ? a : b;
}
int32_t Min32(int32_t a, int32_t b) {
    return a < b ? a : b;
}

// Byte span [first, last) that a rectangle of a view touches.
void RectSpan(const PixelView& v, const PixelRect& r, uintptr_t* first, uintptr_t* last) {
    *first = reinterpret_cast<uintptr_t>(PixelAddress(v, r.left, r.top));
    *last = reinterpret_cast<uintptr_t>(PixelAddress(v, r.right, r.bottom - 1));
}

int32_t MaskShift(uint32_t mask) {
    // Counts trailing zero bits; 0x07E0 gives 5, and a zero mask gives 0.
    int32_t s = 0;
    while (mask != 0 && (mask & 1u) == 0) {
        mask >>= 1;
        ++s;
    }
    return s;
}

int32_t MaskWidth(uint32_t mask) {
    // Counts the run of ones above the shift, so 0x07E0 gives 6. A gap in the mask ends the count.
    mask >>= MaskShift(mask);
    int32_t w = 0;
    while (mask & 1u) {
        mask >>= 1;
        ++w;
    }
    return w;
}

// A channel value of `width` bits widened to 8 bits by repeating its high bits.
uint32_t WidenChannel(uint32_t v, int32_t width) {
    if (width <= 0) return 0;
    // Channels of 8 bits or more keep their top 8 bits; a 10-bit 0x3FF gives 0xFF.
    if (width >= 8) return v >> (width - 8);
    uint32_t out = 0;
    int32_t filled = 0;
    // Worked 5-bit example: 0x1F gives 31, then 1023 after 10 bits, shifted down 2 to 255. 16
    // gives 528, shifted down to 132 (binary 10000100).
    while (filled < 8) {
        out = (out << width) | v;
        filled += width;
    }
    return out >> (filled - 8);
}

uint32_t ExtractChannel(uint32_t value, uint32_t mask) {
    if (mask == 0) return 0;
    return WidenChannel((value & mask) >> MaskShift(mask), MaskWidth(mask));
}

uint32_t PlaceChannel(uint32_t c8, uint32_t mask) {
    if (mask == 0) return 0;
    int32_t width = MaskWidth(mask);
    // Narrowing drops low bits (0xFF into 5 bits gives 0x1F). Widening shifts left with zero fill.
    uint32_t v = width >= 8 ? (c8 << (width - 8)) : (c8 >> (8 - width));
    return (v << MaskShift(mask)) & mask;
}

}  // namespace

uint32_t ReadPixel(const PixelView& v, int32_t x, int32_t y) {
    const uint8_t* p = PixelAddress(v, x, y);
    uint32_t value = 0;
    // Bytes are taken low first at every depth, so 3-byte pixels read the same way as 2- and
    // 4-byte ones.
    for (int32_t i = 0; i < v.bytesPerPixel; ++i) value |= static_cast<uint32_t>(p[i]) << (8 * i);
    return value;
}

void WritePixel(const PixelView& v, int32_t x, int32_t y, uint32_t value) {
    uint8_t* p = PixelAddress(v, x, y);
    // Only the low bytesPerPixel bytes of value are stored.
    for (int32_t i = 0; i < v.bytesPerPixel; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

bool RectInsideView(const PixelView& v, const PixelRect& r) {
    // Empty or inverted rectangles count as not inside.
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= v.width &&
           r.bottom <= v.height;
}

void FillPixelRect(const PixelView& dst, const PixelRect& r, uint32_t value) {
    const int32_t bpp = dst.bytesPerPixel;
    // 3-byte pixels take this loop because a 16-byte pattern does not hold a whole number of them.
    if (bpp != 1 && bpp != 2 && bpp != 4) {
        for (int32_t y = r.top; y < r.bottom; ++y)
            for (int32_t x = r.left; x < r.right; ++x) WritePixel(dst, x, y, value);
        return;
    }
    // One row written pixel by pixel, the others copied from it; a rectangle
    // larger than the cache keeps is written with streaming stores.
    uint8_t pattern[16];
    // The pattern repeats the value's low bytes; 16-bit 0x1234 gives 34 12 34 12 and so on. 16 is
    // a multiple of 1, 2 and 4, so every pattern offset & 15 stays on a pixel boundary.
    for (int32_t i = 0; i < 16; ++i) pattern[i] = static_cast<uint8_t>(value >> (8 * (i % bpp)));
    const size_t rowBytes = static_cast<size_t>(r.right - r.left) * bpp;
    // The whole rectangle's size decides. When streaming, every row is filled from the pattern
    // instead of copied from the first row.
    const bool stream = rowBytes * static_cast<size_t>(r.bottom - r.top) > StreamingStoreThreshold();
    for (int32_t y = r.top; y < r.bottom; ++y) {
        uint8_t* row = PixelAddress(dst, r.left, y);
        if (stream) {
            StreamFill(row, pattern, rowBytes);
        } else if (y == r.top) {
            for (size_t i = 0; i < rowBytes; ++i) row[i] = pattern[i & 15];
        } else {
            // Later rows copy the finished first row of the same rectangle.
            memcpy(row, PixelAddress(dst, r.left, r.top), rowBytes);
        }
    }
}

int CopyPixelRect(const PixelView& dst, const PixelRect& dstRect, const PixelView& src, const PixelRect& srcRect,
                  const PixelRect& clip) {
    // Only the destination is clipped: to clip, to dstRect and to the view bounds.
    PixelRect c = {Max32(Max32(clip.left, dstRect.left), 0), Max32(Max32(clip.top, dstRect.top), 0),
                   Min32(Min32(clip.right, dstRect.right), dst.width),
                   Min32(Min32(clip.bottom, dstRect.bottom), dst.height)};
    // A rectangle clipped to nothing is a success with nothing drawn.
    if (c.left >= c.right || c.top >= c.bottom) return 0;
    int32_t dw = dstRect.right - dstRect.left, dh = dstRect.bottom - dstRect.top;
    int32_t sw = srcRect.right - srcRect.left, sh = srcRect.bottom - srcRect.top;
    int32_t bpp = dst.bytesPerPixel;

    uintptr_t s0, s1, d0, d1;
    // Each span runs from a rectangle's first pixel to just past the end of its last row. Rows
    // interleaved within one block therefore count as overlapping.
    RectSpan(src, srcRect, &s0, &s1);
    RectSpan(dst, c, &d0, &d1);
    bool overlap = s0 < d1 && d0 < s1;

    if (dw == sw && dh == sh) {
        // Same size: row moves; walk bottom-up when the destination lies below.
        int32_t dx = srcRect.left - dstRect.left, dy = srcRect.top - dstRect.top;
        size_t bytes = static_cast<size_t>(c.right - c.left) * bpp;
        if (!overlap) {
            // Short rows inline; a rectangle larger than the cache keeps with
            // streaming stores.
            const bool stream = bytes * static_cast<size_t>(c.bottom - c.top) > StreamingStoreThreshold();
            for (int32_t y = c.top; y < c.bottom; ++y) {
                uint8_t* to = PixelAddress(dst, c.left, y);
                const uint8_t* from = PixelAddress(src, c.left + dx, y + dy);
                if (stream) {
                    StreamCopy(to, from, bytes);
                } else {
                    CopySpan(to, from, bytes);
                }
            }
            return 0;
        }
        // When the destination starts later in memory, rows go bottom-up so no source row is
        // overwritten before it is read. Copying rows 0 to 9 onto 5 to 14 writes row 14 first;
        // memmove covers overlap within a row.
        bool upward = d0 > s0;
        for (int32_t i = 0; i < c.bottom - c.top; ++i) {
            int32_t y = upward ? c.bottom - 1 - i : c.top + i;
            memmove(PixelAddress(dst, c.left, y), PixelAddress(src, c.left + dx, y + dy), bytes);
        }
        return 0;
    }

    // Stretch: read an overlapping source through a private copy first.
    PixelView from = src;
    PixelRect fromRect = srcRect;
    uint8_t* scratch = nullptr;
    // An overlapping stretch reads from a compact copy of the whole source rectangle (pitch sw *
    // bpp). Stretched rows could otherwise overwrite source pixels not yet sampled.
    if (overlap) {
        int32_t rowBytes = sw * bpp;
        scratch = static_cast<uint8_t*>(malloc(static_cast<size_t>(rowBytes) * sh));
        // A failed allocation returns -1 with nothing drawn.
        if (scratch == nullptr) return -1;
        for (int32_t y = 0; y < sh; ++y)
            memcpy(scratch + static_cast<size_t>(y) * rowBytes, PixelAddress(src, srcRect.left, srcRect.top + y),
                   rowBytes);
        from = PixelView{scratch, rowBytes, sw, sh, bpp};
        fromRect = PixelRect{0, 0, sw, sh};
    }
    // Column map once; rows that sample the same source row copy the row
    // just written.
    int32_t cw = c.right - c.left;
    auto* xmap = static_cast<int32_t*>(malloc(static_cast<size_t>(cw) * sizeof(int32_t)));
    if (xmap == nullptr) {
        free(scratch);
        return -1;
    }
    for (int32_t x = c.left; x < c.right; ++x)
        xmap[x - c.left] = fromRect.left + static_cast<int32_t>(NearestOffset(x - dstRect.left, dw, sw));
    int32_t lastSy = -1;
    for (int32_t y = c.top; y < c.bottom; ++y) {
        int32_t sy = fromRect.top + static_cast<int32_t>(NearestOffset(y - dstRect.top, dh, sh));
        uint8_t* out = PixelAddress(dst, c.left, y);
        // lastSy starts at -1, so the first clipped row is always sampled, and a repeat always
        // copies the row written just before it.
        if (sy == lastSy) {
            memcpy(out, PixelAddress(dst, c.left, y - 1), static_cast<size_t>(cw) * bpp);
            continue;
        }
        lastSy = sy;
        const uint8_t* in = PixelAddress(from, 0, sy);
        // 2- and 4-byte pixels get loops with a constant memcpy size; 1- and 3-byte pixels copy
        // bpp bytes each.
        if (bpp == 2) {
            for (int32_t i = 0; i < cw; ++i) memcpy(out + 2 * i, in + 2 * xmap[i], 2);
        } else if (bpp == 4) {
            for (int32_t i = 0; i < cw; ++i) memcpy(out + 4 * i, in + 4 * xmap[i], 4);
        } else {
            for (int32_t i = 0; i < cw; ++i) memcpy(out + bpp * i, in + bpp * xmap[i], bpp);
        }
    }
    free(xmap);
    free(scratch);
    return 0;
}

namespace {

template <typename T>
void KeyedRows(const PixelView& dst, int32_t x, int32_t y, const PixelView& src, const PixelRect& r, T low, T high) {
    int32_t w = r.right - r.left;
    // An empty range (low above high) keys nothing.
    const bool none = low > high;
    // The key range is handed on as its low end and its width.
    const T span = static_cast<T>(high - low);
    for (int32_t j = 0; j < r.bottom - r.top; ++j) {
        const uint8_t* in = PixelAddress(src, r.left, r.top + j);
        uint8_t* out = PixelAddress(dst, x, y + j);
        if (none) {
            // memmove, since a keyless range copies each row whole.
            memmove(out, in, sizeof(T) * static_cast<size_t>(w));
            continue;
        }
        if constexpr (sizeof(T) == 2) {
            CopyUnkeyed16(out, in, static_cast<size_t>(w), low, span);
        } else {
            CopyUnkeyed32(out, in, static_cast<size_t>(w), low, span);
        }
    }
}

}  // namespace

void CopyPixelRectKeyed(const PixelView& dst, int32_t x, int32_t y, const PixelView& src, const PixelRect& srcRect,
                        uint32_t keyLow, uint32_t keyHigh) {
    // A 16-bit key range starting above 0xFFFF takes the general loop below,
    // where nothing matches it.
    if (src.bytesPerPixel == 2 && keyLow <= 0xFFFFu) {
        // keyHigh is clamped to fit 16 bits, so a range of 0xF000 to 0x1FFFF keys 0xF000 to
        // 0xFFFF.
        KeyedRows<uint16_t>(dst, x, y, src, srcRect, static_cast<uint16_t>(keyLow),
                            static_cast<uint16_t>(keyHigh > 0xFFFFu ? 0xFFFFu : keyHigh));
        return;
    } else if (src.bytesPerPixel == 4) {
        // 32-bit keys pass through unchanged.
        KeyedRows<uint32_t>(dst, x, y, src, srcRect, keyLow, keyHigh);
        return;
    }
    // Sources of 1 or 3 bytes go pixel by pixel here, skipping values in the inclusive range
    // keyLow to keyHigh and leaving the destination under them untouched.
    for (int32_t j = 0; j < srcRect.bottom - srcRect.top; ++j) {
        for (int32_t i = 0; i < srcRect.right - srcRect.left; ++i) {
            uint32_t v = ReadPixel(src, srcRect.left + i, srcRect.top + j);
            if (v >= keyLow && v <= keyHigh) continue;
            WritePixel(dst, x + i, y + j, v);
        }
    }
}

uint32_t PixelToRgb(const PixelLayout& layout, uint32_t value) {
    if (layout.bitCount == 8) {
        // Palette entries are read as 0x00RRGGBB with the top byte masked off. Without a palette,
        // the index is a grey level.
        if (layout.palette != nullptr) return layout.palette[value & 0xFFu] & 0xFFFFFFu;
        uint32_t g = value & 0xFFu;
        return (g << 16) | (g << 8) | g;
    }
    // Worked 565 example: pixel 0xF800 has red 31, which widens to 255, giving 0xFF0000.
    return (ExtractChannel(value, layout.rMask) << 16) | (ExtractChannel(value, layout.gMask) << 8) |
           ExtractChannel(value, layout.bMask);
}

uint32_t RgbToPixel(const PixelLayout& layout, uint32_t rgb) {
    uint32_t r = (rgb >> 16) & 0xFFu, g = (rgb >> 8) & 0xFFu, b = rgb & 0xFFu;
    if (layout.bitCount == 8) {
        // Grey weights sum to 256, so white 0xFFFFFF maps to 255 and black to 0.
        if (layout.palette == nullptr) return (r * 77 + g * 150 + b * 29) >> 8;
        // The entry nearest in squared RGB distance wins. On a tie the lowest index stays, because
        // only a strictly smaller distance replaces it.
        uint32_t best = 0, bestDist = 0xFFFFFFFFu;
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t e = layout.palette[i];
            int32_t dr = static_cast<int32_t>((e >> 16) & 0xFFu) - static_cast<int32_t>(r);
            int32_t dg = static_cast<int32_t>((e >> 8) & 0xFFu) - static_cast<int32_t>(g);
            int32_t db = static_cast<int32_t>(e & 0xFFu) - static_cast<int32_t>(b);
            uint32_t d = static_cast<uint32_t>(dr * dr + dg * dg + db * db);
            if (d < bestDist) {
                bestDist = d;
                best = i;
            }
        }
        return best;
    }
    return PlaceChannel(r, layout.rMask) | PlaceChannel(g, layout.gMask) | PlaceChannel(b, layout.bMask);
}

bool SameLayout(const PixelLayout& a, const PixelLayout& b) {
    if (a.bitCount != b.bitCount) return false;
    // 8-bit layouts match only when they share one palette pointer; equal palettes in separate
    // arrays still convert through RGB.
    if (a.bitCount == 8) return a.palette == b.palette;
    return a.rMask == b.rMask && a.gMask == b.gMask && a.bMask == b.bMask;
}

void ConvertPixelRect(const PixelView& dst, const PixelLayout& dstLayout, const PixelRect& dstRect,
                      const PixelView& src, const PixelLayout& srcLayout, const PixelRect& srcRect) {
    int32_t dw = dstRect.right - dstRect.left, dh = dstRect.bottom - dstRect.top;
    int32_t sw = srcRect.right - srcRect.left, sh = srcRect.bottom - srcRect.top;
    // A negative source width or height mirrors the copy. With left 10 and right 0, sw is -10 and
    // columns sample x 10 down to 1.
    if (dw <= 0 || dh <= 0 || sw == 0 || sh == 0) return;
    int32_t aw = sw < 0 ? -sw : sw, ah = sh < 0 ? -sh : sh;
    bool same = SameLayout(dstLayout, srcLayout);
    // The destination is clipped to its view. Samples falling outside src are skipped, leaving
    // those destination pixels unchanged.
    int32_t y0 = Max32(dstRect.top, 0), y1 = Min32(dstRect.bottom, dst.height);
    int32_t x0 = Max32(dstRect.left, 0), x1 = Min32(dstRect.right, dst.width);
    for (int32_t y = y0; y < y1; ++y) {
        int32_t k = static_cast<int32_t>(NearestOffset(y - dstRect.top, dh, ah));
        int32_t sy = sh > 0 ? srcRect.top + k : srcRect.top - k;
        if (sy < 0 || sy >= src.height) continue;
        for (int32_t x = x0; x < x1; ++x) {
            int32_t kx = static_cast<int32_t>(NearestOffset(x - dstRect.left, dw, aw));
            int32_t sx = sw > 0 ? srcRect.left + kx : srcRect.left - kx;
            if (sx < 0 || sx >= src.width) continue;
            uint32_t v = ReadPixel(src, sx, sy);
            // Matching layouts copy raw values. Others go through 0xRRGGBB, so a paletted 8-bit
            // target searches all 256 entries for each pixel.
            WritePixel(dst, x, y, same ? v : RgbToPixel(dstLayout, PixelToRgb(srcLayout, v)));
        }
    }
}

}  // namespace plat
