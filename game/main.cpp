// The game program. It runs from its own folder, which holds Data/, Log.txt
// and HiScore.sav.
#include "game/game_main.h"

int main() {
    return WinMain();
}
