#include "game_run.h"

#include <unistd.h>

#include <time.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <queue>
#include <sstream>
#include <vector>

#include "game/game_main.h"
#include "game/play_frame.h"
#include "game/tile_map.h"
#include "platform/dsound/dsound_testing.h"
#include "platform/present/present.h"
#include "platform/testing/config.h"
#include "platform/testing/testing.h"
#include "platform/user/user_controls.h"

#ifndef KZ_GAME_DATA_DIR
#error "KZ_GAME_DATA_DIR names the game's Data folder"
#endif

namespace gametest {

namespace {

// A run that has not ended after this many presents has gone wrong.
constexpr uint64_t FrameCap = 20000;

struct Player {
    Plan plan = Plan::Smoke;
    RunReport* report = nullptr;
    bool down[256] = {};
    bool caught = false;  // the fade or the ranking after a catch
    bool rankingRead = false;
    int titlePresents = 0;
    bool listening = false;
    std::vector<uint32_t> title, lastPlay, firstFade;
};

void Press(Player& p, int code, bool down) {
    if (p.down[code] == down) return;
    p.down[code] = down;
    plat::testing::ScriptKey(0, code, down);
}

std::vector<uint32_t> Capture() {
    std::vector<uint32_t> pixels(ScreenWidth * ScreenHeight);
    int32_t w = 0, h = 0;
    if (plat::GetCapturedFrame(pixels.data(), static_cast<int64_t>(pixels.size()), &w, &h) != 0) pixels.clear();
    return pixels;
}

// The share of pixels that are not black.
double LitShare(const std::vector<uint32_t>& pixels) {
    if (pixels.empty()) return 0;
    size_t lit = 0;
    for (uint32_t pixel : pixels) lit += (pixel & 0xFFFFFFu) != 0;
    return static_cast<double>(lit) / static_cast<double>(pixels.size());
}

bool CaughtNow(const GameSession& g) {
    for (int i = 0; i < g.prowlerCount && i < ActorArraySize; ++i) {
        if (ProwlerTouchesPlayer(g.prowlers[i], g.player)) return true;
    }
    return false;
}

void OnPresented(Player& p) {
    const GameSession& g = CurrentGame;
    const uint64_t presents = plat::testing::ScriptFrame();
    if (presents >= FrameCap) {
        p.report->hitFrameCap = true;
        Press(p, KeyEscape, true);
    }
    if (p.caught) {
        if (!p.rankingRead) ++p.report->fadeAndRankingPresents;
        return;
    }
    if (g.level == 0) {
        p.title = Capture();
        ++p.titlePresents;
        return;
    }
    if (CaughtNow(g)) {
        // The game tests contact before it presents and stops on it, so a
        // picture shown with the player caught is the fade's first.
        p.caught = true;
        p.report->caughtAtScore = g.score;
        p.report->fadeAndRankingPresents = 1;
        if (p.plan == Plan::CaughtFast) p.firstFade = Capture();
        return;
    }
    if (!p.listening) p.listening = plat::dsound_testing::StartCapture() == 0;
    ++p.report->playFrames;
    p.report->scoreSeen = g.score;
    p.lastPlay = Capture();
}

// What the output played since play began: its length and loudest sample.
void Listen(Player& p) {
    if (!p.listening) return;
    const plat::dsound_testing::Capture heard = plat::dsound_testing::ReadCapture();
    if (heard.rate == 0) return;
    p.report->playSoundSeconds = static_cast<double>(heard.samples.size() / 2) / heard.rate;
    for (int16_t sample : heard.samples) p.report->playSoundPeak = std::max(p.report->playSoundPeak, std::abs(sample));
}

void OnKeyRead(Player& p) {
    const GameSession& g = CurrentGame;
    if (p.caught) {
        if (g.level != 0) {
            // The ranking: SPACE held until the next game's set-up has begun
            // (reads between the ranking's own may take a shorter tap).
            p.rankingRead = true;
            Press(p, KeySpace, true);
            return;
        }
        // The next game's set-up has run: the title is back.
        Press(p, KeySpace, false);
        p.report->titleAfterGameOver = true;
        Press(p, KeyEscape, true);
        return;
    }
    if (g.level == 0) {
        // The first line, level 3, once the title has been shown a while.
        Press(p, KeySpace, p.titlePresents >= 10);
        return;
    }
    // Play. SPACE until the countdown has seen it.
    Press(p, KeySpace, g.spacePressed == 0);
    if (p.plan == Plan::Smoke) {
        if (g.started == 1 && g.countdownFrame >= 280 && p.report->playFrames >= 480 && !p.down[KeyEscape]) {
            Listen(p);
            Press(p, KeyEscape, true);
        }
        return;
    }
    bool keys[4] = {};
    if (g.prowlerCount > 0) {
        StepsToward(g, g.prowlers[0].x, g.prowlers[0].y, keys);
    } else {
        // No Prowler out yet: walk into the first Enemy's beam to raise an
        // alarm, which lets one out.
        int x = 0, y = 0;
        BeamTarget(g, &x, &y);
        StepsToward(g, x, y, keys);
    }
    Press(p, KeyUp, keys[0]);
    Press(p, KeyDown, keys[1]);
    Press(p, KeyLeft, keys[2]);
    Press(p, KeyRight, keys[3]);
}

void Callback(plat::testing::ScriptMoment moment, uint64_t, void* data) {
    Player& p = *static_cast<Player*>(data);
    if (moment == plat::testing::ScriptMoment::FramePresented) {
        OnPresented(p);
    } else {
        OnKeyRead(p);
    }
}

// The real time a run takes, whatever clock the library runs on.
double RealSeconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double Match(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.empty() || a.size() != b.size()) return 0;
    size_t same = 0;
    for (size_t i = 0; i < a.size(); ++i) same += a[i] == b[i];
    return static_cast<double>(same) / static_cast<double>(a.size());
}

}  // namespace

void BeamTarget(const GameSession& game, int* x, int* y) {
    // Near the Enemy the beam turns slowly, so a figure standing on it is
    // swept over its centre before long; 60 pixels out lies below the
    // Enemy's second picture, which would hide the beam.
    constexpr double Distance = 60;
    const Enemy& enemy = game.enemies[0];
    const EnemyBeam& beam = game.beams[0];
    const double dx = beam.endX - enemy.x, dy = beam.endY - enemy.y;
    const double length = std::sqrt(dx * dx + dy * dy);
    int tx = enemy.x, ty = enemy.y + static_cast<int>(Distance);
    if (length > Distance) {
        tx = enemy.x + static_cast<int>(std::lround(dx * Distance / length));
        ty = enemy.y + static_cast<int>(std::lround(dy * Distance / length));
    }
    *x = std::clamp(tx, 16, ScreenWidth - 16);
    *y = std::clamp(ty, 16, ScreenHeight - 16);
}

void StepsToward(const GameSession& game, int x, int y, bool keys[4]) {
    for (int i = 0; i < 4; ++i) keys[i] = false;
    const int pr = game.player.y / TileSize, pc = game.player.x / TileSize;
    const int tr = y / TileSize, tc = x / TileSize;
    if (tr < 0 || tr >= MapRows || tc < 0 || tc >= MapColumns) return;
    if (pr == tr && pc == tc) {
        keys[0] = game.player.y - y > 2;
        keys[1] = y - game.player.y > 2;
        keys[2] = game.player.x - x > 2;
        keys[3] = x - game.player.x > 2;
        return;
    }
    // Distances to the target over open cells (the player's own cell may be a
    // wall it stands in).
    int dist[MapRows][MapColumns];
    for (auto& row : dist)
        for (int& d : row) d = -1;
    std::queue<std::pair<int, int>> open;
    dist[tr][tc] = 0;
    open.push({tr, tc});
    const int dr[4] = {-1, 1, 0, 0}, dc[4] = {0, 0, -1, 1};
    while (!open.empty()) {
        auto [r, c] = open.front();
        open.pop();
        for (int k = 0; k < 4; ++k) {
            const int nr = r + dr[k], nc = c + dc[k];
            if (nr < 0 || nr >= MapRows || nc < 0 || nc >= MapColumns || dist[nr][nc] >= 0) continue;
            if (IsWallCell(game.map, nr, nc) && !(nr == pr && nc == pc)) continue;
            dist[nr][nc] = dist[r][c] + 1;
            open.push({nr, nc});
        }
    }
    if (dist[pr][pc] < 0) return;
    for (int k = 0; k < 4; ++k) {
        const int nr = pr + dr[k], nc = pc + dc[k];
        if (nr < 0 || nr >= MapRows || nc < 0 || nc >= MapColumns) continue;
        if (dist[nr][nc] == dist[pr][pc] - 1) {
            keys[k] = true;
            return;
        }
    }
}

GameRun::GameRun(Plan plan, const std::string* hiScoreBytes) : plan_(plan) {
    char buffer[4096];
    if (getcwd(buffer, sizeof buffer)) oldDir_ = buffer;
    std::string pattern = (std::filesystem::temp_directory_path() / "kzgamerunXXXXXX").string();
    if (mkdtemp(pattern.data())) dir_ = pattern;
    std::filesystem::create_directory_symlink(KZ_GAME_DATA_DIR, dir_ + "/Data");
    if (hiScoreBytes) {
        std::ofstream out(dir_ + "/HiScore.sav", std::ios::binary);
        out << *hiScoreBytes;
    }
}

GameRun::~GameRun() {
    if (!oldDir_.empty() && chdir(oldDir_.c_str()) != 0) return;
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

std::string GameRun::HiScoreFile() const {
    std::ifstream in(dir_ + "/HiScore.sav", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

RunReport GameRun::Run() {
    RunReport report;
    if (chdir(dir_.c_str()) != 0) return report;
    plat::testing::ResetTestControls();
    plat::testing::UseVirtualClock();
    if (!direct3d_.empty()) plat::testing::SetConfigString("d3d.profile", direct3d_.c_str());
    // The mixed output is kept, following the virtual clock.
    plat::testing::SetConfigString("dsound.backend", "capture");
    plat::SetInstanceLockDirectory(dir_.c_str());
    Player player;
    player.plan = plan_;
    player.report = &report;
    plat::testing::SetScriptCallback(Callback, &player);
    const double start = RealSeconds();
    report.result = WinMain();
    report.seconds = RealSeconds() - start;
    plat::testing::SetScriptCallback(nullptr, nullptr);
    plat::SetInstanceLockDirectory(nullptr);
    report.fadeMatchesPlay = Match(player.lastPlay, player.firstFade);
    report.titleLit = LitShare(player.title);
    report.lastPlayLit = LitShare(player.lastPlay);
    std::ifstream in(dir_ + "/Log.txt", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    report.log = s.str();
    return report;
}

}  // namespace gametest
