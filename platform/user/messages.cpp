// Per-thread message queues, sent and posted messages, timers and the
// default window procedure.

#include <atomic>

#include "platform/kernel/kernel.h"
#include "platform/user/user_internal.h"

namespace plat {
namespace user_detail {

DWORD NowMs() {
    return timeGetTime();
}

// Creates the thread's queue on first lookup and keeps it afterwards. It inserts into s.queues, so
// the caller must hold s.lock.
ThreadQueue& QueueOf(UserState& s, std::thread::id thread) {
    auto& q = s.queues[thread];
    if (!q) q = std::make_unique<ThreadQueue>();
    return *q;
}

// Caller holds s.lock. A null hwnd queues on the calling thread, as PostQuitMessage relies on.
// Otherwise the message goes to the owner thread of the window, and an unknown handle queues
// nothing and returns false.
bool PostLocked(UserState& s, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    std::thread::id target = std::this_thread::get_id();
    if (hwnd) {
        WindowRec* w = FindWindowRec(s, hwnd);
        if (!w) return false;
        target = w->owner;
    }
    MSG m = {hwnd, msg, wParam, lParam, NowMs(), s.cursor};
    ThreadQueue& q = QueueOf(s, target);
    q.posted.push_back(m);
    if (s.journalOn) s.journal.push_back({1, hwnd, msg, wParam, lParam});
    // Wakes a GetMessageA on the target thread that is waiting in wait_for on this queue.
    q.wake.notify_all();
    return true;
}

bool ThreadHasPostedMessages() {
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    return !QueueOf(s, std::this_thread::get_id()).posted.empty();
}

// Caller holds s.lock. Pending sent messages for the window are marked done with result 0 rather
// than just dropped, so each sender blocked in SendMessageA can return. The broadcast on sentDone
// below wakes those senders.
void ForgetWindowLocked(UserState& s, HWND hwnd) {
    for (size_t i = 0; i < s.timers.size();) {
        if (s.timers[i].hwnd == hwnd)
            s.timers.erase(s.timers.begin() + static_cast<long>(i));
        else
            ++i;
    }
    for (auto& [tid, q] : s.queues) {
        for (auto it = q->posted.begin(); it != q->posted.end();) {
            if (it->hwnd == hwnd)
                it = q->posted.erase(it);
            else
                ++it;
        }
        for (auto it = q->sent.begin(); it != q->sent.end();) {
            if ((*it)->hwnd == hwnd) {
                (*it)->result = 0;
                (*it)->done = true;
                it = q->sent.erase(it);
            } else {
                ++it;
            }
        }
    }
    s.sentDone.notify_all();
}

}  // namespace user_detail

using namespace user_detail;

namespace {

// Runs the messages other threads sent to this thread's windows.
void ServeSentMessages() {
    UserState& s = State();
    // Handles one message per pass and releases the lock around the procedure, so the procedure
    // may itself send, post or peek.
    for (;;) {
        SentMessage* sm = nullptr;
        WNDPROC proc = nullptr;
        {
            std::lock_guard<std::mutex> g(s.lock);
            ThreadQueue& q = QueueOf(s, std::this_thread::get_id());
            if (q.sent.empty()) return;
            sm = q.sent.front();
            q.sent.pop_front();
            WindowRec* w = FindWindowRec(s, sm->hwnd);
            proc = w ? w->proc : nullptr;
        }
        LRESULT r = proc ? proc(sm->hwnd, sm->message, sm->wParam, sm->lParam) : 0;
        // The result and done are written under the lock because the sender checks sm.done under
        // it in its wait predicate. The SentMessage lives on the sender's stack until it sees
        // done.
        std::lock_guard<std::mutex> g(s.lock);
        sm->result = r;
        sm->done = true;
        s.sentDone.notify_all();
    }
}

bool IsSelfOrAncestor(UserState& s, HWND ancestor, HWND hwnd) {
    // The walk up the parent chain stops after 64 steps and answers false, so a deeper chain
    // counts as unrelated.
    for (int depth = 0; hwnd && depth < 64; ++depth) {
        if (hwnd == ancestor) return true;
        WindowRec* w = FindWindowRec(s, hwnd);
        if (!w) return false;
        hwnd = w->parent;
    }
    return false;
}

// A 0..0 filter means no filter. With lo and hi both WM_TIMER, only WM_TIMER matches.
bool InRange(UINT msg, UINT lo, UINT hi) {
    return (lo == 0 && hi == 0) || (msg >= lo && msg <= hi);
}

// Message sources: written once each, read by every peek without a lock.
constexpr int MaxMessageSources = 4;
std::atomic<MessageSourcePoll> MessageSources[MaxMessageSources];

// Slots are filled front to back, so the first empty slot ends the list.
void PollMessageSources() {
    for (auto& source : MessageSources) {
        const MessageSourcePoll poll = source.load(std::memory_order_acquire);
        if (!poll) return;
        poll();
    }
}

}  // namespace

// The mutex keeps two registering threads from claiming the same slot. Once all four slots hold
// different polls, further ones are ignored.
void AddMessageSourcePoll(MessageSourcePoll poll) {
    if (!poll) return;
    static std::mutex adding;
    std::lock_guard<std::mutex> g(adding);
    for (auto& source : MessageSources) {
        const MessageSourcePoll present = source.load(std::memory_order_acquire);
        if (present == poll) return;
        if (!present) {
            source.store(poll, std::memory_order_release);
            return;
        }
    }
}

// Order per call: run sent messages, pump the back end, run the message sources, then take the
// oldest matching posted message, then a made-up WM_PAINT, then a due WM_TIMER. A null hwnd
// matches everything. HWND_THREAD_ONLY matches only messages with a null window. Any other handle
// matches that window and its descendants.
BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT remove) {
    if (!msg) return FALSE;
    ServeSentMessages();
    Backend().PumpEvents();
    PollMessageSources();
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    const std::thread::id me = std::this_thread::get_id();
    const bool threadOnly = hwnd == HWND_THREAD_ONLY();
    if (hwnd && !threadOnly && !FindWindowRec(s, hwnd)) return FALSE;
    auto matches = [&](HWND target) {
        if (!hwnd) return true;
        if (threadOnly) return target == nullptr;
        return IsSelfOrAncestor(s, hwnd, target);
    };
    ThreadQueue& q = QueueOf(s, me);
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
        if (!matches(it->hwnd) || !InRange(it->message, filterMin, filterMax)) continue;
        *msg = *it;
        // The function returns right after erasing, so the invalidated iterator is never used
        // again.
        if (remove & PM_REMOVE) q.posted.erase(it);
        return TRUE;
    }
    // A thread-only filter never receives paint or timer messages.
    if (threadOnly) return FALSE;
    // Paint and timer messages are made only when the queue has nothing else.
    if (InRange(WM_PAINT, filterMin, filterMax)) {
        for (auto& [id, w] : s.windows) {
            HWND h = MakeHandle<HWND>(id);
            // needsPaint is not cleared here, so WM_PAINT keeps coming until the procedure calls
            // BeginPaint, as DefWindowProcA does.
            if (w->owner != me || !w->needsPaint || !w->visible || w->destroying || !matches(h)) continue;
            *msg = {h, WM_PAINT, 0, 0, NowMs(), s.cursor};
            return TRUE;
        }
    }
    if (InRange(WM_TIMER, filterMin, filterMax)) {
        const DWORD now = NowMs();
        for (TimerRec& t : s.timers) {
            if (t.owner != me || !matches(t.hwnd)) continue;
            // The signed difference survives the wrap of the millisecond counter. With due
            // 0xFFFFFFF0 and now 0x10, the difference is +0x20, so the timer is due.
            if (static_cast<int32_t>(now - t.due) < 0) continue;
            *msg = {t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc), now, s.cursor};
            // The next due time is counted from now, so missed periods are not delivered in a
            // burst. A peek without PM_REMOVE leaves due unchanged, so the same timer matches
            // again.
            if (remove & PM_REMOVE) t.due = now + t.elapse;
            return TRUE;
        }
    }
    return FALSE;
}

// Returns -1 for a null msg and FALSE on WM_QUIT. The wait is capped at 5 ms because back-end
// events and message sources are only picked up by PeekMessageA, not by a notify.
BOOL GetMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    if (!msg) return -1;
    UserState& s = State();
    for (;;) {
        if (PeekMessageA(msg, hwnd, filterMin, filterMax, PM_REMOVE)) return msg->message == WM_QUIT ? FALSE : TRUE;
        std::unique_lock<std::mutex> g(s.lock);
        ThreadQueue& q = QueueOf(s, std::this_thread::get_id());
        if (q.posted.empty() && q.sent.empty()) q.wake.wait_for(g, std::chrono::milliseconds(5));
    }
}

BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    return PostLocked(s, hwnd, msg, wParam, lParam) ? TRUE : FALSE;
}

void PostQuitMessage(int exitCode) {
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    PostLocked(s, nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0);
}

// For its own window, the caller runs the procedure after releasing the lock. For another thread's
// window, it queues a pointer to its stack SentMessage and blocks. An unknown window yields 0 and
// is not journaled.
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    UserState& s = State();
    WNDPROC proc = nullptr;
    SentMessage sm = {hwnd, msg, wParam, lParam, 0, false};
    {
        std::unique_lock<std::mutex> g(s.lock);
        WindowRec* w = FindWindowRec(s, hwnd);
        if (!w) return 0;
        if (s.journalOn) s.journal.push_back({0, hwnd, msg, wParam, lParam});
        if (w->owner == std::this_thread::get_id()) {
            proc = w->proc;
        } else {
            // Another thread's window: the owner runs it from its next look at its queue.
            ThreadQueue& q = QueueOf(s, w->owner);
            q.sent.push_back(&sm);
            q.wake.notify_all();
            // Returns once the owner's ServeSentMessages or ForgetWindowLocked sets done.
            s.sentDone.wait(g, [&] { return sm.done; });
            return sm.result;
        }
    }
    return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

LRESULT DispatchMessageA(const MSG* msg) {
    if (!msg) return 0;
    // PeekMessageA carries the timer procedure in lParam. It is called with the current time and
    // without a window lookup, so windowless timers work too.
    if (msg->message == WM_TIMER && msg->lParam != 0) {
        reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, NowMs());
        return 0;
    }
    if (!msg->hwnd) return 0;
    UserState& s = State();
    WNDPROC proc = nullptr;
    {
        std::lock_guard<std::mutex> g(s.lock);
        WindowRec* w = FindWindowRec(s, msg->hwnd);
        // Messages for windows owned by other threads are not forwarded; they return 0.
        if (!w || w->owner != std::this_thread::get_id()) return 0;
        proc = w->proc;
    }
    return proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// The back ends deliver characters themselves.
int TranslateAcceleratorA(HWND, HACCEL, MSG*) {
    return 0;
}
BOOL IsDialogMessageA(HWND, MSG*) {
    return FALSE;
}

// With a window, the caller must own it and the given id is kept. Without one, the id argument is
// ignored and the lowest id from 0x8000 not used by a windowless timer is chosen. Setting an
// existing pair again replaces it in place. The return value is the id, or 1 when the id is 0.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    if (hwnd) {
        WindowRec* w = FindWindowRec(s, hwnd);
        if (!w || w->owner != std::this_thread::get_id()) return 0;
    } else {
        id = 0x8000;
        // The scan restarts after each increment because timers are unordered. With 0x8001 listed
        // before 0x8000, the first pass goes 0x8000 to 0x8001 to 0x8002, and a second pass
        // confirms 0x8002 is free.
        for (bool used = true; used;) {
            used = false;
            for (const TimerRec& t : s.timers)
                if (!t.hwnd && t.id == id) {
                    used = true;
                    ++id;
                }
        }
    }
    // An elapse of 0 becomes 1 ms.
    if (elapse == 0) elapse = 1;
    const DWORD due = NowMs() + elapse;
    for (TimerRec& t : s.timers) {
        if (t.hwnd == hwnd && t.id == id) {
            t.elapse = elapse;
            t.proc = proc;
            t.due = due;
            return id ? id : 1;
        }
    }
    s.timers.push_back({std::this_thread::get_id(), hwnd, id, elapse, proc, due});
    return id ? id : 1;
}

// Matches the exact (hwnd, id) pair without checking which thread owns the timer. A windowless
// timer needs the id SetTimer returned.
BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    for (size_t i = 0; i < s.timers.size(); ++i) {
        if (s.timers[i].hwnd == hwnd && s.timers[i].id == id) {
            s.timers.erase(s.timers.begin() + static_cast<long>(i));
            return TRUE;
        }
    }
    return FALSE;
}

LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM) {
    switch (msg) {
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits of a system command are masked off before comparing with SC_CLOSE.
        if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageA(hwnd, WM_CLOSE, 0, 0);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        if (BeginPaint(hwnd, &ps)) EndPaint(hwnd, &ps);
        return 0;
    }
    default:
        return 0;
    }
}

// Switching either way discards the entries recorded so far.
void SetMessageJournal(int on) {
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    s.journalOn = on != 0;
    s.journal.clear();
}

// The swap hands the entries to the caller and leaves the journal empty. Recording goes on if it
// is switched on.
std::vector<JournalEntry> TakeMessageJournal() {
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    std::vector<JournalEntry> out;
    out.swap(s.journal);
    return out;
}

}  // namespace plat
