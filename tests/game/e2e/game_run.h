#pragma once
// The game run whole through the real library, in this process, headless: the
// null back ends, the virtual clock (so a fixed seed, fixed frame timing and
// no real waiting), a private working directory holding the game's Data/, and
// a player made of the input script: a callback that looks at the game's own
// records at every presented frame and every keyboard read and presses keys.
#include <cstdint>
#include <string>

#include "game/game_records.h"

namespace gametest {

// What the scripted player does in each part of the game.
enum class Plan {
    Smoke,       // title: first level; play until some frames after the start; ESC
    CaughtFast,  // title: first level; play: into a beam, then after the first Prowler;
                 // ranking: SPACE; title: ESC
};

struct RunReport {
    int result = -99;                // WinMain's
    double seconds = 0;              // real time the run took
    std::string log;                 // Log.txt
    int playFrames = 0;              // frames presented while a game was set up
    int scoreSeen = 0;               // the score at the last frame of play
    int caughtAtScore = -1;          // the score when a Prowler caught the player
    int fadeAndRankingPresents = 0;  // pictures shown from the catch to the ranking's first key read
    bool titleAfterGameOver = false;
    // How much of the first fade frame equals the last frame of play (0..1).
    double fadeMatchesPlay = 0;
    // The share of pixels that are not black in the last frame of the title
    // menu and in the last frame of play.
    double titleLit = 0;
    double lastPlayLit = 0;
    // The sound output from the first frame of play to ESC (smoke run).
    double playSoundSeconds = 0;
    int playSoundPeak = 0;
    bool hitFrameCap = false;
};

class GameRun {
  public:
    // Makes the working directory; HiScore.sav is written there when
    // hiScoreBytes is not null.
    explicit GameRun(Plan plan, const std::string* hiScoreBytes = nullptr);
    // The stand-in's Direct3D capability profile ("" offers none: DirectDraw
    // output).
    void OfferDirect3D(const char* profile) { direct3d_ = profile; }
    ~GameRun();
    RunReport Run();
    // The working directory's HiScore.sav ("" when there is none).
    std::string HiScoreFile() const;

  private:
    std::string dir_;
    std::string oldDir_;
    Plan plan_;
    std::string direct3d_;
};

// A point on the first Enemy's beam a little way out from the Enemy, where
// the player raises an alarm.
void BeamTarget(const GameSession& game, int* x, int* y);

// The arrow keys that bring the player one step nearer (x, y) along open
// cells of the map (UP, DOWN, LEFT, RIGHT as 0/1), none when it is there or
// no way leads there.
void StepsToward(const GameSession& game, int x, int y, bool keys[4]);

}  // namespace gametest
