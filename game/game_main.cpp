/*
 * Runs set-up and play in a loop on the back screen: a game over goes back to set-up, while a quit
 * at the title, a failed set-up, the end of the message loop or ESC stops the program.
 */
#include "game/game_main.h"

#include "api/kzlib.h"
#include "game/game_records.h"
#include "game/game_setup.h"
#include "game/play_frame.h"

int WinMain() {
    if (StartLibrary() != 0) return -1;
    // Every frame is composed on the back screen and shown whole.
    SelectDrawTarget(-2);
    for (;;) {
        if (SetUpGame(CurrentGame) != 0) break;
        FrameOutcome outcome = FrameOutcome::Continue;
        while (outcome == FrameOutcome::Continue) {
            if (ProcessMessage() != 0) {
                outcome = FrameOutcome::EndProgram;
                break;
            }
            outcome = PlayFrame(CurrentGame);
        }
        if (outcome == FrameOutcome::EndProgram) break;
    }
    EndLibrary();
    return 0;
}
