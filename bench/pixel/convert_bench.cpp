// ConvertColorImage against SDL_ConvertPixels on a 1024 x 768 picture, for the
// conversions the library makes when it loads images and copies screens.
// Where SDL2 has no converter of its own for a pair (24-bit to 565, 565 to
// 555) its generic per-pixel blitter runs, and the line says so.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/common/ratio_reporter.h"
#include "core/system_state.h"
#include "graphics/image/color_convert.h"
#include "graphics/image/pixel_format.h"

namespace {

// Every run converts the whole W x H picture, and items are counted as W * H pixels per iteration,
// so each ratio compares pixel rates over the same work.
constexpr int W = 1024, H = 768;

// Describes one conversion twice: as depth and masks for the library, and as SDL format enums for
// SDL_ConvertPixels.
struct Pair {
    const char* name;
    int srcDepth;
    // The masks are in red, green, blue, alpha order; a zero alpha mask leaves the format without
    // alpha.
    uint32_t srcMasks[4];
    int dstDepth;
    uint32_t dstMasks[4];
    uint32_t sdlSrc, sdlDst;
    // Written into SystemState.MMXUsable for the library's run only.
    int mmx;
    bool sdlGeneric;  // SDL2 has no converter of its own for the pair: its generic blitter runs
};

// The two 565_to_555 entries differ only in mmx, so the same SDL conversion is timed against both
// library paths.
const Pair kPairs[] = {
    {"888_to_565",
     24,
     {0xFF0000, 0xFF00, 0xFF, 0},
     16,
     {0xF800, 0x7E0, 0x1F, 0},
     SDL_PIXELFORMAT_BGR24,
     SDL_PIXELFORMAT_RGB565,
     0,
     true},
    {"565_to_X8888",
     16,
     {0xF800, 0x7E0, 0x1F, 0},
     32,
     {0xFF0000, 0xFF00, 0xFF, 0},
     SDL_PIXELFORMAT_RGB565,
     SDL_PIXELFORMAT_RGB888,
     0,
     false},
    {"X8888_to_565",
     32,
     {0xFF0000, 0xFF00, 0xFF, 0},
     16,
     {0xF800, 0x7E0, 0x1F, 0},
     SDL_PIXELFORMAT_RGB888,
     SDL_PIXELFORMAT_RGB565,
     0,
     false},
    {"565_to_555",
     16,
     {0xF800, 0x7E0, 0x1F, 0},
     16,
     {0x7C00, 0x3E0, 0x1F, 0},
     SDL_PIXELFORMAT_RGB565,
     SDL_PIXELFORMAT_RGB555,
     0,
     true},
    {"565_to_555_mmx",
     16,
     {0xF800, 0x7E0, 0x1F, 0},
     16,
     {0x7C00, 0x3E0, 0x1F, 0},
     SDL_PIXELFORMAT_RGB565,
     SDL_PIXELFORMAT_RGB555,
     1,
     true},
    {"565_to_A8888_general",
     16,
     {0xF800, 0x7E0, 0x1F, 0},
     32,
     {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
     SDL_PIXELFORMAT_RGB565,
     SDL_PIXELFORMAT_ARGB8888,
     0,
     false},
};

// The buffers are tightly packed: each pitch is the width times bytes per pixel, with no row
// padding. For example, a 16-bit picture gets a pitch of 2048 and 1,572,864 bytes.
struct Buffers {
    std::vector<uint8_t> src, dst;
    int srcPitch, dstPitch;
    Buffers(const Pair& p)
        : src(static_cast<size_t>(W) * H * (p.srcDepth / 8)),
          dst(static_cast<size_t>(W) * H * (p.dstDepth / 8)),
          srcPitch(W * (p.srcDepth / 8)),
          dstPitch(W * (p.dstDepth / 8)) {
        // A linear congruential generator with a fixed seed fills the source, so every run and
        // both sides convert identical bytes; only the top byte of the state is taken, because the
        // low bits of such a generator repeat with short periods.
        uint32_t seed = 1;
        for (uint8_t& b : src) {
            seed = seed * 1664525u + 1013904223u;
            b = static_cast<uint8_t>(seed >> 24);
        }
    }
};

void Ours(benchmark::State& state, const Pair* p) {
    Buffers b(*p);
    // Both descriptors are built once, outside the timed loop.
    PixelFormatDesc s{}, d{};
    BuildPixelFormatFromMasks(&s, p->srcDepth, p->srcMasks[0], p->srcMasks[1], p->srcMasks[2], p->srcMasks[3]);
    BuildPixelFormatFromMasks(&d, p->dstDepth, p->dstMasks[0], p->dstMasks[1], p->dstMasks[2], p->dstMasks[3]);
    // The flag is reset to 0 after the loop, so an mmx entry does not carry over into later runs.
    SystemState.MMXUsable = p->mmx;
    // The source rectangle covers the whole picture.
    const plat::RECT r{0, 0, W, H};
    for (auto _ : state) {
        ConvertColorImage({.DestPixels = b.dst.data(),
                           .DestPitch = b.dstPitch,
                           .DestFormat = &d,
                           .SrcPixels = b.src.data(),
                           .SrcPitch = b.srcPitch,
                           .SrcFormat = &s,
                           .SrcRect = &r});
        // The converted picture is never read, so these calls keep the compiler from dropping the
        // conversion.
        benchmark::DoNotOptimize(b.dst.data());
        benchmark::ClobberMemory();
    }
    SystemState.MMXUsable = 0;
    state.SetItemsProcessed(state.iterations() * W * H);
}

void Sdl(benchmark::State& state, const Pair* p) {
    Buffers b(*p);
    for (auto _ : state) {
        SDL_ConvertPixels(W, H, p->sdlSrc, b.src.data(), b.srcPitch, p->sdlDst, b.dst.data(), b.dstPitch);
        benchmark::DoNotOptimize(b.dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * W * H);
}

}  // namespace

// Each pair registers an "ours/" and an "sdl/" run. They get a pointer into the static kPairs
// array, which outlives every run.
int main(int argc, char** argv) {
    for (const Pair& p : kPairs) {
        benchmark::RegisterBenchmark((std::string("ours/") + p.name).c_str(), Ours, &p)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("sdl/") + p.name).c_str(), Sdl, &p)->Unit(benchmark::kMicrosecond);
    }
    kzbench::Initialize(&argc, argv);
    kzbench::RatioReporter reporter(kzbench::Measure::CpuTime);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The ratios are taken on CPU time, and the suffix of each name tells whether SDL2's generic
    // blitter did the work.
    for (const Pair& p : kPairs) {
        reporter.PrintRatio(
            std::string("convert_") + p.name + (p.sdlGeneric ? "_vs_sdl2_generic" : "_vs_SDL_ConvertPixels"),
            std::string("ours/") + p.name, std::string("sdl/") + p.name, 3);
    }
    kzbench::PrintLoad("end");
    benchmark::Shutdown();
    return 0;
}
