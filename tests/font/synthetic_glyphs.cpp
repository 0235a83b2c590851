/*
 * Supplies a glyph source for the font tests: a five-entry ops table whose callbacks all work on
 * one static SyntheticFace, so a test shapes the output by editing that face. Render serves a
 * picture set in glyphs, or else builds a box of the face's size. Open and Render count their
 * calls. UseSyntheticGlyphs resets the face before installing the table, which clears pictures and
 * counters left by earlier tests.
 */
#include "tests/font/synthetic_glyphs.h"

#include <cstring>

#include "platform/gdi/gdi_controls.h"

namespace fonttest {

namespace {

void* Open(const plat::FontRequest& request) {
    ++Synthetic().opens;
    return &Synthetic();
}
void Close(void*) {}
void Metrics(void*, plat::FontFaceMetrics* out) {
    *out = Synthetic().metrics;
}
bool Render(void*, uint32_t codePoint, bool grey, plat::GlyphPicture* out) {
    SyntheticFace& f = Synthetic();
    ++f.renders;
    auto it = f.glyphs.find(codePoint);
    if (it != f.glyphs.end()) {
        *out = it->second;
        if (!grey) {
            // Non-grey rendering collapses the stored levels to 0 or 1, so one Picture serves both
            // modes.
            for (auto& v : out->pixels) v = v != 0 ? 1 : 0;
        }
        return true;
    }
    *out = plat::GlyphPicture{};
    out->advance = f.advance;
    if (codePoint == 0x20 || codePoint == 0x3000) return true;  // spaces have no ink
    out->width = f.boxWidth;
    out->rows = f.boxHeight;
    out->left = f.left;
    out->top = f.top;
    out->pixels.assign(static_cast<size_t>(f.boxWidth) * f.boxHeight, grey ? 16 : 1);
    for (int32_t x = 0; x < f.boxWidth; ++x) {
        // Row 0 carries the code point's bits, repeating every 16 columns: 'A' (0x41) with width 6
        // lights only column 0. The other rows stay fully on.
        const bool on = ((codePoint >> (x % 16)) & 1) != 0;
        out->pixels[static_cast<size_t>(x)] = on ? (grey ? 16 : 1) : 0;
    }
    return true;
}
std::string File(void*) {
    return "";
}

const plat::GlyphSourceOps Ops = {Open, Close, Metrics, Render, File};

}  // namespace

SyntheticFace& Synthetic() {
    static SyntheticFace face;
    return face;
}

void UseSyntheticGlyphs() {
    Synthetic() = SyntheticFace{};
    plat::SetGlyphSource(&Ops);
}

const plat::GlyphSourceOps* SyntheticGlyphSource() {
    return &Ops;
}

plat::GlyphPicture Picture(int32_t width, int32_t rows, int32_t left, int32_t top, int32_t advance,
                           const char* pixels) {
    plat::GlyphPicture p;
    p.width = width;
    p.rows = rows;
    p.left = left;
    p.top = top;
    p.advance = advance;
    p.pixels.assign(static_cast<size_t>(width) * rows, 0);
    const size_t n = std::strlen(pixels);
    for (size_t i = 0; i < p.pixels.size() && i < n; ++i) {
        const char c = pixels[i];
        if (c == '#') p.pixels[i] = 16;
        if (c >= '0' && c <= '9') p.pixels[i] = static_cast<uint8_t>(c - '0');
        if (c >= 'a' && c <= 'g') p.pixels[i] = static_cast<uint8_t>(10 + c - 'a');
    }
    return p;
}

}  // namespace fonttest
