/*
 * Keeps one global ArchiveManager whose table holds up to 512 loaded archives, each stored with
 * the upper-cased path it was opened by and a refCount. AcquireArchive reuses an entry with a
 * matching path or loads the archive into a free slot. ReleaseArchive only counts down; entries at
 * refCount 0 stay loaded until PurgeUnusedArchives runs, which happens when the table is full and
 * at StopArchiveManager. StartArchiveManager zeroes the block and must run before the others.
 */
#include "file/archive_table.h"

#include <cstring>

#include "core/strings.h"
#include "core/tracked_memory.h"
#include "file/file_paths.h"

namespace {
ArchiveManager g_Manager;
}

ArchiveManager* GetArchiveManager() {
    return &g_Manager;
}

int StartArchiveManager() {
    memset(&g_Manager, 0, sizeof(g_Manager));
    char root[FILE_PATH_SIZE];
    if (MakeUpperFullPath(nullptr, root) == 0) {
        // The root form "C:\" is kept as "C:" so that prefixes compare alike.
        size_t n = strlen(root);
        // For example, "C:\" becomes "C:", while "C:\GAME" is kept as it is.
        if (n > 0 && (root[n - 1] == '\\' || root[n - 1] == '/')) root[--n] = '\0';
        StrCopyN(g_Manager.probeRoot, sizeof(g_Manager.probeRoot), root);
        g_Manager.probeRootLength = static_cast<int32_t>(strlen(g_Manager.probeRoot));
    }
    return 0;
}

int StopArchiveManager() {
    PurgeUnusedArchives();
    return 0;
}

void PurgeUnusedArchives() {
    for (int i = 0; i < ARCHIVE_TABLE_SIZE; i++) {
        ArchiveTableEntry* e = g_Manager.archives[i];
        if (!e || e->refCount > 0) continue;
        UnloadArchive(&e->record);
        TrackedFree(e);
        g_Manager.archives[i] = nullptr;
        g_Manager.archiveCount--;
    }
}

int AcquireArchive(const char* path, int hint) {
    if (!path || strlen(path) >= FILE_PATH_SIZE) return -1;
    // The hint is used only when its slot holds the same path.
    if (hint >= 0 && hint < ARCHIVE_TABLE_SIZE && g_Manager.archives[hint] &&
        strcmp(g_Manager.archives[hint]->path, path) == 0) {
        g_Manager.archives[hint]->refCount++;
        return hint;
    }
    int freeIndex = -1;
    int seen = 0;
    // The scan stops once archiveCount entries have been seen. freeIndex keeps the last empty slot
    // met before then, and the loop below searches again when there was none.
    for (int i = 0; i < ARCHIVE_TABLE_SIZE && seen < g_Manager.archiveCount; i++) {
        ArchiveTableEntry* e = g_Manager.archives[i];
        if (!e) {
            freeIndex = i;
            continue;
        }
        seen++;
        if (strcmp(e->path, path) == 0) {
            e->refCount++;
            return i;
        }
    }
    // A full table is purged, and the free slot is looked for again because purging empties slots.
    if (g_Manager.archiveCount >= ARCHIVE_TABLE_SIZE) {
        PurgeUnusedArchives();
        if (g_Manager.archiveCount >= ARCHIVE_TABLE_SIZE) return -1;
        freeIndex = -1;
    }
    if (freeIndex < 0) {
        for (int i = 0; i < ARCHIVE_TABLE_SIZE; i++) {
            if (!g_Manager.archives[i]) {
                freeIndex = i;
                break;
            }
        }
        if (freeIndex < 0) return -1;
    }
    ArchiveRecord record;
    ClearArchiveRecord(&record);
    const char* password = g_Manager.passwordSet == 1 ? g_Manager.password : nullptr;
    // A failed load leaves the table untouched.
    if (LoadArchive(&record, path, password) < 0) return -1;
    ArchiveTableEntry* entry =
        static_cast<ArchiveTableEntry*>(TrackedAllocZeroed(sizeof(ArchiveTableEntry), __FILE__, __LINE__));
    if (!entry) {
        UnloadArchive(&record);
        return -1;
    }
    // The record is copied into the heap entry. Its table pointers stay valid because they point
    // into the heap-allocated header block, not into the local record.
    entry->record = record;
    StrCopyN(entry->path, sizeof(entry->path), path);
    entry->refCount = 1;
    g_Manager.archives[freeIndex] = entry;
    g_Manager.archiveCount++;
    return freeIndex;
}

int ReleaseArchive(int index) {
    if (index < 0 || index >= ARCHIVE_TABLE_SIZE) return -1;
    ArchiveTableEntry* e = g_Manager.archives[index];
    if (!e || e->refCount <= 0) return -1;
    e->refCount--;
    return 0;
}
