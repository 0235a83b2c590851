#pragma once
// The network system: TCP connections over WinSock with the hidden
// "WinSockProc" window that receives their socket events, the connection
// records and their handle table, the pump and the network's log helpers.
//
// The system starts on the first host look-up or connect (never once the
// main window has been asked to close) and ends with the library. Its window
// belongs to the thread that started it: only that thread's pumps deliver
// socket events.
#include <cstdint>

#include "core/handle_table.h"
#include "core/node_list.h"
#include "network/ring_buffer.h"
#include "platform/user/user_types.h"
#include "platform/winsock/winsock.h"

constexpr int32_t NetWorkSlotCount = 4096;           // connection slots 0..4095
constexpr int32_t NetWorkListenSlot = 4096;          // the one listening connection
constexpr int32_t DefaultNetWorkPort = 10001;        // a port of -1
constexpr int32_t DefaultConnectTimeout = 2000;      // a connectTimeout of 0
constexpr int32_t CloseFlushMilliseconds = 1000;     // each of a close's two flushes
constexpr plat::UINT NetWorkPumpEndMessage = 0x506;  // marks where a pump of the hidden window stops

// Limits that keep a misbehaving peer from growing a connection without
// bound. Settings: they survive the system's start and end.
struct NetWorkLimitsBlock {
    // The receive ring holds at most this many bytes: beyond it nothing more
    // is taken from the socket until the user reads, so TCP holds the peer back.
    int32_t ReceiveBufferLimit;
    // The send ring holds at most this many bytes; a send beyond it is refused.
    int32_t SendBufferLimit;
    // When a frame's length arrives, room is made for frames up to this long
    // at once; a longer frame's room grows with the bytes that arrive.
    int32_t FrameReserveLimit;
    // One receive step takes at most this many payload bytes and this many
    // frames; the rest waits in the socket for the next step. So a peer that
    // floods cannot hold the program in one call, and between two pumps of
    // the message loop a connection's socket events run one step.
    int32_t ReceiveStepBytes;
    int32_t ReceiveStepFrames;
};
constexpr NetWorkLimitsBlock DefaultNetWorkLimits = {64 << 20, 64 << 20, 1 << 20, 1 << 20, 256};
extern NetWorkLimitsBlock NetWorkLimits;

// One connection.
struct SocketData {
    int32_t used;
    int32_t error;  // the peer sent what cannot be taken; refused everywhere, closed at the next auto-close pass
    int32_t connected;
    int32_t lossAcknowledged;
    int32_t framed;
    int32_t autoClose;
    int32_t serial;  // check number of the handle, given when the connection is complete
    plat::SOCKET socket;
    int32_t recvRemaining;  // bytes of the incoming frame still to come; 0: a length is due
    RingBuffer recvRing;
    RingBuffer sendRing;
    int32_t sendRemaining;    // bytes of the outgoing frame still to send; the frame's length while it goes out
    int32_t lengthBytesLeft;  // bytes of that length not yet sent (0..3)
    uint8_t peerIPv4[4];      // network order
    int32_t peerPort;         // network order in the low 16 bits
    int32_t sendFailed;       // a send failed for another reason than a full buffer
    int32_t closedInError;    // the connection ended in an error (a reset), not in the peer's orderly close
    int32_t readServed;       // an FD_READ ran a receive step since the message loop's pump last ran
    int32_t readDeferred;     // a further FD_READ came meanwhile: that pump posts it again
    ListNode node;            // value: the handle (-1 until it is complete); data: the record
};

struct NetWorkSystemBlock {
    ListNode listHead;  // live connections, newest first
    ListNode listTail;
    int32_t initialised;
    int32_t connectTimeout;  // 0: 2000, written by the first connect
    plat::HWND parentWindow;
    plat::HWND window;
    int32_t rawMode;      // connections made from now on are raw
    int32_t noAutoClose;  // connections made from now on are not closed automatically
    int32_t windowDestroyed;
};
extern NetWorkSystemBlock NetWorkSystem;
// The connection records, lowest free slot first; slot 4096 is the listening
// connection's, which only OpenNetWorkListener fills. Its check counter is the
// system's serial.
extern HandleTable NetWorkTable;

int InitNetWorkSystem(plat::HWND parent);  // 0 running, -1 failed (retried by the next look-up or connect)
int EndNetWorkSystem();                    // 0
// Starts the system for a look-up or connect: 0 running, -1 not.
int StartNetWorkOnDemand();
// With autoClose 1 (the message loop's pump) closes first the connections in
// error and the lost ones whose loss was seen and that close automatically,
// and posts again the read events that were put off since its last call;
// then dispatches the hidden window's messages that were queued when it
// began. 0.
int ProcessNetWorkMessage(int32_t autoClose);
plat::LRESULT WinSockWindowProc(plat::HWND window, plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam);
// 1; 0 when no connection has the socket (logged); FD_ACCEPT: AcceptNetWork's result.
plat::LRESULT HandleNetWorkEvent(plat::HWND window, plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam);
// The record of a valid handle, or null.
SocketData* GetSocketData(HandleValue handle);

int WriteNetWorkErrorLog(const char* format, ...) __attribute__((format(printf, 1, 2)));  // -1
int WriteNetWorkLog(const char* text);                                                    // -1
int IncreaseNetWorkLogIndent();
int DecreaseNetWorkLogIndent();
