#pragma once
// What the image benchmarks share: the 1024 x 1024 test picture, encoded once
// as PNG (with alpha) and JPEG, and the reporter that keeps each benchmark's
// time for the closing ratio lines.
#include <benchmark/benchmark.h>

#include <jpeglib.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench/common/ratio_reporter.h"

namespace bench_pictures {

constexpr int kSide = 1024;

// A picture with smooth areas, edges and some noise, as game art has.
inline std::vector<uint8_t> MakePicture(int channels) {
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

inline void PngWriteToVector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

inline std::vector<uint8_t> EncodePng() {
    const std::vector<uint8_t> px = MakePicture(4);
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, PngWriteToVector, nullptr);
    png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < kSide; ++y) png_write_row(png, const_cast<uint8_t*>(&px[static_cast<size_t>(y) * kSide * 4]));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

inline std::vector<uint8_t> EncodeJpeg() {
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

inline const std::vector<uint8_t>& PngFile() {
    static const std::vector<uint8_t> file = EncodePng();
    return file;
}
inline const std::vector<uint8_t>& JpegFile() {
    static const std::vector<uint8_t> file = EncodeJpeg();
    return file;
}

// CPU time per iteration by function name (steadier than wall time on a busy
// machine): the median of the repetitions kzbench::Initialize asks for.
struct RatioReporter : kzbench::RatioReporter {
    RatioReporter() : kzbench::RatioReporter(kzbench::Measure::CpuTime, nullptr, kzbench::Key::Function) {}
};

// One comparison: the line's name, our benchmark, theirs.
struct RatioPair {
    const char* What;
    const char* Ours;
    const char* Theirs;
};

// Prints `ratio <what> <ours-speed / theirs>` for each pair both sides ran.
// Speed is the inverse of time: ours/theirs speed = theirs/ours time.
template <size_t N>
void PrintRatios(const RatioReporter& reporter, const RatioPair (&pairs)[N]) {
    for (const RatioPair& p : pairs) reporter.PrintRatio(p.What, p.Ours, p.Theirs, 3);
}

}  // namespace bench_pictures
