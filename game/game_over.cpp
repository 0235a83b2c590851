#include "game/game_over.h"

#include "api/kzlib.h"
#include "game/game_records.h"
#include "game/high_score.h"
#include "game/ranking_screen.h"

namespace {

constexpr int FadeFrames = 128;
constexpr int SavedPauseMilliseconds = 2500;

}  // namespace

void GameOver(int score) {
    const int picture = LoadGraphFile("Data\\endeffect.png", 0);
    // The whole screen, as big as the picture: the fade shows the frame in
    // which the player was caught (a copy that failed leaves the picture).
    GetDrawScreenGraph(0, 0, ScreenWidth, ScreenHeight, picture, 1);
    PlaySoundHandle(GameSounds.downMusic, 1, 1);
    for (int i = 0; i < FadeFrames; ++i) {
        ClearTargetScreen();
        SetBrightnessRGB(255 - 2 * i, 255 - 2 * i, 255 - 2 * i);
        PutGraph(0, 0, picture, 1);
        PresentScreen();
    }
    SetBrightnessRGB(255, 255, 255);
    LoadHiScore();
    const int rank = InsertHiScore(HiScoreTable, score);
    SaveHiScore();
    WaitMilliseconds(SavedPauseMilliseconds);
    ShowHiScore(rank);
}
