#pragma once
// Controls of the GDI stand-in that no Windows program has (tests use them).
#include <cstdint>
#include <string>

#include "platform/kernel/win_types.h"

namespace plat {

struct GlyphSourceOps;

// Bitmaps, DCs and fonts alive.
struct GdiCounters {
    int32_t bitmaps;
    int32_t dcs;
    int32_t fonts;
};
GdiCounters GetGdiCounters();

// The glyph source of fonts created from now on (null: FreeType). Reset by
// ResetTestControls.
void SetGlyphSource(const GlyphSourceOps* source);
// FreeType reads the face named `face` (UTF-8; null or "" is the default
// face) from `path` instead of asking fontconfig; a null path removes the
// entry. Reset by ResetTestControls.
void SetFontFileForFace(const char* face, const char* path);
// The file a font's face was read from ("" for none or an unknown font).
std::string GetFontFilePath(HFONT font);
// Fonts created so far (CreateFontA calls that gave a font).
int64_t GetFontCreateCount();

}  // namespace plat
