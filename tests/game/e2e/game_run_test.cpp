// The game run whole through the real library, headless, by a scripted
// player: a short game ended with ESC, and games that end with the player
// caught, over a missing, a short and a garbage "HiScore.sav".
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "game/high_score.h"
#include "game_run.h"

namespace gametest {
namespace {

std::string Bytes(const HiScoreRecord& table) {
    uint8_t bytes[HiScoreFileSize];
    EncodeHiScores(table, bytes);
    return std::string(reinterpret_cast<char*>(bytes), sizeof bytes);
}

HiScoreRecord TableOf(const std::string& bytes) {
    HiScoreRecord table = {};
    DecodeHiScores(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()), table);
    return table;
}

// A clean run: no picture or sound failed to load, no error, every tracked
// block freed by the end.
void ExpectCleanLog(const RunReport& r) {
    EXPECT_NE(r.log.find("DirectDraw 関連の初期化は正常に終了しました"), std::string::npos);
    EXPECT_EQ(r.log.find("失敗"), std::string::npos) << "a failure was logged";
    EXPECT_EQ(r.log.find("エラー"), std::string::npos) << "an error was logged";
    EXPECT_NE(r.log.find("Alloc memory dump"), std::string::npos);
    EXPECT_NE(r.log.find("Alloc num:0\r\n"), std::string::npos) << "tracked blocks left alive";
}

TEST(GameRun, TitleLevelCountdownPlayAndEsc) {
    GameRun run(Plan::Smoke);
    const RunReport r = run.Run();
    std::printf("smoke run: %.1f s, %d frames of play\n", r.seconds, r.playFrames);
    EXPECT_EQ(r.result, 0);
    EXPECT_FALSE(r.hitFrameCap);
    ExpectCleanLog(r);
    EXPECT_GE(r.playFrames, 480);
    EXPECT_EQ(CurrentGame.level, 3);
    EXPECT_EQ(CurrentGame.started, 1);
    EXPECT_GT(r.scoreSeen, 0);
    EXPECT_EQ(run.HiScoreFile(), "");  // nothing is saved without a game over
}

// Runs a game until the player is caught, then checks what every such run
// must show; gives the table that was saved.
HiScoreRecord RunCaught(const std::string* before, RunReport* out) {
    GameRun run(Plan::CaughtFast, before);
    const RunReport r = run.Run();
    *out = r;
    std::printf("game-over run: %.1f s, %d frames of play, score %d\n", r.seconds, r.playFrames, r.caughtAtScore);
    EXPECT_EQ(r.result, 0);
    EXPECT_FALSE(r.hitFrameCap);
    ExpectCleanLog(r);
    EXPECT_GT(r.caughtAtScore, 0);
    // 128 fading pictures and the ranking's first before its first key read
    // (the library may show a picture of its own now and then).
    EXPECT_GE(r.fadeAndRankingPresents, 129);
    EXPECT_LE(r.fadeAndRankingPresents, 131);
    // The fade starts from the frame in which the player was caught: nearly
    // the last one shown (the actors moved a step; the texts are gone).
    EXPECT_GT(r.fadeMatchesPlay, 0.9);
    EXPECT_TRUE(r.titleAfterGameOver);
    const std::string saved = run.HiScoreFile();
    EXPECT_EQ(saved.size(), 36u);
    return TableOf(saved);
}

TEST(GameRun, CaughtWithoutAHighScoreFile) {
    RunReport r;
    const HiScoreRecord saved = RunCaught(nullptr, &r);
    const HiScoreRecord expected = {{r.caughtAtScore}};
    for (int i = 0; i < HiScoreCount; ++i) EXPECT_EQ(saved.score[i], expected.score[i]) << i;
}

TEST(GameRun, CaughtOverAFullTable) {
    const std::string before = Bytes({{90000000, 80000000, 50, 40, 30, 20, 10, 5, 1}});
    RunReport r;
    const HiScoreRecord saved = RunCaught(&before, &r);
    ASSERT_GT(r.caughtAtScore, 50);
    const HiScoreRecord expected = {{90000000, 80000000, r.caughtAtScore, 50, 40, 30, 20, 10, 5}};
    for (int i = 0; i < HiScoreCount; ++i) EXPECT_EQ(saved.score[i], expected.score[i]) << i;
}

TEST(GameRun, CaughtOverAShortFileKeepsTheScoresItHolds) {
    // Four scores and half of a fifth: the four stay, the rest count as 0.
    const std::string before = Bytes({{90000000, 80000000, 70000000, 60000000}}).substr(0, 18);
    RunReport r;
    const HiScoreRecord saved = RunCaught(&before, &r);
    const HiScoreRecord expected = {{90000000, 80000000, 70000000, 60000000, r.caughtAtScore}};
    for (int i = 0; i < HiScoreCount; ++i) EXPECT_EQ(saved.score[i], expected.score[i]) << i;
}

TEST(GameRun, CaughtOverAGarbageFileKeepsItsNineValues) {
    // Not a table anyone saved: nine values that are neither ordered nor
    // plausible, and bytes past them. The file cannot tell garbage from
    // scores, so its nine values are kept in their order, the new score goes
    // before the first it beats, and the ninth value falls out as in any table.
    std::string before;
    for (int i = 0; i < 50; ++i) before.push_back(static_cast<char>(0x9E + 37 * i));
    const HiScoreRecord old = TableOf(before.substr(0, 36));
    RunReport r;
    const HiScoreRecord saved = RunCaught(&before, &r);
    HiScoreRecord expected = old;
    InsertHiScore(expected, r.caughtAtScore);
    for (int i = 0; i < HiScoreCount; ++i) EXPECT_EQ(saved.score[i], expected.score[i]) << i;
}

}  // namespace
}  // namespace gametest
