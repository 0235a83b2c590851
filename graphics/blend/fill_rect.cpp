/*
 * Fills a clipped rectangle of a 565 or XRGB8888 MEMIMG with one colour under DrawState's blend
 * settings. FillMemImgRect orders the corners and clips them to the draw area. It settles the
 * colour once with PrepareShapeColor and finds the first pixel. FillMode turns ShapeColor's mode
 * into a template argument, and FillRows walks the rows by pitch. FillMemImgBox only wraps its
 * corners in a RECT.
 */
#include "graphics/blend/fill_rect.h"

#include "graphics/blend/blit_setup.h"
#include "graphics/blend/shape_pixel_ops.h"
#include "platform/kernel/fast_memory.h"

using namespace blend_ops;

namespace {

template <class Dst, int32_t Mode>
void FillRows(uint8_t* first, intptr_t pitch, int32_t w, int32_t h, const ShapeColor& c) {
    if constexpr (Mode == BlendNone) {
        const size_t rowBytes = static_cast<size_t>(w) * Dst::Step;
        // The size test covers the whole block: 800 by 600 in 32-bit is 1,920,000 bytes. Only the
        // plain copy can take this path, since a blend must read each pixel.
        if (rowBytes * static_cast<size_t>(h) > plat::StreamingStoreThreshold()) {
            // Larger than the cache keeps: streaming stores, without reading
            // the destination first.
            uint8_t pattern[16];
            // Sixteen bytes of the colour: four 32-bit or eight 16-bit pixels.
            for (int i = 0; i < 16; i += Dst::Step) Dst::Store(pattern + i, c.S);
            // Rows with no gap between them form one run, so one call covers the whole block.
            // Otherwise each row is filled on its own, and the bytes past rowBytes are not
            // touched.
            if (static_cast<size_t>(pitch) == rowBytes) {
                plat::StreamFill(first, pattern, rowBytes * static_cast<size_t>(h));
            } else {
                for (int32_t y = 0; y < h; ++y) plat::StreamFill(first + y * pitch, pattern, rowBytes);
            }
            return;
        }
    }
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* dp = first + y * pitch;
        if constexpr (Mode == BlendNone) {
            // Whole rows of one value; the compiler stores several pixels at a time.
            for (int32_t x = 0; x < w; ++x) Dst::Store(dp + x * Dst::Step, c.S);
        } else {
            for (int32_t x = 0; x < w; ++x, dp += Dst::Step)
                Dst::Store(dp, ShapePixel<Dst::Is32, Mode>(c, Dst::Load(dp)));
        }
    }
}

template <class Dst>
void FillMode(uint8_t* first, intptr_t pitch, int32_t w, int32_t h, const ShapeColor& c) {
    // A mode outside these five draws nothing.
    switch (c.Mode) {
    case BlendNone:
        FillRows<Dst, BlendNone>(first, pitch, w, h, c);
        break;
    case BlendAlpha:
        FillRows<Dst, BlendAlpha>(first, pitch, w, h, c);
        break;
    case BlendAdd:
        FillRows<Dst, BlendAdd>(first, pitch, w, h, c);
        break;
    case BlendSubtract:
        FillRows<Dst, BlendSubtract>(first, pitch, w, h, c);
        break;
    case BlendMultiply:
        FillRows<Dst, BlendMultiply>(first, pitch, w, h, c);
        break;
    default:
        break;
    }
}

}  // namespace

void FillMemImgRect(MEMIMG* image, const plat::RECT* rect, uint32_t colour) {
    if (image == nullptr || image->Pixels == nullptr) return;
    if (image->PaletteFlag != 0 || image->AlphaFlag != 0) return;
    // Corners are reordered, so {10, 5, 2, 8} becomes left 2, top 5, right 10, bottom 8.
    ClipBox r{0, 0, image->Width, image->Height};
    if (rect != nullptr) {
        r.left = rect->left < rect->right ? rect->left : rect->right;
        r.right = rect->left < rect->right ? rect->right : rect->left;
        r.top = rect->top < rect->bottom ? rect->top : rect->bottom;
        r.bottom = rect->top < rect->bottom ? rect->bottom : rect->top;
    }
    r = ClipBoxToArea(r, DrawAreaBox());
    // Widths are 64-bit, so corners at opposite ends of the 32-bit range cannot overflow them.
    const int64_t w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0 || !IsColorKind(image->Kind)) return;
    const bool is32 = image->Kind == MemImgXRGB8888;
    ShapeColor c;
    if (!PrepareShapeColor(&c, is32, colour)) return;
    const intptr_t pitch = image->Pitch;
    uint8_t* first =
        image->Pixels + static_cast<intptr_t>(r.top) * pitch + static_cast<intptr_t>(r.left) * (is32 ? 4 : 2);
    if (is32) {
        FillMode<Dst32>(first, pitch, static_cast<int32_t>(w), static_cast<int32_t>(h), c);
    } else {
        FillMode<Dst16>(first, pitch, static_cast<int32_t>(w), static_cast<int32_t>(h), c);
    }
}

void FillMemImgBox(MEMIMG* image, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
    const plat::RECT r{x1, y1, x2, y2};
    FillMemImgRect(image, &r, colour);
}
