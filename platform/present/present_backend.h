#pragma once
// Back ends of the presenter: a table chosen once, following the window back
// end. Both receive every picture converted to the window's 32-bit format;
// the null one only keeps it for capture, the SDL2 one also shows it in the
// SDL window behind its window handle.
#include <cstdint>

#include "platform/kernel/win_types.h"

namespace plat {

struct PresentBackend {
    // Every picture is shown in a window.
    bool showsFrames;
    // Shows a 0x00RRGGBB picture in the window, scaled to its drawable size.
    void (*ShowFrame)(HWND window, const uint32_t* pixels, int32_t width, int32_t height);
};

extern const PresentBackend NullPresentBackend;
extern const PresentBackend SdlPresentBackend;

// SDL2 when the window back end shows windows on a real display, else null.
const PresentBackend& ChoosePresentBackend();

}  // namespace plat
