// One game-like frame, 640 x 480 at 32 bits (the headless desktop's depth):
// 300 tiles of 32 x 32, 30 colour-keyed sprites of 32 x 32, 5 lines, then
// presented to memory. Drawn
//  - through the library's draw front ends in software rendering, with
//    DirectDraw output on the 2D path and with DirectDraw output through
//    Direct3D (texture graphs, batched quads, the stand-in's rasteriser), in
//    a window (the present copies the frame onto the screen and converts the
//    picture to the window's format, as for a real window) and full screen
//    (a flip in DirectDraw output);
//  - by SDL2 in software as a user would instead, in both ways its users
//    draw sprites (textures through its software renderer, or surfaces
//    blitted with an RLE colour key), the faster of the two compared: in a
//    window, the finished picture converted into a frame in memory as a
//    present hands it on; full screen, drawn into the screen surface itself
//    with no copy at all;
//  - by hand: tiles and sprites written straight into two flipped buffers in
//    plain C++ with no library in between, the fastest organisation of this
//    picture we know.
// Before timing, each side's first frame is checked against the picture drawn
// by hand, and each side draws WarmUpFrames more frames untimed: the timed
// frames are those of a program that has run for a while (the Direct3D
// stand-in, for one, journals its first 65536 calls, some 4 MB filled over
// about the first hundred frames of this picture). A last figure is a true
// lower bound: the screen's bytes stored once at this machine's store
// bandwidth (memset into a buffer of the frame's size).
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "api/library_registration.h"
#include "api/public_api.h"
#include "bench/common/pictures.h"
#include "bench/common/ratio_reporter.h"
#include "core/numbers.h"
#include "core/system/startup.h"
#include "core/system/subsystems.h"
#include "core/system_state.h"
#include "graphics/draw/draw_front.h"
#include "graphics/draw/graphics_reset.h"
#include "graphics/image/pixel_format.h"
#include "graphics/image/screen_color.h"
#include "graphics/manager/graph_create.h"
#include "graphics/manager/graph_handles.h"
#include "graphics/model/draw_state.h"
#include "graphics/screen/draw_state_setters.h"
#include "graphics/screen/graph_access.h"
#include "graphics/screen/present_frame.h"
#include "graphics/screen/screen_mode.h"
#include "platform/kernel/kernel.h"
#include "platform/present/present.h"
#include "platform/testing/clock.h"
#include "platform/testing/config.h"
#include "platform/testing/testing.h"
#include "platform/user/user.h"
#include "platform/user/user_controls.h"

namespace {

constexpr int ScreenW = 640, ScreenH = 480, Cell = 32, Tiles = 300, Sprites = 30, Lines = 5;
constexpr uint32_t LineColour = 0x00FFFF40;
constexpr int WarmUpFrames = 200;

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

// Lines at 45 degrees, 440 pixels each, from (x1, y1) toward (x2, y2) with
// the end point left out. At 45 degrees every way of stepping a line gives
// the same pixels, so the picture is the same on every side.
struct Line {
    int x1, y1, x2, y2;
};
Line LineOf(int i) {
    return Line{10 + i * 40, 20, 10 + i * 40 + 440, 460};
}

// The picture drawn on every side, and its hash.
uint64_t g_Picture = 0;

// Checked at every start of a side; reported once.
void RequirePicture(const char* side, uint64_t hash) {
    static std::set<std::string> reported;
    const std::string what = std::string("frame_") + side;
    if (hash == g_Picture && !reported.insert(what).second) return;
    kzbench::RequireSamePixels(what, hash, g_Picture);
}

// The hash of the picture last presented by the library.
uint64_t PresentedHash() {
    static std::vector<uint32_t> frame(static_cast<size_t>(ScreenW) * ScreenH);
    int32_t w = 0, h = 0;
    if (plat::GetCapturedFrame(frame.data(), static_cast<int64_t>(frame.size()), &w, &h) != 0 || w != ScreenW ||
        h != ScreenH) {
        return 0;
    }
    return kzbench::HashPixels(frame.data(), ScreenW * 4, ScreenW, ScreenH, 4);
}

// ---- ours ----------------------------------------------------------------

// The three ways the library draws this frame.
enum class Path { Software, DirectDraw, Direct3D };

const char* PathName(Path path) {
    return path == Path::Software ? "software" : (path == Path::DirectDraw ? "directdraw" : "direct3d");
}

bool StartLibraryHeadless(Path path, bool fullScreen, char* dirOut) {
    plat::testing::ResetTestControls();
    // The 2D path refuses Direct3D; the Direct3D path takes the HAL device.
    plat::testing::SetConfigString("d3d.profile", path == Path::Direct3D ? "hal" : "none");
    plat::testing::UseVirtualClock();
    char dir[] = "/tmp/kzframeXXXXXX";
    if (mkdtemp(dir) == nullptr || chdir(dir) != 0) return false;
    std::snprintf(dirOut, 64, "%s", dir);
    plat::SetInstanceLockDirectory(dir);
    FormatStringN(SystemState.StartDirectory, sizeof SystemState.StartDirectory, "C:%s", dir);
    SystemState.WindowModeFlag = fullScreen ? 0 : 1;
    // Each side starts from the graphics state of a program just loaded, not
    // from what the side before it left.
    ResetGraphicsState();
    SwitchScreenMode(ScreenW, ScreenH, 32, 0, -1);
    SystemState.NoSound = 1;
    SystemState.NoInput = 1;
    SystemState.NoLogFile = 1;
    Subsystems = AbsentSubsystems;
    RegisterLibrarySubsystems();
    SetSoftwareRenderingRequest(path == Path::Software ? 1 : 0);
    if (kzpub::StartLibrary() != 0) return false;
    SystemState.ActiveFlag = 1;
    SetWaitVBlankOnPresent(0);
    return true;
}

// Direct3D: made from a picture as the loaders make graphs, so the key
// colour becomes transparent in a texture with alpha. The 2D paths: a blank
// graph written through its pixel lock, the key colour left as it is.
HandleValue MakeGraphFromColours(int tile, bool sprite, Path path) {
    std::vector<uint32_t> rgb(static_cast<size_t>(Cell) * Cell);
    for (int y = 0; y < Cell; ++y)
        for (int x = 0; x < Cell; ++x)
            rgb[y * Cell + x] = sprite && !SpriteOpaque(x, y) ? 0 : PatternColour(tile, x, y);
    if (path == Path::Direct3D) {
        GraphImage image{};
        BuildPixelFormatFromMasks(&image.Format, 32, 0xFF0000u, 0x00FF00u, 0x0000FFu, 0);
        image.Width = image.Height = Cell;
        image.Pitch = Cell * 4;
        image.Pixels = rgb.data();
        return CreateGraphFromSingleImage(&image, 1, 0, 0);
    }
    const HandleValue h = CreateBlankGraph(Cell, Cell, 0, 0, 0);
    int32_t pitch = 0;
    void* pixels = nullptr;
    const PixelFormatDesc* f = nullptr;
    if (h == -1 || LockGraphPixels(h, &pitch, &pixels, &f) < 0) return -1;
    for (int y = 0; y < Cell; ++y) {
        for (int x = 0; x < Cell; ++x) {
            const uint32_t c = rgb[y * Cell + x];
            const uint32_t v = MakeColorValue(f, (c >> 16) & 255, (c >> 8) & 255, c & 255, 255);
            uint8_t* p = static_cast<uint8_t*>(pixels) + y * pitch + x * f->PixelByte;
            for (int b = 0; b < f->PixelByte; ++b) p[b] = static_cast<uint8_t>(v >> (8 * b));
        }
    }
    UnlockGraphPixels(h);
    return h;
}

// The 2D path's first picture, which the Direct3D path must match.
uint64_t g_DirectDrawPicture = 0;

void OursFrame(benchmark::State& state, Path path, bool present, bool fullScreen = false) {
    char dir[64] = {};
    if (!StartLibraryHeadless(path, fullScreen, dir)) {
        state.SkipWithError("library start failed");
        return;
    }
    SelectDrawTargetImpl(BackScreen);
    std::vector<HandleValue> tiles, sprites;
    for (int i = 0; i < 16; ++i) tiles.push_back(MakeGraphFromColours(i, false, path));
    for (int i = 0; i < 4; ++i) sprites.push_back(MakeGraphFromColours(100 + i, true, path));
    const uint32_t lineColour = ScreenColorFromRGB(255, 255, 64);
    auto draw = [&] {
        for (int i = 0; i < Tiles; ++i) PutGraphImpl((i % 20) * Cell, (i / 20) * Cell, tiles[i % 16], 0);
        for (int i = 0; i < Sprites; ++i) PutGraphImpl(SpriteX(i), SpriteY(i), sprites[i % 4], 1);
        for (int i = 0; i < Lines; ++i) {
            const Line l = LineOf(i);
            PutLineImpl(l.x1, l.y1, l.x2, l.y2, lineColour, 1);
        }
    };
    // Untimed: the first frame, presented, is the picture drawn by hand.
    draw();
    PresentFrame();
    const uint64_t picture = PresentedHash();
    RequirePicture(PathName(path), picture);
    if (path == Path::DirectDraw) g_DirectDrawPicture = picture;
    static bool comparedWith2D = false;
    if (path == Path::Direct3D && !comparedWith2D) {
        // The same frame as the 2D path's (or, when that did not run, the
        // picture drawn by hand, which the 2D path matches).
        kzbench::RequireSamePixels("frame_direct3d_vs_directdraw", picture,
                                   g_DirectDrawPicture != 0 ? g_DirectDrawPicture : g_Picture);
        comparedWith2D = true;
    }
    for (int i = 0; i < WarmUpFrames; ++i) {
        draw();
        if (present) PresentFrame();
    }
    for (auto _ : state) {
        draw();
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
    OursFrame(state, Path::Software, true);
}
void BM_OursDirectDraw(benchmark::State& state) {
    OursFrame(state, Path::DirectDraw, true);
}
void BM_OursDirect3D(benchmark::State& state) {
    OursFrame(state, Path::Direct3D, true);
}
void BM_OursSoftwareFullScreen(benchmark::State& state) {
    OursFrame(state, Path::Software, true, true);
}
void BM_OursDirectDrawFullScreen(benchmark::State& state) {
    OursFrame(state, Path::DirectDraw, true, true);
}
void BM_OursDirect3DFullScreen(benchmark::State& state) {
    OursFrame(state, Path::Direct3D, true, true);
}
void BM_OursSoftwareDraws(benchmark::State& state) {
    OursFrame(state, Path::Software, false);
}
void BM_OursDirectDrawDraws(benchmark::State& state) {
    OursFrame(state, Path::DirectDraw, false);
}

// ---- SDL2 --------------------------------------------------------------------

// The two ways an SDL2 user draws this frame in software; the faster one is
// compared. Both draw the lines with the software renderer of the screen
// surface (SDL2 has no line drawing for surfaces).
enum class SdlWay {
    Renderer,  // tiles and sprites as textures through SDL_RenderCopy
    Blits,     // tiles and sprites as surfaces through SDL_BlitSurface, the
               // sprites with an RLE-encoded colour key
};

const char* SdlWayName(SdlWay way) {
    return way == SdlWay::Renderer ? "renderer" : "blits";
}

// copy: the finished picture is converted into a 32-bit frame in memory, as
// a present in a window hands it on; without, the picture stays in the
// surface drawn into (full screen, where nothing is copied).
void SdlFrame(benchmark::State& state, SdlWay way, bool copy) {
    SDL_Surface* screen = SDL_CreateRGBSurfaceWithFormat(0, ScreenW, ScreenH, 32, SDL_PIXELFORMAT_XRGB8888);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(screen);
    if (screen == nullptr || renderer == nullptr) {
        state.SkipWithError("SDL software renderer unavailable");
        return;
    }
    std::vector<uint32_t> frame(static_cast<size_t>(ScreenW) * ScreenH);
    std::vector<SDL_Surface*> surfaces;
    std::vector<SDL_Texture*> textures;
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
        if (sprite && way == SdlWay::Blits) SDL_SetSurfaceRLE(s, 1);
        if (way == SdlWay::Renderer) {
            textures.push_back(SDL_CreateTextureFromSurface(renderer, s));
            SDL_FreeSurface(s);
        } else {
            surfaces.push_back(s);
        }
    }
    auto draw = [&] {
        SDL_Rect r{0, 0, Cell, Cell};
        for (int i = 0; i < Tiles + Sprites; ++i) {
            const bool sprite = i >= Tiles;
            const int k = sprite ? i - Tiles : i;
            r.x = sprite ? SpriteX(k) : (k % 20) * Cell;
            r.y = sprite ? SpriteY(k) : (k / 20) * Cell;
            const int picture = sprite ? 16 + k % 4 : k % 16;
            if (way == SdlWay::Renderer) {
                SDL_RenderCopy(renderer, textures[picture], nullptr, &r);
            } else {
                SDL_Rect to = r;
                SDL_BlitSurface(surfaces[picture], nullptr, screen, &to);
            }
        }
        SDL_SetRenderDrawColor(renderer, 255, 255, 64, 255);
        // SDL2 draws both end points: its line ends one pixel earlier.
        for (int i = 0; i < Lines; ++i) {
            const Line l = LineOf(i);
            SDL_RenderDrawLine(renderer, l.x1, l.y1, l.x2 - 1, l.y2 - 1);
        }
        SDL_RenderPresent(renderer);
        if (copy) {
            SDL_ConvertPixels(ScreenW, ScreenH, SDL_PIXELFORMAT_XRGB8888, screen->pixels, screen->pitch,
                              SDL_PIXELFORMAT_XRGB8888, frame.data(), ScreenW * 4);
        }
    };
    draw();
    const std::string side = std::string("sdl2_") + SdlWayName(way);
    RequirePicture(side.c_str(), kzbench::HashPixels(screen->pixels, screen->pitch, ScreenW, ScreenH, 4));
    if (copy)
        RequirePicture((side + "_copied").c_str(), kzbench::HashPixels(frame.data(), ScreenW * 4, ScreenW, ScreenH, 4));
    for (int i = 0; i < WarmUpFrames; ++i) draw();
    for (auto _ : state) {
        draw();
        benchmark::DoNotOptimize(screen->pixels);
        benchmark::DoNotOptimize(frame.data());
    }
    state.SetItemsProcessed(state.iterations());
    for (SDL_Texture* t : textures) SDL_DestroyTexture(t);
    for (SDL_Surface* s : surfaces) SDL_FreeSurface(s);
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(screen);
}

void BM_SdlRendererWindowed(benchmark::State& state) {
    SdlFrame(state, SdlWay::Renderer, true);
}
void BM_SdlRendererNoCopy(benchmark::State& state) {
    SdlFrame(state, SdlWay::Renderer, false);
}
void BM_SdlBlitsWindowed(benchmark::State& state) {
    SdlFrame(state, SdlWay::Blits, true);
}
void BM_SdlBlitsNoCopy(benchmark::State& state) {
    SdlFrame(state, SdlWay::Blits, false);
}

// ---- by hand ---------------------------------------------------------------

struct HandPicture {
    std::vector<uint32_t> tiles, sprites;
    HandPicture() : tiles(16 * Cell * Cell), sprites(4 * Cell * Cell) {
        for (int t = 0; t < 16; ++t)
            for (int y = 0; y < Cell; ++y)
                for (int x = 0; x < Cell; ++x) tiles[(t * Cell + y) * Cell + x] = PatternColour(t, x, y);
        for (int t = 0; t < 4; ++t)
            for (int y = 0; y < Cell; ++y)
                for (int x = 0; x < Cell; ++x)
                    sprites[(t * Cell + y) * Cell + x] = SpriteOpaque(x, y) ? PatternColour(100 + t, x, y) : 0;
    }

    // Tile rows copied, sprite pixels selected where not black, lines stepped.
    void Draw(uint32_t* back) const {
        for (int i = 0; i < Tiles; ++i) {
            uint32_t* d = back + static_cast<size_t>((i / 20) * Cell) * ScreenW + (i % 20) * Cell;
            const uint32_t* src = &tiles[static_cast<size_t>(i % 16) * Cell * Cell];
            for (int y = 0; y < Cell; ++y) std::memcpy(d + y * ScreenW, src + y * Cell, Cell * 4);
        }
        for (int i = 0; i < Sprites; ++i) {
            uint32_t* d = back + static_cast<size_t>(SpriteY(i)) * ScreenW + SpriteX(i);
            const uint32_t* src = &sprites[static_cast<size_t>(i % 4) * Cell * Cell];
            for (int y = 0; y < Cell; ++y)
                for (int x = 0; x < Cell; ++x) {
                    const uint32_t v = src[y * Cell + x];
                    d[y * ScreenW + x] = v == 0 ? d[y * ScreenW + x] : v;
                }
        }
        for (int i = 0; i < Lines; ++i) {
            const Line l = LineOf(i);
            uint32_t* p = back + static_cast<size_t>(l.y1) * ScreenW + l.x1;
            for (int k = 0; k < l.x2 - l.x1; ++k, p += ScreenW + 1) *p = LineColour;
        }
    }
};

// Two buffers flipped each frame, as a full-screen flip chain.
void BM_Handwritten(benchmark::State& state) {
    const HandPicture picture;
    std::vector<uint32_t> a(static_cast<size_t>(ScreenW) * ScreenH), b(a.size());
    uint32_t* front = a.data();
    uint32_t* back = b.data();
    picture.Draw(back);
    std::swap(front, back);
    RequirePicture("handwritten", kzbench::HashPixels(front, ScreenW * 4, ScreenW, ScreenH, 4));
    for (int i = 0; i < WarmUpFrames; ++i) {
        picture.Draw(back);
        std::swap(front, back);
    }
    for (auto _ : state) {
        picture.Draw(back);
        std::swap(front, back);
        benchmark::DoNotOptimize(front);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

// The bytes of one screen stored once, into one buffer the cache keeps: no
// drawing of this frame can write its picture faster.
void BM_StoreBound(benchmark::State& state) {
    std::vector<uint32_t> screen(static_cast<size_t>(ScreenW) * ScreenH, 1);
    int value = 0;
    for (auto _ : state) {
        std::memset(screen.data(), ++value & 0xFF, screen.size() * 4);
        benchmark::DoNotOptimize(screen.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(screen.size() * 4));
}

BENCHMARK(BM_OursSoftware)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OursDirectDraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OursDirect3D)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SdlRendererWindowed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SdlBlitsWindowed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OursSoftwareFullScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OursDirectDrawFullScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OursDirect3DFullScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SdlRendererNoCopy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SdlBlitsNoCopy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Handwritten)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StoreBound)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OursSoftwareDraws)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OursDirectDrawDraws)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("KZ_BACKEND", "null", 0);
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    kzbench::Initialize(&argc, argv);
    {
        const HandPicture picture;
        std::vector<uint32_t> screen(static_cast<size_t>(ScreenW) * ScreenH);
        picture.Draw(screen.data());
        g_Picture = kzbench::HashPixels(screen.data(), ScreenW * 4, ScreenW, ScreenH, 4);
    }
    // CPU time per frame.
    kzbench::RatioReporter reporter(kzbench::Measure::CpuTime);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // SDL2's faster way, in a window and full screen.
    const std::string sdlWindowed = reporter.Fastest({"BM_SdlRendererWindowed", "BM_SdlBlitsWindowed"});
    const std::string sdlNoCopy = reporter.Fastest({"BM_SdlRendererNoCopy", "BM_SdlBlitsNoCopy"});
    if (!sdlWindowed.empty()) std::printf("sdl2_faster windowed %s\n", sdlWindowed.c_str() + 3);
    if (!sdlNoCopy.empty()) std::printf("sdl2_faster nocopy %s\n", sdlNoCopy.c_str() + 3);
    struct Pair {
        const char* what;
        std::string ours;
        std::string theirs;
    } pairs[] = {
        {"frame_software_vs_sdl2", "BM_OursSoftware", sdlWindowed},
        {"frame_directdraw_vs_sdl2", "BM_OursDirectDraw", sdlWindowed},
        {"frame_direct3d_vs_sdl2", "BM_OursDirect3D", sdlWindowed},
        {"frame_software_fullscreen_vs_sdl2", "BM_OursSoftwareFullScreen", sdlNoCopy},
        {"frame_directdraw_fullscreen_vs_sdl2", "BM_OursDirectDrawFullScreen", sdlNoCopy},
        {"frame_direct3d_fullscreen_vs_sdl2", "BM_OursDirect3DFullScreen", sdlNoCopy},
        {"draws_software_vs_sdl2", "BM_OursSoftwareDraws", sdlNoCopy},
        {"draws_directdraw_vs_sdl2", "BM_OursDirectDrawDraws", sdlNoCopy},
        // How many times the 2D path's frame the Direct3D output's costs.
        {"frame_directdraw_vs_direct3d", "BM_OursDirectDraw", "BM_OursDirect3D"},
        {"frame_directdraw_fullscreen_vs_direct3d", "BM_OursDirectDrawFullScreen", "BM_OursDirect3DFullScreen"},
        // Below 1: the share of the plain-C++ drawing's speed we reach.
        {"frame_vs_handwritten", "BM_OursDirectDrawFullScreen", "BM_Handwritten"},
        {"frame_software_vs_handwritten", "BM_OursSoftwareFullScreen", "BM_Handwritten"},
        // The plain-C++ drawing against SDL2 full screen: what the flipped
        // organisation itself gains over one surface drawn in place.
        {"frame_handwritten_vs_sdl2_nocopy", "BM_Handwritten", sdlNoCopy},
        // Below 1: the share of the store bound's speed we reach.
        {"frame_vs_store_bound", "BM_OursDirectDrawFullScreen", "BM_StoreBound"},
        {"frame_handwritten_vs_store_bound", "BM_Handwritten", "BM_StoreBound"},
    };
    for (const char* name : {"BM_OursSoftware", "BM_OursDirectDraw", "BM_OursDirect3D", "BM_OursDirect3DFullScreen",
                             "BM_OursSoftwareFullScreen", "BM_OursDirectDrawFullScreen", "BM_SdlRendererWindowed",
                             "BM_SdlBlitsWindowed", "BM_SdlRendererNoCopy", "BM_SdlBlitsNoCopy", "BM_Handwritten",
                             "BM_OursSoftwareDraws", "BM_OursDirectDrawDraws"}) {
        if (reporter.Value(name) > 0)
            std::printf("frames_per_cpu_second %s %.0f\n", name + 3, 1.0 / reporter.Value(name));
    }
    for (const Pair& p : pairs) reporter.PrintRatio(p.what, p.ours, p.theirs, 2);
    kzbench::PrintLoad("end");
    benchmark::Shutdown();
    return 0;
}
