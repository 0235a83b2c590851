#pragma once
// The tracked allocator: every library block comes from the process heap
// behind a header that links it into the list of live blocks.
#include <cstdint>

void* TrackedAlloc(int32_t size, const char* name, int32_t line);
void* TrackedAllocZeroed(int32_t size, const char* name, int32_t line);
int TrackedFree(void* block);
int DumpTrackedAllocs();
int CheckTrackedAllocs();
