#include "core/library_lock.h"

#include "core/system_state.h"
#include "platform/kernel/threads.h"

namespace {

LibraryLockState& Lock() {
    return SystemState.LibraryLock;
}

// The first take happens on the starting thread before any other thread
// exists, so creating the lock here needs no protection of its own.
void CreateLockOnce() {
    LibraryLockState& l = Lock();
    if (l.initialised) return;
    l.initialised = 1;
    for (LibraryLockEntry& e : l.queue) {
        e.thread = 0;
        e.event = plat::CreateEventA(nullptr, plat::TRUE, plat::FALSE, nullptr);
    }
    plat::InitializeCriticalSection(&l.section);
    l.recursion = 0;
    l.locked = 0;
    l.ownerThread = 0xFFFFFFFFu;
    l.waiting = 0;
}

int FindEntry(uint32_t me) {
    LibraryLockState& l = Lock();
    for (int i = 0; i < l.waiting; ++i)
        if (l.queue[i].thread == me) return i;
    return -1;
}

// The entries behind move down with their events; the removed entry's event
// goes to the freed last place.
void RemoveEntry(int index) {
    LibraryLockState& l = Lock();
    if (index < 0 || index >= l.waiting) return;
    plat::HANDLE event = l.queue[index].event;
    for (int i = index; i < l.waiting - 1; ++i) l.queue[i] = l.queue[i + 1];
    l.queue[l.waiting - 1].thread = 0;
    l.queue[l.waiting - 1].event = event;
    l.waiting -= 1;
}

// A waiting thread keeps its one entry until it is at the head and the lock
// is free; every check and every hand-over signal happens inside the section.
int Take(const volatile int32_t* endFlag) {
    CreateLockOnce();
    LibraryLockState& l = Lock();
    uint32_t me = plat::GetCurrentThreadId();
    plat::HANDLE myEvent = nullptr;
    bool queued = false;
    for (;;) {
        plat::EnterCriticalSection(&l.section);
        if (queued) plat::ResetEvent(myEvent);
        if (endFlag && *endFlag == 1) {
            if (queued) {
                int index = FindEntry(me);
                RemoveEntry(index);
                // A hand-over this thread may have received goes to the next in line.
                if (index == 0 && l.waiting > 0 && !l.locked) plat::SetEvent(l.queue[0].event);
            }
            plat::LeaveCriticalSection(&l.section);
            return -1;
        }
        if (l.locked && l.ownerThread == me) {
            l.recursion += 1;
            plat::LeaveCriticalSection(&l.section);
            return 0;
        }
        if (!l.locked && (l.waiting == 0 || (queued && l.queue[0].thread == me))) {
            if (queued) RemoveEntry(0);
            l.locked = 1;
            l.ownerThread = me;
            l.recursion = 1;
            plat::LeaveCriticalSection(&l.section);
            return 0;
        }
        if (!queued) {
            if (l.waiting >= LibraryLockQueueSize) {
                plat::LeaveCriticalSection(&l.section);
                plat::Sleep(1);
                continue;
            }
            l.queue[l.waiting].thread = me;
            myEvent = l.queue[l.waiting].event;
            plat::ResetEvent(myEvent);
            l.waiting += 1;
            queued = true;
        }
        plat::LeaveCriticalSection(&l.section);
        plat::WaitForSingleObject(myEvent, endFlag ? 1000 : plat::INFINITE);
    }
}

void Release(bool yield) {
    LibraryLockState& l = Lock();
    if (!l.initialised) return;
    uint32_t me = plat::GetCurrentThreadId();
    bool wake = false;
    plat::EnterCriticalSection(&l.section);
    // A release by a thread that does not own the lock would drive the count
    // below zero and free the lock under its owner: ignore it.
    if (!l.locked || l.ownerThread != me || l.recursion <= 0) {
        plat::LeaveCriticalSection(&l.section);
        return;
    }
    l.recursion -= 1;
    if (l.recursion == 0) {
        l.locked = 0;
        l.ownerThread = 0xFFFFFFFFu;
        if (l.waiting > 0) {
            plat::SetEvent(l.queue[0].event);
            wake = true;
        }
    }
    plat::LeaveCriticalSection(&l.section);
    if (wake && yield) plat::Sleep(0);
}

}  // namespace

void LockLibrary() {
    Take(nullptr);
}

int LockLibraryUnlessEnded(const volatile int32_t* endFlag) {
    return Take(endFlag);
}

void UnlockLibrary() {
    Release(true);
}

void UnlockLibraryNoYield() {
    Release(false);
}

void DestroyLibraryLock() {
    LibraryLockState& l = Lock();
    if (!l.initialised) return;
    l.initialised = 0;
    for (LibraryLockEntry& e : l.queue) {
        plat::CloseHandle(e.event);
        e.event = nullptr;
        e.thread = 0;
    }
    plat::DeleteCriticalSection(&l.section);
    l.recursion = 0;
    l.locked = 0;
    l.ownerThread = 0xFFFFFFFFu;
    l.waiting = 0;
}
