#pragma once
// Raw pixel work shared by the DirectDraw surfaces, the GDI device contexts and
// the presenter: rectangle copies (with nearest-neighbour stretch), fills,
// colour-keyed copies and conversion between direct-colour layouts.
#include <cstdint>

namespace plat {

// A rectangle of pixel memory. Rows are `pitch` bytes apart; a pixel is
// `bytesPerPixel` bytes (1 to 4), little-endian.
struct PixelView {
    uint8_t* pixels;
    int32_t pitch;
    int32_t width;
    int32_t height;
    int32_t bytesPerPixel;
};

// A direct-colour layout by masks; 8-bit layouts read through `palette`
// (256 entries 0x00RRGGBB), or as grey levels without one.
struct PixelLayout {
    int32_t bitCount;  // 8, 16, 24 or 32
    uint32_t rMask, gMask, bMask;
    const uint32_t* palette;
};

// Half-open rectangle in pixel coordinates.
struct PixelRect {
    int32_t left, top, right, bottom;
};

uint32_t ReadPixel(const PixelView& v, int32_t x, int32_t y);
void WritePixel(const PixelView& v, int32_t x, int32_t y, uint32_t value);

// True when r is non-empty and lies inside the view.
bool RectInsideView(const PixelView& v, const PixelRect& r);

// Fills r (already checked to lie inside) with a raw value.
void FillPixelRect(const PixelView& dst, const PixelRect& r, uint32_t value);

// Nearest-neighbour sampling at pixel centres: the source offset read by
// destination index i (>= 0) of n over a source extent of m pixels. Equal
// extents map i to itself without a division.
inline int64_t NearestOffset(int64_t i, int64_t n, int64_t m) {
    if (n == m) return i;
    return ((2 * i + 1) * m) / (2 * n);
}

// Copies srcRect of src onto dstRect of dst, same pixel size, stretching by
// nearest neighbour (pixel centres) when the sizes differ; only destination
// pixels inside `clip` are written. Overlapping source and destination in
// one block behave as if the source were read first. Both rectangles must be
// checked against their views; clip may be anything. Returns -1 when the
// scratch copy for an overlap cannot be allocated, else 0.
int CopyPixelRect(const PixelView& dst, const PixelRect& dstRect, const PixelView& src, const PixelRect& srcRect,
                  const PixelRect& clip);

// Copies srcRect to (x, y) without stretch, skipping source pixels whose raw
// value lies in [keyLow, keyHigh]. The whole destination must be inside.
void CopyPixelRectKeyed(const PixelView& dst, int32_t x, int32_t y, const PixelView& src, const PixelRect& srcRect,
                        uint32_t keyLow, uint32_t keyHigh);

// A raw pixel in `layout` as 0x00RRGGBB (channels widened by bit replication).
uint32_t PixelToRgb(const PixelLayout& layout, uint32_t value);
// 0x00RRGGBB into `layout` (channels cut to their widths; 8-bit layouts take
// the nearest palette entry).
uint32_t RgbToPixel(const PixelLayout& layout, uint32_t rgb);

// Converting copy between two layouts with nearest-neighbour stretch. The
// source rectangle's left/top is its first pixel and right-left, bottom-top
// its signed extent: a negative extent walks backwards (a mirror). Pixels
// whose destination or source falls outside its view are skipped, so the
// rectangles need no clipping beforehand. Different blocks only.
void ConvertPixelRect(const PixelView& dst, const PixelLayout& dstLayout, const PixelRect& dstRect,
                      const PixelView& src, const PixelLayout& srcLayout, const PixelRect& srcRect);

bool SameLayout(const PixelLayout& a, const PixelLayout& b);

}  // namespace plat
