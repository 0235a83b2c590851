#pragma once
// The main window: creation after the double-start check, style slots for
// window mode and full screen, placement, mode switch, cursor and shape.
#include <cstdint>

#include "platform/user/user_types.h"

constexpr int32_t WindowStyleSlots = 7;
struct WindowStyleSlot {
    uint32_t windowStyle, windowExStyle, fullStyle, fullExStyle;
};
extern const WindowStyleSlot WindowStyleTable[WindowStyleSlots];

// Style and ex style of the current slot and mode with the extra bits.
void ComputeWindowStyle(int32_t windowMode, uint32_t* style, uint32_t* exStyle);

int DoubleStartCheck();  // 0, or -1 (EndFlag set) when refused
int CreateMainWindow();  // class and window; -1 (EndFlag set) on failure
int SettleMainWindow();  // flags, cursor, IME, 200 ms pump, fit
int ForceForegroundWindow(plat::HWND window, int32_t topmost);
int ChangeWindowMode(int32_t windowMode);
int StoreWindowModeFlag(int32_t windowMode);
int ApplyWindowStyle();
int SelectWindowStyle(int32_t slot);
int FitWindowToScreen();
int OnWindowMoved(plat::LPARAM position);
int SetMouseCursorVisible(int32_t visible);
int GetMouseClientPos(int32_t* x, int32_t* y);
int SetWindowShapeFromImage(const char* fileName);
plat::HRGN CreateRegionFromImage(int32_t width, int32_t height, const uint8_t* pixels, int32_t pitch,
                                 int32_t bytesPerPixel);
int SetInactiveWindowGraph(const char* fileName, const void* data, int32_t size);
int PaintInactiveWindowGraph(plat::HDC deviceContext);
int ClearDroppedFileNames();

int GetEndFlag();
plat::HWND GetMainWindow();
int IsWindowMode();
int IsWindowActive();
int IsCloseRequested();
int IsMMXUsable();
int GetMouseVisibleFlag();
int HasWindowRegion();
double GetWindowSizeRate();
int GetDesktopFormat(int32_t* width, int32_t* height, int32_t* bits);
int GetClientAreaScreenRect(plat::RECT* rect);
int GetToolBarHeight();
int GetWaitVSyncFlag();
