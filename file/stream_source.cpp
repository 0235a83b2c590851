/*
 * Builds the two stream operation tables and implements memory streams over a caller's block. The
 * Mem wrappers adapt the MemoryStream functions to the table's uintptr_t data value. The file
 * table starts as the file access dispatchers, and FillStreamFunctionSets swaps in the active
 * access set's own operations where it has them. The getters return the live tables, so a refill
 * changes what their pointers show but not tables already copied elsewhere.
 */
#include "file/stream_source.h"

#include <cstring>

#include "core/log.h"
#include "core/tracked_memory.h"
#include "file/file_access.h"

namespace {

// The data value is the MemoryStream address, cast back here.
int32_t MemTell(uintptr_t data) {
    return MemoryStreamTell(reinterpret_cast<MemoryStream*>(data));
}
int32_t MemSeek(uintptr_t data, int32_t offset, int32_t whence) {
    return MemoryStreamSeek(reinterpret_cast<MemoryStream*>(data), offset, whence);
}
int32_t MemRead(void* buffer, uint32_t size, uint32_t count, uintptr_t data) {
    return MemoryStreamRead(buffer, size, count, reinterpret_cast<MemoryStream*>(data));
}
int32_t MemEof(uintptr_t data) {
    return MemoryStreamEof(reinterpret_cast<MemoryStream*>(data));
}
int32_t MemIdle(uintptr_t data) {
    return MemoryStreamIdle(reinterpret_cast<MemoryStream*>(data));
}
int32_t MemClose(uintptr_t data) {
    return MemoryStreamClose(reinterpret_cast<MemoryStream*>(data));
}

const StreamFunctionSet kMemorySet = {MemTell, MemSeek, MemRead, MemEof, MemIdle, MemClose};
const StreamFunctionSet kDispatchSet = {FileAccessTell, FileAccessSeek, FileAccessRead,
                                        FileAccessEof,  FileAccessIdle, FileAccessClose};

StreamFunctionSet g_FileStreamSet = kDispatchSet;
StreamFunctionSet g_MemoryStreamSet = kMemorySet;

}  // namespace

StreamFunctionSet* GetFileStreamSet() {
    return &g_FileStreamSet;
}
StreamFunctionSet* GetMemoryStreamSet() {
    return &g_MemoryStreamSet;
}

// Starting again from the dispatchers means a refill drops any operation taken from a set that was
// active earlier.
int FillStreamFunctionSets() {
    const FileAccessSet* active = GetActiveFileAccessSet();
    g_FileStreamSet = kDispatchSet;
    // The active set's own operations, where it has them; the dispatchers
    // otherwise (they follow the set selected later).
    const FileAccessSet& absent = AbsentFileAccessSet;
    // An entry equal to AbsentFileAccessSet's marks an operation the active set lacks; e.g. a set
    // with its own Read but the absent Idle gets its Read and keeps FileAccessIdle.
    if (active->Tell != absent.Tell) g_FileStreamSet.Tell = active->Tell;
    if (active->Seek != absent.Seek) g_FileStreamSet.Seek = active->Seek;
    if (active->Read != absent.Read) g_FileStreamSet.Read = active->Read;
    if (active->Eof != absent.Eof) g_FileStreamSet.Eof = active->Eof;
    if (active->Idle != absent.Idle) g_FileStreamSet.Idle = active->Idle;
    if (active->Close != absent.Close) g_FileStreamSet.Close = active->Close;
    g_MemoryStreamSet = kMemorySet;
    return 0;
}

MemoryStream* MemoryStreamOpen(void* data, int32_t size) {
    // A null block with size 0 is accepted; its first read returns 0 and sets eof.
    if (size < 0 || (!data && size != 0)) {
        WriteLogFormat("メモリストリームの指定が不正です (サイズ %d)", size);
        return nullptr;
    }
    // Every field is set below, so the allocation needs no zeroing.
    MemoryStream* stream = static_cast<MemoryStream*>(TrackedAlloc(sizeof(MemoryStream), __FILE__, __LINE__));
    if (!stream) return nullptr;
    stream->data = static_cast<uint8_t*>(data);
    stream->size = size;
    stream->position = 0;
    stream->eof = 0;
    return stream;
}

int32_t MemoryStreamClose(MemoryStream* stream) {
    if (stream) TrackedFree(stream);
    return 0;
}

int32_t MemoryStreamTell(MemoryStream* stream) {
    return stream ? stream->position : -1;
}

// For a live stream it always succeeds: the 64-bit target is clamped, e.g. size 100, position 90:
// Seek(20, 1) gives 100 and Seek(-5, 0) gives 0. A whence other than 1 or 2 counts from the start.
int32_t MemoryStreamSeek(MemoryStream* stream, int32_t offset, int32_t whence) {
    if (!stream) return -1;
    int64_t target = offset;
    if (whence == 1)
        target += stream->position;
    else if (whence == 2)
        target += stream->size;
    if (target > stream->size) target = stream->size;
    if (target < 0) target = 0;
    stream->position = static_cast<int32_t>(target);
    stream->eof = 0;
    return 0;
}

int32_t MemoryStreamRead(void* buffer, uint32_t elementSize, uint32_t count, MemoryStream* stream) {
    if (!stream || elementSize == 0 || count == 0) return 0;
    if (stream->position >= stream->size) {
        stream->eof = 1;
        return 0;
    }
    uint32_t remaining = static_cast<uint32_t>(stream->size - stream->position);
    uint64_t wanted = static_cast<uint64_t>(elementSize) * count;
    // E.g. size 10, position 4, elementSize 4, count 3: 12 bytes are wanted, count becomes 1, 4
    // bytes are copied and position is 8. The next such read finds 2 bytes; only the read after
    // that sets eof.
    if (wanted > remaining) count = remaining / elementSize;
    if (count == 0) {
        // Less than one element is left: it is handed over and counted as one.
        memcpy(buffer, stream->data + stream->position, remaining);
        stream->position = stream->size;
        stream->eof = 0;
        return 1;
    }
    uint32_t bytes = elementSize * count;
    memcpy(buffer, stream->data + stream->position, bytes);
    stream->position += static_cast<int32_t>(bytes);
    stream->eof = 0;
    return static_cast<int32_t>(count);
}

int32_t MemoryStreamEof(MemoryStream* stream) {
    // A null stream reports 0, not at end.
    return stream ? stream->eof : 0;
}
int32_t MemoryStreamIdle(MemoryStream*) {
    return 1;
}

int32_t MemoryStreamWrite(const void* buffer, uint32_t elementSize, uint32_t count, MemoryStream* stream) {
    if (!stream || elementSize == 0 || count == 0) return 0;
    if (stream->position >= stream->size) {
        stream->eof = 1;
        return 0;
    }
    uint32_t remaining = static_cast<uint32_t>(stream->size - stream->position);
    uint64_t wanted = static_cast<uint64_t>(elementSize) * count;
    if (wanted > remaining) count = remaining / elementSize;
    // eof is cleared even when nothing fits, so only a write that starts at the end sets it.
    stream->eof = 0;
    if (count == 0) return 0;
    uint32_t bytes = elementSize * count;
    memcpy(stream->data + stream->position, buffer, bytes);
    stream->position += static_cast<int32_t>(bytes);
    return static_cast<int32_t>(count);
}
