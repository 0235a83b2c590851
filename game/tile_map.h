#pragma once
// The map of wall and open tiles: building, probing and drawing it.
#include "game/game_records.h"

// 1 when cell (row, column) is a wall. Actors at the border probe one row or
// column past the map; everything outside the map counts as open ground (the
// clamp and the edge turns keep the actors on the screen).
int IsWallCell(const TileMap& map, int row, int column);

// One GetRandomUpTo(level) per cell, row by row, so a cell is a wall with
// probability 1 / (level + 1); the house cell (0, 9) is then made open.
void BuildTileMap(TileMap& map, int level);

// The ground and the walls: one ground picture at levels 15 and 3, one ground
// tile per cell at level 8; wall tiles except at level 3, whose walls are
// invisible.
void DrawTileMap(const TileMap& map, int wallGraph, int groundGraph, int level);
