#pragma once
// Internal: the handle table behind HANDLE values. Objects are shared so that
// a handle closed by one thread never frees an object another thread waits on.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/kernel/win_types.h"

namespace plat::kernel {

enum class ObjectKind { File, Find, Event, Thread };

struct KernelObject {
    explicit KernelObject(ObjectKind k) : kind(k) {}
    virtual ~KernelObject() = default;
    ObjectKind kind;
};

// Something a thread can wait on: an event or a thread's end.
struct Waitable : KernelObject {
    using KernelObject::KernelObject;
    std::mutex mutex;
    std::condition_variable changed;
    bool signalled = false;
    bool manualReset = true;
};

HANDLE AddObject(std::shared_ptr<KernelObject> object);
// Null for an unknown or closed handle, or one of another kind.
std::shared_ptr<KernelObject> FindObject(HANDLE handle, ObjectKind kind);
std::shared_ptr<KernelObject> FindAnyObject(HANDLE handle);
bool RemoveObject(HANDLE handle);

// errno -> platform error code, stored for GetLastError.
DWORD ErrorFromErrno(int error);
void SetErrorFromErrno(int error);

}  // namespace plat::kernel
