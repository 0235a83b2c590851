#pragma once
// Inner state of the DirectDraw stand-in, shared by its source files and by
// the GDI stand-in (surface DCs) and the presenter.
#include <cstdint>

#include "platform/ddraw/ddraw.h"
#include "platform/ddraw/ddraw_testing.h"
#include "platform/ddraw/display.h"

namespace plat {

constexpr int kMaxAttached = 8;
constexpr int kMaxListed = 16;

struct DirectDrawSettings {
    ddraw_testing::DisplayMode modes[kMaxListed];
    int32_t modeCount;
    int32_t rates[kMaxListed];
    int32_t rateCount;
    int32_t is555;
    int32_t isBgr32;
    int32_t desktopWidth, desktopHeight, desktopBits;
    int32_t defaultVideoMemory;
    uint32_t videoMemorySize;
    int32_t overlaySupport;
    uint32_t overlayMinStretch, overlayMaxStretch;
    HRESULT coopResult;
    int32_t coopFailCount;
    char driver[512];
    char description[512];
    uint32_t versionHigh, versionLow;
    int32_t refreshHz;
    int32_t blankLines;
    ddraw_testing::RasterAnswer script[64];
    int32_t scriptCount;
    int32_t scriptPos;
};

DirectDrawSettings& DdSettings();
ddraw_testing::Counters& DdCounters();

struct DirectDrawObject {
    IDirectDraw7 iface;
    IDirectDraw v1;
    IDirectDraw4 v4;
    ULONG refs;
    ULONG v1Refs;
    int32_t initialized;
    HWND window;
    DWORD coopFlags;
    int32_t modeSet;  // this object set a full-screen mode
};

struct SurfaceRecord {
    IDirectDrawSurface7 iface;
    IDirectDrawSurface4 v4;
    IDirectDrawSurface v1;
    ULONG refs;
    DirectDrawObject* owner;
    DWORD caps;
    DWORD caps2;
    DisplayFormat format;
    int32_t isDepth;
    int32_t width, height;
    PixelStorage* storage;
    int32_t lockCount;
    int32_t lost;
    uint32_t displayGeneration;  // primaries: the display mode they were made for
    int32_t hasKey;
    DDCOLORKEY key;
    IDirectDrawClipper* clipper;
    IDirectDrawPalette* palette;
    SurfaceRecord* attached[kMaxAttached];  // each holds a reference
    int32_t attachedCount;
    SurfaceRecord* chainFront;  // back buffers of a flip chain: their front
    uint32_t videoBytes;        // video memory charged to it
    HDC dc;                     // GDI DC while GetDC is out
    SurfaceRecord* prevLive;
    SurfaceRecord* nextLive;
};

// Points the first- and fourth-version interfaces of a new record at it.
void BindSurfaceFacets(SurfaceRecord* r);

// Every surface not yet freed, newest first.
SurfaceRecord* FirstLiveSurface();
// The record behind an interface pointer, or null for null.
SurfaceRecord* RecordOf(IDirectDrawSurface7* s);
PixelView SurfaceView(const SurfaceRecord* r);
// True for a primary surface whose pixels are the picture on screen: writes
// into it show at the next vertical blank (MarkDisplayDirty).
bool SurfaceOnScreen(const SurfaceRecord* r);

// Asks the fault registry for "name" and "name:kind".
bool DdFault(const char* name, const char* kind);

// Vertical-blank state on the clock for a display `height` lines tall.
void RasterStatus(int32_t height, int32_t* inBlank, uint32_t* scanLine);
void WaitForBlankStart(int32_t height);

// Frees video memory charged to a surface.
void ReleaseVideoMemory(uint32_t bytes);
bool TakeVideoMemory(uint32_t bytes);
uint32_t VideoMemoryFree();

// GDI hook: makes a DC over a surface's pixels and frees it (set by platform/gdi).
struct SurfaceDcHooks {
    HDC (*create)(IDirectDrawSurface7* surface);
    void (*destroy)(HDC dc);
};
void SetSurfaceDcHooks(const SurfaceDcHooks& hooks);

}  // namespace plat
