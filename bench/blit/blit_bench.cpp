// The software blit, stretched blit and fill side by side with what a user
// would otherwise pick: SDL2's surface blits on the very same pixel memory,
// and memcpy / memset of the same bytes as the bandwidth limit.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/common/ratio_reporter.h"
#include "graphics/blend/blend_tables.h"
#include "graphics/blend/blit.h"
#include "graphics/blend/fill_rect.h"
#include "graphics/blend/stretch_blit.h"
#include "graphics/model/draw_state.h"

namespace {

// A MEMIMG over a buffer, and an SDL surface over the same bytes.
struct Image {
    MEMIMG img{};
    std::vector<uint8_t> bytes;
    SDL_Surface* surface = nullptr;

    Image(int kind, int w, int h, bool alpha) {
        const int pb = kind == MemImgRGB565 ? (alpha ? 4 : 2) : 4;
        img.Magic = MemImgMagicValue;
        img.Width = w;
        img.Height = h;
        img.Kind = kind;
        img.AlphaFlag = alpha ? 1 : 0;
        img.Pitch = (w * pb + 15) & ~15;
        img.Palette = img.PaletteArea;
        bytes.resize(static_cast<size_t>(img.Pitch) * h);
        img.Pixels = bytes.data();
        std::mt19937 rng(static_cast<uint32_t>(w * 31 + h + kind));
        for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
            const uint32_t v = rng();
            std::memcpy(&bytes[i], &v, 4);
        }
        const uint32_t format =
            kind == MemImgRGB565 ? SDL_PIXELFORMAT_RGB565 : (alpha ? SDL_PIXELFORMAT_ARGB8888 : SDL_PIXELFORMAT_RGB888);
        if (!(kind == MemImgRGB565 && alpha)) {
            surface = SDL_CreateRGBSurfaceWithFormatFrom(bytes.data(), w, h, pb * 8, img.Pitch, format);
        }
    }
    ~Image() {
        if (surface != nullptr) SDL_FreeSurface(surface);
    }
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
};

void SetBlend(int mode, int param, int w, int h) {
    DrawState.BlendMode = mode;
    DrawState.BlendParam = param;
    DrawState.DrawBright = 0xFFFFFF;
    DrawState.DrawArea = plat::RECT{0, 0, w, h};
}

int SizeOf(const benchmark::State& state) {
    return static_cast<int>(state.range(0));
}

void Finish(benchmark::State& state, int64_t pixels) {
    state.SetItemsProcessed(state.iterations() * pixels);
    state.counters["Mpx/s"] =
        benchmark::Counter(static_cast<double>(pixels) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// ---- our blits ----

struct OursCase {
    int kind, mode, param, trans;
    bool srcAlpha, mmx;
};

void OursBlit(benchmark::State& state, OursCase c) {
    const int n = SizeOf(state);
    Image src(c.kind, n, n * 3 / 4, c.srcAlpha), dst(c.kind, n, n * 3 / 4, false);
    if (c.trans != 0 && !c.srcAlpha) src.img.TransColor = c.kind == MemImgRGB565 ? 0x1234 : 0x00123456;
    SetBlend(c.mode, c.param, n, n * 3 / 4);
    SetBlendMMXUsable(c.mmx ? 1 : 0);
    for (auto _ : state) {
        BlitMemImg(&dst.img, &src.img, 0, 0, c.trans, nullptr);
        benchmark::DoNotOptimize(dst.bytes.data());
        benchmark::ClobberMemory();
    }
    Finish(state, int64_t{n} * (n * 3 / 4));
}

struct SdlCase {
    int kind;
    bool srcAlpha;
    SDL_BlendMode blend;
    int alphaMod;  // -1: none
    bool key;
};

void SdlBlit(benchmark::State& state, SdlCase c) {
    const int n = SizeOf(state);
    Image src(c.kind, n, n * 3 / 4, c.srcAlpha), dst(c.kind, n, n * 3 / 4, false);
    SDL_SetSurfaceBlendMode(src.surface, c.blend);
    if (c.alphaMod >= 0) SDL_SetSurfaceAlphaMod(src.surface, static_cast<Uint8>(c.alphaMod));
    if (c.key) SDL_SetColorKey(src.surface, SDL_TRUE, c.kind == MemImgRGB565 ? 0x1234 : 0x00123456);
    for (auto _ : state) {
        SDL_BlitSurface(src.surface, nullptr, dst.surface, nullptr);
        benchmark::DoNotOptimize(dst.bytes.data());
        benchmark::ClobberMemory();
    }
    Finish(state, int64_t{n} * (n * 3 / 4));
}

void Memcpy(benchmark::State& state, int pixelByte) {
    const int n = SizeOf(state), h = n * 3 / 4;
    std::vector<uint8_t> a(static_cast<size_t>(n) * h * pixelByte, 1), b(a.size(), 2);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    Finish(state, int64_t{n} * h);
}

// ---- stretch ----

void OursStretch(benchmark::State& state, int kind, int mode, int param, int srcDiv, int srcMul) {
    const int n = SizeOf(state), h = n * 3 / 4;
    Image src(kind, n * srcMul / srcDiv, h * srcMul / srcDiv, false), dst(kind, n, h, false);
    SetBlend(mode, param, n, h);
    const plat::RECT r{0, 0, n, h};
    for (auto _ : state) {
        BlitMemImgStretched(&dst.img, &src.img, &r, 0, nullptr);
        benchmark::DoNotOptimize(dst.bytes.data());
        benchmark::ClobberMemory();
    }
    Finish(state, int64_t{n} * h);
}

void SdlStretch(benchmark::State& state, int kind, SDL_BlendMode blend, int alphaMod, int srcDiv, int srcMul) {
    const int n = SizeOf(state), h = n * 3 / 4;
    Image src(kind, n * srcMul / srcDiv, h * srcMul / srcDiv, false), dst(kind, n, h, false);
    SDL_SetSurfaceBlendMode(src.surface, blend);
    if (alphaMod >= 0) SDL_SetSurfaceAlphaMod(src.surface, static_cast<Uint8>(alphaMod));
    SDL_Rect r{0, 0, n, h};
    for (auto _ : state) {
        SDL_BlitScaled(src.surface, nullptr, dst.surface, &r);
        benchmark::DoNotOptimize(dst.bytes.data());
        benchmark::ClobberMemory();
    }
    Finish(state, int64_t{n} * h);
}

// ---- fill ----

void OursFill(benchmark::State& state, int kind, int mode, int param) {
    const int n = SizeOf(state), h = n * 3 / 4;
    Image dst(kind, n, h, false);
    SetBlend(mode, param, n, h);
    for (auto _ : state) {
        FillMemImgRect(&dst.img, nullptr, 0x00336699);
        benchmark::DoNotOptimize(dst.bytes.data());
        benchmark::ClobberMemory();
    }
    Finish(state, int64_t{n} * h);
}

void SdlFill(benchmark::State& state, int kind) {
    const int n = SizeOf(state), h = n * 3 / 4;
    Image dst(kind, n, h, false);
    for (auto _ : state) {
        SDL_FillRect(dst.surface, nullptr, 0x00336699);
        benchmark::DoNotOptimize(dst.bytes.data());
        benchmark::ClobberMemory();
    }
    Finish(state, int64_t{n} * h);
}

void BuildTables(benchmark::State& state) {
    for (auto _ : state) {
        BuildBlendTables();
        benchmark::ClobberMemory();
    }
}

struct Pair {
    const char* what;
    const char* ours;
    const char* theirs;
};

}  // namespace

#define KZ_SIZES ->Arg(640)->Arg(4096)->Unit(benchmark::kMicrosecond)

// 32-bit
BENCHMARK_CAPTURE(OursBlit, copy32, OursCase{MemImgXRGB8888, 0, 0, 0, false, false}) KZ_SIZES;
BENCHMARK_CAPTURE(SdlBlit, copy32, SdlCase{MemImgXRGB8888, false, SDL_BLENDMODE_NONE, -1, false}) KZ_SIZES;
BENCHMARK_CAPTURE(Memcpy, copy32, 4) KZ_SIZES;
BENCHMARK_CAPTURE(OursBlit, key32, OursCase{MemImgXRGB8888, 0, 0, 1, false, false}) KZ_SIZES;
BENCHMARK_CAPTURE(SdlBlit, key32, SdlCase{MemImgXRGB8888, false, SDL_BLENDMODE_NONE, -1, true}) KZ_SIZES;
BENCHMARK_CAPTURE(OursBlit, pixelalpha32, OursCase{MemImgXRGB8888, 0, 0, 1, true, false}) KZ_SIZES;
BENCHMARK_CAPTURE(SdlBlit, pixelalpha32, SdlCase{MemImgXRGB8888, true, SDL_BLENDMODE_BLEND, -1, false}) KZ_SIZES;
BENCHMARK_CAPTURE(OursBlit, alpha200_32, OursCase{MemImgXRGB8888, 1, 200, 0, false, false}) KZ_SIZES;
BENCHMARK_CAPTURE(SdlBlit, alpha200_32, SdlCase{MemImgXRGB8888, false, SDL_BLENDMODE_BLEND, 200, false}) KZ_SIZES;
BENCHMARK_CAPTURE(OursBlit, half32, OursCase{MemImgXRGB8888, 1, 128, 0, false, false}) KZ_SIZES;
BENCHMARK_CAPTURE(SdlBlit, half32, SdlCase{MemImgXRGB8888, false, SDL_BLENDMODE_BLEND, 128, false}) KZ_SIZES;
BENCHMARK_CAPTURE(OursBlit, add32, OursCase{MemImgXRGB8888, 2, 255, 0, false, false}) KZ_SIZES;
BENCHMARK_CAPTURE(OursBlit, add32mmx, OursCase{MemImgXRGB8888, 2, 255, 0, false, true}) KZ_SIZES;
BENCHMARK_CAPTURE(SdlBlit, add32, SdlCase{MemImgXRGB8888, false, SDL_BLENDMODE_ADD, -1, false}) KZ_SIZES;
BENCHMARK_CAPTURE(OursBlit, add200_32, OursCase{MemImgXRGB8888, 2, 200, 0, false, false}) KZ_SIZES;
BENCHMARK_CAPTURE(OursBlit, sub32, OursCase{MemImgXRGB8888, 3, 255, 0, false, false}) KZ_SIZES;
BENCHMARK_CAPTURE(OursBlit, mul32, OursCase{MemImgXRGB8888, 4, 0, 0, false, false}) KZ_SIZES;
BENCHMARK_CAPTURE(SdlBlit, mul32, SdlCase{MemImgXRGB8888, false, SDL_BLENDMODE_MOD, -1, false}) KZ_SIZES;
// 16-bit
BENCHMARK_CAPTURE(OursBlit, copy565, OursCase{MemImgRGB565, 0, 0, 0, false, false}) KZ_SIZES;
BENCHMARK_CAPTURE(SdlBlit, copy565, SdlCase{MemImgRGB565, false, SDL_BLENDMODE_NONE, -1, false}) KZ_SIZES;
BENCHMARK_CAPTURE(Memcpy, copy565, 2) KZ_SIZES;
BENCHMARK_CAPTURE(OursBlit, key565, OursCase{MemImgRGB565, 0, 0, 1, false, false}) KZ_SIZES;
BENCHMARK_CAPTURE(SdlBlit, key565, SdlCase{MemImgRGB565, false, SDL_BLENDMODE_NONE, -1, true}) KZ_SIZES;
BENCHMARK_CAPTURE(OursBlit, half565, OursCase{MemImgRGB565, 1, 128, 0, false, false}) KZ_SIZES;
BENCHMARK_CAPTURE(SdlBlit, half565, SdlCase{MemImgRGB565, false, SDL_BLENDMODE_BLEND, 128, false}) KZ_SIZES;
BENCHMARK_CAPTURE(OursBlit, alpha200_565, OursCase{MemImgRGB565, 1, 200, 0, false, false}) KZ_SIZES;
BENCHMARK_CAPTURE(SdlBlit, alpha200_565, SdlCase{MemImgRGB565, false, SDL_BLENDMODE_BLEND, 200, false}) KZ_SIZES;
BENCHMARK_CAPTURE(OursBlit, add565, OursCase{MemImgRGB565, 2, 255, 0, false, false}) KZ_SIZES;
BENCHMARK_CAPTURE(SdlBlit, add565, SdlCase{MemImgRGB565, false, SDL_BLENDMODE_ADD, -1, false}) KZ_SIZES;
BENCHMARK_CAPTURE(OursBlit, mul565, OursCase{MemImgRGB565, 4, 0, 0, false, false}) KZ_SIZES;
BENCHMARK_CAPTURE(SdlBlit, mul565, SdlCase{MemImgRGB565, false, SDL_BLENDMODE_MOD, -1, false}) KZ_SIZES;
// Stretch: 2x up and 0.5x down.
BENCHMARK_CAPTURE(OursStretch, up2x32, MemImgXRGB8888, 0, 0, 2, 1) KZ_SIZES;
BENCHMARK_CAPTURE(SdlStretch, up2x32, MemImgXRGB8888, SDL_BLENDMODE_NONE, -1, 2, 1) KZ_SIZES;
BENCHMARK_CAPTURE(OursStretch, down2x32, MemImgXRGB8888, 0, 0, 1, 2)
    ->Arg(640)
    ->Arg(2048)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(SdlStretch, down2x32, MemImgXRGB8888, SDL_BLENDMODE_NONE, -1, 1, 2)
    ->Arg(640)
    ->Arg(2048)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(OursStretch, up2xalpha32, MemImgXRGB8888, 1, 200, 2, 1) KZ_SIZES;
BENCHMARK_CAPTURE(SdlStretch, up2xalpha32, MemImgXRGB8888, SDL_BLENDMODE_BLEND, 200, 2, 1) KZ_SIZES;
BENCHMARK_CAPTURE(OursStretch, up2x565, MemImgRGB565, 0, 0, 2, 1) KZ_SIZES;
BENCHMARK_CAPTURE(SdlStretch, up2x565, MemImgRGB565, SDL_BLENDMODE_NONE, -1, 2, 1) KZ_SIZES;
BENCHMARK(BuildTables)->Unit(benchmark::kMillisecond);
// Fill.
BENCHMARK_CAPTURE(OursFill, fill32, MemImgXRGB8888, 0, 0) KZ_SIZES;
BENCHMARK_CAPTURE(SdlFill, fill32, MemImgXRGB8888) KZ_SIZES;
BENCHMARK_CAPTURE(OursFill, fill565, MemImgRGB565, 0, 0) KZ_SIZES;
BENCHMARK_CAPTURE(SdlFill, fill565, MemImgRGB565) KZ_SIZES;
BENCHMARK_CAPTURE(OursFill, fillalpha32, MemImgXRGB8888, 1, 100) KZ_SIZES;
BENCHMARK_CAPTURE(OursFill, filladd32, MemImgXRGB8888, 2, 255) KZ_SIZES;

int main(int argc, char** argv) {
    BuildBlendTables();
    benchmark::Initialize(&argc, argv);
    kzbench::RatioReporter reporter(kzbench::Measure::RealTime);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const Pair pairs[] = {
        {"copy32", "OursBlit/copy32", "SdlBlit/copy32"},
        {"copy32_vs_memcpy", "OursBlit/copy32", "Memcpy/copy32"},
        {"colorkey32", "OursBlit/key32", "SdlBlit/key32"},
        {"pixelalpha32", "OursBlit/pixelalpha32", "SdlBlit/pixelalpha32"},
        {"alpha200_32", "OursBlit/alpha200_32", "SdlBlit/alpha200_32"},
        {"half32", "OursBlit/half32", "SdlBlit/half32"},
        {"add32", "OursBlit/add32", "SdlBlit/add32"},
        {"add32mmx", "OursBlit/add32mmx", "SdlBlit/add32"},
        {"modulate32", "OursBlit/mul32", "SdlBlit/mul32"},
        {"copy565", "OursBlit/copy565", "SdlBlit/copy565"},
        {"copy565_vs_memcpy", "OursBlit/copy565", "Memcpy/copy565"},
        {"colorkey565", "OursBlit/key565", "SdlBlit/key565"},
        {"half565", "OursBlit/half565", "SdlBlit/half565"},
        {"alpha200_565", "OursBlit/alpha200_565", "SdlBlit/alpha200_565"},
        {"add565", "OursBlit/add565", "SdlBlit/add565"},
        {"modulate565", "OursBlit/mul565", "SdlBlit/mul565"},
        {"stretch_up2x32", "OursStretch/up2x32", "SdlStretch/up2x32"},
        {"stretch_down2x32", "OursStretch/down2x32", "SdlStretch/down2x32"},
        {"stretch_up2x_alpha32", "OursStretch/up2xalpha32", "SdlStretch/up2xalpha32"},
        {"stretch_up2x565", "OursStretch/up2x565", "SdlStretch/up2x565"},
        {"fill32", "OursFill/fill32", "SdlFill/fill32"},
        {"fill565", "OursFill/fill565", "SdlFill/fill565"},
    };
    for (const Pair& p : pairs) {
        for (const char* size : {"640", "4096", "2048"}) {
            reporter.PrintRatio(std::string(p.what) + "_" + size, std::string(p.ours) + "/" + size,
                                std::string(p.theirs) + "/" + size, 2);
        }
    }
    benchmark::Shutdown();
    return 0;
}
