// The message pump: passes of five, order, quit, the inactive hold, the
// service order, the waits.
#include <unistd.h>

#include <atomic>
#include <thread>

#include "core/clocks.h"
#include "core/system/message_pump.h"
#include "platform/kernel/kernel.h"
#include "system_fixture.h"

using namespace kztest;

namespace {

// wParam of each WM_USER, in the order the window procedure received them.
std::vector<plat::WPARAM> Dispatched;

// WM_ACTIVATE sets ActiveFlag from the low word, so posting WA_ACTIVE releases a pump that is
// holding while inactive.
plat::LRESULT PumpProc(plat::HWND hwnd, plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) {
    if (msg == plat::WM_USER) Dispatched.push_back(wParam);
    if (msg == plat::WM_ACTIVATE) SystemState.ActiveFlag = plat::LOWORD(wParam) != 0;
    return plat::DefWindowProcA(hwnd, msg, wParam, lParam);
}

class PumpTest : public SystemTest {
  protected:
    void SetUp() override {
        SystemTest::SetUp();
        Dispatched.clear();
        hwnd_ = MakeMainWindow(PumpProc);
        SystemState.MenuAlwaysShown = 1;
    }
    // Posts wParams 1 to n, so order checks compare against that sequence.
    void PostNumbered(int n) {
        for (int i = 1; i <= n; ++i) plat::PostMessageA(hwnd_, plat::WM_USER, static_cast<plat::WPARAM>(i), 0);
    }
    plat::HWND hwnd_ = nullptr;
};

TEST_F(PumpTest, OneCallOnTheMainThreadDispatchesAllInOrderAndServesOnce) {
    PostNumbered(6);
    EXPECT_EQ(ProcessMessageImpl(), 0);
    EXPECT_EQ(Dispatched, (std::vector<plat::WPARAM>{1, 2, 3, 4, 5, 6}));
    // One call serves each service once, in this order, after dispatching.
    EXPECT_EQ(Calls, (std::vector<std::string>{"streams", "music", "joypad", "network1", "downloads", "textinput"}));
}

TEST_F(PumpTest, AnotherThreadsCallRunsOnePassOfAtMostFive) {
    // A thread id that differs from the current one makes the pump treat the caller as another
    // thread.
    SystemState.MainThreadId = plat::GetCurrentThreadId() + 1;  // this thread is not the game's
    PostNumbered(6);
    EXPECT_EQ(ProcessMessageImpl(), 0);
    // The first call stops after five messages, the second dispatches the sixth, and the third
    // finds nothing.
    EXPECT_EQ(Dispatched.size(), 5u);
    EXPECT_EQ(ProcessMessageImpl(), 0);
    EXPECT_EQ(Dispatched, (std::vector<plat::WPARAM>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(ProcessMessageImpl(), 0);
    EXPECT_EQ(Dispatched.size(), 6u);
}

TEST_F(PumpTest, QuitEndsAndWhatFollowsIsRemovedUndispatched) {
    plat::PostQuitMessage(0);
    PostNumbered(1);
    // The quit is queued ahead of the WM_USER. The call returns −1, sets EndFlag and removes the
    // WM_USER without dispatching it.
    EXPECT_EQ(ProcessMessageImpl(), -1);
    EXPECT_EQ(SystemState.EndFlag, 1);
    EXPECT_TRUE(Dispatched.empty());
    plat::MSG m;
    EXPECT_FALSE(plat::PeekMessageA(&m, nullptr, 0, 0, plat::PM_REMOVE));
    EXPECT_EQ(ProcessMessageImpl(), -1);  // every later call too
}

// The text-input service calls the pump again from inside a pump call. The inner call returns 0
// without serving streams a second time, and the guard is back at 0 afterwards.
TEST_F(PumpTest, TextInputStepDoesNotReenter) {
    static int inner;
    inner = 99;  // also on a repeated run
    Subsystems.ProcessTextInput = [] {
        inner = ProcessMessageImpl();
        Calls.push_back("textinput");
        return 0;
    };
    EXPECT_EQ(ProcessMessageImpl(), 0);
    EXPECT_EQ(inner, 0);
    EXPECT_EQ(CountCalls("streams"), 1);
    EXPECT_EQ(ProcessMessageReentryGuard, 0);
}

TEST_F(PumpTest, WithoutMainWindowNoServicesAndEndGivesMinusOne) {
    SystemState.MainWindow = nullptr;
    // With no main window, the call returns 0 and runs no services. With EndFlag set it returns
    // −1.
    EXPECT_EQ(ProcessMessageImpl(), 0);
    SystemState.EndFlag = 1;
    EXPECT_EQ(ProcessMessageImpl(), -1);
    EXPECT_TRUE(Calls.empty());
    SystemState.MainWindow = hwnd_;
    SystemState.EndFlag = 0;
    SystemState.NoWindow = 1;  // services only
    PostNumbered(1);
    EXPECT_EQ(ProcessMessageImpl(), 0);
    // With NoWindow set, the posted message is not dispatched, but the services still run.
    EXPECT_TRUE(Dispatched.empty());
    EXPECT_EQ(CountCalls("streams"), 1);
}

TEST_F(PumpTest, InactiveCallHoldsUntilActivationAndKeepsStreamsServed) {
    SystemState.ActiveFlag = 0;
    std::atomic<int> streams{0};
    // It is static so the captureless lambda can reach the local counter.
    static std::atomic<int>* counter;
    counter = &streams;
    Subsystems.UpdateAllStreamSounds = [] {
        ++*counter;
        return 0;
    };
    std::thread activator([&] {
        // Bounded, so a pump that stops serving fails the checks below instead
        // of leaving this thread (and join) waiting for ever.
        for (int waited = 0; waited < 30000 && streams.load() < 3; ++waited) usleep(1000);
        plat::PostMessageA(hwnd_, plat::WM_ACTIVATE, plat::WA_ACTIVE, 0);
    });
    // This blocks while inactive and keeps serving streams. The other thread posts WM_ACTIVATE
    // after three stream calls, and PumpProc then sets ActiveFlag.
    EXPECT_EQ(ProcessMessageImpl(), 0);
    activator.join();
    EXPECT_EQ(SystemState.ActiveFlag, 1);
    EXPECT_GE(streams.load(), 3);
}

TEST_F(PumpTest, ModeChangeRequestNeedsPermission) {
    SystemState.ModeChangeRequest = 1;
    EXPECT_EQ(ProcessMessageImpl(), 0);
    // Without permission, the request stays pending and no ChangeWindowMode line is logged.
    EXPECT_EQ(SystemState.ModeChangeRequest, 1);
    EXPECT_EQ(TakeLog().find("ChangeWindowMode"), std::string::npos);
}

TEST_F(PumpTest, WaitWhileInactiveReturnsAtOnceOrAfterActivation) {
    struct Case {
        int active, painting, userWindow, alwaysRun, windowMode;
        bool returnsAtOnce;
    } cases[] = {
        {1, 0, 0, 0, 1, true}, {0, 1, 0, 0, 1, true},  {0, 0, 1, 0, 1, true},
        {0, 0, 0, 1, 1, true}, {0, 0, 0, 1, 0, false}, {0, 0, 0, 0, 1, false},
    };
    // Active, painting, a user window, or always-run in window mode returns at once. Always-run in
    // full screen and the plain inactive case wait, restore graphics once, and return after the
    // WM_ACTIVATE posted ahead.
    for (const Case& c : cases) {
        Calls.clear();
        SystemState.ActiveFlag = c.active;
        SystemState.PaintingFlag = c.painting;
        SystemState.UserWindowFlag = c.userWindow;
        SystemState.AlwaysRunFlag = c.alwaysRun;
        SystemState.WindowModeFlag = c.windowMode;
        if (!c.returnsAtOnce) plat::PostMessageA(hwnd_, plat::WM_ACTIVATE, plat::WA_ACTIVE, 0);
        WaitWhileInactive();
        EXPECT_EQ(CountCalls("restoregraphs"), c.returnsAtOnce ? 0 : 1) << c.active << c.painting << c.alwaysRun;
        // A row that returns at once keeps its own active value, while a row that waits ends
        // active. For example, {0,1,...} expects 0 and the last row expects 1.
        EXPECT_EQ(SystemState.ActiveFlag, 1 - (c.returnsAtOnce ? 1 - c.active : 0));
    }
    SystemState.UserWindowFlag = 0;
    SystemState.PaintingFlag = 0;
}

TEST_F(PumpTest, WaitMillisecondsPumpsOnceForZeroAndStopsOnTheClock) {
    // Even a zero wait pumps once, so streams are served.
    EXPECT_EQ(WaitMillisecondsImpl(0), 0);
    EXPECT_EQ(CountCalls("streams"), 1);
    // Starts below and across the 2^31 ms mark: the wait is counted across it.
    for (uint64_t start : {uint64_t{5000}, uint64_t{0x7FFFFFFFu} - 20}) {
        plat::testing::UseVirtualClock(start, 100000);
        const int32_t before = GetMilliCountImpl(0);
        EXPECT_EQ(WaitMillisecondsImpl(50), 0);
        // Subtracting as uint32_t gives the true span even when the count passes 2^31 and turns
        // negative as int32_t.
        const int32_t waited =
            static_cast<int32_t>(static_cast<uint32_t>(GetMilliCountImpl(0)) - static_cast<uint32_t>(before));
        EXPECT_GE(waited, 50) << start;
        // The upper bound catches a wait that overruns the clock.
        EXPECT_LT(waited, 200) << start;
    }
}

}  // namespace
