#pragma once
// Loose files: the plain file access set. Its handle is the PlainFile record.
// A file is read directly, or (useThread 1) through its own read-ahead thread
// with a 128 KiB buffer, driven by two manual-reset events.
#include <cstdint>

#include "file/file_access.h"
#include "platform/kernel/win_types.h"

constexpr int32_t PLAIN_FILE_BUFFER_SIZE = 131072;

enum PlainFileCommand : int32_t {
    PlainFileCommandOpen = 0,
    PlainFileCommandCloseFile = 1,
    PlainFileCommandRead = 2,
    PlainFileCommandSeek = 3,
    PlainFileCommandEnd = 4,
};

struct PlainFile {
    plat::HANDLE handle;  // 0 while a read-ahead thread owns the file
    int32_t threaded;
    int32_t eof;
    int32_t position;
    int32_t size;  // taken once at open
    plat::DWORD threadId;
    plat::HANDLE thread;
    plat::HANDLE threadFile;    // the thread's own handle of the file, 0 while none
    plat::HANDLE commandEvent;  // manual reset, starts clear
    plat::HANDLE doneEvent;     // manual reset, starts set
    int32_t command;
    int32_t ended;
    int32_t openFailed;
    char path[260];
    uint8_t* readDest;
    int32_t readPos;
    int32_t readSize;  // the thread writes back the bytes it read directly
    int32_t readDone;  // bytes the read command delivered in all (buffer and file)
    int32_t seekPos;
    uint8_t* buffer;  // PLAIN_FILE_BUFFER_SIZE bytes, threaded files only
    int32_t bufferStart;
    int32_t bufferFilled;
};

FileHandle PlainFileOpen(const char* path, int32_t useThread, int32_t mode);
int32_t PlainFileClose(FileHandle handle);
int32_t PlainFileTell(FileHandle handle);
int32_t PlainFileSeek(FileHandle handle, int32_t offset, int32_t whence);
int32_t PlainFileRead(void* buffer, uint32_t size, uint32_t count, FileHandle handle);
int32_t PlainFileEof(FileHandle handle);
int32_t PlainFileIdle(FileHandle handle);
int32_t PlainFileSetDir(const char* path);
int32_t PlainFileGetDir(char* buffer);

// The read-ahead thread of a threaded file.
plat::DWORD PlainFileThreadProc(void* parameter);
