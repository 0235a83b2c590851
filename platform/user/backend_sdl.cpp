// The SDL2 back end: real windows, and SDL events turned into the messages the
// window procedure handles. Events are read only on the thread that started
// SDL's video (the game's thread, which owns every window).
#include <SDL.h>

#include <cstring>
#include <string>
#include <thread>

#include "platform/kernel/path_mapping.h"
#include "platform/user/user_internal.h"

namespace plat::user_detail {

namespace {

// Set by SdlBackendIfUsable; SdlPump does nothing on any other thread.
std::thread::id VideoThread;
// File names from SDL_DROPFILE events, collected until SDL_DROPCOMPLETE posts them as one
// WM_DROPFILES. Only SdlPump touches it, on the video thread.
std::vector<std::string> PendingDrops;

// Maps an SDL window id back to the HWND that SdlCreate stored as kz_hwnd. Gives null when no SDL
// window has that id or the window has no such data.
HWND HwndOf(Uint32 windowId) {
    SDL_Window* w = SDL_GetWindowFromID(windowId);
    return w ? static_cast<HWND>(SDL_GetWindowData(w, "kz_hwnd")) : nullptr;
}

// The HWND of the SDL window with keyboard focus, or null when there is none.
HWND FocusWindow() {
    SDL_Window* w = SDL_GetKeyboardFocus();
    return w ? static_cast<HWND>(SDL_GetWindowData(w, "kz_hwnd")) : nullptr;
}

// Keeps the stand-in's rectangle in step with what the window system did.
void SyncRect(HWND hwnd, int x, int y, int w, int h, bool setPos, bool setSize) {
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    WindowRec* rec = FindWindowRec(s, hwnd);
    if (!rec) return;
    // f holds the frame's thickness on each side for this style, exStyle and menu. The client
    // rectangle is rebuilt on the desktop, changed, then grown by f into the window rectangle.
    RECT f = FrameOf(rec->style, rec->exStyle, rec->menu != nullptr);
    RECT c = ClientRectOnDesktop(*rec);
    if (setPos) {
        // A move keeps the size: both edges shift by the same distance as the origin.
        c.right += x - c.left;
        c.bottom += y - c.top;
        c.left = x;
        c.top = y;
    }
    if (setSize) {
        c.right = c.left + w;
        c.bottom = c.top + h;
    }
    // For example, a client area at 100,50 sized 640x480, with a frame of 3 left, 22 top, 3 right
    // and 3 bottom, gives the window rectangle 97,28 to 743,533.
    rec->rect = {c.left - f.left, c.top - f.top, c.right + f.right, c.bottom + f.bottom};
    // Only a size change marks the window for repainting; a move does not.
    if (setSize) rec->needsPaint = true;
}

void SetMinimized(HWND hwnd, bool on) {
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    // Only records the flag: no message is posted for a minimize or a restore.
    if (WindowRec* rec = FindWindowRec(s, hwnd)) rec->minimized = on;
}

// The DirectInput key code of the key at an SDL scan code's place on a
// Japanese 106-key keyboard (0: no such key).
uint8_t KeyCodeOf(SDL_Scancode sc) {
    static constexpr struct {
        SDL_Scancode scancode;
        uint8_t code;
    } map[] = {
        {SDL_SCANCODE_A, 0x1E},
        {SDL_SCANCODE_B, 0x30},
        {SDL_SCANCODE_C, 0x2E},
        {SDL_SCANCODE_D, 0x20},
        {SDL_SCANCODE_E, 0x12},
        {SDL_SCANCODE_F, 0x21},
        {SDL_SCANCODE_G, 0x22},
        {SDL_SCANCODE_H, 0x23},
        {SDL_SCANCODE_I, 0x17},
        {SDL_SCANCODE_J, 0x24},
        {SDL_SCANCODE_K, 0x25},
        {SDL_SCANCODE_L, 0x26},
        {SDL_SCANCODE_M, 0x32},
        {SDL_SCANCODE_N, 0x31},
        {SDL_SCANCODE_O, 0x18},
        {SDL_SCANCODE_P, 0x19},
        {SDL_SCANCODE_Q, 0x10},
        {SDL_SCANCODE_R, 0x13},
        {SDL_SCANCODE_S, 0x1F},
        {SDL_SCANCODE_T, 0x14},
        {SDL_SCANCODE_U, 0x16},
        {SDL_SCANCODE_V, 0x2F},
        {SDL_SCANCODE_W, 0x11},
        {SDL_SCANCODE_X, 0x2D},
        {SDL_SCANCODE_Y, 0x15},
        {SDL_SCANCODE_Z, 0x2C},
        {SDL_SCANCODE_1, 0x02},
        {SDL_SCANCODE_2, 0x03},
        {SDL_SCANCODE_3, 0x04},
        {SDL_SCANCODE_4, 0x05},
        {SDL_SCANCODE_5, 0x06},
        {SDL_SCANCODE_6, 0x07},
        {SDL_SCANCODE_7, 0x08},
        {SDL_SCANCODE_8, 0x09},
        {SDL_SCANCODE_9, 0x0A},
        {SDL_SCANCODE_0, 0x0B},
        {SDL_SCANCODE_RETURN, 0x1C},
        {SDL_SCANCODE_ESCAPE, 0x01},
        {SDL_SCANCODE_BACKSPACE, 0x0E},
        {SDL_SCANCODE_TAB, 0x0F},
        {SDL_SCANCODE_SPACE, 0x39},
        {SDL_SCANCODE_MINUS, 0x0C},
        {SDL_SCANCODE_EQUALS, 0x90},        // ^
        {SDL_SCANCODE_LEFTBRACKET, 0x91},   // @
        {SDL_SCANCODE_RIGHTBRACKET, 0x1A},  // [
        {SDL_SCANCODE_BACKSLASH, 0x1B},     // ]
        {SDL_SCANCODE_NONUSHASH, 0x1B},
        {SDL_SCANCODE_SEMICOLON, 0x27},
        {SDL_SCANCODE_APOSTROPHE, 0x92},  // :
        {SDL_SCANCODE_GRAVE, 0x94},       // half-width/full-width
        {SDL_SCANCODE_COMMA, 0x33},
        {SDL_SCANCODE_PERIOD, 0x34},
        {SDL_SCANCODE_SLASH, 0x35},
        {SDL_SCANCODE_CAPSLOCK, 0x3A},
        {SDL_SCANCODE_F1, 0x3B},
        {SDL_SCANCODE_F2, 0x3C},
        {SDL_SCANCODE_F3, 0x3D},
        {SDL_SCANCODE_F4, 0x3E},
        {SDL_SCANCODE_F5, 0x3F},
        {SDL_SCANCODE_F6, 0x40},
        {SDL_SCANCODE_F7, 0x41},
        {SDL_SCANCODE_F8, 0x42},
        {SDL_SCANCODE_F9, 0x43},
        {SDL_SCANCODE_F10, 0x44},
        {SDL_SCANCODE_F11, 0x57},
        {SDL_SCANCODE_F12, 0x58},
        {SDL_SCANCODE_PRINTSCREEN, 0xB7},
        {SDL_SCANCODE_SCROLLLOCK, 0x46},
        {SDL_SCANCODE_PAUSE, 0xC5},
        {SDL_SCANCODE_INSERT, 0xD2},
        {SDL_SCANCODE_HOME, 0xC7},
        {SDL_SCANCODE_PAGEUP, 0xC9},
        {SDL_SCANCODE_DELETE, 0xD3},
        {SDL_SCANCODE_END, 0xCF},
        {SDL_SCANCODE_PAGEDOWN, 0xD1},
        {SDL_SCANCODE_RIGHT, 0xCD},
        {SDL_SCANCODE_LEFT, 0xCB},
        {SDL_SCANCODE_DOWN, 0xD0},
        {SDL_SCANCODE_UP, 0xC8},
        {SDL_SCANCODE_NUMLOCKCLEAR, 0x45},
        {SDL_SCANCODE_KP_DIVIDE, 0xB5},
        {SDL_SCANCODE_KP_MULTIPLY, 0x37},
        {SDL_SCANCODE_KP_MINUS, 0x4A},
        {SDL_SCANCODE_KP_PLUS, 0x4E},
        {SDL_SCANCODE_KP_ENTER, 0x9C},
        {SDL_SCANCODE_KP_1, 0x4F},
        {SDL_SCANCODE_KP_2, 0x50},
        {SDL_SCANCODE_KP_3, 0x51},
        {SDL_SCANCODE_KP_4, 0x4B},
        {SDL_SCANCODE_KP_5, 0x4C},
        {SDL_SCANCODE_KP_6, 0x4D},
        {SDL_SCANCODE_KP_7, 0x47},
        {SDL_SCANCODE_KP_8, 0x48},
        {SDL_SCANCODE_KP_9, 0x49},
        {SDL_SCANCODE_KP_0, 0x52},
        {SDL_SCANCODE_KP_PERIOD, 0x53},
        {SDL_SCANCODE_NONUSBACKSLASH, 0x2B},
        {SDL_SCANCODE_APPLICATION, 0xDD},
        {SDL_SCANCODE_INTERNATIONAL1, 0x2B},  // backslash and underscore
        {SDL_SCANCODE_INTERNATIONAL2, 0x70},  // kana
        {SDL_SCANCODE_INTERNATIONAL3, 0x7D},  // yen
        {SDL_SCANCODE_INTERNATIONAL4, 0x79},  // convert
        {SDL_SCANCODE_INTERNATIONAL5, 0x7B},  // no convert
        {SDL_SCANCODE_LCTRL, 0x1D},
        {SDL_SCANCODE_LSHIFT, 0x2A},
        {SDL_SCANCODE_LALT, 0x38},
        {SDL_SCANCODE_LGUI, 0xDB},
        {SDL_SCANCODE_RCTRL, 0x9D},
        {SDL_SCANCODE_RSHIFT, 0x36},
        {SDL_SCANCODE_RALT, 0xB8},
        {SDL_SCANCODE_RGUI, 0xDC},
    };
    // Linear search of the table. A scan code missing from it gives 0, which SdlPump treats as no
    // key and drops. Some scan codes share one key code.
    for (const auto& m : map)
        if (m.scancode == sc) return m.code;
    return 0;
}

// The library sees the simulated desktop, so the message carries that one:
// moving the window to a real screen of another depth changes nothing for it.
void PostDisplayChange() {
    // Posts one WM_DISPLAYCHANGE to every window that has a native window. wParam carries the
    // simulated desktop's bit depth, and lParam its width and height. PostLocked is used because
    // the state lock is already held here.
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    for (auto& [id, w] : s.windows)
        if (w->native)
            PostLocked(s, MakeHandle<HWND>(id), WM_DISPLAYCHANGE, static_cast<WPARAM>(s.desktopBits),
                       MAKELPARAM(s.desktopWidth, s.desktopHeight));
}

void HandleWindowEvent(const SDL_WindowEvent& e) {
    HWND hwnd = HwndOf(e.windowID);
    if (!hwnd) return;
    switch (e.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED: {
        SDL_Window* w = SDL_GetWindowFromID(e.windowID);
        // Read before activation, so that WM_ACTIVATE sets its high word when focus arrives at a
        // minimized window.
        const bool minimized = w && (SDL_GetWindowFlags(w) & SDL_WINDOW_MINIMIZED);
        SetForegroundWindow(hwnd);
        // WM_ACTIVATEAPP is posted before WM_ACTIVATE, on focus loss as well.
        PostMessageA(hwnd, WM_ACTIVATEAPP, 1, 0);
        PostMessageA(hwnd, WM_ACTIVATE, WA_ACTIVE | (minimized ? 0x10000u : 0u), 0);
        break;
    }
    case SDL_WINDOWEVENT_FOCUS_LOST:
        PostMessageA(hwnd, WM_ACTIVATEAPP, 0, 0);
        PostMessageA(hwnd, WM_ACTIVATE, WA_INACTIVE, 0);
        break;
    case SDL_WINDOWEVENT_CLOSE:
        PostMessageA(hwnd, WM_CLOSE, 0, 0);
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        // An exposure marks the whole client area for repainting without erasing it.
        InvalidateRect(hwnd, nullptr, FALSE);
        break;
    case SDL_WINDOWEVENT_MOVED:
        // The rectangle is updated before WM_MOVE is posted, so a handler that reads it sees the
        // new place.
        SyncRect(hwnd, e.data1, e.data2, 0, 0, true, false);
        PostMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(e.data1, e.data2));
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        SyncRect(hwnd, 0, 0, e.data1, e.data2, false, true);
        PostMessageA(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(e.data1, e.data2));
        break;
    case SDL_WINDOWEVENT_MAXIMIZED:
        // lParam 0: the maximized notice carries no size.
        PostMessageA(hwnd, WM_SIZE, SIZE_MAXIMIZED, 0);
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        SetMinimized(hwnd, true);
        break;
    case SDL_WINDOWEVENT_RESTORED:
        SetMinimized(hwnd, false);
        break;
#if SDL_VERSION_ATLEAST(2, 0, 18)
    // Compiled only with SDL 2.0.18 or later.
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
        PostDisplayChange();
        break;
#endif
    default:
        break;
    }
}

void HandleMouseButton(const SDL_MouseButtonEvent& e) {
    HWND hwnd = HwndOf(e.windowID);
    if (!hwnd) return;
    // The index is the position in this list: left 0, right 1, middle 2, then the two extra
    // buttons 3 and 4. Any other button is ignored.
    static constexpr Uint8 buttons[] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE, SDL_BUTTON_X1,
                                        SDL_BUTTON_X2};
    for (int i = 0; i < 5; ++i)
        if (e.button == buttons[i]) PressMouseButton(hwnd, i, e.type == SDL_MOUSEBUTTONDOWN, e.x, e.y);
}

void SdlPump() {
    // On any thread but the video thread, the pump returns at once and delivers no scripted input
    // either.
    if (std::this_thread::get_id() != VideoThread) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_WINDOWEVENT:
            HandleWindowEvent(e.window);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            HWND hwnd = HwndOf(e.key.windowID);
            // Keys with no code are dropped; e.key.repeat tells auto-repeat apart from a fresh
            // press.
            if (uint8_t code = KeyCodeOf(e.key.keysym.scancode))
                PressKey(hwnd, code, e.type == SDL_KEYDOWN, e.key.repeat != 0);
            break;
        }
        case SDL_TEXTINPUT: {
            HWND hwnd = HwndOf(e.text.windowID);
            DeliverText(hwnd, e.text.text);
            break;
        }
        case SDL_TEXTEDITING: {
            HWND hwnd = HwndOf(e.edit.windowID);
            // e.edit.start becomes the cursor. SDL gives no candidate list, so an empty one is
            // passed.
            DeliverTextEditing(hwnd, e.edit.text, e.edit.start, {});
            break;
        }
        case SDL_MOUSEMOTION: {
            HWND hwnd = HwndOf(e.motion.windowID);
            // Both the absolute position and the relative motion are passed on.
            MoveMouse(hwnd, e.motion.x, e.motion.y, e.motion.xrel, e.motion.yrel);
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            HandleMouseButton(e.button);
            break;
        case SDL_MOUSEWHEEL:
            // Only the vertical wheel is passed on; horizontal scrolling is ignored.
            TurnMouseWheel(HwndOf(e.wheel.windowID), e.wheel.y);
            break;
        case SDL_DROPFILE:
            if (e.drop.file) {
                std::string path = e.drop.file;
                // The name is copied out before SDL_free releases SDL's copy.
                SDL_free(e.drop.file);
                // The narrow name that opens this very file again (names
                // without a Shift-JIS form are escaped, not changed).
                std::string win(8192, '\0');
                // A path that fails to convert is dropped without notice. c_str() cuts the buffer
                // at its first NUL, so only the converted name is kept.
                if (PosixToWindowsPath(path.c_str(), win.data(), win.size()) == 0) PendingDrops.push_back(win.c_str());
            }
            break;
        case SDL_DROPCOMPLETE: {
            HWND hwnd = HwndOf(e.drop.windowID);
            // A drop with no window id goes to the focus window. With no window, or no names kept,
            // nothing is posted, and the list is emptied either way.
            if (!hwnd) hwnd = FocusWindow();
            if (hwnd && !PendingDrops.empty())
                PostMessageA(hwnd, WM_DROPFILES, reinterpret_cast<WPARAM>(CreateDropHandle(PendingDrops)), 0);
            PendingDrops.clear();
            break;
        }
        case SDL_DISPLAYEVENT:
            // Every display event is reported as a display change of the simulated desktop.
            PostDisplayChange();
            break;
        case SDL_QUIT: {
            // A termination request (signal, session end) asks every window to close.
            UserState& st = State();
            std::lock_guard<std::mutex> g(st.lock);
            for (auto& [id, w] : st.windows)
                if (w->native) PostLocked(st, MakeHandle<HWND>(id), WM_CLOSE, 0, 0);
            break;
        }
        default:
            break;
        }
    }
    // The input script plays along with a real user.
    DeliverScriptedInput(0);
}

void* SdlCreate(HWND hwnd, const char* title, const RECT& client, bool visible, DWORD style) {
    // A style without all the WS_CAPTION bits makes the window borderless, and WS_THICKFRAME makes
    // it resizable.
    Uint32 flags = visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    if ((style & WS_CAPTION) != WS_CAPTION) flags |= SDL_WINDOW_BORDERLESS;
    if (style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
    int w = client.right - client.left, h = client.bottom - client.top;
    // The client rectangle gives the SDL window its place and size, each side raised to at least
    // 1. The title goes from CP932 to UTF-8 through ConvertKeepingWhatFits.
    SDL_Window* win = SDL_CreateWindow(ConvertKeepingWhatFits("CP932", "UTF-8", title ? title : "").c_str(),
                                       client.left, client.top, w > 0 ? w : 1, h > 0 ? h : 1, flags);
    // The HWND is stored on the SDL window so that HwndOf can map events back to it. A failed
    // creation returns null.
    if (win) SDL_SetWindowData(win, "kz_hwnd", hwnd);
    return win;
}

void SdlDestroy(void* native) {
    SDL_DestroyWindow(static_cast<SDL_Window*>(native));
}

void SdlShow(void* native, int command) {
    SDL_Window* w = static_cast<SDL_Window*>(native);
    // SW_HIDE hides the window, SW_MINIMIZE and SW_SHOWMINIMIZED minimize it, and every other
    // command shows it, maximizing ones included.
    if (command == SW_HIDE)
        SDL_HideWindow(w);
    else if (command == SW_MINIMIZE || command == SW_SHOWMINIMIZED)
        SDL_MinimizeWindow(w);
    else
        SDL_ShowWindow(w);
}

void SdlMove(void* native, const RECT& client) {
    SDL_Window* w = static_cast<SDL_Window*>(native);
    SDL_SetWindowPosition(w, client.left, client.top);
    int cw = client.right - client.left, ch = client.bottom - client.top;
    // The same minimum of 1 as at creation, so an empty rectangle still leaves a 1x1 window.
    SDL_SetWindowSize(w, cw > 0 ? cw : 1, ch > 0 ? ch : 1);
}

void SdlTitle(void* native, const char* title) {
    SDL_SetWindowTitle(static_cast<SDL_Window*>(native),
                       ConvertKeepingWhatFits("CP932", "UTF-8", title ? title : "").c_str());
}

void SdlCursor(bool show) {
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

bool SdlGetCursor(POINT* p) {
    int x = 0, y = 0;
    // Desktop coordinates from SDL's global mouse state; this always reports success.
    SDL_GetGlobalMouseState(&x, &y);
    p->x = x;
    p->y = y;
    return true;
}

// Text input stays on whatever the window's IME setting: characters are
// typed with the IME disabled too; the input method's sink decides whether a
// composition reaches the window.
void SdlTextInput(bool) {
    SDL_StartTextInput();
}

void SdlSaver(bool allowed) {
    if (allowed)
        SDL_EnableScreenSaver();
    else
        SDL_DisableScreenSaver();
}

const UserBackend SdlBackend = {
    .name = "sdl",
    .onDisplay = true,
    .CreateNative = SdlCreate,
    .DestroyNative = SdlDestroy,
    .ShowNative = SdlShow,
    .MoveNative = SdlMove,
    .SetTitle = SdlTitle,
    .PumpEvents = SdlPump,
    .ShowCursor = SdlCursor,
    .GetCursor = SdlGetCursor,
    .SetTextInput = SdlTextInput,
    .SetScreenSaver = SdlSaver,
};

}  // namespace

const UserBackend* SdlBackendIfUsable() {
    // Returns null when SDL's video subsystem cannot start, leaving VideoThread unset. On success,
    // the calling thread becomes the video thread and text input is started at once.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
    VideoThread = std::this_thread::get_id();
    SDL_StartTextInput();
    return &SdlBackend;
}

}  // namespace plat::user_detail
