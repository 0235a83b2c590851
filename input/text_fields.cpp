/*
 * Holds up to TextInputFieldCount text fields in CharCodeBuffer.fields, reached through
 * TextInputFieldTable. Each field owns a zero-terminated byte buffer of maxLength + 1 bytes.
 * ProcessTextInput pops characters from the input ring for the one active field and passes each to
 * Edit. Edit treats a two-byte character as text, and a one-byte code either as an editing key or
 * as text for Insert. The cursor and the length are byte offsets, and every edit keeps the cursor
 * on a character start by walking the character widths from the start of the text. Each new field
 * enables the input method, and deleting the last one disables it.
 */
#include "input/text_fields.h"

#include "core/bytes.h"
#include "core/log.h"
#include "core/system/subsystems.h"
#include "core/tracked_memory.h"
#include "input/char_ring.h"
#include "input/ime_input.h"

CharCodeBufferBlock CharCodeBuffer;

namespace {

HandleTableSlot FieldSlots[TextInputFieldCount];

}  // namespace

// Each record lives in CharCodeBuffer.fields at the slot that the table reserves for its handle.
HandleTable TextInputFieldTable{HandleTypeTextInput, TextInputFieldCount, FieldSlots, HandleTableFullFails, nullptr};

int InitCharCodeBuffer() {
    WriteLog("文字コードバッファの初期化を行います... ");
    // The whole block returns to its default, and then the table is emptied so that no earlier
    // handle is found any longer.
    CharCodeBuffer = CharCodeBufferBlock{};
    HandleTableClear(&TextInputFieldTable);
    static constexpr int32_t rgb[9][3] = {{255, 255, 255}, {255, 255, 255}, {255, 255, 0},
                                          {0, 255, 255},   {255, 255, 255}, {255, 0, 0},
                                          {255, 255, 20},  {0, 0, 0},       {0, 0, 0}};
    // The nine RGB triples are converted to screen colour values by the screen subsystem.
    for (int i = 0; i < 9; ++i)
        CharCodeBuffer.colours[i] = Subsystems.ScreenColorFromRGB(rgb[i][0], rgb[i][1], rgb[i][2]);
    // -1 means that no field is active.
    CharCodeBuffer.activeField = -1;
    CharCodeBuffer.blinkPeriod = CursorBlinkPeriod;
    CharCodeBuffer.cursorShown = 1;
    WriteLog("完了しました\n");
    return 0;
}

namespace {

TextInputField* FindField(HandleValue handle) {
    return static_cast<TextInputField*>(HandleTableFind(&TextInputFieldTable, handle));
}

// The width of the character at `at`: a lead byte with a byte after it
// inside the text starts a double-byte character.
int32_t CharWidthAt(const TextInputField& f, int32_t at) {
    // A lead byte that is the last byte of the text counts as one byte, so a cut double-byte
    // character is stepped over or removed on its own.
    return IsInputLeadByte(f.buffer + at) && at + 1 < f.length ? 2 : 1;
}

// Where the character that ends at or spans `offset` starts, found by walking
// from the text's start: a trail byte that looks like a lead byte cannot
// mislead it.
int32_t CharStartBefore(const TextInputField& f, int32_t offset) {
    int32_t at = 0, start = 0;
    // Example: "A", then a two-byte character, then "B" (length 4), with offset 3. at goes 0→1
    // with start 0, then 1→3 with start 1, so the result is 1. An offset of 0 gives 0.
    while (at < offset) {
        start = at;
        at += CharWidthAt(f, at);
    }
    return start;
}

void RemoveBytes(TextInputField& f, int32_t at, int32_t width) {
    // The tail is moved left over the removed bytes, including the terminator (hence the +1).
    MoveBytes(f.buffer + at, f.buffer + at + width, static_cast<size_t>(f.length - at - width + 1));
    f.length -= width;
}

void RemoveLastChar(TextInputField& f) {
    // The cursor is pulled back whenever it pointed past the new end.
    const int32_t last = CharStartBefore(f, f.length);
    f.buffer[last] = '\0';
    f.length = last;
    if (f.cursor > last) f.cursor = last;
}

void Insert(TextInputField& f, const uint8_t* ch, int32_t width) {
    if (f.digitsOnly) {
        // A minus sign is accepted only as the first character.
        const bool digit = width == 1 && ch[0] >= '0' && ch[0] <= '9';
        const bool minus = width == 1 && ch[0] == '-' && f.cursor == 0;
        if (!digit && !minus) return;
    }
    if (f.singleByteOnly && width != 1) return;
    // A character wider than the whole field can never fit: it is dropped.
    if (width > f.maxLength) return;
    // A full field makes room by losing characters at its end.
    while (f.length + width > f.maxLength) RemoveLastChar(f);
    // The tail from the cursor, including its terminator, shifts right by width. Since length +
    // width ≤ maxLength, the terminator stays inside the buffer of maxLength + 1 bytes.
    MoveBytes(f.buffer + f.cursor + width, f.buffer + f.cursor, static_cast<size_t>(f.length - f.cursor + 1));
    CopyBytes(f.buffer + f.cursor, ch, static_cast<size_t>(width));
    f.cursor += width;
    f.length += width;
}

void Edit(TextInputField& f, const uint8_t* ch, int32_t width) {
    // A two-byte character is always text and is never an editing key.
    if (width == 2) {
        Insert(f, ch, 2);
        return;
    }
    switch (ch[0]) {
    // Removes the whole character before the cursor, which may be two bytes.
    case 8:  // Backspace
        if (f.cursor > 0) {
            const int32_t start = CharStartBefore(f, f.cursor);
            RemoveBytes(f, start, f.cursor - start);
            f.cursor = start;
        }
        break;
    case InputCodeDelete:
        if (f.cursor < f.length) RemoveBytes(f, f.cursor, CharWidthAt(f, f.cursor));
        break;
    case InputCodeRight:
        if (f.cursor < f.length) f.cursor += CharWidthAt(f, f.cursor);
        break;
    case InputCodeLeft:
        if (f.cursor > 0) f.cursor = CharStartBefore(f, f.cursor);
        break;
    case 13:  // Enter
        f.done = 1;
        break;
    case 27:  // Escape
        if (f.escapeAllowed) {
            f.cancelled = 1;
            f.done = 1;
        }
        break;
    // Tab, up and down are taken from the ring but do nothing, so they never become text.
    case 9:
    case InputCodeUp:
    case InputCodeDown:
        break;
    // Any other one-byte code is text, subject to the field's filters.
    default:
        Insert(f, ch, 1);
        break;
    }
}

}  // namespace

HandleValue MakeTextInputField(int32_t maxLength, int32_t escapeAllowed, int32_t singleByteOnly, int32_t digitsOnly) {
    // A maxLength of 0 is accepted, but such a field takes no character, because every width is
    // greater than 0.
    if (maxLength < 0 || maxLength > MaxTextInputLength) return -1;
    const int32_t slot = HandleTableReserve(&TextInputFieldTable);
    if (slot < 0) return -1;
    // The buffer is zeroed, so the field starts with an empty string.
    char* buffer = static_cast<char*>(TrackedAllocZeroed(maxLength + 1, nullptr, 0));
    if (!buffer) return -1;
    TextInputField& f = CharCodeBuffer.fields[slot];
    f = TextInputField{};
    f.maxLength = maxLength;
    f.buffer = buffer;
    f.escapeAllowed = escapeAllowed ? 1 : 0;
    f.singleByteOnly = singleByteOnly ? 1 : 0;
    f.digitsOnly = digitsOnly ? 1 : 0;
    const HandleValue handle = HandleTableInsert(&TextInputFieldTable, slot, &f);
    EnableImeInput(1);
    return handle;
}

int SetActiveTextInputField(HandleValue field) {
    // -1 is always accepted, and it clears the active field.
    if (field != -1 && !FindField(field)) return -1;
    CharCodeBuffer.activeField = field;
    return 0;
}

const TextInputField* FindTextInputField(HandleValue field) {
    return FindField(field);
}

int DeleteTextInputField(HandleValue field) {
    TextInputField* f = FindField(field);
    if (!f) return -1;
    TrackedFree(f->buffer);
    *f = TextInputField{};
    HandleTableRemove(&TextInputFieldTable, field);
    // Clearing the active field here keeps ProcessTextInput from reporting -1 for a handle that
    // was deleted.
    if (CharCodeBuffer.activeField == field) CharCodeBuffer.activeField = -1;
    if (TextInputFieldTable.Count == 0) EnableImeInput(0);
    return 0;
}

int DeleteAllTextInputFields() {
    // Every slot up to End is visited. Free slots give -1 and are skipped.
    for (int32_t slot = 0; slot < TextInputFieldTable.End; ++slot) {
        const HandleValue h = HandleTableHandleAt(&TextInputFieldTable, slot);
        if (h != -1) DeleteTextInputField(h);
    }
    CharCodeBuffer.activeField = -1;
    return 0;
}

int ProcessTextInput() {
    // The resync runs on every pass, even when no field is active.
    ResyncImeState();
    const HandleValue active = CharCodeBuffer.activeField;
    if (active == -1) return 0;
    TextInputField* f = FindField(active);
    if (!f) return -1;
    // A finished field leaves the characters in the ring for the next one.
    while (!f->done) {
        uint8_t ch[2];
        // The width is 0 when the ring is empty; otherwise it is the number of bytes placed in ch.
        const int width = PopInputChar(ch, 1);
        if (width == 0) break;
        ResetInputCursorBlink();
        Edit(*f, ch, width);
    }
    return 0;
}
