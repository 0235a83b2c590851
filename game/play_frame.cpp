/*
 * Plays one frame in a fixed order: the map and house, then the Prowlers, the player, each Enemy's
 * beam and move, and the Shade, then the Prowler contact test, the alarm, the texts and the score.
 * The alarm test reads pixels after the red beams are drawn, so a beam crossing the player raises
 * it.
 */
#include "game/play_frame.h"

#include "api/kzlib.h"
#include "game/alarm.h"
#include "game/enemy_beam.h"
#include "game/game_over.h"
#include "game/player.h"
#include "game/tile_map.h"
#include "game/wanderers.h"

namespace {

constexpr int CountdownStartFrame = 180;
constexpr int CountdownEndFrame = 280;
constexpr int PenaltyLastFrame = 300;

const char* const CountdownTexts[] = {
    " ★･･･３･･･★", "  ★･･３･･★", "   ★･３･★",  //
    " ★･･･２･･･★", "  ★･･２･･★", "   ★･２･★",  //
    " ★･･･１･･･★", "  ★･･１･･★", "   ★･１･★",  //
    "  ★START!★",
};

int White() {
    return MakeScreenColor(255, 255, 255);
}

}  // namespace

void CountdownStep(GameSession& game) {
    const int n = game.countdownFrame;
    // Set before the end check, so started stays 1 once the countdown is over.
    if (n >= CountdownStartFrame) game.started = 1;
    if (n >= CountdownEndFrame) return;
    const int line = n / 20 < 9 ? n / 20 : 9;
    PutString(230, 250, CountdownTexts[line], White(), 0);
    game.countdownFrame = n + 1;
}

void ScoreStep(GameSession& game) {
    if (game.started == 1) game.score += game.scorePerFrame;
    if (game.penaltyActive == 1) {
        // The penalty cancels the gain frame for frame; penaltyFrames runs from 1 to 301 before
        // the penalty ends.
        game.score -= game.scorePerFrame;
        game.penaltyFrames += 1;
        if (game.penaltyFrames > PenaltyLastFrame) {
            game.penaltyFrames = 0;
            game.penaltyActive = 0;
        }
    }
}

int EnemyCountForScore(int score, int current) {
    if (score < 5000) return 1;
    if (score < 10000) return 2;
    if (score < 30000) return 3;
    if (score < 60000) return 4;
    if (score < 100000) return 5;
    // From 100000 on, the count is left as it was.
    return current;
}

int ProwlerTouchesPlayer(const Prowler& prowler, const Player& player) {
    return prowler.x - 16 < player.x && player.x < prowler.x + 16 && prowler.y - 16 < player.y &&
                   player.y < prowler.y + 16
               ? 1
               : 0;
}

void PauseGame() {
    PutString(210, 30, "    ☆ポーズ☆", White(), 0);
    PutString(210, 60, "(Press SPACE Key)", White(), 0);
    PresentScreen();
    for (;;) {
        // Only these checks run, so nothing is drawn or presented until the pause ends; an ESC
        // that ends the pause and is still held ends the program at the ESC check after
        // PresentScreen.
        if (CheckKeyDown(KeySpace) == 1) break;
        if (ProcessMessage() != 0) break;
        if (CheckKeyDown(KeyEscape) == 1) break;
    }
}

FrameOutcome PlayFrame(GameSession& game) {
    ClearTargetScreen();
    DrawTileMap(game.map, game.wallGraph, game.groundGraph, game.level);
    PutGraph(288, 0, game.houseGraph, 1);
    for (int i = 0; i < game.prowlerCount && i < ActorArraySize; ++i) MoveProwler(game.prowlers[i], game.map);
    MovePlayer(game.player, game.map);
    DrawPlayer(game.player);
    for (int i = 0; i < game.enemyCount && i < ActorArraySize; ++i) {
        // The beam leaves from where the Enemy stood before this frame's move.
        MoveEnemyBeam(game.beams[i], game.enemies[i].x, game.enemies[i].y);
        MoveEnemy(game.enemies[i]);
    }
    MoveShade(game.shade);

    for (int i = 0; i < game.prowlerCount && i < ActorArraySize; ++i) {
        if (ProwlerTouchesPlayer(game.prowlers[i], game.player)) {
            // The stage music is stopped before GameOver starts its own music and screens.
            StopSoundHandle(GameSounds.stageMusic);
            GameOver(game.score);
            return FrameOutcome::GameOver;
        }
    }

    if (game.started == 1) {
        AlarmTest(game);
        if (game.alarmActive == 1) AlarmStep(game);
    }
    SetStandardFontType(1);
    SetStandardFontSize(20);
    if (CheckKeyDown(KeySpace) == 1) game.spacePressed = 1;
    if (game.spacePressed == 0) {
        PutString(230, 250, "Press SPACE Key", White(), 0);
    } else {
        CountdownStep(game);
    }
    // The score is drawn before ScoreStep, so it shows the value from before this frame's change.
    PutFormattedString(0, 0, MakeScreenColor(132, 20, 255), "SCORE:%d", game.score);
    ScoreStep(game);
    game.enemyCount = EnemyCountForScore(game.score, game.enemyCount);
    if (CheckKeyDown(KeyP) == 1) PauseGame();
    PresentScreen();
    if (CheckKeyDown(KeyEscape) == 1) return FrameOutcome::EndProgram;
    return FrameOutcome::Continue;
}
