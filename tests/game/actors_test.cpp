// The actors' steps against the stand-in library: the player's keys, walls and
// clamp; the wanderers' edge turns, push-back and animations; the beams' run
// around the border and their coin.
#include <gtest/gtest.h>

#include <vector>

#include "fake_library.h"
#include "game/enemy_beam.h"
#include "game/player.h"
#include "game/wanderers.h"

namespace {

// Every cell is set to 1, the value these tests treat as open ground; the tests mark a wall by
// writing 0 into a cell.
TileMap OpenMap() {
    TileMap map;
    for (auto& row : map.cells)
        for (int32_t& cell : row) cell = 1;
    return map;
}

// Resets the fake library before InitPlayer, so each case starts with no recorded calls and no
// keys down; RunMoveCases relies on this when it counts exactly one GetAllKeyStates.
Player PlayerAt(int x, int y) {
    fake::Reset();
    Player p;
    InitPlayer(p);
    p.x = x;
    p.y = y;
    return p;
}

// Presses the keys for one MovePlayer call.
void Step(Player& p, const TileMap& map, const std::vector<int>& keys) {
    // All 256 key codes are released first, so only the listed keys read as down during this
    // MovePlayer call.
    for (int k = 0; k < 256; ++k) fake::SetKey(k, false);
    for (int k : keys) fake::SetKey(k, true);
    MovePlayer(p, map);
}

// One player step: the start position, the keys held, wall cells as (row, column) pairs written as
// 0 into an open map, and the expected position and facing afterwards.
struct MoveCase {
    const char* what;
    int x, y;
    std::vector<int> keys;
    std::vector<std::pair<int, int>> walls;
    int expectX, expectY, expectFacing;
};

// Each case gets its own open map, walls and freshly reset player, so no case carries state into
// the next.
void RunMoveCases(const std::vector<MoveCase>& cases) {
    for (const MoveCase& c : cases) {
        TileMap map = OpenMap();
        for (auto [r, col] : c.walls) map.cells[r][col] = 0;
        Player p = PlayerAt(c.x, c.y);
        // Facing starts at 0, so an expected facing of 1 can only come from RIGHT being held in
        // that step.
        p.facing = 0;
        Step(p, map, c.keys);
        EXPECT_EQ(p.x, c.expectX) << c.what;
        EXPECT_EQ(p.y, c.expectY) << c.what;
        EXPECT_EQ(p.facing, c.expectFacing) << c.what;
        // MovePlayer reads the keyboard once per call, whatever keys are held.
        EXPECT_EQ(fake::CountOf("GetAllKeyStates"), 1) << c.what;
    }
}

// A step is 3 pixels per axis, so UP takes y 240 to 237; the clamp lines lie at 16 and 624 across
// and at 16 and 464 down.
TEST(PlayerMove, OpenGroundAndTheScreenBorder) {
    RunMoveCases({
        {"up", 320, 240, {KeyUp}, {}, 320, 237, 0},
        {"down", 320, 240, {KeyDown}, {}, 320, 243, 0},
        {"left", 320, 240, {KeyLeft}, {}, 317, 240, 0},
        {"right", 320, 240, {KeyRight}, {}, 323, 240, 1},
        {"up and down cancel out", 320, 240, {KeyUp, KeyDown}, {}, 320, 240, 0},
        {"left then right: facing right", 320, 240, {KeyLeft, KeyRight}, {}, 320, 240, 1},
        {"diagonal", 320, 240, {KeyUp, KeyRight}, {}, 323, 237, 1},
        // At the clamp lines; the probes there reach one row or column past the
        // map, which counts as open, and the clamp puts the figure back.
        {"top", 320, 16, {KeyUp}, {}, 320, 16, 0},
        {"bottom", 320, 464, {KeyDown}, {}, 320, 464, 0},
        {"left border", 16, 240, {KeyLeft}, {}, 16, 240, 0},
        {"right border", 624, 240, {KeyRight}, {}, 624, 240, 1},
        {"corner", 624, 464, {KeyDown, KeyRight}, {}, 624, 464, 1},
    });
}

// Tiles are 32 pixels: x 345 is 25 pixels into column 10 (320 to 351), and y 170 lies in row 5
// (160 to 191). When UP is blocked by the wall in row 4, an offset above 24 slides right by one
// (345 to 346), an offset below 8 slides left (327, offset 7, to 326), and offsets 8 to 24 stay
// put. A push moves 3 pixels: 325 goes to 328 before the step up to 167.
TEST(PlayerMove, WallsBlockPushAndSlide) {
    RunMoveCases({
        // UP into a wall cell (row 4 above row 5): slide toward the nearer border.
        {"blocked, right part of the tile", 345, 170, {KeyUp}, {{4, 10}}, 346, 170, 0},
        {"blocked, left part of the tile", 327, 170, {KeyUp}, {{4, 10}}, 326, 170, 0},
        {"blocked, middle of the tile", 336, 170, {KeyUp}, {{4, 10}}, 336, 170, 0},
        {"blocked at 24 stays", 344, 170, {KeyUp}, {{4, 10}}, 344, 170, 0},
        {"blocked at 8 stays", 328, 170, {KeyUp}, {{4, 10}}, 328, 170, 0},
        // Open above, a wall beside the way: pushed away, then the step.
        {"wall up-left pushes right", 325, 170, {KeyUp}, {{4, 9}}, 328, 167, 0},
        {"wall up-right pushes left", 340, 170, {KeyUp}, {{4, 11}}, 337, 167, 0},
        {"wall up-left, right half: no push", 340, 170, {KeyUp}, {{4, 9}}, 340, 167, 0},
        {"wall down-left pushes right", 325, 150, {KeyDown}, {{5, 9}}, 328, 153, 0},
        {"wall left-above pushes down", 330, 165, {KeyLeft}, {{4, 9}}, 327, 168, 0},
        {"wall left-below pushes up", 330, 180, {KeyLeft}, {{6, 9}}, 327, 177, 0},
        {"blocked left slides down", 330, 185, {KeyLeft}, {{5, 9}}, 330, 186, 0},
        {"blocked right slides up", 340, 165, {KeyRight}, {{5, 11}}, 340, 164, 1},
        // The test comes before the move: the last open step enters the wall.
        {"last step into the wall", 320, 176, {KeyUp}, {{4, 10}}, 320, 173, 0},
    });
}

// The map has 15 rows and 20 columns of 32 pixels, so row 15 and column 20, like row and column
// -1, lie one past its edge.
TEST(PlayerMove, ProbesPastTheMapCountAsOpen) {
    // A map of walls with only the player's cell (and the one it steps into)
    // open: every probe that reaches past the border must answer, and answer
    // open. A wall there would make the figure slide at the bottom and right
    // borders (x 99, y 99 below).
    struct Case {
        const char* what;
        int x, y;
        std::vector<int> keys;
        int openRow, openColumn, expectX, expectY;
    };
    const Case cases[] = {
        {"DOWN at the bottom probes row 15", 100, 464, {KeyDown}, 14, 3, 100, 464},
        {"RIGHT at the right border probes column 20", 624, 100, {KeyRight}, 3, 19, 624, 100},
        {"UP then LEFT in row 0: LEFT probes row -1", 100, 16, {KeyUp, KeyLeft}, 0, 2, 97, 16},
        {"UP in column 0 probes column -1", 16, 100, {KeyUp}, 2, 0, 16, 97},
    };
    for (const Case& c : cases) {
        TileMap map;
        for (auto& row : map.cells)
            for (int32_t& cell : row) cell = 0;
        // The player's own cell: (100, 464) falls in row 14, column 3, and (624, 100) falls in row
        // 3, column 19.
        map.cells[c.y / 32][c.x / 32] = 1;
        // The cell the step leads into; in the DOWN and RIGHT cases it is the player's own cell
        // again, so every other cell the probes can reach stays a wall.
        map.cells[c.openRow][c.openColumn] = 1;
        Player p = PlayerAt(c.x, c.y);
        Step(p, map, c.keys);
        EXPECT_EQ(p.x, c.expectX) << c.what;
        EXPECT_EQ(p.y, c.expectY) << c.what;
    }
}

// The cell index each PutGraph drew, through the handles the actor loaded.
std::vector<int> DrawnCells(const int32_t* graph, int count) {
    std::vector<int> out;
    for (const fake::Call& c : fake::CallsOf("PutGraph")) {
        for (int i = 0; i < count; ++i) {
            // args[2] is where the fake library records the picture handle of a PutGraph call.
            if (c.args[2] == graph[i]) out.push_back(i);
        }
    }
    return out;
}

// Expands (cell, frames) runs into one entry per frame: {{3, 2}, {4, 1}} gives 3, 3, 4.
std::vector<int> Cycle(std::initializer_list<std::pair<int, int>> runs) {
    std::vector<int> out;
    for (auto [cell, frames] : runs) out.insert(out.end(), frames, cell);
    return out;
}

TEST(Animation, CyclesOfThePlayerEnemyProwlerAndShade) {
    const TileMap map = OpenMap();
    {
        Player p = PlayerAt(320, 240);
        p.facing = 1;
        for (int i = 0; i < 32; ++i) DrawPlayer(p);
        // 32 draws with facing 1: cells 3, 4, 5, 4, 3 each held for 6 frames (30 draws), then two
        // more at cell 3 as the cycle starts again.
        std::vector<int> expected = Cycle({{3, 6}, {4, 6}, {5, 6}, {4, 6}, {3, 6}, {3, 1}, {3, 1}});
        EXPECT_EQ(DrawnCells(p.graph, 6), expected);
    }
    {
        fake::Reset();
        Enemy e;
        InitEnemy(e);
        e.stepsPerDirection = 1000;  // no direction draws in the way
        e.y = 200;
        for (int i = 0; i < 52; ++i) MoveEnemy(e);
        // Ten runs of 5 frames make 50 moves; the last two moves restart the cycle at cell 0.
        const std::vector<int> expected =
            Cycle({{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {4, 5}, {3, 5}, {2, 5}, {1, 5}, {0, 5}, {0, 1}, {0, 1}});
        EXPECT_EQ(DrawnCells(e.graph, 5), expected);
        EXPECT_EQ(DrawnCells(e.graphK, 5), expected);
        // The second picture 25 pixels below the body.
        const auto draws = fake::CallsOf("PutGraph");
        // Each MoveEnemy draws twice, the body first and then the second picture, so 52 moves give
        // 104 calls, interleaved.
        ASSERT_EQ(draws.size(), 104u);
        EXPECT_EQ(draws[1].args[1], draws[0].args[1] + 25);
        EXPECT_EQ(draws[1].args[0], draws[0].args[0]);
    }
    {
        fake::Reset();
        Prowler pr;
        InitProwler(pr);
        pr.stepsPerDirection = 1000;
        pr.y = 200;
        // 22 moves: cells 0, 1, 2 and 1 for 5 frames each, then two frames at 0.
        for (int i = 0; i < 22; ++i) MoveProwler(pr, map);
        EXPECT_EQ(DrawnCells(pr.graph, 3), Cycle({{0, 5}, {1, 5}, {2, 5}, {1, 5}, {0, 1}, {0, 1}}));
    }
    {
        fake::Reset();
        Shade s;
        InitShade(s);
        // Placed mid-screen, away from the edge lines, so no edge turn draws a random number
        // during the animation.
        s.x = 320;
        s.y = 240;
        s.stepsPerDirection = 1000;
        for (int i = 0; i < 51; ++i) MoveShade(s);
        EXPECT_EQ(DrawnCells(s.graph, 5),
                  Cycle({{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {4, 5}, {3, 5}, {2, 5}, {1, 5}, {0, 5}, {0, 1}}));
    }
}

// From InitShade's position the first MoveShade makes both a bottom and a right edge turn, and
// each draws GetRandomUpTo(2). Over all nine pairs of draws, only the right turn's value decides
// the direction: 5, 6 or 7.
TEST(Wanderer, TheShadeLeavesItsCornerLeftwardsWhateverTheBottomTurnDrew) {
    for (int bottom = 0; bottom <= 2; ++bottom) {
        for (int right = 0; right <= 2; ++right) {
            fake::Reset();
            Shade s;
            InitShade(s);
            // The first queued value answers the bottom turn's draw and the second answers the
            // right turn's.
            fake::Lib().randoms = {bottom, right};
            MoveShade(s);
            EXPECT_EQ(s.direction, 5 + right);
            EXPECT_EQ(s.x, 640);
            EXPECT_EQ(s.y, 479);  // the first step went up
            EXPECT_EQ(s.stepCounter, 1);
            const auto draws = fake::CallsOf("GetRandomUpTo");
            ASSERT_EQ(draws.size(), 2u);
            EXPECT_EQ(draws[0].args[0], 2);
            EXPECT_EQ(draws[1].args[0], 2);
        }
    }
}

// 0 is up, 2 right, 4 down and 6 left. A bottom turn maps its draw r of 0, 1 or 2 to 7, 0 or 1;
// the top gives 3 + r, the left 1 + r and the right 5 + r. With {4, 2} the count's draw takes the
// 4 first, then the bottom turn's 2 gives direction 1.
TEST(Wanderer, EdgeTurnsAndTheDirectionCount) {
    struct Case {
        const char* what;
        int x, y, direction, stepCounter;
        std::vector<int> randoms;
        int expectDirection, expectStepCounter, expectDraws;
    };
    // A counter of 199 reaches the direction count on this step, so it returns to 0 and one draw
    // picks the new direction; otherwise the counter only goes up by one. In the corner the top
    // turn and the left turn both draw, and the left turn's result is kept.
    const Case cases[] = {
        {"inside: no draw", 300, 200, 2, 0, {}, 2, 1, 0},
        {"count reached: a new direction", 300, 200, 2, 199, {6}, 6, 0, 1},
        {"below the bottom line: up-left", 300, 470, 4, 0, {0}, 7, 1, 1},
        {"below the bottom line: up", 300, 470, 4, 0, {1}, 0, 1, 1},
        {"below the bottom line: up-right", 300, 470, 4, 0, {2}, 1, 1, 1},
        {"above the top line: downwards", 300, 10, 0, 0, {1}, 4, 1, 1},
        {"left of the left line: rightwards", 10, 200, 6, 0, {2}, 3, 1, 1},
        {"right of the right line: leftwards", 630, 200, 2, 0, {0}, 5, 1, 1},
        {"corner: the left turn wins", 10, 10, 7, 0, {0, 0}, 1, 1, 2},
        {"count and edge in one step", 300, 470, 4, 199, {4, 2}, 1, 0, 2},
    };
    for (const Case& c : cases) {
        fake::Reset();
        Enemy e;
        InitEnemy(e);
        e.x = c.x;
        e.y = c.y;
        e.direction = c.direction;
        e.stepCounter = c.stepCounter;
        // The fake library's GetRandomUpTo hands these values out in order; expectDraws counts the
        // calls the step made.
        fake::Lib().randoms.assign(c.randoms.begin(), c.randoms.end());
        MoveEnemy(e);
        EXPECT_EQ(e.direction, c.expectDirection) << c.what;
        EXPECT_EQ(e.stepCounter, c.expectStepCounter) << c.what;
        EXPECT_EQ(fake::CountOf("GetRandomUpTo"), c.expectDraws) << c.what;
    }
}

TEST(Wanderer, AnActorBeyondAnEdgeDrawsEveryFrameUntilBackInside) {
    fake::Reset();
    Enemy e;
    InitEnemy(e);
    e.x = 300;
    e.y = 467;  // three pixels below the line
    e.direction = 4;
    // Four values, one for each frame that ends beyond the bottom line; the fifth frame ends on
    // 464 and makes no draw.
    for (int i = 0; i < 4; ++i) fake::Lib().randoms.push_back(1);  // straight up
    for (int frame = 0; frame < 5; ++frame) MoveEnemy(e);
    // Frame 1 moves down to 468 and turns up; 467, 466, 465 still lie beyond
    // the line; 464 is on it.
    EXPECT_EQ(e.y, 464);
    EXPECT_EQ(fake::CountOf("GetRandomUpTo"), 4);
    // stepCounter counts each of the five moves, edge turns included.
    EXPECT_EQ(e.stepCounter, 5);
}

// 175 lies 15 pixels into row 5 and column 5 (160 to 191). Each wall test uses the position left
// by the step before it. With walls above and below, the Prowler goes down and then back up,
// ending at y 175. The wall right of 190 sends it back from 191 to 190.
TEST(Prowler, PushedOutOfWallsEachTestOnThePositionBefore) {
    struct Case {
        const char* what;
        int x, y;
        std::vector<std::pair<int, int>> walls;
        int expectX, expectY;
    };
    // The Prowler moves right by one first (direction 2).
    const Case cases[] = {
        {"open", 175, 175, {}, 176, 175},
        {"wall above pushes down", 175, 175, {{4, 5}}, 176, 176},
        {"walls above and below: down, then back up", 175, 175, {{4, 5}, {6, 5}}, 176, 175},
        {"wall to the right pushes left", 190, 176, {{5, 6}}, 190, 176},
        {"at the bottom border the row below is open", 300, 465, {}, 301, 465},
        {"at the right border the column past is open", 624, 200, {}, 625, 200},
    };
    for (const Case& c : cases) {
        fake::Reset();
        TileMap map = OpenMap();
        for (auto [r, col] : c.walls) map.cells[r][col] = 0;
        Prowler p;
        InitProwler(p);
        p.x = c.x;
        p.y = c.y;
        p.direction = 2;
        // Values queued so each draw the step may make has one.
        fake::Lib().randoms = {2, 2, 2};
        MoveProwler(p, map);
        EXPECT_EQ(p.x, c.expectX) << c.what;
        EXPECT_EQ(p.y, c.expectY) << c.what;
    }
}

// Modes are 0 down, 1 up, 2 right and 3 left. The beam's end moves 5 pixels a frame, and each
// frame adds one to stepCounter, or two when a corner turn takes its second step in the same
// frame.
TEST(Beam, RunsAroundTheBorderTurningTwiceAtCornersIntoTheVertical) {
    fake::Reset();
    EnemyBeam b;
    InitEnemyBeam(b);
    EXPECT_EQ(b.colour, fake::Color565(255, 0, 0));
    // The point passed in is the line's start: the one PutLine runs from (304, 16) to the beam's
    // end, in the beam's colour, with 1 as its last argument.
    MoveEnemyBeam(b, 304, 16);
    EXPECT_EQ(b.endX, 320);
    EXPECT_EQ(b.endY, 485);
    EXPECT_EQ(b.mode, 3);  // left along the bottom
    const auto lines = fake::CallsOf("PutLine");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].args, (std::vector<int>{304, 16, 320, 485, fake::Color565(255, 0, 0), 1}));

    struct Case {
        const char* what;
        int endX, endY, mode, stepCounter;
        int expectX, expectY, expectMode, expectCounter;
    };
    // When left or right hits a side, the beam turns vertical at once and takes a second step (485
    // to 480, counter 10 to 12). When up or down hits the top or bottom, it turns horizontal and
    // stops there for the frame. At counter 99 the count runs out: the counter goes to 0, the coin
    // turns the new up into down, and no second step is taken.
    const Case cases[] = {
        {"left reaches x 0: up in the same frame", 5, 485, 3, 10, 0, 480, 1, 12},
        {"right reaches the right border: up too", 635, 300, 2, 10, 640, 295, 1, 12},
        {"right along the top: down in the same frame", 635, 0, 2, 10, 640, 5, 0, 12},
        {"up reaches the top: left, next frame", 300, 5, 1, 10, 300, 0, 3, 11},
        {"up at x 0 reaches the top: right", 0, 5, 1, 10, 0, 0, 2, 11},
        {"down reaches the bottom: left", 640, 475, 0, 10, 640, 480, 3, 11},
        {"a corner on the last count: no second step; coin 1 turns up to down", 5, 485, 3, 99, 0, 485, 0, 0},
    };
    for (const Case& c : cases) {
        fake::Reset();
        EnemyBeam beam;
        InitEnemyBeam(beam);
        beam.endX = c.endX;
        beam.endY = c.endY;
        beam.mode = c.mode;
        beam.stepCounter = c.stepCounter;
        // The coin value for the one case whose counter runs out.
        fake::Lib().randoms = {1};
        MoveEnemyBeam(beam, 0, 0);
        EXPECT_EQ(beam.endX, c.expectX) << c.what;
        EXPECT_EQ(beam.endY, c.expectY) << c.what;
        EXPECT_EQ(beam.mode, c.expectMode) << c.what;
        EXPECT_EQ(beam.stepCounter, c.expectCounter) << c.what;
    }
}

// Coin 0 turns down into up and right into left; coin 1 turns up into down and left into right;
// every other mode stays.
TEST(Beam, TheCoinReversesDownAndRightOnZeroAndUpAndLeftOnOne) {
    struct Case {
        int mode, coin, expectMode;
    };
    const Case cases[] = {
        {0, 0, 1}, {2, 0, 3}, {1, 0, 1}, {3, 0, 3},  // coin 0
        {0, 1, 0}, {2, 1, 2}, {1, 1, 0}, {3, 1, 2},  // coin 1
    };
    for (const Case& c : cases) {
        fake::Reset();
        EnemyBeam b;
        InitEnemyBeam(b);
        b.mode = c.mode;
        // A counter of 100 makes this the coin's frame: one GetRandomUpTo(1) draw, the counter
        // back to 0, and no move.
        b.stepCounter = 100;
        b.endX = 200;
        b.endY = 200;
        fake::Lib().randoms = {c.coin};
        MoveEnemyBeam(b, 0, 0);
        EXPECT_EQ(b.mode, c.expectMode) << "mode " << c.mode << " coin " << c.coin;
        // The drawn value is kept in the coin field.
        EXPECT_EQ(b.coin, c.coin);
        EXPECT_EQ(b.stepCounter, 0);
        EXPECT_EQ(b.endX, 200);  // no move in the coin's frame
        EXPECT_EQ(b.endY, 200);
        const auto draws = fake::CallsOf("GetRandomUpTo");
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].args[0], 1);
    }
}

}  // namespace
