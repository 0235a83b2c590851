#include "core/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/bytes.h"
#include "core/clocks.h"
#include "core/library_lock.h"
#include "core/numbers.h"
#include "core/strings.h"
#include "core/system_state.h"
#include "core/tracked_memory.h"
#include "platform/kernel/kernel.h"

namespace {

// Until start-up installs the shut-down sequence, the fatal exit only writes
// the allocation dump.
FatalShutdownFunction fatalShutdown = DumpTrackedAllocs;

constexpr size_t FormatBufferSize = 1024;
// Texts up to this length are converted on the stack.
constexpr size_t ShortTextLength = 255;

// The log file's full name: the start directory and LogFileName. The log is
// opened by this name, so writing it never changes the process's current
// directory under other threads. 0, or -1 when it does not fit.
int LogFilePath(char* out, size_t size) {
    const SystemStateBlock& s = SystemState;
    out[0] = 0;
    if (s.StartDirectory[0] == 0) return StrCopyN(out, size, s.LogFileName);
    if (StrCopyN(out, size, s.StartDirectory) != 0) return -1;
    size_t n = std::strlen(out);
    // A trailing backslash that is the second byte of a double-byte character
    // is no separator.
    bool endsWithSeparator = false;
    for (size_t i = 0; i < n;) {
        if (IsSjisLeadByte(static_cast<unsigned char>(out[i])) && i + 1 < n) {
            endsWithSeparator = false;
            i += 2;
        } else {
            endsWithSeparator = out[i] == '\\' || out[i] == '/';
            i += 1;
        }
    }
    if (!endsWithSeparator && StrAppendN(out, size, "\\") != 0) return -1;
    return StrAppendN(out, size, s.LogFileName);
}

// LF becomes CR LF, up to the first LF that already follows a CR; from there
// the text is copied as it is. `out` holds 2 * length + 1 bytes.
void ConvertLineEnds(const char* text, size_t length, char* out) {
    size_t o = 0;
    size_t i = 0;
    for (; i < length; ++i) {
        if (text[i] == '\n') {
            if (i > 0 && text[i - 1] == '\r') break;
            out[o++] = '\r';
        }
        out[o++] = text[i];
    }
    std::memcpy(out + o, text + i, length - i);
    o += length - i;
    out[o] = 0;
}

void WriteBytes(plat::HANDLE file, const char* bytes, size_t length) {
    while (length > 0) {
        plat::DWORD chunk = length > 0x40000000u ? 0x40000000u : static_cast<plat::DWORD>(length);
        plat::DWORD written = 0;
        if (!plat::WriteFile(file, bytes, chunk, &written, nullptr) || written == 0) return;
        bytes += written;
        length -= written;
    }
}

// Cuts a formatted text that ended in the middle of a double-byte character
// back to the last whole character.
void DropSplitCharacter(char* text) {
    size_t n = std::strlen(text);
    size_t i = 0;
    while (i < n) {
        if (IsSjisLeadByte(static_cast<unsigned char>(text[i]))) {
            if (i + 1 >= n) {
                text[i] = 0;
                return;
            }
            i += 2;
        } else {
            i += 1;
        }
    }
}

// Formats into FormatBufferSize bytes; a longer result is cut, never overrun.
void FormatBounded(char* out, const char* format, va_list args) {
    int n = std::vsnprintf(out, FormatBufferSize, format ? format : "", args);
    if (n < 0)
        out[0] = 0;
    else if (static_cast<size_t>(n) >= FormatBufferSize)
        DropSplitCharacter(out);
}

}  // namespace

void SetFatalShutdownFunction(FatalShutdownFunction function) {
    fatalShutdown = function != nullptr ? function : DumpTrackedAllocs;
}

int CreateLogFile() {
    SystemStateBlock& s = SystemState;
    if (s.NoLogFile == 1 || s.UserWindowFlag == 1) return 1;
    if (s.DatedLogName) {
        int32_t t[6];
        GetLocalDateTime(t);
        char number[16];
        StrCopy(s.LogFileName, "Log");
        for (int i = 0; i < 6; ++i) {
            StrAppend(s.LogFileName, FormatInteger(t[i], number, 10));
            StrAppend(s.LogFileName, i < 5 ? "_" : ".txt");
        }
    } else {
        StrCopy(s.LogFileName, "Log.txt");
    }
    char path[plat::MAX_PATH + 256];
    if (LogFilePath(path, sizeof(path)) == 0) {
        plat::DeleteFileA(path);
        plat::HANDLE file = plat::CreateFileA(path, plat::GENERIC_WRITE, 0, nullptr, plat::CREATE_NEW,
                                              plat::FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != plat::INVALID_HANDLE_VALUE) plat::CloseHandle(file);
    }
    s.LogIndent = 0;
    s.LogLineContinues = 0;
    s.LogStartTime = plat::timeGetTime();
    return 1;
}

int WriteLog(const char* text) {
    SystemStateBlock& s = SystemState;
    if (!text) text = "";
    size_t length = std::strlen(text);

    char shortBuffer[2 * ShortTextLength + 1];
    char* converted = shortBuffer;
    char* tracked = nullptr;
    if (length > ShortTextLength) {
        // A text too long for a tracked block, or a failed allocation, is written
        // without line-end conversion rather than lost.
        converted = const_cast<char*>(text);
        if (length <= (0x7FFFFFFFu - AllocHeaderSize - 1) / 2) {
            tracked = static_cast<char*>(TrackedAlloc(static_cast<int32_t>(2 * length + 1), nullptr, -1));
            if (tracked) converted = tracked;
        }
    }
    if (converted != text) ConvertLineEnds(text, length, converted);
    size_t convertedLength = std::strlen(converted);

    if (s.UserWindowFlag) {
        plat::OutputDebugStringA(converted);
    } else if (!s.NoLogFile && s.StartDirectory[0] != 0) {
        char path[plat::MAX_PATH + 256];
        plat::HANDLE file = plat::INVALID_HANDLE_VALUE;
        if (LogFilePath(path, sizeof(path)) == 0)
            file = plat::CreateFileA(path, plat::GENERIC_WRITE, 0, nullptr, plat::OPEN_ALWAYS,
                                     plat::FILE_ATTRIBUTE_NORMAL | plat::FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file != plat::INVALID_HANDLE_VALUE) {
            plat::SetFilePointer(file, 0, nullptr, plat::FILE_END);
            if (!s.LogLineContinues) {
                if (!s.NoLogTimePrefix) {
                    char prefix[24];
                    int n = FormatStringN(prefix, sizeof(prefix),
                                          "%d:", static_cast<int32_t>(plat::timeGetTime() - s.LogStartTime));
                    WriteBytes(file, prefix, static_cast<size_t>(n));
                }
                if (s.LogIndent > 0) {
                    char tabs[64];
                    FillBytes(tabs, '\t', sizeof(tabs) - 1);
                    for (int32_t left = s.LogIndent; left > 0;) {
                        int32_t n = left < 63 ? left : 63;
                        tabs[n] = 0;
                        WriteBytes(file, tabs, static_cast<size_t>(n));
                        plat::OutputDebugStringA(tabs);
                        tabs[n] = '\t';
                        left -= n;
                    }
                }
            }
            WriteBytes(file, converted, convertedLength);
            plat::OutputDebugStringA(converted);
            s.LogLineContinues = (length == 0 || text[length - 1] != '\n') ? 1 : 0;
            plat::CloseHandle(file);
        }
    }
    if (tracked) TrackedFree(tracked);
    return -1;
}

int WriteLogFormat(const char* format, ...) {
    char text[FormatBufferSize + 1];
    va_list args;
    va_start(args, format);
    FormatBounded(text, format, args);
    va_end(args);
    StrAppend(text, "\n");
    return WriteLog(text);
}

int IncreaseLogIndent() {
    if (SystemState.LogIndent < 0x7FFFFFFF) SystemState.LogIndent += 1;
    return 0;
}

int DecreaseLogIndent() {
    if (SystemState.LogIndent > 0) SystemState.LogIndent -= 1;
    return 0;
}

void ExitWithFatalError(const char* text) {
    SystemStateBlock& s = SystemState;
    WriteLog(text);
    WriteLog("\n");
    // The shut-down cannot run again inside itself (double releases), and on a
    // thread other than the main one it would wait for the window and the
    // message thread forever; the dump is then written directly.
    bool onMainThread = s.MainThreadId == 0 || s.MainThreadId == plat::GetCurrentThreadId();
    if (s.ShutdownPhase != 1 && onMainThread)
        fatalShutdown();
    else
        DumpTrackedAllocs();
    DestroyLibraryLock();
    plat::ExitProcess(static_cast<plat::UINT>(-1));
}

void ExitWithFatalErrorFormat(const char* format, ...) {
    char text[FormatBufferSize];
    va_list args;
    va_start(args, format);
    FormatBounded(text, format, args);
    va_end(args);
    ExitWithFatalError(text);
}
