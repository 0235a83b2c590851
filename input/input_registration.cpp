/*
 * Fills the core's subsystem table with the input entry points: device start and end, the
 * character ring, IME message handling, text fields, joypad vibration, re-acquisition and the
 * input flags. The core then reaches them only through these slots. The function must run before
 * the core calls any of these slots. Each slot is overwritten, and the function always returns 0.
 */
#include "input/input_registration.h"

#include "core/system/subsystems.h"
#include "input/char_code_buffer.h"
#include "input/char_ring.h"
#include "input/ime_input.h"
#include "input/input_system.h"
#include "input/joypad.h"
#include "input/text_fields.h"

int RegisterInputSubsystem() {
    Subsystems.InitInputSystem = InitInputSystem;
    Subsystems.EndInputSystem = EndInputSystem;
    Subsystems.InitCharCodeBuffer = InitCharCodeBuffer;
    Subsystems.DeleteAllTextInputFields = DeleteAllTextInputFields;
    Subsystems.UpdateJoypadVibrationTimers = UpdateJoypadVibrationTimers;
    Subsystems.ApplyJoypadVibration = ApplyJoypadVibration;
    Subsystems.ReacquireInputDevices = ReacquireInputDevices;
    Subsystems.ProcessTextInput = ProcessTextInput;
    Subsystems.HandleImeMessage = HandleImeMessage;
    Subsystems.PushInputChar = PushInputChar;
    Subsystems.IsInputRingFull = IsInputRingFull;
    Subsystems.RequestImeResyncIfOpen = RequestImeResyncIfOpen;
    Subsystems.SetInputFlagA = SetInputFlagA;
    Subsystems.ClearInputFlagA = ClearInputFlagA;
    Subsystems.SetInputFlagB = SetInputFlagB;
    Subsystems.ClearInputFlagB = ClearInputFlagB;
    return 0;
}
