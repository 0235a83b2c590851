#pragma once
// The file access layer: one active table of nine file operations that the
// rest of the library calls through the FileAccess* dispatchers, the plain set
// (loose files) and the archive-aware set (archives standing in for
// directories, else loose files), the path functions and temporary files.
#include <cstdint>

// A file handle of the active set; 0 never names an open file. The plain set's
// handle is its PlainFile record; the archive-aware set's is slot | 0xF0000000.
using FileHandle = uintptr_t;

// Buffers that receive a directory from GetDir must hold this many bytes.
constexpr int FILE_DIR_BUFFER_SIZE = 260;
// Paths built by the layer (full paths, archive paths) hold at most 255 bytes.
constexpr int FILE_PATH_SIZE = 256;

struct FileAccessSet {
    FileHandle (*Open)(const char* path, int32_t useThread, int32_t mode);
    int32_t (*Close)(FileHandle handle);
    int32_t (*Tell)(FileHandle handle);
    int32_t (*Seek)(FileHandle handle, int32_t offset, int32_t whence);
    int32_t (*Read)(void* buffer, uint32_t size, uint32_t count, FileHandle handle);
    int32_t (*Eof)(FileHandle handle);
    int32_t (*Idle)(FileHandle handle);
    int32_t (*SetDir)(const char* path);
    int32_t (*GetDir)(char* buffer);  // buffer of FILE_DIR_BUFFER_SIZE bytes
};

// The active set before one is selected: every operation fails quietly.
extern const FileAccessSet AbsentFileAccessSet;

// With a set, copies its operations into the active set (one it leaves null
// stays absent); with null, installs the plain set when
// SystemState.PlainFileAccess is 1, else the archive-aware set. Returns 0.
int SelectFileAccessSet(const FileAccessSet* set);
const FileAccessSet* GetActiveFileAccessSet();
const FileAccessSet* GetPlainFileAccessSet();
const FileAccessSet* GetArchiveAwareFileAccessSet();

FileHandle FileAccessOpen(const char* path, int32_t useThread, int32_t mode);
int32_t FileAccessClose(FileHandle handle);
int32_t FileAccessTell(FileHandle handle);
int32_t FileAccessSeek(FileHandle handle, int32_t offset, int32_t whence);
int32_t FileAccessRead(void* buffer, uint32_t size, uint32_t count, FileHandle handle);
int32_t FileAccessEof(FileHandle handle);
int32_t FileAccessIdle(FileHandle handle);
int32_t FileAccessSetDir(const char* path);
int32_t FileAccessGetDir(char* buffer);
