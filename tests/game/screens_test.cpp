// The title menu, the ranking screen and the game-over screen against the
// stand-in library, with a clock the tests move.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/kzlib.h"
#include "fake_library.h"
#include "game/game_over.h"
#include "game/game_records.h"
#include "game/game_setup.h"
#include "game/high_score.h"
#include "game/ranking_screen.h"
#include "game/title_menu.h"
#include "temp_dir.h"

namespace {

using fake::Call;
using fake::Lib;

// Drives the title menu, the ranking screen and the game-over screen frame by frame through the
// fake library. Keys are set with fake::SetKey, and the onPresent hook gets the number of frames
// presented so far; it moves the millisecond clock and sets the keys the next frame will see.
// After a screen returns, the recorded calls (name, integer args, text and the frame count when
// made) are searched to check drawing, sound and file order. ResetWithSounds loads the game sounds
// and then clears the call log, so only the screen's own calls remain. Tests that touch the
// high-score file open a TempDir first.
void ResetWithSounds() {
    fake::Reset();
    LoadGameSounds();
    Lib().calls.clear();
}

// The cursor's line in each presented frame of the title.
std::vector<int> CursorLines() {
    std::vector<int> out;
    for (const Call& c : fake::CallsOf("PutGraph")) {
        if (c.args[0] == 145) out.push_back(c.args[1] + 10);
    }
    return out;
}

TEST(TitleMenu, DrawsItsTextsInShiftJis) {
    ResetWithSounds();
    // With Escape held from the start, the menu returns -1 after one pass, so each text is
    // recorded once.
    fake::SetKey(KeyEscape, true);
    int level = 0;
    EXPECT_EQ(TitleMenu(&level), -1);
    const auto texts = fake::CallsOf("PutString");
    struct Text {
        int x, y;
        const char* bytes;
        int r, g, b;
    };
    // The bytes spelled out: the build turns the sources' literals into code
    // page 932, with its extensions (the Roman numerals, the wave dash).
    const Text expected[] = {
        {110, 290, "\x81\x60Menu\x81\x60", 255, 255, 255},
        {150, 330, "~GameStart~", 255, 255, 255},
        {180, 360, "Level\x87\x56(\x83X\x83R\x83\x41\x83\x41\x83\x62\x83v:\x91\xAC)", 0, 155, 255},
        {180, 390, "Level\x87U(\x83X\x83R\x83\x41\x83\x41\x83\x62\x83v:\x92\x86)", 255, 155, 155},
        {180, 420, "Level\x87T(\x83X\x83R\x83\x41\x83\x41\x83\x62\x83v:\x92x)", 255, 55, 55},
        {180, 450, "HighScore        \x81\x99\x45XIT:ESC\x81\x99", 255, 255, 255},
    };
    // The six texts are drawn in a fixed order, each with x, y, a colour packed as fake::Color565
    // packs it, and a trailing 0.
    ASSERT_EQ(texts.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(texts[i].text, expected[i].bytes) << i;
        EXPECT_EQ(texts[i].args, (std::vector<int>{expected[i].x, expected[i].y,
                                                   fake::Color565(expected[i].r, expected[i].g, expected[i].b), 0}))
            << i;
    }
    const auto names = fake::CallsOf("SetStandardFontName");
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].text, "\x82l\x82r \x96\xBE\x92\xA9");
    // The font name is set once, with -1 as its second argument.
    EXPECT_EQ(names[0].args[0], -1);
    // The title music looped from the start; the background and cursor loaded.
    const auto plays = fake::CallsOf("PlaySoundHandle");
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].text, "Data\\title.mp3");
    EXPECT_EQ(plays[0].args[1], 3);
    EXPECT_EQ(fake::GraphOf("Data\\title.png") >= 0, true);
}

TEST(TitleMenu, CursorWrapsAndMovesOncePerKeyRepeat) {
    struct Case {
        const char* what;
        std::vector<std::vector<int>> keysPerFrame;  // keys held in each frame
        int msPerFrame;
        std::vector<int> expectLines;
        int expectSounds;
    };
    // DOWN frames are 300 ms apart with an empty frame between them, so each one is a new press,
    // and after the fourth line DOWN wraps back to 360. Each present records one cursor line, so a
    // release frame repeats the previous line. With DOWN and UP held together, only the DOWN move
    // happens. With 100 ms frames, the frame at 200 ms does not move but the frame at 300 ms does,
    // so a repeat needs strictly more than 200 ms.
    const Case cases[] = {
        {"UP on the first line goes to HighScore", {{KeyUp}}, 17, {450}, 1},
        {"DOWN through every line and round",
         {{KeyDown}, {}, {KeyDown}, {}, {KeyDown}, {}, {KeyDown}},
         300,
         {390, 390, 420, 420, 450, 450, 360},
         4},
        {"DOWN and UP in one frame move once", {{KeyDown, KeyUp}}, 17, {390}, 1},
        // Held down with 17 ms frames: moves in frame 0, then once the clock
        // is more than 200 ms on (frame 12: 204 ms), and so on.
        {"held DOWN repeats every 12th frame",
         std::vector<std::vector<int>>(14, {KeyDown}),
         17,
         {390, 390, 390, 390, 390, 390, 390, 390, 390, 390, 390, 390, 420, 420},
         2},
        {"exactly 200 ms later is too soon", std::vector<std::vector<int>>(4, {KeyDown}), 100, {390, 390, 390, 420}, 2},
    };
    for (const Case& c : cases) {
        ResetWithSounds();
        int frame = 0;
        // The keys for frame f come from the case's list while it lasts, and after that Escape
        // alone is held, so TitleMenu returns -1.
        auto applyKeys = [&c](int f) {
            for (int k : {KeyUp, KeyDown}) fake::SetKey(k, false);
            if (f < static_cast<int>(c.keysPerFrame.size())) {
                for (int k : c.keysPerFrame[f]) fake::SetKey(k, true);
            } else {
                fake::SetKey(KeyEscape, true);
            }
        };
        applyKeys(0);
        // This runs after each present with the count of presents so far, so the clock and keys it
        // sets are the ones the next frame reads.
        Lib().onPresent = [&](int presented) {
            frame = presented;
            Lib().milliCount += c.msPerFrame;
            applyKeys(frame);
        };
        int level = 0;
        EXPECT_EQ(TitleMenu(&level), -1) << c.what;
        std::vector<int> lines = CursorLines();
        // Only the frames the case lists are compared; later frames, drawn while Escape ends the
        // menu, are cut off.
        lines.resize(c.expectLines.size());
        EXPECT_EQ(lines, c.expectLines) << c.what;
        int sounds = 0;
        // Each cursor move plays the cursor sound once, so the sound count equals the number of
        // moves.
        for (const Call& p : fake::CallsOf("PlaySoundHandle")) sounds += p.text == "Data\\cursor.wav";
        EXPECT_EQ(sounds, c.expectSounds) << c.what;
    }
}

TEST(TitleMenu, CursorWalksCellsThreeToFive) {
    ResetWithSounds();
    Lib().onPresent = [](int frame) {
        // With no key for 32 presents, the cycle 3, 4, 5, 4, 3 at six frames per cell fills 30
        // frames, and the next two frames show cell 3 again.
        if (frame == 32) fake::SetKey(KeyEscape, true);
    };
    int level = 0;
    ASSERT_EQ(TitleMenu(&level), -1);
    // GraphOf gives the handle of the last of six consecutive cells, so subtracting 5 gives cell
    // 0, and each drawn handle minus that is its cell number.
    const int first = fake::GraphOf("Data\\player.png") - 5;  // cells 0..5 in order
    std::vector<int> cells;
    for (const Call& c : fake::CallsOf("PutGraph")) {
        if (c.args[0] == 145) cells.push_back(c.args[2] - first);
    }
    std::vector<int> expected;
    for (int cell : {3, 4, 5, 4, 3}) expected.insert(expected.end(), 6, cell);
    expected.push_back(3);
    expected.push_back(3);
    EXPECT_EQ(cells, expected);
}

TEST(TitleMenu, SpaceChoosesTheLevelOfTheLine) {
    struct Case {
        int downs, level;
    };
    // Zero, one or two DOWN presses pick the lines at 360, 390 and 420, which give levels 3, 8 and
    // 15.
    for (const Case c : {Case{0, 3}, Case{1, 8}, Case{2, 15}}) {
        ResetWithSounds();
        int downs = 0;
        // Each present moves the clock 300 ms, past the repeat delay, and makes DOWN a fresh press
        // until enough presses have been made; after that it holds SPACE.
        Lib().onPresent = [&](int) {
            Lib().milliCount += 300;
            fake::SetKey(KeyDown, false);
            if (downs < c.downs) {
                fake::SetKey(KeyDown, true);
                ++downs;
            } else {
                fake::SetKey(KeySpace, true);
            }
        };
        int level = 0;
        ASSERT_EQ(TitleMenu(&level), 0);
        EXPECT_EQ(level, c.level);
        // The title music stops, the decide sound plays to its end, and the
        // menu returns without presenting the frame.
        const auto& calls = Lib().calls;
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls.back().name, "PlaySoundHandle");
        EXPECT_EQ(calls.back().text, "Data\\decide.wav");
        EXPECT_EQ(calls.back().args[1], 0);
        EXPECT_EQ(calls[calls.size() - 2].name, "StopSoundHandle");
        EXPECT_EQ(calls[calls.size() - 2].text, "Data\\title.mp3");
        // The first frame has no key, and each DOWN adds one frame; the SPACE frame adds no
        // present, so the count is downs + 1.
        EXPECT_EQ(fake::CountOf("PresentScreen"), c.downs + 1);
    }
}

TEST(TitleMenu, SpaceHeldOnHighScoreOpensTheRankingAgainNextFrame) {
    gametest::TempDir dir;
    ResetWithSounds();
    fake::SetKey(KeyUp, true);  // to the HighScore line in frame 0
    Lib().onPresent = [&](int frame) {
        fake::SetKey(KeyUp, false);
        // Presents 2 and 4 are the ranking's, 1, 3 and 5 the title's: SPACE is
        // let go after the title's third.
        fake::SetKey(KeySpace, frame >= 1 && frame < 5);
        if (frame >= 6) fake::SetKey(KeyEscape, true);
    };
    int level = 0;
    ASSERT_EQ(TitleMenu(&level), -1);
    // Each visit loads the ranking's pictures anew: the second visit began in
    // the title frame right after the first (one title present between).
    std::vector<int> visits;
    for (const Call& c : fake::CallsOf("LoadGraphFile")) {
        if (c.text == "Data\\ending.png") visits.push_back(c.frame);
    }
    EXPECT_EQ(visits, (std::vector<int>{1, 3}));
    EXPECT_EQ(fake::CountOf("PresentScreen"), 6);
    // The title music starts again after every visit.
    int titleMusic = 0;
    for (const Call& c : fake::CallsOf("PlaySoundHandle")) titleMusic += c.text == "Data\\title.mp3";
    // The title music plays once at the start and once after each of the two ranking visits.
    EXPECT_EQ(titleMusic, 3);
}

TEST(TitleMenu, GivesBackTheLibrarysRequestToEnd) {
    ResetWithSounds();
    // The library reports a request to end after 3 presents, and the menu must stop at that check
    // with -1 and not draw again.
    Lib().endAtFrame = 3;
    int level = 0;
    EXPECT_EQ(TitleMenu(&level), -1);
    EXPECT_EQ(fake::CountOf("PresentScreen"), 3);
    EXPECT_EQ(Lib().calls.back().name, "ProcessMessage");
}

// Runs the ranking screen until SPACE after `frames` presents.
void RunRanking(int rank, int frames) {
    // frame counts presents, so SPACE is first seen in the frame after the frames-th present.
    Lib().onPresent = [frames](int frame) {
        if (frame == frames) fake::SetKey(KeySpace, true);
    };
    ShowHiScore(rank);
}

TEST(RankingScreen, WithoutARankTheEndingMusicStartsAtOnce) {
    gametest::TempDir dir;
    ResetWithSounds();
    // The temp directory holds no HiScore.sav, so the table set here is the one shown.
    HiScoreTable = HiScoreRecord{{500, 400, 300, 200, 100, 0, 0, 0, 0}};
    RunRanking(-1, 3);
    const auto plays = fake::CallsOf("PlaySoundHandle");
    ASSERT_GE(plays.size(), 1u);
    EXPECT_EQ(plays[0].text, "Data\\ending.mp3");
    EXPECT_EQ(plays[0].args[1], 3);
    // Frame 0 means the ending music started before the first present.
    EXPECT_EQ(plays[0].frame, 0);
    for (const Call& c : fake::CallsOf("PutGraph")) EXPECT_NE(c.text, "Data\\rank_in.png");
    std::vector<std::string> lines;
    for (const Call& c : fake::CallsOf("PutFormattedString")) {
        EXPECT_EQ(c.text.find("\x91\xE6"), std::string::npos);  // no rank text
        if (c.frame == 0) lines.push_back(c.text);
    }
    // No file: the table held is shown, "%d位:%d" in code page 932.
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], "1\x88\xCA:500");
    EXPECT_EQ(lines[4], "5\x88\xCA:100");
    EXPECT_EQ(lines[8], "9\x88\xCA:0");
    // SPACE: the decide sound to its end, then the music stops.
    const auto& calls = Lib().calls;
    EXPECT_EQ(calls.back().name, "StopSoundHandle");
    EXPECT_EQ(calls.back().text, "Data\\ending.mp3");
    EXPECT_EQ(fake::CountOf("PresentScreen"), 3);
}

TEST(RankingScreen, WithARankTheEndingMusicFollowsTheClearMusic) {
    gametest::TempDir dir;
    ResetWithSounds();
    // The clear music reports playing for 10 frames, and the ending music starts in the frame
    // where it stops, frame 10.
    Lib().soundFrames["Data\\clear.mp3"] = 10;
    RunRanking(2, 20);
    const auto plays = fake::CallsOf("PlaySoundHandle");
    ASSERT_GE(plays.size(), 2u);
    EXPECT_EQ(plays[0].text, "Data\\clear.mp3");
    EXPECT_EQ(plays[0].args[1], 1);
    EXPECT_EQ(plays[1].text, "Data\\ending.mp3");
    EXPECT_EQ(plays[1].frame, 10);
    int rankPictures = 0, rankTexts = 0;
    for (const Call& c : fake::CallsOf("PutGraph")) {
        if (c.text == "Data\\rank_in.png") {
            ++rankPictures;
            EXPECT_EQ(c.args[0], 250);
            EXPECT_EQ(c.args[1], 20);
        }
    }
    for (const Call& c : fake::CallsOf("PutFormattedString")) {
        if (c.text == "\x81\x60\x91\xE6\x32\x88\xCA\x81\x60") {  // "～第2位～"
            ++rankTexts;
            EXPECT_EQ(c.args, (std::vector<int>{390, 160, fake::Color565(0, 255, 255)}));
        }
    }
    // The rank picture at (250, 20) and the rank text are drawn in each of the 20 frames before
    // SPACE.
    EXPECT_EQ(rankPictures, 20);
    EXPECT_EQ(rankTexts, 20);
}

TEST(RankingScreen, LeavingStopsTheClearMusicToo) {
    gametest::TempDir dir;
    ResetWithSounds();
    Lib().soundFrames["Data\\clear.mp3"] = 100;
    RunRanking(1, 2);  // SPACE while the clear music still plays
    std::vector<std::string> stopped;
    for (const Call& c : fake::CallsOf("StopSoundHandle")) stopped.push_back(c.text);
    EXPECT_EQ(stopped, (std::vector<std::string>{"Data\\clear.mp3", "Data\\ending.mp3"}));
    EXPECT_EQ(fake::CountOf("IsSoundHandlePlaying"), 2);
    // The ending music never started: the clear music played to the end.
    for (const Call& c : fake::CallsOf("PlaySoundHandle")) EXPECT_NE(c.text, "Data\\ending.mp3");
}

TEST(RankingScreen, AClearMusicThatFailedToLoadDoesNotHoldBackTheEndingMusic) {
    gametest::TempDir dir;
    fake::Reset();
    // Loading the clear music fails, so its handle is -1 and the screen must not wait on it before
    // starting the ending music.
    Lib().failingFiles.insert("Data\\clear.mp3");
    LoadGameSounds();
    ASSERT_EQ(GameSounds.clearMusic, -1);
    RunRanking(1, 3);
    const auto plays = fake::CallsOf("PlaySoundHandle");
    bool ending = false;
    for (const Call& c : plays) {
        if (c.text == "Data\\ending.mp3") {
            ending = true;
            EXPECT_EQ(c.frame, 0);
        }
    }
    EXPECT_TRUE(ending);
}

TEST(RankingScreen, EndsWhenTheLibraryAsks) {
    gametest::TempDir dir;
    ResetWithSounds();
    Lib().endAtFrame = 4;
    ShowHiScore(-1);
    EXPECT_EQ(fake::CountOf("PresentScreen"), 4);
    // The last recorded call still refers to the ending music, so it is dealt with on the way out
    // even when the library ends the screen.
    EXPECT_EQ(Lib().calls.back().text, "Data\\ending.mp3");
}

TEST(GameOverScreen, FadesTheLastFrameSavesAndRanks) {
    struct Case {
        const char* what;
        bool file;
        HiScoreRecord before;
        int score;
        HiScoreRecord after;
        int rank;
    };
    // With no file and a score of 0, there is no rank but the file is still written, holding nine
    // zeros.
    const Case cases[] = {
        {"no file: the first positive score is first", false, {}, 120, {{120}}, 1},
        {"no file, score 0: no rank, the file is written", false, {}, 0, {}, -1},
        {"equal to the fifth goes sixth",
         true,
         {{90, 80, 70, 60, 50, 40, 30, 20, 10}},
         50,
         {{90, 80, 70, 60, 50, 50, 40, 30, 20}},
         6},
        {"not above the ninth: rewritten unchanged",
         true,
         {{90, 80, 70, 60, 50, 40, 30, 20, 10}},
         10,
         {{90, 80, 70, 60, 50, 40, 30, 20, 10}},
         -1},
    };
    for (const Case& c : cases) {
        gametest::TempDir dir;
        ResetWithSounds();
        // The table is cleared so the only scores are those from the file written next.
        HiScoreTable = HiScoreRecord{};
        if (c.file) {
            uint8_t bytes[36];
            EncodeHiScores(c.before, bytes);
            dir.Write("HiScore.sav", std::string(reinterpret_cast<char*>(bytes), 36));
        }
        // SPACE at 129 presents leaves the ranking that follows the 128 fade frames and the one
        // restoring frame.
        Lib().onPresent = [](int frame) {
            if (frame == 129) fake::SetKey(KeySpace, true);
        };
        GameOver(c.score);
        const auto copy = fake::CallsOf("GetDrawScreenGraph");
        ASSERT_EQ(copy.size(), 1u);
        // The full 640 by 480 screen is copied into the endeffect graph once, before the fade.
        EXPECT_EQ(copy[0].args, (std::vector<int>{0, 0, 640, 480, fake::GraphOf("Data\\endeffect.png"), 1, 0}))
            << c.what;
        const auto fade = fake::CallsOf("SetBrightnessRGB");
        ASSERT_EQ(fade.size(), 129u);
        for (int i = 0; i < 128; ++i) {
            // Brightness falls by 2 per frame from 255, so frame 127 gets 1, and frame 128 brings
            // back 255.
            EXPECT_EQ(fade[i].args, (std::vector<int>{255 - 2 * i, 255 - 2 * i, 255 - 2 * i}));
            EXPECT_EQ(fade[i].frame, i);
        }
        EXPECT_EQ(fade[128].args, (std::vector<int>{255, 255, 255}));
        EXPECT_EQ(fade[128].frame, 128);
        const std::string saved = dir.Read("HiScore.sav");
        uint8_t expected[36];
        EncodeHiScores(c.after, expected);
        EXPECT_EQ(saved, std::string(reinterpret_cast<char*>(expected), 36)) << c.what;
        // The ranking came after the wait, with or without the rank.
        const auto& calls = Lib().calls;
        int wait = -1, ranking = -1;
        for (int i = 0; i < static_cast<int>(calls.size()); ++i) {
            if (calls[i].name == "WaitMilliseconds") wait = i;
            // Only the first ending.png load is kept, because it marks when the ranking began.
            if (calls[i].name == "LoadGraphFile" && calls[i].text == "Data\\ending.png" && ranking < 0) ranking = i;
        }
        ASSERT_GE(wait, 0);
        // A 2500 ms wait comes between the fade and the ranking.
        EXPECT_EQ(calls[wait].args[0], 2500);
        EXPECT_GT(ranking, wait);
        bool clear = false;
        for (const Call& p : fake::CallsOf("PlaySoundHandle")) clear |= p.text == "Data\\clear.mp3";
        // The clear music plays only when the score earned a rank.
        EXPECT_EQ(clear, c.rank > 0) << c.what;
    }
}

}  // namespace
