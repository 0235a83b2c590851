#pragma once
// Byte-string routines of the library. Narrow strings are Shift-JIS; the walks
// step over double-byte characters by the fixed lead-byte ranges.
#include <cstddef>

// 1 when the byte starts a Shift-JIS double-byte character (0x81-0x9F, 0xE0-0xFC).
inline int IsSjisLeadByte(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

void StrCopy(char* dst, const char* src);
void StrAppend(char* dst, const char* src);
// Bounded forms for text that comes from outside (paths, dropped names): copy
// at most size-1 bytes and always terminate. Return 0, or -1 when cut short.
int StrCopyN(char* dst, size_t size, const char* src);
int StrAppendN(char* dst, size_t size, const char* src);
const char* StrFind(const char* text, const char* pattern);
const char* StrFindByte(const char* text, int ch);
const char* StrFindLastByte(const char* text, int ch);
int StrDiffers(const char* a, const char* b);
void StrUpper(char* text);
