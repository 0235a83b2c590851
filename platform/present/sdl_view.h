#pragma once
// Shows a 0x00RRGGBB picture in the SDL window behind a window handle,
// scaled to the window's drawable size. Does nothing without an SDL window.
#include <cstdint>

#include "platform/kernel/win_types.h"

namespace plat {

void ShowFrameInWindow(HWND window, const uint32_t* pixels, int32_t width, int32_t height);

}  // namespace plat
