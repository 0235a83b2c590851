#pragma once
// The current 2D draw target, the screen pixel locks, the target's clear and
// pixel read, the software front screen's window updates, and the 2D back
// end's notification hooks.
#include <cstdint>

#include "graphics/image/mem_img.h"
#include "graphics/image/pixel_format.h"
#include "platform/ddraw/ddraw.h"

struct DrawTargetStateBlock {
    plat::IDirectDrawSurface7* Surface;  // null for a MEMIMG target
    int32_t OffsetX, OffsetY;            // target pixel (0, 0) inside Surface
    MEMIMG* MemImg;                      // MEMIMG of the target, or null
    MEMIMG* DepthMemImg;
    int32_t Width, Height;  // size of the target (the piece's size for a graphic)
    MEMIMG PieceView;       // view of a cell graphic's pixels inside its SurfaceData image
    int32_t ForeignFormat;  // a texture target not in the screen's format: the 2D engines leave it alone
};
extern DrawTargetStateBlock DrawTargetState;

struct ScreenLockSlot {
    int32_t Locked;
    int32_t Pitch;
    void* Pixels;
};
struct ScreenLockState {
    ScreenLockSlot Slots[3];  // FrontScreen, WorkScreen, BackScreen
    int32_t ScreenLockCount;
};
extern ScreenLockState ScreenLocks;

int SelectDrawTarget2D(int32_t target, int32_t previous);
int ClearTargetScreen2D();
int LockScreenPixels(int32_t target, int32_t* pitch, void** pixels, const PixelFormatDesc** format);
int UnlockScreenPixels(int32_t target);
MEMIMG* GetBlendGraphMemImg();
int UpdateWindowFromFrontMemImg(const plat::RECT* rect);
int ReloadFrontMemImg();
int GetDrawTargetPixel(int32_t x, int32_t y);

// 1 while the software engines draw on MEMIMG screens.
int IsSoftwareRenderingOn();

int OnDrawAreaChanged2D(const plat::RECT* area);
int OnMaskEnabledChanged2D(int32_t enabled);
int OnWorldMatrixChanged2D(const float* m);
int OnViewMatrixChanged2D(const float* m);
int OnProjectionMatrixChanged2D(const float* m);
int OnZWriteChanged2D(int32_t flag);
int OnZCompareChanged2D(int32_t mode);
