/*
 * Builds full paths from a path and a current directory. A leading separator keeps the current
 * directory's first two bytes, a drive prefix starts fresh, and anything else builds on the
 * current directory. Each component is then appended after a backslash, with "." skipped and ".."
 * dropping the previous component. Shift-JIS pairs are carried whole, so their trail bytes are
 * never taken as separators or upper-cased. MakeUpperFullPath bases paths on the process's
 * upper-cased current directory and MakeFullPath on the active set's GetDir; SplitPathName splits
 * a path at its last separator or colon.
 */
#include "file/file_paths.h"

#include <cstring>

#include "core/strings.h"
#include "file/file_access.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr size_t kMaxComponent = 255;

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

bool IsLead(const char* p) {
    return IsSjisLeadByte(static_cast<unsigned char>(p[0])) && p[1] != '\0';
}

void UpperLetters(char* text) {
    for (char* p = text; *p != '\0';) {
        if (IsLead(p)) {
            p += 2;
            continue;
        }
        if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
        p++;
    }
}

// Drops the last component of out: cut at the last separator, or keep a drive
// colon ("C:" stays "C:").
void CutLastComponent(char* out) {
    char* last = nullptr;
    for (char* p = out; *p != '\0';) {
        if (IsLead(p)) {
            p += 2;
            continue;
        }
        if (IsSeparator(*p) || *p == ':') last = p;
        p++;
    }
    if (!last) return;
    // For example, "C:\A" is cut at the backslash to "C:", and "C:" is cut after its colon and
    // stays "C:", so ".." never removes the drive.
    if (*last == ':')
        last[1] = '\0';
    else
        *last = '\0';
}

int AppendComponent(char* out, const char* component, size_t length) {
    size_t n = strlen(out);
    // There must be room for the backslash, the component and the NUL. For example, 250 bytes plus
    // a 5-byte component gives 256, which is refused.
    if (n + 1 + length >= FILE_PATH_SIZE) return -1;
    out[n] = '\\';
    memcpy(out + n + 1, component, length);
    out[n + 1 + length] = '\0';
    return 0;
}

int HandleComponent(char* out, const char* component, size_t length) {
    if (length == 1 && component[0] == '.') return 0;
    if (length == 2 && component[0] == '.' && component[1] == '.') {
        CutLastComponent(out);
        return 0;
    }
    return AppendComponent(out, component, length);
}

int BuildFullPath(const char* path, char* out, const char* current, bool upper) {
    out[0] = '\0';
    // A null path returns a copy of the current directory.
    if (!path) return StrCopyN(out, FILE_PATH_SIZE, current);
    const char* rest = path;
    if (IsSeparator(path[0])) {
        // The drive is taken from the first two bytes of current, so a current shorter than two
        // bytes fails.
        if (strlen(current) < 2) return -1;
        out[0] = current[0];
        out[1] = current[1];
        out[2] = '\0';
        rest = path + 1;
    } else if (path[0] != '\0' && !IsLead(path) && path[1] == ':') {
        out[0] = path[0];
        if (upper && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
        out[1] = ':';
        out[2] = '\0';
        rest = path + 2;
        if (IsSeparator(*rest)) rest++;
    } else {
        if (StrCopyN(out, FILE_PATH_SIZE, current) < 0) return -1;
        size_t n = strlen(out);
        // A trailing separator is dropped so that appending does not double it.
        if (n > 0 && IsSeparator(out[n - 1])) out[n - 1] = '\0';
    }

    char component[kMaxComponent + 2];
    size_t length = 0;
    for (const char* p = rest;;) {
        if (*p == '\0' || IsSeparator(*p)) {
            bool atEnd = *p == '\0';
            if (length == 0) {
                if (atEnd) break;  // a trailing separator adds nothing
                return -1;         // two separators in a row
            }
            if (HandleComponent(out, component, length) < 0) return -1;
            length = 0;
            if (atEnd) break;
            p++;
            continue;
        }
        int width = IsLead(p) ? 2 : 1;
        // A component longer than 255 bytes fails instead of being cut short.
        if (length + width > kMaxComponent) return -1;
        for (int i = 0; i < width; i++) {
            char c = p[i];
            // Only single-byte letters are upper-cased; both bytes of a Shift-JIS pair are copied
            // unchanged.
            if (upper && width == 1 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            component[length++] = c;
        }
        p += width;
    }
    return 0;
}

}  // namespace

int MakeUpperFullPath(const char* path, char* out) {
    char current[FILE_DIR_BUFFER_SIZE];
    plat::DWORD n = plat::GetCurrentDirectoryA(FILE_DIR_BUFFER_SIZE, current);
    // A result at or above the buffer size means the directory did not fit.
    if (n == 0 || n >= static_cast<plat::DWORD>(FILE_DIR_BUFFER_SIZE)) {
        out[0] = '\0';
        return -1;
    }
    UpperLetters(current);
    return BuildFullPath(path, out, current, true);
}

int MakeFullPath(const char* path, char* out, const char* base) {
    char current[FILE_DIR_BUFFER_SIZE];
    if (!base) {
        current[0] = '\0';
        FileAccessGetDir(current);
        // The directory is force-terminated whatever GetDir wrote.
        current[FILE_DIR_BUFFER_SIZE - 1] = '\0';
        base = current;
    }
    return BuildFullPath(path, out, base, false);
}

int SplitPathName(const char* path, char* fileOut, char* dirOut) {
    const char* last = nullptr;
    for (const char* p = path; *p != '\0';) {
        if (IsLead(p)) {
            p += 2;
            continue;
        }
        if (IsSeparator(*p) || *p == ':') last = p;
        p++;
    }
    int result = 0;
    if (!last) {
        if (fileOut && StrCopyN(fileOut, FILE_PATH_SIZE, path) < 0) result = -1;
        if (dirOut) dirOut[0] = '\0';
        return result;
    }
    if (fileOut && StrCopyN(fileOut, FILE_PATH_SIZE, last + 1) < 0) result = -1;
    if (dirOut) {
        // The directory part stops before the last separator. For example, "C:\X.TXT" gives "C:"
        // and "X.TXT", and "C:X" gives "C" and "X".
        size_t n = static_cast<size_t>(last - path);
        if (n >= FILE_PATH_SIZE) {
            n = FILE_PATH_SIZE - 1;
            result = -1;
        }
        memcpy(dirOut, path, n);
        dirOut[n] = '\0';
    }
    return result;
}
