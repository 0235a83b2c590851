/*
 * Moves the player against the map: each arrow key tests the tile its leading edge would enter,
 * steps on open ground, and when blocked slides one pixel toward the nearer tile border. After all
 * keys the centre is clamped to the screen, and DrawPlayer cycles the cells of the side the player
 * faces.
 */
#include "game/player.h"

#include "api/kzlib.h"
#include "game/tile_map.h"

void InitPlayer(Player& player) {
    player.boundW = ScreenWidth;
    player.boundH = ScreenHeight;
    player.size = 32;
    player.half = player.size / 2;
    player.speed = 3;
    player.x = 320;
    player.y = 240;
    player.facing = 0;
    for (int32_t& cell : player.graph) cell = -1;
    LoadDivGraphFile("Data\\player.png", 6, 3, 2, 32, 32, player.graph, 0);
    player.animCounter = 0;
    player.animCell = 0;
}

namespace {

// Blocked near a tile corner: one pixel a frame toward the nearer tile border
// across the way (coordinate: x for UP and DOWN, y for LEFT and RIGHT).
void SlideTowardNearerBorder(const Player& p, int32_t& coordinate) {
    const int r = coordinate % p.size;
    // With size 32, an r above 24 moves +1, an r below 8 moves -1 (speed/2 = 1), and 8 to 24 stays
    // put; x = 100 has r = 4 and goes to 99.
    if (r > p.half + p.half / 2) {
        coordinate += p.speed / 2;
    } else if (r < p.half - p.half / 2) {
        coordinate -= p.speed / 2;
    }
}

// UP (dir -1) or DOWN (dir +1): probes the row of the leading edge.
void StepVertical(Player& p, const TileMap& map, int dir) {
    const int S = p.size, H = p.half, V = p.speed;
    // Going up from y = 240, the leading edge is at 224, which is row 7.
    const int row = (p.y + dir * H) / S;
    if (!IsWallCell(map, row, p.x / S)) {
        if (IsWallCell(map, row, p.x / S - 1) && p.x % S < H) p.x += V;
        // Tested after the line above may have moved x, so the column here comes from the new x.
        if (IsWallCell(map, row, p.x / S + 1) && p.x % S > H) p.x -= V;
        p.y += dir * V;
    } else {
        SlideTowardNearerBorder(p, p.x);
    }
}

// LEFT (dir -1) or RIGHT (dir +1): probes the column of the leading edge.
void StepHorizontal(Player& p, const TileMap& map, int dir) {
    const int S = p.size, H = p.half, V = p.speed;
    const int row = p.y / S;
    const int column = (p.x + dir * H) / S;
    if (!IsWallCell(map, row, column)) {
        if (IsWallCell(map, row - 1, column) && p.y % S < H) p.y += V;
        if (IsWallCell(map, p.y / S + 1, column) && p.y % S > H) p.y -= V;
        p.x += dir * V;
    } else {
        SlideTowardNearerBorder(p, p.y);
    }
    // Facing changes even when the step was blocked.
    p.facing = dir < 0 ? 0 : 1;
}

}  // namespace

void MovePlayer(Player& player, const TileMap& map) {
    char keys[256] = {};
    GetAllKeyStates(keys);
    if (keys[KeyUp] == 1) StepVertical(player, map, -1);
    if (keys[KeyDown] == 1) StepVertical(player, map, 1);
    if (keys[KeyLeft] == 1) StepHorizontal(player, map, -1);
    if (keys[KeyRight] == 1) StepHorizontal(player, map, 1);
    // Clamped after all keys, so the centre stays half a body inside the screen.
    if (player.y > player.boundH - player.half) player.y = player.boundH - player.half;
    if (player.y < player.half) player.y = player.half;
    if (player.x > player.boundW - player.half) player.x = player.boundW - player.half;
    if (player.x < player.half) player.x = player.half;
}

int DrawPlayer(Player& player) {
    const int base = player.facing == 0 ? 0 : 3;
    const int c = player.animCounter;
    // Cells run base+0, 1, 2, 1, 0 for six frames each (c/6 up to frame 17, then 4 - c/6), then
    // one frame at base while the counter resets, for a 31-frame cycle.
    if (c < 18) {
        player.animCell = base + c / 6;
        player.animCounter = c + 1;
    } else if (c < 30) {
        player.animCell = base + 4 - c / 6;
        player.animCounter = c + 1;
    } else {
        player.animCell = base;
        player.animCounter = 0;
    }
    return PutGraph(player.x - player.half, player.y - player.half, player.graph[player.animCell], 1);
}
