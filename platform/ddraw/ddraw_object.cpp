// The DirectDraw object: cooperative level, display modes, capabilities, the
// vertical blank, and its clippers and palettes; also its first-version
// interface and the COM class.
#include <cstring>
#include <new>

#include "platform/ddraw/surface_record.h"

namespace plat {

namespace {

// The one object holding the exclusive level across the process. It is cleared when that object
// drops to the normal level or is destroyed.
DirectDrawObject* g_exclusiveOwner = nullptr;
DirectDrawInterfaceHook g_interfaceHook = nullptr;

bool SameGuid(REFIID a, REFIID b) {
    return a == b;
}

// The object starts with one reference, which QueryInterface adds to for the caller before Release
// drops the creation reference. For an unknown iid the object is therefore destroyed again, and
// the error comes back with *out null.
HRESULT DirectDrawFactory(REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    auto* o = new (std::nothrow) DirectDrawObject{};
    if (o == nullptr) return E_OUTOFMEMORY;
    o->iface.obj = o;
    o->v1.owner = &o->iface;
    o->v4.owner = &o->iface;
    o->refs = 1;
    ++DdCounters().liveObjects;
    HRESULT hr = o->iface.QueryInterface(iid, out);
    o->iface.Release();
    return hr;
}

// Both DDCAPS_OVERLAY and DDSCAPS_OVERLAY, and a count of one visible overlay, depend only on a
// nonzero overlay setting. The free video memory reported is the budget left at the moment of the
// call.
void FillCaps(DDCAPS* caps) {
    const DirectDrawSettings& s = DdSettings();
    // The record is filled whatever its dwSize says: callers of the old
    // interface pass it zeroed.
    DWORD size = caps->dwSize;
    memset(caps, 0, sizeof(DDCAPS));
    caps->dwSize = size;
    caps->dwCaps = DDCAPS_BLT | DDCAPS_BLTCOLORFILL | DDCAPS_BLTSTRETCH | DDCAPS_COLORKEY;
    if (s.overlaySupport != 0) caps->dwCaps |= DDCAPS_OVERLAY;
    caps->dwCKeyCaps = 0x200;  // source blit key
    caps->dwVidMemTotal = s.videoMemorySize;
    caps->dwVidMemFree = VideoMemoryFree();
    caps->dwMaxVisibleOverlays = s.overlaySupport != 0 ? 1 : 0;
    caps->dwAlignBoundarySrc = 1;
    caps->dwAlignSizeSrc = 1;
    caps->dwAlignBoundaryDest = 1;
    caps->dwAlignSizeDest = 1;
    caps->dwAlignStrideAlign = 4;
    caps->dwMinOverlayStretch = s.overlayMinStretch;
    caps->dwMaxOverlayStretch = s.overlayMaxStretch;
    DWORD surfaceCaps = DDSCAPS_BACKBUFFER | DDSCAPS_COMPLEX | DDSCAPS_FLIP | DDSCAPS_FRONTBUFFER |
                        DDSCAPS_OFFSCREENPLAIN | DDSCAPS_PRIMARYSURFACE | DDSCAPS_SYSTEMMEMORY | DDSCAPS_TEXTURE |
                        DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY | DDSCAPS_ZBUFFER;
    if (s.overlaySupport != 0) surfaceCaps |= DDSCAPS_OVERLAY;
    caps->ddsCaps.dwCaps = surfaceCaps;
    caps->ddsOldCaps.dwCaps = surfaceCaps;
}

// The class is known from program start: whoever calls the object's methods
// links this file, and with it this registration.
struct ClassRegistrar {
    // Runs during static initialisation, so the class can be created through COM before any
    // explicit registration.
    ClassRegistrar() { RegisterComClass(CLSID_DirectDraw7, "DirectDraw7", DirectDrawFactory); }
} g_classRegistrar;

}  // namespace

// Sets up the display before registering; registration may repeat the one done at program start.
int RegisterDirectDrawClass() {
    Display();
    return RegisterComClass(CLSID_DirectDraw7, "DirectDraw7", DirectDrawFactory);
}

// ---- IDirectDraw7 ----------------------------------------------------------

HRESULT IDirectDraw7::QueryInterface(REFIID iid, void** out) {
    // IID_IDirectDraw hands out the first-version face, counted in v1Refs. IID_IDirectDraw4 shares
    // this object's count. Ids not known here go to the installed hook, whose result is returned
    // as is.
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (SameGuid(iid, IID_IDirectDraw7)) {
        AddRef();
        *out = this;
        return S_OK;
    }
    if (SameGuid(iid, IID_IDirectDraw)) {
        obj->v1.AddRef();
        *out = &obj->v1;
        return S_OK;
    }
    if (SameGuid(iid, IID_IDirectDraw4)) {
        if (DdFault("QueryInterface", "DirectDraw4")) return E_NOINTERFACE;
        AddRef();
        *out = &obj->v4;
        return S_OK;
    }
    if (g_interfaceHook != nullptr) return g_interfaceHook(this, iid, out);
    return E_NOINTERFACE;
}

void SetDirectDrawInterfaceHook(DirectDrawInterfaceHook hook) {
    g_interfaceHook = hook;
}

// IDirectDraw4 and this interface both count here, so either one's Release can end the object.
ULONG IDirectDraw7::AddRef() {
    return ++obj->refs;
}

// With refs at zero but first-version references left, nothing is torn down; IDirectDraw::Release
// finishes the job later. Teardown restores the desktop if this object set a mode and gives up the
// exclusive level. It also detaches live surfaces (owner null) so they outlive the object.
ULONG IDirectDraw7::Release() {
    DirectDrawObject* o = obj;
    if (--o->refs > 0) return o->refs;
    if (o->v1Refs > 0) {
        // The first-version interface keeps the object alive.
        return 0;
    }
    if (o->modeSet) SetDisplayModeNow(0, 0, 0);
    if (g_exclusiveOwner == o) g_exclusiveOwner = nullptr;
    for (SurfaceRecord* r = FirstLiveSurface(); r != nullptr; r = r->nextLive)
        if (r->owner == o) r->owner = nullptr;
    --DdCounters().liveObjects;
    delete o;
    return 0;
}

// An injected fault leaves the object uninitialised, so Initialize may be called again.
HRESULT IDirectDraw7::Initialize(GUID* device) {
    if (obj->initialized) return DDERR_ALREADYINITIALIZED;
    if (DdFault("Initialize", nullptr)) return DDERR_NODIRECTDRAWHW;
    obj->initialized = 1;
    Display();
    return DD_OK;
}

// Exclusive and full screen must be requested together. Otherwise DDSCL_NORMAL is required, and
// exclusive needs a window. DDSCL_EXCLUSIVE alone (0x10) is rejected, and a second object asking
// for exclusive gets DDERR_EXCLUSIVEMODEALREADYSET until the first lets go.
HRESULT IDirectDraw7::SetCooperativeLevel(HWND window, DWORD flags) {
    DirectDrawSettings& s = DdSettings();
    if (s.coopFailCount > 0) {
        --s.coopFailCount;
        return s.coopResult;
    }
    if (!obj->initialized) return DDERR_NOTINITIALIZED;
    if (DdFault("SetCooperativeLevel", nullptr)) return DDERR_GENERIC;
    bool exclusive = (flags & DDSCL_EXCLUSIVE) != 0;
    if (exclusive != ((flags & DDSCL_FULLSCREEN) != 0)) return DDERR_INVALIDPARAMS;
    if (!exclusive && (flags & DDSCL_NORMAL) == 0) return DDERR_INVALIDPARAMS;
    if (exclusive && window == nullptr) return DDERR_INVALIDPARAMS;
    if (exclusive && g_exclusiveOwner != nullptr && g_exclusiveOwner != obj) return DDERR_EXCLUSIVEMODEALREADYSET;
    obj->window = window;
    obj->coopFlags = flags;
    if (exclusive)
        g_exclusiveOwner = obj;
    else if (g_exclusiveOwner == obj)
        g_exclusiveOwner = nullptr;
    if (window != nullptr) Display().focusWindow = window;
    return DD_OK;
}

// Bounds are checked on the unsigned values before the casts to int32_t, so a huge DWORD cannot
// turn negative. Any failure from SetDisplayModeNow is reported as out of memory.
HRESULT IDirectDraw7::SetDisplayMode(DWORD width, DWORD height, DWORD bitCount, DWORD refreshRate, DWORD flags) {
    if (!obj->initialized) return DDERR_NOTINITIALIZED;
    if ((obj->coopFlags & DDSCL_EXCLUSIVE) == 0) return DDERR_NOEXCLUSIVEMODE;
    if (width > 16384 || height > 16384 || bitCount > 32 || refreshRate > 1000) return DDERR_INVALIDMODE;
    if (!IsDisplayModeOffered(static_cast<int32_t>(width), static_cast<int32_t>(height), static_cast<int32_t>(bitCount),
                              static_cast<int32_t>(refreshRate)))
        return DDERR_INVALIDMODE;
    if (DdFault("SetDisplayMode", nullptr)) return DDERR_GENERIC;
    if (SetDisplayModeNow(static_cast<int32_t>(width), static_cast<int32_t>(height), static_cast<int32_t>(bitCount)) !=
        0)
        return DDERR_OUTOFMEMORY;
    obj->modeSet = 1;
    return DD_OK;
}

// Also goes back to the desktop when the display is full screen through another object's mode.
HRESULT IDirectDraw7::RestoreDisplayMode() {
    if (!obj->initialized) return DDERR_NOTINITIALIZED;
    if (obj->modeSet || Display().fullScreen) SetDisplayModeNow(0, 0, 0);
    obj->modeSet = 0;
    return DD_OK;
}

// Keeps the caller's dwSize and zeroes the rest; the pitch is 0 while no surface is on screen.
HRESULT IDirectDraw7::GetDisplayMode(DDSURFACEDESC2* desc) {
    if (desc == nullptr) return DDERR_INVALIDPARAMS;
    DisplayState& d = Display();
    DWORD size = desc->dwSize;
    memset(desc, 0, sizeof(DDSURFACEDESC2));
    desc->dwSize = size;
    desc->dwFlags = DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT;
    desc->dwWidth = static_cast<DWORD>(d.width);
    desc->dwHeight = static_cast<DWORD>(d.height);
    desc->lPitch = d.visible != nullptr ? d.visible->pitch : 0;
    desc->dwRefreshRate = static_cast<DWORD>(DdSettings().refreshHz);
    desc->ddpfPixelFormat = d.format.ddpf;
    return DD_OK;
}

// Clippers are counted among live objects but hold no link to the DirectDraw object; the flags are
// not read.
HRESULT IDirectDraw7::CreateClipper(DWORD flags, IDirectDrawClipper** out, IUnknown* outer) {
    if (out == nullptr) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    if (DdFault("CreateClipper", nullptr)) return DDERR_OUTOFMEMORY;
    auto* c = new (std::nothrow) IDirectDrawClipper();
    if (c == nullptr) return DDERR_OUTOFMEMORY;
    ++DdCounters().liveObjects;
    *out = c;
    return DD_OK;
}

// Only 8-bit palettes are made, and given entries are read as a full 256.
HRESULT IDirectDraw7::CreatePalette(DWORD flags, PALETTEENTRY* entries, IDirectDrawPalette** out, IUnknown* outer) {
    if (out == nullptr) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    if ((flags & DDPCAPS_8BIT) == 0) return DDERR_INVALIDPARAMS;
    if (DdFault("CreatePalette", nullptr)) return DDERR_OUTOFMEMORY;
    auto* p = new (std::nothrow) IDirectDrawPalette();
    if (p == nullptr) return DDERR_OUTOFMEMORY;
    if (entries != nullptr) memcpy(p->entries, entries, sizeof(p->entries));
    ++DdCounters().liveObjects;
    *out = p;
    return DD_OK;
}

// Either record may be null, but not both; each one gets the same contents.
HRESULT IDirectDraw7::GetCaps(DDCAPS* driverCaps, DDCAPS* emulationCaps) {
    if (driverCaps == nullptr && emulationCaps == nullptr) return DDERR_INVALIDPARAMS;
    if (driverCaps != nullptr) FillCaps(driverCaps);
    if (emulationCaps != nullptr) FillCaps(emulationCaps);
    return DD_OK;
}

HRESULT IDirectDraw7::GetDeviceIdentifier(DDDEVICEIDENTIFIER2* id, DWORD flags) {
    if (id == nullptr) return DDERR_INVALIDPARAMS;
    const DirectDrawSettings& s = DdSettings();
    memset(id, 0, sizeof(DDDEVICEIDENTIFIER2));
    memcpy(id->szDriver, s.driver, sizeof(id->szDriver));
    memcpy(id->szDescription, s.description, sizeof(id->szDescription));
    id->liDriverVersion.u.HighPart = static_cast<LONG>(s.versionHigh);
    id->liDriverVersion.u.LowPart = s.versionLow;
    return DD_OK;
}

// `caps` must be given but does not change the answer: the totals are for the whole budget.
HRESULT IDirectDraw7::GetAvailableVidMem(DDSCAPS2* caps, DWORD* total, DWORD* free) {
    if (caps == nullptr) return DDERR_INVALIDPARAMS;
    if (total != nullptr) *total = DdSettings().videoMemorySize;
    if (free != nullptr) *free = VideoMemoryFree();
    return DD_OK;
}

HRESULT IDirectDraw7::GetVerticalBlankStatus(BOOL* inBlank) {
    if (inBlank == nullptr) return DDERR_INVALIDPARAMS;
    int32_t blank = 0;
    uint32_t line = 0;
    RasterStatus(Display().height, &blank, &line);
    *inBlank = blank ? TRUE : FALSE;
    return DD_OK;
}

// The line is written even during the blank, which is signalled only by the result code.
HRESULT IDirectDraw7::GetScanLine(DWORD* line) {
    if (line == nullptr) return DDERR_INVALIDPARAMS;
    int32_t blank = 0;
    uint32_t l = 0;
    RasterStatus(Display().height, &blank, &l);
    *line = l;
    return blank ? DDERR_VERTICALBLANKINPROGRESS : DD_OK;
}

// Only the wait for the start of the blank is supported; `event` is ignored.
HRESULT IDirectDraw7::WaitForVerticalBlank(DWORD flags, HANDLE event) {
    if (flags != DDWAITVB_BLOCKBEGIN) return DDERR_UNSUPPORTED;
    WaitForBlankStart(Display().height);
    return DD_OK;
}

HRESULT IDirectDraw7::FlipToGDISurface() {
    // GDI draws on whatever buffer is on screen, so nothing needs to move.
    return obj->initialized ? DD_OK : DDERR_NOTINITIALIZED;
}

// ---- first-version interface ----------------------------------------------

HRESULT IDirectDraw::QueryInterface(REFIID iid, void** out) {
    // Delegates so both faces answer the same set of ids.
    return owner->QueryInterface(iid, out);
}

ULONG IDirectDraw::AddRef() {
    ++owner->obj->v1Refs;
    return owner->obj->v1Refs;
}

// A guard at zero stops extra Releases from going negative. When the last first-version reference
// goes and refs is already zero, refs is raised to 1 so the owner's Release brings it to 0 and
// tears down. For example, refs 0 and v1Refs 1 lead to v1Refs 0, then refs 1, then the object is
// deleted.
ULONG IDirectDraw::Release() {
    DirectDrawObject* o = owner->obj;
    if (o->v1Refs == 0) return 0;
    if (--o->v1Refs > 0 || o->refs > 0) return o->v1Refs;
    // Last reference of both interfaces.
    ++o->refs;
    return owner->Release();
}

HRESULT IDirectDraw::GetCaps(DDCAPS* driverCaps, DDCAPS* emulationCaps) {
    return owner->GetCaps(driverCaps, emulationCaps);
}

// A plain surface copies only size, flags, dimensions, pixel format and caps into a
// DDSURFACEDESC2. It returns the first-version face of the real surface, whose single reference it
// shares. An overlay is a bare caps record in system memory for overlay setting 1 and in video
// memory for any other nonzero setting.
HRESULT IDirectDraw::CreateSurface(DDSURFACEDESC* desc, IDirectDrawSurface** out, IUnknown* outer) {
    if (desc == nullptr || out == nullptr) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if ((desc->ddsCaps.dwCaps & DDSCAPS_OVERLAY) == 0) {
        // A plain surface: a real one, seen through its first-version face.
        DDSURFACEDESC2 d2{};
        d2.dwSize = DDSurfaceDesc2Size;
        d2.dwFlags = desc->dwFlags;
        d2.dwWidth = desc->dwWidth;
        d2.dwHeight = desc->dwHeight;
        d2.ddpfPixelFormat = desc->ddpfPixelFormat;
        d2.ddsCaps.dwCaps = desc->ddsCaps.dwCaps;
        IDirectDrawSurface7* made = nullptr;
        const HRESULT hr = owner->CreateSurface(&d2, &made, outer);
        if (hr != DD_OK) return hr;
        *out = &made->rec->v1;
        return DD_OK;
    }
    const DirectDrawSettings& s = DdSettings();
    if (s.overlaySupport == 0) return DDERR_NOOVERLAYHW;
    if (DdFault("CreateSurface", "overlay")) return DDERR_OUTOFMEMORY;
    auto* surface = new (std::nothrow) IDirectDrawSurface();
    if (surface == nullptr) return DDERR_OUTOFMEMORY;
    surface->caps = DDSCAPS_OVERLAY | (s.overlaySupport == 1 ? DDSCAPS_SYSTEMMEMORY : DDSCAPS_VIDEOMEMORY);
    ++DdCounters().liveSurfaces;
    *out = surface;
    return DD_OK;
}

// A facet forwards everything to the real surface, so it answers for every interface the surface
// knows.
HRESULT IDirectDrawSurface::QueryInterface(REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (rec != nullptr) return rec->iface.QueryInterface(iid, out);
    if (SameGuid(iid, IID_IDirectDrawSurface)) {
        AddRef();
        *out = this;
        return S_OK;
    }
    return E_NOINTERFACE;
}

ULONG IDirectDrawSurface::AddRef() {
    if (rec != nullptr) return rec->iface.AddRef();
    return ++refs;
}

// Only the bare overlay record owns itself and is deleted here; a facet's lifetime is the
// surface's.
ULONG IDirectDrawSurface::Release() {
    if (rec != nullptr) return rec->iface.Release();
    if (--refs > 0) return refs;
    --DdCounters().liveSurfaces;
    delete this;
    return 0;
}

HRESULT IDirectDrawSurface::GetCaps(DDSCAPS* out) {
    if (out == nullptr) return DDERR_INVALIDPARAMS;
    out->dwCaps = rec != nullptr ? rec->caps : caps;
    return DD_OK;
}

// ---- clipper and palette ---------------------------------------------------

HRESULT IDirectDrawClipper::QueryInterface(REFIID, void** out) {
    if (out != nullptr) *out = nullptr;
    return E_NOINTERFACE;
}

ULONG IDirectDrawClipper::AddRef() {
    return ++refs;
}

ULONG IDirectDrawClipper::Release() {
    if (--refs > 0) return refs;
    --DdCounters().liveObjects;
    delete this;
    return 0;
}

// Stores the window unconditionally; `flags` is not read.
HRESULT IDirectDrawClipper::SetHWnd(DWORD flags, HWND w) {
    window = w;
    return DD_OK;
}

HRESULT IDirectDrawClipper::GetHWnd(HWND* out) {
    if (out == nullptr) return DDERR_INVALIDPARAMS;
    *out = window;
    return DD_OK;
}

HRESULT IDirectDrawPalette::QueryInterface(REFIID, void** out) {
    if (out != nullptr) *out = nullptr;
    return E_NOINTERFACE;
}

ULONG IDirectDrawPalette::AddRef() {
    return ++refs;
}

ULONG IDirectDrawPalette::Release() {
    if (--refs > 0) return refs;
    --DdCounters().liveObjects;
    delete this;
    return 0;
}

// The bound is written as count > 256 - start so start + count cannot overflow. At start 250, a
// count of 6 is accepted and 7 rejected; start 256 with count 0 copies nothing.
HRESULT IDirectDrawPalette::SetEntries(DWORD flags, DWORD start, DWORD count, const PALETTEENTRY* in) {
    if (in == nullptr || start > 256 || count > 256 - start) return DDERR_INVALIDPARAMS;
    memcpy(entries + start, in, count * sizeof(PALETTEENTRY));
    return DD_OK;
}

HRESULT IDirectDrawPalette::GetEntries(DWORD flags, DWORD start, DWORD count, PALETTEENTRY* out) {
    if (out == nullptr || start > 256 || count > 256 - start) return DDERR_INVALIDPARAMS;
    memcpy(out, entries + start, count * sizeof(PALETTEENTRY));
    return DD_OK;
}

}  // namespace plat
