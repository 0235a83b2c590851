#pragma once
// Font handles: creation with the defaults and fall-backs of the face,
// deletion, the queries on a handle, the character spacing, and the
// lead-byte test every text walk uses.
#include <cstdint>

#include "core/handle_table.h"
#include "font/font_data.h"

// -1 for size, thickness, typeFlags, charSetIndex and edgeSize asks for the
// default; slot -1 takes the lowest free slot, check -1 the next check number.
// The new handle, or -1.
HandleValue CreateFontToHandle(const char* faceName, int32_t size, int32_t thickness, int32_t typeFlags,
                               int32_t charSetIndex, int32_t edgeSize, int32_t italic, int32_t slot, int32_t check);
int DeleteFontHandle(HandleValue handle);                     // 0; -1 for an invalid handle
int SetFontDeleteFlagPtr(HandleValue handle, int32_t* flag);  // the int is 0 now, 1 once the font is deleted
int SetFontCharSpacing(int32_t spacing, HandleValue handle);
int GetFontSize(HandleValue handle);
// faceName receives FontFaceNameSize bytes at most; each pointer may be null.
int GetFontInfo(char* faceName, int32_t* size, int32_t* thickness, HandleValue handle);
int IsValidFontHandle(HandleValue handle);
// Deletes every font; 0.
int DeleteAllFontHandles();
// 1 when the byte starts a double-byte character under the character-set
// index (2 Hangeul: any byte from 0x80; else the Shift-JIS lead bytes).
int IsLeadByte(const char* p, int32_t charSetIndex);
// The character-set index of the system's code page: 2 for 949, else 1.
int32_t DefaultCharSetIndex();
// Fonts refuse their work while the screen outputs through DirectDraw
// without a DirectDraw object.
bool FontOutputRefused();
