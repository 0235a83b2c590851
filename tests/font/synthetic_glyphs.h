#pragma once
// A glyph source of chosen pictures for the font tests: every face has the
// metrics set here; a code point maps to its own picture, or to a w x h box
// whose first row shows the code point's low bits (so glyphs differ).
#include <cstdint>
#include <map>
#include <vector>

#include "platform/gdi/glyph_source.h"

namespace fonttest {

struct SyntheticFace {
    plat::FontFaceMetrics metrics{16, 13, 3, 8, 16, 600};
    std::map<uint32_t, plat::GlyphPicture> glyphs;  // by Unicode code point
    int32_t boxWidth = 6, boxHeight = 10, advance = 8, top = 11, left = 1;
    int64_t renders = 0;  // glyphs drawn (size queries of one glyph count once)
    int64_t opens = 0;
};
SyntheticFace& Synthetic();
// Resets the face to its defaults and puts the source in FreeType's place.
void UseSyntheticGlyphs();
const plat::GlyphSourceOps* SyntheticGlyphSource();

// A picture of width x rows from a row-by-row string: '#' 1 (grey: 16),
// digits and 'a'-'g' the levels 0-16, anything else 0.
plat::GlyphPicture Picture(int32_t width, int32_t rows, int32_t left, int32_t top, int32_t advance, const char* pixels);

}  // namespace fonttest
