/*
 * Keeps one input context per window and turns the back ends' editing and commit events, and the
 * Imm* calls, into WM_IME_* messages for that window. Each entry point updates the context under
 * one mutex and collects the messages it owes as Notices. These are sent, or posted, only once the
 * mutex is released, so a window procedure can call back into the Imm* functions, which take the
 * same non-recursive mutex. Events from the back ends send their messages, so the window reads the
 * state they describe. ImmSetCompositionStringA and ImmNotifyIME post theirs. A window's context
 * is made the first time the window is named and is kept until the testing reset clears the map.
 */
#include "platform/imm/imm.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/testing/testing.h"
#include "platform/user/user.h"
#include "platform/user/user_controls.h"

namespace plat {

namespace {

// composing is true between the start and end messages. cursor is a byte offset, capped at the
// composition's size. result keeps the last committed text after the composition ends, so
// GCS_RESULTSTR can still read it.
struct InputContext {
    HWND window;
    bool open = false;
    bool composing = false;
    std::string composition;
    int cursor = 0;  // bytes
    std::string result;
    std::vector<std::string> candidates;
};

struct ImmState {
    std::mutex mutex;
    std::map<uintptr_t, InputContext> contexts;  // by context handle
    // Handles are handed out from here in steps of 4 and are never reused.
    uintptr_t next = 0x4B00;
};

// Declared ahead because Imm registers it, and it in turn calls Imm.
void ResetContexts();

ImmState& Imm() {
    // The lambda runs once, registering the reset hook before the state is first handed out.
    static ImmState* state = [] {
        testing::RegisterResetHook(ResetContexts);
        return new ImmState;  // lives until the process ends
    }();
    return *state;
}

void ResetContexts() {
    ImmState& s = Imm();
    std::lock_guard<std::mutex> hold(s.mutex);
    s.contexts.clear();
}

// The context of a window, made on first use (lock held).
uintptr_t ContextOfLocked(ImmState& s, HWND window) {
    // Linear search by window. Contexts of destroyed windows stay in the map until a reset.
    for (auto& [id, c] : s.contexts)
        if (c.window == window) return id;
    const uintptr_t id = s.next;
    s.next += 4;
    s.contexts[id].window = window;
    return id;
}

InputContext* FindLocked(ImmState& s, HIMC context) {
    auto it = s.contexts.find(reinterpret_cast<uintptr_t>(context));
    // A context whose window has died is treated as missing, so every Imm* call on it fails.
    if (it == s.contexts.end() || !IsWindow(it->second.window)) return nullptr;
    return &it->second;
}

// What a change of the context tells its window, in order.
struct Notice {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

void Tell(HWND window, const std::vector<Notice>& notices, bool send) {
    for (const Notice& n : notices) {
        // A send is handled before the next notice goes; a post only queues it.
        if (send)
            SendMessageA(window, n.message, n.wParam, n.lParam);
        else
            PostMessageA(window, n.message, n.wParam, n.lParam);
    }
}

// The first character of a text as WM_IME_COMPOSITION's wParam.
WPARAM FirstChar(const std::string& text) {
    if (text.empty()) return 0;
    const auto b0 = static_cast<unsigned char>(text[0]);
    // A Shift-JIS lead byte followed by another byte is packed with the lead byte high: 0x82 0xA0
    // gives 0x82A0. A single byte is given as it is.
    if (text.size() > 1 && ((b0 >= 0x81 && b0 <= 0x9F) || (b0 >= 0xE0 && b0 <= 0xFC)))
        return (static_cast<WPARAM>(b0) << 8) | static_cast<unsigned char>(text[1]);
    return b0;
}

constexpr LPARAM CompositionFlags = static_cast<LPARAM>(GCS_COMPSTR | GCS_COMPCLAUSE | GCS_CURSORPOS);

void CandidateNotices(InputContext& c, const std::vector<std::string>& list, std::vector<Notice>* out) {
    // An unchanged list sends nothing. Otherwise emptying closes the list, a first list opens it,
    // and a replacement changes it. lParam 1 marks candidate list 0, the only one
    // ImmGetCandidateListA serves.
    if (list == c.candidates) return;
    const bool had = !c.candidates.empty();
    c.candidates = list;
    if (list.empty())
        out->push_back({WM_IME_NOTIFY, IMN_CLOSECANDIDATE, 1});
    else
        out->push_back({WM_IME_NOTIFY, had ? IMN_CHANGECANDIDATE : IMN_OPENCANDIDATE, 1});
}

void EndNotices(InputContext& c, std::vector<Notice>* out) {
    // The candidate window is closed before WM_IME_ENDCOMPOSITION, so the close arrives first.
    CandidateNotices(c, {}, out);
    c.composing = false;
    c.composition.clear();
    c.cursor = 0;
    out->push_back({WM_IME_ENDCOMPOSITION, 0, 0});
}

// The back ends' text events, on the thread that owns the window: the window
// hears of each change at once, so what it reads is what changed.
void OnEditing(HWND window, const std::string& composition, int cursorBytes,
               const std::vector<std::string>& candidates) {
    // With the IME disabled the event is dropped whole and no context is made.
    if (!IsImeEnabled(window)) return;
    std::vector<Notice> notices;
    bool opened = false;
    {
        ImmState& s = Imm();
        std::lock_guard<std::mutex> hold(s.mutex);
        InputContext& c = s.contexts[ContextOfLocked(s, window)];
        if (composition.empty()) {
            // An empty composition ends one in progress and otherwise does nothing.
            if (c.composing) EndNotices(c, &notices);
        } else {
            if (!c.open) {
                // Someone is composing: the input method is on. The notice is
                // posted: its handling may pump messages, which must not run
                // ahead of the composition messages sent here.
                c.open = true;
                opened = true;
            }
            if (!c.composing) {
                c.composing = true;
                notices.push_back({WM_IME_STARTCOMPOSITION, 0, 0});
            }
            c.composition = composition;
            c.cursor =
                cursorBytes > static_cast<int>(composition.size()) ? static_cast<int>(composition.size()) : cursorBytes;
            // The string is stored before this message so the window can read it on receipt; the
            // candidate notices follow it.
            notices.push_back({WM_IME_COMPOSITION, FirstChar(composition), CompositionFlags});
            CandidateNotices(c, candidates, &notices);
        }
    }
    // Sent after the lock is dropped: the window procedure may call ImmGetCompositionStringA,
    // which would block on the held mutex.
    Tell(window, notices, true);
    if (opened) PostMessageA(window, WM_IME_NOTIFY, IMN_SETOPENSTATUS, 0);
}

// A false return leaves the text to the caller to deliver as plain characters.
bool OnCommit(HWND window, const std::string& text) {
    if (!IsImeEnabled(window)) return false;
    std::vector<Notice> notices;
    {
        ImmState& s = Imm();
        std::lock_guard<std::mutex> hold(s.mutex);
        InputContext& c = s.contexts[ContextOfLocked(s, window)];
        // Text typed while nothing is composed goes as plain characters.
        if (!c.composing) return false;
        // result is stored before the result message so the window can read it with GCS_RESULTSTR;
        // then the candidates close and the composition ends.
        c.result = text;
        c.composition.clear();
        c.cursor = 0;
        notices.push_back({WM_IME_COMPOSITION, FirstChar(text), static_cast<LPARAM>(GCS_RESULTSTR)});
        EndNotices(c, &notices);
    }
    Tell(window, notices, true);
    return true;
}

const TextEventSink Sink = {OnEditing, OnCommit};

// Installed from program start: whoever calls the input method links this
// file, and with it the sink.
struct SinkRegistrar {
    // A static object, so the sink is set while the program starts, before main.
    SinkRegistrar() { SetTextEventSink(&Sink); }
} g_sinkRegistrar;

// With bytes 0 it gives the size needed; a null buffer is an error. It truncates: 10 bytes into 4
// copies 4 and returns 4. Nothing is terminated.
LONG CopyOut(const void* data, size_t size, void* buffer, DWORD bytes) {
    if (bytes == 0) return static_cast<LONG>(size);
    if (!buffer) return IMM_ERROR_GENERAL;
    const size_t n = size < bytes ? size : bytes;
    if (n) std::memcpy(buffer, data, n);
    return static_cast<LONG>(n);
}

}  // namespace

HIMC ImmGetContext(HWND window) {
    if (!IsWindow(window)) return nullptr;
    ImmState& s = Imm();
    std::lock_guard<std::mutex> hold(s.mutex);
    return reinterpret_cast<HIMC>(ContextOfLocked(s, window));
}

// Only checks that the context belongs to the window; nothing is freed.
BOOL ImmReleaseContext(HWND window, HIMC context) {
    ImmState& s = Imm();
    std::lock_guard<std::mutex> hold(s.mutex);
    InputContext* c = FindLocked(s, context);
    return c && c->window == window ? TRUE : FALSE;
}

LONG ImmGetCompositionStringA(HIMC context, DWORD index, void* buffer, DWORD bytes) {
    ImmState& s = Imm();
    std::lock_guard<std::mutex> hold(s.mutex);
    InputContext* c = FindLocked(s, context);
    if (!c) return IMM_ERROR_GENERAL;
    switch (index) {
    case GCS_COMPSTR:
        return CopyOut(c->composition.data(), c->composition.size(), buffer, bytes);
    case GCS_RESULTSTR:
        return CopyOut(c->result.data(), c->result.size(), buffer, bytes);
    case GCS_CURSORPOS:
        // The cursor is reported only while composing.
        return c->composing ? c->cursor : 0;
    case GCS_COMPCLAUSE: {
        // The whole composition is one clause.
        if (c->composition.empty()) return 0;
        // A 6-byte composition gives the offsets {0, 6}, 8 bytes in all.
        const DWORD clauses[2] = {0, static_cast<DWORD>(c->composition.size())};
        return CopyOut(clauses, sizeof clauses, buffer, bytes);
    }
    default:
        return IMM_ERROR_NODATA;
    }
}

BOOL ImmSetCompositionStringA(HIMC context, DWORD index, const void* composition, DWORD compositionBytes, const void*,
                              DWORD) {
    // Only SCS_SETSTR is handled, and the reading arguments are ignored.
    if (index != SCS_SETSTR) return FALSE;
    std::vector<Notice> notices;
    HWND window;
    {
        ImmState& s = Imm();
        std::lock_guard<std::mutex> hold(s.mutex);
        InputContext* c = FindLocked(s, context);
        if (!c || (compositionBytes && !composition)) return FALSE;
        window = c->window;
        std::string text(static_cast<const char*>(composition), compositionBytes);
        // Cut at the first NUL: "ab\0cd" passed as 5 bytes becomes "ab".
        text = text.substr(0, std::strlen(text.c_str()));
        if (text.empty()) {
            // Empty text ends a composition in progress, as an empty editing event does.
            if (c->composing) EndNotices(*c, &notices);
        } else {
            if (!c->composing) {
                c->composing = true;
                notices.push_back({WM_IME_STARTCOMPOSITION, 0, 0});
            }
            c->composition = text;
            c->cursor = static_cast<int>(text.size());
            notices.push_back({WM_IME_COMPOSITION, FirstChar(text), CompositionFlags});
        }
    }
    // Posted, so the window handles them after this call returns.
    Tell(window, notices, false);
    return TRUE;
}

DWORD ImmGetCandidateListA(HIMC context, DWORD index, CANDIDATELIST* list, DWORD bytes) {
    ImmState& s = Imm();
    std::lock_guard<std::mutex> hold(s.mutex);
    InputContext* c = FindLocked(s, context);
    if (!c || index != 0 || c->candidates.empty()) return 0;
    const DWORD count = static_cast<DWORD>(c->candidates.size());
    // CANDIDATELIST already holds one offset slot, so that slot is taken off and one is added per
    // candidate. For "a", "bc", "def": 28 - 4 + 12 = 36, and size is 36 + 2 + 3 + 4 = 45.
    const DWORD header = static_cast<DWORD>(sizeof(CANDIDATELIST) - sizeof(DWORD)) + count * sizeof(DWORD);
    DWORD size = header;
    for (const std::string& candidate : c->candidates) size += static_cast<DWORD>(candidate.size() + 1);
    if (bytes == 0) return size;
    // A list that does not fit returns 0 and copies nothing.
    if (!list || bytes < size) return 0;
    std::vector<unsigned char> blob(size, 0);
    auto* head = reinterpret_cast<CANDIDATELIST*>(blob.data());
    head->dwSize = size;
    head->dwStyle = IME_CAND_READ;
    head->dwCount = count;
    head->dwSelection = 0;
    head->dwPageStart = 0;
    // A page holds at most 9 candidates.
    head->dwPageSize = count < 9 ? count : 9;
    DWORD at = header;
    for (DWORD i = 0; i < count; ++i) {
        // Offsets count from the start of the list; each candidate is copied with its terminator.
        head->dwOffset[i] = at;
        std::memcpy(blob.data() + at, c->candidates[i].c_str(), c->candidates[i].size() + 1);
        at += static_cast<DWORD>(c->candidates[i].size() + 1);
    }
    std::memcpy(list, blob.data(), size);
    return size;
}

BOOL ImmGetOpenStatus(HIMC context) {
    ImmState& s = Imm();
    std::lock_guard<std::mutex> hold(s.mutex);
    InputContext* c = FindLocked(s, context);
    return c && c->open ? TRUE : FALSE;
}

BOOL ImmSetOpenStatus(HIMC context, BOOL open) {
    HWND window;
    {
        ImmState& s = Imm();
        std::lock_guard<std::mutex> hold(s.mutex);
        InputContext* c = FindLocked(s, context);
        if (!c) return FALSE;
        // Asking for the status it already has succeeds without a notice.
        if (c->open == (open != 0)) return TRUE;
        c->open = open != 0;
        window = c->window;
    }
    PostMessageA(window, WM_IME_NOTIFY, IMN_SETOPENSTATUS, 0);
    return TRUE;
}

BOOL ImmNotifyIME(HIMC context, DWORD action, DWORD index, DWORD) {
    // Only a cancel of the composition is handled. It ends the composition without a result and
    // leaves the last result string as it was.
    if (action != NI_COMPOSITIONSTR || index != CPS_CANCEL) return FALSE;
    std::vector<Notice> notices;
    HWND window;
    {
        ImmState& s = Imm();
        std::lock_guard<std::mutex> hold(s.mutex);
        InputContext* c = FindLocked(s, context);
        if (!c) return FALSE;
        window = c->window;
        if (c->composing) EndNotices(*c, &notices);
    }
    Tell(window, notices, false);
    return TRUE;
}

}  // namespace plat
