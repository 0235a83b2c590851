/*
 * Tests the emulated threads and synchronisation objects. It covers exit codes, suspension, thread
 * ids, injected creation faults, manual and auto-reset events, waits that end on a signal from
 * another thread, how sleeps and waits move the virtual clock, and recursive critical sections.
 * Worker routines get their data through the void* parameter or through file-scope globals
 * (seenId, wakeEvent) that are set before the thread starts. The fixture clears the test controls
 * around each test, so a virtual clock or an armed fault does not outlive its test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>

#include "platform/kernel/kernel.h"
#include "platform/testing/testing.h"

namespace {

class Threads : public ::testing::Test {
  protected:
    void SetUp() override { plat::testing::ResetTestControls(); }
    void TearDown() override { plat::testing::ResetTestControls(); }
};

// Waits for a thread in short slices, which take real time on either clock.
plat::DWORD Join(plat::HANDLE thread) {
    // At most 4000 waits of 5 ms, about 20 s. Returns the first result other than WAIT_TIMEOUT, or
    // WAIT_TIMEOUT if all of them time out.
    plat::DWORD r = plat::WAIT_TIMEOUT;
    for (int i = 0; i < 4000 && r == plat::WAIT_TIMEOUT; ++i) r = plat::WaitForSingleObject(thread, 5);
    return r;
}

// The parameter becomes the exit code: a 7 passed in comes back as exit code 7.
plat::DWORD ReturnParameter(void* p) {
    return static_cast<plat::DWORD>(reinterpret_cast<uintptr_t>(p));
}

// Ends through ExitThread, so 42 becomes the exit code without the routine returning.
plat::DWORD CallsExitThread(void*) {
    plat::ExitThread(42);
}

// Atomic because the worker writes it and the test thread reads it after the join.
std::atomic<plat::DWORD> seenId{0};
plat::DWORD RecordId(void*) {
    seenId = plat::GetCurrentThreadId();
    return 0;
}

TEST_F(Threads, ExitCodesFromReturnAndExitThread) {
    plat::DWORD id = 0;
    plat::HANDLE a = plat::CreateThread(nullptr, 0, ReturnParameter, reinterpret_cast<void*>(7), 0, &id);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(id, 0u);
    plat::HANDLE b = plat::CreateThread(nullptr, 0, CallsExitThread, nullptr, 0, nullptr);
    ASSERT_EQ(Join(a), plat::WAIT_OBJECT_0);
    ASSERT_EQ(Join(b), plat::WAIT_OBJECT_0);
    plat::DWORD code = 0;
    EXPECT_TRUE(plat::GetExitCodeThread(a, &code));
    EXPECT_EQ(code, 7u);
    EXPECT_TRUE(plat::GetExitCodeThread(b, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_TRUE(plat::CloseHandle(a));
    EXPECT_TRUE(plat::CloseHandle(b));
    // After CloseHandle the handle is no longer valid, so the query fails.
    EXPECT_FALSE(plat::GetExitCodeThread(a, &code));
}

// A suspended thread reports STILL_ACTIVE and does not finish within a 20 ms wait. ResumeThread
// returns the previous suspend count, 1, and the thread then runs to completion.
TEST_F(Threads, SuspendedThreadWaitsForResume) {
    plat::HANDLE t =
        plat::CreateThread(nullptr, 0, ReturnParameter, reinterpret_cast<void*>(3), plat::CREATE_SUSPENDED, nullptr);
    plat::DWORD code = 0;
    plat::GetExitCodeThread(t, &code);
    EXPECT_EQ(code, plat::STILL_ACTIVE);
    EXPECT_EQ(plat::WaitForSingleObject(t, 20), plat::WAIT_TIMEOUT);
    EXPECT_EQ(plat::ResumeThread(t), 1u);
    EXPECT_EQ(Join(t), plat::WAIT_OBJECT_0);
    plat::CloseHandle(t);
}

// The set holds this thread's id plus five worker ids. Its size of 6 proves there are no
// duplicates, and neither 0 nor 0xFFFFFFFF may appear.
TEST_F(Threads, IdsAreDistinctAndNeverReserved) {
    plat::DWORD mine = plat::GetCurrentThreadId();
    EXPECT_EQ(plat::GetCurrentThreadId(), mine);
    std::set<plat::DWORD> ids{mine};
    for (int i = 0; i < 5; ++i) {
        plat::DWORD reported = 0;
        plat::HANDLE t = plat::CreateThread(nullptr, 0, RecordId, nullptr, 0, &reported);
        ASSERT_EQ(Join(t), plat::WAIT_OBJECT_0);
        // The id seen inside the thread must equal the one CreateThread wrote out.
        EXPECT_EQ(seenId.load(), reported);
        ids.insert(reported);
        plat::CloseHandle(t);
    }
    EXPECT_EQ(ids.size(), 6u);
    EXPECT_EQ(ids.count(0u), 0u);
    EXPECT_EQ(ids.count(0xFFFFFFFFu), 0u);
}

TEST_F(Threads, CreationFaultAndNoRoutine) {
    // One armed fault makes the next CreateThread fail. The following call fails because it has no
    // start routine.
    plat::testing::InjectFault("CreateThread", 1);
    EXPECT_EQ(plat::CreateThread(nullptr, 0, ReturnParameter, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(plat::CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
    plat::testing::InjectFault("CreateEventA", 1);
    EXPECT_EQ(plat::CreateEventA(nullptr, plat::TRUE, plat::FALSE, nullptr), nullptr);
}

TEST_F(Threads, ManualAndAutoResetEvents) {
    plat::HANDLE manual = plat::CreateEventA(nullptr, plat::TRUE, plat::FALSE, nullptr);
    // Auto-reset and created signalled.
    plat::HANDLE automatic = plat::CreateEventA(nullptr, plat::FALSE, plat::TRUE, nullptr);
    EXPECT_EQ(plat::WaitForSingleObject(manual, 0), plat::WAIT_TIMEOUT);
    EXPECT_TRUE(plat::SetEvent(manual));
    EXPECT_EQ(plat::WaitForSingleObject(manual, 0), plat::WAIT_OBJECT_0);
    EXPECT_EQ(plat::WaitForSingleObject(manual, 0), plat::WAIT_OBJECT_0);  // stays set
    EXPECT_TRUE(plat::ResetEvent(manual));
    EXPECT_EQ(plat::WaitForSingleObject(manual, 0), plat::WAIT_TIMEOUT);
    EXPECT_EQ(plat::WaitForSingleObject(automatic, 0), plat::WAIT_OBJECT_0);  // created set
    EXPECT_EQ(plat::WaitForSingleObject(automatic, 0), plat::WAIT_TIMEOUT);   // one wait clears it
    plat::CloseHandle(manual);
    plat::CloseHandle(automatic);
}

// Set before the worker is created, so SetAfterYielding always has a valid handle.
plat::HANDLE wakeEvent;
plat::DWORD SetAfterYielding(void*) {
    // Yields 100 times so the main thread is likely already blocked in its INFINITE wait when the
    // event is set.
    for (int i = 0; i < 100; ++i) plat::Sleep(0);
    plat::SetEvent(wakeEvent);
    return 0;
}

TEST_F(Threads, InfiniteWaitEndsWhenAnotherThreadSignals) {
    wakeEvent = plat::CreateEventA(nullptr, plat::TRUE, plat::FALSE, nullptr);
    plat::HANDLE t = plat::CreateThread(nullptr, 0, SetAfterYielding, nullptr, 0, nullptr);
    EXPECT_EQ(plat::WaitForSingleObject(wakeEvent, plat::INFINITE), plat::WAIT_OBJECT_0);
    EXPECT_EQ(Join(t), plat::WAIT_OBJECT_0);
    plat::CloseHandle(t);
    plat::CloseHandle(wakeEvent);
}

// On the virtual clock, a Sleep advances time by its argument and a timed wait that runs out
// advances it by the full timeout: 10000 + 250 + 1000 = 11250. A wait that is satisfied at once,
// and Sleep(0), leave the clock unchanged.
TEST_F(Threads, VirtualClockMovesBySleepsAndTimedWaits) {
    plat::testing::UseVirtualClock(10000, 0);
    EXPECT_EQ(plat::timeGetTime(), 10000u);
    plat::Sleep(250);
    EXPECT_EQ(plat::timeGetTime(), 10250u);
    plat::HANDLE e = plat::CreateEventA(nullptr, plat::TRUE, plat::FALSE, nullptr);
    EXPECT_EQ(plat::WaitForSingleObject(e, 1000), plat::WAIT_TIMEOUT);
    EXPECT_EQ(plat::timeGetTime(), 11250u);
    plat::SetEvent(e);
    EXPECT_EQ(plat::WaitForSingleObject(e, 1000), plat::WAIT_OBJECT_0);  // signalled: no time passes
    EXPECT_EQ(plat::timeGetTime(), 11250u);
    plat::Sleep(0);
    EXPECT_EQ(plat::timeGetTime(), 11250u);
    plat::CloseHandle(e);
}

plat::DWORD SleepsOnAHelperThread(void*) {
    plat::Sleep(5000);
    return 0;
}

// The helper's 5000 ms sleep finishes while the clock stays at 10000, so sleeps on other threads
// do not move virtual time.
TEST_F(Threads, HelperThreadsDoNotDriveTheVirtualClock) {
    plat::testing::UseVirtualClock(10000, 0);
    plat::HANDLE t = plat::CreateThread(nullptr, 0, SleepsOnAHelperThread, nullptr, 0, nullptr);
    plat::DWORD r = plat::WAIT_TIMEOUT;
    // Polls with zero timeouts and Sleep(0), neither of which advances the clock.
    while (r == plat::WAIT_TIMEOUT) {
        r = plat::WaitForSingleObject(t, 0);
        plat::Sleep(0);
    }
    EXPECT_EQ(r, plat::WAIT_OBJECT_0);
    EXPECT_EQ(plat::timeGetTime(), 10000u);
    plat::CloseHandle(t);
}

// The owning thread may enter again, and each entry needs its own Leave. After
// DeleteCriticalSection impl is null, and Enter and Leave on it return without effect.
TEST_F(Threads, CriticalSectionIsRecursive) {
    plat::CRITICAL_SECTION cs;
    plat::InitializeCriticalSection(&cs);
    plat::EnterCriticalSection(&cs);
    EXPECT_TRUE(plat::TryEnterCriticalSection(&cs));
    plat::LeaveCriticalSection(&cs);
    plat::LeaveCriticalSection(&cs);
    plat::DeleteCriticalSection(&cs);
    EXPECT_EQ(cs.impl, nullptr);
    plat::EnterCriticalSection(&cs);  // a deleted section is ignored, not a crash
    plat::LeaveCriticalSection(&cs);
}

}  // namespace
