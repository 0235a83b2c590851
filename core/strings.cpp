/*
 * Implements the byte-string helpers: unbounded copy and append, bounded copy and append that
 * report truncation, substring and byte search, an equality test and upper-casing. The byte
 * searches and StrUpper step over two bytes at each Shift-JIS lead byte, so a trail byte is never
 * matched or changed as ASCII.
 */
#include "core/strings.h"

#include <cstring>

void StrCopy(char* dst, const char* src) {
    while ((*dst++ = *src++) != 0) {}
}

void StrAppend(char* dst, const char* src) {
    while (*dst) ++dst;
    StrCopy(dst, src);
}

// strnlen reads at most size bytes. n >= size means that the text and its terminator do not fit:
// size 4 with "abcd" keeps "abc" and gives -1.
int StrCopyN(char* dst, size_t size, const char* src) {
    if (size == 0) return -1;
    size_t n = strnlen(src, size);
    if (n >= size) {
        memcpy(dst, src, size - 1);
        dst[size - 1] = 0;
        return -1;
    }
    memcpy(dst, src, n + 1);
    return 0;
}

// When dst has no terminator within size bytes, nothing is appended and the result is -1.
int StrAppendN(char* dst, size_t size, const char* src) {
    size_t used = strnlen(dst, size);
    if (used >= size) return -1;
    return StrCopyN(dst + used, size - used, src);
}

const char* StrFind(const char* text, const char* pattern) {
    for (size_t i = 0; text[i] != 0; ++i) {
        size_t j = 0;
        for (;;) {
            if (pattern[j] == 0) return text + i;
            if (text[i + j] == 0) return nullptr;
            if (pattern[j] != text[i + j]) break;
            ++j;
        }
    }
    return nullptr;
}

const char* StrFindByte(const char* text, int ch) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        if (IsSjisLeadByte(*p)) {
            // A lead byte followed by the terminator ends the walk, so a lone final lead byte is
            // never matched.
            if (p[1] == 0) break;
            p += 2;
            continue;
        }
        if (*p == static_cast<unsigned char>(ch)) return reinterpret_cast<const char*>(p);
        ++p;
    }
    return nullptr;
}

const char* StrFindLastByte(const char* text, int ch) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* last = nullptr;
    while (*p) {
        if (IsSjisLeadByte(*p)) {
            if (p[1] == 0) break;
            p += 2;
            continue;
        }
        if (*p == static_cast<unsigned char>(ch)) last = p;
        ++p;
    }
    return reinterpret_cast<const char*>(last);
}

// Gives 0 only when both strings have the same bytes and the same length. Unlike strcmp, it gives
// no ordering.
int StrDiffers(const char* a, const char* b) {
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return *a != *b ? 1 : 0;
}

void StrUpper(char* text) {
    unsigned char* p = reinterpret_cast<unsigned char*>(text);
    while (*p) {
        if (IsSjisLeadByte(*p)) {
            if (p[1] == 0) break;
            p += 2;
            continue;
        }
        if (*p >= 'a' && *p <= 'z') *p = static_cast<unsigned char>(*p - 'a' + 'A');
        ++p;
    }
}
