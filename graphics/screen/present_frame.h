#pragma once
// Showing the finished frame: a flip in hardware full screen, else a copy to
// the window or the primary; the vertical-blank waits, the surface copy used
// across the screen code, and the 64-bit present counter.
#include <cstdint>

#include "platform/ddraw/ddraw.h"

struct PresentStateBlock {
    uint64_t PresentCount;
    int32_t LastVBlankWaitTime;
};
extern PresentStateBlock PresentState;

int PresentFrame();
int PresentByCopy();
int WaitVBlankCount(int32_t count);
int32_t WaitVBlankTimed();
int GetWindowScreenRect(plat::RECT* out);
// mode 0 BltFast, other values GDI BitBlt, -1 as the copy-speed test chose.
int CopySurfaceRect(plat::IDirectDrawSurface7* dst, plat::IDirectDrawSurface7* src, int32_t x, int32_t y,
                    const plat::RECT* rect, int32_t mode);
int ResetPresentCounter();
int CountPresent();
uint64_t GetPresentCounter();
// Longest a vertical-blank wait polls before giving up (the display never
// reporting a blank must not hang the program).
constexpr int32_t VBlankWaitLimitMs = 200;
