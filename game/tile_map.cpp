/*
 * Fills, tests and draws the wall grid, where a cell value of 0 is a wall and any other value is
 * open.
 */
#include "game/tile_map.h"

#include "api/kzlib.h"

int IsWallCell(const TileMap& map, int row, int column) {
    if (row < 0 || row >= MapRows || column < 0 || column >= MapColumns) return 0;
    return map.cells[row][column] == 0 ? 1 : 0;
}

void BuildTileMap(TileMap& map, int level) {
    for (int row = 0; row < MapRows; ++row) {
        for (int column = 0; column < MapColumns; ++column) map.cells[row][column] = GetRandomUpTo(level);
    }
    // This cell is opened after the random fill. Enemies and Prowlers start at (304, 16), which
    // their 32-pixel probes read as row 0, column 9.
    map.cells[0][9] = 1;
}

void DrawTileMap(const TileMap& map, int wallGraph, int groundGraph, int level) {
    if (level == 15 || level == 3) PutGraph(0, 0, groundGraph, 0);
    if (level == 3) return;
    for (int row = 0; row < MapRows; ++row) {
        for (int column = 0; column < MapColumns; ++column) {
            if (level == 8) PutGraph(column * TileSize, row * TileSize, groundGraph, 0);
            if (map.cells[row][column] == 0) PutGraph(column * TileSize, row * TileSize, wallGraph, 1);
        }
    }
}
