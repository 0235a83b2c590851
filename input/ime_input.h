#pragma once
// The input method's messages, its enabling for the main window, and the
// re-synchronisation after the window is activated again.
#include <cstdint>

#include "platform/user/user_types.h"

// The window procedure's result for WM_IME_STARTCOMPOSITION,
// WM_IME_ENDCOMPOSITION, WM_IME_COMPOSITION, WM_IME_SETCONTEXT and WM_IME_NOTIFY.
plat::LRESULT HandleImeMessage(plat::HWND window, plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam);
int EnableImeInput(int32_t enable);
int SetImeOpenState(int32_t open);
int ResetInputCursorBlink();
// On activation: asks for the re-synchronisation when IME input is enabled and open.
int RequestImeResyncIfOpen();
// Runs the steps of a requested re-synchronisation.
int ResyncImeState();
