// Text-input fields as pure logic: editing keys over single- and double-byte
// characters, the filters, full fields and the field table.
#include <gtest/gtest.h>

#include <string>

#include "core/bytes.h"
#include "core/strings.h"
#include "core/system/subsystems.h"
#include "input/char_code_buffer.h"
#include "input/char_ring.h"
#include "input/text_fields.h"

namespace {

// Each test starts with no subsystems, an empty field table, a cleared character ring and no
// active field, so the field functions run alone; tear-down deletes whatever fields a test left
// behind.
class TextFieldTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Subsystems = AbsentSubsystems;
        CharCodeBuffer = CharCodeBufferBlock{};
        HandleTableClear(&TextInputFieldTable);
        // -1 marks "no active field"; the zeroed block alone would not say so, so this line must
        // follow the reset.
        CharCodeBuffer.activeField = -1;
    }
    void TearDown() override { DeleteAllTextInputFields(); }

    // A field holding `text` with the cursor at `cursor`, made the active one.
    HandleValue Field(const std::string& text, int32_t cursor, int32_t maxLength, int escape = 0, int single = 0,
                      int digits = 0) {
        // The field is made empty and then filled by writing its buffer, length and cursor
        // directly, so a case can start from any text and cursor; the copy includes the
        // terminating NUL.
        const HandleValue h = MakeTextInputField(maxLength, escape, single, digits);
        EXPECT_NE(h, -1);
        // The lookup hands back a read-only pointer, and only the test writes through it.
        TextInputField* f = const_cast<TextInputField*>(FindTextInputField(h));
        CopyBytes(f->buffer, text.c_str(), text.size() + 1);
        f->length = static_cast<int32_t>(text.size());
        f->cursor = cursor;
        EXPECT_EQ(SetActiveTextInputField(h), 0);
        return h;
    }
    void Type(const std::string& bytes) {
        // Every byte is queued before any is processed, so one ProcessTextInput call sees the
        // whole key sequence, lead and trail bytes together.
        for (char c : bytes) ASSERT_EQ(PushInputChar(static_cast<unsigned char>(c)), 0);
        ASSERT_EQ(ProcessTextInput(), 0);
    }
    static std::string Text(HandleValue h) {
        const TextInputField* f = FindTextInputField(h);
        // The field's length bounds the text; the NUL at that length is checked separately in the
        // table test.
        return std::string(f->buffer, static_cast<size_t>(f->length));
    }
};

// The control codes the fields treat as editing keys.
constexpr const char* BS = "\x08";
constexpr const char* DEL = "\x10";
constexpr const char* LEFT = "\x1D";
constexpr const char* RIGHT = "\x1C";

// (text, cursor, size, flags) + keys -> (text, cursor). Shift-JIS: "ぁ" is
// 82 9F, whose trail byte has a lead byte's value.
TEST_F(TextFieldTest, EditingKeysKeepCharactersWhole) {
    struct Case {
        const char* name;
        const char* text;
        int32_t cursor;
        int32_t maxLength;
        int single, digits;
        std::string keys;
        const char* result;
        int32_t resultCursor;
    };
    // Example: "ぁa" is the bytes 82 9F 61; with the cursor at 3, one backspace removes only the
    // 'a' and leaves the cursor at 2, so a backward scan must not pair 9F with 61. In a full field
    // "abc" of size 3 with the cursor at 1, 'x' drops the last char and gives "axb" with the
    // cursor at 2. For "あい" in size 4, 'u' drops all of い and not half of it.
    const Case cases[] = {
        {"backspace over a double-byte char", "aあ", 3, 16, 0, 0, BS, "a", 1},
        {"backspace after a lead-valued trail", "ぁa", 3, 16, 0, 0, BS, "ぁ", 2},
        {"backspace twice after it", "ぁa", 3, 16, 0, 0, std::string(BS) + BS, "", 0},
        {"backspace in the middle", "aあb", 3, 16, 0, 0, BS, "ab", 1},
        {"backspace at the start", "ab", 0, 16, 0, 0, BS, "ab", 0},
        {"left after a lead-valued trail", "ぁa", 3, 16, 0, 0, LEFT, "ぁa", 2},
        {"left over a double-byte char", "ぁa", 2, 16, 0, 0, LEFT, "ぁa", 0},
        {"right over a double-byte char", "あa", 0, 16, 0, 0, RIGHT, "あa", 2},
        {"right at the end", "あa", 3, 16, 0, 0, RIGHT, "あa", 3},
        {"delete a double-byte char", "あa", 0, 16, 0, 0, DEL, "a", 0},
        {"delete at the end", "aあ", 3, 16, 0, 0, DEL, "aあ", 3},
        {"insert in the middle", "ab", 1, 16, 0, 0, "あ", "aあb", 3},
        {"tab and up and down do nothing", "ab", 1, 16, 0, 0, "\t\x1E\x1F", "ab", 1},
        {"digits only", "", 0, 16, 0, 1, "-12-a3", "-123", 4},
        {"digits only refuses double-byte", "1", 1, 16, 0, 1, "２3", "13", 2},
        {"minus only at the start", "5", 0, 16, 0, 1, std::string(RIGHT) + "-", "5", 1},
        {"single-byte only", "", 0, 16, 1, 0, "aあb", "ab", 2},
        {"full field replaces the last char", "abc", 3, 3, 0, 0, "d", "abd", 3},
        {"full field makes room for a double-byte char", "abc", 3, 3, 0, 0, "あ", "aあ", 3},
        {"full field, cursor inside", "abc", 1, 3, 0, 0, "x", "axb", 2},
        {"full of double-byte chars", "あい", 4, 4, 0, 0, "u", "あu", 3},
        {"a double-byte char wider than the field", "a", 1, 1, 0, 0, "あ", "a", 1},
        {"any char into a field of size 0", "", 0, 0, 0, 0, "ab", "", 0},
    };
    for (const Case& c : cases) {
        const HandleValue h = Field(c.text, c.cursor, c.maxLength, 0, c.single, c.digits);
        Type(c.keys);
        EXPECT_EQ(Text(h), c.result) << c.name;
        EXPECT_EQ(FindTextInputField(h)->cursor, c.resultCursor) << c.name;
        // After every edit the text must still end in a NUL at its length.
        EXPECT_EQ(FindTextInputField(h)->buffer[FindTextInputField(h)->length], '\0') << c.name;
        // Refused keys are still consumed, so the ring must be empty after each case.
        EXPECT_EQ(CharCodeBuffer.readIndex, CharCodeBuffer.writeIndex) << c.name << ": ring not drained";
        // Deleting each case's field keeps the 23 cases within the field table's capacity.
        DeleteTextInputField(h);
    }
}

// Enter ends the editing and leaves what follows in the ring for the next field.
TEST_F(TextFieldTest, EnterLeavesLaterCharactersInTheRing) {
    const HandleValue first = Field("", 0, 8);
    // The carriage return finishes the field after "ab"; "cd" stays queued.
    Type("ab\rcd");
    EXPECT_EQ(Text(first), "ab");
    EXPECT_EQ(FindTextInputField(first)->done, 1);
    EXPECT_EQ(FindTextInputField(first)->cancelled, 0);
    // The finished field takes nothing, so 'e' joins "cd" in the ring.
    Type("e");
    EXPECT_EQ(Text(first), "ab") << "a finished field takes nothing";
    const HandleValue second = Field("", 0, 8);
    // The new active field drains the leftovers in their order.
    ASSERT_EQ(ProcessTextInput(), 0);
    EXPECT_EQ(Text(second), "cde");
}

TEST_F(TextFieldTest, EscapeEndsTheEditingOnlyWhenAllowed) {
    // With escape 0, the Escape byte is dropped like any refused key and typing goes on.
    const HandleValue plain = Field("", 0, 8, 0);
    Type(
        "a\x1B"
        "b");
    EXPECT_EQ(Text(plain), "ab");
    EXPECT_EQ(FindTextInputField(plain)->done, 0);
    // With escape allowed, Escape ends the editing as cancelled and the 'b' after it is not added.
    const HandleValue escapable = Field("", 0, 8, 1);
    Type(
        "a\x1B"
        "b");
    EXPECT_EQ(Text(escapable), "a");
    EXPECT_EQ(FindTextInputField(escapable)->done, 1);
    EXPECT_EQ(FindTextInputField(escapable)->cancelled, 1);
}

// Twenty fields at most; handles of deleted fields are refused, also as the
// active field; the sizes a field may have.
TEST_F(TextFieldTest, FieldTableRefusesStaleAndExtraHandles) {
    // Negative sizes and sizes above MaxTextInputLength are refused; 0 is allowed, as the size-0
    // case above shows.
    EXPECT_EQ(MakeTextInputField(-1, 0, 0, 0), -1);
    EXPECT_EQ(MakeTextInputField(MaxTextInputLength + 1, 0, 0, 0), -1);
    HandleValue handles[TextInputFieldCount];
    for (HandleValue& h : handles) {
        h = MakeTextInputField(4, 0, 0, 0);
        ASSERT_NE(h, -1);
        // Bits 27 to 30 of a handle carry its type.
        EXPECT_EQ((static_cast<uint32_t>(h) >> 27) & 0xF, static_cast<uint32_t>(HandleTypeTextInput));
    }
    // The table is full, so one more field is refused.
    EXPECT_EQ(MakeTextInputField(4, 0, 0, 0), -1);
    ASSERT_EQ(SetActiveTextInputField(handles[3]), 0);
    ASSERT_EQ(DeleteTextInputField(handles[3]), 0);
    // Deleting the active field also clears the active slot.
    EXPECT_EQ(CharCodeBuffer.activeField, -1);
    EXPECT_EQ(DeleteTextInputField(handles[3]), -1);
    EXPECT_EQ(SetActiveTextInputField(handles[3]), -1);
    const HandleValue again = MakeTextInputField(4, 0, 0, 0);
    ASSERT_NE(again, -1);
    EXPECT_NE(again, handles[3]) << "a new field gets a new check number";
    // An active handle that went stale is reported.
    CharCodeBuffer.activeField = handles[3];
    // A stale active handle makes processing fail with -1.
    EXPECT_EQ(ProcessTextInput(), -1);
    // Clears every remaining field, leaving the count at 0 and the old handles unfound.
    EXPECT_EQ(DeleteAllTextInputFields(), 0);
    EXPECT_EQ(TextInputFieldTable.Count, 0);
    EXPECT_EQ(FindTextInputField(handles[0]), nullptr);
}

}  // namespace
