#pragma once
// The window stand-in: window classes, windows owned by their creating thread,
// one message queue per thread, timers, geometry, cursor, regions, menus, the
// toolbar record, dropped file names and the per-user instance lock.
// A dead handle makes every call fail quietly (0 / FALSE), never crash. The
// stand-in's own controls (back end, desktop, journals) are in user_controls.h.
#include "platform/user/user_types.h"

namespace plat {

// Classes and windows.
ATOM RegisterClassA(const WNDCLASSA* wc);
BOOL UnregisterClassA(const char* className, HINSTANCE instance);
// A top-level window of the class in this process, or (title ignored) a live
// instance lock of that class held by another process of the same user.
HWND FindWindowA(const char* className, const char* windowName);
HWND CreateWindowExA(DWORD exStyle, const char* className, const char* windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, void* param);
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LONG_PTR GetWindowLongPtrA(HWND hwnd, int index);
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value);
HICON LoadIconA(HINSTANCE instance, uintptr_t id);
HCURSOR LoadCursorA(HINSTANCE instance, uintptr_t id);

// Geometry, showing, activation.
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle);
BOOL GetWindowRect(HWND hwnd, RECT* rect);
BOOL GetClientRect(HWND hwnd, RECT* rect);
BOOL ClientToScreen(HWND hwnd, POINT* point);
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL ShowWindow(HWND hwnd, int command);
BOOL UpdateWindow(HWND hwnd);
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL IsIconic(HWND hwnd);
BOOL IsWindowVisible(HWND hwnd);
BOOL BringWindowToTop(HWND hwnd);
BOOL SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();
// The desktop: a handle no created window has, taken by calls that want "the
// whole screen" as their window.
HWND GetDesktopWindow();
HWND SetActiveWindow(HWND hwnd);
HWND SetFocus(HWND hwnd);
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId);
BOOL AttachThreadInput(DWORD attach, DWORD attachTo, BOOL doAttach);
BOOL SetWindowTextA(HWND hwnd, const char* text);
int GetWindowTextA(HWND hwnd, char* text, int size);

// Messages. Queues belong to threads; SendMessage and DispatchMessage call the
// window procedure synchronously on the owner thread.
BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT remove);
BOOL GetMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT DispatchMessageA(const MSG* msg);
// Posts the character message of Backspace, Tab, Enter and Escape key-downs,
// and WM_SYSCHAR 13 for Alt+Enter; printable characters come as character
// messages from the keyboard's text.
BOOL TranslateMessage(const MSG* msg);
int TranslateAcceleratorA(HWND hwnd, HACCEL table, MSG* msg);
BOOL IsDialogMessageA(HWND dialog, MSG* msg);
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// The keyboard: 256 bytes by virtual key, bit 7 down, bit 0 toggled (every
// press flips it). The left and right Shift, Ctrl and Alt keys have virtual
// keys of their own besides the shared ones.
BOOL GetKeyboardState(BYTE* state);

// Cursor, IME, desktop and system settings.
int ShowCursor(BOOL show);
HCURSOR SetCursor(HCURSOR cursor);
BOOL GetCursorPos(POINT* point);
BOOL SetCursorPos(int x, int y);
BOOL WINNLSEnableIME(HWND hwnd, BOOL enable);
int GetSystemMetrics(int index);
BOOL SystemParametersInfoA(UINT action, UINT param, void* data, UINT winIni);

// Painting over windows (the picture itself is shown by platform/present).
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC dc);
int GetDeviceCaps(HDC dc, int index);
HBRUSH CreateSolidBrush(COLORREF color);
HGDIOBJ GetStockObject(int index);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
BOOL DeleteObject(HGDIOBJ object);

// Regions: rectangle lists; a window given a region owns it.
HRGN CreateRectRgn(int left, int top, int right, int bottom);
int CombineRgn(HRGN dst, HRGN src1, HRGN src2, int mode);
int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw);
// The region a window owns, or null.
HRGN GetWindowRegion(HWND hwnd);

// Menus (in memory, never drawn).
HMENU CreateMenu();
HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU menu);
BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idOrSubMenu, const char* text);
BOOL InsertMenuItemA(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOA* info);
int GetMenuItemCount(HMENU menu);
BOOL GetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFOA* info);
BOOL SetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOA* info);
BOOL SetMenu(HWND hwnd, HMENU menu);
HMENU GetMenu(HWND hwnd);
BOOL DrawMenuBar(HWND hwnd);

// Common controls (the toolbar class "ToolbarWindow32" is always registered).
void InitCommonControls();

// Dropped files.
UINT DragQueryFileA(HDROP drop, UINT index, char* buffer, UINT size);
void DragFinish(HDROP drop);
void DragAcceptFiles(HWND hwnd, BOOL accept);

// Dynamic libraries: only the modules a stand-in registered
// (RegisterModuleExport, user_controls.h) load; hooks are not offered.
void* LoadLibraryA(const char* name);
void* GetProcAddress(void* module, const char* name);
BOOL FreeLibrary(void* module);

}  // namespace plat
