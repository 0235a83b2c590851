// The socket table of the WinSock stand-in: start and clean-up, sockets,
// connect, listen, accept, receive, send and close, and the test controls.
#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/kernel/kernel.h"
#include "platform/testing/testing.h"
#include "platform/user/user.h"
#include "platform/user/user_controls.h"
#include "platform/winsock/posix_sockets.h"
#include "platform/winsock/winsock_controls.h"
#include "platform/winsock/winsock_internal.h"

namespace plat {
namespace winsock_detail {

namespace {
// Each thread keeps its own last error, so WSAGetLastError reports only the failures of the
// calling thread.
thread_local int LastError = 0;

// Puts the test controls back to their defaults so that send limits, a forced version or a
// resolver set by one test do not carry into the next. Sockets and the startup count are left
// alone.
void ResetControls() {
    WinSockState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    s.sendLimitBytes = 0;
    s.sendLimitCalls = 0;
    s.grantedVersion = 0;
    SetHostResolver(nullptr);
}
// The comma expression registers the hook during static initialisation. The bool exists only to
// run that call and is never read.
const bool ResetRegistered = (testing::RegisterResetHook(ResetControls), true);
}  // namespace

// A function-local static, built on first use, so every call in the process shares one table.
WinSockState& State() {
    static WinSockState state;
    return state;
}

void SetLastError(int code) {
    LastError = code;
}

// Counts only sockets that have both a window and a nonzero event mask. For example, two sockets
// with windows, one of them with events 0, store 1. Callers hold the lock.
void RecountSelecting(WinSockState& s) {
    int n = 0;
    for (const auto& [id, r] : s.sockets) n += r.window != nullptr && r.events != 0;
    s.selecting.store(n, std::memory_order_relaxed);
}

}  // namespace winsock_detail

using namespace winsock_detail;

namespace {

// Returns SOCKET_ERROR (-1). Calls that return a SOCKET use the comma operator after it to return
// INVALID_SOCKET instead.
int Fail(int code) {
    SetLastError(code);
    return SOCKET_ERROR;
}

// The record of a live socket (lock held), or null with the error set.
SocketRec* Find(WinSockState& s, SOCKET id) {
    // Checked before the id, so any call made before WSAStartup, or after the last WSACleanup,
    // fails with WSANOTINITIALISED.
    if (s.startups == 0) {
        SetLastError(WSANOTINITIALISED);
        return nullptr;
    }
    auto it = s.sockets.find(id);
    if (it == s.sockets.end()) {
        SetLastError(WSAENOTSOCK);
        return nullptr;
    }
    return &it->second;
}

// An IPv4 address and port from a caller's socket address; 0 or an error code.
int ReadAddress(const sockaddr* name, int nameLength, uint32_t* address, uint16_t* port) {
    // The length is checked before the family is read. sockaddr_in here is 16 bytes (2 + 2 + 4 +
    // 8), so a shorter name gives WSAEFAULT.
    if (!name || nameLength < static_cast<int>(sizeof(sockaddr_in))) return WSAEFAULT;
    const sockaddr_in* in = reinterpret_cast<const sockaddr_in*>(name);
    if (in->sin_family != AF_INET) return WSAEAFNOSUPPORT;
    *address = in->sin_addr.s_addr;
    *port = in->sin_port;
    return 0;
}

// The low byte is the major version and the high byte the minor. For example, 0x0101 is granted as
// asked, while 0x0303 (3.3) and 0x0302 (2.3) both give 0x0202.
WORD GrantedVersion(WORD requested) {
    const int major = requested & 0xFF, minor = requested >> 8;
    if (major > 2 || (major == 2 && minor > 2)) return 0x0202;
    return requested;
}

}  // namespace

int WSAStartup(WORD versionRequested, WSADATA* data) {
    // An injected fault wins over every argument check and does not count as a startup.
    if (testing::ConsumeFault("WSAStartup")) return WSASYSNOTREADY;
    if (!data) return WSAEFAULT;
    if ((versionRequested & 0xFF) == 0) return WSAVERNOTSUPPORTED;
    WinSockState& s = State();
    {
        std::lock_guard<std::mutex> g(s.lock);
        *data = WSADATA{};
        data->wVersion = s.grantedVersion ? s.grantedVersion : GrantedVersion(versionRequested);
        data->wHighVersion = 0x0202;
        std::snprintf(data->szDescription, sizeof data->szDescription, "KzLib sockets");
        std::snprintf(data->szSystemStatus, sizeof data->szSystemStatus, "Running");
        data->iMaxSockets = 0x7FFF;
        // Each successful start adds one. WSACleanup undoes one per call, and only the last
        // cleanup tears the table down.
        ++s.startups;
    }
    // Registered after the lock is released.
    AddMessageSourcePoll(PollSocketEvents);
    return 0;
}

int WSACleanup() {
    WinSockState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    if (s.startups == 0) return Fail(WSANOTINITIALISED);
    // Descriptors and watch sets are closed, and the read-ahead set is cleared. nextSocket is not
    // reset, so ids stay unique across restarts.
    if (--s.startups == 0) {
        for (auto& [id, r] : s.sockets) CloseDescriptor(r.fd);
        s.sockets.clear();
        s.readAhead.clear();
        for (auto& [thread, set] : s.watchSets) CloseWatchSet(set);
        s.watchSets.clear();
        RecountSelecting(s);
    }
    return 0;
}

int WSAGetLastError() {
    return LastError;
}

int WSAAsyncSelect(SOCKET id, HWND window, UINT message, long events) {
    if (testing::ConsumeFault("WSAAsyncSelect")) return Fail(WSAENOBUFS);
    // The window and its thread are looked up before the lock is taken. With events 0 no window is
    // needed and the thread stays 0.
    const bool live = events == 0 || IsWindow(window);
    const DWORD windowThread = events == 0 ? 0 : GetWindowThreadProcessId(window, nullptr);
    WinSockState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    SocketRec* r = Find(s, id);
    if (!r) return SOCKET_ERROR;
    // Find runs first, so an unknown id reports its own error before a dead window gives
    // WSAEINVAL.
    if (!live) return Fail(WSAEINVAL);
    // The switch to non-blocking is one-way: even events 0 leaves the socket non-blocking.
    if (!r->nonBlocking) {
        int error = 0;
        if (SetDescriptorNonBlocking(r->fd, &error) != 0) return Fail(error);
        r->nonBlocking = true;
    }
    if (events == 0) {
        r->window = nullptr;
        r->message = 0;
        r->events = 0;
    } else {
        r->window = window;
        r->message = message;
        r->events = events;
        r->windowThread = windowThread;
        // A new selection re-arms every event. readSeen -1 lets any waiting byte raise FD_READ.
        r->readArmed = true;
        r->readSeen = -1;
        r->writeArmed = true;
        r->acceptArmed = true;
    }
    Rewatch(s, id, *r);
    RecountSelecting(s);
    return 0;
}

SOCKET socket(int family, int type, int protocol) {
    WinSockState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    if (s.startups == 0) return Fail(WSANOTINITIALISED), INVALID_SOCKET;
    if (family != AF_INET) return Fail(WSAEAFNOSUPPORT), INVALID_SOCKET;
    // Only TCP streams are made; protocol 0 counts as TCP.
    if (type != SOCK_STREAM || (protocol != 0 && protocol != IPPROTO_TCP)) return Fail(WSAEINVAL), INVALID_SOCKET;
    if (testing::ConsumeFault("socket")) return Fail(WSAENOBUFS), INVALID_SOCKET;
    int error = 0;
    const int fd = OpenTcpDescriptor(&error);
    if (fd < 0) return Fail(error), INVALID_SOCKET;
    // Ids start at 1 and only grow, so an event still queued for a closed socket never names a
    // later one.
    const SOCKET id = s.nextSocket++;
    // operator[] default-constructs the record: Fresh, blocking, with no events.
    s.sockets[id].fd = fd;
    return id;
}

int connect(SOCKET id, const sockaddr* name, int nameLength) {
    uint32_t address = 0;
    uint16_t port = 0;
    int fd = -1;
    bool nonBlocking = false;
    WinSockState& s = State();
    {
        std::lock_guard<std::mutex> g(s.lock);
        SocketRec* r = Find(s, id);
        if (!r) return SOCKET_ERROR;
        // The address is read after Find, so an unknown socket is reported before a bad address.
        if (const int bad = ReadAddress(name, nameLength, &address, &port)) return Fail(bad);
        if (r->stage == SocketStage::Connecting) return Fail(WSAEALREADY);
        if (r->stage == SocketStage::Connected) return Fail(WSAEISCONN);
        // Listening and Failed sockets both get WSAEINVAL, so a failed socket cannot connect
        // again.
        if (r->stage != SocketStage::Fresh) return Fail(WSAEINVAL);
        if (testing::ConsumeFault("connect")) return Fail(WSAENOBUFS);
        fd = r->fd;
        nonBlocking = r->nonBlocking;
    }
    int error = 0;
    // Runs without the lock because a blocking connect may wait. The record is found again
    // afterwards because it may have been closed in the meantime.
    const int result = ConnectIPv4(fd, address, port, &error);
    std::lock_guard<std::mutex> g(s.lock);
    SocketRec* r = Find(s, id);
    if (!r) return SOCKET_ERROR;
    if (result < 0) {
        r->stage = SocketStage::Failed;
        return Fail(error);
    }
    // A blocking connect has already reported its result, so connectReported stops any later
    // FD_CONNECT.
    if (!nonBlocking) {
        r->stage = SocketStage::Connected;
        r->connectReported = true;
        Rewatch(s, id, *r);
        return 0;
    }
    // Finished or not, a non-blocking connect reports through FD_CONNECT.
    r->stage = SocketStage::Connecting;
    Rewatch(s, id, *r);
    return Fail(WSAEWOULDBLOCK);
}

int bind(SOCKET id, const sockaddr* name, int nameLength) {
    uint32_t address = 0;
    uint16_t port = 0;
    WinSockState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    SocketRec* r = Find(s, id);
    if (!r) return SOCKET_ERROR;
    if (const int bad = ReadAddress(name, nameLength, &address, &port)) return Fail(bad);
    // Only a Fresh socket can be bound. The system call runs under the lock.
    if (r->stage != SocketStage::Fresh) return Fail(WSAEINVAL);
    int error = 0;
    return BindIPv4(r->fd, address, port, &error) == 0 ? 0 : Fail(error);
}

int listen(SOCKET id, int backlog) {
    WinSockState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    SocketRec* r = Find(s, id);
    if (!r) return SOCKET_ERROR;
    // A repeated listen succeeds without changing anything.
    if (r->stage == SocketStage::Listening) return 0;
    if (r->stage != SocketStage::Fresh) return Fail(WSAEISCONN);
    int error = 0;
    // For example, SOMAXCONN becomes 65535, and 0 or a negative backlog becomes 1.
    if (ListenOn(r->fd, std::clamp(backlog, 1, 0xFFFF), &error) != 0) return Fail(error);
    r->stage = SocketStage::Listening;
    Rewatch(s, id, *r);
    return 0;
}

SOCKET accept(SOCKET id, sockaddr* address, int* addressLength) {
    int fd = -1;
    WinSockState& s = State();
    {
        std::lock_guard<std::mutex> g(s.lock);
        SocketRec* r = Find(s, id);
        if (!r) return INVALID_SOCKET;
        if (r->stage != SocketStage::Listening) return Fail(WSAEINVAL), INVALID_SOCKET;
        // A length is needed only when an address buffer is given, and it must hold at least 16
        // bytes.
        if (address && (!addressLength || *addressLength < static_cast<int>(sizeof(sockaddr_in))))
            return Fail(WSAEFAULT), INVALID_SOCKET;
        if (testing::ConsumeFault("accept")) return Fail(WSAENOBUFS), INVALID_SOCKET;
        fd = r->fd;
    }
    uint32_t peer = 0;
    uint16_t port = 0;
    int error = 0;
    // Runs without the lock, since a blocking accept may wait for a peer.
    const int client = AcceptIPv4(fd, &peer, &port, &error);
    std::lock_guard<std::mutex> g(s.lock);
    SocketRec* r = Find(s, id);
    // If the listening socket was closed or cleaned up while accept ran, the new descriptor is
    // closed. The error is the one Find set.
    if (!r) {
        if (client >= 0) CloseDescriptor(client);
        return INVALID_SOCKET;
    }
    // FD_ACCEPT is re-armed whether the accept succeeded or failed.
    r->acceptArmed = true;
    Rewatch(s, id, *r);
    if (client < 0) return Fail(error), INVALID_SOCKET;
    // The new socket takes the listening socket's mode and events.
    if (r->nonBlocking && SetDescriptorNonBlocking(client, &error) != 0) {
        CloseDescriptor(client);
        return Fail(error), INVALID_SOCKET;
    }
    SocketRec added;
    added.fd = client;
    added.stage = SocketStage::Connected;
    added.connectReported = true;
    added.nonBlocking = r->nonBlocking;
    added.window = r->window;
    added.message = r->message;
    added.events = r->events;
    added.windowThread = r->windowThread;
    const SOCKET newId = s.nextSocket++;
    // The record is stored in the table first, and Rewatch then works on the stored copy.
    Rewatch(s, newId, s.sockets[newId] = std::move(added));
    RecountSelecting(s);
    if (address) {
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_port = port;
        in.sin_addr.s_addr = peer;
        *reinterpret_cast<sockaddr_in*>(address) = in;
        *addressLength = sizeof(sockaddr_in);
    }
    return newId;
}

// Why a receive or send is refused before it reaches the socket: a WinSock
// code, or 0.
int TransferRefusal(const SocketRec& r, const void* buffer, int length, bool flagsKnown, const char* call) {
    // The order of the checks decides which error wins. For example, a negative length gives
    // WSAEINVAL even on a socket that is not connected.
    if (length < 0) return WSAEINVAL;
    if (!buffer && length > 0) return WSAEFAULT;
    if (!flagsKnown) return WSAEOPNOTSUPP;
    if (r.stage != SocketStage::Connected) return WSAENOTCONN;
    // An injected fault looks like a connection reset to the caller.
    if (testing::ConsumeFault(call)) return WSAECONNRESET;
    return 0;
}

// A call that may block runs without the table's lock; a non-blocking one
// keeps it. The socket's record after the call, or null once it is gone.
template <class Call>
SocketRec* RunSocketCall(WinSockState& s, std::unique_lock<std::mutex>& held, SOCKET id, bool nonBlocking, Call call) {
    // The lock is held through a non-blocking call, so the record cannot have gone and find needs
    // no check. After a blocking call the socket may have been closed, so Find may return null.
    if (nonBlocking) {
        call();
        return &s.sockets.find(id)->second;
    }
    held.unlock();
    call();
    held.lock();
    return Find(s, id);
}

int recv(SOCKET id, char* buffer, int length, int flags) {
    WinSockState& s = State();
    std::unique_lock<std::mutex> g(s.lock);
    SocketRec* r = Find(s, id);
    if (!r) return SOCKET_ERROR;
    // recv accepts MSG_PEEK as its only flag; any other bit gives WSAEOPNOTSUPP.
    if (const int refused = TransferRefusal(*r, buffer, length, (flags & ~MSG_PEEK) == 0, "recv")) return Fail(refused);
    const bool peek = (flags & MSG_PEEK) != 0;
    const int fd = r->fd;
    int error = 0;
    int64_t n = -1;
    // On the non-blocking path the lock is held throughout, so this pointer stays valid inside the
    // call.
    SocketInbox* inbox = &r->inbox;
    // Only non-blocking sockets read ahead: a blocking receive runs without
    // the lock, and sockets never go back to blocking.
    r = RunSocketCall(s, g, id, r->nonBlocking, [&, nonBlocking = r->nonBlocking] {
        n = nonBlocking ? ReceiveThroughInbox(*inbox, fd, buffer, static_cast<size_t>(length), peek, &error)
                        : ReceiveBytes(fd, buffer, static_cast<size_t>(length), peek, &error);
    });
    if (r) {
        // Sockets that still hold read-ahead bytes stay in readAhead so that the polls look at
        // them.
        if (r->inbox.Held() > 0) {
            s.readAhead.insert(id);
        } else {
            s.readAhead.erase(id);
        }
        r->readArmed = true;
        // A peek that got less than it asked for saw every byte waiting.
        r->readSeen = peek && n >= 0 && n < length ? static_cast<int>(n) : -1;
        Rewatch(s, id, *r);
    }
    // The result is returned even when the socket vanished during a blocking receive.
    return n < 0 ? Fail(error) : static_cast<int>(n);
}

int send(SOCKET id, const char* buffer, int length, int flags) {
    WinSockState& s = State();
    std::unique_lock<std::mutex> g(s.lock);
    SocketRec* r = Find(s, id);
    if (!r) return SOCKET_ERROR;
    if (const int refused = TransferRefusal(*r, buffer, length, flags == 0, "send")) return Fail(refused);
    int asked = length;
    // Each send made under a limit uses up one of the limited calls. For example,
    // LimitSocketSends(10, 2) caps the next two sends at 10 bytes each.
    if (s.sendLimitCalls > 0) {
        --s.sendLimitCalls;
        asked = std::min(asked, s.sendLimitBytes);
        // A zero-byte limit fails a non-empty send without touching the descriptor, and arms
        // FD_WRITE as a full buffer would. An empty send still goes through.
        if (asked == 0 && length > 0) {
            r->writeArmed = true;
            Rewatch(s, id, *r);
            return Fail(WSAEWOULDBLOCK);
        }
    }
    const int fd = r->fd;
    int error = 0;
    int64_t n = -1;
    r = RunSocketCall(s, g, id, r->nonBlocking, [&] { n = SendBytes(fd, buffer, static_cast<size_t>(asked), &error); });
    // A send that could not take everything is told when the socket takes bytes again.
    if (r && (n < 0 ? error == WSAEWOULDBLOCK : n < length)) {
        r->writeArmed = true;
        Rewatch(s, id, *r);
    }
    return n < 0 ? Fail(error) : static_cast<int>(n);
}

int closesocket(SOCKET id) {
    WinSockState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    SocketRec* r = Find(s, id);
    if (!r) return SOCKET_ERROR;
    // The record leaves its watch set before its descriptor is closed and the record erased.
    // Dropping it from readAhead stops the polls from looking at it.
    Unwatch(id, *r);
    CloseDescriptor(r->fd);
    s.sockets.erase(id);
    s.readAhead.erase(id);
    RecountSelecting(s);
    return 0;
}

u_short htons(u_short value) {
    // Swaps bytes only on little-endian hosts. For example, 80 (0x0050) becomes 0x5000.
    if constexpr (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) return __builtin_bswap16(value);
    return value;
}

u_short ntohs(u_short value) {
    // A 16-bit byte swap is its own inverse.
    return htons(value);
}

void LimitSocketSends(int maxBytes, int calls) {
    WinSockState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    // Negative values clamp to 0, and 0 calls turns the limit off.
    s.sendLimitBytes = std::max(maxBytes, 0);
    s.sendLimitCalls = std::max(calls, 0);
}

void SetGrantedWinSockVersion(WORD version) {
    WinSockState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    // 0 restores the default rule of GrantedVersion.
    s.grantedVersion = version;
}

int GetOpenSocketCount() {
    WinSockState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    return static_cast<int>(s.sockets.size());
}

int GetSocketLocalPort(uintptr_t id) {
    WinSockState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    // Unlike the calls above, this needs no WSAStartup. An unknown id gives 0, and LocalPort's
    // network-order port is converted to host order.
    auto it = s.sockets.find(id);
    return it == s.sockets.end() ? 0 : ntohs(LocalPort(it->second.fd));
}

}  // namespace plat
