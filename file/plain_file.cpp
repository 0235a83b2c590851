/*
 * Reads loose files as the plain file access set, either with direct system calls on a handle kept
 * in the PlainFile record or through a per-file thread that owns its own handle and a read-ahead
 * buffer. For a threaded file the caller side writes command parameters into the record and hands
 * the command over with PostCommand; the thread runs it and sets doneEvent, so at most one command
 * is in flight at a time. While no command arrives the thread keeps filling the buffer, and a read
 * that starts where the buffer starts takes its bytes from there first. Position and eof are kept
 * on the caller side, and the thread is told where to read each time.
 */
#include "file/plain_file.h"

#include <cstring>

#include "core/log.h"
#include "core/strings.h"
#include "core/tracked_memory.h"
#include "platform/kernel/kernel.h"

namespace {

// A handle is the record's address; a null handle gives null, which each handle-taking entry point
// checks.
PlainFile* AsFile(FileHandle handle) {
    return reinterpret_cast<PlainFile*>(handle);
}

// The buffer exists only for threaded files; the record comes from TrackedAllocZeroed, so an unset
// buffer pointer is null.
void FreeFileRecord(PlainFile* file) {
    if (file->buffer) TrackedFree(file->buffer);
    TrackedFree(file);
}

// The fields are nulled so a later call finds nothing to close.
void CloseEvents(PlainFile* file) {
    if (file->commandEvent) plat::CloseHandle(file->commandEvent);
    if (file->doneEvent) plat::CloseHandle(file->doneEvent);
    file->commandEvent = nullptr;
    file->doneEvent = nullptr;
}

// Hands a command to the read-ahead thread once the previous one is done.
void PostCommand(PlainFile* file, int32_t command, bool wait) {
    // doneEvent is set while no command is pending (it starts set), so this blocks only until the
    // previous command, possibly an unawaited seek, has finished and command may be overwritten.
    plat::WaitForSingleObject(file->doneEvent, plat::INFINITE);
    file->command = command;
    // Cleared before commandEvent is raised, so the wait below cannot mistake the previous
    // command's completion for this one's.
    plat::ResetEvent(file->doneEvent);
    plat::SetEvent(file->commandEvent);
    // Without wait the caller returns at once; the next PostCommand still waits first, which keeps
    // commands in order.
    if (wait) plat::WaitForSingleObject(file->doneEvent, plat::INFINITE);
}

// Waits for the thread to be gone before its record may be freed.
void JoinThread(PlainFile* file) {
    // The wait ends only once the thread has returned, after the End command or a failed open; on
    // any other command the thread keeps looping.
    if (file->thread) {
        plat::WaitForSingleObject(file->thread, plat::INFINITE);
        plat::CloseHandle(file->thread);
        file->thread = nullptr;
    }
}

bool SeekSystemFile(plat::HANDLE handle, int32_t position) {
    // The last error is cleared first so that INVALID_SET_FILE_POINTER counts as a failure only
    // when the call recorded an error.
    plat::SetLastError(plat::ERROR_SUCCESS);
    plat::DWORD r = plat::SetFilePointer(handle, position, nullptr, plat::FILE_BEGIN);
    return !(r == plat::INVALID_SET_FILE_POINTER && plat::GetLastError() != plat::ERROR_SUCCESS);
}

// Reads up to length bytes at position; the bytes actually read, 0 on failure.
int32_t ReadSystemFile(plat::HANDLE handle, int32_t position, uint8_t* dest, int32_t length) {
    // Each read seeks first, so it does not depend on where an earlier read or the read-ahead left
    // the system position.
    if (length <= 0 || !SeekSystemFile(handle, position)) return 0;
    plat::DWORD got = 0;
    if (!plat::ReadFile(handle, dest, static_cast<plat::DWORD>(length), &got, nullptr)) return 0;
    return static_cast<int32_t>(got);
}

// Serves a read command. E.g. a buffer holding 100 bytes from 1000 and a read of 300 at 1000: 100
// come from the buffer (readPos 1100, readSize 200), 200 are read from the file, readDone is 300,
// and the empty buffer restarts at 1300. A read of 50 instead leaves 50 buffered bytes, moved to
// the front, with bufferStart 1050.
void ThreadRead(PlainFile* file) {
    file->readDone = 0;
    // The buffer is used only when the read starts exactly at its start; at any other position it
    // is ignored, and the direct read below discards it.
    if (file->readPos == file->bufferStart && file->bufferFilled > 0) {
        int32_t n = file->bufferFilled < file->readSize ? file->bufferFilled : file->readSize;
        memcpy(file->readDest, file->buffer, static_cast<size_t>(n));
        file->readDest += n;
        file->readPos += n;
        file->readSize -= n;
        file->readDone += n;
        file->bufferStart += n;
        file->bufferFilled -= n;
        // The rest moves to the front, so buffer[0] always holds the byte at bufferStart.
        memmove(file->buffer, file->buffer + n, static_cast<size_t>(file->bufferFilled));
    }
    if (file->readSize != 0) {
        // From here readSize means bytes actually read; with no thread handle (after CloseFile)
        // nothing is read.
        file->readSize =
            file->threadFile ? ReadSystemFile(file->threadFile, file->readPos, file->readDest, file->readSize) : 0;
        file->readDone += file->readSize;
        // Read ahead from right behind what was just read.
        file->bufferStart = file->readPos + file->readSize;
        file->bufferFilled = 0;
    }
}

// Extends the buffered run from its end, up to the buffer's capacity or the size taken at open;
// the start is summed in 64 bits before the comparison.
void ThreadReadAhead(PlainFile* file) {
    if (!file->threadFile || file->bufferFilled >= PLAIN_FILE_BUFFER_SIZE) return;
    int64_t from = static_cast<int64_t>(file->bufferStart) + file->bufferFilled;
    if (from >= file->size) return;
    // A failed read adds 0, so the next quiet period simply tries again.
    int32_t got = ReadSystemFile(file->threadFile, static_cast<int32_t>(from), file->buffer + file->bufferFilled,
                                 PLAIN_FILE_BUFFER_SIZE - file->bufferFilled);
    file->bufferFilled += got;
}

}  // namespace

// Only an End command or a failed open returns; both set doneEvent first, so the caller waiting in
// PostCommand wakes and can then join the thread.
plat::DWORD PlainFileThreadProc(void* parameter) {
    PlainFile* file = static_cast<PlainFile*>(parameter);
    for (;;) {
        // The 100 ms timeout is what drives the read-ahead between commands.
        plat::DWORD wait = plat::WaitForSingleObject(file->commandEvent, 100);
        if (wait == plat::WAIT_TIMEOUT) {
            ThreadReadAhead(file);
            continue;
        }
        // Any other wait result is ignored and the wait retried.
        if (wait != plat::WAIT_OBJECT_0) continue;
        // Both events are manual-reset and stay set until cleared; doneEvent stays clear until the
        // command below has run.
        plat::ResetEvent(file->commandEvent);
        plat::ResetEvent(file->doneEvent);
        switch (file->command) {
        case PlainFileCommandOpen:
            file->threadFile = plat::CreateFileA(file->path, plat::GENERIC_READ, 0, nullptr, plat::OPEN_EXISTING,
                                                 plat::FILE_ATTRIBUTE_NORMAL, nullptr);
            // On failure the thread ends at once; PlainFileOpen sees openFailed after its wait and
            // joins it.
            if (file->threadFile == plat::INVALID_HANDLE_VALUE || !file->threadFile) {
                file->threadFile = nullptr;
                file->openFailed = 1;
                file->ended = 1;
                plat::SetEvent(file->doneEvent);
                return 0;
            }
            // A fresh handle starts with an empty buffer at offset 0, so the read-ahead starts at
            // the file's beginning.
            file->bufferStart = 0;
            file->bufferFilled = 0;
            break;
        case PlainFileCommandCloseFile:
            // Only the handle goes; the thread keeps running, and later reads deliver 0 bytes
            // because threadFile is null.
            if (file->threadFile) plat::CloseHandle(file->threadFile);
            file->threadFile = nullptr;
            break;
        case PlainFileCommandRead:
            ThreadRead(file);
            break;
        case PlainFileCommandSeek:
            if (file->threadFile) SeekSystemFile(file->threadFile, file->seekPos);
            // The buffer restarts empty at the new position, so the read-ahead fills from there
            // and a following read at seekPos can use it.
            file->bufferStart = file->seekPos;
            file->bufferFilled = 0;
            break;
        case PlainFileCommandEnd:
            if (file->threadFile) plat::CloseHandle(file->threadFile);
            file->threadFile = nullptr;
            file->ended = 1;
            plat::SetEvent(file->doneEvent);
            return 0;
        default:
            break;
        }
        plat::SetEvent(file->doneEvent);
    }
}

// useThread other than 1 means direct reads; the third parameter is not used. Each failure returns
// 0 after releasing what was allocated so far.
FileHandle PlainFileOpen(const char* path, int32_t useThread, int32_t) {
    if (!path) return 0;
    PlainFile* file = static_cast<PlainFile*>(TrackedAllocZeroed(sizeof(PlainFile), __FILE__, __LINE__));
    if (!file) return 0;
    file->threaded = useThread == 1 ? 1 : 0;
    // A path StrCopyN cannot copy into the record fails the open.
    if (StrCopyN(file->path, sizeof(file->path), path) < 0) {
        TrackedFree(file);
        return 0;
    }
    // This open gives the size and shows the file can be opened; for a threaded file the handle is
    // closed again below and the thread opens its own.
    plat::HANDLE h = plat::CreateFileA(path, plat::GENERIC_READ, plat::FILE_SHARE_READ, nullptr, plat::OPEN_EXISTING,
                                       plat::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == plat::INVALID_HANDLE_VALUE || !h) {
        TrackedFree(file);
        return 0;
    }
    plat::DWORD high = 0;
    plat::DWORD size = plat::GetFileSize(h, &high);
    // The size must fit int32_t like every position in the record; larger files are logged and
    // refused.
    if (high != 0 || size > 0x7FFFFFFFu) {
        WriteLogFormat("ファイル %s の大きさが扱える範囲を超えています", path);
        plat::CloseHandle(h);
        TrackedFree(file);
        return 0;
    }
    file->size = static_cast<int32_t>(size);
    file->handle = h;

    if (file->threaded) {
        plat::CloseHandle(file->handle);
        file->handle = nullptr;
        file->buffer = static_cast<uint8_t*>(TrackedAlloc(PLAIN_FILE_BUFFER_SIZE, __FILE__, __LINE__));
        file->commandEvent = plat::CreateEventA(nullptr, plat::TRUE, plat::FALSE, nullptr);
        // doneEvent starts set, meaning no command pending, so the first PostCommand does not
        // block.
        file->doneEvent = plat::CreateEventA(nullptr, plat::TRUE, plat::TRUE, nullptr);
        // The thread is created only when the buffer and both events exist, so a null thread
        // covers each of these failures.
        if (file->buffer && file->commandEvent && file->doneEvent)
            file->thread = plat::CreateThread(nullptr, 0, PlainFileThreadProc, file, 0, &file->threadId);
        if (!file->thread) {
            CloseEvents(file);
            FreeFileRecord(file);
            WriteLog("ファイルアクセス専用スレッドの作成に失敗しました\n");
            return 0;
        }
        // Awaited, so openFailed is final when it is checked.
        PostCommand(file, PlainFileCommandOpen, true);
        if (file->openFailed) {
            JoinThread(file);
            CloseEvents(file);
            FreeFileRecord(file);
            WriteLog("ファイルのオープンに失敗しました\n");
            return 0;
        }
    }
    file->eof = 0;
    file->position = 0;
    return reinterpret_cast<FileHandle>(file);
}

// A threaded file returns 0; a direct file returns -1 when CloseHandle fails, though its record is
// freed either way.
int32_t PlainFileClose(FileHandle handle) {
    PlainFile* file = AsFile(handle);
    if (!file) return -1;
    if (file->threaded) {
        // End closes the thread's handle and ends the thread, so the join below returns before the
        // record is freed.
        PostCommand(file, PlainFileCommandEnd, true);
        JoinThread(file);
        CloseEvents(file);
        FreeFileRecord(file);
        return 0;
    }
    plat::BOOL closed = plat::CloseHandle(file->handle);
    FreeFileRecord(file);
    return closed ? 0 : -1;
}

int32_t PlainFileTell(FileHandle handle) {
    PlainFile* file = AsFile(handle);
    return file ? file->position : -1;
}

// whence 1 counts from position, 2 from size, any other value from the start. The 64-bit target
// must lie in 0..0x7FFFFFFF; a target past the end is accepted and the next read reports end of
// file.
int32_t PlainFileSeek(FileHandle handle, int32_t offset, int32_t whence) {
    PlainFile* file = AsFile(handle);
    if (!file) return -1;
    int64_t target = offset;
    if (whence == 1)
        target += file->position;
    else if (whence == 2)
        target += file->size;
    if (target < 0 || target > 0x7FFFFFFF) return -1;
    if (file->threaded) {
        file->seekPos = static_cast<int32_t>(target);
        // Not awaited: position is updated here at once, and the next posted command waits until
        // the seek has run.
        PostCommand(file, PlainFileCommandSeek, false);
    } else if (!SeekSystemFile(file->handle, static_cast<int32_t>(target))) {
        return -1;
    }
    file->position = static_cast<int32_t>(target);
    file->eof = 0;
    return 0;
}

int32_t PlainFileRead(void* buffer, uint32_t size, uint32_t count, FileHandle handle) {
    PlainFile* file = AsFile(handle);
    if (!file || !buffer || size == 0 || count == 0) return 0;
    if (file->position >= file->size) {
        file->eof = 1;
        return 0;
    }
    uint32_t remaining = static_cast<uint32_t>(file->size - file->position);
    // E.g. size 4 and count 10 with 10 bytes left: count becomes 2, 8 bytes are read and 2 stay
    // unread.
    if (static_cast<uint64_t>(size) * count > remaining) {
        // Only whole elements are read; a trailing part of one stays unread.
        count = remaining / size;
        if (count == 0) {
            file->eof = 1;
            return 0;
        }
    }
    int32_t bytes = static_cast<int32_t>(size * count);
    int32_t got;
    // The thread reads at readPos explicitly, so where its read-ahead or an earlier seek left
    // things does not matter.
    if (file->threaded) {
        file->readDest = static_cast<uint8_t*>(buffer);
        file->readPos = file->position;
        file->readSize = bytes;
        PostCommand(file, PlainFileCommandRead, true);
        got = file->readDone;
    } else {
        plat::DWORD read = 0;
        // A direct file's system position matches position, since each seek and read moves both.
        if (!plat::ReadFile(file->handle, buffer, static_cast<plat::DWORD>(bytes), &read, nullptr)) {
            // The system position is unknown now; put it back where the record says.
            SeekSystemFile(file->handle, file->position);
            return 0;
        }
        got = static_cast<int32_t>(read);
    }
    // The position follows the bytes that really arrived; a file that ended
    // sooner than its size said is at its end.
    file->position += got;
    if (got < bytes) file->eof = 1;
    return static_cast<int32_t>(static_cast<uint32_t>(got) / size);
}

// -1 both for a null handle and at end of file, 0 otherwise.
int32_t PlainFileEof(FileHandle handle) {
    PlainFile* file = AsFile(handle);
    if (!file) return -1;
    return file->eof ? -1 : 0;
}

// 1 while no command is in flight; the read-ahead never clears doneEvent, so it does not make this
// 0. Direct files always report 1.
int32_t PlainFileIdle(FileHandle handle) {
    PlainFile* file = AsFile(handle);
    if (!file || !file->threaded) return 1;
    return plat::WaitForSingleObject(file->doneEvent, 0) == plat::WAIT_OBJECT_0 ? 1 : 0;
}

// Returns the system call's result, non-zero on success.
int32_t PlainFileSetDir(const char* path) {
    return plat::SetCurrentDirectoryA(path);
}

int32_t PlainFileGetDir(char* buffer) {
    buffer[0] = '\0';
    plat::DWORD n = plat::GetCurrentDirectoryA(FILE_DIR_BUFFER_SIZE, buffer);
    // A directory that does not fit leaves an empty string and returns 0; otherwise the length
    // without the terminator is returned.
    if (n >= static_cast<plat::DWORD>(FILE_DIR_BUFFER_SIZE)) {
        buffer[0] = '\0';
        return 0;
    }
    return static_cast<int32_t>(n);
}
