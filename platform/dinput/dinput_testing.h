#pragma once
// Test controls of the DirectInput stand-in: counters and a view of the live
// devices. Fault names (plat::testing::InjectFault): "Initialize:DirectInput7",
// "Initialize:DirectInput8", and "<call>:<kind>" or "<call>" for the device
// calls CreateDevice, SetDataFormat, SetCooperativeLevel, SetProperty,
// SetEventNotification, Acquire and GetDeviceState (kind keyboard, mouse or
// joystick) and CreateEffect (kind sine or constant). Making the objects
// themselves fail: "CoCreateInstance:DirectInput7", "CoCreateInstance:DirectInput8".
#include <string>
#include <vector>

#include "platform/dinput/dinput.h"

namespace plat::dinput_testing {

struct Counters {
    int liveObjects;
    int liveDevices;
    int liveEffects;
    int keyboardStateReads;  // successful GetDeviceState calls on keyboards
    int padStateReads;       // successful GetDeviceState calls on joypads
};
// The live counts, and the reads since the last ResetTestControls.
Counters GetCounters();

enum class DeviceKind { Keyboard, Mouse, Joystick };
struct DeviceView {
    DeviceKind kind;
    std::string name;  // a joypad's instance name
    bool acquired;
    DWORD cooperativeLevel;
    HWND window;
    bool hasEvent;
    DWORD bufferSize;
    LONG rangeMin[6], rangeMax[6];
    DWORD deadZone[6];
    int effects;
    int runningEffects;
};
// The live devices in the order they were made.
std::vector<DeviceView> ListDevices();

}  // namespace plat::dinput_testing
