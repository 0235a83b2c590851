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
    int w = 0, h = 0;
    {
        UserState& s = State();
        std::lock_guard<std::mutex> g(s.lock);
        w = s.desktopWidth;
        h = s.desktopHeight;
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

namespace {

// Modules a stand-in offers by name; every other library load is refused.
struct ModuleExport {
    std::string module;  // upper case
    std::string symbol;
    FARPROC address;
};
struct ModuleTable {
    std::mutex lock;
    std::vector<ModuleExport> exports;
};
ModuleTable& Modules() {
    static ModuleTable* table = new ModuleTable;  // stand-ins register from static initialisers
    return *table;
}
// The handle of the desktop: below the first handle ever made (0x1000) and
// apart from the one that stands for another instance's window (0x10).
constexpr uintptr_t DesktopWindowId = 0x20;

}  // namespace

void RegisterModuleExport(const char* module, const char* symbol, FARPROC address) {
    if (!module || !symbol || !address) return;
    ModuleTable& t = Modules();
    std::lock_guard<std::mutex> g(t.lock);
    const std::string name = UpperName(module);
    for (ModuleExport& e : t.exports)
        if (e.module == name && e.symbol == symbol) {
            e.address = address;
            return;
        }
    t.exports.push_back({name, symbol, address});
}

// A module handle is the address of its first export record, which lives as
// long as the program.
void* LoadLibraryA(const char* name) {
    if (!name) return nullptr;
    ModuleTable& t = Modules();
    std::lock_guard<std::mutex> g(t.lock);
    const std::string wanted = UpperName(name);
    for (size_t i = 0; i < t.exports.size(); ++i)
        if (t.exports[i].module == wanted) return reinterpret_cast<void*>(i + 1);
    return nullptr;
}
void* GetProcAddress(void* module, const char* name) {
    if (!module || !name) return nullptr;
    ModuleTable& t = Modules();
    std::lock_guard<std::mutex> g(t.lock);
    const size_t index = reinterpret_cast<uintptr_t>(module) - 1;
    if (index >= t.exports.size()) return nullptr;
    for (const ModuleExport& e : t.exports)
        if (e.module == t.exports[index].module && e.symbol == name) return reinterpret_cast<void*>(e.address);
    return nullptr;
}
BOOL FreeLibrary(void* module) {
    if (!module) return FALSE;
    ModuleTable& t = Modules();
    std::lock_guard<std::mutex> g(t.lock);
    return reinterpret_cast<uintptr_t>(module) - 1 < t.exports.size() ? TRUE : FALSE;
}

HWND GetDesktopWindow() {
    return MakeHandle<HWND>(DesktopWindowId);
}

const char* GetUserBackendName() {
    return Backend().name;
}

}  // namespace plat
