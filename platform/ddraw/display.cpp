/*
 * Keeps the one simulated display as lazily built state whose visible picture is a
 * reference-counted pixel block, replaced whole on each mode change. Display() builds it on first
 * use from the desktop settings. InstallMode swaps in a fresh zeroed block, bumps the generation,
 * updates the window manager's screen metrics and marks every video-memory or primary surface
 * lost. A dirty flag records direct writes into the visible picture until NotifyPresented clears
 * it and calls the presenter's hook. A presenting write reports at once; other writes wait for
 * ShowDirtyDisplay. ResetDisplayForTests drops the state so the next Display() call rebuilds it.
 */
#include "platform/ddraw/display.h"

#include <cstdlib>
#include <cstring>

#include "platform/ddraw/surface_record.h"
#include "platform/user/user.h"
#include "platform/user/user_controls.h"

namespace plat {

namespace {

// Zero-initialised at load, so visible starts null and the first ReleasePixelStorage on it does
// nothing.
DisplayState g_display;
bool g_displayReady = false;
PresentHook g_presentHook = nullptr;
// Set by direct writes into the visible block and cleared by every present.
bool g_dirty = false;

}  // namespace

PixelStorage* NewPixelStorage(int32_t width, int32_t height, int32_t bytesPerPixel) {
    // The 16384 cap keeps the byte count small: 16384 pixels at 4 bytes over 16384 rows is 2^30
    // bytes.
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384 || bytesPerPixel < 1 || bytesPerPixel > 4)
        return nullptr;
    // Rows start on 4-byte boundaries, as the display hardware lays them out.
    int32_t pitch = (width * bytesPerPixel + 3) & ~3;
    auto* s = static_cast<PixelStorage*>(calloc(1, sizeof(PixelStorage)));
    if (s == nullptr) return nullptr;
    s->pixels = static_cast<uint8_t*>(calloc(static_cast<size_t>(pitch) * height, 1));
    if (s->pixels == nullptr) {
        free(s);
        return nullptr;
    }
    // Worked pitches: width 3 at 1 byte gives (3 + 3) & ~3 = 4; width 5 at 2 bytes gives 13 & ~3 =
    // 12.
    s->pitch = pitch;
    s->width = width;
    s->height = height;
    s->bytesPerPixel = bytesPerPixel;
    // The creator holds the first reference; each retain adds one, and the block is freed when a
    // release brings the count to 0.
    s->refs = 1;
    return s;
}

void RetainPixelStorage(PixelStorage* s) {
    if (s != nullptr) ++s->refs;
}

void ReleasePixelStorage(PixelStorage* s) {
    // Null is ignored, so an empty slot such as the display's first visible pointer can be
    // released.
    if (s == nullptr || --s->refs > 0) return;
    free(s->pixels);
    free(s);
}

PixelView StorageView(const PixelStorage* s) {
    if (s == nullptr) return PixelView{nullptr, 0, 0, 0, 1};
    return PixelView{s->pixels, s->pitch, s->width, s->height, s->bytesPerPixel};
}

DisplayFormat MakeRgbFormat(int32_t bitCount, uint32_t r, uint32_t g, uint32_t b) {
    DisplayFormat f = {};
    f.ddpf.dwSize = sizeof(DDPIXELFORMAT);
    // 8-bit formats get zero masks, the palette-indexed flag and a null layout palette.
    f.ddpf.dwFlags = bitCount == 8 ? (DDPF_RGB | DDPF_PALETTEINDEXED8) : DDPF_RGB;
    f.ddpf.dwRGBBitCount = static_cast<uint32_t>(bitCount);
    f.ddpf.dwRBitMask = r;
    f.ddpf.dwGBitMask = g;
    f.ddpf.dwBBitMask = b;
    f.layout = PixelLayout{bitCount, r, g, b, nullptr};
    return f;
}

DisplayFormat FormatForBitCount(int32_t bitCount) {
    const DirectDrawSettings& s = DdSettings();
    switch (bitCount) {
    case 8:
        return MakeRgbFormat(8, 0, 0, 0);
    case 16:
        // 555 gives 5 bits per channel with the top bit unused; 565 gives green 6 bits.
        return s.is555 ? MakeRgbFormat(16, 0x7C00, 0x03E0, 0x001F) : MakeRgbFormat(16, 0xF800, 0x07E0, 0x001F);
    case 24:
        return MakeRgbFormat(24, 0xFF0000, 0x00FF00, 0x0000FF);
    // Any count other than 8, 16 or 24 is treated as 32 bits.
    default:
        return s.isBgr32 ? MakeRgbFormat(32, 0x0000FF, 0x00FF00, 0xFF0000)
                         : MakeRgbFormat(32, 0xFF0000, 0x00FF00, 0x0000FF);
    }
}

namespace {

// Installs a fresh zeroed picture of the given mode.
int InstallMode(int32_t width, int32_t height, int32_t bitCount, int32_t fullScreen) {
    // 24 bits gives 3 bytes per pixel. The new block is made before the old one is released, so a
    // failure leaves the old mode in place.
    PixelStorage* s = NewPixelStorage(width, height, bitCount / 8);
    if (s == nullptr) return -1;
    ReleasePixelStorage(g_display.visible);
    g_display.visible = s;
    g_display.width = width;
    g_display.height = height;
    g_display.format = FormatForBitCount(bitCount);
    g_display.fullScreen = fullScreen;
    ++g_display.generation;
    // The window manager's screen metrics follow the mode.
    SetDesktopFormat(width, height, bitCount);
    // Surfaces made for the old picture lose their contents.
    for (SurfaceRecord* r = FirstLiveSurface(); r != nullptr; r = r->nextLive)
        if ((r->caps & DDSCAPS_VIDEOMEMORY) || (r->caps & DDSCAPS_PRIMARYSURFACE)) r->lost = 1;
    return 0;
}

}  // namespace

DisplayState& Display() {
    if (!g_displayReady) {
        // The flag is set before installing, so a failed install is not retried; the display then
        // reports size 0 but keeps the desktop's format.
        g_displayReady = true;
        const DirectDrawSettings& s = DdSettings();
        if (InstallMode(s.desktopWidth, s.desktopHeight, s.desktopBits, 0) != 0) {
            g_display.width = g_display.height = 0;
            g_display.format = FormatForBitCount(s.desktopBits);
        }
    }
    return g_display;
}

bool IsDisplayModeOffered(int32_t width, int32_t height, int32_t bitCount, int32_t refreshRate) {
    const DirectDrawSettings& s = DdSettings();
    if (bitCount == 24) return false;
    bool rateOk = false;
    for (int i = 0; i < s.rateCount; ++i)
        if (s.rates[i] == refreshRate) rateOk = true;
    if (!rateOk) return false;
    for (int i = 0; i < s.modeCount; ++i)
        if (s.modes[i].width == width && s.modes[i].height == height && s.modes[i].bitCount == bitCount) return true;
    return false;
}

int SetDisplayModeNow(int32_t width, int32_t height, int32_t bitCount) {
    // The state is built first; otherwise a later first Display() call would reinstall the desktop
    // over the mode set here.
    Display();
    const DirectDrawSettings& s = DdSettings();
    // Width 0 restores the desktop mode and clears fullScreen; height and bitCount are then
    // ignored.
    if (width == 0) return InstallMode(s.desktopWidth, s.desktopHeight, s.desktopBits, 0);
    return InstallMode(width, height, bitCount, 1);
}

void SetVisibleStorage(PixelStorage* s) {
    Display();
    // Retaining before releasing keeps the block alive when the one already shown is passed again
    // with a count of 1.
    RetainPixelStorage(s);
    ReleasePixelStorage(g_display.visible);
    g_display.visible = s;
}

RECT WindowClientScreenRect(HWND window) {
    DisplayState& d = Display();
    RECT whole = {0, 0, d.width, d.height};
    if (window == nullptr || !IsWindow(window)) return whole;
    RECT client = {};
    if (!GetClientRect(window, &client)) return whole;
    POINT origin = {0, 0};
    if (!ClientToScreen(window, &origin)) return whole;
    // The client size is placed at the client origin's screen position. Each failing step falls
    // back to the whole display.
    return RECT{origin.x, origin.y, origin.x + client.right - client.left, origin.y + client.bottom - client.top};
}

void SetPresentHook(PresentHook hook) {
    g_presentHook = hook;
}

void NotifyPresented() {
    g_dirty = false;
    if (g_presentHook != nullptr) g_presentHook();
}

void MarkDisplayDirty() {
    g_dirty = true;
}

PixelWrite::~PixelWrite() {
    // Only a presenting write that reached Done() reports. A write abandoned early reports
    // nothing.
    if (presents_ && done_) NotifyPresented();
}

void ShowDirtyDisplay() {
    // Many marked writes produce one present, because NotifyPresented clears the flag.
    if (g_dirty) NotifyPresented();
}

// Used by the test controls: puts the display back to the desktop mode.
void ResetDisplayForTests() {
    // Clearing the ready flag makes the next Display() rebuild from the settings. The hook and the
    // dirty flag are left as they are.
    g_displayReady = false;
    ReleasePixelStorage(g_display.visible);
    g_display = DisplayState{};
}

}  // namespace plat
