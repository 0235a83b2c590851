// The game program. Until the game itself is here it starts the library,
// shows cleared frames until the window is closed, and ends it again.
#include <cstdio>

#include "api/library_registration.h"
#include "core/library_lock.h"
#include "core/system/message_pump.h"
#include "core/system/startup.h"
#include "core/system_state.h"
#include "graphics/draw/draw_front.h"
#include "graphics/model/draw_state.h"
#include "graphics/model/graph_data.h"
#include "graphics/screen/draw_state_setters.h"
#include "graphics/screen/present_frame.h"
#include "platform/user/user_controls.h"

namespace {

// Without a display nothing can close the window: end after a few frames.
constexpr int HeadlessFrameCount = 8;

}  // namespace

int main() {
    RegisterLibrarySubsystems();
    if (StartLibrary() != 0) {
        std::fprintf(stderr, "kzgame: the library could not start (see Log.txt)\n");
        return 1;
    }
    const bool visible = plat::IsWindowOnDisplay(SystemState.MainWindow) != 0;
    // Frames are drawn on the back screen and shown whole by the present.
    LockLibrary();
    SelectDrawTargetImpl(BackScreen);
    UnlockLibrary();
    for (int frame = 0; ProcessMessage() == 0; ++frame) {
        if (!visible && frame >= HeadlessFrameCount) break;
        // The library's routines run under its lock, as its public functions do,
        // so the message thread's passes wait meanwhile.
        LockLibrary();
        ClearTargetScreenImpl();
        PresentFrame();
        UnlockLibrary();
    }
    EndLibrary();
    return 0;
}
