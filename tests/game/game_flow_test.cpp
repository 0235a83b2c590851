// The program's flow against the stand-in library: set-up, the title to play,
// the countdown, the alarm, the pause, ESC, the map's drawing, the game over
// and the next game's set-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "api/kzlib.h"
#include "fake_library.h"
#include "game/alarm.h"
#include "game/game_main.h"
#include "game/game_records.h"
#include "game/high_score.h"
#include "game/tile_map.h"
#include "temp_dir.h"

namespace {

using fake::Call;
using fake::Lib;

// Calls made in one frame (a frame ends with its PresentScreen).
std::vector<Call> CallsIn(int frame, const std::string& name = "") {
    std::vector<Call> out;
    for (const Call& c : Lib().calls) {
        if (c.frame == frame && (name.empty() || c.name == name)) out.push_back(c);
    }
    return out;
}

int IndexOfFirst(const std::vector<Call>& calls, const std::string& name, size_t from = 0) {
    for (size_t i = from; i < calls.size(); ++i) {
        if (calls[i].name == name) return static_cast<int>(i);
    }
    return -1;
}

// The fake library with SPACE held from the start: the title's first line is
// chosen at once (level 3) and the countdown starts in the first frame of
// play. SPACE is let go after the first frame. A per-frame hook sees the
// number of frames presented so far.
void StartWithSpaceHeld(std::function<void(int frame)> each = {}) {
    fake::Reset();
    fake::SetKey(KeySpace, true);
    Lib().onPresent = [each](int frame) {
        if (frame == 1) fake::SetKey(KeySpace, false);
        if (each) each(frame);
    };
}

TEST(GameFlow, SetUpLoadsEverythingInOrderThenPlaysTheChosenLevel) {
    StartWithSpaceHeld([](int frame) {
        if (frame == 3) fake::SetKey(KeyEscape, true);
    });
    EXPECT_EQ(WinMain(), 0);

    const auto& calls = Lib().calls;
    ASSERT_GE(calls.size(), 10u);
    EXPECT_EQ(calls[0].name, "StartLibrary");
    EXPECT_EQ(calls[1].name, "SelectDrawTarget");
    EXPECT_EQ(calls[1].args[0], -2);
    EXPECT_EQ(calls[2].name, "DeleteAllGraphs");
    EXPECT_EQ(calls[2].args[0], 0);
    EXPECT_EQ(calls[3].name, "DeleteAllSounds");
    EXPECT_EQ(calls[3].args[0], 0);
    EXPECT_EQ(calls.back().name, "EndLibrary");

    // Pictures: the player, 100 Enemies (two files each), 100 Prowlers, the
    // Shade, then the title's own, then the level's.
    std::vector<std::string> pictures;
    for (const Call& c : calls) {
        if (c.name == "LoadDivGraphFile" || c.name == "LoadGraphFile") pictures.push_back(c.text);
    }
    std::vector<std::string> expected = {"Data\\player.png"};
    for (int i = 0; i < 100; ++i) {
        expected.push_back("Data\\enemy.png");
        expected.push_back("Data\\enemy_k.png");
    }
    for (int i = 0; i < 100; ++i) expected.push_back("Data\\zelmi.png");
    for (const char* f :
         {"Data\\shade.png", "Data\\player.png", "Data\\title.png", "Data\\ground3.png", "Data\\house3.png"})
        expected.push_back(f);
    EXPECT_EQ(pictures, expected);

    const auto divs = fake::CallsOf("LoadDivGraphFile");
    EXPECT_EQ(divs[0].args, (std::vector<int>{6, 3, 2, 32, 32, 0, 0}));    // player
    EXPECT_EQ(divs[1].args, (std::vector<int>{5, 5, 1, 32, 32, 0, 0}));    // enemy
    EXPECT_EQ(divs[201].args, (std::vector<int>{3, 3, 1, 32, 32, 0, 0}));  // zelmi
    EXPECT_EQ(divs[301].args, (std::vector<int>{5, 5, 1, 64, 64, 0, 0}));  // shade
    // The beams fetch red between the Prowlers and the Shade.
    const int shadeLoad = static_cast<int>(
        std::find_if(calls.begin(), calls.end(), [](const Call& c) { return c.text == "Data\\shade.png"; }) -
        calls.begin());
    int reds = 0;
    for (int i = 0; i < shadeLoad; ++i) reds += calls[i].name == "MakeScreenColor";
    EXPECT_EQ(reds, 100);

    std::vector<std::string> sounds;
    for (const Call& c : fake::CallsOf("LoadSoundFile")) {
        sounds.push_back(c.text);
        EXPECT_EQ(c.args[0], 3);
        EXPECT_EQ(c.args[1], -1);
    }
    EXPECT_EQ(sounds,
              (std::vector<std::string>{"Data\\cursor.wav", "Data\\decide.wav", "Data\\ending.mp3", "Data\\title.mp3",
                                        "Data\\clear.mp3", "Data\\down.mp3", "Data\\emer.wav", "Data\\stage3.mp3"}));

    // The map: 300 draws of 0..3 after the title, then the looped stage music.
    const auto randoms = fake::CallsOf("GetRandomUpTo");
    ASSERT_GE(randoms.size(), 300u);
    for (int i = 0; i < 300; ++i) EXPECT_EQ(randoms[i].args[0], 3);
    EXPECT_EQ(CurrentGame.map.cells[0][9], 1);
    const auto plays = fake::CallsOf("PlaySoundHandle");
    auto stage = std::find_if(plays.begin(), plays.end(), [](const Call& c) { return c.text == "Data\\stage3.mp3"; });
    ASSERT_NE(stage, plays.end());
    EXPECT_EQ(stage->args[1], 3);
    EXPECT_EQ(stage->args[2], 1);

    // The first frame of play: only the Shade, starting in its corner, draws
    // random numbers (the bottom turn and the right turn).
    int frameZeroDraws = 0;
    for (size_t i = 300; i < randoms.size(); ++i) frameZeroDraws += randoms[i].frame == 0;
    EXPECT_EQ(frameZeroDraws, 2);
    EXPECT_EQ(CurrentGame.level, 3);
    EXPECT_EQ(CurrentGame.scorePerFrame, 5);
}

TEST(GameFlow, EscEndsTheProgramFromTheTitleAndFromPlay) {
    // In the title: the menu gives -1 after its present.
    fake::Reset();
    fake::SetKey(KeyEscape, true);
    EXPECT_EQ(WinMain(), 0);
    EXPECT_EQ(fake::CountOf("PresentScreen"), 1);
    EXPECT_EQ(Lib().calls.back().name, "EndLibrary");
    EXPECT_EQ(fake::CountOf("LoadSoundFile"), 7);  // no level was loaded

    // In play (and during the countdown): ends after the frame's present,
    // without going back to the title.
    StartWithSpaceHeld([](int frame) {
        if (frame == 40) fake::SetKey(KeyEscape, true);
    });
    EXPECT_EQ(WinMain(), 0);
    EXPECT_EQ(fake::CountOf("PresentScreen"), 40);
    EXPECT_EQ(Lib().calls.back().name, "EndLibrary");
    EXPECT_EQ(Lib().calls[Lib().calls.size() - 2].name, "CheckKeyDown");
    EXPECT_EQ(fake::CountOf("DeleteAllGraphs"), 1);

    // A library that asks to end does so in the title and in play.
    for (int endAt : {0, 25}) {
        StartWithSpaceHeld();
        if (endAt == 0) fake::SetKey(KeySpace, false);
        Lib().endAtFrame = endAt;
        EXPECT_EQ(WinMain(), 0);
        EXPECT_EQ(Lib().calls.back().name, "EndLibrary");
        EXPECT_EQ(fake::CountOf("PresentScreen"), endAt);
    }
}

TEST(GameFlow, CountdownTextsStartAndScore) {
    std::vector<std::string> texts;  // the countdown text of each frame ("" none)
    std::vector<int> started, scores;
    StartWithSpaceHeld([&](int frame) {
        const auto strings = CallsIn(frame - 1, "PutString");
        std::string text;
        for (const Call& c : strings) {
            if (c.args[0] == 230 && c.args[1] == 250) text = c.text;
        }
        texts.push_back(text);
        started.push_back(CurrentGame.started);
        scores.push_back(CurrentGame.score);
        if (frame == 50) fake::SetKey(KeySpace, true);  // a second SPACE changes nothing
        if (frame == 51) fake::SetKey(KeySpace, false);
        if (frame == 300) fake::SetKey(KeyEscape, true);
    });
    ASSERT_EQ(WinMain(), 0);
    ASSERT_EQ(texts.size(), 300u);
    const char* const expected[] = {" ★･･･３･･･★", "  ★･･３･･★",  "   ★･３･★",  " ★･･･２･･･★", "  ★･･２･･★",
                                    "   ★･２･★",   " ★･･･１･･･★", "  ★･･１･･★", "   ★･１･★"};
    for (int f = 0; f < 180; ++f) EXPECT_EQ(texts[f], expected[f / 20]) << "frame " << f;
    for (int f = 180; f < 280; ++f) EXPECT_EQ(texts[f], "  ★START!★") << "frame " << f;
    for (int f = 280; f < 300; ++f) EXPECT_EQ(texts[f], "") << "frame " << f;
    // Started in the 181st frame, scoring from it; the alarm test the frame after.
    EXPECT_EQ(started[179], 0);
    EXPECT_EQ(started[180], 1);
    EXPECT_EQ(scores[179], 0);
    EXPECT_EQ(scores[180], 5);
    EXPECT_EQ(scores[299], 5 * 120);
    EXPECT_TRUE(CallsIn(180, "ReadScreenPixel").empty());
    EXPECT_EQ(CallsIn(181, "ReadScreenPixel").size(), 9u);
    // The score text shows the value from before the frame's change.
    const auto scoreTexts = CallsIn(181, "PutFormattedString");
    ASSERT_EQ(scoreTexts.size(), 1u);
    EXPECT_EQ(scoreTexts[0].text, "SCORE:5");
    EXPECT_EQ(scoreTexts[0].args, (std::vector<int>{0, 0, fake::Color565(132, 20, 255)}));
}

TEST(GameFlow, TheAlarmReadsTheComposedFrameBeforeAnyText) {
    StartWithSpaceHeld([](int frame) {
        if (frame == 190) fake::SetKey(KeyEscape, true);
    });
    ASSERT_EQ(WinMain(), 0);
    const auto calls = CallsIn(185);
    const int firstRead = IndexOfFirst(calls, "ReadScreenPixel");
    ASSERT_GE(firstRead, 0);
    int lastDraw = -1;
    for (int i = 0; i < static_cast<int>(calls.size()); ++i) {
        if (calls[i].name == "PutGraph" || calls[i].name == "PutLine") lastDraw = i;
    }
    EXPECT_LT(lastDraw, firstRead);
    EXPECT_EQ(calls[lastDraw].text, "Data\\shade.png");  // the Shade is drawn last
    EXPECT_GT(IndexOfFirst(calls, "PutFormattedString"), firstRead);
    // Nine points around the player's centre, in order.
    const int x = CurrentGame.player.x, y = CurrentGame.player.y;
    const int expected[9][2] = {{x, y},         {x + 5, y},     {x - 5, y},     {x, y + 5},    {x, y - 5},
                                {x + 5, y + 5}, {x + 5, y - 5}, {x - 5, y + 5}, {x - 5, y - 5}};
    const auto reads = CallsIn(185, "ReadScreenPixel");
    ASSERT_EQ(reads.size(), 9u);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(reads[i].args[0], expected[i][0]);
        EXPECT_EQ(reads[i].args[1], expected[i][1]);
    }
}

// Red under the player at the given frames (frame = presents before the read).
std::function<int(int, int)> RedAtFrames(std::vector<int> frames) {
    return [frames](int, int) {
        const int f = Lib().frame;
        return std::find(frames.begin(), frames.end(), f) != frames.end() ? fake::Color565(255, 0, 0) : 0;
    };
}

TEST(GameFlow, AlarmRunsItsFramesPulsesSoundsAndReleasesAProwler) {
    gametest::TempDir dir;
    std::vector<int> prowlers, alarm, scores;
    StartWithSpaceHeld([&](int frame) {
        prowlers.push_back(CurrentGame.prowlerCount);
        alarm.push_back(CurrentGame.alarmActive);
        scores.push_back(CurrentGame.score);
        if (frame == 1200) fake::SetKey(KeyEscape, true);
    });
    // Keep the player away from the house so the released Prowler cannot reach
    // it in the time of the test: every draw 0 makes the map all walls (the
    // player cannot move) and sends the wanderers up and right.
    Lib().random = [](int) { return 0; };
    Lib().pixel = RedAtFrames({200, 600});
    Lib().soundFrames["Data\\emer.wav"] = 8;
    ASSERT_EQ(WinMain(), 0);

    // The first alarm: frames 200..363 (164); the second 600..762 (163).
    EXPECT_EQ(prowlers[362], 0);
    EXPECT_EQ(prowlers[363], 1);
    EXPECT_EQ(alarm[199], 0);
    EXPECT_EQ(alarm[200], 1);
    EXPECT_EQ(alarm[362], 1);
    EXPECT_EQ(alarm[363], 0);
    EXPECT_EQ(prowlers[761], 1);
    EXPECT_EQ(prowlers[762], 2);
    EXPECT_EQ(alarm[762], 0);

    // Brightness by alarm frame f (frame 200 + f); from f 84 on no call.
    struct Bright {
        int f, g;
    };
    const Bright table[] = {{0, 255},  {1, 250},  {20, 155}, {21, 155}, {41, 255},
                            {42, 255}, {62, 155}, {63, 155}, {83, 255}};
    for (const Bright& b : table) {
        const auto calls = CallsIn(200 + b.f, "SetBrightnessRGB");
        ASSERT_EQ(calls.size(), 1u) << "f " << b.f;
        EXPECT_EQ(calls[0].args, (std::vector<int>{255, b.g, b.g})) << "f " << b.f;
    }
    for (int f = 84; f < 164; ++f) EXPECT_TRUE(CallsIn(200 + f, "SetBrightnessRGB").empty()) << "f " << f;
    // The siren (8 frames long) restarts whenever it stopped in 0..20 and 42..62.
    std::vector<int> sirenFrames;
    int asked = 0;
    for (const Call& c : Lib().calls) {
        if (c.frame < 200 || c.frame > 363 || c.text != "Data\\emer.wav") continue;
        if (c.name == "PlaySoundHandle") {
            sirenFrames.push_back(c.frame - 200);
            EXPECT_EQ(c.args[1], 1);
            EXPECT_EQ(c.args[2], 1);
        }
        asked += c.name == "IsSoundHandlePlaying";
    }
    EXPECT_EQ(sirenFrames, (std::vector<int>{0, 8, 16, 42, 50, 58}));
    EXPECT_EQ(asked, 42);

    // The score stands still for 301 frames from the alarm's last frame on.
    for (int f = 363; f <= 663; ++f) EXPECT_EQ(scores[f], scores[362]) << "frame " << f;
    EXPECT_EQ(scores[664], scores[362] + 5);
    EXPECT_EQ(scores[362], scores[361] + 5);
}

TEST(Alarm, TheHundredthProwlerIsTheLast) {
    fake::Reset();
    GameSession& game = CurrentGame;
    game = GameSession{};
    struct Case {
        int before, after;
    };
    for (const Case c : {Case{0, 1}, Case{98, 99}, Case{99, 100}, Case{100, 100}}) {
        game.prowlerCount = c.before;
        game.alarmActive = 1;
        game.alarmFrame = 163;
        game.penaltyActive = 0;
        AlarmStep(game);
        EXPECT_EQ(game.prowlerCount, c.after);
        EXPECT_EQ(game.alarmActive, 0);
        EXPECT_EQ(game.alarmFrame, 1);
        EXPECT_EQ(game.penaltyActive, 1);  // the standstill comes all the same
    }
}

TEST(GameFlow, AlarmsBeyondAHundredReleaseNoMoreProwlers) {
    gametest::TempDir dir;
    int mostDrawn = 0;
    StartWithSpaceHeld([&](int frame) {
        // Prowler pictures drawn in the frame just presented.
        int drawn = 0;
        for (const Call& c : Lib().calls) drawn += c.name == "PutGraph" && c.text == "Data\\zelmi.png";
        mostDrawn = std::max(mostDrawn, drawn);
        Lib().calls.clear();
        // The first alarm ends in frame 344, each later one 163 frames on:
        // some 103 alarms by then.
        if (frame == 200 + 103 * 163) fake::SetKey(KeyEscape, true);
    });
    Lib().random = [](int) { return 0; };                              // as above: no one reaches the player
    Lib().pixel = [](int, int) { return fake::Color565(255, 0, 0); };  // alarm after alarm
    ASSERT_EQ(WinMain(), 0);
    EXPECT_EQ(CurrentGame.prowlerCount, 100);  // 0 had a Prowler caught the player
    EXPECT_EQ(mostDrawn, 100);
}

TEST(GameFlow, PauseShowsItsTextsOnceAndWaitsForSpace) {
    int pausedPolls = 0;
    StartWithSpaceHeld([](int frame) {
        if (frame == 10) fake::SetKey(KeyP, true);  // during the countdown
        if (frame == 30) fake::SetKey(KeyEscape, true);
    });
    Lib().onKeyRead = [&]() {
        if (Lib().keys[KeyP] != 1) return;
        // Inside the pause after its present: let it poll a while, then SPACE.
        if (Lib().frame == 11 && ++pausedPolls == 60) {
            fake::SetKey(KeyP, false);
            fake::SetKey(KeySpace, true);
        }
    };
    ASSERT_EQ(WinMain(), 0);
    // Frame 10 drew the pause texts and presented once; the loop presented
    // nothing; the frame's own present came after it.
    const auto texts = CallsIn(10, "PutString");
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[texts.size() - 2].text, "    ☆ポーズ☆");
    EXPECT_EQ(texts[texts.size() - 2].args[0], 210);
    EXPECT_EQ(texts[texts.size() - 2].args[1], 30);
    EXPECT_EQ(texts.back().text, "(Press SPACE Key)");
    EXPECT_EQ(texts.back().args[1], 60);
    EXPECT_EQ(CallsIn(10, "PresentScreen").size(), 1u);
    const auto waiting = CallsIn(11);
    EXPECT_GE(pausedPolls, 60);
    // The pause polls SPACE, the library and ESC, in that order, drawing nothing.
    ASSERT_GE(waiting.size(), 6u);
    EXPECT_EQ(waiting[0].name, "CheckKeyDown");
    EXPECT_EQ(waiting[0].args[0], KeySpace);
    EXPECT_EQ(waiting[1].name, "ProcessMessage");
    EXPECT_EQ(waiting[2].name, "CheckKeyDown");
    EXPECT_EQ(waiting[2].args[0], KeyEscape);
    for (const Call& c : waiting) {
        EXPECT_TRUE(c.name == "CheckKeyDown" || c.name == "ProcessMessage" || c.name == "PresentScreen") << c.name;
    }
    EXPECT_EQ(waiting.back().name, "PresentScreen");
    // One countdown step per frame of play: 29 frames made the 30 presents,
    // the pause's among them.
    EXPECT_EQ(CurrentGame.countdownFrame, 29);
}

TEST(GameFlow, EscDuringThePauseEndsTheProgramAfterTheNextPresent) {
    StartWithSpaceHeld([](int frame) {
        if (frame == 5) fake::SetKey(KeyP, true);
    });
    int polls = 0;
    Lib().onKeyRead = [&]() {
        if (Lib().frame == 6 && ++polls == 30) fake::SetKey(KeyEscape, true);
    };
    ASSERT_EQ(WinMain(), 0);
    // The pause's present (frame 5 -> 6), then the frame's own (6 -> 7), then the end.
    EXPECT_EQ(fake::CountOf("PresentScreen"), 7);
    const auto& calls = Lib().calls;
    EXPECT_EQ(calls.back().name, "EndLibrary");
    EXPECT_EQ(calls[calls.size() - 3].name, "PresentScreen");
}

TEST(DrawTileMap, DrawsGroundAndWallsByLevel) {
    TileMap map;
    int walls = 0;
    for (int r = 0; r < MapRows; ++r) {
        for (int c = 0; c < MapColumns; ++c) {
            map.cells[r][c] = (r * 7 + c * 3) % 5;
            walls += map.cells[r][c] == 0;
        }
    }
    ASSERT_GT(walls, 0);
    struct Case {
        int level, grounds, walls;
    };
    for (const Case c : {Case{3, 1, 0}, Case{8, 300, walls}, Case{15, 1, walls}}) {
        fake::Reset();
        const int wall = LoadGraphFile("wall", 0);
        const int ground = LoadGraphFile("ground", 0);
        DrawTileMap(map, c.level == 3 ? 0 : wall, ground, c.level);
        int grounds = 0, wallDraws = 0;
        for (const Call& p : fake::CallsOf("PutGraph")) {
            if (p.args[2] == ground) {
                ++grounds;
                EXPECT_EQ(p.args[3], 0);  // the ground is opaque
                if (c.level != 8) { EXPECT_EQ(p.args[0] + p.args[1], 0); }
            } else {
                ++wallDraws;
                EXPECT_EQ(p.args[2], wall);
                EXPECT_EQ(p.args[3], 1);
                EXPECT_EQ(map.cells[p.args[1] / 32][p.args[0] / 32], 0);
            }
        }
        EXPECT_EQ(grounds, c.grounds) << "level " << c.level;
        EXPECT_EQ(wallDraws, c.walls) << "level " << c.level;
    }
}

// The player walks to the house while the first alarm runs; the Prowler it
// releases starts on top of the player. Returns the frame of the contact.
struct CaughtRun {
    int contactFrame = -1;
    int lastScoreText = -1;
    std::vector<int> fadeBrightness;
    bool titleAgain = false;
    int prowlersAtTitle = -1, enemiesAtTitle = -1;
};

CaughtRun RunUntilCaught() {
    CaughtRun run;
    HiScoreTable = HiScoreRecord{};  // as at the program's start
    static bool tapArmed, tapDown;
    tapArmed = tapDown = false;
    StartWithSpaceHeld([&run](int frame) {
        const auto calls = CallsIn(frame - 1);
        for (const Call& c : calls) {
            if (c.name == "PutFormattedString" && c.text.rfind("SCORE:", 0) == 0)
                run.lastScoreText = std::stoi(c.text.substr(6));
        }
        // Walk up to the top row, then one step left: next to the house.
        if (run.contactFrame < 0) {
            fake::SetKey(KeyUp, CurrentGame.player.y > 16);
            fake::SetKey(KeyLeft, CurrentGame.player.y <= 16 && CurrentGame.player.x > 317);
        } else {
            fake::SetKey(KeyUp, false);
            fake::SetKey(KeyLeft, false);
        }
        for (const Call& c : calls) {
            if (c.name == "LoadGraphFile" && c.text == "Data\\endeffect.png") run.contactFrame = frame - 1;
            // The ranking screen: leave it.
            if (c.name == "PutString" && c.text == "SPACEKEY:タイトルへ") tapArmed = true;
            if (run.contactFrame >= 0 && c.name == "PutString" && c.text == "～Menu～") {
                run.titleAgain = true;
                run.prowlersAtTitle = CurrentGame.prowlerCount;
                run.enemiesAtTitle = CurrentGame.enemyCount;
                fake::SetKey(KeyEscape, true);
            }
        }
    });
    // SPACE for exactly one key read: the ranking's, not the title's after it.
    Lib().onKeyRead = []() {
        if (tapDown) {
            fake::SetKey(KeySpace, false);
            tapDown = false;
        }
        if (tapArmed) {
            fake::SetKey(KeySpace, true);
            tapArmed = false;
            tapDown = true;
        }
    };
    // An open map (300 draws of 1); then the fake's own numbers.
    for (int i = 0; i < 300; ++i) Lib().randoms.push_back(1);
    Lib().pixel = RedAtFrames({200});
    WinMain();
    return run;
}

TEST(GameOverFlow, ContactFadesSavesRanksAndSetsUpTheNextGame) {
    gametest::TempDir dir;  // no "HiScore.sav" yet
    const CaughtRun run = RunUntilCaught();
    // The alarm ran 200..363; the Prowler came out in 363 and touched in 364.
    ASSERT_EQ(run.contactFrame, 364);
    EXPECT_EQ(Lib().calls.back().name, "EndLibrary");

    // The rest of the contact frame was skipped: the stage music stopped and
    // no text was drawn before the game-over picture was loaded.
    const auto contact = CallsIn(364);
    const int stop = IndexOfFirst(contact, "StopSoundHandle");
    ASSERT_GE(stop, 0);
    EXPECT_EQ(contact[stop].text, "Data\\stage3.mp3");
    const int load = IndexOfFirst(contact, "LoadGraphFile");
    EXPECT_LT(IndexOfFirst(contact, "PutString"), 0);
    EXPECT_EQ(load, stop + 1);
    const auto copy = contact[load + 1];
    ASSERT_EQ(copy.name, "GetDrawScreenGraph");
    EXPECT_EQ(copy.args, (std::vector<int>{0, 0, 640, 480, contact[load].args[1], 1, 0}));
    EXPECT_EQ(contact[load + 2].name, "PlaySoundHandle");
    EXPECT_EQ(contact[load + 2].text, "Data\\down.mp3");

    // 128 fading frames of the copied picture, then full brightness.
    std::vector<int> fade;
    for (const Call& c : fake::CallsOf("SetBrightnessRGB")) {
        if (c.frame >= 364) fade.push_back(c.args[0]);
    }
    ASSERT_GE(fade.size(), 129u);
    for (int i = 0; i < 128; ++i) EXPECT_EQ(fade[i], 255 - 2 * i) << i;
    EXPECT_EQ(fade[128], 255);
    const std::vector<int> drawPicture = {0, 0, contact[load].args[1], 1};
    EXPECT_EQ(CallsIn(364, "PutGraph").back().args, drawPicture);
    for (int i = 1; i < 128; ++i) {
        const auto frame = CallsIn(364 + i, "PutGraph");
        ASSERT_EQ(frame.size(), 1u) << i;
        EXPECT_EQ(frame[0].args, drawPicture);
    }

    // The table: the score at rank 1 in a new file, then 2.5 s, then the ranking.
    const int score = run.lastScoreText;
    ASSERT_GT(score, 0);
    std::string bytes = dir.Read("HiScore.sav");
    ASSERT_EQ(bytes.size(), 36u);
    HiScoreRecord saved;
    DecodeHiScores(reinterpret_cast<const uint8_t*>(bytes.data()), 36, saved);
    EXPECT_EQ(saved.score[0], score);
    for (int i = 1; i < 9; ++i) EXPECT_EQ(saved.score[i], 0);
    const auto waits = fake::CallsOf("WaitMilliseconds");
    ASSERT_EQ(waits.size(), 1u);
    EXPECT_EQ(waits[0].args[0], 2500);
    bool rankText = false;
    for (const Call& c : fake::CallsOf("PutFormattedString")) {
        rankText |= c.text == "～第1位～" && c.args[0] == 390 && c.args[1] == 160;
    }
    EXPECT_TRUE(rankText);

    // The next game: everything unloaded and loaded anew, the title, ESC.
    EXPECT_TRUE(run.titleAgain);
    EXPECT_EQ(fake::CountOf("DeleteAllGraphs"), 2);
    EXPECT_EQ(fake::CountOf("DeleteAllSounds"), 2);
    EXPECT_EQ(fake::CountOf("LoadSoundFile"), 8 + 7);
    EXPECT_EQ(run.prowlersAtTitle, 0);
    EXPECT_EQ(run.enemiesAtTitle, 1);
    EXPECT_EQ(CurrentGame.score, 0);
}

TEST(GameOverFlow, AnExistingTableTakesTheScoreInItsPlace) {
    gametest::TempDir dir;
    HiScoreRecord before = {{100000, 90000, 80000, 1, 1, 1, 1, 1, 1}};
    uint8_t bytes[36];
    EncodeHiScores(before, bytes);
    dir.Write("HiScore.sav", std::string(reinterpret_cast<char*>(bytes), 36));
    const CaughtRun run = RunUntilCaught();
    ASSERT_EQ(run.contactFrame, 364);
    const std::string after = dir.Read("HiScore.sav");
    ASSERT_EQ(after.size(), 36u);
    HiScoreRecord saved;
    DecodeHiScores(reinterpret_cast<const uint8_t*>(after.data()), 36, saved);
    const HiScoreRecord expected = {{100000, 90000, 80000, run.lastScoreText, 1, 1, 1, 1, 1}};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(saved.score[i], expected.score[i]) << i;
    bool rankText = false;
    for (const Call& c : fake::CallsOf("PutFormattedString")) rankText |= c.text == "～第4位～";
    EXPECT_TRUE(rankText);
}

}  // namespace
