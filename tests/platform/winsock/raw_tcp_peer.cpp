/*
 * Wraps the Linux socket calls into small helpers that let a test act as the far end of a TCP
 * connection on 127.0.0.1. Each wait goes through poll with EINTR retried, and the receive that
 * follows uses MSG_DONTWAIT so a wakeup with nothing to read cannot block. Sends use MSG_NOSIGNAL,
 * so writing to a closed peer gives false rather than SIGPIPE. RawListen also serves as the port
 * probe for FreeLoopbackPort and LoopbackPortFree, and RealMilliseconds supplies the monotonic
 * deadlines for RawWaitDelivered. Descriptors are close-on-exec and belong to the caller, who
 * closes them with RawClose or RawReset.
 */
#include "raw_tcp_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace kztest {

namespace {

sockaddr_in Loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// True only when poll reports the descriptor ready; a timeout returns 0 and any error other than
// EINTR returns -1, and both give false.
bool WaitFor(int fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    int r;
    do { r = ::poll(&p, 1, timeoutMs); } while (r < 0 && errno == EINTR);
    return r > 0;
}

}  // namespace

int RawListen(int port, int* boundPort) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // SO_REUSEADDR lets a port that was just released be bound again at once; if setting it fails,
    // that failure is ignored.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a = Loopback(port);
    socklen_t length = sizeof a;
    // getsockname reads back the port the kernel chose when port is 0, so boundPort holds a real
    // port; any failing step closes fd and returns -1.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4096) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
        ::close(fd);
        return -1;
    }
    if (boundPort) *boundPort = ntohs(a.sin_port);
    return fd;
}

int RawAccept(int listenFd, int timeoutMs) {
    if (!WaitFor(listenFd, POLLIN, timeoutMs)) return -1;
    // accept4 itself may still fail after poll and then returns -1.
    return ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
}

int RawConnect(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const sockaddr_in a = Loopback(port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool RawSendAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        // A full buffer gives EAGAIN: wait up to 5 s for room and retry, and fail if the room
        // never comes.
        if (n < 0 && errno == EAGAIN && WaitFor(fd, POLLOUT, 5000)) continue;
        // A return of 0 is treated as failure, so the loop cannot spin without progress.
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

size_t RawSendSome(int fd, const void* data, size_t size) {
    // A full buffer or any error gives -1 from send, and both are reported as 0 bytes.
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

bool RawWaitDelivered(int fd, int timeoutMs) {
    const int64_t end = RealMilliseconds() + timeoutMs;
    for (;;) {
        int unacknowledged = -1;
        // SIOCOUTQ reports the bytes still held in the send queue, which includes those sent but
        // not yet acknowledged, so zero means the other end's stack has them all.
        if (::ioctl(fd, SIOCOUTQ, &unacknowledged) != 0) return false;
        if (unacknowledged == 0) return true;
        // The deadline is checked between tries, and poll with no descriptors sleeps about 1 ms
        // between them.
        if (RealMilliseconds() >= end) return false;
        ::poll(nullptr, 0, 1);
    }
}

bool RawRecvExact(int fd, void* out, size_t size, int timeoutMs) {
    char* p = static_cast<char*>(out);
    while (size > 0) {
        // The time limit applies to each wait, not to the whole read, so the total time may exceed
        // timeoutMs.
        if (!WaitFor(fd, POLLIN, timeoutMs)) return false;
        const ssize_t n = ::recv(fd, p, size, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // A return of 0 means the peer closed before size bytes came, which gives false; the bytes
        // read so far stay in out.
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

std::string RawRecvUntilClosed(int fd, int timeoutMs) {
    std::string got;
    char buffer[65536];
    while (WaitFor(fd, POLLIN, timeoutMs)) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // Stops on close or error but still returns what came, so the caller cannot tell a close
        // from a timeout by the result.
        if (n <= 0) break;
        got.append(buffer, static_cast<size_t>(n));
    }
    return got;
}

bool RawPeerClosed(int fd, int timeoutMs) {
    char buffer[4096];
    while (WaitFor(fd, POLLIN, timeoutMs)) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // A return of 0 (orderly close) and an error such as a reset both count as closed; any
        // data read on the way is discarded.
        if (n <= 0) return true;
    }
    return false;
}

void RawClose(int fd) {
    if (fd >= 0) ::close(fd);
}

void RawReset(int fd) {
    if (fd < 0) return;
    // Linger on with a zero time makes close drop unsent data and send a reset instead of an
    // orderly close.
    const linger l{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    ::close(fd);
}

void RawSetBuffers(int fd, int sendBytes, int receiveBytes) {
    // A size of zero or less keeps the system default; the kernel may adjust the value it is
    // given.
    if (sendBytes > 0) ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBytes, sizeof sendBytes);
    if (receiveBytes > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBytes, sizeof receiveBytes);
}

int FreeLoopbackPort() {
    int port = 0;
    // The port is free only at the moment of the check, because the probe socket is closed before
    // the port is returned.
    const int fd = RawListen(0, &port);
    RawClose(fd);
    return fd < 0 ? -1 : port;
}

bool LoopbackPortFree(int port) {
    const int fd = RawListen(port, nullptr);
    RawClose(fd);
    return fd >= 0;
}

bool RaiseDescriptorLimit(int wanted) {
    rlimit l{};
    if (::getrlimit(RLIMIT_NOFILE, &l) != 0) return false;
    // When the soft limit is already high enough it is left alone; otherwise only the soft limit
    // is raised, and never above the hard limit.
    if (l.rlim_cur >= static_cast<rlim_t>(wanted)) return true;
    if (l.rlim_max < static_cast<rlim_t>(wanted)) return false;
    l.rlim_cur = static_cast<rlim_t>(wanted);
    return ::setrlimit(RLIMIT_NOFILE, &l) == 0;
}

int64_t RealMilliseconds() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    // For example, 2 s and 500000000 ns give 2500 ms.
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

std::string FrameLength(int32_t length) {
    // The cast to unsigned lets negative lengths through as their bit pattern; the low byte comes
    // first, so 258 gives 02 01 00 00.
    const uint32_t v = static_cast<uint32_t>(length);
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                       static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
}

bool SystemKnowsLocalhost() {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    // The hints ask only for IPv4 results, and the list is freed at once because only success
    // matters.
    if (getaddrinfo("localhost", nullptr, &hints, &found) != 0) return false;
    freeaddrinfo(found);
    return true;
}

}  // namespace kztest
