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
    // Made and opened in one step, so nobody can plant a file or a link
    // under the name between the two.
    char name[FILE_PATH_SIZE];
    plat::HANDLE h = plat::CreateUniqueFileA(dir, "tmp", name, sizeof name);
    if (h == plat::INVALID_HANDLE_VALUE || !h) return nullptr;
    char full[FILE_PATH_SIZE];
    if (MakeFullPath(name, full, nullptr) < 0) {
        plat::CloseHandle(h);
        plat::DeleteFileA(name);
        return nullptr;
    }
    if (nameOut) StrCopyN(nameOut, FILE_PATH_SIZE, full);
    return h;
}
