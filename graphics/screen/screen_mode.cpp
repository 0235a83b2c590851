// Screen mode and timing: the one mode changer with its fall-back ladders,
// the display-format reading, the copy-speed test and the frame-time
// measurement, and the switches between DirectDraw output and software
// rendering.
#include "graphics/screen/screen_mode.h"

#include "core/clocks.h"
#include "core/log.h"
#include "core/system/main_window.h"
#include "core/system/message_pump.h"
#include "core/system/screen_log.h"
#include "core/system/window_menu.h"
#include "core/system_state.h"
#include "graphics/model/draw_state.h"
#include "graphics/model/graph_data.h"
#include "graphics/screen/ddraw_device.h"
#include "graphics/screen/draw_state_setters.h"
#include "graphics/screen/draw_target.h"
#include "graphics/screen/output_surfaces.h"
#include "graphics/screen/present_frame.h"
#include "graphics/screen/screen_neighbours.h"
#include "graphics/screen/surface2d.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/user/user.h"

ScreenModeStateBlock ScreenModeState;

namespace {

// Short alias for the shared screen-mode state that every function below reads and writes.
ScreenModeStateBlock& S = ScreenModeState;

// A change within ModeChangeSpacingMs of the previous one sleeps until ModeChangeSpacingEndMs have
// passed since it; otherwise it sleeps ModeChangeShortWaitMs. For example, a change 500 ms after
// the last one sleeps 1560 ms.
constexpr int32_t ModeChangeSpacingMs = 2000;
constexpr int32_t ModeChangeSpacingEndMs = 2060;
constexpr int32_t ModeChangeShortWaitMs = 60;
// The frame-time measurement runs up to FrameSeriesMax series of up to FrameTrialsMax trials each;
// the values array is sized by the trial maximum.
constexpr int32_t FrameSeriesMax = 5;
constexpr int32_t FrameTrialsMax = 20;

// In full screen, these results mean the window or exclusive level was already set up, and they
// are treated as success.
bool CoopLevelAccepted(plat::HRESULT hr) {
    return hr == plat::DDERR_EXCLUSIVEMODEALREADYSET || hr == plat::DDERR_HWNDALREADYSET ||
           hr == plat::DDERR_HWNDSUBCLASSED;
}

// Milliseconds since `start` on the 32-bit millisecond clock, across its wrap.
uint32_t ElapsedSince(int32_t start) {
    return static_cast<uint32_t>(GetMilliCountImpl(0)) - static_cast<uint32_t>(start);
}

uint32_t WithMultiThread(uint32_t level) {
    return S.MultiThreadCoop ? level | plat::DDSCL_MULTITHREADED : level;
}

// Planes times bits per pixel of the whole-screen DC; for example, 1 x 32 gives 32.
int DesktopDepthFromScreenDc() {
    plat::HDC dc = plat::GetDC(nullptr);
    const int depth = plat::GetDeviceCaps(dc, plat::PLANES) * plat::GetDeviceCaps(dc, plat::BITSPIXEL);
    plat::ReleaseDC(nullptr, dc);
    return depth;
}

// Width, height and depth are always set. The frequency is added only when refresh is non-zero, so
// 0 leaves it unspecified.
plat::DEVMODEA MakeDevMode(int32_t width, int32_t height, int32_t depth, int32_t refresh) {
    plat::DEVMODEA dm{};
    dm.dmSize = sizeof(plat::DEVMODEA);
    dm.dmFields = plat::DM_PELSWIDTH | plat::DM_PELSHEIGHT | plat::DM_BITSPERPEL;
    dm.dmPelsWidth = static_cast<plat::DWORD>(width);
    dm.dmPelsHeight = static_cast<plat::DWORD>(height);
    dm.dmBitsPerPel = static_cast<plat::DWORD>(depth);
    if (refresh != 0) {
        dm.dmFields |= plat::DM_DISPLAYFREQUENCY;
        dm.dmDisplayFrequency = static_cast<plat::DWORD>(refresh);
    }
    return dm;
}

// One try of the run-time full-screen ladder; `first` picks CDS_FULLSCREEN.
bool TryFullScreenMode(int32_t width, int32_t height, int32_t depth, int32_t refresh, bool first) {
    // With DirectDraw output, first has no effect, and a missing object counts as failure.
    if (!S.GdiOutput) {
        plat::IDirectDraw7* dd = DirectDrawState.DirectDraw;
        return dd != nullptr && dd->SetDisplayMode(width, height, depth, refresh, 0) == plat::DD_OK;
    }
    plat::DEVMODEA dm = MakeDevMode(width, height, depth, refresh);
    return plat::ChangeDisplaySettingsA(&dm, first ? plat::CDS_FULLSCREEN : 0) == plat::DISP_CHANGE_SUCCESSFUL;
}

// The run-time ladder: requested, refresh 0, the previous mode, 640 x 480 x 16.
int RunFullScreenLadder(int32_t prevW, int32_t prevH, int32_t prevD, int32_t prevR) {
    int result = 0;
    WriteLog("画面解像度を変更します... ");
    if (TryFullScreenMode(S.Width, S.Height, S.ColorBitDepth, S.RefreshRate, true)) return result;
    S.RefreshRate = 0;
    if (TryFullScreenMode(S.Width, S.Height, S.ColorBitDepth, 0, false)) return result;
    S.Width = prevW;
    S.Height = prevH;
    S.ColorBitDepth = prevD;
    S.RefreshRate = prevR;
    // The requested mode was refused: report it, although the previous one is back.
    result = -1;
    // DirectDraw output retries the previous mode with refresh 0 and GDI output with the previous
    // refresh; S.RefreshRate holds prevR in both cases.
    if (TryFullScreenMode(prevW, prevH, prevD, S.GdiOutput ? prevR : 0, false)) return result;
    result = -2;
    S.Width = 640;
    S.Height = 480;
    S.ColorBitDepth = 16;
    S.RefreshRate = 0;
    if (TryFullScreenMode(640, 480, 16, 0, false)) return result;
    ExitWithFatalError("予期せぬ画面モード変更不能現象が起きました2");
}

// Run-time change: a new DirectDraw object (DirectDraw output) and the mode.
int RunTimeModeChange(int32_t prevW, int32_t prevH, int32_t prevD, int32_t prevR) {
    // With DirectDraw output, the object is dropped and made anew before the mode changes. Window
    // mode uses the normal level and any failure to set it is fatal. Full screen uses exclusive
    // mode, where CoopLevelAccepted results are let through.
    const int32_t windowMode = IsWindowMode();
    plat::HWND window = GetMainWindow();
    int result = 0;
    if (!S.GdiOutput) {
        WriteLog("ＤｉｒｅｃｔＤｒａｗオブジェクトを解放します\n");
        if (DirectDrawState.DirectDraw) {
            DirectDrawState.DirectDraw->SetCooperativeLevel(window, plat::DDSCL_NORMAL);
            // The clipper lives on the object: it goes with it and is made anew.
            ReleaseWindowClipper();
            DirectDrawState.DirectDraw->Release();
            DirectDrawState.DirectDraw = nullptr;
        }
        WriteLog("ＤｉｒｅｃｔＤｒａｗオブジェクトを解放しました\n");
        if (AcquireDirectDrawObject(&DirectDrawState.DirectDraw) != 0)
            ExitWithFatalError("DirectDraw オブジェクトの作成処理時にエラーが発生しました");
        RecreateWindowClipper();
        const uint32_t level =
            WithMultiThread(windowMode ? plat::DDSCL_NORMAL : plat::DDSCL_FULLSCREEN | plat::DDSCL_EXCLUSIVE);
        S.CoopLevelFlags = level;
        const plat::HRESULT hr = DirectDrawState.DirectDraw->SetCooperativeLevel(window, level);
        if (hr != plat::DD_OK && (windowMode || !CoopLevelAccepted(hr)))
            ExitWithFatalError("DirectDrawの協調レベルの設定に失敗しました、ソフトを終了します");
    }
    // Window mode changes no display mode here and returns 0; full screen runs the ladder and sets
    // the flag afterwards.
    S.FullScreenFlag = 0;
    if (!windowMode) {
        result = RunFullScreenLadder(prevW, prevH, prevD, prevR);
        S.FullScreenFlag = 1;
        WriteLog("成功しました\n");
    }
    return result;
}

// The first mode set of DirectDraw start-up.
int StartupModeSet(int32_t reqW, int32_t reqH, int32_t reqD, int32_t prevW, int32_t prevH, int32_t prevD,
                   int32_t prevR) {
    const int32_t windowMode = IsWindowMode();
    plat::HWND window = GetMainWindow();
    if (!windowMode) ApplyWindowStyle();
    int32_t dw = 0, dh = 0;
    // The desktop size lets ApplyDisplayMode refuse a window larger than the desktop.
    GetDesktopFormat(&dw, &dh, nullptr);
    if (S.Width == 0) S.Width = 640;
    if (S.Height == 0) S.Height = 480;
    if (S.ColorBitDepth == 0) S.ColorBitDepth = 16;
    auto apply = [&]() {
        return ApplyDisplayMode(DirectDrawState.DirectDraw, dw, dh, S.Width, S.Height, S.ColorBitDepth,
                                &S.ColorBitDepth, &S.CoopLevelFlags, windowMode, &S.FullScreenFlag, window);
    };
    if (apply() == 0) return 0;
    int result = -1;
    S.Width = prevW;
    S.Height = prevH;
    S.ColorBitDepth = prevD;
    S.RefreshRate = prevR;
    if (!windowMode) ApplyWindowStyle();
    // The previous-mode try is skipped when it would repeat the request exactly, with a previous
    // refresh of 0.
    const bool samePrevious = reqW == prevW && reqH == prevH && reqD == prevD && prevR == 0;
    if (!samePrevious && apply() == 0) return result;
    result = -2;
    S.Width = 640;
    S.Height = 480;
    S.ColorBitDepth = 16;
    S.RefreshRate = 0;
    if (windowMode) ApplyWindowStyle();
    if (apply() == -1) ExitWithFatalError("予期せぬ画面モード変更不能現象が起きました");
    return result;
}

// Times eight full-screen copies from front to work with BltFast and then with GDI BitBlt.
// UseBitBlt becomes 1 when BitBlt took no longer, ties included. For example, 4000 us against 6000
// us picks BitBlt. CopySurfaceRect reads the choice for mode -1. Nothing changes when either
// surface is missing.
void RunCopySpeedTest() {
    plat::IDirectDrawSurface7* front = GetFrontSurface();
    plat::IDirectDrawSurface7* work = OutputSurfaceSet.Work;
    if (front == nullptr || work == nullptr) return;
    int32_t w = 0, h = 0;
    GetScreenSizeOrDefault(&w, &h);
    plat::RECT r{0, 0, w, h};
    const int64_t t0 = GetMicroCount(0);
    for (int i = 0; i < 8; ++i) work->BltFast(0, 0, front, &r, 0);
    const int64_t bltFast = GetMicroCount(0) - t0;
    const int64_t t1 = GetMicroCount(0);
    plat::HDC workDc = nullptr, frontDc = nullptr;
    work->GetDC(&workDc);
    front->GetDC(&frontDc);
    for (int i = 0; i < 8; ++i) plat::BitBlt(workDc, 0, 0, w, h, frontDc, 0, 0, plat::SRCCOPY);
    if (frontDc) front->ReleaseDC(frontDc);
    if (workDc) work->ReleaseDC(workDc);
    const int64_t bitBlt = GetMicroCount(0) - t1;
    S.UseBitBlt = bitBlt <= bltFast ? 1 : 0;
    WriteLogFormat("サーフェス間転送には %s を使用します", S.UseBitBlt ? "BitBlt" : "BltFast");
    WriteLogFormat("BitBlt:%.0lfμs   BltFast:%.0lfμs", static_cast<double>(bitBlt), static_cast<double>(bltFast));
}

// Raster reads for the frame-time measurement. Every poll also reads the
// millisecond clock, which bounds the wait when the display never answers.
bool InBlank(plat::IDirectDraw7* dd) {
    plat::BOOL blank = 0;
    dd->GetVerticalBlankStatus(&blank);
    return blank != 0;
}

// Waits until the scan line is lower than where the wait started (a wrap) or
// a blank is in progress. false when the limit passed first.
bool WaitWrapOrBlank(plat::IDirectDraw7* dd) {
    plat::DWORD start = 0;
    if (dd->GetScanLine(&start) == plat::DDERR_VERTICALBLANKINPROGRESS) return true;
    const int32_t t0 = GetMilliCountImpl(0);
    for (;;) {
        plat::DWORD line = 0;
        if (dd->GetScanLine(&line) == plat::DDERR_VERTICALBLANKINPROGRESS || line < start) return true;
        if (ElapsedSince(t0) > static_cast<uint32_t>(VBlankWaitLimitMs)) return false;
    }
}

// True once the blank ends; false if it is still in blank after VBlankWaitLimitMs.
bool WaitWhileBlank(plat::IDirectDraw7* dd) {
    const int32_t t0 = GetMilliCountImpl(0);
    while (InBlank(dd)) {
        if (ElapsedSince(t0) > static_cast<uint32_t>(VBlankWaitLimitMs)) return false;
    }
    return true;
}

// Three warm-up rounds line up with the raster. Each trial then times one frame, from a wrap or
// blank, past the blank, to the next wrap or blank. There are 4 trials when the refresh rate is
// known and 20 otherwise. After each of the first four series, a repeated time becomes FrameTime;
// for example, trials 16, 17, 17, 16 give 16. The fifth series is measured and logged but not
// searched, so FrameTime keeps the caller's -1.
void MeasureFrameTime(int rateKnown) {
    plat::IDirectDraw7* dd = DirectDrawState.DirectDraw;
    if (dd == nullptr) return;
    const int32_t trials = rateKnown ? 4 : FrameTrialsMax;
    // The logged count is the screen height in pixels.
    WriteLogFormat("スキャンラインの数:%d", plat::GetSystemMetrics(plat::SM_CYSCREEN));
    for (int i = 0; i < 3; ++i) {
        WaitWrapOrBlank(dd);
        WaitWhileBlank(dd);
    }
    WaitWrapOrBlank(dd);
    int32_t values[FrameTrialsMax] = {};
    for (int series = 0; series < FrameSeriesMax; ++series) {
        for (int t = 0; t < trials; ++t) {
            const int32_t t0 = GetMilliCountImpl(0);
            WaitWhileBlank(dd);
            WaitWrapOrBlank(dd);
            values[t] = static_cast<int32_t>(ElapsedSince(t0));
        }
        if (series < FrameSeriesMax - 1) {
            const int32_t found = FindRepeatedFrameTime(values, trials);
            if (found != -1) {
                S.FrameTime = found;
                break;
            }
        }
    }
    if (S.FrameTime != -1)
        WriteLogFormat("１フレーム当たりの時間は %d msecです", S.FrameTime);
    else
        WriteLog("１フレームの時間を正常に取得できませんでした\n");
    for (int t = 0; t < trials; ++t) WriteLogFormat("\tTri%02d:%d msec", t, values[t]);
}

// Returns 0 on OS versions below the NT 3.51 code or without a DC. Otherwise it returns 1 only for
// VREFRESH of 60 or more, so the readings 0 and 1, the hardware default, count as unknown.
int RefreshRateKnown() {
    if (SystemState.OsVersionCode < OsVersionCodeNT351) return 0;
    plat::HWND window = GetMainWindow();
    plat::HDC dc = plat::GetDC(window);
    if (dc == nullptr) return 0;
    const int rate = plat::GetDeviceCaps(dc, plat::VREFRESH);
    plat::ReleaseDC(window, dc);
    return rate >= 60 ? 1 : 0;
}

}  // namespace

// Exact mask matches only. For example, 0x7C00/0x03E0/0x001F gives 555. Masks FF0000/FF00/FF give
// 888 whatever the bit count.
int32_t ClassifyScreenColorType(uint32_t red, uint32_t green, uint32_t blue) {
    if (red == 0xF800 && green == 0x07E0 && blue == 0x001F) return ColorType565;
    if (red == 0x7C00 && green == 0x03E0 && blue == 0x001F) return ColorType555;
    if (red == 0xFF0000 && green == 0xFF00 && blue == 0xFF) return ColorType888;
    return ColorTypeOther;
}

// Scans i upward and returns the first value that has a later equal. Returns -1 for fewer than two
// values or all distinct values.
int32_t FindRepeatedFrameTime(const int32_t* trials, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        for (int32_t j = i + 1; j < count; ++j)
            if (trials[j] == trials[i]) return trials[i];
    return -1;
}

// Integer two-thirds of the frame minus 4/3: 16 gives (32 - 4) / 3 = 9 and 17 gives 10. An unknown
// frame time of -1 stays -1, which WaitVBlankTimed reads as 5.
int32_t ComputeEarlyWaitTime(int32_t frameTime) {
    return frameTime == -1 ? -1 : (2 * frameTime - 4) / 3;
}

// A -1 argument keeps the current value, and an unchanged mode without force returns 0 at once.
// The new values are stored before the availability check, so before start-up they are only
// recorded. Returns the ladder result 0, -1 or -2, or -1 when the output surfaces cannot be built.
int SwitchScreenMode(int32_t width, int32_t height, int32_t depth, int32_t force, int32_t refresh) {
    // The transparent colour is put back after the rebuild, but only when DirectDraw was already
    // ready; the value used is the one re-read after teardown.
    uint32_t transColor = S.DirectDrawReady ? GraphCreateSettings.TransColor : 0;
    if (width == -1) width = S.Width;
    if (height == -1) height = S.Height;
    if (depth == -1) depth = S.ColorBitDepth;
    if (refresh == -1) refresh = S.RefreshRate;
    if (width == S.Width && height == S.Height && depth == S.ColorBitDepth && refresh == S.RefreshRate && force == 0)
        return 0;

    WriteLog("画面モード変更処理を開始します\n");
    IncreaseLogIndent();
    // The standard font's size and thickness are read before teardown and reapplied after the
    // graph system restarts, only when the handle was valid.
    int32_t fontSize = 0, fontThickness = 0;
    const int fontHandle = ScreenNeighbours.GetStandardFontHandle();
    const bool fontValid = ScreenNeighbours.IsValidFontHandle(fontHandle) != 0;
    if (fontValid) ScreenNeighbours.GetFontInfo(fontHandle, &fontSize, &fontThickness);

    const int32_t prevW = S.Width, prevH = S.Height, prevD = S.ColorBitDepth, prevR = S.RefreshRate;
    S.Width = width;
    S.Height = height;
    S.ColorBitDepth = depth;
    S.RefreshRate = refresh;

    if (!((SystemState.Initialising || SystemState.Initialised) && IsDisplayAvailable())) {
        DecreaseLogIndent();
        return 0;
    }

    // -1 never equals the 0 or 1 that SetGdiFlipMode computes, so its next call always applies the
    // mode again.
    S.GdiFlipState = -1;
    if (S.LastModeChangeTime != 0 && ElapsedSince(S.LastModeChangeTime) < static_cast<uint32_t>(ModeChangeSpacingMs))
        plat::Sleep(ModeChangeSpacingEndMs - ElapsedSince(S.LastModeChangeTime));
    else
        plat::Sleep(ModeChangeShortWaitMs);
    S.LastModeChangeTime = GetMilliCountImpl(0);
    // 0 marks "no change yet"; a clock reading of 0 counts as 1 ms later.
    if (S.LastModeChangeTime == 0) S.LastModeChangeTime = 1;

    // Teardown goes from graphs down to the output surfaces; the rebuild below goes the other way,
    // surfaces first.
    ScreenNeighbours.DeleteAllGraphsImpl(0);
    ScreenNeighbours.EndGraphSystem();
    ScreenNeighbours.EndDirect3DSystem();
    ReleaseScreenPalette();
    ReleaseOutputSurfaces();

    int result = 0;
    if (S.DirectDrawReady) {
        transColor = GraphCreateSettings.TransColor;
        DeleteAllSurface2D();
        result = RunTimeModeChange(prevW, prevH, prevD, prevR);
    } else {
        result = StartupModeSet(width, height, depth, prevW, prevH, prevD, prevR);
    }

    // Read after the mode set so that depth and colour type describe the new mode. In window mode
    // the depth is the desktop's.
    DetectScreenColorFormat();
    if (IsWindowMode() || S.GdiOutput) ApplyWindowStyle();
    if (BuildOutputSurfaces() != 0) {
        DecreaseLogIndent();
        WriteLog("DirectDrawSurface の初期化に失敗しました\n");
        return -1;
    }
    // Direct3D starts only with DirectDraw output and neither software rendering requested nor
    // software drawing in use.
    if (!S.GdiOutput && !S.SoftwareRenderingRequest && !S.SoftwareDraw) ScreenNeighbours.InitDirect3DSystem();
    ScreenNeighbours.InitGraphSystem();
    if (fontValid) ScreenNeighbours.SetStandardFontSizeThickness(fontSize, fontThickness);
    InitScreenLog();
    CreateScreenPalette();
    if (!(S.SoftwareDraw && S.ColorBitDepth != 8)) RunCopySpeedTest();
    const int rateKnown = RefreshRateKnown();
    S.FrameTime = -1;
    // Frame time needs DirectDraw raster queries. GDI output keeps -1, so EarlyWaitTime becomes
    // -1.
    if (!S.GdiOutput) MeasureFrameTime(rateKnown);
    S.EarlyWaitTime = ComputeEarlyWaitTime(S.FrameTime);
    if (S.DirectDrawReady) GraphCreateSettings.TransColor = transColor;
    DecreaseLogIndent();
    WriteLog("画面モード変更処理は正常に終了しました\n");
    ProcessMessageImpl();
    ResetPresentCounter();
    return result;
}

// Window mode is fatal when the request is larger than the desktop. It leaves full screen if
// needed, takes the desktop depth, and returns -1 on a 24-bit desktop. Full screen returns -1 for
// depth 24, then tries S.RefreshRate and falls back to refresh 0. Returns 0 on success.
int ApplyDisplayMode(plat::IDirectDraw7* dd, int32_t desktopWidth, int32_t desktopHeight, int32_t width, int32_t height,
                     int32_t depth, int32_t* depthOut, uint32_t* coopOut, int32_t windowMode, int32_t* fullScreenFlag,
                     plat::HWND window) {
    WriteLogFormat("画面モードの変更処理を開始します %u x %u  %u bit ", static_cast<unsigned>(width),
                   static_cast<unsigned>(height), static_cast<unsigned>(depth));
    IncreaseLogIndent();
    if (S.MultiThreadCoop) WriteLog("協調レベルはマルチスレッド対応にします\n");
    if (windowMode) {
        WriteLog("ウインドウモードにします\n");
        if (width > desktopWidth || height > desktopHeight)
            ExitWithFatalError("デスクトップ画面のサイズが足りません、ソフトを終了します");
        if (*fullScreenFlag == 1) {
            WriteLog("フルスクリーンモードから抜けます\n");
            if (S.GdiOutput)
                plat::ChangeDisplaySettingsA(nullptr, 0);
            else if (dd)
                dd->RestoreDisplayMode();
            *fullScreenFlag = 0;
        }
        const int desktopDepth = DesktopDepthFromScreenDc();
        if (desktopDepth == 24) {
            DecreaseLogIndent();
            return -1;
        }
        if (depthOut) *depthOut = desktopDepth;
        const uint32_t level = WithMultiThread(plat::DDSCL_NORMAL);
        if (!S.GdiOutput) {
            if (dd == nullptr || dd->SetCooperativeLevel(window, level) != plat::DD_OK)
                ExitWithFatalError("DirectDrawの協調レベルの設定に失敗しました、ソフトを終了します");
        }
        if (coopOut) *coopOut = level;
    } else {
        if (depth == 24) {
            DecreaseLogIndent();
            return -1;
        }
        WriteLog("画面解像度を変更します... ");
        bool ok = false;
        if (!S.GdiOutput) {
            const uint32_t level = WithMultiThread(plat::DDSCL_FULLSCREEN | plat::DDSCL_EXCLUSIVE);
            const plat::HRESULT hr = dd ? dd->SetCooperativeLevel(window, level) : plat::DDERR_INVALIDOBJECT;
            if (hr != plat::DD_OK && !CoopLevelAccepted(hr))
                ExitWithFatalError("DirectDrawの協調レベルの設定に失敗しました、ソフトを終了します");
            if (coopOut) *coopOut = level;
            ok = dd->SetDisplayMode(width, height, depth, S.RefreshRate, 0) == plat::DD_OK;
            if (!ok) {
                // The fallback keeps RefreshRate at 0 in the shared state, so later reads see the
                // rate actually used.
                S.RefreshRate = 0;
                ok = dd->SetDisplayMode(width, height, depth, 0, 0) == plat::DD_OK;
            }
        } else {
            plat::DEVMODEA dm = MakeDevMode(width, height, depth, S.RefreshRate);
            ok = plat::ChangeDisplaySettingsA(&dm, plat::CDS_FULLSCREEN) == plat::DISP_CHANGE_SUCCESSFUL;
            if (!ok) {
                S.RefreshRate = 0;
                dm = MakeDevMode(width, height, depth, 0);
                ok = plat::ChangeDisplaySettingsA(&dm, 0) == plat::DISP_CHANGE_SUCCESSFUL;
            }
        }
        if (!ok) {
            WriteLog("画面モードの変更に失敗しました\n");
            DecreaseLogIndent();
            return -1;
        }
        if (depthOut) *depthOut = depth;
        *fullScreenFlag = 1;
        WriteLog("成功しました\n");
    }
    DecreaseLogIndent();
    WriteLog("画面モードの変更は正常に終了しました \n");
    return 0;
}

// With GDI output, a depth other than 16 or 32 becomes 16 (24 becomes 16), and ScreenFormat comes
// from the MEMIMG format for that depth; ColorType is left as it was. With DirectDraw output,
// depth and ColorType come from the display mode's pixel format. Returns -1 without an object.
int DetectScreenColorFormat() {
    if (S.GdiOutput) {
        if (S.ColorBitDepth != 16 && S.ColorBitDepth != 32) S.ColorBitDepth = 16;
        const PixelFormatDesc* desc = GetMemImgFormatDesc(S.ColorBitDepth == 16 ? 0 : 1, 0, 0);
        if (desc) S.ScreenFormat = *desc;
        return 0;
    }
    plat::IDirectDraw7* dd = DirectDrawState.DirectDraw;
    if (dd == nullptr) return -1;
    plat::DDSURFACEDESC2 desc{};
    desc.dwSize = plat::DDSurfaceDescSize;
    desc.ddpfPixelFormat.dwSize = plat::DDPixelFormatSize;
    dd->GetDisplayMode(&desc);
    S.DisplayFormat = desc.ddpfPixelFormat;
    PixelFormatFromDDPixelFormat(&S.DisplayFormat, &S.ScreenFormat);
    const plat::DDPIXELFORMAT& f = S.DisplayFormat;
    WriteLog("カラー情報\n");
    IncreaseLogIndent();
    WriteLogFormat("A:%08x  B:%08x  G:%08x  B:%08x", f.dwRGBAlphaBitMask, f.dwRBitMask, f.dwGBitMask, f.dwBBitMask);
    DecreaseLogIndent();
    S.ColorBitDepth = static_cast<int32_t>(f.dwRGBBitCount);
    S.ColorType = ClassifyScreenColorType(f.dwRBitMask, f.dwGBitMask, f.dwBBitMask);
    return 0;
}

int RestoreDesktopDisplayMode() {
    if (S.GdiOutput) {
        plat::ChangeDisplaySettingsA(nullptr, 0);
    } else {
        plat::IDirectDraw7* dd = DirectDrawState.DirectDraw;
        if (dd == nullptr) return -1;
        // The display mode is only restored when the exclusive level was in effect.
        if (S.CoopLevelFlags & plat::DDSCL_EXCLUSIVE) {
            dd->SetCooperativeLevel(GetMainWindow(), plat::DDSCL_NORMAL);
            dd->RestoreDisplayMode();
        }
        S.FullScreenFlag = 0;
    }
    WriteLog("画面モードを元に戻す処理は正常に終了しました\n");
    return 0;
}

// keepDirectDraw 0, forced under GDI output, switches to GDI output with software drawing on and
// new graphs in neither 3D nor video memory. A non-zero value clears SoftwareDraw. With a
// DirectDraw object present, the current mode is rebuilt by force and a front or back target is
// selected again.
int EnterSoftwareRendering(int32_t keepDirectDraw) {
    if (S.GdiOutput == 1) keepDirectDraw = 0;
    if (keepDirectDraw == 0) {
        SetUse3DForNewGraphs(0);
        SetVideoMemForNewGraphs(0);
        S.GdiOutput = 1;
    }
    S.SoftwareDraw = keepDirectDraw == 0 ? 1 : 0;
    if (DirectDrawState.DirectDraw) {
        const int32_t target = DrawState.DrawTarget;
        ScreenNeighbours.DeleteAllGraphsImpl(0);
        SwitchScreenMode(-1, -1, -1, 1, -1);
        if (target == FrontScreen || target == BackScreen) SelectDrawTargetImpl(target);
    }
    return 0;
}

// wanted is 1 for mode 1 or while the window menu is enabled. A wanted state equal to the cached
// one returns before the request is stored. Without an object, only the request is kept and the
// state is not cached, so a later call applies it.
int SetGdiFlipMode(int32_t mode) {
    const int32_t wanted = (mode == 1 || IsWindowMenuEnabled()) ? 1 : 0;
    if (wanted == S.GdiFlipState) return 0;
    S.GdiFlipRequest = mode;
    if (DirectDrawState.DirectDraw == nullptr) return 0;
    if (wanted == 1) DirectDrawState.DirectDraw->FlipToGDISurface();
    plat::RECT area{};
    GetDrawViewport(&area);
    const int32_t target = DrawState.DrawTarget;
    // Selecting back, then front, then the old target rebuilds the target state under the new flip
    // mode; the saved viewport is then restored over it.
    SelectDrawTargetImpl(BackScreen);
    SelectDrawTargetImpl(FrontScreen);
    SelectDrawTargetImpl(target);
    SetDrawViewport(area.left, area.top, area.right, area.bottom);
    S.GdiFlipState = wanted;
    return 0;
}

int SetFlush3DBeforeDraw(int32_t on) {
    S.Flush3DBeforeDraw = on;
    return 0;
}
int SetWaitVBlankOnPresent(int32_t on) {
    S.WaitVBlankOnPresent = on;
    return 0;
}
int SetSoftwareRenderingRequest(int32_t on) {
    // Under GDI output the request is always on.
    S.SoftwareRenderingRequest = S.GdiOutput == 1 ? 1 : on;
    return 0;
}
int SetUseTempPrimary(int32_t on) {
    // Only takes effect before a DirectDraw object exists; later calls are ignored.
    if (DirectDrawState.DirectDraw == nullptr) OutputSurfaceSet.UseTempPrimary = on;
    return 0;
}
int SetFullScreenFlag(int32_t on) {
    S.FullScreenFlag = on;
    return 1;
}

int GetScreenSizeOrDefault(int32_t* width, int32_t* height) {
    // A zero width or height reads as 640 or 480; null pointers are skipped.
    if (width) *width = S.Width != 0 ? S.Width : 640;
    if (height) *height = S.Height != 0 ? S.Height : 480;
    return 0;
}
int GetSoftImageBitDepth() {
    return S.SoftImageDepth != 0 ? S.SoftImageDepth : 16;
}
int GetSoftImageBitDepthRaw() {
    return S.SoftImageDepth != 0 ? S.SoftImageDepth : 16;
}
int GetWaitVBlankOnPresent() {
    return S.WaitVBlankOnPresent;
}
int GetFullScreenFlag() {
    return S.FullScreenFlag;
}
const PixelFormatDesc* GetScreenPixelFormat() {
    return &S.ScreenFormat;
}
const plat::DDPIXELFORMAT* GetScreenDDPixelFormat() {
    return &S.DisplayFormat;
}
int GetSoftwareRenderingFlag() {
    return S.SoftwareDraw;
}
int GetGdiFlipModeRequest() {
    return S.GdiFlipRequest;
}
int GetSoftwareRenderingRequest() {
    return S.SoftwareRenderingRequest;
}
plat::IDirectDraw7* GetDirectDrawObject() {
    return DirectDrawState.DirectDraw;
}
int IsDirectDrawOutput() {
    return S.GdiOutput == 0 ? 1 : 0;
}
// 1 only in window mode when the current draw target surface is the primary itself.
int IsDrawTargetPrimaryInWindow() {
    return IsWindowMode() && OutputSurfaceSet.Primary != nullptr && DrawTargetState.Surface == OutputSurfaceSet.Primary
               ? 1
               : 0;
}
int IsDisplayAvailable() {
    // GDI output counts as available even without a DirectDraw object.
    return S.GdiOutput || DirectDrawState.DirectDraw != nullptr ? 1 : 0;
}
