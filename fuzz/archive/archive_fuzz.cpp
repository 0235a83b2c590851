// Opens an archive made of the input bytes, lists every file reachable from
// its directory table and reads each one through an entry stream with seeks.
// The first input byte picks the scrambling: raw (0), or the input taken as
// plain bytes and scrambled with the main or second key, so that the fuzzer
// reaches the tables behind the header.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "file/archive_format.h"
#include "file/archive_reader.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/path_mapping.h"

namespace {

std::string g_WindowsPath;

void Prepare() {
    if (!g_WindowsPath.empty()) return;
    char posix[64];
    snprintf(posix, sizeof(posix), "/tmp/kz_fuzz_archive_%d.kza", static_cast<int>(getpid()));
    char windows[512];
    if (plat::PosixToWindowsPath(posix, windows, sizeof(windows)) == 0) g_WindowsPath = windows;
}

void WriteInput(const std::vector<uint8_t>& bytes) {
    char posix[512];
    if (plat::MapWindowsPath(g_WindowsPath.c_str(), posix, sizeof(posix)) != 0) return;
    FILE* f = fopen(posix, "wb");
    if (!f) return;
    if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

void ReadEntry(ArchiveRecord* record, const std::string& name) {
    ArchiveEntryStream s;
    if (ArchiveEntryOpen(&s, record, name.c_str()) < 0) return;
    uint8_t buf[4096];
    int guard = 0;
    while (ArchiveEntryRead(&s, buf, sizeof(buf)) > 0 && ++guard < 64) {}
    ArchiveEntrySeek(&s, -7, 2);
    ArchiveEntryRead(&s, buf, 16);
    ArchiveEntrySeek(&s, 3, 0);
    ArchiveEntryRead(&s, buf, 5);
    ArchiveEntryTell(&s);
    ArchiveEntryEof(&s);
    ArchiveEntryClose(&s);
}

// The stored name of an entry, or false when its record is out of the table.
bool EntryName(const ArchiveRecord* r, uint32_t nameOffset, std::string* out) {
    if (static_cast<uint64_t>(nameOffset) + 4 > r->nameTableSize) return false;
    uint32_t words = LoadLE16(r->nameTable + nameOffset);
    if (static_cast<uint64_t>(nameOffset) + 4 + words * 4ull > r->nameTableSize) return false;
    const char* p = reinterpret_cast<const char*>(r->nameTable + nameOffset + 4);
    out->assign(p, strnlen(p, words * 4u));
    return true;
}

void Walk(ArchiveRecord* r, uint32_t dirOffset, const std::string& prefix, int depth, int* budget) {
    if (depth > 6 || static_cast<uint64_t>(dirOffset) + KZA_DIRECTORY_SIZE > r->dirTableSize) return;
    KZADirectory dir;
    ParseKZADirectory(r->dirTable + dirOffset, &dir);
    for (uint32_t i = 0; i < dir.entryCount && (*budget)-- > 0; i++) {
        uint64_t at = dir.firstEntryOffset + static_cast<uint64_t>(i) * r->entrySize;
        if (at + r->entrySize > r->fileTableSize) return;
        KZAFileEntry e;
        ParseKZAFileEntry(r->fileTable + at, r->entrySize, &e);
        std::string name;
        if (!EntryName(r, e.nameOffset, &name)) continue;
        std::string path = prefix.empty() ? name : prefix + "\\" + name;
        if (e.attributes & KZA_ATTRIBUTE_DIRECTORY) {
            ChangeArchiveDirectory(r, path.c_str(), 1, nullptr);
            ChangeArchiveDirectory(r, "..", 0, nullptr);
            r->currentDir = 0;
            Walk(r, e.dataOffset, path, depth + 1, budget);
        } else {
            ReadEntry(r, path);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    Prepare();
    if (g_WindowsPath.empty()) return 0;
    std::vector<uint8_t> bytes(data + 1, data + size);
    uint8_t mode = data[0] % 3;
    if (mode != 0) {
        uint8_t key[ARCHIVE_KEY_SIZE];
        if (mode == 1)
            MakeArchiveKey(nullptr, key);
        else
            MakeSecondArchiveKey(key);
        ApplyArchiveKey(bytes.data(), bytes.size(), 0, key);
    }
    WriteInput(bytes);
    ArchiveRecord record;
    ClearArchiveRecord(&record);
    if (LoadArchive(&record, g_WindowsPath.c_str(), nullptr) == 0) {
        int budget = 256;
        Walk(&record, 0, "", 0, &budget);
        ReadEntry(&record, "A.PNG");
        ReadEntry(&record, "SUB\\A.PNG");
        ChangeArchiveDirectory(&record, "\\SUB\\DEEP\\", 0, nullptr);
        UnloadArchive(&record);
    }
    return 0;
}
