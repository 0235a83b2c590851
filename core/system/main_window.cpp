// The main window of the library and the small facts other parts ask about it.
#include "core/system/main_window.h"

#include "core/clocks.h"
#include "core/log.h"
#include "core/numbers.h"
#include "core/special_screens.h"
#include "core/strings.h"
#include "core/system/message_pump.h"
#include "core/system/subsystems.h"
#include "core/system/window_menu.h"
#include "core/system/window_proc.h"
#include "core/system_state.h"
#include "core/tracked_memory.h"
#include "platform/user/user.h"

const WindowStyleSlot WindowStyleTable[WindowStyleSlots] = {
    {0x80CA0000u, 0x300u, 0x80000000u, 0x8u}, {0x80080000u, 0x300u, 0x80000000u, 0x8u},
    {0x80080000u, 0x0u, 0x80000000u, 0x8u},   {0x80CA0000u, 0x80u, 0x80000000u, 0x8u},
    {0x80080000u, 0x80u, 0x80000000u, 0x8u},  {0x80C80000u, 0x100u, 0x0u, 0x0u},
    {0x80CA0000u, 0x0u, 0x0u, 0x0u},
};

namespace {

// A ChangeWindowMode whose display never reports the change gives up after this.
constexpr int32_t DisplayChangeWaitMs = 2000;

// An out-of-range WindowStyleIndex falls back to slot 0.
const WindowStyleSlot& CurrentSlot() {
    int32_t i = SystemState.WindowStyleIndex;
    if (i < 0 || i >= WindowStyleSlots) i = 0;
    return WindowStyleTable[i];
}

// The screen size is scaled by GetWindowSizeRate and truncated: 640x480 at rate 1.5 gives 960x720,
// and in full-screen mode the rate is 1.
void ClientSizeForMode(int32_t* width, int32_t* height) {
    int32_t sw, sh;
    GetScreenSize(&sw, &sh);
    const double rate = GetWindowSizeRate();
    *width = DoubleToInt(sw * rate);
    *height = DoubleToInt(sh * rate);
}

// The client origin is mapped to desktop coordinates, and the client width and height are added to
// it. ClientRect is left as it was when GetClientRect fails.
void ReadClientRectOnDesktop() {
    plat::RECT c;
    if (!plat::GetClientRect(SystemState.MainWindow, &c)) return;
    plat::POINT p = {0, 0};
    plat::ClientToScreen(SystemState.MainWindow, &p);
    SystemState.ClientRect = {p.x, p.y, p.x + c.right, p.y + c.bottom};
}

}  // namespace

// Full-screen mode uses the slot's full-screen pair unchanged. Window mode adds style bits for
// each of AllowModeChange, VisibleStyleFlag, SizableWindow and HiddenWindow, but only when that
// flag is exactly 1.
void ComputeWindowStyle(int32_t windowMode, uint32_t* style, uint32_t* exStyle) {
    const WindowStyleSlot& slot = CurrentSlot();
    if (!windowMode) {
        *style = slot.fullStyle;
        *exStyle = slot.fullExStyle;
        return;
    }
    uint32_t s = slot.windowStyle, e = slot.windowExStyle;
    if (SystemState.AllowModeChange == 1) s |= plat::WS_MAXIMIZEBOX;
    if (SystemState.VisibleStyleFlag == 1) s |= plat::WS_VISIBLE;
    if (SystemState.SizableWindow == 1) s |= plat::WS_THICKFRAME;
    if (SystemState.HiddenWindow == 1) e |= plat::WS_EX_TRANSPARENT;
    *style = s;
    *exStyle = e;
}

// An existing window of the same class counts as a second start. With AllowDoubleStart at 0,
// EndFlag is set and -1 is returned; otherwise start-up goes on with 0.
int DoubleStartCheck() {
    WriteLog("ソフトの二重起動検査... ");
    if (plat::FindWindowA(SystemState.WindowClassName, nullptr)) {
        if (SystemState.AllowDoubleStart == 0) {
            WriteLog("二重起動されています、ソフトを終了します\n");
            SystemState.EndFlag = 1;
            return -1;
        }
        WriteLog("二重起動されていますが続行します\n");
    } else {
        WriteLog("二重起動はされていませんでした\n");
    }
    return 0;
}

// When registration or creation fails, EndFlag is set and WriteLog's -1 is returned. On success
// the handle is stored in MainWindow and 0 is returned. CreatingWindow stays 1 here;
// SettleMainWindow clears it when no user window is used.
int CreateMainWindow() {
    SystemState.CreatingWindow = 1;
    plat::WNDCLASSA wc = {};
    wc.style = plat::CS_HREDRAW | plat::CS_VREDRAW;
    wc.lpfnWndProc = MainWindowProc;
    wc.hInstance = SystemState.InstanceHandle;
    wc.hIcon = plat::LoadIconA(SystemState.InstanceHandle,
                               SystemState.IconId ? static_cast<uintptr_t>(SystemState.IconId) : plat::IDI_APPLICATION);
    wc.hCursor = plat::LoadCursorA(nullptr, plat::IDC_ARROW);
    wc.hbrBackground = static_cast<plat::HBRUSH>(plat::GetStockObject(plat::NULL_BRUSH));
    wc.lpszClassName = SystemState.WindowClassName;
    WriteLog("ウインドウクラスを登録します... ");
    if (!plat::RegisterClassA(&wc)) {
        SystemState.EndFlag = 1;
        return WriteLog("ウインドウクラスの登録に失敗しました\n");
    }
    WriteLog("登録に成功しました\n");
    if (SystemState.WindowText[0] == '\0') StrCopyN(SystemState.WindowText, sizeof SystemState.WindowText, "KzLib");

    plat::HWND window = nullptr;
    int32_t sw, sh;
    GetScreenSize(&sw, &sh);
    uint32_t style, ex;
    if (SystemState.WindowModeFlag) {
        WriteLog("ウインドウモード起動用のウインドウを作成します\n");
        SystemState.MouseVisibleFlag = 1;
        int32_t cw, ch;
        // AdjustWindowRectEx grows the client size to the outer size, and the frame offsets r.left
        // and r.top shift the centred position. For a 640x480 client on 1920x1080 with ow 656 and
        // r.left -8, x = -8 + 632 = 624. A stored position replaces this.
        ClientSizeForMode(&cw, &ch);
        ComputeWindowStyle(1, &style, &ex);
        plat::RECT r = {0, 0, cw, ch};
        plat::AdjustWindowRectEx(&r, style, plat::FALSE, ex);
        const int32_t ow = r.right - r.left, oh = r.bottom - r.top;
        int32_t x = r.left + (plat::GetSystemMetrics(plat::SM_CXSCREEN) - ow) / 2;
        int32_t y = r.top + (plat::GetSystemMetrics(plat::SM_CYSCREEN) - oh) / 2;
        if (SystemState.WindowPosSet == 1) {
            x = SystemState.WindowPosX;
            y = SystemState.WindowPosY;
        }
        // MenuShownState is set only when a menu was attached and the window was created.
        plat::HMENU menu = (SystemState.MenuEnabled && !SystemState.MenuHidden) ? SystemState.WindowMenu : nullptr;
        window = plat::CreateWindowExA(ex, SystemState.WindowClassName, SystemState.WindowText, style, x, y, ow, oh,
                                       nullptr, menu, SystemState.InstanceHandle, nullptr);
        if (window && menu) SystemState.MenuShownState = 1;
    } else {
        WriteLog("フルスクリーンモード用のウインドウを作成します\n");
        SystemState.MouseVisibleFlag = 0;
        ComputeWindowStyle(0, &style, &ex);
        window = plat::CreateWindowExA(ex, SystemState.WindowClassName, SystemState.WindowText, style, 0, 0, sw, sh,
                                       nullptr, nullptr, SystemState.InstanceHandle, nullptr);
    }
    if (!window) {
        SystemState.EndFlag = 1;
        // No window means no shut-down of the window system: unregister here, so
        // that a later start can register the class again.
        plat::UnregisterClassA(SystemState.WindowClassName, SystemState.InstanceHandle);
        return WriteLog("ウインドウの作成に失敗しました\n");
    }
    SystemState.MainWindow = window;
    if (SystemState.HiddenWindow) {
        plat::ShowWindow(window, plat::SW_HIDE);
    } else {
        plat::ShowWindow(window, plat::SW_SHOW);
        plat::UpdateWindow(window);
    }
    return 0;
}

// Unless a user window is used, messages are pumped for 200 ms so the new window can settle before
// FitWindowToScreen resizes it. CharSetIndex is 2 for OEM code page 949 and 1 otherwise.
int SettleMainWindow() {
    SystemState.CloseRequested = 0;
    SystemState.WindowDestroyed = 0;
    SystemState.ActiveFlag = 1;
    if (!SystemState.WindowModeFlag) {
        WriteLog("カーソルを不可視にしました\n");
        plat::SetCursor(nullptr);
    }
    WriteLog("ＩＭＥを無効にしました\n");
    plat::WINNLSEnableIME(SystemState.MainWindow, plat::FALSE);
    if (SystemState.WindowModeFlag) ReadClientRectOnDesktop();
    SystemState.CharSetIndex = plat::GetOEMCP() == 949 ? 2 : 1;
    SetMouseCursorVisible(SystemState.MouseVisibleFlag);
    SystemState.ShutdownPhase = 0;
    if (!SystemState.UserWindowFlag) {
        if (!SystemState.HiddenWindow) plat::BringWindowToTop(SystemState.MainWindow);
        const int32_t start = GetMilliCountImpl(0);
        while (!MilliWaitElapsed(start, GetMilliCountImpl(0), 200)) ProcessMessageImpl();
        if (!SystemState.HiddenWindow) FitWindowToScreen();
        SystemState.CreatingWindow = 0;
    }
    return 0;
}

// The foreground lock timeout is read, set to 0 while SetForegroundWindow runs, and then restored.
// The input attachment to the foreground thread is undone afterwards. topmost 1 acts on
// MainWindow, not on the window argument.
int ForceForegroundWindow(plat::HWND window, int32_t topmost) {
    plat::HWND fg = plat::GetForegroundWindow();
    const plat::DWORD fgThread = plat::GetWindowThreadProcessId(fg, nullptr);
    const plat::DWORD myThread = plat::GetWindowThreadProcessId(window, nullptr);
    plat::AttachThreadInput(myThread, fgThread, plat::TRUE);
    plat::DWORD timeout = 0;
    plat::SystemParametersInfoA(plat::SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &timeout, 0);
    plat::SystemParametersInfoA(plat::SPI_SETFOREGROUNDLOCKTIMEOUT, 0, nullptr, 0);
    plat::SetForegroundWindow(window);
    plat::SystemParametersInfoA(plat::SPI_SETFOREGROUNDLOCKTIMEOUT, 0,
                                reinterpret_cast<void*>(static_cast<uintptr_t>(timeout)), 0);
    plat::AttachThreadInput(myThread, fgThread, plat::FALSE);
    if (topmost == 1)
        plat::SetWindowPos(SystemState.MainWindow, plat::HWND_TOPMOST(), 0, 0, 0, 0,
                           plat::SWP_NOSIZE | plat::SWP_NOMOVE | plat::SWP_NOREDRAW);
    return 0;
}

// When a menu is enabled and the window exists, the menu is attached only for windowMode exactly 1
// and when it is not hidden. MenuShownState is kept in step with that.
int StoreWindowModeFlag(int32_t windowMode) {
    SystemState.WindowModeFlag = windowMode;
    WriteLog(windowMode == 1 ? "ウインドウモードフラグが立てられました\n" : "ウインドウモードフラグが倒されました\n");
    if (SystemState.MenuEnabled && SystemState.MainWindow) {
        const int32_t attach = windowMode == 1 && !SystemState.MenuHidden;
        plat::SetMenu(SystemState.MainWindow, attach ? SystemState.WindowMenu : nullptr);
        SystemState.MenuShownState = attach;
    }
    return 0;
}

// Asking for the current mode does nothing and returns 0. The flag is stored before
// ApplyWindowStyle so that the new style is used. Messages are then pumped until DisplayChanged is
// set, ProcessMessageImpl returns something other than 0, or DisplayChangeWaitMs passes. The
// result is SwitchScreenMode's.
int ChangeWindowMode(int32_t windowMode) {
    WriteLog("ChangeWindowMode実行 \n");
    if (windowMode == SystemState.WindowModeFlag) return 0;
    SystemState.VisibleStyleFlag = 1;
    StoreWindowModeFlag(windowMode);
    if (!SystemState.MainWindow || SystemState.UserWindowFlag) return 0;
    SystemState.ModeChangeInProgress = 1;
    SystemState.DisplayChanged = 0;
    ApplyWindowStyle();
    const int result = Subsystems.SwitchScreenMode(-1, -1, -1, 1);
    const int32_t start = GetMilliCountImpl(0);
    while (ProcessMessageImpl() == 0 && !SystemState.DisplayChanged &&
           !MilliWaitElapsed(start, GetMilliCountImpl(0), DisplayChangeWaitMs)) {}
    SystemState.ModeChangeInProgress = 0;
    return result;
}

// In window mode the outer size comes from the scaled client size plus the tool bar. It is centred
// on the desktop unless a position is stored. In full-screen mode the window covers the screen as
// topmost at 0,0. Both paths post WM_SETCURSOR so that the cursor is redrawn.
int ApplyWindowStyle() {
    plat::HWND w = SystemState.MainWindow;
    if (!w || SystemState.UserWindowFlag) return 0;
    uint32_t style, ex;
    if (SystemState.WindowModeFlag) {
        WriteLog("ウインドウスタイルをウインドウモード用に変更します... ");
        ComputeWindowStyle(1, &style, &ex);
        plat::SetWindowLongPtrA(w, plat::GWL_EXSTYLE, static_cast<plat::LONG_PTR>(ex));
        plat::SetWindowLongPtrA(w, plat::GWL_STYLE, static_cast<plat::LONG_PTR>(style));
        int32_t cw, ch;
        ClientSizeForMode(&cw, &ch);
        ch += GetToolBarHeight();
        plat::RECT r = {0, 0, cw, ch};
        // The menu argument follows whether a menu is attached now, because a menu bar adds to the
        // outer height.
        plat::AdjustWindowRectEx(&r, style, plat::GetMenu(w) ? plat::TRUE : plat::FALSE, ex);
        const int32_t ow = r.right - r.left, oh = r.bottom - r.top;
        int32_t x = r.left + (SystemState.DesktopWidth - ow) / 2;
        int32_t y = r.top + (SystemState.DesktopHeight - oh) / 2;
        if (SystemState.WindowPosSet == 1) {
            x = SystemState.WindowPosX;
            y = SystemState.WindowPosY;
        }
        plat::SetWindowPos(w, nullptr, x, y, ow, oh, 0);
        ReadClientRectOnDesktop();
        plat::RECT& c = SystemState.ClientRect;
        // A client area that starts left of or above the desktop origin is pushed back by the
        // overshoot: a client left of -20 moves the window 20 right. ClientRect is shifted the
        // same way instead of being read again. A stored position is never moved.
        if ((c.left < 0 || c.top < 0) && SystemState.WindowPosSet != 1) {
            const int32_t dx = -c.left, dy = -c.top;
            plat::SetWindowPos(w, nullptr, x + dx, y + dy, ow, oh, 0);
            c.left += dx;
            c.right += dx;
            c.top += dy;
            c.bottom += dy;
        }
        SetMouseCursorVisible(1);
        WriteLog("完了\n");
    } else {
        WriteLog("ウインドウスタイルをフルスクリーンモード用に変更します... ");
        ComputeWindowStyle(0, &style, &ex);
        plat::SetWindowLongPtrA(w, plat::GWL_EXSTYLE, static_cast<plat::LONG_PTR>(ex));
        plat::SetWindowLongPtrA(w, plat::GWL_STYLE, static_cast<plat::LONG_PTR>(style));
        int32_t sw, sh;
        GetScreenSize(&sw, &sh);
        SystemState.ClientRect = {0, 0, sw, sh};
        plat::ShowWindow(w, plat::SW_SHOW);
        plat::UpdateWindow(w);
        plat::SetWindowPos(w, plat::HWND_TOPMOST(), 0, 0, sw, sh, plat::SWP_NOREDRAW);
        SetMouseCursorVisible(0);
        WriteLog("完了\n");
    }
    plat::SetActiveWindow(w);
    plat::PostMessageA(w, plat::WM_SETCURSOR, reinterpret_cast<plat::WPARAM>(w), 0);
    return 0;
}

// Slots outside 0..WindowStyleSlots-1 give -1. The new slot is applied at once only in window
// mode; full-screen mode uses it at the next ApplyWindowStyle.
int SelectWindowStyle(int32_t slot) {
    if (slot < 0 || slot >= WindowStyleSlots) return -1;
    SystemState.WindowStyleIndex = slot;
    if (SystemState.WindowModeFlag) ApplyWindowStyle();
    plat::UpdateWindow(SystemState.MainWindow);
    return 0;
}

// The frame size is the difference between the window and client rectangles. A window right of
// 700, a client width of 640 and a target of 800 give a new right of 860. In window mode the style
// is reapplied once, the first time VisibleStyleFlag is 0.
int FitWindowToScreen() {
    plat::HWND w = SystemState.MainWindow;
    if (!w || SystemState.UserWindowFlag) return 0;
    int32_t tw, th;
    ClientSizeForMode(&tw, &th);
    plat::RECT wr, cr;
    if (!plat::GetWindowRect(w, &wr) || !plat::GetClientRect(w, &cr)) return 0;
    const int32_t right = wr.right - cr.right + tw;
    const int32_t bottom = wr.bottom - cr.bottom + th + GetToolBarHeight();
    plat::MoveWindow(w, wr.left, wr.top, right - wr.left, bottom - wr.top, plat::TRUE);
    if (SystemState.WindowModeFlag && SystemState.VisibleStyleFlag == 0) {
        SystemState.VisibleStyleFlag = 1;
        ApplyWindowStyle();
    }
    return 0;
}

// lParam holds the client origin as signed 16-bit x and y, so 0xFFF6 becomes -10 rather than
// 65526. The draw offset follows the window only while drawing goes to the front screen and no
// temporary primary is in use. Masking is turned off during that change and then restored.
int OnWindowMoved(plat::LPARAM position) {
    if (!SystemState.WindowModeFlag || SystemState.UserWindowFlag) return 0;
    plat::RECT c;
    if (!plat::GetClientRect(SystemState.MainWindow, &c)) return 0;
    const int32_t x = static_cast<int16_t>(plat::LOWORD(static_cast<uintptr_t>(position)));
    const int32_t y = static_cast<int16_t>(plat::HIWORD(static_cast<uintptr_t>(position)));
    SystemState.ClientRect = {x, y, x + c.right, y + c.bottom};
    if (Subsystems.GetDrawTarget() == FrontScreen) {
        const int former = Subsystems.SetMaskEnabled(0);
        if (!Subsystems.IsTempPrimaryUsed()) Subsystems.SetDrawOffsetRect(&SystemState.ClientRect);
        Subsystems.SetMaskEnabled(former);
    }
    Subsystems.SetDrawViewport(&SystemState.DrawAreaRect);
    return 0;
}

// ShowCursor keeps a display counter, so it is called repeatedly until the counter crosses 0. A
// shown window menu keeps the cursor visible, and CursorShownFlag makes repeated calls with the
// same result do nothing.
int SetMouseCursorVisible(int32_t visible) {
    SystemState.MouseVisibleFlag = visible;
    const int32_t show = (visible == 1 || IsWindowMenuShown()) ? 1 : 0;
    if (show == SystemState.CursorShownFlag) return 0;
    if (show) {
        while (plat::ShowCursor(plat::TRUE) < 0) {}
    } else {
        while (plat::ShowCursor(plat::FALSE) >= 0) {}
    }
    plat::PostMessageA(SystemState.MainWindow, plat::WM_SETCURSOR,
                       reinterpret_cast<plat::WPARAM>(SystemState.MainWindow), 0);
    SystemState.CursorShownFlag = show;
    return 0;
}

// In window mode the desktop position is taken relative to the client area below the tool bar and
// divided by the rate. A cursor x of 500, a client left of 100 and a rate of 2.0 give 200.
int GetMouseClientPos(int32_t* x, int32_t* y) {
    plat::POINT p = {0, 0};
    plat::GetCursorPos(&p);
    int32_t px = p.x, py = p.y;
    if (SystemState.WindowModeFlag) {
        double rate = SystemState.WindowSizeRate;
        if (!(rate > 0.0)) rate = 1.0;  // a zero rate would divide by zero
        px = DoubleToInt((p.x - SystemState.ClientRect.left) / rate);
        py = DoubleToInt((p.y - SystemState.ClientRect.top - GetToolBarHeight()) / rate);
    }
    if (x) *x = px;
    if (y) *y = py;
    return 0;
}

// A pixel is transparent only when all its bytes are 0. Each row's runs of other pixels are ORed
// into the region as rectangles one pixel high. Bad sizes, a pitch shorter than a row, or null
// pixels give null; a 0x0 image gives an empty region, owned by the caller.
plat::HRGN CreateRegionFromImage(int32_t width, int32_t height, const uint8_t* pixels, int32_t pitch,
                                 int32_t bytesPerPixel) {
    if (width < 0 || height < 0 || bytesPerPixel < 1 || bytesPerPixel > 4) return nullptr;
    if (static_cast<int64_t>(pitch) < static_cast<int64_t>(width) * bytesPerPixel) return nullptr;
    if (!pixels && width > 0 && height > 0) return nullptr;
    plat::HRGN region = plat::CreateRectRgn(0, 0, 0, 0);
    auto transparent = [&](const uint8_t* p) {
        for (int32_t i = 0; i < bytesPerPixel; ++i)
            if (p[i]) return false;
        return true;
    };
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch);
        int32_t x = 0;
        while (x < width) {
            while (x < width && transparent(row + static_cast<size_t>(x) * bytesPerPixel)) ++x;
            const int32_t x0 = x;
            while (x < width && !transparent(row + static_cast<size_t>(x) * bytesPerPixel)) ++x;
            if (x > x0) {
                plat::HRGN run = plat::CreateRectRgn(x0, y, x, y + 1);
                plat::CombineRgn(region, region, run, plat::RGN_OR);
                plat::DeleteObject(run);
            }
        }
    }
    return region;
}

namespace {

// The window owns a region it was given; without a window it is ours to free.
void ReleaseStoredRegion() {
    if (!SystemState.WindowRegion) return;
    if (SystemState.MainWindow && plat::GetWindowRegion(SystemState.MainWindow) == SystemState.WindowRegion)
        plat::SetWindowRgn(SystemState.MainWindow, nullptr, plat::TRUE);
    else
        plat::DeleteObject(SystemState.WindowRegion);
    SystemState.WindowRegion = nullptr;
}

}  // namespace

// A null name removes the shape. Rows are taken as padded to 4 bytes, so width 10 at 3 bytes per
// pixel gives a pitch of 32. The region is built from the pixels before the DIB is freed. The
// result is -1 only when loading fails.
int SetWindowShapeFromImage(const char* fileName) {
    if (!fileName) {
        ReleaseStoredRegion();
        return 0;
    }
    int32_t w = 0, h = 0, bits = 0;
    const uint8_t* pixels = nullptr;
    plat::HBITMAP bmp = Subsystems.CreateDIBGraphFromFile(fileName, &w, &h, &bits, &pixels);
    if (!bmp) return -1;
    const int32_t bpp = bits / 8;
    const int32_t pitch = static_cast<int32_t>((static_cast<int64_t>(w) * bpp + 3) & ~int64_t{3});
    ReleaseStoredRegion();
    SystemState.WindowRegion = CreateRegionFromImage(w, h, pixels, pitch, bpp);
    if (SystemState.MainWindow && SystemState.WindowRegion)
        plat::SetWindowRgn(SystemState.MainWindow, SystemState.WindowRegion, plat::TRUE);
    Subsystems.DeleteDIBGraph(bmp);
    return 0;
}

// The image comes from the file when a name is given and from memory otherwise. The old picture is
// released only after the new one has loaded, so a failed load keeps it.
int SetInactiveWindowGraph(const char* fileName, const void* data, int32_t size) {
    if (!fileName && !data) return 0;
    GraphImage* image = Subsystems.LoadImageWithAlphaFile(fileName, fileName ? nullptr : data, size);
    if (!image) return -1;
    if (SystemState.InactivePictureSet) {
        Subsystems.ReleaseGraphImage(static_cast<GraphImage*>(SystemState.InactiveImage));
        Subsystems.ReleaseGraph(SystemState.InactiveGraph);
    }
    SystemState.InactiveImage = image;
    SystemState.InactiveGraph = Subsystems.CreateGraphFromImagePair(image, nullptr, 1, 0);
    SystemState.InactivePictureSet = 1;
    return 0;
}

// The current screen is copied into a temporary graph, the picture is drawn over it (stretched
// when its size differs) and presented, and then the copy is drawn back. Target, filter and vblank
// settings are restored, and AlwaysRunFlag is forced to 1 and restored on each exit.
int PaintInactiveWindowGraph(plat::HDC) {
    if (SystemState.ShutdownPhase == 1) return 0;
    if (!SystemState.InactivePictureSet) return -1;
    const int32_t alwaysRun = SystemState.AlwaysRunFlag;
    SystemState.AlwaysRunFlag = 1;
    GraphImage* image = static_cast<GraphImage*>(SystemState.InactiveImage);
    if (!Subsystems.IsValidGraph(SystemState.InactiveGraph)) {
        SystemState.InactiveGraph = Subsystems.CreateGraphFromImagePair(image, nullptr, 1, 0);
        if (SystemState.InactiveGraph < 0) {
            SystemState.AlwaysRunFlag = alwaysRun;
            return -1;
        }
    }
    const int target = Subsystems.GetDrawTarget();
    const int filter = Subsystems.GetDrawFilterMode();
    const int vblank = Subsystems.GetWaitVBlankOnPresent();
    Subsystems.SelectDrawTargetImpl(BackScreen);
    Subsystems.SetDrawFilterMode(1);
    Subsystems.SetWaitVBlankOnPresent(0);
    int32_t sw, sh;
    GetScreenSize(&sw, &sh);
    const int copy = Subsystems.CreateBlankGraphDefault(sw, sh);
    Subsystems.GetDrawScreenGraphImpl(0, 0, sw, sh, copy);
    int32_t iw = sw, ih = sh;
    Subsystems.GetGraphSize(SystemState.InactiveGraph, &iw, &ih);
    if (iw == sw && ih == sh)
        Subsystems.PutGraphImpl(0, 0, SystemState.InactiveGraph, 0);
    else
        Subsystems.PutStretchedGraph(0, 0, sw, sh, SystemState.InactiveGraph, 0);
    Subsystems.PresentByCopy();
    Subsystems.PutGraphImpl(0, 0, copy, 0);
    Subsystems.ReleaseGraph(copy);
    Subsystems.SelectDrawTargetImpl(target);
    Subsystems.SetDrawFilterMode(filter);
    Subsystems.SetWaitVBlankOnPresent(vblank);
    SystemState.AlwaysRunFlag = alwaysRun;
    return 0;
}

// Each freed slot is set to null so that a later clear does not free it again; the loop never goes
// past MaxDroppedFiles.
int ClearDroppedFileNames() {
    for (int32_t i = 0; i < SystemState.DroppedFileCount && i < MaxDroppedFiles; ++i) {
        TrackedFree(SystemState.DroppedFileNames[i]);
        SystemState.DroppedFileNames[i] = nullptr;
    }
    SystemState.DroppedFileCount = 0;
    return 0;
}

int GetEndFlag() {
    return SystemState.EndFlag;
}
plat::HWND GetMainWindow() {
    return SystemState.MainWindow;
}
int IsWindowMode() {
    return SystemState.WindowModeFlag;
}
int IsWindowActive() {
    return SystemState.ActiveFlag;
}
int IsCloseRequested() {
    return SystemState.CloseRequested;
}
int IsMMXUsable() {
    return SystemState.MMXUsable;
}
int GetMouseVisibleFlag() {
    return SystemState.MouseVisibleFlag;
}
int HasWindowRegion() {
    return SystemState.WindowRegion ? 1 : 0;
}
int GetWaitVSyncFlag() {
    return 1;
}

// A zero, negative or NaN rate is stored back as 1.0, so later readers of the field see a usable
// rate.
double GetWindowSizeRate() {
    if (!(SystemState.WindowSizeRate > 0.0)) SystemState.WindowSizeRate = 1.0;
    return SystemState.WindowModeFlag ? SystemState.WindowSizeRate : 1.0;
}

int GetDesktopFormat(int32_t* width, int32_t* height, int32_t* bits) {
    if (width) *width = SystemState.DesktopWidth;
    if (height) *height = SystemState.DesktopHeight;
    if (bits) *bits = SystemState.DesktopBits;
    return 0;
}

int GetToolBarHeight() {
    if (!SystemState.ToolBarExists) return 0;
    plat::RECT r;
    if (!plat::GetWindowRect(SystemState.ToolBarWindow, &r)) return 0;
    return r.bottom - r.top;
}

// The whole client rectangle is moved down by the tool bar height, not shrunk. A null rect does
// nothing.
int GetClientAreaScreenRect(plat::RECT* rect) {
    if (!rect) return 0;
    const int32_t tb = GetToolBarHeight();
    *rect = SystemState.ClientRect;
    rect->top += tb;
    rect->bottom += tb;
    return 0;
}
