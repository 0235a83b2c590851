#pragma once
// Controls of the socket stand-in that no Windows program has: the host
// resolver, limits on what sends take, the version WSAStartup grants and the
// count of open sockets. Tests use them; the library does not. This header
// does not collide with the system's socket headers.
#include <cstdint>

#include "platform/kernel/win_types.h"

namespace plat {

// What a host look-up found: IPv4 addresses of 4 bytes, or (a host with no
// IPv4 address) IPv6 addresses of 16 bytes.
constexpr int MaxHostAddresses = 8;
struct HostAddresses {
    int ipv6;
    int count;
    uint8_t address[MaxHostAddresses][16];
};
// 0 and the addresses, or -1: no such host.
using HostResolver = int (*)(const char* name, HostAddresses* out);
// Null puts back the system resolver (getaddrinfo).
void SetHostResolver(HostResolver resolver);

// The next `calls` send calls take at most `maxBytes` bytes each; 0 bytes
// makes them fail with WSAEWOULDBLOCK as a full buffer does.
void LimitSocketSends(int maxBytes, int calls);

// The version WSAStartup grants; 0 (the default) grants what is asked for up to 2.2.
void SetGrantedWinSockVersion(WORD version);

// Sockets made and not yet closed.
int GetOpenSocketCount();
// The local port (host order) of a bound or connected socket, 0 when unknown.
int GetSocketLocalPort(uintptr_t socket);

}  // namespace plat
