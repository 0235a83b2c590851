#pragma once
// The presenter: shows the visible picture of the simulated display (the
// flip chain's front in full screen, the window's part of the desktop in
// window mode) in the real window through SDL2, and keeps the last presented
// picture as 32-bit pixels for frame capture (both back ends).
#include <cstdint>

#include "platform/kernel/win_types.h"

namespace plat {

// Starts presenting: from now on every picture handed to the screen is
// captured and, with the SDL2 back end, shown. Called once at start-up;
// further calls do nothing. Returns 0.
int StartPresenter();
// The window whose client area is shown in window mode; null: the window of
// the last cooperative level.
void SetPresentWindow(HWND window);

// Frame capture. Pictures presented since StartPresenter.
uint64_t GetPresentedFrameCount();
// The last presented picture, 0x00RRGGBB per pixel, rows top first. Copies at
// most maxPixels pixels; returns 0, or -1 when nothing was presented yet or
// the buffer is too small (width and height are still given).
int GetCapturedFrame(uint32_t* out, int64_t maxPixels, int32_t* width, int32_t* height);
// Writes the last presented picture as a PNG file. 0, or -1.
int WriteCapturedFramePng(const char* path);
// Writes every Nth presented picture to "<prefix><number>.png" (0 turns it off).
void SetFrameDump(int every, const char* prefix);

// Presents the current picture at once (repaints after window changes).
void PresentNow();

}  // namespace plat
