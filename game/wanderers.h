#pragma once
// The wanderers: Enemies, Prowlers and the Shade. Each step moves the actor
// one speed in its direction, draws a new direction every stepsPerDirection
// steps and whenever the actor is past an edge line, animates and draws it.
#include "game/game_records.h"

// Start values in the house cell, and each element's own picture cells (-1
// where a picture could not be loaded).
Enemy& InitEnemy(Enemy& enemy);
Prowler& InitProwler(Prowler& prowler);
// Start values in the bottom-right corner, and the cells of "Data\shade.png".
void InitShade(Shade& shade);

// Passes through walls; draws its body and, 25 pixels lower, its second cell.
void MoveEnemy(Enemy& enemy);
// Pushed back out of walls after the move.
void MoveProwler(Prowler& prowler, const TileMap& map);
// Passes through walls; drawn over everything else.
void MoveShade(Shade& shade);
