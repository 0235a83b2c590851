#pragma once
// Reading KZA archives: opening one (header and header block, unscrambled and
// checked), looking names up in its directories, and entry streams over its
// stored or compressed files. Every offset and count taken from the archive is
// checked against the header block or the archive file before use.
#include <cstdint>

#include "file/archive_format.h"
#include "file/archive_key.h"
#include "file/archive_names.h"
#include "file/plain_file.h"

struct ArchiveRecord {
    KZAHeader header;
    PlainFile* file;       // opened directly by the loose-file open
    uint8_t* headerBlock;  // unscrambled, tracked allocation
    uint8_t* fileTable;    // pointers into headerBlock
    uint8_t* dirTable;
    uint8_t* nameTable;
    uint32_t fileTableSize;  // bytes from each table's start to the block's end
    uint32_t dirTableSize;
    uint32_t nameTableSize;
    uint32_t entrySize;   // 40 or 44 by version
    uint32_t currentDir;  // offset of the current directory record in dirTable
    uint32_t fileSize;
    uint8_t key[ARCHIVE_KEY_SIZE];
};

struct ArchiveEntryStream {
    ArchiveRecord* archive;
    KZAFileEntry entry;
    uint8_t* decoded;  // the whole file of a compressed entry, null for a stored one
    int32_t eof;
    int32_t position;  // 0 <= position <= entry.size
};

// Opens the archive file at path into a zeroed record. password null or empty:
// the key from the fixed fill. 0, or -1 (record in use, file missing, magic
// under neither key, version above 3, damaged header, short read).
int LoadArchive(ArchiveRecord* record, const char* path, const char* password);
int UnloadArchive(ArchiveRecord* record);
void ClearArchiveRecord(ArchiveRecord* record);
void ResetArchiveRecord(ArchiveRecord* record);

// Reads length bytes of the archive file at fileOffset (-1: the file's current
// position) and unscrambles them. Returns the bytes actually read; only those
// are unscrambled.
int32_t ReadArchiveBytes(void* buffer, int32_t length, PlainFile* file, const uint8_t* key, int64_t fileOffset);

// Directory walks and lookups. name/path: components separated by backslashes.
int EnterArchiveSubDirectory(ArchiveRecord* archive, const ArchiveSearchName* searchName);
int ChangeArchiveDirectory(ArchiveRecord* archive, const char* path, int restore, ArchiveSearchName* lastName);
// The entry of a file (not a directory) by name into entryOut; 0 or -1.
int FindArchiveFileEntry(ArchiveRecord* archive, const char* name, KZAFileEntry* entryOut);

// Entry streams.
int ArchiveEntryOpen(ArchiveEntryStream* stream, ArchiveRecord* archive, const char* name);
int ArchiveEntryClose(ArchiveEntryStream* stream);
// Up to length bytes; a short read of the archive file gives fewer bytes and
// sets eof.
int32_t ArchiveEntryRead(ArchiveEntryStream* stream, void* buffer, uint32_t length);
int32_t ArchiveEntrySeek(ArchiveEntryStream* stream, int32_t offset, int32_t whence);
int32_t ArchiveEntryTell(ArchiveEntryStream* stream);
int32_t ArchiveEntryEof(ArchiveEntryStream* stream);

// Complement every byte; read length bytes of a loose file as one element and
// complement them (0, or -1 when the read fell short).
void InvertBytes(void* buffer, int32_t length);
int ReadInvertedBytes(void* buffer, int32_t length, PlainFile* file);
