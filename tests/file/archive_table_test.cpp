/*
 * Tests the archive table, which opens archive files by path into a fixed table of
 * ARCHIVE_TABLE_SIZE entries with reference counts, releases them, and closes unused entries only
 * when a slot is needed or the manager stops. Missing or malformed files are never entered. Each
 * test runs with the current directory set to a Game folder inside a temporary tree. A tracked
 * block count shows that closing every entry returns all memory.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file/archive_table.h"
#include "tests/file/file_test_support.h"

namespace {

TEST(ArchiveTable, HoldsUpTo512AndPurgesOnlyUnusedArchives) {
    TempTree tree;
    std::vector<uint8_t> archive;
    std::string error;
    ASSERT_EQ(BuildKzaArchive({{"x.bin", BytesOf("x")}}, {}, KzaPackOptions(), &archive, &error), 0);
    std::vector<std::string> paths;
    // One more file than the table holds, so the last path can test a full table.
    for (int i = 0; i <= ARCHIVE_TABLE_SIZE; i++) {
        tree.WriteFile("a" + std::to_string(i) + ".kza", archive);
        paths.push_back(tree.Windows("a" + std::to_string(i) + ".kza"));
    }
    tree.MakeDir("Game");
    // Taken before any archive opens; checked again at the end.
    int32_t blocks = TrackedBlockCount();
    ScopedCurrentDir cd(tree.Windows("Game"));
    ArchiveManager* m = GetArchiveManager();
    // A fresh table hands out slots in order, so path i lands in entry i.
    for (int i = 0; i < ARCHIVE_TABLE_SIZE; i++) ASSERT_EQ(AcquireArchive(paths[i].c_str(), -1), i);
    EXPECT_EQ(m->archiveCount, ARCHIVE_TABLE_SIZE);
    // The same path again is the same entry, found with or without a hint.
    EXPECT_EQ(AcquireArchive(paths[7].c_str(), -1), 7);
    EXPECT_EQ(AcquireArchive(paths[7].c_str(), 7), 7);
    EXPECT_EQ(AcquireArchive(paths[7].c_str(), 3), 7);
    // One acquire in the loop plus three here gives 4.
    EXPECT_EQ(m->archives[7]->refCount, 4);
    // Every entry has a nonzero count, so nothing can be purged and the extra archive gets no
    // slot.
    EXPECT_EQ(AcquireArchive(paths[ARCHIVE_TABLE_SIZE].c_str(), -1), -1);  // all in use

    EXPECT_EQ(ReleaseArchive(300), 0);
    EXPECT_EQ(m->archives[300]->refCount, 0);
    EXPECT_EQ(m->archiveCount, ARCHIVE_TABLE_SIZE);  // stays open until a purge
    // Releasing an entry already at zero fails, as do indexes outside 0..ARCHIVE_TABLE_SIZE-1.
    EXPECT_EQ(ReleaseArchive(300), -1);
    EXPECT_EQ(ReleaseArchive(-1), -1);
    EXPECT_EQ(ReleaseArchive(ARCHIVE_TABLE_SIZE), -1);
    // Reacquired while still open: no reload.
    ArchiveRecord* before = &m->archives[300]->record;
    EXPECT_EQ(AcquireArchive(paths[300].c_str(), -1), 300);
    EXPECT_EQ(&m->archives[300]->record, before);
    EXPECT_EQ(ReleaseArchive(300), 0);

    // Entry 300 is the only one at zero references, so it is closed and its slot is given to the
    // new path.
    EXPECT_EQ(AcquireArchive(paths[ARCHIVE_TABLE_SIZE].c_str(), -1), 300);  // purged and reused
    EXPECT_EQ(m->archiveCount, ARCHIVE_TABLE_SIZE);
    EXPECT_EQ(m->archives[300]->refCount, 1);

    // Stop closes what nothing uses; the rest stays (7 is still held 3 times).
    for (int i = 0; i < 10; i++) ReleaseArchive(i);
    StopArchiveManager();
    // Entries 0-6, 8 and 9 reach zero references, but 7 only drops from 4 to 3, so stopping closes
    // nine entries.
    EXPECT_EQ(m->archiveCount, ARCHIVE_TABLE_SIZE - 9);
    EXPECT_NE(m->archives[7], nullptr);
    EXPECT_EQ(m->archives[8], nullptr);
    // Every remaining reference is dropped so the second stop empties the whole table.
    for (int i = 0; i < ARCHIVE_TABLE_SIZE; i++)
        while (m->archives[i] && m->archives[i]->refCount > 0) ReleaseArchive(i);
    StopArchiveManager();
    EXPECT_EQ(m->archiveCount, 0);
    EXPECT_EQ(TrackedBlockCount(), blocks);
}

TEST(ArchiveTable, MissingOrBadArchivesAreNotEntered) {
    TempTree tree;
    tree.WriteFile("bad.kza", BytesOf("not an archive at all, just text"));
    tree.MakeDir("Game");
    ScopedCurrentDir cd(tree.Windows("Game"));
    LogCapture log;
    EXPECT_EQ(AcquireArchive(tree.Windows("none.kza").c_str(), -1), -1);
    // Only a file that exists but cannot be read as an archive is logged.
    EXPECT_EQ(log.Take(), "");  // a missing archive is no error
    EXPECT_EQ(AcquireArchive(tree.Windows("bad.kza").c_str(), -1), -1);
    EXPECT_NE(log.Take(), "");
    EXPECT_EQ(GetArchiveManager()->archiveCount, 0);
    // A 300-character path and a null path are both refused.
    EXPECT_EQ(AcquireArchive(std::string(300, 'x').c_str(), -1), -1);
    EXPECT_EQ(AcquireArchive(nullptr, -1), -1);
}

TEST(ArchiveTable, StartTakesTheCurrentDirectoryAsProbeRoot) {
    TempTree tree;
    tree.MakeDir("Game");
    ScopedCurrentDir cd(tree.Windows("Game"));
    std::string expected = tree.Windows("Game");
    // The probe root is compared after upper-casing ASCII letters only.
    for (char& c : expected)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    EXPECT_EQ(std::string(GetArchiveManager()->probeRoot), expected);
    EXPECT_EQ(GetArchiveManager()->lastPrefixLength, 0);
    EXPECT_EQ(GetArchiveManager()->openFileCount, 0);
}

}  // namespace
