#pragma once
// The set-up before every game: everything of the last game unloaded, the
// actors and sounds loaded anew, the title menu, then the chosen level's
// pictures, music and map.
#include "game/game_records.h"

// 0 when the game is ready to play; the title menu's non-zero result when the
// player quit there.
int SetUpGame(GameSession& game);

// The sounds every screen uses, three play buffers each, in the order the
// set-up loads them (the stage music comes with the level).
void LoadGameSounds();

// The level's score rate, pictures and stage music.
struct LevelSettings {
    int level;
    int scorePerFrame;
    const char* wallFile;  // null: the walls are invisible
    const char* groundFile;
    const char* houseFile;
    const char* stageMusicFile;
};
// The settings of level 3, 8 or 15; null for any other value.
const LevelSettings* FindLevelSettings(int level);
