// The input method stand-in: compositions and results from text editing
// events while the window's IME is enabled, candidate lists, open status and
// cancelling; plain characters while it is disabled.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/imm/imm.h"
#include "platform/testing/testing.h"
#include "platform/user/user.h"
#include "platform/user/user_controls.h"

using namespace plat;

namespace {

// One recorded message with its parameters. Both strings are captured inside ImeProc, so each
// entry shows the context as it stood for that message, not as it stands after Pump.
struct Seen {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    std::string composition;  // read while the message was handled
    std::string result;
};
// Filled by ImeProc and emptied in SetUp, so each test indexes it from its own first message.
std::vector<Seen> Received;

// Returns the requested string of the window's context as bytes. The buffer is one byte larger
// than the size passed, so it stays terminated, and a zero or negative length gives an empty
// string.
std::string Read(HWND hwnd, DWORD index) {
    HIMC c = ImmGetContext(hwnd);
    char buffer[1025] = {};
    const LONG n = ImmGetCompositionStringA(c, index, buffer, 1024);
    ImmReleaseContext(hwnd, c);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

// Records only WM_CHAR, WM_IME_NOTIFY and the three composition messages; start, end and
// composition are consecutive numbers, so one range covers them. Every message, recorded or not,
// goes on to DefWindowProcA.
LRESULT ImeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CHAR || (msg >= WM_IME_STARTCOMPOSITION && msg <= WM_IME_COMPOSITION) || msg == WM_IME_NOTIFY)
        Received.push_back({msg, wParam, lParam, Read(hwnd, GCS_COMPSTR), Read(hwnd, GCS_RESULTSTR)});
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class ImmTest : public ::testing::Test {
  protected:
    void SetUp() override {
        plat::testing::ResetTestControls();
        Received.clear();
        WNDCLASSA wc = {};
        wc.lpfnWndProc = ImeProc;
        wc.lpszClassName = "ImmTest";
        RegisterClassA(&wc);
        // A 64 by 64 popup of the class just registered, so all its messages pass through ImeProc.
        window_ = CreateWindowExA(0, "ImmTest", "i", WS_POPUP, 0, 0, 64, 64, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        SetForegroundWindow(window_);
        WINNLSEnableIME(window_, TRUE);
        // Creating the window and enabling the IME may queue messages. Pumping and then clearing
        // Received leaves each test with only what its own steps produce.
        Pump();
        Received.clear();
    }
    void TearDown() override {
        DestroyWindow(window_);
        Pump();
        UnregisterClassA("ImmTest", nullptr);
        plat::testing::ResetTestControls();
    }
    // Messages that are posted rather than handled at once reach ImeProc only here, so tests call
    // Pump before inspecting Received.
    void Pump() {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    }
    // Reinterprets a u8 literal as plain char bytes, since the scripting and delivery calls take
    // const char*.
    const char* U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }
    HWND window_ = nullptr;
};

// Two compositions are scripted. The first gets a candidate list in its second step and commits
// 日本; the second commits 語 directly. Entries 0 to 7 belong to the first: start, にほ, open status,
// 日本 with candidates, candidates opened, result, candidates closed, end. Entries 8 to 11 belong to
// the second, which brings no open-status or candidate notice.
TEST_F(ImmTest, CompositionAndResultReachTheWindowAsTheyChange) {
    plat::testing::ScriptTextEditing(0, U8(u8"にほ"), 1);
    plat::testing::ScriptTextEditing(0, U8(u8"日本"), 2, {U8(u8"日本"), U8(u8"二本")});
    plat::testing::ScriptText(0, U8(u8"日本"));
    plat::testing::ScriptTextEditing(0, U8(u8"ご"), 1);
    plat::testing::ScriptText(0, U8(u8"語"));
    Pump();
    std::vector<UINT> order;
    for (const Seen& s : Received) order.push_back(s.msg);
    // The open-status notice is posted, so it comes once the first
    // composition's messages were handled; the next event waits for it.
    const std::vector<UINT> expected = {WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION,    WM_IME_NOTIFY,
                                        WM_IME_COMPOSITION,      WM_IME_NOTIFY,         WM_IME_COMPOSITION,
                                        WM_IME_NOTIFY,           WM_IME_ENDCOMPOSITION, WM_IME_STARTCOMPOSITION,
                                        WM_IME_COMPOSITION,      WM_IME_COMPOSITION,    WM_IME_ENDCOMPOSITION};
    ASSERT_EQ(order, expected);
    EXPECT_EQ(Received[1].composition, "にほ");
    EXPECT_EQ(Received[1].lParam, static_cast<LPARAM>(GCS_COMPSTR | GCS_COMPCLAUSE | GCS_CURSORPOS));
    EXPECT_EQ(Received[2].wParam, IMN_SETOPENSTATUS);
    EXPECT_EQ(Received[3].composition, "日本");
    EXPECT_EQ(Received[4].wParam, IMN_OPENCANDIDATE);
    // Each result is readable while its own message is handled.
    EXPECT_EQ(Received[5].lParam, static_cast<LPARAM>(GCS_RESULTSTR));
    EXPECT_EQ(Received[5].result, "日本");
    EXPECT_EQ(Received[6].wParam, IMN_CLOSECANDIDATE);
    // By the time 語 is the result, the composition string is already empty.
    EXPECT_EQ(Received[10].result, "語");
    EXPECT_EQ(Received[10].composition, "");
}

// Positions count bytes of the narrow string, not characters. For "aかb" with cursor 2, か takes two
// bytes, so the cursor after 'a' and か is byte 3 and the whole string is 4 bytes.
TEST_F(ImmTest, CursorClausesAndCandidatesAreInBytes) {
    DeliverTextEditing(window_, U8(u8"aかb"), 2, {U8(u8"亜"), U8(u8"阿b")});
    HIMC c = ImmGetContext(window_);
    EXPECT_EQ(ImmGetCompositionStringA(c, GCS_CURSORPOS, nullptr, 0), 3);
    EXPECT_EQ(ImmGetCompositionStringA(c, GCS_COMPSTR, nullptr, 0), 4);
    DWORD clauses[4] = {};
    // One clause covering the whole string comes back as two DWORD offsets, 0 and 4, hence 8
    // bytes.
    ASSERT_EQ(ImmGetCompositionStringA(c, GCS_COMPCLAUSE, clauses, sizeof clauses), 8);
    EXPECT_EQ(clauses[0], 0u);
    EXPECT_EQ(clauses[1], 4u);
    // Asked with no buffer, the call returns the size the whole list needs.
    const DWORD size = ImmGetCandidateListA(c, 0, nullptr, 0);
    ASSERT_GT(size, 0u);
    std::vector<unsigned char> blob(size);
    auto* list = reinterpret_cast<CANDIDATELIST*>(blob.data());
    // A buffer one byte short of that size gives 0.
    EXPECT_EQ(ImmGetCandidateListA(c, 0, list, size - 1), 0u);
    ASSERT_EQ(ImmGetCandidateListA(c, 0, list, size), size);
    ASSERT_EQ(list->dwCount, 2u);
    // The offsets in dwOffset count from the start of the list itself, so each string lies at
    // blob.data() plus its offset.
    EXPECT_STREQ(reinterpret_cast<const char*>(blob.data() + list->dwOffset[0]), "亜");
    EXPECT_STREQ(reinterpret_cast<const char*>(blob.data() + list->dwOffset[1]), "阿b");
    EXPECT_EQ(list->dwSize, size);
    ImmReleaseContext(window_, c);
}

// With the IME disabled compositions are not shown and text comes as
// characters; committed text outside a composition does too.
TEST_F(ImmTest, DisabledImeLeavesPlainCharacters) {
    DeliverText(window_, "a");
    WINNLSEnableIME(window_, FALSE);
    // The disabled composition adds nothing to Received. The three entries are 'a' plus one
    // WM_CHAR for each of the two bytes checked below for the committed text.
    DeliverTextEditing(window_, U8(u8"に"), 1, {});
    DeliverText(window_, U8(u8"日"));
    Pump();
    ASSERT_EQ(Received.size(), 3u);
    EXPECT_EQ(Received[0].wParam, static_cast<WPARAM>('a'));
    EXPECT_EQ(Received[1].wParam, 0x93u);
    EXPECT_EQ(Received[2].wParam, 0xFAu);
    for (const Seen& s : Received) EXPECT_EQ(s.msg, WM_CHAR);
}

// Open status starts closed. The first ImmSetOpenStatus yields one WM_IME_NOTIFY; setting a string
// yields start and composition, and cancelling clears it and ends the composition, which gives the
// four messages checked after Pump.
TEST_F(ImmTest, OpenStatusSetCompositionAndCancel) {
    HIMC c = ImmGetContext(window_);
    EXPECT_FALSE(ImmGetOpenStatus(c));
    ASSERT_TRUE(ImmSetOpenStatus(c, TRUE));
    ASSERT_TRUE(ImmSetOpenStatus(c, TRUE));  // no change, no notice
    EXPECT_TRUE(ImmGetOpenStatus(c));
    const char saved[] = "変換";
    ASSERT_TRUE(ImmSetCompositionStringA(c, SCS_SETSTR, saved, sizeof saved - 1, nullptr, 0));
    EXPECT_EQ(Read(window_, GCS_COMPSTR), "変換");
    ASSERT_TRUE(ImmNotifyIME(c, NI_COMPOSITIONSTR, CPS_CANCEL, 0));
    EXPECT_EQ(Read(window_, GCS_COMPSTR), "");
    Pump();
    std::vector<UINT> order;
    for (const Seen& s : Received) order.push_back(s.msg);
    EXPECT_EQ(order,
              (std::vector<UINT>{WM_IME_NOTIFY, WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION, WM_IME_ENDCOMPOSITION}));
    ImmReleaseContext(window_, c);
    // Destroying the window ends its context: the handle taken earlier reports closed, and the
    // window no longer yields a context.
    DestroyWindow(window_);
    EXPECT_FALSE(ImmGetOpenStatus(c));
    EXPECT_EQ(ImmGetContext(window_), nullptr);
}

}  // namespace
