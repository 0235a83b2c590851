// Load: a rectangle of one texture copied into another of the same format.
#include "platform/d3d/d3d_record.h"

namespace plat {

namespace {

bool SameFormat(const SurfaceRecord* a, const SurfaceRecord* b) {
    const DDPIXELFORMAT& x = a->format.ddpf;
    const DDPIXELFORMAT& y = b->format.ddpf;
    DWORD alphaX = (x.dwFlags & DDPF_ALPHAPIXELS) ? x.dwRGBAlphaBitMask : 0;
    DWORD alphaY = (y.dwFlags & DDPF_ALPHAPIXELS) ? y.dwRGBAlphaBitMask : 0;
    return SameLayout(a->format.layout, b->format.layout) && alphaX == alphaY;
}

HRESULT Busy(const SurfaceRecord* s) {
    if (s->lost) return DDERR_SURFACELOST;
    if (s->lockCount > 0 || s->dc != nullptr) return DDERR_SURFACEBUSY;
    return DD_OK;
}

// The checks run in a fixed order: null surfaces, texture caps, source rectangle, destination
// bounds, format, then busy state and injected faults. The first one that fails decides the error.
HRESULT DoLoad(IDirectDrawSurface7* dst, POINT* point, IDirectDrawSurface7* src, RECT* rect) {
    SurfaceRecord* d = RecordOf(dst);
    SurfaceRecord* s = RecordOf(src);
    if (d == nullptr || s == nullptr) return DDERR_INVALIDPARAMS;
    if ((d->caps & DDSCAPS_TEXTURE) == 0 || (s->caps & DDSCAPS_TEXTURE) == 0) return DDERR_INVALIDCAPS;
    // With no rectangle given, the whole source surface is used.
    PixelRect from = {0, 0, s->width, s->height};
    if (rect != nullptr) from = PixelRect{rect->left, rect->top, rect->right, rect->bottom};
    if (!RectInsideView(SurfaceView(s), from)) return DDERR_INVALIDRECT;
    // A null point places the copy at (0, 0). The 64-bit sums keep a large point plus the
    // rectangle's size from overflowing before the bounds test.
    int64_t x = point != nullptr ? point->x : 0, y = point != nullptr ? point->y : 0;
    int64_t right = x + (from.right - from.left), bottom = y + (from.bottom - from.top);
    if (x < 0 || y < 0 || right > d->width || bottom > d->height) return DDERR_INVALIDRECT;
    if (!SameFormat(d, s)) return DDERR_INVALIDPIXELFORMAT;
    HRESULT hr = Busy(d);
    // When source and destination are the same surface, it is checked only once.
    if (hr == DD_OK && s != d) hr = Busy(s);
    if (hr != DD_OK) return hr;
    if (D3dFault("Load:busy", -1)) return DDERR_SURFACEBUSY;
    if (D3dFault("Load", -1)) return DDERR_GENERIC;
    PixelRect to = {static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(right),
                    static_cast<int32_t>(bottom)};
    PixelWrite write(SurfaceOnScreen(d));
    // Any nonzero result from the copy is reported as DDERR_OUTOFMEMORY.
    if (CopyPixelRect(SurfaceView(d), to, SurfaceView(s), from, to) != 0) return DDERR_OUTOFMEMORY;
    return DD_OK;
}

}  // namespace

HRESULT IDirect3DDevice7::Load(IDirectDrawSurface7* dst, POINT* point, IDirectDrawSurface7* src, RECT* rect,
                               DWORD flags) {
    // The arguments are recorded as given, even for calls that DoLoad rejects. Fields stay 0 when
    // the point or rectangle is null.
    JournalArgs args = {};
    if (point != nullptr) {
        args.a0 = static_cast<DWORD>(point->x);
        args.a1 = static_cast<DWORD>(point->y);
    }
    if (rect != nullptr) {
        args.b0 = rect->left;
        args.b1 = rect->top;
        args.b2 = rect->right;
        args.b3 = rect->bottom;
    }
    args.object = dst;
    args.object2 = src;
    return Journal(d3d_testing::Call::Load, rec, DoLoad(dst, point, src, rect), args);
}

}  // namespace plat
