// DirectDraw surfaces kept in memory: creation (primary, flip chain, plain,
// texture, depth), locks, blits, flips, attachments, keys, clippers,
// palettes, DCs, loss and restore.
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/ddraw/surface_record.h"

namespace plat {

namespace {

// Head of a doubly linked list of every live record, newest first. NewRecord pushes onto it,
// FreeRecord unlinks from it, and CreatePrimary walks it to look for an existing primary.
SurfaceRecord* g_firstLive = nullptr;
// Callbacks installed by SetSurfaceDcHooks. While create is null, GetDC fails with
// DDERR_CANTCREATEDC. While destroy is null, ReleaseDC and FreeRecord clear the handle without
// calling anything.
SurfaceDcHooks g_dcHooks = {nullptr, nullptr};
// Restore fills every byte of a lost surface's storage (pitch times height bytes) with this value,
// so the old image does not survive a restore.
constexpr uint8_t kUndefinedByte = 0xCD;  // what a restored surface holds

// Back buffers made by CreatePrimary have this bit removed, so inside a flip chain only the front
// counts as primary.
bool IsPrimary(const SurfaceRecord* r) {
    return (r->caps & DDSCAPS_PRIMARYSURFACE) != 0;
}

// Pushes r onto the head in constant time. The old head, if any, points back at r.
void Link(SurfaceRecord* r) {
    r->nextLive = g_firstLive;
    r->prevLive = nullptr;
    if (g_firstLive != nullptr) g_firstLive->prevLive = r;
    g_firstLive = r;
}

// When r is the head (no predecessor), the head moves on to r's successor. FreeRecord is the only
// caller, once per record.
void Unlink(SurfaceRecord* r) {
    if (r->prevLive != nullptr)
        r->prevLive->nextLive = r->nextLive;
    else
        g_firstLive = r->nextLive;
    if (r->nextLive != nullptr) r->nextLive->prevLive = r->prevLive;
}

// The record is value-initialised, so every field starts zero or null. refs starts at 1, which is
// the reference CreateSurface hands out. On allocation failure it returns null and leaves the list
// and counters untouched.
SurfaceRecord* NewRecord(DirectDrawObject* owner) {
    auto* r = new (std::nothrow) SurfaceRecord{};
    if (r == nullptr) return nullptr;
    // Interface methods reach their record through this back pointer.
    r->iface.rec = r;
    BindSurfaceFacets(r);
    r->refs = 1;
    r->owner = owner;
    Link(r);
    ++DdCounters().liveSurfaces;
    ++DdCounters().surfacesMade;
    return r;
}

// chainFront links are cleared in a pass of their own before any Release. A Release can free the
// attached record, and records still alive must no longer name r as their front, because Restore
// treats a primary with a null chainFront as standalone.
void FreeRecord(SurfaceRecord* r) {
    for (int i = 0; i < r->attachedCount; ++i) {
        SurfaceRecord* a = r->attached[i];
        if (a->chainFront == r) a->chainFront = nullptr;
    }
    for (int i = 0; i < r->attachedCount; ++i) r->attached[i]->iface.Release();
    r->attachedCount = 0;
    if (r->dc != nullptr && g_dcHooks.destroy != nullptr) {
        g_dcHooks.destroy(r->dc);
        --DdCounters().dcsHeld;
    }
    // Locks still open on r are taken out of the global count, so locksHeld keeps matching the
    // open locks of live surfaces.
    DdCounters().locksHeld -= r->lockCount;
    if (r->clipper != nullptr) r->clipper->Release();
    if (r->palette != nullptr) r->palette->Release();
    // Drops r's reference to its pixel storage, which a primary shares with the display, and
    // returns its video-memory charge.
    ReleasePixelStorage(r->storage);
    ReleaseVideoMemory(r->videoBytes);
    Unlink(r);
    --DdCounters().liveSurfaces;
    delete r;
}

// Surface rectangle from an optional RECT; false when it does not lie inside.
bool RectOf(const SurfaceRecord* r, const RECT* in, PixelRect* out) {
    // A null RECT means the whole surface. A given RECT must be non-empty and inside: on a 640x480
    // surface, {10,10,10,20} is rejected as empty and {600,0,650,10} as outside.
    if (in == nullptr) {
        *out = PixelRect{0, 0, r->width, r->height};
        return true;
    }
    *out = PixelRect{in->left, in->top, in->right, in->bottom};
    return RectInsideView(SurfaceView(r), *out);
}

// A lost surface reports lost before busy. An open lock and an outstanding DC both count as busy.
HRESULT UsableState(const SurfaceRecord* r) {
    if (r->lost) return DDERR_SURFACELOST;
    if (r->lockCount > 0 || r->dc != nullptr) return DDERR_SURFACEBUSY;
    return DD_OK;
}

// True only for a primary whose storage is the one currently shown. Callers use it to decide
// whether a write must call MarkDisplayDirty.
bool OnScreen(const SurfaceRecord* r) {
    return IsPrimary(r) && r->storage != nullptr && r->storage == Display().visible;
}

void FillDesc(const SurfaceRecord* r, DDSURFACEDESC2* desc) {
    // The caller's dwSize survives the memset. Every other field is rebuilt from the record, pitch
    // is 0 for a record without storage, and the colour key is copied only when one is set.
    DWORD size = desc->dwSize;
    memset(desc, 0, sizeof(DDSURFACEDESC2));
    desc->dwSize = size;
    desc->dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT;
    desc->dwWidth = static_cast<DWORD>(r->width);
    desc->dwHeight = static_cast<DWORD>(r->height);
    desc->lPitch = r->storage != nullptr ? r->storage->pitch : 0;
    desc->ddpfPixelFormat = r->format.ddpf;
    desc->ddsCaps.dwCaps = r->caps;
    desc->ddsCaps.dwCaps2 = r->caps2;
    if (r->hasKey) desc->ddckCKSrcBlt = r->key;
}

// Every surface of the chain r belongs to, front first.
int ChainOf(SurfaceRecord* front, SurfaceRecord** out, int max) {
    // out[0] is always the front. Attached records follow in attach order, but only those whose
    // chainFront is this front, so depth buffers added by AddAttachedSurface are excluded. For
    // example, a front with two back buffers and a depth buffer gives 3. Callers pass 4, which is
    // the front plus at most three back buffers.
    int n = 0;
    out[n++] = front;
    for (int i = 0; i < front->attachedCount && n < max; ++i)
        if (front->attached[i]->chainFront == front) out[n++] = front->attached[i];
    return n;
}

// Chooses the memory kind of a new surface and charges video memory.
bool PlaceSurface(SurfaceRecord* r, DWORD asked) {
    // With neither memory bit requested, DdSettings decides. Both memory bits are cleared
    // afterwards so the caps name exactly one kind. The system-memory path always succeeds. The
    // video path fails only when TakeVideoMemory refuses the charge.
    bool wantSystem = (asked & DDSCAPS_SYSTEMMEMORY) != 0;
    bool wantVideo = (asked & DDSCAPS_VIDEOMEMORY) != 0;
    if (!wantSystem && !wantVideo) {
        if (DdSettings().defaultVideoMemory)
            wantVideo = true;
        else
            wantSystem = true;
    }
    r->caps &= ~(DDSCAPS_SYSTEMMEMORY | DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM);
    if (wantSystem) {
        r->caps |= DDSCAPS_SYSTEMMEMORY;
        return true;
    }
    // A primary is charged 0 bytes because its storage is the display's. Any other surface is
    // charged pitch times height, for example 1280 * 480 = 614400 bytes.
    uint32_t bytes = IsPrimary(r) ? 0 : static_cast<uint32_t>(r->storage->pitch) * static_cast<uint32_t>(r->height);
    if (!TakeVideoMemory(bytes)) return false;
    r->videoBytes = bytes;
    r->caps |= DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM;
    return true;
}

// The label given to DdFault. Primary is tested first, so a primary that also has the depth flag
// is still labelled "primary".
const char* KindName(DWORD caps, bool depth) {
    if (caps & DDSCAPS_PRIMARYSURFACE) return "primary";
    if (depth) return "zbuffer";
    if (caps & DDSCAPS_OVERLAY) return "overlay";
    if (caps & DDSCAPS_TEXTURE) return "texture";
    return "offscreen";
}

// Format of a surface description: the display's when none is given.
HRESULT FormatOf(const DDSURFACEDESC2* desc, bool depth, DisplayFormat* out) {
    // Without DDSD_PIXELFORMAT a surface takes the display format, but a depth surface is refused.
    // A z-buffer format keeps its z bit depth (16, 24 or 32) as the layout's bit count, with zero
    // masks. An RGB format must not also be FOURCC and must have 8, 16, 24 or 32 bits.
    if ((desc->dwFlags & DDSD_PIXELFORMAT) == 0) {
        if (depth) return DDERR_INVALIDPIXELFORMAT;
        *out = Display().format;
        return DD_OK;
    }
    const DDPIXELFORMAT& pf = desc->ddpfPixelFormat;
    if (pf.dwFlags & DDPF_ZBUFFER) {
        uint32_t bits = pf.dwZBufferBitDepth;
        if (bits != 16 && bits != 24 && bits != 32) return DDERR_INVALIDPIXELFORMAT;
        DisplayFormat f = {};
        f.ddpf = pf;
        f.ddpf.dwSize = sizeof(DDPIXELFORMAT);
        f.layout = PixelLayout{static_cast<int32_t>(bits), 0, 0, 0, nullptr};
        *out = f;
        return DD_OK;
    }
    if ((pf.dwFlags & DDPF_RGB) == 0 || (pf.dwFlags & DDPF_FOURCC) != 0) return DDERR_INVALIDPIXELFORMAT;
    uint32_t bits = pf.dwRGBBitCount;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return DDERR_INVALIDPIXELFORMAT;
    DisplayFormat f = {};
    f.ddpf = pf;
    f.ddpf.dwSize = sizeof(DDPIXELFORMAT);
    f.layout = PixelLayout{static_cast<int32_t>(bits), pf.dwRBitMask, pf.dwGBitMask, pf.dwBBitMask, nullptr};
    *out = f;
    return DD_OK;
}

HRESULT CreatePrimary(DirectDrawObject* o, const DDSURFACEDESC2* desc, SurfaceRecord** out) {
    // Only one non-lost primary front may exist at a time. A lost one does not block a new
    // primary.
    for (SurfaceRecord* r = g_firstLive; r != nullptr; r = r->nextLive)
        if (IsPrimary(r) && (r->caps & DDSCAPS_BACKBUFFER) == 0 && !r->lost) return DDERR_GENERIC;
    DWORD caps = desc->ddsCaps.dwCaps;
    // A flip chain needs an exclusive cooperative level, DDSCAPS_COMPLEX, and one to three back
    // buffers, which fits the four-entry arrays used by Flip and Restore.
    bool chain = (caps & DDSCAPS_FLIP) != 0;
    DWORD backCount = (desc->dwFlags & DDSD_BACKBUFFERCOUNT) ? desc->dwBackBufferCount : 0;
    if (chain) {
        if ((o->coopFlags & DDSCL_EXCLUSIVE) == 0) return DDERR_NOEXCLUSIVEMODE;
        if ((caps & DDSCAPS_COMPLEX) == 0 || backCount < 1 || backCount > 3) return DDERR_INVALIDPARAMS;
    }
    DisplayState& d = Display();
    // Without visible display storage there is nothing for the primary to share.
    if (d.visible == nullptr) return DDERR_OUTOFMEMORY;
    SurfaceRecord* front = NewRecord(o);
    if (front == nullptr) return DDERR_OUTOFMEMORY;
    front->caps = caps | (chain ? DDSCAPS_FRONTBUFFER : 0);
    front->caps2 = desc->ddsCaps.dwCaps2;
    front->format = d.format;
    front->width = d.width;
    front->height = d.height;
    // The front shares the display's visible storage and retains its own reference to it, which
    // FreeRecord later drops.
    front->storage = d.visible;
    RetainPixelStorage(front->storage);
    // Records the display generation, so Flip and Restore can tell whether the mode changed since
    // creation.
    front->displayGeneration = d.generation;
    PlaceSurface(front, caps);
    for (DWORD i = 0; i < backCount; ++i) {
        SurfaceRecord* back = nullptr;
        if (DdFault("CreateSurface", "backbuffer") || (back = NewRecord(o)) == nullptr) {
            FreeRecord(front);
            return DDERR_OUTOFMEMORY;
        }
        // A back buffer keeps the FLIP and COMPLEX bits but drops the primary and front bits, and
        // is marked as a back buffer.
        back->caps = (caps & ~(DDSCAPS_PRIMARYSURFACE | DDSCAPS_FRONTBUFFER)) | DDSCAPS_BACKBUFFER;
        back->caps2 = front->caps2;
        back->format = d.format;
        back->width = d.width;
        back->height = d.height;
        back->storage = NewPixelStorage(d.width, d.height, d.format.layout.bitCount / 8);
        back->chainFront = front;
        // The back buffer is attached before its storage is checked, so FreeRecord(front) on any
        // later failure also releases this buffer and every earlier one.
        front->attached[front->attachedCount++] = back;
        if (back->storage == nullptr || !PlaceSurface(back, front->caps)) {
            FreeRecord(front);
            return DDERR_OUTOFMEMORY;
        }
        // Later back buffers are not marked as the one to draw into.
        if (i > 0) back->caps &= ~DDSCAPS_BACKBUFFER;
    }
    *out = front;
    return DD_OK;
}

}  // namespace

// Walk the list through nextLive; it is ordered newest first.
SurfaceRecord* FirstLiveSurface() {
    return g_firstLive;
}

// A null interface gives a null record, so the callers' null test also covers a missing source
// surface.
SurfaceRecord* RecordOf(IDirectDrawSurface7* s) {
    return s != nullptr ? s->rec : nullptr;
}

// The view covers the whole storage, including any pitch padding.
PixelView SurfaceView(const SurfaceRecord* r) {
    return StorageView(r->storage);
}

bool SurfaceOnScreen(const SurfaceRecord* r) {
    return OnScreen(r);
}

void SetSurfaceDcHooks(const SurfaceDcHooks& hooks) {
    g_dcHooks = hooks;
}

// On success, *out carries the single reference set by NewRecord.
HRESULT IDirectDraw7::CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7** out, IUnknown* outer) {
    if (desc == nullptr || out == nullptr) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    if (!obj->initialized) return DDERR_NOTINITIALIZED;
    // Without DDSD_CAPS the request is treated as a plain offscreen surface. Depth is recognised
    // by either the z-buffer cap or a z-buffer pixel format.
    DWORD caps = (desc->dwFlags & DDSD_CAPS) ? desc->ddsCaps.dwCaps : DDSCAPS_OFFSCREENPLAIN;
    bool depth = (caps & DDSCAPS_ZBUFFER) != 0 ||
                 ((desc->dwFlags & DDSD_PIXELFORMAT) && (desc->ddpfPixelFormat.dwFlags & DDPF_ZBUFFER));
    // The fault check runs before any parameter is validated, so it can fail even a request that
    // would otherwise be invalid.
    if (DdFault("CreateSurface", KindName(caps, depth))) return DDERR_OUTOFMEMORY;
    if (caps & DDSCAPS_OVERLAY) return DDERR_NOOVERLAYHW;
    if ((caps & DDSCAPS_SYSTEMMEMORY) && (caps & DDSCAPS_VIDEOMEMORY)) return DDERR_INVALIDCAPS;

    SurfaceRecord* r = nullptr;
    if (caps & DDSCAPS_PRIMARYSURFACE) {
        // A primary requires SetCooperativeLevel to have set some flags first.
        if (obj->coopFlags == 0) return DDERR_GENERIC;
        HRESULT hr = CreatePrimary(obj, desc, &r);
        if (hr != DD_OK) return hr;
    } else {
        if ((desc->dwFlags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT)) return DDERR_INVALIDPARAMS;
        // Each side must be between 1 and 16384 pixels.
        if (desc->dwWidth == 0 || desc->dwHeight == 0 || desc->dwWidth > 16384 || desc->dwHeight > 16384)
            return DDERR_INVALIDPARAMS;
        DisplayFormat format;
        HRESULT hr = FormatOf(desc, depth, &format);
        if (hr != DD_OK) return hr;
        r = NewRecord(obj);
        if (r == nullptr) return DDERR_OUTOFMEMORY;
        r->caps = caps | (depth ? DDSCAPS_ZBUFFER : 0);
        r->caps2 = desc->ddsCaps.dwCaps2;
        r->format = format;
        r->isDepth = depth ? 1 : 0;
        r->width = static_cast<int32_t>(desc->dwWidth);
        r->height = static_cast<int32_t>(desc->dwHeight);
        // Bytes per pixel is the bit count divided by 8, for example 24 bits gives 3 and 16 bits
        // gives 2.
        r->storage = NewPixelStorage(r->width, r->height, format.layout.bitCount / 8);
        if (r->storage == nullptr) {
            FreeRecord(r);
            return DDERR_OUTOFMEMORY;
        }
        if (!PlaceSurface(r, caps)) {
            FreeRecord(r);
            return static_cast<HRESULT>(0x8876017Cu);  // out of video memory
        }
    }
    *out = &r->iface;
    return DD_OK;
}

// ---- IDirectDrawSurface7 ---------------------------------------------------

HRESULT IDirectDrawSurface7::QueryInterface(REFIID iid, void** out) {
    // All three interfaces share the record's single reference count, so AddRef through this
    // interface also covers the v4 and v1 facets. Only the 7 and 4 interfaces can be made to fail
    // through DdFault.
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IDirectDrawSurface7) {
        if (DdFault("QueryInterface", "DirectDrawSurface7")) return E_NOINTERFACE;
        AddRef();
        *out = this;
        return S_OK;
    }
    if (iid == IID_IDirectDrawSurface4) {
        if (DdFault("QueryInterface", "DirectDrawSurface4")) return E_NOINTERFACE;
        AddRef();
        *out = &rec->v4;
        return S_OK;
    }
    if (iid == IID_IDirectDrawSurface) {
        AddRef();
        *out = &rec->v1;
        return S_OK;
    }
    return E_NOINTERFACE;
}

ULONG IDirectDrawSurface7::AddRef() {
    return ++rec->refs;
}

// Once the count is zero, further calls return 0 without freeing again. The last release frees the
// record, which in turn releases its attachments, clipper and palette.
ULONG IDirectDrawSurface7::Release() {
    SurfaceRecord* r = rec;
    if (r->refs == 0) return 0;
    if (--r->refs > 0) return r->refs;
    FreeRecord(r);
    return 0;
}

// The rectangle is checked before the lost state. Nested locks are counted in lockCount, but a
// lock is refused while a DC is out.
HRESULT IDirectDrawSurface7::Lock(RECT* rect, DDSURFACEDESC2* desc, DWORD flags, HANDLE event) {
    SurfaceRecord* r = rec;
    if (desc == nullptr) return DDERR_INVALIDPARAMS;
    PixelRect pr;
    if (!RectOf(r, rect, &pr)) return DDERR_INVALIDRECT;
    if (r->lost) return DDERR_SURFACELOST;
    if (r->dc != nullptr) return DDERR_SURFACEBUSY;
    if (DdFault("Lock", nullptr)) return DDERR_SURFACEBUSY;
    FillDesc(r, desc);
    desc->dwFlags |= DDSD_LPSURFACE;
    PixelView v = SurfaceView(r);
    // Points at the rectangle's top-left pixel. For top 10, left 4, pitch 2560 and 4 bytes per
    // pixel, that is pixels + 25600 + 16.
    desc->lpSurface =
        v.pixels + static_cast<intptr_t>(pr.top) * v.pitch + static_cast<intptr_t>(pr.left) * v.bytesPerPixel;
    ++r->lockCount;
    ++DdCounters().locks;
    ++DdCounters().locksHeld;
    return DD_OK;
}

HRESULT IDirectDrawSurface7::Unlock(RECT* rect) {
    SurfaceRecord* r = rec;
    // Every lock needs its own unlock. Only the unlock that brings the count to zero on an
    // on-screen primary marks the display dirty.
    if (r->lockCount == 0) return DDERR_NOTLOCKED;
    --r->lockCount;
    ++DdCounters().unlocks;
    --DdCounters().locksHeld;
    if (r->lockCount == 0 && OnScreen(r)) MarkDisplayDirty();
    return DD_OK;
}

HRESULT IDirectDrawSurface7::Blt(RECT* dstRect, IDirectDrawSurface7* src, RECT* srcRect, DWORD flags, DDBLTFX* fx) {
    SurfaceRecord* d = rec;
    PixelRect dr;
    if (!RectOf(d, dstRect, &dr)) return DDERR_INVALIDRECT;
    HRESULT hr = UsableState(d);
    if (hr != DD_OK) return hr;
    if (DdFault("Blt", nullptr)) return DDERR_GENERIC;
    // The clip is the whole surface unless the clipper has a window. In that case the window's
    // client rectangle in screen coordinates becomes the clip, so destination coordinates are read
    // as screen coordinates.
    PixelRect clip = {0, 0, d->width, d->height};
    if (d->clipper != nullptr && d->clipper->window != nullptr) {
        RECT c = WindowClientScreenRect(d->clipper->window);
        clip = PixelRect{c.left, c.top, c.right, c.bottom};
    }
    PixelView dv = SurfaceView(d);
    if (flags & (DDBLT_COLORFILL | DDBLT_DEPTHFILL)) {
        if (fx == nullptr) return DDERR_INVALIDPARAMS;
        // A depth fill is accepted only on a depth surface, and the raw value comes from
        // dwFillDepth instead of dwFillColor.
        if ((flags & DDBLT_DEPTHFILL) && !d->isDepth) return DDERR_INVALIDPARAMS;
        uint32_t value = (flags & DDBLT_DEPTHFILL) ? fx->dwFillDepth : fx->dwFillColor;
        // The fill covers the destination rectangle intersected with the clip. With dr
        // {0,0,640,480} and clip {100,50,740,530}, f is {100,50,640,480}. An empty intersection
        // writes nothing and still returns DD_OK.
        PixelRect f = {dr.left > clip.left ? dr.left : clip.left, dr.top > clip.top ? dr.top : clip.top,
                       dr.right < clip.right ? dr.right : clip.right,
                       dr.bottom < clip.bottom ? dr.bottom : clip.bottom};
        if (f.left < f.right && f.top < f.bottom) FillPixelRect(dv, f, value);
        if (OnScreen(d)) MarkDisplayDirty();
        return DD_OK;
    }
    SurfaceRecord* s = RecordOf(src);
    if (s == nullptr) return DDERR_INVALIDPARAMS;
    PixelRect sr;
    if (!RectOf(s, srcRect, &sr)) return DDERR_INVALIDRECT;
    // A blit from a surface onto itself skips the second state check, since the destination was
    // already checked.
    if (s != d) {
        hr = UsableState(s);
        if (hr != DD_OK) return hr;
    }
    // No format conversion is done here: source and destination must have the same bytes per
    // pixel.
    if (s->storage->bytesPerPixel != d->storage->bytesPerPixel) return DDERR_INVALIDPIXELFORMAT;
    PixelWrite write(OnScreen(d));
    if (CopyPixelRect(dv, dr, SurfaceView(s), sr, clip) != 0) return DDERR_OUTOFMEMORY;
    write.Done();
    return DD_OK;
}

HRESULT IDirectDrawSurface7::BltFast(DWORD x, DWORD y, IDirectDrawSurface7* src, RECT* srcRect, DWORD flags) {
    SurfaceRecord* d = rec;
    SurfaceRecord* s = RecordOf(src);
    if (s == nullptr) return DDERR_INVALIDPARAMS;
    if (d->clipper != nullptr) return DDERR_BLTFASTCANTCLIP;
    PixelRect sr;
    if (!RectOf(s, srcRect, &sr)) return DDERR_INVALIDRECT;
    // The destination is (x, y) plus the source extent. The sum is taken in 64 bits so a huge x
    // cannot wrap. A 32-pixel-wide source at x = 620 on a 640-wide surface gives 652, which is
    // rejected.
    int64_t right = static_cast<int64_t>(x) + (sr.right - sr.left);
    int64_t bottom = static_cast<int64_t>(y) + (sr.bottom - sr.top);
    if (right > d->width || bottom > d->height) return DDERR_INVALIDRECT;
    HRESULT hr = UsableState(d);
    if (hr != DD_OK) return hr;
    if (s != d) {
        hr = UsableState(s);
        if (hr != DD_OK) return hr;
    }
    if (DdFault("BltFast", nullptr)) return DDERR_GENERIC;
    if (s->storage->bytesPerPixel != d->storage->bytesPerPixel) return DDERR_INVALIDPIXELFORMAT;
    PixelView dv = SurfaceView(d);
    int32_t dx = static_cast<int32_t>(x), dy = static_cast<int32_t>(y);
    PixelRect dr = {dx, dy, static_cast<int32_t>(right), static_cast<int32_t>(bottom)};
    PixelWrite write(OnScreen(d));
    // The keyed path runs only when the flag is given and the source has a key. Otherwise it is a
    // plain copy clipped to the whole destination.
    if ((flags & DDBLTFAST_SRCCOLORKEY) && s->hasKey) {
        PixelView sv = SurfaceView(s);
        PixelRect from = sr;
        uint8_t* scratch = nullptr;
        // Source and destination share storage, so the source rectangle is first copied into a
        // packed scratch block, and the keyed copy then reads from there.
        if (s->storage == d->storage) {
            // Read an overlapping source through a copy, as a plain copy would.
            int32_t w = sr.right - sr.left, h = sr.bottom - sr.top, rowBytes = w * sv.bytesPerPixel;
            scratch = static_cast<uint8_t*>(malloc(static_cast<size_t>(rowBytes) * h));
            if (scratch == nullptr) return DDERR_OUTOFMEMORY;
            PixelView tmp = {scratch, rowBytes, w, h, sv.bytesPerPixel};
            CopyPixelRect(tmp, PixelRect{0, 0, w, h}, sv, sr, PixelRect{0, 0, w, h});
            sv = tmp;
            from = PixelRect{0, 0, w, h};
        }
        CopyPixelRectKeyed(dv, dx, dy, sv, from, s->key.dwColorSpaceLowValue, s->key.dwColorSpaceHighValue);
        // When there is no overlap, scratch is still null and free does nothing.
        free(scratch);
    } else if (CopyPixelRect(dv, dr, SurfaceView(s), sr, PixelRect{0, 0, d->width, d->height}) != 0) {
        return DDERR_OUTOFMEMORY;
    }
    write.Done();
    return DD_OK;
}

HRESULT IDirectDrawSurface7::Flip(IDirectDrawSurface7* target, DWORD flags) {
    SurfaceRecord* front = rec;
    // Only the front buffer of a flip chain can flip, and the chain needs at least one back
    // buffer. Every buffer must be usable, so none of them may be locked, lost or have a DC out.
    if ((front->caps & DDSCAPS_FLIP) == 0 || (front->caps & DDSCAPS_FRONTBUFFER) == 0) return DDERR_NOTFLIPPABLE;
    SurfaceRecord* chain[4];
    int n = ChainOf(front, chain, 4);
    if (n < 2) return DDERR_NOTFLIPPABLE;
    for (int i = 0; i < n; ++i) {
        HRESULT hr = UsableState(chain[i]);
        if (hr != DD_OK) return hr;
    }
    if (DdFault("Flip", nullptr)) return DDERR_GENERIC;
    // Unless DDFLIP_NOVSYNC is given, it waits for the vertical blank before swapping.
    if ((flags & DDFLIP_NOVSYNC) == 0) WaitForBlankStart(front->height);
    PixelWrite write(true);
    // Each buffer takes the storage of the one behind it; the front's goes last.
    PixelStorage* first = chain[0]->storage;
    // Storages rotate toward the front. If F, B1 and B2 hold A, B and C, afterwards they hold B, C
    // and A, so the first back buffer's image becomes the front.
    for (int i = 0; i + 1 < n; ++i) chain[i]->storage = chain[i + 1]->storage;
    chain[n - 1]->storage = first;
    // The display is pointed at the new front storage only while the mode matches the generation
    // recorded at creation.
    if (IsPrimary(front) && front->displayGeneration == Display().generation) SetVisibleStorage(front->storage);
    ++DdCounters().flips;
    write.Done();
    return DD_OK;
}

HRESULT IDirectDrawSurface7::GetAttachedSurface(DDSCAPS2* caps, IDirectDrawSurface7** out) {
    if (caps == nullptr || out == nullptr) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    // Returns the first attached surface whose caps contain every requested bit, with a reference
    // added. Only the first back buffer keeps DDSCAPS_BACKBUFFER, so asking for that bit finds it.
    for (int i = 0; i < rec->attachedCount; ++i) {
        SurfaceRecord* a = rec->attached[i];
        if ((a->caps & caps->dwCaps) == caps->dwCaps) {
            a->iface.AddRef();
            *out = &a->iface;
            return DD_OK;
        }
    }
    return DDERR_NOTFOUND;
}

HRESULT IDirectDrawSurface7::AddAttachedSurface(IDirectDrawSurface7* surface) {
    SurfaceRecord* a = RecordOf(surface);
    if (a == nullptr || a == rec) return DDERR_INVALIDPARAMS;
    for (int i = 0; i < rec->attachedCount; ++i)
        if (rec->attached[i] == a) return DDERR_SURFACEALREADYATTACHED;
    // Only a depth surface of exactly the same size can be attached. This surface takes its own
    // reference, which DeleteAttachedSurface or FreeRecord gives back.
    if (!a->isDepth || a->width != rec->width || a->height != rec->height) return DDERR_INVALIDPARAMS;
    if (rec->attachedCount >= kMaxAttached) return DDERR_OUTOFMEMORY;
    a->iface.AddRef();
    rec->attached[rec->attachedCount++] = a;
    return DD_OK;
}

HRESULT IDirectDrawSurface7::DeleteAttachedSurface(DWORD flags, IDirectDrawSurface7* surface) {
    SurfaceRecord* a = RecordOf(surface);
    for (int i = 0; i < rec->attachedCount; ++i) {
        SurfaceRecord* e = rec->attached[i];
        // Chain buffers are skipped here, so they can only be released by FreeRecord of their
        // front.
        if (e->chainFront == rec) continue;  // buffers of the chain stay
        if (a != nullptr && e != a) continue;
        // Removal shifts the later entries down. With a null surface every non-chain attachment is
        // removed, and --i re-examines the slot that the shift refilled.
        for (int j = i; j + 1 < rec->attachedCount; ++j) rec->attached[j] = rec->attached[j + 1];
        --rec->attachedCount;
        e->iface.Release();
        if (a != nullptr) return DD_OK;
        --i;
    }
    return a == nullptr ? DD_OK : DDERR_SURFACENOTATTACHED;
}

HRESULT IDirectDrawSurface7::EnumAttachedSurfaces(void* context, LPDDENUMSURFACESCALLBACK7 callback) {
    if (callback == nullptr) return DDERR_INVALIDPARAMS;
    // The walk uses a snapshot with references taken up front, so callbacks that add or remove
    // attachments do not change what is visited.
    SurfaceRecord* list[kMaxAttached];
    int n = rec->attachedCount;
    for (int i = 0; i < n; ++i) {
        list[i] = rec->attached[i];
        list[i]->iface.AddRef();  // the callback owns this reference
    }
    int i = 0;
    for (; i < n; ++i) {
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof(desc);
        FillDesc(list[i], &desc);
        if (callback(&list[i]->iface, &desc, context) == static_cast<HRESULT>(DDENUMRET_CANCEL)) {
            // The surface whose callback cancelled was already handed out, so it is skipped by the
            // release loop below.
            ++i;
            break;
        }
    }
    // Surfaces the walk did not reach were never handed out.
    for (; i < n; ++i) list[i]->iface.Release();
    return DD_OK;
}

HRESULT IDirectDrawSurface7::SetColorKey(DWORD flags, DDCOLORKEY* key) {
    // Only source-blit keys are supported. A null key removes the key, and a range with low above
    // high is refused. BltFast skips source pixels whose raw value lies in [low, high].
    if ((flags & DDCKEY_SRCBLT) == 0) return DDERR_UNSUPPORTED;
    if (key == nullptr) {
        rec->hasKey = 0;
        return DD_OK;
    }
    if (key->dwColorSpaceLowValue > key->dwColorSpaceHighValue) return DDERR_INVALIDPARAMS;
    rec->key = *key;
    rec->hasKey = 1;
    return DD_OK;
}

HRESULT IDirectDrawSurface7::GetColorKey(DWORD flags, DDCOLORKEY* key) {
    if (key == nullptr || (flags & DDCKEY_SRCBLT) == 0) return DDERR_INVALIDPARAMS;
    if (!rec->hasKey) return static_cast<HRESULT>(0x887600D7u);  // no colour key
    *key = rec->key;
    return DD_OK;
}

HRESULT IDirectDrawSurface7::SetClipper(IDirectDrawClipper* clipper) {
    // Setting the same clipper again does nothing. The new clipper is AddRef'd before the old one
    // is released.
    if (clipper == rec->clipper) return DD_OK;
    if (clipper != nullptr) clipper->AddRef();
    if (rec->clipper != nullptr) rec->clipper->Release();
    rec->clipper = clipper;
    return DD_OK;
}

HRESULT IDirectDrawSurface7::GetClipper(IDirectDrawClipper** out) {
    if (out == nullptr) return DDERR_INVALIDPARAMS;
    *out = rec->clipper;
    if (rec->clipper == nullptr) return DDERR_NOCLIPPERATTACHED;
    rec->clipper->AddRef();
    return DD_OK;
}

HRESULT IDirectDrawSurface7::SetPalette(IDirectDrawPalette* palette) {
    // Follows the same reference order as SetClipper: the new palette is AddRef'd, then the old
    // one is released.
    if (palette == rec->palette) return DD_OK;
    if (palette != nullptr) palette->AddRef();
    if (rec->palette != nullptr) rec->palette->Release();
    rec->palette = palette;
    return DD_OK;
}

HRESULT IDirectDrawSurface7::GetCaps(DDSCAPS2* caps) {
    if (caps == nullptr) return DDERR_INVALIDPARAMS;
    *caps = DDSCAPS2{rec->caps, rec->caps2, 0, 0};
    return DD_OK;
}

HRESULT IDirectDrawSurface7::GetSurfaceDesc(DDSURFACEDESC2* desc) {
    if (desc == nullptr) return DDERR_INVALIDPARAMS;
    FillDesc(rec, desc);
    return DD_OK;
}

HRESULT IDirectDrawSurface7::GetPixelFormat(DDPIXELFORMAT* format) {
    if (format == nullptr) return DDERR_INVALIDPARAMS;
    *format = rec->format.ddpf;
    return DD_OK;
}

HRESULT IDirectDrawSurface7::GetDC(HDC* dc) {
    if (dc == nullptr) return DDERR_INVALIDPARAMS;
    *dc = nullptr;
    // Only one DC may be out at a time. It is refused while the surface is lost or locked, for
    // depth surfaces, and when no create hook is installed.
    if (rec->lost) return DDERR_SURFACELOST;
    if (rec->dc != nullptr) return DDERR_DCALREADYCREATED;
    if (rec->lockCount > 0) return DDERR_SURFACEBUSY;
    if (rec->isDepth || g_dcHooks.create == nullptr || DdFault("GetDC", nullptr)) return DDERR_CANTCREATEDC;
    HDC made = g_dcHooks.create(this);
    if (made == nullptr) return DDERR_CANTCREATEDC;
    rec->dc = made;
    ++DdCounters().dcsHeld;
    *dc = made;
    return DD_OK;
}

HRESULT IDirectDrawSurface7::ReleaseDC(HDC dc) {
    // Only the exact handle GetDC returned is accepted. Releasing it on an on-screen primary marks
    // the display dirty.
    if (dc == nullptr || dc != rec->dc) return DDERR_INVALIDPARAMS;
    if (g_dcHooks.destroy != nullptr) g_dcHooks.destroy(dc);
    rec->dc = nullptr;
    --DdCounters().dcsHeld;
    if (OnScreen(rec)) MarkDisplayDirty();
    return DD_OK;
}

HRESULT IDirectDrawSurface7::IsLost() {
    return rec->lost ? DDERR_SURFACELOST : DD_OK;
}

HRESULT IDirectDrawSurface7::Restore() {
    SurfaceRecord* r = rec;
    SurfaceRecord* chain[4];
    // A front buffer restores its whole chain. Any other surface restores only itself; the comma
    // expression stores r in chain[0] and yields 1.
    int n = (r->caps & DDSCAPS_FRONTBUFFER) ? ChainOf(r, chain, 4) : (chain[0] = r, 1);
    // Back buffers have chainFront set, so only a front or a standalone primary re-binds to the
    // display storage here. If the mode generation changed, it re-binds only when the size and
    // layout still match and visible storage exists; otherwise it returns DDERR_WRONGMODE.
    if (IsPrimary(r) && r->chainFront == nullptr) {
        DisplayState& d = Display();
        if (r->displayGeneration != d.generation) {
            // A primary follows the display only while the mode is unchanged.
            if (d.width != r->width || d.height != r->height || !SameLayout(d.format.layout, r->format.layout) ||
                d.visible == nullptr)
                return DDERR_WRONGMODE;
            ReleasePixelStorage(r->storage);
            r->storage = d.visible;
            RetainPixelStorage(r->storage);
            r->displayGeneration = d.generation;
        }
    }
    for (int i = 0; i < n; ++i) {
        // Surfaces that are not lost keep their pixels. Lost ones are cleared of the flag and
        // filled with kUndefinedByte.
        if (!chain[i]->lost) continue;
        chain[i]->lost = 0;
        PixelView v = SurfaceView(chain[i]);
        memset(v.pixels, kUndefinedByte, static_cast<size_t>(v.pitch) * v.height);
    }
    return DD_OK;
}

}  // namespace plat
