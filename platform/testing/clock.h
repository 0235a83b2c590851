#pragma once
// The one platform clock behind timeGetTime, the performance counter, Sleep,
// timed waits and the local time. Real: CLOCK_MONOTONIC. Virtual: starts at a
// set value and moves only by Sleep, timed waits, explicit advances and a small
// step on every read (so that busy-waits end). KZ_CLOCK=virtual in the
// environment selects the virtual clock at start.
#include <cstdint>

namespace plat::testing {

// Selects the virtual clock, starting at startMilliseconds (the value
// timeGetTime gives first), advancing readStepNanoseconds on every read.
void UseVirtualClock(uint64_t startMilliseconds = 1000, uint64_t readStepNanoseconds = 100000);
void UseRealClock();
bool IsVirtualClock();

// Nanoseconds on the clock. Reading the virtual clock advances it by the step.
uint64_t ClockNowNanoseconds();
// Without the read step.
uint64_t ClockPeekNanoseconds();
// Moves the virtual clock forward (ignored by the real clock).
void AdvanceClock(uint64_t nanoseconds);
// The read step of the virtual clock; 0 freezes it between sleeps.
void SetClockReadStep(uint64_t nanoseconds);
// The virtual clock's value when it was selected.
uint64_t ClockStartNanoseconds();
// The thread that selected the virtual clock drives it: its Sleep and timed
// waits move the clock. Other threads sleep for real (at most 20 ms per call)
// and leave the clock alone, so a helper thread's polling cannot race time
// forward. True for every thread with the real clock.
bool IsClockDriverThread();

// Local time of the virtual clock at its start (the real clock uses the
// machine's local time). Month 1..12.
struct VirtualDate {
    int year, month, day, hour, minute, second;
};
void SetVirtualLocalTime(const VirtualDate& atStart);
VirtualDate GetVirtualLocalTime();

}  // namespace plat::testing
