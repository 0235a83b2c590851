/*
 * Tests the process-wide test controls: a virtual clock whose reads and advances are the only
 * things that move it, named fault counters used up one call at a time, capture of debug output,
 * configuration knobs with fixed defaults, and reset hooks. ResetTestControls is the single call
 * that puts all of these back. The fixture calls it on both sides of each test, so no test depends
 * on what an earlier one left behind.
 */
#include <gtest/gtest.h>

#include "platform/testing/testing.h"

namespace pt = plat::testing;

namespace {

class Controls : public ::testing::Test {
  protected:
    // The controls are global, so a clock, fault or knob left set by one test would change the
    // results of the next.
    void SetUp() override { pt::ResetTestControls(); }
    void TearDown() override { pt::ResetTestControls(); }
};

TEST_F(Controls, VirtualClockMovesOnlyByReadsAndAdvances) {
    // Start is given in ms and the read step in ns: 5000 ms is 5,000,000,000 ns. Each Now read
    // adds 250 ns before returning, while Peek only looks.
    pt::UseVirtualClock(5000, 250);
    EXPECT_TRUE(pt::IsVirtualClock());
    EXPECT_EQ(pt::ClockPeekNanoseconds(), 5000000000ull);
    EXPECT_EQ(pt::ClockNowNanoseconds(), 5000000250ull);
    EXPECT_EQ(pt::ClockNowNanoseconds(), 5000000500ull);
    EXPECT_EQ(pt::ClockPeekNanoseconds(), 5000000500ull);
    // Adds 1000 ns: 5,000,000,500 + 1000 = 5,000,001,500.
    pt::AdvanceClock(1000);
    EXPECT_EQ(pt::ClockPeekNanoseconds(), 5000001500ull);
    // With a step of 0, reads no longer move the clock, so Now equals the last Peek.
    pt::SetClockReadStep(0);
    EXPECT_EQ(pt::ClockNowNanoseconds(), 5000001500ull);
    EXPECT_EQ(pt::ClockStartNanoseconds(), 5000000000ull);
    EXPECT_TRUE(pt::IsClockDriverThread());
}

TEST_F(Controls, RealClockIsMonotonicAndIgnoresAdvance) {
    pt::UseRealClock();
    uint64_t a = pt::ClockNowNanoseconds();
    // An advance of 1000 s on the real clock is ignored, so the measured gap stays below it.
    pt::AdvanceClock(1000000000000ull);
    uint64_t b = pt::ClockNowNanoseconds();
    EXPECT_GE(b, a);
    EXPECT_LT(b - a, 1000000000000ull);
}

TEST_F(Controls, FaultsAreUsedUpOneCallAtATime) {
    pt::InjectFault("HeapAlloc", 2);
    pt::InjectFault("CreateSurface:primary", 1);
    EXPECT_EQ(pt::PendingFaults("HeapAlloc"), 2);
    EXPECT_FALSE(pt::ConsumeFault("CreateSurface"));  // names are exact
    EXPECT_TRUE(pt::ConsumeFault("HeapAlloc"));
    EXPECT_TRUE(pt::ConsumeFault("HeapAlloc"));
    EXPECT_FALSE(pt::ConsumeFault("HeapAlloc"));
    EXPECT_TRUE(pt::ConsumeFault("CreateSurface:primary"));
    EXPECT_FALSE(pt::ConsumeFault("CreateSurface:primary"));
    EXPECT_FALSE(pt::ConsumeFault(nullptr));
}

TEST_F(Controls, InjectReplacesAndClearForgets) {
    pt::InjectFault("Lock", 5);
    // A second inject replaces the count instead of adding to it: 5 then 1 leaves 1.
    pt::InjectFault("Lock", 1);
    EXPECT_EQ(pt::PendingFaults("Lock"), 1);
    // A count of zero disarms the name.
    pt::InjectFault("Lock", 0);
    EXPECT_FALSE(pt::ConsumeFault("Lock"));
    pt::InjectFault("Lock", 3);
    pt::ClearFaults();
    EXPECT_EQ(pt::PendingFaults("Lock"), 0);
    EXPECT_FALSE(pt::ConsumeFault("Lock"));
}

TEST_F(Controls, DebugCaptureCollectsOnlyWhileOn) {
    // Output written before capture starts is not collected.
    pt::WriteDebugOutput("before ");
    pt::StartDebugCapture();
    pt::WriteDebugOutput("one ");
    pt::WriteDebugOutput("two");
    EXPECT_EQ(pt::TakeDebugCapture(), "one two");
    // Taking the capture empties it.
    EXPECT_EQ(pt::TakeDebugCapture(), "");
    pt::StopDebugCapture();
    pt::WriteDebugOutput("after");
    EXPECT_EQ(pt::TakeDebugCapture(), "");
}

TEST_F(Controls, KnobsHaveDefaultsAndResetRestoresThem) {
    EXPECT_EQ(pt::GetCodePage(), 932u);
    EXPECT_EQ(pt::GetMmxOverride(), -1);
    pt::OsVersion v = pt::GetOsVersion();
    EXPECT_EQ(v.platformId, 2u);
    EXPECT_EQ(v.major, 5u);
    EXPECT_EQ(v.minor, 1u);

    pt::SetCodePage(949);
    pt::SetMmxOverride(0);
    pt::SetConfigInt("desktop.width", 1024);
    pt::SetConfigString("d3d.profile", "none");
    EXPECT_EQ(pt::GetConfigInt("desktop.width", 640), 1024);
    EXPECT_EQ(pt::GetConfigInt("desktop.height", 480), 480);
    EXPECT_EQ(pt::GetConfigString("d3d.profile", "hal"), "none");
    // The call without arguments also switches to the virtual clock, and the reset below switches
    // it back.
    pt::UseVirtualClock();

    pt::ResetTestControls();
    EXPECT_EQ(pt::GetCodePage(), 932u);
    EXPECT_EQ(pt::GetMmxOverride(), -1);
    EXPECT_EQ(pt::GetConfigInt("desktop.width", 640), 640);
    EXPECT_EQ(pt::GetConfigString("d3d.profile", "hal"), "hal");
    EXPECT_FALSE(pt::IsVirtualClock());
}

// The hook is a plain function with no data pointer, so its count lives in a global.
int resetHookCalls = 0;
void CountReset() {
    ++resetHookCalls;
}

TEST_F(Controls, ResetRunsEachRegisteredHookOnce) {
    // Zeroed after SetUp's reset, so only the reset below is counted.
    resetHookCalls = 0;
    pt::RegisterResetHook(CountReset);
    pt::RegisterResetHook(CountReset);  // the same hook twice counts once
    pt::ResetTestControls();
    EXPECT_EQ(resetHookCalls, 1);
}

}  // namespace
