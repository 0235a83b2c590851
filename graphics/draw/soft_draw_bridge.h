#pragma once
// The software-draw bridge: lets the software engines draw on DirectDraw
// surfaces by locking them (or work copies in the software format) and
// wrapping the pixels as MEMIMGs, or picks a single BltFast when the draw
// needs no blending.
#include <cstdint>

#include "graphics/image/mem_img.h"
#include "graphics/screen/surface2d.h"
#include "platform/ddraw/ddraw.h"

struct SoftDrawBridgeBlock {
    MEMIMG* SrcImage;
    MEMIMG SrcWrapper;
    int32_t SrcLocked;
    int32_t SrcUseWork;
    plat::IDirectDrawSurface7* SrcSurface;
    plat::RECT SrcRect;
    MEMIMG* DstImage;
    MEMIMG DstWrapper;
    int32_t DstLocked;
    int32_t DstUseWork;
    int32_t Convert;
    plat::IDirectDrawSurface7* DstSurface;
    plat::RECT DstRect;
    plat::RECT ClippedDstRect;
    plat::IDirectDrawSurface7* TargetSurface;
    plat::RECT TargetRect;
    int32_t DirectBlt;
};
extern SoftDrawBridgeBlock SoftDrawBridge;

int BeginSoftDrawOnSurfaces(Surface2D* piece, int32_t allowDirect, const plat::RECT* srcRect, const plat::RECT* dstRect,
                            int32_t writesScreenFormat, uint32_t* colour1, uint32_t* colour2);
int EndSoftDrawOnSurfaces();

// The DirectDraw branch of the 2D rectangle fill and line (installed into
// the blend engine's Shape2DTargets by InstallShape2DTargets).
int DrawShapeOnSurfaces(int32_t shape, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour);
int InstallShape2DTargets();
