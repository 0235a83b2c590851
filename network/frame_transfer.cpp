// The receive and send steps of framed connections.
#include "network/frame_transfer.h"

#include <algorithm>
#include <cstring>

#include "core/log.h"
#include "network/network_system.h"
#include "network/operation_pumps.h"

namespace {

// One step at a time over all connections: a socket event dispatched by a
// step's own pump must not start the same step again.
int32_t recvBusy = 0;
int32_t sendBusy = 0;

// The receive step under way found its socket with nothing waiting; after
// it, the handle whose step ended so (-1: none, or a step ran since).
bool socketFoundEmpty = false;
HandleValue emptyAfterReceive = -1;

// Bytes (lengths and payload) the receive step under way has taken off its socket.
int64_t stepTook = 0;

// A receive that failed because nothing waits.
bool NothingWaiting(int result) {
    return result < 0 && plat::WSAGetLastError() == plat::WSAEWOULDBLOCK;
}

// A long frame is read into the room the ring has until less than this is left.
constexpr int64_t MinimumFrameRead = 64 * 1024;

// A frame's length goes out in one send with up to this much of its payload,
// so that the length never travels as a segment of its own and a short frame
// goes out whole.
constexpr int32_t CoalescedFrameLimit = 16 * 1024;

int RefuseStep(const SocketData* sd, const char* notUsed, const char* inError) {
    if (!sd->used) return WriteLog(notUsed);
    if (sd->error) return WriteLog(inError);
    return 0;
}

int MarkRecvError(SocketData* sd, int64_t length) {
    WriteLogFormat("受信データを保存するリングバッファのリサイズに失敗しました(データサイズ %lld byte)",
                   static_cast<long long>(length));
    sd->error = 1;
    return -1;
}

// Takes a frame's length off the socket when all 4 bytes wait. 1 taken, 0
// not yet, -1 the connection went into error.
int TakeFrameLength(SocketData* sd) {
    uint8_t prefix[4];
    char* buffer = reinterpret_cast<char*>(prefix);
    const int peeked = plat::recv(sd->socket, buffer, 4, plat::MSG_PEEK);
    if (peeked < 4) {
        socketFoundEmpty = NothingWaiting(peeked);
        return 0;
    }
    const int32_t length = DecodeFrameLength(prefix);
    // A negative length names no frame: nothing after it can be read in step.
    // It waits in the socket until the user has taken the bytes that came
    // before it, so that the error costs none of them.
    if (length < 0 && sd->recvRing.held > 0) return 0;
    if (plat::recv(sd->socket, buffer, 4, 0) != 4) return MarkRecvError(sd, 0);
    stepTook += 4;
    if (length < 0) return MarkRecvError(sd, length);
    sd->recvRemaining = length;
    if (ReserveRingBuffer(&sd->recvRing, std::min(length, NetWorkLimits.FrameReserveLimit),
                          NetWorkLimits.ReceiveBufferLimit) != 0)
        return MarkRecvError(sd, length);
    return 1;
}

// Receives payload bytes of the current frame into the ring: as many as the
// socket has, the frame's rest, the ring's limit and the step's budget of
// bytes allow. The count, 0 when none came (or a limit is reached), -1 when
// the ring could not grow.
int64_t TakeFramePayload(SocketData* sd, int64_t budget) {
    RingBuffer& ring = sd->recvRing;
    int64_t want =
        std::min<int64_t>(sd->recvRemaining, static_cast<int64_t>(NetWorkLimits.ReceiveBufferLimit) - ring.held);
    want = std::min(want, budget);
    if (want <= 0) return 0;
    if (ring.capacity - ring.held < std::min<int64_t>(want, MinimumFrameRead)) {
        // A long frame's room grows with what has arrived.
        const int64_t grow = std::min<int64_t>(want, std::max<int64_t>(NetWorkLimits.FrameReserveLimit, ring.held));
        if (ReserveRingBuffer(&ring, static_cast<int32_t>(grow), NetWorkLimits.ReceiveBufferLimit) != 0)
            return MarkRecvError(sd, sd->recvRemaining);
    }
    // Never more than the ring has room for: the rest waits in the socket.
    want = std::min<int64_t>(want, ring.capacity - ring.held);
    WrapRingBufferIndex(&ring);
    const int32_t rest = static_cast<int32_t>(want);
    char* block = reinterpret_cast<char*>(ring.data);
    int32_t count;
    if (static_cast<int64_t>(ring.writeIndex) + rest > ring.capacity) {
        const int32_t first = ring.capacity - ring.writeIndex;
        const int n1 = plat::recv(sd->socket, block + ring.writeIndex, first, 0);
        if (n1 <= 0) return socketFoundEmpty = NothingWaiting(n1), 0;
        if (n1 < first) {
            ring.writeIndex += n1;
            count = n1;
        } else {
            const int n2 = plat::recv(sd->socket, block, rest - first, 0);
            ring.writeIndex = n2 > 0 ? n2 : 0;
            count = n2 > 0 ? n1 + n2 : n1;
        }
    } else {
        const int n = plat::recv(sd->socket, block + ring.writeIndex, rest, 0);
        if (n <= 0) return socketFoundEmpty = NothingWaiting(n), 0;
        ring.writeIndex += n;
        count = n;
    }
    ring.held += count;
    sd->recvRemaining -= count;
    stepTook += count;
    return count;
}

// Records why a send failed: a full buffer is waited out, anything else is not.
int NoteSendFailure(SocketData* sd) {
    if (plat::WSAGetLastError() != plat::WSAEWOULDBLOCK) sd->sendFailed = 1;
    return 0;
}

// Sends the part of the frame's length not yet sent. 1 all of it gone, 0 not.
int FinishFrameLength(SocketData* sd) {
    uint8_t prefix[4];
    EncodeFrameLength(sd->sendRemaining, prefix);
    const int n =
        plat::send(sd->socket, reinterpret_cast<const char*>(prefix) + 4 - sd->lengthBytesLeft, sd->lengthBytesLeft, 0);
    if (n <= 0) return NoteSendFailure(sd);
    sd->lengthBytesLeft -= n;
    return sd->lengthBytesLeft == 0 ? 1 : 0;
}

// Sends a frame's length with the first `count` bytes of its payload (at
// most CoalescedFrameLimit), which stand in `frame` behind 4 bytes of room
// for the length, in one send: a length never travels as a segment of its
// own. The count the socket took, or -1 (the failure noted).
int SendFrameHead(SocketData* sd, int32_t length, uint8_t* frame, int32_t count) {
    EncodeFrameLength(length, frame);
    const int n = plat::send(sd->socket, reinterpret_cast<const char*>(frame), 4 + count, 0);
    if (n < 0) NoteSendFailure(sd);
    return n;
}

// Starts a frame of everything the ring holds, its length going out with the
// first bytes of the payload. The payload bytes sent with the length, or -1
// when not even the whole length went out; *full when the socket took less
// than it was offered.
int64_t StartFrame(SocketData* sd, bool* full) {
    RingBuffer& ring = sd->sendRing;
    sd->sendRemaining = ring.held;
    const int32_t head = std::min(ring.held, CoalescedFrameLimit);
    uint8_t frame[4 + CoalescedFrameLimit];
    ReadRingBufferData(&ring, frame + 4, head, 1);
    const int n = SendFrameHead(sd, ring.held, frame, head);
    if (n < 0) {
        sd->sendRemaining = 0;  // the frame starts again with what is held then
        return -1;
    }
    if (n < 4) {
        sd->lengthBytesLeft = 4 - n;
        return -1;
    }
    const int32_t payload = n - 4;
    *full = payload < head;
    WrapRingBufferIndex(&ring);
    ring.readIndex = (ring.readIndex + payload) % ring.capacity;
    ring.held -= payload;
    sd->sendRemaining -= payload;
    return payload;
}

// Sends the frame's remaining payload from the ring, in at most two pieces.
// The count sent, -1 when nothing could go.
int64_t SendFramePayload(SocketData* sd) {
    RingBuffer& ring = sd->sendRing;
    WrapRingBufferIndex(&ring);
    const char* block = reinterpret_cast<const char*>(ring.data);
    const int32_t rest = sd->sendRemaining;
    int32_t count;
    if (static_cast<int64_t>(ring.readIndex) + rest > ring.capacity) {
        const int32_t first = ring.capacity - ring.readIndex;
        const int n1 = plat::send(sd->socket, block + ring.readIndex, first, 0);
        if (n1 < 0) return NoteSendFailure(sd), -1;
        if (n1 < first) {
            ring.readIndex += n1;
            count = n1;
        } else {
            const int n2 = plat::send(sd->socket, block, rest - first, 0);
            if (n2 < 0) NoteSendFailure(sd);
            ring.readIndex = n2 > 0 ? n2 : 0;
            count = n2 > 0 ? n1 + n2 : n1;
        }
    } else {
        const int n = plat::send(sd->socket, block + ring.readIndex, rest, 0);
        if (n < 0) return NoteSendFailure(sd), -1;
        ring.readIndex += n;
        count = n;
    }
    ring.held -= count;
    sd->sendRemaining -= count;
    return count;
}

}  // namespace

void EncodeFrameLength(int32_t length, uint8_t out[4]) {
    const uint32_t v = static_cast<uint32_t>(length);
    out[0] = static_cast<uint8_t>(v);
    out[1] = static_cast<uint8_t>(v >> 8);
    out[2] = static_cast<uint8_t>(v >> 16);
    out[3] = static_cast<uint8_t>(v >> 24);
}

int32_t DecodeFrameLength(const uint8_t in[4]) {
    const uint32_t v = static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
                       static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24;
    return static_cast<int32_t>(v);
}

namespace {

// One transfer step: refused (-1, silently) while the system is off, for an
// invalid handle or while a step of its kind runs; refused with the step's
// text for a record unused or in error; else the body's result.
template <class Body>
int RunTransferStep(HandleValue handle, int32_t* busy, const char* notUsed, const char* inError, Body body) {
    if (!NetWorkSystem.initialised || !GetSocketData(handle) || *busy) return -1;
    *busy = 1;
    PumpInTransferStep();
    int result = -1;
    SocketData* sd = GetSocketData(handle);
    if (sd && RefuseStep(sd, notUsed, inError) == 0) result = body(sd);
    *busy = 0;
    return result;
}

int ReceiveFrames(SocketData* sd) {
    if (!sd->framed) return 0;
    // What is left when the budget is spent stays in the socket, which
    // therefore stays readable: its next event or operation goes on.
    int64_t budget = NetWorkLimits.ReceiveStepBytes;
    int32_t frames = NetWorkLimits.ReceiveStepFrames;
    for (;;) {
        if (sd->recvRemaining == 0) {
            // Past the limit the socket keeps the next frame until the user reads.
            if (sd->recvRing.held >= NetWorkLimits.ReceiveBufferLimit || frames <= 0 || budget <= 0) return 0;
            const int taken = TakeFrameLength(sd);
            if (taken <= 0) return taken;
            --frames;
        }
        const int64_t count = TakeFramePayload(sd, budget);
        if (count < 0) return -1;
        budget -= count;
        PumpInTransferStep();
        // On to the next frame only when this one is complete; an empty
        // frame ends the step too.
        if (count == 0 || sd->recvRemaining != 0) return 0;
    }
}

int SendFrames(SocketData* sd) {
    if (!sd->framed || sd->sendRing.held == 0) return 0;
    for (;;) {
        if (sd->lengthBytesLeft > 0 && !FinishFrameLength(sd)) return 0;
        int64_t count = 0;
        bool full = false;
        if (sd->sendRemaining == 0) {
            count = StartFrame(sd, &full);
            if (count < 0) return 0;
        }
        // When the socket took less than the start of the frame, it is full.
        if (sd->sendRemaining > 0 && !full) {
            const int64_t more = SendFramePayload(sd);
            if (more < 0) return 0;
            count += more;
        }
        PumpInTransferStep();
        if (count == 0 || sd->sendRemaining != 0 || sd->sendRing.held == 0) return 0;
    }
}

}  // namespace

int RecvSocket(HandleValue handle) {
    // A nested step is refused and leaves the outer one's findings alone.
    if (recvBusy) return -1;
    emptyAfterReceive = -1;
    socketFoundEmpty = false;
    stepTook = 0;
    const int result =
        RunTransferStep(handle, &recvBusy, "有効なネットワークハンドルではありません in RecvSocket\n",
                        "このネットワークハンドルにはエラーが発生しています in RecvSocket\n", ReceiveFrames);
    if (socketFoundEmpty && result == 0) emptyAfterReceive = handle;
    socketFoundEmpty = false;
    return result;
}

int RecvSocketUntilDrained(HandleValue handle) {
    for (;;) {
        if (RecvSocket(handle) != 0) return -1;
        if (stepTook == 0) return 0;
    }
}

bool ReceiveStepLeftSocketEmpty(HandleValue handle) {
    return handle != -1 && emptyAfterReceive == handle;
}

int SendFrameFromCaller(HandleValue handle, const void* data, int32_t length) {
    emptyAfterReceive = -1;
    SocketData* sd = GetSocketData(handle);
    if (!sd || !sd->framed || sendBusy || length <= 0 || !TransferPumpsLeftOut()) return 0;
    if (sd->sendRing.held != 0 || sd->sendRemaining != 0 || sd->lengthBytesLeft != 0) return 0;
    // Room for all of it first: whatever the socket leaves must be queued.
    if (ReserveRingBuffer(&sd->sendRing, length, NetWorkLimits.SendBufferLimit) != 0) {
        WriteLogFormat("リングバッファへのデータの追加に失敗しました(追加する長さ %d byte)", length);
        return -1;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    sd->sendRemaining = length;
    int32_t payloadSent = 0;
    const int32_t head = std::min(length, CoalescedFrameLimit);
    uint8_t frame[4 + CoalescedFrameLimit];
    std::memcpy(frame + 4, bytes, static_cast<size_t>(head));
    const int n = SendFrameHead(sd, length, frame, head);
    if (n >= 4) payloadSent = n - 4;
    if (n == 4 + head && head < length) {
        const int m = plat::send(sd->socket, reinterpret_cast<const char*>(bytes + head), length - head, 0);
        if (m < 0) NoteSendFailure(sd);
        payloadSent += m > 0 ? m : 0;
    }
    if (n < 0) {
        sd->sendRemaining = 0;  // the frame starts again with what is held then
    } else if (n < 4) {
        sd->lengthBytesLeft = 4 - n;
    }
    sd->sendRemaining -= payloadSent;
    // What the socket left waits in the ring, which has room for it.
    AddRingBufferData(&sd->sendRing, bytes + payloadSent, length - payloadSent);
    return 1;
}

int SendSocket(HandleValue handle) {
    if (!sendBusy) emptyAfterReceive = -1;
    return RunTransferStep(handle, &sendBusy, "有効なネットワークハンドルではありません in SendSocket\n",
                           "このネットワークハンドルにはエラーが発生しています in SendSocket\n", SendFrames);
}
