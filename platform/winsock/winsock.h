#pragma once
// The WinSock 1.1 stand-in: TCP sockets over BSD sockets, WSAAsyncSelect
// events posted to a window as messages, and host look-up.
//
// Sockets are ids of our own, never 0 and never handed out twice in a
// process, so an event still queued for a closed socket never names a later
// one. A socket is blocking until WSAAsyncSelect makes it non-blocking.
//
// Events are found by a poll that the PeekMessageA calls of the window's
// thread run (at most once every 0.1 ms of real time), and posted to the window as (wParam the socket, lParam the event
// | error << 16). Each event is posted once and re-armed as the platform does:
//  - FD_READ after any recv on the socket while bytes wait, except that a
//    peek that got fewer bytes than it asked for re-arms it only for bytes
//    that arrive after it (a reader that found too little waits for more
//    instead of being told again at once);
//  - FD_WRITE after a send that failed with WSAEWOULDBLOCK or took fewer
//    bytes than asked, once the socket takes bytes again;
//  - FD_ACCEPT after each accept;
//  - FD_CONNECT once, with the error of a failed connect;
//  - FD_CLOSE once, when the peer has closed (after an FD_READ for bytes
//    still waiting) or the connection was reset (error WSAECONNRESET).
// A new WSAAsyncSelect re-arms every event. Sends never raise SIGPIPE.
#include <cstdint>

#include "platform/kernel/win_types.h"
#include "platform/user/user_types.h"
#include "platform/winsock/winsock_errors.h"

namespace plat {

using SOCKET = uintptr_t;
using u_short = uint16_t;
using u_long = uint32_t;
constexpr SOCKET INVALID_SOCKET = ~static_cast<SOCKET>(0);
constexpr int SOCKET_ERROR = -1;

constexpr int AF_INET = 2;
constexpr int AF_INET6 = 23;
constexpr int SOCK_STREAM = 1;
constexpr int IPPROTO_TCP = 6;
constexpr int MSG_PEEK = 2;
constexpr u_long INADDR_ANY = 0;
constexpr u_long INADDR_NONE = 0xFFFFFFFFu;
constexpr int SOMAXCONN = 0x7FFFFFFF;

// Event bits of WSAAsyncSelect.
constexpr long FD_READ = 1;
constexpr long FD_WRITE = 2;
constexpr long FD_OOB = 4;
constexpr long FD_ACCEPT = 8;
constexpr long FD_CONNECT = 16;
constexpr long FD_CLOSE = 32;
inline WORD WSAGETSELECTEVENT(LPARAM lParam) {
    return static_cast<WORD>(lParam & 0xFFFF);
}
inline WORD WSAGETSELECTERROR(LPARAM lParam) {
    return static_cast<WORD>((lParam >> 16) & 0xFFFF);
}

struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[257];
    char szSystemStatus[129];
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
};

struct in_addr {
    u_long s_addr;  // network byte order
};
struct sockaddr {
    u_short sa_family;
    char sa_data[14];
};
struct sockaddr_in {
    short sin_family;
    u_short sin_port;  // network byte order
    in_addr sin_addr;
    char sin_zero[8];
};
struct hostent {
    char* h_name;
    char** h_aliases;
    short h_addrtype;
    short h_length;
    char** h_addr_list;  // null-terminated
};

// Fault name "WSAStartup": fails with WSASYSNOTREADY. Each successful start
// needs a WSACleanup; the last one closes every socket still open.
int WSAStartup(WORD versionRequested, WSADATA* data);
int WSACleanup();
// The error of the calling thread's last failed call.
int WSAGetLastError();
// Fault name "WSAAsyncSelect". events 0 stops the events (the socket stays
// non-blocking).
int WSAAsyncSelect(SOCKET s, HWND window, UINT message, long events);

// Fault names are the calls' names ("socket", "connect", "accept", "recv",
// "send"); recv and send then fail with WSAECONNRESET, the others with
// WSAENOBUFS.
SOCKET socket(int family, int type, int protocol);
int connect(SOCKET s, const sockaddr* name, int nameLength);
int bind(SOCKET s, const sockaddr* name, int nameLength);
int listen(SOCKET s, int backlog);
SOCKET accept(SOCKET s, sockaddr* address, int* addressLength);
// A negative length fails with WSAEINVAL.
int recv(SOCKET s, char* buffer, int length, int flags);
int send(SOCKET s, const char* buffer, int length, int flags);
int closesocket(SOCKET s);

// A host entry in storage of the calling thread, valid until its next
// look-up, or null (WSAHOST_NOT_FOUND). A host with no IPv4 address gives its
// IPv6 addresses (h_addrtype AF_INET6, h_length 16).
hostent* gethostbyname(const char* name);
// A dotted IPv4 address in network byte order, or INADDR_NONE.
u_long inet_addr(const char* text);
u_short htons(u_short value);
u_short ntohs(u_short value);

}  // namespace plat
