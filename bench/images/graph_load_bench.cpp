// Loading a 1024 x 1024 PNG and JPEG into a graphic ready to draw: our path
// (reader chain over a memory block, then a 16-bit software graphic, with its
// alpha channel for the PNG) against SDL2_image's IMG_Load followed by the
// conversion into a surface of the same kind of pixels (RGB565, or ARGB8888
// for the picture with alpha), which is what a user of SDL would write.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <vector>

#include "bench/images/bench_pictures.h"
#include "core/system_state.h"
#include "graphics/image/mem_img.h"
#include "graphics/manager/graph_create.h"
#include "graphics/manager/graph_handles.h"
#include "graphics/manager/graph_image_ops.h"
#include "graphics/manager/graph_load.h"
#include "graphics/manager/graph_system.h"
#include "graphics/manager/manager_registration.h"
#include "graphics/model/draw_state.h"
#include "graphics/screen/output_surfaces.h"
#include "graphics/screen/screen_mode.h"
#include "graphics/screen/screen_registration.h"

namespace {

using namespace bench_pictures;

// Software rendering on a 16-bit screen with graphics management, no window.
bool StartGraphics() {
    SystemState.NoLogFile = 1;
    SystemState.ActiveFlag = 1;
    ScreenModeState.Width = 640;
    ScreenModeState.Height = 480;
    ScreenModeState.ColorBitDepth = 16;
    ScreenModeState.SoftImageDepth = 16;
    BuildPixelFormatFromMasks(&ScreenModeState.ScreenFormat, 16, 0xF800, 0x07E0, 0x001F, 0);
    ScreenModeState.ColorType = ColorType565;
    ScreenModeState.GdiOutput = 1;
    ScreenModeState.SoftwareDraw = 1;
    RegisterGraphicsManager();
    RegisterScreenSubsystem();
    if (AllocMemImg(&OutputSurfaceSet.BackMemImg, 640, 480, MemImgRGB565) != 0 ||
        AllocMemImg(&OutputSurfaceSet.FrontMemImg, 640, 480, MemImgRGB565) != 0) {
        return false;
    }
    InitGraphSystem();
    return true;
}

void OurLoad(benchmark::State& state, const std::vector<uint8_t>& file) {
    for (auto _ : state) {
        GraphImage image{};
        GraphImage alpha{};
        if (LoadImageWithAlphaFile(nullptr, file.data(), static_cast<int32_t>(file.size()), 1, nullptr, 0, 0, &image,
                                   &alpha, 0) < 0) {
            state.SkipWithError("load failed");
            break;
        }
        const HandleValue graph = CreateGraphFromImagePair(&image, nullptr, 0, 0, 0);
        if (graph == -1) state.SkipWithError("graphic failed");
        benchmark::DoNotOptimize(graph);
        ReleaseGraph(graph, 0);
        ReleaseGraphImage(&image);
        ReleaseGraphImage(&alpha);
    }
}

void SdlLoad(benchmark::State& state, const std::vector<uint8_t>& file, uint32_t pixelFormat) {
    for (auto _ : state) {
        SDL_Surface* decoded = IMG_Load_RW(SDL_RWFromConstMem(file.data(), static_cast<int>(file.size())), 1);
        SDL_Surface* ready = decoded ? SDL_ConvertSurfaceFormat(decoded, pixelFormat, 0) : nullptr;
        if (ready == nullptr) state.SkipWithError("IMG_Load or conversion failed");
        benchmark::DoNotOptimize(ready);
        SDL_FreeSurface(ready);
        SDL_FreeSurface(decoded);
    }
}

void BM_PngGraph_Ours(benchmark::State& s) {
    OurLoad(s, PngFile());
}
void BM_PngGraph_SDL2Image(benchmark::State& s) {
    SdlLoad(s, PngFile(), SDL_PIXELFORMAT_ARGB8888);
}
void BM_JpegGraph_Ours(benchmark::State& s) {
    OurLoad(s, JpegFile());
}
void BM_JpegGraph_SDL2Image(benchmark::State& s) {
    SdlLoad(s, JpegFile(), SDL_PIXELFORMAT_RGB565);
}

BENCHMARK(BM_PngGraph_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngGraph_SDL2Image)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegGraph_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegGraph_SDL2Image)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    kzbench::Initialize(&argc, argv);
    if (!StartGraphics()) {
        fprintf(stderr, "graphics could not start\n");
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const RatioPair pairs[] = {
        {"png_into_graphic_vs_sdl2_image", "BM_PngGraph_Ours", "BM_PngGraph_SDL2Image"},
        // SDL2 has no converter of its own from 24-bit RGB to 565: its generic
        // blitter makes that half of the work.
        {"jpeg_into_graphic_vs_sdl2_image_generic", "BM_JpegGraph_Ours", "BM_JpegGraph_SDL2Image"},
    };
    PrintRatios(reporter, pairs);
    kzbench::PrintLoad("end");
    EndGraphSystem();
    benchmark::Shutdown();
    return 0;
}
