/*
 * Tests a memory stream over a fixed 10-byte block holding 0xA0..0xA9. Table-driven read and seek
 * cases, write bounds, the refusals of Open and access through the generic function set are each
 * covered. Each read and seek case first puts the stream back at a known position. The tests also
 * check that the stream never writes outside the caller's buffer or the block.
 */
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "file/stream_source.h"
#include "tests/file/file_test_support.h"

namespace {

// One read: the element size and count passed, then the element count returned and the position
// and end flag expected afterwards.
struct ReadStep {
    uint32_t elementSize, count;
    int32_t result, position, eof;
};

struct ReadCase {
    const char* name;
    std::vector<ReadStep> steps;
};

class MemoryStreamTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (int i = 0; i < 10; i++) block_[i] = static_cast<uint8_t>(0xA0 + i);
        stream_ = MemoryStreamOpen(block_, 10);
        ASSERT_NE(stream_, nullptr);
    }
    void TearDown() override { EXPECT_EQ(MemoryStreamClose(stream_), 0); }
    uint8_t block_[10];
    MemoryStream* stream_ = nullptr;
};

TEST_F(MemoryStreamTest, ReadSequencesGiveElementsPositionAndEof) {
    const ReadCase cases[] = {
        {"4x3 twice then end", {{4, 3, 2, 8, 0}, {4, 3, 1, 10, 0}, {4, 3, 0, 10, 1}}},
        {"1x20 takes all", {{1, 20, 10, 10, 0}, {1, 1, 0, 10, 1}}},
        {"3x1 steps", {{3, 1, 1, 3, 0}, {3, 1, 1, 6, 0}, {3, 1, 1, 9, 0}, {3, 1, 1, 10, 0}, {3, 1, 0, 10, 1}}},
        {"zero size or count changes nothing", {{0, 5, 0, 0, 0}, {5, 0, 0, 0, 0}, {10, 1, 1, 10, 0}}},
        {"element larger than block", {{16, 1, 1, 10, 0}, {16, 1, 0, 10, 1}}},
        {"overflowing product", {{0x10000, 0x10000, 1, 10, 0}}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts again at 0; the seek test shows that seeking also clears the end flag.
        MemoryStreamSeek(stream_, 0, 0);
        for (const ReadStep& s : c.steps) {
            uint8_t out[64];
            // 0xEE marks bytes the read must not touch.
            memset(out, 0xEE, sizeof(out));
            int32_t before = MemoryStreamTell(stream_);
            EXPECT_EQ(MemoryStreamRead(out, s.elementSize, s.count, stream_), s.result);
            EXPECT_EQ(MemoryStreamTell(stream_), s.position);
            EXPECT_EQ(MemoryStreamEof(stream_), s.eof);
            // The bytes handed over are the block's, and nothing more is written.
            int32_t copied = s.position - before;
            EXPECT_EQ(memcmp(out, block_ + before, static_cast<size_t>(copied)), 0);
            EXPECT_EQ(out[copied], 0xEE);
        }
    }
}

TEST_F(MemoryStreamTest, SeekClampsAndClearsEof) {
    struct SeekCase {
        int32_t start, offset, whence, position;
    } cases[] = {
        {0, 15, 0, 10}, {0, -5, 0, 0}, {4, 3, 1, 7}, {4, -9, 1, 0},          {4, 0, 2, 10},
        {4, -3, 2, 7},  {4, 5, 2, 10}, {2, 6, 7, 6}, {4, 0x7FFFFFFF, 1, 10}, {4, -0x7FFFFFFF - 1, 1, 0},
    };
    for (const SeekCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " " << c.offset << " " << c.whence);
        // A read at the end sets the end flag first, so every case also proves that a successful
        // seek clears it.
        MemoryStreamSeek(stream_, 10, 0);
        uint8_t b;
        MemoryStreamRead(&b, 1, 1, stream_);
        ASSERT_EQ(MemoryStreamEof(stream_), 1);
        MemoryStreamSeek(stream_, c.start, 0);
        EXPECT_EQ(MemoryStreamSeek(stream_, c.offset, c.whence), 0);
        EXPECT_EQ(MemoryStreamTell(stream_), c.position);
        EXPECT_EQ(MemoryStreamEof(stream_), 0);
    }
}

TEST_F(MemoryStreamTest, WriteNeverGrowsTheBlock) {
    const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    MemoryStreamSeek(stream_, 4, 0);
    // From 4 there are 6 bytes, room for one 4-byte element, so one element is written.
    EXPECT_EQ(MemoryStreamWrite(data, 4, 2, stream_), 1);  // room for one element
    EXPECT_EQ(MemoryStreamTell(stream_), 8);
    // Unlike a read, a write never takes part of an element: block_[8] keeps its old value and the
    // end flag stays clear.
    EXPECT_EQ(MemoryStreamWrite(data, 4, 1, stream_), 0);  // a part of one is not written
    EXPECT_EQ(block_[8], 0xA8);
    EXPECT_EQ(MemoryStreamEof(stream_), 0);
    EXPECT_EQ(MemoryStreamWrite(data, 2, 1, stream_), 1);
    // At position 10 nothing fits; this write sets the end flag.
    EXPECT_EQ(MemoryStreamWrite(data, 1, 1, stream_), 0);
    EXPECT_EQ(MemoryStreamEof(stream_), 1);
    const uint8_t expected[10] = {0xA0, 0xA1, 0xA2, 0xA3, 1, 2, 3, 4, 1, 2};
    EXPECT_EQ(memcmp(block_, expected, 10), 0);
}

TEST(MemoryStream, OpenRefusesUnusableBlocksAndEmptyBlockIsAtEnd) {
    LogCapture log;
    uint8_t b[4] = {};
    EXPECT_EQ(MemoryStreamOpen(b, -1), nullptr);
    EXPECT_EQ(MemoryStreamOpen(nullptr, 4), nullptr);
    // The refusals above write the expected text to the log.
    EXPECT_NE(log.Take().find("メモリストリーム"), std::string::npos);
    int32_t before = TrackedBlockCount();
    // A null block of size 0 is allowed and still allocates one tracked block, which Close frees.
    MemoryStream* s = MemoryStreamOpen(nullptr, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(TrackedBlockCount(), before + 1);
    EXPECT_EQ(MemoryStreamRead(b, 1, 1, s), 0);
    EXPECT_EQ(MemoryStreamEof(s), 1);
    EXPECT_EQ(MemoryStreamClose(s), 0);
    EXPECT_EQ(TrackedBlockCount(), before);
}

TEST(MemoryStream, MemorySetMeasuresAndReadsThroughItsOperations) {
    std::vector<uint8_t> block = PatternBytes(300, 7);
    MemoryStream* m = MemoryStreamOpen(block.data(), static_cast<int32_t>(block.size()));
    ASSERT_NE(m, nullptr);
    StreamSource src;
    src.Functions = *GetMemoryStreamSet();
    // The function set receives the stream pointer as an integer in Data and passes it back to
    // each of its operations.
    src.Data = reinterpret_cast<uintptr_t>(m);
    // Seeking 0 from the end, then Tell, measures the block: 300 bytes.
    EXPECT_EQ(src.Functions.Seek(src.Data, 0, 2), 0);
    EXPECT_EQ(src.Functions.Tell(src.Data), 300);
    EXPECT_EQ(src.Functions.Seek(src.Data, 0, 0), 0);
    std::vector<uint8_t> out(300);
    EXPECT_EQ(src.Functions.Read(out.data(), 100, 3, src.Data), 3);
    EXPECT_EQ(out, block);
    EXPECT_EQ(src.Functions.Read(out.data(), 1, 1, src.Data), 0);
    EXPECT_EQ(src.Functions.Eof(src.Data), 1);
    // Idle reports 1 for a memory stream here.
    EXPECT_EQ(src.Functions.Idle(src.Data), 1);
    EXPECT_EQ(src.Functions.Close(src.Data), 0);
}

}  // namespace
