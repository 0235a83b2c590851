#pragma once
// One frame of play and the rules it applies: the countdown, the score, the
// number of Enemies, the contact with a Prowler and the pause.
#include "game/game_records.h"

enum class FrameOutcome {
    Continue,    // the next frame follows
    GameOver,    // a Prowler caught the player: the game-over screens ran
    EndProgram,  // ESC: the program ends
};

// Everything after ProcessMessage: draws and moves, tests contact and the
// alarm, draws the texts, scores, pauses on P, presents, and looks at ESC.
FrameOutcome PlayFrame(GameSession& game);

// Once SPACE was seen: three, two, one and START!, each text 20 frames; the
// game starts on the 181st frame.
void CountdownStep(GameSession& game);
// The score grows once the game has started, and stands still while the
// standstill after an alarm runs (301 frames).
void ScoreStep(GameSession& game);
// Enemies for a score: 1 below 5000, 2 below 10000, 3 below 30000, 4 below
// 60000, 5 below 100000; from 100000 on the count stays as it is.
int EnemyCountForScore(int score, int current);
// 1 when the centres are less than 16 pixels apart in x and in y.
int ProwlerTouchesPlayer(const Prowler& prowler, const Player& player);
// Shows the pause texts once and waits for SPACE, ESC or the end of the
// program, drawing nothing meanwhile.
void PauseGame();
