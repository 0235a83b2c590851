// The file layer's entries in the core's table.
#include "file/file_registration.h"

#include "core/system/subsystems.h"
#include "file/archive_table.h"
#include "file/file_access.h"
#include "file/stream_source.h"

namespace {

// The core knows no FileAccessSet; it passes the set it was given, or null
// for the default one.
int SelectFileAccessSetForCore(const void* set) {
    return SelectFileAccessSet(static_cast<const FileAccessSet*>(set));
}
int GetDirForCore(char* buffer) {
    return FileAccessGetDir(buffer);
}
int SetDirForCore(const char* path) {
    return FileAccessSetDir(path);
}

}  // namespace

int RegisterFileSubsystem() {
    SubsystemEntries& e = Subsystems;
    e.StartArchiveManager = StartArchiveManager;
    e.StopArchiveManager = StopArchiveManager;
    e.SelectFileAccessSet = SelectFileAccessSetForCore;
    e.FileAccessGetDir = GetDirForCore;
    e.FileAccessSetDir = SetDirForCore;
    e.FillStreamFunctionSets = FillStreamFunctionSets;
    return 0;
}
