// Delivery of the input script's events to the focus window, as the back
// ends deliver a user's.
#include "platform/kernel/kernel.h"
#include "platform/testing/testing.h"
#include "platform/user/user_internal.h"

using plat::user_detail::ThreadHasPostedMessages;

namespace plat {

namespace {

// Where the script last put the mouse: its movements are the differences.
POINT LastMousePosition = {0, 0};

void ForgetMousePosition() {
    LastMousePosition = {0, 0};
}

}  // namespace

void DeliverScriptedInput(int keysOnly) {
    using testing::ScriptedInputKind;
    static const bool hooked = (testing::RegisterResetHook(ForgetMousePosition), true);
    (void)hooked;
    testing::ScriptedInputEvent e;
    while (testing::PeekDueScriptedInput(&e)) {
        HWND focus = GetForegroundWindow();
        if (keysOnly) {
            // A keyboard read sees the keys pressed up to the next other event.
            if (e.kind != ScriptedInputKind::Key) return;
        } else {
            // The pump delivers on the thread that owns the window, one event
            // after the other: the next waits until the messages of the last
            // were taken, so characters and input-method results keep their order.
            if (focus && GetWindowThreadProcessId(focus, nullptr) != GetCurrentThreadId()) return;
            if (ThreadHasPostedMessages()) return;
        }
        // Taken before it is delivered: a window procedure that pumps
        // messages meanwhile goes on with the next event.
        testing::DropScriptedInput();
        switch (e.kind) {
        case ScriptedInputKind::Key:
            PressKey(focus, e.code, e.value != 0 ? TRUE : FALSE, FALSE);
            break;
        case ScriptedInputKind::Text:
            DeliverText(focus, e.text.c_str());
            break;
        case ScriptedInputKind::TextEditing:
            DeliverTextEditing(focus, e.text.c_str(), e.value, e.candidates);
            break;
        case ScriptedInputKind::MouseMove:
            MoveMouse(focus, e.code, e.value, e.code - LastMousePosition.x, e.value - LastMousePosition.y);
            LastMousePosition = {e.code, e.value};
            break;
        case ScriptedInputKind::MouseButton:
            PressMouseButton(focus, e.code, e.value != 0 ? TRUE : FALSE, LastMousePosition.x, LastMousePosition.y);
            break;
        case ScriptedInputKind::MouseWheel:
            TurnMouseWheel(focus, e.value);
            break;
        }
    }
}

}  // namespace plat
