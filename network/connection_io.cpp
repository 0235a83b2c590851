// Connection state, receiving and sending, and the connection modes.
#include "network/connection_io.h"

#include "core/log.h"
#include "network/frame_transfer.h"
#include "network/network_system.h"
#include "network/operation_pumps.h"

namespace {

// The record of a handle whose operation may go on, or null: silently for an
// invalid handle, with the operation's text for a record unused or in error.
SocketData* UsableSocketData(HandleValue handle, const char* notUsed, const char* inError) {
    SocketData* sd = GetSocketData(handle);
    if (!sd) return nullptr;
    if (!sd->used) {
        WriteNetWorkLog(notUsed);
        return nullptr;
    }
    if (sd->error) {
        WriteNetWorkLog(inError);
        return nullptr;
    }
    return sd;
}

int ReceiveOrPeek(HandleValue handle, void* buffer, int32_t size, bool peek) {
    if (size < 0 || (!buffer && size > 0) || !NetWorkSystem.initialised || !GetSocketData(handle)) return -1;
    const OperationPumps operation;
    ProcessNetWorkMessage(0);
    SocketData* sd = peek
                         ? UsableSocketData(handle, "有効なネットワークハンドルではありません in NetWorkRecvToPeek\n",
                                            "このネットワークハンドルにはエラーが発生しています in NetWorkRecvToPeek\n")
                         : UsableSocketData(handle, "有効なネットワークハンドルではありません in NetWorkRecv\n",
                                            "このネットワークハンドルにはエラーが発生しています in NetWorkRecv\n");
    if (!sd) return -1;
    if (RecvSocket(handle) < 0) return -1;
    if (!sd->framed) {
        const int n = plat::recv(sd->socket, static_cast<char*>(buffer), size, peek ? plat::MSG_PEEK : 0);
        // The socket tells an error once; afterwards it reads as an orderly end.
        if (n < 0 && plat::WSAGetLastError() != plat::WSAEWOULDBLOCK) sd->closedInError = 1;
        return n;
    }
    if (ReadRingBufferData(&sd->recvRing, buffer, size, peek ? 1 : 0) != 0) return -1;
    // Room was made: take in what waits. When the step just before found
    // nothing waiting and no pump can have run since, it would find the same.
    if (!(ReceiveStepLeftSocketEmpty(handle) && TransferPumpsLeftOut())) RecvSocket(handle);
    return 0;
}

}  // namespace

int GetNetWorkAcceptState(HandleValue handle) {
    if (!NetWorkSystem.initialised) return -1;
    ProcessNetWorkMessage(0);
    const SocketData* lost = GetSocketData(handle);
    if (!lost) return -1;
    // The peer sends no more: what it sent before its close is taken in now
    // (up to the ring's limit), so that all of it can be read before the
    // loss, once seen, lets the connection be closed. Its socket holds no
    // more than its buffer.
    if (lost->used && !lost->error && !lost->connected && lost->framed) RecvSocketUntilDrained(handle);
    SocketData* sd = UsableSocketData(handle, "有効なネットワークハンドルではありません in GetNetWorkAcceptState\n",
                                      "このネットワークハンドルにはエラーが発生しています in GetNetWorkAcceptStateh\n");
    if (!sd) return -1;
    if (!sd->connected && !sd->lossAcknowledged) sd->lossAcknowledged = 1;
    return sd->connected ? 1 : 0;
}

int GetNetWorkDataLength(HandleValue handle) {
    if (!NetWorkSystem.initialised) return -1;
    const OperationPumps operation;
    ProcessNetWorkMessage(0);
    RecvSocket(handle);
    SendSocket(handle);
    if (!GetSocketData(handle)) return -1;
    SocketData* sd = UsableSocketData(handle, "有効なネットワークハンドルではありません in GetNetWorkDataLength\n",
                                      "このネットワークハンドルにはエラーが発生しています in GetNetWorkDataLength\n");
    if (!sd) return -1;
    if (sd->framed) return GetRingBufferDataLength(&sd->recvRing);
    uint8_t byte;
    const int r = NetWorkRecvToPeek(handle, &byte, 1);
    if (r < 0) return r;
    return r == 1 ? 1 : 0;
}

int NetWorkRecv(HandleValue handle, void* buffer, int32_t size) {
    return ReceiveOrPeek(handle, buffer, size, false);
}

int NetWorkRecvToPeek(HandleValue handle, void* buffer, int32_t size) {
    return ReceiveOrPeek(handle, buffer, size, true);
}

int NetWorkSend(HandleValue handle, const void* data, int32_t length) {
    if (!NetWorkSystem.initialised || !GetSocketData(handle) || length < 0 || (!data && length > 0)) return -1;
    const OperationPumps operation;
    ProcessNetWorkMessage(0);
    SocketData* sd = UsableSocketData(handle, "有効なネットワークハンドルではありません in NetWorkSend\n",
                                      "このネットワークハンドルにはエラーが発生しています in NetWorkSend\n");
    if (!sd || !sd->connected) return -1;
    SendSocket(handle);
    if (!sd->framed) return plat::send(sd->socket, static_cast<const char*>(data), length, 0);
    // A peer that takes nothing must not make the queue grow for ever.
    const bool overLimit =
        static_cast<int64_t>(GetRingBufferDataLength(&sd->sendRing)) + length > NetWorkLimits.SendBufferLimit;
    const int direct = overLimit ? -1 : SendFrameFromCaller(handle, data, length);
    if (direct < 0 ||
        (direct == 0 && AddRingBufferData(&sd->sendRing, data, length, NetWorkLimits.SendBufferLimit) != 0)) {
        WriteLogFormat("送信データ %d byte の追加に失敗しました in NewWorkSend", length);
        return -1;
    }
    if (direct == 0) SendSocket(handle);
    return 0;
}

int SetNetWorkPacketMode(int32_t framed) {
    NetWorkSystem.rawMode = framed ? 0 : 1;
    return 0;
}

int GetNetWorkRawMode() {
    return NetWorkSystem.rawMode;
}

int SetNetWorkAutoClose(int32_t on) {
    NetWorkSystem.noAutoClose = on ? 0 : 1;
    return 0;
}

int GetNetWorkNoAutoClose() {
    return NetWorkSystem.noAutoClose;
}
