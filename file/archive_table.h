#pragma once
// The table of open archives (reference-counted, purged only when full or at
// shut-down) and the ArchiveManager block it shares with the archive-aware
// file slots.
#include <cstdint>

#include "file/archive_reader.h"
#include "file/file_access.h"

constexpr int ARCHIVE_TABLE_SIZE = 512;
constexpr int OPEN_FILE_SLOT_COUNT = 512;

struct ArchiveTableEntry {
    int32_t refCount;
    ArchiveRecord record;
    char path[FILE_PATH_SIZE];  // upper-cased full path the archive was opened by
};

struct OpenFileSlot;

struct ArchiveManager {
    ArchiveTableEntry* archives[ARCHIVE_TABLE_SIZE];
    char extension[64];  // empty: "KZA"
    int32_t extensionLength;
    int32_t passwordSet;
    char password[16];
    int32_t archiveCount;
    // Archive-aware file slots.
    OpenFileSlot* files[OPEN_FILE_SLOT_COUNT];
    int32_t openFileCount;
    int32_t lastArchiveIndex;
    char lastArchivePath[FILE_PATH_SIZE];
    int32_t lastPrefixLength;  // 0 while nothing is remembered
    // Archives are looked for only inside this upper-cased directory (the one
    // current at StartArchiveManager): a stray archive beside a parent directory
    // cannot replace the game's files. Empty: no archive is looked for.
    char probeRoot[FILE_PATH_SIZE];
    int32_t probeRootLength;
};

ArchiveManager* GetArchiveManager();

// Zeroes the manager and takes the current directory as the probe root.
int StartArchiveManager();
// Closes the archives that no open file uses.
int StopArchiveManager();
// Index of the archive at path (an upper-cased full path), opening it if need
// be, with its refCount counted up; -1 when it cannot be opened or the table
// is full of archives in use. hint: an index to try first, or -1.
int AcquireArchive(const char* path, int hint);
// 0, or -1 for an index that names no archive or one whose refCount is 0.
int ReleaseArchive(int index);
void PurgeUnusedArchives();
