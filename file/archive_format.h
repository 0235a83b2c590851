#pragma once
// The KZA file layout (unscrambled bytes, little-endian). Shared by the reader
// and the packer.
#include <cstdint>

constexpr uint32_t KZA_HEADER_SIZE = 24;
constexpr uint32_t KZA_MAX_VERSION = 3;
constexpr uint32_t KZA_FILE_ENTRY_SIZE_V0 = 40;  // versions 0 and 1
constexpr uint32_t KZA_FILE_ENTRY_SIZE_V2 = 44;  // versions 2 and 3 (with compressedSize)
constexpr uint32_t KZA_DIRECTORY_SIZE = 16;
constexpr uint32_t KZA_ATTRIBUTE_DIRECTORY = 0x10;
constexpr uint32_t KZA_STORED = 0xFFFFFFFFu;     // compressedSize of an entry kept as it is
constexpr uint32_t KZA_NO_PARENT = 0xFFFFFFFFu;  // parent of the root directory
constexpr uint32_t KZA_LZ_HEADER_SIZE = 9;

struct KZAHeader {
    char magic[2];  // "KZ"
    uint16_t version;
    uint32_t headerBlockSize;
    uint32_t dataOffset;
    uint32_t headerBlockOffset;
    uint32_t fileTableOffset;  // inside the header block
    uint32_t dirTableOffset;   // inside the header block
};

// Field offsets of a file entry.
constexpr uint32_t KZA_ENTRY_NAME_OFFSET = 0;
constexpr uint32_t KZA_ENTRY_ATTRIBUTES = 4;
constexpr uint32_t KZA_ENTRY_DATA_OFFSET = 32;
constexpr uint32_t KZA_ENTRY_SIZE = 36;
constexpr uint32_t KZA_ENTRY_COMPRESSED_SIZE = 40;

struct KZAFileEntry {
    uint32_t nameOffset;
    uint32_t attributes;
    uint32_t dataOffset;  // file: from the header's dataOffset; directory: its record's offset
    uint32_t size;
    uint32_t compressedSize;  // KZA_STORED in versions 0 and 1
};

struct KZADirectory {
    uint32_t reserved;
    uint32_t parent;
    uint32_t entryCount;
    uint32_t firstEntryOffset;
};

struct KZALzHeader {
    uint32_t decodedSize;
    uint32_t encodedSize;  // the whole block, these 9 bytes included
    uint8_t escape;
};

inline uint16_t LoadLE16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t LoadLE32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
inline void StoreLE16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void StoreLE32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

inline uint32_t KZAFileEntrySize(uint32_t version) {
    return version >= 2 ? KZA_FILE_ENTRY_SIZE_V2 : KZA_FILE_ENTRY_SIZE_V0;
}

inline void ParseKZAHeader(const uint8_t* p, KZAHeader* h) {
    h->magic[0] = static_cast<char>(p[0]);
    h->magic[1] = static_cast<char>(p[1]);
    h->version = LoadLE16(p + 2);
    h->headerBlockSize = LoadLE32(p + 4);
    h->dataOffset = LoadLE32(p + 8);
    h->headerBlockOffset = LoadLE32(p + 12);
    h->fileTableOffset = LoadLE32(p + 16);
    h->dirTableOffset = LoadLE32(p + 20);
}

inline void StoreKZAHeader(uint8_t* p, const KZAHeader* h) {
    p[0] = static_cast<uint8_t>(h->magic[0]);
    p[1] = static_cast<uint8_t>(h->magic[1]);
    StoreLE16(p + 2, h->version);
    StoreLE32(p + 4, h->headerBlockSize);
    StoreLE32(p + 8, h->dataOffset);
    StoreLE32(p + 12, h->headerBlockOffset);
    StoreLE32(p + 16, h->fileTableOffset);
    StoreLE32(p + 20, h->dirTableOffset);
}

// Reads a file entry from entrySize bytes (40 or 44).
inline void ParseKZAFileEntry(const uint8_t* p, uint32_t entrySize, KZAFileEntry* e) {
    e->nameOffset = LoadLE32(p + KZA_ENTRY_NAME_OFFSET);
    e->attributes = LoadLE32(p + KZA_ENTRY_ATTRIBUTES);
    e->dataOffset = LoadLE32(p + KZA_ENTRY_DATA_OFFSET);
    e->size = LoadLE32(p + KZA_ENTRY_SIZE);
    e->compressedSize = entrySize >= KZA_FILE_ENTRY_SIZE_V2 ? LoadLE32(p + KZA_ENTRY_COMPRESSED_SIZE) : KZA_STORED;
}

inline void ParseKZADirectory(const uint8_t* p, KZADirectory* d) {
    d->reserved = LoadLE32(p);
    d->parent = LoadLE32(p + 4);
    d->entryCount = LoadLE32(p + 8);
    d->firstEntryOffset = LoadLE32(p + 12);
}
