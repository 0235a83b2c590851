// The BSD socket calls behind the stand-in. Only this file sees the system's
// socket headers.
#include "platform/winsock/posix_sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/winsock/winsock_controls.h"
#include "platform/winsock/winsock_errors.h"

namespace plat::winsock_detail {

namespace {

// Reads errno, so it must run straight after the failing call, before anything else can change
// errno.
int Fail(int* error) {
    *error = WinSockErrorOf(errno);
    return -1;
}

// Address and port are stored as given, so both must already be in network byte order.
sockaddr_in MakeAddress(uint32_t address, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = port;
    a.sin_addr.s_addr = address;
    return a;
}

// Bytes go out when they are sent: a short frame is not held back until the
// peer has acknowledged the one before it.
void NoSendDelay(int fd) {
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

}  // namespace

int WinSockErrorOf(int e) {
    switch (e) {
    case 0:
        return 0;
    case EAGAIN:
    case EINPROGRESS:
        return WSAEWOULDBLOCK;
    case EINTR:
        return WSAEINTR;
    case EBADF:
        return WSAENOTSOCK;
    case EFAULT:
        return WSAEFAULT;
    case EINVAL:
        return WSAEINVAL;
    case EMFILE:
    case ENFILE:
        return WSAEMFILE;
    case EALREADY:
        return WSAEALREADY;
    case ENOTSOCK:
        return WSAENOTSOCK;
    case EMSGSIZE:
        return WSAEMSGSIZE;
    case EOPNOTSUPP:
        return WSAEOPNOTSUPP;
    case EAFNOSUPPORT:
        return WSAEAFNOSUPPORT;
    case EADDRINUSE:
        return WSAEADDRINUSE;
    case EADDRNOTAVAIL:
        return WSAEADDRNOTAVAIL;
    case ENETDOWN:
        return WSAENETDOWN;
    case ENETUNREACH:
        return WSAENETUNREACH;
    case ECONNABORTED:
        return WSAECONNABORTED;
    case ECONNRESET:
    case EPIPE:
        return WSAECONNRESET;
    case ENOBUFS:
    case ENOMEM:
        return WSAENOBUFS;
    case EISCONN:
        return WSAEISCONN;
    case ENOTCONN:
        return WSAENOTCONN;
    case ESHUTDOWN:
        return WSAESHUTDOWN;
    case ETIMEDOUT:
        return WSAETIMEDOUT;
    case ECONNREFUSED:
        return WSAECONNREFUSED;
    case EHOSTUNREACH:
    case EHOSTDOWN:
        return WSAEHOSTUNREACH;
    // Any errno not listed above becomes WSAEINVAL.
    default:
        return WSAEINVAL;
    }
}

int OpenTcpDescriptor(int* error) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) return Fail(error);
    // Accepted descriptors get the same option in AcceptIPv4.
    NoSendDelay(fd);
    return fd;
}

int CloseDescriptor(int fd) {
    return ::close(fd);
}

int SetDescriptorNonBlocking(int fd, int* error) {
    const int flags = ::fcntl(fd, F_GETFL);
    // Reads the flags first so that setting O_NONBLOCK keeps the others.
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return Fail(error);
    return 0;
}

int ConnectIPv4(int fd, uint32_t address, uint16_t port, int* error) {
    const sockaddr_in a = MakeAddress(address, port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) return 0;
    // A non-blocking connect still under way returns 1 with *error untouched; its outcome is read
    // later through TakeDescriptorError.
    if (errno == EINPROGRESS) return 1;
    return Fail(error);
}

int BindIPv4(int fd, uint32_t address, uint16_t port, int* error) {
    // SO_REUSEADDR is set before bind, and a failure to set it is ignored.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in a = MakeAddress(address, port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) return Fail(error);
    return 0;
}

int ListenOn(int fd, int backlog, int* error) {
    return ::listen(fd, backlog) == 0 ? 0 : Fail(error);
}

int AcceptIPv4(int fd, uint32_t* address, uint16_t* port, int* error) {
    sockaddr_in a{};
    socklen_t length = sizeof a;
    // accept4 sets close-on-exec in the same call as the accept.
    const int client = ::accept4(fd, reinterpret_cast<sockaddr*>(&a), &length, SOCK_CLOEXEC);
    if (client < 0) return Fail(error);
    NoSendDelay(client);
    *address = a.sin_addr.s_addr;
    *port = a.sin_port;
    return client;
}

int64_t ReceiveBytes(int fd, void* buffer, size_t size, bool peek, int* error) {
    const ssize_t n = ::recv(fd, buffer, size, peek ? MSG_PEEK : 0);
    // 0 passes through as the peer's orderly close; with peek the bytes stay queued for the next
    // receive.
    return n < 0 ? Fail(error) : n;
}

int64_t SendBytes(int fd, const void* buffer, size_t size, int* error) {
    // MSG_NOSIGNAL turns a send to a closed peer into EPIPE, reported as WSAECONNRESET, instead of
    // a signal.
    const ssize_t n = ::send(fd, buffer, size, MSG_NOSIGNAL);
    return n < 0 ? Fail(error) : n;
}

int BytesWaiting(int fd) {
    int n = 0;
    // A failing ioctl and a non-positive count both give 0.
    return ::ioctl(fd, FIONREAD, &n) == 0 && n > 0 ? n : 0;
}

int TakeDescriptorError(int fd) {
    int e = 0;
    socklen_t length = sizeof e;
    // Reading SO_ERROR clears the pending error; if the read itself fails, its errno is reported
    // instead.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &e, &length) != 0) return WinSockErrorOf(errno);
    return WinSockErrorOf(e);
}

uint16_t LocalPort(int fd) {
    sockaddr_in a{};
    socklen_t length = sizeof a;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0) return 0;
    return a.sin_port;
}

uint64_t MonotonicNanoseconds() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    // tv_sec 2 and tv_nsec 5 give 2000000005.
    return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec);
}

int OpenWatchSet() {
    return ::epoll_create1(EPOLL_CLOEXEC);
}

void CloseWatchSet(int set) {
    if (set >= 0) ::close(set);
}

int Watch(int set, int fd, uint64_t key, uint8_t was, uint8_t want) {
    // want 0 removes the descriptor only if it is in the set; was and want both 0 is a no-op
    // returning 0.
    if (want == 0) return was == 0 ? 0 : ::epoll_ctl(set, EPOLL_CTL_DEL, fd, nullptr);
    epoll_event e{};
    if (want & PollReadable) e.events |= EPOLLIN;
    if (want & PollWritable) e.events |= EPOLLOUT;
    if (want & PollPeerClosed) e.events |= EPOLLRDHUP;
    e.data.u64 = key;
    // was picks add or modify, so it must match what the set holds or epoll_ctl fails.
    return ::epoll_ctl(set, was == 0 ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, fd, &e);
}

int TakeReady(int set, ReadyEntry* out, int max) {
    epoll_event events[256];
    if (max > 256) max = 256;
    int n;
    // A zero timeout never blocks; an interrupted wait is retried, and max is capped at the 256
    // entries of the stack array.
    do { n = ::epoll_wait(set, events, max, 0); } while (n < 0 && errno == EINTR);
    for (int i = 0; i < n; ++i) {
        const uint32_t got = events[i].events;
        uint8_t g = 0;
        if (got & EPOLLIN) g |= PollReadable;
        if (got & EPOLLOUT) g |= PollWritable;
        if (got & EPOLLRDHUP) g |= PollPeerClosed;
        // epoll reports hang-up and error whether asked for or not; both become PollHangUp.
        if (got & (EPOLLHUP | EPOLLERR)) g |= PollHangUp;
        out[i] = {events[i].data.u64, g};
    }
    return n;
}

int ResolveWithSystem(const char* name, HostAddresses* out) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // A failed or empty look-up returns -1 and leaves *out as it was.
    if (::getaddrinfo(name, nullptr, &hints, &found) != 0 || !found) return -1;
    *out = HostAddresses{};
    // IPv4 addresses when there are any; else the IPv6 ones.
    for (int pass = 0; pass < 2 && out->count == 0; ++pass) {
        // The IPv6 pass runs only when the IPv4 pass kept nothing.
        const int family = pass == 0 ? AF_INET : AF_INET6;
        for (addrinfo* a = found; a && out->count < MaxHostAddresses; a = a->ai_next) {
            if (a->ai_family != family) continue;
            // The candidate is written into the next free slot and kept only by raising count
            // below, so a repeat is overwritten by the next address.
            uint8_t* slot = out->address[out->count];
            if (family == AF_INET) {
                std::memcpy(slot, &reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr, 4);
            } else {
                std::memcpy(slot, &reinterpret_cast<const sockaddr_in6*>(a->ai_addr)->sin6_addr, 16);
            }
            // getaddrinfo repeats an address once per socket type it allows.
            bool repeated = false;
            for (int i = 0; i < out->count; ++i)
                repeated = repeated || std::memcmp(out->address[i], slot, family == AF_INET ? 4 : 16) == 0;
            if (!repeated) ++out->count;
        }
        // ipv6 is 0 after an IPv4 pass that found addresses and 1 after the IPv6 pass; with none
        // found the count stays 0 and -1 is returned.
        out->ipv6 = pass;
    }
    ::freeaddrinfo(found);
    return out->count > 0 ? 0 : -1;
}

}  // namespace plat::winsock_detail
