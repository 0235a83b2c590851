#pragma once
// The mask screen: a screen-sized byte mask and a work copy of the draw
// target. While masking is in force every draw goes to the work copy; the end
// of the bracket keys out the pixels the mask closes and copies the rest back.
#include <cstdint>

#include "graphics/image/mem_img.h"
#include "graphics/image/pixel_format.h"
#include "platform/ddraw/ddraw.h"

struct MaskScreenBlock {
    uint8_t* Buffer;                    // Pitch x screen height bytes; null when none
    int32_t Pitch;                      // screen width rounded up to 4
    int32_t BufferWidth, BufferHeight;  // screen size the buffer was made for
    plat::IDirectDrawSurface7* WorkSurface;
    MEMIMG WorkImage;
    int32_t WorkImageMade;
    uint32_t KeyColor;  // raw pixel value of closed pixels in the work copy
    int32_t Exists;     // a mask screen was requested
    int32_t Reverse;    // 0: a non-zero byte closes its pixel; 1: a zero byte does
};
extern MaskScreenBlock MaskScreen;

int CreateMaskScreen(int32_t makeBuffer, int32_t makeWork);
int ReleaseMaskScreenBuffers();
int RecreateMaskScreen();
int EndMaskScreen();
// 0, or -1 (nothing changes) when there is no mask buffer.
int SetMaskEnabled(int32_t on);
int GetMaskEnabled();
plat::IDirectDrawSurface7* GetMaskWorkSurface();
MEMIMG* GetMaskWorkMemImg();
// The bracket around one draw over (x1, y1)-(x2, y2) of the target, which is
// either a surface or an image (the other null). Both return 0.
int BeginMaskDraw(int32_t x1, int32_t y1, int32_t x2, int32_t y2, plat::IDirectDrawSurface7* surface,
                  const GraphImage* image);
int EndMaskDraw(int32_t x1, int32_t y1, int32_t x2, int32_t y2, plat::IDirectDrawSurface7* surface, GraphImage* image);
// The same bracket around the current draw target (its surface, or a view of
// its MEMIMG).
int BeginMaskDrawTarget(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
int EndMaskDrawTarget(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Fills the mask entries of the core's and the screen's tables.
int InstallMaskScreenEntries();
