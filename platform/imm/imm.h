#pragma once
// The input method stand-in: one input context per window, holding the open
// status, the composition string with its cursor and clauses, the result
// string and the candidate list. Compositions come from the back ends' text
// editing events (SDL2's, or the input script's) while the window's IME is
// enabled (WINNLSEnableIME); the window then gets WM_IME_STARTCOMPOSITION,
// WM_IME_COMPOSITION, WM_IME_ENDCOMPOSITION and WM_IME_NOTIFY as they change.
// Text is in the system code page.
#include "platform/user/user_types.h"

namespace plat {

struct HIMC__;
using HIMC = HIMC__*;

// ImmGetCompositionStringA / ImmSetCompositionStringA.
constexpr DWORD GCS_COMPSTR = 0x8;
constexpr DWORD GCS_COMPCLAUSE = 0x20;
constexpr DWORD GCS_CURSORPOS = 0x80;
constexpr DWORD GCS_RESULTSTR = 0x800;
constexpr DWORD SCS_SETSTR = 0x9;
constexpr LONG IMM_ERROR_NODATA = -1;
constexpr LONG IMM_ERROR_GENERAL = -2;
// WM_IME_NOTIFY notices.
constexpr WPARAM IMN_CHANGECANDIDATE = 3;
constexpr WPARAM IMN_CLOSECANDIDATE = 4;
constexpr WPARAM IMN_OPENCANDIDATE = 5;
constexpr WPARAM IMN_SETOPENSTATUS = 8;
constexpr WPARAM IMN_SETCANDIDATEPOS = 9;
// ImmNotifyIME.
constexpr DWORD NI_COMPOSITIONSTR = 0x15;
constexpr DWORD CPS_CANCEL = 0x4;

// A candidate list: the header, dwCount offsets from the list's start, then
// the candidates, each with its terminator; dwSize bytes in all.
struct CANDIDATELIST {
    DWORD dwSize;
    DWORD dwStyle;
    DWORD dwCount;
    DWORD dwSelection;
    DWORD dwPageStart;
    DWORD dwPageSize;
    DWORD dwOffset[1];
};
constexpr DWORD IME_CAND_READ = 0x1;

HIMC ImmGetContext(HWND window);  // null for a dead window
BOOL ImmReleaseContext(HWND window, HIMC context);
// Copies the string asked for (at most `bytes`; with 0 gives the size) and
// gives the bytes copied; GCS_CURSORPOS gives the cursor in bytes. Negative
// on failure.
LONG ImmGetCompositionStringA(HIMC context, DWORD index, void* buffer, DWORD bytes);
// SCS_SETSTR: makes the given text the composition.
BOOL ImmSetCompositionStringA(HIMC context, DWORD index, const void* composition, DWORD compositionBytes,
                              const void* reading, DWORD readingBytes);
// Candidate list 0: with `bytes` 0 its size; else the list copied when it
// fits. 0 when there is none or it does not fit.
DWORD ImmGetCandidateListA(HIMC context, DWORD index, CANDIDATELIST* list, DWORD bytes);
BOOL ImmGetOpenStatus(HIMC context);
// A change is announced to the window with WM_IME_NOTIFY IMN_SETOPENSTATUS.
BOOL ImmSetOpenStatus(HIMC context, BOOL open);
// NI_COMPOSITIONSTR with CPS_CANCEL drops the composition.
BOOL ImmNotifyIME(HIMC context, DWORD action, DWORD index, DWORD value);

}  // namespace plat
