#pragma once
// Text-input fields: the active field takes characters from the ring on
// every message-pump pass and edits its text.
#include <cstdint>

#include "core/handle_table.h"
#include "input/char_code_buffer.h"

constexpr int32_t MaxTextInputLength = 65535;

// An empty field for at most maxLength bytes (0..MaxTextInputLength); the
// input method is enabled while a field exists. -1 when the size is refused
// or all 20 fields are in use.
HandleValue MakeTextInputField(int32_t maxLength, int32_t escapeAllowed, int32_t singleByteOnly, int32_t digitsOnly);
// Makes the field the one being edited (-1: none). 0, or -1 for an invalid handle.
int SetActiveTextInputField(HandleValue field);
// The field of a live handle, for reading its text and state; null otherwise.
const TextInputField* FindTextInputField(HandleValue field);
// 0, or -1 for an invalid handle.
int DeleteTextInputField(HandleValue field);
int DeleteAllTextInputFields();
// The per-pass work: the input method's re-synchronisation, then editing of
// the active field. 0, or -1 when the active field's handle is not valid.
int ProcessTextInput();
