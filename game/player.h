#pragma once
// The player's figure: set-up, the arrow-key step and the walk animation.
#include "game/game_records.h"

// Start values at the screen's centre, and the cells of "Data\player.png"
// (-1 where the picture could not be loaded).
void InitPlayer(Player& player);

// One GetAllKeyStates; UP, DOWN, LEFT and RIGHT are handled in that order, each
// on the position the ones before left. A move is allowed when the cell under
// the leading edge's midpoint is open; walls beside the way push the figure
// away, and a blocked figure near a tile corner slides one pixel toward the
// nearer tile border. The position is clamped to the screen last.
void MovePlayer(Player& player, const TileMap& map);

// Advances the 31-frame walk cycle (moving or not) and draws the figure.
// Gives PutGraph's result.
int DrawPlayer(Player& player);
