#include "file/file_access.h"

#include "core/system_state.h"
#include "file/archive_aware.h"
#include "file/plain_file.h"

namespace {

const FileAccessSet kPlainSet = {PlainFileOpen, PlainFileClose, PlainFileTell,   PlainFileSeek,  PlainFileRead,
                                 PlainFileEof,  PlainFileIdle,  PlainFileSetDir, PlainFileGetDir};
const FileAccessSet kArchiveAwareSet = {ArchiveAwareOpen, ArchiveAwareClose,  ArchiveAwareTell,
                                        ArchiveAwareSeek, ArchiveAwareRead,   ArchiveAwareEof,
                                        ArchiveAwareIdle, ArchiveAwareSetDir, ArchiveAwareGetDir};

// Empty until start-up selects a set; the dispatchers then fail quietly.
FileAccessSet g_Active = {};

}  // namespace

int SelectFileAccessSet(const FileAccessSet* set) {
    if (set)
        g_Active = *set;
    else
        g_Active = SystemState.PlainFileAccess == 1 ? kPlainSet : kArchiveAwareSet;
    return 0;
}

const FileAccessSet* GetActiveFileAccessSet() {
    return &g_Active;
}
const FileAccessSet* GetPlainFileAccessSet() {
    return &kPlainSet;
}
const FileAccessSet* GetArchiveAwareFileAccessSet() {
    return &kArchiveAwareSet;
}

FileHandle FileAccessOpen(const char* path, int32_t useThread, int32_t mode) {
    return g_Active.Open ? g_Active.Open(path, useThread, mode) : 0;
}
int32_t FileAccessClose(FileHandle handle) {
    return g_Active.Close ? g_Active.Close(handle) : -1;
}
int32_t FileAccessTell(FileHandle handle) {
    return g_Active.Tell ? g_Active.Tell(handle) : -1;
}
int32_t FileAccessSeek(FileHandle handle, int32_t offset, int32_t whence) {
    return g_Active.Seek ? g_Active.Seek(handle, offset, whence) : -1;
}
int32_t FileAccessRead(void* buffer, uint32_t size, uint32_t count, FileHandle handle) {
    return g_Active.Read ? g_Active.Read(buffer, size, count, handle) : -1;
}
int32_t FileAccessEof(FileHandle handle) {
    return g_Active.Eof ? g_Active.Eof(handle) : -1;
}
int32_t FileAccessIdle(FileHandle handle) {
    return g_Active.Idle ? g_Active.Idle(handle) : 1;
}
int32_t FileAccessSetDir(const char* path) {
    return g_Active.SetDir ? g_Active.SetDir(path) : 0;
}
int32_t FileAccessGetDir(char* buffer) {
    if (g_Active.GetDir) return g_Active.GetDir(buffer);
    buffer[0] = '\0';
    return 0;
}
