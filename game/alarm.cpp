/*
 * Raises the alarm from the drawn screen and runs it frame by frame: AlarmTest only sets
 * alarmActive, and AlarmStep, called while it is 1, drives the siren, the brightness and the
 * release at the end.
 */
#include "game/alarm.h"

#include "api/kzlib.h"

namespace {

// alarmFrame is tested after its increment, so a run from 0 takes 164 steps and a run from 1 takes
// 163.
constexpr int AlarmEndFrame = 164;

}  // namespace

void AlarmTest(GameSession& game) {
    const int red = MakeScreenColor(255, 0, 0);
    const int x = game.player.x, y = game.player.y;
    const int points[9][2] = {{x, y},         {x + 5, y},     {x - 5, y},     {x, y + 5},    {x, y - 5},
                              {x + 5, y + 5}, {x + 5, y - 5}, {x - 5, y + 5}, {x - 5, y - 5}};
    for (const auto& p : points) {
        if (ReadScreenPixel(p[0], p[1]) == red) game.alarmActive = 1;
    }
}

void AlarmStep(GameSession& game) {
    const int f = game.alarmFrame;
    const bool siren = (f >= 0 && f <= 20) || (f >= 42 && f <= 62);
    if (siren && IsSoundHandlePlaying(GameSounds.alarmSound) == 0) PlaySoundHandle(GameSounds.alarmSound, 1, 1);
    // Green and blue fall from 255 to 155 and rise back, twice.
    if (f >= 0 && f <= 20) {
        // Frame 20 gives 155, and the next range starts there (5*21+50 = 155) and climbs back to
        // 255 at frame 41.
        SetBrightnessRGB(255, 255 - 5 * f, 255 - 5 * f);
    } else if (f <= 41) {
        SetBrightnessRGB(255, 5 * f + 50, 5 * f + 50);
    } else if (f <= 62) {
        SetBrightnessRGB(255, 465 - 5 * f, 465 - 5 * f);
    } else if (f <= 83) {
        SetBrightnessRGB(255, 5 * f - 160, 5 * f - 160);
    }
    game.alarmFrame = f + 1;
    if (game.alarmFrame >= AlarmEndFrame) {
        game.penaltyActive = 1;
        game.penaltyFrames = 0;
        if (game.prowlerCount < MaxProwlers) game.prowlerCount += 1;
        game.alarmActive = 0;
        // Later alarms of the game start one frame in.
        game.alarmFrame = 1;
    }
}
