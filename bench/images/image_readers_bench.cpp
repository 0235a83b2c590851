// Decoding a 1024 x 1024 PNG and JPEG: our readers (through a memory
// stream, into a tracked pixel block) against the same files decoded by
// libpng or libjpeg alone, by SDL2_image and by stb_image.
#include <benchmark/benchmark.h>

#include <SDL_image.h>
#include <jpeglib.h>
#include <png.h>
#include <stb_image.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/tracked_memory.h"
#include "file/stream_source.h"
#include "graphics/manager/jpeg_reader.h"
#include "graphics/manager/png_reader.h"

namespace {

constexpr int kSide = 1024;

// A picture with smooth areas, edges and some noise, as game art has.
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

void OurReader(benchmark::State& state, const std::vector<uint8_t>& file, int (*reader)(StreamSource*, GraphImage*)) {
    for (auto _ : state) {
        MemoryStream* ms = MemoryStreamOpen(const_cast<uint8_t*>(file.data()), static_cast<int32_t>(file.size()));
        StreamSource src{*GetMemoryStreamSet(), reinterpret_cast<uintptr_t>(ms)};
        GraphImage image{};
        if (reader(&src, &image) != 0) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(image.Pixels);
        TrackedFree(image.Pixels);
        MemoryStreamClose(ms);
    }
}

struct MemoryReader {
    const uint8_t* Data;
    size_t Size;
    size_t Pos;
};

void PngReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* m = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (length > m->Size - m->Pos) png_error(png, "short");
    memcpy(out, m->Data + m->Pos, length);
    m->Pos += length;
}

// What a user of libpng alone writes: decode to 8-bit channels in one block.
void BM_Png_Libpng(benchmark::State& state) {
    const std::vector<uint8_t>& file = PngFile();
    for (auto _ : state) {
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        MemoryReader m{file.data(), file.size(), 0};
        png_set_read_fn(png, &m, PngReadFromMemory);
        png_read_info(png, info);
        png_set_strip_16(png);
        png_set_expand(png);
        png_read_update_info(png, info);
        const size_t rowBytes = png_get_rowbytes(png, info);
        const png_uint_32 h = png_get_image_height(png, info);
        std::vector<png_bytep> rows(h);
        uint8_t* px = static_cast<uint8_t*>(malloc(rowBytes * h));
        for (png_uint_32 y = 0; y < h; ++y) rows[y] = px + y * rowBytes;
        png_read_image(png, rows.data());
        png_read_end(png, nullptr);
        benchmark::DoNotOptimize(px);
        free(px);
        png_destroy_read_struct(&png, &info, nullptr);
    }
}

void BM_Jpeg_Libjpeg(benchmark::State& state) {
    const std::vector<uint8_t>& file = JpegFile();
    for (auto _ : state) {
        jpeg_decompress_struct d;
        jpeg_error_mgr err;
        d.err = jpeg_std_error(&err);
        jpeg_create_decompress(&d);
        jpeg_mem_src(&d, file.data(), file.size());
        jpeg_read_header(&d, TRUE);
        jpeg_start_decompress(&d);
        const size_t stride = static_cast<size_t>(d.output_width) * d.output_components;
        uint8_t* px = static_cast<uint8_t*>(malloc(stride * d.output_height));
        while (d.output_scanline < d.output_height) {
            JSAMPROW row = px + d.output_scanline * stride;
            jpeg_read_scanlines(&d, &row, 1);
        }
        jpeg_finish_decompress(&d);
        jpeg_destroy_decompress(&d);
        benchmark::DoNotOptimize(px);
        free(px);
    }
}

void SdlImage(benchmark::State& state, const std::vector<uint8_t>& file) {
    for (auto _ : state) {
        SDL_Surface* s = IMG_Load_RW(SDL_RWFromConstMem(file.data(), static_cast<int>(file.size())), 1);
        if (s == nullptr) state.SkipWithError("IMG_Load failed");
        benchmark::DoNotOptimize(s);
        SDL_FreeSurface(s);
    }
}

void Stb(benchmark::State& state, const std::vector<uint8_t>& file) {
    for (auto _ : state) {
        int w = 0, h = 0, n = 0;
        stbi_uc* px = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &n, 0);
        if (px == nullptr) state.SkipWithError("stbi failed");
        benchmark::DoNotOptimize(px);
        stbi_image_free(px);
    }
}

void BM_Png_Ours(benchmark::State& s) { OurReader(s, PngFile(), DecodePngToGraphImage); }
void BM_Png_SDL2Image(benchmark::State& s) { SdlImage(s, PngFile()); }
void BM_Png_Stb(benchmark::State& s) { Stb(s, PngFile()); }
void BM_Jpeg_Ours(benchmark::State& s) { OurReader(s, JpegFile(), DecodeJpegToGraphImage); }
void BM_Jpeg_SDL2Image(benchmark::State& s) { SdlImage(s, JpegFile()); }
void BM_Jpeg_Stb(benchmark::State& s) { Stb(s, JpegFile()); }

BENCHMARK(BM_Png_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Png_Libpng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Png_SDL2Image)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Png_Stb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jpeg_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jpeg_Libjpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jpeg_SDL2Image)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jpeg_Stb)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's CPU time per iteration for the ratio lines (steadier
// than wall time on a busy machine): the median when repetitions are asked
// for, else the single run. Suggested: --benchmark_repetitions=9
// --benchmark_enable_random_interleaving=true.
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
    fprintf(stderr, "png %zu bytes, jpeg %zu bytes\n", PngFile().size(), JpegFile().size());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const char* pairs[][3] = {
        {"png_vs_libpng", "BM_Png_Ours", "BM_Png_Libpng"},
        {"png_vs_sdl2_image", "BM_Png_Ours", "BM_Png_SDL2Image"},
        {"png_vs_stb_image", "BM_Png_Ours", "BM_Png_Stb"},
        {"jpeg_vs_libjpeg", "BM_Jpeg_Ours", "BM_Jpeg_Libjpeg"},
        {"jpeg_vs_sdl2_image", "BM_Jpeg_Ours", "BM_Jpeg_SDL2Image"},
        {"jpeg_vs_stb_image", "BM_Jpeg_Ours", "BM_Jpeg_Stb"},
    };
    for (const auto& p : pairs) {
        auto ours = reporter.times.find(p[1]);
        auto theirs = reporter.times.find(p[2]);
        if (ours == reporter.times.end() || theirs == reporter.times.end()) continue;
        // Speed is the inverse of time: ours/theirs speed = theirs/ours time.
        printf("ratio %s %.3f\n", p[0], theirs->second / ours->second);
    }
    benchmark::Shutdown();
    return 0;
}
