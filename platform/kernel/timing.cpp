/*
 * Maps the timer, performance-counter, time-stamp and local-time calls onto the testing clock, so
 * each one follows the virtual clock when it is selected. Readings that go through
 * ClockNowNanoseconds advance a virtual clock by its read step. ReadTimeStampCounter and the
 * virtual branch of GetLocalTime only peek at the clock.
 */
#include "platform/kernel/timing.h"

#include <time.h>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

#include "platform/testing/clock.h"

namespace plat {

DWORD timeGetTime() {
    // Wraps modulo 2^32 milliseconds, about 49.7 days. Each call also advances a virtual clock by
    // one read step.
    return static_cast<DWORD>(testing::ClockNowNanoseconds() / 1000000ull);
}

UINT timeGetDevCaps(TIMECAPS* caps, UINT size) {
    // Callers must pass at least the record's size; a null record or a smaller size fails without
    // writing anything.
    if (!caps || size < sizeof(TIMECAPS)) return TIMERR_NOCANDO;
    caps->wPeriodMin = 1;
    caps->wPeriodMax = 1000000;
    return TIMERR_NOERROR;
}

// The Linux clock already has millisecond resolution: nothing to raise.
UINT timeBeginPeriod(UINT period) {
    return period == 0 ? TIMERR_NOCANDO : TIMERR_NOERROR;
}
UINT timeEndPeriod(UINT period) {
    return period == 0 ? TIMERR_NOCANDO : TIMERR_NOERROR;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
    if (!count) return FALSE;
    // Counts in nanoseconds to match the 1e9 frequency below, so ticks divided by frequency gives
    // seconds.
    count->QuadPart = static_cast<LONGLONG>(testing::ClockNowNanoseconds());
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (!frequency) return FALSE;
    frequency->QuadPart = 1000000000LL;
    return TRUE;
}

uint64_t ReadTimeStampCounter() {
    // On the virtual clock the counter follows it (a 2 GHz processor), so that
    // measurements against the millisecond clock agree.
    if (testing::IsVirtualClock()) return testing::ClockPeekNanoseconds() * 2;
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    return 0;
#endif
}

void GetLocalTime(SYSTEMTIME* out) {
    if (!out) return;
    struct tm t {};
    long millis = 0;
    if (testing::IsVirtualClock()) {
        testing::VirtualDate d = testing::GetVirtualLocalTime();
        struct tm start {};
        start.tm_year = d.year - 1900;
        start.tm_mon = d.month - 1;
        start.tm_mday = d.day;
        start.tm_hour = d.hour;
        start.tm_min = d.minute;
        start.tm_sec = d.second;
        // Elapsed time since the clock's start is added to the stored date. For example, 90.25 s
        // elapsed adds 90 seconds to the date and gives 250 milliseconds. timegm and gmtime_r
        // apply no time zone, so the stored date comes back unshifted.
        uint64_t elapsed = testing::ClockPeekNanoseconds() - testing::ClockStartNanoseconds();
        time_t when = timegm(&start) + static_cast<time_t>(elapsed / 1000000000ull);
        millis = static_cast<long>((elapsed / 1000000ull) % 1000);
        gmtime_r(&when, &t);
    } else {
        timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        localtime_r(&now.tv_sec, &t);
        // tv_nsec is below 1e9, so the milliseconds stay within 0..999.
        millis = now.tv_nsec / 1000000L;
    }
    out->wYear = static_cast<WORD>(t.tm_year + 1900);
    out->wMonth = static_cast<WORD>(t.tm_mon + 1);
    out->wDayOfWeek = static_cast<WORD>(t.tm_wday);
    out->wDay = static_cast<WORD>(t.tm_mday);
    out->wHour = static_cast<WORD>(t.tm_hour);
    out->wMinute = static_cast<WORD>(t.tm_min);
    out->wSecond = static_cast<WORD>(t.tm_sec);
    out->wMilliseconds = static_cast<WORD>(millis);
}

}  // namespace plat
