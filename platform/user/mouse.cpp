// The mouse: its movement, buttons and wheel as totals a device reader takes
// differences of, and the mouse messages of the window under it.
#include <mutex>

#include "platform/testing/testing.h"
#include "platform/user/user_internal.h"

namespace plat {

namespace {

// The mutex guards totals that the input functions below accumulate and GetMouseTotals copies out.
struct MouseState {
    std::mutex mutex;
    MouseTotals totals;
};

void ResetMouse();

MouseState& Mouse() {
    // The state is allocated on first use and never freed. The reset hook is registered exactly
    // once, by the static initializer.
    static MouseState* state = [] {
        testing::RegisterResetHook(ResetMouse);
        return new MouseState{};  // lives until the process ends
    }();
    return *state;
}

void ResetMouse() {
    MouseState& m = Mouse();
    std::lock_guard<std::mutex> hold(m.mutex);
    m.totals = MouseTotals{};
}

}  // namespace

void GetMouseTotals(MouseTotals* out) {
    if (!out) return;
    MouseState& m = Mouse();
    std::lock_guard<std::mutex> hold(m.mutex);
    *out = m.totals;
}

// dx and dy add to the totals, while x and y only go into the message. The mouse lock is released
// before PostMessageA.
void MoveMouse(HWND focus, int x, int y, int dx, int dy) {
    {
        MouseState& m = Mouse();
        std::lock_guard<std::mutex> hold(m.mutex);
        m.totals.motionX += dx;
        m.totals.motionY += dy;
    }
    if (focus) PostMessageA(focus, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
}

void PressMouseButton(HWND focus, int button, BOOL down, int x, int y) {
    if (button < 0 || button >= MouseButtonCount) return;
    {
        MouseState& m = Mouse();
        std::lock_guard<std::mutex> hold(m.mutex);
        // Buttons hold their current state, not a count. Buttons 3 to 7 are recorded but post no
        // message.
        m.totals.buttons[button] = down ? 0x80 : 0;
    }
    static constexpr UINT downMessages[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
    static constexpr UINT upMessages[3] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
    if (focus && button < 3) PostMessageA(focus, down ? downMessages[button] : upMessages[button], 0, MAKELPARAM(x, y));
}

void TurnMouseWheel(HWND focus, int steps) {
    {
        MouseState& m = Mouse();
        std::lock_guard<std::mutex> hold(m.mutex);
        m.totals.wheel += steps * WHEEL_DELTA;
    }
    const int delta = steps * WHEEL_DELTA;
    // The delta is placed in the high word of wParam. For steps -1, the delta is -120, masked to
    // 0xFF88 and shifted into the high word, where it reads back as the signed short -120. Zero
    // steps post nothing.
    if (focus && delta) PostMessageA(focus, WM_MOUSEWHEEL, static_cast<WPARAM>((delta & 0xFFFF) << 16), 0);
}

}  // namespace plat
