// The public start and end, the message loop, time and random numbers.
#include "api/library_registration.h"
#include "api/public_api.h"
#include "core/clocks.h"
#include "core/library_lock.h"
#include "core/random.h"
#include "core/system/message_pump.h"
#include "core/system/startup.h"

namespace kzpub {

int StartLibrary(void) {
    LockLibrary();
    // The one registration point runs here, so a program needs no call but
    // this one; wiring the same entries again on a later start changes nothing.
    RegisterLibrarySubsystems();
    const int result = RunStartupSequence();
    UnlockLibrary();
    return result;
}

int EndLibrary(void) {
    LockLibrary();
    const int result = RunShutdownSequence();
    UnlockLibrary();
    // The next public call sets the lock up again.
    DestroyLibraryLock();
    return result;
}

int ProcessMessage(void) {
    return CallUnderLibraryLock(ProcessMessageImpl);
}

// No lock here: the wait takes it for each pass, so the message thread and
// other callers run between them.
int WaitMilliseconds(int ms) {
    return WaitMillisecondsImpl(ms);
}

int GetMilliCount(int ignored) {
    return CallUnderLibraryLock(GetMilliCountImpl, ignored);
}

int GetRandomUpTo(int n) {
    return CallUnderLibraryLock(PickRandomInRange, n);
}

}  // namespace kzpub
