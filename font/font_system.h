#pragma once
// The font system's life with graphics management (start, end, re-creation
// after a display loss) and the standard font that PutString draws with,
// remade lazily from its settings.
#include <cstdint>

#include "core/handle_table.h"

int InitFontSystem();       // 0, or -1 without a display
int EndFontSystem();        // 0
int RecreateAllFonts();     // 0: every font again in its own slot with its own check
int RefreshStandardFont();  // 0
HandleValue GetStandardFontHandle();
int SetStandardFontSizeImpl(int32_t size);                                // -1: 16
int SetStandardFontNameImpl(const char* faceName, int32_t charSetIndex);  // null: the default face
int SetStandardFontTypeImpl(int32_t typeFlags);                           // -1: 0
// The face name is not used; -1 gives 16 and 6. 0, or -1 without a display.
int SetStandardFontSizeThickness(const char* faceName, int32_t size, int32_t thickness);
