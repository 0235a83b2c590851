/*
 * Reads the platform clocks: milliseconds from the multimedia timer, microseconds from the best
 * counter SystemState marks usable, the local date and time as six integers, and an elapsed test
 * on the wrapping millisecond clock.
 */
#include "core/clocks.h"

#include "core/numbers.h"
#include "core/system_state.h"
#include "platform/kernel/timing.h"

int32_t GetMilliCountImpl(int32_t) {
    return static_cast<int32_t>(plat::timeGetTime());
}

int64_t GetMicroCount(int32_t useTsc) {
    const SystemStateBlock& s = SystemState;
    if (useTsc == 1 && s.TSCUsable == 1 && s.Initialised && s.TSCFrequency > 0) {
        double counts = static_cast<double>(plat::ReadTimeStampCounter());
        // Counts times 10^6 over ticks per second: 6e9 counts at 3e9 Hz gives 2,000,000
        // microseconds.
        return DoubleToInt64(counts * 1000000.0 / static_cast<double>(s.TSCFrequency));
    }
    if (s.PerfCounterUsable && s.PerfCounterFrequency > 0) {
        plat::LARGE_INTEGER count;
        plat::QueryPerformanceCounter(&count);
        return DoubleToInt64(static_cast<double>(count.QuadPart) / static_cast<double>(s.PerfCounterFrequency) *
                             1000000.0);
    }
    // The last resort has one-millisecond steps: each timer millisecond counts as 1000
    // microseconds.
    return DoubleToInt64(static_cast<double>(plat::timeGetTime()) * 1000.0);
}

int GetLocalDateTime(int32_t out[6]) {
    if (!out) return 0;
    plat::SYSTEMTIME t;
    plat::GetLocalTime(&t);
    out[0] = t.wYear;
    out[1] = t.wMonth;
    out[2] = t.wDay;
    out[3] = t.wHour;
    out[4] = t.wMinute;
    out[5] = t.wSecond;
    return 0;
}

int MilliWaitElapsed(int32_t start, int32_t now, int32_t ms) {
    // The difference is taken on the wrapping clock, so a start just before the
    // wrap still waits the full time.
    int32_t passed = static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(start));
    // For example, start 0xFFFFFFF0 and now 0x10 give passed 32.
    return passed >= ms ? 1 : 0;
}
