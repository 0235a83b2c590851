#pragma once
// The simulated display: its current mode and the pixel block that is on
// screen (the desktop in window mode, the flip chain's front in full screen).
// DirectDraw, GDI and the presenter share it.
#include <cstdint>

#include "platform/ddraw/ddraw_types.h"
#include "platform/ddraw/pixel_ops.h"
#include "platform/kernel/win_types.h"

namespace plat {

// A reference-counted block of pixels; surfaces of a flip chain swap these.
struct PixelStorage {
    uint8_t* pixels;
    int32_t pitch;
    int32_t width;
    int32_t height;
    int32_t bytesPerPixel;
    int32_t refs;
};

// Zero-filled block; null when the size is not sensible or memory is short.
PixelStorage* NewPixelStorage(int32_t width, int32_t height, int32_t bytesPerPixel);
void RetainPixelStorage(PixelStorage* s);
void ReleasePixelStorage(PixelStorage* s);
PixelView StorageView(const PixelStorage* s);

// A direct-colour format: its masks and bit count as both descriptions.
struct DisplayFormat {
    DDPIXELFORMAT ddpf;
    PixelLayout layout;
};
// The 16-bit, 32-bit or 8-bit formats as the settings choose them.
DisplayFormat FormatForBitCount(int32_t bitCount);
DisplayFormat MakeRgbFormat(int32_t bitCount, uint32_t r, uint32_t g, uint32_t b);

struct DisplayState {
    int32_t width, height;  // the mode now set
    DisplayFormat format;
    int32_t fullScreen;     // 1 while a mode other than the desktop's is set
    uint32_t generation;    // counts mode changes and display losses
    PixelStorage* visible;  // what the screen shows
    HWND focusWindow;       // the window of the last cooperative level
};

// The display, created on first use in the desktop mode of the settings.
DisplayState& Display();

// True when the mode list and refresh list offer the mode (24 bits never).
bool IsDisplayModeOffered(int32_t width, int32_t height, int32_t bitCount, int32_t refreshRate);
// Sets a mode (full screen) or, with width 0, the desktop mode again. Every
// surface made for the old mode is lost. 0, or -1 when memory is short.
int SetDisplayModeNow(int32_t width, int32_t height, int32_t bitCount);
// Replaces the visible block (the flip of a chain). Keeps a reference.
void SetVisibleStorage(PixelStorage* s);

// The window's client area in screen coordinates. The whole display when the
// window is unknown.
RECT WindowClientScreenRect(HWND window);

// The presenter's hook: called after a picture was handed to the screen
// (a flip, a copy onto the primary surface, a GDI transfer into a window).
using PresentHook = void (*)();
void SetPresentHook(PresentHook hook);
void NotifyPresented();
// Direct writes into the picture on screen (locks, surface DCs) show at the
// next vertical blank, as on a monitor that is refreshed from memory.
void MarkDisplayDirty();
void ShowDirtyDisplay();

// Brackets one write into a block. A presenting write (one that hands a
// picture to the screen) that is marked Done() reports the present
// (NotifyPresented) when the bracket ends.
class PixelWrite {
  public:
    explicit PixelWrite(bool presents) : presents_(presents) {}
    ~PixelWrite();
    PixelWrite(const PixelWrite&) = delete;
    PixelWrite& operator=(const PixelWrite&) = delete;
    void Done() { done_ = true; }

  private:
    bool presents_;
    bool done_ = false;
};

}  // namespace plat
