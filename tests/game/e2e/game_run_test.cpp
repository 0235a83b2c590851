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

// The log line around a position (the log is Shift-JIS, as written).
std::string LineAt(const std::string& log, size_t at) {
    if (at == std::string::npos) return "";
    const size_t begin = log.rfind('\n', at);
    const size_t end = log.find('\n', at);
    return log.substr(begin == std::string::npos ? 0 : begin + 1, end == std::string::npos ? end : end - begin);
}

const std::string Direct3DRefusal = "Direct3Dオブジェクトの作成に失敗しました";
const std::string Direct3DStarted = "Direct3D 関連の初期化は正常に終了しました";

// A clean run: no picture or sound failed to load, no error, every tracked
// block freed by the end. With the "none" profile the stand-in refuses the
// Direct3D object and the library logs that, once, and draws without
// Direct3D; otherwise Direct3D starts, and none of the reasons for which its
// start-up gives up is logged.
void ExpectCleanLog(const RunReport& r, bool direct3dOffered) {
    std::string log = r.log;
    const size_t refusal = log.find(Direct3DRefusal);
    if (direct3dOffered) {
        EXPECT_NE(log.find(Direct3DStarted), std::string::npos) << "Direct3D did not start";
        for (const std::string& reason :
             {Direct3DRefusal, std::string("現在の画面モードで使用できる描画デバイスが見つかりませんでした"),
              std::string("使用可能なＺバッファが見つかりませんでした"),
              std::string("使用可能なテクスチャフォーマットが見つかりませんでした")}) {
            EXPECT_EQ(log.find(reason), std::string::npos) << "Direct3D gave up: " << LineAt(log, log.find(reason));
        }
    } else {
        EXPECT_EQ(log.find(Direct3DStarted), std::string::npos) << "Direct3D started though refused";
        if (refusal != std::string::npos) log.erase(refusal, Direct3DRefusal.size());
    }
    EXPECT_NE(log.find("DirectDraw 関連の初期化は正常に終了しました"), std::string::npos);
    EXPECT_EQ(log.find("失敗"), std::string::npos) << "a failure was logged: " << LineAt(log, log.find("失敗"));
    EXPECT_EQ(log.find("エラー"), std::string::npos) << "an error was logged: " << LineAt(log, log.find("エラー"));
    EXPECT_NE(log.find("Alloc memory dump"), std::string::npos);
    EXPECT_NE(log.find("Alloc num:0\r\n"), std::string::npos) << "tracked blocks left alive";
}

// Title, the first level, the countdown with SPACE held, play, ESC.
void RunSmoke(const char* direct3dProfile) {
    GameRun run(Plan::Smoke);
    run.OfferDirect3D(direct3dProfile);
    const RunReport r = run.Run();
    std::printf("smoke run (Direct3D profile \"%s\"): %.1f s, %d frames of play\n", direct3dProfile, r.seconds,
                r.playFrames);
    EXPECT_EQ(r.result, 0);
    EXPECT_FALSE(r.hitFrameCap);
    ExpectCleanLog(r, std::string(direct3dProfile) != "none");
    EXPECT_GE(r.playFrames, 480);
    EXPECT_EQ(CurrentGame.level, 3);
    EXPECT_EQ(CurrentGame.started, 1);
    EXPECT_GT(r.scoreSeen, 0);
    // The title picture and the ground cover the screen: the frames shown
    // are the game's.
    EXPECT_GT(r.titleLit, 0.9);  // the title picture
    EXPECT_GT(r.lastPlayLit, 0.9);
    // The stage music played through the frames of play, in virtual time.
    std::printf("heard %.2f s of play, peak %d\n", r.playSoundSeconds, r.playSoundPeak);
    EXPECT_GT(r.playSoundSeconds, 4.0);
    EXPECT_GT(r.playSoundPeak, 1000);
    EXPECT_EQ(run.HiScoreFile(), "");  // nothing is saved without a game over
}

TEST(GameRun, TitleLevelCountdownPlayAndEscOnTheTwoDimensionalPath) {
    RunSmoke("none");
}

TEST(GameRun, TitleLevelCountdownPlayAndEscWithDirect3D) {
    RunSmoke("hal");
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
    ExpectCleanLog(r, true);  // the stand-in's default offers Direct3D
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
