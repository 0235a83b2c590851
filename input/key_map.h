#pragma once
// Window-system virtual keys to DirectInput key codes, for a Japanese
// keyboard. The first section (letters, digits, arrows, punctuation, editing
// keys, numeric pad) is laid over the DirectInput state; without a DirectInput
// keyboard both sections give the whole state.
#include <cstdint>

struct KeyMapEntry {
    uint16_t virtualKey;
    uint16_t dikCode;
};
constexpr uint16_t KeyMapSeparator = 0xFFFE;
constexpr uint16_t KeyMapEnd = 0xFFFF;

// 72 entries, the separator, 27 entries, the end.
extern const KeyMapEntry KeyMap[101];

// Copies the window system's key bytes (by virtual key) into the key states
// (by DirectInput code): the first section, or both.
void ApplyKeyMap(const uint8_t* virtualKeys, uint8_t* keyStates, bool bothSections);
