/*
 * Moves, animates and draws the three kinds of wandering actors. Each Move function runs
 * WanderMove for the step and the turns, and only the Prowler is then pushed out of walls. It then
 * steps the animation through Animate and draws the current cell centred on the position. The Init
 * functions set the bounds, sizes, counters and picture cells that these steps read.
 */
#include "game/wanderers.h"

#include "api/kzlib.h"
#include "game/tile_map.h"

namespace {

// Index 0 is (0, -1), and each next index turns 45 degrees: 2 is +x, 4 is +y and 6 is -x.
constexpr int DirectionX[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int DirectionY[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

// The animation runs cell c/5 up to the first bound, then turn - c/5 up to the
// second, then shows cell 0 once and starts over.
struct AnimationRule {
    int rise, fall, turn;
};
// For the Enemy rule, c 0..24 shows cells 0..4, 25..49 shows 4 down to 0, and c = 50 shows 0 and
// restarts. For the Prowler rule, 0..14 gives 0, 1 and 2, 15..19 gives 1, and 20 gives 0.
constexpr AnimationRule EnemyAnimation = {25, 50, 9};
constexpr AnimationRule ProwlerAnimation = {15, 20, 4};

// Steps 1 to 3 of every wanderer: the move, the direction change and the edge
// turns, each turn overriding the one before and none resetting the count.
template <typename Actor>
void WanderMove(Actor& a) {
    if (a.stepCounter < a.stepsPerDirection) {
        // Directions come only from GetRandomUpTo(7) and the edge turns, all 0..7.
        a.x += DirectionX[a.direction & 7] * a.speed;
        a.y += DirectionY[a.direction & 7] * a.speed;
        a.stepCounter += 1;
    }
    // This is reached on the same call as the last move, so with 200 steps the actor moves 200
    // times and then turns.
    if (a.stepCounter >= a.stepsPerDirection) {
        a.direction = GetRandomUpTo(7);
        a.stepCounter = 0;
    }
    // Each edge draws among the three directions that lead back in: bottom 7, 0 and 1; top 3..5;
    // right 5..7; left 1..3. The x rules come last, so at a corner they decide.
    if (a.y > a.boundH - a.half) {
        const int r = GetRandomUpTo(2);
        a.direction = r == 0 ? 7 : r - 1;
    }
    if (a.y < a.half) a.direction = 3 + GetRandomUpTo(2);
    if (a.x > a.boundW - a.half) a.direction = 5 + GetRandomUpTo(2);
    if (a.x < a.half) a.direction = 1 + GetRandomUpTo(2);
}

template <typename Actor>
void Animate(Actor& a, const AnimationRule& rule) {
    const int c = a.animCounter;
    if (c < rule.rise) {
        a.animCell = c / 5;
        a.animCounter = c + 1;
    } else if (c < rule.fall) {
        a.animCell = rule.turn - c / 5;
        a.animCounter = c + 1;
    } else {
        a.animCell = 0;
        a.animCounter = 0;
    }
}

template <typename Actor>
void InitHouseWanderer(Actor& a, int stepsPerDirection) {
    a.boundW = ScreenWidth;
    a.boundH = ScreenHeight;
    a.size = 32;
    a.half = a.size / 2;
    a.speed = 1;
    // x 304 and y 16 are the centre of the 32-pixel house cell, row 0, column 9.
    a.x = 288 + a.half;
    a.y = a.half;
    a.animCounter = 0;
    a.animCell = 0;
    a.direction = 4;
    a.stepCounter = 0;
    a.stepsPerDirection = stepsPerDirection;
}

}  // namespace

Enemy& InitEnemy(Enemy& enemy) {
    InitHouseWanderer(enemy, 200);
    for (int32_t& cell : enemy.graph) cell = -1;
    for (int32_t& cell : enemy.graphK) cell = -1;
    LoadDivGraphFile("Data\\enemy.png", 5, 5, 1, enemy.size, enemy.size, enemy.graph, 0);
    LoadDivGraphFile("Data\\enemy_k.png", 5, 5, 1, enemy.size, enemy.size, enemy.graphK, 0);
    return enemy;
}

Prowler& InitProwler(Prowler& prowler) {
    InitHouseWanderer(prowler, 100);
    for (int32_t& cell : prowler.graph) cell = -1;
    LoadDivGraphFile("Data\\zelmi.png", 3, 3, 1, 32, 32, prowler.graph, 0);
    return prowler;
}

void InitShade(Shade& shade) {
    shade.boundW = ScreenWidth;
    shade.boundH = ScreenHeight;
    shade.size = 64;
    shade.half = shade.size / 2;
    // The Shade starts past both edges. Its first WanderMove moves it up to y = ScreenHeight - 1,
    // and the right-edge rule then picks 5..7.
    shade.x = ScreenWidth;
    shade.y = ScreenHeight;
    shade.speed = 1;
    shade.stepCounter = 0;
    shade.stepsPerDirection = 200;
    shade.direction = 0;
    shade.animCounter = 0;
    shade.animCell = 0;
    for (int32_t& cell : shade.graph) cell = -1;
    LoadDivGraphFile("Data\\shade.png", 5, 5, 1, 64, 64, shade.graph, 0);
}

void MoveEnemy(Enemy& enemy) {
    WanderMove(enemy);
    Animate(enemy, EnemyAnimation);
    PutGraph(enemy.x - enemy.half, enemy.y - enemy.half, enemy.graph[enemy.animCell], 1);
    PutGraph(enemy.x - enemy.half, enemy.y - enemy.half + 25, enemy.graphK[enemy.animCell], 1);
}

void MoveProwler(Prowler& prowler, const TileMap& map) {
    WanderMove(prowler);
    Prowler& p = prowler;
    const int S = p.size, H = p.half, V = p.speed;
    // Each probe reads a point half a size beside the centre and pushes the actor back by one
    // speed. Each probe uses the position the pushes before it left.
    if (IsWallCell(map, (p.y - H) / S, p.x / S)) p.y += V;
    if (IsWallCell(map, (p.y + H) / S, p.x / S)) p.y -= V;
    if (IsWallCell(map, p.y / S, (p.x - H) / S)) p.x += V;
    if (IsWallCell(map, p.y / S, (p.x + H) / S)) p.x -= V;
    Animate(prowler, ProwlerAnimation);
    PutGraph(p.x - H, p.y - H, p.graph[p.animCell], 1);
}

void MoveShade(Shade& shade) {
    WanderMove(shade);
    Animate(shade, EnemyAnimation);
    PutGraph(shade.x - shade.half, shade.y - shade.half, shade.graph[shade.animCell], 1);
}
