#pragma once
// The shape of every locking public function: take the library lock, run one
// internal routine with the caller's arguments, release the lock, give the
// routine's result.
#include "core/library_lock.h"

template <class Routine, class... Args>
auto CallUnderLibraryLock(Routine routine, Args... args) {
    LockLibrary();
    const auto result = routine(args...);
    UnlockLibrary();
    return result;
}
