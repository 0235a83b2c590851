#pragma once
// The beams: a red line from an Enemy's centre to a far end that runs around
// the screen border and now and then reverses its way.
#include "game/game_records.h"

// Start values: the far end at the middle of the bottom border going down, and
// the colour of pure red in the screen's format.
EnemyBeam& InitEnemyBeam(EnemyBeam& beam);

// Moves the far end one speed along the border (twice in a frame that turns a
// corner into the vertical), every stepsPerTurnCheck steps tosses a coin that
// may reverse it, and draws the beam from (fromX, fromY). Gives PutLine's
// result.
int MoveEnemyBeam(EnemyBeam& beam, int fromX, int fromY);
