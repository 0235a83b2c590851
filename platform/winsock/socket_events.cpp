// The events of sockets with WSAAsyncSelect. Each thread that owns windows
// has a watch set of its sockets' descriptors, each watched only for what it
// could report now; the message peeks of that thread take what is ready and
// post it as the platform would.
#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "platform/winsock/posix_sockets.h"
#include "platform/winsock/winsock_internal.h"

#include <vector>

namespace plat::winsock_detail {

namespace {

// A thread's peeks look at its sockets at most this often: a pump that
// peeks many times in a row finds the same events, and a busy loop of
// pumps does not become a loop of system calls.
constexpr uint64_t PollIntervalNanoseconds = 100000;

struct EventPost {
    HWND window;
    UINT message;
    SOCKET socket;
    LPARAM word;
};

// What the socket could report now.
uint8_t Interest(const SocketRec& r) {
    if (!r.window || r.events == 0) return 0;
    switch (r.stage) {
    case SocketStage::Connecting:
        return PollWritable;
    case SocketStage::Listening:
        return r.acceptArmed ? PollReadable : 0;
    case SocketStage::Connected:
        return static_cast<uint8_t>((r.readArmed ? PollReadable : 0) | (r.writeArmed ? PollWritable : 0) |
                                    (r.closeReported ? 0 : PollPeerClosed));
    default:
        return 0;
    }
}

void Collect(SOCKET id, SocketRec& r, uint8_t got, std::vector<EventPost>* posts) {
    auto post = [&](long event, int error) {
        if (r.events & event)
            posts->push_back({r.window, r.message, id, static_cast<LPARAM>(event | (static_cast<long>(error) << 16))});
    };
    switch (r.stage) {
    case SocketStage::Connecting: {
        if (!(got & (PollWritable | PollHangUp))) return;
        const int error = TakeDescriptorError(r.fd);
        r.connectReported = true;
        post(FD_CONNECT, error);
        if (error != 0) {
            r.stage = SocketStage::Failed;
            return;
        }
        r.stage = SocketStage::Connected;
        if (r.writeArmed && (got & PollWritable)) {
            r.writeArmed = false;
            post(FD_WRITE, 0);
        }
        return;
    }
    case SocketStage::Listening:
        if ((got & PollReadable) && r.acceptArmed) {
            r.acceptArmed = false;
            post(FD_ACCEPT, 0);
        }
        return;
    case SocketStage::Connected: {
        if ((got & PollReadable) && r.readArmed) {
            // Readable with nothing waiting is the peer's close, told as FD_CLOSE.
            const bool counted = r.readSeen >= 0 || (got & (PollPeerClosed | PollHangUp));
            const int waiting = counted ? BytesWaitingFor(r) : 1;
            if (waiting > 0 && waiting != r.readSeen) {
                r.readArmed = false;
                post(FD_READ, 0);
            }
        }
        if ((got & PollWritable) && r.writeArmed) {
            r.writeArmed = false;
            post(FD_WRITE, 0);
        }
        if ((got & (PollPeerClosed | PollHangUp)) && !r.closeReported) {
            r.closeReported = true;
            post(FD_CLOSE, TakeDescriptorError(r.fd));
        }
        return;
    }
    default:
        return;
    }
}

}  // namespace

int BytesWaitingFor(const SocketRec& r) {
    const int64_t n = static_cast<int64_t>(BytesWaiting(r.fd)) + static_cast<int64_t>(r.inbox.Held());
    return n > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(n);
}

void Rewatch(WinSockState& s, SOCKET id, SocketRec& r) {
    uint8_t want = Interest(r);
    int set = -1;
    if (want != 0) {
        auto it = s.watchSets.find(r.windowThread);
        if (it == s.watchSets.end()) {
            const int made = OpenWatchSet();
            if (made >= 0) it = s.watchSets.emplace(r.windowThread, made).first;
        }
        if (it != s.watchSets.end()) set = it->second;
    }
    if (set != r.watchSet) Unwatch(id, r);
    if (set < 0 || (set == r.watchSet && want == r.watched)) return;
    if (Watch(set, r.fd, id, r.watched, want) == 0) {
        r.watchSet = set;
        r.watched = want;
    }
}

void Unwatch(SOCKET id, SocketRec& r) {
    if (r.watched != 0) Watch(r.watchSet, r.fd, id, r.watched, 0);
    r.watchSet = -1;
    r.watched = 0;
}

void PollSocketEvents() {
    WinSockState& s = State();
    if (s.selecting.load(std::memory_order_relaxed) == 0) return;
    thread_local uint64_t lastPoll = 0;
    const uint64_t now = MonotonicNanoseconds();
    if (now - lastPoll < PollIntervalNanoseconds) return;
    lastPoll = now;
    const DWORD me = GetCurrentThreadId();
    thread_local std::vector<EventPost> posts;
    posts.clear();
    {
        std::lock_guard<std::mutex> g(s.lock);
        const auto set = s.watchSets.find(me);
        if (set == s.watchSets.end()) return;
        ReadyEntry ready[256];
        const int n = TakeReady(set->second, ready, 256);
        for (int i = 0; i < n; ++i) {
            const auto it = s.sockets.find(ready[i].key);
            if (it == s.sockets.end() || it->second.watchSet != set->second) continue;
            Collect(it->first, it->second, ready[i].got, &posts);
            Rewatch(s, it->first, it->second);
        }
        // Bytes read ahead are readable whatever the system says; a socket
        // told above has its read event disarmed and is not told twice.
        for (const SOCKET id : s.readAhead) {
            const auto it = s.sockets.find(id);
            if (it == s.sockets.end() || it->second.watchSet != set->second || !it->second.readArmed) continue;
            Collect(id, it->second, PollReadable, &posts);
            Rewatch(s, id, it->second);
        }
    }
    for (const EventPost& p : posts) PostMessageA(p.window, p.message, p.socket, p.word);
}

}  // namespace plat::winsock_detail
