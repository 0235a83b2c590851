#pragma once
// Clocks on the one platform clock (plat::testing can make it virtual):
// milliseconds since boot (wrapping), the performance counter (nanoseconds,
// frequency 1e9) and the local time.
#include "platform/kernel/win_types.h"

namespace plat {

struct TIMECAPS {
    UINT wPeriodMin;
    UINT wPeriodMax;
};
constexpr UINT TIMERR_NOERROR = 0;
constexpr UINT TIMERR_NOCANDO = 97;

DWORD timeGetTime();
UINT timeGetDevCaps(TIMECAPS* caps, UINT size);  // minimum period 1
UINT timeBeginPeriod(UINT period);
UINT timeEndPeriod(UINT period);

BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
// The time-stamp counter; 0 where the processor has none.
uint64_t ReadTimeStampCounter();

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;  // 1..12
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};
// The local time; with the virtual clock a fixed date (plat::testing) plus the
// clock's progress.
void GetLocalTime(SYSTEMTIME* time);

}  // namespace plat
