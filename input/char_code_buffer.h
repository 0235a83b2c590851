#pragma once
// Character input: the ring of typed bytes (system code page), the input
// method's composition state beside it, and the text-input fields that take
// characters from the ring.
#include <cstdint>

#include "core/handle_table.h"

constexpr int32_t CharRingSlots = 1025;  // holds at most 1024 bytes
constexpr int32_t CompositionBytes = 1024;
constexpr int32_t TextInputFieldCount = 20;
constexpr int32_t CursorBlinkPeriod = 500;

// A text-input field (its slot's use and check number are kept by the table).
struct TextInputField {
    int32_t done;       // Enter, or an allowed Escape, ended the editing
    int32_t cancelled;  // Escape ended it
    int32_t length;     // bytes of text
    int32_t maxLength;  // the most bytes the text may hold
    int32_t cursor;     // byte offset 0..length
    char* buffer;       // maxLength + 1 bytes, terminated (tracked allocation)
    int32_t escapeAllowed;
    int32_t singleByteOnly;
    int32_t digitsOnly;  // '0'..'9', and '-' at the start
};

struct CharCodeBufferBlock {
    uint8_t ring[CharRingSlots];
    int32_t readIndex;
    int32_t writeIndex;  // equal indices: empty
    int32_t composing;
    int32_t compCursor;  // in characters
    char compositionString[CompositionBytes + 1];
    char savedComposition[CompositionBytes + 1];
    void* candidateList;  // copy of the first candidate list (tracked allocation), or null
    int32_t imeEnabled;
    int32_t imeOpen;
    int32_t imeResyncState;  // 0 idle, 1..4 the steps after re-activation
    uint8_t clauses[CompositionBytes];
    int32_t clauseCount;
    int32_t imeMessageSeen;
    int32_t openNoticeGuard;  // an open-status notice is being handled
    uint32_t colours[9];      // for drawing the composition
    uint32_t blinkStart;
    int32_t blinkPeriod;
    int32_t cursorShown;
    HandleValue activeField;  // -1: none
    TextInputField fields[TextInputFieldCount];
};

extern CharCodeBufferBlock CharCodeBuffer;
// The fields' slots and check numbers.
extern HandleTable TextInputFieldTable;

int InitCharCodeBuffer();
