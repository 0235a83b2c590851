/*
 * Loads a KZA archive's header and header block through ReadArchiveBytes, which unscrambles every
 * read with the record's key. It then resolves backslash-separated names by walking directory
 * records in that block, and opens entry streams over stored or LZ-compressed files. LoadArchive
 * must succeed before any lookup or open. Lookups share one piece of state, archive->currentDir:
 * EnterArchiveSubDirectory, ChangeArchiveDirectory and WalkArchivePath move it, and
 * FindArchiveFileEntry puts it back. A compressed entry is decoded whole at open into a tracked
 * buffer, while a stored entry is read from the archive's shared file on each read.
 */
#include "file/archive_reader.h"

#include <cstring>

#include "core/log.h"
#include "core/strings.h"
#include "core/tracked_memory.h"
#include "file/archive_lz.h"

namespace {

// A code byte makes at most 2049 bytes of output (a 4-byte match of 8195).
constexpr uint64_t kMaxLzExpansion = 2049;

// Frees the block when one is given, closes the file, zeroes the record (header and key included)
// and returns -1, so each failure path of LoadArchive can return its result directly.
int FailLoad(ArchiveRecord* record, PlainFile* file, uint8_t* block) {
    if (block) TrackedFree(block);
    if (file) PlainFileClose(reinterpret_cast<FileHandle>(file));
    ClearArchiveRecord(record);
    return -1;
}

// The header is always read from file offset 0. shortRead is set only when fewer than
// KZA_HEADER_SIZE bytes arrive. A wrong magic returns false with shortRead untouched, which lets
// the caller tell a wrong key from a truncated file.
bool ReadHeader(PlainFile* file, const uint8_t* key, KZAHeader* header, int* shortRead) {
    uint8_t raw[KZA_HEADER_SIZE];
    if (ReadArchiveBytes(raw, KZA_HEADER_SIZE, file, key, 0) != static_cast<int32_t>(KZA_HEADER_SIZE)) {
        *shortRead = 1;
        return false;
    }
    ParseKZAHeader(raw, header);
    return header->magic[0] == 'K' && header->magic[1] == 'Z';
}

bool GetDirectory(const ArchiveRecord* archive, uint32_t offset, KZADirectory* dir) {
    // The sum is taken in 64 bits so that an offset near 0xFFFFFFFF cannot wrap around and pass
    // the check.
    if (static_cast<uint64_t>(offset) + KZA_DIRECTORY_SIZE > archive->dirTableSize) return false;
    ParseKZADirectory(archive->dirTable + offset, dir);
    return true;
}

void LogDamagedTables() {
    WriteLog("アーカイブのファイル情報が壊れています\n");
}

// The index-th entry of a directory; false when it lies outside the file table.
bool GetDirectoryEntry(const ArchiveRecord* archive, const KZADirectory* dir, uint32_t index, KZAFileEntry* entry) {
    // For example, firstEntryOffset 100, index 3 and entrySize 44 give offset 232, which is
    // accepted only when 276 <= fileTableSize. The 64-bit product keeps a huge index from
    // wrapping.
    uint64_t offset = static_cast<uint64_t>(dir->firstEntryOffset) + static_cast<uint64_t>(index) * archive->entrySize;
    if (offset + archive->entrySize > archive->fileTableSize) return false;
    ParseKZAFileEntry(archive->fileTable + offset, archive->entrySize, entry);
    return true;
}

// First entry of the current directory with the given directory bit and name.
int FindInCurrentDirectory(const ArchiveRecord* archive, const ArchiveSearchName* name, bool directory,
                           KZAFileEntry* out) {
    KZADirectory dir;
    if (!GetDirectory(archive, archive->currentDir, &dir)) {
        LogDamagedTables();
        return -1;
    }
    for (uint32_t i = 0; i < dir.entryCount; i++) {
        KZAFileEntry entry;
        if (!GetDirectoryEntry(archive, &dir, i, &entry)) {
            LogDamagedTables();
            return -1;
        }
        // Entries whose directory bit differs from the wanted kind are skipped, so a file and a
        // directory of the same name are told apart.
        if (((entry.attributes & KZA_ATTRIBUTE_DIRECTORY) != 0) != directory) continue;
        if (!ArchiveNameRecordMatches(archive->nameTable, archive->nameTableSize, entry.nameOffset, name)) continue;
        *out = entry;
        return 0;
    }
    return -1;
}

// Finds the next backslash of a name that is not a trail byte; the end if none.
const char* NextSeparator(const char* p) {
    while (*p != '\0' && *p != '\\') {
        // A lead byte with a non-NUL trail is stepped over as a pair, so a trail byte equal to a
        // backslash is never taken as a separator. A lead byte right before the NUL counts as a
        // single byte.
        if (IsSjisLeadByte(static_cast<uint8_t>(*p)) && p[1] != '\0')
            p += 2;
        else
            p++;
    }
    return p;
}

bool IsSingleComponent(const char* path) {
    return *NextSeparator(path) == '\0';
}

// The component walk of ChangeArchiveDirectory. *stoppedAtLast tells whether a
// failure happened at the path's last component.
int WalkArchivePath(ArchiveRecord* archive, const char* path, int restore, ArchiveSearchName* lastName,
                    bool* stoppedAtLast) {
    // Kept so that a failed walk with restore 1 can return to the directory it started from.
    uint32_t start = archive->currentDir;
    ArchiveSearchName name;
    name.words = 0;
    name.sum = 0;
    const char* p = path;
    int result = 0;
    *stoppedAtLast = false;
    for (;;) {
        if (*p == '\\') {
            // The name is set to the empty search form, so lastName reports the root after a
            // leading backslash.
            archive->currentDir = 0;  // a leading backslash: the root
            MakeArchiveSearchName(&name, "", nullptr);
        } else {
            int32_t length = 0;
            // length is the component's byte count, so end points at the backslash or NUL that
            // ends it.
            bool ok = MakeArchiveSearchName(&name, p, &length) == 0;
            const char* end = p + length;
            if (ok) ok = EnterArchiveSubDirectory(archive, &name) == 0;
            if (!ok) {
                *stoppedAtLast = *end == '\0' || (end[0] == '\\' && end[1] == '\0');
                // With any other restore value, currentDir stays at the deepest directory reached.
                // FindArchiveFileEntry relies on this to search the parent of the last component.
                if (restore == 1) archive->currentDir = start;
                result = -1;
                break;
            }
            p = end;
        }
        // Move past a backslash only when more follows it.
        if (*p == '\\' && p[1] != '\0') {
            p++;
            continue;
        }
        break;
    }
    // lastName gets the last component built, whether that component was entered or failed.
    if (lastName) *lastName = name;
    return result;
}

}  // namespace

void ClearArchiveRecord(ArchiveRecord* record) {
    memset(record, 0, sizeof(*record));
}

int UnloadArchive(ArchiveRecord* record) {
    // Closing the file and freeing the block before clearing lets the record be loaded again,
    // since LoadArchive refuses a record whose file or headerBlock is set.
    if (record->file) PlainFileClose(reinterpret_cast<FileHandle>(record->file));
    if (record->headerBlock) TrackedFree(record->headerBlock);
    ClearArchiveRecord(record);
    return 0;
}

void ResetArchiveRecord(ArchiveRecord* record) {
    UnloadArchive(record);
}

int32_t ReadArchiveBytes(void* buffer, int32_t length, PlainFile* file, const uint8_t* key, int64_t fileOffset) {
    if (!file || !buffer || length <= 0) return 0;
    FileHandle h = reinterpret_cast<FileHandle>(file);
    if (fileOffset >= 0) {
        // An offset that does not fit PlainFileSeek's int32 gives 0 bytes instead of seeking
        // somewhere else. Seeks count from the file start.
        if (fileOffset > 0x7FFFFFFF || PlainFileSeek(h, static_cast<int32_t>(fileOffset), 0) < 0) return 0;
    }
    // The file position of the first byte read is handed to ApplyArchiveKey, together with only
    // the count actually read.
    int32_t start = PlainFileTell(h);
    int32_t got = PlainFileRead(buffer, 1, static_cast<uint32_t>(length), h);
    if (got < 0) got = 0;
    ApplyArchiveKey(buffer, static_cast<size_t>(got), static_cast<uint64_t>(start), key);
    return got;
}

int LoadArchive(ArchiveRecord* record, const char* path, const char* password) {
    // The record must be cleared or unloaded first.
    if (record->file || record->headerBlock) return -1;
    FileHandle h = PlainFileOpen(path, 0, 1);
    if (!h) return -1;
    PlainFile* file = reinterpret_cast<PlainFile*>(h);
    record->fileSize = static_cast<uint32_t>(file->size);

    int shortRead = 0;
    // The password key is tried first. A readable header whose magic is wrong is retried once with
    // the second key; a short read is not retried, because the file is too small for either key.
    MakeArchiveKey(password, record->key);
    if (!ReadHeader(file, record->key, &record->header, &shortRead)) {
        if (!shortRead) {
            MakeSecondArchiveKey(record->key);
            ReadHeader(file, record->key, &record->header, &shortRead);
        }
        if (shortRead || record->header.magic[0] != 'K' || record->header.magic[1] != 'Z') {
            WriteLogFormat("アーカイブ %s は読めない形式です", path);
            return FailLoad(record, file, nullptr);
        }
    }
    const KZAHeader& hd = record->header;
    if (hd.version > KZA_MAX_VERSION) {
        WriteLogFormat("アーカイブ %s のバージョン %u には対応していません", path, static_cast<unsigned>(hd.version));
        return FailLoad(record, file, nullptr);
    }
    // These checks make the three table sizes computed below non-negative. They also ensure the
    // directory table holds at least one directory record, and that the block and data offset lie
    // inside the file. The end of the block is summed in 64 bits.
    uint64_t blockEnd = static_cast<uint64_t>(hd.headerBlockOffset) + hd.headerBlockSize;
    if (hd.headerBlockSize < KZA_DIRECTORY_SIZE || blockEnd > record->fileSize || hd.dataOffset > record->fileSize ||
        hd.fileTableOffset > hd.headerBlockSize ||
        static_cast<uint64_t>(hd.dirTableOffset) + KZA_DIRECTORY_SIZE > hd.headerBlockSize) {
        WriteLogFormat("アーカイブ %s のヘッダ情報が壊れています", path);
        return FailLoad(record, file, nullptr);
    }
    uint8_t* block = static_cast<uint8_t*>(TrackedAlloc(static_cast<int32_t>(hd.headerBlockSize), __FILE__, __LINE__));
    if (!block) return FailLoad(record, file, nullptr);
    if (ReadArchiveBytes(block, static_cast<int32_t>(hd.headerBlockSize), file, record->key, hd.headerBlockOffset) !=
        static_cast<int32_t>(hd.headerBlockSize)) {
        WriteLogFormat("アーカイブ %s のヘッダ情報を読み込めません", path);
        return FailLoad(record, file, block);
    }
    // The file and the block pass to the record only after every check. Before this, failures go
    // through FailLoad, which closes and frees them.
    record->file = file;
    record->headerBlock = block;
    // Name offsets count from the start of the block, so the name table spans all of it.
    record->nameTable = block;
    record->nameTableSize = hd.headerBlockSize;
    record->fileTable = block + hd.fileTableOffset;
    record->fileTableSize = hd.headerBlockSize - hd.fileTableOffset;
    record->dirTable = block + hd.dirTableOffset;
    record->dirTableSize = hd.headerBlockSize - hd.dirTableOffset;
    record->entrySize = KZAFileEntrySize(hd.version);
    // Offset 0 of the directory table is the root directory.
    record->currentDir = 0;
    return 0;
}

int EnterArchiveSubDirectory(ArchiveRecord* archive, const ArchiveSearchName* searchName) {
    KZAFileEntry entry;
    // Only directory entries match. A directory entry's dataOffset is its record's offset in
    // dirTable, and it is checked before currentDir changes, so a damaged entry leaves the current
    // directory as it was.
    if (FindInCurrentDirectory(archive, searchName, true, &entry) < 0) return -1;
    KZADirectory dir;
    if (!GetDirectory(archive, entry.dataOffset, &dir)) {
        LogDamagedTables();
        return -1;
    }
    archive->currentDir = entry.dataOffset;
    return 0;
}

int ChangeArchiveDirectory(ArchiveRecord* archive, const char* path, int restore, ArchiveSearchName* lastName) {
    // These three are handled without a lookup. lastName gets the empty form for "\" and the text
    // itself otherwise.
    if (strcmp(path, ".") == 0 || strcmp(path, "\\") == 0 || strcmp(path, "..") == 0) {
        if (lastName) MakeArchiveSearchName(lastName, path[0] == '\\' ? "" : path, nullptr);
        if (path[0] == '\\') {
            archive->currentDir = 0;
        } else if (path[1] == '.') {
            KZADirectory dir;
            if (!GetDirectory(archive, archive->currentDir, &dir)) return -1;
            // ".." at the root fails without a log line, and currentDir stays put.
            if (dir.parent == KZA_NO_PARENT) return -1;
            KZADirectory parent;
            if (!GetDirectory(archive, dir.parent, &parent)) {
                LogDamagedTables();
                return -1;
            }
            archive->currentDir = dir.parent;
        }
        return 0;
    }
    // No restore is needed here, because EnterArchiveSubDirectory changes currentDir only on
    // success.
    if (IsSingleComponent(path)) {
        ArchiveSearchName name;
        int r = MakeArchiveSearchName(&name, path, nullptr);
        if (r == 0) r = EnterArchiveSubDirectory(archive, &name);
        if (lastName) *lastName = name;
        return r;
    }
    bool stoppedAtLast;
    return WalkArchivePath(archive, path, restore, lastName, &stoppedAtLast);
}

int FindArchiveFileEntry(ArchiveRecord* archive, const char* name, KZAFileEntry* entryOut) {
    // Restored at the end, so a lookup never changes the current directory, whether it succeeds or
    // fails.
    uint32_t saved = archive->currentDir;
    ArchiveSearchName searchName;
    int result = -1;
    if (IsSingleComponent(name)) {
        if (MakeArchiveSearchName(&searchName, name, nullptr) == 0)
            result = FindInCurrentDirectory(archive, &searchName, false, entryOut);
    } else {
        bool stoppedAtLast = false;
        // A walk that succeeds names a directory. One that stops before the last
        // component names nothing: the file is never looked for elsewhere.
        if (WalkArchivePath(archive, name, 0, &searchName, &stoppedAtLast) < 0 && stoppedAtLast &&
            searchName.words != 0)
            result = FindInCurrentDirectory(archive, &searchName, false, entryOut);
    }
    archive->currentDir = saved;
    return result;
}

int ArchiveEntryOpen(ArchiveEntryStream* stream, ArchiveRecord* archive, const char* name) {
    KZAFileEntry entry;
    // The archive must be loaded (headerBlock set).
    if (!archive || !archive->headerBlock || FindArchiveFileEntry(archive, name, &entry) < 0) return -1;
    memset(stream, 0, sizeof(*stream));
    uint64_t start = static_cast<uint64_t>(archive->header.dataOffset) + entry.dataOffset;
    // Entries of versions below 2 are always stored; later ones are stored when compressedSize is
    // KZA_STORED.
    bool stored = archive->header.version < 2 || entry.compressedSize == KZA_STORED;
    // A size above 0x7FFFFFFF is refused because positions and reads use int32. A stored entry
    // must also lie wholly inside the archive file.
    if (entry.size > 0x7FFFFFFFu || (stored && start + entry.size > archive->fileSize)) {
        WriteLogFormat("アーカイブ内のファイル %s の位置か大きさが壊れています", name);
        return -1;
    }
    if (stored) {
        stream->archive = archive;
        stream->entry = entry;
        return 0;
    }
    // The entry's size may not exceed 2049 bytes for each code byte after the LZ header. For
    // example, 10 code bytes allow at most 20490 decoded bytes.
    if (entry.compressedSize < KZA_LZ_HEADER_SIZE || start + entry.compressedSize > archive->fileSize ||
        static_cast<uint64_t>(entry.size) > (entry.compressedSize - KZA_LZ_HEADER_SIZE) * kMaxLzExpansion) {
        WriteLogFormat("アーカイブ内のファイル %s の圧縮情報が壊れています", name);
        return -1;
    }
    // The block comes first: its length is bounded by the archive file, and
    // its header must agree with the entry before the decoded size, which the
    // entry alone could overstate, is allocated.
    uint8_t* block =
        static_cast<uint8_t*>(TrackedAlloc(static_cast<int32_t>(entry.compressedSize), __FILE__, __LINE__));
    if (!block) return -1;
    if (ReadArchiveBytes(block, static_cast<int32_t>(entry.compressedSize), archive->file, archive->key,
                         static_cast<int64_t>(start)) != static_cast<int32_t>(entry.compressedSize)) {
        WriteLogFormat("アーカイブ内のファイル %s を読み込めません", name);
        TrackedFree(block);
        return -1;
    }
    KZALzHeader lz;
    ReadKZALzHeader(block, entry.compressedSize, &lz);
    uint8_t* decoded = nullptr;
    // The LZ header must agree with the entry's size and keep encodedSize within [header size,
    // compressedSize]. The expansion bound is checked again against encodedSize, since a smaller
    // encodedSize lowers it.
    bool ok = lz.decodedSize == entry.size && lz.encodedSize >= KZA_LZ_HEADER_SIZE &&
              lz.encodedSize <= entry.compressedSize &&
              static_cast<uint64_t>(entry.size) <= (lz.encodedSize - KZA_LZ_HEADER_SIZE) * kMaxLzExpansion;
    if (ok) {
        decoded = static_cast<uint8_t*>(TrackedAlloc(static_cast<int32_t>(entry.size), __FILE__, __LINE__));
        if (!decoded) {
            TrackedFree(block);
            return -1;
        }
        // A decode that yields any count other than entry.size is treated as damage.
        ok = DecodeArchiveLz(block, entry.compressedSize, decoded, entry.size) == static_cast<int32_t>(entry.size);
    }
    // The compressed block is freed on every path once decoding is over; only the decoded buffer
    // stays with the stream.
    TrackedFree(block);
    if (!ok) {
        WriteLogFormat("アーカイブ内のファイル %s の圧縮データが壊れています", name);
        if (decoded) TrackedFree(decoded);
        return -1;
    }
    stream->archive = archive;
    stream->entry = entry;
    stream->decoded = decoded;
    return 0;
}

int ArchiveEntryClose(ArchiveEntryStream* stream) {
    if (stream->decoded) TrackedFree(stream->decoded);
    // Zeroing leaves archive null, so later reads on the closed stream return 0.
    memset(stream, 0, sizeof(*stream));
    return 0;
}

int32_t ArchiveEntryRead(ArchiveEntryStream* stream, void* buffer, uint32_t length) {
    if (!stream->archive || !buffer || length == 0) return 0;
    if (stream->eof) return 0;
    uint32_t size = stream->entry.size;
    // Reaching the end sets eof and returns 0. A read that ends exactly at the end does not set
    // eof; the next read does.
    if (static_cast<uint32_t>(stream->position) >= size) {
        stream->eof = 1;
        return 0;
    }
    // For example, size 100, position 90 and length 50 give n = 10.
    uint32_t n = size - static_cast<uint32_t>(stream->position);
    if (length < n) n = length;
    int32_t got;
    if (stream->decoded) {
        memcpy(buffer, stream->decoded + stream->position, n);
        got = static_cast<int32_t>(n);
    } else {
        // Every stream of the archive shares its file: position it for each read.
        ArchiveRecord* a = stream->archive;
        int64_t offset = static_cast<int64_t>(a->header.dataOffset) + stream->entry.dataOffset + stream->position;
        // Another stream may have moved the shared file, so the seek is skipped only when the file
        // already sits at the offset; -1 then reads from the current position.
        if (PlainFileTell(reinterpret_cast<FileHandle>(a->file)) == offset) offset = -1;
        got = ReadArchiveBytes(buffer, static_cast<int32_t>(n), a->file, a->key, offset);
    }
    // eof is set when fewer than n bytes arrive.
    stream->eof = static_cast<uint32_t>(got) < n ? 1 : 0;
    stream->position += got;
    return got;
}

int32_t ArchiveEntrySeek(ArchiveEntryStream* stream, int32_t offset, int32_t whence) {
    // whence 1 counts from the current position, 2 from the end, and any other value from the
    // start.
    int64_t target = offset;
    if (whence == 1)
        target += stream->position;
    else if (whence == 2)
        target += stream->entry.size;
    // The target is clamped to [0, size] and the seek never fails. For example, size 100 and
    // seek(-10, 2) give 90; seek(50, 1) from there gives 100.
    if (target > static_cast<int64_t>(stream->entry.size)) target = stream->entry.size;
    if (target < 0) target = 0;
    stream->position = static_cast<int32_t>(target);
    stream->eof = 0;
    return 0;
}

int32_t ArchiveEntryTell(ArchiveEntryStream* stream) {
    return stream->position;
}
int32_t ArchiveEntryEof(ArchiveEntryStream* stream) {
    return stream->eof ? -1 : 0;
}

void InvertBytes(void* buffer, int32_t length) {
    uint8_t* p = static_cast<uint8_t*>(buffer);
    for (int32_t i = 0; i < length; i++) p[i] = static_cast<uint8_t>(~p[i]);
}

int ReadInvertedBytes(void* buffer, int32_t length, PlainFile* file) {
    if (!file || length <= 0) return -1;
    // The whole length is read as one element, so a partial read counts as a failure and nothing
    // is inverted.
    if (PlainFileRead(buffer, static_cast<uint32_t>(length), 1, reinterpret_cast<FileHandle>(file)) != 1) return -1;
    InvertBytes(buffer, length);
    return 0;
}
