/*
 * Keeps each thread's last error and one process-wide table that turns shared kernel objects into
 * HANDLE values and back. AddObject puts an object in a reused or new slot and raises that slot's
 * generation. The find calls decode a handle under the table mutex and hand back a shared
 * reference, so an object stays alive for a caller even if another thread closes its handle
 * meanwhile. RemoveObject empties the slot and queues it for reuse. ErrorFromErrno maps errno
 * values to the codes GetLastError reports.
 */
#include "platform/kernel/kernel_objects.h"

#include <cerrno>

namespace plat {

namespace {
// Each thread has its own copy, starting at 0 (ERROR_SUCCESS).
thread_local DWORD lastError = 0;
}

DWORD GetLastError() {
    return lastError;
}
void SetLastError(DWORD code) {
    lastError = code;
}

namespace kernel {
namespace {

// An empty object marks a free slot; the generation survives emptying, so the next AddObject on
// this slot gives a different handle.
struct Slot {
    std::shared_ptr<KernelObject> object;
    uint32_t generation = 0;
};
struct HandleTable {
    std::mutex mutex;
    std::vector<Slot> slots;
    // Indices of emptied slots, reused last-in first-out before the vector grows.
    std::vector<uint32_t> freeSlots;
};
HandleTable& Table() {
    static HandleTable* table = new HandleTable;  // outlives static destruction
    return *table;
}

// A handle is (generation << 32) | ((slot + 1) << 2): never 0, never -1, and a
// stale handle of a reused slot no longer matches.
HANDLE MakeHandle(size_t slot, uint32_t generation) {
    // Example: slot 0 with generation 1 gives 0x100000004; Lookup takes the low 32 bits, shifts
    // them right by 2 to get index 1 (slot 0) and compares the high 32 bits with the generation.
    uint64_t v = (static_cast<uint64_t>(generation) << 32) | (static_cast<uint64_t>(slot + 1) << 2);
    return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(v));
}

Slot* Lookup(HandleTable& t, HANDLE handle) {
    uint64_t v = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle));
    // MakeHandle always leaves the low two bits clear, so any value with them set cannot be one of
    // its handles.
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || (v & 3) != 0) return nullptr;
    uint64_t index = ((v & 0xFFFFFFFFull) >> 2);
    if (index == 0 || index > t.slots.size()) return nullptr;
    Slot& s = t.slots[index - 1];
    // A closed slot, or a reused one whose generation moved on, rejects the old handle.
    if (!s.object || s.generation != static_cast<uint32_t>(v >> 32)) return nullptr;
    return &s;
}

}  // namespace

HANDLE AddObject(std::shared_ptr<KernelObject> object) {
    HandleTable& t = Table();
    std::lock_guard<std::mutex> hold(t.mutex);
    size_t slot;
    if (!t.freeSlots.empty()) {
        slot = t.freeSlots.back();
        t.freeSlots.pop_back();
    } else {
        // Keeps (slot + 1) << 2 within the low 32 bits (at most 0xFFFFFFFC); a full table gives a
        // null handle, which callers treat as failure.
        if (t.slots.size() >= 0x3FFFFFFF) return nullptr;
        slot = t.slots.size();
        t.slots.emplace_back();
    }
    Slot& s = t.slots[slot];
    // The generation is raised before the handle is made, so each fill of a slot yields a new
    // value.
    s.generation = (s.generation + 1) & 0x7FFFFFFF;
    s.object = std::move(object);
    return MakeHandle(slot, s.generation);
}

std::shared_ptr<KernelObject> FindAnyObject(HANDLE handle) {
    HandleTable& t = Table();
    std::lock_guard<std::mutex> hold(t.mutex);
    Slot* s = Lookup(t, handle);
    // The shared_ptr is copied while the lock is held, so the object cannot be freed between
    // lookup and return.
    return s ? s->object : nullptr;
}

std::shared_ptr<KernelObject> FindObject(HANDLE handle, ObjectKind kind) {
    std::shared_ptr<KernelObject> o = FindAnyObject(handle);
    if (!o || o->kind != kind) return nullptr;
    return o;
}

bool RemoveObject(HANDLE handle) {
    std::shared_ptr<KernelObject> dying;  // released outside the table lock
    HandleTable& t = Table();
    std::lock_guard<std::mutex> hold(t.mutex);
    Slot* s = Lookup(t, handle);
    if (!s) return false;
    dying = std::move(s->object);
    s->object.reset();
    // The slot index comes from the pointer's offset into the vector; the generation is left alone
    // for the next AddObject to raise.
    t.freeSlots.push_back(static_cast<uint32_t>(s - t.slots.data()));
    return true;
}

DWORD ErrorFromErrno(int error) {
    switch (error) {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ELOOP:
        return ERROR_ACCESS_DENIED;
    case EEXIST:
        return ERROR_FILE_EXISTS;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    // Any errno not listed is reported as access denied.
    default:
        return ERROR_ACCESS_DENIED;
    }
}

void SetErrorFromErrno(int error) {
    SetLastError(ErrorFromErrno(error));
}

}  // namespace kernel
}  // namespace plat
