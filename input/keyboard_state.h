#pragma once
// Reading the keyboard: the key states by DirectInput key code, refreshed at
// most once per millisecond unless new input arrived, and the two key queries.
#include <cstdint>

// 1 when the key states were refreshed, 0 when not.
int UpdateKeyboardState();
// 1 while the key (a DirectInput key code, 0..255) is down, else 0. A call
// that finds the input system not started starts it and reports 0.
int CheckKeyDownImpl(int32_t key);
// buffer[code] = 1 for every key down, else 0 (256 bytes). 0, or -1 without a
// buffer. A call that finds the input system not started starts it and
// reports every key up.
int GetAllKeyStatesImpl(char* buffer);
