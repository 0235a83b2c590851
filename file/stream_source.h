#pragma once
// Stream sources: image readers and sound decoders read their bytes through a
// StreamSource, a copy of one of two operation tables (over files of the file
// access layer, or over a caller's memory block) plus the value the operations
// work on.
#include <cstdint>

// The six stream operations, in this order. Data is a file handle of the file
// access layer (file stream set) or a MemoryStream* (memory stream set).
struct StreamFunctionSet {
    int32_t (*Tell)(uintptr_t data);                                               // position in bytes
    int32_t (*Seek)(uintptr_t data, int32_t offset, int32_t whence);               // 0, or -1
    int32_t (*Read)(void* buffer, uint32_t size, uint32_t count, uintptr_t data);  // elements read
    int32_t (*Eof)(uintptr_t data);    // non-zero once a read met the end (-1 files, 1 memory)
    int32_t (*Idle)(uintptr_t data);   // 1 when no background work is pending
    int32_t (*Close)(uintptr_t data);  // 0; ends the stream
};

struct StreamSource {
    StreamFunctionSet Functions;
    uintptr_t Data;
};

// A read-only view of a caller-owned block. The stream never frees the block.
struct MemoryStream {
    uint8_t* data;
    int32_t size;
    int32_t position;  // 0 <= position <= size
    int32_t eof;       // 1 after a read or write found the position at the end
};

// The two global sets. They hold working operations from the start; start-up
// refills them (FillStreamFunctionSets) once the file access set is chosen.
StreamFunctionSet* GetFileStreamSet();
StreamFunctionSet* GetMemoryStreamSet();
// File set <- the active file access set's Tell, Seek, Read, Eof, Idle, Close;
// memory set <- the memory stream operations. Returns 0.
int FillStreamFunctionSets();

// Memory streams. Open returns null when the record cannot be allocated or the
// block is unusable (negative size, or no data with a non-zero size).
MemoryStream* MemoryStreamOpen(void* data, int32_t size);
int32_t MemoryStreamClose(MemoryStream* stream);
int32_t MemoryStreamTell(MemoryStream* stream);
// Target clamped to 0..size; clears eof; returns 0 (-1 only for a null stream).
int32_t MemoryStreamSeek(MemoryStream* stream, int32_t offset, int32_t whence);
// Whole elements, at most count. When less than one element but at least one
// byte remains, those bytes are copied and 1 is returned; at the end 0 and eof
// is set. Element size or count 0: returns 0, nothing changes.
int32_t MemoryStreamRead(void* buffer, uint32_t elementSize, uint32_t count, MemoryStream* stream);
int32_t MemoryStreamEof(MemoryStream* stream);
int32_t MemoryStreamIdle(MemoryStream* stream);
// Mirror of the read into the block; never grows it, and a trailing partial
// element is not written (returns 0).
int32_t MemoryStreamWrite(const void* buffer, uint32_t elementSize, uint32_t count, MemoryStream* stream);
