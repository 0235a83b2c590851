// The game's pure rules as tables: Enemies by score, contact with a Prowler,
// the map outside its border, the high-score table and its file bytes.
#include <gtest/gtest.h>

#include <cstring>

#include "fake_library.h"
#include "game/high_score.h"
#include "game/play_frame.h"
#include "game/tile_map.h"

namespace {

// Checks the game's pure rule functions against tables of inputs and expected outputs, with the
// inputs of each case streamed into its failure message. The enemy-count and contact tests need no
// setup. The map-building test queues random numbers in the fake library and reads back the
// recorded draws, so it calls fake::Reset first. The high-score tests compare whole records with
// memcmp, so every byte of the table must match, not just the values read. The encoding test
// checks fixed bytes and then decodes them back to the original record.
TEST(EnemyCount, FollowsTheScoreBands) {
    struct Case {
        int score, current, expected;
    };
    // The bands change at 5000, 10000, 30000 and 60000, and each boundary is tested at its value
    // and one below it: 4999 keeps 1 and 5000 gives 2.
    const Case cases[] = {
        {0, 1, 1},
        {4999, 1, 1},
        {5000, 1, 2},
        {9999, 2, 2},
        {10000, 2, 3},
        {29999, 3, 3},
        {30000, 3, 4},
        {59999, 4, 4},
        {60000, 4, 5},
        {99999, 5, 5},
        {100000, 5, 5},
        {250000, 5, 5},
        // From 100000 on the count is left as it is.
        {100000, 3, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EnemyCountForScore(c.score, c.current), c.expected) << "score " << c.score;
    }
}

TEST(Contact, NeedsLessThanSixteenPixelsOnBothAxes) {
    struct Case {
        int dx, dy, touches;
    };
    // The prowler sits at (300, 200) and the player is offset by (dx, dy). An offset of 15 on both
    // axes still touches, while 16 on either axis alone, in either sign, does not, so both |dx| <
    // 16 and |dy| < 16 are needed.
    const Case cases[] = {
        {0, 0, 1},  {15, 15, 1}, {-15, 15, 1}, {15, -15, 1}, {-15, -15, 1}, {16, 0, 0},
        {0, 16, 0}, {-16, 0, 0}, {0, -16, 0},  {16, 16, 0},  {15, 16, 0},   {100, 0, 0},
    };
    for (const Case& c : cases) {
        Prowler prowler = {};
        prowler.x = 300;
        prowler.y = 200;
        Player player = {};
        player.x = 300 + c.dx;
        player.y = 200 + c.dy;
        EXPECT_EQ(ProwlerTouchesPlayer(prowler, player), c.touches) << "dx " << c.dx << " dy " << c.dy;
    }
}

TEST(TileMapProbe, AnswersOpenOutsideTheMapAndReadsTheCellsInside) {
    TileMap map;
    for (auto& row : map.cells)
        for (int32_t& cell : row) cell = 0;  // all walls
    // One cell holding 2 is expected to probe as open (0) while the zeros probe as walls (1), so
    // the probe must read the grid rather than give one answer for every inside cell.
    map.cells[3][4] = 2;
    struct Case {
        int row, column, wall;
    };
    // Rows run 0..14 and columns 0..19, so 15 and 20 are one past the border; the far values
    // -100000 and 1 << 30 must also come back open.
    const Case cases[] = {
        {0, 0, 1},       {14, 19, 1},     {3, 4, 0},                                         // inside
        {-1, 0, 0},      {15, 0, 0},      {0, -1, 0}, {0, 20, 0}, {-1, -1, 0}, {15, 20, 0},  // one past the border
        {-100000, 5, 0}, {5, 1 << 30, 0},
    };
    for (const Case& c : cases) { EXPECT_EQ(IsWallCell(map, c.row, c.column), c.wall) << c.row << "," << c.column; }
}

TEST(TileMapBuild, DrawsOneRandomPerCellRowByRowAndOpensTheHouseCell) {
    fake::Reset();
    // Serve a zero (a wall) for every cell: only the house cell may be open.
    for (int i = 0; i < MapRows * MapColumns; ++i) fake::Lib().randoms.push_back(0);
    TileMap map;
    // The 0x7F fill makes every cell nonzero before the build, so a cell the build left unwritten
    // would not read as 0.
    std::memset(&map, 0x7F, sizeof map);
    BuildTileMap(map, 8);
    const auto draws = fake::CallsOf("GetRandomUpTo");
    // 300 draws is one per cell of the 15 by 20 map, and each draw passes the given 8 as its
    // bound.
    ASSERT_EQ(draws.size(), 300u);
    for (const auto& d : draws) EXPECT_EQ(d.args[0], 8);
    for (int r = 0; r < MapRows; ++r) {
        // Cell (0, 9) is the house cell: it comes out 1 even though a 0 was drawn for it.
        for (int c = 0; c < MapColumns; ++c) EXPECT_EQ(map.cells[r][c], r == 0 && c == 9 ? 1 : 0) << r << "," << c;
    }

    // Row-major order: the value drawn k-th lands in cell (k / 20, k % 20).
    fake::Reset();
    // The values 1..7 repeat, so each cell's expected value follows from its draw index k, for
    // example k = 23 gives cell (1, 3) = 23 % 7 + 1 = 3.
    for (int i = 0; i < MapRows * MapColumns; ++i) fake::Lib().randoms.push_back(i % 7 + 1);
    BuildTileMap(map, 15);
    for (int k = 0; k < MapRows * MapColumns; ++k) {
        // k = 9 is the house cell (0, 9), which is overwritten after its draw.
        if (k == 9) continue;
        EXPECT_EQ(map.cells[k / 20][k % 20], k % 7 + 1) << k;
    }
}

TEST(HiScoreInsert, PlacesTheScoreAboveTheFirstItBeats) {
    struct Case {
        const char* what;
        HiScoreRecord before;
        int score;
        int rank;
        HiScoreRecord after;
    };
    // A score goes in front of the first entry it is strictly greater than, and the ninth entry
    // falls off. For example, 50 passes the equal fifth entry, takes index 5 and returns rank 6. A
    // score that beats no entry returns -1 and leaves the table as it was. No order is assumed: 6
    // beats the first entry 5, so it goes first and 700 stays behind it.
    const Case cases[] = {
        {"zero into zeros", {{0, 0, 0, 0, 0, 0, 0, 0, 0}}, 0, -1, {{0, 0, 0, 0, 0, 0, 0, 0, 0}}},
        {"first positive", {{0, 0, 0, 0, 0, 0, 0, 0, 0}}, 10, 1, {{10, 0, 0, 0, 0, 0, 0, 0, 0}}},
        {"equal to the fifth goes sixth",
         {{90, 80, 70, 60, 50, 40, 30, 20, 10}},
         50,
         6,
         {{90, 80, 70, 60, 50, 50, 40, 30, 20}}},
        {"equal to the ninth stays out",
         {{90, 80, 70, 60, 50, 40, 30, 20, 10}},
         10,
         -1,
         {{90, 80, 70, 60, 50, 40, 30, 20, 10}}},
        {"below the ninth", {{90, 80, 70, 60, 50, 40, 30, 20, 10}}, 5, -1, {{90, 80, 70, 60, 50, 40, 30, 20, 10}}},
        {"above all", {{90, 80, 70, 60, 50, 40, 30, 20, 10}}, 100, 1, {{100, 90, 80, 70, 60, 50, 40, 30, 20}}},
        {"just above the ninth", {{90, 80, 70, 60, 50, 40, 30, 20, 10}}, 11, 9, {{90, 80, 70, 60, 50, 40, 30, 20, 11}}},
        {"unsorted values keep their order", {{5, -3, 700, 0, 0, 0, 0, 0, 0}}, 6, 1, {{6, 5, -3, 700, 0, 0, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        HiScoreRecord table = c.before;
        EXPECT_EQ(InsertHiScore(table, c.score), c.rank) << c.what;
        EXPECT_EQ(std::memcmp(&table, &c.after, sizeof table), 0) << c.what;
    }
}

TEST(HiScoreBytes, AreNineLittleEndianSignedScores) {
    // These values cover each byte position (0x01020304), sign extension (-2), both int32 limits,
    // and carries at 256 and 65536.
    const HiScoreRecord table = {{0x01020304, -2, 0, 2147483647, -2147483647 - 1, 1, 256, 65536, 7}};
    uint8_t bytes[HiScoreFileSize];
    EncodeHiScores(table, bytes);
    const uint8_t expected[HiScoreFileSize] = {0x04, 0x03, 0x02, 0x01, 0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0,
                                               0xFF, 0xFF, 0xFF, 0x7F, 0,    0,    0,    0x80, 1, 0, 0, 0,
                                               0,    1,    0,    0,    0,    0,    1,    0,    7, 0, 0, 0};
    EXPECT_EQ(std::memcmp(bytes, expected, sizeof bytes), 0);
    HiScoreRecord back;
    DecodeHiScores(bytes, HiScoreFileSize, back);
    EXPECT_EQ(std::memcmp(&back, &table, sizeof table), 0);

    // A short read: complete scores in place, the rest 0 (a partial score too).
    HiScoreRecord shortRead;
    // The 0x55 fill shows that decoding writes every entry, zeroing the ones its bytes do not
    // cover.
    std::memset(&shortRead, 0x55, sizeof shortRead);
    // 11 bytes hold two whole scores and three bytes of a third; the third comes out 0, not a
    // partial value.
    DecodeHiScores(bytes, 11, shortRead);
    EXPECT_EQ(shortRead.score[0], 0x01020304);
    EXPECT_EQ(shortRead.score[1], -2);
    for (int i = 2; i < HiScoreCount; ++i) EXPECT_EQ(shortRead.score[i], 0) << i;
}

}  // namespace
