// One game-like frame, 640 x 480 at 32 bits (the headless desktop's depth):
// 300 tiles of 32 x 32, 30 colour-keyed sprites of 32 x 32, 5 lines, then
// presented to memory. Drawn through the library's draw front ends in
// software rendering and with DirectDraw output, in a window (the present
// copies the frame onto the screen) and full screen (a flip in DirectDraw
// output); by SDL2's software renderer (SDL_RenderCopy) as a user would
// instead; and as bare row copies, the memory traffic any way of drawing this
// frame has to pay.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "api/library_registration.h"
#include "api/public_api.h"
#include "bench/common/ratio_reporter.h"
#include "core/numbers.h"
#include "core/system/startup.h"
#include "core/system/subsystems.h"
#include "core/system_state.h"
#include "graphics/draw/draw_front.h"
#include "graphics/image/screen_color.h"
#include "graphics/manager/graph_handles.h"
#include "graphics/model/draw_state.h"
#include "graphics/screen/draw_state_setters.h"
#include "graphics/screen/graph_access.h"
#include "graphics/screen/present_frame.h"
#include "graphics/screen/screen_mode.h"
#include "platform/kernel/kernel.h"
#include "platform/testing/clock.h"
#include "platform/testing/testing.h"
#include "platform/user/user.h"
#include "platform/user/user_controls.h"

namespace {

constexpr int ScreenW = 640, ScreenH = 480, Cell = 32, Tiles = 300, Sprites = 30, Lines = 5;

uint32_t PatternColour(int tile, int x, int y) {
    return static_cast<uint32_t>(((tile * 37 + x * 8) & 0xF8) << 16 | ((tile * 11 + y * 8) & 0xF8) << 8 |
                                 ((x ^ y) * 8 & 0xF8) | 0x080808);
}

// Sprites: a filled circle, black (the key colour) around it.
bool SpriteOpaque(int x, int y) {
    return (x - 16) * (x - 16) + (y - 16) * (y - 16) < 15 * 15;
}

int SpriteX(int i) {
    return (i * 97) % (ScreenW - Cell);
}
int SpriteY(int i) {
    return (i * 53) % (ScreenH - Cell);
}

// ---- ours ----------------------------------------------------------------

bool StartLibraryHeadless(bool software, bool fullScreen, char* dirOut) {
    plat::testing::ResetTestControls();
    plat::testing::UseVirtualClock();
    char dir[] = "/tmp/kzframeXXXXXX";
    if (mkdtemp(dir) == nullptr || chdir(dir) != 0) return false;
    std::snprintf(dirOut, 64, "%s", dir);
    plat::SetInstanceLockDirectory(dir);
    FormatStringN(SystemState.StartDirectory, sizeof SystemState.StartDirectory, "C:%s", dir);
    SystemState.WindowModeFlag = fullScreen ? 0 : 1;
    SwitchScreenMode(ScreenW, ScreenH, 32, 0, -1);
    SystemState.NoSound = 1;
    SystemState.NoInput = 1;
    SystemState.NoLogFile = 1;
    Subsystems = AbsentSubsystems;
    RegisterLibrarySubsystems();
    SetSoftwareRenderingRequest(software ? 1 : 0);
    if (kzpub::StartLibrary() != 0) return false;
    SystemState.ActiveFlag = 1;
    SetWaitVBlankOnPresent(0);
    return true;
}

HandleValue MakeGraphFromColours(int tile, bool sprite) {
    const HandleValue h = CreateBlankGraph(Cell, Cell, 0, 0, 0);
    int32_t pitch = 0;
    void* pixels = nullptr;
    const PixelFormatDesc* f = nullptr;
    if (h == -1 || LockGraphPixels(h, &pitch, &pixels, &f) < 0) return -1;
    for (int y = 0; y < Cell; ++y) {
        for (int x = 0; x < Cell; ++x) {
            const uint32_t c = sprite && !SpriteOpaque(x, y) ? 0 : PatternColour(tile, x, y);
            const uint32_t v = MakeColorValue(f, (c >> 16) & 255, (c >> 8) & 255, c & 255, 255);
            uint8_t* p = static_cast<uint8_t*>(pixels) + y * pitch + x * f->PixelByte;
            for (int b = 0; b < f->PixelByte; ++b) p[b] = static_cast<uint8_t>(v >> (8 * b));
        }
    }
    UnlockGraphPixels(h);
    return h;
}

void OursFrame(benchmark::State& state, bool software, bool present, bool fullScreen = false) {
    char dir[64] = {};
    if (!StartLibraryHeadless(software, fullScreen, dir)) {
        state.SkipWithError("library start failed");
        return;
    }
    SelectDrawTargetImpl(BackScreen);
    std::vector<HandleValue> tiles, sprites;
    for (int i = 0; i < 16; ++i) tiles.push_back(MakeGraphFromColours(i, false));
    for (int i = 0; i < 4; ++i) sprites.push_back(MakeGraphFromColours(100 + i, true));
    const uint32_t lineColour = ScreenColorFromRGB(255, 255, 64);
    for (auto _ : state) {
        for (int i = 0; i < Tiles; ++i) PutGraphImpl((i % 20) * Cell, (i / 20) * Cell, tiles[i % 16], 0);
        for (int i = 0; i < Sprites; ++i) PutGraphImpl(SpriteX(i), SpriteY(i), sprites[i % 4], 1);
        for (int i = 0; i < Lines; ++i) PutLineImpl(10 + i * 40, 20, 600 - i * 30, 460, lineColour, 1);
        if (present) PresentFrame();
    }
    state.SetItemsProcessed(state.iterations());
    kzpub::EndLibrary();
    plat::SetInstanceLockDirectory(nullptr);
    if (chdir("/tmp") == 0) {
        const std::string cleanup = std::string("rm -rf ") + dir;
        (void)!std::system(cleanup.c_str());
    }
}

void BM_OursSoftware(benchmark::State& state) {
    OursFrame(state, true, true);
}
void BM_OursDirectDraw(benchmark::State& state) {
    OursFrame(state, false, true);
}
void BM_OursSoftwareFullScreen(benchmark::State& state) {
    OursFrame(state, true, true, true);
}
void BM_OursDirectDrawFullScreen(benchmark::State& state) {
    OursFrame(state, false, true, true);
}
void BM_OursSoftwareDraws(benchmark::State& state) {
    OursFrame(state, true, false);
}
void BM_OursDirectDrawDraws(benchmark::State& state) {
    OursFrame(state, false, false);
}

// ---- SDL2's software renderer --------------------------------------------

// present: the finished picture is converted into a 32-bit frame in memory,
// as the library's presentation hands it on.
void SdlFrame(benchmark::State& state, bool present) {
    SDL_Surface* screen = SDL_CreateRGBSurfaceWithFormat(0, ScreenW, ScreenH, 32, SDL_PIXELFORMAT_XRGB8888);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(screen);
    if (screen == nullptr || renderer == nullptr) {
        state.SkipWithError("SDL software renderer unavailable");
        return;
    }
    std::vector<uint32_t> frame(static_cast<size_t>(ScreenW) * ScreenH);
    std::vector<SDL_Texture*> tiles, sprites;
    for (int t = 0; t < 20; ++t) {
        const bool sprite = t >= 16;
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, Cell, Cell, 32, SDL_PIXELFORMAT_XRGB8888);
        for (int y = 0; y < Cell; ++y) {
            for (int x = 0; x < Cell; ++x) {
                const uint32_t c = sprite && !SpriteOpaque(x, y) ? 0 : PatternColour(sprite ? 100 + t - 16 : t, x, y);
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch)[x] =
                    SDL_MapRGB(s->format, (c >> 16) & 255, (c >> 8) & 255, c & 255);
            }
        }
        if (sprite) SDL_SetColorKey(s, SDL_TRUE, 0);
        SDL_Texture* tex = SDL_CreateTextureFromSurface(renderer, s);
        SDL_FreeSurface(s);
        (sprite ? sprites : tiles).push_back(tex);
    }
    for (auto _ : state) {
        SDL_Rect r{0, 0, Cell, Cell};
        for (int i = 0; i < Tiles; ++i) {
            r.x = (i % 20) * Cell;
            r.y = (i / 20) * Cell;
            SDL_RenderCopy(renderer, tiles[i % 16], nullptr, &r);
        }
        for (int i = 0; i < Sprites; ++i) {
            r.x = SpriteX(i);
            r.y = SpriteY(i);
            SDL_RenderCopy(renderer, sprites[i % 4], nullptr, &r);
        }
        SDL_SetRenderDrawColor(renderer, 255, 255, 64, 255);
        for (int i = 0; i < Lines; ++i) SDL_RenderDrawLine(renderer, 10 + i * 40, 20, 600 - i * 30, 460);
        SDL_RenderPresent(renderer);
        if (present) {
            SDL_ConvertPixels(ScreenW, ScreenH, SDL_PIXELFORMAT_XRGB8888, screen->pixels, screen->pitch,
                              SDL_PIXELFORMAT_XRGB8888, frame.data(), ScreenW * 4);
        }
        benchmark::DoNotOptimize(screen->pixels);
        benchmark::DoNotOptimize(frame.data());
    }
    state.SetItemsProcessed(state.iterations());
    for (SDL_Texture* t : tiles) SDL_DestroyTexture(t);
    for (SDL_Texture* t : sprites) SDL_DestroyTexture(t);
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(screen);
}

void BM_SdlSoftware(benchmark::State& state) {
    SdlFrame(state, true);
}
void BM_SdlSoftwareDraws(benchmark::State& state) {
    SdlFrame(state, false);
}

// ---- bare memory traffic -------------------------------------------------

// The same pixels moved by hand: tile rows copied, sprite rows copied where
// not black, lines left out, and (present) the frame copied into a larger
// screen at an offset, as a window's client area lies in the desktop.
void FloorFrame(benchmark::State& state, bool present) {
    std::vector<uint32_t> back(static_cast<size_t>(ScreenW) * ScreenH), screen(1024 * 768);
    std::vector<uint32_t> tiles(16 * Cell * Cell), sprites(4 * Cell * Cell);
    for (int t = 0; t < 16; ++t)
        for (int y = 0; y < Cell; ++y)
            for (int x = 0; x < Cell; ++x) tiles[(t * Cell + y) * Cell + x] = PatternColour(t, x, y);
    for (int t = 0; t < 4; ++t)
        for (int y = 0; y < Cell; ++y)
            for (int x = 0; x < Cell; ++x)
                sprites[(t * Cell + y) * Cell + x] = SpriteOpaque(x, y) ? PatternColour(100 + t, x, y) : 0;
    for (auto _ : state) {
        for (int i = 0; i < Tiles; ++i) {
            uint32_t* d = &back[static_cast<size_t>((i / 20) * Cell) * ScreenW + (i % 20) * Cell];
            const uint32_t* src = &tiles[static_cast<size_t>(i % 16) * Cell * Cell];
            for (int y = 0; y < Cell; ++y) std::memcpy(d + y * ScreenW, src + y * Cell, Cell * 4);
        }
        for (int i = 0; i < Sprites; ++i) {
            uint32_t* d = &back[static_cast<size_t>(SpriteY(i)) * ScreenW + SpriteX(i)];
            const uint32_t* src = &sprites[static_cast<size_t>(i % 4) * Cell * Cell];
            for (int y = 0; y < Cell; ++y)
                for (int x = 0; x < Cell; ++x) {
                    const uint32_t v = src[y * Cell + x];
                    d[y * ScreenW + x] = v == 0 ? d[y * ScreenW + x] : v;
                }
        }
        if (present)
            for (int y = 0; y < ScreenH; ++y)
                std::memcpy(&screen[(y + 60) * 1024 + 120], &back[y * ScreenW], ScreenW * 4);
        benchmark::DoNotOptimize(back.data());
        benchmark::DoNotOptimize(screen.data());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_MemoryFloor(benchmark::State& state) {
    FloorFrame(state, true);
}
void BM_MemoryFloorDraws(benchmark::State& state) {
    FloorFrame(state, false);
}

BENCHMARK(BM_OursSoftware)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OursDirectDraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SdlSoftware)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OursSoftwareFullScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OursDirectDrawFullScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemoryFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OursSoftwareDraws)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OursDirectDrawDraws)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SdlSoftwareDraws)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemoryFloorDraws)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("KZ_BACKEND", "null", 0);
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    benchmark::Initialize(&argc, argv);
    // CPU time per frame.
    kzbench::RatioReporter reporter(kzbench::Measure::CpuTime);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    struct Pair {
        const char* what;
        const char* ours;
        const char* theirs;
    } pairs[] = {
        {"frame_software_vs_sdl2", "BM_OursSoftware", "BM_SdlSoftware"},
        {"frame_directdraw_vs_sdl2", "BM_OursDirectDraw", "BM_SdlSoftware"},
        {"frame_software_fullscreen_vs_sdl2", "BM_OursSoftwareFullScreen", "BM_SdlSoftware"},
        {"frame_directdraw_fullscreen_vs_sdl2", "BM_OursDirectDrawFullScreen", "BM_SdlSoftware"},
        {"draws_software_vs_sdl2", "BM_OursSoftwareDraws", "BM_SdlSoftwareDraws"},
        {"draws_directdraw_vs_sdl2", "BM_OursDirectDrawDraws", "BM_SdlSoftwareDraws"},
        // Below 1: the share of the bare memory traffic's speed we reach.
        {"frame_directdraw_vs_memory_floor", "BM_OursDirectDraw", "BM_MemoryFloor"},
        {"frame_sdl2_vs_memory_floor", "BM_SdlSoftware", "BM_MemoryFloor"},
        {"draws_directdraw_vs_memory_floor", "BM_OursDirectDrawDraws", "BM_MemoryFloorDraws"},
    };
    for (const Pair& p : pairs) {
        double ratio = 0;
        if (!reporter.SpeedRatio(p.ours, p.theirs, &ratio)) continue;
        std::printf("frames_per_cpu_second %s %.0f\n", p.ours + 3, 1.0 / reporter.Value(p.ours));
        std::printf("ratio %s %.2f\n", p.what, ratio);
    }
    benchmark::Shutdown();
    return 0;
}
