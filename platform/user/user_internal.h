#pragma once
// Shared state of the window stand-in (not for callers outside platform/user).
// One mutex guards every table; window procedures are never called with it held.
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/user/user.h"
#include "platform/user/user_controls.h"

namespace plat::user_detail {

struct TimerRec {
    std::thread::id owner;
    HWND hwnd;
    UINT_PTR id;
    UINT elapse;
    TIMERPROC proc;
    DWORD due;
};

struct SentMessage {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result;
    bool done;
};

struct ThreadQueue {
    std::deque<MSG> posted;
    std::deque<SentMessage*> sent;
    std::condition_variable wake;
};

struct WindowRec {
    uintptr_t id;
    std::string className;
    std::string title;
    WNDPROC proc;
    std::thread::id owner;
    DWORD ownerId;
    DWORD style;
    DWORD exStyle;
    RECT rect;  // outer rectangle, desktop coordinates
    HWND parent;
    HMENU menu;
    HRGN region;
    bool visible;
    bool minimized;
    bool needsPaint;
    bool imeEnabled;
    bool isToolbar;
    bool destroying;
    ToolbarRecord toolbar;
    void* native;  // back-end window
};

struct ClassRec {
    WNDCLASSA wc;
    std::string name;
};

struct MenuItem {
    UINT type;
    UINT state;
    UINT id;
    HMENU subMenu;
    std::string text;
};

struct GdiObject {
    int kind;  // 1 region, 2 brush
    // A region's rectangles. Blocks, not one array: a shape grown run by run
    // never moves what it already holds.
    std::deque<RECT> rects;
    COLORREF color;
    bool stock;
};

struct UserState {
    std::mutex lock;
    std::map<uintptr_t, std::unique_ptr<WindowRec>> windows;
    std::map<std::string, ClassRec> classes;  // key: upper-cased name
    std::map<std::thread::id, std::unique_ptr<ThreadQueue>> queues;
    std::vector<TimerRec> timers;
    std::map<uintptr_t, std::vector<MenuItem>> menus;
    std::map<uintptr_t, std::unique_ptr<GdiObject>> objects;
    std::map<uintptr_t, std::vector<std::string>> drops;
    std::condition_variable sentDone;
    std::map<std::string, int> instanceLocks;  // class -> fd
    std::map<std::string, int> instanceLockUsers;
    std::string instanceLockDir;
    uintptr_t nextHandle = 0x1000;
    HWND foreground = nullptr;
    int cursorCount = 0;
    POINT cursor = {0, 0};
    int desktopWidth = 1024;
    int desktopHeight = 768;
    int desktopBits = 32;  // the simulated display's desktop
    int toolbarHeight = 0;
    int screenSaverActive = 1;
    int foregroundLockTimeout = 200000;
    COLORREF lastFill = 0xFFFFFFFFu;
    bool journalOn = false;
    std::vector<JournalEntry> journal;
    uint64_t regionRectsCopied = 0;  // by CombineRgn, since the start
};

UserState& State();
uintptr_t NewHandle(UserState& s);
inline uintptr_t HandleId(const void* h) {
    return reinterpret_cast<uintptr_t>(h);
}
template <class H>
inline H MakeHandle(uintptr_t id) {
    return reinterpret_cast<H>(id);
}
WindowRec* FindWindowRec(UserState& s, HWND hwnd);
ThreadQueue& QueueOf(UserState& s, std::thread::id thread);
std::string UpperName(const char* name);
// Frame sizes of a style (left, top, right, bottom additions).
RECT FrameOf(DWORD style, DWORD exStyle, bool menu);
RECT ClientRectOnDesktop(const WindowRec& w);
// Posts with the lock held.
bool PostLocked(UserState& s, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Dead-window clean-up (lock held): timers, queued messages.
void ForgetWindowLocked(UserState& s, HWND hwnd);
DWORD NowMs();

// Text conversion that drops what the target lacks; text in the system code page.
std::string ConvertKeepingWhatFits(const char* from, const char* to, const std::string& text);
std::string SystemCodePageText(const std::string& utf8);
// A virtual key is down while a key that gives it is down.
bool IsVirtualKeyDown(int vk);
// True while messages posted to the calling thread wait in its queue.
bool ThreadHasPostedMessages();

// Instance lock of a class name (per user): 1 held elsewhere, 0 free.
int InstanceLockHeldElsewhere(const std::string& className);
int AcquireInstanceLock(const std::string& className);
void ReleaseInstanceLock(const std::string& className);

// The toolbar's window procedure.
LRESULT ToolbarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Back ends: a table chosen once.
struct UserBackend {
    const char* name;
    // Windows are shown on a real display; their native object is an SDL_Window.
    bool onDisplay;
    void* (*CreateNative)(HWND hwnd, const char* title, const RECT& client, bool visible, DWORD style);
    void (*DestroyNative)(void* native);
    void (*ShowNative)(void* native, int command);
    void (*MoveNative)(void* native, const RECT& client);
    void (*SetTitle)(void* native, const char* title);
    // Turns pending native events into posted messages (owner thread only).
    void (*PumpEvents)();
    void (*ShowCursor)(bool show);
    bool (*GetCursor)(POINT* point);
    void (*SetTextInput)(bool on);
    void (*SetScreenSaver)(bool allowed);
};
const UserBackend& Backend();
extern const UserBackend NullBackend;
const UserBackend* SdlBackendIfUsable();

}  // namespace plat::user_detail
