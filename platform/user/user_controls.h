#pragma once
// Controls of the window stand-in that no Windows program has: the back end
// in use, the desktop the library sees, the cursor and toolbar as set up by
// tests, drop handles, region contents, the fill-colour record, the message
// journal, window counts and the instance-lock directory. Tests, the other
// stand-ins and the presenter use them; the library does not.
#include <string>
#include <vector>

#include "platform/user/user_types.h"

struct SDL_Window;

namespace plat {

// "null" or "sdl": the back end in use (chosen on first use from KZ_BACKEND,
// else SDL2 when a display is reachable).
const char* GetUserBackendName();
// The SDL window behind a top-level window, or null (null back end, dead handle).
SDL_Window* GetSdlWindow(HWND hwnd);
// 1 when windows are shown on a real display (the SDL2 back end), else 0.
BOOL HasRealDisplay();
// 1 when the window is alive and shown on a real display, so a user can see
// and close it; 0 with the null back end or for a dead handle.
BOOL IsWindowOnDisplay(HWND hwnd);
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
// Rectangles CombineRgn has written into regions since the process started.
uint64_t GetRegionRectsCopied();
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
// Offers an export of a named module to LoadLibraryA and GetProcAddress (the
// name compared case-insensitively), as the stand-in of a system library.
void RegisterModuleExport(const char* module, const char* symbol, FARPROC address);

// The keyboard, mouse and text as the back ends and the input script feed
// them. A key is named by its DirectInput key code on a Japanese 106-key
// keyboard; its virtual key and key messages follow from it.
// A key goes down or up (repeat: an auto-repeated press, which changes no
// state): the keys change, the focus window (may be null) gets the key message
// and, when a key changed, the key-change listener runs.
void PressKey(HWND focus, int dikCode, BOOL down, BOOL repeat);
// The virtual key of a key code, 0 when no key has the code.
int VirtualKeyOfKey(int dikCode);
// 0x80 for every key down, by key code.
void GetKeysDown(BYTE state[256]);
// Runs after every change of a key, on the thread that made it (null: none).
void SetKeyChangeListener(void (*listener)());

// The mouse: relative movement, wheel and buttons since the start, as totals.
constexpr int MouseButtonCount = 8;
struct MouseTotals {
    LONG motionX, motionY, wheel;
    BYTE buttons[MouseButtonCount];  // 0x80 down
};
void GetMouseTotals(MouseTotals* out);
// Position in the focus window's client area and the movement made.
void MoveMouse(HWND focus, int x, int y, int dx, int dy);
void PressMouseButton(HWND focus, int button, BOOL down, int x, int y);  // 0 left, 1 right, 2 middle
void TurnMouseWheel(HWND focus, int steps);

// Text typed (UTF-8): handed to the input method's sink, or else one character
// message per byte of the system code page.
void DeliverText(HWND focus, const char* utf8);
// The composition changed (UTF-8; empty: it ended), cursor in characters.
void DeliverTextEditing(HWND focus, const char* utf8, int cursor, const std::vector<std::string>& candidates);
// The input method's side of text events, in the system code page: a changed
// composition (cursor in bytes), and committed text, which it takes (true) as
// its result or leaves (false) to the character messages.
struct TextEventSink {
    void (*Editing)(HWND hwnd, const std::string& composition, int cursorBytes,
                    const std::vector<std::string>& candidates);
    bool (*Commit)(HWND hwnd, const std::string& text);
};
void SetTextEventSink(const TextEventSink* sink);

// Delivers the input script's due events (platform/testing/input_script.h);
// with keysOnly only the key events ahead of the first other one.
void DeliverScriptedInput(int keysOnly);

// A source of posted messages outside the window system (the socket
// stand-in): every PeekMessageA calls each registered poll, on the calling
// thread and before it looks at the queue, so that the poll can post what it
// finds for that thread's windows. Registering a poll twice keeps one.
using MessageSourcePoll = void (*)();
void AddMessageSourcePoll(MessageSourcePoll poll);

// A window of a class whose procedure is the default one: somewhere for window
// messages to be posted (the network's events) when no program window exists.
// Registers the class on first use; null on failure.
HWND CreatePlainWindow(const char* className, int width, int height);

}  // namespace plat
