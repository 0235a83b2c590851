/*
 * Rectangle helpers that edit a RECT in place and always return 0: clamping one rectangle into
 * another, putting inverted edges in order, and measuring width and height.
 */
#include "graphics/model/rects.h"

int ClipRectByRect(plat::RECT* rect, const plat::RECT* clip) {
    plat::RECT& r = *rect;
    // An inverted rect becomes empty at its left or top edge before clamping; e.g. left 50, right
    // 10 gives right 50.
    if (r.left > r.right) r.right = r.left;
    if (r.top > r.bottom) r.bottom = r.top;
    auto clamp = [](plat::LONG& v, plat::LONG lo, plat::LONG hi) {
        if (v > hi) v = hi;
        if (v < lo) v = lo;
    };
    // Each edge is pulled into clip's range, so a rect wholly outside clip ends empty on clip's
    // nearest edge.
    clamp(r.bottom, clip->top, clip->bottom);
    clamp(r.top, clip->top, clip->bottom);
    clamp(r.right, clip->left, clip->right);
    clamp(r.left, clip->left, clip->right);
    return 0;
}

int NormalizeRect(plat::RECT* rect) {
    if (rect->right < rect->left) {
        const plat::LONG t = rect->left;
        rect->left = rect->right;
        rect->right = t;
    }
    if (rect->bottom < rect->top) {
        const plat::LONG t = rect->top;
        rect->top = rect->bottom;
        rect->bottom = t;
    }
    return 0;
}

// Either output may be null and is then not written.
int GetRectSize(const plat::RECT* rect, int32_t* width, int32_t* height) {
    // Wrapped differences: callers' rectangles may span the whole range.
    if (width) *width = static_cast<int32_t>(static_cast<uint32_t>(rect->right) - static_cast<uint32_t>(rect->left));
    if (height) *height = static_cast<int32_t>(static_cast<uint32_t>(rect->bottom) - static_cast<uint32_t>(rect->top));
    return 0;
}
