#pragma once
// DirectDraw 7 and the first-version interface, as the library uses them:
// display modes, cooperative level, surfaces kept in memory, Lock, Blt,
// BltFast, flip chains, clippers, palettes, surface DCs, the vertical blank
// on the platform clock, lost surfaces and Restore. The object is made through
// COM (CoCreateInstance with CLSID_DirectDraw7); RegisterDirectDrawClass puts
// the class into the kernel's registry.
#include "platform/ddraw/ddraw_types.h"
#include "platform/kernel/com.h"
#include "platform/kernel/win_types.h"

namespace plat {

// ---- results ---------------------------------------------------------------
constexpr HRESULT DD_OK = 0;
constexpr HRESULT DDERR_GENERIC = E_FAIL;
constexpr HRESULT DDERR_INVALIDPARAMS = E_INVALIDARG;
constexpr HRESULT DDERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DDERR_UNSUPPORTED = E_NOTIMPL;
constexpr HRESULT DDERR_INVALIDOBJECT = static_cast<HRESULT>(0x88760082u);
constexpr HRESULT DDERR_INVALIDRECT = static_cast<HRESULT>(0x88760096u);
constexpr HRESULT DDERR_INVALIDMODE = static_cast<HRESULT>(0x88760078u);
constexpr HRESULT DDERR_INVALIDPIXELFORMAT = static_cast<HRESULT>(0x88760091u);
constexpr HRESULT DDERR_INVALIDCAPS = static_cast<HRESULT>(0x88760064u);
constexpr HRESULT DDERR_NOTFOUND = static_cast<HRESULT>(0x887600FFu);
constexpr HRESULT DDERR_NOOVERLAYHW = static_cast<HRESULT>(0x88760136u);
constexpr HRESULT DDERR_NOEXCLUSIVEMODE = static_cast<HRESULT>(0x887600E1u);
constexpr HRESULT DDERR_NOTFLIPPABLE = static_cast<HRESULT>(0x88760246u);
constexpr HRESULT DDERR_NOTLOCKED = static_cast<HRESULT>(0x88760248u);
constexpr HRESULT DDERR_SURFACEBUSY = static_cast<HRESULT>(0x887601AEu);
constexpr HRESULT DDERR_SURFACELOST = static_cast<HRESULT>(0x887601C2u);
constexpr HRESULT DDERR_SURFACEALREADYATTACHED = static_cast<HRESULT>(0x88760172u);
constexpr HRESULT DDERR_SURFACENOTATTACHED = static_cast<HRESULT>(0x887601CCu);
constexpr HRESULT DDERR_BLTFASTCANTCLIP = static_cast<HRESULT>(0x8876021Cu);
constexpr HRESULT DDERR_VERTICALBLANKINPROGRESS = static_cast<HRESULT>(0x88760219u);
constexpr HRESULT DDERR_EXCLUSIVEMODEALREADYSET = static_cast<HRESULT>(0x88760245u);
constexpr HRESULT DDERR_HWNDSUBCLASSED = static_cast<HRESULT>(0x88760250u);
constexpr HRESULT DDERR_HWNDALREADYSET = static_cast<HRESULT>(0x88760252u);
constexpr HRESULT DDERR_WRONGMODE = static_cast<HRESULT>(0x8876024Bu);
constexpr HRESULT DDERR_CANTCREATEDC = static_cast<HRESULT>(0x8876027Du);
constexpr HRESULT DDERR_DCALREADYCREATED = static_cast<HRESULT>(0x8876026Cu);
constexpr HRESULT DDERR_NOCLIPPERATTACHED = static_cast<HRESULT>(0x887600CDu);
constexpr HRESULT DDERR_NOPALETTEATTACHED = static_cast<HRESULT>(0x887600CEu);
constexpr HRESULT DDERR_NODIRECTDRAWHW = static_cast<HRESULT>(0x88760100u);
constexpr HRESULT DDERR_ALREADYINITIALIZED = static_cast<HRESULT>(0x88760005u);
constexpr HRESULT DDERR_NOTINITIALIZED = static_cast<HRESULT>(0x8007001Bu);

// ---- flags -----------------------------------------------------------------
constexpr DWORD DDSCL_FULLSCREEN = 0x1;
constexpr DWORD DDSCL_NORMAL = 0x8;
constexpr DWORD DDSCL_EXCLUSIVE = 0x10;
constexpr DWORD DDSCL_MULTITHREADED = 0x400;

constexpr DWORD DDSD_CAPS = 0x1;
constexpr DWORD DDSD_HEIGHT = 0x2;
constexpr DWORD DDSD_WIDTH = 0x4;
constexpr DWORD DDSD_PITCH = 0x8;
constexpr DWORD DDSD_BACKBUFFERCOUNT = 0x20;
constexpr DWORD DDSD_LPSURFACE = 0x800;
constexpr DWORD DDSD_PIXELFORMAT = 0x1000;
constexpr DWORD DDSD_TEXTURESTAGE = 0x100000;

constexpr DWORD DDSCAPS_BACKBUFFER = 0x4;
constexpr DWORD DDSCAPS_COMPLEX = 0x8;
constexpr DWORD DDSCAPS_FLIP = 0x10;
constexpr DWORD DDSCAPS_FRONTBUFFER = 0x20;
constexpr DWORD DDSCAPS_OFFSCREENPLAIN = 0x40;
constexpr DWORD DDSCAPS_OVERLAY = 0x80;
constexpr DWORD DDSCAPS_PALETTE = 0x100;
constexpr DWORD DDSCAPS_PRIMARYSURFACE = 0x200;
constexpr DWORD DDSCAPS_SYSTEMMEMORY = 0x800;
constexpr DWORD DDSCAPS_TEXTURE = 0x1000;
constexpr DWORD DDSCAPS_3DDEVICE = 0x2000;
constexpr DWORD DDSCAPS_VIDEOMEMORY = 0x4000;
constexpr DWORD DDSCAPS_ZBUFFER = 0x20000;
constexpr DWORD DDSCAPS_LOCALVIDMEM = 0x10000000;
constexpr DWORD DDSCAPS2_TEXTUREMANAGE = 0x10;

constexpr DWORD DDLOCK_WAIT = 0x1;
constexpr DWORD DDLOCK_READONLY = 0x10;
constexpr DWORD DDLOCK_WRITEONLY = 0x20;

constexpr DWORD DDBLT_COLORFILL = 0x400;
constexpr DWORD DDBLT_WAIT = 0x1000000;
constexpr DWORD DDBLT_DEPTHFILL = 0x2000000;

constexpr DWORD DDBLTFAST_NOCOLORKEY = 0x0;
constexpr DWORD DDBLTFAST_SRCCOLORKEY = 0x1;
constexpr DWORD DDBLTFAST_WAIT = 0x10;

constexpr DWORD DDFLIP_WAIT = 0x1;
constexpr DWORD DDFLIP_NOVSYNC = 0x8;

constexpr DWORD DDCKEY_SRCBLT = 0x8;
constexpr DWORD DDWAITVB_BLOCKBEGIN = 0x1;
constexpr DWORD DDPCAPS_8BIT = 0x4;
constexpr DWORD DDENUMRET_CANCEL = 0;
constexpr DWORD DDENUMRET_OK = 1;
constexpr DWORD DDENUM_ATTACHEDSECONDARYDEVICES = 0x1;

constexpr DWORD DDCAPS_BLT = 0x40;
constexpr DWORD DDCAPS_BLTCOLORFILL = 0x4000000;
constexpr DWORD DDCAPS_BLTSTRETCH = 0x200;
constexpr DWORD DDCAPS_COLORKEY = 0x400000;
constexpr DWORD DDCAPS_OVERLAY = 0x800;

// ---- records ---------------------------------------------------------------
struct DDSCAPS {
    DWORD dwCaps;
};
struct DDSCAPS2 {
    DWORD dwCaps;
    DWORD dwCaps2;
    DWORD dwCaps3;
    DWORD dwCaps4;
};

// Surface description. dwSize is not checked: the library passes the sizes of
// its own 32-bit heritage (DDSurfaceDesc2Size, or DDSurfaceDescSize for the
// first-version form).
struct DDSURFACEDESC2 {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwHeight;
    DWORD dwWidth;
    LONG lPitch;
    DWORD dwBackBufferCount;
    DWORD dwRefreshRate;
    DWORD dwAlphaBitDepth;
    DWORD dwReserved;
    void* lpSurface;
    DDCOLORKEY ddckCKDestOverlay;
    DDCOLORKEY ddckCKDestBlt;
    DDCOLORKEY ddckCKSrcOverlay;
    DDCOLORKEY ddckCKSrcBlt;
    DDPIXELFORMAT ddpfPixelFormat;
    DDSCAPS2 ddsCaps;
    DWORD dwTextureStage;
};
// First-version description (overlay probe).
struct DDSURFACEDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwHeight;
    DWORD dwWidth;
    LONG lPitch;
    DWORD dwBackBufferCount;
    DWORD dwRefreshRate;
    DWORD dwAlphaBitDepth;
    DWORD dwReserved;
    void* lpSurface;
    DDCOLORKEY ddckCKDestOverlay;
    DDCOLORKEY ddckCKDestBlt;
    DDCOLORKEY ddckCKSrcOverlay;
    DDCOLORKEY ddckCKSrcBlt;
    DDPIXELFORMAT ddpfPixelFormat;
    DDSCAPS ddsCaps;
};

// The sizes the library writes into dwSize: the records' sizes in their 32-bit
// form. The pointer in the surface descriptions makes them larger here.
constexpr DWORD DDSurfaceDesc2Size = 124;
constexpr DWORD DDSurfaceDescSize = 108;  // the first-version form
constexpr DWORD DDPixelFormatSize = 32;
static_assert(sizeof(DDPIXELFORMAT) == DDPixelFormatSize);

// Display capabilities. Kept at 380 bytes so a zeroed record of that size
// matches; the words the library reads are named, the rest is reserved.
struct DDCAPS {
    DWORD dwSize;
    DWORD dwCaps;
    DWORD dwCaps2;
    DWORD dwCKeyCaps;
    DWORD dwFXCaps;
    DWORD dwFXAlphaCaps;
    DWORD dwPalCaps;
    DWORD dwSVCaps;
    DWORD dwReserved0[7];
    DWORD dwVidMemTotal;
    DWORD dwVidMemFree;
    DWORD dwMaxVisibleOverlays;
    DWORD dwCurrVisibleOverlays;
    DWORD dwNumFourCCCodes;
    DWORD dwAlignBoundarySrc;
    DWORD dwAlignSizeSrc;
    DWORD dwAlignBoundaryDest;
    DWORD dwAlignSizeDest;
    DWORD dwAlignStrideAlign;
    DWORD dwRops[8];
    DDSCAPS ddsOldCaps;
    DWORD dwMinOverlayStretch;
    DWORD dwMaxOverlayStretch;
    DWORD dwReserved1[55];
    DDSCAPS2 ddsCaps;
};
static_assert(sizeof(DDCAPS) == 380, "DDCAPS is a 380-byte record");

struct DDBLTFX {
    DWORD dwSize;
    DWORD dwDDFX;
    DWORD dwROP;
    union {
        DWORD dwFillColor;  // raw pixel value of a colour fill
        DWORD dwFillDepth;  // depth value of a depth fill
        DWORD dwFillPixel;
    };
    DDCOLORKEY ddckDestColorkey;
    DDCOLORKEY ddckSrcColorkey;
};

struct DDDEVICEIDENTIFIER2 {
    char szDriver[512];
    char szDescription[512];
    LARGE_INTEGER liDriverVersion;
    DWORD dwVendorId;
    DWORD dwDeviceId;
    DWORD dwSubSysId;
    DWORD dwRevision;
    GUID guidDeviceIdentifier;
    DWORD dwWHQLLevel;
};

// ---- class and interface ids -----------------------------------------------
inline constexpr GUID CLSID_DirectDraw7 = {
    0x3C305196, 0x50DB, 0x11D3, {0x9C, 0xFE, 0x00, 0xC0, 0x4F, 0xD9, 0x30, 0xC5}};
inline constexpr GUID IID_IDirectDraw7 = {0x15E65EC0, 0x3B9C, 0x11D2, {0xB9, 0x2F, 0x00, 0x60, 0x97, 0x97, 0xEA, 0x5B}};
inline constexpr GUID IID_IDirectDraw = {0x6C14DB80, 0xA733, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
inline constexpr GUID IID_IDirectDrawSurface7 = {
    0x06675A80, 0x3B9B, 0x11D2, {0xB9, 0x2F, 0x00, 0x60, 0x97, 0x97, 0xEA, 0x5B}};
inline constexpr GUID IID_IDirectDrawSurface = {
    0x6C14DB81, 0xA733, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};

// Ids of our choosing for the fourth-version interfaces the movie streams use.
inline constexpr GUID IID_IDirectDraw4 = {0x4B7A3D04, 0x7E21, 0x4C55, {0x9A, 0x10, 0x4B, 0x5A, 0x6C, 0x69, 0x62, 0x04}};
inline constexpr GUID IID_IDirectDrawSurface4 = {
    0x4B7A3D05, 0x7E21, 0x4C55, {0x9A, 0x10, 0x4B, 0x5A, 0x6C, 0x69, 0x62, 0x05}};

constexpr DWORD DDOVER_HIDE = 0x200;
constexpr DWORD DDOVER_SHOW = 0x4000;
constexpr DWORD DDCAPS_ALIGNBOUNDARYDEST = 0x2;
constexpr DWORD DDCAPS_ALIGNSIZEDEST = 0x4;
constexpr DWORD DDCAPS_ALIGNBOUNDARYSRC = 0x8;
constexpr DWORD DDCAPS_ALIGNSIZESRC = 0x10;
constexpr HRESULT DDERR_NOTAOVERLAYSURFACE = static_cast<HRESULT>(0x88760244u);

class IDirectDrawSurface7;
class IDirectDrawClipper;
class IDirectDrawPalette;
struct DirectDrawObject;
struct SurfaceRecord;

using LPDDENUMSURFACESCALLBACK7 = HRESULT (*)(IDirectDrawSurface7* surface, DDSURFACEDESC2* desc, void* context);

// ---- clipper and palette ---------------------------------------------------
class IDirectDrawClipper final : public IUnknown {
  public:
    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT SetHWnd(DWORD flags, HWND window);
    HRESULT GetHWnd(HWND* window);

    ULONG refs = 1;
    HWND window = nullptr;
};

class IDirectDrawPalette final : public IUnknown {
  public:
    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT SetEntries(DWORD flags, DWORD start, DWORD count, const PALETTEENTRY* entries);
    HRESULT GetEntries(DWORD flags, DWORD start, DWORD count, PALETTEENTRY* entries);

    ULONG refs = 1;
    PALETTEENTRY entries[256] = {};
};

// ---- surfaces --------------------------------------------------------------
class IDirectDrawSurface7 final : public IUnknown {
  public:
    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT Lock(RECT* rect, DDSURFACEDESC2* desc, DWORD flags, HANDLE event);
    HRESULT Unlock(RECT* rect);
    HRESULT Blt(RECT* dstRect, IDirectDrawSurface7* src, RECT* srcRect, DWORD flags, DDBLTFX* fx);
    HRESULT BltFast(DWORD x, DWORD y, IDirectDrawSurface7* src, RECT* srcRect, DWORD flags);
    HRESULT Flip(IDirectDrawSurface7* target, DWORD flags);
    HRESULT GetAttachedSurface(DDSCAPS2* caps, IDirectDrawSurface7** out);
    HRESULT AddAttachedSurface(IDirectDrawSurface7* surface);
    HRESULT DeleteAttachedSurface(DWORD flags, IDirectDrawSurface7* surface);
    HRESULT EnumAttachedSurfaces(void* context, LPDDENUMSURFACESCALLBACK7 callback);
    HRESULT SetColorKey(DWORD flags, DDCOLORKEY* key);
    HRESULT GetColorKey(DWORD flags, DDCOLORKEY* key);
    HRESULT SetClipper(IDirectDrawClipper* clipper);
    HRESULT GetClipper(IDirectDrawClipper** out);
    HRESULT SetPalette(IDirectDrawPalette* palette);
    HRESULT GetCaps(DDSCAPS2* caps);
    HRESULT GetSurfaceDesc(DDSURFACEDESC2* desc);
    HRESULT GetPixelFormat(DDPIXELFORMAT* format);
    HRESULT GetDC(HDC* dc);
    HRESULT ReleaseDC(HDC dc);
    HRESULT IsLost();
    HRESULT Restore();
    // Shows (DDOVER_SHOW, with both rectangles) or hides (DDOVER_HIDE) an
    // overlay surface on `dest`. The last call is kept for the tests
    // (ddraw_testing::LastOverlayUpdate); a surface made without
    // DDSCAPS_OVERLAY answers DDERR_NOTAOVERLAYSURFACE.
    HRESULT UpdateOverlay(RECT* srcRect, IDirectDrawSurface7* dest, RECT* dstRect, DWORD flags, void* fx);

    SurfaceRecord* rec = nullptr;  // the stand-in's state (surface_record.h)
};

// Fourth-version surface interface of the same surface: what movie frames
// are read through. It shares the surface's reference count.
class IDirectDrawSurface4 final : public IUnknown {
  public:
    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT Lock(RECT* rect, DDSURFACEDESC2* desc, DWORD flags, HANDLE event);
    HRESULT Unlock(RECT* rect);
    HRESULT GetSurfaceDesc(DDSURFACEDESC2* desc);
    HRESULT IsLost();
    HRESULT Restore();

    SurfaceRecord* rec = nullptr;
};

// First-version surface. The overlay probe's test surface is a bare record
// of its capabilities (rec null); a plain surface made through the
// first-version interface is a facet of a real surface (rec set), sharing its
// reference count and answering for IDirectDrawSurface4 and 7.
class IDirectDrawSurface final : public IUnknown {
  public:
    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetCaps(DDSCAPS* caps);

    ULONG refs = 1;
    DWORD caps = 0;
    SurfaceRecord* rec = nullptr;
};

// ---- the DirectDraw object -------------------------------------------------
class IDirectDraw7 final : public IUnknown {
  public:
    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT Initialize(GUID* device);
    HRESULT SetCooperativeLevel(HWND window, DWORD flags);
    HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bitCount, DWORD refreshRate, DWORD flags);
    HRESULT RestoreDisplayMode();
    HRESULT GetDisplayMode(DDSURFACEDESC2* desc);
    HRESULT CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7** out, IUnknown* outer);
    HRESULT CreateClipper(DWORD flags, IDirectDrawClipper** out, IUnknown* outer);
    HRESULT CreatePalette(DWORD flags, PALETTEENTRY* entries, IDirectDrawPalette** out, IUnknown* outer);
    HRESULT GetCaps(DDCAPS* driverCaps, DDCAPS* emulationCaps);
    HRESULT GetDeviceIdentifier(DDDEVICEIDENTIFIER2* id, DWORD flags);
    HRESULT GetAvailableVidMem(DDSCAPS2* caps, DWORD* total, DWORD* free);
    HRESULT GetVerticalBlankStatus(BOOL* inBlank);
    HRESULT GetScanLine(DWORD* line);
    HRESULT WaitForVerticalBlank(DWORD flags, HANDLE event);
    HRESULT FlipToGDISurface();

    DirectDrawObject* obj = nullptr;  // the stand-in's state
};

// First-version interface, from QueryInterface(IID_IDirectDraw): capabilities
// and overlay surfaces for the overlay probe.
class IDirectDraw final : public IUnknown {
  public:
    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetCaps(DDCAPS* driverCaps, DDCAPS* emulationCaps);
    HRESULT CreateSurface(DDSURFACEDESC* desc, IDirectDrawSurface** out, IUnknown* outer);

    IDirectDraw7* owner = nullptr;
};

// Fourth-version interface of the object, handed to movie streams; it shares
// the object's reference count and makes surfaces through it.
class IDirectDraw4 final : public IUnknown {
  public:
    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;

    IDirectDraw7* owner = nullptr;
};

// Puts CLSID_DirectDraw7 into the COM registry (done at program start as
// well) and sets up the display. Safe to call more than once.
int RegisterDirectDrawClass();

// Further interfaces of the DirectDraw object (Direct3D): the stand-in that
// offers them answers QueryInterface for the ids it knows; without one (or
// when it answers E_NOINTERFACE) they are refused.
using DirectDrawInterfaceHook = HRESULT (*)(IDirectDraw7* owner, REFIID iid, void** out);
void SetDirectDrawInterfaceHook(DirectDrawInterfaceHook hook);

}  // namespace plat
