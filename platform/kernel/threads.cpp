/*
 * Implements threads, events, critical sections and sleeping on top of pthreads and the kernel
 * handle table. Threads and events are waitable objects whose mutex, condition variable and
 * signalled flag are shared by the creator, the running thread and every waiter; a thread's object
 * becomes signalled, with its exit code, when its start routine returns or it calls ExitThread.
 * When plat::testing runs a virtual clock, timed waits and sleeps only advance that clock on the
 * thread that drives it, while other threads wait short real slices. A critical section wraps a
 * heap-allocated recursive mutex, so it must be initialized before use and deleted after its last
 * use.
 */
#include "platform/kernel/threads.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/kernel/kernel_objects.h"
#include "platform/testing/clock.h"
#include "platform/testing/faults.h"

namespace plat {
namespace {

using kernel::ObjectKind;
using kernel::Waitable;

// manualReset, inherited from Waitable, decides whether a successful wait clears signalled.
struct EventObject : Waitable {
    EventObject() : Waitable(ObjectKind::Event) {}
};

// exitCode stays STILL_ACTIVE until FinishThread; suspended is a flag, not a count, and only
// ResumeThread clears it.
struct ThreadObject : Waitable {
    ThreadObject() : Waitable(ObjectKind::Thread) {}
    DWORD id = 0;
    DWORD exitCode = STILL_ACTIVE;
    bool suspended = false;
    LPTHREAD_START_ROUTINE start = nullptr;
    void* parameter = nullptr;
};

std::atomic<DWORD> nextThreadId{0x104};
// 0 means no id yet; threads not made by CreateThread get one lazily in GetCurrentThreadId.
thread_local DWORD currentThreadId = 0;
// Holds the thread's object while it runs, so it outlives every closed handle to it.
thread_local std::shared_ptr<ThreadObject> currentThread;

DWORD NewThreadId() {
    DWORD id;
    // Ids step by 4; the loop skips 0 and 0xFFFFFFFF should the counter wrap.
    do { id = nextThreadId.fetch_add(4); } while (id == 0 || id == 0xFFFFFFFFu);
    return id;
}

// Set under the mutex and never cleared, so every current and later wait on a finished thread
// succeeds at once.
void FinishThread(ThreadObject& t, DWORD code) {
    std::lock_guard<std::mutex> hold(t.mutex);
    t.exitCode = code;
    t.signalled = true;
    t.changed.notify_all();
}

void* ThreadMain(void* arg) {
    auto* holder = static_cast<std::shared_ptr<ThreadObject>*>(arg);
    // Takes over the heap-held reference made by CreateThread and frees that holder.
    currentThread = std::move(*holder);
    delete holder;
    ThreadObject& t = *currentThread;
    currentThreadId = t.id;
    {
        std::unique_lock<std::mutex> hold(t.mutex);
        // A thread created with CREATE_SUSPENDED blocks here, before its start routine, until
        // ResumeThread clears the flag.
        t.changed.wait(hold, [&] { return !t.suspended; });
    }
    DWORD code = t.start(t.parameter);
    FinishThread(t, code);
    currentThread.reset();
    return nullptr;
}

// Real time to wait for one timed wait or sleep of a thread that does not
// drive the virtual clock.
constexpr DWORD HelperSliceMs = 20;

}  // namespace

// The object is put in the handle table before the pthread starts, so a failed start can remove
// the handle again and return null with the error set.
HANDLE CreateThread(SECURITY_ATTRIBUTES*, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, void* parameter,
                    DWORD creationFlags, DWORD* threadId) {
    if (!start) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (testing::ConsumeFault("CreateThread")) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto t = std::make_shared<ThreadObject>();
    t->id = NewThreadId();
    t->start = start;
    t->parameter = parameter;
    t->suspended = (creationFlags & CREATE_SUSPENDED) != 0;
    HANDLE handle = kernel::AddObject(t);
    if (!handle) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // Detached: nothing joins the thread, and its end is seen only through the waitable object.
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    // Requests below 64 KiB keep the default stack size.
    if (stackSize >= 65536) pthread_attr_setstacksize(&attr, stackSize);
    // A heap copy of the shared_ptr crosses the void* argument; ThreadMain deletes it, or this
    // function does if pthread_create fails.
    auto* holder = new std::shared_ptr<ThreadObject>(t);
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, ThreadMain, holder);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete holder;
        kernel::RemoveObject(handle);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (threadId) *threadId = t->id;
    return handle;
}

void ExitThread(DWORD exitCode) {
    // Only threads made by CreateThread have an object to signal; others just end.
    if (currentThread) {
        FinishThread(*currentThread, exitCode);
        currentThread.reset();
    }
    pthread_exit(nullptr);
}

DWORD GetCurrentThreadId() {
    if (currentThreadId == 0) currentThreadId = NewThreadId();
    return currentThreadId;
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode) {
    auto o = std::static_pointer_cast<ThreadObject>(kernel::FindObject(thread, ObjectKind::Thread));
    if (!o || !exitCode) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // FinishThread writes exitCode under this mutex, so it is read under it too.
    std::lock_guard<std::mutex> hold(o->mutex);
    *exitCode = o->exitCode;
    return TRUE;
}

// The priority is ignored; only the handle is checked.
BOOL SetThreadPriority(HANDLE thread, int) {
    return kernel::FindObject(thread, ObjectKind::Thread) ? TRUE : FALSE;
}

DWORD ResumeThread(HANDLE thread) {
    auto o = std::static_pointer_cast<ThreadObject>(kernel::FindObject(thread, ObjectKind::Thread));
    if (!o) return 0xFFFFFFFFu;
    std::lock_guard<std::mutex> hold(o->mutex);
    // Since suspension is a flag, the previous count reported is only ever 0 or 1.
    DWORD before = o->suspended ? 1 : 0;
    o->suspended = false;
    o->changed.notify_all();
    return before;
}

HANDLE CreateEventA(SECURITY_ATTRIBUTES*, BOOL manualReset, BOOL initialState, LPCSTR) {
    if (testing::ConsumeFault("CreateEventA")) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto e = std::make_shared<EventObject>();
    e->manualReset = manualReset != 0;
    e->signalled = initialState != 0;
    return kernel::AddObject(e);
}

BOOL SetEvent(HANDLE event) {
    auto o = std::static_pointer_cast<EventObject>(kernel::FindObject(event, ObjectKind::Event));
    if (!o) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> hold(o->mutex);
    o->signalled = true;
    // A manual-reset event wakes all waiters; an auto-reset one wakes one, since that waiter
    // clears signalled.
    if (o->manualReset)
        o->changed.notify_all();
    else
        o->changed.notify_one();
    return TRUE;
}

BOOL ResetEvent(HANDLE event) {
    auto o = std::static_pointer_cast<EventObject>(kernel::FindObject(event, ObjectKind::Event));
    if (!o) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> hold(o->mutex);
    o->signalled = false;
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    std::shared_ptr<kernel::KernelObject> any = kernel::FindAnyObject(handle);
    if (!any || (any->kind != ObjectKind::Event && any->kind != ObjectKind::Thread)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    auto* w = static_cast<Waitable*>(any.get());
    std::unique_lock<std::mutex> hold(w->mutex);
    auto ready = [&] { return w->signalled; };
    bool got;
    if (milliseconds == INFINITE) {
        w->changed.wait(hold, ready);
        got = true;
    } else if (!testing::IsVirtualClock()) {
        got = w->changed.wait_for(hold, std::chrono::milliseconds(milliseconds), ready);
    } else {
        // Virtual clock: wait a short real while; a time-out moves the clock by
        // the whole time-out when this thread drives it.
        DWORD real = std::min<DWORD>(milliseconds, testing::IsClockDriverThread() ? 5 : HelperSliceMs);
        got = w->changed.wait_for(hold, std::chrono::milliseconds(real), ready);
        if (!got && testing::IsClockDriverThread()) testing::AdvanceClock(uint64_t(milliseconds) * 1000000ull);
    }
    if (!got) return WAIT_TIMEOUT;
    // The auto-reset event is cleared while the lock is still held, so only one waiter takes each
    // signal; thread objects are never cleared.
    if (any->kind == ObjectKind::Event && !w->manualReset) w->signalled = false;
    return WAIT_OBJECT_0;
}

BOOL CloseHandle(HANDLE handle) {
    // Removes a handle of any kind; closing a thread handle does not stop the thread.
    if (!kernel::RemoveObject(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

void InitializeCriticalSection(CRITICAL_SECTION* section) {
    // With a null impl every other critical-section call does nothing or fails.
    if (section) section->impl = new std::recursive_mutex;
}

void EnterCriticalSection(CRITICAL_SECTION* section) {
    // Recursive: the owning thread may enter again and must leave once per entry.
    if (section && section->impl) static_cast<std::recursive_mutex*>(section->impl)->lock();
}

BOOL TryEnterCriticalSection(CRITICAL_SECTION* section) {
    if (!section || !section->impl) return FALSE;
    return static_cast<std::recursive_mutex*>(section->impl)->try_lock() ? TRUE : FALSE;
}

void LeaveCriticalSection(CRITICAL_SECTION* section) {
    if (section && section->impl) static_cast<std::recursive_mutex*>(section->impl)->unlock();
}

void DeleteCriticalSection(CRITICAL_SECTION* section) {
    if (!section || !section->impl) return;
    delete static_cast<std::recursive_mutex*>(section->impl);
    section->impl = nullptr;
}

void Sleep(DWORD milliseconds) {
    // A zero sleep just yields the processor.
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    if (testing::IsVirtualClock()) {
        if (testing::IsClockDriverThread()) {
            // The driver thread advances the virtual clock by the full time without sleeping in
            // real time.
            testing::AdvanceClock(uint64_t(milliseconds) * 1000000ull);
            sched_yield();
            return;
        }
        // Other threads sleep at most 20 ms of real time under a virtual clock.
        milliseconds = std::min<DWORD>(milliseconds, HelperSliceMs);
    }
    // INFINITE becomes one sleep of 0x7FFFFFFF ms.
    if (milliseconds == INFINITE) milliseconds = 0x7FFFFFFF;
    timespec ts{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    // When a signal interrupts nanosleep, the remaining time is written back to ts and the sleep
    // resumes with it.
    while (nanosleep(&ts, &ts) != 0) {}
}

}  // namespace plat
