// The game program. Until the game itself is here it starts the library,
// shows cleared frames until the window is closed, and ends it again.
#include <cstdio>

#include "api/kzlib.h"
#include "core/system_state.h"
#include "platform/user/user_controls.h"

namespace {

// Without a display nothing can close the window: end after a few frames.
constexpr int HeadlessFrameCount = 8;
constexpr int BackScreen = -2;

}  // namespace

int main() {
    if (StartLibrary() != 0) {
        std::fprintf(stderr, "kzgame: the library could not start (see Log.txt)\n");
        return 1;
    }
    // The one look past the public functions: whether anyone can close the window.
    const bool visible = plat::IsWindowOnDisplay(SystemState.MainWindow) != 0;
    // Frames are drawn on the back screen and shown whole by the present.
    SelectDrawTarget(BackScreen);
    for (int frame = 0; ProcessMessage() == 0; ++frame) {
        if (!visible && frame >= HeadlessFrameCount) break;
        ClearTargetScreen();
        PresentScreen();
    }
    EndLibrary();
    return 0;
}
