// Desktop facts, the cursor, system settings and the refused library loads.
#include "platform/user/user_internal.h"

namespace plat {

using namespace user_detail;

void SetDesktopFormat(int width, int height, int bits) {
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    s.desktopWidth = width;
    s.desktopHeight = height;
    s.desktopBits = bits;
}

int GetSystemMetrics(int index) {
    int w = 0, h = 0, bits = 0;
    {
        UserState& s = State();
        std::lock_guard<std::mutex> g(s.lock);
        w = s.desktopWidth;
        h = s.desktopHeight;
        bits = s.desktopBits;
    }
    // The simulated display is the desktop the library sees; the real one
    // behind the SDL window (any size, any depth) only frames the picture.
    switch (index) {
    case SM_CXSCREEN:
        return w;
    case SM_CYSCREEN:
        return h;
    case SM_CYCAPTION:
        return 19;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    case SM_CXFIXEDFRAME:
    case SM_CYFIXEDFRAME:
        return 3;
    case SM_CYMENU:
        return 19;
    case SM_CXSIZEFRAME:
    case SM_CYSIZEFRAME:
        return 4;
    case SM_CXEDGE:
    case SM_CYEDGE:
        return 2;
    default:
        return 0;
    }
}

int ShowCursor(BOOL show) {
    UserState& s = State();
    int count;
    {
        std::lock_guard<std::mutex> g(s.lock);
        s.cursorCount += show ? 1 : -1;
        count = s.cursorCount;
    }
    Backend().ShowCursor(count >= 0);
    return count;
}

int GetCursorDisplayCount() {
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    return s.cursorCount;
}

HCURSOR SetCursor(HCURSOR cursor) {
    static HCURSOR current = nullptr;
    HCURSOR old = current;
    current = cursor;
    return old;
}

BOOL GetCursorPos(POINT* point) {
    if (!point) return FALSE;
    POINT p;
    if (Backend().GetCursor(&p)) {
        *point = p;
        return TRUE;
    }
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    *point = s.cursor;
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    SetCursorPosition(x, y);
    return TRUE;
}

void SetCursorPosition(int x, int y) {
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    s.cursor = {x, y};
}

// The screen-saver switch is kept per process; SDL inhibits the real one.
BOOL SystemParametersInfoA(UINT action, UINT param, void* data, UINT) {
    UserState& s = State();
    bool changeSaver = false;
    bool allowed = false;
    {
        std::lock_guard<std::mutex> g(s.lock);
        switch (action) {
        case SPI_GETSCREENSAVEACTIVE:
            if (!data) return FALSE;
            *static_cast<BOOL*>(data) = s.screenSaverActive;
            return TRUE;
        case SPI_SETSCREENSAVEACTIVE:
            s.screenSaverActive = param ? 1 : 0;
            changeSaver = true;
            allowed = param != 0;
            break;
        case SPI_SETSCREENSAVERRUNNING:
            return TRUE;
        case SPI_GETFOREGROUNDLOCKTIMEOUT:
            if (!data) return FALSE;
            *static_cast<DWORD*>(data) = static_cast<DWORD>(s.foregroundLockTimeout);
            return TRUE;
        case SPI_SETFOREGROUNDLOCKTIMEOUT:
            s.foregroundLockTimeout = static_cast<int>(reinterpret_cast<uintptr_t>(data));
            return TRUE;
        default:
            return FALSE;
        }
    }
    if (changeSaver) Backend().SetScreenSaver(allowed);
    return TRUE;
}

void* LoadLibraryA(const char*) {
    return nullptr;
}
void* GetProcAddress(void*, const char*) {
    return nullptr;
}
BOOL FreeLibrary(void*) {
    return FALSE;
}

const char* GetUserBackendName() {
    return Backend().name;
}

}  // namespace plat
