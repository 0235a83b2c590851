// Character input with the library started: typed text, the input method's
// compositions and results, editing keys through the window procedure into
// the active field; candidate lists, the open status and the
// re-synchronisation after re-activation.
#include <gtest/gtest.h>

#include <string>

#include "core/system/message_pump.h"
#include "input/char_code_buffer.h"
#include "input/char_ring.h"
#include "input/ime_input.h"
#include "input/text_fields.h"
#include "input_fixture.h"
#include "platform/imm/imm.h"
#include "platform/user/user.h"
#include "platform/user/user_controls.h"

using kztest::InputTest;

namespace {

const char* U8(const char8_t* text) {
    return reinterpret_cast<const char*>(text);
}

class ImeInputTest : public InputTest {
  protected:
    void SetUp() override {
        InputTest::SetUp();
        ASSERT_EQ(Start(), 0);
    }
    static std::string Text(HandleValue h) {
        const TextInputField* f = FindTextInputField(h);
        return f ? std::string(f->buffer, static_cast<size_t>(f->length)) : "<gone>";
    }
    void Key(int code) {
        plat::testing::ScriptKey(0, code, true);
        plat::testing::ScriptKey(0, code, false);
    }
    std::string Composition() {
        plat::HIMC c = plat::ImmGetContext(SystemState.MainWindow);
        char text[1025] = {};
        plat::ImmGetCompositionStringA(c, plat::GCS_COMPSTR, text, 1024);
        plat::ImmReleaseContext(SystemState.MainWindow, c);
        return text;
    }
};

// What a user types reaches the field: ASCII, a composed Japanese result,
// Backspace over a double-byte character, the arrows and Enter.
TEST_F(ImeInputTest, TypingEditsTheActiveField) {
    const HandleValue field = MakeTextInputField(16, 0, 0, 0);
    ASSERT_NE(field, -1);
    ASSERT_EQ(SetActiveTextInputField(field), 0);
    EXPECT_TRUE(plat::IsImeEnabled(SystemState.MainWindow)) << "a field takes input through the IME";

    plat::testing::ScriptText(0, "ab");
    plat::testing::ScriptTextEditing(0, U8(u8"にほん"), 3);
    plat::testing::ScriptTextEditing(0, U8(u8"日本"), 2, {U8(u8"日本"), U8(u8"二本")});
    plat::testing::ScriptText(0, U8(u8"日本"));
    ASSERT_EQ(ProcessMessageImpl(), 0);
    EXPECT_EQ(Text(field), "ab日本");
    EXPECT_EQ(CharCodeBuffer.candidateList, nullptr) << "the candidates closed with the composition";
    EXPECT_EQ(CharCodeBuffer.composing, 0);

    Key(0x0E);  // Backspace
    Key(0xCB);  // Left
    Key(0xCB);
    ASSERT_EQ(ProcessMessageImpl(), 0);
    EXPECT_EQ(Text(field), "ab日");
    EXPECT_EQ(FindTextInputField(field)->cursor, 1);
    plat::testing::ScriptText(0, U8(u8"語x"));
    Key(0xD3);  // Delete
    Key(0x1C);  // Enter
    plat::testing::ScriptText(0, "z");
    ASSERT_EQ(ProcessMessageImpl(), 0);
    EXPECT_EQ(Text(field), "a語x日");
    EXPECT_EQ(FindTextInputField(field)->done, 1);
    uint8_t next[2];
    ASSERT_EQ(PopInputChar(next, 0), 1);
    EXPECT_EQ(next[0], 'z') << "typed after Enter: left in the ring";

    EXPECT_EQ(DeleteTextInputField(field), 0);
    EXPECT_FALSE(plat::IsImeEnabled(SystemState.MainWindow)) << "the last field gone, the IME is off again";
}

// Without a field the ring still fills with what is typed.
TEST_F(ImeInputTest, RingFillsWithoutAField) {
    plat::testing::ScriptText(0, U8(u8"aあ"));
    ASSERT_EQ(ProcessMessageImpl(), 0);
    std::string ring;
    uint8_t ch[2];
    for (int n; (n = PopInputChar(ch, 1)) > 0;) ring.append(reinterpret_cast<char*>(ch), static_cast<size_t>(n));
    EXPECT_EQ(ring, "aあ");
}

TEST_F(ImeInputTest, CompositionCursorAndCandidates) {
    EnableImeInput(1);
    plat::DeliverTextEditing(SystemState.MainWindow, U8(u8"aかb"), 2, {U8(u8"亜"), U8(u8"阿"), U8(u8"唖")});
    EXPECT_EQ(CharCodeBuffer.composing, 1);
    EXPECT_STREQ(CharCodeBuffer.compositionString, "aかb");
    EXPECT_EQ(CharCodeBuffer.compCursor, 2) << "3 bytes in are 2 characters";
    EXPECT_EQ(CharCodeBuffer.clauseCount, 2);
    ASSERT_NE(CharCodeBuffer.candidateList, nullptr);
    const auto* list = static_cast<const plat::CANDIDATELIST*>(CharCodeBuffer.candidateList);
    EXPECT_EQ(list->dwCount, 3u);
    EXPECT_STREQ(reinterpret_cast<const char*>(list) + list->dwOffset[2], "唖");
    // The open status was announced when the composition began.
    ASSERT_EQ(ProcessMessageImpl(), 0);
    EXPECT_EQ(CharCodeBuffer.imeOpen, 1);

    // A candidate notice without a list is logged.
    TakeLog();
    plat::DeliverTextEditing(SystemState.MainWindow, "", 0, {});
    EXPECT_EQ(CharCodeBuffer.candidateList, nullptr);
    plat::SendMessageA(SystemState.MainWindow, plat::WM_IME_NOTIFY, plat::IMN_OPENCANDIDATE, 0);
    EXPECT_NE(TakeLog().find("漢字変換候補のデータサイズが０でした  DefHWND:"), std::string::npos);

    EnableImeInput(0);
    EXPECT_FALSE(plat::IsImeEnabled(SystemState.MainWindow));
    plat::DeliverTextEditing(SystemState.MainWindow, U8(u8"か"), 1, {});
    EXPECT_EQ(CharCodeBuffer.composing, 0) << "a disabled IME shows no composition";
}

// Activated again with the IME open, the composition is cancelled, the IME
// closed and opened, and the composition put back.
TEST_F(ImeInputTest, ReactivationResynchronisesTheIme) {
    EnableImeInput(1);
    plat::DeliverTextEditing(SystemState.MainWindow, U8(u8"へんかん"), 4, {});
    ASSERT_EQ(ProcessMessageImpl(), 0);
    ASSERT_EQ(CharCodeBuffer.imeOpen, 1);
    plat::PostMessageA(SystemState.MainWindow, plat::WM_ACTIVATE, plat::WA_ACTIVE, 0);
    ASSERT_EQ(ProcessMessageImpl(), 0);
    EXPECT_EQ(CharCodeBuffer.imeResyncState, 0) << "all four steps ran in the pass";
    EXPECT_STREQ(CharCodeBuffer.savedComposition, "へんかん");
    EXPECT_EQ(Composition(), "へんかん");
    plat::HIMC c = plat::ImmGetContext(SystemState.MainWindow);
    EXPECT_TRUE(plat::ImmGetOpenStatus(c));
    plat::ImmReleaseContext(SystemState.MainWindow, c);
    ASSERT_EQ(ProcessMessageImpl(), 0);
    EXPECT_EQ(CharCodeBuffer.imeOpen, 1);
    EXPECT_EQ(CharCodeBuffer.composing, 1);
    EXPECT_STREQ(CharCodeBuffer.compositionString, "へんかん");

    // With the IME closed nothing is re-synchronised.
    c = plat::ImmGetContext(SystemState.MainWindow);
    plat::ImmSetOpenStatus(c, plat::FALSE);
    plat::ImmReleaseContext(SystemState.MainWindow, c);
    ASSERT_EQ(ProcessMessageImpl(), 0);
    EXPECT_EQ(CharCodeBuffer.imeOpen, 0);
    RequestImeResyncIfOpen();
    EXPECT_EQ(CharCodeBuffer.imeResyncState, 0);
}

}  // namespace
