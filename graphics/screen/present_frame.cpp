// Presenting a frame: the flip in hardware full screen, else a copy of the
// back screen to the window or primary; the vertical-blank waits and the
// surface copy shared by the screen code.
#include "graphics/screen/present_frame.h"

#include "core/clocks.h"
#include "core/numbers.h"
#include "core/system/main_window.h"
#include "core/system/message_pump.h"
#include "core/system/screen_log.h"
#include "core/system/window_menu.h"
#include "graphics/model/draw_state.h"
#include "graphics/model/graph_data.h"
#include "graphics/screen/ddraw_device.h"
#include "graphics/screen/draw_state_setters.h"
#include "graphics/screen/output_surfaces.h"
#include "graphics/screen/screen_mode.h"
#include "graphics/screen/screen_neighbours.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/user/user.h"

PresentStateBlock PresentState;

namespace {

// Unsigned subtraction keeps the result right across the wrap of the 32-bit millisecond counter: a
// start of -10 (0xFFFFFFF6) and a current reading of 5 give 15.
uint32_t MilliSince(int32_t start) {
    return static_cast<uint32_t>(GetMilliCountImpl(0)) - static_cast<uint32_t>(start);
}

// The returned HRESULT is ignored, so a failed status query leaves blank at 0 and reads as "no
// blank in progress".
bool BlankInProgress(plat::IDirectDraw7* dd) {
    plat::BOOL blank = 0;
    dd->GetVerticalBlankStatus(&blank);
    return blank != 0;
}

// The on-screen log over the frame, drawn with plain settings that are put
// back afterwards.
void DrawScreenLogOverFrame() {
    if (!IsScreenLogDrawn()) return;
    plat::RECT area{};
    GetDrawViewport(&area);
    // Blend mode, its parameter and the packed brightness are saved so that drawing the log does
    // not leak plain settings into the caller's frame.
    const int32_t mode = DrawState.BlendMode, param = DrawState.BlendParam;
    const uint32_t bright = DrawState.DrawBright;
    int32_t w = 0, h = 0;
    GetScreenSizeOrDefault(&w, &h);
    // A full-screen viewport keeps the caller's viewport from clipping the log.
    SetDrawViewport(0, 0, w, h);
    SetBlendMode(0, 0);
    SetBrightnessRGBImpl(255, 255, 255);
    DrawScreenLog();
    SetDrawViewport(area.left, area.top, area.right, area.bottom);
    SetBlendMode(mode, param);
    // DrawBright is packed as 0xRRGGBB, so 0x80FF40 is restored as 128, 255, 64.
    SetBrightnessRGBImpl((bright >> 16) & 0xFF, (bright >> 8) & 0xFF, bright & 0xFF);
}

// Sends pending batched 3D drawing and ends the scene, so the back buffer is complete before it is
// flipped or copied. Both present paths call this before touching the primary.
void FinishDirect3D() {
    ScreenNeighbours.FlushCurrentBatch();
    ScreenNeighbours.EndSceneCurrent();
}

// Header followed directly by three colour masks, the layout BI_BITFIELDS reads, so the block can
// be passed as a BITMAPINFO.
struct BitfieldsInfo {
    plat::BITMAPINFOHEADER header;
    plat::DWORD masks[3];
};

// Only the size of dst is used. The image always lands at the client origin of the main window.
// When sizes match it is copied one to one; otherwise the w x h image is stretched to dw x dh.
void ShowBackMemImg(const plat::RECT& dst, int32_t w, int32_t h) {
    const MEMIMG& img = OutputSurfaceSet.BackMemImg;
    if (!OutputSurfaceSet.MemImgScreens || img.Pixels == nullptr || img.Format == nullptr) return;
    const PixelFormatDesc& f = *img.Format;
    BitfieldsInfo info{};
    info.header.biSize = 40;
    // The DIB's rows are the image's rows, padding included; only w columns are shown.
    info.header.biWidth = f.PixelByte ? img.Pitch / f.PixelByte : w;
    // A negative height makes the DIB top-down, so the first row of Pixels is the top of the
    // screen.
    info.header.biHeight = -h;
    info.header.biPlanes = 1;
    info.header.biBitCount = f.ColorBitDepth;
    info.header.biCompression = plat::BI_BITFIELDS;
    info.masks[0] = f.RM;
    info.masks[1] = f.GM;
    info.masks[2] = f.BM;
    const auto* bmi = reinterpret_cast<const plat::BITMAPINFO*>(&info);
    plat::HWND window = GetMainWindow();
    plat::HDC dc = plat::GetDC(window);
    if (dc == nullptr) return;
    const int32_t dw = dst.right - dst.left, dh = dst.bottom - dst.top;
    if (dw == w && dh == h)
        plat::SetDIBitsToDevice(dc, 0, 0, w, h, 0, 0, 0, h, img.Pixels, bmi, plat::DIB_RGB_COLORS);
    else
        plat::StretchDIBits(dc, 0, 0, dw, dh, 0, 0, w, h, img.Pixels, bmi, plat::DIB_RGB_COLORS, plat::SRCCOPY);
    plat::ReleaseDC(window, dc);
}

}  // namespace

int ResetPresentCounter() {
    PresentState.PresentCount = 0;
    return 0;
}
int CountPresent() {
    PresentState.PresentCount++;
    return 0;
}
uint64_t GetPresentCounter() {
    return PresentState.PresentCount;
}

// Returns -1 when there is no display. Software drawing, GDI output, a GDI flip request, window
// mode or the window menu all take the copy path. Only hardware full screen reaches the flip
// below.
int PresentFrame() {
    const ScreenModeStateBlock& m = ScreenModeState;
    if (!IsDisplayAvailable()) return -1;
    WaitWhileInactive();
    if (m.SoftwareDraw || m.GdiFlipRequest || m.GdiOutput || IsWindowMode() || IsWindowMenuEnabled())
        return PresentByCopy();
    DrawScreenLogOverFrame();
    if (DrawState.DrawTarget == FrontScreen) {
        // Drawing goes straight to the visible buffer: a flip would show the
        // stale back buffer, so presenting is only a wait (or nothing).
        CountPresent();
        return m.WaitVBlankOnPresent ? WaitVBlankCount(1) : 0;
    }
    FinishDirect3D();
    // DDFLIP_WAIT retries while the surface is busy. Without vertical-blank waiting, NOVSYNC lets
    // the flip take effect at once instead of at the next blank.
    plat::DWORD flags = plat::DDFLIP_WAIT;
    if (!m.WaitVBlankOnPresent) flags |= plat::DDFLIP_NOVSYNC;
    // The flip result is not checked; the present is counted either way.
    if (OutputSurfaceSet.Primary) OutputSurfaceSet.Primary->Flip(nullptr, flags);
    if (m.WaitVBlankOnPresent) plat::Sleep(1);
    CountPresent();
    return 0;
}

// When drawing goes to the front screen, this always waits one blank, even with
// WaitVBlankOnPresent off. Otherwise it copies the back screen to the front and counts the
// present.
int PresentByCopy() {
    const ScreenModeStateBlock& m = ScreenModeState;
    const OutputSurfaceSetBlock& o = OutputSurfaceSet;
    if (!IsDisplayAvailable()) return -1;
    DrawScreenLogOverFrame();
    if (DrawState.DrawTarget == FrontScreen) {
        CountPresent();
        return WaitVBlankCount(1);
    }
    int32_t w = 0, h = 0;
    GetScreenSizeOrDefault(&w, &h);
    plat::RECT src{0, 0, w, h};
    plat::RECT dst = src;
    const int32_t windowMode = IsWindowMode();
    // Window mode scales into the client area in screen coordinates. For example, 640 x 480 at
    // rate 1.5 with the client at (100, 50) gives dst (100, 50)-(1060, 770).
    if (windowMode) {
        plat::RECT client{};
        GetClientAreaScreenRect(&client);
        const double rate = GetWindowSizeRate();
        dst.left = client.left;
        dst.top = client.top;
        dst.right = client.left + DoubleToInt(w * rate);
        dst.bottom = client.top + DoubleToInt(h * rate);
    }
    if (m.GdiOutput) {
        if (m.WaitVBlankOnPresent) WaitVBlankTimed();
        ShowBackMemImg(dst, w, h);
        // The frame reached the window straight from the back image and the front image was not
        // updated, so it is flagged stale.
        OutputSurfaceSet.FrontMemImgStale = 1;
    } else {
        FinishDirect3D();
        if (m.WaitVBlankOnPresent) WaitVBlankTimed();
        if (o.Primary && o.Back) {
            // Window mode uses a scaled Blt into dst. A GDI flip request or the window menu copies
            // whole surfaces with null rectangles. Otherwise BltFast copies the screen-size
            // rectangle to 0,0 without scaling.
            if (windowMode)
                o.Primary->Blt(&dst, o.Back, &src, plat::DDBLT_WAIT, nullptr);
            else if (m.GdiFlipRequest == 1 || IsWindowMenuEnabled())
                o.Primary->Blt(nullptr, o.Back, nullptr, plat::DDBLT_WAIT, nullptr);
            else
                o.Primary->BltFast(0, 0, o.Back, &src, plat::DDBLTFAST_WAIT);
        }
    }
    CountPresent();
    return 0;
}

// The early time is EarlyWaitTime, or 5 ms when it is -1. If the last wait ended less than early
// ms ago, the function sleeps out the rest and then waits for the next blank start, so
// back-to-back presents do not both return in one blank. For example, early 9 and a wait 3 ms ago
// means about 6 ms of sleep first. Otherwise it yields and waits only when no blank is already in
// progress. The finish time is stored and returned.
int32_t WaitVBlankTimed() {
    PresentStateBlock& p = PresentState;
    plat::IDirectDraw7* dd = DirectDrawState.DirectDraw;
    const int32_t early = ScreenModeState.EarlyWaitTime == -1 ? 5 : ScreenModeState.EarlyWaitTime;
    if (early > 0 && MilliSince(p.LastVBlankWaitTime) < static_cast<uint32_t>(early)) {
        while (MilliSince(p.LastVBlankWaitTime) < static_cast<uint32_t>(early)) plat::Sleep(1);
        if (dd) dd->WaitForVerticalBlank(plat::DDWAITVB_BLOCKBEGIN, nullptr);
    } else {
        plat::Sleep(0);
        if (dd && !BlankInProgress(dd)) dd->WaitForVerticalBlank(plat::DDWAITVB_BLOCKBEGIN, nullptr);
    }
    p.LastVBlankWaitTime = GetMilliCountImpl(0);
    return p.LastVBlankWaitTime;
}

// A count of 0 or less waits until a blank is in progress. A count of n, n times, waits for the
// current blank to end and then for the next one to begin. A non-zero message-pump result ends the
// polling early. Returns -1 without DirectDraw or on a negative pump result, and 0 at once while
// the screen is locked.
int WaitVBlankCount(int32_t count) {
    plat::IDirectDraw7* dd = DirectDrawState.DirectDraw;
    if (dd == nullptr) return -1;
    if (DrawState.ScreenLocked) return 0;
    WaitWhileInactive();
    // Every wait below ends after VBlankWaitLimitMs even when the display
    // never reports a blank.
    if (count <= 0) {
        const int32_t start = GetMilliCountImpl(0);
        while (ProcessMessageImpl() == 0 && !BlankInProgress(dd) &&
               MilliSince(start) <= static_cast<uint32_t>(VBlankWaitLimitMs)) {}
        return 0;
    }
    for (int32_t i = 0; i < count; ++i) {
        int32_t start = GetMilliCountImpl(0);
        bool ended = false;
        while (!ended && BlankInProgress(dd) && MilliSince(start) <= static_cast<uint32_t>(VBlankWaitLimitMs))
            ended = ProcessMessageImpl() != 0;
        start = GetMilliCountImpl(0);
        while (!ended && !BlankInProgress(dd) && MilliSince(start) <= static_cast<uint32_t>(VBlankWaitLimitMs))
            ended = ProcessMessageImpl() != 0;
        if (ProcessMessageImpl() < 0) return -1;
    }
    return 0;
}

// Gives the screen-size rectangle, moved to the client area's screen position unless the temporary
// primary is in use; in that case it stays at 0,0.
int GetWindowScreenRect(plat::RECT* out) {
    int32_t w = 0, h = 0;
    GetScreenSizeOrDefault(&w, &h);
    *out = plat::RECT{0, 0, w, h};
    if (!OutputSurfaceSet.UseTempPrimary) {
        plat::RECT client{};
        GetClientAreaScreenRect(&client);
        out->left += client.left;
        out->right += client.left;
        out->top += client.top;
        out->bottom += client.top;
    }
    return 0;
}

// Returns -1 for any null argument. Mode 0 copies with BltFast; any other mode goes through GDI
// BitBlt on both surfaces' DCs.
int CopySurfaceRect(plat::IDirectDrawSurface7* dst, plat::IDirectDrawSurface7* src, int32_t x, int32_t y,
                    const plat::RECT* rect, int32_t mode) {
    if (dst == nullptr || src == nullptr || rect == nullptr) return -1;
    if (mode == -1) mode = ScreenModeState.UseBitBlt ? 1 : 0;
    plat::RECT r = *rect;
    if (mode == 0) {
        // Waits for a busy blitter rather than failing a copy nobody checks.
        return src && dst->BltFast(static_cast<plat::DWORD>(x), static_cast<plat::DWORD>(y), src, &r,
                                   plat::DDBLTFAST_WAIT) == plat::DD_OK
                   ? 0
                   : -1;
    }
    plat::HDC dstDc = nullptr, srcDc = nullptr;
    // If only one GetDC succeeds, the copy is skipped and result stays -1, but that DC is still
    // released below.
    dst->GetDC(&dstDc);
    src->GetDC(&srcDc);
    int result = -1;
    if (dstDc && srcDc) {
        result =
            plat::BitBlt(dstDc, x, y, r.right - r.left, r.bottom - r.top, srcDc, r.left, r.top, plat::SRCCOPY) ? 0 : -1;
        // Finishes GDI's batched BitBlt before the DCs are handed back to DirectDraw.
        plat::GdiFlush();
    }
    if (srcDc) src->ReleaseDC(srcDc);
    if (dstDc) dst->ReleaseDC(dstDc);
    return result;
}
