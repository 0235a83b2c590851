#pragma once
// Where the GDI fonts get their faces and glyphs: FreeType over fontconfig by
// default; tests may put a source of their own in its place.
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

struct FontRequest {
    std::string face;  // UTF-8; empty: the default face
    int32_t height;    // > 0 cell height, < 0 character height
    int32_t weight;
    bool italic;
    bool japanese;  // the Shift-JIS character set was asked for
};

struct FontFaceMetrics {
    int32_t height;  // ascent + descent
    int32_t ascent;
    int32_t descent;
    int32_t aveCharWidth;
    int32_t maxCharWidth;
    int32_t weight;
};

// One glyph as pixels, rows top first, width values per row: 0 or 1 for the
// 1-bit form, 0..16 for the grey form. An empty picture (width or rows 0) is a
// glyph without pixels.
struct GlyphPicture {
    int32_t width = 0;
    int32_t rows = 0;
    int32_t left = 0;     // from the pen to the first column
    int32_t top = 0;      // from the baseline up to the first row
    int32_t advance = 0;  // pen movement in pixels
    std::vector<uint8_t> pixels;
};

struct GlyphSourceOps {
    // A face for the request, or null when none can be opened.
    void* (*OpenFace)(const FontRequest& request);
    void (*CloseFace)(void* face);
    void (*GetMetrics)(void* face, FontFaceMetrics* out);
    // false: the glyph could not be drawn (the caller shows it empty).
    bool (*RenderGlyph)(void* face, uint32_t codePoint, bool grey, GlyphPicture* out);
    // The file the face was read from ("" when none).
    std::string (*FaceFile)(void* face);
};

// The FreeType source.
const GlyphSourceOps* FreeTypeGlyphSource();

}  // namespace plat
