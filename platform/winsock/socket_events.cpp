// The events of sockets with WSAAsyncSelect: one poll of their descriptors,
// run by the message peeks of the thread that owns their windows, posts what
// changed as the platform would.
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "platform/winsock/posix_sockets.h"
#include "platform/winsock/winsock_internal.h"

namespace plat::winsock_detail {

namespace {

struct EventPost {
    HWND window;
    UINT message;
    SOCKET socket;
    LPARAM word;
};

// What to poll for; false when the socket has nothing to report now.
bool PollWanted(const SocketRec& r, uint8_t* want) {
    switch (r.stage) {
    case SocketStage::Connecting:
        *want = PollWritable;
        return true;
    case SocketStage::Listening:
        *want = PollReadable;
        return r.acceptArmed;
    case SocketStage::Connected:
        *want = PollReadable | (r.writeArmed ? PollWritable : 0);
        return r.readArmed || r.writeArmed || !r.closeReported;
    default:
        return false;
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
            const int waiting = BytesWaiting(r.fd);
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

void PollSocketEvents() {
    WinSockState& s = State();
    if (s.selecting.load(std::memory_order_relaxed) == 0) return;
    const DWORD me = GetCurrentThreadId();
    thread_local std::vector<PollEntry> entries;
    thread_local std::vector<SocketRec*> records;
    thread_local std::vector<SOCKET> ids;
    thread_local std::vector<EventPost> posts;
    posts.clear();
    {
        std::lock_guard<std::mutex> g(s.lock);
        entries.clear();
        records.clear();
        ids.clear();
        for (auto& [id, r] : s.sockets) {
            uint8_t want = 0;
            if (!r.window || r.events == 0 || r.windowThread != me || !PollWanted(r, &want)) continue;
            entries.push_back({r.fd, want, 0});
            records.push_back(&r);
            ids.push_back(id);
        }
        if (entries.empty() || PollDescriptors(entries.data(), entries.size()) != 0) return;
        for (size_t i = 0; i < entries.size(); ++i) Collect(ids[i], *records[i], entries[i].got, &posts);
    }
    for (const EventPost& p : posts) PostMessageA(p.window, p.message, p.socket, p.word);
}

}  // namespace plat::winsock_detail
