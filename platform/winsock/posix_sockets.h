#pragma once
// The BSD socket calls behind the WinSock stand-in, in neutral names: this
// header sees neither the system's socket headers nor winsock.h, whose names
// collide. Failures give -1 and a WinSock error code in *error.
#include <cstddef>
#include <cstdint>

namespace plat {
struct HostAddresses;
}

namespace plat::winsock_detail {

// A TCP/IPv4 descriptor, blocking, closed on exec.
int OpenTcpDescriptor(int* error);
int CloseDescriptor(int fd);
int SetDescriptorNonBlocking(int fd, int* error);
// Address and port in network byte order. 0 connected, 1 under way (the
// descriptor is non-blocking), -1 failed.
int ConnectIPv4(int fd, uint32_t address, uint16_t port, int* error);
// Binding allows a port whose old connections are still closing, as the
// platform does.
int BindIPv4(int fd, uint32_t address, uint16_t port, int* error);
int ListenOn(int fd, int backlog, int* error);
// A new blocking descriptor and the peer's address and port (network order), or -1.
int AcceptIPv4(int fd, uint32_t* address, uint16_t* port, int* error);
// Counts, 0 at the peer's orderly close, or -1. Sends never raise SIGPIPE.
int64_t ReceiveBytes(int fd, void* buffer, size_t size, bool peek, int* error);
int64_t SendBytes(int fd, const void* buffer, size_t size, int* error);
// Bytes waiting to be received, 0 when none or on failure.
int BytesWaiting(int fd);
// The descriptor's pending error as a WinSock code (0 when none); clears it.
int TakeDescriptorError(int fd);
// The local port (network order) of a bound descriptor, 0 on failure.
uint16_t LocalPort(int fd);

// Readiness of many descriptors, watched in a set (level-triggered).
enum : uint8_t {
    PollReadable = 1,
    PollWritable = 2,
    PollPeerClosed = 4,  // the peer will send no more
    PollHangUp = 8,      // both directions are gone, or an error is pending (always reported)
};
struct ReadyEntry {
    uint64_t key;
    uint8_t got;
};
int OpenWatchSet();
void CloseWatchSet(int set);
// Watches the descriptor for `want` (PollReadable | PollWritable |
// PollPeerClosed) under `key`; `was` is what it was watched for (0: not in
// the set), want 0 takes it out. 0, or -1.
int Watch(int set, int fd, uint64_t key, uint8_t was, uint8_t want);
// What is ready now, without waiting: the count written (at most max), or -1.
int TakeReady(int set, ReadyEntry* out, int max);

// The machine's monotonic clock in nanoseconds (the pace of socket polls,
// which is the platform's business and not the program's clock).
uint64_t MonotonicNanoseconds();

// A WinSock error code for an errno value.
int WinSockErrorOf(int errnoValue);

// Host look-up through the system resolver (the stand-in's default): 0 found, -1 not.
int ResolveWithSystem(const char* name, HostAddresses* out);

}  // namespace plat::winsock_detail
