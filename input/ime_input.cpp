/*
 * Connects the input method to the main window and keeps its state in CharCodeBuffer.
 * HandleImeMessage receives the window's IME messages: composition text and clause data are copied
 * into the block, finished text goes into the character ring a byte at a time, and candidate lists
 * are copied into tracked memory. The system's own composition and candidate windows are
 * suppressed. EnableImeInput and SetImeOpenState switch the input method for the main window.
 * RequestImeResyncIfOpen marks a re-synchronisation, and ResyncImeState later carries it out in
 * one call.
 */
#include "input/ime_input.h"

#include <cstring>

#include "core/bytes.h"
#include "core/clocks.h"
#include "core/log.h"
#include "core/numbers.h"
#include "core/system/main_window.h"
#include "core/system/message_pump.h"
#include "core/tracked_memory.h"
#include "input/char_code_buffer.h"
#include "input/char_ring.h"
#include "input/input_log.h"
#include "platform/imm/imm.h"
#include "platform/user/user.h"

namespace {

// Upper bound on the pumping in OnOpenStatus: 2000 microseconds is 2 ms.
constexpr int64_t OpenNoticePumpMicroseconds = 2000;

// Only for the %x log texts: keeps the low bits of a handle as an unsigned value.
unsigned LowBits(const void* handle) {
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(handle));
}

// The buffer is zeroed first, so text shorter than CompositionBytes ends in a terminator after the
// copied bytes.
void ReadComposition(plat::HIMC context, plat::DWORD index, char* out) {
    FillBytes(out, 0, CompositionBytes);
    plat::ImmGetCompositionStringA(context, index, out, CompositionBytes);
}

// flags are the GCS_ bits of the message's lParam, and each bit is handled on its own. The result
// is handled before the cursor, so the cursor is counted against the composition text that remains
// after the result has been taken out.
void OnComposition(plat::HWND window, plat::LPARAM flags) {
    CharCodeBufferBlock& b = CharCodeBuffer;
    plat::HIMC context = plat::ImmGetContext(window);
    if (flags & plat::GCS_COMPSTR) ReadComposition(context, plat::GCS_COMPSTR, b.compositionString);
    if (flags & plat::GCS_RESULTSTR) {
        FillBytes(b.compositionString, 0, CompositionBytes);
        // The finished text is read into compositionString as a scratch buffer. A negative error
        // return gives n < 0, so nothing is pushed.
        const plat::LONG n =
            plat::ImmGetCompositionStringA(context, plat::GCS_RESULTSTR, b.compositionString, CompositionBytes);
        // Bytes that find the ring full are lost.
        for (plat::LONG i = 0; i < n && i < CompositionBytes; ++i)
            PushInputChar(static_cast<uint8_t>(b.compositionString[i]));
        // A result can arrive with a new composition already started, so the remaining composition
        // text is read back over the scratch bytes.
        ReadComposition(context, plat::GCS_COMPSTR, b.compositionString);
    }
    // GCS_CURSORPOS returns a byte offset, which is turned into a character count. For example,
    // two double-byte characters with the cursor at byte 4 give compCursor 2.
    if (flags & plat::GCS_CURSORPOS)
        b.compCursor = CountCharsInBytes(b.compositionString,
                                         plat::ImmGetCompositionStringA(context, plat::GCS_CURSORPOS, nullptr, 0));
    if (flags & plat::GCS_COMPCLAUSE) {
        FillBytes(b.clauses, 0, sizeof b.clauses);
        const plat::LONG n = plat::ImmGetCompositionStringA(context, plat::GCS_COMPCLAUSE, b.clauses, sizeof b.clauses);
        // The clause data is read as entries of 4 bytes each, so 12 bytes give 3. An error return
        // gives 0.
        b.clauseCount = n > 0 ? n / 4 : 0;
    }
    plat::ImmReleaseContext(window, context);
}

// The first call, with no buffer, returns the size needed for candidate list 0. The second call
// fills a tracked allocation of that size.
void CopyCandidates(plat::HWND window) {
    CharCodeBufferBlock& b = CharCodeBuffer;
    plat::HIMC context = plat::ImmGetContext(window);
    const plat::DWORD size = plat::ImmGetCandidateListA(context, 0, nullptr, 0);
    if (size == 0) {
        WriteInputLog("漢字変換候補のデータサイズが０でした  DefHWND:%x IMC:%x\n", LowBits(window), LowBits(context));
        plat::ImmReleaseContext(window, context);
        return;
    }
    // The previous list is freed before the new one is made. On any later failure candidateList
    // stays null rather than pointing at freed memory.
    TrackedFree(b.candidateList);
    b.candidateList = nullptr;
    // A size above INT32_MAX is treated like a failed allocation, which makes the error fatal.
    void* copy = size <= INT32_MAX ? TrackedAlloc(static_cast<int32_t>(size), nullptr, 0) : nullptr;
    if (!copy)
        ExitWithFatalErrorFormat("漢字変換候補を保存するメモリの確保に失敗しました( 確保しようとしたサイズ %d バイト )",
                                 static_cast<int32_t>(size));
    // If the copy fails, the allocation is freed and only a log line remains. The block then has
    // no candidate list.
    if (plat::ImmGetCandidateListA(context, 0, static_cast<plat::CANDIDATELIST*>(copy), size) == 0) {
        TrackedFree(copy);
        WriteInputLog("漢字変換候補の取得に失敗しました  BufSize:%d\n", static_cast<int32_t>(size));
    } else {
        b.candidateList = copy;
    }
    plat::ImmReleaseContext(window, context);
}

// The open status changed: the default handling first, then a moment of
// message pumping (guarded against the same notice arriving meanwhile), then
// the status is read.
void OnOpenStatus(plat::HWND window, plat::WPARAM wParam, plat::LPARAM lParam) {
    CharCodeBufferBlock& b = CharCodeBuffer;
    // ProcessMessageImpl can deliver this same notice again while pumping. The guard makes such a
    // nested call return at once, so only the outer call pumps and reads the status.
    if (b.openNoticeGuard) return;
    b.openNoticeGuard = 1;
    plat::DefWindowProcA(window, plat::WM_IME_NOTIFY, wParam, lParam);
    const int64_t start = GetMicroCount(0);
    // Pumps while ProcessMessageImpl returns 0, for at most OpenNoticePumpMicroseconds.
    while (ProcessMessageImpl() == 0 && GetMicroCount(0) - start < OpenNoticePumpMicroseconds) {}
    b.openNoticeGuard = 0;
    plat::HIMC context = plat::ImmGetContext(window);
    b.imeOpen = plat::ImmGetOpenStatus(context) ? 1 : 0;
    plat::ImmReleaseContext(window, context);
}

}  // namespace

// Every IME message marks imeMessageSeen and restarts the cursor blink before it is handled. Apart
// from WM_IME_SETCONTEXT and the open-status notice, nothing reaches DefWindowProcA, so the system
// does no default IME drawing.
plat::LRESULT HandleImeMessage(plat::HWND window, plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
    CharCodeBufferBlock& b = CharCodeBuffer;
    b.imeMessageSeen = 1;
    ResetInputCursorBlink();
    switch (message) {
    case plat::WM_IME_STARTCOMPOSITION:
        // A new composition starts with its cursor at character 0.
        b.compCursor = 0;
        b.composing = 1;
        return 0;
    case plat::WM_IME_ENDCOMPOSITION:
        FillBytes(b.compositionString, 0, CompositionBytes);
        b.composing = 0;
        return 0;
    case plat::WM_IME_COMPOSITION:
        OnComposition(window, lParam);
        return 0;
    case plat::WM_IME_SETCONTEXT:
        // Without its windows: the system shows neither composition nor candidates.
        return plat::DefWindowProcA(window, message, wParam, 0);
    case plat::WM_IME_NOTIFY:
        switch (wParam) {
        case plat::IMN_CHANGECANDIDATE:
        case plat::IMN_OPENCANDIDATE:
        case plat::IMN_SETCANDIDATEPOS:
            // Each of these notices replaces the stored copy with the current candidate list.
            CopyCandidates(window);
            break;
        case plat::IMN_CLOSECANDIDATE:
            TrackedFree(b.candidateList);
            b.candidateList = nullptr;
            break;
        case plat::IMN_SETOPENSTATUS:
            OnOpenStatus(window, wParam, lParam);
            break;
        default:
            break;
        }
        return 0;
    default:
        return 0;
    }
}

// A call with the value already stored does nothing. The values are compared exactly, so 2 and 1
// count as different. Disabling also drops the candidate list and the composition, since no
// further IME messages will clear them.
int EnableImeInput(int32_t enable) {
    CharCodeBufferBlock& b = CharCodeBuffer;
    if (enable == b.imeEnabled) return 0;
    plat::WINNLSEnableIME(GetMainWindow(), enable ? plat::TRUE : plat::FALSE);
    b.imeEnabled = enable;
    if (!enable) {
        TrackedFree(b.candidateList);
        b.candidateList = nullptr;
        FillBytes(b.compositionString, 0, CompositionBytes);
        b.composing = 0;
    }
    return 0;
}

// Only exactly 1 opens the input method; any other value closes it.
int SetImeOpenState(int32_t open) {
    plat::HWND window = GetMainWindow();
    plat::HIMC context = plat::ImmGetContext(window);
    plat::ImmSetOpenStatus(context, open == 1 ? plat::TRUE : plat::FALSE);
    plat::ImmReleaseContext(window, context);
    return 0;
}

// blinkStart is the millisecond clock at the reset, and cursorShown makes the cursor visible at
// once.
int ResetInputCursorBlink() {
    CharCodeBuffer.blinkStart = static_cast<uint32_t>(GetMilliCountImpl(0));
    CharCodeBuffer.cursorShown = 1;
    return 0;
}

// Asks only when imeEnabled and imeOpen are both exactly 1; otherwise the state is left as it is.
int RequestImeResyncIfOpen() {
    if (CharCodeBuffer.imeEnabled == 1 && CharCodeBuffer.imeOpen == 1) CharCodeBuffer.imeResyncState = 1;
    return 0;
}

// After re-activation the input method is closed and opened again with the
// composition it had, so it follows the window once more.
int ResyncImeState() {
    // imeResyncState is the next step to run, from 1 to 4. Because each step sets the next value
    // and the following if tests it, one call runs every remaining step in order and then clears
    // the state. Any value outside 1..4 returns without doing anything.
    CharCodeBufferBlock& b = CharCodeBuffer;
    if (b.imeResyncState < 1 || b.imeResyncState > 4) return 0;
    plat::HWND window = GetMainWindow();
    if (b.imeResyncState == 1) {
        plat::HIMC context = plat::ImmGetContext(window);
        // The live composition is saved and then cancelled, so the close and open below start from
        // an empty composition.
        FillBytes(b.compositionString, 0, sizeof b.compositionString);
        FillBytes(b.savedComposition, 0, sizeof b.savedComposition);
        plat::ImmGetCompositionStringA(context, plat::GCS_COMPSTR, b.savedComposition, CompositionBytes);
        plat::ImmNotifyIME(context, plat::NI_COMPOSITIONSTR, plat::CPS_CANCEL, 0);
        plat::ImmReleaseContext(window, context);
        b.imeResyncState = 2;
    }
    if (b.imeResyncState == 2) {
        SetImeOpenState(0);
        b.imeResyncState = 3;
    }
    if (b.imeResyncState == 3) {
        SetImeOpenState(1);
        b.imeResyncState = 4;
    }
    // The saved text is given back as the composition string.
    if (b.imeResyncState == 4) {
        plat::HIMC context = plat::ImmGetContext(window);
        plat::ImmSetOpenStatus(context, plat::TRUE);
        plat::ImmSetCompositionStringA(context, plat::SCS_SETSTR, b.savedComposition,
                                       static_cast<plat::DWORD>(std::strlen(b.savedComposition)), nullptr, 0);
        plat::ImmReleaseContext(window, context);
    }
    b.imeResyncState = 0;
    return 0;
}
