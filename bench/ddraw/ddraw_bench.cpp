// Surface blits of the DirectDraw stand-in and the presenter's frame
// conversion, side by side with what one would use instead: SDL2's software
// surface blits and SDL_ConvertPixels, on a 640 x 480 565 screen.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/common/ratio_reporter.h"
#include "platform/ddraw/ddraw.h"
#include "platform/ddraw/display.h"
#include "platform/present/frame_convert.h"
#include "platform/testing/testing.h"

namespace {

using namespace plat;

constexpr int kW = 640, kH = 480;

IDirectDraw7* g_dd = nullptr;

IDirectDrawSurface7* MakeSurface(int w, int h) {
    DDSURFACEDESC2 d = {};
    d.dwSize = 124;
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    d.dwWidth = static_cast<DWORD>(w);
    d.dwHeight = static_cast<DWORD>(h);
    d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    d.ddpfPixelFormat = FormatForBitCount(16).ddpf;
    IDirectDrawSurface7* s = nullptr;
    g_dd->CreateSurface(&d, &s, nullptr);
    DDSURFACEDESC2 l = {};
    s->Lock(nullptr, &l, DDLOCK_WAIT, nullptr);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(l.lpSurface) + y * l.lPitch)[x] =
                static_cast<uint16_t>(((x * 7) ^ (y * 13)) % 5 == 0 ? 0 : (x * 31 + y * 17));
    s->Unlock(nullptr);
    DDCOLORKEY key = {0, 0};
    s->SetColorKey(DDCKEY_SRCBLT, &key);
    return s;
}

SDL_Surface* MakeSdl(int w, int h, IDirectDrawSurface7* copyFrom) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 16, SDL_PIXELFORMAT_RGB565);
    if (copyFrom != nullptr) {
        DDSURFACEDESC2 l = {};
        copyFrom->Lock(nullptr, &l, DDLOCK_WAIT, nullptr);
        for (int y = 0; y < h; ++y)
            memcpy(static_cast<uint8_t*>(s->pixels) + y * s->pitch, static_cast<uint8_t*>(l.lpSurface) + y * l.lPitch,
                   w * 2);
        copyFrom->Unlock(nullptr);
    }
    return s;
}

void OursCopy(benchmark::State& state) {
    IDirectDrawSurface7* src = MakeSurface(kW, kH);
    IDirectDrawSurface7* dst = MakeSurface(kW, kH);
    for (auto _ : state) dst->Blt(nullptr, src, nullptr, DDBLT_WAIT, nullptr);
    src->Release();
    dst->Release();
}

void SdlCopy(benchmark::State& state) {
    IDirectDrawSurface7* tmp = MakeSurface(kW, kH);
    SDL_Surface* src = MakeSdl(kW, kH, tmp);
    SDL_Surface* dst = MakeSdl(kW, kH, nullptr);
    tmp->Release();
    for (auto _ : state) SDL_BlitSurface(src, nullptr, dst, nullptr);
    SDL_FreeSurface(src);
    SDL_FreeSurface(dst);
}

void OursKey(benchmark::State& state) {
    IDirectDrawSurface7* src = MakeSurface(kW, kH);
    IDirectDrawSurface7* dst = MakeSurface(kW, kH);
    for (auto _ : state) dst->BltFast(0, 0, src, nullptr, DDBLTFAST_SRCCOLORKEY);
    src->Release();
    dst->Release();
}

void SdlKey(benchmark::State& state) {
    IDirectDrawSurface7* tmp = MakeSurface(kW, kH);
    SDL_Surface* src = MakeSdl(kW, kH, tmp);
    SDL_Surface* dst = MakeSdl(kW, kH, nullptr);
    tmp->Release();
    SDL_SetColorKey(src, SDL_TRUE, 0);
    for (auto _ : state) SDL_BlitSurface(src, nullptr, dst, nullptr);
    SDL_FreeSurface(src);
    SDL_FreeSurface(dst);
}

void OursStretch(benchmark::State& state) {
    IDirectDrawSurface7* src = MakeSurface(kW, kH);
    IDirectDrawSurface7* dst = MakeSurface(kW * 3 / 2, kH * 3 / 2);
    for (auto _ : state) dst->Blt(nullptr, src, nullptr, DDBLT_WAIT, nullptr);
    src->Release();
    dst->Release();
}

void SdlStretch(benchmark::State& state) {
    IDirectDrawSurface7* tmp = MakeSurface(kW, kH);
    SDL_Surface* src = MakeSdl(kW, kH, tmp);
    SDL_Surface* dst = MakeSdl(kW * 3 / 2, kH * 3 / 2, nullptr);
    tmp->Release();
    for (auto _ : state) SDL_BlitScaled(src, nullptr, dst, nullptr);
    SDL_FreeSurface(src);
    SDL_FreeSurface(dst);
}

void OursConvert(benchmark::State& state) {
    std::vector<uint16_t> src(kW * kH);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint16_t>(i * 2654435761u >> 7);
    std::vector<uint32_t> out(kW * kH);
    static RowConverter converter;
    PrepareRowConverter(&converter, FormatForBitCount(16).layout);
    for (auto _ : state) {
        for (int y = 0; y < kH; ++y)
            ConvertRowToRgb(converter, reinterpret_cast<const uint8_t*>(src.data() + y * kW), kW, out.data() + y * kW);
        benchmark::DoNotOptimize(out.data());
    }
}

void SdlConvert(benchmark::State& state) {
    std::vector<uint16_t> src(kW * kH);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint16_t>(i * 2654435761u >> 7);
    std::vector<uint32_t> out(kW * kH);
    for (auto _ : state) {
        SDL_ConvertPixels(kW, kH, SDL_PIXELFORMAT_RGB565, src.data(), kW * 2, SDL_PIXELFORMAT_RGB888, out.data(),
                          kW * 4);
        benchmark::DoNotOptimize(out.data());
    }
}

BENCHMARK(OursCopy)->Unit(benchmark::kMicrosecond);
BENCHMARK(SdlCopy)->Unit(benchmark::kMicrosecond);
BENCHMARK(OursKey)->Unit(benchmark::kMicrosecond);
BENCHMARK(SdlKey)->Unit(benchmark::kMicrosecond);
BENCHMARK(OursStretch)->Unit(benchmark::kMicrosecond);
BENCHMARK(SdlStretch)->Unit(benchmark::kMicrosecond);
BENCHMARK(OursConvert)->Unit(benchmark::kMicrosecond);
BENCHMARK(SdlConvert)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    plat::testing::UseVirtualClock();
    RegisterDirectDrawClass();
    CoInitialize(nullptr);
    CoCreateInstance(CLSID_DirectDraw7, nullptr, CLSCTX_ALL, IID_IDirectDraw7, reinterpret_cast<void**>(&g_dd));
    g_dd->Initialize(nullptr);
    benchmark::Initialize(&argc, argv);
    kzbench::RatioReporter reporter(kzbench::Measure::RealTime);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const char* pairs[][3] = {{"blt_copy565", "OursCopy", "SdlCopy"},
                              {"bltfast_colorkey565", "OursKey", "SdlKey"},
                              {"blt_stretch1.5x565", "OursStretch", "SdlStretch"},
                              {"present_convert565_to_xrgb", "OursConvert", "SdlConvert"}};
    for (auto& p : pairs) reporter.PrintRatio(p[0], p[1], p[2], 2);
    benchmark::Shutdown();
    g_dd->Release();
    CoUninitialize();
    return 0;
}
