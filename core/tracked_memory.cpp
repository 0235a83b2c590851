/*
 * Tracked heap allocator. Each block gets a 96-byte header in front, linked into a list from
 * AllocHead, the newest, back to AllocSentinel. The first 48 header bytes are copied into the
 * header's guard so that damage to them can be detected. TrackedAlloc and TrackedFree keep the
 * count and byte total, relink the list, and refresh the guards of the neighbours whose links
 * change. The trace, totals and checking settings add logging or a full guard check to each call.
 */
#include "core/tracked_memory.h"

#include <cstring>

#include "core/bytes.h"
#include "core/log.h"
#include "core/numbers.h"
#include "core/system_state.h"
#include "platform/kernel/system_info.h"

namespace {

uint8_t* BlockOf(const AllocHeader* header) {
    return reinterpret_cast<uint8_t*>(const_cast<AllocHeader*>(header)) + AllocHeaderSize;
}

// A negative trace size traces every block, a matching size traces only that size, and
// AllocTraceAll traces all.
bool TraceWanted(uint32_t size) {
    const SystemStateBlock& s = SystemState;
    return s.AllocTraceSize < 0 || static_cast<int64_t>(size) == s.AllocTraceSize || s.AllocTraceAll == 1;
}

// Adds to the byte total on the wrapping 32-bit counter.
void AddToTotal(uint32_t size, bool add) {
    // Unsigned arithmetic lets the total wrap instead of overflowing a signed value.
    uint32_t total = static_cast<uint32_t>(SystemState.AllocTotalSize);
    total = add ? total + size : total - size;
    SystemState.AllocTotalSize = static_cast<int32_t>(total);
}

}  // namespace

void* HeapAllocate(uint64_t size) {
    // Where size_t is 32 bits, a larger request is refused instead of being truncated.
    if (size > SIZE_MAX) return nullptr;
    return plat::HeapAlloc(plat::GetProcessHeap(), 0, static_cast<size_t>(size));
}

int HeapRelease(void* block) {
    return plat::HeapFree(plat::GetProcessHeap(), 0, block);
}

int RefreshAllocGuard(AllocHeader* header) {
    std::memcpy(header->guard, header, AllocGuardedBytes);
    return 0;
}

int CheckAllocGuard(const AllocHeader* header) {
    if (!MemDiffers(header, header->guard, AllocGuardedBytes)) return 0;
    WriteLog("以下のメモリ確保情報が破損しました");
    LogAllocEntry(header);
    return -1;
}

int LogAllocTotals() {
    const SystemStateBlock& s = SystemState;
    return WriteLogFormat("\tTotal size:%d(%.3fkb)  Alloc num:%d", s.AllocTotalSize,
                          static_cast<double>(s.AllocTotalSize) / 1024.0, s.AllocCount);
}

int LogAllocEntry(const AllocHeader* header) {
    // A damaged header may claim a larger block than there is: preview no more
    // than both the header and its guard copy say.
    uint32_t guardSize;
    // The guard's copy of the size lies at the same offset as the field itself.
    std::memcpy(&guardSize, header->guard + offsetof(AllocHeader, size), sizeof(guardSize));
    uint32_t size = header->size;
    uint32_t shown = size < guardSize ? size : guardSize;
    if (shown > 16) shown = 16;
    const uint8_t* data = BlockOf(header);

    char line[260];
    int n = FormatStringN(line, sizeof(line), "\tsize:%d(%.3fkb)  file:%.15s  line:%d  ID:%d  data:<",
                          static_cast<int32_t>(size), static_cast<double>(static_cast<int32_t>(size)) / 1024.0,
                          header->file, header->line, header->ID);
    for (uint32_t i = 0; i < shown; ++i) {
        uint8_t c = data[i];
        // Bytes outside 0x20..0x7F show as dots.
        line[n++] = (c < 0x20 || c > 0x7F) ? '.' : static_cast<char>(c);
    }
    line[n++] = '>';
    line[n++] = ' ';
    line[n++] = '[';
    for (uint32_t i = 0; i < shown; ++i) n += FormatStringN(line + n, sizeof(line) - n, "%02x ", data[i]);
    // The last blank (or, with no bytes, the "[") becomes "]".
    line[n - 1] = ']';
    line[n++] = '\n';
    line[n] = 0;
    return WriteLog(line);
}

// A request for 100 bytes takes 196 from the heap and returns the address 96 bytes past the
// header. Only the last 15 characters of the name are kept, so "core/system/window_proc.cpp" keeps
// "window_proc.cpp".
void* TrackedAlloc(int32_t size, const char* name, int32_t line) {
    SystemStateBlock& s = SystemState;
    // A negative size or one that cannot carry the header would wrap into a
    // block too small for what the caller writes.
    if (size < 0 || size > 0x7FFFFFFF - AllocHeaderSize) {
        WriteLogFormat("メモリの確保に失敗しました in TrackedAlloc ( size %d )", size);
        return nullptr;
    }
    auto* header = static_cast<AllocHeader*>(HeapAllocate(static_cast<uint64_t>(size) + AllocHeaderSize));
    if (!header) {
        // When the heap refuses, every live block is dumped to the log.
        DumpTrackedAllocs();
        return nullptr;
    }
    // Zeroing the guarded bytes leaves the padding and the file field zero, even with a null name,
    // before the guard copy is made.
    std::memset(header, 0, AllocGuardedBytes);
    header->size = static_cast<uint32_t>(size);
    if (name) {
        size_t n = std::strlen(name);
        const char* tail = n >= 15 ? name + (n - 15) : name;
        std::memcpy(header->file, tail, std::strlen(tail) + 1);
    }
    header->line = static_cast<uint16_t>(line);
    header->ID = s.AllocNextId;
    // The id wraps after 65535.
    s.AllocNextId = static_cast<uint16_t>(s.AllocNextId + 1);

    // The first allocation hangs the list off the sentinel.
    if (!s.AllocHead) s.AllocHead = &s.AllocSentinel;
    s.AllocHead->newer = header;
    header->older = s.AllocHead;
    header->newer = nullptr;
    s.AllocHead = header;
    RefreshAllocGuard(header);
    // The older neighbour, possibly the sentinel, has a new newer link, so its guard must be
    // copied again.
    RefreshAllocGuard(header->older);

    AddToTotal(header->size, true);
    s.AllocCount += 1;

    if (TraceWanted(header->size)) {
        WriteLog("mem alloc  ");
        LogAllocEntry(header);
    }
    if (s.AllocLogTotals == 1) LogAllocTotals();
    if (s.AllocCheckGuards == 1) CheckTrackedAllocs();
    return BlockOf(header);
}

void* TrackedAllocZeroed(int32_t size, const char* name, int32_t line) {
    void* block = TrackedAlloc(size, name, line);
    // The block is cleared only when the allocation succeeded.
    if (block) FillBytes(block, 0, static_cast<size_t>(size));
    return block;
}

// A null block does nothing and returns 0. Otherwise the result is that of HeapFree.
int TrackedFree(void* block) {
    SystemStateBlock& s = SystemState;
    if (!block) return 0;
    auto* header = reinterpret_cast<AllocHeader*>(static_cast<uint8_t*>(block) - AllocHeaderSize);
    AddToTotal(header->size, false);
    s.AllocCount -= 1;
    // The check runs while the block is still linked, so its own guard is checked too.
    if (s.AllocCheckGuards == 1) CheckTrackedAllocs();

    if (header->older) header->older->newer = header->newer;
    if (header->newer) header->newer->older = header->older;
    // Freeing the newest block moves the head to the older one, which may be the sentinel.
    if (s.AllocHead == header) s.AllocHead = header->older;
    if (header->newer) RefreshAllocGuard(header->newer);
    if (header->older) RefreshAllocGuard(header->older);

    if (TraceWanted(header->size)) {
        WriteLog("mem free  ");
        LogAllocEntry(header);
    }
    if (s.AllocLogTotals == 1) LogAllocTotals();
    return HeapRelease(header);
}

// Lists the blocks from newest to oldest, then the totals, and always returns -1.
int DumpTrackedAllocs() {
    const SystemStateBlock& s = SystemState;
    WriteLog("\n");
    WriteLog("Alloc memory dump");
    for (const AllocHeader* h = s.AllocHead; h && h != &s.AllocSentinel; h = h->older) LogAllocEntry(h);
    LogAllocTotals();
    WriteLog("\n");
    return -1;
}

int CheckTrackedAllocs() {
    const SystemStateBlock& s = SystemState;
    for (const AllocHeader* h = s.AllocHead; h && h != &s.AllocSentinel; h = h->older)
        if (CheckAllocGuard(h) < 0) return -1;
    return 0;
}
