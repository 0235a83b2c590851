// "HiScore.sav" read and written in a private directory: good, missing,
// short, garbage and unreadable files, and a directory that cannot be written.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "game/high_score.h"
#include "temp_dir.h"

namespace {

// Tests LoadHiScore and SaveHiScore on real files named HiScore.sav, each case in a fresh TempDir
// that is also the working directory, so the functions find the file by its bare name. The global
// HiScoreTable is set before each call and compared after it. This shows what a failed load
// leaves: a missing or unreadable file keeps the held table, while an empty or short file still
// overwrites it with whatever could be decoded. Bytes and Table build the little-endian file
// contents and the expected records from the same score lists.
std::string Bytes(std::initializer_list<int32_t> scores) {
    std::string out;
    for (int32_t s : scores) {
        const uint32_t v = static_cast<uint32_t>(s);
        for (int b = 0; b < 4; ++b) out.push_back(static_cast<char>(v >> (8 * b)));
    }
    return out;
}

HiScoreRecord Table(std::initializer_list<int32_t> scores) {
    // Unlisted entries stay 0 from the value-initialised record.
    HiScoreRecord t = {};
    int i = 0;
    for (int32_t s : scores) t.score[i++] = s;
    return t;
}

void ExpectTable(const HiScoreRecord& expected, const char* what) {
    for (int i = 0; i < HiScoreCount; ++i)
        EXPECT_EQ(HiScoreTable.score[i], expected.score[i]) << what << " entry " << i;
}

TEST(HiScoreFile, LoadsWhatTheFileHoldsAndKeepsTheTableWhenThereIsNoFile) {
    const HiScoreRecord held = Table({900, 800, 700, 600, 500, 400, 300, 200, 100});
    std::string garbage(36, '\0');
    // These are arbitrary bytes; the expected table is whatever DecodeHiScores makes of them, so
    // the load must decode exactly as the decoder does.
    for (int i = 0; i < 36; ++i) garbage[i] = static_cast<char>(i * 37 + 11);
    HiScoreRecord garbageTable;
    DecodeHiScores(reinterpret_cast<const uint8_t*>(garbage.data()), 36, garbageTable);

    struct Case {
        const char* what;
        bool write;
        std::string bytes;
        int result;
        HiScoreRecord table;
    };
    // The result is 0 only when nine full scores were read, and -1 for a missing file or fewer
    // than 36 bytes; bytes past the 36th are ignored.
    const Case cases[] = {
        {"a full table", true, Bytes({90, 80, 70, 60, 50, 40, 30, 20, 10}), 0,
         Table({90, 80, 70, 60, 50, 40, 30, 20, 10})},
        {"no file: the table held stays", false, "", -1, held},
        {"empty file", true, "", -1, Table({})},
        {"five scores and a partial one", true, Bytes({50, 40, 30, 20, 10}) + "\x07\x07", -1,
         Table({50, 40, 30, 20, 10})},
        {"garbage reads as nine scores", true, garbage, 0, garbageTable},
        {"bytes after the ninth score are not read", true, Bytes({9, 8, 7, 6, 5, 4, 3, 2, 1, 99, 98}), 0,
         Table({9, 8, 7, 6, 5, 4, 3, 2, 1})},
    };
    for (const Case& c : cases) {
        gametest::TempDir dir;
        if (c.write) dir.Write("HiScore.sav", c.bytes);
        // The table is reset before each load so the no-file case can show it untouched.
        HiScoreTable = held;
        EXPECT_EQ(LoadHiScore(), c.result) << c.what;
        ExpectTable(c.table, c.what);
    }
}

TEST(HiScoreFile, AnUnreadableFileLeavesTheTableAsItIs) {
    gametest::TempDir dir;
    // A directory of that name opens but cannot be read.
    ASSERT_EQ(mkdir((dir.path() + "/HiScore.sav").c_str(), 0700), 0);
    const HiScoreRecord held = Table({5, 4, 3});
    HiScoreTable = held;
    EXPECT_EQ(LoadHiScore(), -1);
    ExpectTable(held, "directory");
    // And it cannot be written either; nothing breaks.
    EXPECT_EQ(SaveHiScore(), -1);
    ExpectTable(held, "after the failed save");
}

TEST(HiScoreFile, SavesThirtySixBytesAndReadsThemBack) {
    gametest::TempDir dir;
    dir.Write("HiScore.sav", std::string(100, 'x'));  // longer than a table: cut to it
    HiScoreTable = Table({1000, 900, -1, 0, 0, 0, 0, 0, 0});
    // A successful save truncates the 100 x's, so the file then holds exactly the 36 table bytes.
    ASSERT_EQ(SaveHiScore(), 0);
    EXPECT_EQ(dir.Read("HiScore.sav"), Bytes({1000, 900, -1, 0, 0, 0, 0, 0, 0}));
    HiScoreTable = Table({});
    EXPECT_EQ(LoadHiScore(), 0);
    ExpectTable(Table({1000, 900, -1}), "read back");
}

}  // namespace
