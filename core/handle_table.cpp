// Handles and the slot rules every record table shares.
#include "core/handle_table.h"

#include "core/log.h"

namespace {

// Indexed by HandleType: entry 0 is never read, since HandleTableSize refuses any type outside
// 1..11.
constexpr int32_t HandleTableSizes[12] = {0, 32768, 4096, 100, 40, 32768, 65536, 65536, 512, 4096, 20, 256};

bool SlotInRange(const HandleTable* table, int32_t slot) {
    return slot >= 0 && slot < table->Capacity;
}

}  // namespace

int32_t HandleTableSize(int32_t type) {
    if (type < 1 || type > 11) return 0;
    return HandleTableSizes[type];
}

// Slot and check are masked, not refused: type 2, slot 5, check 3 gives 0x10030005, and a check of
// 2048 lands as 0.
HandleValue MakeHandle(int32_t type, int32_t slot, int32_t check) {
    return static_cast<HandleValue>((static_cast<uint32_t>(slot) & HandleSlotMask) | HandleTypeBits(type) |
                                    ((static_cast<uint32_t>(check) << 16) & HandleCheckMask));
}

int HandleFitsTable(HandleValue h, int32_t type) {
    if (h < 0) return 0;
    if ((static_cast<uint32_t>(h) & HandleTypeMask) != HandleTypeBits(type)) return 0;
    const int32_t slot = HandleSlot(h);
    const int32_t size = HandleTableSize(type);
    if (slot < size) return 1;
    return (type == HandleTypeNetWork && slot == size) ? 1 : 0;
}

int32_t NextHandleCheck(int32_t* counter) {
    const int32_t check = *counter;
    *counter = (check + 1 >= HandleCheckLimit) ? 0 : check + 1;
    return check;
}

int32_t HandleTableReserve(const HandleTable* table) {
    const int32_t limit = table->Capacity - table->ReservedSlots;
    int32_t slot = -1;
    if (table->Count < table->Capacity) {
        if (table->SlotOrder == HandleTableSlotsFromEnd && table->End < limit) {
            slot = table->End;
        } else {
            // With Count below Capacity but every slot below limit in use, this scan finds nothing
            // and the full policy applies.
            for (int32_t s = 0; s < limit; ++s) {
                if (table->Slots[s].Record == nullptr) {
                    slot = s;
                    break;
                }
            }
        }
    }
    if (slot >= 0) return slot;
    if (table->FullPolicy == HandleTableFullIsFatal) ExitWithFatalError(table->FullMessage);
    // Under the fails policy a null FullMessage gives -1 with no log line.
    if (table->FullMessage != nullptr) WriteLog(table->FullMessage);
    return -1;
}

HandleValue HandleTableInsert(HandleTable* table, int32_t slot, void* record) {
    return HandleTableInsertAt(table, slot, record, -1);
}

HandleValue HandleTableInsertAt(HandleTable* table, int32_t slot, void* record, int32_t check) {
    // A null record is refused because a null Record is what marks a slot free.
    if (!SlotInRange(table, slot) || table->Slots[slot].Record != nullptr || record == nullptr) return -1;
    if (check < -1 || check >= HandleCheckLimit) return -1;
    HandleTableSlot& s = table->Slots[slot];
    s.Record = record;
    // A given check leaves CheckCounter alone, so a later insert may draw the same number.
    s.Check = check == -1 ? NextHandleCheck(&table->CheckCounter) : check;
    ++table->Count;
    if (slot >= table->End) table->End = slot + 1;
    return MakeHandle(table->Type, slot, s.Check);
}

// No range or free-slot test here: the slot must come from HandleTableReserve or the reserved top
// range.
void HandleTableOccupy(HandleTable* table, int32_t slot, void* record) {
    HandleTableSlot& s = table->Slots[slot];
    s.Record = record;
    s.Check = -1;
    ++table->Count;
    if (slot >= table->End) table->End = slot + 1;
}

HandleValue HandleTableIssue(HandleTable* table, int32_t slot) {
    if (!SlotInRange(table, slot)) return -1;
    HandleTableSlot& s = table->Slots[slot];
    // Check >= 0 means a handle was already issued; issuing again would change the live handle, so
    // it is refused.
    if (s.Record == nullptr || s.Check >= 0) return -1;
    s.Check = NextHandleCheck(&table->CheckCounter);
    return MakeHandle(table->Type, slot, s.Check);
}

void* HandleTableFind(const HandleTable* table, HandleValue handle) {
    if (handle < 0) return nullptr;
    if ((static_cast<uint32_t>(handle) & HandleTypeMask) != HandleTypeBits(table->Type)) return nullptr;
    const int32_t slot = HandleSlot(handle);
    if (!SlotInRange(table, slot)) return nullptr;
    const HandleTableSlot& s = table->Slots[slot];
    // A record remade in this slot took a new check number, so a handle to the old one stops here.
    if (s.Record == nullptr || s.Check != HandleCheck(handle)) return nullptr;
    return s.Record;
}

void* HandleTableRemove(HandleTable* table, HandleValue handle) {
    if (HandleTableFind(table, handle) == nullptr) return nullptr;
    // Find comes first, so a stale handle cannot free the newer record in its slot.
    return HandleTableRemoveSlot(table, HandleSlot(handle));
}

void* HandleTableRemoveSlot(HandleTable* table, int32_t slot) {
    void* record = HandleTableRecordAt(table, slot);
    if (record == nullptr) return nullptr;
    // Resetting to {} leaves Check at 0, not -1; only the null Record marks the slot free.
    table->Slots[slot] = HandleTableSlot{};
    --table->Count;
    // End moves only when the top slot goes: with slots 0, 2 and 4 used and End 5, removing 2 then
    // 4 leaves End 1.
    if (slot == table->End - 1) {
        int32_t end = slot;
        while (end > 0 && table->Slots[end - 1].Record == nullptr) --end;
        table->End = table->Count == 0 ? 0 : end;
    }
    return record;
}

void* HandleTableRecordAt(const HandleTable* table, int32_t slot) {
    return SlotInRange(table, slot) ? table->Slots[slot].Record : nullptr;
}

HandleValue HandleTableHandleAt(const HandleTable* table, int32_t slot) {
    // A record that stands in its slot without a handle has Check -1 and gives -1 here.
    if (HandleTableRecordAt(table, slot) == nullptr || table->Slots[slot].Check < 0) return -1;
    return MakeHandle(table->Type, slot, table->Slots[slot].Check);
}

void HandleTableClear(HandleTable* table) {
    for (int32_t s = 0; s < table->Capacity; ++s) table->Slots[s] = HandleTableSlot{};
    table->Count = 0;
    table->End = 0;
    // With the counter back at 0, handles from before the clear can match new records again.
    table->CheckCounter = 0;
}
