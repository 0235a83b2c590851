/*
 * Keeps one process-wide clock that reads either the monotonic system clock or a virtual
 * nanosecond counter. The virtual counter moves only when read through ClockNowNanoseconds (by the
 * read step) or through AdvanceClock; ClockPeekNanoseconds reads it unchanged. The KZ_CLOCK check
 * runs during static initialization. UseVirtualClock and UseRealClock mark that check done, so it
 * cannot override them afterwards.
 */
#include "platform/testing/clock.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <pthread.h>

namespace plat::testing {
namespace {

struct ClockState {
    std::atomic<bool> virtualMode{false};
    std::atomic<uint64_t> virtualNs{0};
    std::atomic<uint64_t> readStepNs{100000};
    std::atomic<uint64_t> startNs{0};
    std::atomic<pthread_t> driver{};
    std::atomic<bool> anyDriver{true};
    VirtualDate date{2007, 11, 13, 9, 5, 3};
    bool envChecked = false;
};
ClockState& Clock() {
    // A function-local static, so the state exists before the load-time check below uses it,
    // whatever the order of static initialization.
    static ClockState state;
    return state;
}

uint64_t RealNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

// KZ_CLOCK=virtual[:start-ms] selects the virtual clock for whole-program runs.
void CheckEnvironment() {
    ClockState& c = Clock();
    if (c.envChecked) return;
    c.envChecked = true;
    const char* env = std::getenv("KZ_CLOCK");
    if (!env || std::strncmp(env, "virtual", 7) != 0) return;
    uint64_t start = 1000;
    // "virtual" alone starts at 1000 ms; "virtual:250" starts at 250 ms, stored as 250,000,000 ns.
    if (env[7] == ':') start = std::strtoull(env + 8, nullptr, 10);
    c.virtualNs = start * 1000000ull;
    c.startNs = start * 1000000ull;
    c.driver = pthread_self();
    c.anyDriver = false;
    // virtualMode is stored last, so a thread that sees it true also sees the atomic start values
    // written before it.
    c.virtualMode = true;
}

struct EnvironmentAtLoad {
    EnvironmentAtLoad() { CheckEnvironment(); }
} environmentAtLoad;

}  // namespace

void UseVirtualClock(uint64_t startMilliseconds, uint64_t readStepNanoseconds) {
    ClockState& c = Clock();
    c.envChecked = true;
    c.virtualNs = startMilliseconds * 1000000ull;
    c.startNs = startMilliseconds * 1000000ull;
    c.readStepNs = readStepNanoseconds;
    c.driver = pthread_self();
    c.anyDriver = false;
    c.virtualMode = true;
}

void UseRealClock() {
    Clock().envChecked = true;
    Clock().virtualMode = false;
}

bool IsVirtualClock() {
    return Clock().virtualMode.load();
}

uint64_t ClockNowNanoseconds() {
    ClockState& c = Clock();
    if (!c.virtualMode) return RealNs();
    uint64_t step = c.readStepNs.load();
    // fetch_add returns the value before the step, so adding the step gives the new time. At
    // 1,000,000,000 ns with the 100,000 ns step, the call returns 1,000,100,000.
    return c.virtualNs.fetch_add(step) + step;
}

uint64_t ClockPeekNanoseconds() {
    ClockState& c = Clock();
    return c.virtualMode ? c.virtualNs.load() : RealNs();
}

void AdvanceClock(uint64_t nanoseconds) {
    ClockState& c = Clock();
    if (c.virtualMode) c.virtualNs.fetch_add(nanoseconds);
}

void SetClockReadStep(uint64_t nanoseconds) {
    Clock().readStepNs = nanoseconds;
}

uint64_t ClockStartNanoseconds() {
    return Clock().startNs.load();
}

bool IsClockDriverThread() {
    ClockState& c = Clock();
    // With the real clock every thread counts as the driver. In virtual mode, only the thread that
    // called UseVirtualClock or ran the environment check does.
    if (!c.virtualMode || c.anyDriver) return true;
    return pthread_equal(c.driver.load(), pthread_self()) != 0;
}

void SetVirtualLocalTime(const VirtualDate& atStart) {
    Clock().date = atStart;
}
VirtualDate GetVirtualLocalTime() {
    return Clock().date;
}

}  // namespace plat::testing
