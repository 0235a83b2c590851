/*
 * Works out where a stretched draw lands once clipped to the draw area, and which source rectangle
 * feeds that part. Each axis is mapped on its own through SourceSpan. Both axes must succeed
 * before either output is written, so a failed call leaves clipped and src untouched.
 */
#include "graphics/draw/draw2d_stretch_rect.h"

#include <algorithm>

namespace {

// The source span [first, last) that covers the destination span [clipLo,
// clipHi) of [dstLo, dstHi), in 16.16 steps; 64-bit so that wide spans cannot
// overflow, and widened by one pixel then kept inside the source.
bool SourceSpan(int64_t dstLo, int64_t dstHi, int64_t clipLo, int64_t clipHi, int64_t srcSize, int32_t mirror,
                int32_t* first, int32_t* last) {
    // Destination pixels per source pixel, in 16.16. For example, a 200-pixel span from a
    // 100-pixel source gives 2 << 16 = 131072. The step drops to zero, and the call fails, only
    // when the destination is more than 65536 times narrower than the source.
    const int64_t step = ((dstHi - dstLo) << 16) / srcSize;
    if (step <= 0) return false;
    // The clipped-off part is converted back to source pixels, rounding down. For example, 50
    // destination pixels clipped at step 131072 give lo = 25. The end rounds up, so 100 visible
    // pixels give 50 more and hi = 75.
    int64_t lo = clipLo > dstLo ? ((clipLo - dstLo) << 16) / step : 0;
    int64_t hi = lo + (((clipHi - clipLo) << 16) + step - 1) / step;
    // Mirroring reflects the span within the source. For example, [0, 30) of a 100-pixel source
    // becomes [70, 100).
    if (mirror) {
        const int64_t l = srcSize - hi, h = srcSize - lo;
        lo = l;
        hi = h;
    }
    // One spare pixel on each side, then clamped into [0, srcSize]. For example, [25, 75) becomes
    // [24, 76), and [0, 30) becomes [0, 31).
    lo = std::clamp<int64_t>(lo - 1, 0, srcSize);
    hi = std::clamp<int64_t>(hi + 1, 0, srcSize);
    if (lo >= hi) return false;
    *first = static_cast<int32_t>(lo);
    *last = static_cast<int32_t>(hi);
    return true;
}

}  // namespace

int ComputeStretchSourceRect(const plat::RECT* dst, int32_t srcWidth, int32_t srcHeight, int32_t mirrorX,
                             int32_t mirrorY, const plat::RECT* area, plat::RECT* clipped, plat::RECT* src) {
    if (srcWidth <= 0 || srcHeight <= 0) return -1;
    const int64_t dl = dst->left, dt = dst->top, dr = dst->right, db = dst->bottom;
    if (dr <= dl || db <= dt) return -1;
    const int64_t cl = std::max<int64_t>(dl, area->left), ct = std::max<int64_t>(dt, area->top);
    const int64_t cr = std::min<int64_t>(dr, area->right), cb = std::min<int64_t>(db, area->bottom);
    if (cr <= cl || cb <= ct) return -1;
    plat::RECT s{};
    if (!SourceSpan(dl, dr, cl, cr, srcWidth, mirrorX, &s.left, &s.right)) return -1;
    if (!SourceSpan(dt, db, ct, cb, srcHeight, mirrorY, &s.top, &s.bottom)) return -1;
    clipped->left = static_cast<int32_t>(cl);
    clipped->top = static_cast<int32_t>(ct);
    clipped->right = static_cast<int32_t>(cr);
    clipped->bottom = static_cast<int32_t>(cb);
    *src = s;
    return 0;
}
