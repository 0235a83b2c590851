/*
 * Exercises the archive-aware file access layer, in which an archive named like a directory plus
 * .kza stands in for that directory, through the FileAccess dispatchers, the ArchiveAware
 * functions and the file stream set. The fixture builds one tree: Game/Data.kza beside a loose
 * Game/Data holding different contents, plus decoy archives beside Game itself and beside Outside.
 * It then makes Game current and selects the archive-aware set. Each test opens, reads, seeks and
 * closes through handles, checking the bytes and the shared archive manager's open-file and
 * reference counts. TearDown compares the tracked block count with the one taken in SetUp, so a
 * leak in any test fails it.
 */
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/system_state.h"
#include "file/archive_aware.h"
#include "file/archive_table.h"
#include "file/file_access.h"
#include "file/stream_source.h"
#include "tests/file/file_test_support.h"

namespace {

const char kSjisDir[] = "\x83\x5C";               // a directory "ソ": trail byte 0x5C
const char kSjisFile[] = "\x83\x5C\x83\x67.dat";  // "ソト.dat"

// Seeds the pattern from the tag's length and first byte, then writes the tag over the start, so
// two tags give files that differ from their first byte. For example, "archived a" seeds with 10 *
// 131 + 'a' = 1407. The tag must be nonempty and no longer than size.
std::vector<uint8_t> Tagged(const std::string& tag, size_t size) {
    std::vector<uint8_t> v = PatternBytes(size, static_cast<uint32_t>(tag.size() * 131 + tag[0]));
    std::copy(tag.begin(), tag.end(), v.begin());
    return v;
}

// C:\...\Game is current; Game\Data.kza stands in for Game\Data, which also
// exists as loose files with other contents.
class ArchiveAwareTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Taken before anything is built, so TearDown can tell blocks a test leaked from blocks
        // the tree needed.
        baseline_ = TrackedBlockCount();
        tree_.MakeDir("Game");
        // Entries whose third field is false are written stored rather than compressed;
        // Sub\stored.bin and ten.bin are the stored ones that later tests rely on.
        tree_.WriteArchive("Game/Data.kza", {{"Sub\\a.png", Tagged("archived a", 3000)},
                                             {"Sub\\stored.bin", Tagged("stored", 3000), false},
                                             {"ten.bin", BytesOf("0123456789"), false},
                                             {std::string(kSjisDir) + "\\x.png", Tagged("sjis dir", 100)},
                                             {kSjisFile, Tagged("sjis file", 50)}});
        // Loose copies under Game/Data have contents unlike their archived namesakes, so a test
        // can tell which source answered an open.
        tree_.WriteFile("Game/Data/Sub/a.png", Tagged("loose a", 500));
        tree_.WriteFile("Game/Data/loose_only.png", Tagged("loose only", 500));
        // A nested archive under the loose Data directory, which Data.kza must shadow.
        tree_.WriteArchive("Game/Data/Sub.kza",
                           {{"a.png", Tagged("inner a", 200)}, {"inner.png", Tagged("inner", 200)}});
        tree_.WriteFile("Game/DataX/b.png", Tagged("datax b", 300));
        tree_.WriteFile("Game/Other/c.png", Tagged("other c", 300));
        tree_.WriteFile("Game/Other/ten.bin", BytesOf("0123456789"));
        // Archives beside the game's own directory and beside a directory
        // outside it must not replace anything.
        tree_.WriteArchive("Game.kza", {{"Data\\Sub\\a.png", Tagged("hijack", 100)}});
        tree_.WriteFile("Outside/o.png", Tagged("outside", 100));
        tree_.WriteArchive("Outside.kza", {{"o.png", Tagged("hijack outside", 100)}});
        // Relative paths in every test resolve against Game from here on; TearDown deletes this
        // object to leave Game.
        cd_ = new ScopedCurrentDir(tree_.Windows("Game"));
        // With PlainFileAccess at 0, SelectFileAccessSet(nullptr) picks the archive-aware set, as
        // PlainSetIgnoresArchivesAndDirectoriesRoundTrip checks.
        SystemState.PlainFileAccess = 0;
        SelectFileAccessSet(nullptr);
        // Fills the stream function sets, which the FileStreams test takes through
        // GetFileStreamSet.
        FillStreamFunctionSets();
    }
    void TearDown() override {
        delete cd_;
        SelectFileAccessSet(nullptr);
        // Runs after the current directory is restored and the set reselected, so only blocks a
        // test failed to free are counted.
        EXPECT_EQ(TrackedBlockCount(), baseline_);
    }
    // The whole file through the dispatchers, or "(none)" when it cannot be opened.
    std::string Contents(const std::string& path) {
        // Reads use element size 1, so each returned element count is a byte count; a chunk
        // shorter than 256 bytes ends the loop only when the next read returns 0.
        FileHandle h = FileAccessOpen(path.c_str(), 0, 1);
        if (!h) return "(none)";
        std::string out;
        char buf[256];
        int32_t n;
        while ((n = FileAccessRead(buf, 1, sizeof(buf), h)) > 0) out.append(buf, static_cast<size_t>(n));
        EXPECT_EQ(FileAccessClose(h), 0);
        return out;
    }
    static std::string Text(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }
    TempTree tree_;
    ScopedCurrentDir* cd_ = nullptr;
    int32_t baseline_ = 0;
};

// The order matters: the early cases make Data.kza the remembered archive, and the DataX case then
// checks that Data is matched as a whole path component, not as a text prefix. The Game.kza and
// Outside.kza decoys must never answer.
TEST_F(ArchiveAwareTest, PathsFindTheArchiveThatStandsInForADirectory) {
    struct PathCase {
        std::string path;
        std::string expected;  // "(none)": the open fails
    } cases[] = {
        {"Data\\Sub\\a.png", Text(Tagged("archived a", 3000))},
        {"DATA\\SUB\\A.PNG", Text(Tagged("archived a", 3000))},
        {tree_.Windows("Game") + "\\Data\\Sub\\a.png", Text(Tagged("archived a", 3000))},
        {"data/sub/a.png", Text(Tagged("archived a", 3000))},
        {"Data\\Sub\\..\\.\\Sub\\a.png", Text(Tagged("archived a", 3000))},
        {"Data\\loose_only.png", "(none)"},              // the archive lacks it: no loose file
        {"Data\\Sub\\inner.png", "(none)"},              // Data.kza wins over Data\Sub.kza
        {"DataX\\b.png", Text(Tagged("datax b", 300))},  // not under the remembered archive
        {"Data\\Sub\\a.png", Text(Tagged("archived a", 3000))},
        {"Other\\c.png", Text(Tagged("other c", 300))},
        {std::string("Data\\") + kSjisDir + "\\x.png", Text(Tagged("sjis dir", 100))},
        {std::string("data\\") + kSjisFile, Text(Tagged("sjis file", 50))},
        {"Data\\missing.png", "(none)"},
        {"Other\\missing.png", "(none)"},
        {"Data\\\\Sub\\a.png", "(none)"},
        {"Data", "(none)"},
        {tree_.Windows("Outside/o.png"), Text(Tagged("outside", 100))},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Contents(c.path), c.expected);
        // Every open made by Contents is closed again, so the manager's slot count returns to 0
        // after each case.
        EXPECT_EQ(GetArchiveManager()->openFileCount, 0);
    }
}

// Only the UTF-8 name exists on disk, so these opens succeed only if the Shift-JIS path is
// converted, and the .TXT case also shows that the suffix is matched without regard to case.
TEST_F(ArchiveAwareTest, LooseFileWithADoubleByteNameOpensThroughTheCallersPath) {
    // On disk the name is UTF-8; the library names it in Shift-JIS.
    tree_.WriteFile("Game/Other/\xE3\x82\xBD.txt", BytesOf("so"));
    EXPECT_EQ(Contents("Other\\\x83\x5C.txt"), "so");
    EXPECT_EQ(Contents("other\\\x83\x5C.TXT"), "so");
}

TEST_F(ArchiveAwareTest, RememberedArchiveThatCannotBeReacquiredFallsBackToTheLooseFile) {
    // This first open loads Data.kza and remembers it for the Data directory.
    EXPECT_EQ(Contents("Data\\Sub\\a.png"), Text(Tagged("archived a", 3000)));
    // Drops the now unused archive from memory, so the next open must load Data.kza again;
    // unlinking the file makes that load fail.
    PurgeUnusedArchives();
    ASSERT_EQ(unlink(tree_.Posix("Game/Data.kza").c_str()), 0);
    EXPECT_EQ(Contents("Data\\Sub\\a.png"), Text(Tagged("loose a", 500)));
}

// Handles are 0xF0000000 plus the slot index, so the test can predict each handle returned while
// the table is filling.
TEST_F(ArchiveAwareTest, SlotsHandOutAndReuseHandles) {
    LogCapture log;
    std::vector<FileHandle> handles;
    for (int i = 0; i < OPEN_FILE_SLOT_COUNT; i++) {
        // Alternating between two entries of the same archive keeps every slot on Data.kza, so at
        // the end one reference count covers them all.
        FileHandle h = FileAccessOpen(i % 2 ? "Data\\ten.bin" : "Data\\Sub\\a.png", 0, 1);
        ASSERT_EQ(h, static_cast<FileHandle>(0xF0000000u + i));
        handles.push_back(h);
    }
    EXPECT_EQ(GetArchiveManager()->openFileCount, OPEN_FILE_SLOT_COUNT);
    int32_t blocks = TrackedBlockCount();
    // With every slot taken, the open returns 0, allocates nothing and logs the limit message
    // checked below.
    EXPECT_EQ(FileAccessOpen("Other\\c.png", 0, 1), 0u);
    EXPECT_EQ(TrackedBlockCount(), blocks);
    EXPECT_NE(log.Take().find("同時に開けるファイルの数が限界を超えました\r\n"), std::string::npos);
    EXPECT_EQ(FileAccessClose(handles[100]), 0);
    FileHandle again = FileAccessOpen("Other\\c.png", 0, 1);
    // Slot 100 was freed above, so its handle is 0xF0000000 + 100 = 0xF0000064.
    EXPECT_EQ(again, 0xF0000064u);
    handles[100] = again;
    for (FileHandle h : handles) EXPECT_EQ(FileAccessClose(h), 0);
    EXPECT_EQ(GetArchiveManager()->openFileCount, 0);
    // All files of the archive are closed: its reference count is back at 0.
    ArchiveManager* m = GetArchiveManager();
    // The archive that served the last open is the one whose reference count must drop back to 0.
    EXPECT_EQ(m->archives[m->lastArchiveIndex]->refCount, 0);
}

TEST_F(ArchiveAwareTest, BadHandlesGiveMinusOne) {
    FileHandle open = FileAccessOpen("Other\\c.png", 0, 1);
    ASSERT_EQ(open, 0xF0000000u);
    // Only 0xF0000000 is open. The others are zero, an unopened slot, slot numbers at or beyond
    // the tagged range, handles without the 0xF0000000 tag, and one with bits set above the low
    // 32.
    const FileHandle bad[] = {0,
                              0xF0000001u,
                              0xF0000200u,
                              0xF0FFFFFFu,
                              0x00000000u | 5,
                              0xE0000000u,
                              static_cast<FileHandle>(0x1F0000000ull)};
    for (FileHandle h : bad) {
        SCOPED_TRACE(testing::Message() << std::hex << h);
        char b[4];
        EXPECT_EQ(ArchiveAwareClose(h), -1);
        EXPECT_EQ(ArchiveAwareTell(h), -1);
        EXPECT_EQ(ArchiveAwareSeek(h, 0, 0), -1);
        EXPECT_EQ(ArchiveAwareRead(b, 1, 1, h), -1);
        EXPECT_EQ(ArchiveAwareEof(h), -1);
        // Idle gives 1 for any handle, valid or not, unlike the other calls.
        EXPECT_EQ(ArchiveAwareIdle(h), 1);
    }
    EXPECT_EQ(FileAccessClose(open), 0);
    EXPECT_EQ(FileAccessClose(open), -1);  // closed twice
}

// Each path fails in a different way: a name the archive lacks with no loose fallback, an archive
// directory, a missing loose file, an empty component, and a file used as a directory.
TEST_F(ArchiveAwareTest, FailedOpensLeaveNothingBehind) {
    // Warm the archive so that its refCount can be watched.
    FileHandle keep = FileAccessOpen("Data\\ten.bin", 0, 1);
    ASSERT_NE(keep, 0u);
    ArchiveManager* m = GetArchiveManager();
    ArchiveTableEntry* data = m->archives[m->lastArchiveIndex];
    const char* paths[] = {"Data\\loose_only.png", "Data\\Sub", "Other\\none.png", "a\\\\b", "Data\\Sub\\a.png\\x"};
    for (const char* p : paths) {
        SCOPED_TRACE(p);
        int32_t blocks = TrackedBlockCount();
        EXPECT_EQ(FileAccessOpen(p, 0, 1), 0u);
        EXPECT_EQ(m->openFileCount, 1);
        EXPECT_EQ(TrackedBlockCount(), blocks);
        EXPECT_EQ(data->refCount, 1);
    }
    EXPECT_EQ(FileAccessClose(keep), 0);
}

// For Read, a and b are element size and count; for Seek, offset and whence. result, position and
// eof are what the call, Tell and Eof must then give.
struct DispatchStep {
    enum Kind { Read, Seek } kind;
    int32_t a, b;
    int32_t result, position, eof;
};

TEST_F(ArchiveAwareTest, DispatchersReadWholeElementsAlikeForLooseAndArchivedFiles) {
    // Over the ten bytes "0123456789": Read 4x3 takes two whole elements (8 bytes); the next 4x3
    // finds only 2 bytes, takes none, leaves the position at 8 and sets eof. Read 1x20 returns 10
    // without setting eof; only the following empty read sets it. Seek -4 from the end gives 6,
    // then +2 from the current position gives 8. A size or count of zero reads nothing, and
    // 0x10000 x 0x10001 overflows 32 bits and reads nothing.
    const DispatchStep steps[] = {
        {DispatchStep::Read, 4, 3, 2, 8, 0},    {DispatchStep::Read, 4, 3, 0, 8, -1},
        {DispatchStep::Read, 1, 1, 1, 9, -1},   {DispatchStep::Seek, 0, 0, 0, 0, 0},  // eof stays until a seek
        {DispatchStep::Read, 1, 20, 10, 10, 0}, {DispatchStep::Read, 1, 1, 0, 10, -1},
        {DispatchStep::Seek, -4, 2, 0, 6, 0},   {DispatchStep::Seek, 2, 1, 0, 8, 0},
        {DispatchStep::Read, 3, 1, 0, 8, -1},   {DispatchStep::Seek, -8, 1, 0, 0, 0},
        {DispatchStep::Read, 0, 9, 0, 0, 0},    {DispatchStep::Read, 5, 0, 0, 0, 0},
        {DispatchStep::Read, 5, 1, 1, 5, 0},    {DispatchStep::Read, 0x10000, 0x10001, 0, 5, -1},
    };
    // The same steps run on the loose copy and on the stored archive entry, which must behave
    // alike.
    for (const char* path : {"Other\\ten.bin", "Data\\ten.bin"}) {
        SCOPED_TRACE(path);
        FileHandle h = FileAccessOpen(path, 0, 1);
        ASSERT_NE(h, 0u);
        const std::string data = "0123456789";
        for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); i++) {
            const DispatchStep& s = steps[i];
            SCOPED_TRACE(i);
            if (s.kind == DispatchStep::Read) {
                char buf[32];
                // The '#' fill shows which bytes a read wrote: exactly the bytes it moved past,
                // and nothing after them, not even part of an element it refused.
                memset(buf, '#', sizeof(buf));
                int32_t before = FileAccessTell(h);
                EXPECT_EQ(FileAccessRead(buf, static_cast<uint32_t>(s.a), static_cast<uint32_t>(s.b), h), s.result);
                int32_t moved = s.position - before;
                if (moved > 0) { EXPECT_EQ(std::string(buf, static_cast<size_t>(moved)), data.substr(before, moved)); }
                // When nothing moved, buf[0] must still be '#', so a refused partial element
                // leaves no bytes behind.
                EXPECT_EQ(buf[moved > 0 ? moved : 0], '#');
            } else {
                EXPECT_EQ(FileAccessSeek(h, s.a, s.b), s.result);
            }
            EXPECT_EQ(FileAccessTell(h), s.position);
            EXPECT_EQ(FileAccessEof(h), s.eof);
            EXPECT_EQ(FileAccessIdle(h), 1);
        }
        EXPECT_EQ(FileAccessClose(h), 0);
    }
}

TEST_F(ArchiveAwareTest, SeeksOutsideTheFileFollowEachKindsRule) {
    FileHandle loose = FileAccessOpen("Other\\ten.bin", 0, 1);
    FileHandle archived = FileAccessOpen("Data\\ten.bin", 0, 1);
    ASSERT_NE(loose, 0u);
    ASSERT_NE(archived, 0u);
    char b[4];
    // A loose file refuses a negative target and allows one past its end.
    EXPECT_EQ(FileAccessSeek(loose, -1, 0), -1);
    EXPECT_EQ(FileAccessSeek(loose, 15, 0), 0);
    EXPECT_EQ(FileAccessTell(loose), 15);
    EXPECT_EQ(FileAccessRead(b, 1, 1, loose), 0);
    EXPECT_EQ(FileAccessEof(loose), -1);
    // An archived file clamps both to its bounds.
    EXPECT_EQ(FileAccessSeek(archived, -1, 0), 0);
    EXPECT_EQ(FileAccessTell(archived), 0);
    EXPECT_EQ(FileAccessSeek(archived, 15, 0), 0);
    EXPECT_EQ(FileAccessTell(archived), 10);
    EXPECT_EQ(FileAccessRead(b, 1, 1, archived), 0);
    EXPECT_EQ(FileAccessEof(archived), -1);
    EXPECT_EQ(FileAccessClose(loose), 0);
    EXPECT_EQ(FileAccessClose(archived), 0);
}

TEST_F(ArchiveAwareTest, FileStreamsOverLooseAndArchivedCopiesAgree) {
    // A loose copy with the same bytes as the compressed Sub\a.png, so the two streams can be
    // compared step by step.
    tree_.WriteFile("Game/Other/copy.bin", Tagged("archived a", 3000));
    FileHandle loose = FileAccessOpen("Other\\copy.bin", 0, 1);
    FileHandle archived = FileAccessOpen("Data\\Sub\\a.png", 0, 1);  // compressed
    FileHandle stored = FileAccessOpen("Data\\Sub\\stored.bin", 0, 1);
    ASSERT_NE(loose, 0u);
    ASSERT_NE(archived, 0u);
    ASSERT_NE(stored, 0u);
    ArchiveManager* m = GetArchiveManager();
    // The low 16 bits of a handle are its slot index. A compressed entry gets a decoded buffer and
    // a stored entry reads without one.
    EXPECT_NE(m->files[archived & 0xFFFF]->entry.decoded, nullptr);
    EXPECT_EQ(m->files[stored & 0xFFFF]->entry.decoded, nullptr);
    StreamSource a, b;
    a.Functions = b.Functions = *GetFileStreamSet();
    a.Data = loose;
    b.Data = archived;
    // Readers measure a stream by seeking to its end.
    EXPECT_EQ(a.Functions.Seek(a.Data, 0, 2), 0);
    EXPECT_EQ(b.Functions.Seek(b.Data, 0, 2), 0);
    EXPECT_EQ(a.Functions.Tell(a.Data), 3000);
    EXPECT_EQ(b.Functions.Tell(b.Data), 3000);
    a.Functions.Seek(a.Data, 0, 0);
    b.Functions.Seek(b.Data, 0, 0);
    // Each round asks for 5 elements of each size, 8015 bytes in all against a 3000-byte file. In
    // the first round the 1000-byte elements meet only 60 remaining bytes and take none, and the
    // last reads reach the end, so both streams must agree on partial elements and on eof.
    const uint32_t sizes[] = {7, 1, 64, 3, 500, 13, 1000, 7, 7, 1};
    for (int round = 0; round < 4; round++) {
        for (uint32_t size : sizes) {
            std::vector<uint8_t> x(size * 5), y(size * 5);
            int32_t nx = a.Functions.Read(x.data(), size, 5, a.Data);
            int32_t ny = b.Functions.Read(y.data(), size, 5, b.Data);
            ASSERT_EQ(nx, ny);
            ASSERT_EQ(x, y);
            ASSERT_EQ(a.Functions.Tell(a.Data), b.Functions.Tell(b.Data));
            ASSERT_EQ(a.Functions.Eof(a.Data), b.Functions.Eof(b.Data));
        }
    }
    EXPECT_NE(a.Functions.Eof(a.Data), 0);
    EXPECT_EQ(a.Functions.Eof(a.Data), -1);
    EXPECT_EQ(a.Functions.Idle(a.Data), 1);
    EXPECT_EQ(a.Functions.Close(a.Data), 0);
    EXPECT_EQ(b.Functions.Close(b.Data), 0);
    // Stored and compressed entries give the same bytes as their sources.
    std::vector<uint8_t> all(3000);
    // The stored handle was never read by the streams above, so this one 3000-byte element must
    // come back whole.
    EXPECT_EQ(FileAccessRead(all.data(), 3000, 1, stored), 1);
    EXPECT_EQ(all, Tagged("stored", 3000));
    EXPECT_EQ(FileAccessClose(stored), 0);
}

TEST_F(ArchiveAwareTest, ShortReadInsideAnArchiveIsReportedAsShort) {
    FileHandle h = FileAccessOpen("Data\\Sub\\stored.bin", 0, 1);
    ASSERT_NE(h, 0u);
    // The stored entry was the only file opened, so it holds slot 0.
    ArchiveEntryStream* s = &GetArchiveManager()->files[0]->entry;
    uint32_t start = s->archive->header.dataOffset + s->entry.dataOffset;
    // Cuts the archive 1234 bytes into the entry's data while the handle is still open.
    ASSERT_EQ(truncate(tree_.Posix("Game/Data.kza").c_str(), start + 1234), 0);
    std::vector<uint8_t> buf(3000);
    // The short read returns only the bytes that remain, since each element is one byte.
    EXPECT_EQ(FileAccessRead(buf.data(), 1, 3000, h), 1234);
    EXPECT_EQ(FileAccessTell(h), 1234);
    EXPECT_EQ(FileAccessEof(h), -1);
    // Nothing remains, so even two 100-byte elements give 0.
    EXPECT_EQ(FileAccessRead(buf.data(), 100, 2, h), 0);
    EXPECT_EQ(FileAccessClose(h), 0);
}

TEST_F(ArchiveAwareTest, PlainSetIgnoresArchivesAndDirectoriesRoundTrip) {
    // The plain set ignores archives and serves the loose Game/Data tree, including
    // loose_only.png, which the archive-aware set refuses.
    SystemState.PlainFileAccess = 1;
    SelectFileAccessSet(nullptr);
    EXPECT_EQ(GetActiveFileAccessSet()->Open, GetPlainFileAccessSet()->Open);
    EXPECT_EQ(Contents("Data\\Sub\\a.png"), Text(Tagged("loose a", 500)));
    EXPECT_EQ(Contents("Data\\loose_only.png"), Text(Tagged("loose only", 500)));
    SystemState.PlainFileAccess = 0;
    SelectFileAccessSet(nullptr);
    EXPECT_EQ(GetActiveFileAccessSet()->Open, GetArchiveAwareFileAccessSet()->Open);
    char dir[FILE_DIR_BUFFER_SIZE];
    // GetDir reports the current directory in Windows form; the saved path is handed back to
    // SetDir to undo the change to Other.
    EXPECT_EQ(FileAccessGetDir(dir), 0);
    EXPECT_EQ(std::string(dir), tree_.Windows("Game"));
    EXPECT_EQ(FileAccessSetDir(tree_.Windows("Game/Other").c_str()), 0);
    EXPECT_EQ(Contents("c.png"), Text(Tagged("other c", 300)));
    EXPECT_EQ(FileAccessSetDir(dir), 0);
}

}  // namespace
