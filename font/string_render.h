#pragma once
// Measuring and drawing a byte string in a font from its glyph cache:
// texture fonts through the draw front ends, memory fonts straight into a
// software image.
#include <cstdint>

#include "core/handle_table.h"
#include "graphics/image/mem_img.h"
#include "platform/kernel/win_types.h"

// drawFlag 1 draws, other values measure. Memory fonts draw into target,
// writing only inside clipRect and the target; texture fonts draw on the
// current draw target and ignore both. length -1 (or more than the string
// has) uses the whole string. The text's advance; 0 for a null or empty
// string; -1 while the screen is locked, without a display, or for an
// invalid font. outSize (may be null) gets width and height of the text box.
int RenderFontString(int32_t drawFlag, int32_t x, int32_t y, uint8_t scaleFlag, double scaleX, double scaleY,
                     const char* string, uint32_t color, MEMIMG* target, const plat::RECT* clipRect, int32_t transFlag,
                     HandleValue font, uint32_t edgeColor, int32_t length, int32_t vertical, int32_t* outSize);
int GetFontStringWidth(const char* string, int32_t length, HandleValue font, int32_t vertical);
