#pragma once
// Strings: the 2D back end's string draw and the front ends PutStringWithFont
// and PutStringImpl. The fonts live above the graphics floors and reach them
// through FontDraws, which the font subsystem fills when it registers.
#include <cstdint>

#include "graphics/image/mem_img.h"
#include "platform/kernel/win_types.h"

// What a string draw needs to know of a font.
struct FontDrawInfo {
    int32_t TextureCache;  // 1: the glyphs are in texture graphics (Direct3D draws them)
    int32_t TypeFlags;     // bit 1: the glyphs carry alpha
    int32_t CacheScreen;   // the font's string surface (a 2D piece), -1 none
};

struct FontDrawEntries {
    int (*IsValidFontHandle)(int32_t font);
    int (*GetFontSize)(int32_t font);
    int (*GetFontDrawInfo)(int32_t font, FontDrawInfo* out);  // 0, or -1 for an invalid handle
    int (*CreateFontCacheScreen)(int32_t font);
    int (*RenderFontString)(int32_t drawFlag, int32_t x, int32_t y, uint8_t scaleFlag, double scaleX, double scaleY,
                            const char* string, uint32_t color, MEMIMG* target, const plat::RECT* clipRect,
                            int32_t transFlag, int32_t font, uint32_t edgeColor, int32_t length, int32_t vertical,
                            int32_t* outSize);
    int (*RefreshStandardFont)();
    int (*GetStandardFontHandle)();
};
// Absent: no font is valid, nothing is drawn or measured (-1).
extern const FontDrawEntries AbsentFontDraws;
extern FontDrawEntries FontDraws;

// 0, or -1 (no display, invalid font, failed rendering).
int PutString2D(int32_t x, int32_t y, const char* string, uint32_t colour, int32_t font, uint32_t edgeColour,
                int32_t vertical);
// 0 for an empty text or while drawing is suspended; -1 (logged) for an
// invalid font; else the back end's result.
int PutStringWithFont(int32_t x, int32_t y, const char* text, uint32_t colour, int32_t font, uint32_t edgeColour,
                      int32_t option);
// The standard font, brought up to date with its settings first.
int PutStringImpl(int32_t x, int32_t y, const char* text, uint32_t colour, uint32_t edgeColour);
