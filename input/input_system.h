#pragma once
// The input devices: DirectInput 7, else DirectInput 8, with up to eight
// joypads, the mouse and the keyboard; without DirectInput the multimedia
// joysticks and the window system's key states. Keys are named by DirectInput
// key code whichever way they are read.
#include <cstdint>

#include "platform/dinput/dinput.h"

constexpr int32_t MaxJoypads = 8;

struct JoypadState {
    plat::IDirectInputDevice7A* device;  // null without DirectInput
    plat::IDirectInputEffect* constantForceEffect;
    plat::IDirectInputEffect* sineEffect;
    plat::HANDLE event;
    plat::DIJOYSTATE state;  // the last poll
    int32_t winmmHasZR;      // multimedia joystick with Z and R axes
    uint32_t lastPoll;
    int32_t vibrationOn;
    int32_t vibrationPower;  // 0..10000
    int32_t vibrationTime;   // ms; negative: endless
    int32_t elapsed;         // ms vibrated so far
    uint32_t lastTick;
    int32_t constantRunning;
    int32_t sineRunning;
    char instanceName[260];
    char productName[260];
};

struct InputSystemBlock {
    int32_t noDirectInput;  // kept over restarts: once DirectInput failed it is not tried again
    int32_t useDirectInput8;
    // The DirectInput object (IDirectInput7A or IDirectInput8A); NoDirectInputObject
    // while started without it; null while not started.
    plat::IUnknown* directInput;
    plat::IDirectInputDevice7A* mouse;
    plat::IDirectInputDevice7A* keyboard;
    plat::HANDLE keyboardEvent;
    uint32_t lastKeyboardPoll;
    uint8_t keyStates[256];  // bit 7: down
    int32_t padCount;
    JoypadState pads[MaxJoypads];
    int32_t inputFlagA;
    int32_t inputFlagB;
};

extern InputSystemBlock InputSystem;
inline plat::IUnknown* const NoDirectInputObject = reinterpret_cast<plat::IUnknown*>(~static_cast<uintptr_t>(0));

// 0 once started (or already started); 1 when the keyboard's event could not
// be set up. A mouse or keyboard that cannot be made ends the program.
int InitInputSystem();
int EndInputSystem();
// Gives the devices back and takes them again for the window's new state.
int ReacquireInputDevices();
int SetInputFlagA();
int ClearInputFlagA();
int SetInputFlagB();
int ClearInputFlagB();
// 1 when the event is set (a zero-time wait succeeds).
int IsEventSignalled(plat::HANDLE event);
