/*
 * Tests plain file access in direct mode (0) and threaded mode (1). The same read and seek scripts
 * run in both modes, random operations are replayed on one handle of each kind, and system calls
 * are made to fail through injected faults. Each test in the fixture also checks that the tracked
 * block count returns to its value at the start. The number of threads is read from
 * /proc/self/task to show that a threaded handle owns one thread and that closing the handle ends
 * it.
 */
#include <dirent.h>
#include <unistd.h>

#include <sched.h>

#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file/plain_file.h"
#include "platform/testing/testing.h"
#include "tests/file/file_test_support.h"

namespace {

int CountThreads() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        // Entries are the process's threads; names beginning with '.' are the "." and ".."
        // entries.
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') n++;
        closedir(d);
    }
    return n;
}

struct Step {
    enum Kind { Read, Seek } kind;
    int32_t a, b;  // read: size, count; seek: offset, whence
    // PlainFileEof reports -1 at the end, where the memory stream reports 1.
    int32_t result, position, eof;
};

class PlainFileTest : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        baseline_ = TrackedBlockCount();
        tree_.WriteFile("ten.bin", BytesOf("0123456789"));
    }
    void TearDown() override {
        plat::testing::ClearFaults();
        EXPECT_EQ(TrackedBlockCount(), baseline_);
    }
    TempTree tree_;
    int32_t baseline_ = 0;
};

TEST_P(PlainFileTest, ReadsWholeElementsAndSeeks) {
    const Step steps[] = {
        {Step::Read, 4, 3, 2, 8, 0},     {Step::Read, 4, 3, 0, 8, -1},   {Step::Seek, 0, 1, 0, 8, 0},
        {Step::Read, 1, 5, 2, 10, 0},    {Step::Read, 1, 1, 0, 10, -1},  {Step::Seek, 0, 0, 0, 0, 0},
        {Step::Read, 0, 5, 0, 0, 0},     {Step::Read, 5, 0, 0, 0, 0},    {Step::Read, 1, 20, 10, 10, 0},
        {Step::Seek, -11, 1, -1, 10, 0}, {Step::Seek, -1, 0, -1, 10, 0}, {Step::Seek, 15, 0, 0, 15, 0},
        {Step::Read, 1, 1, 0, 15, -1},   {Step::Seek, -3, 2, 0, 7, 0},   {Step::Read, 2, 1, 1, 9, 0},
        {Step::Seek, -9, 1, 0, 0, 0},    {Step::Read, 3, 3, 3, 9, 0},    {Step::Read, 0x10000, 0x10000, 0, 9, -1},
    };
    // GetParam picks direct (0) or threaded (1) access.
    FileHandle h = PlainFileOpen(tree_.Windows("ten.bin").c_str(), GetParam(), 1);
    ASSERT_NE(h, 0u);
    const std::string data = "0123456789";
    for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); i++) {
        const Step& s = steps[i];
        SCOPED_TRACE(i);
        if (s.kind == Step::Read) {
            char buf[64];
            memset(buf, '#', sizeof(buf));
            int32_t before = PlainFileTell(h);
            EXPECT_EQ(PlainFileRead(buf, static_cast<uint32_t>(s.a), static_cast<uint32_t>(s.b), h), s.result);
            int32_t moved = s.position - before;
            // The bytes delivered must match the file at the old position.
            if (moved > 0) { EXPECT_EQ(std::string(buf, static_cast<size_t>(moved)), data.substr(before, moved)); }
            // The byte after those delivered stays '#'. When nothing moved, buf[0] must be
            // untouched, so a read that fails delivers no bytes.
            EXPECT_EQ(buf[moved > 0 ? moved : 0], '#');
        } else {
            EXPECT_EQ(PlainFileSeek(h, s.a, s.b), s.result);
        }
        EXPECT_EQ(PlainFileTell(h), s.position);
        EXPECT_EQ(PlainFileEof(h), s.eof);
    }
    EXPECT_EQ(PlainFileClose(h), 0);
}

TEST_P(PlainFileTest, EmptyAndMissingFiles) {
    tree_.WriteFile("empty.bin", {});
    FileHandle h = PlainFileOpen(tree_.Windows("empty.bin").c_str(), GetParam(), 1);
    ASSERT_NE(h, 0u);
    char b[4];
    EXPECT_EQ(PlainFileRead(b, 1, 4, h), 0);
    // An empty file is at its end after the first read.
    EXPECT_EQ(PlainFileEof(h), -1);
    EXPECT_EQ(PlainFileClose(h), 0);
    EXPECT_EQ(PlainFileOpen(tree_.Windows("missing.bin").c_str(), GetParam(), 1), 0u);
    // A missing file and a null name both give the handle 0.
    EXPECT_EQ(PlainFileOpen(nullptr, GetParam(), 1), 0u);
}

INSTANTIATE_TEST_SUITE_P(DirectAndThreaded, PlainFileTest, ::testing::Values(0, 1));

TEST(PlainFileThread, RandomReadsAndSeeksMatchDirectReadsAndCloseEndsTheThread) {
    TempTree tree;
    std::vector<uint8_t> data = PatternBytes(300 * 1024 + 17, 21);
    tree.WriteFile("big.bin", data);
    // Counted before opening, so the threaded handle's own thread can be seen.
    int threadsBefore = CountThreads();
    FileHandle direct = PlainFileOpen(tree.Windows("big.bin").c_str(), 0, 1);
    FileHandle threaded = PlainFileOpen(tree.Windows("big.bin").c_str(), 1, 1);
    ASSERT_NE(direct, 0u);
    ASSERT_NE(threaded, 0u);
    EXPECT_EQ(CountThreads(), threadsBefore + 1);
    std::mt19937 rng(5);
    std::vector<uint8_t> a(70000), b(70000);
    for (int i = 0; i < 400; i++) {
        if (rng() % 4 == 0) {
            // Targets reach up to 100 bytes past the end, so seeks past the end are also compared.
            int32_t target = static_cast<int32_t>(rng() % (data.size() + 100));
            int32_t whence = static_cast<int32_t>(rng() % 3);
            // Each whence gets an offset that reaches the same target. The direct handle's
            // position stands for both, because the positions are asserted equal after every step.
            int32_t offset = whence == 0   ? target
                             : whence == 1 ? target - PlainFileTell(direct)
                                           : target - static_cast<int32_t>(data.size());
            ASSERT_EQ(PlainFileSeek(direct, offset, whence), PlainFileSeek(threaded, offset, whence));
        } else {
            uint32_t size = 1 + rng() % 16;
            // The count is below 64 or below 4000. The largest request, 16 * 3999 = 63984 bytes,
            // fits the 70000-byte buffers.
            uint32_t count = rng() % (rng() % 2 ? 64 : 4000);
            int32_t na = PlainFileRead(a.data(), size, count, direct);
            int32_t nb = PlainFileRead(b.data(), size, count, threaded);
            ASSERT_EQ(na, nb) << i;
            // The comparison covers only whole elements delivered, na * size bytes.
            ASSERT_EQ(memcmp(a.data(), b.data(), static_cast<size_t>(na) * size), 0) << i;
        }
        ASSERT_EQ(PlainFileTell(direct), PlainFileTell(threaded));
        ASSERT_EQ(PlainFileEof(direct), PlainFileEof(threaded));
    }
    // Reading on from where the last read ended is served from the read-ahead
    // buffer once the thread had a pause to fill it.
    PlainFileSeek(threaded, 1000, 0);
    PlainFileRead(a.data(), 1, 10, threaded);
    EXPECT_EQ(PlainFileIdle(threaded), 1);
    EXPECT_EQ(PlainFileClose(threaded), 0);
    EXPECT_EQ(PlainFileClose(direct), 0);
    // The system thread leaves a moment after it signalled its end.
    time_t deadline = time(nullptr) + 10;
    while (CountThreads() > threadsBefore && time(nullptr) < deadline) sched_yield();
    EXPECT_EQ(CountThreads(), threadsBefore);
}

TEST(PlainFileThread, ThreadCreationFailureIsLoggedAndLeavesNothing) {
    TempTree tree;
    tree.WriteFile("x.bin", BytesOf("x"));
    LogCapture log;
    int32_t before = TrackedBlockCount();
    // Only the next CreateThread call fails.
    plat::testing::InjectFault("CreateThread", 1);
    EXPECT_EQ(PlainFileOpen(tree.Windows("x.bin").c_str(), 1, 1), 0u);
    plat::testing::ClearFaults();
    // A failed open frees everything it allocated.
    EXPECT_EQ(TrackedBlockCount(), before);
    EXPECT_NE(log.Take().find("ファイルアクセス専用スレッドの作成に失敗しました\r\n"), std::string::npos);
}

TEST(PlainFile, FailedSystemReadReturnsZeroAndKeepsThePosition) {
    TempTree tree;
    tree.WriteFile("x.bin", BytesOf("abcdef"));
    FileHandle h = PlainFileOpen(tree.Windows("x.bin").c_str(), 0, 1);
    ASSERT_NE(h, 0u);
    char b[8] = {};
    ASSERT_EQ(PlainFileRead(b, 1, 2, h), 2);
    plat::testing::InjectFault("ReadFile", 1);
    // A read failed by the system returns 0 and leaves the position at 2; the next read delivers
    // "cd" as if nothing had failed.
    EXPECT_EQ(PlainFileRead(b, 1, 2, h), 0);
    plat::testing::ClearFaults();
    EXPECT_EQ(PlainFileTell(h), 2);
    EXPECT_EQ(PlainFileRead(b, 1, 2, h), 2);
    EXPECT_EQ(std::string(b, 2), "cd");
    EXPECT_EQ(PlainFileClose(h), 0);
}

TEST(PlainFile, FileThatShrankReadsWhatIsThereAndEnds) {
    TempTree tree;
    tree.WriteFile("x.bin", BytesOf("abcdefgh"));
    FileHandle h = PlainFileOpen(tree.Windows("x.bin").c_str(), 0, 1);
    ASSERT_NE(h, 0u);
    // The file is cut to 5 bytes after it has been opened.
    ASSERT_EQ(truncate(tree.Posix("x.bin").c_str(), 5), 0);
    char b[8] = {};
    EXPECT_EQ(PlainFileRead(b, 2, 4, h), 2);  // five bytes came: two whole elements
    // The position moves by all 5 bytes, including the odd byte that does not complete an element.
    EXPECT_EQ(PlainFileTell(h), 5);
    EXPECT_EQ(PlainFileEof(h), -1);
    EXPECT_EQ(PlainFileClose(h), 0);
}

TEST(PlainFile, FilesOfTwoGigabytesOrMoreAreRefused) {
    TempTree tree;
    tree.WriteFile("huge.bin", {});
    // 0x80000000 is 2^31 bytes, one more than the largest int32 value.
    ASSERT_EQ(truncate(tree.Posix("huge.bin").c_str(), 0x80000000LL), 0);  // sparse
    LogCapture log;
    EXPECT_EQ(PlainFileOpen(tree.Windows("huge.bin").c_str(), 0, 1), 0u);
    EXPECT_NE(log.Take().find("扱える範囲を超えています"), std::string::npos);
}

TEST(PlainFile, DirectoryFunctions) {
    TempTree tree;
    tree.MakeDir("Sub");
    char saved[FILE_DIR_BUFFER_SIZE];
    ASSERT_GT(PlainFileGetDir(saved), 0);
    // The directory exists as "Sub" but is set as "sub". The path is matched without regard to
    // case, and GetDir reports the case as it is on disk.
    EXPECT_NE(PlainFileSetDir(tree.Windows("sub").c_str()), 0);
    char now[FILE_DIR_BUFFER_SIZE];
    int32_t n = PlainFileGetDir(now);
    EXPECT_EQ(std::string(now), tree.Windows("Sub"));
    // GetDir returns the length of the name it wrote.
    EXPECT_EQ(n, static_cast<int32_t>(strlen(now)));
    EXPECT_EQ(PlainFileSetDir(tree.Windows("nowhere").c_str()), 0);
    // The saved directory is put back so later tests are not affected.
    EXPECT_NE(PlainFileSetDir(saved), 0);
}

}  // namespace
