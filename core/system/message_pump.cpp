// The message pump: window messages of the game's thread, the inactive wait,
// and the per-call services of sound, input, network and text input.
#include "core/system/message_pump.h"

#include "core/clocks.h"
#include "core/library_lock.h"
#include "core/system/main_window.h"
#include "core/system/subsystems.h"
#include "core/system/window_menu.h"
#include "core/system_state.h"
#include "platform/user/user.h"

namespace {

constexpr int DispatchesPerPass = 5;

bool OnMainThread() {
    return plat::GetCurrentThreadId() == SystemState.MainThreadId;
}

// Dispatched messages of the current call, carried across passes.
int DispatchCount = 0;

// One look at the queue: a screen-saver request first, then a message posted
// to the thread, then one of the main window.
bool TakeNextMessage(plat::MSG* msg) {
    if (plat::PeekMessageA(msg, nullptr, 0, 0, plat::PM_NOREMOVE) && msg->message == plat::WM_SYSCOMMAND &&
        (msg->wParam & 0xFFF0) == plat::SC_SCREENSAVE) {
        return plat::PeekMessageA(msg, nullptr, plat::WM_SYSCOMMAND, plat::WM_SYSCOMMAND, plat::PM_REMOVE) != 0;
    }
    if (plat::PeekMessageA(msg, plat::HWND_THREAD_ONLY(), 0, 0, plat::PM_REMOVE)) return true;
    return plat::PeekMessageA(msg, SystemState.MainWindow, 0, 0, plat::PM_REMOVE) != 0;
}

void Deliver(plat::MSG* msg) {
    if (plat::TranslateAcceleratorA(SystemState.MainWindow, SystemState.AcceleratorTable, msg)) return;
    plat::TranslateMessage(msg);
    plat::DispatchMessageA(msg);
}

void ServeSideWindows() {
    plat::MSG msg;
    if (SystemState.DialogWindow && plat::PeekMessageA(&msg, SystemState.DialogWindow, 0, 0, plat::PM_REMOVE))
        plat::IsDialogMessageA(SystemState.DialogWindow, &msg);
    for (int i = 0; i < SystemState.ExtraWindowCount && i < MaxExtraWindows; ++i) {
        if (SystemState.ExtraWindows[i] &&
            plat::PeekMessageA(&msg, SystemState.ExtraWindows[i], 0, 0, plat::PM_REMOVE)) {
            plat::TranslateMessage(&msg);
            plat::DispatchMessageA(&msg);
        }
    }
}

bool InactiveBlocking() {
    return SystemState.ActiveFlag == 0 && SystemState.AlwaysRunFlag == 0;
}

// Runs passes of at most five dispatches; returns when a pass finds nothing
// (or, inactive, once activation, close or end comes).
void RunPasses() {
    bool dispatched = true;
    while ((InactiveBlocking() && SystemState.CloseRequested == 0) || (dispatched && SystemState.EndFlag == 0)) {
        dispatched = false;
        if (InactiveBlocking()) plat::Sleep(1);
        plat::MSG msg;
        bool found = true;
        while (found) {
            found = TakeNextMessage(&msg);
            if (found) {
                if (SystemState.DialogWindow && plat::IsDialogMessageA(SystemState.DialogWindow, &msg)) {
                    dispatched = true;
                } else {
                    if (msg.message == plat::WM_ACTIVATEAPP && SystemState.WindowModeFlag)
                        SystemState.ActiveFlag = plat::LOWORD(msg.wParam);
                    if (SystemState.EndFlag == 1) return;
                    if (msg.message == plat::WM_QUIT) SystemState.EndFlag = 1;
                    Deliver(&msg);
                    if (++DispatchCount >= DispatchesPerPass) {
                        DispatchCount = 0;
                        found = false;
                    } else {
                        dispatched = true;
                    }
                }
            }
            ServeSideWindows();
        }
        if (SystemState.ActiveFlag == 0) {
            Subsystems.ProcessNetWorkMessage(1);
            Subsystems.ProcessAllDownloads();
            Subsystems.UpdateAllStreamSounds();
            plat::Sleep(1);
        }
        if (SystemState.EndFlag || !OnMainThread()) return;
    }
}

void RunServices() {
    Subsystems.UpdateAllStreamSounds();
    Subsystems.UpdateMusicPlayState();
    Subsystems.UpdateJoypadVibrationTimers();
    Subsystems.ProcessNetWorkMessage(1);
    Subsystems.ProcessAllDownloads();
    ProcessMessageReentryGuard = 1;
    Subsystems.ProcessTextInput();
    ProcessMessageReentryGuard = 0;
}

}  // namespace

int ProcessMessageImpl() {
    if (ProcessMessageReentryGuard == 1) return 0;
    if (!SystemState.NoWindow) {
        if (!SystemState.MainWindow) return SystemState.EndFlag == 1 ? -1 : 0;
        if (!SystemState.UserWindowFlag) {
            if (SystemState.ModeChangeRequest == 1 && SystemState.AllowModeChange == 1 && OnMainThread()) {
                SystemState.ModeChangeRequest = 0;
                ChangeWindowMode(SystemState.WindowModeFlag ? 0 : 1);
                if (SystemState.ModeChangeCallback) SystemState.ModeChangeCallback(SystemState.ModeChangeCallbackData);
            }
            DispatchCount = 0;
            RunPasses();
            if (OnMainThread() && SystemState.MenuAlwaysShown == 0) UpdateAutoMenu();
        }
    }
    RunServices();
    return SystemState.EndFlag == 1 ? -1 : 0;
}

void WaitWhileInactive() {
    if (SystemState.PaintingFlag || SystemState.ActiveFlag || SystemState.UserWindowFlag) return;
    if (SystemState.AlwaysRunFlag) {
        if (SystemState.WindowModeFlag) return;
        if (Subsystems.GetGdiFlipModeRequest()) return;
    }
    while (ProcessMessageImpl() == 0 && SystemState.ActiveFlag == 0) {}
    Subsystems.RestoreAllGraphSurfaces();
}

// The lock is taken for each pass and each clock read, as the public
// ProcessMessage and GetMilliCount take it, so other threads get the library
// between them.
int WaitMillisecondsImpl(int32_t ms) {
    const int32_t start = CallUnderLibraryLock(GetMilliCountImpl, 0);
    for (;;) {
        if (CallUnderLibraryLock(ProcessMessageImpl) != 0) break;
        // Counted across the clock's wrap-around, not as a signed compare of sums.
        if (MilliWaitElapsed(start, CallUnderLibraryLock(GetMilliCountImpl, 0), ms)) break;
        plat::Sleep(1);
    }
    return 0;
}

plat::DWORD ProcessMessageThreadProc(void*) {
    for (;;) {
        if (SystemState.EndFlag == 1) break;
        if (LockLibraryUnlessEnded(&SystemState.EndFlag) != 0) break;
        const int r = ProcessMessageImpl();
        UnlockLibraryNoYield();
        if (r < 0) break;
        plat::Sleep(17);
    }
    SystemState.MessageThreadEnded = 1;
    return 0;
}
