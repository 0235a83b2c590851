#pragma once
// The window stand-in: window classes, windows owned by their creating thread,
// one message queue per thread, timers, geometry, cursor, regions, menus, the
// toolbar record, dropped file names and the per-user instance lock.
// A dead handle makes every call fail quietly (0 / FALSE), never crash.
#include <string>
#include <vector>

#include "platform/user/user_types.h"

struct SDL_Window;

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
BOOL TranslateMessage(const MSG* msg);
int TranslateAcceleratorA(HWND hwnd, HACCEL table, MSG* msg);
BOOL IsDialogMessageA(HWND dialog, MSG* msg);
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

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

// Dynamic libraries and hooks are not offered: every call fails.
void* LoadLibraryA(const char* name);
void* GetProcAddress(void* module, const char* name);
BOOL FreeLibrary(void* module);

// ---- Stand-in controls (tests, the presenter, the back ends) ----

// "null" or "sdl": the back end in use (chosen on first use from KZ_BACKEND,
// else SDL2 when a display is reachable).
const char* GetUserBackendName();
// The SDL window behind a top-level window, or null (null back end, dead handle).
SDL_Window* GetSdlWindow(HWND hwnd);
// The desktop the library sees, with either back end (defaults 1024 x 768,
// 32 bits); the simulated display sets it whenever its desktop mode changes.
void SetDesktopFormat(int width, int height, int bits);
void SetCursorPosition(int x, int y);
int GetCursorDisplayCount();
BOOL IsImeEnabled(HWND hwnd);
// Height of every toolbar window (0 by default).
void SetToolbarHeight(int height);
struct ToolbarRecord {
    UINT buttonStructSize;
    int bitmapButtons;
    HINSTANCE bitmapInstance;
    UINT_PTR bitmapId;
    int bitmapWidth;
    int bitmapHeight;
    int deleteCalls;
    int replaceCalls;
};
BOOL GetToolbarRecord(HWND toolbar, ToolbarRecord* out);
// A drop handle over the given names, as the back end makes for a file drop.
HDROP CreateDropHandle(const std::vector<std::string>& names);
// Rectangles of a region, in the order they were added.
BOOL GetRegionRects(HRGN region, std::vector<RECT>* out);
HRGN GetWindowRegion(HWND hwnd);
// Colour of the last FillRect (brush colour), or 0xFFFFFFFF when none since reset.
COLORREF GetLastFillColor();
void ResetLastFillColor();
// Journal of sent and posted messages.
struct JournalEntry {
    int posted;  // 1 posted, 0 sent
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
void SetMessageJournal(int on);
std::vector<JournalEntry> TakeMessageJournal();
// Number of live windows (all threads).
int GetLiveWindowCount();
// Directory of the instance locks (tests point it at a private directory).
void SetInstanceLockDirectory(const char* path);

}  // namespace plat
