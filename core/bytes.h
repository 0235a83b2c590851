#pragma once
// Memory routines of the library. CopyBytes runs strictly forward (callers rely
// on the smear it gives for overlapping blocks); MoveBytes is overlap-safe.
#include <cstddef>

void* FillBytes(void* dst, int value, size_t count);
void* CopyBytes(void* dst, const void* src, size_t count);
void* MoveBytes(void* dst, const void* src, size_t count);
int MemDiffers(const void* a, const void* b, size_t count);
int BytesDiffer(const void* a, const void* b, size_t count);
