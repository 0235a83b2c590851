#pragma once
// The screen's mode (size, depth, refresh, colour format), the two switches
// that choose how frames are made (GDI output, software drawing), and the
// timing facts presentation relies on. SwitchScreenMode is the one mode
// changer.
#include <cstdint>

#include "graphics/image/pixel_format.h"
#include "platform/ddraw/ddraw.h"

enum ScreenColorType : int32_t {
    ColorType565 = 0,
    ColorType555 = 1,
    ColorType888 = 2,
    ColorTypeOther = 3,
};

struct ScreenModeStateBlock {
    int32_t Width;           // 0: 640
    int32_t Height;          // 0: 480
    int32_t ColorBitDepth;   // 0: 16
    int32_t RefreshRate;     // 0: the display's default
    int32_t SoftImageDepth;  // read as 16 while 0
    PixelFormatDesc ScreenFormat;
    plat::DDPIXELFORMAT DisplayFormat;
    int32_t ColorType;  // ScreenColorType
    uint32_t CoopLevelFlags;
    int32_t FullScreenFlag;
    int32_t GdiOutput;
    int32_t SoftwareDraw;
    int32_t SoftwareRenderingRequest;
    int32_t Flush3DBeforeDraw;
    int32_t WaitVBlankOnPresent;
    int32_t GdiFlipRequest;
    int32_t GdiFlipState;  // -1: none applied yet
    int32_t UseBitBlt;
    int32_t MultiThreadCoop;
    int32_t MMXUsable;
    int32_t DirectDrawReady;
    int32_t FrameTime;      // ms per frame, -1 not measured
    int32_t EarlyWaitTime;  // -1 none
    int32_t LastModeChangeTime;
};
extern ScreenModeStateBlock ScreenModeState;

// width, height, depth and refresh -1 keep the current value. 0; -1 when the
// start-up mode fell back to the previous one or the output surfaces could
// not be built; -2 when it fell back to 640 x 480 x 16.
int SwitchScreenMode(int32_t width, int32_t height, int32_t depth, int32_t force, int32_t refresh);
int ApplyDisplayMode(plat::IDirectDraw7* dd, int32_t desktopWidth, int32_t desktopHeight, int32_t width, int32_t height,
                     int32_t depth, int32_t* depthOut, uint32_t* coopOut, int32_t windowMode, int32_t* fullScreenFlag,
                     plat::HWND window);
int DetectScreenColorFormat();
int RestoreDesktopDisplayMode();
int EnterSoftwareRendering(int32_t keepDirectDraw);
int SetGdiFlipMode(int32_t mode);
// The colour type of a display's channel masks.
int32_t ClassifyScreenColorType(uint32_t red, uint32_t green, uint32_t blue);
// The frame time of one series of trial values: the first value that a later
// trial repeats, or -1.
int32_t FindRepeatedFrameTime(const int32_t* trials, int32_t count);
// (2 * frameTime - 4) / 3, or -1 when frameTime is -1.
int32_t ComputeEarlyWaitTime(int32_t frameTime);

// Setters (each returns 0; SetFullScreenFlag returns 1).
int SetFlush3DBeforeDraw(int32_t on);
int SetWaitVBlankOnPresent(int32_t on);
int SetSoftwareRenderingRequest(int32_t on);
int SetUseTempPrimary(int32_t on);
int SetFullScreenFlag(int32_t on);

// Getters.
int GetScreenSizeOrDefault(int32_t* width, int32_t* height);
int GetSoftImageBitDepth();
int GetSoftImageBitDepthRaw();
int GetWaitVBlankOnPresent();
int GetFullScreenFlag();
const PixelFormatDesc* GetScreenPixelFormat();
const plat::DDPIXELFORMAT* GetScreenDDPixelFormat();
int GetSoftwareRenderingFlag();
int GetGdiFlipModeRequest();
int GetSoftwareRenderingRequest();
plat::IDirectDraw7* GetDirectDrawObject();
int IsDirectDrawOutput();
int IsDrawTargetPrimaryInWindow();
// The display check: GDI output is on or a DirectDraw object exists.
int IsDisplayAvailable();
