/*
 * Writes a buffer of 0x00RRGGBB pixels, rows top first, as an 8-bit RGB PNG through libpng, one
 * row at a time. It returns 0 only when every step, including closing the file, succeeds, and -1
 * otherwise.
 */
#include "platform/present/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

namespace plat {

int WriteRgbPng(const char* path, const uint32_t* pixels, int32_t width, int32_t height) {
    if (path == nullptr || pixels == nullptr || width <= 0 || height <= 0) return -1;
    FILE* f = fopen(path, "wb");
    if (f == nullptr) return -1;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // One row of packed R, G, B bytes, reused for every row of the image.
    auto* row = static_cast<png_byte*>(malloc(static_cast<size_t>(width) * 3));
    if (png == nullptr || info == nullptr || row == nullptr) {
        png_destroy_write_struct(&png, &info);
        free(row);
        fclose(f);
        return -1;
    }
    // libpng reports errors by jumping back here, so this branch frees what the failed write left
    // behind.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        free(row);
        fclose(f);
        return -1;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t y = 0; y < height; ++y) {
        const uint32_t* src = pixels + static_cast<size_t>(y) * width;
        for (int32_t x = 0; x < width; ++x) {
            // Red sits in bits 16-23, so shifting and narrowing extracts each channel; 0x00FF8040
            // gives the bytes FF 80 40.
            row[3 * x] = static_cast<png_byte>(src[x] >> 16);
            row[3 * x + 1] = static_cast<png_byte>(src[x] >> 8);
            row[3 * x + 2] = static_cast<png_byte>(src[x]);
        }
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    free(row);
    int closed = fclose(f);
    return closed == 0 ? 0 : -1;
}

}  // namespace plat
