/*
 * Implements the Windows file calls over POSIX ones. A Windows path is reduced to components below
 * C:, with the current directory prefixed to relative paths, '.' and '..' folded, and Shift-JIS
 * double-byte characters stepped over. Each component is then turned into file-system bytes and
 * matched to an existing entry, case-insensitively, until one is missing, and the resulting Linux
 * path goes to open, stat, mkdir and the like. Open files and directory searches are kernel
 * objects behind handles; FindFirstFileA reads and sorts a whole directory at once, and
 * FindNextFileA only walks that snapshot. Errors are reported through SetLastError, mostly
 * translated from errno, and some calls first consult named injected faults.
 */
#include "platform/kernel/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel/codepage.h"
#include "platform/kernel/kernel_objects.h"
#include "platform/kernel/path_mapping.h"
#include "platform/testing/faults.h"

namespace plat {
namespace {

using kernel::ObjectKind;

// Holds the descriptor of an open file and closes it when the object is destroyed; fd stays -1
// until open succeeds, so an object that never got one closes nothing.
struct FileObject : kernel::KernelObject {
    FileObject() : KernelObject(ObjectKind::File) {}
    ~FileObject() override {
        if (fd >= 0) ::close(fd);
    }
    int fd = -1;
};

// The matching entries of one FindFirstFileA call, already sorted; next is the index FindNextFileA
// returns next, starting at 1 because entry 0 went out with FindFirstFileA.
struct FindObject : kernel::KernelObject {
    FindObject() : KernelObject(ObjectKind::Find) {}
    std::vector<WIN32_FIND_DATAA> entries;
    size_t next = 0;
};

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}
// Shift-JIS lead byte ranges; the byte after a lead byte is a trail byte and is never taken as a
// separator.
bool IsLead(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}
// Only a to z are folded to upper case; every other byte, Shift-JIS bytes included, compares
// unchanged.
char FoldAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

bool EqualsFolded(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}

// Splits on both separators, stepping over Shift-JIS double-byte characters
// (whose second byte may be 0x5C).
void SplitComponents(const char* p, std::vector<std::string>* out) {
    std::string part;
    while (*p) {
        unsigned char c = static_cast<unsigned char>(*p);
        // A lead byte with nothing after it is treated as a single byte. For bytes 0x95 0x5C the
        // 0x5C stays inside the component instead of splitting it.
        if (IsLead(c) && p[1]) {
            part += p[0];
            part += p[1];
            p += 2;
            continue;
        }
        if (IsSeparator(*p)) {
            // Empty parts are dropped, so "a\\\\b" and "a/b" give the same components and a
            // leading separator adds none.
            if (!part.empty()) out->push_back(part);
            part.clear();
        } else {
            part += *p;
        }
        ++p;
    }
    if (!part.empty()) out->push_back(part);
}

// The library's names of the components of a Linux path. Linux names are
// split at '/' only: any other byte, '\\' included, belongs to the name.
void LibraryComponents(const char* posixPath, std::vector<std::string>* out) {
    // Each Linux component goes through FileSystemToLibraryName, so names come back in the
    // library's narrow form.
    std::string part;
    for (const char* p = posixPath;; ++p) {
        if (*p == '/' || *p == '\0') {
            if (!part.empty()) out->push_back(kernel::FileSystemToLibraryName(part));
            part.clear();
            if (*p == '\0') break;
        } else {
            part += *p;
        }
    }
}

void CurrentComponents(std::vector<std::string>* out) {
    char buffer[4096];
    if (!::getcwd(buffer, sizeof(buffer))) return;
    LibraryComponents(buffer, out);
}

// The lexical form of a Windows path: its components below the root of C:.
// Returns 0 or a platform error code.
DWORD NormalizePath(const char* path, std::vector<std::string>* components, bool* trailingSeparator) {
    components->clear();
    if (trailingSeparator) *trailingSeparator = false;
    if (!path || !*path) return ERROR_PATH_NOT_FOUND;
    size_t length = std::strlen(path);
    // The raw input is limited before normalising, so MAX_PATH bytes or more are refused even when
    // '..' would shorten them.
    if (length >= MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;
    const char* rest = path;
    bool absolute = false;
    // Only drive C, in either case, is served. "C:foo" with no separator after the colon is
    // relative to the current directory.
    if (((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) && path[1] == ':') {
        if (FoldAscii(path[0]) != 'C') return ERROR_PATH_NOT_FOUND;
        rest = path + 2;
        absolute = IsSeparator(rest[0]);
    } else if (IsSeparator(path[0])) {
        if (IsSeparator(path[1])) return ERROR_PATH_NOT_FOUND;  // network names are not served
        absolute = true;
    }
    std::vector<std::string> raw;
    // A relative path starts from the current directory's components, so ".." can climb out of it.
    if (!absolute) CurrentComponents(&raw);
    SplitComponents(rest, &raw);
    for (std::string& c : raw) {
        if (c == ".") continue;
        // ".." pops one component; at the root it is ignored, so "C:\\..\\a" gives just ["a"].
        if (c == "..") {
            if (!components->empty()) components->pop_back();
            continue;
        }
        components->push_back(std::move(c));
    }
    if (trailingSeparator && length > 0 && IsSeparator(path[length - 1])) {
        // A separator that is the second byte of a double-byte character does not count.
        bool lastIsTrail = length >= 2 && IsLead(static_cast<unsigned char>(path[length - 2]));
        // The scan restarts from the first byte because a byte in the lead range can itself be a
        // trail byte. Walking whole lead/trail pairs lands exactly on the last byte only when that
        // byte starts a unit of its own, and only then is it a real separator.
        if (lastIsTrail) {
            size_t i = 0;
            while (i < length - 1) i += IsLead(static_cast<unsigned char>(path[i])) && path[i + 1] ? 2 : 1;
            lastIsTrail = i != length - 1;
        }
        *trailingSeparator = !lastIsTrail;
    }
    // The length of the joined Windows form: "C:" plus a backslash and the bytes of each
    // component; the bare root "C:\\" counts 3. ["a","bc"] gives 2+2+3 = 7, the length of
    // "C:\\a\\bc". It is checked again here because the current directory can make a short
    // relative path long.
    size_t windowsLength = 2;
    for (const std::string& c : *components) windowsLength += 1 + c.size();
    if (components->empty()) windowsLength = 3;
    if (windowsLength >= MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;
    return 0;
}

std::string JoinWindows(const std::vector<std::string>& components) {
    if (components.empty()) return "C:\\";
    std::string out = "C:";
    for (const std::string& c : components) {
        out += '\\';
        out += c;
    }
    return out;
}

// Finds the directory entry for one component: the exact name when it
// exists, else the single case-insensitive match, else the first of several
// in byte order. Empty when there is none.
std::string ResolveComponent(const std::string& directory, const std::string& name) {
    // No doubled slash when the directory is the root.
    std::string full = directory == "/" ? "/" + name : directory + "/" + name;
    struct stat st;
    // lstat, so a symbolic link with a missing target still counts as an existing exact name.
    if (::lstat(full.c_str(), &st) == 0) return name;
    DIR* dir = ::opendir(directory.c_str());
    if (!dir) return std::string();
    std::string best;
    while (dirent* e = ::readdir(dir)) {
        std::string entry = e->d_name;
        if (entry == "." || entry == "..") continue;
        // EqualsFolded needs equal byte lengths. Among several folded matches the smallest in byte
        // order wins: for "A.TXT" and "a.txt" it is "A.TXT", since 'A' sorts before 'a'.
        if (EqualsFolded(entry, name) && (best.empty() || entry < best)) best = entry;
    }
    ::closedir(dir);
    return best;
}

// Builds the Linux path from "/". Once a component has no entry, resolving stops, and the
// remaining components are only converted and appended. This lets creating calls name a new last
// component. Returns 0 in every case.
DWORD MapComponents(const std::vector<std::string>& components, std::string* posix) {
    std::string path = "/";
    bool resolving = true;
    for (const std::string& c : components) {
        std::string name = kernel::LibraryToFileSystemName(c);
        if (resolving) {
            std::string found = ResolveComponent(path, name);
            if (found.empty())
                resolving = false;
            else
                name = found;
        }
        // No separator is added while the path is still the bare root.
        if (path.size() > 1) path += '/';
        path += name;
    }
    *posix = path;
    return 0;
}

// Maps a Windows path, setting the last error on failure.
bool MapPath(const char* windowsPath, std::string* posix) {
    std::vector<std::string> components;
    DWORD error = NormalizePath(windowsPath, &components, nullptr);
    if (error == 0) error = MapComponents(components, posix);
    if (error != 0) {
        SetLastError(error);
        return false;
    }
    return true;
}

// Copies a result into a caller's buffer the platform's way: the length
// without terminator, or the size needed with it when the buffer is short.
DWORD CopyOut(const std::string& text, DWORD bufferLength, char* buffer) {
    // The buffer must hold the text and its terminator. "C:\\" (3 bytes) with bufferLength 3
    // returns 4 and copies nothing; with 4 it copies and returns 3.
    if (!buffer || bufferLength <= text.size()) return static_cast<DWORD>(text.size() + 1);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

FILETIME ToFileTime(const timespec& t) {
    // 100 ns units since 1601-01-01.
    uint64_t v =
        (static_cast<uint64_t>(t.tv_sec) + 11644473600ull) * 10000000ull + static_cast<uint64_t>(t.tv_nsec) / 100;
    // The low and high 32-bit halves of the count.
    return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)};
}

DWORD AttributesOf(const struct stat& st) {
    // Everything that is not a directory reports ARCHIVE. READONLY comes only from the owner's
    // write bit, not from what this process may actually do.
    DWORD a = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    if (!(st.st_mode & S_IWUSR)) a |= FILE_ATTRIBUTE_READONLY;
    return a;
}

// '?' takes any one byte, so a double-byte character needs two; '*' takes any run. When a later
// byte fails after a star, the pattern restarts after the star and the star takes one more name
// byte. "*.TXT" against "a.b.txt" first fails at 'b', retries from 'b' and then '.', and matches
// ".txt" with letters folded.
bool WildcardMatch(const char* pattern, const char* name) {
    // Iterative '*' matching with one back-track point.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        // The *pattern test makes name bytes left over after the pattern's end fail unless a star
        // can take them.
        if (*pattern == '?' || (*pattern != '*' && *pattern && FoldAscii(*pattern) == FoldAscii(*name))) {
            ++pattern;
            ++name;
        } else if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (star) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    return *pattern == 0;
}

// Null when the handle is unknown or is not a file.
std::shared_ptr<FileObject> FileOf(HANDLE h) {
    return std::static_pointer_cast<FileObject>(kernel::FindObject(h, ObjectKind::File));
}

}  // namespace

int MapWindowsPath(const char* windowsPath, char* posixOut, size_t posixSize) {
    std::string posix;
    if (!posixOut || posixSize == 0 || !MapPath(windowsPath, &posix)) return -1;
    if (posix.size() >= posixSize) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return -1;
    }
    std::memcpy(posixOut, posix.c_str(), posix.size() + 1);
    return 0;
}

// Only absolute Linux paths are accepted; their components are converted back to narrow names
// under C:, and "/" becomes "C:\\".
int PosixToWindowsPath(const char* posixPath, char* windowsOut, size_t windowsSize) {
    if (!posixPath || posixPath[0] != '/' || !windowsOut || windowsSize == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    std::vector<std::string> components;
    LibraryComponents(posixPath, &components);
    std::string out = JoinWindows(components);
    if (out.size() >= windowsSize) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return -1;
    }
    std::memcpy(windowsOut, out.c_str(), out.size() + 1);
    return 0;
}

HANDLE CreateFileA(LPCSTR fileName, DWORD access, DWORD, SECURITY_ATTRIBUTES*, DWORD disposition,
                   DWORD flagsAndAttributes, HANDLE) {
    // The fault is checked before any path work and reports ERROR_ACCESS_DENIED.
    if (testing::ConsumeFault("CreateFileA")) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    std::string path;
    if (!MapPath(fileName, &path)) return INVALID_HANDLE_VALUE;
    int flags = O_CLOEXEC;
    // With neither access bit set the file is opened read-only.
    bool read = (access & GENERIC_READ) != 0, write = (access & GENERIC_WRITE) != 0;
    flags |= read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    switch (disposition) {
    case CREATE_NEW:
        flags |= O_CREAT | O_EXCL;
        break;
    case CREATE_ALWAYS:
        flags |= O_CREAT | O_TRUNC;
        break;
    case OPEN_EXISTING:
        break;
    case OPEN_ALWAYS:
        flags |= O_CREAT;
        break;
    case TRUNCATE_EXISTING:
        // TRUNCATE_EXISTING needs GENERIC_WRITE; without it the call fails before the file is
        // touched.
        if (!write) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
        }
        flags |= O_TRUNC;
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // With O_NOFOLLOW, open fails when the last component is a symbolic link instead of opening
    // its target.
    if (flagsAndAttributes & FILE_FLAG_OPEN_REPARSE_POINT) flags |= O_NOFOLLOW;
    struct stat before;
    // Existence is recorded before open so the result can report ERROR_ALREADY_EXISTS; a
    // directory, reached through links too since stat follows them, is refused.
    bool existed = ::stat(path.c_str(), &before) == 0;
    if (existed && S_ISDIR(before.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) {
        kernel::SetErrorFromErrno(errno);
        return INVALID_HANDLE_VALUE;
    }
    auto f = std::make_shared<FileObject>();
    f->fd = fd;
    HANDLE h = kernel::AddObject(f);
    if (!h) {
        SetLastError(ERROR_TOO_MANY_OPEN_FILES);
        return INVALID_HANDLE_VALUE;
    }
    // Success on an existing file with CREATE_ALWAYS or OPEN_ALWAYS still sets
    // ERROR_ALREADY_EXISTS; every other success clears the last error.
    SetLastError((existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS)) ? ERROR_ALREADY_EXISTS
                                                                                           : ERROR_SUCCESS);
    return h;
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD bytesToRead, DWORD* bytesRead, void*) {
    if (bytesRead) *bytesRead = 0;
    auto f = FileOf(file);
    // A null buffer is accepted only with a zero count; a bad handle and a bad buffer both report
    // ERROR_INVALID_HANDLE.
    if (!f || (!buffer && bytesToRead)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (testing::ConsumeFault("ReadFile")) {
        SetLastError(ERROR_READ_FAULT);
        return FALSE;
    }
    DWORD done = 0;
    // read may return fewer bytes than asked, so it is repeated, and EINTR is retried. A 0 is end
    // of file and still gives TRUE, with *bytesRead below bytesToRead.
    while (done < bytesToRead) {
        ssize_t n = ::read(f->fd, static_cast<char*>(buffer) + done, bytesToRead - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            kernel::SetErrorFromErrno(errno);
            // On an error the bytes already read are still reported.
            if (bytesRead) *bytesRead = done;
            return FALSE;
        }
        if (n == 0) break;
        done += static_cast<DWORD>(n);
    }
    if (bytesRead) *bytesRead = done;
    return TRUE;
}

BOOL WriteFile(HANDLE file, const void* buffer, DWORD bytesToWrite, DWORD* bytesWritten, void*) {
    if (bytesWritten) *bytesWritten = 0;
    auto f = FileOf(file);
    if (!f || (!buffer && bytesToWrite)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (testing::ConsumeFault("WriteFile")) {
        SetLastError(ERROR_WRITE_FAULT);
        return FALSE;
    }
    DWORD done = 0;
    while (done < bytesToWrite) {
        ssize_t n = ::write(f->fd, static_cast<const char*>(buffer) + done, bytesToWrite - done);
        if (n < 0 && errno == EINTR) continue;
        // A write that returns 0 is reported as disk full instead of being retried forever.
        if (n <= 0) {
            kernel::SetErrorFromErrno(n < 0 ? errno : ENOSPC);
            if (bytesWritten) *bytesWritten = done;
            return FALSE;
        }
        done += static_cast<DWORD>(n);
    }
    if (bytesWritten) *bytesWritten = done;
    return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD moveMethod) {
    auto f = FileOf(file);
    // Move methods beyond FILE_END are refused; a bad handle takes precedence in the error code.
    if (!f || moveMethod > FILE_END) {
        SetLastError(f ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return INVALID_SET_FILE_POINTER;
    }
    // With distanceHigh the two 32-bit halves form one signed 64-bit move; without it distance is
    // sign-extended, so -1 moves back one byte. *distanceHigh 1 with distance 0 moves 2^32 bytes.
    int64_t move = distanceHigh
                       ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                                              static_cast<uint32_t>(distance))
                       : static_cast<int64_t>(distance);
    off_t base = 0;
    // On error lseek returns -1, which the base < 0 test below catches; FILE_BEGIN keeps base 0.
    if (moveMethod == FILE_CURRENT) base = ::lseek(f->fd, 0, SEEK_CUR);
    if (moveMethod == FILE_END) {
        struct stat st;
        base = ::fstat(f->fd, &st) == 0 ? st.st_size : -1;
    }
    if (base < 0) {
        kernel::SetErrorFromErrno(errno);
        return INVALID_SET_FILE_POINTER;
    }
    // Overflow-free check of base + move < 0 and of the sum's range.
    if ((move < 0 && static_cast<int64_t>(base) < -move) ||
        (move > 0 && static_cast<int64_t>(base) > INT64_MAX - move)) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return INVALID_SET_FILE_POINTER;
    }
    off_t target = static_cast<off_t>(static_cast<int64_t>(base) + move);
    if (::lseek(f->fd, target, SEEK_SET) < 0) {
        kernel::SetErrorFromErrno(errno);
        return INVALID_SET_FILE_POINTER;
    }
    // Only the low half is returned. At exactly 4 GiB that is 0 with *distanceHigh 1, and a low
    // half of 0xFFFFFFFF is told apart from failure by the ERROR_SUCCESS set next.
    if (distanceHigh) *distanceHigh = static_cast<LONG>(static_cast<uint64_t>(target) >> 32);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(static_cast<uint64_t>(target));
}

DWORD GetFileSize(HANDLE file, DWORD* sizeHigh) {
    auto f = FileOf(file);
    struct stat st;
    if (!f || ::fstat(f->fd, &st) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_FILE_SIZE;
    }
    uint64_t size = static_cast<uint64_t>(st.st_size);
    if (sizeHigh) *sizeHigh = static_cast<DWORD>(size >> 32);
    // Clearing the error lets callers tell a low half of 0xFFFFFFFF from INVALID_FILE_SIZE.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(size);
}

BOOL FlushFileBuffers(HANDLE file) {
    auto f = FileOf(file);
    if (!f) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return ::fsync(f->fd) == 0 ? TRUE : FALSE;
}

BOOL DeleteFileA(LPCSTR fileName) {
    std::string path;
    if (!MapPath(fileName, &path)) return FALSE;
    struct stat st;
    // lstat, so a symbolic link to a directory is unlinked as a link, while a real directory is
    // refused with ERROR_ACCESS_DENIED.
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (::unlink(path.c_str()) != 0) {
        kernel::SetErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}

BOOL CreateDirectoryA(LPCSTR pathName, SECURITY_ATTRIBUTES*) {
    std::string path;
    if (!MapPath(pathName, &path)) return FALSE;
    if (::mkdir(path.c_str(), 0777) != 0) {
        // EEXIST is mapped to ERROR_ALREADY_EXISTS here instead of going through the general errno
        // translation.
        SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS : kernel::ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL RemoveDirectoryA(LPCSTR pathName) {
    std::string path;
    if (!MapPath(pathName, &path)) return FALSE;
    if (::rmdir(path.c_str()) != 0) {
        kernel::SetErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}

DWORD GetFileAttributesA(LPCSTR fileName) {
    std::string path;
    if (!MapPath(fileName, &path)) return INVALID_FILE_ATTRIBUTES;
    struct stat st;
    // stat follows links, so the attributes are those of the target.
    if (::stat(path.c_str(), &st) != 0) {
        kernel::SetErrorFromErrno(errno);
        return INVALID_FILE_ATTRIBUTES;
    }
    return AttributesOf(st);
}

HANDLE FindFirstFileA(LPCSTR fileName, WIN32_FIND_DATAA* data) {
    std::vector<std::string> components;
    DWORD error = NormalizePath(fileName, &components, nullptr);
    // A path that normalises to the root, such as "C:\\", has no pattern component and finds
    // nothing.
    if (error == 0 && components.empty()) error = ERROR_FILE_NOT_FOUND;
    if (error != 0 || !data) {
        SetLastError(error ? error : ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // The last component is the wildcard pattern; only the directory part goes through
    // case-insensitive resolution.
    std::string pattern = components.back();
    components.pop_back();
    std::string directory;
    MapComponents(components, &directory);
    DIR* dir = ::opendir(directory.c_str());
    if (!dir) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    auto find = std::make_shared<FindObject>();
    std::vector<std::pair<std::string, WIN32_FIND_DATAA>> found;
    while (dirent* e = ::readdir(dir)) {
        std::string entry = e->d_name;
        if (entry == "." || entry == "..") continue;
        // Entries are matched and returned under their library names; names too long for cFileName
        // with its terminator are skipped.
        std::string name = kernel::FileSystemToLibraryName(entry);
        if (name.size() >= MAX_PATH || !WildcardMatch(pattern.c_str(), name.c_str())) continue;
        struct stat st;
        std::string full = (directory == "/" ? "/" : directory + "/") + entry;
        // An entry that cannot be stat'ed, for instance one removed since readdir, is left out.
        if (::stat(full.c_str(), &st) != 0) continue;
        WIN32_FIND_DATAA d{};
        d.dwFileAttributes = AttributesOf(st);
        d.ftCreationTime = ToFileTime(st.st_ctim);
        d.ftLastAccessTime = ToFileTime(st.st_atim);
        d.ftLastWriteTime = ToFileTime(st.st_mtim);
        uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
        d.nFileSizeHigh = static_cast<DWORD>(size >> 32);
        d.nFileSizeLow = static_cast<DWORD>(size);
        std::memcpy(d.cFileName, name.c_str(), name.size() + 1);
        // Sorting by the folded name with exact bytes as the tie-break gives an order independent
        // of readdir's: "b", "A", "a" come out as "A", "a", "b".
        std::string key = name;
        for (char& c : key) c = FoldAscii(c);
        found.emplace_back(key, d);
    }
    ::closedir(dir);
    // No match gives no handle at all.
    if (found.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : std::strcmp(a.second.cFileName, b.second.cFileName) < 0;
    });
    for (auto& f : found) find->entries.push_back(f.second);
    *data = find->entries[0];
    find->next = 1;
    HANDLE h = kernel::AddObject(find);
    if (!h) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    return h;
}

BOOL FindNextFileA(HANDLE handle, WIN32_FIND_DATAA* data) {
    auto find = std::static_pointer_cast<FindObject>(kernel::FindObject(handle, ObjectKind::Find));
    if (!find || !data) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The snapshot is never refreshed; once it is used up, every later call reports
    // ERROR_NO_MORE_FILES.
    if (find->next >= find->entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    *data = find->entries[find->next++];
    return TRUE;
}

BOOL FindClose(HANDLE handle) {
    // Only find handles are closed here; a file handle is refused with ERROR_INVALID_HANDLE.
    if (!kernel::FindObject(handle, ObjectKind::Find)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return kernel::RemoveObject(handle) ? TRUE : FALSE;
}

DWORD GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer) {
    std::vector<std::string> components;
    // The Linux working directory is converted back to narrow names under C:, whatever its real
    // root.
    CurrentComponents(&components);
    return CopyOut(JoinWindows(components), bufferLength, buffer);
}

BOOL SetCurrentDirectoryA(LPCSTR pathName) {
    std::string path;
    if (!MapPath(pathName, &path)) return FALSE;
    // chdir changes the process-wide directory that NormalizePath reads for every later relative
    // path, on every thread.
    if (::chdir(path.c_str()) != 0) {
        kernel::SetErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}

DWORD GetFullPathNameA(LPCSTR fileName, DWORD bufferLength, LPSTR buffer, LPSTR* filePart) {
    if (filePart) *filePart = nullptr;
    std::vector<std::string> components;
    bool trailing = false;
    // Purely lexical apart from reading the current directory: names need not exist and keep the
    // case given.
    DWORD error = NormalizePath(fileName, &components, &trailing);
    if (error != 0) {
        SetLastError(error);
        return 0;
    }
    std::string full = JoinWindows(components);
    // At the root JoinWindows already ends in a backslash, so no second one is added.
    if (trailing && !components.empty()) full += '\\';
    DWORD n = CopyOut(full, bufferLength, buffer);
    // n < bufferLength holds only when the text was copied. filePart then points at the last
    // component: for "C:\\a\\b.txt" (10 bytes, last component 5) it is buffer + 5.
    if (n < bufferLength && filePart && !trailing && !components.empty())
        *filePart = buffer + (full.size() - components.back().size());
    return n;
}

DWORD GetTempPathA(DWORD bufferLength, LPSTR buffer) {
    const char* env = std::getenv("TMPDIR");
    // TMPDIR counts only when it is absolute; otherwise /tmp is used.
    std::string posix = env && env[0] == '/' ? env : "/tmp";
    char windows[MAX_PATH];
    if (PosixToWindowsPath(posix.c_str(), windows, sizeof(windows) - 1) != 0) return 0;
    std::string out = windows;
    if (out.back() != '\\') out += '\\';
    return CopyOut(out, bufferLength, buffer);
}

HANDLE CreateUniqueFileA(LPCSTR directory, LPCSTR prefix, LPSTR nameOut, DWORD nameSize) {
    // A prefix with a separator is refused so the file stays in the named directory.
    if (!directory || !prefix || !nameOut || std::strchr(prefix, '/') || std::strchr(prefix, '\\')) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (testing::ConsumeFault("CreateUniqueFileA")) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    std::string dir;
    if (!MapPath(directory, &dir)) return INVALID_HANDLE_VALUE;
    if (dir.empty() || dir.back() != '/') dir += '/';
    // mkostemp replaces the six X characters with ones that make a new name.
    std::string templ = dir + prefix + "XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    // mkostemp: created exclusively with mode 0600; a link of that name fails it.
    const int fd = ::mkostemp(buf.data(), O_CLOEXEC);
    if (fd < 0) {
        kernel::SetErrorFromErrno(errno);
        return INVALID_HANDLE_VALUE;
    }
    char windows[MAX_PATH];
    // The Windows name must fit nameSize with its terminator; otherwise the file just created is
    // removed again.
    if (PosixToWindowsPath(buf.data(), windows, sizeof windows) != 0 || std::strlen(windows) >= nameSize) {
        ::unlink(buf.data());
        ::close(fd);
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return INVALID_HANDLE_VALUE;
    }
    auto f = std::make_shared<FileObject>();
    f->fd = fd;
    HANDLE h = kernel::AddObject(f);
    if (!h) {
        ::unlink(buf.data());
        SetLastError(ERROR_TOO_MANY_OPEN_FILES);
        return INVALID_HANDLE_VALUE;
    }
    // nameOut is written only on success.
    std::memcpy(nameOut, windows, std::strlen(windows) + 1);
    SetLastError(ERROR_SUCCESS);
    return h;
}

UINT GetTempFileNameA(LPCSTR pathName, LPCSTR prefix, UINT unique, LPSTR tempFileName) {
    if (!pathName || !tempFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string base = pathName;
    if (base.empty() || !IsSeparator(base.back())) base += '\\';
    // At most three bytes of the prefix are used.
    base.append(prefix ? prefix : "", prefix ? std::min<size_t>(std::strlen(prefix), 3) : 0);
    auto nameFor = [&](UINT n) {
        char hex[16];
        // Only the low 16 bits give the digits: unique 0x12345 names "...2345.tmp" and returns
        // 0x2345.
        std::snprintf(hex, sizeof(hex), "%X.tmp", n & 0xFFFF);
        return base + hex;
    };
    // With a nonzero unique the name is only built; no file is created or checked.
    if (unique != 0) {
        std::string name = nameFor(unique);
        if (name.size() >= MAX_PATH) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return 0;
        }
        std::memcpy(tempFileName, name.c_str(), name.size() + 1);
        return unique & 0xFFFF;
    }
    // Seeded from the process id and shared by all threads through the atomic.
    static std::atomic<UINT> counter{static_cast<UINT>(::getpid()) * 7919u};
    // At most 65535 tries, the number of nonzero 16-bit values.
    for (int attempt = 0; attempt < 65535; ++attempt) {
        UINT n = ((counter.fetch_add(1) + 1) & 0xFFFF);
        // 0 is skipped because a return of 0 means failure.
        if (n == 0) continue;
        std::string name = nameFor(n);
        std::string posix;
        if (name.size() >= MAX_PATH || !MapPath(name.c_str(), &posix)) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return 0;
        }
        // Private to the user, and never through a planted link.
        int fd = ::open(posix.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            std::memcpy(tempFileName, name.c_str(), name.size() + 1);
            return n;
        }
        // EEXIST moves on to the next number; any other error ends the call.
        if (errno != EEXIST) {
            kernel::SetErrorFromErrno(errno);
            return 0;
        }
    }
    // Every try hit an existing name.
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}

}  // namespace plat
