#include "game/ranking_screen.h"

#include "api/kzlib.h"
#include "game/game_records.h"
#include "game/high_score.h"

int ShowHiScore(int rank) {
    LoadHiScore();
    const int ending = LoadGraphFile("Data\\ending.png", 0);
    const int rankPicture = LoadGraphFile("Data\\rank_in.png", 0);
    if (rank > 0) PlaySoundHandle(GameSounds.clearMusic, 1, 1);
    int musicStarted = 0;
    while (ProcessMessage() == 0) {
        // Anything but "playing" lets the ending music start: a clear music
        // that failed to load answers -1 and would otherwise hold it back.
        if (IsSoundHandlePlaying(GameSounds.clearMusic) != 1 && musicStarted == 0) {
            PlaySoundHandle(GameSounds.endingMusic, 3, 1);
            musicStarted = 1;
        }
        ClearTargetScreen();
        PutGraph(0, 0, ending, 0);
        if (rank > 0) {
            PutGraph(250, 20, rankPicture, 1);
            PutFormattedString(390, 160, MakeScreenColor(0, 255, 255), "～第%d位～", rank);
        }
        SetStandardFontSize(20);
        PutString(400, 450, "SPACEKEY:タイトルへ", MakeScreenColor(255, 255, 255), 0);
        SetStandardFontType(1);
        SetStandardFontName("ＭＳ 明朝", -1);
        SetStandardFontSize(20);
        for (int i = 0; i < HiScoreCount; ++i) {
            PutFormattedString(130, 130 + 30 * i, MakeScreenColor(255, 50, 50), "%d位:%d", i + 1,
                               HiScoreTable.score[i]);
        }
        PresentScreen();
        if (CheckKeyDown(KeySpace) == 1) {
            PlaySoundHandle(GameSounds.decideSound, 0, 1);
            break;
        }
    }
    // The clear music may still run when the player leaves early; it must not
    // go on over the title music.
    StopSoundHandle(GameSounds.clearMusic);
    return StopSoundHandle(GameSounds.endingMusic);
}
