#pragma once
// Files and directories on the Windows namespace. The Linux file system is
// drive C: ("C:\home\me" is "/home/me"); "\" and "/" both separate; every
// component is resolved case-insensitively (exact match first, else the one
// case-insensitive match, the first in byte order when there are several).
// Paths longer than MAX_PATH - 1 bytes are refused.
#include "platform/kernel/win_types.h"

namespace plat {

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;

constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;

constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x2;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_ATTRIBUTE_TEMPORARY = 0x100;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;

constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;

// Open flags that the library never needs to see are accepted and ignored.
constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000u;
constexpr DWORD FILE_FLAG_RANDOM_ACCESS = 0x10000000u;
// Opens the name itself, never what a link there points to (the log uses it).
constexpr DWORD FILE_FLAG_OPEN_REPARSE_POINT = 0x00200000u;

struct SECURITY_ATTRIBUTES;

struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    char cFileName[MAX_PATH];
    char cAlternateFileName[14];
};

// Fault names: "CreateFileA", "ReadFile", "WriteFile" (plat::testing).
HANDLE CreateFileA(LPCSTR fileName, DWORD access, DWORD shareMode, SECURITY_ATTRIBUTES* security, DWORD disposition,
                   DWORD flagsAndAttributes, HANDLE templateFile);
BOOL ReadFile(HANDLE file, void* buffer, DWORD bytesToRead, DWORD* bytesRead, void* overlapped);
BOOL WriteFile(HANDLE file, const void* buffer, DWORD bytesToWrite, DWORD* bytesWritten, void* overlapped);
// Returns the new position's low 32 bits, or INVALID_SET_FILE_POINTER with the
// error set (a negative target is refused and leaves the position).
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD moveMethod);
DWORD GetFileSize(HANDLE file, DWORD* sizeHigh);
BOOL FlushFileBuffers(HANDLE file);
BOOL DeleteFileA(LPCSTR fileName);
BOOL CreateDirectoryA(LPCSTR pathName, SECURITY_ATTRIBUTES* security);
BOOL RemoveDirectoryA(LPCSTR pathName);
DWORD GetFileAttributesA(LPCSTR fileName);

// Wildcards "*" and "?" in the last component, matched case-insensitively;
// entries come in upper-cased byte order. "." and ".." are not reported.
HANDLE FindFirstFileA(LPCSTR fileName, WIN32_FIND_DATAA* data);
BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data);
BOOL FindClose(HANDLE find);

// Both give the length written without the terminator, or, when the buffer is
// too small, the size needed including it (nothing is written then); 0 on error.
DWORD GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer);
BOOL SetCurrentDirectoryA(LPCSTR pathName);
DWORD GetFullPathNameA(LPCSTR fileName, DWORD bufferLength, LPSTR buffer, LPSTR* filePart);
DWORD GetTempPathA(DWORD bufferLength, LPSTR buffer);
// Creates the file (mode 0600, never through a link) and returns the unique
// number used, 0 on failure. With unique != 0 the name is made but no file.
UINT GetTempFileNameA(LPCSTR pathName, LPCSTR prefix, UINT unique, LPSTR tempFileName);
// A new empty file named prefix + six random characters in the directory,
// made in one step (mode 0600, exclusive, never through a link) and returned
// open for writing, so no other program can put anything in its place; its
// full path goes to nameOut (nameSize bytes). INVALID_HANDLE_VALUE on failure.
// Fault name: "CreateUniqueFileA".
HANDLE CreateUniqueFileA(LPCSTR directory, LPCSTR prefix, LPSTR nameOut, DWORD nameSize);

}  // namespace plat
