/*
 * Fill, copy, move and compare byte blocks: fill and move call memset and memmove, copy and
 * BytesDiffer walk the bytes themselves, and both compares give only 1 or 0, never an order.
 */
#include "core/bytes.h"

#include <cstring>

void* FillBytes(void* dst, int value, size_t count) {
    if (count) memset(dst, value, count);
    return dst;
}

void* CopyBytes(void* dst, const void* src, size_t count) {
    // A byte loop, not memcpy: forward order is part of the contract.
    volatile unsigned char* d = static_cast<unsigned char*>(dst);
    const volatile unsigned char* s = static_cast<const unsigned char*>(src);
    // With dst = src + 1 and count 3, each step reads the byte just written, so src[0] fills all
    // three places.
    for (size_t i = 0; i < count; ++i) d[i] = s[i];
    return dst;
}

void* MoveBytes(void* dst, const void* src, size_t count) {
    if (dst != src && count) memmove(dst, src, count);
    return dst;
}

int MemDiffers(const void* a, const void* b, size_t count) {
    return count && memcmp(a, b, count) != 0 ? 1 : 0;
}

int BytesDiffer(const void* a, const void* b, size_t count) {
    const unsigned char* p = static_cast<const unsigned char*>(a);
    const unsigned char* q = static_cast<const unsigned char*>(b);
    for (size_t i = 0; i < count; ++i)
        if (p[i] != q[i]) return 1;
    return 0;
}
