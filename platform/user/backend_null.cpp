// The null back end (no display) and the choice of back end.
#include <cstdlib>
#include <cstring>

#include "platform/user/user_internal.h"

namespace plat::user_detail {

namespace {

void* NullCreate(HWND, const char*, const RECT&, bool, DWORD) {
    // No native window: every window created through the null back end keeps a null native handle.
    return nullptr;
}
void NullDestroy(void*) {}
void NullShow(void*, int) {}
void NullMove(void*, const RECT&) {}
void NullTitle(void*, const char*) {}
// Without a display the input script is the only user.
void NullPump() {
    DeliverScriptedInput(0);
}
void NullCursor(bool) {}
bool NullGetCursor(POINT*) {
    // Reports no cursor position, so callers get failure instead of a point.
    return false;
}
void NullTextInput(bool) {}
void NullSaver(bool) {}

}  // namespace

const UserBackend NullBackend = {
    .name = "null",
    .onDisplay = false,
    .CreateNative = NullCreate,
    .DestroyNative = NullDestroy,
    .ShowNative = NullShow,
    .MoveNative = NullMove,
    .SetTitle = NullTitle,
    .PumpEvents = NullPump,
    .ShowCursor = NullCursor,
    .GetCursor = NullGetCursor,
    .SetTextInput = NullTextInput,
    .SetScreenSaver = NullSaver,
};

const UserBackend& Backend() {
    // Chosen on the first call and kept for the process. KZ_BACKEND=null forces the null back end.
    // KZ_BACKEND=sdl, or a set DISPLAY, WAYLAND_DISPLAY or SDL_VIDEODRIVER, tries SDL. Null is the
    // result when SDL cannot start or neither case applies. SdlBackendIfUsable records its calling
    // thread, so whichever thread first calls Backend becomes the one that reads SDL events.
    static const UserBackend* chosen = [] {
        const char* want = std::getenv("KZ_BACKEND");
        if (want && std::strcmp(want, "null") == 0) return &NullBackend;
        const bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") || std::getenv("SDL_VIDEODRIVER");
        if ((want && std::strcmp(want, "sdl") == 0) || display) {
            if (const UserBackend* sdl = SdlBackendIfUsable()) return sdl;
        }
        return &NullBackend;
    }();
    return *chosen;
}

}  // namespace plat::user_detail
