// A window shape from a picture (CreateRegionFromImage: one rectangle per run
// of pixels that are not black), on the top rows of one noisy 640-pixel-wide
// 24-bit picture: rows enough for about 1k runs, and for about 64k runs. Both
// report runs per second of CPU time; the ratio of the two shows whether the
// work grows linearly with the runs (1: exactly linear). Each size's region
// is checked once to hold exactly one rectangle per run of the picture.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/common/ratio_reporter.h"
#include "core/system/main_window.h"
#include "platform/user/user.h"
#include "platform/user/user_controls.h"

namespace {

constexpr int32_t kWidth = 640;
constexpr int32_t kPixelByte = 3;
constexpr int32_t kPitch = (kWidth * kPixelByte + 3) & ~3;

// A shape as a scan of a noisy mask gives: each pixel kept or black about
// half of the time, independently.
std::vector<uint8_t> NoisyRows(int32_t rows) {
    std::vector<uint8_t> pixels(static_cast<size_t>(kPitch) * rows, 0);
    uint32_t state = 0x2545F491u;
    for (int32_t y = 0; y < rows; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            if (state & 0x100) pixels[static_cast<size_t>(y) * kPitch + x * kPixelByte + 1] = 0x80;
        }
    return pixels;
}

// Runs of pixels that are not black in row y, counted pixel by pixel.
int64_t RunsInRow(const std::vector<uint8_t>& pixels, int32_t y) {
    auto kept = [&](int32_t x) {
        const uint8_t* p = &pixels[static_cast<size_t>(y) * kPitch + x * kPixelByte];
        return (p[0] | p[1] | p[2]) != 0;
    };
    int64_t runs = 0;
    for (int32_t x = 0; x < kWidth; ++x)
        if (kept(x) && (x == 0 || !kept(x - 1))) ++runs;
    return runs;
}

struct Size {
    const char* name;
    int64_t runs;  // at least this many
    int32_t rows = 0;
    int64_t exactRuns = 0;
};
Size g_sizes[] = {{"1k_runs", 1 << 10}, {"64k_runs", 1 << 16}};
std::vector<uint8_t> g_picture;

void BM_Shape(benchmark::State& state, const Size* size) {
    for (auto _ : state) {
        plat::HRGN region = CreateRegionFromImage(kWidth, size->rows, g_picture.data(), kPitch, kPixelByte);
        benchmark::DoNotOptimize(region);
        plat::DeleteObject(region);
    }
    state.SetItemsProcessed(state.iterations() * size->exactRuns);
}

}  // namespace

int main(int argc, char** argv) {
    setenv("KZ_BACKEND", "null", 0);
    kzbench::Initialize(&argc, argv);
    // Rows of the picture enough for each size.
    constexpr int32_t kMaxRows = 1024;
    g_picture = NoisyRows(kMaxRows);
    for (Size& s : g_sizes) {
        s.rows = 0;
        s.exactRuns = 0;
        while (s.rows < kMaxRows && s.exactRuns < s.runs) s.exactRuns += RunsInRow(g_picture, s.rows++);
        plat::HRGN region = CreateRegionFromImage(kWidth, s.rows, g_picture.data(), kPitch, kPixelByte);
        std::vector<plat::RECT> rects;
        if (region == nullptr || !plat::GetRegionRects(region, &rects) ||
            static_cast<int64_t>(rects.size()) != s.exactRuns) {
            std::fprintf(stderr, "bench_window: the %s shape has %zu rectangles, the picture %lld runs\n", s.name,
                         rects.size(), static_cast<long long>(s.exactRuns));
            return 1;
        }
        plat::DeleteObject(region);
        std::printf("shape %s: %d rows of %d pixels, %lld runs\n", s.name, s.rows, kWidth,
                    static_cast<long long>(s.exactRuns));
        benchmark::RegisterBenchmark((std::string("shape/") + s.name).c_str(), [size = &s](benchmark::State& st) {
            BM_Shape(st, size);
        })->Unit(benchmark::kMicrosecond);
    }
    kzbench::RatioReporter reporter(kzbench::Measure::Counter, "items_per_second");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    kzbench::PrintLoad("end");
    reporter.PrintRatio("shape_runs_per_second_64k_vs_1k", "shape/64k_runs", "shape/1k_runs");
    benchmark::Shutdown();
    return 0;
}
