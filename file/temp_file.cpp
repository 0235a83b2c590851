#include "file/temp_file.h"

#include <cstring>

#include "core/strings.h"
#include "file/file_access.h"
#include "file/file_paths.h"
#include "platform/kernel/kernel.h"

plat::HANDLE CreateTempFile(char* nameOut) {
    char dir[FILE_PATH_SIZE];
    plat::DWORD n = plat::GetTempPathA(FILE_PATH_SIZE, dir);
    if (n == 0 || n >= static_cast<plat::DWORD>(FILE_PATH_SIZE)) return nullptr;
    if (dir[n - 1] != '\\' && dir[n - 1] != '/' && StrAppendN(dir, sizeof(dir), "\\") < 0) return nullptr;
    char name[plat::MAX_PATH];
    if (plat::GetTempFileNameA(dir, "tmp", 0, name) == 0) return nullptr;
    char full[FILE_PATH_SIZE];
    if (MakeFullPath(name, full, nullptr) < 0) {
        plat::DeleteFileA(name);
        return nullptr;
    }
    // The file was just made private and unique; open that very file rather
    // than deleting and re-creating it, which would leave a window for another
    // to plant one of the same name.
    plat::HANDLE h = plat::CreateFileA(full, plat::GENERIC_WRITE, 0, nullptr, plat::TRUNCATE_EXISTING,
                                       plat::FILE_ATTRIBUTE_NORMAL | plat::FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == plat::INVALID_HANDLE_VALUE || !h) {
        plat::DeleteFileA(full);
        return nullptr;
    }
    if (nameOut) StrCopyN(nameOut, FILE_PATH_SIZE, full);
    return h;
}
