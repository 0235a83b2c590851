/*
 * Holds the active FileAccessSet in g_Active, and every FileAccess* dispatcher calls through it.
 * It starts as the absent set, whose operations fail without doing anything. SelectFileAccessSet
 * replaces it either with a copy of a caller's set, where null operations become absent ones, or
 * with the plain or archive-aware set chosen by SystemState.PlainFileAccess. Because the set is
 * copied, later changes to the caller's struct are not seen.
 */
#include "file/file_access.h"

#include "core/absent_entry.h"
#include "core/system_state.h"
#include "file/archive_aware.h"
#include "file/plain_file.h"

namespace {

const FileAccessSet kPlainSet = {PlainFileOpen, PlainFileClose, PlainFileTell,   PlainFileSeek,  PlainFileRead,
                                 PlainFileEof,  PlainFileIdle,  PlainFileSetDir, PlainFileGetDir};
const FileAccessSet kArchiveAwareSet = {ArchiveAwareOpen, ArchiveAwareClose,  ArchiveAwareTell,
                                        ArchiveAwareSeek, ArchiveAwareRead,   ArchiveAwareEof,
                                        ArchiveAwareIdle, ArchiveAwareSetDir, ArchiveAwareGetDir};

// Empties the buffer and reports success, so a caller asking for the directory gets an empty name.
int32_t NoDirectory(char* buffer) {
    buffer[0] = '\0';
    return 0;
}

// Until start-up selects a set every operation fails quietly: opens give 0,
// Idle 1 (nothing pending), SetDir 0, GetDir an empty name, the others -1.
constexpr FileAccessSet kAbsentSet = {
    .Open = Absent<0>{},
    .Close = Absent<-1>{},
    .Tell = Absent<-1>{},
    .Seek = Absent<-1>{},
    .Read = Absent<-1>{},
    .Eof = Absent<-1>{},
    .Idle = Absent<1>{},
    .SetDir = Absent<0>{},
    .GetDir = NoDirectory,
};

FileAccessSet g_Active = kAbsentSet;

// An operation a caller's set leaves out fails as it does without a set.
template <class Operation>
void KeepOrAbsent(Operation& entry, Operation absent) {
    // Only null operations are replaced. After this, no operation of g_Active is null, so the
    // dispatchers call it without a check.
    if (entry == nullptr) entry = absent;
}

}  // namespace

const FileAccessSet AbsentFileAccessSet = kAbsentSet;

int SelectFileAccessSet(const FileAccessSet* set) {
    if (!set) {
        // This is the default choice: the plain set when SystemState.PlainFileAccess is 1,
        // otherwise the archive-aware set.
        g_Active = SystemState.PlainFileAccess == 1 ? kPlainSet : kArchiveAwareSet;
        return 0;
    }
    // The set is copied whole, so the caller's struct need not outlive this call.
    g_Active = *set;
    KeepOrAbsent(g_Active.Open, kAbsentSet.Open);
    KeepOrAbsent(g_Active.Close, kAbsentSet.Close);
    KeepOrAbsent(g_Active.Tell, kAbsentSet.Tell);
    KeepOrAbsent(g_Active.Seek, kAbsentSet.Seek);
    KeepOrAbsent(g_Active.Read, kAbsentSet.Read);
    KeepOrAbsent(g_Active.Eof, kAbsentSet.Eof);
    KeepOrAbsent(g_Active.Idle, kAbsentSet.Idle);
    KeepOrAbsent(g_Active.SetDir, kAbsentSet.SetDir);
    KeepOrAbsent(g_Active.GetDir, kAbsentSet.GetDir);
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
    // The dispatchers add no checks of their own; results, including 0 for a failed open, come
    // straight from the active set.
    return g_Active.Open(path, useThread, mode);
}
int32_t FileAccessClose(FileHandle handle) {
    return g_Active.Close(handle);
}
int32_t FileAccessTell(FileHandle handle) {
    return g_Active.Tell(handle);
}
int32_t FileAccessSeek(FileHandle handle, int32_t offset, int32_t whence) {
    return g_Active.Seek(handle, offset, whence);
}
int32_t FileAccessRead(void* buffer, uint32_t size, uint32_t count, FileHandle handle) {
    return g_Active.Read(buffer, size, count, handle);
}
int32_t FileAccessEof(FileHandle handle) {
    return g_Active.Eof(handle);
}
int32_t FileAccessIdle(FileHandle handle) {
    return g_Active.Idle(handle);
}
int32_t FileAccessSetDir(const char* path) {
    return g_Active.SetDir(path);
}
int32_t FileAccessGetDir(char* buffer) {
    return g_Active.GetDir(buffer);
}
