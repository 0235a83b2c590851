#pragma once
// The main window's procedure and its pieces that tests reach directly.
#include <cstdint>

#include "platform/user/user_types.h"

plat::LRESULT MainWindowProc(plat::HWND hwnd, plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam);
// The result of a message the procedure leaves to the default: the user's
// window procedure's in user-window mode, else the default window procedure's.
plat::LRESULT MainWindowDefaultResult(plat::HWND hwnd, plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam);
// WM_SIZING: keeps the client at the screen's aspect for the dragged edge and
// sets the window size rate.
void KeepWindowAspect(plat::WPARAM edge, plat::RECT* proposed, int32_t frameWidth, int32_t frameHeight);
// WM_DROPFILES: stores up to 1000 names as tracked copies, then releases the drop.
int StoreDroppedFiles(plat::HDROP drop);
