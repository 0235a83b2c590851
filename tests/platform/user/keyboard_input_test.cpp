// The window stand-in's keyboard, mouse and text: key states by virtual key,
// key and character messages, and the input script delivering them.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/testing/testing.h"
#include "platform/user/user.h"
#include "platform/user/user_controls.h"

using namespace plat;

namespace {

struct Seen {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<Seen> Received;

LRESULT RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg >= WM_KEYDOWN && msg <= WM_SYSCHAR) Received.push_back({msg, wParam, lParam});
    if (msg == WM_MOUSEMOVE || msg == WM_LBUTTONDOWN || msg == WM_MOUSEWHEEL) Received.push_back({msg, wParam, lParam});
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class KeyboardInputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        plat::testing::ResetTestControls();
        WNDCLASSA wc = {};
        wc.lpfnWndProc = RecordingProc;
        wc.lpszClassName = "KeyboardInputTest";
        ASSERT_NE(RegisterClassA(&wc), 0);
        hwnd_ =
            CreateWindowExA(0, "KeyboardInputTest", "k", WS_POPUP, 0, 0, 64, 64, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(hwnd_, nullptr);
        SetForegroundWindow(hwnd_);
        Pump();
        Received.clear();
    }
    void TearDown() override {
        DestroyWindow(hwnd_);
        Pump();
        UnregisterClassA("KeyboardInputTest", nullptr);
        plat::testing::ResetTestControls();
    }
    // Takes and runs every message, translating as the library's pump does.
    void Pump() {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    }
    std::vector<BYTE> KeyStates() {
        std::vector<BYTE> s(256, 0xEE);
        EXPECT_TRUE(GetKeyboardState(s.data()));
        return s;
    }
    HWND hwnd_ = nullptr;
};

// A key's virtual key, and the left/right one where the key has it.
TEST_F(KeyboardInputTest, KeysSetTheirVirtualKeysWithLeftAndRightCodes) {
    struct Case {
        int code;
        int vk;
        int side;   // 0: none
        int other;  // the other side's code, which stays up
    };
    const Case cases[] = {
        {0x39, 0x20, 0, 0},        // space
        {0x19, 'P', 0, 0},         // P
        {0x01, 0x1B, 0, 0},        // Escape
        {0xC8, 0x26, 0, 0},        // up
        {0xD0, 0x28, 0, 0},        // down
        {0xCB, 0x25, 0, 0},        // left
        {0xCD, 0x27, 0, 0},        // right
        {0x9C, 0x0D, 0, 0},        // the numeric pad's Enter
        {0x2A, 0x10, 0xA0, 0xA1},  // left Shift
        {0x36, 0x10, 0xA1, 0xA0},  // right Shift
        {0x1D, 0x11, 0xA2, 0xA3},  // left Ctrl
        {0x9D, 0x11, 0xA3, 0xA2},  // right Ctrl
        {0xB8, 0x12, 0xA5, 0xA4},  // right Alt
        {0x92, 0xBA, 0, 0},        // the colon key of the Japanese layout
    };
    for (const Case& c : cases) {
        PressKey(hwnd_, c.code, TRUE, FALSE);
        std::vector<BYTE> s = KeyStates();
        EXPECT_EQ(s[c.vk] & 0x80, 0x80) << "code " << c.code;
        if (c.side) {
            EXPECT_EQ(s[c.side] & 0x80, 0x80) << "code " << c.code;
            EXPECT_EQ(s[c.other] & 0x80, 0) << "code " << c.code;
        }
        int down = 0;
        for (int vk = 0; vk < 256; ++vk) down += (s[vk] & 0x80) != 0;
        EXPECT_EQ(down, c.side ? 2 : 1) << "code " << c.code;
        PressKey(hwnd_, c.code, FALSE, FALSE);
        EXPECT_EQ(KeyStates()[c.vk] & 0x80, 0) << "code " << c.code;
    }
}

// Both Shift keys give VK_SHIFT: releasing one leaves it down.
TEST_F(KeyboardInputTest, SharedVirtualKeyStaysDownWhileEitherKeyIs) {
    PressKey(hwnd_, 0x2A, TRUE, FALSE);
    PressKey(hwnd_, 0x36, TRUE, FALSE);
    PressKey(hwnd_, 0x2A, FALSE, FALSE);
    std::vector<BYTE> s = KeyStates();
    EXPECT_EQ(s[0x10] & 0x80, 0x80);
    EXPECT_EQ(s[0xA0] & 0x80, 0);
    EXPECT_EQ(s[0xA1] & 0x80, 0x80);
}

// Bit 0 flips on every press, auto-repeats aside; it is not "down".
TEST_F(KeyboardInputTest, TogglesFlipOnPressOnly) {
    PressKey(hwnd_, 0x3A, TRUE, FALSE);
    PressKey(hwnd_, 0x3A, TRUE, TRUE);
    PressKey(hwnd_, 0x3A, FALSE, FALSE);
    EXPECT_EQ(KeyStates()[0x14], 0x01);
    PressKey(hwnd_, 0x3A, TRUE, FALSE);
    EXPECT_EQ(KeyStates()[0x14], 0x80);
    PressKey(hwnd_, 0x3A, FALSE, FALSE);
    EXPECT_EQ(KeyStates()[0x14], 0x00);
}

TEST_F(KeyboardInputTest, KeyMessagesCarryVirtualKeyAndScanCode) {
    PressKey(hwnd_, 0xCB, TRUE, FALSE);  // left arrow: an extended key
    PressKey(hwnd_, 0xCB, TRUE, TRUE);
    PressKey(hwnd_, 0xCB, FALSE, FALSE);
    PressKey(hwnd_, 0x99, TRUE, FALSE);  // no key has this code
    Pump();
    ASSERT_EQ(Received.size(), 3u);
    EXPECT_EQ(Received[0].msg, WM_KEYDOWN);
    EXPECT_EQ(Received[0].wParam, VK_LEFT);
    EXPECT_EQ(static_cast<uint32_t>(Received[0].lParam), 0x014B0001u);
    EXPECT_EQ(Received[1].msg, WM_KEYDOWN);
    EXPECT_EQ(static_cast<uint32_t>(Received[1].lParam), 0x414B0001u);  // was down before
    EXPECT_EQ(Received[2].msg, WM_KEYUP);
    EXPECT_EQ(static_cast<uint32_t>(Received[2].lParam), 0xC14B0001u);
}

// TranslateMessage gives the control characters and Alt+Enter's WM_SYSCHAR.
TEST_F(KeyboardInputTest, TranslateMessageMakesControlCharacters) {
    struct Case {
        int code;
        bool ctrl, alt;
        UINT charMessage;  // 0: none
        WPARAM ch;
    };
    const Case cases[] = {
        {0x0E, false, false, WM_CHAR, 8},   {0x0F, false, false, WM_CHAR, 9},
        {0x1C, false, false, WM_CHAR, 13},  {0x9C, false, false, WM_CHAR, 13},
        {0x01, false, false, WM_CHAR, 27},  {0x1C, true, false, WM_CHAR, 10},
        {0x0E, true, false, WM_CHAR, 0x7F}, {0x1C, false, true, WM_SYSCHAR, 13},
        {0x1E, false, false, 0, 0},  // a letter: its character comes as text
    };
    for (const Case& c : cases) {
        if (c.ctrl) PressKey(hwnd_, 0x1D, TRUE, FALSE);
        if (c.alt) PressKey(hwnd_, 0x38, TRUE, FALSE);
        Pump();
        Received.clear();
        PressKey(hwnd_, c.code, TRUE, FALSE);
        Pump();
        std::vector<Seen> chars;
        for (const Seen& s : Received)
            if (s.msg == WM_CHAR || s.msg == WM_SYSCHAR) chars.push_back(s);
        if (c.charMessage == 0) {
            EXPECT_TRUE(chars.empty()) << "code " << c.code;
        } else {
            ASSERT_EQ(chars.size(), 1u) << "code " << c.code;
            EXPECT_EQ(chars[0].msg, c.charMessage) << "code " << c.code;
            EXPECT_EQ(chars[0].wParam, c.ch) << "code " << c.code;
            EXPECT_EQ(Received[0].msg, c.alt ? WM_SYSKEYDOWN : WM_KEYDOWN) << "code " << c.code;
        }
        PressKey(hwnd_, c.code, FALSE, FALSE);
        if (c.ctrl) PressKey(hwnd_, 0x1D, FALSE, FALSE);
        if (c.alt) PressKey(hwnd_, 0x38, FALSE, FALSE);
    }
}

// Scripted events wait for their frame, then come in order.
TEST_F(KeyboardInputTest, ScriptDeliversKeysAtTheirFrames) {
    plat::testing::ScriptKey(0, 0x39, true);
    plat::testing::ScriptKey(2, 0x39, false);
    Pump();
    EXPECT_EQ(KeyStates()[0x20] & 0x80, 0x80);
    plat::testing::NoteFramePresented();
    Pump();
    EXPECT_EQ(KeyStates()[0x20] & 0x80, 0x80) << "released a frame early";
    plat::testing::NoteFramePresented();
    EXPECT_EQ(KeyStates()[0x20] & 0x80, 0) << "a keyboard read delivers due keys itself";
    EXPECT_EQ(plat::testing::PendingScriptedInput(), 0);
    Pump();
    ASSERT_EQ(Received.size(), 2u);
    EXPECT_EQ(Received[0].msg, WM_KEYDOWN);
    EXPECT_EQ(Received[1].msg, WM_KEYUP);
}

// A key pressed by the callback at a keyboard read is seen by that read.
TEST_F(KeyboardInputTest, CallbackAtKeyboardReadPressesKeys) {
    int reads = 0;
    plat::testing::SetScriptCallback(
        [](plat::testing::ScriptMoment moment, uint64_t, void* data) {
            if (moment != plat::testing::ScriptMoment::KeyboardStateRead) return;
            int& n = *static_cast<int*>(data);
            if (++n == 2) plat::testing::ScriptKey(0, 0x19, true);
        },
        &reads);
    EXPECT_EQ(KeyStates()['P'] & 0x80, 0);
    EXPECT_EQ(KeyStates()['P'] & 0x80, 0x80);
    EXPECT_EQ(reads, 2);
}

// Text becomes one character message per Shift-JIS byte; a character the
// code page lacks is dropped.
TEST_F(KeyboardInputTest, ScriptedTextBecomesShiftJisCharacterMessages) {
    plat::testing::ScriptText(0, reinterpret_cast<const char*>(u8"a日\U0001F600本"));
    Pump();
    const std::string expected = "a日本";  // Shift-JIS bytes
    ASSERT_EQ(Received.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(Received[i].msg, WM_CHAR);
        EXPECT_EQ(Received[i].wParam, static_cast<unsigned char>(expected[i])) << "byte " << i;
    }
}

// Text and mouse events go to the window on its own thread only; keys change
// the state from any thread's read.
TEST_F(KeyboardInputTest, TextWaitsForTheWindowsOwnThread) {
    plat::testing::ScriptText(0, "x");
    plat::testing::ScriptKey(0, 0x1E, true);
    std::thread other([] {
        MSG m;
        PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);
        BYTE s[256];
        GetKeyboardState(s);
    });
    other.join();
    EXPECT_EQ(plat::testing::PendingScriptedInput(), 2);
    Pump();
    EXPECT_EQ(plat::testing::PendingScriptedInput(), 0);
    ASSERT_EQ(Received.size(), 2u);
    EXPECT_EQ(Received[0].msg, WM_CHAR);
    EXPECT_EQ(Received[0].wParam, static_cast<WPARAM>('x'));
    EXPECT_EQ(Received[1].msg, WM_KEYDOWN);
}

TEST_F(KeyboardInputTest, MouseTotalsFollowScriptedMouse) {
    using plat::testing::ScriptedInputKind;
    plat::testing::ScriptInput({0, ScriptedInputKind::MouseMove, 30, 40, {}, {}});
    plat::testing::ScriptInput({0, ScriptedInputKind::MouseMove, 25, 50, {}, {}});
    plat::testing::ScriptInput({0, ScriptedInputKind::MouseButton, 0, 1, {}, {}});
    plat::testing::ScriptInput({0, ScriptedInputKind::MouseWheel, 0, -2, {}, {}});
    Pump();
    MouseTotals t;
    GetMouseTotals(&t);
    EXPECT_EQ(t.motionX, 25);
    EXPECT_EQ(t.motionY, 50);
    EXPECT_EQ(t.wheel, -240);
    EXPECT_EQ(t.buttons[0], 0x80);
    EXPECT_EQ(t.buttons[1], 0);
    ASSERT_EQ(Received.size(), 4u);
    EXPECT_EQ(Received[1].lParam, MAKELPARAM(25, 50));
    EXPECT_EQ(Received[2].msg, WM_LBUTTONDOWN);
    EXPECT_EQ(Received[3].msg, WM_MOUSEWHEEL);
    EXPECT_EQ(static_cast<int16_t>(HIWORD(Received[3].wParam)), -240);
}

}  // namespace
