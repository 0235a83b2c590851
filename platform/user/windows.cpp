// Window classes, windows and their geometry.
#include <algorithm>
#include <cctype>

#include "platform/kernel/kernel.h"
#include "platform/testing/faults.h"
#include "platform/user/user_internal.h"

namespace plat {
namespace user_detail {

// The object is reached through a pointer that is never deleted, so no destructor runs at exit and
// late callers still find the mutex and tables. Initialisation of the function-local static
// happens once, even under concurrent first calls.
UserState& State() {
    static UserState* state = new UserState();  // lives until the process ends
    return *state;
}

// The caller must hold s.lock. Ids run 0x1000, 0x1004, 0x1008 and so on, are never reused, and
// always have their low two bits clear.
uintptr_t NewHandle(UserState& s) {
    uintptr_t id = s.nextHandle;
    s.nextHandle += 4;
    return id;
}

// The caller holds s.lock. The returned pointer stays valid only while the lock is held and the
// window is still in the table. An unknown or destroyed handle gives null.
WindowRec* FindWindowRec(UserState& s, HWND hwnd) {
    auto it = s.windows.find(HandleId(hwnd));
    return it == s.windows.end() ? nullptr : it->second.get();
}

// A null name gives an empty string. The unsigned char cast keeps toupper defined for bytes above
// 127. Every class-name comparison goes through this function, so class names are
// case-insensitive.
std::string UpperName(const char* name) {
    std::string out = name ? name : "";
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Frame metrics of our choosing: border 1, fixed frame 3, sizing frame 4,
// client edge 2, static edge 1, caption 19, menu bar 19.
RECT FrameOf(DWORD style, DWORD exStyle, bool menu) {
    // Example: WS_CAPTION | WS_THICKFRAME with WS_EX_CLIENTEDGE and a menu gives an edge of 4 + 2
    // = 6, with a top of 6 + 19 + 19 = 44, so the frame is {6, 44, 6, 6}.
    RECT f = {0, 0, 0, 0};
    if (style & WS_CHILD) return f;
    int edge = 0;
    if (style & WS_THICKFRAME)
        edge = 4;
    else if (style & WS_DLGFRAME)
        edge = 3;
    else if (style & WS_BORDER)
        edge = 1;
    if (exStyle & WS_EX_CLIENTEDGE) edge += 2;
    if (exStyle & WS_EX_STATICEDGE) edge += 1;
    f.left = edge;
    f.right = edge;
    f.top = edge;
    f.bottom = edge;
    if ((style & WS_CAPTION) == WS_CAPTION) f.top += 19;
    if (menu) f.top += 19;
    return f;
}

// Clamping turns an outer rect smaller than its frame into an empty client rect rather than an
// inverted one. With a width of 6 and side edges of 4, left is 4 and right would be 2, so right is
// clamped to 4 and the width is 0.
RECT ClientRectOnDesktop(const WindowRec& w) {
    RECT f = FrameOf(w.style, w.exStyle, w.menu != nullptr);
    RECT c = {w.rect.left + f.left, w.rect.top + f.top, w.rect.right - f.right, w.rect.bottom - f.bottom};
    if (c.right < c.left) c.right = c.left;
    if (c.bottom < c.top) c.bottom = c.top;
    return c;
}

}  // namespace user_detail

using namespace user_detail;

namespace {

const char* const ToolbarClassName = "TOOLBARWINDOW32";

bool SameClient(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// After a geometry change: WM_MOVE / WM_SIZE to the window, sent on the owner
// thread, posted from any other.
void NotifyGeometry(HWND hwnd, const RECT& before, const RECT& after, bool owner) {
    // A pure move sends only WM_MOVE and a pure resize sends only WM_SIZE. The caller must already
    // have released s.lock, because SendMessageA runs the window procedure.
    const bool moved = before.left != after.left || before.top != after.top;
    const int w0 = before.right - before.left, h0 = before.bottom - before.top;
    const int w1 = after.right - after.left, h1 = after.bottom - after.top;
    const bool sized = w0 != w1 || h0 != h1;
    if (moved) {
        LPARAM lp = MAKELPARAM(after.left, after.top);
        if (owner)
            SendMessageA(hwnd, WM_MOVE, 0, lp);
        else
            PostMessageA(hwnd, WM_MOVE, 0, lp);
    }
    if (sized) {
        LPARAM lp = MAKELPARAM(w1, h1);
        if (owner)
            SendMessageA(hwnd, WM_SIZE, SIZE_RESTORED, lp);
        else
            PostMessageA(hwnd, WM_SIZE, SIZE_RESTORED, lp);
    }
}

}  // namespace

// This rejects a null or empty name, a missing procedure, the reserved toolbar name, and a name
// already registered in any letter case. Test faults can also force failure.
ATOM RegisterClassA(const WNDCLASSA* wc) {
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc || wc->lpszClassName[0] == '\0') return 0;
    if (testing::ConsumeFault("RegisterClass") || testing::ConsumeFault("RegisterClassA")) return 0;
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    std::string key = UpperName(wc->lpszClassName);
    if (key == ToolbarClassName || s.classes.count(key)) return 0;
    ClassRec rec;
    rec.wc = *wc;
    rec.name = wc->lpszClassName;
    rec.wc.lpszClassName = nullptr;
    rec.wc.lpszMenuName = nullptr;
    s.classes[key] = rec;
    // The atom is derived from the class count, not from the class itself. The first class gets
    // 0xC001 and the second 0xC002. After an unregister the count drops, so a later class can
    // receive a value that was already returned.
    return static_cast<ATOM>(0xC000 + (s.classes.size() & 0x3FFF));
}

// This fails while any window of the class is still in the table, including a window that is in
// the middle of destruction.
BOOL UnregisterClassA(const char* className, HINSTANCE) {
    if (!className) return FALSE;
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    std::string key = UpperName(className);
    auto it = s.classes.find(key);
    if (it == s.classes.end()) return FALSE;
    for (auto& [id, w] : s.windows)
        if (UpperName(w->className.c_str()) == key) return FALSE;
    s.classes.erase(it);
    return TRUE;
}

// Only top-level windows that are not being destroyed are considered, and they are searched in
// ascending handle order. The class matches in any case, while the title must match exactly, and a
// null title matches any window. The handle 0x10 returned for another process lies below the first
// id NewHandle gives (0x1000), so FindWindowRec never finds it.
HWND FindWindowA(const char* className, const char* windowName) {
    if (!className) return nullptr;
    UserState& s = State();
    std::string key = UpperName(className);
    {
        std::lock_guard<std::mutex> g(s.lock);
        for (auto& [id, w] : s.windows) {
            if (w->parent || w->destroying) continue;
            if (UpperName(w->className.c_str()) != key) continue;
            if (windowName && w->title != windowName) continue;
            return MakeHandle<HWND>(id);
        }
    }
    // A window of another process: a handle every call treats as dead.
    if (InstanceLockHeldElsewhere(key)) return MakeHandle<HWND>(0x10);
    return nullptr;
}

HWND CreateWindowExA(DWORD exStyle, const char* className, const char* windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE, void*) {
    if (!className) return nullptr;
    if (testing::ConsumeFault("CreateWindowEx") || testing::ConsumeFault("CreateWindowExA")) return nullptr;
    UserState& s = State();
    std::string key = UpperName(className);
    HWND hwnd = nullptr;
    {
        std::lock_guard<std::mutex> g(s.lock);
        const bool toolbar = key == ToolbarClassName;
        // The reserved toolbar class needs no registration and always gets ToolbarProc as its
        // procedure.
        WNDPROC proc = ToolbarProc;
        if (!toolbar) {
            auto it = s.classes.find(key);
            if (it == s.classes.end()) return nullptr;
            proc = it->second.wc.lpfnWndProc;
        }
        WindowRec* parentRec = nullptr;
        if (parent) {
            parentRec = FindWindowRec(s, parent);
            if (!parentRec) return nullptr;
        }
        // A negative width or height becomes 0 before any rectangle is built.
        if (width < 0) width = 0;
        if (height < 0) height = 0;
        auto rec = std::make_unique<WindowRec>();
        rec->id = NewHandle(s);
        rec->className = className;
        rec->title = windowName ? windowName : "";
        rec->proc = proc;
        rec->owner = std::this_thread::get_id();
        rec->ownerId = GetCurrentThreadId();
        rec->style = style;
        rec->exStyle = exStyle;
        rec->parent = parent;
        rec->menu = (style & WS_CHILD) ? nullptr : menu;
        rec->region = nullptr;
        rec->visible = (style & WS_VISIBLE) != 0;
        rec->minimized = false;
        rec->needsPaint = rec->visible;
        rec->imeEnabled = true;
        rec->isToolbar = toolbar;
        rec->destroying = false;
        rec->toolbar = ToolbarRecord{};
        rec->native = nullptr;
        // A toolbar spans its parent's full client width at s.toolbarHeight and ignores x, y,
        // width and height.
        if (toolbar && parentRec) {
            RECT pc = ClientRectOnDesktop(*parentRec);
            rec->rect = {pc.left, pc.top, pc.right, pc.top + s.toolbarHeight};
        } else if (parentRec) {
            // A child's x and y are relative to the parent's client area but are stored in desktop
            // coordinates. A parent client at (10, 40) with x=5, y=5, width 100 and height 20
            // gives {15, 45, 115, 65}.
            RECT pc = ClientRectOnDesktop(*parentRec);
            rec->rect = {pc.left + x, pc.top + y, pc.left + x + width, pc.top + y + height};
        } else {
            rec->rect = {x, y, x + width, y + height};
        }
        if (!parent) {
            // If the lock cannot be acquired, rec is still local, so the unique_ptr frees it; the
            // handle id it took is not reused.
            if (AcquireInstanceLock(key) != 0) return nullptr;
        }
        hwnd = MakeHandle<HWND>(rec->id);
        WindowRec* raw = rec.get();
        s.windows[rec->id] = std::move(rec);
        // Only top-level windows get a back-end object; children keep a null native pointer.
        if (!parent)
            raw->native =
                Backend().CreateNative(hwnd, raw->title.c_str(), ClientRectOnDesktop(*raw), raw->visible, raw->style);
    }
    // This runs after the lock is released because the window procedure runs here. On -1,
    // DestroyWindow also sends WM_DESTROY before the record is freed.
    if (SendMessageA(hwnd, WM_CREATE, 0, 0) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    return hwnd;
}

// Only the owner thread may destroy a window. The destroying flag makes a repeated or re-entrant
// call return FALSE. The window is marked and its direct children are collected under the lock.
// WM_DESTROY is then sent and the children are destroyed (grandchildren through recursion) without
// the lock. Finally the lock is taken again to free the back-end object, the region, the instance
// lock, timers and queued messages.
BOOL DestroyWindow(HWND hwnd) {
    UserState& s = State();
    std::vector<HWND> children;
    {
        std::lock_guard<std::mutex> g(s.lock);
        WindowRec* w = FindWindowRec(s, hwnd);
        if (!w || w->destroying || w->owner != std::this_thread::get_id()) return FALSE;
        w->destroying = true;
        for (auto& [id, c] : s.windows)
            if (c->parent == hwnd) children.push_back(MakeHandle<HWND>(id));
        if (s.foreground == hwnd) s.foreground = nullptr;
    }
    SendMessageA(hwnd, WM_DESTROY, 0, 0);
    for (HWND c : children) DestroyWindow(c);
    std::lock_guard<std::mutex> g(s.lock);
    auto it = s.windows.find(HandleId(hwnd));
    if (it == s.windows.end()) return TRUE;
    WindowRec* w = it->second.get();
    if (w->native) Backend().DestroyNative(w->native);
    // A window owns its region, so the region object goes with the window.
    if (w->region) s.objects.erase(HandleId(w->region));
    // This pairs with the AcquireInstanceLock call in CreateWindowExA, which is made only for
    // top-level windows.
    if (!w->parent) ReleaseInstanceLock(UpperName(w->className.c_str()));
    ForgetWindowLocked(s, hwnd);
    s.windows.erase(it);
    return TRUE;
}

BOOL IsWindow(HWND hwnd) {
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    return FindWindowRec(s, hwnd) ? TRUE : FALSE;
}

// A null procedure yields 0 without calling anything.
LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    WindowRec* w = FindWindowRec(s, hwnd);
    if (!w) return 0;
    switch (index) {
    case GWL_STYLE:
        // ShowWindow changes only the visible flag, not the stored style, so the bit is added here
        // from that flag.
        return static_cast<LONG_PTR>(w->style | (w->visible ? WS_VISIBLE : 0));
    case GWL_EXSTYLE:
        return static_cast<LONG_PTR>(w->exStyle);
    case GWL_WNDPROC:
        return reinterpret_cast<LONG_PTR>(w->proc);
    default:
        return 0;
    }
}

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    WindowRec* w = FindWindowRec(s, hwnd);
    if (!w) return 0;
    LONG_PTR old = 0;
    switch (index) {
    case GWL_STYLE:
        old = static_cast<LONG_PTR>(w->style);
        w->style = static_cast<DWORD>(value);
        // The client rect is derived from the style on every query, so a frame change takes effect
        // at once, but no WM_MOVE or WM_SIZE is sent.
        if (w->style & WS_VISIBLE) w->visible = true;
        break;
    case GWL_EXSTYLE:
        old = static_cast<LONG_PTR>(w->exStyle);
        w->exStyle = static_cast<DWORD>(value);
        break;
    case GWL_WNDPROC:
        // A null procedure is refused and returns 0, which is the same value a failed call
        // returns.
        if (!value) return 0;
        old = reinterpret_cast<LONG_PTR>(w->proc);
        w->proc = reinterpret_cast<WNDPROC>(value);
        break;
    default:
        return 0;
    }
    return old;
}

// No resource is loaded; the handle is a base plus the low 16 bits of the id, so the same id
// always gives the same handle.
HICON LoadIconA(HINSTANCE, uintptr_t id) {
    return reinterpret_cast<HICON>(0x20000 + (id & 0xFFFF));
}
HCURSOR LoadCursorA(HINSTANCE, uintptr_t id) {
    return reinterpret_cast<HCURSOR>(0x30000 + (id & 0xFFFF));
}

// This is the inverse of ClientRectOnDesktop. WS_CAPTION alone takes the DLGFRAME branch, giving
// an edge of 3 and a top of 22, so {0, 0, 640, 480} becomes {-3, -22, 643, 483}.
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle) {
    if (!rect) return FALSE;
    RECT f = FrameOf(style, exStyle, menu != 0);
    rect->left -= f.left;
    rect->top -= f.top;
    rect->right += f.right;
    rect->bottom += f.bottom;
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    WindowRec* w = FindWindowRec(s, hwnd);
    if (!w || !rect) return FALSE;
    *rect = w->rect;
    return TRUE;
}

// This gives the client size with the origin at 0,0, while GetWindowRect gives the outer rect in
// desktop coordinates.
BOOL GetClientRect(HWND hwnd, RECT* rect) {
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    WindowRec* w = FindWindowRec(s, hwnd);
    if (!w || !rect) return FALSE;
    RECT c = ClientRectOnDesktop(*w);
    *rect = {0, 0, c.right - c.left, c.bottom - c.top};
    return TRUE;
}

// Because rects are stored in desktop coordinates, the same addition is correct for child windows
// too.
BOOL ClientToScreen(HWND hwnd, POINT* point) {
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    WindowRec* w = FindWindowRec(s, hwnd);
    if (!w || !point) return FALSE;
    RECT c = ClientRectOnDesktop(*w);
    point->x += c.left;
    point->y += c.top;
    return TRUE;
}

// The insert-after handle is ignored. A move keeps the current size, and a resize keeps the
// current left and top. Children are not moved with their parent, since their rects are stored
// independently. Notifications are sent only after the lock is released, and only when the client
// rect changed.
BOOL SetWindowPos(HWND hwnd, HWND, int x, int y, int cx, int cy, UINT flags) {
    UserState& s = State();
    RECT before, after;
    bool owner;
    {
        std::lock_guard<std::mutex> g(s.lock);
        WindowRec* w = FindWindowRec(s, hwnd);
        if (!w) return FALSE;
        before = ClientRectOnDesktop(*w);
        RECT r = w->rect;
        if (!(flags & SWP_NOMOVE)) {
            int wdt = r.right - r.left, hgt = r.bottom - r.top;
            r = {x, y, x + wdt, y + hgt};
        }
        if (!(flags & SWP_NOSIZE)) {
            r.right = r.left + std::max(cx, 0);
            r.bottom = r.top + std::max(cy, 0);
        }
        w->rect = r;
        if (flags & SWP_SHOWWINDOW) w->visible = true;
        if (flags & SWP_HIDEWINDOW) w->visible = false;
        if (!(flags & SWP_NOREDRAW) && w->visible) w->needsPaint = true;
        after = ClientRectOnDesktop(*w);
        owner = w->owner == std::this_thread::get_id();
        if (w->native) {
            // The back end is given the client rect, not the outer rect.
            Backend().MoveNative(w->native, after);
            if (flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW))
                Backend().ShowNative(w->native, w->visible ? SW_SHOW : SW_HIDE);
        }
    }
    if (!SameClient(before, after)) NotifyGeometry(hwnd, before, after, owner);
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | (repaint ? 0 : SWP_NOREDRAW));
}

// This returns the previous visibility. Minimizing sets only the minimized flag and leaves the
// window visible. Every other command, SW_SHOWMAXIMIZED included, shows and restores the window
// without resizing it. The back end receives the raw command.
BOOL ShowWindow(HWND hwnd, int command) {
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    WindowRec* w = FindWindowRec(s, hwnd);
    if (!w) return FALSE;
    BOOL was = w->visible ? TRUE : FALSE;
    switch (command) {
    case SW_HIDE:
        w->visible = false;
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
        w->minimized = true;
        break;
    default:
        w->visible = true;
        w->minimized = false;
        w->needsPaint = true;
        break;
    }
    if (w->native) Backend().ShowNative(w->native, command);
    return was;
}

// This function leaves needsPaint unchanged, so calling it again sends WM_PAINT again.
BOOL UpdateWindow(HWND hwnd) {
    UserState& s = State();
    bool paint = false;
    {
        std::lock_guard<std::mutex> g(s.lock);
        WindowRec* w = FindWindowRec(s, hwnd);
        if (!w) return FALSE;
        paint = w->needsPaint && w->visible && w->owner == std::this_thread::get_id();
    }
    if (paint) SendMessageA(hwnd, WM_PAINT, 0, 0);
    return TRUE;
}

// The rectangle and erase arguments are ignored, so the whole window is marked, even when it is
// hidden.
BOOL InvalidateRect(HWND hwnd, const RECT*, BOOL) {
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    WindowRec* w = FindWindowRec(s, hwnd);
    if (!w) return FALSE;
    w->needsPaint = true;
    return TRUE;
}

BOOL IsIconic(HWND hwnd) {
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    WindowRec* w = FindWindowRec(s, hwnd);
    return w && w->minimized ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    WindowRec* w = FindWindowRec(s, hwnd);
    return w && w->visible ? TRUE : FALSE;
}

BOOL BringWindowToTop(HWND hwnd) {
    return IsWindow(hwnd);
}

// SetForegroundWindow, SetActiveWindow and SetFocus all write the single s.foreground field, and
// none of them sends an activation message.
BOOL SetForegroundWindow(HWND hwnd) {
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    if (!FindWindowRec(s, hwnd)) return FALSE;
    s.foreground = hwnd;
    return TRUE;
}

HWND GetForegroundWindow() {
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    return s.foreground;
}

HWND SetActiveWindow(HWND hwnd) {
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    if (!FindWindowRec(s, hwnd)) return nullptr;
    HWND old = s.foreground;
    s.foreground = hwnd;
    return old;
}

HWND SetFocus(HWND hwnd) {
    return SetActiveWindow(hwnd);
}

// The process id is always reported as 1. The thread id is the creator's, recorded in
// CreateWindowExA.
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    WindowRec* w = FindWindowRec(s, hwnd);
    if (!w) return 0;
    if (processId) *processId = 1;
    return w->ownerId;
}

BOOL AttachThreadInput(DWORD, DWORD, BOOL) {
    return TRUE;
}

BOOL SetWindowTextA(HWND hwnd, const char* text) {
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    WindowRec* w = FindWindowRec(s, hwnd);
    if (!w) return FALSE;
    w->title = text ? text : "";
    if (w->native) Backend().SetTitle(w->native, w->title.c_str());
    return TRUE;
}

// The text is truncated to size - 1 characters and always terminated. Title "Hello" with size 4
// gives "Hel" and returns 3.
int GetWindowTextA(HWND hwnd, char* text, int size) {
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    WindowRec* w = FindWindowRec(s, hwnd);
    if (!w || !text || size <= 0) return 0;
    int n = static_cast<int>(std::min<size_t>(w->title.size(), static_cast<size_t>(size - 1)));
    w->title.copy(text, static_cast<size_t>(n));
    text[n] = '\0';
    return n;
}

// The count includes child windows, toolbars and windows that are in the middle of destruction.
int GetLiveWindowCount() {
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    return static_cast<int>(s.windows.size());
}

// This returns the previous setting. The back end's text input is switched as a whole, whichever
// window is passed.
BOOL WINNLSEnableIME(HWND hwnd, BOOL enable) {
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    WindowRec* w = FindWindowRec(s, hwnd);
    if (!w) return FALSE;
    BOOL was = w->imeEnabled ? TRUE : FALSE;
    w->imeEnabled = enable != 0;
    Backend().SetTextInput(enable != 0);
    return was;
}

BOOL IsImeEnabled(HWND hwnd) {
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    WindowRec* w = FindWindowRec(s, hwnd);
    return w && w->imeEnabled ? TRUE : FALSE;
}

HRGN GetWindowRegion(HWND hwnd) {
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    WindowRec* w = FindWindowRec(s, hwnd);
    return w ? w->region : nullptr;
}

// The result is null unless the back end is on a real display, because only then is native an
// SDL_Window. Child windows always give null.
SDL_Window* GetSdlWindow(HWND hwnd) {
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    WindowRec* w = FindWindowRec(s, hwnd);
    if (!w || !Backend().onDisplay) return nullptr;
    return static_cast<SDL_Window*>(w->native);
}

BOOL HasRealDisplay() {
    return Backend().onDisplay ? TRUE : FALSE;
}

BOOL IsWindowOnDisplay(HWND hwnd) {
    return GetSdlWindow(hwnd) != nullptr ? TRUE : FALSE;
}

}  // namespace plat
