#pragma once
// Shared state of the socket stand-in (not for callers outside platform/winsock).
// One mutex guards the table; messages are posted after it is released.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>

#include "platform/winsock/socket_inbox.h"
#include "platform/winsock/winsock.h"

namespace plat::winsock_detail {

enum class SocketStage {
    Fresh,       // made, neither connecting nor listening
    Connecting,  // a non-blocking connect is under way
    Connected,
    Listening,
    Failed,  // the connect failed
};

struct SocketRec {
    int fd = -1;
    SocketStage stage = SocketStage::Fresh;
    bool nonBlocking = false;
    // WSAAsyncSelect.
    HWND window = nullptr;
    UINT message = 0;
    long events = 0;
    DWORD windowThread = 0;
    // Re-arming of each event.
    bool readArmed = true;
    int readSeen = -1;  // bytes waiting when a peek re-armed FD_READ; -1: any bytes
    SocketInbox inbox;  // bytes read ahead of the receives
    bool writeArmed = true;
    bool acceptArmed = true;
    bool connectReported = false;
    bool closeReported = false;
    // The watch set the descriptor is in and what for (0: in none).
    int watchSet = -1;
    uint8_t watched = 0;
};

struct WinSockState {
    std::mutex lock;
    std::map<SOCKET, SocketRec> sockets;
    SOCKET nextSocket = 1;
    int startups = 0;
    std::atomic<int> selecting{0};   // sockets with events selected
    std::map<DWORD, int> watchSets;  // per thread owning windows: its sockets' watch set
    // Sockets holding bytes read ahead: the system no longer tells that they
    // are readable, so the polls look at them as well.
    std::set<SOCKET> readAhead;
    // Test controls.
    int sendLimitBytes = 0;
    int sendLimitCalls = 0;
    WORD grantedVersion = 0;
};

WinSockState& State();
// The calling thread's last error.
void SetLastError(int code);
// Posts the events that the sockets selected for the calling thread's windows
// have now; registered as a message source of the window stand-in.
void PollSocketEvents();
// Puts the socket in its window thread's watch set for what it could report
// now, or takes it out (lock held). Called after every change of its stage,
// its selection or its re-arming.
void Rewatch(WinSockState& s, SOCKET id, SocketRec& r);
void Unwatch(SOCKET id, SocketRec& r);
// Bytes waiting for a receive: in the system and read ahead.
int BytesWaitingFor(const SocketRec& r);
// Re-counts the sockets with events selected (lock held).
void RecountSelecting(WinSockState& s);

}  // namespace plat::winsock_detail
