// The main window's procedure: close and destroy, activation, painting,
// display changes, sizing with the screen's aspect, keys and characters into
// the input ring, commands, dropped files and the notification messages.
#include "core/system/window_proc.h"

#include "core/log.h"
#include "core/special_screens.h"
#include "core/strings.h"
#include "core/system/main_window.h"
#include "core/system/subsystems.h"
#include "core/system/window_menu.h"
#include "core/system_state.h"
#include "core/tracked_memory.h"
#include "platform/user/user.h"

namespace {

// Smallest client width or height kept while sizing, so the size rate stays above 0.
constexpr int32_t MinClientSize = 16;

// CloseRequested latches after the first call, so WM_CLOSE is posted at most once however many
// paths ask for a close. Posting queues the close behind the message being handled instead of
// running it inside the current handler.
void RequestClose() {
    if (SystemState.CloseRequested) return;
    SystemState.CloseRequested = 1;
    plat::PostMessageA(SystemState.MainWindow, plat::WM_CLOSE, 0, 0);
}

// Marks the window as destroyed and sets EndFlag. A quit message is posted only when NoQuitMessage
// is zero.
void OnDestroy() {
    WriteLog("ウインドウが破棄されようとしています\n");
    SystemState.WindowDestroyed = 1;
    WriteLog("ソフトを終了する準備が整いました\n");
    if (!SystemState.NoQuitMessage) plat::PostQuitMessage(0);
    SystemState.EndFlag = 1;
}

// The window is destroyed unless NoDestroyOnClose is set, except that phase 1 always destroys it.
// A close arriving in phase 0 moves the shutdown to phase 4, and any other phase is kept.
void OnClose(plat::HWND hwnd) {
    WriteLog("ウインドウを閉じようとしています\n");
    if (!(SystemState.NoDestroyOnClose && SystemState.ShutdownPhase != 1)) plat::DestroyWindow(hwnd);
    if (SystemState.ShutdownPhase == 0) SystemState.ShutdownPhase = 4;
}

// In window mode, maximising turns into a mode-change request, but only when changes are allowed
// and no change or window creation is running. Any other size fits the window to the screen.
// Either way the toolbar gets the same WM_SIZE so it can lay itself out again.
void OnSize(plat::WPARAM wParam, plat::LPARAM lParam) {
    if (wParam == plat::SIZE_MAXIMIZED) {
        if (SystemState.AllowModeChange && !SystemState.ModeChangeInProgress && !SystemState.CreatingWindow &&
            SystemState.WindowModeFlag)
            SystemState.ModeChangeRequest = 1;
    } else {
        FitWindowToScreen();
    }
    if (SystemState.ToolBarExists) plat::SendMessageA(SystemState.ToolBarWindow, plat::WM_SIZE, wParam, lParam);
}

void OnActivate(plat::HWND hwnd, plat::WPARAM wParam) {
    // The low word of wParam is zero only for a deactivation, which is also how WM_ACTIVATEAPP's
    // call with wParam 0 is read.
    SystemState.ActiveFlag = plat::LOWORD(wParam) != 0 ? 1 : 0;
    // While the window is being created, only the flag is kept and no subsystem is touched.
    if (SystemState.CreatingWindow == 1) return;
    const bool fullScreen = SystemState.WindowModeFlag == 0;
    if (SystemState.ActiveFlag) {
        Subsystems.RequestImeResyncIfOpen();
        Subsystems.RestoreAllSurface2D();
        Subsystems.RestoreAllSurface3D();
        if (fullScreen && SystemState.Initialised == 1) {
            // In full screen after start-up, the display is rebuilt only when the high word (the
            // minimised state) is zero. In window mode, or before start-up, movies resume instead.
            if (plat::HIWORD(wParam) == 0) Subsystems.RebuildDisplayAfterLoss();
        } else {
            Subsystems.PlayAllGraphMovies();
        }
        Subsystems.ReacquireInputDevices();
    } else {
        // Full mode needs both the core's flag and the graphics subsystem's own full-screen flag.
        const bool fullMode = fullScreen && Subsystems.GetFullScreenFlag();
        if (fullMode && Subsystems.IsDirectDrawOutput() == 0) {
            Subsystems.ReleaseDirectDrawObject();
            plat::ShowWindow(hwnd, plat::SW_MINIMIZE);
        }
        if (fullMode && Subsystems.HasDirectDrawObject()) {
            // Without a restore callback the lost display cannot be rebuilt, so the program closes
            // unless a user window procedure runs the window.
            if (!Subsystems.HasRestoreCallback() && !SystemState.UserWindowFlag) {
                WriteLog("復元関数が登録されていないため終了します\n");
                RequestClose();
                return;
            }
            // Input is given back on every deactivation, so it never stays
            // exclusive while the window is inactive.
            Subsystems.ReacquireInputDevices();
        } else {
            Subsystems.PauseAllGraphMovies();
            Subsystems.ReacquireInputDevices();
        }
        // The inactive picture is painted at once with a device context taken outside WM_PAINT.
        plat::HDC dc = plat::GetDC(hwnd);
        PaintInactiveWindowGraph(dc);
        plat::ReleaseDC(hwnd, dc);
    }
    // Reached by both activation branches, though not after the close request above returns early.
    Subsystems.ApplyJoypadVibration();
    // The system-key lock's hook library is never loaded here: loading code by
    // name is not offered, and the lock is off in this program.
    if (SystemState.SystemKeyLock == 1 && SystemState.OsVersionCode < OsVersionCodeNT351)
        plat::SystemParametersInfoA(plat::SPI_SETSCREENSAVERRUNNING, static_cast<plat::UINT>(SystemState.ActiveFlag),
                                    nullptr, 0);
}

// Only window mode paints anything. In full screen, Begin/EndPaint just validate the region.
// PaintingFlag is 1 only while one of the three paints below runs.
void OnPaint(plat::HWND hwnd) {
    plat::PAINTSTRUCT ps;
    plat::HDC dc = plat::BeginPaint(hwnd, &ps);
    if (!dc) return;
    if (SystemState.WindowModeFlag) {
        SystemState.PaintingFlag = 1;
        // The inactive picture is shown only when the window is inactive, a picture is set, and
        // the program does not keep running in the background.
        if (!SystemState.ActiveFlag && SystemState.InactivePictureSet && !SystemState.AlwaysRunFlag) {
            PaintInactiveWindowGraph(dc);
        } else if (SystemState.Initialised || SystemState.WindowRegion) {
            if (Subsystems.GetDrawTarget() == BackScreen) {
                // The vertical-blank wait is switched off for the copy so painting does not wait
                // on the display, and is then put back as it was.
                const int wait = Subsystems.GetWaitVBlankOnPresent();
                Subsystems.SetWaitVBlankOnPresent(0);
                Subsystems.PresentByCopy();
                Subsystems.SetWaitVBlankOnPresent(wait);
            }
        } else {
            plat::HBRUSH brush = nullptr;
            // The brush stays null when no background colour is set or creation fails, and black
            // is used then.
            if (SystemState.BackgroundColorSet == 1)
                brush = plat::CreateSolidBrush(
                    plat::RGB(SystemState.BackgroundRed, SystemState.BackgroundGreen, SystemState.BackgroundBlue));
            if (brush) {
                plat::FillRect(dc, &ps.rcPaint, brush);
                plat::DeleteObject(brush);
            } else {
                plat::FillRect(dc, &ps.rcPaint, static_cast<plat::HBRUSH>(plat::GetStockObject(plat::BLACK_BRUSH)));
            }
        }
        SystemState.PaintingFlag = 0;
    }
    plat::EndPaint(hwnd, &ps);
}

// A display change is checked only in window mode outside a mode change, by comparing the new
// desktop with the program's screen. For example, with a 640x480 16-bit screen and a callback, a
// move to 1024x768 at 32 bits is rebuilt. A move to 8 or 24 bits, or to a desktop smaller than
// 640x480, closes the program.
void OnDisplayChange(plat::WPARAM wParam, plat::LPARAM lParam) {
    if (SystemState.WindowModeFlag && !SystemState.ModeChangeInProgress) {
        const int32_t depth = static_cast<int32_t>(wParam);
        const int32_t w = plat::LOWORD(static_cast<uintptr_t>(lParam));
        const int32_t h = plat::HIWORD(static_cast<uintptr_t>(lParam));
        int32_t sw = DefaultScreenWidth, sh = DefaultScreenHeight, sd = 16;
        Subsystems.GetScreenSizeAndDepth(&sw, &sh, &sd);
        // All three values must match for the display to count as unchanged.
        if (depth == sd && w == sw && h == sh) {
            // The display is as it was: nothing to rebuild.
        } else if (Subsystems.HasRestoreCallback() && depth != 24 && (depth == sd || depth != 8) && sw <= w &&
                   sh <= h) {
            Subsystems.ReleaseAllMovieStreams();
            Subsystems.DetectScreenColorFormat();
            Subsystems.RebuildDisplayAfterLoss();
            Subsystems.PlayAllGraphMovies();
        } else {
            WriteLog("復元関数が登録されていないためか画面が２４ビットカラーに変更されたため終了します\n");
            WriteLog("またはスクリーンが小さすぎるためか色ビット数の違いが大きいためか終了します\n");
            RequestClose();
            return;
        }
    }
    // Set on every path except the close.
    SystemState.DisplayChanged = 1;
}

// Only Delete and the four arrow keys become codes in the input ring here. Printable keys arrive
// through WM_CHAR, and a key is dropped when the ring is full.
void OnKeyDown(plat::WPARAM vk) {
    if (Subsystems.IsInputRingFull()) return;
    int32_t code = 0;
    switch (vk) {
    case plat::VK_DELETE:
        code = 0x10;
        break;
    case plat::VK_LEFT:
        code = 0x1D;
        break;
    case plat::VK_RIGHT:
        code = 0x1C;
        break;
    case plat::VK_UP:
        code = 0x1E;
        break;
    case plat::VK_DOWN:
        code = 0x1F;
        break;
    default:
        return;
    }
    Subsystems.PushInputChar(code);
}

// With a toolbar present, every id from ToolBarCommandBase up belongs to it: 0x503 looks up button
// 3, and only a push button (type 0) latches its click. Such ids never reach the menu, even when
// no button matches. Without a toolbar, all ids go to the menu, and only while it is enabled.
void OnCommand(plat::WPARAM wParam) {
    const int32_t id = plat::LOWORD(wParam);
    if (SystemState.ToolBarExists && id >= ToolBarCommandBase) {
        const int index = FindToolBarButton(id - ToolBarCommandBase);
        if (index >= 0 && SystemState.ToolBarButtons[index].type == 0) SystemState.ToolBarButtons[index].clicked = 1;
        return;
    }
    if (SystemState.MenuEnabled) HandleMenuCommand(id);
}

}  // namespace

// The client size is the proposed rectangle minus the frame, clamped to 16. For a 640x480 screen,
// dragging the right edge to an 800-wide client makes the height 800*480/640 = 600, and the rate
// becomes 1.25.
void KeepWindowAspect(plat::WPARAM edge, plat::RECT* proposed, int32_t frameWidth, int32_t frameHeight) {
    int32_t sw, sh;
    GetScreenSize(&sw, &sh);
    // A zero screen size would divide by zero below. A null rectangle or an unknown edge leaves
    // both the rectangle and the rate untouched.
    if (sw <= 0 || sh <= 0 || !proposed) return;
    int32_t w = proposed->right - proposed->left - frameWidth;
    int32_t h = proposed->bottom - proposed->top - frameHeight;
    if (w < MinClientSize) w = MinClientSize;
    if (h < MinClientSize) h = MinClientSize;
    // In a corner drag, the side that grew relatively more leads. A client of 800x500 on 640x480
    // gives 500/480 < 800/640, so width leads and the height becomes 600.
    const bool widthLeads = static_cast<double>(h) / sh < static_cast<double>(w) / sw;
    bool heightFollows;
    switch (edge) {
    case plat::WMSZ_LEFT:
    case plat::WMSZ_RIGHT:
        heightFollows = true;
        break;
    case plat::WMSZ_TOP:
    case plat::WMSZ_BOTTOM:
        heightFollows = false;
        break;
    case plat::WMSZ_TOPLEFT:
    case plat::WMSZ_TOPRIGHT:
    case plat::WMSZ_BOTTOMLEFT:
    case plat::WMSZ_BOTTOMRIGHT:
        heightFollows = widthLeads;
        break;
    default:
        return;
    }
    // 64-bit intermediates: the 32-bit product of a huge drag would overflow.
    if (heightFollows) {
        h = static_cast<int32_t>(static_cast<int64_t>(w) * sh / sw);
        proposed->right = proposed->left + w + frameWidth;  // changes only when raised to the minimum
        proposed->bottom = proposed->top + h + frameHeight;
    } else {
        // A top or bottom drag, or a corner where height leads, derives the width from the height.
        w = static_cast<int32_t>(static_cast<int64_t>(h) * sw / sh);
        proposed->right = proposed->left + w + frameWidth;
        proposed->bottom = proposed->top + h + frameHeight;
    }
    SystemState.WindowSizeRate = static_cast<double>(w) / sw;
}

// Names are appended after those already stored, and DroppedFileCount is not reset here. Once 1000
// names are stored, the rest of the drop is skipped. DragFinish runs on every path, so the drop
// handle is always released.
int StoreDroppedFiles(plat::HDROP drop) {
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    const plat::UINT count = plat::DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0);
    for (plat::UINT i = 0; i < count && SystemState.DroppedFileCount < MaxDroppedFiles; ++i) {
        const plat::UINT length = plat::DragQueryFileA(drop, i, nullptr, 0);
        // Keeps length + 1 a positive 32-bit size. A failed allocation also ends the loop.
        if (length > 0x7FFFFFF0u) break;
        char* name = static_cast<char*>(TrackedAlloc(static_cast<int32_t>(length + 1), __FILE__, __LINE__));
        if (!name) break;
        plat::DragQueryFileA(drop, i, name, length + 1);
        SystemState.DroppedFileNames[SystemState.DroppedFileCount++] = name;
    }
    plat::DragFinish(drop);
    return 0;
}

namespace {

// The message the procedure is handling on this thread, for its default
// result; a message sent while handling another has its own.
struct MessageInHand {
    // Whether the message is handled in user-window mode.
    bool userMode;
    // What the user's window procedure returned for this message, or 0 when it has none.
    plat::LRESULT userResult;
};
// Points at the frame of the MainWindowProc call in progress. A nested call saves this pointer and
// puts it back, so each level sees its own result.
thread_local const MessageInHand* CurrentMessage = nullptr;

// Cases that break end in the default result. Those that return give their own result, and in user
// mode the close, destroy and sizing cases are left to the user's procedure.
plat::LRESULT HandleMessage(plat::HWND hwnd, plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam, bool userMode) {
    auto byDefault = [&]() { return MainWindowDefaultResult(hwnd, msg, wParam, lParam); };

    switch (msg) {
    case plat::WM_CREATE:
        // The region is applied as the window is created, without a redraw.
        if (SystemState.WindowRegion) plat::SetWindowRgn(hwnd, SystemState.WindowRegion, plat::FALSE);
        break;
    case plat::WM_DESTROY:
        if (!userMode) OnDestroy();
        break;
    case plat::WM_MOVE:
        if (SystemState.WindowModeFlag && !SystemState.ModeChangeInProgress) OnWindowMoved(lParam);
        break;
    case plat::WM_SIZE:
        OnSize(wParam, lParam);
        break;
    case plat::WM_ACTIVATE:
        OnActivate(hwnd, wParam);
        break;
    case plat::WM_PAINT:
        OnPaint(hwnd);
        break;
    case plat::WM_CLOSE:
        if (userMode) break;
        OnClose(hwnd);
        // The close is fully handled here, so the default procedure does not destroy the window a
        // second time.
        return 0;
    case plat::WM_ACTIVATEAPP:
        if (wParam == 0) OnActivate(hwnd, 0);
        break;
    case plat::WM_SETCURSOR:
    case plat::WM_MOUSEMOVE:
    case plat::WM_LBUTTONDOWN:
    case plat::WM_LBUTTONUP:
    case plat::WM_RBUTTONDOWN:
    case plat::WM_RBUTTONUP:
    case plat::WM_MBUTTONDOWN:
    case plat::WM_MBUTTONUP:
        if (SystemState.CursorShownFlag == 0) {
            plat::SetCursor(nullptr);
            // The display count is lowered until it is negative, so the cursor is hidden however
            // many times it was shown.
            while (plat::ShowCursor(plat::FALSE) >= 0) {}
        }
        break;
    case plat::WM_DISPLAYCHANGE:
        OnDisplayChange(wParam, lParam);
        break;
    case plat::WM_KEYDOWN:
        OnKeyDown(wParam);
        break;
    case plat::WM_CHAR:
        Subsystems.PushInputChar(static_cast<int32_t>(wParam & 0xFF));
        break;
    case plat::WM_SYSCHAR:
        // A system character 13 (Alt+Enter) becomes a mode-change request when allowed, and it is
        // consumed instead of reaching the default procedure.
        if ((wParam & 0xFF) == 13 && SystemState.AllowModeChange) {
            SystemState.ModeChangeRequest = 1;
            return 0;
        }
        break;
    case plat::WM_IME_STARTCOMPOSITION:
    case plat::WM_IME_ENDCOMPOSITION:
    case plat::WM_IME_COMPOSITION:
    case plat::WM_IME_SETCONTEXT:
    case plat::WM_IME_NOTIFY:
        // IME messages are answered entirely by the input subsystem.
        return Subsystems.HandleImeMessage(hwnd, msg, wParam, lParam);
    case plat::WM_COMMAND:
        OnCommand(wParam);
        break;
    case plat::WM_SYSCOMMAND:
        // The low four bits are masked off as the platform requires. The screen saver request is
        // answered without the default procedure, and so is the close command under the system-key
        // lock.
        if ((wParam & 0xFFF0) == plat::SC_SCREENSAVE) return 1;
        if ((wParam & 0xFFF0) == plat::SC_CLOSE && SystemState.SystemKeyLock == 1) return 0;
        break;
    case plat::WM_MOUSEWHEEL: {
        // The high word is signed, and each message counts one step whatever its size.
        const int16_t delta = static_cast<int16_t>(plat::HIWORD(wParam));
        // A zero delta is no step.
        if (delta > 0)
            ++SystemState.WheelCounter;
        else if (delta < 0)
            --SystemState.WheelCounter;
        break;
    }
    case plat::WM_SIZING:
        // The frame size is the window size minus the client size, which keeps the aspect ratio on
        // the client alone.
        if (SystemState.WindowModeFlag && !userMode) {
            plat::RECT wr, cr;
            if (plat::GetWindowRect(hwnd, &wr) && plat::GetClientRect(hwnd, &cr))
                KeepWindowAspect(wParam, reinterpret_cast<plat::RECT*>(lParam), (wr.right - wr.left) - cr.right,
                                 (wr.bottom - wr.top) - cr.bottom);
        }
        break;
    case plat::WM_MOVING:
        // In full screen, the proposed rectangle is overwritten with the current one, so the
        // window cannot be dragged.
        if (!SystemState.WindowModeFlag && lParam) plat::GetWindowRect(hwnd, reinterpret_cast<plat::RECT*>(lParam));
        break;
    case plat::WM_DROPFILES:
        StoreDroppedFiles(reinterpret_cast<plat::HDROP>(wParam));
        break;
    case plat::MM_MCINOTIFY:
        Subsystems.HandleMciNotify(wParam, lParam);
        break;
    case InputFlagAMessage:
        // Both input-flag messages set their flag only for wParam 1, and clear it for any other
        // value.
        if (wParam == 1)
            Subsystems.SetInputFlagA();
        else
            Subsystems.ClearInputFlagA();
        break;
    case InputFlagBMessage:
        if (wParam == 1)
            Subsystems.SetInputFlagB();
        else
            Subsystems.ClearInputFlagB();
        break;
    case SocketNotifyMessage:
        return Subsystems.HandleNetWorkEvent(wParam, lParam);
    default:
        break;
    }
    // The default result, which in user mode is what the user's procedure already returned.
    return byDefault();
}

}  // namespace

plat::LRESULT MainWindowDefaultResult(plat::HWND hwnd, plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) {
    // In user mode, DefWindowProc is never called again for a message the user's procedure has
    // answered.
    if (CurrentMessage != nullptr && CurrentMessage->userMode) return CurrentMessage->userResult;
    return plat::DefWindowProcA(hwnd, msg, wParam, lParam);
}

// The user's procedure runs first, then the hook, whose result is ignored, and then the core's own
// handling. A user mode with no procedure set gives 0 as the default result.
plat::LRESULT MainWindowProc(plat::HWND hwnd, plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) {
    MessageInHand here = {SystemState.UserWindowFlag != 0, 0};
    if (here.userMode && SystemState.UserWindowProc)
        here.userResult = plat::CallWindowProcA(SystemState.UserWindowProc, hwnd, msg, wParam, lParam);
    if (SystemState.WindowHookCallback) SystemState.WindowHookCallback(hwnd, msg, wParam, lParam);
    const MessageInHand* outer = CurrentMessage;
    CurrentMessage = &here;
    const plat::LRESULT result = HandleMessage(hwnd, msg, wParam, lParam, here.userMode);
    CurrentMessage = outer;
    return result;
}
