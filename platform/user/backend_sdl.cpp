// The SDL2 back end: real windows, and SDL events turned into the messages the
// window procedure handles. Events are read only on the thread that started
// SDL's video (the game's thread, which owns every window).
#include <SDL.h>
#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "platform/kernel/path_mapping.h"
#include "platform/user/user_internal.h"

namespace plat::user_detail {

namespace {

std::thread::id VideoThread;
std::vector<std::string> PendingDrops;

std::string Convert(const char* from, const char* to, const std::string& text) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return "";
    std::string out(text.size() * 4 + 8, '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* op = out.data();
    size_t outLeft = out.size();
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &op, &outLeft) == static_cast<size_t>(-1)) {
            if (errno == E2BIG) break;
            ++in;  // a character the code page lacks is dropped
            --inLeft;
        }
    }
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

HWND HwndOf(Uint32 windowId) {
    SDL_Window* w = SDL_GetWindowFromID(windowId);
    return w ? static_cast<HWND>(SDL_GetWindowData(w, "kz_hwnd")) : nullptr;
}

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
    RECT f = FrameOf(rec->style, rec->exStyle, rec->menu != nullptr);
    RECT c = ClientRectOnDesktop(*rec);
    if (setPos) {
        c.right += x - c.left;
        c.bottom += y - c.top;
        c.left = x;
        c.top = y;
    }
    if (setSize) {
        c.right = c.left + w;
        c.bottom = c.top + h;
    }
    rec->rect = {c.left - f.left, c.top - f.top, c.right + f.right, c.bottom + f.bottom};
    if (setSize) rec->needsPaint = true;
}

void SetMinimized(HWND hwnd, bool on) {
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    if (WindowRec* rec = FindWindowRec(s, hwnd)) rec->minimized = on;
}

WPARAM VirtualKey(SDL_Keycode k) {
    if (k >= SDLK_a && k <= SDLK_z) return static_cast<WPARAM>('A' + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9) return static_cast<WPARAM>('0' + (k - SDLK_0));
    if (k >= SDLK_F1 && k <= SDLK_F12) return static_cast<WPARAM>(0x70 + (k - SDLK_F1));
    switch (k) {
    case SDLK_RETURN:
        return VK_RETURN;
    case SDLK_ESCAPE:
        return VK_ESCAPE;
    case SDLK_BACKSPACE:
        return 0x08;
    case SDLK_TAB:
        return 0x09;
    case SDLK_SPACE:
        return 0x20;
    case SDLK_LEFT:
        return VK_LEFT;
    case SDLK_UP:
        return VK_UP;
    case SDLK_RIGHT:
        return VK_RIGHT;
    case SDLK_DOWN:
        return VK_DOWN;
    case SDLK_DELETE:
        return VK_DELETE;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return 0x11;
    default:
        return 0;
    }
}

// The library sees the simulated desktop, so the message carries that one:
// moving the window to a real screen of another depth changes nothing for it.
void PostDisplayChange() {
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
        const bool minimized = w && (SDL_GetWindowFlags(w) & SDL_WINDOW_MINIMIZED);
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
        InvalidateRect(hwnd, nullptr, FALSE);
        break;
    case SDL_WINDOWEVENT_MOVED:
        SyncRect(hwnd, e.data1, e.data2, 0, 0, true, false);
        PostMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(e.data1, e.data2));
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        SyncRect(hwnd, 0, 0, e.data1, e.data2, false, true);
        PostMessageA(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(e.data1, e.data2));
        break;
    case SDL_WINDOWEVENT_MAXIMIZED:
        PostMessageA(hwnd, WM_SIZE, SIZE_MAXIMIZED, 0);
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        SetMinimized(hwnd, true);
        break;
    case SDL_WINDOWEVENT_RESTORED:
        SetMinimized(hwnd, false);
        break;
#if SDL_VERSION_ATLEAST(2, 0, 18)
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
    const bool down = e.type == SDL_MOUSEBUTTONDOWN;
    UINT msg = 0;
    if (e.button == SDL_BUTTON_LEFT) msg = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    if (e.button == SDL_BUTTON_RIGHT) msg = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    if (e.button == SDL_BUTTON_MIDDLE) msg = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
    if (msg) PostMessageA(hwnd, msg, 0, MAKELPARAM(e.x, e.y));
}

void SdlPump() {
    if (std::this_thread::get_id() != VideoThread) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_WINDOWEVENT:
            HandleWindowEvent(e.window);
            break;
        case SDL_KEYDOWN: {
            HWND hwnd = HwndOf(e.key.windowID);
            if (!hwnd) break;
            if (e.key.keysym.sym == SDLK_RETURN && (e.key.keysym.mod & KMOD_ALT)) {
                PostMessageA(hwnd, WM_SYSCHAR, 13, 0);
                break;
            }
            if (WPARAM vk = VirtualKey(e.key.keysym.sym)) PostMessageA(hwnd, WM_KEYDOWN, vk, 0);
            break;
        }
        case SDL_TEXTINPUT: {
            HWND hwnd = HwndOf(e.text.windowID);
            if (!hwnd) break;
            // One code-page byte per character message, as the window procedure expects.
            for (unsigned char c : Convert("UTF-8", "CP932", e.text.text)) PostMessageA(hwnd, WM_CHAR, c, 0);
            break;
        }
        case SDL_MOUSEMOTION: {
            HWND hwnd = HwndOf(e.motion.windowID);
            if (hwnd) PostMessageA(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(e.motion.x, e.motion.y));
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            HandleMouseButton(e.button);
            break;
        case SDL_MOUSEWHEEL: {
            HWND hwnd = HwndOf(e.wheel.windowID);
            int delta = e.wheel.y * WHEEL_DELTA;
            if (hwnd && delta) PostMessageA(hwnd, WM_MOUSEWHEEL, static_cast<WPARAM>((delta & 0xFFFF) << 16), 0);
            break;
        }
        case SDL_DROPFILE:
            if (e.drop.file) {
                std::string path = e.drop.file;
                SDL_free(e.drop.file);
                // The narrow name that opens this very file again (names
                // without a Shift-JIS form are escaped, not changed).
                std::string win(8192, '\0');
                if (PosixToWindowsPath(path.c_str(), win.data(), win.size()) == 0) PendingDrops.push_back(win.c_str());
            }
            break;
        case SDL_DROPCOMPLETE: {
            HWND hwnd = HwndOf(e.drop.windowID);
            if (!hwnd) hwnd = FocusWindow();
            if (hwnd && !PendingDrops.empty())
                PostMessageA(hwnd, WM_DROPFILES, reinterpret_cast<WPARAM>(CreateDropHandle(PendingDrops)), 0);
            PendingDrops.clear();
            break;
        }
        case SDL_DISPLAYEVENT:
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
}

void* SdlCreate(HWND hwnd, const char* title, const RECT& client, bool visible, DWORD style) {
    Uint32 flags = visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    if ((style & WS_CAPTION) != WS_CAPTION) flags |= SDL_WINDOW_BORDERLESS;
    if (style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
    int w = client.right - client.left, h = client.bottom - client.top;
    SDL_Window* win = SDL_CreateWindow(Convert("CP932", "UTF-8", title ? title : "").c_str(), client.left, client.top,
                                       w > 0 ? w : 1, h > 0 ? h : 1, flags);
    if (win) SDL_SetWindowData(win, "kz_hwnd", hwnd);
    return win;
}

void SdlDestroy(void* native) {
    SDL_DestroyWindow(static_cast<SDL_Window*>(native));
}

void SdlShow(void* native, int command) {
    SDL_Window* w = static_cast<SDL_Window*>(native);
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
    SDL_SetWindowSize(w, cw > 0 ? cw : 1, ch > 0 ? ch : 1);
}

void SdlTitle(void* native, const char* title) {
    SDL_SetWindowTitle(static_cast<SDL_Window*>(native), Convert("CP932", "UTF-8", title ? title : "").c_str());
}

void SdlCursor(bool show) {
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

bool SdlGetCursor(POINT* p) {
    int x = 0, y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    p->x = x;
    p->y = y;
    return true;
}

void SdlTextInput(bool on) {
    if (on)
        SDL_StartTextInput();
    else
        SDL_StopTextInput();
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
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
    VideoThread = std::this_thread::get_id();
    SDL_StopTextInput();
    return &SdlBackend;
}

}  // namespace plat::user_detail
