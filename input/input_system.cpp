// Start and end of the input devices, the joypads' set-up, re-acquisition on
// activation and the two input flags.
#include "input/input_system.h"

#include "input/input_log.h"

#include "core/bytes.h"
#include "core/log.h"
#include "core/numbers.h"
#include "core/strings.h"
#include "core/system/main_window.h"
#include "core/system/message_pump.h"
#include "core/system_state.h"
#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "platform/winmm/joystick.h"

// The one shared input state. InitInputSystem resets all of it except noDirectInput.
InputSystemBlock InputSystem;

namespace {

// Axes are set to -1000..1000, the same scale MapWinmmAxis produces for multimedia joysticks.
constexpr int32_t PadAxisRange = 1000;
// DIPROP_DEADZONE is measured on a 0..10000 scale of the axis range.
constexpr plat::DWORD PadDeadZone = 2500;  // a quarter of the range
// Number of buffered keyboard events DirectInput keeps between reads.
constexpr plat::DWORD KeyboardBufferSize = 100;

// Each of these casts is only valid for the interface version that useDirectInput8 selects.
plat::IDirectInput7A* DirectInput7() {
    return static_cast<plat::IDirectInput7A*>(InputSystem.directInput);
}
plat::IDirectInput8A* DirectInput8() {
    return static_cast<plat::IDirectInput8A*>(InputSystem.directInput);
}

// A device of the object in use: DirectInput 8 makes it directly, DirectInput 7
// is asked for the version-7 device interface.
plat::HRESULT CreateDevice(const plat::GUID& instance, plat::IDirectInputDevice7A** out) {
    *out = nullptr;
    if (InputSystem.useDirectInput8) return DirectInput8()->CreateDevice(instance, out, nullptr);
    void* device = nullptr;
    const plat::HRESULT hr = DirectInput7()->CreateDeviceEx(instance, plat::IID_IDirectInputDevice7A, &device, nullptr);
    *out = static_cast<plat::IDirectInputDevice7A*>(device);
    return hr;
}

// Tries DirectInput 7, then 8. 0 with `directInput` set, or -1.
int CreateDirectInputObject() {
    // Version 7 is made through COM and then initialised with the instance handle and version
    // 0x700. If initialisation fails, the object is released before version 8 is tried, so a
    // failed object is never stored.
    WriteLog("DirectInput7 の取得中... ");
    void* object = nullptr;
    plat::HRESULT hr = plat::CoCreateInstance(plat::CLSID_DirectInput, nullptr, plat::CLSCTX_INPROC_SERVER,
                                              plat::IID_IDirectInput7A, &object);
    if (plat::FAILED(hr)) {
        WriteLog("取得に失敗。\n");
        WriteInputLog("エラーコード 0x%x\n", static_cast<unsigned>(hr));
    } else {
        auto* di7 = static_cast<plat::IDirectInput7A*>(object);
        if (plat::FAILED(di7->Initialize(SystemState.InstanceHandle, 0x700))) {
            WriteLog("初期化に失敗。");
            di7->Release();
        } else {
            WriteLog("初期化成功\n");
            InputSystem.directInput = di7;
            return 0;
        }
    }

    WriteLog("DirectInput8 の取得を試みます...");
    object = nullptr;
    hr = plat::CoCreateInstance(plat::CLSID_DirectInput8, nullptr, plat::CLSCTX_INPROC_SERVER, plat::IID_IDirectInput8A,
                                &object);
    if (plat::SUCCEEDED(hr)) {
        auto* di8 = static_cast<plat::IDirectInput8A*>(object);
        // The DirectInput 8 object is initialised with version 0x800.
        if (plat::SUCCEEDED(di8->Initialize(SystemState.InstanceHandle, 0x800))) {
            WriteLog("初期化成功\n");
            InputSystem.directInput = di8;
            InputSystem.useDirectInput8 = 1;
            return 0;
        }
        di8->Release();
    }
    // Both versions failed, and directInput is still null. InitInputSystem then falls back to the
    // multimedia joysticks.
    return -1;
}

// The multimedia joysticks: the first id without one ends the count.
int StartWithoutDirectInput() {
    // Ids are tried from 0 to MaxJoypads-1, so padCount counts the ids up to the first failure.
    // winmmHasZR is set only when both the Z and R capability bits are present; with only Z,
    // PollJoypad reports lZ and lRz as 0. The sentinel object marks the system as started without
    // DirectInput.
    int32_t count = 0;
    for (plat::UINT id = 0; id < MaxJoypads; ++id) {
        plat::JOYCAPSA caps;
        if (plat::joyGetDevCapsA(id, &caps, sizeof caps) != plat::JOYERR_NOERROR) break;
        const plat::UINT zr = plat::JOYCAPS_HASZ | plat::JOYCAPS_HASR;
        InputSystem.pads[count].winmmHasZR = (caps.wCaps & zr) == zr ? 1 : 0;
        ++count;
    }
    InputSystem.padCount = count;
    WriteInputLog("パッドの数は %d 個です\n", count);
    InputSystem.directInput = NoDirectInputObject;
    WriteLog("入力関連の初期化をしました\n");
    return 0;
}

void ReleasePadParts(JoypadState& pad, plat::IDirectInputDevice7A* device) {
    if (pad.sineEffect) pad.sineEffect->Release();
    if (pad.constantForceEffect) pad.constantForceEffect->Release();
    pad.sineEffect = nullptr;
    pad.constantForceEffect = nullptr;
    device->Release();
}

// range picks between a -1000..1000 range and the dead zone. offset is a DIJOFS_ field offset,
// applied with DIPH_BYOFFSET to that one axis.
bool SetAxisProperty(plat::IDirectInputDevice7A* device, const plat::GUID& property, plat::DWORD offset, bool range) {
    if (range) {
        plat::DIPROPRANGE r = {};
        r.diph = {sizeof r, sizeof(plat::DIPROPHEADER), offset, plat::DIPH_BYOFFSET};
        r.lMin = -PadAxisRange;
        r.lMax = PadAxisRange;
        return plat::SUCCEEDED(device->SetProperty(property, &r.diph));
    }
    plat::DIPROPDWORD d = {};
    d.diph = {sizeof d, sizeof(plat::DIPROPHEADER), offset, plat::DIPH_BYOFFSET};
    d.dwData = PadDeadZone;
    return plat::SUCCEEDED(device->SetProperty(property, &d.diph));
}

// The two effects every pad gets: a periodic one (which fades in over half a
// second) and a constant force.
void CreatePadEffects(JoypadState& pad, plat::IDirectInputDevice7A* device) {
    // Both effects act on X and Y with a zero polar direction. dwDuration 0xFFFFFFFF makes them
    // run until they are stopped. The periodic effect has magnitude 10000 and a period of 1.5 s.
    // Its envelope rises from level 0 over 0.5 s, and its fade has level 0 and 1 s. The same
    // DIEFFECT is then reused for the constant force: the flags change to Cartesian and the
    // envelope is removed. An effect that fails is left null, and ApplyJoypadVibration skips null
    // effects.
    plat::DWORD axes[2] = {plat::DIJOFS_X, plat::DIJOFS_Y};
    plat::LONG direction[2] = {0, 0};
    plat::DIENVELOPE envelope = {sizeof envelope, 0, plat::DI_SECONDS / 2, 0, plat::DI_SECONDS};
    plat::DIPERIODIC periodic = {10000, 0, 0, plat::DI_SECONDS * 3 / 2};
    plat::DIEFFECT e = {};
    e.dwSize = sizeof e;
    e.dwFlags = plat::DIEFF_POLAR | plat::DIEFF_OBJECTOFFSETS;
    e.dwDuration = 0xFFFFFFFFu;
    e.dwGain = 10000;
    e.dwTriggerButton = plat::DIEB_NOTRIGGER;
    e.cAxes = 2;
    e.rgdwAxes = axes;
    e.rglDirection = direction;
    e.lpEnvelope = &envelope;
    e.cbTypeSpecificParams = sizeof periodic;
    e.lpvTypeSpecificParams = &periodic;
    if (plat::FAILED(device->CreateEffect(plat::GUID_Sine, &e, &pad.sineEffect, nullptr))) pad.sineEffect = nullptr;

    plat::DICONSTANTFORCE constant = {10000};
    e.dwFlags = plat::DIEFF_CARTESIAN | plat::DIEFF_OBJECTOFFSETS;
    e.lpEnvelope = nullptr;
    e.cbTypeSpecificParams = sizeof constant;
    e.lpvTypeSpecificParams = &constant;
    if (plat::FAILED(device->CreateEffect(plat::GUID_ConstantForce, &e, &pad.constantForceEffect, nullptr))) {
        WriteLog("周期的エフェクトの作成に失敗しました。\n");
        pad.constantForceEffect = nullptr;
    }
}

// Builds the pad directly in the slot pads[padCount]. padCount grows only when every step
// succeeds, so a device that fails leaves its slot to be overwritten by the next one. Enumeration
// stops once MaxJoypads pads are held.
plat::BOOL EnumJoypadCallback(const plat::DIDEVICEINSTANCEA* instance, void*) {
    if (InputSystem.padCount >= MaxJoypads) return plat::DIENUM_STOP;
    JoypadState& pad = InputSystem.pads[InputSystem.padCount];
    WriteLog("入力装置を見つけました\n");
    plat::IDirectInputDevice7A* device = nullptr;
    if (plat::FAILED(CreateDevice(instance->guidInstance, &device))) {
        WriteLog("入力装置の取得に失敗しました\n");
        return plat::DIENUM_CONTINUE;
    }

    plat::DIDEVICEINSTANCEA info = {};
    info.dwSize = sizeof info;
    device->GetDeviceInfo(&info);
    // The names are copied with a bound of the field size and are only logged.
    StrCopyN(pad.instanceName, sizeof pad.instanceName, info.tszInstanceName);
    StrCopyN(pad.productName, sizeof pad.productName, info.tszProductName);
    WriteLogFormat("デバイスの登録名:%s", pad.instanceName);
    WriteLogFormat("デバイスの製品登録名:%s", pad.productName);

    // The c_dfDIJoystick format is what lets PollJoypad read a DIJOYSTATE.
    if (plat::FAILED(device->SetDataFormat(&plat::c_dfDIJoystick))) {
        device->Release();
        WriteLog("ジョイパッドデバイスではありませんでした、又は設定に失敗しました\n");
        return plat::DIENUM_CONTINUE;
    }
    // Exclusive foreground access is taken here. ReacquireInputDevices swaps it for non-exclusive
    // background access while the window is inactive.
    if (plat::FAILED(device->SetCooperativeLevel(GetMainWindow(), plat::DISCL_EXCLUSIVE | plat::DISCL_FOREGROUND))) {
        device->Release();
        WriteLog("ジョイパッドデバイスの協調レベルの設定に失敗しました\n");
        return plat::DIENUM_CONTINUE;
    }

    // Axis range on X and Y (needed), Z and Rz (where the pad has them).
    const char* failure = nullptr;
    if (!SetAxisProperty(device, plat::DIPROP_RANGE, plat::DIJOFS_X, true))
        failure = "ジョイパッドデバイスのＸ軸関係の設定に失敗しました\n";
    else if (!SetAxisProperty(device, plat::DIPROP_RANGE, plat::DIJOFS_Y, true))
        failure = "ジョイパッドデバイスのＹ軸関係の設定に失敗しました\n";
    if (!failure) {
        // A failure on Z or Rz is ignored, so pads without these axes are still accepted.
        SetAxisProperty(device, plat::DIPROP_RANGE, plat::DIJOFS_Z, true);
        SetAxisProperty(device, plat::DIPROP_RANGE, plat::DIJOFS_RZ, true);
        if (!SetAxisProperty(device, plat::DIPROP_DEADZONE, plat::DIJOFS_X, false))
            failure = "ジョイパッドデバイスのＸ軸の無効ゾーンの設定に失敗しました\n";
        else if (!SetAxisProperty(device, plat::DIPROP_DEADZONE, plat::DIJOFS_Y, false))
            failure = "ジョイパッドデバイスのＹ軸の無効ゾーンの設定に失敗しました\n";
    }
    if (failure) {
        device->Release();
        WriteLog(failure);
        return plat::DIENUM_CONTINUE;
    }
    // Dead zones for Z and Rz are likewise optional.
    SetAxisProperty(device, plat::DIPROP_DEADZONE, plat::DIJOFS_Z, false);
    SetAxisProperty(device, plat::DIPROP_DEADZONE, plat::DIJOFS_RZ, false);

    CreatePadEffects(pad, device);
    pad.vibrationOn = 0;
    // Full power is the default. ApplyJoypadVibration runs the sine effect only above 5000.
    pad.vibrationPower = 10000;
    pad.constantRunning = 0;
    pad.sineRunning = 0;

    // The event is manual-reset and starts unset. PollJoypad resets it after each read.
    // DI_POLLEDDEVICE is also accepted; for such a device PollJoypad calls Poll on every read.
    plat::HANDLE event = plat::CreateEventA(nullptr, plat::TRUE, plat::FALSE, nullptr);
    const plat::HRESULT hr = device->SetEventNotification(event);
    if (hr != plat::DI_OK && hr != plat::DI_POLLEDDEVICE) {
        WriteLog("ジョイパッドイベントのセットアップが失敗しました\n");
        // The pad is not added: what was made for it goes.
        ReleasePadParts(pad, device);
        if (event) plat::CloseHandle(event);
        return plat::DIENUM_CONTINUE;
    }
    // The result of Acquire is not checked. A read that fails in PollJoypad acquires the device
    // again.
    device->Acquire();
    pad.event = event;
    pad.device = device;
    // The state starts zeroed, which means axes at 0 (the centre of the ±1000 range) and no
    // buttons, until the first poll.
    FillBytes(&pad.state, 0, sizeof pad.state);
    ++InputSystem.padCount;
    WriteLog("ジョイパッドの追加は正常に終了しました\n");
    return InputSystem.padCount >= MaxJoypads ? plat::DIENUM_STOP : plat::DIENUM_CONTINUE;
}

// Everything made so far, before a fatal exit or when the input system ends.
void ReleaseDevices() {
    // For each held pad, the device is unacquired and its event detached before its effects are
    // stopped and released. The event handle is closed only after that. Mouse and keyboard follow.
    // The DirectInput object itself is left for EndInputSystem to release.
    for (int32_t i = 0; i < InputSystem.padCount; ++i) {
        JoypadState& pad = InputSystem.pads[i];
        if (pad.device) {
            pad.device->Unacquire();
            pad.device->SetEventNotification(nullptr);
            if (pad.constantForceEffect) pad.constantForceEffect->Stop();
            if (pad.sineEffect) pad.sineEffect->Stop();
            ReleasePadParts(pad, pad.device);
            pad.device = nullptr;
        }
        if (pad.event) plat::CloseHandle(pad.event);
        pad.event = nullptr;
    }
    if (InputSystem.keyboard) {
        InputSystem.keyboard->Unacquire();
        InputSystem.keyboard->Release();
        InputSystem.keyboard = nullptr;
    }
    if (InputSystem.keyboardEvent) plat::CloseHandle(InputSystem.keyboardEvent);
    InputSystem.keyboardEvent = nullptr;
    if (InputSystem.mouse) {
        InputSystem.mouse->Unacquire();
        InputSystem.mouse->Release();
        InputSystem.mouse = nullptr;
    }
}

[[noreturn]] void FailDevice(const char* message) {
    ExitWithFatalError(message);
}

// The system mouse and keyboard. 0, or 1 when the keyboard's event could not
// be set up; failures to make or set up a device are fatal.
int StartMouseAndKeyboard() {
    // Each device is stored in InputSystem as soon as it is made. Both use non-exclusive
    // background access, so they can be read while the window is inactive. Mouse data uses the
    // c_dfDIMouse2 format.
    WriteLog("マウスデバイスの初期化... ");
    plat::IDirectInputDevice7A* mouse = nullptr;
    if (plat::FAILED(CreateDevice(plat::GUID_SysMouse, &mouse))) FailDevice("マウスデバイスの取得に失敗しました");
    InputSystem.mouse = mouse;
    if (plat::FAILED(mouse->SetDataFormat(&plat::c_dfDIMouse2)))
        FailDevice("マウスデバイスのデータ形式の設定に失敗しました");
    if (plat::FAILED(mouse->SetCooperativeLevel(GetMainWindow(), plat::DISCL_NONEXCLUSIVE | plat::DISCL_BACKGROUND)))
        FailDevice("マウスデバイスの協調レベルの設定に失敗しました");
    InputSystem.lastKeyboardPoll = plat::timeGetTime();
    InputSystem.keyboard = nullptr;

    WriteLog("キーボードデバイスの初期化... ");
    plat::IDirectInputDevice7A* keyboard = nullptr;
    if (plat::FAILED(CreateDevice(plat::GUID_SysKeyboard, &keyboard)))
        FailDevice("キーボードデバイスの取得に失敗しました");
    InputSystem.keyboard = keyboard;
    if (plat::FAILED(keyboard->SetDataFormat(&plat::c_dfDIKeyboard)))
        FailDevice("キーボードデバイスのデータ形式の設定に失敗しました");
    if (plat::FAILED(keyboard->SetCooperativeLevel(GetMainWindow(), plat::DISCL_NONEXCLUSIVE | plat::DISCL_BACKGROUND)))
        FailDevice("キーボードデバイスの協調レベルの設定に失敗しました");
    plat::DIPROPDWORD buffer = {};
    buffer.diph = {sizeof buffer, sizeof(plat::DIPROPHEADER), 0, plat::DIPH_DEVICE};
    buffer.dwData = KeyboardBufferSize;
    // A failed buffer size is only logged; the keyboard is still used.
    if (plat::FAILED(keyboard->SetProperty(plat::DIPROP_BUFFERSIZE, &buffer.diph)))
        WriteLog("キーボードのプロパティ設定に失敗しました\n");

    plat::HANDLE event = plat::CreateEventA(nullptr, plat::TRUE, plat::FALSE, nullptr);
    const plat::HRESULT hr = keyboard->SetEventNotification(event);
    // The return of 1 comes before Acquire. The keyboard stays stored, unacquired, until
    // ReacquireInputDevices acquires it.
    if (hr != plat::DI_OK && hr != plat::DI_POLLEDDEVICE) {
        WriteLog("キーボードイベントのセットアップが失敗しました\n");
        // The keyboard goes on without an event: the one made is not kept.
        keyboard->SetEventNotification(nullptr);
        if (event) plat::CloseHandle(event);
        return 1;
    }
    InputSystem.keyboardEvent = event;
    // A second Acquire is tried only when the first one fails; two failures are fatal.
    if (plat::FAILED(keyboard->Acquire()) && plat::FAILED(keyboard->Acquire())) {
        ReleaseDevices();
        FailDevice("キーボードデバイスの取得に失敗しました");
    }
    WriteLog("初期化成功\n");
    InputSystem.lastKeyboardPoll = plat::timeGetTime();
    return 0;
}

}  // namespace

// A null handle gives 0 without waiting.
int IsEventSignalled(plat::HANDLE event) {
    return event && plat::WaitForSingleObject(event, 0) == plat::WAIT_OBJECT_0 ? 1 : 0;
}

// Returns at once while directInput holds either a real object or the sentinel. Otherwise the
// block is cleared, keeping noDirectInput, so a DirectInput failure from an earlier start skips
// straight to the multimedia path.
int InitInputSystem() {
    if (InputSystem.directInput) return 0;
    const int32_t noDirectInput = InputSystem.noDirectInput;
    InputSystem = InputSystemBlock{};
    InputSystem.noDirectInput = noDirectInput;

    WriteLog("DirectInput関係初期化処理\n");
    IncreaseLogIndent();
    if (InputSystem.noDirectInput || CreateDirectInputObject() != 0) {
        if (!InputSystem.noDirectInput) {
            WriteLog("DirectInput を使用しません。\n");
            InputSystem.noDirectInput = 1;
        }
        StartWithoutDirectInput();
        DecreaseLogIndent();
        return 0;
    }

    // The window is brought to the front and messages are pumped before enumeration, because pads
    // are acquired in exclusive foreground mode as they are added.
    plat::SetForegroundWindow(GetMainWindow());
    plat::BringWindowToTop(GetMainWindow());
    ProcessMessageImpl();

    WriteLog("ジョイパッドの初期化... \n");
    InputSystem.padCount = 0;
    // The results of EnumDevices are not checked; padCount alone tells how many pads were added.
    if (InputSystem.useDirectInput8)
        DirectInput8()->EnumDevices(plat::DI8DEVCLASS_GAMECTRL, EnumJoypadCallback, nullptr, plat::DIEDFL_ATTACHEDONLY);
    else
        DirectInput7()->EnumDevices(plat::DIDEVTYPE_JOYSTICK, EnumJoypadCallback, nullptr, plat::DIEDFL_ATTACHEDONLY);
    WriteLog("ジョイパッドの初期化は正常に終了しました\n");

    if (StartMouseAndKeyboard() != 0) {
        DecreaseLogIndent();
        return 1;
    }
    WriteLog("DirectInput 関連の初期化は正常に終了しました\n");
    DecreaseLogIndent();
    return 0;
}

// A null directInput means the system is not started. The sentinel has no object to release, so it
// is only cleared.
int EndInputSystem() {
    if (!InputSystem.directInput) return 0;
    if (InputSystem.directInput == NoDirectInputObject) {
        WriteLog("入力関連の終了処理... 完了\n");
        InputSystem.directInput = nullptr;
        return 0;
    }
    WriteLog("DirectInput 関連の終了処理... 完了\n");
    ReleaseDevices();
    InputSystem.directInput->Release();
    InputSystem.directInput = nullptr;
    return 0;
}

// Only applies when DirectInput is in use. Pads take exclusive foreground access while the window
// is active and non-exclusive background access otherwise. The keyboard keeps its level and is
// only acquired again. The mouse is left as it is.
int ReacquireInputDevices() {
    if (!InputSystem.directInput || InputSystem.directInput == NoDirectInputObject) return 0;
    const plat::DWORD level = IsWindowActive() ? plat::DISCL_EXCLUSIVE | plat::DISCL_FOREGROUND
                                               : plat::DISCL_NONEXCLUSIVE | plat::DISCL_BACKGROUND;
    for (int32_t i = 0; i < InputSystem.padCount; ++i) {
        plat::IDirectInputDevice7A* device = InputSystem.pads[i].device;
        if (!device) continue;
        device->Unacquire();
        device->SetCooperativeLevel(GetMainWindow(), level);
        device->Acquire();
    }
    if (InputSystem.keyboard) {
        InputSystem.keyboard->Unacquire();
        InputSystem.keyboard->Acquire();
    }
    return 0;
}

// These two flags are only set to 1 or cleared to 0 here; nothing in this file reads them.
int SetInputFlagA() {
    InputSystem.inputFlagA = 1;
    return 0;
}
int ClearInputFlagA() {
    InputSystem.inputFlagA = 0;
    return 0;
}
int SetInputFlagB() {
    InputSystem.inputFlagB = 1;
    return 0;
}
int ClearInputFlagB() {
    InputSystem.inputFlagB = 0;
    return 0;
}
