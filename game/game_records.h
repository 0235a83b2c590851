#pragma once
// The game's records: the map, the actors, one game's state and the sound
// handles kept for the whole run. Positions are screen pixels with the origin
// at the top left; an actor's x and y are the centre of its body.
#include <cstdint>

// Keys by DirectInput key code.
constexpr int KeyEscape = 0x01;
constexpr int KeyP = 0x19;
constexpr int KeySpace = 0x39;
constexpr int KeyUp = 0xC8;
constexpr int KeyLeft = 0xCB;
constexpr int KeyRight = 0xCD;
constexpr int KeyDown = 0xD0;

constexpr int ScreenWidth = 640;
constexpr int ScreenHeight = 480;

constexpr int MapRows = 15;
constexpr int MapColumns = 20;
constexpr int TileSize = 32;

// 0 is a wall, anything else open ground.
struct TileMap {
    int32_t cells[MapRows][MapColumns];
};

struct Player {
    int32_t boundW, boundH, size, half, speed;
    int32_t x, y;
    int32_t facing;    // 0 left, 1 right
    int32_t graph[6];  // cells 0-2 face left, 3-5 face right
    int32_t animCounter, animCell;
};

// Wanderer directions, clockwise from up.
struct Enemy {
    int32_t boundW, boundH, size, half, speed;
    int32_t x, y;
    int32_t graph[5];
    int32_t graphK[5];  // drawn 25 pixels below the body
    int32_t animCounter, animCell;
    int32_t direction, stepCounter, stepsPerDirection;
};

struct Prowler {
    int32_t boundW, boundH, size, half, speed;
    int32_t x, y;
    int32_t graph[3];
    int32_t animCounter, animCell;
    int32_t direction, stepCounter, stepsPerDirection;
};

// A beam runs from its Enemy's centre to a far end that travels along the
// screen border. Modes: 0 down, 1 up, 2 right, 3 left.
struct EnemyBeam {
    int32_t boundW, boundH, speed;
    int32_t colour;
    int32_t endX, endY;
    int32_t stepCounter, stepsPerTurnCheck;
    int32_t coin;
    int32_t mode;
};

struct Shade {
    int32_t boundW, boundH, size, half;
    int32_t x, y;
    int32_t speed;
    int32_t stepCounter, stepsPerDirection, direction;
    int32_t animCounter, animCell;
    int32_t graph[5];
};

constexpr int ActorArraySize = 100;

struct GameSession {
    int32_t score;
    int32_t level;  // 3, 8 or 15; 0 until the title menu has chosen one
    int32_t scorePerFrame;
    int32_t enemyCount;
    int32_t prowlerCount;
    int32_t alarmActive, alarmFrame;
    int32_t penaltyActive, penaltyFrames;
    int32_t spacePressed, started, countdownFrame;
    int32_t wallGraph, groundGraph, houseGraph;
    TileMap map;
    Player player;
    Enemy enemies[ActorArraySize];
    Prowler prowlers[ActorArraySize];
    EnemyBeam beams[ActorArraySize];  // beam i belongs to Enemy i
    Shade shade;
};

struct GameSoundSet {
    int32_t titleMusic, cursorSound, decideSound, endingMusic, clearMusic, downMusic, alarmSound, stageMusic;
};

// The game being played, and the sounds every screen uses.
extern GameSession CurrentGame;
extern GameSoundSet GameSounds;
