#pragma once
// Writing KZA archives: the packer's core, also used by the tests and the
// benchmark to make archives at run time.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "file/archive_key.h"

struct KzaPackFile {
    std::string name;  // path inside the archive, components separated by '\\' or '/'
    std::vector<uint8_t> data;
    bool compress = true;  // versions 2 and 3 only; kept stored when that is not smaller
};

struct KzaPackOptions {
    uint16_t version = 3;
    const ArchiveKeyMaterial* keyMaterial = nullptr;  // null: the active material
    const char* password = nullptr;                   // null or empty: the fixed fill
    bool secondKey = false;                           // scramble with the second fixed key
    bool plain = false;                               // leave the bytes unscrambled
    int matchDepth = 32;                              // LZ search effort (hash-chain steps)
};

// Directories are made from the files' paths; emptyDirs adds directories
// without files. Returns 0, or -1 (with the reason in *error) for a duplicate
// name (names compare upper-cased), an empty component or an oversized result.
int BuildKzaArchive(const std::vector<KzaPackFile>& files, const std::vector<std::string>& emptyDirs,
                    const KzaPackOptions& options, std::vector<uint8_t>* out, std::string* error);

// One compressed block (9-byte header and codes) of data.
void EncodeKzaLz(const uint8_t* data, size_t size, int matchDepth, std::vector<uint8_t>* out);

// Packs a directory tree of the Linux file system. compress: per the options'
// version. 0 or -1.
int PackDirectory(const char* inputDir, const char* archivePath, const KzaPackOptions& options, bool compress,
                  std::string* error);
