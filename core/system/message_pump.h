#pragma once
// The message pump, the message thread and the waits built on them.
#include <cstdint>

#include "platform/kernel/kernel.h"

// 0, or -1 once the program must end.
int ProcessMessageImpl();
// Returns once the window is active again (or at once).
void WaitWhileInactive();
// Pumps until `ms` milliseconds have passed or a pass gives -1, taking the
// library lock for each pass and each clock read only.
int WaitMillisecondsImpl(int32_t ms);
// The body of the thread that pumps every 17 ms under the library lock.
plat::DWORD ProcessMessageThreadProc(void* parameter);
