/*
 * Checks the KZA archive reader: loading and key checking, entry lookup and directory walking,
 * entry streams, and refusal of damaged archives. The fixture loads into one ArchiveRecord, clears
 * it before each load, and unloads it in TearDown. It then compares the tracked block count with
 * SetUp's, so every failed path must free what it took. Archives come from the packer, which
 * writes them scrambled under key material; the damage tests unscramble the bytes, patch header
 * and table fields, and scramble them again before loading.
 */
#include <unistd.h>

#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/system_state.h"
#include "file/archive_format.h"
#include "file/archive_reader.h"
#include "tests/file/file_test_support.h"

namespace {

// "ソト.dat": the first character's trail byte is 0x5C.
const char kSjisName[] = "\x83\x5C\x83\x67.dat";

// Covers the root, nested directories and a Shift-JIS name whose trail byte is 0x5C.
std::vector<KzaPackFile> StandardFiles() {
    return {
        {"A.PNG", PatternBytes(1000, 1)},         {"ten.bin", BytesOf("0123456789")},
        {"Sub\\a.png", PatternBytes(5000, 2)},    {"Sub\\Deep\\c.bin", PatternBytes(20000, 3)},
        {kSjisName, BytesOf("double-byte name")},
    };
}

std::vector<uint8_t> ReadWhole(ArchiveEntryStream* s, uint32_t chunk) {
    std::vector<uint8_t> out;
    std::vector<uint8_t> buf(chunk);
    for (;;) {
        // Reads until a read returns 0 or a negative value, so a stream that fails partway yields
        // a short result that the comparisons catch.
        int32_t n = ArchiveEntryRead(s, buf.data(), chunk);
        if (n <= 0) break;
        out.insert(out.end(), buf.begin(), buf.begin() + n);
    }
    return out;
}

class ArchiveReaderTest : public ::testing::Test {
  protected:
    void SetUp() override { baseline_ = TrackedBlockCount(); }
    void TearDown() override {
        UnloadArchive(&record_);
        EXPECT_EQ(TrackedBlockCount(), baseline_) << "tracked blocks left behind";
    }
    // Clearing first lets one fixture record load several archives in turn.
    int Load(const std::string& rel, const char* password = nullptr) {
        ClearArchiveRecord(&record_);
        return LoadArchive(&record_, tree_.Windows(rel).c_str(), password);
    }
    TempTree tree_;
    ArchiveRecord record_ = {};
    int32_t baseline_ = 0;
};

TEST_F(ArchiveReaderTest, EveryVersionStoredOrCompressedGivesTheSameFiles) {
    std::vector<KzaPackFile> files = StandardFiles();
    // Versions 0 to 3, each stored and compressed. Entries are 44 bytes from version 2 on and 40
    // before, and only version 2 and above with files over 100 bytes get a decoded buffer; smaller
    // or older entries are stored.
    for (uint16_t version = 0; version <= 3; version++) {
        for (bool compress : {false, true}) {
            SCOPED_TRACE(testing::Message() << "version " << version << " compress " << compress);
            for (auto& f : files) f.compress = compress;
            KzaPackOptions options;
            options.version = version;
            tree_.WriteArchive("t.kza", files, options);
            ASSERT_EQ(Load("t.kza"), 0);
            EXPECT_EQ(record_.entrySize, version >= 2 ? 44u : 40u);
            for (const KzaPackFile& f : files) {
                SCOPED_TRACE(f.name);
                ArchiveEntryStream s;
                ASSERT_EQ(ArchiveEntryOpen(&s, &record_, f.name.c_str()), 0);
                bool expectDecoded = compress && version >= 2 && f.data.size() > 100;
                EXPECT_EQ(s.decoded != nullptr, expectDecoded);
                // A 777-byte chunk divides none of the file sizes, so the final short chunk is
                // exercised on each.
                EXPECT_EQ(ReadWhole(&s, 777), f.data);
                EXPECT_EQ(ArchiveEntryEof(&s), -1);
                ArchiveEntryClose(&s);
            }
            UnloadArchive(&record_);
        }
    }
}

TEST_F(ArchiveReaderTest, HeaderOpensUnderTheMainOrSecondKeyOnly) {
    LogCapture log;
    ArchiveKeyMaterial other = *GetDefaultArchiveKeyMaterial();
    // Changing only the fill and second fill is enough for both keys to fail on an archive written
    // with this material.
    other.fill ^= 0x11;
    other.secondFill ^= 0x22;
    struct KeyCase {
        const char* name;
        KzaPackOptions options;
        const char* password;
        int result;
    };
    KzaPackOptions second;
    second.secondKey = true;
    KzaPackOptions foreign;
    foreign.keyMaterial = &other;
    KzaPackOptions foreignSecond = foreign;
    foreignSecond.secondKey = true;
    KzaPackOptions withPassword;
    withPassword.password = "secret";
    const KeyCase cases[] = {
        {"main key", KzaPackOptions(), nullptr, 0},     {"second key", second, nullptr, 0},
        {"other fill", foreign, nullptr, -1},           {"other second key", foreignSecond, nullptr, -1},
        {"password given", withPassword, "secret", 0},  {"password missing", withPassword, nullptr, -1},
        {"wrong password", withPassword, "secreT", -1},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        tree_.WriteArchive("k.kza", StandardFiles(), c.options);
        // Log text left over from the packer is discarded so that only the load's lines are
        // checked.
        log.Take();
        EXPECT_EQ(Load("k.kza", c.password), c.result);
        std::string text = log.Take();
        if (c.result == 0) {
            ArchiveEntryStream s;
            ASSERT_EQ(ArchiveEntryOpen(&s, &record_, "Sub\\Deep\\c.bin"), 0);
            EXPECT_EQ(ReadWhole(&s, 4096), PatternBytes(20000, 3));
            ArchiveEntryClose(&s);
            // A successful load logs nothing.
            EXPECT_EQ(text, "");
        } else {
            // Under a wrong key the magic may still read "KZ" by chance of the key
            // bytes; then the rest of the header fails its checks.
            EXPECT_TRUE(text.find("読めない形式") != std::string::npos || text.find("ヘッダ情報") != std::string::npos)
                << text;
            // The password never reaches the log.
            EXPECT_EQ(text.find("secret"), std::string::npos);
        }
        UnloadArchive(&record_);
    }
}

TEST_F(ArchiveReaderTest, KeyMaterialSettingIsUsedByReaderAndPacker) {
    ArchiveKeyMaterial other = *GetDefaultArchiveKeyMaterial();
    other.xorValue[5] ^= 0x40;
    other.rotate[0] = 6;
    // SetArchiveKeyMaterial changes the global material that both the packer and the reader use,
    // so this archive loads while the setting holds.
    SetArchiveKeyMaterial(&other);
    tree_.WriteArchive("m.kza", StandardFiles());
    EXPECT_EQ(Load("m.kza"), 0);
    UnloadArchive(&record_);
    // Null restores the default material, byte for byte, and the archive written under the other
    // material no longer loads.
    SetArchiveKeyMaterial(nullptr);
    EXPECT_EQ(memcmp(GetArchiveKeyMaterial(), GetDefaultArchiveKeyMaterial(), sizeof(ArchiveKeyMaterial)), 0);
    EXPECT_EQ(Load("m.kza"), -1);
}

TEST_F(ArchiveReaderTest, KeyDependsOnEveryPositionAndRepeatsThePassword) {
    const ArchiveKeyMaterial* m = GetDefaultArchiveKeyMaterial();
    uint8_t a[ARCHIVE_KEY_SIZE], b[ARCHIVE_KEY_SIZE], c[ARCHIVE_KEY_SIZE];
    MakeArchiveKeyFrom(m, "abc", a);
    MakeArchiveKeyFrom(m, "abcabcabcabcXYZ", b);
    // The password repeats to fill the key, so the bytes after the first key length are ignored
    // and "abc" and "abcabcabcabcXYZ" make the same key.
    EXPECT_EQ(memcmp(a, b, sizeof(a)), 0);  // both fill 12 bytes with abc repeated
    MakeArchiveKeyFrom(m, "", b);
    MakeArchiveKeyFrom(m, nullptr, c);
    EXPECT_EQ(memcmp(b, c, sizeof(b)), 0);  // empty password: the fixed fill
    // The second key is the second fill byte throughout.
    MakeSecondArchiveKeyFrom(m, c);
    for (int i = 0; i < ARCHIVE_KEY_SIZE; i++) EXPECT_EQ(c[i], m->secondFill);
    // Scrambling at an offset continues the key's phase.
    MakeArchiveKeyFrom(m, nullptr, a);
    for (size_t split : {0u, 1u, 17u, 24u, 37u, 99u}) {
        SCOPED_TRACE(split);
        uint8_t whole[100], part[100];
        for (int i = 0; i < 100; i++) whole[i] = part[i] = static_cast<uint8_t>(i * 31);
        // ApplyArchiveKey XORs each byte with the key byte at (offset + index) mod 12, so applying
        // it in two pieces at matching offsets gives the same result as one pass over the whole.
        ApplyArchiveKey(whole, 100, 5, a);
        ApplyArchiveKey(part, split, 5, a);
        ApplyArchiveKey(part + split, 100 - split, 5 + split, a);
        EXPECT_EQ(memcmp(whole, part, 100), 0);
        for (int i = 0; i < 100; i++) EXPECT_EQ(whole[i] ^ static_cast<uint8_t>(i * 31), a[(i + 5) % 12]) << i;
    }
}

TEST_F(ArchiveReaderTest, LookupFindsFilesOnly) {
    // "Empty" is added as a directory with no files, to show that a directory name is never
    // returned as a file.
    tree_.WriteArchive("t.kza", StandardFiles(), KzaPackOptions(), {"Empty"});
    ASSERT_EQ(Load("t.kza"), 0);
    struct LookupCase {
        std::string name;
        // -1: not found.
        int64_t size;  // -1: not found
    } cases[] = {
        {"A.PNG", 1000},
        {"a.png", 1000},
        {"SUB\\A.PNG", 5000},
        {"sub\\deep\\C.BIN", 20000},
        {"\\A.PNG", 1000},
        {"\\SUB\\A.PNG", 5000},
        {kSjisName, 16},
        {"\x83\x5C\x83\x67.DAT", 16},
        {"SUB", -1},
        {"SUB\\DEEP", -1},
        {"SUB\\", -1},
        {"EMPTY", -1},
        {"EMPTY\\A.PNG", -1},
        {"MISSING", -1},
        {"SUB\\NOPE\\A.PNG", -1},  // a missing middle directory names nothing
        {"SUB\\A.PNG\\X", -1},
        {"", -1},
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(c.name);
        KZAFileEntry e;
        int r = FindArchiveFileEntry(&record_, c.name.c_str(), &e);
        EXPECT_EQ(r, c.size < 0 ? -1 : 0);
        if (r == 0) { EXPECT_EQ(e.size, static_cast<uint32_t>(c.size)); }
        // Lookups take full paths from the root and leave currentDir at 0.
        EXPECT_EQ(record_.currentDir, 0u);
        ArchiveEntryStream s;
        // ArchiveEntryOpen finds the same entries and fails on the same names as the lookup.
        EXPECT_EQ(ArchiveEntryOpen(&s, &record_, c.name.c_str()), r);
        if (r == 0) ArchiveEntryClose(&s);
    }
}

TEST_F(ArchiveReaderTest, ChangeDirectoryWalks) {
    tree_.WriteArchive("t.kza", StandardFiles());
    ASSERT_EQ(Load("t.kza"), 0);
    ASSERT_EQ(ChangeArchiveDirectory(&record_, "SUB", 0, nullptr), 0);
    const uint32_t sub = record_.currentDir;
    ASSERT_EQ(ChangeArchiveDirectory(&record_, "deep", 0, nullptr), 0);
    const uint32_t deep = record_.currentDir;
    ASSERT_NE(sub, 0u);
    ASSERT_NE(deep, sub);
    // Starts each walk case from a directory index taken from the real tree, not a made-up number.
    record_.currentDir = 0;
    struct WalkCase {
        const char* path;
        int restore;
        int result;
        uint32_t from, to;
        const char* lastName;  // null: not checked
    };
    // With restore 1 a failed walk puts currentDir back where it started; with restore 0 it stays
    // at the last directory reached, sub for SUB\NOPE. last receives the last component tried,
    // including the one that failed. A leading backslash starts from the root, and ".." at the
    // root fails.
    const WalkCase cases[] = {
        {".", 0, 0, sub, sub, nullptr},         {"..", 0, 0, deep, sub, nullptr},
        {"..", 0, 0, sub, 0, nullptr},          {"..", 0, -1, 0, 0, nullptr},
        {"\\", 0, 0, deep, 0, nullptr},         {"SUB\\DEEP", 0, 0, 0, deep, "DEEP"},
        {"SUB\\DEEP\\", 0, 0, 0, deep, "DEEP"}, {"\\SUB", 1, 0, deep, sub, "SUB"},
        {"\\SUB\\", 1, 0, deep, sub, "SUB"},    {"SUB\\NOPE", 1, -1, 0, 0, "NOPE"},
        {"SUB\\NOPE", 0, -1, 0, sub, "NOPE"},   {"SUB\\A.PNG", 0, -1, 0, sub, "A.PNG"},  // a file is no directory
        {"NOPE", 0, -1, sub, sub, "NOPE"},      {"\\NOPE\\DEEP", 1, -1, deep, deep, "NOPE"},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.path << " restore " << c.restore);
        record_.currentDir = c.from;
        ArchiveSearchName last;
        last.words = 0xFFFF;
        EXPECT_EQ(ChangeArchiveDirectory(&record_, c.path, c.restore, &last), c.result);
        EXPECT_EQ(record_.currentDir, c.to);
        if (c.lastName) {
            ArchiveSearchName expected;
            MakeArchiveSearchName(&expected, c.lastName, nullptr);
            EXPECT_EQ(last.words, expected.words);
            EXPECT_EQ(last.sum, expected.sum);
            EXPECT_EQ(memcmp(last.name, expected.name, expected.words * 4u), 0);
        }
    }
}

struct StreamStep {
    enum Kind { Read, Seek } kind;
    // a and b are a read length, or a seek offset and whence; result, position and eof are what
    // the call, Tell and Eof must then give.
    int32_t a, b;  // read: length; seek: offset, whence
    int32_t result, position, eof;
};

TEST_F(ArchiveReaderTest, EntryStreamReadSeekAndEof) {
    std::vector<KzaPackFile> files = {{"ten.bin", BytesOf("0123456789"), false},
                                      {"packed.bin", std::vector<uint8_t>(10, 'q'), true}};
    // Ten repeated bytes do not shrink; a larger run of them does.
    files[1].data.assign(4000, 'q');
    tree_.WriteArchive("t.kza", files);
    ASSERT_EQ(Load("t.kza"), 0);
    for (const char* name : {"ten.bin", "packed.bin"}) {
        SCOPED_TRACE(name);
        ArchiveEntryStream s;
        ASSERT_EQ(ArchiveEntryOpen(&s, &record_, name), 0);
        const int32_t size = static_cast<int32_t>(s.entry.size);
        // For the 10-byte file q is 4 and the third read gets only 10 - 8 = 2 bytes. Seeks clamp
        // to [0, size]: size + 5 gives size, -3 from the start gives 0, -3 from the end then -2
        // from there gives size - 5, and +7 from there clamps to size.
        const int32_t q = size * 2 / 5;  // 4 of 10
        const StreamStep steps[] = {
            {StreamStep::Read, q, 0, q, q, 0},
            {StreamStep::Read, q, 0, q, 2 * q, 0},
            {StreamStep::Read, q, 0, size - 2 * q, size, 0},
            {StreamStep::Read, q, 0, 0, size, -1},
            {StreamStep::Read, q, 0, 0, size, -1},
            {StreamStep::Seek, 0, 0, 0, 0, 0},
            {StreamStep::Read, 1, 0, 1, 1, 0},
            {StreamStep::Seek, size + 5, 0, 0, size, 0},
            {StreamStep::Seek, -3, 0, 0, 0, 0},
            {StreamStep::Seek, -3, 2, 0, size - 3, 0},
            {StreamStep::Seek, -2, 1, 0, size - 5, 0},
            {StreamStep::Seek, 7, 1, 0, size, 0},
            {StreamStep::Seek, 2, 9, 0, 2, 0},  // any other whence counts from the start
            {StreamStep::Read, 0, 0, 0, 2, 0},
        };
        for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); i++) {
            const StreamStep& st = steps[i];
            SCOPED_TRACE(i);
            if (st.kind == StreamStep::Read) {
                // One spare 0xEE byte shows that a read never writes past its length.
                std::vector<uint8_t> buf(static_cast<size_t>(st.a) + 1, 0xEE);
                int32_t before = ArchiveEntryTell(&s);
                int32_t n = ArchiveEntryRead(&s, buf.data(), static_cast<uint32_t>(st.a));
                EXPECT_EQ(n, st.result);
                if (n > 0) {
                    std::vector<uint8_t> expected = files[name[0] == 't' ? 0 : 1].data;
                    EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + n, expected.begin() + before));
                }
                EXPECT_EQ(buf[static_cast<size_t>(st.a)], 0xEE);
            } else {
                EXPECT_EQ(ArchiveEntrySeek(&s, st.a, st.b), st.result);
            }
            EXPECT_EQ(ArchiveEntryTell(&s), st.position);
            EXPECT_EQ(ArchiveEntryEof(&s), st.eof);
        }
        ArchiveEntryClose(&s);
    }
}

// Two streams over one loaded record read in turns in 137-byte chunks; each must keep its own
// position although they share the archive file.
TEST_F(ArchiveReaderTest, StreamsOfOneArchiveReadAlternately) {
    std::vector<KzaPackFile> files = {{"one.bin", PatternBytes(3000, 11), false},
                                      {"two.bin", PatternBytes(2500, 12), false}};
    tree_.WriteArchive("t.kza", files);
    ASSERT_EQ(Load("t.kza"), 0);
    ArchiveEntryStream a, b;
    ASSERT_EQ(ArchiveEntryOpen(&a, &record_, "one.bin"), 0);
    ASSERT_EQ(ArchiveEntryOpen(&b, &record_, "two.bin"), 0);
    std::vector<uint8_t> gotA, gotB;
    uint8_t buf[137];
    for (;;) {
        int32_t na = ArchiveEntryRead(&a, buf, sizeof(buf));
        gotA.insert(gotA.end(), buf, buf + (na > 0 ? na : 0));
        int32_t nb = ArchiveEntryRead(&b, buf, sizeof(buf));
        gotB.insert(gotB.end(), buf, buf + (nb > 0 ? nb : 0));
        if (na <= 0 && nb <= 0) break;
    }
    EXPECT_EQ(gotA, files[0].data);
    EXPECT_EQ(gotB, files[1].data);
    ArchiveEntryClose(&a);
    ArchiveEntryClose(&b);
}

// An unscrambled archive with the offsets needed to damage it.
struct Image {
    std::vector<uint8_t> b;
    // Offsets read from the archive header: hbo at 12, and fto and dto at 16 and 20, both counted
    // from hbo.
    uint32_t hbo, fto, dto;
    // The unscrambled bytes of an archive written with the default key.
    static Image Unscrambled(const std::vector<uint8_t>& archive) {
        Image im;
        im.b = archive;
        // Applying the default key a second time restores the scrambled form, as the damage tests
        // rely on after patching.
        ToggleDefaultKey(&im.b);
        im.hbo = im.Get(12);
        im.fto = im.Get(16);
        im.dto = im.Get(20);
        return im;
    }
    // Entries are 44 bytes, as in version 3, and directory records 16 bytes.
    uint32_t Entry(int i) const { return hbo + fto + 44u * i; }
    uint32_t Dir(int i) const { return hbo + dto + 16u * i; }
    uint32_t Get(uint32_t at) const { return LoadLE32(b.data() + at); }
    void Put(uint32_t at, uint32_t v) { StoreLE32(b.data() + at, v); }
};

TEST_F(ArchiveReaderTest, DamagedArchivesFailWithALogLineAndLeaveNothingBehind) {
    // Root: A.BIN (stored), SUB (C.BIN inside), Z.BIN (compressed); version 3.
    std::vector<KzaPackFile> files = {{"A.BIN", PatternBytes(100, 5), false},
                                      {"SUB\\C.BIN", PatternBytes(300, 6), false},
                                      {"Z.BIN", PatternBytes(5000, 7), true}};
    std::vector<uint8_t> good = tree_.WriteArchive("good.kza", files);
    Image base = Image::Unscrambled(good);
    // The packer must have compressed Z.BIN, or the compressed-entry cases would test nothing.
    ASSERT_EQ(base.Get(base.Entry(2) + KZA_ENTRY_COMPRESSED_SIZE) != KZA_STORED, true);
    // The data offset at 8 plus the entry's own data offset is where Z.BIN's LZ block starts.
    const uint32_t zData = base.Get(8) + base.Get(base.Entry(2) + KZA_ENTRY_DATA_OFFSET);

    struct DamageCase {
        const char* name;
        std::function<void(Image*)> damage;
        const char* open;  // null: the archive itself must fail to load
        const char* log;
    };
    const DamageCase cases[] = {
        {"cut inside the header", [](Image* im) { im->b.resize(10); }, nullptr, "読めない形式"},
        {"cut inside the header block", [](Image* im) { im->b.resize(im->b.size() - 5); }, nullptr, "ヘッダ情報"},
        {"bad magic", [](Image* im) { im->b[1] = 'Y'; }, nullptr, "読めない形式"},
        {"version 4", [](Image* im) { im->b[2] = 4; }, nullptr, "バージョン 4"},
        {"header block past the end", [](Image* im) { im->Put(12, static_cast<uint32_t>(im->b.size())); }, nullptr,
         "ヘッダ情報"},
        {"header block size huge", [](Image* im) { im->Put(4, 0xFFFFFFF0u); }, nullptr, "ヘッダ情報"},
        {"file table outside the block", [](Image* im) { im->Put(16, im->Get(4) + 1); }, nullptr, "ヘッダ情報"},
        {"directory table without a root record", [](Image* im) { im->Put(20, im->Get(4) - 8); }, nullptr,
         "ヘッダ情報"},
        {"data offset past the end", [](Image* im) { im->Put(8, 0x7FFFFFF0u); }, nullptr, "ヘッダ情報"},
        {"stored data past the end", [](Image* im) { im->Put(im->Entry(0) + KZA_ENTRY_DATA_OFFSET, 0xFFFFFF00u); },
         "A.BIN", "位置か大きさ"},
        {"stored size past the end", [](Image* im) { im->Put(im->Entry(0) + KZA_ENTRY_SIZE, 0x7FFFFFFFu); }, "A.BIN",
         "位置か大きさ"},
        {"stored size above 2 GiB", [](Image* im) { im->Put(im->Entry(0) + KZA_ENTRY_SIZE, 0x80000000u); }, "A.BIN",
         "位置か大きさ"},
        {"compressed size below the block header",
         [](Image* im) { im->Put(im->Entry(2) + KZA_ENTRY_COMPRESSED_SIZE, 8); }, "Z.BIN", "圧縮情報"},
        {"compressed block past the end",
         [](Image* im) { im->Put(im->Entry(2) + KZA_ENTRY_COMPRESSED_SIZE, 0x7FFFFFF0u); }, "Z.BIN", "圧縮情報"},
        {"size beyond what the block can make", [](Image* im) { im->Put(im->Entry(2) + KZA_ENTRY_SIZE, 0x7FFFFFF0u); },
         "Z.BIN", "圧縮情報"},
        {"decoded size not the entry's size", [zData](Image* im) { im->Put(zData, im->Get(zData) - 1); }, "Z.BIN",
         "圧縮データ"},
        {"entry size not the decoded size",
         [](Image* im) { im->Put(im->Entry(2) + KZA_ENTRY_SIZE, im->Get(im->Entry(2) + KZA_ENTRY_SIZE) + 1); }, "Z.BIN",
         "圧縮データ"},
        {"encoded size above the compressed size", [zData](Image* im) { im->Put(zData + 4, im->Get(zData + 4) + 1); },
         "Z.BIN", "圧縮データ"},
        {"width code 3 in the first match",
         [zData](Image* im) {
             // Code 3 is below any escape above 3 and so is used as it is; otherwise 4 is at or
             // above the escape and stands for 3. Either way the width field is 3.
             uint8_t escape = im->b[zData + 8];
             im->b[zData + 9] = escape;
             im->b[zData + 10] = 3 < escape ? 3 : 4;
         },
         "Z.BIN", "圧縮データ"},
        {"distance before the output start",
         [zData](Image* im) {
             uint8_t escape = im->b[zData + 8];
             im->b[zData + 9] = escape;
             // Code 0 (or 1 when the escape is 0) is a length-4 match with one distance byte,
             // placed before any output exists.
             im->b[zData + 10] = escape == 0 ? 1 : 0;
         },
         "Z.BIN", "圧縮データ"},
        {"root entry count runs off the table", [](Image* im) { im->Put(im->Dir(0) + 8, 0xFFFFFFFFu); }, "MISSING",
         "ファイル情報が壊れています"},
        {"first entry offset outside the table", [](Image* im) { im->Put(im->Dir(0) + 12, 0xFFFFFFF0u); }, "A.BIN",
         "ファイル情報が壊れています"},
        {"directory entry points outside the directory table",
         [](Image* im) { im->Put(im->Entry(1) + KZA_ENTRY_DATA_OFFSET, 0xFFFFFFF8u); }, "SUB\\C.BIN",
         "ファイル情報が壊れています"},
        {"directory record cut by the block's end",
         [](Image* im) { im->Put(im->Entry(1) + KZA_ENTRY_DATA_OFFSET, im->Get(4) - im->Get(20) - 8); }, "SUB\\C.BIN",
         "ファイル情報が壊れています"},
        {"name offset outside the name table", [](Image* im) { im->Put(im->Entry(0), 0xFFFFFFFCu); }, "A.BIN", ""},
    };
    LogCapture log;
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        Image im = base;
        c.damage(&im);
        ToggleDefaultKey(&im.b);
        tree_.WriteFile("bad.kza", im.b);
        log.Take();
        int32_t before = TrackedBlockCount();
        int loaded = Load("bad.kza");
        if (!c.open) {
            EXPECT_EQ(loaded, -1);
        } else {
            ASSERT_EQ(loaded, 0);
            ArchiveEntryStream s;
            // The 0x5A fill shows that a failed open cleans up on its own, with no valid stream
            // left to close.
            memset(&s, 0x5A, sizeof(s));
            EXPECT_EQ(ArchiveEntryOpen(&s, &record_, c.open), -1);
            UnloadArchive(&record_);
        }
        // Each case must free every block it took, whether the failure came at load or at open.
        EXPECT_EQ(TrackedBlockCount(), before);
        std::string text = log.Take();
        EXPECT_NE(text.find(c.log), std::string::npos) << text;
        // A case with an empty log fragment checks only that the open fails.
        if (c.log[0] != '\0') { EXPECT_FALSE(text.empty()); }
    }
}

// Sizes of the blocks the allocator traced in a log text.
std::vector<uint64_t> TracedAllocSizes(const std::string& log) {
    std::vector<uint64_t> sizes;
    // The allocator writes this mark before each block's size when allocation tracing is on.
    const std::string mark = "mem alloc  \tsize:";
    for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1))
        sizes.push_back(std::stoull(log.substr(at + mark.size())));
    return sizes;
}

// An entry whose size claims 100 MB over a block that decodes to 80 000
// bytes (a block large enough that the claim passes the expansion bound):
// the block's own header is read and compared first, and no buffer of the
// claimed size is ever taken.
TEST_F(ArchiveReaderTest, CompressedEntryClaimingMoreThanItsBlockGetsNoBufferOfThatSize) {
    std::mt19937 rng(9);
    std::vector<uint8_t> data(80000, 0);
    // The leading 60000 random bytes keep the block large enough that a 100 MiB claim passes the
    // expansion bound, while the trailing 20000 zeros still let it compress.
    for (size_t i = 0; i < 60000; ++i) data[i] = static_cast<uint8_t>(rng());
    std::vector<uint8_t> good = tree_.WriteArchive("lie.kza", {{"Z.BIN", data, true}});
    const Image im = Image::Unscrambled(good);
    const uint32_t packed = im.Get(im.Entry(0) + KZA_ENTRY_COMPRESSED_SIZE);
    ASSERT_NE(packed, KZA_STORED);
    const uint32_t claim = 100u << 20;
    ASSERT_LE(claim, (packed - KZA_LZ_HEADER_SIZE) * 2049ull) << "the claim must pass the expansion bound";
    const uint32_t block = im.Get(8) + im.Get(im.Entry(0) + KZA_ENTRY_DATA_OFFSET);
    const uint32_t size = im.Entry(0) + KZA_ENTRY_SIZE;
    struct Case {
        const char* what;
        std::function<void(Image*)> lie;  // null: the archive as written
    } cases[] = {
        {"honest", nullptr},
        {"entry size of 100 MB", [&](Image* b) { b->Put(size, claim); }},
        {"entry and block header of 100 MB, encoded size beyond the block",
         [&](Image* b) {
             b->Put(size, claim);
             b->Put(block, claim);
             b->Put(block + 4, packed + 1);
         }},
    };
    LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Image bad = im;
        if (c.lie) c.lie(&bad);
        ToggleDefaultKey(&bad.b);
        tree_.WriteFile("lie.kza", bad.b);
        ASSERT_EQ(Load("lie.kza"), 0);
        log.Take();
        // Tracing is on only around the open, so the sizes collected are those the open asked for.
        SystemState.AllocTraceAll = 1;
        ArchiveEntryStream s;
        const int opened = ArchiveEntryOpen(&s, &record_, "Z.BIN");
        SystemState.AllocTraceAll = 0;
        const std::string text = log.Take();
        if (!c.lie) {
            ASSERT_EQ(opened, 0);
            EXPECT_EQ(ReadWhole(&s, 4096), data);
            ArchiveEntryClose(&s);
        } else {
            EXPECT_EQ(opened, -1);
            EXPECT_NE(text.find("の圧縮データが壊れています"), std::string::npos) << text;
        }
        const std::vector<uint64_t> sizes = TracedAllocSizes(text);
        EXPECT_FALSE(sizes.empty()) << text;
        // No block taken during the open may be larger than the 80000 bytes the block truly
        // decodes to, so the lying cases never allocate the claimed 100 MiB.
        for (uint64_t size : sizes) EXPECT_LE(size, uint64_t{data.size()}) << text;
        UnloadArchive(&record_);
    }
}

TEST_F(ArchiveReaderTest, ParentOutsideTheDirectoryTableStopsDotDot) {
    std::vector<uint8_t> a = tree_.WriteArchive("t.kza", StandardFiles());
    ToggleDefaultKey(&a);
    // The second directory record (SUB) claims a parent beyond the table.
    uint32_t dirs = LoadLE32(a.data() + 12) + LoadLE32(a.data() + 20);
    StoreLE32(a.data() + dirs + 16 + 4, 0x7FFFFFF0u);
    ToggleDefaultKey(&a);
    tree_.WriteFile("t.kza", a);
    LogCapture log;
    ASSERT_EQ(Load("t.kza"), 0);
    ASSERT_EQ(ChangeArchiveDirectory(&record_, "SUB", 0, nullptr), 0);
    uint32_t sub = record_.currentDir;
    // The walk to the parent fails, logs and leaves currentDir at SUB rather than following the
    // bad index.
    EXPECT_EQ(ChangeArchiveDirectory(&record_, "..", 0, nullptr), -1);
    EXPECT_EQ(record_.currentDir, sub);
    EXPECT_NE(log.Take().find("ファイル情報が壊れています"), std::string::npos);
}

TEST_F(ArchiveReaderTest, ShortReadOfTheArchiveIsReportedAsShort) {
    std::vector<KzaPackFile> files = {{"big.bin", PatternBytes(4000, 9), false},
                                      {"z.bin", PatternBytes(6000, 10), true}};
    std::vector<uint8_t> a = tree_.WriteArchive("t.kza", files);
    ASSERT_EQ(Load("t.kza"), 0);
    ArchiveEntryStream s;
    ASSERT_EQ(ArchiveEntryOpen(&s, &record_, "big.bin"), 0);
    uint32_t start = record_.header.dataOffset + s.entry.dataOffset;
    // The archive shrinks under the open stream: only 1000 bytes of the entry remain.
    ASSERT_EQ(truncate(tree_.Posix("t.kza").c_str(), start + 1000), 0);
    std::vector<uint8_t> buf(4000, 0);
    EXPECT_EQ(ArchiveEntryRead(&s, buf.data(), 4000), 1000);
    EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 1000, files[0].data.begin()));
    EXPECT_EQ(ArchiveEntryTell(&s), 1000);
    EXPECT_EQ(ArchiveEntryEof(&s), -1);
    EXPECT_EQ(ArchiveEntryRead(&s, buf.data(), 4000), 0);
    ArchiveEntryClose(&s);
    // A compressed block that is no longer all there fails to open.
    LogCapture log;
    // Z.BIN's block now lies at least in part past the cut, so reading it whole at open fails and
    // logs.
    EXPECT_EQ(ArchiveEntryOpen(&s, &record_, "z.bin"), -1);
    EXPECT_NE(log.Take().find("読み込めません"), std::string::npos);
}

TEST_F(ArchiveReaderTest, RecordInUseIsNotLoadedAgain) {
    tree_.WriteArchive("t.kza", StandardFiles());
    ASSERT_EQ(Load("t.kza"), 0);
    // Loading into a record that is already loaded fails and keeps its contents, as the next open
    // shows.
    EXPECT_EQ(LoadArchive(&record_, tree_.Windows("t.kza").c_str(), nullptr), -1);
    ArchiveEntryStream s;
    EXPECT_EQ(ArchiveEntryOpen(&s, &record_, "A.PNG"), 0);  // still intact
    ArchiveEntryClose(&s);
    ArchiveRecord missing = {};
    EXPECT_EQ(LoadArchive(&missing, tree_.Windows("none.kza").c_str(), nullptr), -1);
}

TEST_F(ArchiveReaderTest, PackedDirectoryTreeReadsBack) {
    tree_.WriteFile("in/Top.txt", BytesOf("top level"));
    tree_.WriteFile("in/Pics/Big.bin", PatternBytes(40000, 4));
    tree_.WriteFile("in/Pics/Deeper/x.bin", BytesOf("x"));
    // An empty source directory still becomes an archive directory, which ChangeArchiveDirectory
    // can enter.
    tree_.MakeDir("in/Nothing");
    for (bool compress : {false, true}) {
        SCOPED_TRACE(compress);
        std::string error;
        ASSERT_EQ(
            PackDirectory(tree_.Posix("in").c_str(), tree_.Posix("p.kza").c_str(), KzaPackOptions(), compress, &error),
            0)
            << error;
        ASSERT_EQ(Load("p.kza"), 0);
        struct Expect {
            const char* name;
            std::vector<uint8_t> data;
        } expected[] = {{"TOP.TXT", BytesOf("top level")},
                        {"pics\\big.bin", PatternBytes(40000, 4)},
                        {"Pics\\Deeper\\X.BIN", BytesOf("x")}};
        for (const Expect& e : expected) {
            ArchiveEntryStream s;
            ASSERT_EQ(ArchiveEntryOpen(&s, &record_, e.name), 0) << e.name;
            EXPECT_EQ(ReadWhole(&s, 4096), e.data);
            ArchiveEntryClose(&s);
        }
        EXPECT_EQ(ChangeArchiveDirectory(&record_, "NOTHING", 0, nullptr), 0);
        // Resets the directory so that UnloadArchive and the next pass start from the root.
        record_.currentDir = 0;
        UnloadArchive(&record_);
    }
    std::string error;
    EXPECT_EQ(
        PackDirectory(tree_.Posix("absent").c_str(), tree_.Posix("q.kza").c_str(), KzaPackOptions(), true, &error), -1);
    EXPECT_FALSE(error.empty());
    // Names that collide once upper-cased cannot share a directory.
    std::vector<uint8_t> out;
    // Upper-cased names "A.PNG" collide in one directory, and "a\\\\b" has an empty component, so
    // both builds fail.
    EXPECT_EQ(BuildKzaArchive({{"a.png", BytesOf("1")}, {"A.PNG", BytesOf("2")}}, {}, KzaPackOptions(), &out, &error),
              -1);
    EXPECT_EQ(BuildKzaArchive({{"a\\\\b", BytesOf("1")}}, {}, KzaPackOptions(), &out, &error), -1);
}

TEST(InvertBytes, ComplementsAndReadsWholeOrNothing) {
    uint8_t b[3] = {0x00, 0x0F, 0xFF};
    InvertBytes(b, 3);
    EXPECT_EQ(b[0], 0xFF);
    EXPECT_EQ(b[1], 0xF0);
    EXPECT_EQ(b[2], 0x00);
    TempTree tree;
    tree.WriteFile("x.bin", {0x01, 0x02, 0x03});
    FileHandle h = PlainFileOpen(tree.Windows("x.bin").c_str(), 0, 1);
    ASSERT_NE(h, 0u);
    PlainFile* f = reinterpret_cast<PlainFile*>(h);
    uint8_t out[4] = {};
    // Reads 2 of the 3 bytes and complements them: 0x01 becomes 0xFE and 0x02 becomes 0xFD, with 0
    // returned.
    EXPECT_EQ(ReadInvertedBytes(out, 2, f), 0);
    EXPECT_EQ(out[0], 0xFE);
    EXPECT_EQ(out[1], 0xFD);
    // A read that cannot be satisfied in full returns -1.
    EXPECT_EQ(ReadInvertedBytes(out, 2, f), -1);  // only one byte left
    EXPECT_EQ(PlainFileClose(h), 0);
}

}  // namespace
