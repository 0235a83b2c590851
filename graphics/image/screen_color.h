#pragma once
// Colour values on the current screen. The screen layer owns the screen's
// mode; it tells this module about it through a query function it installs.
#include <cstdint>

#include "graphics/image/pixel_format.h"
#include "platform/ddraw/ddraw_types.h"

// What the screen colour functions need to know of the screen.
struct ScreenColorSource {
    int32_t ColorBitDepth;                     // screen depth, 0 read as 16
    int32_t SoftwareDraw;                      // 1 while drawing on software screens
    int32_t SoftImageDepth;                    // software image depth, 0 read as 16
    const PixelFormatDesc* ScreenFormat;       // the screen's colour format, may be null
    const plat::PALETTEENTRY* PaletteEntries;  // 256 entries of an 8-bit screen, may be null
};

// Fills *out with the current screen state.
using ScreenColorQueryFunc = void (*)(ScreenColorSource* out);

// Installs the query (null: a 16-bit screen with no known format). Returns 0.
int SetScreenColorQuery(ScreenColorQueryFunc query);
// The state the query reports now.
void GetScreenColorSource(ScreenColorSource* out);

// The software image kind of the screen: MemImgXRGB8888 unless the software
// image depth is 16 (or unset), then MemImgRGB565.
int GetScreenSoftImageKind();

// The colour value of r, g, b on the current screen (a palette index on an
// 8-bit screen).
uint32_t ScreenColorFromRGB(int r, int g, int b);
// Splits a screen colour value into 0..255 components. 0, or -1 for an
// index outside 0..255 on an 8-bit screen.
int ScreenColorToRGB(uint32_t value, int* r, int* g, int* b);

// The same on an explicit screen state.
uint32_t ScreenColorFromRGBOn(const ScreenColorSource* screen, int r, int g, int b);
int ScreenColorToRGBOn(const ScreenColorSource* screen, uint32_t value, int* r, int* g, int* b);
