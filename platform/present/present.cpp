// Capture of every presented picture and the hand-over to the back end that
// shows it.
#include "platform/present/present.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/ddraw/display.h"
#include "platform/present/frame_convert.h"
#include "platform/present/png_writer.h"
#include "platform/present/present_backend.h"
#include "platform/testing/input_script.h"
#include "platform/user/user.h"
#include "platform/user/user_controls.h"

namespace plat {

namespace {

void KeepOnly(HWND, const uint32_t*, int32_t, int32_t) {}

}  // namespace

const PresentBackend NullPresentBackend = {.showsFrames = false, .ShowFrame = KeepOnly};

const PresentBackend& ChoosePresentBackend() {
    return HasRealDisplay() ? SdlPresentBackend : NullPresentBackend;
}

namespace {

struct PresenterState {
    bool started;
    HWND window;
    uint32_t* frame;
    int64_t capacity;
    int32_t width, height;
    uint64_t count;
    int dumpEvery;
    std::string dumpPrefix;
    RowConverter* converter;
    const PresentBackend* backend = &NullPresentBackend;  // chosen at start
};

PresenterState g_state;
std::mutex g_lock;
using Guard = std::lock_guard<std::mutex>;

// The rectangle of the display that is on view now.
RECT VisibleRect() {
    const DisplayState& d = Display();
    RECT whole = {0, 0, d.width, d.height};
    if (d.fullScreen) return whole;
    HWND w = g_state.window != nullptr ? g_state.window : d.focusWindow;
    if (w == nullptr || !IsWindow(w)) return whole;
    RECT r = WindowClientScreenRect(w);
    if (r.left < 0) r.left = 0;
    if (r.top < 0) r.top = 0;
    if (r.right > d.width) r.right = d.width;
    if (r.bottom > d.height) r.bottom = d.height;
    if (r.right <= r.left || r.bottom <= r.top) return whole;
    return r;
}

// Converts the rectangle r of a block into `frame`. false when memory is short.
bool Convert(const PixelStorage* storage, const RECT& r, const PixelLayout& layout) {
    int32_t w = r.right - r.left, h = r.bottom - r.top;
    int64_t need = static_cast<int64_t>(w) * h;
    if (need > g_state.capacity) {
        auto* grown = static_cast<uint32_t*>(realloc(g_state.frame, static_cast<size_t>(need) * sizeof(uint32_t)));
        if (grown == nullptr) return false;
        g_state.frame = grown;
        g_state.capacity = need;
    }
    if (g_state.converter == nullptr) {
        g_state.converter = static_cast<RowConverter*>(calloc(1, sizeof(RowConverter)));
        if (g_state.converter == nullptr) return false;
    }
    PrepareRowConverter(g_state.converter, layout);
    PixelView v = StorageView(storage);
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row =
            v.pixels + static_cast<intptr_t>(r.top + y) * v.pitch + static_cast<intptr_t>(r.left) * v.bytesPerPixel;
        ConvertRowToRgb(*g_state.converter, row, w, g_state.frame + static_cast<size_t>(y) * w);
    }
    g_state.width = w;
    g_state.height = h;
    return true;
}

// Takes the picture now on screen: converted into the window's 32-bit format
// at every present, with or without a window to show it in, so that a
// headless run pays for each frame what a run on a display pays before the
// upload. false when memory is short.
bool Capture() {
    const DisplayState& d = Display();
    if (d.visible == nullptr) return false;
    if (!Convert(d.visible, VisibleRect(), d.format.layout)) return false;
    ++g_state.count;
    return true;
}

void OnPresented() {
    {
        Guard guard(g_lock);
        if (!Capture()) return;
        if (g_state.dumpEvery > 0 && g_state.count % static_cast<uint64_t>(g_state.dumpEvery) == 0) {
            char name[512];
            snprintf(name, sizeof(name), "%s%06llu.png", g_state.dumpPrefix.c_str(),
                     static_cast<unsigned long long>(g_state.count));
            WriteRgbPng(name, g_state.frame, g_state.width, g_state.height);
        }
        if (g_state.backend->showsFrames) {
            const DisplayState& d = Display();
            HWND w = g_state.window != nullptr ? g_state.window : d.focusWindow;
            g_state.backend->ShowFrame(w, g_state.frame, g_state.width, g_state.height);
        }
    }
    // The input script counts its frames in presented pictures.
    testing::NoteFramePresented();
}

}  // namespace

int StartPresenter() {
    Guard guard(g_lock);
    if (g_state.started) return 0;
    g_state.started = true;
    g_state.backend = &ChoosePresentBackend();
    Display();  // the desktop mode is known from the start
    SetPresentHook(OnPresented);
    return 0;
}

void SetPresentWindow(HWND window) {
    Guard guard(g_lock);
    g_state.window = window;
}

uint64_t GetPresentedFrameCount() {
    Guard guard(g_lock);
    return g_state.count;
}

int GetCapturedFrame(uint32_t* out, int64_t maxPixels, int32_t* width, int32_t* height) {
    Guard guard(g_lock);
    const bool ready = g_state.count > 0 && g_state.width > 0;
    if (width != nullptr) *width = g_state.width;
    if (height != nullptr) *height = g_state.height;
    if (!ready || out == nullptr) return -1;
    int64_t n = static_cast<int64_t>(g_state.width) * g_state.height;
    if (n > maxPixels) return -1;
    memcpy(out, g_state.frame, static_cast<size_t>(n) * sizeof(uint32_t));
    return 0;
}

int WriteCapturedFramePng(const char* path) {
    Guard guard(g_lock);
    if (g_state.count == 0 || g_state.width <= 0) return -1;
    return WriteRgbPng(path, g_state.frame, g_state.width, g_state.height);
}

void SetFrameDump(int every, const char* prefix) {
    Guard guard(g_lock);
    g_state.dumpEvery = every > 0 ? every : 0;
    g_state.dumpPrefix = prefix != nullptr ? prefix : "";
}

void PresentNow() {
    if (g_state.started) OnPresented();
}

}  // namespace plat
