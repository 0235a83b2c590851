// The DirectInput stand-in: objects of both versions, the keyboard over the
// window stand-in's keys with its event, the mouse, scripted joypads with
// ranges and dead zones, acquisition rules and effects on the pads' motors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/dinput/dinput.h"
#include "platform/dinput/dinput_testing.h"
#include "platform/kernel/kernel.h"
#include "platform/testing/testing.h"
#include "platform/user/user.h"
#include "platform/user/user_controls.h"

using namespace plat;

namespace {

// Each test gets a fresh DirectInput8 object and a small popup window that is made the foreground
// window.
class DirectInputTest : public ::testing::Test {
  protected:
    // Resets the test controls and switches to the virtual clock before anything is created. The
    // window is put in front because exclusive foreground devices refuse to acquire otherwise, as
    // ForegroundDevicesFollowTheFrontWindow shows.
    void SetUp() override {
        plat::testing::ResetTestControls();
        plat::testing::UseVirtualClock();
        ASSERT_GE(CoInitialize(nullptr), 0);
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "DirectInputTest";
        RegisterClassA(&wc);
        window_ =
            CreateWindowExA(0, "DirectInputTest", "d", WS_POPUP, 0, 0, 64, 64, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        SetForegroundWindow(window_);
        ASSERT_EQ(CoCreateInstance(CLSID_DirectInput8, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectInput8A,
                                   reinterpret_cast<void**>(&di_)),
                  S_OK);
        // The version 8 object accepts 0x800; the next test shows that it refuses 0x700.
        ASSERT_EQ(di_->Initialize(nullptr, 0x800), DI_OK);
    }
    // The object is released before the counters are read, so any object, device or effect a test
    // leaves unreleased shows up as a failure here.
    void TearDown() override {
        if (di_) di_->Release();
        DestroyWindow(window_);
        UnregisterClassA("DirectInputTest", nullptr);
        CoUninitialize();
        EXPECT_EQ(dinput_testing::GetCounters().liveObjects, 0);
        EXPECT_EQ(dinput_testing::GetCounters().liveDevices, 0);
        EXPECT_EQ(dinput_testing::GetCounters().liveEffects, 0);
        plat::testing::ResetTestControls();
    }

    // Uses EXPECT rather than ASSERT because ASSERT cannot be used in a function that returns a
    // value; it returns nullptr only when CreateDevice left the pointer null.
    IDirectInputDevice8A* Device(const GUID& instance, const DIDATAFORMAT* format, DWORD level) {
        IDirectInputDevice8A* d = nullptr;
        EXPECT_EQ(di_->CreateDevice(instance, &d, nullptr), DI_OK);
        if (!d) return nullptr;
        EXPECT_EQ(d->SetDataFormat(format), DI_OK);
        EXPECT_EQ(d->SetCooperativeLevel(window_, level), DI_OK);
        return d;
    }
    // The instance ids of the joypads enumerated, in order.
    std::vector<DIDEVICEINSTANCEA> Pads() {
        std::vector<DIDEVICEINSTANCEA> found;
        // The callback is a captureless lambda, so it converts to a plain function pointer; the
        // vector travels through the context pointer.
        di_->EnumDevices(
            DI8DEVCLASS_GAMECTRL,
            [](const DIDEVICEINSTANCEA* d, void* ctx) -> BOOL {
                static_cast<std::vector<DIDEVICEINSTANCEA>*>(ctx)->push_back(*d);
                return DIENUM_CONTINUE;
            },
            &found, DIEDFL_ATTACHEDONLY);
        return found;
    }
    // DIPH_DEVICE with object 0 applies the range and the dead zone to every axis of the pad at
    // once.
    void SetAxes(IDirectInputDevice8A* pad, LONG lo, LONG hi, DWORD zone) {
        DIPROPRANGE range = {{sizeof(DIPROPRANGE), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, lo, hi};
        ASSERT_EQ(pad->SetProperty(DIPROP_RANGE, &range.diph), DI_OK);
        DIPROPDWORD dead = {{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, zone};
        ASSERT_EQ(pad->SetProperty(DIPROP_DEADZONE, &dead.diph), DI_OK);
    }

    HWND window_ = nullptr;
    IDirectInput8A* di_ = nullptr;
};

TEST_F(DirectInputTest, BothVersionsStartWithTheirOwnVersionNumbers) {
    IDirectInput7A* di7 = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_DirectInput, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectInput7A,
                               reinterpret_cast<void**>(&di7)),
              S_OK);
    // A version 7 object refuses 0x800 and stays uninitialized, so creating a device fails until
    // it is initialized with 0x700.
    EXPECT_EQ(di7->Initialize(nullptr, 0x800), DIERR_BETADIRECTINPUTVERSION);
    void* device = nullptr;
    EXPECT_EQ(di7->CreateDeviceEx(GUID_SysKeyboard, IID_IDirectInputDevice7A, &device, nullptr), DIERR_NOTINITIALIZED);
    EXPECT_EQ(di7->Initialize(nullptr, 0x700), DI_OK);
    ASSERT_EQ(di7->CreateDeviceEx(GUID_SysKeyboard, IID_IDirectInputDevice7A, &device, nullptr), DI_OK);
    static_cast<IDirectInputDevice7A*>(device)->Release();
    di7->Release();

    IDirectInput8A* di8 = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_DirectInput8, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectInput8A,
                               reinterpret_cast<void**>(&di8)),
              S_OK);
    // The version 8 object refuses the older number.
    EXPECT_EQ(di8->Initialize(nullptr, 0x700), DIERR_OLDDIRECTINPUTVERSION);
    di8->Release();

    // The fault makes the next version 7 creation fail once.
    plat::testing::InjectFault("CoCreateInstance:DirectInput7", 1);
    EXPECT_NE(CoCreateInstance(CLSID_DirectInput, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectInput7A,
                               reinterpret_cast<void**>(&di7)),
              S_OK);
}

TEST_F(DirectInputTest, KeyboardGivesKeysByCodeAndSetsItsEvent) {
    IDirectInputDevice8A* kb = Device(GUID_SysKeyboard, &c_dfDIKeyboard, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND);
    ASSERT_NE(kb, nullptr);
    // The mouse format is refused for a keyboard device.
    EXPECT_EQ(kb->SetDataFormat(&c_dfDIMouse2), DIERR_INVALIDPARAM);
    // A manual-reset event, so it stays signalled until ResetEvent, and each wait with timeout 0
    // only looks at it.
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_EQ(kb->SetEventNotification(event), DI_OK);
    BYTE keys[256];
    // The device has not been acquired yet.
    EXPECT_EQ(kb->GetDeviceState(256, keys), DIERR_NOTACQUIRED);

    // Not acquired: a key change does not set the event.
    PressKey(window_, 0x39, TRUE, FALSE);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    ASSERT_EQ(kb->Acquire(), DI_OK);
    // The event cannot be changed while the device is acquired.
    EXPECT_EQ(kb->SetEventNotification(nullptr), DIERR_ACQUIRED);
    // Only a 256-byte buffer is accepted.
    EXPECT_EQ(kb->GetDeviceState(100, keys), DIERR_INVALIDPARAM);
    ASSERT_EQ(kb->GetDeviceState(256, keys), DI_OK);
    // The key pressed before Acquire reads as down, so a read reports the key's current state and
    // not only the changes since acquiring.
    EXPECT_EQ(keys[0x39], 0x80);

    PressKey(window_, 0xC8, TRUE, FALSE);
    // A real change while acquired sets the event.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    ResetEvent(event);
    PressKey(window_, 0xC8, TRUE, TRUE);  // an auto-repeat changes nothing
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    PressKey(window_, 0x39, FALSE, FALSE);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    ASSERT_EQ(kb->GetDeviceState(256, keys), DI_OK);
    int down = 0;
    for (BYTE k : keys) down += k != 0;
    // Only 0xC8 remains down once 0x39 has been released.
    EXPECT_EQ(down, 1);
    EXPECT_EQ(keys[0xC8], 0x80);
    // Only the two successful reads count; the refused reads, before Acquire and with the short
    // buffer, do not.
    EXPECT_EQ(dinput_testing::GetCounters().keyboardStateReads, 2);

    // The device keeps the window's background level for its life.
    std::vector<dinput_testing::DeviceView> devices = dinput_testing::ListDevices();
    ASSERT_EQ(devices.size(), 1u);
    // The level stays as set, and the device is still acquired because it has not been released
    // yet.
    EXPECT_EQ(devices[0].cooperativeLevel, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND);
    EXPECT_TRUE(devices[0].acquired);
    kb->Release();
    CloseHandle(event);
}

// The script's keys are seen by the keyboard read that its callback ran at.
TEST_F(DirectInputTest, KeyboardReadRunsTheScript) {
    IDirectInputDevice8A* kb = Device(GUID_SysKeyboard, &c_dfDIKeyboard, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND);
    ASSERT_EQ(kb->Acquire(), DI_OK);
    plat::testing::SetScriptCallback(
        [](plat::testing::ScriptMoment moment, uint64_t, void*) {
            // Only the KeyboardDeviceRead moment acts; any other moment passed to the callback is
            // ignored.
            if (moment == plat::testing::ScriptMoment::KeyboardDeviceRead) plat::testing::ScriptKey(0, 0x19, true);
        },
        nullptr);
    BYTE keys[256];
    ASSERT_EQ(kb->GetDeviceState(256, keys), DI_OK);
    EXPECT_EQ(keys[0x19], 0x80);
    kb->Release();
}

TEST_F(DirectInputTest, MouseGivesMovementSinceTheLastRead) {
    IDirectInputDevice8A* mouse = Device(GUID_SysMouse, &c_dfDIMouse2, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND);
    ASSERT_EQ(mouse->Acquire(), DI_OK);
    // The last two arguments show up as lX and lY.
    MoveMouse(window_, 10, 10, 7, -3);
    TurnMouseWheel(window_, 1);
    PressMouseButton(window_, 1, TRUE, 10, 10);
    DIMOUSESTATE2 m;
    ASSERT_EQ(mouse->GetDeviceState(sizeof m, &m), DI_OK);
    EXPECT_EQ(m.lX, 7);
    EXPECT_EQ(m.lY, -3);
    // One wheel turn reads as 120 on lZ.
    EXPECT_EQ(m.lZ, 120);
    EXPECT_EQ(m.rgbButtons[1], 0x80);
    ASSERT_EQ(mouse->GetDeviceState(sizeof m, &m), DI_OK);
    // Movement and wheel are counted since the last read, so they start again at 0, while a held
    // button stays down.
    EXPECT_EQ(m.lX, 0);
    EXPECT_EQ(m.lZ, 0);
    EXPECT_EQ(m.rgbButtons[1], 0x80);
    mouse->Release();
}

TEST_F(DirectInputTest, EnumerationListsAttachedPadsAndStopsWhenAsked) {
    plat::testing::AttachScriptedPad(0, "Pad A");
    plat::testing::AttachScriptedPad(3, "Pad B");
    std::vector<DIDEVICEINSTANCEA> pads = Pads();
    // Slots 0 and 3 are listed in slot order, each with its own instance id.
    ASSERT_EQ(pads.size(), 2u);
    EXPECT_STREQ(pads[0].tszInstanceName, "Pad A");
    EXPECT_STREQ(pads[1].tszInstanceName, "Pad B");
    EXPECT_FALSE(pads[0].guidInstance == pads[1].guidInstance);
    int seen = 0;
    di_->EnumDevices(
        DI8DEVCLASS_GAMECTRL,
        [](const DIDEVICEINSTANCEA*, void* ctx) -> BOOL {
            ++*static_cast<int*>(ctx);
            // Stopping after the first pad means the callback runs once, even though two pads are
            // attached.
            return DIENUM_STOP;
        },
        &seen, DIEDFL_ATTACHEDONLY);
    EXPECT_EQ(seen, 1);
    // A pad that went away cannot be made into a device.
    plat::testing::DetachScriptedPad(0);
    IDirectInputDevice8A* d = nullptr;
    // pads[0] was taken before the detach. Its id no longer makes a device, and the out pointer is
    // left null.
    EXPECT_EQ(di_->CreateDevice(pads[0].guidInstance, &d, nullptr), DIERR_DEVICENOTREG);
    EXPECT_EQ(d, nullptr);
}

// Axes through the range and dead zone the library sets, and the defaults.
TEST_F(DirectInputTest, PadAxesFollowRangeAndDeadZone) {
    plat::testing::AttachScriptedPad(0, "Pad");
    IDirectInputDevice8A* pad = Device(Pads().at(0).guidInstance, &c_dfDIJoystick, DISCL_EXCLUSIVE | DISCL_FOREGROUND);
    ASSERT_EQ(pad->Acquire(), DI_OK);
    DIJOYSTATE s;
    ASSERT_EQ(pad->GetDeviceState(sizeof s, &s), DI_OK);
    EXPECT_EQ(s.lX, 32768) << "default range 0..65535, centred";
    // 0xFFFFFFFF is the centred hat reading.
    EXPECT_EQ(s.rgdwPOV[0], 0xFFFFFFFFu);

    // Range -1000..1000, with a dead zone of 2500 out of 10000, which is a quarter of the travel.
    SetAxes(pad, -1000, 1000, 2500);
    struct Case {
        int32_t raw;
        LONG value;
    };
    // The cases fit this rule: raw values within a quarter of full travel (8192 of 32767) give 0,
    // and the rest of the travel is spread over the range. So 24576, three quarters of travel,
    // gives (0.75 - 0.25) / 0.75 * 1000 = 667, and 9000 gives about 32.9, rounded to 33.
    const Case cases[] = {{0, 0},       {32767, 1000},  {-32768, -1000}, {8000, 0}, {-8000, 0},
                          {16384, 333}, {-16384, -333}, {24576, 667},    {8192, 0}, {9000, 33}};
    for (const Case& c : cases) {
        // Axis 1 of the scripted pad is the one read back as lY.
        plat::testing::SetScriptedPadAxis(0, 1, c.raw);
        ASSERT_EQ(pad->GetDeviceState(sizeof s, &s), DI_OK);
        EXPECT_EQ(s.lY, c.value) << "raw " << c.raw;
    }
    plat::testing::SetScriptedPadButton(0, 0, true);
    plat::testing::SetScriptedPadButton(0, 31, true);
    plat::testing::SetScriptedPadHat(0, 9000);
    ASSERT_EQ(pad->GetDeviceState(sizeof s, &s), DI_OK);
    EXPECT_EQ(s.rgbButtons[0], 0x80);
    // Only the buttons that were set read 0x80.
    EXPECT_EQ(s.rgbButtons[1], 0);
    EXPECT_EQ(s.rgbButtons[31], 0x80);
    EXPECT_EQ(s.rgdwPOV[0], 9000u);

    // One axis by its offset: Z alone.
    DIPROPRANGE zRange = {{sizeof(DIPROPRANGE), sizeof(DIPROPHEADER), DIJOFS_Z, DIPH_BYOFFSET}, 0, 10};
    // Set by offset, so only Z gets 0..10; the other axes keep -1000..1000.
    ASSERT_EQ(pad->SetProperty(DIPROP_RANGE, &zRange.diph), DI_OK);
    DIPROPRANGE bad = {{sizeof(DIPROPRANGE), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, 5, 5};
    // A range whose low equals its high is refused.
    EXPECT_EQ(pad->SetProperty(DIPROP_RANGE, &bad.diph), DIERR_INVALIDPARAM);
    plat::testing::SetScriptedPadAxis(0, 2, 32767);
    ASSERT_EQ(pad->GetDeviceState(sizeof s, &s), DI_OK);
    // Full raw travel gives the top of Z's own range, while X, left centred, still reads 0 in its
    // -1000..1000 range.
    EXPECT_EQ(s.lZ, 10);
    EXPECT_EQ(s.lX, 0);
    pad->Release();
}

// Exclusive foreground devices need the window in front, and lose the
// device when it goes to the back; background devices do not care.
TEST_F(DirectInputTest, ForegroundDevicesFollowTheFrontWindow) {
    plat::testing::AttachScriptedPad(0, "Pad");
    IDirectInputDevice8A* pad = Device(Pads().at(0).guidInstance, &c_dfDIJoystick, DISCL_EXCLUSIVE | DISCL_FOREGROUND);
    IDirectInputDevice8A* kb = Device(GUID_SysKeyboard, &c_dfDIKeyboard, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND);
    HWND other = CreateWindowExA(0, "DirectInputTest", "o", WS_POPUP, 0, 0, 8, 8, nullptr, nullptr, nullptr, nullptr);
    SetForegroundWindow(other);
    // The exclusive foreground pad cannot acquire while the other window is in front; the
    // background keyboard can.
    EXPECT_EQ(pad->Acquire(), DIERR_OTHERAPPHASPRIO);
    EXPECT_EQ(kb->Acquire(), DI_OK);
    SetForegroundWindow(window_);
    ASSERT_EQ(pad->Acquire(), DI_OK);
    // The cooperative level cannot change while the device is acquired.
    EXPECT_EQ(pad->SetCooperativeLevel(window_, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND), DIERR_ACQUIRED);
    SetForegroundWindow(other);
    DIJOYSTATE s;
    BYTE keys[256];
    // The first read after the window goes to the back reports the loss once. The device is then
    // unacquired, so the next read gives DIERR_NOTACQUIRED.
    EXPECT_EQ(pad->GetDeviceState(sizeof s, &s), DIERR_INPUTLOST);
    EXPECT_EQ(pad->GetDeviceState(sizeof s, &s), DIERR_NOTACQUIRED);
    // The background keyboard keeps reading.
    EXPECT_EQ(kb->GetDeviceState(256, keys), DI_OK);
    pad->Release();
    kb->Release();
    DestroyWindow(other);
}

// Effects run the pad's motors: constant force the strong one, the periodic
// effect the light one; they stop when stopped, released or unacquired.
TEST_F(DirectInputTest, EffectsRunThePadsMotors) {
    plat::testing::AttachScriptedPad(0, "Pad");
    IDirectInputDevice8A* pad = Device(Pads().at(0).guidInstance, &c_dfDIJoystick, DISCL_EXCLUSIVE | DISCL_FOREGROUND);
    DWORD axes[2] = {DIJOFS_X, DIJOFS_Y};
    LONG direction[2] = {0, 0};
    DICONSTANTFORCE constant = {10000};
    DIEFFECT e = {};
    e.dwSize = sizeof e;
    e.dwFlags = DIEFF_CARTESIAN | DIEFF_OBJECTOFFSETS;
    // An infinite duration, so the effect runs until it is stopped.
    e.dwDuration = 0xFFFFFFFFu;
    e.dwGain = 10000;
    e.dwTriggerButton = DIEB_NOTRIGGER;
    e.cAxes = 2;
    e.rgdwAxes = axes;
    e.rglDirection = direction;
    e.cbTypeSpecificParams = sizeof constant;
    e.lpvTypeSpecificParams = &constant;
    IDirectInputEffect* force = nullptr;
    ASSERT_EQ(pad->CreateEffect(GUID_ConstantForce, &e, &force, nullptr), DI_OK);
    // Magnitude 5000 and a period of one and a half seconds.
    DIPERIODIC periodic = {5000, 0, 0, DI_SECONDS * 3 / 2};
    e.cbTypeSpecificParams = sizeof periodic;
    e.lpvTypeSpecificParams = &periodic;
    e.dwGain = 5000;
    IDirectInputEffect* sine = nullptr;
    ASSERT_EQ(pad->CreateEffect(GUID_Sine, &e, &sine, nullptr), DI_OK);

    auto motors = [] {
        plat::testing::ScriptedPad p;
        plat::testing::GetScriptedPad(0, &p);
        return std::pair<int, int>(p.lowMotor, p.highMotor);
    };
    // Effects start only on an exclusively acquired device.
    EXPECT_EQ(force->Start(1, 0), DIERR_NOTEXCLUSIVEACQUIRED);
    ASSERT_EQ(pad->Acquire(), DI_OK);
    ASSERT_EQ(force->Start(1, 0), DI_OK);
    // A constant force at full magnitude and gain drives the low motor to its full 65535.
    EXPECT_EQ(motors(), std::make_pair(65535, 0));
    // 2500 out of 10000 is a quarter of 65535, which is 16383.75 and reads as 16383.
    ASSERT_EQ(sine->Start(1, 0), DI_OK);
    EXPECT_EQ(motors(), std::make_pair(65535, 16383));  // 5000 x 5000 / 10000 of full
    ASSERT_EQ(force->Stop(), DI_OK);
    EXPECT_EQ(motors(), std::make_pair(0, 16383));
    ASSERT_EQ(pad->Unacquire(), DI_OK);
    // Unacquiring stops both motors.
    EXPECT_EQ(motors(), std::make_pair(0, 0));
    ASSERT_EQ(pad->Acquire(), DI_OK);
    ASSERT_EQ(force->Start(1, 0), DI_OK);
    force->Release();
    EXPECT_EQ(motors(), std::make_pair(0, 0)) << "a released effect stops";
    sine->Release();

    // An effect of limited length ends when its time has run out.
    e.dwDuration = DI_SECONDS / 2;
    ASSERT_EQ(pad->CreateEffect(GUID_Sine, &e, &sine, nullptr), DI_OK);
    ASSERT_EQ(sine->Start(2, 0), DI_OK);
    // At 900 ms the effect is still running; the motors are checked after a device read.
    Sleep(900);
    DIJOYSTATE s;
    ASSERT_EQ(pad->GetDeviceState(sizeof s, &s), DI_OK);
    EXPECT_EQ(motors().second, 16383);
    // At 1100 ms, past the full second, the light motor is off.
    Sleep(200);
    ASSERT_EQ(pad->GetDeviceState(sizeof s, &s), DI_OK);
    EXPECT_EQ(motors().second, 0);
    sine->Release();
    pad->Release();
}

}  // namespace
