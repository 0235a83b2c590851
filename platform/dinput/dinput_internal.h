#pragma once
// Internal: what the DirectInput objects and devices share.
#include <atomic>

#include "platform/dinput/dinput.h"

namespace plat::dinput_detail {

struct LiveCounts {
    std::atomic<int> objects{0};
    std::atomic<int> devices{0};
    std::atomic<int> effects{0};
    std::atomic<int> keyboardReads{0};
    std::atomic<int> padReads{0};
};
LiveCounts& Counts();

// A fault on "<call>:<kind>" or on "<call>".
bool DiFault(const char* call, const char* kind);

// Makes the device for the system keyboard, the system mouse or an attached
// joypad's instance id (one reference).
HRESULT CreateInputDevice(REFGUID instance, IDirectInputDevice7A** out);

}  // namespace plat::dinput_detail
