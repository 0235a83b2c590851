#pragma once
// Read-ahead for small receives of non-blocking sockets (not for callers
// outside platform/winsock): a receive smaller than a block takes what waits
// in the system, up to a block, in one call and serves the next small
// receives from it, so that a stream of short messages costs one system call
// per block rather than one per receive. What a receive returns is what it
// would have returned from the system: every byte waiting, in order, up to
// the count asked for.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace plat::winsock_detail {

struct SocketInbox {
    std::unique_ptr<char[]> block;  // made at the first read-ahead
    size_t start = 0;               // first byte not yet taken
    size_t end = 0;                 // one past the last byte read ahead
    int heldError = 0;              // a receive failure that came behind bytes read ahead, told once they are taken

    size_t Held() const { return end - start; }
};

// A receive of a non-blocking descriptor through its inbox: the count, 0 at
// the peer's orderly close, or -1 with a WinSock code in *error.
int64_t ReceiveThroughInbox(SocketInbox& inbox, int fd, char* buffer, size_t length, bool peek, int* error);

}  // namespace plat::winsock_detail
