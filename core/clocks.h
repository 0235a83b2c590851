#pragma once
// The library's clocks, all on the platform clock.
#include <cstdint>

// The multimedia timer's milliseconds (wraps after 2^32 ms).
int32_t GetMilliCountImpl(int32_t ignored);
// Microseconds: the time-stamp counter (useTsc 1, when usable and the library
// is initialised), else the performance counter when usable, else ms x 1000.
int64_t GetMicroCount(int32_t useTsc);
// year, month (1..12), day, hour, minute, second. Returns 0.
int GetLocalDateTime(int32_t out[6]);
// 1 once `ms` milliseconds have passed from `start` to `now`, counted across
// the clock's wrap-around (WaitMilliseconds' stop test).
int MilliWaitElapsed(int32_t start, int32_t now, int32_t ms);
