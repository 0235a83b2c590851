#include "file/archive_aware.h"

#include <cstring>

#include "core/log.h"
#include "core/strings.h"
#include "core/tracked_memory.h"
#include "file/archive_table.h"
#include "file/file_paths.h"
#include "platform/kernel/kernel.h"

namespace {

OpenFileSlot* SlotOf(FileHandle handle) {
    if ((handle & ~static_cast<uintptr_t>(0x0FFFFFFFu)) != ARCHIVE_AWARE_HANDLE_BITS) return nullptr;
    uintptr_t slot = handle & 0x0FFFFFFFu;
    if (slot >= OPEN_FILE_SLOT_COUNT) return nullptr;
    return GetArchiveManager()->files[slot];
}

// The archive that stands in for a directory on the path: the remembered one
// when the path lies under it, else the shortest prefix inside the probe root
// with an archive. Returns its index (name: the rest of the path inside it),
// -1 when there is none, -2 when the remembered one cannot be acquired.
int FindArchiveForPath(const char* full, const char** name) {
    ArchiveManager* m = GetArchiveManager();
    int n = m->lastPrefixLength;
    if (n > 0 && strncmp(full, m->lastArchivePath, static_cast<size_t>(n)) == 0 && full[n] == '\\') {
        int index = AcquireArchive(m->lastArchivePath, m->lastArchiveIndex);
        if (index < 0) return -2;
        *name = full + n + 1;
        return index;
    }
    int rootLength = m->probeRootLength;
    if (rootLength == 0) return -1;
    const char* extension = m->extensionLength > 0 ? m->extension : "KZA";
    for (const char* p = full;;) {
        // Find the end of this component.
        const char* end = p;
        while (*end != '\0' && *end != '\\' && *end != '/') {
            end += (IsSjisLeadByte(static_cast<unsigned char>(*end)) && end[1] != '\0') ? 2 : 1;
        }
        if (*end == '\0' || end == p) return -1;  // the file name itself is never an archive
        size_t prefixLength = static_cast<size_t>(end - full);
        bool insideRoot = prefixLength > static_cast<size_t>(rootLength) &&
                          strncmp(full, m->probeRoot, static_cast<size_t>(rootLength)) == 0 && full[rootLength] == '\\';
        if (insideRoot && prefixLength + 1 + strlen(extension) < FILE_PATH_SIZE) {
            char archivePath[FILE_PATH_SIZE];
            memcpy(archivePath, full, prefixLength);
            archivePath[prefixLength] = '.';
            StrCopyN(archivePath + prefixLength + 1, FILE_PATH_SIZE - prefixLength - 1, extension);
            int index = AcquireArchive(archivePath, -1);
            if (index >= 0) {
                StrCopyN(m->lastArchivePath, sizeof(m->lastArchivePath), archivePath);
                m->lastPrefixLength = static_cast<int32_t>(prefixLength);
                m->lastArchiveIndex = index;
                *name = end + 1;
                return index;
            }
        }
        p = end + 1;
    }
}

}  // namespace

FileHandle ArchiveAwareOpen(const char* path, int32_t useThread, int32_t) {
    ArchiveManager* m = GetArchiveManager();
    if (!path) return 0;
    if (m->openFileCount >= OPEN_FILE_SLOT_COUNT) {
        WriteLog("同時に開けるファイルの数が限界を超えました\n");
        return 0;
    }
    int slotIndex = 0;
    while (slotIndex < OPEN_FILE_SLOT_COUNT && m->files[slotIndex]) slotIndex++;
    if (slotIndex == OPEN_FILE_SLOT_COUNT) {
        WriteLog("同時に開けるファイルの数が限界を超えました\n");
        return 0;
    }
    OpenFileSlot* slot = static_cast<OpenFileSlot*>(TrackedAllocZeroed(sizeof(OpenFileSlot), __FILE__, __LINE__));
    if (!slot) {
        WriteLog("ファイルの情報を格納するメモリの確保に失敗しました\n");
        return 0;
    }
    slot->inArchive = 1;

    // A path that cannot be made absolute (doubled separator, too long) opens
    // nothing rather than something unexpected.
    char full[FILE_PATH_SIZE];
    if (MakeUpperFullPath(path, full) < 0) {
        TrackedFree(slot);
        return 0;
    }
    const char* name = nullptr;
    int index = FindArchiveForPath(full, &name);
    if (index >= 0) {
        ArchiveRecord* record = &m->archives[index]->record;
        if (ArchiveEntryOpen(&slot->entry, record, name) < 0) {
            // The archive stands in for the directory: no loose file is tried.
            ReleaseArchive(index);
            TrackedFree(slot);
            return 0;
        }
        slot->archiveIndex = index;
    } else {
        FileHandle plain = PlainFileOpen(path, useThread, 1);
        if (!plain) {
            TrackedFree(slot);
            return 0;
        }
        slot->inArchive = 0;
        slot->plainFile = reinterpret_cast<PlainFile*>(plain);
    }
    m->files[slotIndex] = slot;
    m->openFileCount++;
    return static_cast<FileHandle>(slotIndex) | ARCHIVE_AWARE_HANDLE_BITS;
}

int32_t ArchiveAwareClose(FileHandle handle) {
    OpenFileSlot* slot = SlotOf(handle);
    if (!slot) return -1;
    if (slot->inArchive) {
        ArchiveEntryClose(&slot->entry);
        ReleaseArchive(slot->archiveIndex);
    } else {
        PlainFileClose(reinterpret_cast<FileHandle>(slot->plainFile));
    }
    ArchiveManager* m = GetArchiveManager();
    m->files[handle & 0x0FFFFFFFu] = nullptr;
    m->openFileCount--;
    TrackedFree(slot);
    return 0;
}

int32_t ArchiveAwareTell(FileHandle handle) {
    OpenFileSlot* slot = SlotOf(handle);
    if (!slot) return -1;
    return slot->inArchive ? ArchiveEntryTell(&slot->entry)
                           : PlainFileTell(reinterpret_cast<FileHandle>(slot->plainFile));
}

int32_t ArchiveAwareSeek(FileHandle handle, int32_t offset, int32_t whence) {
    OpenFileSlot* slot = SlotOf(handle);
    if (!slot) return -1;
    if (slot->inArchive) return ArchiveEntrySeek(&slot->entry, offset, whence);
    return PlainFileSeek(reinterpret_cast<FileHandle>(slot->plainFile), offset, whence);
}

int32_t ArchiveAwareRead(void* buffer, uint32_t size, uint32_t count, FileHandle handle) {
    OpenFileSlot* slot = SlotOf(handle);
    if (!slot) return -1;
    if (!slot->inArchive) return PlainFileRead(buffer, size, count, reinterpret_cast<FileHandle>(slot->plainFile));
    if (!buffer || size == 0 || count == 0) return 0;
    // Whole elements only, as a loose file reads them: a trailing part of an
    // element stays unread, so Tell and the next read agree for both.
    ArchiveEntryStream* s = &slot->entry;
    if (static_cast<uint32_t>(s->position) >= s->entry.size) {
        s->eof = 1;
        return 0;
    }
    uint32_t remaining = s->entry.size - static_cast<uint32_t>(s->position);
    if (static_cast<uint64_t>(size) * count > remaining) {
        count = remaining / size;
        if (count == 0) {
            s->eof = 1;
            return 0;
        }
    }
    // As with a loose file, a read that succeeds leaves eof as it was (set
    // until a seek); a short read sets it.
    int32_t wasEof = s->eof;
    s->eof = 0;
    int32_t got = ArchiveEntryRead(s, buffer, size * count);
    if (wasEof) s->eof = 1;
    return static_cast<int32_t>(static_cast<uint32_t>(got) / size);
}

int32_t ArchiveAwareEof(FileHandle handle) {
    OpenFileSlot* slot = SlotOf(handle);
    if (!slot) return -1;
    return slot->inArchive ? ArchiveEntryEof(&slot->entry)
                           : PlainFileEof(reinterpret_cast<FileHandle>(slot->plainFile));
}

int32_t ArchiveAwareIdle(FileHandle) {
    return 1;
}

int32_t ArchiveAwareSetDir(const char* path) {
    plat::SetCurrentDirectoryA(path);
    return 0;
}

int32_t ArchiveAwareGetDir(char* buffer) {
    buffer[0] = '\0';
    if (plat::GetCurrentDirectoryA(FILE_PATH_SIZE, buffer) >= static_cast<plat::DWORD>(FILE_PATH_SIZE))
        buffer[0] = '\0';
    return 0;
}
