// Host look-up, connect, listen, accept and close.
#include "network/connections.h"

#include <cstring>

#include "core/clocks.h"
#include "core/log.h"
#include "core/system/subsystems.h"
#include "core/tracked_memory.h"
#include "network/frame_transfer.h"
#include "network/network_system.h"

namespace {

constexpr long ConnectEvents = plat::FD_READ | plat::FD_WRITE | plat::FD_CONNECT | plat::FD_CLOSE;
constexpr long AcceptedEvents = plat::FD_READ | plat::FD_WRITE | plat::FD_CLOSE;
constexpr long ListenEvents = plat::FD_ACCEPT | plat::FD_CLOSE;

// A new record standing in the slot, linked first in the list, with empty
// rings, in the mode now in force; null when it cannot be allocated (logged).
SocketData* MakeSocketData(int32_t slot) {
    SocketData* sd = static_cast<SocketData*>(TrackedAllocZeroed(sizeof(SocketData), "", 0));
    if (!sd) {
        WriteNetWorkLog("ソケット用のメモリの確保に失敗しました\n");
        return nullptr;
    }
    HandleTableOccupy(&NetWorkTable, slot, sd);
    sd->used = 1;
    sd->framed = NetWorkSystem.rawMode ? 0 : 1;
    sd->autoClose = NetWorkSystem.noAutoClose ? 0 : 1;
    AppendNode(&NetWorkSystem.listHead, &sd->node, -1, sd);
    InitRingBuffer(&sd->recvRing);
    InitRingBuffer(&sd->sendRing);
    return sd;
}

// Undoes a record that never became a connection; -1.
int DropSocketData(int32_t slot, SocketData* sd) {
    UnlinkNode(&sd->node);
    if (sd->socket) plat::closesocket(sd->socket);
    FreeRingBuffer(&sd->recvRing);
    FreeRingBuffer(&sd->sendRing);
    sd->used = 0;
    HandleTableRemoveSlot(&NetWorkTable, slot);
    TrackedFree(sd);
    return -1;
}

// The record's handle: its check number and the system's serial come from
// one value, given now that it is complete.
HandleValue CompleteSocketData(int32_t slot, SocketData* sd) {
    const HandleValue handle = HandleTableIssue(&NetWorkTable, slot);
    sd->serial = HandleCheck(handle);
    sd->node.value = handle;
    return handle;
}

// The socket of a new record, selected for the window; 0 or -1 (logged).
int OpenSocket(SocketData* sd, long events, const char* selectFailure) {
    const plat::SOCKET s = plat::socket(plat::AF_INET, plat::SOCK_STREAM, plat::IPPROTO_TCP);
    if (s == plat::INVALID_SOCKET) {
        return WriteNetWorkErrorLog("WINSOCK.DLLが動作していません、ソケットの作成に失敗しました");
    }
    sd->socket = s;
    if (plat::WSAAsyncSelect(s, NetWorkSystem.window, SocketNotifyMessage, events) != 0)
        return WriteNetWorkErrorLog("%s", selectFailure);
    return 0;
}

plat::sockaddr_in AddressOf(uint32_t address, int32_t port) {
    plat::sockaddr_in in = {};
    in.sin_family = plat::AF_INET;
    in.sin_port = plat::htons(static_cast<plat::u_short>(port));
    in.sin_addr.s_addr = address;
    return in;
}

// A caller's port: -1 is the default; anything outside 0..65535 is refused.
bool ResolvePort(int32_t* port) {
    if (*port == -1) *port = DefaultNetWorkPort;
    return *port >= 0 && *port <= 0xFFFF;
}

int LogConnectFailure(uint32_t address) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&address);
    return WriteNetWorkErrorLog("%u.%u.%u.%u への接続に失敗しました。\n", b[0], b[1], b[2], b[3]);
}

}  // namespace

int ResolveHostIPv4(const char* name, uint8_t out[4]) {
    if (StartNetWorkOnDemand() != 0 || !name || !out) return -1;
    // A dotted address needs no look-up: asking the reverse name would refuse
    // every address without one.
    const plat::u_long dotted = plat::inet_addr(name);
    if (dotted != plat::INADDR_NONE) {
        std::memcpy(out, &dotted, 4);
        return 0;
    }
    const plat::hostent* host = plat::gethostbyname(name);
    if (!host || !host->h_addr_list || !host->h_addr_list[0]) return -1;
    if (host->h_addrtype != plat::AF_INET || host->h_length != 4) return -2;
    std::memcpy(out, host->h_addr_list[0], 4);
    return 0;
}

HandleValue OpenNetWorkConnection(uint32_t address, int32_t port) {
    if (StartNetWorkOnDemand() != 0) return -1;
    ProcessNetWorkMessage(0);
    if (!ResolvePort(&port)) return LogConnectFailure(address);
    const int32_t slot = HandleTableReserve(&NetWorkTable);
    if (slot < 0) return WriteNetWorkLog("ソケットに空きがありません\n");
    SocketData* sd = MakeSocketData(slot);
    if (!sd) return -1;
    std::memcpy(sd->peerIPv4, &address, 4);
    sd->peerPort = plat::htons(static_cast<plat::u_short>(port));
    if (OpenSocket(sd, ConnectEvents, "WSAAsyncSelectでエラーが発生しました") != 0) return DropSocketData(slot, sd);

    const plat::sockaddr_in in = AddressOf(address, port);
    if (plat::connect(sd->socket, reinterpret_cast<const plat::sockaddr*>(&in), sizeof in) != 0 &&
        plat::WSAGetLastError() != plat::WSAEWOULDBLOCK) {
        LogConnectFailure(address);
        return DropSocketData(slot, sd);
    }
    // Busy: only the network's window is pumped, and FD_CONNECT ends the wait.
    const int32_t start = GetMilliCountImpl(0);
    if (NetWorkSystem.connectTimeout == 0) NetWorkSystem.connectTimeout = DefaultConnectTimeout;
    while (!MilliWaitElapsed(start, GetMilliCountImpl(0), NetWorkSystem.connectTimeout) && !sd->connected)
        ProcessNetWorkMessage(0);
    if (!sd->connected) {
        LogConnectFailure(address);
        return DropSocketData(slot, sd);
    }
    return CompleteSocketData(slot, sd);
}

HandleValue OpenNetWorkListener(uint32_t address, int32_t port) {
    if (StartNetWorkOnDemand() != 0) return -1;
    ProcessNetWorkMessage(0);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&address);
    if (!ResolvePort(&port) || HandleTableRecordAt(&NetWorkTable, NetWorkListenSlot)) {
        return WriteNetWorkErrorLog("%u.%u.%u.%u:%d での接続の待ち受けに失敗しました", b[0], b[1], b[2], b[3], port);
    }
    SocketData* sd = MakeSocketData(NetWorkListenSlot);
    if (!sd) return -1;
    sd->connected = 1;
    sd->framed = 0;  // a listening socket carries no bytes
    sd->autoClose = 0;
    std::memcpy(sd->peerIPv4, &address, 4);
    sd->peerPort = plat::htons(static_cast<plat::u_short>(port));
    if (OpenSocket(sd, ListenEvents, "WSAAsyncSelectでエラーが発生しました") != 0)
        return DropSocketData(NetWorkListenSlot, sd);
    const plat::sockaddr_in in = AddressOf(address, port);
    if (plat::bind(sd->socket, reinterpret_cast<const plat::sockaddr*>(&in), sizeof in) != 0 ||
        plat::listen(sd->socket, plat::SOMAXCONN) != 0) {
        WriteNetWorkErrorLog("%u.%u.%u.%u:%d での接続の待ち受けに失敗しました", b[0], b[1], b[2], b[3], port);
        return DropSocketData(NetWorkListenSlot, sd);
    }
    return CompleteSocketData(NetWorkListenSlot, sd);
}

int AcceptNetWork() {
    if (!NetWorkSystem.initialised) return -1;
    ProcessNetWorkMessage(0);
    const SocketData* listener = static_cast<const SocketData*>(HandleTableRecordAt(&NetWorkTable, NetWorkListenSlot));
    if (!listener) return -1;
    const int32_t slot = HandleTableReserve(&NetWorkTable);
    if (slot < 0) return WriteNetWorkLog("空きソケットデータがなかったので accept を拒否しました \n");
    SocketData* sd = MakeSocketData(slot);
    if (!sd) return -1;
    sd->connected = 1;
    plat::sockaddr_in peer = {};
    int length = sizeof peer;
    const plat::SOCKET s = plat::accept(listener->socket, reinterpret_cast<plat::sockaddr*>(&peer), &length);
    if (s == plat::INVALID_SOCKET) {
        WriteNetWorkErrorLog("acceptに失敗しました");
        return DropSocketData(slot, sd);
    }
    sd->socket = s;
    std::memcpy(sd->peerIPv4, &peer.sin_addr.s_addr, 4);
    sd->peerPort = peer.sin_port;
    if (plat::WSAAsyncSelect(s, NetWorkSystem.window, SocketNotifyMessage, AcceptedEvents) != 0) {
        WriteNetWorkErrorLog("WSAAsyncSelectのエラー in AcceptNetWork");
        return DropSocketData(slot, sd);
    }
    CompleteSocketData(slot, sd);
    return 1;
}

int CloseNetWorkConnection(HandleValue handle) {
    if (!NetWorkSystem.initialised) return -1;
    SocketData* sd = GetSocketData(handle);
    if (!sd || !sd->used) return -1;
    ProcessNetWorkMessage(0);

    // The rest of a frame under way is taken in (and dropped with the ring),
    // for as long as it keeps coming.
    int32_t start = GetMilliCountImpl(0);
    while (sd->recvRemaining != 0 && !MilliWaitElapsed(start, GetMilliCountImpl(0), CloseFlushMilliseconds)) {
        ProcessNetWorkMessage(0);
        const int32_t before = sd->recvRemaining;
        if (RecvSocket(handle) != 0 || sd->recvRemaining == before) break;
    }
    // What is queued goes out while the peer takes it; a connection that
    // refuses sends for another reason than a full buffer is not waited for.
    start = GetMilliCountImpl(0);
    while (sd->sendRing.held > 0 && !sd->sendFailed &&
           !MilliWaitElapsed(start, GetMilliCountImpl(0), CloseFlushMilliseconds)) {
        ProcessNetWorkMessage(0);
        SendSocket(handle);
    }

    plat::WSAAsyncSelect(sd->socket, NetWorkSystem.window, 0, 0);
    plat::closesocket(sd->socket);
    sd->socket = 0;
    FreeRingBuffer(&sd->recvRing);
    FreeRingBuffer(&sd->sendRing);
    sd->used = 0;
    sd->connected = 0;
    sd->lossAcknowledged = 1;
    UnlinkNode(&sd->node);
    HandleTableRemoveSlot(&NetWorkTable, HandleSlot(handle));
    TrackedFree(sd);
    return 0;
}
