// The game program. Until the game itself is here it starts the library,
// pumps its messages until the window is closed, and ends it again.
#include <cstdio>

#include "core/system/message_pump.h"
#include "core/system/startup.h"
#include "core/system_state.h"
#include "platform/user/user.h"

int main() {
  // A window with a caption, so it can be closed from the desktop.
  SystemState.WindowModeFlag = 1;
  if (StartLibrary() != 0) {
    std::fprintf(stderr, "kzgame: the library could not start (see Log.txt)\n");
    return 1;
  }
  // Nothing can close a window that is not shown: end after a few frames.
  const bool headless = plat::GetSdlWindow(SystemState.MainWindow) == nullptr;
  for (int frame = 0; ProcessMessage() == 0; ++frame) {
    if (headless && frame >= 60) break;
    WaitMilliseconds(16);
  }
  EndLibrary();
  return 0;
}
