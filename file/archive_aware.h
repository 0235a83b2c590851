#pragma once
// The archive-aware file access set: a file whose path runs through a
// directory that an archive "<dir>.KZA" stands in for is read from inside that
// archive (and only from there); other paths are loose files. Handles are
// slot | 0xF0000000 over 512 slots.
#include <cstdint>

#include "file/archive_reader.h"
#include "file/file_access.h"

constexpr uintptr_t ARCHIVE_AWARE_HANDLE_BITS = 0xF0000000u;

struct OpenFileSlot {
    int32_t inArchive;
    PlainFile* plainFile;
    int32_t archiveIndex;
    ArchiveEntryStream entry;
};

FileHandle ArchiveAwareOpen(const char* path, int32_t useThread, int32_t mode);
int32_t ArchiveAwareClose(FileHandle handle);
int32_t ArchiveAwareTell(FileHandle handle);
int32_t ArchiveAwareSeek(FileHandle handle, int32_t offset, int32_t whence);
int32_t ArchiveAwareRead(void* buffer, uint32_t size, uint32_t count, FileHandle handle);
int32_t ArchiveAwareEof(FileHandle handle);
int32_t ArchiveAwareIdle(FileHandle handle);
int32_t ArchiveAwareSetDir(const char* path);
int32_t ArchiveAwareGetDir(char* buffer);
