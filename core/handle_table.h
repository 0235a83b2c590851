#pragma once
// Handles and the one table type that hands them out.
//
// A handle names a record in a table: bit 31 clear, bits 27-30 the table's
// type, bits 16-26 a check number, bits 0-15 the slot; -1 is the failure
// value. Each table counts its check numbers from 0 to 2047 and wraps, so a
// handle kept after its record was released is refused, unless exactly a
// multiple of 2048 records were made in that table in between.
//
// Every subsystem keeps its records in a HandleTable:
//
//     HandleTableSlot PieceSlots[PieceTableSize];
//     HandleTable PieceTable{HandleTypeX, PieceTableSize, PieceSlots, HandleTableFullFails, "message\n"};
//
//     const int32_t slot = HandleTableReserve(&PieceTable);  // -1: full (logged)
//     ... make the record; on failure nothing is left to undo ...
//     const HandleValue h = HandleTableInsert(&PieceTable, slot, record);
//     Piece* p = static_cast<Piece*>(HandleTableFind(&PieceTable, h));  // null: not a live handle
//     for (int32_t s = 0; s < PieceTable.End; ++s) HandleTableRecordAt(&PieceTable, s) ...
//     HandleTableRemove(&PieceTable, h);  // the caller frees the record
//
// The table owns slots and check numbers only; records are allocated and
// freed by their subsystem.
//
// A record that must hold its slot before it may be named (a connection while
// it connects) stands in the slot first and gets its check number, and so its
// handle, only when it is complete:
//
//     HandleTableOccupy(&Table, slot, record);         // no handle names it yet
//     const HandleValue h = HandleTableIssue(&Table, slot);
//     HandleTableRemoveSlot(&Table, slot);             // or: undo it before the issue
#include <cstdint>

using HandleValue = int32_t;

enum HandleType : int32_t {
    HandleTypeGraph = 1,
    HandleTypeSound = 2,
    HandleTypeMovie = 3,
    HandleTypeFont = 4,
    HandleTypeSurface2D = 5,
    HandleTypeSurface3D = 6,
    HandleTypeSurfaceData = 7,
    HandleTypeAuxBlock = 8,
    HandleTypeNetWork = 9,
    HandleTypeTextInput = 10,
    HandleTypeMusic = 11,
};

constexpr uint32_t HandleTypeMask = 0x78000000u;
constexpr uint32_t HandleCheckMask = 0x07FF0000u;
constexpr uint32_t HandleSlotMask = 0x0000FFFFu;
constexpr int32_t HandleCheckLimit = 2048;  // check numbers run 0..2047

// The type already shifted into bits 27-30.
constexpr uint32_t HandleTypeBits(int32_t type) {
    return static_cast<uint32_t>(type) << 27;
}
// Slots of each type's table (0 for an unknown type).
int32_t HandleTableSize(int32_t type);
// slot | type << 27 | check << 16.
HandleValue MakeHandle(int32_t type, int32_t slot, int32_t check);
inline int32_t HandleSlot(HandleValue h) {
    return static_cast<int32_t>(static_cast<uint32_t>(h) & HandleSlotMask);
}
inline int32_t HandleCheck(HandleValue h) {
    return static_cast<int32_t>((static_cast<uint32_t>(h) & HandleCheckMask) >> 16);
}
// The shape test of a handle for a table of the type: bit 31 clear, type bits
// equal, slot below the table size (slot 4096 of the network table allowed).
// The caller still checks that the slot is used and the check number matches.
// 1 or 0.
int HandleFitsTable(HandleValue h, int32_t type);
// The next check number from a table's counter (0..2047, wraps), advancing it.
int32_t NextHandleCheck(int32_t* counter);

// What a table does when a record is asked for while every slot is in use.
enum HandleTableFullPolicy : int32_t {
    HandleTableFullFails = 0,    // log FullMessage (when set) and give -1
    HandleTableFullIsFatal = 1,  // end the program with FullMessage (ExitWithFatalError)
};

// Which free slot a new record takes.
enum HandleTableSlotOrder : int32_t {
    HandleTableSlotsFromEnd = 0,  // End while it is below Capacity, else the lowest free slot
    HandleTableLowestFree = 1,    // always the lowest free slot
};

struct HandleTableSlot {
    void* Record;   // null: the slot is free
    int32_t Check;  // -1 while the record stands in the slot without a handle
};

struct HandleTable {
    // Fixed where the table is defined.
    int32_t Type;            // HandleType of every handle of the table
    int32_t Capacity;        // slots; at most 65536
    HandleTableSlot* Slots;  // Capacity entries, owned by the table's subsystem
    HandleTableFullPolicy FullPolicy;
    const char* FullMessage;
    HandleTableSlotOrder SlotOrder = HandleTableSlotsFromEnd;
    // Slots at the top that HandleTableReserve never hands out; their owner
    // fills them with HandleTableOccupy (the network's listening slot).
    int32_t ReservedSlots = 0;
    // Run-time state; HandleTableClear empties it.
    int32_t Count = 0;         // records in use
    int32_t End = 0;           // one past the highest slot in use; 0 when the table is empty
    int32_t CheckCounter = 0;  // check number of the next record
};

// The slot the next record takes, among the slots below Capacity -
// ReservedSlots. TakesEnd: End while it is below that limit, else the lowest
// free slot (free slots below End are reused only once End has reached the
// limit). TakesLowest: the lowest free slot. With every slot in use the full
// policy applies: -1 after the log line, or the fatal exit. Changes nothing: a
// record that cannot be completed after this needs no undo.
int32_t HandleTableReserve(const HandleTable* table);
// Puts record (not null) into a free slot from HandleTableReserve: it takes
// the next check number, Count grows, End moves past a slot at End. Returns
// the record's handle.
HandleValue HandleTableInsert(HandleTable* table, int32_t slot, void* record);
// The same with a given check number (0..2047; the counter is left alone), or
// the next one for -1: a record remade in its slot keeps its handle. -1 when
// the slot is out of range or in use, or the check is out of range.
HandleValue HandleTableInsertAt(HandleTable* table, int32_t slot, void* record, int32_t check);
// HandleTableInsert in two steps: the record takes the free slot (Count and
// End as for an insert) but no check number, so no handle finds it yet...
void HandleTableOccupy(HandleTable* table, int32_t slot, void* record);
// ...and later takes the next check number; returns its handle (-1 when the
// slot holds no record waiting for one).
HandleValue HandleTableIssue(HandleTable* table, int32_t slot);
// Frees a used slot, with or without a handle; returns its record (null for a
// free slot or one out of range). HandleTableRemove is this for a live handle.
void* HandleTableRemoveSlot(HandleTable* table, int32_t slot);
// The record of a live handle of this table, or null (wrong type bits, bit 31
// set, slot past the table, free slot, stale check number).
void* HandleTableFind(const HandleTable* table, HandleValue handle);
// Frees the slot of a live handle: Count drops and, when the slot was the
// highest in use, End falls to one past the highest slot still in use (0 once
// the table is empty). Returns the record, which the caller frees; null for a
// handle that is not live.
void* HandleTableRemove(HandleTable* table, HandleValue handle);
// Iteration by slot: the record in a slot (null when free or out of range)
// and its handle (-1 when free or still without a handle). Walk slots 0 .. End - 1.
void* HandleTableRecordAt(const HandleTable* table, int32_t slot);
HandleValue HandleTableHandleAt(const HandleTable* table, int32_t slot);
// Empties the table without touching the records: every slot free, Count,
// End and CheckCounter 0.
void HandleTableClear(HandleTable* table);
