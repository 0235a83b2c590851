#pragma once
// The character ring: bytes of typed characters and the control codes of the
// editing keys, taken out a whole character at a time.
#include <cstdint>

// The codes of Delete, Left, Right, Up and Down in the ring (Backspace, Tab,
// Enter and Escape come as their own character codes).
constexpr uint8_t InputCodeDelete = 0x10;
constexpr uint8_t InputCodeRight = 0x1C;
constexpr uint8_t InputCodeLeft = 0x1D;
constexpr uint8_t InputCodeUp = 0x1E;
constexpr uint8_t InputCodeDown = 0x1F;

struct InputControlCodePair {
    uint8_t virtualKey;
    uint8_t code;
};
// Virtual key -> ring code, ending with a zero pair.
extern const InputControlCodePair InputControlCodeMap[6];

// 0, or -1 when the ring is full (the byte is lost).
int PushInputChar(int32_t code);
int IsInputRingFull();
// The next character into out (2 bytes, zeroed first): its byte count 1 or 2,
// or 0 when the ring is empty or holds only a lead byte so far. advance 0
// leaves the ring as it was.
int PopInputChar(uint8_t* out, int32_t advance);
int IsInputControlCode(uint8_t code);
// Characters that begin within the first `bytes` bytes (stops at the terminator).
int32_t CountCharsInBytes(const char* text, int32_t bytes);
// Equal leading characters of two strings.
int32_t CountCommonPrefixChars(const char* a, const char* b);
// 1 when the byte at p starts a double-byte character.
int IsInputLeadByte(const char* p);
