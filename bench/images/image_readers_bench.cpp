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
#include <vector>

#include "bench/images/bench_pictures.h"
#include "core/tracked_memory.h"
#include "file/stream_source.h"
#include "graphics/manager/jpeg_reader.h"
#include "graphics/manager/png_reader.h"

namespace {

using namespace bench_pictures;

// Opening the stream, decoding, freeing the pixels and closing the stream all happen inside the
// timed loop, so each iteration's time covers the whole read through the stream layer.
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

// A read cursor for libpng's callback; Pos runs from 0 up to Size.
struct MemoryReader {
    const uint8_t* Data;
    size_t Size;
    size_t Pos;
};

void PngReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* m = static_cast<MemoryReader*>(png_get_io_ptr(png));
    // Writing the check as a subtraction avoids overflow in Pos + length, because Pos never passes
    // Size. For example, with Size 100, Pos 90 and length 16, 16 > 10 raises an error.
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
        // These calls turn 16-bit channels into 8-bit ones and expand palette and low-depth
        // pixels. png_read_update_info must follow them so that rowbytes reflects the result: 1024
        // × 4 = 4096 bytes for the RGBA test file.
        png_set_strip_16(png);
        png_set_expand(png);
        png_read_update_info(png, info);
        const size_t rowBytes = png_get_rowbytes(png, info);
        const png_uint_32 h = png_get_image_height(png, info);
        std::vector<png_bytep> rows(h);
        uint8_t* px = static_cast<uint8_t*>(malloc(rowBytes * h));
        // Every row pointer points into one contiguous block, so png_read_image fills the whole
        // picture in a single call.
        for (png_uint_32 y = 0; y < h; ++y) rows[y] = px + y * rowBytes;
        png_read_image(png, rows.data());
        // Reading to the end of the file consumes the trailing chunks too, as the other decoders
        // do.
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
        // Output sizes are known only after jpeg_start_decompress; for the RGB test file a row is
        // 1024 × 3 = 3072 bytes.
        const size_t stride = static_cast<size_t>(d.output_width) * d.output_components;
        uint8_t* px = static_cast<uint8_t*>(malloc(stride * d.output_height));
        while (d.output_scanline < d.output_height) {
            // Each scanline is decoded straight into its final place in the block.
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
        // A requested channel count of 0 keeps the file's own count: 4 for the RGBA PNG and 3 for
        // the JPEG.
        stbi_uc* px = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &n, 0);
        if (px == nullptr) state.SkipWithError("stbi failed");
        benchmark::DoNotOptimize(px);
        stbi_image_free(px);
    }
}

void BM_Png_Ours(benchmark::State& s) {
    OurReader(s, PngFile(), DecodePngToGraphImage);
}
void BM_Png_SDL2Image(benchmark::State& s) {
    SdlImage(s, PngFile());
}
void BM_Png_Stb(benchmark::State& s) {
    Stb(s, PngFile());
}
void BM_Jpeg_Ours(benchmark::State& s) {
    OurReader(s, JpegFile(), DecodeJpegToGraphImage);
}
void BM_Jpeg_SDL2Image(benchmark::State& s) {
    SdlImage(s, JpegFile());
}
void BM_Jpeg_Stb(benchmark::State& s) {
    Stb(s, JpegFile());
}

// The reporter keys times by these function names, which must match the names in the pairs below.
BENCHMARK(BM_Png_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Png_Libpng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Png_SDL2Image)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Png_Stb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jpeg_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jpeg_Libjpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jpeg_SDL2Image)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jpeg_Stb)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    kzbench::Initialize(&argc, argv);
    // The first calls to PngFile and JpegFile encode the test pictures, so the encoding happens
    // here, before any timing.
    fprintf(stderr, "png %zu bytes, jpeg %zu bytes\n", PngFile().size(), JpegFile().size());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const RatioPair pairs[] = {
        {"png_vs_libpng", "BM_Png_Ours", "BM_Png_Libpng"},
        {"png_vs_sdl2_image", "BM_Png_Ours", "BM_Png_SDL2Image"},
        {"png_vs_stb_image", "BM_Png_Ours", "BM_Png_Stb"},
        {"jpeg_vs_libjpeg", "BM_Jpeg_Ours", "BM_Jpeg_Libjpeg"},
        {"jpeg_vs_sdl2_image", "BM_Jpeg_Ours", "BM_Jpeg_SDL2Image"},
        {"jpeg_vs_stb_image", "BM_Jpeg_Ours", "BM_Jpeg_Stb"},
    };
    PrintRatios(reporter, pairs);
    kzbench::PrintLoad("end");
    benchmark::Shutdown();
    return 0;
}
