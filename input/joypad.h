#pragma once
// Joypad vibration (timers, applying it to the effects, stopping it) and the
// reading of one joypad.
#include <cstdint>

// Adds the time passed to every vibrating pad and stops those whose time ran
// out, then applies the vibration. Every message-pump pass calls it.
int UpdateJoypadVibrationTimers();
// Starts or stops each pad's effects after its vibration state while the
// window is active; stops them all while it is inactive.
int ApplyJoypadVibration();
// Ends the vibration of pad (1-based; bit 0x1000 is ignored).
int StopJoypadVibration(int32_t pad);
// Reads pad (0-based) into its state: 0, or -1 for a pad that is not there.
int PollJoypad(int32_t pad);
// A multimedia joystick position (0..0xFFFF) on the -1000..1000 scale, with
// a dead band around the centre.
int32_t MapWinmmAxis(uint32_t position);
