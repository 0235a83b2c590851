// ChangeDisplaySettingsA over the simulated display, with DirectDraw's modes.
#include "platform/ddraw/display.h"
#include "platform/ddraw/surface_record.h"
#include "platform/gdi/gdi.h"

namespace plat {

// A null mode goes back to the desktop's mode, but only when the display is full screen; otherwise
// nothing changes, though a pending fault still fails the call.
LONG ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags) {
    if (mode == nullptr) {
        if (DdFault("ChangeDisplaySettings", nullptr)) return DISP_CHANGE_FAILED;
        if (Display().fullScreen) SetDisplayModeNow(0, 0, 0);
        return DISP_CHANGE_SUCCESSFUL;
    }
    const DisplayState& d = Display();
    // A field whose dmFields bit is clear keeps the current width, height or depth, and an
    // unflagged frequency is 0. For example, only DM_PELSWIDTH with 800 asks for 800 by the
    // current height at the current depth.
    int64_t width = (mode->dmFields & DM_PELSWIDTH) ? mode->dmPelsWidth : d.width;
    int64_t height = (mode->dmFields & DM_PELSHEIGHT) ? mode->dmPelsHeight : d.height;
    int64_t bits = (mode->dmFields & DM_BITSPERPEL) ? mode->dmBitsPerPel : d.format.layout.bitCount;
    int64_t rate = (mode->dmFields & DM_DISPLAYFREQUENCY) ? mode->dmDisplayFrequency : 0;
    // The bounds are checked in 64 bits before narrowing to int32_t, so a huge DWORD cannot wrap
    // into an offered mode.
    if (width > 16384 || height > 16384 || bits > 32 || rate > 1000) return DISP_CHANGE_BADMODE;
    if (!IsDisplayModeOffered(static_cast<int32_t>(width), static_cast<int32_t>(height), static_cast<int32_t>(bits),
                              static_cast<int32_t>(rate)))
        return DISP_CHANGE_BADMODE;
    // A CDS_TEST call stops after validation, so it neither consumes a fault nor changes the mode.
    if (flags & CDS_TEST) return DISP_CHANGE_SUCCESSFUL;
    if (DdFault("ChangeDisplaySettings", nullptr)) return DISP_CHANGE_FAILED;
    if (SetDisplayModeNow(static_cast<int32_t>(width), static_cast<int32_t>(height), static_cast<int32_t>(bits)) != 0)
        return DISP_CHANGE_FAILED;
    return DISP_CHANGE_SUCCESSFUL;
}

}  // namespace plat
