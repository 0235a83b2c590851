/*
 * Keeps InputSystem.keyStates, a 256-byte table indexed by DirectInput key code in which bit 0x80
 * marks a key that is down, and answers the two key queries from it. UpdateKeyboardState refreshes
 * the table from the DirectInput keyboard when there is one, and on the main thread lays the
 * window system's states of the first key-map section over it. Without a DirectInput keyboard it
 * rebuilds the whole table from the window system's states through both sections. Both queries
 * first wait while the window is inactive, start the input system when it is not running, and
 * refresh the table before reading it.
 */
#include "input/keyboard_state.h"

#include "core/bytes.h"
#include "core/system/main_window.h"
#include "core/system/message_pump.h"
#include "core/system_state.h"
#include "input/input_system.h"
#include "input/key_map.h"
#include "platform/kernel/kernel.h"
#include "platform/user/user.h"

namespace {

// Started, or started now: a restart reports nothing for the call that made it.
bool InputStarted() {
    // A non-null DirectInput object is what counts as started.
    if (InputSystem.directInput) return true;
    // Once a close has been requested nothing is restarted; in either case this call reports
    // nothing.
    if (!IsCloseRequested()) InitInputSystem();
    return false;
}

bool OnStartThread() {
    // The main thread's id is the one recorded in SystemState.
    return plat::GetCurrentThreadId() == SystemState.MainThreadId;
}

}  // namespace

int UpdateKeyboardState() {
    // Ended (and a close asked for, so not restarted): the states stay.
    if (!InputSystem.directInput) return 0;
    const uint32_t now = plat::timeGetTime();
    if (!InputSystem.noDirectInput && InputSystem.keyboard) {
        const int signalled = IsEventSignalled(InputSystem.keyboardEvent);
        // A second poll within the same millisecond is skipped unless the keyboard's event has
        // signalled new input since the last one.
        if (now == InputSystem.lastKeyboardPoll && !signalled) return 0;
        // The message pump runs before the read, and a nonzero result from it leaves the states as
        // they are. The pump can end the input system, which is why the next line checks again.
        if (ProcessMessageImpl() != 0) return 0;
        if (!InputSystem.directInput || !InputSystem.keyboard) return 0;
        plat::IDirectInputDevice7A* keyboard = InputSystem.keyboard;
        // A failed read gets one Acquire and one retried read. If either of those fails, the old
        // states stay and lastKeyboardPoll is not updated, so the next call tries again.
        if (plat::FAILED(keyboard->GetDeviceState(sizeof InputSystem.keyStates, InputSystem.keyStates))) {
            if (plat::FAILED(keyboard->Acquire()) ||
                plat::FAILED(keyboard->GetDeviceState(sizeof InputSystem.keyStates, InputSystem.keyStates)))
                return 0;
        }
        InputSystem.lastKeyboardPoll = now;
        // Resetting the event means the next call's signalled test sees only input that arrives
        // after this read.
        if (IsEventSignalled(InputSystem.keyboardEvent)) plat::ResetEvent(InputSystem.keyboardEvent);
        // The window system's states of the keys of the first section win on
        // the thread that owns the window (elsewhere they are not kept up).
        if (OnStartThread()) {
            uint8_t virtualKeys[256];
            plat::GetKeyboardState(virtualKeys);
            ApplyKeyMap(virtualKeys, InputSystem.keyStates, false);
        }
        return 1;
    }
    // Here there is no event to test, so the table is refreshed at most once per millisecond.
    if (now == InputSystem.lastKeyboardPoll) return 0;
    InputSystem.lastKeyboardPoll = now;
    if (ProcessMessageImpl() != 0) return 0;
    uint8_t virtualKeys[256];
    plat::GetKeyboardState(virtualKeys);
    // The table is zeroed first so that codes no key-map entry writes read as up.
    FillBytes(InputSystem.keyStates, 0, sizeof InputSystem.keyStates);
    ApplyKeyMap(virtualKeys, InputSystem.keyStates, true);
    return 1;
}

int CheckKeyDownImpl(int32_t key) {
    WaitWhileInactive();
    if (!InputStarted()) return 0;
    UpdateKeyboardState();
    // The range is checked only after the refresh, so an out-of-range key still refreshes the
    // table and then reports 0.
    if (key < 0 || key > 255) return 0;
    return (InputSystem.keyStates[key] & 0x80) ? 1 : 0;
}

int GetAllKeyStatesImpl(char* buffer) {
    if (!buffer) return -1;
    WaitWhileInactive();
    // Uses the same start-up rule as InputStarted, but the caller's buffer is filled with zeros
    // instead of being left untouched.
    if (!InputSystem.directInput && !IsCloseRequested()) {
        InitInputSystem();
        FillBytes(buffer, 0, 256);
        return 0;
    }
    UpdateKeyboardState();
    // The high bit of each state becomes a plain 0 or 1.
    for (int i = 0; i < 256; ++i) buffer[i] = (InputSystem.keyStates[i] & 0x80) ? 1 : 0;
    return 0;
}
