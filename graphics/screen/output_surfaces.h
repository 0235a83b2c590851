#pragma once
// The screens the library draws into and shows: with DirectDraw output a
// primary, a back surface, an optional temporary primary, two system-memory
// work surfaces and a depth surface; with GDI output three MEMIMG screens.
#include <cstdint>

#include "graphics/image/mem_img.h"
#include "platform/ddraw/ddraw.h"

struct OutputSurfaceSetBlock {
    plat::IDirectDrawSurface7* Primary;
    plat::IDirectDrawSurface7* Back;
    int32_t UseTempPrimary;  // setting
    plat::IDirectDrawSurface7* TempPrimary;
    plat::IDirectDrawSurface7* Work;
    plat::IDirectDrawSurface7* Work2;
    plat::IDirectDrawSurface7* ZBuffer;
    int32_t MemImgScreens;
    MEMIMG FrontMemImg;
    MEMIMG BackMemImg;
    MEMIMG ZMemImg;
    int32_t FrontMemImgStale;
};
extern OutputSurfaceSetBlock OutputSurfaceSet;

constexpr plat::UINT_PTR TempPrimaryTimerId = 0x7FFF;
constexpr plat::UINT TempPrimaryTimerPeriod = 17;

int BuildOutputSurfaces();
int ReleaseOutputSurfaces();
int RestoreLostOutputSurfaces();
int MirrorPrimaryToTempPrimary();
int MirrorTempPrimaryToPrimary();
void TempPrimaryTimerProc(plat::HWND window, plat::UINT message, plat::UINT_PTR id, plat::DWORD time);

plat::IDirectDrawSurface7* GetFrontSurface();
plat::IDirectDrawSurface7* GetBackSurface();
plat::IDirectDrawSurface7* GetWorkSurface();
plat::IDirectDrawSurface7* GetDrawTargetSurface();
int IsTempPrimaryUsed();
