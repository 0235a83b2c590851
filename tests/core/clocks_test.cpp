/*
 * Tests the clock functions against the test platform's virtual clock, which each test sets and
 * moves by hand. They cover a millisecond count that wraps with the 32-bit timer, a wait check
 * that stays right across that wrap, the choice of source for the microsecond count, and the local
 * date and time fields. Each test starts and ends with the test controls reset and the clock
 * fields of SystemState zeroed, so one test's sources and frequencies cannot leak into the next.
 */
#include <gtest/gtest.h>

#include "core/clocks.h"
#include "core/system_state.h"
#include "platform/testing/testing.h"

namespace {

class ClocksTest : public ::testing::Test {
  protected:
    void SetUp() override {
        plat::testing::ResetTestControls();
        Clear();
    }
    void TearDown() override {
        Clear();
        plat::testing::ResetTestControls();
    }
    // With every field zeroed, only the millisecond timer is left usable, which is the first case
    // of MicroCountTakesTheBestUsableSource.
    static void Clear() {
        SystemState.PerfCounterUsable = 0;
        SystemState.PerfCounterFrequency = 0;
        SystemState.TSCUsable = 0;
        SystemState.TSCFrequency = 0;
        SystemState.Initialised = 0;
    }
};

TEST_F(ClocksTest, MilliCountWrapsWithTheTimer) {
    // The timer starts 2 ms short of 2^32, so as an int32 it reads -2; 3 ms later it has wrapped
    // around to 1.
    plat::testing::UseVirtualClock(0xFFFFFFFEull, 0);
    EXPECT_EQ(GetMilliCountImpl(0), -2);
    plat::testing::AdvanceClock(3ull * 1000000);
    EXPECT_EQ(GetMilliCountImpl(123), 1);
}

TEST_F(ClocksTest, WaitEndTestCountsAcrossTheWrap) {
    struct Case {
        int32_t start, now, ms, done;
    } cases[] = {
        {0, 49, 50, 0},
        {0, 50, 50, 1},
        {100, 100, 0, 1},
        {100, 100, -5, 1},
        // Near 2^31: start + ms would overflow, which ended the wait at once.
        {INT32_MAX - 10, INT32_MAX - 10, 50, 0},
        {INT32_MAX - 10, INT32_MAX, 50, 0},
        {INT32_MAX - 10, INT32_MIN + 38, 50, 0},
        {INT32_MAX - 10, INT32_MIN + 39, 50, 1},
        // Near 2^32 (-1 as int32): the wait does not run for 49 days.
        {-5, -5, 50, 0},
        {-5, 44, 50, 0},
        {-5, 45, 50, 1},
    };
    // Done means the wrapped difference now - start has reached ms. From INT32_MAX-10 to
    // INT32_MIN+39 that difference is 50, so the 50 ms wait is over, while INT32_MIN+38 gives 49;
    // an ms of 0 or below ends at once.
    for (const Case& c : cases) EXPECT_EQ(MilliWaitElapsed(c.start, c.now, c.ms), c.done) << c.start << " " << c.now;
}

TEST_F(ClocksTest, MicroCountTakesTheBestUsableSource) {
    // Worked numbers: the counter's 5e9 ns at 2e9 Hz and the time-stamp counter's 1e10 at 4e9 Hz
    // both give 2.5 s, or 2500000 µs, while the 5000 ms timer gives 5000000 µs.
    plat::testing::UseVirtualClock(5000, 0);  // counter 5e9 ns, time-stamp counter 1e10
    struct Case {
        int32_t useTsc, tscUsable, initialised, perfUsable;
        int64_t perfFrequency, tscFrequency, expected;
    } cases[] = {
        {0, 0, 0, 0, 0, 0, 5000000},                    // timeGetTime x 1000
        {0, 0, 0, 1, 1000000000, 0, 5000000},           // performance counter
        {0, 0, 0, 1, 2000000000, 0, 2500000},           // with the measured frequency
        {0, 0, 0, 1, 0, 0, 5000000},                    // no frequency: no division by 0
        {1, 1, 1, 1, 2000000000, 4000000000, 2500000},  // time-stamp counter
        {1, 1, 0, 1, 2000000000, 4000000000, 2500000},  // not before start-up...
        {1, 0, 1, 0, 0, 4000000000, 5000000},           // ...nor without one
        {0, 1, 1, 0, 0, 4000000000, 5000000},           // nor unasked
    };
    for (const Case& c : cases) {
        SystemState.TSCUsable = c.tscUsable;
        SystemState.Initialised = c.initialised;
        SystemState.PerfCounterUsable = c.perfUsable;
        SystemState.PerfCounterFrequency = c.perfFrequency;
        SystemState.TSCFrequency = c.tscFrequency;
        EXPECT_EQ(GetMicroCount(c.useTsc), c.expected) << c.useTsc << c.tscUsable << c.initialised << c.perfUsable;
    }
}

TEST_F(ClocksTest, LocalDateTimeFields) {
    // Thirty seconds before midnight at the year's end, so the 45 s advance carries over second,
    // minute, hour, day, month and year at once.
    plat::testing::SetVirtualLocalTime({2008, 12, 31, 23, 59, 30});
    plat::testing::UseVirtualClock(1000, 0);
    int32_t t[6];
    EXPECT_EQ(GetLocalDateTime(t), 0);
    EXPECT_EQ(std::vector<int32_t>(t, t + 6), (std::vector<int32_t>{2008, 12, 31, 23, 59, 30}));
    plat::testing::AdvanceClock(45ull * 1000000000);
    GetLocalDateTime(t);
    EXPECT_EQ(std::vector<int32_t>(t, t + 6), (std::vector<int32_t>{2009, 1, 1, 0, 0, 15}));
}

TEST_F(ClocksTest, RealLocalTimeIsPlausible) {
    int32_t t[6];
    GetLocalDateTime(t);
    // Against the real clock only ranges are checked; a seconds bound of 60 leaves room for a leap
    // second.
    EXPECT_GE(t[0], 2020);
    EXPECT_GE(t[1], 1);
    EXPECT_LE(t[1], 12);
    EXPECT_GE(t[2], 1);
    EXPECT_LE(t[2], 31);
    EXPECT_LE(t[3], 23);
    EXPECT_LE(t[4], 59);
    EXPECT_LE(t[5], 60);
}

}  // namespace
