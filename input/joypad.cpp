/*
 * Keeps joypad vibration in step with each pad's requested state and reads pad positions into
 * JoypadState. vibrationOn, vibrationPower and vibrationTime hold the request.
 * UpdateJoypadVibrationTimers adds up elapsed milliseconds and stops timed vibration.
 * ApplyJoypadVibration starts or stops the two DirectInput effects to match the request, and stops
 * them all while the window is inactive. PollJoypad reads through DirectInput when it is in use,
 * and otherwise through the multimedia joystick API, whose axes MapWinmmAxis maps onto the same
 * ±1000 scale.
 */
#include "input/joypad.h"

#include <cstdint>

#include "core/bytes.h"
#include "core/clocks.h"
#include "core/system/main_window.h"
#include "core/system/message_pump.h"
#include "input/input_system.h"
#include "platform/kernel/kernel.h"
#include "platform/winmm/joystick.h"

namespace {

// True only for a start with DirectInput: neither null nor the sentinel.
bool DevicesStarted() {
    return InputSystem.directInput && InputSystem.directInput != NoDirectInputObject;
}

// The stop itself, for a pad index known to be in range.
void StopPadVibration(int32_t index) {
    if (index < 0 || index >= InputSystem.padCount) return;
    JoypadState& pad = InputSystem.pads[index];
    if (!pad.device || !pad.constantForceEffect || pad.vibrationOn == 0) return;
    // Power goes back to the 10000 default, and the Apply call then stops both effects.
    pad.vibrationOn = 0;
    pad.vibrationPower = 10000;
    ApplyJoypadVibration();
}

void StartOrStop(plat::IDirectInputEffect* effect, int32_t run) {
    if (run)
        effect->Start(1, 0);
    else
        effect->Stop();
}

}  // namespace

int UpdateJoypadVibrationTimers() {
    if (!DevicesStarted()) return 0;
    const uint32_t now = static_cast<uint32_t>(GetMilliCountImpl(0));
    for (int32_t i = 0; i < InputSystem.padCount; ++i) {
        JoypadState& pad = InputSystem.pads[i];
        // Skips pads that are not vibrating, that run without end (negative time), or that were
        // already counted this millisecond.
        if (!pad.vibrationOn || !pad.device || pad.vibrationTime < 0 || now == pad.lastTick) continue;
        // A clock that went back counts from where it is now.
        if (static_cast<int32_t>(now - pad.lastTick) < 0) pad.lastTick = now;
        // For example, with elapsed 900, lastTick 1000, now 1150 and vibrationTime 1000, elapsed
        // becomes 1050 and the pad is stopped. The sum saturates at INT32_MAX instead of wrapping.
        const int64_t elapsed = static_cast<int64_t>(pad.elapsed) + (now - pad.lastTick);
        pad.elapsed = elapsed > INT32_MAX ? INT32_MAX : static_cast<int32_t>(elapsed);
        pad.lastTick = now;
        if (pad.elapsed >= pad.vibrationTime) StopPadVibration(i);
    }
    ApplyJoypadVibration();
    return 0;
}

int ApplyJoypadVibration() {
    if (!DevicesStarted()) return 0;
    // While inactive, every running effect is stopped and marked not running. On the next active
    // call the effects are started again from vibrationOn.
    const bool active = IsWindowActive() != 0;
    for (int32_t i = 0; i < InputSystem.padCount; ++i) {
        JoypadState& pad = InputSystem.pads[i];
        if (!pad.device) continue;
        if (!active) {
            if (pad.constantRunning && pad.constantForceEffect) pad.constantForceEffect->Stop();
            if (pad.sineRunning && pad.sineEffect) pad.sineEffect->Stop();
            pad.constantRunning = 0;
            pad.sineRunning = 0;
            continue;
        }
        // Effects are started or stopped only on a change, so repeated calls do not restart them.
        // The constant force follows vibrationOn.
        if (pad.constantForceEffect && pad.constantRunning != pad.vibrationOn) {
            StartOrStop(pad.constantForceEffect, pad.vibrationOn == 1);
            pad.constantRunning = pad.vibrationOn;
        }
        // The sine effect is added only above half power: power 10000 runs both effects, and power
        // 5000 runs only the constant force.
        const int32_t sine = pad.vibrationOn == 1 && pad.vibrationPower > 5000 ? 1 : 0;
        if (pad.sineEffect && sine != pad.sineRunning) {
            StartOrStop(pad.sineEffect, sine);
            pad.sineRunning = sine;
        }
    }
    return 0;
}

int StopJoypadVibration(int32_t pad) {
    WaitWhileInactive();
    // If input is not started yet, it is started unless a close was requested, and nothing is
    // stopped.
    if (!InputSystem.directInput) {
        if (!IsCloseRequested()) InitInputSystem();
        return 0;
    }
    // The pad number is one-based with bit 0x1000 masked off: 0x1001 and 1 both mean index 0.
    StopPadVibration((pad & ~0x1000) - 1);
    return 0;
}

// Maps 0..0xFFFF onto -1000..1000 with a dead band from 0x6000 to 0xA000 that gives 0. Above the
// band, 0xC000 gives (49152000-40960000)/24576 = 333. Below it, 0x3000 gives
// -(24576000-12288000)/24576 = -500. Values of 0xFFFF and more give 1000.
int32_t MapWinmmAxis(uint32_t v) {
    if (v == 0) return -1000;
    if (v == 0x7FFF) return 0;
    if (v >= 0xFFFF) return 1000;
    const int32_t p = static_cast<int32_t>(v);
    if (p >= 0x6000 && p <= 0xA000) return 0;
    if (p > 0xA000) return (1000 * p - 40960000) / 0x6000;
    return -(24576000 - 1000 * p) / 0x6000;
}

int PollJoypad(int32_t index) {
    // Only the eight pads' slots exist.
    if (index < 0 || index >= MaxJoypads) return -1;
    JoypadState& pad = InputSystem.pads[index];
    const uint32_t now = plat::timeGetTime();
    if (!InputSystem.noDirectInput) {
        if (!pad.device) return -1;
        // A second read in the same millisecond is skipped unless the device's event reports new
        // data.
        if (now == pad.lastPoll && !IsEventSignalled(pad.event)) return 0;
        pad.lastPoll = now;
        pad.device->Poll();
        plat::DIJOYSTATE state;
        if (plat::FAILED(pad.device->GetDeviceState(sizeof state, &state))) {
            // Pumping messages can end the input system or release the pad, so both are checked
            // again before the device is used. If the retried read also fails, the last state is
            // kept.
            if (ProcessMessageImpl() != 0 || !InputSystem.directInput || !pad.device) return -1;
            pad.device->Acquire();
            if (ProcessMessageImpl() != 0 || !InputSystem.directInput || !pad.device) return -1;
            if (plat::SUCCEEDED(pad.device->GetDeviceState(sizeof state, &state))) pad.state = state;
        } else {
            pad.state = state;
        }
        // The event is manual-reset, so it is cleared here after the read.
        if (IsEventSignalled(pad.event)) plat::ResetEvent(pad.event);
        return 0;
    }
    if (now == pad.lastPoll) return 0;
    pad.lastPoll = now;
    plat::JOYINFOEX info = {};
    info.dwSize = sizeof info;
    info.dwFlags = plat::JOY_RETURNALL;
    // A failed multimedia read leaves the pad zeroed: centred axes and no buttons.
    if (plat::joyGetPosEx(static_cast<plat::UINT>(index), &info) != plat::JOYERR_NOERROR) {
        FillBytes(&pad.state, 0, sizeof pad.state);
        return 0;
    }
    pad.state.lX = MapWinmmAxis(info.dwXpos);
    pad.state.lY = MapWinmmAxis(info.dwYpos);
    pad.state.lZ = pad.winmmHasZR ? MapWinmmAxis(info.dwZpos) : 0;
    pad.state.lRz = pad.winmmHasZR ? MapWinmmAxis(info.dwRpos) : 0;
    // Button bits 0 to 23 become 128 or 0, the same bit-7 pressed value that DirectInput uses.
    for (int b = 0; b < 24; ++b) pad.state.rgbButtons[b] = (info.dwButtons >> b) & 1 ? 128 : 0;
    return 0;
}
