/*
 * Packs files into a KZA archive image and can write it to disk. BuildKzaArchive sorts all paths
 * into a tree of DirNode records keyed by upper-cased names and numbers the directories
 * breadth-first. It then emits the data area followed by a name table, a file-entry table and a
 * directory table, compressing a file with EncodeKzaLz only from version 2 on and only when that
 * is smaller. The whole image, header included, is then scrambled with an archive key unless plain
 * is set. PackDirectory feeds it from a walk by CollectTree and writes the bytes out, and path
 * handling keeps double-byte characters intact.
 */
#include "tools/kzapack/kza_writer.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "file/archive_format.h"

namespace {

// True for a byte that starts a double-byte character; the byte after it is a trail byte and is
// never case-folded or taken as a separator.
bool IsLead(uint8_t c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// Upper-cased stored form: a-z to A-Z, double-byte characters kept as they are.
std::string UpperName(const std::string& name) {
    // Only single-byte a-z changes, so a trail byte that equals a lower-case letter stays: the
    // bytes 0x82 0x61 then 'b' become 0x82 0x61 'B'. A lead byte at the very end is handled as a
    // single byte.
    std::string s = name;
    for (size_t i = 0; i < s.size(); i++) {
        uint8_t c = static_cast<uint8_t>(s[i]);
        if (IsLead(c) && i + 1 < s.size()) {
            i++;
            continue;
        }
        if (c >= 'a' && c <= 'z') s[i] = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

// Splits at '\\' or '/' that are not trail bytes.
std::vector<std::string> SplitComponents(const std::string& path) {
    // A leading, doubled or trailing separator yields an empty component, and an empty path yields
    // one empty component, so the result always has at least one element. A trail byte 0x5C after
    // a lead byte stays inside its component; a\b/c gives a, b, c.
    std::vector<std::string> parts;
    std::string cur;
    for (size_t i = 0; i < path.size(); i++) {
        uint8_t c = static_cast<uint8_t>(path[i]);
        if (IsLead(c) && i + 1 < path.size()) {
            cur += path[i];
            cur += path[++i];
            continue;
        }
        if (c == '\\' || c == '/') {
            parts.push_back(cur);
            cur.clear();
            continue;
        }
        cur += path[i];
    }
    parts.push_back(cur);
    return parts;
}

struct DirNode;
// A directory entry. The code below sets exactly one of file and dir; file points into the
// caller's files vector, which must stay unchanged while the tree is in use.
struct EntryNode {
    std::string upper;
    const KzaPackFile* file = nullptr;  // null for a directory
    DirNode* dir = nullptr;
};
// owned keeps child directories alive while entries hold raw pointers to them. index is the
// breadth-first slot assigned in BuildKzaArchive, and parent is null only for the root.
struct DirNode {
    std::map<std::string, EntryNode> entries;  // by upper-cased name, so sorted
    std::vector<std::unique_ptr<DirNode>> owned;
    uint32_t index = 0;
    DirNode* parent = nullptr;
};

// Walks or creates the first count components below root and returns the last directory reached,
// or root when count is 0. A directory of the same upper-cased name is reused; an empty component
// or a file already holding that name gives null with a message in *error.
DirNode* MakeDirs(DirNode* root, const std::vector<std::string>& parts, size_t count, std::string* error) {
    DirNode* d = root;
    for (size_t i = 0; i < count; i++) {
        if (parts[i].empty()) {
            *error = "empty path component";
            return nullptr;
        }
        std::string up = UpperName(parts[i]);
        auto it = d->entries.find(up);
        if (it == d->entries.end()) {
            EntryNode e;
            e.upper = up;
            d->owned.push_back(std::make_unique<DirNode>());
            e.dir = d->owned.back().get();
            e.dir->parent = d;
            it = d->entries.emplace(up, e).first;
        } else if (!it->second.dir) {
            *error = "a file and a directory share the name " + parts[i];
            return nullptr;
        }
        d = it->second.dir;
    }
    return d;
}

void AppendLE32(std::vector<uint8_t>* v, uint32_t x) {
    uint8_t b[4];
    StoreLE32(b, x);
    v->insert(v->end(), b, b + 4);
}

}  // namespace

// The output starts with a header holding the original size at bytes 0-3, the whole block size at
// 4-7 and the escape byte at 8. Codes follow: a plain byte is a literal, the escape twice is a
// literal escape, and the escape followed by any other byte starts a match.
void EncodeKzaLz(const uint8_t* data, size_t size, int matchDepth, std::vector<uint8_t>* out) {
    out->clear();
    // The escape is the rarest byte, so that few literals need doubling.
    size_t counts[256] = {};
    for (size_t i = 0; i < size; i++) counts[data[i]]++;
    uint8_t escape = 0;
    for (int b = 1; b < 256; b++)
        if (counts[b] < counts[escape]) escape = static_cast<uint8_t>(b);
    out->resize(KZA_LZ_HEADER_SIZE);
    StoreLE32(out->data(), static_cast<uint32_t>(size));
    (*out)[8] = escape;

    // The limits fit the code fields: distance - 1 up to 2^24 - 1 fits in three bytes, and length
    // - 4 up to 8191 splits into 31 in the control byte and 255 in one extra byte.
    constexpr uint32_t kWindow = 1u << 24;
    constexpr uint32_t kMaxLength = 8195;
    constexpr int kHashBits = 16;
    // head holds the latest position for each 16-bit hash of four bytes, prev links each position
    // to the previous one with the same hash, and -1 ends a chain.
    std::vector<int64_t> head(size_t{1} << kHashBits, -1);
    std::vector<int64_t> prev(size, -1);
    auto hash4 = [&](size_t i) {
        uint32_t v = static_cast<uint32_t>(data[i]) | (static_cast<uint32_t>(data[i + 1]) << 8) |
                     (static_cast<uint32_t>(data[i + 2]) << 16) | (static_cast<uint32_t>(data[i + 3]) << 24);
        return (v * 2654435761u) >> (32 - kHashBits);
    };
    auto insert = [&](size_t i) {
        // Positions with fewer than four bytes left are never hashed, so they cannot be found as
        // match sources.
        if (i + 4 > size) return;
        uint32_t h = hash4(i);
        prev[i] = head[h];
        head[h] = static_cast<int64_t>(i);
    };

    size_t i = 0;
    while (i < size) {
        size_t bestLength = 0, bestDistance = 0;
        if (i + 4 <= size) {
            uint32_t h = hash4(i);
            int64_t cand = head[h];
            size_t limit = std::min<size_t>(kMaxLength, size - i);
            // At most matchDepth candidates are tried, newest first. Chains run to older
            // positions, so the distance only grows and the first one beyond the window ends the
            // search.
            for (int depth = 0; cand >= 0 && depth < matchDepth; depth++, cand = prev[static_cast<size_t>(cand)]) {
                size_t d = i - static_cast<size_t>(cand);
                if (d > kWindow) break;
                const uint8_t* a = data + i;
                const uint8_t* b = data + cand;
                // A cheap reject: a candidate that differs at the byte just past the best length
                // cannot beat it. Hash collisions can yield candidates that do not match at all,
                // which the full compare then measures from 0.
                if (a[bestLength < limit ? bestLength : 0] != b[bestLength < limit ? bestLength : 0]) continue;
                size_t n = 0;
                while (n < limit && a[n] == b[n]) n++;
                if (n > bestLength) {
                    bestLength = n;
                    bestDistance = d;
                    if (n == limit) break;
                }
            }
        }
        size_t width = bestDistance - 1 < 256 ? 1 : bestDistance - 1 < 65536 ? 2 : 3;
        // This is the match code's cost in bytes: escape, control, distance bytes and the optional
        // length byte. A match is used only when longer than that: length 5 at distance 300 needs
        // 2 distance bytes, costs 4 and is taken, while length 4 there is sent as literals.
        size_t cost = 2 + width + (bestLength - 4 > 31 ? 1 : 0);
        if (bestLength >= 4 && bestLength > cost) {
            uint32_t l = static_cast<uint32_t>(bestLength - 4);
            // Control byte: bits 3-7 hold the low five bits of length - 4, bit 2 is set when a
            // second length byte follows, and bits 0-1 hold the distance width minus 1. Its
            // largest value is 254.
            uint32_t c = ((l & 31) << 3) | (l > 31 ? 4u : 0u) | static_cast<uint32_t>(width - 1);
            out->push_back(escape);
            // Values at or above the escape are raised by one so the byte after an escape never
            // equals the escape, which keeps a match apart from a doubled literal; 254 becomes at
            // most 255.
            out->push_back(static_cast<uint8_t>(c >= escape ? c + 1 : c));
            if (l > 31) out->push_back(static_cast<uint8_t>(l >> 5));
            uint32_t field = static_cast<uint32_t>(bestDistance - 1);
            for (size_t k = 0; k < width; k++) out->push_back(static_cast<uint8_t>(field >> (8 * k)));
            // Every covered position enters the chains so later matches can start inside this one.
            for (size_t k = 0; k < bestLength; k++) insert(i + k);
            i += bestLength;
            continue;
        }
        if (data[i] == escape) out->push_back(escape);
        out->push_back(data[i]);
        insert(i);
        i++;
    }
    // The block size is known only now, so it goes into the header last.
    StoreLE32(out->data() + 4, static_cast<uint32_t>(out->size()));
}

int BuildKzaArchive(const std::vector<KzaPackFile>& files, const std::vector<std::string>& emptyDirs,
                    const KzaPackOptions& options, std::vector<uint8_t>* out, std::string* error) {
    std::string dummy;
    // Lets the rest write messages without checking for a null error pointer.
    if (!error) error = &dummy;
    if (options.version > KZA_MAX_VERSION) {
        *error = "version above 3";
        return -1;
    }
    DirNode root;
    for (const std::string& dir : emptyDirs) {
        std::vector<std::string> parts = SplitComponents(dir);
        if (!MakeDirs(&root, parts, parts.size(), error)) return -1;
    }
    for (const KzaPackFile& f : files) {
        std::vector<std::string> parts = SplitComponents(f.name);
        // SplitComponents returns at least one element, so size() - 1 never wraps; the last
        // element is the file's own name.
        DirNode* d = MakeDirs(&root, parts, parts.size() - 1, error);
        if (!d) return -1;
        if (parts.back().empty()) {
            *error = "empty file name in " + f.name;
            return -1;
        }
        std::string up = UpperName(parts.back());
        // Catches a second file of the same upper-cased name and also a file named like a
        // directory already made, including one from emptyDirs.
        if (d->entries.count(up)) {
            *error = "duplicate name " + f.name;
            return -1;
        }
        EntryNode e;
        e.upper = up;
        e.file = &f;
        d->entries.emplace(up, e);
    }

    // Directories in breadth-first order; the root's record comes first.
    std::vector<DirNode*> dirs{&root};
    for (size_t k = 0; k < dirs.size(); k++) {
        dirs[k]->index = static_cast<uint32_t>(k);
        for (auto& [name, e] : dirs[k]->entries)
            if (e.dir) dirs.push_back(e.dir);
    }

    // Entries are zero-filled at the version's size. The compressed-size field is written only
    // when the entry reaches past its offset, and compression is tried only from version 2 on.
    const uint32_t entrySize = KZAFileEntrySize(options.version);
    const bool canCompress = options.version >= 2;
    std::vector<uint8_t> nameTable, fileTable, dirTable, data;
    for (DirNode* d : dirs) {
        // The directory record has four LE32 fields: zero, the parent's byte offset in the
        // directory table (KZA_NO_PARENT for the root), the entry count, and the byte offset of
        // its first entry in the file table. A directory's entries are contiguous because they are
        // appended together here.
        uint32_t parent = d->parent ? d->parent->index * KZA_DIRECTORY_SIZE : KZA_NO_PARENT;
        AppendLE32(&dirTable, 0);
        AppendLE32(&dirTable, parent);
        AppendLE32(&dirTable, static_cast<uint32_t>(d->entries.size()));
        AppendLE32(&dirTable, static_cast<uint32_t>(fileTable.size()));
        for (auto& [name, e] : d->entries) {
            uint32_t nameOffset = static_cast<uint32_t>(nameTable.size());
            // Name record: LE16 count of 4-byte words, LE16 byte sum wrapping at 16 bits, then the
            // name zero-padded to words * 4 bytes. (size + 4) / 4 always leaves a zero: a 4-byte
            // name takes 2 words with 4 zeros, a 3-byte name 1 word with 1 zero.
            uint32_t words = static_cast<uint32_t>((e.upper.size() + 4) / 4);
            uint16_t sum = 0;
            for (unsigned char c : e.upper) sum = static_cast<uint16_t>(sum + c);
            uint8_t rec[4];
            StoreLE16(rec, static_cast<uint16_t>(words));
            StoreLE16(rec + 2, sum);
            nameTable.insert(nameTable.end(), rec, rec + 4);
            nameTable.insert(nameTable.end(), e.upper.begin(), e.upper.end());
            nameTable.resize(nameTable.size() + words * 4 - e.upper.size(), 0);

            std::vector<uint8_t> entry(entrySize, 0);
            StoreLE32(entry.data() + KZA_ENTRY_NAME_OFFSET, nameOffset);
            if (e.dir) {
                StoreLE32(entry.data() + KZA_ENTRY_ATTRIBUTES, KZA_ATTRIBUTE_DIRECTORY);
                // A directory entry's data offset is its record's byte offset in the directory
                // table.
                StoreLE32(entry.data() + KZA_ENTRY_DATA_OFFSET, e.dir->index * KZA_DIRECTORY_SIZE);
                if (entrySize > KZA_ENTRY_COMPRESSED_SIZE)
                    StoreLE32(entry.data() + KZA_ENTRY_COMPRESSED_SIZE, KZA_STORED);
            } else {
                const std::vector<uint8_t>& bytes = e.file->data;
                // Keeps each file's size within a signed 32-bit value and its data offset within
                // 32 bits.
                if (bytes.size() > 0x7FFFFFFFu || data.size() > 0xFFFFFFFFu - bytes.size()) {
                    *error = "archive too large";
                    return -1;
                }
                StoreLE32(entry.data() + KZA_ENTRY_ATTRIBUTES, 0x20);
                StoreLE32(entry.data() + KZA_ENTRY_DATA_OFFSET, static_cast<uint32_t>(data.size()));
                StoreLE32(entry.data() + KZA_ENTRY_SIZE, static_cast<uint32_t>(bytes.size()));
                uint32_t compressed = KZA_STORED;
                if (canCompress && e.file->compress) {
                    std::vector<uint8_t> block;
                    EncodeKzaLz(bytes.data(), bytes.size(), options.matchDepth, &block);
                    // The LZ block is kept only when strictly smaller; otherwise the file is
                    // stored and its compressed field stays KZA_STORED.
                    if (block.size() < bytes.size()) {
                        compressed = static_cast<uint32_t>(block.size());
                        data.insert(data.end(), block.begin(), block.end());
                    }
                }
                if (compressed == KZA_STORED) data.insert(data.end(), bytes.begin(), bytes.end());
                if (entrySize > KZA_ENTRY_COMPRESSED_SIZE)
                    StoreLE32(entry.data() + KZA_ENTRY_COMPRESSED_SIZE, compressed);
            }
            fileTable.insert(fileTable.end(), entry.begin(), entry.end());
        }
    }

    // Layout: header, then the data area at dataOffset, then the header block of name, file and
    // directory tables. The two table offsets count from that block's start, and the whole image
    // must stay within 0x7FFFFFFF bytes.
    uint64_t blockSize = nameTable.size() + fileTable.size() + dirTable.size();
    uint64_t total = KZA_HEADER_SIZE + data.size() + blockSize;
    if (total > 0x7FFFFFFFu) {
        *error = "archive too large";
        return -1;
    }
    KZAHeader h;
    h.magic[0] = 'K';
    h.magic[1] = 'Z';
    h.version = options.version;
    h.headerBlockSize = static_cast<uint32_t>(blockSize);
    h.dataOffset = KZA_HEADER_SIZE;
    h.headerBlockOffset = static_cast<uint32_t>(KZA_HEADER_SIZE + data.size());
    h.fileTableOffset = static_cast<uint32_t>(nameTable.size());
    h.dirTableOffset = static_cast<uint32_t>(nameTable.size() + fileTable.size());
    out->assign(KZA_HEADER_SIZE, 0);
    StoreKZAHeader(out->data(), &h);
    out->insert(out->end(), data.begin(), data.end());
    out->insert(out->end(), nameTable.begin(), nameTable.end());
    out->insert(out->end(), fileTable.begin(), fileTable.end());
    out->insert(out->end(), dirTable.begin(), dirTable.end());

    // A second-key build ignores the password; otherwise the key comes from the material and the
    // password.
    const ArchiveKeyMaterial* material = options.keyMaterial ? options.keyMaterial : GetArchiveKeyMaterial();
    uint8_t key[ARCHIVE_KEY_SIZE];
    if (options.secondKey)
        MakeSecondArchiveKeyFrom(material, key);
    else
        MakeArchiveKeyFrom(material, options.password, key);
    // Scrambling starts at offset 0, so the header is covered as well.
    if (!options.plain) ApplyArchiveKey(out->data(), out->size(), 0, key);
    return 0;
}

namespace {

// Recursive walk under base. Names are sorted by byte order and visited in that order, and each
// directory below the top is pushed to dirs before its contents. lstat means symbolic links and
// other non-regular entries are skipped, as are entries that cannot be stat'ed. A directory or
// file that cannot be opened ends the walk with -1.
int CollectTree(const std::string& base, const std::string& rel, bool compress, std::vector<KzaPackFile>* files,
                std::vector<std::string>* dirs, std::string* error) {
    std::string path = rel.empty() ? base : base + "/" + rel;
    DIR* d = opendir(path.c_str());
    if (!d) {
        *error = "cannot read directory " + path;
        return -1;
    }
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        names.push_back(e->d_name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    if (!rel.empty()) dirs->push_back(rel);
    for (const std::string& name : names) {
        // Archive names join with a backslash while the rel handed to the recursion joins with
        // '/'; both split alike, so a/b/c.txt is stored as a/b\c.txt.
        std::string childRel = rel.empty() ? name : rel + "\\" + name;
        std::string childPath = path + "/" + name;
        struct stat st;
        if (lstat(childPath.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if (CollectTree(base, rel.empty() ? name : rel + "/" + name, compress, files, dirs, error) < 0) return -1;
            continue;
        }
        if (!S_ISREG(st.st_mode)) continue;
        FILE* f = fopen(childPath.c_str(), "rb");
        if (!f) {
            *error = "cannot read " + childPath;
            return -1;
        }
        KzaPackFile pf;
        pf.name = childRel;
        pf.compress = compress;
        uint8_t buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof(buf), f)) > 0) pf.data.insert(pf.data.end(), buf, buf + n);
        fclose(f);
        files->push_back(std::move(pf));
    }
    return 0;
}

}  // namespace

// Collects the tree, builds the image in memory, then writes it in one go; it counts as written
// only when both fwrite and fclose succeed.
int PackDirectory(const char* inputDir, const char* archivePath, const KzaPackOptions& options, bool compress,
                  std::string* error) {
    std::string dummy;
    if (!error) error = &dummy;
    std::vector<KzaPackFile> files;
    std::vector<std::string> dirs;
    if (CollectTree(inputDir, "", compress, &files, &dirs, error) < 0) return -1;
    std::vector<uint8_t> archive;
    if (BuildKzaArchive(files, dirs, options, &archive, error) < 0) return -1;
    FILE* f = fopen(archivePath, "wb");
    if (!f) {
        *error = std::string("cannot write ") + archivePath;
        return -1;
    }
    bool ok = fwrite(archive.data(), 1, archive.size(), f) == archive.size();
    ok = fclose(f) == 0 && ok;
    if (!ok) *error = std::string("cannot write ") + archivePath;
    return ok ? 0 : -1;
}
