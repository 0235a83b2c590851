// The other interfaces of one surface and of the DirectDraw object: the
// first- and fourth-version surface interfaces over a real surface, the
// fourth-version object interface, and overlay updates.
#include <cstring>

#include "platform/ddraw/surface_record.h"
#include "platform/testing/testing.h"

namespace plat {

namespace {

ddraw_testing::OverlayUpdate g_lastOverlay{};

// The interface of a real surface that an id names, with a reference added;
// E_NOINTERFACE for ids the surface does not answer.
HRESULT SurfaceFacet(SurfaceRecord* r, REFIID iid, void** out) {
    if (iid == IID_IDirectDrawSurface7) {
        *out = &r->iface;
    } else if (iid == IID_IDirectDrawSurface4) {
        *out = &r->v4;
    } else if (iid == IID_IDirectDrawSurface) {
        *out = &r->v1;
    } else {
        return E_NOINTERFACE;
    }
    ++r->refs;
    return S_OK;
}

void ResetOverlayJournal() {
    g_lastOverlay = {};
}

struct ResetRegistrar {
    ResetRegistrar() { testing::RegisterResetHook(ResetOverlayJournal); }
} g_resetRegistrar;

}  // namespace

void BindSurfaceFacets(SurfaceRecord* r) {
    r->v4.rec = r;
    r->v1.rec = r;
    r->v1.refs = 0;  // the record's count is the one that counts
}

HRESULT IDirectDrawSurface7::UpdateOverlay(RECT* srcRect, IDirectDrawSurface7* dest, RECT* dstRect, DWORD flags,
                                           void*) {
    ddraw_testing::OverlayUpdate& o = g_lastOverlay;
    ++o.calls;
    o.surface = this;
    o.dest = dest;
    o.hasSrc = srcRect != nullptr;
    o.hasDst = dstRect != nullptr;
    o.src = srcRect != nullptr ? *srcRect : RECT{};
    o.dst = dstRect != nullptr ? *dstRect : RECT{};
    o.flags = flags;
    if ((rec->caps & DDSCAPS_OVERLAY) == 0) return DDERR_NOTAOVERLAYSURFACE;
    if (dest == nullptr) return DDERR_INVALIDPARAMS;
    return DD_OK;
}

// ---- IDirectDrawSurface4 ---------------------------------------------------

HRESULT IDirectDrawSurface4::QueryInterface(REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    return SurfaceFacet(rec, iid, out);
}

ULONG IDirectDrawSurface4::AddRef() {
    return rec->iface.AddRef();
}

ULONG IDirectDrawSurface4::Release() {
    return rec->iface.Release();
}

HRESULT IDirectDrawSurface4::Lock(RECT* rect, DDSURFACEDESC2* desc, DWORD flags, HANDLE event) {
    return rec->iface.Lock(rect, desc, flags, event);
}

HRESULT IDirectDrawSurface4::Unlock(RECT* rect) {
    return rec->iface.Unlock(rect);
}

HRESULT IDirectDrawSurface4::GetSurfaceDesc(DDSURFACEDESC2* desc) {
    return rec->iface.GetSurfaceDesc(desc);
}

HRESULT IDirectDrawSurface4::IsLost() {
    return rec->iface.IsLost();
}

HRESULT IDirectDrawSurface4::Restore() {
    return rec->iface.Restore();
}

// ---- IDirectDraw4 ----------------------------------------------------------

HRESULT IDirectDraw4::QueryInterface(REFIID iid, void** out) {
    return owner->QueryInterface(iid, out);
}

ULONG IDirectDraw4::AddRef() {
    return owner->AddRef();
}

ULONG IDirectDraw4::Release() {
    return owner->Release();
}

// ---- test controls ---------------------------------------------------------

namespace ddraw_testing {

OverlayUpdate LastOverlayUpdate() {
    return g_lastOverlay;
}

}  // namespace ddraw_testing

}  // namespace plat
