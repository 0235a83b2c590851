#pragma once
// A peer speaking plain TCP on 127.0.0.1 through the system's sockets, for
// tests of the socket stand-in and the network: listen, accept, connect,
// send, receive with a time limit, close or reset. Kept apart from the
// stand-in's header, whose names collide with the system's. Descriptors are
// plain ints; failures give -1 or false.
#include <cstddef>
#include <cstdint>
#include <string>

namespace kztest {

// A listening descriptor on 127.0.0.1 (port 0: any free one) and its port.
int RawListen(int port, int* boundPort);
// An accepted descriptor within the time, or -1.
int RawAccept(int listenFd, int timeoutMs);
// A connected descriptor to 127.0.0.1:port, or -1.
int RawConnect(int port);
bool RawSendAll(int fd, const void* data, size_t size);
// Sends what the socket takes without waiting; the count (0 when full).
size_t RawSendSome(int fd, const void* data, size_t size);
// True once every byte sent has been acknowledged by the other end, that is,
// waits in its receive buffer (or was read), within the time.
bool RawWaitDelivered(int fd, int timeoutMs);
// Exactly size bytes within the time.
bool RawRecvExact(int fd, void* out, size_t size, int timeoutMs);
// Everything that arrives until the peer closes or the time runs out.
std::string RawRecvUntilClosed(int fd, int timeoutMs);
// True when the peer has closed (orderly or reset) within the time.
bool RawPeerClosed(int fd, int timeoutMs);
void RawClose(int fd);
// Closes with a reset instead of an orderly close.
void RawReset(int fd);
void RawSetBuffers(int fd, int sendBytes, int receiveBytes);
// A port of 127.0.0.1 that nothing listens on now.
int FreeLoopbackPort();
// True when the port of 127.0.0.1 can be listened on now.
bool LoopbackPortFree(int port);
// Raises the descriptor limit to at least `wanted`; false when the hard limit is lower.
bool RaiseDescriptorLimit(int wanted);
// Milliseconds of the machine's monotonic clock, for a test's own deadlines.
int64_t RealMilliseconds();
// True when the system's resolver gives an IPv4 address for "localhost".
bool SystemKnowsLocalhost();
// Four bytes of a little-endian frame length.
std::string FrameLength(int32_t length);

}  // namespace kztest
