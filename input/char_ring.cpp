/*
 * Stores typed bytes in CharCodeBuffer's ring, one byte per push, and pops them as whole
 * characters of one or two bytes under the system code page, with a peek mode that leaves the ring
 * as it was. The two counting helpers walk text by the same lead-byte rule. readIndex equal to
 * writeIndex means empty, and one slot always stays unused so that full differs from empty.
 */
#include "input/char_ring.h"

#include "core/system/subsystems.h"
#include "core/system_state.h"
#include "input/char_code_buffer.h"

// The scan in IsInputControlCode stops at the all-zero entry.
const InputControlCodePair InputControlCodeMap[6] = {
    {0x2E, InputCodeDelete}, {0x25, InputCodeLeft}, {0x27, InputCodeRight},
    {0x26, InputCodeUp},     {0x28, InputCodeDown}, {0, 0},
};

namespace {

int32_t Next(int32_t index) {
    return index >= CharRingSlots - 1 ? 0 : index + 1;
}
int32_t Previous(int32_t index) {
    return index == 0 ? CharRingSlots - 1 : index - 1;
}

}  // namespace

int IsInputLeadByte(const char* p) {
    return Subsystems.IsLeadByte(p, SystemState.CharSetIndex);
}

// One slot is kept free, so the ring holds at most 1024 bytes.
int IsInputRingFull() {
    const CharCodeBufferBlock& b = CharCodeBuffer;
    return Next(b.writeIndex) == b.readIndex ? 1 : 0;
}

// Only the low byte of code is stored; a full ring refuses it with -1.
int PushInputChar(int32_t code) {
    if (IsInputRingFull()) return -1;
    CharCodeBuffer.ring[CharCodeBuffer.writeIndex] = static_cast<uint8_t>(code);
    CharCodeBuffer.writeIndex = Next(CharCodeBuffer.writeIndex);
    return 0;
}

int IsInputControlCode(uint8_t code) {
    for (const InputControlCodePair* p = InputControlCodeMap; p->virtualKey; ++p)
        if (p->code == code) return 1;
    return 0;
}

// With advance 0 the character is only peeked at: a single byte steps back once, and a pair never
// moves past its trail byte, so readIndex ends at start. Returns the bytes read, 0 when the ring
// is empty or the trail byte has not come.
int PopInputChar(uint8_t* out, int32_t advance) {
    CharCodeBufferBlock& b = CharCodeBuffer;
    out[0] = out[1] = 0;
    if (b.readIndex == b.writeIndex) return 0;
    const int32_t start = b.readIndex;
    out[0] = b.ring[b.readIndex];
    b.readIndex = Next(b.readIndex);
    int n = 1;
    if (!IsInputControlCode(out[0]) && IsInputLeadByte(reinterpret_cast<const char*>(out))) {
        if (b.readIndex == b.writeIndex) {
            // Only the lead byte has come: it waits for its trail byte.
            b.readIndex = start;
            out[0] = 0;
            return 0;
        }
        out[1] = b.ring[b.readIndex];
        if (advance) b.readIndex = Next(b.readIndex);
        n = 2;
    }
    if (!advance) b.readIndex = Previous(b.readIndex);
    return n;
}

int32_t CountCharsInBytes(const char* text, int32_t bytes) {
    int32_t count = 0;
    // A pair that straddles the byte limit still counts once: "a" followed by a two-byte
    // character, with bytes = 2, gives 2.
    for (int32_t at = 0; at < bytes && text[at] != '\0'; ++count) {
        // A lead byte right before the terminator is counted alone.
        at += IsInputLeadByte(text + at) && text[at + 1] != '\0' ? 2 : 1;
    }
    return count;
}

int32_t CountCommonPrefixChars(const char* a, const char* b) {
    int32_t count = 0;
    int32_t at = 0;
    while (a[at] != '\0' && b[at] != '\0') {
        const int32_t width = IsInputLeadByte(a + at) && a[at + 1] != '\0' ? 2 : 1;
        if (a[at] != b[at] || (width == 2 && a[at + 1] != b[at + 1])) break;
        ++count;
        at += width;
    }
    return count;
}
