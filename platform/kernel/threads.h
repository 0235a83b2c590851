#pragma once
// Threads, events, critical sections and waits. A thread id is never 0 and
// never 0xFFFFFFFF. Events may be manual-reset or auto-reset.
#include "platform/kernel/win_types.h"

namespace plat {

struct SECURITY_ATTRIBUTES;

using LPTHREAD_START_ROUTINE = DWORD (*)(void* parameter);

constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_ABANDONED = 0x80;
constexpr DWORD WAIT_TIMEOUT = 0x102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
constexpr DWORD STILL_ACTIVE = 0x103;
constexpr DWORD CREATE_SUSPENDED = 0x4;

// Fault name: "CreateThread".
HANDLE CreateThread(SECURITY_ATTRIBUTES* security, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, void* parameter,
                    DWORD creationFlags, DWORD* threadId);
[[noreturn]] void ExitThread(DWORD exitCode);
DWORD GetCurrentThreadId();
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);
BOOL SetThreadPriority(HANDLE thread, int priority);
DWORD ResumeThread(HANDLE thread);

// Fault name: "CreateEventA". Names are not shared between calls.
HANDLE CreateEventA(SECURITY_ATTRIBUTES* security, BOOL manualReset, BOOL initialState, LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
// Waits for an event or a thread's end. With the virtual clock a timed wait
// that runs out advances the clock by the time-out.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// Closes any kernel handle: file, find, event, thread.
BOOL CloseHandle(HANDLE handle);

// A recursive lock. The record holds only a pointer to the real object.
struct CRITICAL_SECTION {
    void* impl;
};
void InitializeCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
BOOL TryEnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);

// Sleep(0) yields. With the virtual clock the clock advances by the time asked
// and the thread only yields.
void Sleep(DWORD milliseconds);

}  // namespace plat
