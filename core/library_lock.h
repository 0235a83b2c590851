#pragma once
// The library lock: recursive, handed over strictly in arrival order. Each
// waiting thread keeps one queue entry (with its own event) until it takes the
// lock; the hand-over signal is chosen and sent inside the critical section.
#include <cstdint>

void LockLibrary();
void UnlockLibrary();
// The message thread's take: waits in slices of 1000 ms and gives up once
// *endFlag is 1, leaving the queue and passing on a hand-over it received.
// 0 with the lock taken, -1 when it gave up.
int LockLibraryUnlessEnded(const volatile int32_t* endFlag);
// Release without the final yield (the message thread's release).
void UnlockLibraryNoYield();
// Closes the events and the critical section (end function, fatal exit).
void DestroyLibraryLock();

// Takes the lock, runs one routine with the arguments, releases the lock and
// gives the routine's result: the shape of every locking public function.
template <class Routine, class... Args>
auto CallUnderLibraryLock(Routine routine, Args... args) {
    LockLibrary();
    const auto result = routine(args...);
    UnlockLibrary();
    return result;
}
