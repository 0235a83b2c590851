#include "platform/winsock/socket_inbox.h"

#include <cstring>

#include "platform/winsock/posix_sockets.h"
#include "platform/winsock/winsock_errors.h"

namespace plat::winsock_detail {

namespace {

// One read-ahead takes at most this much. A receive of at least
// ReadAheadBelow bytes takes what the inbox holds and reads the rest straight
// into the caller's buffer; a smaller one always finds room for its whole
// count in the inbox.
constexpr size_t InboxBytes = 64 * 1024;
constexpr size_t ReadAheadBelow = 16 * 1024;

size_t Serve(SocketInbox& inbox, char* buffer, size_t length, bool peek) {
    const size_t n = length < inbox.Held() ? length : inbox.Held();
    if (n > 0) std::memcpy(buffer, inbox.block.get() + inbox.start, n);
    if (!peek) inbox.start += n;
    if (inbox.start == inbox.end) inbox.start = inbox.end = 0;
    return n;
}

// The outcome when the system's receive gave `got` (count, 0 or -1) after
// `served` bytes from the inbox. The system tells a failure once: behind
// served bytes it is kept and told when the inbox is empty. The peer's close
// needs no keeping, the system tells it again.
int64_t Combine(SocketInbox& inbox, size_t served, int64_t got, const int* error) {
    if (got > 0) return static_cast<int64_t>(served) + got;
    if (served == 0) return got;
    if (got < 0 && *error != WSAEWOULDBLOCK) inbox.heldError = *error;
    return static_cast<int64_t>(served);
}

}  // namespace

int64_t ReceiveThroughInbox(SocketInbox& inbox, int fd, char* buffer, size_t length, bool peek, int* error) {
    if (inbox.Held() == 0 && inbox.heldError != 0) {
        *error = inbox.heldError;
        inbox.heldError = 0;
        return -1;
    }
    if (length == 0) return ReceiveBytes(fd, buffer, 0, peek, error);
    if (inbox.Held() >= length) return static_cast<int64_t>(Serve(inbox, buffer, length, peek));
    const size_t held = inbox.Held();
    if (length >= ReadAheadBelow) {
        // A large receive: what the inbox holds, then the rest straight from the system.
        if (held > 0) std::memcpy(buffer, inbox.block.get() + inbox.start, held);
        const int64_t got = ReceiveBytes(fd, buffer + held, length - held, peek, error);
        if (!peek) inbox.start = inbox.end = 0;
        return Combine(inbox, held, got, error);
    }
    // A small receive: top the inbox up with what waits, then serve from it.
    if (!inbox.block) inbox.block = std::make_unique<char[]>(InboxBytes);
    if (inbox.start > 0) {
        std::memmove(inbox.block.get(), inbox.block.get() + inbox.start, held);
        inbox.start = 0;
        inbox.end = held;
    }
    const int64_t got = ReceiveBytes(fd, inbox.block.get() + inbox.end, InboxBytes - inbox.end, false, error);
    if (got > 0) inbox.end += static_cast<size_t>(got);
    if (inbox.Held() == 0) return got;
    return Combine(inbox, Serve(inbox, buffer, length, peek), got < 0 ? got : 0, error);
}

}  // namespace plat::winsock_detail
