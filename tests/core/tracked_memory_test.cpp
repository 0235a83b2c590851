/*
 * Exercises the tracked allocator. Each block carries an AllocHeader directly before the returned
 * pointer. Headers form a newest-first list that ends at SystemState.AllocSentinel, and
 * SystemState keeps the block count and total size. The tests check the totals, list order, stored
 * name and line, ID wrap-around, dump and trace text, guard checks that catch a changed header,
 * and refusal of sizes that would overflow. A test must free every block it makes, because SetUp
 * fails when AllocCount is not 0.
 */
#include <cstring>
#include <string>

#include "core/system_state.h"
#include "core/tracked_memory.h"
#include "log_fixture.h"

namespace {

class TrackedMemoryTest : public kztest::LogTest {
  protected:
    void SetUp() override {
        kztest::LogTest::SetUp();
        ASSERT_EQ(SystemState.AllocCount, 0) << "a test left blocks behind";
    }
    // Steps back AllocHeaderSize bytes from a pointer TrackedAlloc returned to reach its header.
    static AllocHeader* HeaderOf(void* block) {
        return reinterpret_cast<AllocHeader*>(static_cast<char*>(block) - AllocHeaderSize);
    }
    // IDs are read from the header because the counter runs on across tests, so their values
    // cannot be predicted.
    static std::string Id(void* block) { return std::to_string(HeaderOf(block)->ID); }
};

// 100 plus 28 gives a total of 128. Each free subtracts its block's size, and freeing null returns
// 0 and changes nothing.
TEST_F(TrackedMemoryTest, TotalsFollowAllocAndFree) {
    void* a = TrackedAlloc(100, nullptr, 0);
    void* b = TrackedAllocZeroed(28, nullptr, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SystemState.AllocTotalSize, 128);
    EXPECT_EQ(SystemState.AllocCount, 2);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
    for (int i = 0; i < 28; ++i) EXPECT_EQ(static_cast<unsigned char*>(b)[i], 0) << i;
    EXPECT_NE(TrackedFree(a), 0);
    EXPECT_EQ(SystemState.AllocTotalSize, 28);
    EXPECT_EQ(SystemState.AllocCount, 1);
    EXPECT_NE(TrackedFree(b), 0);
    EXPECT_EQ(SystemState.AllocCount, 0);
    // With no blocks left, the head points back at the sentinel.
    EXPECT_EQ(SystemState.AllocHead, &SystemState.AllocSentinel);
    EXPECT_EQ(TrackedFree(nullptr), 0);
    EXPECT_EQ(SystemState.AllocCount, 0);
}

TEST_F(TrackedMemoryTest, ListIsNewestFirstAndSurvivesMiddleFrees) {
    void* blocks[4];
    // Sizes 1 to 4 are allocated oldest first. Freeing sizes 2 and 4 leaves the list, newest
    // first, as 3 then 1.
    for (int i = 0; i < 4; ++i) blocks[i] = TrackedAlloc(i + 1, nullptr, i);
    TrackedFree(blocks[1]);
    TrackedFree(blocks[3]);
    std::vector<uint32_t> sizes;
    for (AllocHeader* h = SystemState.AllocHead; h != &SystemState.AllocSentinel; h = h->older)
        sizes.push_back(h->size);
    EXPECT_EQ(sizes, (std::vector<uint32_t>{3, 1}));
    EXPECT_EQ(CheckTrackedAllocs(), 0);  // every guard renewed after the relinks
    TrackedFree(blocks[0]);
    TrackedFree(blocks[2]);
}

TEST_F(TrackedMemoryTest, NameKeepsItsLast15Characters) {
    struct Case {
        const char* name;
        const char* stored;
    } cases[] = {
        {"abcdefghijklmnopqrst", "fghijklmnopqrst"},
        {"exactly15chars.", "exactly15chars."},
        {"short.cpp", "short.cpp"},
        {nullptr, ""},
    };
    for (const Case& c : cases) {
        // The line argument 70000 is stored as 70000 & 0xFFFF = 4464. A long name keeps only its
        // last 15 characters, and a null name is stored as empty.
        void* p = TrackedAlloc(1, c.name, 70000);
        EXPECT_STREQ(HeaderOf(p)->file, c.stored);
        EXPECT_EQ(HeaderOf(p)->line, 70000 & 0xFFFF);
        TrackedFree(p);
    }
}

// The ID has 16 bits, so after the first block and 65535 more, the next allocation gets the first
// ID again.
TEST_F(TrackedMemoryTest, IdWrapsAfter65536Allocations) {
    void* first = TrackedAlloc(1, nullptr, 0);
    uint16_t firstId = HeaderOf(first)->ID;
    TrackedFree(first);
    for (int i = 0; i < 65535; ++i) TrackedFree(TrackedAlloc(1, nullptr, 0));
    void* again = TrackedAlloc(1, nullptr, 0);
    EXPECT_EQ(HeaderOf(again)->ID, firstId);
    TrackedFree(again);
}

TEST_F(TrackedMemoryTest, DumpOfNoBlocks) {
    // With no blocks, the dump returns -1 and logs only zero totals between two empty lines.
    EXPECT_EQ(DumpTrackedAllocs(), -1);
    EXPECT_EQ(ReadFile(),
              "0:\r\n"
              "0:Alloc memory dump\tTotal size:0(0.000kb)  Alloc num:0\r\n"
              "0:\r\n");
}

TEST_F(TrackedMemoryTest, DumpOfOneBlock) {
    // The 23-character name is cut to its last 15, memory_test.cpp. In the preview 0x01, 0xFF and
    // 0x80 become dots, 0x7F is kept, and the hex list shows every byte.
    auto* p = static_cast<unsigned char*>(TrackedAlloc(7, "tracked_memory_test.cpp", 42));
    const unsigned char data[7] = {'a', 'b', 0x01, 0xFF, 0x7F, 0x80, 'c'};
    std::memcpy(p, data, sizeof(data));
    std::string id = Id(p);
    DumpTrackedAllocs();
    EXPECT_EQ(ReadFile(),
              "0:\r\n"
              "0:Alloc memory dump\tsize:7(0.007kb)  file:memory_test.cpp  line:42  ID:" +
                  id +
                  "  data:<ab..\x7F.c> [61 62 01 ff 7f 80 63]\r\n"
                  "0:\tTotal size:7(0.007kb)  Alloc num:1\r\n"
                  "0:\r\n");
    TrackedFree(p);
}

TEST_F(TrackedMemoryTest, EntryShowsAtMost16BytesAndEmptyBlocks) {
    auto* big = static_cast<char*>(TrackedAlloc(20, nullptr, 0));
    std::memcpy(big, "0123456789ABCDEFGHIJ", 20);
    LogAllocEntry(HeaderOf(big));
    void* empty = TrackedAlloc(0, nullptr, 0);
    // Recreating the log discards the first entry and the trace of the zero-byte allocation.
    CreateLogFile();
    LogAllocEntry(HeaderOf(empty));
    // An empty block shows an empty preview and no hex bytes.
    EXPECT_EQ(ReadFile(), "0:\tsize:0(0.000kb)  file:  line:0  ID:" + Id(empty) + "  data:<> ]\r\n");
    CreateLogFile();
    LogAllocEntry(HeaderOf(big));
    // A 20-byte block previews only its first 16 bytes.
    EXPECT_EQ(ReadFile(), "0:\tsize:20(0.020kb)  file:  line:0  ID:" + Id(big) +
                              "  data:<0123456789ABCDEF> [30 31 32 33 34 35 36 37 38 39 41 42 43 44 45 46]\r\n");
    TrackedFree(big);
    TrackedFree(empty);
}

// AllocTraceSize starts at 0, so only zero-byte blocks are traced, once on allocation and once on
// release.
TEST_F(TrackedMemoryTest, ZeroByteBlocksAreTracedByDefault) {
    void* p = TrackedAlloc(0, nullptr, 0);
    std::string id = Id(p);
    TrackedFree(p);
    void* q = TrackedAlloc(3, nullptr, 0);  // not traced: size differs from AllocTraceSize 0
    TrackedFree(q);
    EXPECT_EQ(ReadFile(), "0:mem alloc  \tsize:0(0.000kb)  file:  line:0  ID:" + id + "  data:<> ]\r\n" +
                              "0:mem free  \tsize:0(0.000kb)  file:  line:0  ID:" + id + "  data:<> ]\r\n");
}

// AllocLogTotals adds a totals line after each call; 2048 bytes show as 2.000kb.
TEST_F(TrackedMemoryTest, TotalsAfterEveryCallWhenAsked) {
    SystemState.AllocLogTotals = 1;
    SystemState.AllocTraceSize = -2;  // not -1: a negative value traces everything
    void* p = TrackedAlloc(2048, nullptr, 0);
    std::string id = Id(p);
    TrackedFree(p);
    SystemState.AllocLogTotals = 0;
    SystemState.AllocTraceSize = 0;
    std::string log = ReadFile();
    // The preview of uninitialised bytes varies, so the expected text takes it from the log
    // itself.
    EXPECT_EQ(log, "0:mem alloc  \tsize:2048(2.000kb)  file:  line:0  ID:" + id + log.substr(log.find("  data:<")));
    EXPECT_NE(log.find("0:\tTotal size:2048(2.000kb)  Alloc num:1\r\n"), std::string::npos);
    EXPECT_NE(log.find("0:\tTotal size:0(0.000kb)  Alloc num:0\r\n"), std::string::npos);
    EXPECT_NE(log.find("0:mem free  \tsize:2048(2.000kb)"), std::string::npos);
}

// Flipping one bit anywhere from the start of the header to the last byte of the newer link makes
// the check return -1 and report the block; flipping it back makes the check pass.
TEST_F(TrackedMemoryTest, DamagedHeaderIsReported) {
    // Every field of the header is guarded, the 8-byte links included.
    const size_t offsets[] = {0,
                              15,
                              offsetof(AllocHeader, ID),
                              offsetof(AllocHeader, line),
                              offsetof(AllocHeader, size),
                              offsetof(AllocHeader, older),
                              offsetof(AllocHeader, newer),
                              offsetof(AllocHeader, newer) + 7};
    for (size_t offset : offsets) {
        void* older = TrackedAlloc(4, "older", 1);
        void* newest = TrackedAlloc(4, "newest", 2);
        std::memcpy(older, "OLD!", 4);
        unsigned char* raw = reinterpret_cast<unsigned char*>(HeaderOf(older));
        // Recreated before the damage, so only the check's report is read.
        CreateLogFile();
        raw[offset] ^= 0x01;
        EXPECT_EQ(CheckTrackedAllocs(), -1) << offset;
        std::string log = ReadFile();
        raw[offset] ^= 0x01;
        // rfind from position 0 can only match at the start, so the report must open the log.
        EXPECT_EQ(log.rfind("0:\x88\xC8\x89\xBA\x82\xCC\x83\x81\x83\x82\x83\x8A\x8A\x6D\x95\xDB\x8F\xEE\x95\xF1\x82\xAA"
                            "\x94\x6A\x91\xB9\x82\xB5\x82\xDC\x82\xB5\x82\xBD\tsize:",
                            0),
                  0u)
            << offset << ": " << log;
        EXPECT_EQ(CheckTrackedAllocs(), 0);
        TrackedFree(newest);
        TrackedFree(older);
    }
}

TEST_F(TrackedMemoryTest, DamagedSizeDoesNotReadPastTheBlock) {
    // The preview stays within what the guard copy says the block holds.
    void* p = TrackedAlloc(2, nullptr, 0);
    std::memcpy(p, "hi", 2);
    // Only the live size is changed; the report reads the 2 bytes from the guard copy and nothing
    // beyond them.
    HeaderOf(p)->size = 4000;
    CheckTrackedAllocs();
    HeaderOf(p)->size = 2;
    EXPECT_NE(ReadFile().find("data:<hi> [68 69]"), std::string::npos) << ReadFile();
    TrackedFree(p);
}

// With AllocCheckGuards set, the next allocation and the next release both check every block and
// report the damaged one, and the allocation still succeeds.
TEST_F(TrackedMemoryTest, GuardsCheckedOnEveryCallWhenAsked) {
    void* a = TrackedAlloc(8, nullptr, 0);
    void* c = TrackedAlloc(9, nullptr, 0);  // a is no longer the newest, so its guard is not renewed
    SystemState.AllocCheckGuards = 1;
    HeaderOf(a)->line ^= 0x100;
    void* b = TrackedAlloc(10, nullptr, 0);  // the check runs; the allocation goes on
    EXPECT_NE(b, nullptr);
    std::string afterAlloc = ReadFile();
    CreateLogFile();
    TrackedFree(b);  // and on release, before unlinking
    std::string afterFree = ReadFile();
    HeaderOf(a)->line ^= 0x100;
    SystemState.AllocCheckGuards = 0;
    EXPECT_NE(afterAlloc.find("\tsize:8(0.008kb)  file:  line:256"), std::string::npos) << afterAlloc;
    EXPECT_NE(afterFree.find("\tsize:8(0.008kb)  file:  line:256"), std::string::npos) << afterFree;
    TrackedFree(c);
    TrackedFree(a);
}

// A failed heap call dumps every live block and the totals before returning null, and the count
// stays at the one live block.
TEST_F(TrackedMemoryTest, ExhaustedHeapDumpsAndGivesNull) {
    void* live = TrackedAlloc(5, nullptr, 0);
    plat::testing::InjectFault("HeapAlloc", 1);
    EXPECT_EQ(TrackedAlloc(10, nullptr, 0), nullptr);
    EXPECT_EQ(SystemState.AllocCount, 1);
    std::string log = ReadFile();
    EXPECT_NE(log.find("0:Alloc memory dump\tsize:5(0.005kb)"), std::string::npos) << log;
    EXPECT_NE(log.find("0:\tTotal size:5(0.005kb)  Alloc num:1\r\n"), std::string::npos) << log;
    TrackedFree(live);
}

TEST_F(TrackedMemoryTest, SizesThatWouldWrapAreRefused) {
    // Each size is negative or would pass INT32_MAX once the header is added. They are refused
    // before any heap call, so the injected fault is still pending afterwards.
    const int32_t sizes[] = {-1, -64, INT32_MIN, INT32_MAX, INT32_MAX - AllocHeaderSize + 1};
    for (int32_t size : sizes) {
        plat::testing::InjectFault("HeapAlloc", 1);  // a heap call would use this up
        EXPECT_EQ(TrackedAlloc(size, nullptr, 0), nullptr) << size;
        EXPECT_EQ(TrackedAllocZeroed(size, nullptr, 0), nullptr) << size;
        EXPECT_EQ(plat::testing::PendingFaults("HeapAlloc"), 1) << size;
        // Cleared so the unused fault cannot fail a later allocation.
        plat::testing::ClearFaults();
    }
    EXPECT_EQ(SystemState.AllocCount, 0);
    EXPECT_EQ(SystemState.AllocTotalSize, 0);
    // The refusal is logged with the allocator's name.
    EXPECT_NE(ReadFile().find(" in TrackedAlloc"), std::string::npos);
}

}  // namespace
