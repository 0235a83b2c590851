#pragma once
// The alarm: a pure red pixel at the player's figure raises it; it runs 164
// frames the first time in a game and 163 later, pulses the drawing red twice
// with its siren, then lets one more Prowler out and makes the score stand
// still for a while.
#include "game/game_records.h"

// The Prowler array's size bounds the releases: an alarm with every Prowler
// out still stops the score but lets no one out.
constexpr int MaxProwlers = ActorArraySize;

// Reads nine points around the player's centre; any pure red one raises the
// alarm (a running alarm goes on unchanged).
void AlarmTest(GameSession& game);
// One frame of a running alarm: siren, brightness, and the end.
void AlarmStep(GameSession& game);
