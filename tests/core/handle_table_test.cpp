// The handle scheme and the one record table type: slot choice, check
// numbers, the high-water end, iteration and the two full policies.
#include "core/handle_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/system_state.h"
#include "log_fixture.h"

namespace {

TEST(HandleScheme, HandleLayoutAndTableShapes) {
    // The slot sits in the low 16 bits and the check number from bit 16 up, and the graph type
    // adds bit 27; slot 5 with check 2047 gives 0x0FFF0005.
    const HandleValue h = MakeHandle(HandleTypeGraph, 5, 2047);
    EXPECT_EQ(static_cast<uint32_t>(h), 5u | 0x08000000u | (2047u << 16));
    EXPECT_EQ(HandleSlot(h), 5);
    EXPECT_EQ(HandleCheck(h), 2047);
    // These cases fix each table's capacity: graph slots 0..32767, movie 0..99, network 0..4096
    // including its extra slot, surface data up to 65535 and music up to 255. Font slot 40, sound
    // slot 4096 and text input slot 20 fall outside their tables, and a handle with bit 31 set, or
    // -1, fits no table.
    struct Case {
        HandleValue handle;
        int32_t type;
        int fits;
    } cases[] = {
        {MakeHandle(HandleTypeGraph, 32767, 0), HandleTypeGraph, 1},
        {static_cast<HandleValue>(0x08000000u | 32768u), HandleTypeGraph, 0},  // slot past the table
        {MakeHandle(HandleTypeSound, 1, 0), HandleTypeGraph, 0},               // wrong type bits
        {static_cast<HandleValue>(0x88000001u), HandleTypeGraph, 0},           // bit 31 set
        {-1, HandleTypeGraph, 0},
        {MakeHandle(HandleTypeMovie, 99, 3), HandleTypeMovie, 1},
        {MakeHandle(HandleTypeMovie, 100, 3), HandleTypeMovie, 0},
        {MakeHandle(HandleTypeFont, 40, 0), HandleTypeFont, 0},
        {MakeHandle(HandleTypeNetWork, 4096, 0), HandleTypeNetWork, 1},  // the network table's extra slot
        {MakeHandle(HandleTypeNetWork, 4097, 0), HandleTypeNetWork, 0},
        {MakeHandle(HandleTypeSound, 4096, 0), HandleTypeSound, 0},
        {MakeHandle(HandleTypeSurfaceData, 65535, 0), HandleTypeSurfaceData, 1},
        {MakeHandle(HandleTypeTextInput, 20, 0), HandleTypeTextInput, 0},
        {MakeHandle(HandleTypeMusic, 255, 0), HandleTypeMusic, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(HandleFitsTable(c.handle, c.type), c.fits) << std::hex << c.handle;
}

constexpr int32_t SmallSize = 4;

// A four-slot table of movie handles; records are plain ints.
class HandleTableTest : public kztest::LogTest {
  protected:
    // Clearing resets count, end and check counter, so each test's first handle gets check 0.
    void SetUp() override {
        kztest::LogTest::SetUp();
        HandleTableClear(&table);
    }
    // Reserve only picks a slot, and Insert fills it and numbers it; a refused reserve gives -1,
    // the same value the table uses for no handle.
    HandleValue Add(int* record) {
        const int32_t slot = HandleTableReserve(&table);
        EXPECT_GE(slot, 0);
        return slot < 0 ? -1 : HandleTableInsert(&table, slot, record);
    }
    HandleTableSlot slots[SmallSize] = {};
    // Movie type, four slots, and HandleTableFullFails, so a full table logs the message and
    // refuses. The slot order is left at its default, which the high-water test below pins down.
    HandleTable table{HandleTypeMovie, SmallSize, slots, HandleTableFullFails, "table full\n"};
    // One record more than there are slots, for the fifth insert in
    // EndIsTheHighWaterMarkAndFreeSlotsWaitForIt.
    int records[SmallSize + 1] = {};
};

TEST_F(HandleTableTest, HandlesNameTheirRecordUntilRemoved) {
    const HandleValue a = Add(&records[0]);
    const HandleValue b = Add(&records[1]);
    // Slot 0 with check 0 is the movie type bits alone. b gets check 1 because the counter belongs
    // to the table and rises with every insert, not per slot.
    EXPECT_EQ(static_cast<uint32_t>(a), 0x18000000u);
    EXPECT_EQ(static_cast<uint32_t>(b), 0x18000000u | 1u << 16 | 1u);
    EXPECT_EQ(HandleTableFind(&table, a), &records[0]);
    EXPECT_EQ(HandleTableFind(&table, b), &records[1]);
    EXPECT_EQ(table.Count, 2);
    const uint32_t ub = static_cast<uint32_t>(b);
    struct Case {
        uint32_t handle;
        const char* what;
    } refused[] = {
        {ub ^ 0x08000000u, "other type"},    {ub | 0x80000000u, "bit 31"},
        {(ub & ~0xFFFFu) | 2u, "free slot"}, {(ub & ~0xFFFFu) | SmallSize, "slot past the table"},
        {ub + (1u << 16), "wrong check"},    {0xFFFFFFFFu, "failure value"},
    };
    // Each refused handle is b with one part bent, and Remove checks as strictly as Find, so none
    // of them changes Count.
    for (const Case& c : refused) {
        EXPECT_EQ(HandleTableFind(&table, static_cast<HandleValue>(c.handle)), nullptr) << c.what;
        EXPECT_EQ(HandleTableRemove(&table, static_cast<HandleValue>(c.handle)), nullptr) << c.what;
    }
    EXPECT_EQ(table.Count, 2);
    // Remove returns the record it takes out of the slot; afterwards the handle finds nothing and
    // a second remove is refused.
    EXPECT_EQ(HandleTableRemove(&table, a), &records[0]);
    EXPECT_EQ(HandleTableFind(&table, a), nullptr);
    EXPECT_EQ(HandleTableRemove(&table, a), nullptr);
    EXPECT_EQ(table.Count, 1);
    EXPECT_EQ(HandleTableFind(&table, b), &records[1]);
}

TEST_F(HandleTableTest, EndIsTheHighWaterMarkAndFreeSlotsWaitForIt) {
    // End is one past the highest used slot.
    HandleValue h[SmallSize];
    for (int i = 0; i < SmallSize; ++i) h[i] = Add(&records[i]);
    EXPECT_EQ(table.End, SmallSize);
    HandleTableRemove(&table, h[1]);
    HandleTableRemove(&table, h[2]);
    EXPECT_EQ(table.End, SmallSize);
    HandleTableRemove(&table, h[3]);  // the top one: the end drops past the free slots below it
    EXPECT_EQ(table.End, 1);
    EXPECT_EQ(HandleSlot(Add(&records[1])), 1);  // below the capacity the end is taken
    EXPECT_EQ(HandleSlot(Add(&records[2])), 2);
    EXPECT_EQ(HandleSlot(Add(&records[3])), 3);
    EXPECT_EQ(table.End, SmallSize);

    // At the capacity the lowest free slot is taken and the end stays.
    HandleTableRemove(&table, h[0]);
    HandleTableRemove(&table, HandleTableHandleAt(&table, 2));
    // Reserve only names the slot and leaves it free, so the Add below reserves slot 0 again and
    // fills it.
    EXPECT_EQ(HandleTableReserve(&table), 0);
    EXPECT_EQ(HandleSlot(Add(&records[0])), 0);
    // Slot 2 is now the lowest free slot, since slot 1 still holds records[1].
    EXPECT_EQ(HandleSlot(Add(&records[4])), 2);
    EXPECT_EQ(table.End, SmallSize);

    // Emptying the table, in any order, brings the end to 0.
    for (int32_t slot : {3, 0, 2, 1}) HandleTableRemove(&table, HandleTableHandleAt(&table, slot));
    EXPECT_EQ(table.Count, 0);
    EXPECT_EQ(table.End, 0);
    EXPECT_EQ(HandleSlot(Add(&records[0])), 0);
}

TEST_F(HandleTableTest, CheckNumbersCountOverTheTableAndWrap) {
    const HandleValue first = Add(&records[0]);
    EXPECT_EQ(HandleCheck(first), 0);
    HandleTableRemove(&table, first);
    // Each record put in after the first takes the next check number, always in slot 0, until the
    // counter reaches HandleCheckLimit.
    for (int i = 1; i < HandleCheckLimit; ++i) {
        const HandleValue h = Add(&records[0]);
        ASSERT_EQ(HandleCheck(h), i);
        ASSERT_EQ(HandleSlot(h), 0);
        HandleTableRemove(&table, h);
    }
    // The 2049th record takes check 0 again: in the same slot the first handle is valid again.
    const HandleValue again = Add(&records[1]);
    // The whole value matches, so nothing in the handle tells the two apart and Find answers the
    // old handle with the new record.
    EXPECT_EQ(again, first);
    EXPECT_EQ(HandleTableFind(&table, first), &records[1]);
    // A table of another type counts on its own.
    HandleTableSlot otherSlots[2] = {};
    HandleTable other{HandleTypeSound, 2, otherSlots, HandleTableFullFails, nullptr};
    // The movie table's counter has already gone past 2048 inserts, yet this table's first handle
    // still gets check 0.
    EXPECT_EQ(HandleCheck(HandleTableInsert(&other, HandleTableReserve(&other), &records[2])), 0);
}

TEST_F(HandleTableTest, IterationVisitsUsedSlotsAndClearEmpties) {
    HandleValue h[3];
    for (int i = 0; i < 3; ++i) h[i] = Add(&records[i]);
    HandleTableRemove(&table, h[1]);
    std::vector<HandleValue> seen;
    // Iterating up to End covers every used slot. A free slot below End gives handle -1 and record
    // nullptr, so both accessors agree with Find.
    for (int32_t slot = 0; slot < table.End; ++slot) {
        const HandleValue handle = HandleTableHandleAt(&table, slot);
        EXPECT_EQ(HandleTableRecordAt(&table, slot), handle == -1 ? nullptr : HandleTableFind(&table, handle));
        if (handle != -1) seen.push_back(handle);
    }
    EXPECT_EQ(seen, (std::vector<HandleValue>{h[0], h[2]}));
    // Slots out of range on either side give nullptr or -1.
    EXPECT_EQ(HandleTableRecordAt(&table, -1), nullptr);
    EXPECT_EQ(HandleTableRecordAt(&table, SmallSize), nullptr);
    EXPECT_EQ(HandleTableHandleAt(&table, SmallSize), -1);

    HandleTableClear(&table);
    EXPECT_EQ(table.Count, 0);
    EXPECT_EQ(table.End, 0);
    EXPECT_EQ(table.CheckCounter, 0);
    EXPECT_EQ(HandleTableFind(&table, h[0]), nullptr);
    EXPECT_EQ(Add(&records[0]), h[0]);  // counting starts over
}

TEST_F(HandleTableTest, LowestFreeOrderReusesFreedSlotsAtOnce) {
    // The order is a field of the table, so it can be changed on a table already in use.
    table.SlotOrder = HandleTableLowestFree;
    HandleValue h[SmallSize];
    for (int i = 0; i < SmallSize - 1; ++i) h[i] = Add(&records[i]);
    HandleTableRemove(&table, h[1]);
    EXPECT_EQ(table.End, 3);
    EXPECT_EQ(HandleSlot(Add(&records[1])), 1);  // not the end
    HandleTableRemove(&table, h[0]);
    EXPECT_EQ(HandleSlot(Add(&records[0])), 0);
    EXPECT_EQ(HandleSlot(Add(&records[3])), 3);
    // With all four slots used, the lowest-free order refuses just like the default one.
    EXPECT_EQ(HandleTableReserve(&table), -1);
}

TEST_F(HandleTableTest, InsertAtAGivenSlotAndCheck) {
    struct Case {
        int32_t slot;
        int32_t check;
        bool made;
        const char* what;
    } cases[] = {
        {2, 700, true, "a free slot with its own check"},
        {2, 5, false, "the slot is in use"},
        {0, -1, true, "the next check from the counter"},
        {SmallSize, 0, false, "slot past the table"},
        {-1, 0, false, "negative slot"},
        {1, HandleCheckLimit, false, "check out of range"},
        {1, -2, false, "negative check"},
        {3, 2047, true, "the last check"},
    };
    for (const Case& c : cases) {
        // A check of -1 asks for the next number from the table's counter. Any other check must
        // lie in 0..HandleCheckLimit-1, and the slot must be free and inside the table, or -1
        // comes back.
        const HandleValue h = HandleTableInsertAt(&table, c.slot, &records[0], c.check);
        if (!c.made) {
            EXPECT_EQ(h, -1) << c.what;
            continue;
        }
        ASSERT_NE(h, -1) << c.what;
        EXPECT_EQ(HandleSlot(h), c.slot) << c.what;
        EXPECT_EQ(HandleCheck(h), c.check == -1 ? 0 : c.check) << c.what;
        EXPECT_EQ(HandleTableFind(&table, h), &records[0]) << c.what;
    }
    EXPECT_EQ(table.Count, 3);
    // Slot 3 was used, so End reaches the capacity even though slot 1 is still free.
    EXPECT_EQ(table.End, SmallSize);
    EXPECT_EQ(table.CheckCounter, 1);  // only the insert without a check counted
}

TEST_F(HandleTableTest, ALowestFirstTableReusesFreeSlotsAtOnceAndKeepsItsReservedSlot) {
    HandleTableSlot lowSlots[SmallSize] = {};
    // Lowest-free order, and the trailing 1 keeps the top slot out of Reserve's reach.
    HandleTable low{HandleTypeNetWork, SmallSize, lowSlots, HandleTableFullFails, nullptr, HandleTableLowestFree, 1};
    HandleValue h[3];
    for (int i = 0; i < 3; ++i) {
        const int32_t slot = HandleTableReserve(&low);
        ASSERT_EQ(slot, i);
        h[i] = HandleTableInsert(&low, slot, &records[i]);
    }
    EXPECT_EQ(HandleTableReserve(&low), -1) << "the reserved top slot is never handed out";
    HandleTableRemove(&low, h[0]);
    EXPECT_EQ(HandleTableReserve(&low), 0) << "below the end, at once";
    // The reserved slot is filled by its owner and found like any other.
    HandleTableOccupy(&low, SmallSize - 1, &records[3]);
    const HandleValue top = HandleTableIssue(&low, SmallSize - 1);
    EXPECT_EQ(HandleSlot(top), SmallSize - 1);
    EXPECT_EQ(HandleTableFind(&low, top), &records[3]);
    EXPECT_EQ(low.End, SmallSize);
}

TEST_F(HandleTableTest, ARecordHoldsItsSlotBeforeItIsNumbered) {
    const HandleValue first = Add(&records[0]);
    const int32_t slot = HandleTableReserve(&table);
    // Occupy places the record and counts it, but it gives the record no handle and takes no check
    // number yet.
    HandleTableOccupy(&table, slot, &records[1]);
    EXPECT_EQ(table.Count, 2);
    EXPECT_EQ(HandleTableReserve(&table), slot + 1) << "the slot is taken";
    EXPECT_EQ(HandleTableHandleAt(&table, slot), -1);
    EXPECT_EQ(HandleTableRecordAt(&table, slot), &records[1]);
    // No check number reaches a record that has not yet been issued one.
    for (int32_t check : {0, 1, 2047})
        EXPECT_EQ(HandleTableFind(&table, MakeHandle(HandleTypeMovie, slot, check)), nullptr);
    EXPECT_EQ(table.CheckCounter, 1) << "no number taken yet";
    // Undone before its number: the next record gets the number it would have had.
    EXPECT_EQ(HandleTableRemoveSlot(&table, slot), &records[1]);
    EXPECT_EQ(HandleTableRemoveSlot(&table, slot), nullptr);
    EXPECT_EQ(table.Count, 1);
    HandleTableOccupy(&table, slot, &records[2]);
    // Issue numbers an occupied, unnumbered slot with the counter's next value, which is 1 here
    // because the first Add took 0.
    const HandleValue second = HandleTableIssue(&table, slot);
    EXPECT_EQ(HandleCheck(second), 1);
    EXPECT_EQ(HandleTableIssue(&table, slot), -1) << "numbered once";
    EXPECT_EQ(HandleTableIssue(&table, slot + 1), -1) << "a free slot";
    EXPECT_EQ(HandleTableFind(&table, second), &records[2]);
    EXPECT_EQ(HandleTableFind(&table, first), &records[0]);
}

TEST_F(HandleTableTest, AFullTableLogsAndRefusesWithoutChange) {
    for (int i = 0; i < SmallSize; ++i) Add(&records[i]);
    // Drains what was logged so far, so the next Debug call holds only the full-table line.
    Debug();
    EXPECT_EQ(HandleTableReserve(&table), -1);
    EXPECT_EQ(Debug(), "table full\r\n");
    EXPECT_EQ(table.Count, SmallSize);
    EXPECT_EQ(table.End, SmallSize);
    // CheckCounter equals the four inserts, so the refused reserve took no number.
    EXPECT_EQ(table.CheckCounter, SmallSize);
    // Without a message nothing is logged.
    table.FullMessage = nullptr;
    EXPECT_EQ(HandleTableReserve(&table), -1);
    EXPECT_EQ(Debug(), "");
}

TEST_F(HandleTableTest, AFullTableCanEndTheProgram) {
    GTEST_FLAG_SET(death_test_style, "fast");  // the child writes into this test's directory
    // Reset as in the fatal-exit tests, so that the child's exit path starts from a known state.
    SystemState.MainThreadId = 0;
    SystemState.ShutdownPhase = 0;
    table.FullPolicy = HandleTableFullIsFatal;
    table.FullMessage = "no room";
    for (int i = 0; i < SmallSize; ++i) Add(&records[i]);
    // Under HandleTableFullIsFatal, a reserve on a full table does not return: the child logs
    // FullMessage as its first line and exits with 255.
    EXPECT_EXIT(HandleTableReserve(&table), ::testing::ExitedWithCode(255), "");
    const std::string log = ReadFile();
    EXPECT_EQ(log.substr(0, log.find("\r\n")), "0:no room") << log;
}

}  // namespace
