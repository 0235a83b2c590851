// The byte ring: wrapping at the block's end, growth that doubles up to a
// ceiling and how often it grows in a long stream, order kept across growth,
// refused reads, peeks, and failed growth that loses nothing.
#include "network/ring_buffer.h"

#include <gtest/gtest.h>

#include <string>

#include "core/system_state.h"
#include "platform/testing/testing.h"
#include "tests/core/log_fixture.h"

namespace {

class RingBufferTest : public kztest::LogTest {
  protected:
    void SetUp() override {
        kztest::LogTest::SetUp();
        InitRingBuffer(&ring);
        baseAllocs = SystemState.AllocCount;
    }
    void TearDown() override {
        FreeRingBuffer(&ring);
        EXPECT_EQ(SystemState.AllocCount, baseAllocs);
        kztest::LogTest::TearDown();
    }
    void Add(const std::string& bytes) {
        ASSERT_EQ(AddRingBufferData(&ring, bytes.data(), static_cast<int32_t>(bytes.size())), 0);
    }
    std::string Read(int32_t n, int32_t peek = 0) {
        std::string out(static_cast<size_t>(n), '?');
        EXPECT_EQ(ReadRingBufferData(&ring, out.data(), n, peek), 0);
        return out;
    }
    // A ring of 1000 + n bytes whose held bytes wrap: `tail` of them at the
    // end of the block and the rest at its start.
    void MakeWrapped(const std::string& bytes, int32_t tail) {
        ASSERT_EQ(ReserveRingBuffer(&ring, 10), 0);  // capacity 1010
        const std::string filler(static_cast<size_t>(ring.capacity - tail), '-');
        Add(filler);
        Read(static_cast<int32_t>(filler.size()));
        Add(bytes);
    }
    RingBuffer ring;
    int32_t baseAllocs = 0;
};

TEST_F(RingBufferTest, AnEmptyRingHasNoBlockAndRefusesReads) {
    EXPECT_EQ(ring.data, nullptr);
    char out[1];
    EXPECT_EQ(ReadRingBufferData(&ring, out, 1, 0), -1);
    EXPECT_EQ(ReadRingBufferData(&ring, out, 0, 0), 0);
    EXPECT_EQ(AddRingBufferData(&ring, nullptr, 0), 0);  // nothing to copy from a null source
    EXPECT_EQ(GetRingBufferDataLength(&ring), 0);
    EXPECT_EQ(GetRingBufferFreeSize(&ring), 0);
}

// A ring that must grow takes the larger of the need plus 1000 and twice its
// capacity; doubling stops at the ceiling, past which it takes the need.
TEST_F(RingBufferTest, GrowthDoublesUpToTheCeilingAndNeverFallsShortOfTheNeed) {
    struct Case {
        int32_t held;
        int32_t reserve;
        int32_t ceiling;   // 0: none
        int32_t capacity;  // after the reservation
    } cases[] = {
        {0, 0, 0, 0},              // nothing asked, no block
        {0, 5, 0, 1005},           // first block: the need plus 1000
        {5, 1000, 0, 1005},        // held + n == capacity: no growth
        {5, 1001, 0, 2010},        // one byte more: twice the capacity
        {5, 500, 0, 2010},         // fits
        {5, 5000, 0, 6005},        // the need plus 1000 is more than twice
        {5, 7000, 10000, 10000},   // doubling (12010) stops at the ceiling
        {5, 12000, 10000, 12005},  // a need past the ceiling is met exactly
        {5, 12001, 30000, 24010},  // doubling below the ceiling
    };
    for (const Case& c : cases) {
        ASSERT_EQ(ring.held, c.held);
        ASSERT_EQ(ReserveRingBuffer(&ring, c.reserve, c.ceiling), 0);
        EXPECT_EQ(ring.capacity, c.capacity) << c.held << " + " << c.reserve << " under " << c.ceiling;
        if (ring.held == 0 && c.reserve > 0) Add("abcde");
    }
    EXPECT_EQ(Read(5), "abcde");
}

// 256 pieces of 64 KiB added with nothing read: each growth at least
// doubles, so the ring grows about log2(256) times and moves fewer bytes in
// all than twice what it ends up holding.
TEST_F(RingBufferTest, AStreamOfAdditionsGrowsTheRingALogarithmicNumberOfTimes) {
    constexpr int32_t Piece = 64 * 1024;
    constexpr int Pieces = 256;
    std::string piece(Piece, '\0');
    int growths = 0;
    int64_t moved = 0;
    for (int i = 0; i < Pieces; ++i) {
        piece[0] = static_cast<char>(i);
        piece[Piece - 1] = static_cast<char>(~i);
        const int32_t capacity = ring.capacity, held = ring.held;
        Add(piece);
        if (ring.capacity != capacity) {
            ++growths;
            moved += held;
        }
    }
    EXPECT_LE(growths, 10);
    EXPECT_LE(moved, 2 * int64_t{Piece} * Pieces);
    // The pieces are still there in order.
    for (int i = 0; i < Pieces; ++i) {
        const std::string got = Read(Piece);
        ASSERT_EQ(got[0], static_cast<char>(i));
        ASSERT_EQ(got[Piece - 1], static_cast<char>(~i));
    }
}

TEST_F(RingBufferTest, FillingToTheEndLeavesTheIndexAtTheCapacityUntilTheNextOperation) {
    ASSERT_EQ(ReserveRingBuffer(&ring, 10), 0);
    Add(std::string(1000, 'a'));
    Read(1000);
    Add("0123456789");  // exactly to the end
    EXPECT_EQ(ring.writeIndex, ring.capacity);
    EXPECT_EQ(ring.readIndex, 1000);
    Add("XY");  // wraps first
    EXPECT_EQ(ring.writeIndex, 2);
    EXPECT_EQ(ring.capacity, 1010);
    EXPECT_EQ(Read(12), "0123456789XY");
    EXPECT_EQ(ring.readIndex, 2);
}

TEST_F(RingBufferTest, AddsAndReadsGoInTwoPiecesAcrossTheEnd) {
    MakeWrapped("", 4);
    Add("abcdefgh");  // 4 at the end, 4 at the start
    EXPECT_EQ(ring.writeIndex, 4);
    EXPECT_EQ(Read(8, 1), "abcdefgh");
    EXPECT_EQ(ring.held, 8);  // a peek takes nothing
    EXPECT_EQ(ring.readIndex, ring.capacity - 4);
    EXPECT_EQ(Read(6), "abcdef");
    EXPECT_EQ(ring.readIndex, 2);
    EXPECT_EQ(Read(2), "gh");
    EXPECT_EQ(ring.held, 0);
}

TEST_F(RingBufferTest, GrowingAWrappedRingPutsItsBytesInOrderAtTheStart) {
    MakeWrapped("0123456789", 3);
    ASSERT_LT(ring.writeIndex, ring.readIndex);
    ASSERT_EQ(ReserveRingBuffer(&ring, ring.capacity), 0);
    EXPECT_EQ(ring.readIndex, 0);
    EXPECT_EQ(ring.writeIndex, 10);
    EXPECT_EQ(ring.capacity, 10 + 1010 + 1000);
    EXPECT_EQ(Read(10), "0123456789");
}

TEST_F(RingBufferTest, ReadingMoreThanHeldTakesNothing) {
    Add("abc");
    const RingBuffer before = ring;
    char out[4] = {'?', '?', '?', '?'};
    EXPECT_EQ(ReadRingBufferData(&ring, out, 4, 0), -1);
    EXPECT_EQ(ReadRingBufferData(&ring, out, 4, 1), -1);
    EXPECT_EQ(ReadRingBufferData(&ring, out, -1, 0), -1);
    EXPECT_EQ(out[0], '?');
    EXPECT_EQ(ring.readIndex, before.readIndex);
    EXPECT_EQ(ring.held, before.held);
    EXPECT_EQ(Read(3), "abc");
}

TEST_F(RingBufferTest, AFailedGrowthKeepsEveryHeldByte) {
    MakeWrapped("keep me", 2);
    const RingBuffer before = ring;
    Debug();
    plat::testing::InjectFault("HeapAlloc", 1);
    const std::string more(2000, 'x');
    EXPECT_EQ(AddRingBufferData(&ring, more.data(), 2000), -1);
    const std::string log = Debug();
    EXPECT_NE(log.find("リングバッファの再確保に失敗しました(確保しようとしたサイズ 3007 byte)\r\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("リングバッファへのデータの追加に失敗しました(追加する長さ 2000 byte)\r\n"), std::string::npos);
    EXPECT_EQ(ring.data, before.data);
    EXPECT_EQ(ring.capacity, before.capacity);
    EXPECT_EQ(Read(7), "keep me");
}

TEST_F(RingBufferTest, ACountNearTwoGibibytesIsRefusedWithoutWrapping) {
    Add(std::string(100, 'z'));
    const int32_t capacity = ring.capacity;
    Debug();
    EXPECT_EQ(ReserveRingBuffer(&ring, 0x7FFFFFFF - 50), -1);
    EXPECT_EQ(ReserveRingBuffer(&ring, 0x7FFFFFFF), -1);
    EXPECT_EQ(ReserveRingBuffer(&ring, -1), -1);
    EXPECT_EQ(ring.capacity, capacity);
    EXPECT_NE(Debug().find("(確保しようとしたサイズ 2147484697 byte)"), std::string::npos);
    EXPECT_EQ(Read(100), std::string(100, 'z'));
}

}  // namespace
