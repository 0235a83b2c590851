#pragma once
// The tracked allocator: every library block comes from the process heap
// behind a header (AllocHeader, core/system_state.h) that links it into the
// list of live blocks, newest first.
#include <cstdint>

struct AllocHeader;

// Null when the heap is exhausted (the dump is then logged) or when size is
// negative or too large to carry the header.
void* TrackedAlloc(int32_t size, const char* name, int32_t line);
void* TrackedAllocZeroed(int32_t size, const char* name, int32_t line);
// 0 for null; otherwise HeapRelease's result (non-zero on success).
int TrackedFree(void* block);
int DumpTrackedAllocs();   // -1
int CheckTrackedAllocs();  // 0, or -1 at the first damaged header

int LogAllocTotals();
int LogAllocEntry(const AllocHeader* header);
int RefreshAllocGuard(AllocHeader* header);
int CheckAllocGuard(const AllocHeader* header);
void* HeapAllocate(uint64_t size);
int HeapRelease(void* block);
