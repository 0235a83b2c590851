#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "core/library_lock.h"
#include "core/system_state.h"
#include "platform/kernel/kernel.h"
#include "platform/testing/testing.h"

namespace {

// Generous bound for a thread to finish (in 5 ms waits, which take real time
// on either clock); a lost wake-up shows as a failure instead of a hung run.
constexpr int kFinishWaits = 4000;

int Waiting() {
    LibraryLockState& l = SystemState.LibraryLock;
    plat::EnterCriticalSection(&l.section);
    int n = l.waiting;
    plat::LeaveCriticalSection(&l.section);
    return n;
}

// Lets the other threads run until `n` of them queue on the lock.
bool WaitForQueue(int n) {
    for (int i = 0; i < 2000000; ++i) {
        if (Waiting() == n) return true;
        plat::Sleep(0);
    }
    return false;
}

struct Recorder {
    std::mutex mutex;
    std::string order;
    void Add(char c) {
        std::lock_guard<std::mutex> hold(mutex);
        order += c;
    }
};
Recorder recorder;

struct Taker {
    char name;
};

plat::DWORD TakeAndRecord(void* parameter) {
    LockLibrary();
    recorder.Add(static_cast<Taker*>(parameter)->name);
    UnlockLibrary();
    return 0;
}

volatile int32_t endFlag = 0;

plat::DWORD TakeUnlessEnded(void* parameter) {
    if (LockLibraryUnlessEnded(&endFlag) != 0) {
        recorder.Add('-');
        return 1;
    }
    recorder.Add(static_cast<Taker*>(parameter)->name);
    UnlockLibraryNoYield();
    return 0;
}

plat::HANDLE Start(plat::LPTHREAD_START_ROUTINE body, Taker* taker) {
    plat::HANDLE h = plat::CreateThread(nullptr, 0, body, taker, 0, nullptr);
    EXPECT_NE(h, nullptr);
    return h;
}

plat::DWORD Finish(plat::HANDLE thread) {
    plat::DWORD result = plat::WAIT_TIMEOUT;
    for (int i = 0; i < kFinishWaits && result == plat::WAIT_TIMEOUT; ++i)
        result = plat::WaitForSingleObject(thread, 5);
    EXPECT_EQ(result, plat::WAIT_OBJECT_0) << "thread stalled";
    plat::DWORD code = 0xDEAD;
    plat::GetExitCodeThread(thread, &code);
    plat::CloseHandle(thread);
    return code;
}

class LibraryLockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        plat::testing::ResetTestControls();
        recorder.order.clear();
        endFlag = 0;
        LockLibrary();  // creates the lock on the first take
        UnlockLibrary();
        ASSERT_EQ(SystemState.LibraryLock.locked, 0);
        ASSERT_EQ(Waiting(), 0);
    }
    void TearDown() override { plat::testing::ResetTestControls(); }
};

TEST_F(LibraryLockTest, OwnerTakesAgainWithoutWaiting) {
    LibraryLockState& l = SystemState.LibraryLock;
    for (int i = 1; i <= 3; ++i) {
        LockLibrary();
        EXPECT_EQ(l.recursion, i);
        EXPECT_EQ(l.ownerThread, plat::GetCurrentThreadId());
    }
    for (int i = 2; i >= 0; --i) {
        UnlockLibrary();
        EXPECT_EQ(l.recursion, i);
    }
    EXPECT_EQ(l.locked, 0);
    EXPECT_EQ(l.ownerThread, 0xFFFFFFFFu);
}

TEST_F(LibraryLockTest, UnpairedReleaseIsIgnored) {
    LibraryLockState& l = SystemState.LibraryLock;
    UnlockLibrary();
    EXPECT_EQ(l.recursion, 0);
    EXPECT_EQ(l.locked, 0);
    // A release from a thread that does not own the lock leaves the owner alone.
    LockLibrary();
    Taker t{'x'};
    plat::HANDLE h = Start(
        [](void*) -> plat::DWORD {
            UnlockLibraryNoYield();
            return 0;
        },
        &t);
    Finish(h);
    EXPECT_EQ(l.locked, 1);
    EXPECT_EQ(l.recursion, 1);
    EXPECT_EQ(l.ownerThread, plat::GetCurrentThreadId());
    UnlockLibrary();
}

TEST_F(LibraryLockTest, HandsOverInArrivalOrderEvenWhenTheOwnerComesBack) {
    Taker takers[4] = {{'B'}, {'C'}, {'D'}, {'E'}};
    plat::HANDLE threads[4];
    LockLibrary();
    for (int i = 0; i < 4; ++i) {
        threads[i] = Start(TakeAndRecord, &takers[i]);
        ASSERT_TRUE(WaitForQueue(i + 1));
    }
    UnlockLibrary();
    // Right after its release the owner asks again: it queues behind E.
    LockLibrary();
    recorder.Add('A');
    UnlockLibrary();
    for (plat::HANDLE h : threads) Finish(h);
    EXPECT_EQ(recorder.order, "BCDEA");
    EXPECT_EQ(Waiting(), 0);
}

// Takes the lock, then lets M (taking as the message thread does) and after
// it B queue behind this thread.
void HoldWithMessageThreadThenTakerQueued(Taker* m, Taker* b, plat::HANDLE* messageThread, plat::HANDLE* other) {
    LockLibrary();
    *messageThread = Start(TakeUnlessEnded, m);
    ASSERT_TRUE(WaitForQueue(1));
    *other = Start(TakeAndRecord, b);
    ASSERT_TRUE(WaitForQueue(2));
}

TEST_F(LibraryLockTest, MessageThreadLeavingWhileTheLockIsHeldLosesNoWakeUp) {
    plat::testing::UseVirtualClock();  // the message thread's 1000 ms slices pass quickly
    Taker m{'M'}, b{'B'};
    plat::HANDLE messageThread = nullptr, other = nullptr;
    ASSERT_NO_FATAL_FAILURE(HoldWithMessageThreadThenTakerQueued(&m, &b, &messageThread, &other));
    endFlag = 1;
    EXPECT_EQ(Finish(messageThread), 1u);  // it left the queue...
    EXPECT_EQ(Waiting(), 1);
    UnlockLibrary();  // ...and the hand-over reaches B
    EXPECT_EQ(Finish(other), 0u);
    EXPECT_EQ(recorder.order, "-B");
}

TEST_F(LibraryLockTest, MessageThreadPassesOnAHandOverItReceived) {
    Taker m{'M'}, b{'B'};
    plat::HANDLE messageThread = nullptr, other = nullptr;
    ASSERT_NO_FATAL_FAILURE(HoldWithMessageThreadThenTakerQueued(&m, &b, &messageThread, &other));
    endFlag = 1;
    UnlockLibrary();  // signals M at the head; M sees the end flag and passes it on
    EXPECT_EQ(Finish(messageThread), 1u);
    EXPECT_EQ(Finish(other), 0u);
    EXPECT_EQ(recorder.order.size(), 2u);  // M gave up and B took the lock, in either order
    EXPECT_NE(recorder.order.find('B'), std::string::npos);
    EXPECT_EQ(Waiting(), 0);
}

// On the real clock the message thread's wait ends after each 1000 ms slice
// without a hand-over; it must go back to its one queue entry. A second
// entry would stand for a waiter that never comes: the lock would be handed
// to it after the others and every later take would queue behind it.
TEST_F(LibraryLockTest, MessageThreadWaitingPastItsSliceKeepsOneQueueEntry) {
    ASSERT_FALSE(plat::testing::IsVirtualClock());
    Taker m{'M'}, b{'B'};
    plat::HANDLE messageThread = nullptr, other = nullptr;
    ASSERT_NO_FATAL_FAILURE(HoldWithMessageThreadThenTakerQueued(&m, &b, &messageThread, &other));
    // Past the end of the first slice, with room for a slow machine; the
    // queue is watched all the while.
    int most = 0;
    const plat::DWORD start = plat::timeGetTime();
    while (plat::timeGetTime() - start < 1200) {
        most = std::max(most, Waiting());
        plat::Sleep(5);
    }
    UnlockLibrary();
    EXPECT_EQ(Finish(messageThread), 0u);
    EXPECT_EQ(Finish(other), 0u);
    EXPECT_EQ(most, 2);
    EXPECT_EQ(recorder.order, "MB");
    const int left = Waiting();
    EXPECT_EQ(left, 0);
    if (left != 0) {  // drop the stray entries so that the next tests can take the lock
        LibraryLockState& l = SystemState.LibraryLock;
        plat::EnterCriticalSection(&l.section);
        l.waiting = 0;
        plat::LeaveCriticalSection(&l.section);
    }
}

std::atomic<int> counter{0};
int unguarded = 0;

plat::DWORD Hammer(void*) {
    for (int i = 0; i < 300; ++i) {
        LockLibrary();
        LockLibrary();
        ++unguarded;  // safe only under the lock
        UnlockLibrary();
        UnlockLibrary();
    }
    counter.fetch_add(1);
    return 0;
}

TEST_F(LibraryLockTest, ManyThreadsNeitherCollideNorStall) {
    unguarded = 0;
    counter = 0;
    plat::HANDLE threads[5];
    for (plat::HANDLE& h : threads) h = Start(Hammer, nullptr);
    for (plat::HANDLE h : threads) Finish(h);
    EXPECT_EQ(counter.load(), 5);
    EXPECT_EQ(unguarded, 1500);
    EXPECT_EQ(SystemState.LibraryLock.locked, 0);
    EXPECT_EQ(Waiting(), 0);
}

}  // namespace
