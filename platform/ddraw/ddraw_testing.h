#pragma once
// Test controls and settings of the DirectDraw stand-in: the display's formats
// and mode list, memory placement, overlays, the vertical-blank raster, the
// display-loss hooks and the lock and surface counters. ResetTestControls
// (platform/testing) puts all of it back to the defaults below.
//
// Fault names asked at each call ("name" and "name:kind"):
//   "Initialize", "SetCooperativeLevel", "SetDisplayMode", "CreateClipper",
//   "CreatePalette", "CreateSurface" with kinds primary, backbuffer, offscreen,
//   zbuffer, texture, overlay, "Lock", "GetDC", "Blt", "BltFast", "Flip".
#include <cstdint>

#include "platform/kernel/win_types.h"

namespace plat {
class IDirectDrawSurface7;
}

namespace plat::ddraw_testing {

struct DisplayMode {
    int32_t width, height, bitCount;
};

// Offered full-screen modes (default 640 x 480 at 16 and 32 bits) and
// refresh rates (default 0 and 60). At most 16 of each; 24-bit modes are
// never offered whatever the list says.
void SetModeList(const DisplayMode* modes, int count);
void SetRefreshList(const int32_t* rates, int count);

// Format of 16-bit modes: 565 (default) or 555. Of 32-bit modes: 0 XRGB8888
// (default), 1 XBGR8888 (an "other" format).
void SetSixteenBitFormat(int is555);
void SetThirtyTwoBitFormat(int isBgr);

// The desktop (window mode): size and depth, default 1024 x 768 x 32. Takes
// effect at once when no full-screen mode is set (like a display change).
void SetDesktopMode(int32_t width, int32_t height, int32_t bitCount);
void GetDesktopMode(int32_t* width, int32_t* height, int32_t* bitCount);

// Where surfaces go when the caller names neither system nor video memory:
// 1 video memory (default), 0 system memory. Video memory holds this many
// bytes (default 64 MiB); a surface that does not fit fails.
void SetDefaultVideoMemory(int on);
void SetVideoMemorySize(uint32_t bytes);

// Overlay surfaces of the first-version interface: 0 refused (default), 1 made
// in system memory, 2 made in video memory. Overlay stretch limits reported
// by GetCaps (default 0 and 0).
void SetOverlaySupport(int mode);
void SetOverlayStretch(uint32_t minStretch, uint32_t maxStretch);

// Cooperative-level answer for the next `count` calls (the level is not set).
void FailCooperativeLevel(int32_t result, int count);

// Device identifier and memory sizes reported to the library.
void SetDeviceIdentity(const char* driver, const char* description, uint32_t versionHigh, uint32_t versionLow);

// The raster: refresh rate in Hz (default 60) and lines of the vertical
// blank (default 45 after the mode's visible lines). A script of answers for
// the next status reads overrides the clock: each entry answers one
// GetVerticalBlankStatus or GetScanLine call.
struct RasterAnswer {
    int32_t inBlank;
    uint32_t scanLine;
};
void SetRaster(int32_t refreshHz, int32_t blankLines);
void SetRasterScript(const RasterAnswer* answers, int count);
int RasterScriptLeft();

// Display loss: every video-memory surface (and every primary) reports
// DDERR_SURFACELOST until restored.
void LoseVideoMemorySurfaces();
// The desktop mode changes under a window-mode program: the desktop takes
// the new mode and every surface is lost; primaries made for the old format
// cannot be restored (DDERR_WRONGMODE).
void ChangeDisplay(int32_t width, int32_t height, int32_t bitCount);

// The last IDirectDrawSurface7::UpdateOverlay call: its surface, target,
// rectangles (zero when none was given) and flags; calls counts them all.
struct OverlayUpdate {
    int32_t calls;
    IDirectDrawSurface7* surface;
    IDirectDrawSurface7* dest;
    int32_t hasSrc, hasDst;
    RECT src, dst;
    DWORD flags;
};
OverlayUpdate LastOverlayUpdate();

struct Counters {
    int32_t liveSurfaces;  // surfaces not yet freed
    int32_t liveObjects;   // DirectDraw objects, clippers and palettes
    int32_t surfacesMade;
    int32_t locks;      // successful Lock calls
    int32_t unlocks;    // successful Unlock calls
    int32_t locksHeld;  // surfaces locked at present (nesting counted)
    int32_t dcsHeld;    // surface DCs not yet released
    int32_t flips;
};
Counters GetCounters();

// Puts every setting above back to its default (also done by
// plat::testing::ResetTestControls).
void ResetDirectDrawControls();

}  // namespace plat::ddraw_testing
