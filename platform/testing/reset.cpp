/*
 * Runs the full reset for tests: the platform controls in a fixed order, then each registered
 * hook. Hooks live in a mutex-guarded list that refuses duplicates and null.
 */
#include <mutex>
#include <vector>

#include "platform/testing/input_script.h"
#include "platform/testing/testing.h"

namespace plat::testing {

void ResetConfig();

namespace {
struct Hooks {
    std::mutex mutex;
    std::vector<ResetHook> hooks;
};
Hooks& ResetHooks() {
    static Hooks hooks;
    return hooks;
}
}  // namespace

void RegisterResetHook(ResetHook hook) {
    if (!hook) return;
    std::lock_guard<std::mutex> hold(ResetHooks().mutex);
    for (ResetHook h : ResetHooks().hooks)
        if (h == hook) return;
    ResetHooks().hooks.push_back(hook);
}

void ResetTestControls() {
    UseRealClock();
    SetClockReadStep(100000);
    SetVirtualLocalTime({2007, 11, 13, 9, 5, 3});
    ClearFaults();
    StopDebugCapture();
    ResetConfig();
    ClearInputScript();
    std::vector<ResetHook> hooks;
    {
        std::lock_guard<std::mutex> hold(ResetHooks().mutex);
        // The list is copied and the hooks are called outside the lock, so a hook may register
        // another without deadlock. A hook registered during the run is first called on the next
        // reset.
        hooks = ResetHooks().hooks;
    }
    for (ResetHook h : hooks) h();
}

}  // namespace plat::testing
