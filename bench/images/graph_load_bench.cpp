// Loading a 1024 x 1024 PNG and JPEG into a graphic ready to draw: our path
// (reader chain over a memory block, then a 16-bit software graphic, with its
// alpha channel for the PNG) against SDL2_image's IMG_Load followed by the
// conversion into a surface of the same kind of pixels (RGB565, or ARGB8888
// for the picture with alpha), which is what a user of SDL would write.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <SDL_image.h>
#include <jpeglib.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/system_state.h"
#include "graphics/image/mem_img.h"
#include "graphics/manager/draw_state.h"
#include "graphics/manager/graph_create.h"
#include "graphics/manager/graph_image_ops.h"
#include "graphics/manager/graph_load.h"
#include "graphics/manager/graph_system.h"
#include "graphics/screen/output_surfaces.h"
#include "graphics/screen/screen_mode.h"
#include "graphics/screen/screen_registration.h"

namespace {

constexpr int kSide = 1024;

std::vector<uint8_t> MakePicture(int channels) {
    std::vector<uint8_t> px(static_cast<size_t>(kSide) * kSide * channels);
    uint32_t seed = 7;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = static_cast<int>(seed >> 29);
            uint8_t* p = &px[(static_cast<size_t>(y) * kSide + x) * channels];
            p[0] = static_cast<uint8_t>((x / 4 + noise) & 255);
            p[1] = static_cast<uint8_t>(((x ^ y) / 8) & 255);
            p[2] = static_cast<uint8_t>(((y / 64) % 2) ? 200 : (y / 4 + noise) & 255);
            if (channels == 4) p[3] = static_cast<uint8_t>(((x / 32 + y / 32) % 2) ? 255 : x & 255);
        }
    }
    return px;
}

void PngWriteToVector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

std::vector<uint8_t> EncodePng() {
    const std::vector<uint8_t> px = MakePicture(4);
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, PngWriteToVector, nullptr);
    png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < kSide; ++y) png_write_row(png, const_cast<uint8_t*>(&px[static_cast<size_t>(y) * kSide * 4]));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<uint8_t> EncodeJpeg() {
    const std::vector<uint8_t> px = MakePicture(3);
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = kSide;
    c.image_height = kSide;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(&px[static_cast<size_t>(c.next_scanline) * kSide * 3]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::vector<uint8_t> out(buffer, buffer + size);
    free(buffer);
    return out;
}

const std::vector<uint8_t>& PngFile() {
    static const std::vector<uint8_t> file = EncodePng();
    return file;
}
const std::vector<uint8_t>& JpegFile() {
    static const std::vector<uint8_t> file = EncodeJpeg();
    return file;
}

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

void BM_PngGraph_Ours(benchmark::State& s) { OurLoad(s, PngFile()); }
void BM_PngGraph_SDL2Image(benchmark::State& s) { SdlLoad(s, PngFile(), SDL_PIXELFORMAT_ARGB8888); }
void BM_JpegGraph_Ours(benchmark::State& s) { OurLoad(s, JpegFile()); }
void BM_JpegGraph_SDL2Image(benchmark::State& s) { SdlLoad(s, JpegFile(), SDL_PIXELFORMAT_RGB565); }

BENCHMARK(BM_PngGraph_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngGraph_SDL2Image)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegGraph_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegGraph_SDL2Image)->Unit(benchmark::kMillisecond);

// CPU time per iteration of each benchmark: the median with repetitions,
// else the single run.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            const std::string name = r.run_name.function_name;
            if (r.run_type == Run::RT_Aggregate) {
                if (r.aggregate_name == "median") {
                    times[name] = r.GetAdjustedCPUTime();
                    fromMedian[name] = true;
                }
            } else if (r.iterations > 0 && !fromMedian[name]) {
                times[name] = r.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
    std::map<std::string, bool> fromMedian;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!StartGraphics()) {
        fprintf(stderr, "graphics could not start\n");
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const char* pairs[][3] = {
        {"png_into_graphic_vs_sdl2_image", "BM_PngGraph_Ours", "BM_PngGraph_SDL2Image"},
        {"jpeg_into_graphic_vs_sdl2_image", "BM_JpegGraph_Ours", "BM_JpegGraph_SDL2Image"},
    };
    for (const auto& p : pairs) {
        auto ours = reporter.times.find(p[1]);
        auto theirs = reporter.times.find(p[2]);
        if (ours == reporter.times.end() || theirs == reporter.times.end()) continue;
        printf("ratio %s %.3f\n", p[0], theirs->second / ours->second);
    }
    EndGraphSystem();
    benchmark::Shutdown();
    return 0;
}
