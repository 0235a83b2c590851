/*
 * Owns the current session and the sound handles, and prepares each game in a fixed order:
 * everything unloaded, the session and actors reset, the shared sounds loaded, the title menu run,
 * and only then the chosen level's pictures, music and map loaded. A quit at the menu returns
 * before any level data is loaded, so level stays 0.
 */
#include "game/game_setup.h"

#include "api/kzlib.h"
#include "game/enemy_beam.h"
#include "game/player.h"
#include "game/tile_map.h"
#include "game/title_menu.h"
#include "game/wanderers.h"

GameSession CurrentGame;
// Every handle starts at -1, the same value the stage music is set back to before a level loads
// its own.
GameSoundSet GameSounds = {-1, -1, -1, -1, -1, -1, -1, -1};

namespace {

// Looked up by level value, not by index; level 3 has no wall picture, so its wall handle becomes
// 0.
const LevelSettings Levels[] = {
    {3, 5, nullptr, "Data\\ground3.png", "Data\\house3.png", "Data\\stage3.mp3"},
    {8, 3, "Data\\wall2.png", "Data\\ground2.png", "Data\\house2.png", "Data\\stage2.mp3"},
    {15, 2, "Data\\wall1.png", "Data\\ground1.png", "Data\\house1.png", "Data\\stage1.mp3"},
};

void ResetSession(GameSession& game) {
    game.score = 0;
    game.level = 0;
    game.scorePerFrame = 0;
    // A game always begins with one Enemy; EnemyCountForScore raises the count as the score grows.
    game.enemyCount = 1;
    game.prowlerCount = 0;
    game.alarmActive = 0;
    game.alarmFrame = 0;
    game.penaltyActive = 0;
    game.penaltyFrames = 0;
    game.spacePressed = 0;
    game.started = 0;
    game.countdownFrame = 0;
    game.wallGraph = 0;
    game.groundGraph = -1;
    game.houseGraph = -1;
}

}  // namespace

const LevelSettings* FindLevelSettings(int level) {
    for (const LevelSettings& settings : Levels) {
        if (settings.level == level) return &settings;
    }
    return nullptr;
}

void LoadGameSounds() {
    GameSounds.cursorSound = LoadSoundFile("Data\\cursor.wav", 3, -1);
    GameSounds.decideSound = LoadSoundFile("Data\\decide.wav", 3, -1);
    GameSounds.endingMusic = LoadSoundFile("Data\\ending.mp3", 3, -1);
    GameSounds.titleMusic = LoadSoundFile("Data\\title.mp3", 3, -1);
    GameSounds.clearMusic = LoadSoundFile("Data\\clear.mp3", 3, -1);
    GameSounds.downMusic = LoadSoundFile("Data\\down.mp3", 3, -1);
    GameSounds.alarmSound = LoadSoundFile("Data\\emer.wav", 3, -1);
}

int SetUpGame(GameSession& game) {
    DeleteAllGraphs(0);
    DeleteAllSounds(0);
    ResetSession(game);
    InitPlayer(game.player);
    for (Enemy& enemy : game.enemies) InitEnemy(enemy);
    for (Prowler& prowler : game.prowlers) InitProwler(prowler);
    for (EnemyBeam& beam : game.beams) InitEnemyBeam(beam);
    InitShade(game.shade);

    LoadGameSounds();
    // The last game's stage music went with DeleteAllSounds.
    GameSounds.stageMusic = -1;

    int level = 0;
    const int chosen = TitleMenu(&level);
    if (chosen != 0) return chosen;
    const LevelSettings* settings = FindLevelSettings(level);
    // A level missing from the table gives -1, which WinMain treats like a quit at the menu.
    if (!settings) return -1;
    game.level = level;
    game.scorePerFrame = settings->scorePerFrame;
    game.wallGraph = settings->wallFile ? LoadGraphFile(settings->wallFile, 0) : 0;
    game.groundGraph = LoadGraphFile(settings->groundFile, 0);
    game.houseGraph = LoadGraphFile(settings->houseFile, 0);
    GameSounds.stageMusic = LoadSoundFile(settings->stageMusicFile, 3, -1);

    BuildTileMap(game.map, level);
    game.countdownFrame = 0;
    PlaySoundHandle(GameSounds.stageMusic, 3, 1);
    return 0;
}
